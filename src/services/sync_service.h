#pragma once

#include "database/sync_lignes.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The push document: the eleven lists sent to POST "/sync/push".
using SyncPushPayload = QJsonObject;
// The server's answer to a push, with the ten "local..." counts added.
using SyncPushResult = QJsonObject;
// What GET "/sync/pull" answers (or what a caller already fetched).
using SyncPullSnapshot = QJsonObject;
// The thirty "<table>Inserted/Updated/Skipped" counters, or {"error": text}.
using SyncPullResult = QVariantMap;
// {"push": map, "pull": map} on success; {"error": text} (and "push" when the pull of the
// fetched snapshot failed) otherwise.
using SyncFullReplaceResult = QVariantMap;

// Client of the company's sync server. Holds no state of its own: the configuration is
// class-wide and loaded once at start-up. No call throws; failures come back as the
// documented null / false / {"error": ...} results. The token never reaches a log or an
// error text.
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
    // Overall deadlines of one call, however the server trickles its answer: the health test,
    // and every other call (push, pull). Set by chargerConfig.
    static constexpr int delaiSanteParDefautMs = 5000;
    static constexpr int delaiSynchronisationParDefautMs = 60000;
    static inline int delaiSanteMs = delaiSanteParDefautMs;
    static inline int delaiSynchronisationMs = delaiSynchronisationParDefautMs;

    // Why no call may go to this address, as shown to the user (never the address nor the
    // token): anything but https://, except plain http:// to this machine (loopback), would
    // carry the token in clear. Nothing when calls may go. Whoever sends defaultHeaders()
    // checks this first.
    static std::optional<QString> refusAdresse(const QUrl &url);
    // "localhost", 127.0.0.0/8 or ::1 (also IPv4-mapped).
    static bool estBoucleLocale(const QString &hote);

    // From Configuration::instance(), unconditionally.
    static QCoro::Task<> chargerConfig();
    // TLS for a call to the server: system roots plus `certificatsCa`, peer always verified.
    static QSslConfiguration configurationTls();

    QString baseUrl() const;
    QString urlAffichee() const;
    // "Content-Type", then "Authorization" and "X-API-Token" when a token is set.
    QList<QPair<QString, QString>> defaultHeaders() const;

    QCoro::Task<bool> estConnecte();
    QCoro::Task<std::optional<SyncPushResult>> synchroniser();
    QCoro::Task<SyncPullResult> pull(std::optional<SyncPullSnapshot> snapshot = std::nullopt);
    QCoro::Task<SyncFullReplaceResult> synchroniserEtRemplacerLocalDepuisServeur();


private:
    // The push's answer and what it sent (for the full replace that follows).
    struct Poussee
    {
        SyncPushResult resultat;
        synchro::ImageEnvoi envoi;
    };
    QCoro::Task<std::optional<Poussee>> pousser();

    struct Reponse
    {
        int status = 0;
        QByteArray body;
    };
    // One call with a fresh client, within its overall deadline (by default the push/pull
    // one). Throws std::runtime_error, with a French text, on a refused address (before any
    // request), a connection failure or a time-out; the status is left to the caller.
    QCoro::Task<Reponse> envoyer(QByteArray methode, QString chemin, QByteArray corps,
                                 std::optional<int> delaiTotalMs = std::nullopt);
    static QCoro::Task<synchro::DonneesPush> lireDonneesPush();
    // GET "/sync/pull", parsed and checked off the UI thread; throws with the French reason.
    QCoro::Task<synchro::Snapshot> telechargerSnapshot();
    static QCoro::Task<synchro::Snapshot> lireSnapshot(QByteArray corps);
};
