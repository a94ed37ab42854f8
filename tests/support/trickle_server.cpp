#include "support/trickle_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace test {

namespace {

// What one connection has read so far and where its request stands.
struct Etat
{
    // Bytes received so far on this connection, kept until the full request has arrived.
    QByteArray tampon;
    // Set once the request has been answered, so later bytes are read and thrown away instead of
    // being parsed again.
    bool repondu = false;
};

QByteArray raison(int status)
{
    // Only 200 gets "OK" as its reason phrase; every other status gets the same generic word.
    return status == 200 ? QByteArrayLiteral("OK") : QByteArrayLiteral("Status");
}

} // namespace

TrickleServer::TrickleServer(int intervalleMs, int taille, QObject *parent)
    : QObject(parent), m_intervalleMs(intervalleMs), m_taille(taille)
{
    connect(&m_serveur, &QTcpServer::newConnection, this, [this] {
        // Takes every pending socket, since one newConnection signal can stand for several
        // connections.
        while (QTcpSocket *socket = m_serveur.nextPendingConnection()) {
            // Held by shared_ptr so the state lives as long as the readyRead lambda that captures
            // it.
            auto etat = std::make_shared<Etat>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, etat] {
                if (etat->repondu) {
                    socket->readAll();
                    return;
                }
                etat->tampon += socket->readAll();
                // The headers end at the first blank line. Until it arrives, the handler waits for
                // more bytes.
                const qsizetype finEntetes = etat->tampon.indexOf("\r\n\r\n");
                if (finEntetes < 0)
                    return;
                const QByteArray entetes = etat->tampon.left(finEntetes);
                qsizetype attendus = 0;
                // Splits on '\n' and trims each line to drop the '\r'. The header name is matched
                // case-insensitively, and mid(15) skips the 15 characters of "content-length:". If
                // the header is absent or not a number, 0 is expected; if it appears twice, the
                // last one wins.
                for (const QByteArray &ligne : entetes.split('\n')) {
                    const QByteArray l = ligne.trimmed();
                    if (l.toLower().startsWith("content-length:"))
                        attendus = l.mid(15).trimmed().toLongLong();
                }
                // Example: headers ending at offset 40 with Content-Length: 10 need 40 + 4 + 10 =
                // 54 bytes in the buffer before the request counts as complete.
                if (etat->tampon.size() < finEntetes + 4 + attendus)
                    return; // the body is still coming
                etat->repondu = true;
                // The request line "POST /api/x?a=1 HTTP/1.1" splits on spaces into three parts,
                // and part 1 is the target. Cutting at '?' leaves "/api/x".
                const QList<QByteArray> premiere = entetes.left(entetes.indexOf("\r\n")).split(' ');
                QString chemin = premiere.size() > 1 ? QString::fromLatin1(premiere.at(1)) : QString();
                if (const qsizetype requete = chemin.indexOf(QLatin1Char('?')); requete >= 0)
                    chemin.truncate(requete);
                m_chemins.append(chemin);

                // Exact match on the path without its query. Entries are never removed, so every
                // later request on that path gets the same reply.
                const auto it = m_immediates.constFind(chemin);
                if (it != m_immediates.cend()) {
                    QByteArray autres;
                    for (const QByteArray &entete : it->entetes)
                        autres += entete + "\r\n";
                    // Content-Length is taken from the stored body. Connection: close, followed by
                    // disconnectFromHost, ends the exchange after this one reply.
                    socket->write("HTTP/1.1 " + QByteArray::number(it->status) + ' ' + raison(it->status) + "\r\n"
                                  + autres + "Content-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(it->corps.size()) + "\r\nConnection: close\r\n\r\n"
                                  + it->corps);
                    socket->disconnectFromHost();
                    return;
                }
                // Only the headers go out now. The m_taille bytes they promise are written later
                // by egrener().
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(m_taille) + "\r\nConnection: close\r\n\r\n");
                egrener(socket);
            });
        }
    });
}

TrickleServer::~TrickleServer()
{
    // Open connections go with the listener, whose children they are.
    m_serveur.close();
}

bool TrickleServer::start()
{
    // Port 0 lets the system choose a free port; port() reads back the one chosen.
    return m_serveur.listen(QHostAddress::LocalHost, 0);
}

QString TrickleServer::rootUrl() const
{
    // Built from port(), so it only names a usable address after start() has succeeded.
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void TrickleServer::repondre(const QString &chemin, int status, const QByteArray &corps,
                             const QList<QByteArray> &entetes)
{
    // A second call for the same path replaces the earlier reply.
    m_immediates.insert(chemin, Reponse{status, corps, entetes});
}

void TrickleServer::egrener(QTcpSocket *socket)
{
    // The timer is a child of the socket, so it is deleted together with the socket.
    auto *minuteur = new QTimer(socket);
    // The count of bytes left is shared so it survives from one tick to the next.
    auto restants = std::make_shared<int>(m_taille);
    connect(minuteur, &QTimer::timeout, socket, [this, socket, minuteur, restants] {
        // Stops trickling once the client has gone; the bytes it never received are not counted.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            minuteur->stop();
            return;
        }
        // One space per tick. With the defaults (1000 ms, 1000 bytes), the body takes about 1000
        // s, and then the connection is closed.
        socket->write(" ");
        ++m_octets;
        if (--*restants == 0) {
            minuteur->stop();
            socket->disconnectFromHost();
        }
    });
    minuteur->start(m_intervalleMs);
}

} // namespace test
