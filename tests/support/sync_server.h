#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;
class SqlConnection;

namespace test {

// One request as the server received it.
struct RecordedRequest
{
    QString method; // "GET", "POST", ...
    QString path;   // "/api/sync/push"
    QByteArray encodedPath;  // the path as sent, "%2F" and the like kept
    QByteArray encodedQuery; // the query as sent, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool hasHeader(const QByteArray &name) const; // names compared without case
    QByteArray header(const QByteArray &name) const;
    QJsonObject json() const; // the body as an object; empty when it is not one
};

// What a route does with a request instead of its normal answer.
struct Reply
{
    enum class Kind {
        Normal,  // the route's own handling
        Answer,  // the given status and body, whatever the request
        NotJson, // status 200 with a body that is not JSON
        Silence, // accept the request and never answer (until stop())
        Close,   // close the connection without answering
        CloseMidAnswer, // status 200 and headers announcing a longer body, part of it, then close
    };
    Kind kind = Kind::Normal;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;

    static Reply normal() { return {}; }
    static Reply answer(int status, QByteArray body = {}, QByteArray contentType = "application/json");
    static Reply answer(int status, const QJsonObject &body);
    static Reply notJson();
    static Reply silence();
    static Reply closeConnection();
    static Reply closeMidAnswer();
    // The same reply, written after ms milliseconds (Normal and Answer, NotJson). The
    // request is handled (a push stored) at once; only the answer waits.
    Reply after(int ms) const;
};

// A reference sync server on 127.0.0.1 for the client tests, over HTTP or HTTPS (with
// TestCertificates::shared()).
//
// Routes: GET /api/health, POST /api/sync/push, GET /api/sync/pull (these three need the
// token: "Authorization: Bearer <token>" and "X-API-Token: <token>", both, else 401; no
// check when the token is empty), POST /api/contact (no token; a JSON object of the texts
// "nom", "type", "message"), GET /downloads/<name> (files set by setDownload, among them
// "latest.json"). Wrong method: 405; other paths: 404. Error answers are {"error": text}.
//
// The database console's routes, token-checked like the sync: GET /api/debugdb/tables (the
// names set by setDebugTable, in order), GET /api/debugdb/tables/<name> ({"columns",
// "rows"}), POST (a row object, appended), PUT ({"pkColumn", "pkValue", "column", "value"}:
// the cell of every row whose pkColumn reads pkValue as text) and DELETE (?pkColumn=&pkValue=:
// every such row) on /api/debugdb/tables/<name>, the name percent-decoded from one segment.
// Writes answer 200 with an empty body; an unknown table or no matching row 404.
//
// The push is checked member by member (the eleven lists, exactly the keys of each element
// and their JSON types; absences may add "statut", "typeLibelle" and "demandePar", and the
// document may add "suppressions"): 400 with the first fault in "error", nothing stored.
// Otherwise the deletions are applied (the rows removed, their ids kept so that no later push
// revives them), then each row is stored in the server's own SQLite file, keeping per id the
// row with the greater "updatedAt" (compared as text; equal keeps the stored one), and the
// answer is {"status": "ok", "results": {member: {"inserted", "updated", "skipped"}}}. The
// pull answers the stored rows of the ten snapshot members, in order of first arrival, and
// "suppressions", the deletions it knows.
//
// The server runs on the thread that made it (the test's thread): it only answers while that
// thread runs an event loop, as test::await and QNetworkReply waits do. The store survives
// stop() and a new start(); it goes with the object.
class SyncTestServer : public QObject
{
    Q_OBJECT

public:
    enum class Transport { Http, Https };

    explicit SyncTestServer(Transport transport = Transport::Http, QObject *parent = nullptr);
    ~SyncTestServer() override;

    // Listens on 127.0.0.1, on a free port unless one is given (to come back on the same
    // port after stop()). False when it cannot.
    bool start(quint16 port = 0);
    // Closes the listener and every connection, silenced ones included.
    void stop();
    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    Transport transport() const { return m_transport; }

    QString rootUrl() const;    // "http://127.0.0.1:PORT" (https for Https)
    QString apiBaseUrl() const; // rootUrl() + "/api"
    QString url(const QString &path) const { return rootUrl() + path; }
    // The CA to trust for Https (PEM file and certificates); empty for Http.
    QString caCertificatePath() const;
    QList<QSslCertificate> caCertificates() const;

    static QString defaultToken(); // 64 lower-case hex digits
    QString token() const { return m_token; }
    void setToken(const QString &token) { m_token = token; }

    // Scripts the next `times` requests of a path (times < 0: until clearScripts()).
    // Scripts of a path are used in the order given. The path is the request's, such as
    // "/api/sync/push" or "/downloads/latest.json".
    // A closed connection may make QNetworkAccessManager send the request again: script
    // Close with times < 0 to see the client's error.
    void script(const QString &path, const Reply &reply, int times = -1);
    void clearScripts();

    // Files under /downloads/ (answered with Content-Length).
    void setDownload(const QString &name, const QByteArray &content,
                     const QByteArray &contentType = "application/octet-stream");
    void setLatestJson(const QJsonObject &feed);

    // The store. Members are the push's names ("groupes", ..., "utilisateurs",
    // "travailleurGroupes"); a membership's id is "<travailleurId>/<groupeId>".
    QList<QJsonObject> rows(const QString &member) const;
    std::optional<QJsonObject> row(const QString &member, const QString &id) const;
    // Writes a row as a change made on the server side: replaces whatever is stored
    // under its "id", without checks.
    void putRow(const QString &member, const QJsonObject &row);
    QJsonObject snapshot() const; // what the pull answers
    // Rows deleted outright by a push ("suppressions": {"table", "id"}), as the pull lists them.
    QList<QJsonObject> deletedRows() const;
    bool isDeleted(const QString &member, const QString &id) const;
    QString databasePath() const;

    // The console's table store.
    void setDebugTable(const QString &name, const QStringList &columns, const QList<QJsonObject> &rows);
    QStringList debugTables() const { return m_debugOrder; }
    QList<QJsonObject> debugRows(const QString &name) const;

    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requests(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    static const QStringList &pushMembers(); // the eleven, in the document's order
    static const QStringList &pullMembers(); // the ten of the snapshot
    // The first fault of a push document, or an empty text when it is well formed.
    static QString pushFormatError(const QJsonObject &document);

Q_SIGNALS:
    void requestReceived(const test::RecordedRequest &request);

private:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };
    struct Script
    {
        Reply reply;
        int remaining;
    };
    struct Download
    {
        QByteArray content;
        QByteArray contentType;
    };
    struct Held
    {
        std::unique_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
    };

    void dispatch(const QString &route, const QHttpServerRequest &request, QHttpServerResponder &&responder);
    Answer handle(const QString &route, const RecordedRequest &request);
    Answer push(const RecordedRequest &request);
    Answer contact(const RecordedRequest &request);
    Answer debugDb(const RecordedRequest &request);
    bool tokenAccepted(const RecordedRequest &request) const;
    Reply nextReply(const QString &path);
    void write(QHttpServerResponder &responder, const Answer &answer);
    int hold(QHttpServerResponder &&responder);
    // Keeps the row when it is new or its "updatedAt" is greater: 0 inserted, 1 updated, 2 skipped.
    int store(const QString &member, const QString &id, const QJsonObject &row);

    Transport m_transport;
    QString m_token;
    quint16 m_port = 0;
    std::unique_ptr<QHttpServer> m_http;
    QTemporaryDir m_dir;
    QString m_connectionName;
    std::unique_ptr<SqlConnection> m_db;
    QHash<QString, QList<Script>> m_scripts;
    QHash<QString, Download> m_downloads;
    QList<RecordedRequest> m_requests;
    std::map<int, Held> m_held;
    struct DebugTable
    {
        QStringList columns;
        QList<QJsonObject> rows;
    };
    QStringList m_debugOrder;
    QHash<QString, DebugTable> m_debugTables;
    int m_nextHeld = 0;
};

} // namespace test
