#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace test {

// An HTTP(S) server on 127.0.0.1 that misbehaves on purpose, path by path: an answer at
// once (a 200 whose body is a portal's page, a snapshot with members missing...), a body
// trickled a byte at a time, a huge body sent as fast as the client takes it (with or without
// its length), a redirect. A path may be held: its requests wait, unanswered, until liberer(),
// which answers them by the rule set at that moment. Over TLS it shows
// TestCertificates::shared()'s server certificate, which nothing trusts unless the test adds
// the CA. Paths without a rule get 404 until repondreParDefaut() or egrenerParDefaut(). Runs
// on the thread that made it.
class ServeurCapricieux : public QObject
{
    Q_OBJECT
public:
    explicit ServeurCapricieux(QObject *parent = nullptr);
    ~ServeurCapricieux() override;

    bool start(bool tls = false);
    quint16 port() const;
    // "http://127.0.0.1:<port>" (https over TLS).
    QString rootUrl() const;
    QString apiBaseUrl() const { return rootUrl() + QStringLiteral("/api"); }

    void repondre(const QString &chemin, int status, const QByteArray &corps, const QList<QByteArray> &entetes = {},
                  const QByteArray &typeContenu = "application/json");
    // Status 200, `taille` bytes announced, one every `intervalleMs`.
    void egrener(const QString &chemin, int taille, int intervalleMs);
    // Status 200 and `corps` with its length, `tailleBloc` bytes every `intervalleMs` (a valid
    // answer arriving slowly and steadily).
    void egrenerCorps(const QString &chemin, const QByteArray &corps, int tailleBloc, int intervalleMs);
    // Status 200 and `taille` bytes of `motif` repeated, as fast as the client reads them;
    // the length is announced or the connection's close ends the body.
    void volumineux(const QString &chemin, qint64 taille, bool annoncerLongueur = true,
                    const QByteArray &motif = QByteArray(" "));
    // Status 200 and the file's bytes with their length, read from disk as the client takes
    // them (a body larger than memory costs none).
    void fichier(const QString &chemin, const QString &cheminFichier);
    // Status `status` and "Location: vers".
    void rediriger(const QString &chemin, const QString &vers, int status = 302);
    // The answer of the paths without a rule (404 {"error":"Not found"} until then).
    void repondreParDefaut(int status, const QByteArray &corps, const QByteArray &typeContenu = "application/json");
    // The paths without a rule are trickled as by egrener().
    void egrenerParDefaut(int taille, int intervalleMs);
    // The path's requests wait until liberer().
    void retenir(const QString &chemin);
    void liberer();

    // Paths of the requests received, in order (as requested, such as "/api/sync/pull"), and
    // the bodies of one path's requests.
    const QStringList &chemins() const { return m_chemins; }
    QList<QByteArray> corps(const QString &chemin) const;
    // Bytes of bodies written so far, all connections together.
    qint64 octetsEcrits() const { return m_octets; }
    // Of which trickled (egrener, egrenerCorps).
    qint64 octetsEgrenes() const { return m_octetsEgrenes; }
    // TLS handshakes that failed on the server's side (the client refused the certificate).
    int refusTls() const { return m_refusTls; }

Q_SIGNALS:
    // A request of a held path arrived and waits.
    void retenue(const QString &chemin);

private:
    enum class Mode { Immediat, Egrene, Volumineux, Fichier };
    struct Regle
    {
        Mode mode = Mode::Immediat;
        int status = 200;
        QByteArray corps;
        QList<QByteArray> entetes;
        QByteArray typeContenu;
        qint64 taille = 0;
        // Egrene: bytes written at each interval, `corps` (or spaces) in blocks of this size.
        int tailleBloc = 1;
        int intervalleMs = 0;
        bool annoncerLongueur = true;
        QString cheminFichier;
    };
    class Ecoute;
    void accueillir(QTcpSocket *socket);
    void servir(QTcpSocket *socket, const QString &chemin);
    void envoyerVolume(QTcpSocket *socket, const Regle &regle);
    void envoyerFichier(QTcpSocket *socket, const Regle &regle);

    Ecoute *m_ecoute;
    bool m_tls = false;
    QHash<QString, Regle> m_regles;
    Regle m_parDefaut;
    QStringList m_retenus;
    QList<QPair<QPointer<QTcpSocket>, QString>> m_enAttente;
    QStringList m_chemins;
    QList<QByteArray> m_corps;
    qint64 m_octets = 0;
    qint64 m_octetsEgrenes = 0;
    int m_refusTls = 0;
};

} // namespace test
