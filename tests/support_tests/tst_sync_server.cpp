/*
 * Checks SyncTestServer over real HTTP and HTTPS requests. The areas covered are the token check,
 * applying pushes by timestamp and the pull snapshot, deletions, refusal of malformed pushes with
 * their messages, and the contact and download routes. Also covered are request recording,
 * scripted failures and their order, trust of the test CA, and stop and restart on the same port.
 * send() makes one blocking request by running a local event loop until the reply finishes.
 * fullPush() and emptyPush() build the documents that most tests start from.
 */
#include "support/sync_server.h"
#include "support/test_certificates.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using test::Reply;
using test::SyncTestServer;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Response
{
    int status = 0; // 0: no HTTP answer
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // The raw Content-Length header, kept so the download check can compare it with the body's
    // size.
    QByteArray contentLength;
    // A body that is not a JSON object gives an empty object.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

Headers tokenHeaders(const QString &token = SyncTestServer::defaultToken())
{
    // The token goes out both as a bearer token and as X-API-Token. The tokenIsChecked rows show
    // that a request carrying only one of them is refused.
    return {{"Content-Type", "application/json"},
            {"Authorization", "Bearer " + token.toUtf8()},
            {"X-API-Token", token.toUtf8()}};
}

// A real client: certificate errors are never ignored; the CA is trusted only when asked.
Response send(const SyncTestServer &server, const QByteArray &method, const QString &path,
              const Headers &headers = tokenHeaders(), const QByteArray &body = {}, int timeoutMs = 10000,
              bool trustCa = true)
{
    // One manager per call, so no state carries over between requests.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server.url(path)));
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    // Aborts the transfer if nothing moves for timeoutMs. The "too late" and "silence" rows depend
    // on this to end with status 0.
    request.setTransferTimeout(timeoutMs);
    // Only HTTPS with trustCa adds the test CA. With trustCa false, the default configuration does
    // not know that CA, so the handshake fails.
    if (server.transport() == SyncTestServer::Transport::Https && trustCa) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(server.caCertificates());
        request.setSslConfiguration(ssl);
    }
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply may already be finished, and then finished will not fire again, so exec() would
    // never return.
    if (!reply->isFinished())
        loop.exec();
    Response response;
    // With no HTTP answer, the attribute is missing and toInt() gives 0.
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen())
        response.body = reply->readAll();
    response.error = reply->error();
    response.contentLength = reply->rawHeader("Content-Length");
    // Deleted before the manager goes out of scope at the end of the function.
    delete reply;
    return response;
}

Response push(const SyncTestServer &server, const QJsonObject &document)
{
    return send(server, "POST", QStringLiteral("/api/sync/push"), tokenHeaders(), QJsonDocument(document).toJson());
}

QJsonObject group(const QString &id, const QString &nom, const QString &updatedAt)
{
    // The exact object that the pull test expects back for g1.
    return {{"id", id}, {"nom", nom}, {"description", QJsonValue::Null}, {"couleur", "FF2196F3"},
            {"supprime", false}, {"updatedAt", updatedAt}};
}

// A well formed push with one element in every list.
QJsonObject fullPush()
{
    // Carries every key of a worker. badPushIsRefused removes or changes single keys of this
    // element.
    const QJsonObject travailleur{
        {"id", "t1"}, {"nom", "Dupont"}, {"prenom", "Jean"}, {"groupeFonctionId", "g1"}, {"photoUrl", QJsonValue::Null},
        {"heuresHebdo", 38.0}, {"societe", "ACME"}, {"statutParticulier", QJsonValue::Null},
        {"dateValiditeCarteIdentite", QJsonValue::Null}, {"dateDebutDemandeA1", QJsonValue::Null},
        {"dateFinDemandeA1", QJsonValue::Null}, {"dateDebutDocumentA1", QJsonValue::Null},
        {"dateFinDocumentA1", QJsonValue::Null}, {"numeroLimosa", QJsonValue::Null},
        {"dateDebutLimosa", QJsonValue::Null}, {"dateFinLimosa", QJsonValue::Null}, {"contratSigne", QJsonValue::Null},
        {"dateDebutContrat", "2024-01-01"}, {"dateFinContrat", QJsonValue::Null}, {"supprime", false},
        {"archive", false}, {"updatedAt", "2024-05-01T08:00:00.000Z"}};
    const QString stamp = QStringLiteral("2024-05-01T08:00:00.000Z");
    // The pull test compares every list except groupes against this document. So the types here,
    // such as recurrent, envoye and lu as integers and supprime as a boolean, are the ones the
    // server must keep.
    return {
        {"groupes", QJsonArray{group("g1", "Abattoir", stamp)}},
        {"travailleurs", QJsonArray{travailleur}},
        {"travailleurGroupes", QJsonArray{QJsonObject{{"travailleurId", "t1"}, {"groupeId", "g1"}}}},
        {"pointages", QJsonArray{QJsonObject{{"id", "p1"}, {"travailleur_id", "t1"}, {"type", "arrivee"},
                                             {"horodatage", "2024-05-01T07:00:00.000"}, {"supprime", false},
                                             {"updatedAt", stamp}}}},
        {"bovins", QJsonArray{QJsonObject{{"id", "b1"}, {"date", "2024-05-01"}, {"nombre", 120}, {"updatedAt", stamp}}}},
        {"joursFeries", QJsonArray{QJsonObject{{"id", "j1"}, {"date", "12-25"}, {"nom", "Noël"}, {"recurrent", 1},
                                               {"updatedAt", ""}}}},
        {"notifications", QJsonArray{QJsonObject{{"id", "n1"}, {"travailleurNom", "Jean Dupont"},
                                                 {"dateAbsence", "01/05/2024"}, {"destinataires", "rh@example.com"},
                                                 {"envoye", 0}, {"dateCreation", stamp}, {"updatedAt", stamp}}}},
        {"notificationsVisa",
         QJsonArray{QJsonObject{{"id", "visa-1"}, {"travailleurId", "t1"}, {"travailleurNom", "Jean Dupont"},
                                {"societe", QJsonValue::Null}, {"documentType", "contrat"}, {"dateEcheance", "2024-06-01"},
                                {"periodeRappel", "j7"}, {"dateRappel", "2024-05-25"}, {"destinataires", "rh@example.com"},
                                {"envoye", 0}, {"lu", 0}, {"dateCreation", stamp}, {"updatedAt", stamp}}}},
        {"absences", QJsonArray{QJsonObject{{"id", "a1"}, {"travailleur_id", "t1"}, {"type", "conge"},
                                            {"dateDebut", "2024-07-01"}, {"dateFin", "2024-07-05"},
                                            {"commentaire", QJsonValue::Null}, {"supprime", true}, {"updatedAt", stamp}}}},
        {"parametres", QJsonArray{QJsonObject{{"id", "s1"}, {"cle", "societes"}, {"valeur", "ACME"}, {"updatedAt", stamp}}}},
        {"utilisateurs", QJsonArray{QJsonObject{{"id", "u1"}, {"login", "chef"}, {"motDePasseHash", QString(64, 'a')},
                                                {"estAdmin", false}, {"estApprobateurConges", true},
                                                {"estComptePersonnel", false}, {"travailleurId", QJsonValue::Null},
                                                {"groupesVisibles", "g1"}, {"ongletsVisibles", QJsonValue::Null},
                                                {"updatedAt", stamp}}}},
    };
}

QJsonObject emptyPush()
{
    // Every push member with an empty list. A push missing a member is refused, so the tests start
    // from this and fill only the list they need.
    QJsonObject document;
    for (const QString &member : SyncTestServer::pushMembers())
        document.insert(member, QJsonArray());
    return document;
}

} // namespace

// QFETCH and data columns of these types need them registered as metatypes.
Q_DECLARE_METATYPE(SyncTestServer::Transport)
Q_DECLARE_METATYPE(Reply)

class TestSyncServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transports_data();
    void tokenIsChecked_data();
    void tokenIsChecked();
    // Reuses the two transport rows, so the test runs once over HTTP and once over HTTPS.
    void pushThenPullKeepsLaterStamp_data() { transports_data(); }
    void pushThenPullKeepsLaterStamp();
    void deletionsAreAppliedAndKept();
    void badPushIsRefused_data();
    void badPushIsRefused();
    void contactAndDownloads();
    void requestsAreRecorded();
    void scriptedFailures_data();
    void scriptedFailures();
    void scriptsRunOutInOrder();
    void httpsNeedsTheTestCa();
    void stopClosesHeldConnectionsAndRestarts();
};

void TestSyncServer::transports_data()
{
    QTest::addColumn<SyncTestServer::Transport>("transport");
    QTest::newRow("http") << SyncTestServer::Transport::Http;
    QTest::newRow("https") << SyncTestServer::Transport::Https;
}

void TestSyncServer::tokenIsChecked_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<int>("status");
    const QString token = SyncTestServer::defaultToken();
    const Headers good = tokenHeaders();
    const Headers bearerOnly{{"Authorization", "Bearer " + token.toUtf8()}};
    const Headers apiOnly{{"X-API-Token", token.toUtf8()}};
    // A token of 64 zeros, the same shape as a real one but not the server's.
    const Headers wrong = tokenHeaders(QString(64, '0'));
    // Five rows per path, ten in all, with names such as "/api/health bearer only".
    for (const QString &path : {QStringLiteral("/api/health"), QStringLiteral("/api/sync/pull")}) {
        QTest::addRow("%s both", qPrintable(path)) << path << good << 200;
        QTest::addRow("%s none", qPrintable(path)) << path << Headers{} << 401;
        QTest::addRow("%s bearer only", qPrintable(path)) << path << bearerOnly << 401;
        QTest::addRow("%s api only", qPrintable(path)) << path << apiOnly << 401;
        QTest::addRow("%s wrong", qPrintable(path)) << path << wrong << 401;
    }
}

void TestSyncServer::tokenIsChecked()
{
    QFETCH(QString, path);
    QFETCH(Headers, headers);
    QFETCH(int, status);
    SyncTestServer server;
    QVERIFY(server.start());
    const Response response = send(server, "GET", path, headers);
    QCOMPARE(response.status, status);
    if (status == 401)
        QVERIFY(response.json().value("error").isString());

    // An empty token turns the check off.
    server.setToken(QString());
    // After the token is cleared, the same path answers 200 even with no headers.
    QCOMPARE(send(server, "GET", path, {}).status, 200);
}

void TestSyncServer::pushThenPullKeepsLaterStamp()
{
    QFETCH(SyncTestServer::Transport, transport);
    SyncTestServer server(transport);
    QVERIFY(server.start());
    // The base URL's scheme follows the transport, always on 127.0.0.1.
    QVERIFY(server.apiBaseUrl().startsWith(transport == SyncTestServer::Transport::Https ? "https://127.0.0.1:"
                                                                                          : "http://127.0.0.1:"));

    const Response first = push(server, fullPush());
    QVERIFY2(first.status == 200, first.body.constData());
    QCOMPARE(first.json().value("results").toObject().value("groupes").toObject().value("inserted").toInt(), 1);

    // An older copy of g1 is skipped, an equal one too, a newer g2 then replaces its first copy.
    QJsonObject second = emptyPush();
    // The older g1 and the equal g1 are both skipped, since only a newer stamp replaces a row. g2
    // is inserted by its first copy and updated by the later "PAT v2". The counts are inserted 1,
    // updated 1, skipped 2.
    second["groupes"] = QJsonArray{group("g1", "Ancien", "2024-04-30T23:59:59.999Z"),
                                   group("g1", "Egal", "2024-05-01T08:00:00.000Z"),
                                   group("g2", "PAT", "2024-05-01T08:00:00.000Z"),
                                   group("g2", "PAT v2", "2024-05-02T08:00:00.000Z")};
    const QJsonObject counts = push(server, second).json().value("results").toObject().value("groupes").toObject();
    QCOMPARE(counts, (QJsonObject{{"inserted", 1}, {"updated", 1}, {"skipped", 2}}));

    const Response pulled = send(server, "GET", QStringLiteral("/api/sync/pull"));
    QCOMPARE(pulled.status, 200);
    const QJsonObject snapshot = pulled.json();
    // Ten lists plus "suppressions". travailleurGroupes is missing from the pull but is kept on
    // the server, as the checks below show.
    QCOMPARE(snapshot.keys().size(), 11); // the ten lists and "suppressions"
    QCOMPARE(snapshot.value("suppressions").toArray(), QJsonArray());
    QVERIFY(!snapshot.contains("travailleurGroupes"));
    const QJsonArray groupes = snapshot.value("groupes").toArray();
    QCOMPARE(groupes.size(), 2);
    // g1 keeps its first name, Abattoir, since neither later copy was newer.
    QCOMPARE(groupes.at(0).toObject(), group("g1", "Abattoir", "2024-05-01T08:00:00.000Z"));
    QCOMPARE(groupes.at(1).toObject().value("nom").toString(), QStringLiteral("PAT v2"));
    // Every other list comes back as pushed, its types intact.
    const QJsonObject pushed = fullPush();
    for (const QString &member : SyncTestServer::pullMembers())
        if (member != QLatin1String("groupes"))
            QCOMPARE(snapshot.value(member).toArray(), pushed.value(member).toArray());
    QCOMPARE(server.rows("travailleurGroupes").size(), 1);
    // A link row is looked up by worker id and group id joined with '/'.
    QVERIFY(server.row("travailleurGroupes", "t1/g1").has_value());

    // A change made on the server side shows in the next pull.
    server.putRow("parametres", QJsonObject{{"id", "s1"}, {"cle", "societes"}, {"valeur", "ACME;Bis"}, {"updatedAt", "2025"}});
    // putRow writes into the server's store directly, and the next pull returns the new value.
    QCOMPARE(send(server, "GET", QStringLiteral("/api/sync/pull")).json().value("parametres").toArray().at(0)
                 .toObject().value("valeur").toString(),
             QStringLiteral("ACME;Bis"));
}

void TestSyncServer::badPushIsRefused_data()
{
    // member, key (empty: the member itself), the value put there (undefined: removed),
    // and a part of the expected message.
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("fault");
    // An Undefined value means the member or key is removed rather than set.
    const QJsonValue removed(QJsonValue::Undefined);
    QTest::newRow("member missing") << "bovins" << "" << removed << "missing member \"bovins\"";
    QTest::newRow("member unknown") << "extras" << "" << QJsonValue(QJsonArray()) << "unexpected member \"extras\"";
    QTest::newRow("member not a list") << "pointages" << "" << QJsonValue(QJsonObject()) << "\"pointages\" is object";
    QTest::newRow("member null") << "absences" << "" << QJsonValue(QJsonValue::Null) << "\"absences\" is null";
    QTest::newRow("key missing") << "travailleurs" << "prenom" << removed << "travailleurs[0]: missing key \"prenom\"";
    QTest::newRow("key unknown") << "groupes" << "ordre" << QJsonValue(3) << "groupes[0]: unexpected key \"ordre\"";
    QTest::newRow("text null") << "travailleurs" << "nom" << QJsonValue(QJsonValue::Null)
                               << "travailleurs[0].nom: expected text, got null";
    QTest::newRow("id number") << "pointages" << "id" << QJsonValue(7) << "pointages[0].id: expected text";
    // The push mixes types: supprime must be a boolean here, while lu must be an integer (see the
    // row for notificationsVisa).
    QTest::newRow("flag as integer") << "groupes" << "supprime" << QJsonValue(1) << "groupes[0].supprime: expected boolean";
    QTest::newRow("contract as text") << "travailleurs" << "contratSigne" << QJsonValue("oui")
                                      << "contratSigne: expected boolean or null";
    QTest::newRow("hours as text") << "travailleurs" << "heuresHebdo" << QJsonValue("38") << "heuresHebdo: expected number";
    QTest::newRow("count not whole") << "bovins" << "nombre" << QJsonValue(1.5) << "bovins[0].nombre: expected integer";
    QTest::newRow("flag as boolean") << "notificationsVisa" << "lu" << QJsonValue(true) << "lu: expected integer";
    QTest::newRow("stamp null") << "utilisateurs" << "updatedAt" << QJsonValue(QJsonValue::Null)
                                << "utilisateurs[0].updatedAt: expected text";
    // Absences name their worker travailleur_id, so the camelCase key counts as unknown.
    QTest::newRow("worker id camelCase") << "absences" << "travailleurId" << QJsonValue("t1")
                                         << "absences[0]: unexpected key \"travailleurId\"";
}

void TestSyncServer::badPushIsRefused()
{
    QFETCH(QString, member);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, fault);
    QJsonObject document = fullPush();
    if (key.isEmpty()) {
        if (value.isUndefined())
            document.remove(member);
        else
            document.insert(member, value);
    } else {
        QJsonArray list = document.value(member).toArray();
        QJsonObject element = list.at(0).toObject();
        if (value.isUndefined())
            element.remove(key);
        else
            element.insert(key, value);
        // Qt's JSON types are values, so the edited element has to be stored back into the list,
        // and the list back into the document.
        list[0] = element;
        document.insert(member, list);
    }
    // Baseline: the untouched full push has no format error.
    QCOMPARE(SyncTestServer::pushFormatError(fullPush()), QString());
    QVERIFY(SyncTestServer::pushFormatError(document).contains(fault));

    SyncTestServer server;
    QVERIFY(server.start());
    const Response response = push(server, document);
    QCOMPARE(response.status, 400);
    const QString message = response.json().value("error").toString();
    QVERIFY2(message.contains(fault), qPrintable(message));
    // A refused push leaves every list empty, so none of its valid parts are kept.
    for (const QString &m : SyncTestServer::pushMembers())
        QVERIFY(server.rows(m).isEmpty()); // nothing of a refused push is kept
}

// A holiday deleted outright on one installation leaves the server, stays out when another
// installation pushes its old copy, and is listed for the others to remove.
void TestSyncServer::deletionsAreAppliedAndKept()
{
    SyncTestServer server;
    QVERIFY(server.start());
    QVERIFY(push(server, fullPush()).status == 200);
    const QString id = fullPush().value("joursFeries").toArray().at(0).toObject().value("id").toString();
    QVERIFY(server.row("joursFeries", id).has_value());

    QJsonObject deletion = emptyPush();
    // The entry for an unknown table does not count, so the result reports one deletion.
    deletion["suppressions"] = QJsonArray{QJsonObject{{"table", "jours_feries"}, {"id", id}},
                                          QJsonObject{{"table", "inconnue"}, {"id", "x"}}};
    const Response r = push(server, deletion);
    QVERIFY2(r.status == 200, r.body.constData());
    QCOMPARE(r.json().value("results").toObject().value("suppressions").toInt(), 1);
    QVERIFY(!server.row("joursFeries", id).has_value());

    // Pushing the old copy again does not bring the deleted holiday back.
    QVERIFY(push(server, fullPush()).status == 200);
    QVERIFY(!server.row("joursFeries", id).has_value());
    QCOMPARE(server.snapshot().value("suppressions").toArray(),
             (QJsonArray{QJsonObject{{"table", "jours_feries"}, {"id", id}}}));

    QJsonObject bad = emptyPush();
    // A deletion entry without its id makes the whole push fail with 400.
    bad["suppressions"] = QJsonArray{QJsonObject{{"table", "jours_feries"}}};
    QCOMPARE(push(server, bad).status, 400);
}

void TestSyncServer::contactAndDownloads()
{
    SyncTestServer server;
    QVERIFY(server.start());
    const QByteArray contact = R"({"nom":"Jean","type":"Autre","message":"Bonjour"})";
    const Headers json{{"Content-Type", "application/json"}};
    QCOMPARE(send(server, "POST", QStringLiteral("/api/contact"), json, contact).status, 200);
    // The contact body without "message" is refused with 400.
    QCOMPARE(send(server, "POST", QStringLiteral("/api/contact"), json, R"({"nom":"Jean","type":"Autre"})").status, 400);
    // GET on a POST-only route gives 405, and an unknown route gives 404.
    QCOMPARE(send(server, "GET", QStringLiteral("/api/contact"), json).status, 405);
    QCOMPARE(send(server, "GET", QStringLiteral("/api/sync/push")).status, 405);
    QCOMPARE(send(server, "GET", QStringLiteral("/api/unknown")).status, 404);

    // The download routes are called without token headers. latest.json answers 404 until
    // setLatestJson() provides it.
    QCOMPARE(send(server, "GET", QStringLiteral("/downloads/latest.json"), {}).status, 404);
    const QJsonObject feed{{"version", "1.4.2"}, {"changelog", "Corrections"},
                           {"windows", QJsonObject{{"url", server.url("/downloads/TavelinUpdate.exe")}}}};
    server.setLatestJson(feed);
    const QByteArray installer(200000, 'x');
    server.setDownload(QStringLiteral("TavelinUpdate.exe"), installer);
    const Response latest = send(server, "GET", QStringLiteral("/downloads/latest.json"), {});
    QCOMPARE(latest.status, 200);
    QCOMPARE(latest.json(), feed);
    const Response file = send(server, "GET", QStringLiteral("/downloads/TavelinUpdate.exe"), {});
    QCOMPARE(file.status, 200);
    QCOMPARE(file.body, installer);
    // The declared length must match the 200000 bytes actually sent.
    QCOMPARE(file.contentLength, QByteArray::number(installer.size()));
}

void TestSyncServer::requestsAreRecorded()
{
    SyncTestServer server;
    QVERIFY(server.start());
    const QJsonObject document = emptyPush();
    QCOMPARE(push(server, document).status, 200);
    QCOMPARE(send(server, "GET", QStringLiteral("/api/health")).status, 200);
    const auto all = server.requests();
    // Both requests are recorded in the order they came in.
    QCOMPARE(all.size(), 2);
    const test::RecordedRequest &recorded = all.at(0);
    QCOMPARE(recorded.method, QStringLiteral("POST"));
    QCOMPARE(recorded.path, QStringLiteral("/api/sync/push"));
    // Header lookups ignore case: "content-type" and "X-API-TOKEN" match the headers as sent.
    QCOMPARE(recorded.header("content-type"), QByteArray("application/json"));
    QCOMPARE(recorded.header("X-API-TOKEN"), SyncTestServer::defaultToken().toUtf8());
    QVERIFY(!recorded.hasHeader("X-Other"));
    QCOMPARE(recorded.json(), document);
    // With a path, requests() returns only the requests made to that path.
    QCOMPARE(server.requests(QStringLiteral("/api/health")).size(), 1);
    QCOMPARE(server.requests(QStringLiteral("/api/health")).at(0).method, QStringLiteral("GET"));
    server.clearRequests();
    QVERIFY(server.requests().isEmpty());
}

void TestSyncServer::scriptedFailures_data()
{
    QTest::addColumn<SyncTestServer::Transport>("transport");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("status"); // 0: no HTTP answer
    QTest::addColumn<bool>("jsonBody");
    QTest::addColumn<bool>("stored");
    for (const auto transport : {SyncTestServer::Transport::Http, SyncTestServer::Transport::Https}) {
        const char *t = transport == SyncTestServer::Transport::Http ? "http" : "https";
        // A scripted reply stands in for the push handling, so even the 201 and non-JSON rows
        // store nothing. Only the delayed replies store g1: "too late" applies the push but
        // answers after the 300 ms timeout, so the client sees status 0.
        QTest::addRow("%s status 500", t) << transport << Reply::answer(500) << 10000 << 500 << false << false;
        QTest::addRow("%s status 201", t) << transport << Reply::answer(201, QJsonObject{{"ok", true}}) << 10000 << 201
                                          << true << false;
        QTest::addRow("%s not json", t) << transport << Reply::notJson() << 10000 << 200 << false << false;
        QTest::addRow("%s delayed", t) << transport << Reply::normal().after(200) << 10000 << 200 << true << true;
        QTest::addRow("%s too late", t) << transport << Reply::normal().after(3000) << 300 << 0 << false << true;
        QTest::addRow("%s silence", t) << transport << Reply::silence() << 300 << 0 << false << false;
        QTest::addRow("%s closed", t) << transport << Reply::closeConnection() << 10000 << 0 << false << false;
    }
}

void TestSyncServer::scriptedFailures()
{
    QFETCH(SyncTestServer::Transport, transport);
    QFETCH(Reply, reply);
    QFETCH(int, timeoutMs);
    QFETCH(int, status);
    QFETCH(bool, jsonBody);
    QFETCH(bool, stored);
    SyncTestServer server(transport);
    QVERIFY(server.start());
    server.script(QStringLiteral("/api/sync/push"), reply);

    const Response response = send(server, "POST", QStringLiteral("/api/sync/push"), tokenHeaders(),
                                   QJsonDocument(fullPush()).toJson(), timeoutMs);
    QCOMPARE(response.status, status);
    // QNetworkReply reports an error for any status outside 2xx and for any missing answer.
    QCOMPARE(response.error == QNetworkReply::NoError, status >= 200 && status < 300);
    if (status == 0)
        QVERIFY(response.error != QNetworkReply::NoError);
    QJsonParseError parseError;
    QJsonDocument::fromJson(response.body, &parseError);
    // The body's JSON is checked only when an HTTP answer came back.
    if (status != 0)
        QCOMPARE(parseError.error == QJsonParseError::NoError, jsonBody);
    QCOMPARE(server.row("groupes", "g1").has_value(), stored);

    // Other routes are not touched by the script; after clearScripts the push is handled again.
    QCOMPARE(send(server, "GET", QStringLiteral("/api/health")).status, 200);
    server.clearScripts();
    QCOMPARE(push(server, fullPush()).status, 200);
    QVERIFY(server.row("groupes", "g1").has_value());
}

void TestSyncServer::scriptsRunOutInOrder()
{
    SyncTestServer server;
    QVERIFY(server.start());
    const QString health = QStringLiteral("/api/health");
    // Scripts for the same path queue in order. Two 503s, then one 204, then normal handling,
    // which gives 200 with the token and 401 without it.
    server.script(health, Reply::answer(503), 2);
    server.script(health, Reply::answer(204), 1);
    QCOMPARE(send(server, "GET", health).status, 503);
    QCOMPARE(send(server, "GET", health).status, 503);
    QCOMPARE(send(server, "GET", health).status, 204);
    QCOMPARE(send(server, "GET", health).status, 200);
    QCOMPARE(send(server, "GET", health, {}).status, 401);
}

void TestSyncServer::httpsNeedsTheTestCa()
{
    SyncTestServer server(SyncTestServer::Transport::Https);
    QVERIFY(server.start());
    // The server uses the process-wide test certificates.
    QCOMPARE(server.caCertificatePath(), test::TestCertificates::shared().caPath());
    QVERIFY(QFile::exists(server.caCertificatePath()));
    const Response untrusted = send(server, "GET", QStringLiteral("/api/health"), tokenHeaders(), {}, 10000, false);
    QCOMPARE(untrusted.status, 0);
    QCOMPARE(untrusted.error, QNetworkReply::SslHandshakeFailedError);
    // A failed handshake never reaches the server, so nothing is recorded.
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(send(server, "GET", QStringLiteral("/api/health")).status, 200);
    // The certificate names localhost too.
    QVERIFY(test::TestCertificates::shared().certificate().subjectAlternativeNames().values(QSsl::DnsEntry)
                .contains(QStringLiteral("localhost")));
}

void TestSyncServer::stopClosesHeldConnectionsAndRestarts()
{
    SyncTestServer server;
    QVERIFY(server.start());
    const quint16 port = server.port();
    // Silence holds the request open until something else ends it.
    server.script(QStringLiteral("/api/health"), Reply::silence());

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(server.url("/api/health"))));
    // Stopped from the event loop: never from inside the server's own handler.
    connect(&server, &SyncTestServer::requestReceived, &server,
            [&server] { QTimer::singleShot(0, &server, [&server] { server.stop(); }); });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec(); // the held request ends with stop(), not with a time-out
    QVERIFY(reply->error() != QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 0);
    delete reply;
    QVERIFY(!server.isListening());

    // After stop(), nothing accepts connections on the old port.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!probe.waitForConnected(2000));

    // Back on the same port, with the store kept.
    server.disconnect();
    server.clearScripts();
    // While stopped, the push gets no HTTP answer.
    QCOMPARE(push(server, fullPush()).status, 0); // not listening yet
    QVERIFY(server.start(port));
    QCOMPARE(server.port(), port);
    QCOMPARE(push(server, fullPush()).status, 200);
    server.stop();
    QVERIFY(server.start(port));
    // A second stop and start on the same port still keeps the rows pushed earlier.
    QVERIFY(server.row("travailleurs", "t1").has_value());
}

QTEST_GUILESS_MAIN(TestSyncServer)
#include "tst_sync_server.moc"
