#include "platform/connectivity.h"
#include "services/configuration.h"
#include "services/sync_engine.h"
#include "models/horodatage.h"
#include "services/sync_service.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/sync_server.h"
#include "support/serveur_capricieux.h"
#include "support/tables_lues.h"
#include "support/usine_complete.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <optional>

namespace {

const QString refus = QStringLiteral("Adresse du serveur de synchronisation refusée : elle doit commencer par "
                                     "https:// (le jeton d'accès ne circule jamais en clair vers une autre machine).");
const QString delaiDepasse = QStringLiteral("Délai dépassé : le serveur n'a pas terminé sa réponse à temps");

QCoro::Task<> marquer(bool *fait)
{
    *fait = true;
    co_return;
}

} // namespace

// How the sync client reaches its server: which addresses may carry the token, and the
// overall deadline of every call.
class TestSyncTransport : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;
    QNetworkProxy m_proxyAvant;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        m_proxyAvant = QNetworkProxy::applicationProxy();
    }
    void cleanup()
    {
        QNetworkProxy::setApplicationProxy(m_proxyAvant);
        SyncService::apiBaseUrl.reset();
        SyncService::apiToken.clear();
        SyncService::delaiSanteMs = SyncService::delaiSanteParDefautMs;
        SyncService::delaiSynchronisationMs = SyncService::delaiSynchronisationParDefautMs;
        reglerDecalageHorloge(std::chrono::microseconds(0));
        m_magasin.reset();
    }

    void adresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("permise");
        QTest::newRow("https, nom") << "https://sync.example.test/api" << true;
        QTest::newRow("https, adresse") << "https://192.0.2.10:8443/api" << true;
        QTest::newRow("http, 127.0.0.1") << "http://127.0.0.1:3000/api" << true;
        QTest::newRow("http, 127.x.y.z") << "http://127.8.9.10/api" << true;
        QTest::newRow("http, localhost") << "http://localhost:3000/api" << true;
        QTest::newRow("http, LOCALHOST") << "http://LOCALHOST/api" << true;
        QTest::newRow("http, ::1") << "http://[::1]:3000/api" << true;
        QTest::newRow("http, ::ffff:127.0.0.1") << "http://[::ffff:127.0.0.1]/api" << true;
        QTest::newRow("http, nom") << "http://sync.example.test/api" << false;
        QTest::newRow("http, adresse") << "http://192.0.2.10/api" << false;
        QTest::newRow("http, réseau privé") << "http://10.0.0.1:3000/api" << false;
        QTest::newRow("http, 0.0.0.0") << "http://0.0.0.0:3000/api" << false;
        QTest::newRow("http, ::2") << "http://[::2]/api" << false;
        QTest::newRow("http, localhost en préfixe") << "http://localhost.example.test/api" << false;
        QTest::newRow("http, 127.0.0.1 en préfixe") << "http://127.0.0.1.example.test/api" << false;
        QTest::newRow("http, utilisateur localhost") << "http://localhost@sync.example.test/api" << false;
        QTest::newRow("HTTP en capitales") << "HTTP://sync.example.test/api" << false;
        QTest::newRow("autre schéma") << "ftp://127.0.0.1/api" << false;
        QTest::newRow("sans schéma") << "sync.example.test/api" << false;
        QTest::newRow("vide") << "" << false;
    }
    void adresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, permise);
        const std::optional<QString> motif = SyncService::refusAdresse(QUrl(url));
        QCOMPARE(!motif.has_value(), permise);
        if (motif)
            QCOMPARE(*motif, refus);
    }

    void refusSansRequete_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("appel");
        for (const char *url : {"http://sync.example.test/api", "http://192.0.2.10:3000/api"})
            for (const char *appel : {"sante", "push", "pull", "remplacement"})
                QTest::addRow("%s %s", appel, url) << QString::fromLatin1(url) << QString::fromLatin1(appel);
    }
    // Through an HTTP proxy that is the reference server: a request that left would be in its
    // log. None does, the token included.
    void refusSansRequete()
    {
        QFETCH(QString, url);
        QFETCH(QString, appel);
        test::SyncTestServer proxy;
        QVERIFY(proxy.start());
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        {
            // The route works: a plain request to that address reaches the server.
            QNetworkAccessManager client;
            QNetworkReply *reponse = client.get(QNetworkRequest(QUrl(url + QStringLiteral("/health"))));
            QSignalSpy fini(reponse, &QNetworkReply::finished);
            QVERIFY(fini.wait(5000));
            QCOMPARE(proxy.requests("/api/health").size(), 1);
            proxy.clearRequests();
        }
        SyncService::apiBaseUrl = url;
        SyncService::apiToken = proxy.token();

        SyncService service;
        if (appel == QLatin1String("sante")) {
            QCOMPARE(test::await(service.estConnecte()), false);
        } else if (appel == QLatin1String("push")) {
            QVERIFY(!test::await(service.synchroniser()));
        } else if (appel == QLatin1String("pull")) {
            const QVariantMap r = test::await(service.pull()).toMap();
            QCOMPARE(r.value(QStringLiteral("error")).toString(), refus);
        } else {
            const SyncFullReplaceResult r = test::await(service.synchroniserEtRemplacerLocalDepuisServeur());
            QCOMPARE(r.echec.panne, PanneSync::AppelRefuse);
            QCOMPARE(r.toMap(), (QVariantMap{{QStringLiteral("error"), refus}}));
        }
        QTest::qWait(100); // anything that did leave would have arrived by now
        QVERIFY(proxy.requests().isEmpty());
    }

    // A redirect is never followed: it would take the token to an address nobody checked
    // (here plain http to another machine, behind a proxy that is the reference server).
    void redirectionNonSuivie()
    {
        test::SyncTestServer proxy;
        QVERIFY(proxy.start());
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        test::ServeurCapricieux local;
        local.egrenerParDefaut(1000, 1000);
        QVERIFY(local.start());
        local.repondre(QStringLiteral("/api/health"), 307, "{}", {"Location: http://sync.example.test/api/health"});
        SyncService::apiBaseUrl = local.rootUrl() + QStringLiteral("/api");
        SyncService::apiToken = proxy.token();
        QCOMPARE(test::await(SyncService().estConnecte()), false);
        QCOMPARE(local.chemins(), QStringList{"/api/health"});
        QTest::qWait(100);
        QVERIFY(proxy.requests().isEmpty());
    }

    // The health test's failure comes with its kind, which the sign-in decides on: only what
    // the user can act on (a refused address or redirect) and the caller's deadline differ
    // from an unreachable server.
    void diagnostic_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::addColumn<int>("panne");
        QTest::addColumn<QString>("raison");
        const QString inaccessible = QStringLiteral("Serveur inaccessible");
        QTest::newRow("répond 200") << "200" << int(PanneSync::Aucune) << QString();
        QTest::newRow("répond 500") << "500" << int(PanneSync::Inaccessible) << inaccessible;
        QTest::newRow("répond 204") << "204" << int(PanneSync::Inaccessible) << inaccessible;
        QTest::newRow("arrêté") << "arrete" << int(PanneSync::Inaccessible) << inaccessible;
        QTest::newRow("redirection") << "307" << int(PanneSync::AppelRefuse)
                                     << "Redirection refusée : le serveur de synchronisation doit répondre lui-même "
                                        "(le jeton d'accès ne suit jamais une redirection).";
        QTest::newRow("adresse en clair") << "adresse" << int(PanneSync::AppelRefuse) << refus;
        QTest::newRow("échéance passée") << "echeance" << int(PanneSync::Delai)
                                         << "Délai dépassé : la synchronisation a été abandonnée, les données locales "
                                            "sont inchangées";
    }
    void diagnostic()
    {
        QFETCH(QString, cas);
        QFETCH(int, panne);
        QFETCH(QString, raison);
        std::optional<test::ServeurCapricieux> present;
        test::ServeurCapricieux &serveur = present.emplace();
        QVERIFY(serveur.start());
        SyncService::apiBaseUrl = serveur.apiBaseUrl();
        std::optional<SyncService::Horloge::time_point> echeance;
        if (cas == QLatin1String("arrete"))
            present.reset(); // its port now refuses connections
        else if (cas == QLatin1String("adresse"))
            SyncService::apiBaseUrl = QStringLiteral("http://sync.example.test/api");
        else if (cas == QLatin1String("echeance"))
            echeance = SyncService::Horloge::now() - std::chrono::seconds(1);
        else if (cas == QLatin1String("307"))
            serveur.repondre(QStringLiteral("/api/health"), 307, "{}", {"Location: http://sync.example.test/api/health"});
        else
            serveur.repondre(QStringLiteral("/api/health"), cas.toInt(), R"({"status":"ok"})");
        const EchecSync echec = test::await(SyncService().diagnostiquer(echeance));
        QCOMPARE(int(echec.panne), panne);
        QCOMPARE(echec.raison, raison);
        QCOMPARE(echec.ok(), panne == int(PanneSync::Aucune));
    }

    void delais_data()
    {
        QTest::addColumn<QString>("appel");
        QTest::newRow("santé") << "sante";
        QTest::newRow("push") << "push";
        QTest::newRow("pull") << "pull";
    }
    // A server that trickles one byte every 300 ms never meets the inactivity time-out; the
    // deadline ends the call.
    void delais()
    {
        QFETCH(QString, appel);
        test::ServeurCapricieux lent;
        lent.egrenerParDefaut(1000, 300);
        QVERIFY(lent.start());
        if (appel != QLatin1String("sante"))
            lent.repondre(QStringLiteral("/api/health"), 200, R"({"status":"ok"})");
        SyncService::apiBaseUrl = lent.rootUrl() + QStringLiteral("/api");
        // The answered health test must not run out of time on a loaded machine.
        SyncService::delaiSanteMs = appel == QLatin1String("sante") ? 1000 : 30000;
        SyncService::delaiSynchronisationMs = 1500;

        SyncService service;
        QElapsedTimer chrono;
        chrono.start();
        int delai = SyncService::delaiSynchronisationMs;
        if (appel == QLatin1String("sante")) {
            delai = SyncService::delaiSanteMs;
            QCOMPARE(test::await(service.estConnecte()), false);
        } else if (appel == QLatin1String("push")) {
            QVERIFY(!test::await(service.synchroniser()));
        } else {
            const QVariantMap r = test::await(service.pull()).toMap();
            QCOMPARE(r.value(QStringLiteral("error")).toString(), delaiDepasse);
        }
        const qint64 duree = chrono.elapsed();
        // The trickle lasts 300 s: only the deadline ends the call this soon, whatever the load.
        QVERIFY2(duree < 30000, qPrintable(QString::number(duree)));
        QVERIFY(lent.octetsEgrenes() >= 2); // the answer was still coming when the call ended
    }

    // The same server under a cycle: health answered, push and pull trickled; the cycle ends
    // after their two deadlines and reaches the reminders.
    void cycleTermineMalgreUnServeurLent()
    {
        test::ServeurCapricieux lent;
        lent.egrenerParDefaut(1000, 300);
        QVERIFY(lent.start());
        lent.repondre(QStringLiteral("/api/health"), 200, R"({"status":"ok"})");
        SyncService::apiBaseUrl = lent.rootUrl() + QStringLiteral("/api");
        SyncService::delaiSynchronisationMs = 1500;
        FakeConnectivityService liens;
        bool rappels = false;
        SyncEngine::Hooks hooks;
        hooks.genererEtEnvoyerRappels = [&rappels] { return marquer(&rappels); };
        SyncEngine moteur(std::make_unique<SyncEngine::ServeurDe<SyncService>>(), &liens, hooks);

        QElapsedTimer chrono;
        chrono.start();
        test::await(moteur.syncNow());
        const qint64 duree = chrono.elapsed();
        QVERIFY(!moteur.isSyncing());
        QVERIFY(moteur.isOnline());
        QVERIFY(rappels);
        QCOMPARE(lent.chemins(), (QStringList{"/api/health", "/api/sync/push", "/api/sync/pull"}));
        // Each trickle lasts 300 s: only the deadlines end the cycle this soon, whatever the load.
        QVERIFY2(duree < 60000, qPrintable(QString::number(duree)));
    }

    // A snapshot arriving steadily for longer than the call's base deadline (scaled down here
    // from the default 60 s to 1 s: a 40 KB body in 1 KB blocks every 50 ms takes 2 s at the
    // least) is received whole and merged, by the pull and by the full replace alike.
    void telechargementRegulier_data()
    {
        QTest::addColumn<bool>("remplacement");
        QTest::newRow("pull") << false;
        QTest::newRow("remplacement complet") << true;
    }
    void telechargementRegulier()
    {
        QFETCH(bool, remplacement);
        QByteArray snapshot;
        int travailleurs = 0;
        {
            // The snapshot of a plant, as the reference server answers it.
            test::remplirUsine({.deuxiemeTravailleur = true});
            test::SyncTestServer reference;
            QVERIFY(reference.start());
            SyncService::apiBaseUrl = reference.apiBaseUrl();
            SyncService::apiToken = reference.token();
            QVERIFY(test::await(SyncService().synchroniser()).ok());
            snapshot = QJsonDocument(reference.snapshot()).toJson(QJsonDocument::Compact);
            travailleurs = int(reference.rows(QStringLiteral("travailleurs")).size());
            QCOMPARE(travailleurs, 2);
        }
        // Blanks a JSON reader passes over: the body grows, the rows stay.
        snapshot.insert(snapshot.size() - 1, QByteArray(40 * 1024, ' '));
        QVERIFY(m_magasin.emplace().isValid());
        QCOMPARE(test::valeur(QStringLiteral("SELECT count(*) FROM travailleurs")).toInt(), 0);

        test::ServeurCapricieux lent;
        QVERIFY(lent.start());
        lent.repondre(QStringLiteral("/api/health"), 200, R"({"status":"ok"})");
        lent.repondre(QStringLiteral("/api/sync/push"), 200, R"({"ok":true})");
        lent.egrenerCorps(QStringLiteral("/api/sync/pull"), snapshot, 1024, 50);
        SyncService::apiBaseUrl = lent.apiBaseUrl();
        SyncService::apiToken.clear();
        SyncService::delaiSynchronisationMs = 1000;

        QVariantMap r;
        if (remplacement) {
            const SyncFullReplaceResult fait = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur());
            QVERIFY2(fait.ok(), qPrintable(fait.echec.raison));
            r = fait.toMap();
        } else {
            r = test::await(SyncService().pull()).toMap();
        }
        QVERIFY2(!r.contains(QStringLiteral("error")), qPrintable(r.value(QStringLiteral("error")).toString()));
        QCOMPARE(lent.octetsEgrenes(), qint64(snapshot.size()));
        QCOMPARE(test::valeur(QStringLiteral("SELECT count(*) FROM travailleurs")).toInt(), travailleurs);
    }

    // The offset to the server's time, from its "Date" (the real time here) against this desk's
    // clock; a missing or unreadable date leaves it as it was, and a second or so is none.
    void heureDuServeur_data()
    {
        constexpr qint64 inconnu = std::numeric_limits<qint64>::min();
        constexpr qint64 jours2 = 2 * 86400;
        QTest::addColumn<qint64>("horloge"); // this desk's clock minus the real time, in seconds
        QTest::addColumn<QByteArray>("date");  // "maintenant": the real time
        QTest::addColumn<qint64>("avant");     // the offset known before, in seconds
        QTest::addColumn<qint64>("attendu");   // the offset after, to a second
        QTest::newRow("deux jours d'avance") << jours2 << QByteArray("maintenant") << inconnu << -jours2;
        QTest::newRow("deux jours de retard") << -jours2 << QByteArray("maintenant") << inconnu << jours2;
        QTest::newRow("à l'heure") << qint64(0) << QByteArray("maintenant") << inconnu << qint64(0);
        QTest::newRow("une seconde d'avance") << qint64(1) << QByteArray("maintenant") << inconnu << qint64(0);
        QTest::newRow("horloge corrigée depuis") << qint64(0) << QByteArray("maintenant") << -jours2 << qint64(0);
        QTest::newRow("sans date") << jours2 << QByteArray() << inconnu << inconnu;
        QTest::newRow("sans date, connu avant") << jours2 << QByteArray() << -jours2 << -jours2;
        QTest::newRow("illisible") << jours2 << QByteArray("hier") << qint64(-3600) << qint64(-3600);
    }
    void heureDuServeur()
    {
        QFETCH(qint64, horloge);
        QFETCH(QByteArray, date);
        QFETCH(qint64, avant);
        QFETCH(qint64, attendu);
        constexpr qint64 inconnu = std::numeric_limits<qint64>::min();
        reglerDecalageHorloge(std::chrono::seconds(horloge));
        if (avant != inconnu)
            reglerDecalageServeur(std::chrono::seconds(avant));
        if (date == "maintenant")
            date = QLocale::c()
                       .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                       .toLatin1();
        SyncService::noterHeureServeur(date);
        const std::optional<std::chrono::microseconds> apres = decalageServeur();
        QCOMPARE(apres.has_value(), attendu != inconnu);
        if (apres) {
            const auto ecart = std::chrono::abs(*apres - std::chrono::seconds(attendu));
            QVERIFY2(ecart <= std::chrono::seconds(1), qPrintable(QString::number(apres->count())));
        }
    }

    // A server slow to answer its health test (7 s here, under the 10 s receive time-out) is
    // not an absent one.
    void santeLente()
    {
        test::SyncTestServer reference;
        QVERIFY(reference.start());
        reference.script(QStringLiteral("/api/health"), test::Reply::normal().after(7000), 1);
        SyncService::apiBaseUrl = reference.apiBaseUrl();
        SyncService::apiToken = reference.token();
        QVERIFY(test::await(SyncService().estConnecte()));
        QCOMPARE(reference.requests(QStringLiteral("/api/health")).size(), 1);
    }

    void delaisDeLaConfiguration()
    {
        Configuration cfg;
        cfg.serveur.delaiSante = 2;
        cfg.serveur.delaiSynchronisation = 90;
        Configuration::installer(cfg);
        test::await(SyncService::chargerConfig());
        QCOMPARE(SyncService::delaiSanteMs, 2000);
        QCOMPARE(SyncService::delaiSynchronisationMs, 90000);
        // Not set: back to the defaults, as every value chargerConfig loads.
        Configuration::installer(Configuration{});
        test::await(SyncService::chargerConfig());
        QCOMPARE(SyncService::delaiSanteMs, 10000);
        QCOMPARE(SyncService::delaiSynchronisationMs, 60000);
    }
};

QTEST_GUILESS_MAIN(TestSyncTransport)
#include "tst_sync_transport.moc"
