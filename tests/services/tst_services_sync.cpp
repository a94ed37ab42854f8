/*
 * Runs one full synchronisation through the engine after brancherServicesSync wires it, using a
 * temporary store, a local sync server and a fake connectivity service. It seeds one worker whose
 * contract ends soon, awaits syncNow, and checks four things: the engine reports online, exactly
 * one push and one pull reached the server, the worker row exists server-side, and exactly one
 * visa notification names that worker. The fake connectivity is installed as the shared instance
 * before the wiring and cleared at the end, because the local object dies with the test.
 */
#include "database/database_helper.h"
#include "platform/connectivity.h"
#include "services/services_sync.h"
#include "services/sync_engine.h"
#include "services/sync_service.h"
#include "support/await.h"
#include "support/environnement_test.h"
#include "support/sync_server.h"
#include "support/tables_lues.h"

#include <QTest>

// The process-wide engine, wired as at start-up, runs a whole cycle against the reference
// server: push, pull, then the reminder pass on the local store.
class TestServicesSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wiredEngineRunsAWholeCycle();
};

void TestServicesSync::wiredEngineRunsAWholeCycle()
{
    test::MagasinTemporaire magasin;
    QVERIFY(magasin.isValid());
    test::ServeurSyncLocal server(test::ServeurSyncLocal::Jeton::duServeur);
    QVERIFY(server.isListening());
    FakeConnectivityService connectivity;
    ConnectivityService::setShared(&connectivity);

    Travailleur t(QStringLiteral("t1"), QStringLiteral("Nowak"), QStringLiteral("Jan"),
                  QStringLiteral("00000000-0000-0000-0000-000000000000"), std::nullopt, std::nullopt);
    auto documents = t.documentsAdministratifs();
    // Ten days ahead puts the contract end inside the reminder window, so the reminder pass must
    // produce exactly one notification for t1.
    documents.dateFinContrat = QDate::currentDate().addDays(10).toString(Qt::ISODate);
    const Travailleur avecContrat = t.copyWithDocumentsAdministratifs(documents);
    // The worker is written locally before the sync, so the single push must carry it to the
    // server, which the row check below confirms.
    test::await(DatabaseHelper::instance().insertTravailleur(avecContrat));

    brancherServicesSync();
    test::await(SyncEngine::instance().syncNow());

    QVERIFY(SyncEngine::instance().isOnline());
    QCOMPARE(server.requests("/api/sync/push").size(), 1);
    QCOMPARE(server.requests("/api/sync/pull").size(), 1);
    QVERIFY(server.row("travailleurs", "t1").has_value());
    // The contract ending within the default lead time got its reminder.
    const auto rappels = test::notificationsVisa();
    QCOMPARE(rappels.size(), 1);
    QCOMPARE(rappels.first().value(QStringLiteral("travailleur_id")).toString(), QStringLiteral("t1"));

    // Clears the shared pointer before the local fake is destroyed, so nothing keeps using it
    // after the test.
    ConnectivityService::setShared(nullptr);
}

QTEST_GUILESS_MAIN(TestServicesSync)
#include "tst_services_sync.moc"
