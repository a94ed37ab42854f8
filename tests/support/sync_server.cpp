#include "support/sync_server.h"

#include "database/sql_connection.h"
#include "support/test_certificates.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMetaEnum>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace test {

namespace {

// The JSON types expected for push fields. The OrNull variants also accept null, and Integer means
// a number with no fractional part.
enum class Type { Text, TextOrNull, Bool, BoolOrNull, Integer, Number };

struct Field
{
    const char *key;
    Type type;
    // An optional field may be absent, but when present it must still have its type.
    bool optional = false; // newer clients send it, older ones do not
};

// Describes one top-level list of the push document and the exact keys of its elements; any other
// key is refused.
struct Member
{
    const char *name;
    QList<Field> fields;
};

// The push document: its members in order, and the keys of their elements.
const QList<Member> &pushLayout()
{
    using T = Type;
    // This order sets the order of pushMembers(), of the lists in a pull and of the checks in
    // pushFormatError, which reports the first missing member it meets.
    static const QList<Member> layout{
        {"groupes",
         {{"id", T::Text}, {"nom", T::Text}, {"description", T::TextOrNull}, {"couleur", T::Text},
          {"supprime", T::Bool}, {"updatedAt", T::Text}}},
        {"travailleurs",
         {{"id", T::Text}, {"nom", T::Text}, {"prenom", T::Text}, {"groupeFonctionId", T::Text},
          {"photoUrl", T::TextOrNull}, {"heuresHebdo", T::Number}, {"societe", T::TextOrNull},
          {"statutParticulier", T::TextOrNull}, {"dateValiditeCarteIdentite", T::TextOrNull},
          {"dateDebutDemandeA1", T::TextOrNull}, {"dateFinDemandeA1", T::TextOrNull},
          {"dateDebutDocumentA1", T::TextOrNull}, {"dateFinDocumentA1", T::TextOrNull},
          {"numeroLimosa", T::TextOrNull}, {"dateDebutLimosa", T::TextOrNull}, {"dateFinLimosa", T::TextOrNull},
          {"contratSigne", T::BoolOrNull}, {"dateDebutContrat", T::TextOrNull}, {"dateFinContrat", T::TextOrNull},
          {"supprime", T::Bool}, {"archive", T::Bool}, {"updatedAt", T::Text}}},
        {"travailleurGroupes", {{"travailleurId", T::Text}, {"groupeId", T::Text}}},
        {"pointages",
         {{"id", T::Text}, {"travailleur_id", T::Text}, {"type", T::Text}, {"horodatage", T::Text},
          {"supprime", T::Bool}, {"updatedAt", T::Text}}},
        {"bovins", {{"id", T::Text}, {"date", T::Text}, {"nombre", T::Integer}, {"updatedAt", T::Text}}},
        {"joursFeries",
         {{"id", T::Text}, {"date", T::Text}, {"nom", T::Text}, {"recurrent", T::Integer}, {"updatedAt", T::Text}}},
        {"notifications",
         {{"id", T::Text}, {"travailleurNom", T::Text}, {"dateAbsence", T::Text}, {"destinataires", T::Text},
          {"envoye", T::Integer}, {"dateCreation", T::Text}, {"updatedAt", T::Text}}},
        {"notificationsVisa",
         {{"id", T::Text}, {"travailleurId", T::Text}, {"travailleurNom", T::Text}, {"societe", T::TextOrNull},
          {"documentType", T::Text}, {"dateEcheance", T::Text}, {"periodeRappel", T::Text}, {"dateRappel", T::Text},
          {"destinataires", T::Text}, {"envoye", T::Integer}, {"lu", T::Integer}, {"dateCreation", T::Text},
          {"updatedAt", T::Text}}},
        {"absences",
         {{"id", T::Text}, {"travailleur_id", T::Text}, {"type", T::Text}, {"dateDebut", T::Text},
          {"dateFin", T::Text}, {"commentaire", T::TextOrNull}, {"supprime", T::Bool}, {"updatedAt", T::Text},
          {"statut", T::Text, true}, {"typeLibelle", T::TextOrNull, true}, {"demandePar", T::TextOrNull, true}}},
        {"parametres", {{"id", T::Text}, {"cle", T::Text}, {"valeur", T::Text}, {"updatedAt", T::Text}}},
        {"utilisateurs",
         {{"id", T::Text}, {"login", T::Text}, {"motDePasseHash", T::Text}, {"estAdmin", T::Bool},
          {"estApprobateurConges", T::Bool}, {"estComptePersonnel", T::Bool}, {"travailleurId", T::TextOrNull},
          {"groupesVisibles", T::TextOrNull}, {"ongletsVisibles", T::TextOrNull}, {"updatedAt", T::Text}}},
    };
    return layout;
}

// Rows deleted outright on an installation: {"table", "id"}, optional in a push.
const Member &deletionsLayout()
{
    // Checked only when a push contains it; its elements need both keys, as text.
    static const Member member{"suppressions", {{"id", Type::Text}, {"table", Type::Text}}};
    return member;
}

// The local table of a deletion and the member that holds its rows here.
QString memberOfTable(const QString &table)
{
    // Only these local tables map to a member. A deletion naming any other table gets an empty
    // string here and is skipped by push().
    static const QHash<QString, QString> members{
        {QStringLiteral("utilisateurs_app"), QStringLiteral("utilisateurs")},
        {QStringLiteral("jours_feries"), QStringLiteral("joursFeries")},
        {QStringLiteral("notifications_email"), QStringLiteral("notifications")},
        {QStringLiteral("bovins_journalier"), QStringLiteral("bovins")},
    };
    return members.value(table);
}

bool hasType(const QJsonValue &value, Type type)
{
    switch (type) {
    case Type::Text:
        return value.isString();
    case Type::TextOrNull:
        return value.isString() || value.isNull();
    case Type::Bool:
        return value.isBool();
    case Type::BoolOrNull:
        return value.isBool() || value.isNull();
    case Type::Integer:
        // JSON numbers are all doubles, so 3 and 3.0 pass while 3.5 fails.
        return value.isDouble() && std::trunc(value.toDouble()) == value.toDouble();
    case Type::Number:
        return value.isDouble();
    }
    return false;
}

const char *typeName(Type type)
{
    switch (type) {
    case Type::Text:
        return "text";
    case Type::TextOrNull:
        return "text or null";
    case Type::Bool:
        return "boolean";
    case Type::BoolOrNull:
        return "boolean or null";
    case Type::Integer:
        return "integer";
    case Type::Number:
        return "number";
    }
    return "?";
}

// Names the JSON type for error messages. Undefined, which is what value() gives for a missing
// key, reads as "nothing".
QString kindOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("list");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// Error bodies are always {"error": message} in compact JSON.
QByteArray errorBody(const QString &message)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact);
}

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// travailleurGroupes elements carry no id, so the pair forms the key: travailleurId "t1" and
// groupeId "g2" give "t1/g2". Every other member uses its id.
QString rowId(const QString &member, const QJsonObject &row)
{
    if (member == QLatin1String("travailleurGroupes"))
        return row.value(QLatin1String("travailleurId")).toString() + QLatin1Char('/')
               + row.value(QLatin1String("groupeId")).toString();
    return row.value(QLatin1String("id")).toString();
}

// Never a null QString, which would bind as SQL NULL.
QString stampOf(const QJsonObject &row)
{
    // A missing or non-text updatedAt gives "", which compares below any non-empty stamp. In
    // store(), such a row therefore never replaces a stored one.
    const QString stamp = row.value(QLatin1String("updatedAt")).toString();
    return stamp.isNull() ? QStringLiteral("") : stamp;
}

// Gives each server its own QSqlDatabase connection name, since those names are shared across the
// process. Being atomic, it keeps names distinct even for servers built on different threads.
QAtomicInt connectionCounter;

} // namespace

// ---- RecordedRequest ----

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    // Header names compare without case, and the first matching header wins.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QJsonObject RecordedRequest::json() const
{
    // An invalid body, or one that is not an object, gives an empty object.
    return QJsonDocument::fromJson(body).object();
}

// ---- Reply ----

Reply Reply::answer(int status, QByteArray body, QByteArray contentType)
{
    Reply r;
    r.kind = Kind::Answer;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

Reply Reply::answer(int status, const QJsonObject &body)
{
    return answer(status, jsonBody(body));
}

Reply Reply::notJson()
{
    // A 200 carrying HTML where JSON is expected; dispatch() sends it like any fixed answer.
    Reply r = answer(200, "<html><body>Service indisponible</body></html>", "text/html");
    r.kind = Kind::NotJson;
    return r;
}

Reply Reply::silence()
{
    // Never answered: the responder stays held until stop() or destruction.
    Reply r;
    r.kind = Kind::Silence;
    return r;
}

Reply Reply::closeConnection()
{
    Reply r;
    r.kind = Kind::Close;
    return r;
}

Reply Reply::closeMidAnswer()
{
    Reply r;
    r.kind = Kind::CloseMidAnswer;
    return r;
}

// Copies the reply and adds a delay. For a normal reply the request is still handled on arrival,
// so a push is stored at once and only the answer waits.
Reply Reply::after(int ms) const
{
    Reply r = *this;
    r.delayMs = ms;
    return r;
}

// ---- SyncTestServer ----

SyncTestServer::SyncTestServer(Transport transport, QObject *parent)
    : QObject(parent)
    , m_transport(transport)
    , m_token(defaultToken())
    , m_connectionName(QStringLiteral("sync-test-server-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    // The store lives in the temporary folder. Failing to get that folder, or to open SQLite,
    // throws from the constructor.
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for the sync test server");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(databasePath());
    if (!db.open())
        throw std::runtime_error("cannot open the sync test server's store: " + db.lastError().text().toStdString());
    m_db = std::make_unique<SqlConnection>(db);
    // rows keeps each pushed element as JSON text, keyed by member and id, along with its
    // updatedAt; deleted keeps the tombstones that push() records.
    m_db->executeOnce(QStringLiteral("CREATE TABLE rows (member TEXT NOT NULL, id TEXT NOT NULL, "
                                     "updated_at TEXT NOT NULL, data TEXT NOT NULL, PRIMARY KEY (member, id))"));
    m_db->executeOnce(QStringLiteral("CREATE TABLE deleted (member TEXT NOT NULL, id TEXT NOT NULL, "
                                     "table_name TEXT NOT NULL, PRIMARY KEY (member, id))"));
    if (transport == Transport::Https)
        TestCertificates::shared(); // made now rather than inside the first request
}

SyncTestServer::~SyncTestServer()
{
    // The held responders and the HTTP server go first. The store is then released before the
    // named connection is closed and removed.
    stop();
    m_db.reset();
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString SyncTestServer::defaultToken()
{
    // tokenAccepted() expects this value in both token headers unless m_token is changed.
    return QStringLiteral("3f9a1c7e5b2d4f60a8e1c3b5d7f9021436587a9bcdef0123456789abcdef0123");
}

bool SyncTestServer::start(quint16 port)
{
    // Restarting replaces any previous server and drops its held responders.
    stop();
    m_http = std::make_unique<QHttpServer>();
    // Each fixed route passes its own name to dispatch(), which uses it to pick the handler.
    const auto route = [this](const QString &name) {
        m_http->route(name, [this, name](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            dispatch(name, request, std::move(responder));
        });
    };
    route(QStringLiteral("/api/health"));
    route(QStringLiteral("/api/sync/push"));
    route(QStringLiteral("/api/sync/pull"));
    route(QStringLiteral("/api/contact"));
    // The file name captured by <arg> is ignored; handle() takes it back from the path after
    // "/downloads/".
    m_http->route(QStringLiteral("/downloads/<arg>"),
                  [this](const QString &, const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                      dispatch(QStringLiteral("/downloads/"), request, std::move(responder));
                  });
    m_http->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        // A table name may hold an encoded "/": the console's paths are routed by prefix.
        const bool debugDb = request.url().path(QUrl::FullyEncoded).startsWith(QLatin1String("/api/debugdb/"));
        // Any other unknown path gets an empty route, which handle() answers with 404.
        dispatch(debugDb ? QStringLiteral("/api/debugdb") : QString(), request, std::move(responder));
    });
    if (m_transport == Transport::Https) {
        const auto &certificates = TestCertificates::shared();
        m_http->sslSetup(certificates.certificate(), certificates.key());
    }
    // listen() returns 0 on failure, and the server is then discarded so that port() and rootUrl()
    // show nothing bound.
    m_port = m_http->listen(QHostAddress::LocalHost, port);
    if (m_port == 0)
        m_http.reset();
    return m_port != 0;
}

void SyncTestServer::stop()
{
    // Silenced and delayed answers are dropped; deleting the server closes their sockets.
    m_held.clear();
    m_http.reset();
    m_port = 0;
}

QString SyncTestServer::rootUrl() const
{
    const QString scheme = m_transport == Transport::Https ? QStringLiteral("https") : QStringLiteral("http");
    // Uses the port actually bound, so the URL is meaningful only after a successful start().
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_port);
}

QString SyncTestServer::apiBaseUrl() const
{
    return rootUrl() + QStringLiteral("/api");
}

QString SyncTestServer::caCertificatePath() const
{
    return m_transport == Transport::Https ? TestCertificates::shared().caPath() : QString();
}

QList<QSslCertificate> SyncTestServer::caCertificates() const
{
    // Plain HTTP has no certificate to trust, so the list is empty.
    if (m_transport != Transport::Https)
        return {};
    return {TestCertificates::shared().ca()};
}

// Queues a reply for path, served for the next times requests; scripts for one path are used in
// the order given. A times of 0 adds nothing, and a negative times never runs out, because
// nextReply() only counts down positive values.
void SyncTestServer::script(const QString &path, const Reply &reply, int times)
{
    if (times != 0)
        m_scripts[path].append(Script{reply, times});
}

void SyncTestServer::clearScripts()
{
    m_scripts.clear();
}

void SyncTestServer::setDownload(const QString &name, const QByteArray &content, const QByteArray &contentType)
{
    // A second call with the same name replaces the file.
    m_downloads.insert(name, Download{content, contentType});
}

void SyncTestServer::setLatestJson(const QJsonObject &feed)
{
    // Served at /downloads/latest.json as compact JSON.
    setDownload(QStringLiteral("latest.json"), jsonBody(feed), "application/json");
}

QString SyncTestServer::databasePath() const
{
    return m_dir.filePath(QStringLiteral("sync-server.db"));
}

QList<QJsonObject> SyncTestServer::rows(const QString &member) const
{
    QList<QJsonObject> result;
    // ORDER BY rowid returns rows in the order they were first inserted. Updates keep their place
    // because they keep the rowid.
    const auto found = m_db->select(QStringLiteral("SELECT data FROM rows WHERE member = ? ORDER BY rowid"), {member});
    for (const auto &r : found)
        result.append(QJsonDocument::fromJson(r.value(QStringLiteral("data")).toByteArray()).object());
    return result;
}

std::optional<QJsonObject> SyncTestServer::row(const QString &member, const QString &id) const
{
    const auto found = m_db->selectOne(QStringLiteral("SELECT data FROM rows WHERE member = ? AND id = ?"), {member, id});
    if (!found)
        return std::nullopt;
    return QJsonDocument::fromJson(found->value(QStringLiteral("data")).toByteArray()).object();
}

void SyncTestServer::putRow(const QString &member, const QJsonObject &row)
{
    // Writes a row directly, ignoring tombstones and stamps, unlike store(). An existing row with
    // the same key is overwritten.
    m_db->execute(QStringLiteral("INSERT INTO rows (member, id, updated_at, data) VALUES (?, ?, ?, ?) "
                                 "ON CONFLICT (member, id) DO UPDATE SET updated_at = excluded.updated_at, "
                                 "data = excluded.data"),
                  {member, rowId(member, row), stampOf(row),
                   QString::fromUtf8(jsonBody(row))});
}

// Returns an index into push()'s counters: 0 for inserted, 1 for updated, 2 for skipped.
int SyncTestServer::store(const QString &member, const QString &id, const QJsonObject &row)
{
    // A row deleted outright by one installation is not brought back by another's push.
    if (isDeleted(member, id))
        return 2;
    const QString stamp = stampOf(row);
    const QVariant stored = m_db->scalar(QStringLiteral("SELECT updated_at FROM rows WHERE member = ? AND id = ?"),
                                         {member, id});
    // No stored stamp means there is no row yet.
    if (!stored.isValid()) {
        m_db->execute(QStringLiteral("INSERT INTO rows (member, id, updated_at, data) VALUES (?, ?, ?, ?)"),
                      {member, id, stamp, QString::fromUtf8(jsonBody(row))});
        return 0;
    }
    // Stamps compare as text. An equal or smaller stamp is skipped, so "b" replaces a row stamped
    // "a" but not the reverse.
    if (stamp <= stored.toString())
        return 2;
    m_db->execute(QStringLiteral("UPDATE rows SET updated_at = ?, data = ? WHERE member = ? AND id = ?"),
                  {stamp, QString::fromUtf8(jsonBody(row)), member, id});
    return 1;
}

QJsonObject SyncTestServer::snapshot() const
{
    QJsonObject result;
    // travailleurGroupes is left out of a pull, even though push() stores it.
    for (const QString &member : pullMembers()) {
        QJsonArray list;
        for (const auto &r : rows(member))
            list.append(r);
        result.insert(member, list);
    }
    QJsonArray deletions;
    for (const auto &d : deletedRows())
        deletions.append(d);
    // Tombstones go out under suppressions as {"table", "id"}, with the local table name they
    // arrived with.
    result.insert(QStringLiteral("suppressions"), deletions);
    return result;
}

bool SyncTestServer::isDeleted(const QString &member, const QString &id) const
{
    // Any row in deleted for that pair blocks store(), with no comparison of stamps.
    return m_db->scalar(QStringLiteral("SELECT 1 FROM deleted WHERE member = ? AND id = ?"), {member, id}).isValid();
}

QList<QJsonObject> SyncTestServer::deletedRows() const
{
    QList<QJsonObject> result;
    for (const auto &r : m_db->select(QStringLiteral("SELECT table_name, id FROM deleted ORDER BY rowid")))
        result.append(QJsonObject{{QStringLiteral("table"), r.value(QStringLiteral("table_name")).toString()},
                                  {QStringLiteral("id"), r.value(QStringLiteral("id")).toString()}});
    return result;
}

// Matches the decoded path exactly; the query string is not part of it.
QList<RecordedRequest> SyncTestServer::requests(const QString &path) const
{
    QList<RecordedRequest> result;
    for (const auto &r : m_requests)
        if (r.path == path)
            result.append(r);
    return result;
}

const QStringList &SyncTestServer::pushMembers()
{
    static const QStringList members = [] {
        QStringList names;
        for (const auto &m : pushLayout())
            names.append(QLatin1String(m.name));
        return names;
    }();
    return members;
}

const QStringList &SyncTestServer::pullMembers()
{
    static const QStringList members = [] {
        QStringList names = pushMembers();
        // The pull lists are the push members without travailleurGroupes, in the same order.
        names.removeAll(QStringLiteral("travailleurGroupes"));
        return names;
    }();
    return members;
}

QString SyncTestServer::pushFormatError(const QJsonObject &document)
{
    // Unknown top-level members are refused before any member is checked, and then members are
    // checked in layout order. The first fault found is returned, for example
    // "travailleurs[2].heuresHebdo: expected number, got text". An empty string means the document
    // is acceptable.
    for (auto it = document.begin(); it != document.end(); ++it)
        if (!pushMembers().contains(it.key()) && it.key() != QLatin1String(deletionsLayout().name))
            return QStringLiteral("unexpected member \"%1\"").arg(it.key());
    QList<Member> members = pushLayout();
    // suppressions is checked like the other members, but only when it is sent.
    if (document.contains(QLatin1String(deletionsLayout().name)))
        members.append(deletionsLayout());
    for (const Member &member : members) {
        const QString name = QLatin1String(member.name);
        if (!document.contains(name))
            return QStringLiteral("missing member \"%1\"").arg(name);
        const QJsonValue list = document.value(name);
        if (!list.isArray())
            return QStringLiteral("member \"%1\" is %2, not a list").arg(name, kindOf(list));
        const QJsonArray elements = list.toArray();
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const QString where = QStringLiteral("%1[%2]").arg(name).arg(i);
            if (!elements.at(i).isObject())
                return QStringLiteral("%1 is %2, not an object").arg(where, kindOf(elements.at(i)));
            const QJsonObject element = elements.at(i).toObject();
            for (const Field &field : member.fields) {
                const QString key = QLatin1String(field.key);
                // An absent optional key is accepted; a present one is still type-checked below.
                if (!element.contains(key) && field.optional)
                    continue;
                if (!element.contains(key))
                    return QStringLiteral("%1: missing key \"%2\"").arg(where, key);
                if (!hasType(element.value(key), field.type))
                    return QStringLiteral("%1.%2: expected %3, got %4")
                        .arg(where, key, QLatin1String(typeName(field.type)), kindOf(element.value(key)));
            }
            // Keys outside the member's field list are refused as well, so the layout must list
            // every key a client sends.
            for (auto k = element.begin(); k != element.end(); ++k)
                if (std::none_of(member.fields.begin(), member.fields.end(),
                                 [&](const Field &f) { return k.key() == QLatin1String(f.key); }))
                    return QStringLiteral("%1: unexpected key \"%2\"").arg(where, k.key());
        }
    }
    return {};
}

// ---- Request handling ----

Reply SyncTestServer::nextReply(const QString &path)
{
    // With no script left for the path, the request gets normal handling.
    auto it = m_scripts.find(path);
    if (it == m_scripts.end() || it->isEmpty())
        return Reply::normal();
    Script &first = it->first();
    const Reply reply = first.reply;
    // A positive count is spent one request at a time, and the script is removed when it reaches
    // zero; any other count leaves it in place for good. With times 2, two requests get this reply
    // and the third moves on.
    if (first.remaining > 0 && --first.remaining == 0)
        it->removeFirst();
    return reply;
}

void SyncTestServer::dispatch(const QString &route, const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    RecordedRequest recorded;
    // Records the method as the name of its enum value in upper case, so it can be compared with
    // "GET", "POST" and the rest.
    recorded.method = QString::fromLatin1(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
                                              static_cast<int>(request.method())))
                          .toUpper();
    recorded.path = request.url().path();
    // The encoded path and query are kept as well, so debugDb() can tell an encoded "/" from a
    // real one.
    recorded.encodedPath = request.url().path(QUrl::FullyEncoded).toUtf8();
    recorded.encodedQuery = request.url().query(QUrl::FullyEncoded).toUtf8();
    recorded.headers = request.headers();
    recorded.body = request.body();
    // Recorded and signalled before any script applies, so silenced or dropped requests still show
    // up in requests().
    m_requests.append(recorded);
    Q_EMIT requestReceived(recorded);

    const Reply reply = nextReply(recorded.path);
    switch (reply.kind) {
    case Reply::Kind::Silence:
        hold(std::move(responder));
        return;
    case Reply::Kind::Close: {
        // Aborted once the server is done with the request, so that it frees the socket.
        QTcpSocket *socket = responder.socket();
        // The socket is the timer's context, so nothing runs if the socket is deleted first.
        QTimer::singleShot(0, socket, [socket] { socket->abort(); });
        return;
    }
    case Reply::Kind::CloseMidAnswer: {
        // Written behind the responder, which is held so that it writes nothing of its own.
        QPointer<QTcpSocket> socket = responder.socket();
        hold(std::move(responder));
        QTimer::singleShot(0, this, [socket] {
            if (!socket)
                return;
            // Announces 1000 bytes of body, sends only a few and aborts 50 ms later, so the client
            // sees a cut-off answer.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n"
                          "{\"status\": \"o");
            socket->flush();
            QTimer::singleShot(50, socket, [socket] {
                if (socket)
                    socket->abort();
            });
        });
        return;
    }
    default:
        break;
    }

    Answer answer;
    if (reply.kind == Reply::Kind::Normal) {
        try {
            // Any exception thrown while handling becomes a 500 whose error is the exception's
            // message.
            answer = handle(route, recorded);
        } catch (const std::exception &e) {
            answer = Answer{500, errorBody(QString::fromUtf8(e.what()))};
        }
    } else {
        // Fixed answers skip routing and the token check.
        answer = Answer{reply.status, reply.body, reply.contentType};
    }
    if (reply.delayMs <= 0) {
        write(responder, answer);
        return;
    }
    // A delayed answer is held under a key. The timer finds nothing if stop() has cleared m_held
    // in the meantime.
    const int key = hold(std::move(responder));
    QTimer::singleShot(reply.delayMs, this, [this, key, answer] {
        const auto it = m_held.find(key);
        if (it == m_held.end())
            return;
        // The client may have given up and the server dropped the socket meanwhile.
        if (it->second.socket && it->second.socket->state() == QAbstractSocket::ConnectedState)
            write(*it->second.responder, answer);
        m_held.erase(it);
    });
}

int SyncTestServer::hold(QHttpServerResponder &&responder)
{
    // Keys only grow, so one server never reuses a key.
    const int key = m_nextHeld++;
    Held held;
    // The socket is taken before the responder is moved, for the connection check in the delayed
    // write.
    held.socket = responder.socket();
    held.responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    m_held.emplace(key, std::move(held));
    return key;
}

void SyncTestServer::write(QHttpServerResponder &responder, const Answer &answer)
{
    // An HTTP/1.1 server gives its time (QHttpServer does not): the real one, whatever clock
    // the installations under test are given.
    const QByteArray date = QLocale::c()
                                .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                                .toLatin1();
    responder.write(answer.body,
                    {{QByteArrayLiteral("Content-Type"), answer.contentType}, {QByteArrayLiteral("Date"), date}},
                    static_cast<QHttpServerResponder::StatusCode>(answer.status));
}

bool SyncTestServer::tokenAccepted(const RecordedRequest &request) const
{
    // An empty token turns the check off.
    if (m_token.isEmpty())
        return true;
    // Both headers are required and must match exactly.
    return request.header("Authorization") == "Bearer " + m_token.toUtf8()
           && request.header("X-API-Token") == m_token.toUtf8();
}

SyncTestServer::Answer SyncTestServer::handle(const QString &route, const RecordedRequest &request)
{
    const auto methodIs = [&](const char *method) { return request.method == QLatin1String(method); };
    // Routes are tested in this order. Downloads and contact need no token, while the debug
    // console does. The sync routes check the method before the token, so a wrong method gets 405
    // even without a token.
    if (route.isEmpty())
        return {404, errorBody(QStringLiteral("no route ") + request.path)};
    if (route == QLatin1String("/downloads/")) {
        if (!methodIs("GET"))
            return {405, errorBody(QStringLiteral("GET only"))};
        // The file name is the recorded path after "/downloads/".
        const auto it = m_downloads.constFind(request.path.mid(route.size()));
        if (it == m_downloads.cend())
            return {404, errorBody(QStringLiteral("no file ") + request.path)};
        return {200, it->content, it->contentType};
    }
    if (route == QLatin1String("/api/contact"))
        return methodIs("POST") ? contact(request) : Answer{405, errorBody(QStringLiteral("POST only"))};
    if (route == QLatin1String("/api/debugdb")) {
        if (!tokenAccepted(request))
            return {401, errorBody(QStringLiteral("missing or wrong API token"))};
        return debugDb(request);
    }

    const bool post = route == QLatin1String("/api/sync/push");
    if (!methodIs(post ? "POST" : "GET"))
        return {405, errorBody(post ? QStringLiteral("POST only") : QStringLiteral("GET only"))};
    if (!tokenAccepted(request))
        return {401, errorBody(QStringLiteral("missing or wrong API token"))};
    if (route == QLatin1String("/api/health"))
        return {200, jsonBody({{QStringLiteral("status"), QStringLiteral("ok")}})};
    if (route == QLatin1String("/api/sync/pull"))
        return {200, jsonBody(snapshot())};
    return push(request);
}

SyncTestServer::Answer SyncTestServer::push(const RecordedRequest &request)
{
    // A prefix test, so "application/json; charset=utf-8" passes.
    if (!request.header("Content-Type").startsWith("application/json"))
        return {415, errorBody(QStringLiteral("Content-Type must be application/json"))};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return {400, errorBody(QStringLiteral("the body is not a JSON object"))};
    const QJsonObject payload = document.object();
    // A malformed document is refused whole, with its first fault, before anything is written.
    if (const QString fault = pushFormatError(payload); !fault.isEmpty())
        return {400, errorBody(fault)};

    QJsonObject results;
    // The whole write runs in one transaction. Deletions come first, so a row that is both deleted
    // and pushed in the same document is tombstoned and then skipped by store().
    m_db->transaction([&] {
        int deletions = 0;
        for (const QJsonValue &element : payload.value(QLatin1String(deletionsLayout().name)).toArray()) {
            const QJsonObject deletion = element.toObject();
            const QString table = deletion.value(QLatin1String("table")).toString();
            const QString member = memberOfTable(table);
            // Deletions for unknown tables are neither applied nor counted.
            if (member.isEmpty())
                continue;
            const QString id = deletion.value(QLatin1String("id")).toString();
            m_db->execute(QStringLiteral("DELETE FROM rows WHERE member = ? AND id = ?"), {member, id});
            // OR IGNORE keeps the first tombstone for a row, but the count below still includes
            // the repeat.
            m_db->execute(QStringLiteral("INSERT OR IGNORE INTO deleted (member, id, table_name) VALUES (?, ?, ?)"),
                          {member, id, table});
            ++deletions;
        }
        results.insert(QStringLiteral("suppressions"), deletions);
        for (const QString &member : pushMembers()) {
            int counts[3] = {0, 0, 0};
            for (const QJsonValue &element : payload.value(member).toArray()) {
                const QJsonObject row = element.toObject();
                // The result of store() picks the counter: 0 for inserted, 1 for updated, 2 for
                // skipped.
                ++counts[store(member, rowId(member, row), row)];
            }
            results.insert(member, QJsonObject{{QStringLiteral("inserted"), counts[0]},
                                               {QStringLiteral("updated"), counts[1]},
                                               {QStringLiteral("skipped"), counts[2]}});
        }
    });
    return {200, jsonBody({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("results"), results}})};
}

SyncTestServer::Answer SyncTestServer::contact(const RecordedRequest &request)
{
    if (!request.header("Content-Type").startsWith("application/json"))
        return {415, errorBody(QStringLiteral("Content-Type must be application/json"))};
    // Parse errors are not reported. A body that is not an object gives an empty one, which then
    // fails the "nom" check.
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    const QJsonObject message = document.object();
    for (const char *key : {"nom", "type", "message"})
        if (!message.value(QLatin1String(key)).isString())
            return {400, errorBody(QStringLiteral("\"%1\" must be text").arg(QLatin1String(key)))};
    // Once the three keys are present as text, any extra key makes the size differ from 3.
    if (message.size() != 3)
        return {400, errorBody(QStringLiteral("only \"nom\", \"type\" and \"message\" are expected"))};
    return {200, jsonBody({{QStringLiteral("status"), QStringLiteral("ok")}})};
}

void SyncTestServer::setDebugTable(const QString &name, const QStringList &columns, const QList<QJsonObject> &rows)
{
    // A table keeps the position of its first setDebugTable() call when it is replaced later.
    if (!m_debugTables.contains(name))
        m_debugOrder.append(name);
    m_debugTables.insert(name, DebugTable{columns, rows});
}

QList<QJsonObject> SyncTestServer::debugRows(const QString &name) const
{
    // An unknown name gives no rows.
    return m_debugTables.value(name).rows;
}

SyncTestServer::Answer SyncTestServer::debugDb(const RecordedRequest &request)
{
    const QByteArray list = "/api/debugdb/tables";
    // The encoded path is compared, so "%2F" in a table name does not split it:
    // "/api/debugdb/tables/a%2Fb" names the table "a/b".
    if (request.encodedPath == list) {
        if (request.method != QLatin1String("GET"))
            return {405, errorBody(QStringLiteral("GET only"))};
        QJsonArray names;
        for (const QString &name : std::as_const(m_debugOrder))
            names.append(name);
        // Names come in the order they were first set.
        return {200, QJsonDocument(names).toJson(QJsonDocument::Compact)};
    }
    if (!request.encodedPath.startsWith(list + '/'))
        return {404, errorBody(QStringLiteral("no route ") + request.path)};
    const QByteArray segment = request.encodedPath.mid(list.size() + 1);
    if (segment.contains('/'))
        return {404, errorBody(QStringLiteral("a table name is one path segment"))};
    const QString name = QUrl::fromPercentEncoding(segment);
    auto table = m_debugTables.find(name);
    if (table == m_debugTables.end())
        return {404, errorBody(QStringLiteral("no table ") + name)};
    // Primary key values are compared as text, so a stored number 7 matches pkValue "7".
    const auto text = [](const QJsonValue &value) {
        return value.isString() ? value.toString() : value.toVariant().toString();
    };

    if (request.method == QLatin1String("GET")) {
        QJsonArray columns;
        for (const QString &column : std::as_const(table->columns))
            columns.append(column);
        QJsonArray rows;
        for (const QJsonObject &row : std::as_const(table->rows))
            rows.append(row);
        return {200, jsonBody({{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}})};
    }
    if (request.method == QLatin1String("POST")) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        if (!document.isObject())
            return {400, errorBody(QStringLiteral("the body is not a JSON object"))};
        // Appended as given; its keys are not checked against the table's columns.
        table->rows.append(document.object());
        return {200, {}};
    }
    if (request.method == QLatin1String("PUT")) {
        const QJsonObject change = request.json();
        for (const char *key : {"pkColumn", "pkValue", "column", "value"})
            if (!change.value(QLatin1String(key)).isString())
                return {400, errorBody(QStringLiteral("\"%1\" must be text").arg(QLatin1String(key)))};
        const QString pkColumn = change.value(QLatin1String("pkColumn")).toString();
        const QString pkValue = change.value(QLatin1String("pkValue")).toString();
        int changed = 0;
        // Every row whose key matches is changed, and the new value may be any JSON type.
        for (QJsonObject &row : table->rows) {
            if (row.contains(pkColumn) && text(row.value(pkColumn)) == pkValue) {
                row.insert(change.value(QLatin1String("column")).toString(), change.value(QLatin1String("value")));
                ++changed;
            }
        }
        return changed ? Answer{200, {}} : Answer{404, errorBody(QStringLiteral("no such row"))};
    }
    if (request.method == QLatin1String("DELETE")) {
        // Missing query items give empty strings, which match only rows whose key column reads as
        // empty.
        const QUrlQuery query(QString::fromUtf8(request.encodedQuery));
        const QString pkColumn = query.queryItemValue(QStringLiteral("pkColumn"), QUrl::FullyDecoded);
        const QString pkValue = query.queryItemValue(QStringLiteral("pkValue"), QUrl::FullyDecoded);
        const qsizetype before = table->rows.size();
        table->rows.removeIf([&](const QJsonObject &row) {
            return row.contains(pkColumn) && text(row.value(pkColumn)) == pkValue;
        });
        // Answers 404 when no row was removed.
        return table->rows.size() < before ? Answer{200, {}} : Answer{404, errorBody(QStringLiteral("no such row"))};
    }
    return {405, errorBody(QStringLiteral("GET, POST, PUT or DELETE"))};
}

} // namespace test
