/*
 * Tests SyncService end to end: configuration loading, URL and header building, the health check,
 * pushing the local store, merging a server snapshot on pull, and replacing local data from the
 * server. init() gives each test a fresh temporary store and a local SyncTestServer. utiliser()
 * points SyncService's static URL, token and CA list at that server, and cleanup() resets those
 * statics so one test's settings never leak into the next. Asynchronous calls are driven to
 * completion with test::await. Results are checked through the returned result objects and by
 * reading back the local database or the rows the server recorded.
 */
#include "database/database_helper.h"
#include "database/database_schema.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "services/configuration.h"
#include "services/sync_service.h"
#include "support/await.h"
#include "support/environnement_test.h"
#include "support/sync_server.h"
#include "support/tables_lues.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

#include <memory>
#include <optional>

using test::Reply;
using test::SyncTestServer;

namespace {

// A 64-character value passed where the account constructors take a hash; no test reads it back.
const QString hash64 = QString(64, QLatin1Char('a'));

// Builds a group row in the shape the server sends in a snapshot, with a fixed colour, no
// description and not deleted. Only id, name and updatedAt vary, and updatedAt is the stamp a pull
// compares against the local row's stamp.
QJsonObject groupeServeur(const QString &id, const QString &nom, const QString &stamp)
{
    QJsonObject o;
    o.insert("id", id);
    o.insert("nom", nom);
    o.insert("description", QJsonValue::Null);
    o.insert("couleur", "FF112233");
    o.insert("supprime", false);
    o.insert("updatedAt", stamp);
    return o;
}

// Worker row as the server sends it. heuresHebdo is null and contratSigne is true;
// pull_fusionParStamp shows this null stored locally as 38.0 for a newly inserted worker.
QJsonObject travailleurServeur(const QString &id, const QString &nom, const QString &groupe, const QString &stamp)
{
    QJsonObject o;
    o.insert("id", id);
    o.insert("nom", nom);
    o.insert("prenom", "Jean");
    o.insert("groupeFonctionId", groupe);
    o.insert("heuresHebdo", QJsonValue::Null);
    o.insert("contratSigne", true);
    o.insert("supprime", false);
    o.insert("archive", false);
    o.insert("updatedAt", stamp);
    return o;
}

// Key/value setting row with its own id and stamp; pull counts it under the parametres counters.
QJsonObject parametreServeur(const QString &id, const QString &cle, const QString &valeur, const QString &stamp)
{
    QJsonObject o;
    o.insert("id", id);
    o.insert("cle", cle);
    o.insert("valeur", valeur);
    o.insert("updatedAt", stamp);
    return o;
}

} // namespace

// QtTest fixture whose private slots each run as a test, with init() before and cleanup() after
// every one, and once per data row for slots that have a _data companion.
class TestSyncService : public QObject
{
    Q_OBJECT

private:
    // Optional so init() can emplace a new temporary store for every test and cleanup() can
    // destroy it.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Recreated in every init(); destroyed in cleanup() before the static SyncService settings
    // that point at it are cleared.
    std::unique_ptr<SyncTestServer> m_server;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Copies the server's base URL, token and CA certificates into SyncService's static settings.
    // Because they are static, every SyncService built afterwards in the same test talks to that
    // server, which is how estConnecte_https switches to its own HTTPS server by calling this
    // again.
    void utiliser(SyncTestServer &server)
    {
        SyncService::apiBaseUrl = server.apiBaseUrl();
        SyncService::apiToken = server.token();
        SyncService::certificatsCa = server.caCertificates();
    }

    // A group, a worker, two clockings (one to the second only), settings and accounts.
    void remplirBase()
    {
        // g1 has ordre 3 and masque set, values pull_fusionParStamp expects to survive a server
        // update. Its 2024-01-01 stamp lies between the old and recent stamps used there.
        test::await(db().insertGroupe(GroupeFonction("g1", "Traite", "FF00FF00", {.ordre = 3, .masque = true, .updatedAt = QString("2024-01-01T00:00:00.000Z")})));
        // t1 is archived and not "en ordre", and has no hours or contract value; the push test
        // checks archive is sent as true, contratSigne as null, and enOrdre not at all.
        test::await(db().insertTravailleur(Travailleur("t1", "Dupont", "Marie", "g1", std::nullopt, std::nullopt,
                                                       {.supprime = false, .archive = true, .enOrdre = false, .updatedAt = QString("2024-01-01T00:00:00.000Z")})));
        const Pointage p1("p1", "t1", TypePointage::arrivee, DateHeure::local(2024, 5, 2, 8, 0, 0));
        // The sub-second argument must come out as ".123" in the pushed horodatage, which
        // synchroniser_documentAccepte checks.
        const Pointage p2("p2", "t1", TypePointage::finJournee, DateHeure::local(2024, 5, 2, 17, 0, 0, 123000));
        test::await(db().insertPointage(p1));
        test::await(db().insertPointage(p2));
        test::await(db().setParametre("societes", "ACME"));
        // u1 is the ordinary account the push sends; localUtilisateurs counts 1 because the
        // built-in account below is left out.
        test::await(db().insertUtilisateur(UtilisateurApp("u1", "marie", hash64, {.estAdmin = true, .updatedAt = QString("2024-01-01T00:00:00.000Z")})));
        // superadmin-builtin is never pushed, yet the replacement tests expect it to survive
        // emptying the store.
        test::await(db().insertUtilisateur(UtilisateurApp("superadmin-builtin", "superadmin", hash64)));
    }

private Q_SLOTS:
    void init()
    {
        // QVERIFY inside init() skips the test if the temporary store could not be set up.
        QVERIFY(m_magasin.emplace().isValid());
        m_server = std::make_unique<SyncTestServer>();
        // The server must be listening before utiliser() copies its URL; a failed start skips the
        // test.
        QVERIFY(m_server->start());
        utiliser(*m_server);
    }

    void cleanup()
    {
        m_server.reset();
        SyncService::apiBaseUrl.reset();
        SyncService::apiToken.clear();
        SyncService::certificatsCa.clear();
        // The store goes last, after the server and statics that could still refer to it.
        m_magasin.reset();
    }

    // chargerConfig copies the installed Configuration into the statics. baseUrl() returns the URL
    // unchanged, while urlAffichee() drops the trailing "/api". resetForTesting undoes installer
    // so later tests see no configuration.
    void chargerConfig_litLaConfiguration()
    {
        Configuration cfg;
        cfg.serveur.urlBase = QString("https://sync.example.test/api");
        cfg.serveur.jetonApi = QString("abc");
        Configuration::installer(cfg);
        test::await(SyncService::chargerConfig());
        QCOMPARE(SyncService::apiBaseUrl.value(), QString("https://sync.example.test/api"));
        QCOMPARE(SyncService::apiToken, QString("abc"));
        SyncService s;
        QCOMPARE(s.baseUrl(), QString("https://sync.example.test/api"));
        QCOMPARE(s.urlAffichee(), QString("https://sync.example.test"));
        Configuration::resetForTesting();
    }

    // "api" shows the "/api" suffix removed with the port kept. "sans api" shows a URL without
    // that suffix returned unchanged. "aucune" shows the default host used when no base URL is
    // set.
    void urlAffichee_data()
    {
        QTest::addColumn<std::optional<QString>>("base");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("api") << std::optional<QString>("https://h:8443/api") << "https://h:8443";
        QTest::newRow("sans api") << std::optional<QString>("https://h/v2") << "https://h/v2";
        QTest::newRow("aucune") << std::optional<QString>() << "http://localhost:3000";
    }
    void urlAffichee()
    {
        QFETCH(std::optional<QString>, base);
        QFETCH(QString, attendu);
        SyncService::apiBaseUrl = base;
        QCOMPARE(SyncService().urlAffichee(), attendu);
        if (!base)
            QCOMPARE(SyncService().baseUrl(), attendu + "/api");
    }

    // With a token, three headers come in a fixed order and the token is sent both as a Bearer
    // authorization and as X-API-Token. With an empty token both are dropped, leaving only
    // Content-Type.
    void defaultHeaders()
    {
        SyncService::apiToken = "tok";
        const auto avec = SyncService().defaultHeaders();
        QCOMPARE(avec.size(), 3);
        QCOMPARE(avec.at(0), qMakePair(QString("Content-Type"), QString("application/json")));
        QCOMPARE(avec.at(1), qMakePair(QString("Authorization"), QString("Bearer tok")));
        QCOMPARE(avec.at(2), qMakePair(QString("X-API-Token"), QString("tok")));
        SyncService::apiToken.clear();
        QCOMPARE(SyncService().defaultHeaders().size(), 1);
    }

    // cas selects the failure the switch in estConnecte sets up. Only the plain 200 row counts as
    // connected; 204, 500, a dropped or refused connection and a token the server rejects all give
    // false.
    void estConnecte_data()
    {
        QTest::addColumn<int>("cas");
        QTest::addColumn<bool>("attendu");
        QTest::newRow("200") << 0 << true;
        QTest::newRow("204") << 1 << false;
        QTest::newRow("500") << 2 << false;
        QTest::newRow("connexion fermée") << 3 << false;
        QTest::newRow("refusée") << 4 << false;
        QTest::newRow("mauvais jeton") << 5 << false;
    }
    void estConnecte()
    {
        QFETCH(int, cas);
        QFETCH(bool, attendu);
        switch (cas) {
        case 1: m_server->script("/api/health", Reply::answer(204)); break;
        case 2: m_server->script("/api/health", Reply::answer(500)); break;
        case 3: m_server->script("/api/health", Reply::closeConnection(), -1); break;
        // Stopping the server makes the connection attempt fail outright.
        case 4: m_server->stop(); break;
        // A token different from the server's, so the health request is rejected.
        case 5: SyncService::apiToken = "faux"; break;
        default: break;
        }
        QCOMPARE(test::await(SyncService().estConnecte()), attendu);
    }

    void estConnecte_delaiDeReponse()
    {
        // The server never answers, so estConnecte must give false through its own time limit
        // rather than wait forever.
        m_server->script("/api/health", Reply::silence());
        QCOMPARE(test::await(SyncService().estConnecte()), false);
    }

    void estConnecte_https()
    {
        SyncTestServer https(SyncTestServer::Transport::Https);
        QVERIFY(https.start());
        utiliser(https);
        // With no CA certificates, the HTTPS server's certificate cannot be verified and the check
        // is refused.
        SyncService::certificatsCa.clear();
        QCOMPARE(test::await(SyncService().estConnecte()), false); // unknown CA: refused
        Configuration cfg;
        cfg.serveur.urlBase = https.apiBaseUrl();
        cfg.serveur.jetonApi = https.token();
        cfg.serveur.certificatsCa = https.caCertificatePath();
        Configuration::installer(cfg);
        // Loading a configuration that names the CA certificate file fills certificatsCa, after
        // which the same server is accepted.
        test::await(SyncService::chargerConfig());
        QVERIFY(!SyncService::certificatsCa.isEmpty());
        QCOMPARE(test::await(SyncService().estConnecte()), true);
        Configuration::resetForTesting();
    }

    void synchroniser_documentAccepte()
    {
        remplirBase();
        // synchroniser pushes the whole local store in one request to /api/sync/push.
        const SyncPushResult pousse = test::await(SyncService().synchroniser());
        QVERIFY(pousse.ok());
        QCOMPARE(pousse.envoyesDe(MembreSync::Pointages), 2);
        const QJsonObject resultat = pousse.toJson();
        QCOMPARE(resultat.value("status").toString(), QString("ok"));
        QCOMPARE(resultat.value("localPointages").toInt(), 2);
        QCOMPARE(resultat.value("localUtilisateurs").toInt(), 1);
        // A new store's seeds wait for its first pull: the push carries every other group.
        QCOMPARE(resultat.value("localGroupes").toInt(),
                 test::tousGroupes().size() - DatabaseSchema::groupesSemes().size());
        // The worker-to-group links appear in the pushed document but are not reported as a count
        // in the result.
        QVERIFY(!resultat.contains("localTravailleurGroupes"));

        const auto requetes = m_server->requests("/api/sync/push");
        QCOMPARE(requetes.size(), 1);
        const QJsonObject doc = requetes.first().json();
        // An empty string from pushFormatError means the test server accepted the document's
        // format.
        QCOMPARE(SyncTestServer::pushFormatError(doc), QString());
        // The eleven lists and the deletions made here.
        QCOMPARE(doc.keys().size(), 12);
        QCOMPARE(doc.value("suppressions").toArray(), QJsonArray());
        QCOMPARE(requetes.first().header("Authorization"), "Bearer " + m_server->token().toUtf8());

        const QJsonObject p1 = m_server->row("pointages", "p1").value();
        // Clockings are sent as local time with milliseconds and no zone suffix.
        QCOMPARE(p1.value("horodatage").toString(), QString("2024-05-02T08:00:00.000"));
        QCOMPARE(m_server->row("pointages", "p2")->value("horodatage").toString(), QString("2024-05-02T17:00:00.123"));
        const QJsonObject t1 = m_server->row("travailleurs", "t1").value();
        QCOMPARE(t1.value("archive").toBool(), true);
        QVERIFY(t1.value("contratSigne").isNull());
        // enOrdre is kept only locally and never sent.
        QVERIFY(!t1.contains("enOrdre"));
        QVERIFY(!m_server->row("utilisateurs", "superadmin-builtin").has_value());
        QVERIFY(m_server->row("utilisateurs", "u1").has_value());

        // An accepted push marks every clocking synced, so the next push counts none.
        QVERIFY(test::pointagesNonSynces().isEmpty());
        // Nothing left to send: the next push carries no clocking.
        const SyncPushResult second = test::await(SyncService().synchroniser());
        QVERIFY(second.ok());
        QCOMPARE(second.toJson().value("localPointages").toInt(), 0);
    }

    void synchroniser_sansJeton()
    {
        // A server with no token accepts the push. SyncService then sends only Content-Type, with
        // neither authorization header.
        m_server->setToken(QString());
        SyncService::apiToken.clear();
        QVERIFY(test::await(SyncService().synchroniser()).ok());
        const test::RecordedRequest requete = m_server->requests("/api/sync/push").value(0);
        QCOMPARE(requete.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!requete.hasHeader("Authorization"));
        QVERIFY(!requete.hasHeader("X-API-Token"));
    }

    // Every row expects a failed push that leaves the clockings unsynced. A 201 fails even with an
    // "ok" body, and a 200 fails when its body is not JSON.
    void synchroniser_echecs_data()
    {
        QTest::addColumn<int>("cas");
        QTest::addColumn<bool>("marques"); // clockings marked synced afterwards
        QTest::newRow("mauvais jeton 401") << 0 << false;
        QTest::newRow("201") << 1 << false;
        QTest::newRow("500") << 2 << false;
        QTest::newRow("200 pas JSON") << 3 << false;
        QTest::newRow("connexion fermée") << 4 << false;
        QTest::newRow("refusée") << 5 << false;
    }
    void synchroniser_echecs()
    {
        QFETCH(int, cas);
        QFETCH(bool, marques);
        remplirBase();
        switch (cas) {
        // A token other than the server's, which answers 401.
        case 0: SyncService::apiToken = QString(64, QLatin1Char('0')); break;
        case 1: m_server->script("/api/sync/push", Reply::answer(201, QJsonObject{{"status", "ok"}})); break;
        case 2: m_server->script("/api/sync/push", Reply::answer(500)); break;
        case 3: m_server->script("/api/sync/push", Reply::notJson()); break;
        case 4: m_server->script("/api/sync/push", Reply::closeConnection(), -1); break;
        case 5: m_server->stop(); break;
        }
        QVERIFY(!test::await(SyncService().synchroniser()).ok());
        // Clockings are marked synced only after a push is accepted; with marques false in every
        // row, they must all still be pending.
        QCOMPARE(test::pointagesNonSynces().isEmpty(), marques);
    }

    // Pull rule shown here: a server row replaces the local one only when its updatedAt is newer.
    // An older or equal stamp is skipped, and unknown ids are inserted.
    void pull_fusionParStamp()
    {
        // Local rows: g1 (order 3, hidden) and t1 (not in order), both stamped 2024-01-01.
        remplirBase();
        const QString ancien = "2023-06-01T00:00:00.000Z";
        const QString recent = "2025-01-01T00:00:00.000Z";
        QJsonObject snapshot;
        QJsonObject g1 = groupeServeur("g1", "Traite du matin", recent);
        // A null colour from the server becomes GroupeFonction::couleurParDefaut() locally.
        g1.insert("couleur", QJsonValue::Null);
        snapshot.insert("groupes", QJsonArray{g1, groupeServeur("g2", "Nouveau", recent)});
        snapshot.insert("travailleurs", QJsonArray{travailleurServeur("t1", "Ancien nom", "g1", ancien),
                                                   travailleurServeur("t2", "Martin", "g2", recent)});
        snapshot.insert("parametres", QJsonArray{parametreServeur("x1", "autre", "v", "2024-01-01T00:00:00.000Z")});
        QJsonObject super;
        super.insert("id", "superadmin-builtin");
        super.insert("login", "superadmin");
        // An account row with only id and login, for the built-in account; all three account
        // counters must stay at zero, so pull neither inserts, updates nor skips it.
        snapshot.insert("utilisateurs", QJsonArray{super});

        // g1's local order is read before the pull so the merge can be shown to keep it.
        int ordreLocal = -1;
        for (const GroupeFonction &g : test::tousGroupes())
            if (g.id() == "g1")
                ordreLocal = g.ordre();
        const QVariantMap r = test::await(SyncService().pull(snapshot)).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        QCOMPARE(r.size(), 30);
        // g1's server stamp (2025) is newer than the local one (2024), so it is updated; g2 is
        // new, so it is inserted.
        QCOMPARE(r.value("groupesUpdated").toInt(), 1);
        QCOMPARE(r.value("groupesInserted").toInt(), 1);
        // t1's server stamp (2023) is older than the local one (2024), so the local name Dupont
        // stays.
        QCOMPARE(r.value("travailleursSkipped").toInt(), 1);
        QCOMPARE(r.value("travailleursInserted").toInt(), 1);
        QCOMPARE(r.value("parametresInserted").toInt(), 1);
        QCOMPARE(r.value("utilisateursInserted").toInt() + r.value("utilisateursUpdated").toInt()
                     + r.value("utilisateursSkipped").toInt(), 0);

        QHash<QString, GroupeFonction> groupes;
        for (const GroupeFonction &g : test::tousGroupes())
            groupes.insert(g.id(), g);
        // Falls back to an empty group when g1 is missing, so the comparisons fail instead of
        // dereferencing nothing.
        const GroupeFonction g = groupes.value("g1", GroupeFonction("", "", ""));
        QCOMPARE(g.nom(), QString("Traite du matin"));
        QCOMPARE(g.couleur(), GroupeFonction::couleurParDefaut());
        QCOMPARE(g.updatedAt(), recent);
        QCOMPARE(g.ordre(), ordreLocal); // local-only columns kept
        QCOMPARE(g.masque(), true);
        QVERIFY(groupes.contains("g2"));

        const auto t1 = test::await(db().getTravailleur("t1"));
        QCOMPARE(t1->nom(), QString("Dupont")); // older server stamp: skipped
        QCOMPARE(t1->enOrdre(), false);
        const auto t2 = test::await(db().getTravailleur("t2"));
        QCOMPARE(t2->heuresHebdo(), 38.0);
        QCOMPARE(t2->contratSigne(), std::optional<bool>(true));
        // A newly inserted worker is linked to the group named by its groupeFonctionId.
        QCOMPARE(test::await(db().getGroupeIdsTravailleur("t2")), QStringList{"g2"});

        // The same snapshot again changes nothing: equal stamps are skipped.
        const QVariantMap encore = test::await(SyncService().pull(snapshot)).toMap();
        // After the first pull both groups carry the server's stamps, so equal stamps make both
        // skipped.
        QCOMPARE(encore.value("groupesSkipped").toInt(), 2);
        QCOMPARE(encore.value("groupesUpdated").toInt(), 0);
    }

    // Clockings arrive with snake_case keys, and updatedAt is an hour ahead of now so the server
    // row is newer than local p1. Updating p1 from the server leaves it synced, while p2,
    // untouched, is still pending.
    void pull_pointageDuServeur()
    {
        remplirBase();
        QJsonObject p;
        p.insert("id", "p1");
        p.insert("travailleur_id", "t1");
        p.insert("type", "debut_pause");
        p.insert("horodatage", "2024-05-02T09:00:00.000");
        p.insert("supprime", true);
        p.insert("updatedAt", formaterUtcIso(DateHeure::maintenantUtc().instant() + std::chrono::hours(1)));
        QJsonObject snapshot;
        snapshot.insert("pointages", QJsonArray{p});
        const QVariantMap r = test::await(SyncService().pull(snapshot)).toMap();
        QCOMPARE(r.value("pointagesUpdated").toInt(), 1);
        const QList<Pointage> restants = test::pointagesNonSynces();
        QCOMPARE(restants.size(), 1); // p1 now synced, p2 still local
        QCOMPARE(restants.first().id(), QString("p2"));
    }

    // Only JSON true sets a flag; an absence may name its worker "travailleurId".
    void pull_drapeauxEtAbsence()
    {
        remplirBase();
        QJsonObject g = groupeServeur("g7", "Un", "2025-01-01T00:00:00.000Z");
        // The number 1 is not JSON true, so g7 is stored as not deleted.
        g.insert("supprime", 1);
        QJsonObject a;
        a.insert("id", "a1");
        a.insert("travailleurId", "t1");
        a.insert("type", "conge");
        a.insert("dateDebut", "2025-02-01");
        a.insert("dateFin", "2025-02-03");
        a.insert("commentaire", QJsonValue::Null);
        // Same rule for the absence: stored with supprime 0.
        a.insert("supprime", 1);
        a.insert("updatedAt", "2025-01-01T00:00:00.000Z");
        QJsonObject snapshot;
        snapshot.insert("groupes", QJsonArray{g});
        snapshot.insert("absences", QJsonArray{a});
        const QVariantMap r = test::await(SyncService().pull(snapshot)).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        QCOMPARE(r.value("absencesInserted").toInt(), 1);
        QCOMPARE(r.value("utilisateursSkipped").toInt(), 0);
        bool vu = false;
        for (const GroupeFonction &x : test::tousGroupes())
            if (x.id() == "g7") {
                vu = true;
                QCOMPARE(x.supprime(), false);
            }
        QVERIFY(vu);
        const QList<QVariantMap> absences = test::toutesAbsences();
        QCOMPARE(absences.size(), 1);
        QCOMPARE(absences.first().value("travailleur_id").toString(), QString("t1"));
        QCOMPARE(absences.first().value("supprime").toInt(), 0);
        // The absence is stored as approved although the snapshot sends no status.
        QCOMPARE(absences.first().value("statut").toString(), QString("approuve"));
    }

    // A body that cannot be read as a snapshot gets a French error and changes nothing: every
    // element is checked before the first write, so the group placed before the fault is not
    // stored either. (A row of the wrong kind is refused alone: tst_sync_lecture.)
    void pull_erreurs_data()
    {
        // corps is the pull response body, and an empty one stands for the HTTP 500 row. Each
        // malformed body puts group g5 first, so the unchanged group count shows that nothing
        // before the fault was written.
        QTest::addColumn<QByteArray>("corps");
        QTest::addColumn<QString>("erreur");
        QTest::addColumn<int>("panne");
        const QByteArray groupe = "{\"id\":\"g5\",\"nom\":\"Avant\",\"couleur\":\"FF000000\",\"supprime\":false,\"updatedAt\":\"2025\"}";
        const auto avec = [&](const QByteArray &suite) { return "{\"groupes\":[" + groupe + "]," + suite + "}"; };
        const int refus = int(PanneSync::RefusServeur);
        const int invalide = int(PanneSync::ReponseInvalide);
        QTest::newRow("HTTP 500") << QByteArray() << "HTTP 500" << refus;
        QTest::newRow("pas du JSON") << QByteArray("<html>portail</html>") << "Réponse du serveur invalide" << invalide;
        QTest::newRow("membre pas une liste") << avec("\"absences\":{\"id\":\"a1\"}") << "« absences » n'est pas une liste"
                                              << invalide;
        // chopped(1) removes the final closing brace, leaving a body that stops inside a string
        // and cannot be parsed.
        QTest::newRow("corps tronqué") << avec("\"parametres\":[{\"id\":\"s1\",\"cle\":\"so").chopped(1)
                                       << "Réponse du serveur invalide" << invalide;
    }
    void pull_erreurs()
    {
        QFETCH(QByteArray, corps);
        QFETCH(QString, erreur);
        QFETCH(int, panne);
        if (corps.isEmpty())
            m_server->script("/api/sync/pull", Reply::answer(500));
        else
            m_server->script("/api/sync/pull", Reply::answer(200, corps));
        const int groupes = test::tousGroupes().size();
        const SyncPullResult r = test::await(SyncService().pull());
        QCOMPARE(int(r.echec.panne), panne);
        // A failed pull reports a map holding only the error message.
        QCOMPARE(r.toMap(), (QVariantMap{{"error", erreur}}));
        QCOMPARE(test::tousGroupes().size(), groupes);
    }

    // A member this client does not know is ignored.
    void pull_membreInconnuIgnore()
    {
        QJsonObject snapshot;
        snapshot.insert("groupes", QJsonArray{groupeServeur("g5", "Avant", "2025-01-01T00:00:00.000Z")});
        snapshot.insert("nouveauMembre", QJsonArray{QJsonObject{{"x", 1}}});
        const QVariantMap r = test::await(SyncService().pull(snapshot)).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        QCOMPARE(r.value("groupesInserted").toInt(), 1);
    }

    // pull() with no snapshot fetches one from /api/sync/pull, so a row placed on the server ends
    // up in the local settings.
    void pull_depuisLeServeur()
    {
        m_server->putRow("parametres", parametreServeur("s1", "societes", "Serveur SA", "2025-01-01T00:00:00.000Z"));
        const QVariantMap r = test::await(SyncService().pull()).toMap();
        QCOMPARE(r.value("parametresInserted").toInt(), 1);
        QCOMPARE(test::await(db().getParametre("societes")), std::optional<QString>("Serveur SA"));
    }

    void remplacement_videEtRecharge()
    {
        remplirBase();
        // The server holds one more group; the local pushes reach it first.
        m_server->putRow("groupes", groupeServeur("g9", "Du serveur", "2025-01-01T00:00:00.000Z"));
        // Pushes the local store first, then empties it and reloads everything from the server,
        // reporting both results under "push" and "pull".
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        QVERIFY(r.contains("push"));
        QVERIFY(r.contains("pull"));
        const int serveur = m_server->rows("groupes").size();
        // Every server group, including g1 just pushed, counts as inserted, which shows the local
        // groups were emptied before the reload.
        QCOMPARE(r.value("pull").toMap().value("groupesInserted").toInt(), serveur);
        QStringList ids;
        for (const GroupeFonction &g : test::tousGroupes())
            ids << g.id();
        QCOMPARE(ids.size(), serveur);
        QVERIFY(ids.contains("g1"));
        QVERIFY(ids.contains("g9"));
        QVERIFY(test::pointagesNonSynces().isEmpty());
        QStringList logins;
        for (const UtilisateurApp &u : test::await(db().getAllUtilisateurs()))
            logins << u.id();
        logins.sort();
        // Both accounts remain: u1 made the round trip through the server, and the built-in
        // account was kept locally.
        QCOMPARE(logins, (QStringList{"superadmin-builtin", "u1"}));
    }

    void remplacement_neGardeQueLeServeur()
    {
        remplirBase();
        // A server that knows only one group and empty lists: every other local row goes.
        QJsonObject snapshot;
        for (const QString &membre : SyncTestServer::pullMembers())
            snapshot.insert(membre, QJsonArray());
        snapshot.insert("groupes", QJsonArray{groupeServeur("g9", "Du serveur", "2025-01-01T00:00:00.000Z")});
        m_server->script("/api/sync/pull", Reply::answer(200, snapshot));
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        // The push still runs first and sends both clockings, even though the scripted pull
        // ignores them.
        QCOMPARE(r.value("push").toMap().value("localPointages").toInt(), 2);
        const QList<GroupeFonction> groupes = test::tousGroupes();
        QCOMPARE(groupes.size(), 1);
        QCOMPARE(groupes.first().id(), QString("g9"));
        QVERIFY(!test::await(db().getTravailleur("t1")).has_value());
        QCOMPARE(test::await(db().getParametre("societes")), std::optional<QString>());
        const QList<UtilisateurApp> comptes = test::await(db().getAllUtilisateurs());
        QCOMPARE(comptes.size(), 1);
        // Of the local accounts, only the built-in one survives a replacement that brings no
        // accounts.
        QCOMPARE(comptes.first().id(), QString("superadmin-builtin"));
    }

    // The three places a replacement can stop. An unreachable server stops it before anything is
    // sent, a refused push stops it before the pull, and a refused pull reports its HTTP status.
    void remplacement_echecs_data()
    {
        QTest::addColumn<int>("cas");
        QTest::addColumn<QString>("erreur");
        QTest::addColumn<int>("panne");
        QTest::newRow("injoignable") << 0 << "Serveur inaccessible" << int(PanneSync::Inaccessible);
        QTest::newRow("push refusé") << 1 << "Échec du push local avant remplacement" << int(PanneSync::RefusServeur);
        QTest::newRow("pull refusé") << 2 << "HTTP 503" << int(PanneSync::RefusServeur);
    }
    void remplacement_echecs()
    {
        QFETCH(int, cas);
        QFETCH(QString, erreur);
        QFETCH(int, panne);
        remplirBase();
        const int groupes = test::tousGroupes().size();
        switch (cas) {
        case 0: m_server->stop(); break;
        case 1: m_server->script("/api/sync/push", Reply::answer(500)); break;
        case 2: m_server->script("/api/sync/pull", Reply::answer(503)); break;
        }
        const SyncFullReplaceResult r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur());
        QCOMPARE(int(r.echec.panne), panne);
        QVERIFY(!r.push && !r.pull);
        // No partial result is kept: push and pull are both empty and only the error remains.
        QCOMPARE(r.toMap(), (QVariantMap{{"error", erreur}}));
        // Nothing was emptied.
        QCOMPARE(test::tousGroupes().size(), groupes);
        QVERIFY(test::await(db().getTravailleur("t1")).has_value());
        QCOMPARE(test::await(db().getParametre("societes")), std::optional<QString>("ACME"));
    }
};

// Runs the tests under a QCoreApplication without a GUI. The generated .moc file is included
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSyncService)
#include "tst_sync_service.moc"
