#pragma once

#include "database/sync_lignes.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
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
    static constexpr int receiveTimeoutMs = 10000;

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

    // Builds the push document from the local store (throws on a failed read).
    static QCoro::Task<SyncPushPayload> construirePayload();

private:
    struct Reponse
    {
        int status = 0;
        QByteArray body;
    };
    // One call with a fresh client. Throws std::runtime_error on a connection failure or a
    // time-out; the status is left to the caller.
    QCoro::Task<Reponse> envoyer(QByteArray methode, QString chemin, QByteArray corps);
    static QCoro::Task<synchro::DonneesPush> lireDonneesPush();
    // GET "/sync/pull", parsed and checked off the UI thread; throws with the French reason.
    QCoro::Task<synchro::Snapshot> telechargerSnapshot();
    static QCoro::Task<synchro::Snapshot> lireSnapshot(QByteArray corps);
};
