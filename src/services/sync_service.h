#pragma once

#include "database/sync_lignes_fwd.h"
#include "services/suivi_remplacement.h"
#include "services/sync_resultats.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryFile>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The push document: the eleven lists sent to POST "/sync/push".
using SyncPushPayload = QJsonObject;
// What GET "/sync/pull" answers (or what a caller already fetched).
using SyncPullSnapshot = QJsonObject;

// Client of the company's sync server. Holds no state of its own: the configuration is
// class-wide and loaded once at start-up. No call throws; failures come back in the results
// (services/sync_resultats.h), with their kind. The token never reaches a log or an error
// text.
class SyncService
{
public:
    SyncService() = default;

    static inline std::optional<QString> apiBaseUrl;
    static inline QString apiToken;
    static inline QString serverHost = QStringLiteral("localhost");
    static inline int serverPort = 3000;
    // Extra trusted certificates, added to the system ones (never a replacement).
    static inline QList<QSslCertificate> certificatsCa;

    static constexpr int connectTimeoutMs = 5000;
    // Inactivity: no byte within the delay ends the call.
    static constexpr int receiveTimeoutMs = 10000;
    // Overall deadlines of one call, however the server trickles its answer: the health test
    // (the receive time-out: a server slow to answer is not yet an absent one), and every other
    // call (push, pull), which each `debitMinimal` bytes received or sent extend by a second:
    // a snapshot of hundreds of megabytes on a slow link is bounded by its silences alone
    // (receiveTimeoutMs), a server that trickles a few bytes at a time by the deadline. Not
    // extended past a caller's echeance. Set by chargerConfig.
    static constexpr int delaiSanteParDefautMs = receiveTimeoutMs;
    static constexpr int delaiSynchronisationParDefautMs = 60000;
    static inline int delaiSanteMs = delaiSanteParDefautMs;
    static inline int delaiSynchronisationMs = delaiSynchronisationParDefautMs;
    static constexpr qint64 debitMinimal = 1024;

    // Offsets to the server's time within this count as none: its "Date" gives whole seconds
    // and the link adds its delay.
    static constexpr std::chrono::seconds toleranceHorloge{2};
    // Takes the server's time from its "Date" header (HttpClient::lireDate) into this desk's
    // offset to it (decalageServeur, models/horodatage.h), which every stamp then follows.
    // A missing or unreadable date leaves the offset as it was; so does a change within the
    // tolerance.
    static void noterHeureServeur(QByteArrayView date);
    // The whole replace at sign-in (health, push, snapshot, writing), whatever the server does.
    static constexpr int delaiRemplacementConnexionParDefautMs = 120000;
    static inline int delaiRemplacementConnexionMs = delaiRemplacementConnexionParDefautMs;
    // Largest answer taken from the server; past it the call fails and nothing changes. Five
    // years of a plant (500 workers, 2.6 million clockings) weigh about 600 MB.
    static constexpr qint64 tailleMaxReponseParDefaut = qint64(2048) * 1024 * 1024;
    static inline qint64 tailleMaxReponse = tailleMaxReponseParDefaut;
    // The push's answer is a few counters: far more is no answer of this protocol.
    static constexpr qint64 tailleMaxReponsePush = qint64(1024) * 1024;

    using Horloge = std::chrono::steady_clock;
    // Where a full replace stands, and its deadline (services/suivi_remplacement.h, which the
    // engine's replace takes without this header).
    using Etape = EtapeRemplacement;
    using Suivi = SuiviRemplacement;

    // Why no call may go to this address, as shown to the user (never the address nor the
    // token): anything but https://, except plain http:// to this machine (loopback), would
    // carry the token in clear. Nothing when calls may go. Whoever sends defaultHeaders()
    // checks this first.
    static std::optional<QString> refusAdresse(const QUrl &url);
    // "localhost", 127.0.0.0/8 or ::1 (also IPv4-mapped).
    static bool estBoucleLocale(const QString &hote);

    // From Configuration::instance(), unconditionally.
    static QCoro::Task<> chargerConfig();
    // The folder the snapshots are downloaded to, of this program's own (owner-only, beside
    // the store: "databases/tavelin-telechargements"); each call's file leaves with its call.
    static QString dossierTelechargements();
    // Removes the downloads a killed run left there, off the UI thread. Start-up runs it
    // before the first call.
    static QCoro::Task<> nettoyerTelechargements();
    // TLS for a call to the server: system roots plus `certificatsCa`, peer always verified.
    static QSslConfiguration configurationTls();

    QString baseUrl() const;
    QString urlAffichee() const;
    // "Content-Type", then "Authorization" and "X-API-Token" when a token is set.
    QList<QPair<QString, QString>> defaultHeaders() const;

    QCoro::Task<bool> estConnecte();
    // ok() when the server answers its health test with 200; otherwise why not: a refused
    // address, certificate or redirect (AppelRefuse), the deadline (Delai), or Inaccessible
    // ("Serveur inaccessible") for anything the user cannot act on.
    QCoro::Task<EchecSync> diagnostiquer(std::optional<Horloge::time_point> echeance = std::nullopt);
    QCoro::Task<SyncPushResult> synchroniser();
    QCoro::Task<SyncPullResult> pull(std::optional<SyncPullSnapshot> snapshot = std::nullopt);
    QCoro::Task<SyncFullReplaceResult> synchroniserEtRemplacerLocalDepuisServeur();
    // The same within suivi.echeance: a step that would end past it gives up, and then nothing
    // is replaced (PanneSync::Delai).
    QCoro::Task<SyncFullReplaceResult> synchroniserEtRemplacerLocalDepuisServeur(Suivi suivi);


private:
    // The push's answer and what it sent (for the full replace that follows).
    struct Poussee
    {
        SyncPushResult resultat;
        synchro::ImageEnvoi envoi;
    };
    QCoro::Task<Poussee> pousser(Suivi suivi);

    struct Reponse
    {
        int status = 0;
        QByteArray body;
        // The snapshot's body, when the call asked for it in a file.
        std::shared_ptr<QTemporaryFile> fichier;
    };
    struct Appel
    {
        // Overall deadline of the call (by default the push/pull one), cut to the echeance.
        std::optional<int> delaiTotalMs;
        std::optional<Horloge::time_point> echeance;
        // The body is written to a temporary file as it arrives (the snapshot).
        bool versFichier = false;
        // A cap of its own, below tailleMaxReponse (the push's answer is small).
        std::optional<qint64> tailleMax;
        std::function<void(qint64 recus)> recu;
    };
    // One call with a fresh client, run on a thread of its own, its answer capped at
    // tailleMaxReponse. Throws ErreurSync, with a French text, on a refused address (before
    // any request), a connection or TLS failure, a time-out, an answer too large or a
    // redirect; the status is left to the caller.
    QCoro::Task<Reponse> envoyer(QByteArray methode, QString chemin, QByteArray corps, Appel appel);
    static QCoro::Task<synchro::DonneesPush> lireDonneesPush();
    // GET "/sync/pull" into a temporary file; throws ErreurSync.
    QCoro::Task<std::shared_ptr<QTemporaryFile>> telechargerSnapshot(const Suivi &suivi);
};
