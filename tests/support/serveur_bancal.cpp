/*
 * Builds ServeurBancal on a QTcpServer bound to the loopback. Each accepted socket gets its own
 * buffer and flag, and one request is parsed from it. Its path and body are recorded, then it is
 * answered at once by repondreA or, for a held path, parked in m_enAttente until liberer().
 * Answers come from m_reponses by path, else from Reponse's defaults, and each one closes the
 * connection.
 */
#include "support/serveur_bancal.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

namespace test {

ServeurBancal::ServeurBancal(QObject *parent) : QObject(parent)
{
    connect(&m_serveur, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_serveur.nextPendingConnection()) {
            // Shared pointers give each connection its own buffer and done flag, living as long as
            // the lambda that holds them.
            auto tampon = std::make_shared<QByteArray>();
            auto lu = std::make_shared<bool>(false);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, tampon, lu] {
                *tampon += socket->readAll();
                // After the first full request, further bytes are not parsed: one request per
                // connection.
                if (*lu)
                    return;
                const qsizetype finEntetes = tampon->indexOf("\r\n\r\n");
                if (finEntetes < 0)
                    return;
                const QByteArray entetes = tampon->left(finEntetes);
                // Without a Content-Length the body counts as empty; the name is matched in any
                // case, and mid(15) skips the 15 characters of "content-length:".
                qsizetype attendus = 0;
                for (const QByteArray &ligne : entetes.split('\n')) {
                    const QByteArray l = ligne.trimmed();
                    if (l.toLower().startsWith("content-length:"))
                        attendus = l.mid(15).trimmed().toLongLong();
                }
                // Headers ending at index 100 with Content-Length 20 need 124 bytes: 100, the four
                // of the blank line, then 20.
                if (tampon->size() < finEntetes + 4 + attendus)
                    return; // the body is still coming
                *lu = true;
                // The request line "POST /api/sync/pull?x=1 HTTP/1.1" gives "/api/sync/pull": the
                // query is dropped so answers and records match on the path alone.
                const QList<QByteArray> premiere = entetes.left(entetes.indexOf("\r\n")).split(' ');
                QString chemin = premiere.size() > 1 ? QString::fromLatin1(premiere.at(1)) : QString();
                if (const qsizetype requete = chemin.indexOf(QLatin1Char('?')); requete >= 0)
                    chemin.truncate(requete);
                m_chemins.append(chemin);
                // Appended together with m_chemins, so index i of one belongs to index i of the
                // other, which corps() relies on.
                m_corps.append(tampon->mid(finEntetes + 4, attendus));
                if (m_retenus.contains(chemin)) {
                    m_enAttente.append({QPointer<QTcpSocket>(socket), chemin});
                    Q_EMIT retenue(chemin);
                    return;
                }
                repondreA(socket, chemin);
            });
        }
    });
}

ServeurBancal::~ServeurBancal()
{
    m_serveur.close();
}

bool ServeurBancal::start()
{
    return m_serveur.listen(QHostAddress::LocalHost, 0);
}

QString ServeurBancal::rootUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_serveur.serverPort());
}

void ServeurBancal::repondre(const QString &chemin, int status, const QByteArray &corps, const QByteArray &type)
{
    m_reponses.insert(chemin, Reponse{status, corps, type});
}

void ServeurBancal::retenir(const QString &chemin)
{
    m_retenus.append(chemin);
}

void ServeurBancal::liberer()
{
    m_retenus.clear();
    // The list is emptied before answering; sockets closed while waiting are null in their
    // QPointer and skipped.
    const auto attente = std::exchange(m_enAttente, {});
    for (const auto &[socket, chemin] : attente)
        if (socket)
            repondreA(socket, chemin);
}

QList<QByteArray> ServeurBancal::corps(const QString &chemin) const
{
    QList<QByteArray> r;
    for (qsizetype i = 0; i < m_chemins.size(); ++i)
        if (m_chemins.at(i) == chemin)
            r.append(m_corps.at(i));
    return r;
}

void ServeurBancal::repondreA(QTcpSocket *socket, const QString &chemin)
{
    // A path never set gets a default Reponse: 200 with body "{}".
    const Reponse r = m_reponses.value(chemin);
    socket->write("HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Status")
                  + "\r\nContent-Type: " + r.type + "\r\nContent-Length: " + QByteArray::number(r.corps.size())
                  + "\r\nConnection: close\r\n\r\n" + r.corps);
    socket->disconnectFromHost();
}

} // namespace test
