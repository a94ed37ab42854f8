/*
 * Tests that a connectivity banner widget follows a SyncEngine built over a fake sync server and a
 * fake connectivity service. Each test makes a Fixture and builds the banner over its engine. It
 * then changes the shared health and pull-failure values, runs cycles or probes through the
 * awaited syncNow or checkConnectivity, and reads the banner's text, colours, label and state. The
 * engine holds the address of the fixture's connectivity service, and it can be destroyed while a
 * banner still points at it.
 */
#include "screens/shell/connectivity_banner.h"
#include "models/horodatage.h"
#include "support/await.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "support/fake_sync_serveur.h"

#include <memory>

namespace {

// Engine intervals of an hour each, far longer than a test runs, so cycles come from the test's
// own syncNow and checkConnectivity calls.
struct Fixture
{
    // Held through a shared_ptr, also handed to the fake server, so the test can still flip it
    // after the engine owns the server. It starts false, which is why a banner that has seen no
    // cycle reads offline.
    std::shared_ptr<bool> healthy = std::make_shared<bool>(false);
    // The pull failure the fake server is given for the next cycle; an empty string means the pull
    // goes through.
    std::shared_ptr<QString> echecPull = std::make_shared<QString>();
    // Declared before engine, so it is destroyed after it: the engine keeps &connectivity for its
    // whole life.
    FakeConnectivityService connectivity;
    // A unique_ptr so outlivesEngine can destroy the engine while a banner built on it still
    // exists.
    std::unique_ptr<SyncEngine> engine = std::make_unique<SyncEngine>(
        std::make_unique<test::FakeSyncServeur>(healthy, echecPull), &connectivity, SyncEngine::Hooks{},
        SyncEngine::Intervalles{std::chrono::hours(1), std::chrono::hours(1)});
};

} // namespace

class TestConnectivityBanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offlineAtStart();
    void followsEngine_data();
    void followsEngine();
    void rebuildsOnEveryEngineChange();
    void saysWhatFails_data();
    void saysWhatFails();
    void silentAfterDestruction();
    void outlivesEngine();
};

// No cycle has run and healthy is false: the banner must show the offline text and colours as soon
// as it is built.
void TestConnectivityBanner::offlineAtStart()
{
    Fixture f;
    ConnectivityBanner banner(f.engine.get());
    QCOMPARE(banner.texte(), QStringLiteral("Hors ligne"));
    QCOMPARE(banner.couleurBandeau(), QColor::fromRgba(0xFFB71C1C));
    QCOMPARE(banner.state()->couleurPoint(), QColor::fromRgba(0xFFFF5252));
}

// Only a link (wifi) together with a healthy server gives "Connecté"; no link or a server down
// both give the offline text and colours.
void TestConnectivityBanner::followsEngine_data()
{
    QTest::addColumn<QList<LinkKind>>("kinds");
    QTest::addColumn<bool>("healthy");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QRgb>("bandeau");
    QTest::addColumn<QRgb>("point");

    const QList<LinkKind> lien{LinkKind::wifi};
    const QList<LinkKind> aucun{LinkKind::none};
    QTest::newRow("server answers") << lien << true << QStringLiteral("Connecté") << QRgb(0xFF1B5E20)
                                    << QRgb(0xFF69F0AE);
    QTest::newRow("server down") << lien << false << QStringLiteral("Hors ligne") << QRgb(0xFFB71C1C)
                                 << QRgb(0xFFFF5252);
    QTest::newRow("no network") << aucun << true << QStringLiteral("Hors ligne") << QRgb(0xFFB71C1C)
                                << QRgb(0xFFFF5252);
}

// Each row runs two cycles; the banner must end with that row's text and colours, and its label
// must show the same text.
void TestConnectivityBanner::followsEngine()
{
    QFETCH(QList<LinkKind>, kinds);
    QFETCH(bool, healthy);
    QFETCH(QString, texte);
    QFETCH(QRgb, bandeau);
    QFETCH(QRgb, point);

    Fixture f;
    ConnectivityBanner banner(f.engine.get());
    // From the opposite state first, so that a strip that never changes fails.
    *f.healthy = !healthy || !ConnectivityService::hasLink(kinds);
    test::await(f.engine->syncNow());
    *f.healthy = healthy;
    // The link kinds change only before the second cycle, so the first cycle runs with the fake
    // service's own kinds.
    f.connectivity.setKinds(kinds);
    test::await(f.engine->syncNow());

    QCOMPARE(banner.texte(), texte);
    QCOMPARE(banner.couleurBandeau(), QColor::fromRgba(bandeau));
    QCOMPARE(banner.state()->couleurPoint(), QColor::fromRgba(point));
    // The label named texteConnectivite must carry texte() unchanged when nothing has to be cut.
    QCOMPARE(banner.findChild<QLabel *>(QStringLiteral("texteConnectivite"))->text(), texte);
}

// A cycle that fails and a clock the server's time shows wrong are told on the strip, after
// its state; a cycle that goes through again takes the failure away.
void TestConnectivityBanner::saysWhatFails_data()
{
    // Each row sets the server's health, one pull outcome per cycle in order, and a clock offset,
    // then gives the expected banner text.
    QTest::addColumn<bool>("healthy");
    QTest::addColumn<QStringList>("echecs"); // the pull's failure at each cycle ("" for none)
    QTest::addColumn<int>("decalageHeures"); // the server's time minus this desk's; 0: unknown
    QTest::addColumn<QString>("texte");

    const QString delai = QStringLiteral("Délai de réponse dépassé");
    const QString avance = QStringLiteral("L'horloge de ce poste avance de 2 jours : corrigez sa date et son heure");
    // One failing cycle on a healthy server: the state, then the failure with its reason.
    QTest::newRow("pull cut") << true << QStringList{delai} << 0
                              << QStringLiteral("Connecté — Échec de la synchronisation : ") + delai;
    // Only the last cycle counts: a pull that goes through clears the earlier failure.
    QTest::newRow("cut, then through") << true << QStringList{delai, QString()} << 0 << QStringLiteral("Connecté");
    QTest::newRow("through, then cut") << true << QStringList{QString(), delai} << 0
                                       << QStringLiteral("Connecté — Échec de la synchronisation : ") + delai;
    // A pull failure on a server that is down is not shown; only "Hors ligne" is.
    QTest::newRow("server down") << false << QStringList{delai} << 0 << QStringLiteral("Hors ligne");
    // A negative offset means the desk is ahead: -48 hours is told as "avance de 2 jours".
    QTest::newRow("clock ahead") << true << QStringList{QString()} << -48 << QStringLiteral("Connecté — ") + avance;
    // A positive offset means the desk is behind, told in hours (3 gives "retarde de 3 heures"),
    // and it is shown even while offline.
    QTest::newRow("clock behind, offline") << false << QStringList{QString()} << 3
                                           << QStringLiteral("Hors ligne — L'horloge de ce poste retarde de 3 heures : "
                                                             "corrigez sa date et son heure");
    // Failure and clock both: the failure comes first, and each part is joined by " — ".
    QTest::newRow("cut, clock ahead") << true << QStringList{delai} << -48
                                      << QStringLiteral("Connecté — Échec de la synchronisation : ") + delai
                                             + QStringLiteral(" — ") + avance;
}

void TestConnectivityBanner::saysWhatFails()
{
    QFETCH(bool, healthy);
    QFETCH(QStringList, echecs);
    QFETCH(int, decalageHeures);
    QFETCH(QString, texte);

    Fixture f;
    ConnectivityBanner banner(f.engine.get());
    // 0 means no known offset, so none is set.
    if (decalageHeures != 0)
        reglerDecalageServeur(std::chrono::hours(decalageHeures));
    *f.healthy = healthy;
    for (const QString &echec : echecs) {
        *f.echecPull = echec;
        test::await(f.engine->syncNow());
    }
    // Cleared so the next row starts from an unknown offset; the expected text still holds the
    // clock part, so the banner keeps what it built during the cycles.
    reglerDecalageServeur(std::nullopt);
    QCOMPARE(banner.texte(), texte);
    // Cut to the strip, whole in the tooltip, and never a reason to widen the window.
    banner.resize(300, banner.sizeHint().height());
    banner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&banner));
    QCOMPARE(banner.width(), 300);
    auto *label = banner.findChild<QLabel *>(QStringLiteral("texteConnectivite"));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= 300);
    // The tooltip is empty exactly when the label shows the whole expected text; a cut text puts
    // the whole text in the tooltip.
    QCOMPARE(label->toolTip().isEmpty(), label->text() == texte);
    QVERIFY(banner.minimumSizeHint().width() < 300);
    // In the "server down" row echecPull is set but the text has no "Échec", so the engine must
    // also leave echecCycle empty when the server is unhealthy.
    QCOMPARE(f.engine->echecCycle().isEmpty(), !texte.contains(QStringLiteral("Échec")));
}

// The banner counts each rebuild; one cycle must cause at least two, one at its start and one at
// its end.
void TestConnectivityBanner::rebuildsOnEveryEngineChange()
{
    Fixture f;
    ConnectivityBanner banner(f.engine.get());
    *f.healthy = true;
    test::await(f.engine->syncNow()); // start and end of the cycle
    QVERIFY(banner.reconstructions() >= 2);
    QCOMPARE(banner.texte(), QStringLiteral("Connecté"));

    *f.healthy = false;
    // A health probe alone, with no cycle, must bring the banner to offline.
    test::await(f.engine->checkConnectivity()); // the probe turns the flag
    QCOMPARE(banner.texte(), QStringLiteral("Hors ligne"));
}

// A destroyed state, and a banner built and destroyed at once, must no longer react to engine
// changes.
void TestConnectivityBanner::silentAfterDestruction()
{
    Fixture f;
    int heard = 0;
    QObject receiver;
    // A bare state with no banner around it, connected to a receiver that outlives it.
    auto *state = new ConnectivityBannerState(f.engine.get());
    connect(state, &ConnectivityBannerState::changed, &receiver, [&heard] { ++heard; });
    f.engine->notifyLocalWrite();
    const int avant = heard;
    // notifyLocalWrite alone must make the state emit changed at least once.
    QVERIFY(avant > 0);

    delete state;
    // Built and destroyed straight away, so the later notifyLocalWrite and cycle run after its own
    // state is gone.
    auto banner = std::make_unique<ConnectivityBanner>(f.engine.get());
    banner.reset();
    *f.healthy = true;
    f.engine->notifyLocalWrite();
    test::await(f.engine->syncNow());
    // Nothing more was heard after the deletion, though the engine changed twice.
    QCOMPARE(heard, avant);
}

// The engine is destroyed before the banner; the banner must still answer and report offline.
void TestConnectivityBanner::outlivesEngine()
{
    Fixture f;
    *f.healthy = true;
    ConnectivityBanner banner(f.engine.get());
    test::await(f.engine->syncNow());
    QCOMPARE(banner.texte(), QStringLiteral("Connecté"));
    // The engine goes now, while the banner still holds its pointer; the banner itself is
    // destroyed only at the end of the scope.
    f.engine.reset();
    // No engine to read from: offline, and the banner's end touches nothing.
    QVERIFY(!banner.state()->enLigne());
}

QTEST_MAIN(TestConnectivityBanner)
#include "tst_connectivity_banner.moc"
