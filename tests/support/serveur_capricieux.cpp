/*
 * Implements ServeurCapricieux. Ecoute, a QTcpServer subclass, wraps each incoming descriptor in a
 * plain or TLS socket and hands it to accueillir. accueillir buffers one request per connection,
 * records its path and body, then holds it or calls servir. servir takes the path's Regle, or
 * m_parDefaut, and dispatches on its mode: an immediate answer, a timed trickle, a bulk body paced
 * by the socket's write buffer, or a file streamed from disk. The byte counters and the TLS
 * refusal count are shared by all connections and only ever grow.
 */
#include "support/serveur_capricieux.h"

#include "support/test_certificates.h"

#include <QFile>
#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace test {

namespace {

// Written ahead of what the client has taken, at most.
constexpr qint64 kAvance = 256 * 1024;

// The reason phrase of the status line; any status not listed gets "Status".
QByteArray raison(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

// Overrides incomingConnection so the socket type is chosen from the raw descriptor, before any
// byte is read: a TLS socket has to be built around the descriptor itself.
class ServeurCapricieux::Ecoute : public QTcpServer
{
public:
    explicit Ecoute(ServeurCapricieux *serveur) : QTcpServer(serveur), m_serveur(serveur) {}

protected:
    void incomingConnection(qintptr descripteur) override
    {
        // m_tls is read per connection, as start() last set it.
        if (!m_serveur->m_tls) {
            auto *socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descripteur);
            m_serveur->accueillir(socket);
            return;
        }
        // Sockets are children of Ecoute, so none outlives the listener.
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descripteur)) {
            socket->deleteLater();
            return;
        }
        const TestCertificates &certificats = TestCertificates::shared();
        socket->setLocalCertificate(certificats.certificate());
        socket->setPrivateKey(certificats.key());
        // The server asks no certificate of the client.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // An error before encryption is set up counts as a refused handshake; errors on an already
        // encrypted socket do not.
        connect(socket, &QSslSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
            if (!socket->isEncrypted())
                ++m_serveur->m_refusTls;
        });
        // The request handlers are connected before the handshake starts.
        m_serveur->accueillir(socket);
        socket->startServerEncryption();
    }

private:
    ServeurCapricieux *m_serveur;
};

ServeurCapricieux::ServeurCapricieux(QObject *parent) : QObject(parent), m_ecoute(new Ecoute(this))
{
    m_parDefaut.status = 404;
    m_parDefaut.corps = R"({"error":"Not found"})";
    m_parDefaut.typeContenu = "application/json";
}

ServeurCapricieux::~ServeurCapricieux()
{
    m_ecoute->close();
}

bool ServeurCapricieux::start(bool tls)
{
    m_tls = tls;
    // Calls TestCertificates::shared() ahead of any connection.
    if (tls)
        TestCertificates::shared();
    // Port 0 lets the system pick a free port, read back by port().
    return m_ecoute->listen(QHostAddress::LocalHost, 0);
}

quint16 ServeurCapricieux::port() const
{
    return m_ecoute->serverPort();
}

QString ServeurCapricieux::rootUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port());
}

void ServeurCapricieux::repondre(const QString &chemin, int status, const QByteArray &corps,
                                 const QList<QByteArray> &entetes, const QByteArray &typeContenu)
{
    Regle regle;
    regle.status = status;
    regle.corps = corps;
    regle.entetes = entetes;
    regle.typeContenu = typeContenu;
    // Replaces any earlier rule of that path, whatever its mode.
    m_regles.insert(chemin, regle);
}

void ServeurCapricieux::egrener(const QString &chemin, int taille, int intervalleMs)
{
    Regle regle;
    regle.mode = Mode::Egrene;
    regle.taille = taille;
    regle.intervalleMs = intervalleMs;
    m_regles.insert(chemin, regle);
}

void ServeurCapricieux::volumineux(const QString &chemin, qint64 taille, bool annoncerLongueur, const QByteArray &motif)
{
    Regle regle;
    regle.mode = Mode::Volumineux;
    regle.taille = taille;
    regle.annoncerLongueur = annoncerLongueur;
    // An empty motif becomes one space, since envoyerVolume grows its block by copies of the
    // motif.
    regle.corps = motif.isEmpty() ? QByteArray(" ") : motif;
    m_regles.insert(chemin, regle);
}

void ServeurCapricieux::fichier(const QString &chemin, const QString &cheminFichier)
{
    Regle regle;
    regle.mode = Mode::Fichier;
    regle.cheminFichier = cheminFichier;
    m_regles.insert(chemin, regle);
}

void ServeurCapricieux::rediriger(const QString &chemin, const QString &vers, int status)
{
    // An immediate answer with an empty body and a Location header.
    repondre(chemin, status, QByteArray(), {"Location: " + vers.toUtf8()});
}

void ServeurCapricieux::repondreParDefaut(int status, const QByteArray &corps, const QByteArray &typeContenu)
{
    // The whole Regle is reset, so a mode left by egrenerParDefaut does not linger.
    m_parDefaut = Regle();
    m_parDefaut.status = status;
    m_parDefaut.corps = corps;
    m_parDefaut.typeContenu = typeContenu;
}

void ServeurCapricieux::egrenerCorps(const QString &chemin, const QByteArray &corps, int tailleBloc, int intervalleMs)
{
    Regle regle;
    regle.mode = Mode::Egrene;
    regle.corps = corps;
    regle.taille = corps.size();
    // Clamped to at least 1 so each tick writes something.
    regle.tailleBloc = std::max(1, tailleBloc);
    regle.intervalleMs = intervalleMs;
    m_regles.insert(chemin, regle);
}

void ServeurCapricieux::egrenerParDefaut(int taille, int intervalleMs)
{
    m_parDefaut = Regle();
    m_parDefaut.mode = Mode::Egrene;
    // tailleBloc keeps its default of 1 and corps stays empty, so servir trickles spaces one byte
    // at a time.
    m_parDefaut.taille = taille;
    m_parDefaut.intervalleMs = intervalleMs;
}

void ServeurCapricieux::retenir(const QString &chemin)
{
    m_retenus.append(chemin);
}

void ServeurCapricieux::liberer()
{
    m_retenus.clear();
    // The list is emptied before serving; sockets closed while waiting are null in their QPointer
    // and skipped.
    const auto attente = std::exchange(m_enAttente, {});
    for (const auto &[socket, chemin] : attente)
        if (socket)
            servir(socket, chemin);
}

QList<QByteArray> ServeurCapricieux::corps(const QString &chemin) const
{
    QList<QByteArray> r;
    for (qsizetype i = 0; i < m_chemins.size(); ++i)
        if (m_chemins.at(i) == chemin)
            r.append(m_corps.at(i));
    return r;
}

void ServeurCapricieux::accueillir(QTcpSocket *socket)
{
    auto tampon = std::make_shared<QByteArray>();
    auto repondu = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, tampon, repondu] {
        // Once answered, later bytes are drained and dropped so the buffer stops growing.
        if (*repondu) {
            socket->readAll();
            return;
        }
        *tampon += socket->readAll();
        const qsizetype finEntetes = tampon->indexOf("\r\n\r\n");
        if (finEntetes < 0)
            return;
        const QByteArray entetes = tampon->left(finEntetes);
        qsizetype attendus = 0;
        for (const QByteArray &ligne : entetes.split('\n')) {
            const QByteArray l = ligne.trimmed();
            if (l.toLower().startsWith("content-length:"))
                attendus = l.mid(15).trimmed().toLongLong();
        }
        // Headers ending at index 100 with Content-Length 20 need 124 bytes: 100, the four of the
        // blank line, then 20.
        if (tampon->size() < finEntetes + 4 + attendus)
            return; // the body is still coming
        *repondu = true;
        const QList<QByteArray> premiere = entetes.left(entetes.indexOf("\r\n")).split(' ');
        QString chemin = premiere.size() > 1 ? QString::fromLatin1(premiere.at(1)) : QString();
        // The query is dropped so rules match on the path alone.
        if (const qsizetype requete = chemin.indexOf(QLatin1Char('?')); requete >= 0)
            chemin.truncate(requete);
        m_chemins.append(chemin);
        // Appended together with m_chemins, so equal indexes belong to one request; corps() relies
        // on this.
        m_corps.append(tampon->mid(finEntetes + 4, attendus));
        if (m_retenus.contains(chemin)) {
            m_enAttente.append({QPointer<QTcpSocket>(socket), chemin});
            Q_EMIT retenue(chemin);
            return;
        }
        servir(socket, chemin);
    });
}

void ServeurCapricieux::servir(QTcpSocket *socket, const QString &chemin)
{
    const auto it = m_regles.constFind(chemin);
    const bool regleDuChemin = it != m_regles.cend();
    // A copy, so rules set while a body is still going leave it unchanged.
    const Regle regle = regleDuChemin ? *it : m_parDefaut;
    switch (regle.mode) {
    case Mode::Immediat: {
        QByteArray autres;
        // Each extra header ends with CRLF and comes before Content-Type.
        for (const QByteArray &entete : regle.entetes)
            autres += entete + "\r\n";
        socket->write("HTTP/1.1 " + QByteArray::number(regle.status) + ' ' + raison(regle.status) + "\r\n" + autres
                      + "Content-Type: " + regle.typeContenu + "\r\nContent-Length: "
                      + QByteArray::number(regle.corps.size()) + "\r\nConnection: close\r\n\r\n" + regle.corps);
        // The default answer (a 404 at first) is not a body the test asked for.
        if (regleDuChemin)
            m_octets += regle.corps.size();
        socket->disconnectFromHost();
        return;
    }
    case Mode::Egrene: {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(regle.taille) + "\r\nConnection: close\r\n\r\n");
        auto *minuteur = new QTimer(socket);
        auto restants = std::make_shared<qint64>(regle.taille);
        // egrenerCorps's body, else spaces (a rule answered before may have left its body).
        const QByteArray corps = regle.corps.size() == regle.taille ? regle.corps : QByteArray(regle.taille, ' ');
        const int tailleBloc = regle.tailleBloc;
        // The timer is a child of the socket and the lambda's context is the socket, so both end
        // with the connection.
        connect(minuteur, &QTimer::timeout, socket, [this, socket, minuteur, restants, corps, tailleBloc] {
            if (socket->state() != QAbstractSocket::ConnectedState) {
                minuteur->stop();
                return;
            }
            // With taille 10 and tailleBloc 4, ticks write 4, 4, then 2 bytes from offsets 0, 4
            // and 8, then disconnect.
            const qint64 n = std::min<qint64>(tailleBloc, *restants);
            socket->write(corps.sliced(corps.size() - *restants, n));
            m_octets += n;
            m_octetsEgrenes += n;
            *restants -= n;
            if (*restants == 0) {
                minuteur->stop();
                socket->disconnectFromHost();
            }
        });
        // An interval of 0 fires on each pass of the event loop.
        minuteur->start(regle.intervalleMs);
        return;
    }
    case Mode::Volumineux:
        envoyerVolume(socket, regle);
        return;
    case Mode::Fichier:
        envoyerFichier(socket, regle);
        return;
    }
}

void ServeurCapricieux::envoyerVolume(QTcpSocket *socket, const Regle &regle)
{
    QByteArray tete = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    if (regle.annoncerLongueur)
        tete += "Content-Length: " + QByteArray::number(regle.taille) + "\r\n";
    socket->write(tete + "Connection: close\r\n\r\n");
    QByteArray bloc;
    // Whole copies of the motif are added until the block holds at least 64 KiB: "ab" gives
    // exactly 65536 bytes, a 3-byte motif 65538.
    while (bloc.size() < 64 * 1024)
        bloc += regle.corps;
    auto restants = std::make_shared<qint64>(regle.taille);
    // Writes until kAvance (256 KiB) waits in the socket's buffer, then stops until the next
    // bytesWritten; -1 marks the body done, so later signals write nothing and do not disconnect
    // again.
    auto remplir = [this, socket, bloc, restants] {
        while (*restants > 0 && socket->bytesToWrite() < kAvance
               && socket->state() == QAbstractSocket::ConnectedState) {
            // The last write may stop partway through a motif.
            const qint64 n = qMin<qint64>(*restants, bloc.size());
            socket->write(bloc.constData(), n);
            *restants -= n;
            m_octets += n;
        }
        if (*restants == 0) {
            *restants = -1;
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, remplir);
    // A QSslSocket also signals encryptedBytesWritten, so refills follow either signal.
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        connect(ssl, &QSslSocket::encryptedBytesWritten, socket, remplir);
    // The first call fills what fits now; signals drive the rest.
    remplir();
}

void ServeurCapricieux::envoyerFichier(QTcpSocket *socket, const Regle &regle)
{
    // Shared so the file stays open as long as the refill lambda lives.
    auto source = std::make_shared<QFile>(regle.cheminFichier);
    if (!source->open(QIODevice::ReadOnly)) {
        // An unreadable file gets a 500 with an empty body.
        socket->write("HTTP/1.1 500 Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                  + QByteArray::number(source->size()) + "\r\nConnection: close\r\n\r\n");
    auto fini = std::make_shared<bool>(false);
    auto remplir = [this, socket, source, fini] {
        while (!*fini && socket->bytesToWrite() < kAvance && socket->state() == QAbstractSocket::ConnectedState) {
            // Reads 64 KiB at a time; an empty read ends the body and closes the connection.
            const QByteArray bloc = source->read(64 * 1024);
            if (bloc.isEmpty()) {
                *fini = true;
                socket->disconnectFromHost();
                return;
            }
            socket->write(bloc);
            m_octets += bloc.size();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, remplir);
    // The first call fills up to kAvance; each bytesWritten tops the buffer up again.
    remplir();
}

} // namespace test
