/*
 * Tests SyncEngine's cycles, probes, listeners and exclusive runs over fakes. FakeServeur and the
 * three hooks count their calls in a Journal that the test shares, and can throw or hold the push
 * behind a Gate. TestConnectivity publishes link kinds to the engine. Fixture builds one engine
 * over these fakes and counts every listener notification in `heard`. Each test drives syncNow,
 * init, checkConnectivity, notifyLocalWrite or exclusivement, then compares those counters, the
 * online flag and the notifications. Without a closed gate the fakes never suspend, so a cycle
 * started by notifyLocalWrite has finished by the time the call returns.
 */
#include "services/sync_engine.h"

#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "services/sync_service.h"
#include "support/await.h"
#include "support/environnement_test.h"
#include "support/sync_server.h"

#include <QCoroSignal>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// Holds a fake call until it is opened.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Set directly by a test before the engine's call, so that pass() suspends until open().
    bool closed = false;
    void open()
    {
        // Cleared before emitting, so a pass() that starts after the gate opens does not wait;
        // opening a gate that nothing waits on only emits.
        closed = false;
        Q_EMIT opened();
    }
    // Returns at once when open; otherwise resumes on the next opened(), so only callers already
    // waiting at that emission go on.
    QCoro::Task<> pass()
    {
        if (closed)
            co_await qCoro(this, &Gate::opened);
    }
Q_SIGNALS:
    void opened();
};

// What the fake server and hooks did, shared with the test (the engine owns the server).
struct Journal
{
    // Read by estConnecte() as its answer; healthThrows takes precedence, because the throw comes
    // before the answer.
    bool healthy = true;
    bool healthThrows = false;
    bool pullThrows = false;
    bool remindersThrow = false;
    bool mailThrows = false;
    // Call counters: each fake bumps its counter before it may throw, so a failed call still
    // counts.
    int health = 0;
    int pushes = 0;
    int pulls = 0;
    int reminders = 0;
    int notifications = 0;
    int visaMails = 0;
    // Lets a test hold a cycle inside its push, which keeps isSyncing() true while the test makes
    // further calls.
    Gate pushGate;
    // What the next pulls answer, in order; then a pull that refused nothing.
    QList<SyncPullResult> pullResults;
};

class FakeServeur : public SyncEngine::Serveur
{
public:
    explicit FakeServeur(std::shared_ptr<Journal> j) : m_j(std::move(j)) {}
    QCoro::Task<bool> estConnecte() override
    {
        ++m_j->health;
        if (m_j->healthThrows)
            throw std::runtime_error("health");
        co_return m_j->healthy;
    }
    QCoro::Task<> synchroniser() override
    {
        ++m_j->pushes;
        co_await m_j->pushGate.pass();
    }
    QCoro::Task<SyncPullResult> pull() override
    {
        ++m_j->pulls;
        if (m_j->pullThrows)
            throw std::runtime_error("pull");
        // Answers are consumed in order; once the list is empty, a default SyncPullResult is
        // answered.
        SyncPullResult r = m_j->pullResults.isEmpty() ? SyncPullResult() : m_j->pullResults.takeFirst();
        co_return r;
    }

private:
    std::shared_ptr<Journal> m_j;
};

QCoro::Task<> rappels(std::shared_ptr<Journal> j)
{
    ++j->reminders;
    if (j->remindersThrow)
        throw std::runtime_error("reminders");
    co_return;
}

QCoro::Task<> notifications(std::shared_ptr<Journal> j)
{
    ++j->notifications;
    // mailThrows is also read by exclusive() below, where it makes the exclusive run fail.
    if (j->mailThrows)
        throw std::runtime_error("mail");
    co_return;
}

QCoro::Task<> rappelsVisa(std::shared_ptr<Journal> j)
{
    ++j->visaMails;
    co_return;
}

// Like FakeConnectivityService, but answers a copy: QCoro 0.8's co_return of a member
// lvalue moves from it, so that fake answers an empty list from its second check on.
class TestConnectivity : public ConnectivityService
{
    Q_OBJECT
public:
    QCoro::Task<QList<LinkKind>> checkConnectivity() override
    {
        ++m_checks;
        QList<LinkKind> copy = m_kinds;
        co_return copy;
    }
    void setKinds(const QList<LinkKind> &kinds)
    {
        m_kinds = kinds;
        // Also publishes the change, which is how networkReturns and initTwice make the engine
        // react to a return of the network.
        publish(kinds);
    }
    int checks() const { return m_checks; }

private:
    // Online by default, so a bare Fixture starts with a link.
    QList<LinkKind> m_kinds{LinkKind::ethernet};
    int m_checks = 0;
};

class ThrowingConnectivity : public ConnectivityService
{
    Q_OBJECT
public:
    QCoro::Task<QList<LinkKind>> checkConnectivity() override
    {
        // The co_return below makes this function a coroutine, so the throw is held in the task
        // and comes out when the engine awaits it.
        throw std::runtime_error("connectivity");
        co_return QList<LinkKind>();
    }
};

// Both intervals are one hour, so no timer fires during a test; only timersRunCyclesAndProbes
// shortens them.
const SyncEngine::Intervalles longs{std::chrono::hours(1), std::chrono::hours(1)};

// One engine over fakes, with a listener counting its calls.
struct Fixture
{
    // The engine owns FakeServeur, which keeps its own copy of this pointer; the test reads the
    // counters through this one.
    std::shared_ptr<Journal> j = std::make_shared<Journal>();
    TestConnectivity connectivity;
    std::unique_ptr<SyncEngine> engine;
    int heard = 0;

    // `other`, when given, is the service handed to the engine in place of `connectivity`, which
    // is still set up.
    explicit Fixture(QList<LinkKind> kinds = {LinkKind::ethernet}, SyncEngine::Intervalles iv = longs,
                     ConnectivityService *other = nullptr)
    {
        // Set before the engine exists, so its first check already sees these kinds.
        connectivity.setKinds(kinds);
        SyncEngine::Hooks hooks;
        // The hooks capture a copy of the pointer, so the journal outlives whichever of the engine
        // and the fixture goes first.
        auto jj = j;
        hooks.genererEtEnvoyerRappels = [jj] { return rappels(jj); };
        hooks.envoyerNotificationsPendantes = [jj] { return notifications(jj); };
        hooks.envoyerRappelsVisaPendantes = [jj] { return rappelsVisa(jj); };
        engine = std::make_unique<SyncEngine>(std::make_unique<FakeServeur>(j),
                                              other ? other : &connectivity, hooks, iv);
        // Counts every notification of the engine; tests compare `heard` before and after a call.
        engine->addListener([this] { ++heard; });
    }
};

// Marks that it started, waits on the gate, then fails if mailThrows is set; used to see when
// exclusivement lets its task run and what it passes back.
QCoro::Task<> exclusive(std::shared_ptr<Journal> j, Gate *gate, bool *ran)
{
    *ran = true;
    co_await gate->pass();
    if (j->mailThrows)
        throw std::runtime_error("forced");
}

} // namespace

class TestSyncEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noNetworkAtStart();
    void fullCycleWhenOnline();
    void writeDuringCycleStartsNoSecondCycle();
    void networkDrops();
    void networkReturns();
    void failuresSwallowed_data();
    void failuresSwallowed();
    void probeFailureCountsAsOffline();
    void probeSkippedDuringCycle();
    void initTwice();
    void timersRunCyclesAndProbes();
    void removeListener();
    void listenerWithContextGoneIsSkipped();
    void exclusiveWaitsForCycleAndBlocksNewOnes();
    void exclusivePassesFailure();
    void realServer_data();
    void realServer();
    void refusedRowsOfEachCycle();
    void refusedRowsNotice_data();
    void refusedRowsNotice();
    void messageHorloge_data();
    void messageHorloge();
    void probeTellsClockChange();
};

// The rows of the server a cycle's pull refused are that cycle's, not added up over cycles; a
// pull that failed leaves the last figure; the listeners hear of it with the cycle's end.
void TestSyncEngine::refusedRowsOfEachCycle()
{
    Fixture f;
    const auto refus = [](int pointages, int absences) {
        SyncPullResult r;
        r.de(MembreSync::Pointages).refused = pointages;
        r.de(MembreSync::Absences).refused = absences;
        return r;
    };
    SyncPullResult echec;
    echec.echec = {PanneSync::Inaccessible, QStringLiteral("Serveur inaccessible")};
    // Traced: 10+2 gives 12, the same pull again stays 12 (not 24), the failed pull keeps 12, then
    // 0+1 gives 1, then 0.
    const QList<std::pair<SyncPullResult, int>> cycles = {
        {refus(10, 2), 12}, {refus(10, 2), 12}, {echec, 12}, {refus(0, 1), 1}, {refus(0, 0), 0},
    };
    for (const auto &[pull, attendu] : cycles) {
        f.j->pullResults.append(pull);
        const int avant = f.heard;
        test::await(f.engine->syncNow());
        QCOMPARE(f.engine->lignesRefusees(), attendu);
        // Two notifications per cycle, its start and its end, whichever pull it had.
        QCOMPARE(f.heard, avant + 2);
    }
    QCOMPARE(f.j->pulls, cycles.size());
}

void TestSyncEngine::refusedRowsNotice_data()
{
    QTest::addColumn<int>("nombre");
    QTest::addColumn<QString>("texte");
    // Appended to both non-zero notices; zero rows gives an empty string, and one row takes the
    // singular form.
    const QString raison = QStringLiteral(" : une version plus récente de Tavelin est peut-être nécessaire");
    QTest::newRow("aucune") << 0 << QString();
    QTest::newRow("une") << 1 << QStringLiteral("1 ligne du serveur n'a pas pu être lue") + raison;
    QTest::newRow("douze") << 12 << QStringLiteral("12 lignes du serveur n'ont pas pu être lues") + raison;
}

void TestSyncEngine::refusedRowsNotice()
{
    QFETCH(int, nombre);
    QFETCH(QString, texte);
    QCOMPARE(SyncEngine::avisLignesRefusees(nombre), texte);
}

void TestSyncEngine::noNetworkAtStart()
{
    // With no link, the cycle starts and ends without asking the server for its health or pushing.
    Fixture f({LinkKind::none});
    f.engine->init();
    QTRY_VERIFY(!f.engine->isSyncing());
    QCOMPARE(f.engine->isOnline(), false);
    QCOMPARE(f.j->health, 0);
    QCOMPARE(f.j->pushes, 0);
    QCOMPARE(f.heard, 2); // start and end of the cycle
    // Three probes that still find no link change nothing, so they neither notify nor ask for
    // health.
    for (int i = 0; i < 3; ++i)
        test::await(f.engine->checkConnectivity());
    QCOMPARE(f.heard, 2); // the probe notifies only on change
    QCOMPARE(f.j->health, 0);
}

void TestSyncEngine::fullCycleWhenOnline()
{
    Fixture f;
    f.engine->init();
    QTRY_VERIFY(!f.engine->isSyncing());
    QVERIFY(f.engine->isOnline());
    // Exactly one health check, push, pull and reminder run per cycle online.
    QCOMPARE(f.j->health, 1);
    QCOMPARE(f.j->pushes, 1);
    QCOMPARE(f.j->pulls, 1);
    QCOMPARE(f.j->reminders, 1);
    // The e-mail queues are started only by a return of the network.
    QCOMPARE(f.j->notifications, 0);
    QCOMPARE(f.heard, 2);
}

void TestSyncEngine::writeDuringCycleStartsNoSecondCycle()
{
    Fixture f;
    // The push is held, so right after init() the cycle is still running and only its start has
    // been heard.
    f.j->pushGate.closed = true;
    f.engine->init();
    QVERIFY(f.engine->isSyncing());
    QCOMPARE(f.heard, 1);
    // A write during a cycle notifies once and counts as a local write, but asks for no second
    // health check.
    f.engine->notifyLocalWrite();
    QCOMPARE(f.heard, 2);
    QCOMPARE(f.engine->localWrites(), 1);
    QCOMPARE(f.j->health, 1);
    f.j->pushGate.open();
    QTRY_VERIFY(!f.engine->isSyncing());
    QCOMPARE(f.j->pushes, 1);
    // The third notification is the held cycle's end; the write made during it has not yet been
    // pushed.
    QCOMPARE(f.heard, 3);
    // The next trigger pushes the write.
    f.engine->notifyLocalWrite();
    QTRY_COMPARE(f.j->pushes, 2);
    QTRY_VERIFY(!f.engine->isSyncing());
}

void TestSyncEngine::networkDrops()
{
    Fixture f;
    f.engine->init();
    QTRY_VERIFY(!f.engine->isSyncing());
    QVERIFY(f.engine->isOnline());
    const int heard = f.heard;
    // A change of links alone leaves the flag as it was until a probe runs.
    f.connectivity.setKinds({LinkKind::none});
    QCOMPARE(f.j->health, 1); // no cycle
    QVERIFY(f.engine->isOnline());
    QCOMPARE(f.heard, heard);
    test::await(f.engine->checkConnectivity());
    QCOMPARE(f.engine->isOnline(), false);
    // The probe turns the flag off and notifies once; the second probe finds no change and stays
    // silent.
    QCOMPARE(f.heard, heard + 1);
    test::await(f.engine->checkConnectivity());
    QCOMPARE(f.heard, heard + 1);
}

void TestSyncEngine::networkReturns()
{
    Fixture f({LinkKind::none});
    f.engine->init();
    QTRY_VERIFY(!f.engine->isSyncing());
    QCOMPARE(f.j->health, 0);
    // A list that holds a real link beside none counts as online; that return runs one cycle and
    // one run of each mail queue.
    f.connectivity.setKinds({LinkKind::none, LinkKind::wifi});
    QTRY_VERIFY(!f.engine->isSyncing());
    QCOMPARE(f.j->health, 1);
    QCOMPARE(f.j->pushes, 1);
    QCOMPARE(f.j->notifications, 1);
    QCOMPARE(f.j->visaMails, 1);
    QVERIFY(f.engine->isOnline());
}

void TestSyncEngine::failuresSwallowed_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("pulls");
    QTest::addColumn<int>("reminders");
    // Rows: unhealthy or a health call that throws leaves the engine offline with no pull and no
    // reminders; a pull that throws leaves it online but skips the reminders; reminders that throw
    // still ran once.
    QTest::newRow("server unhealthy") << "unhealthy" << false << 0 << 0;
    QTest::newRow("health throws") << "healthThrows" << false << 0 << 0;
    QTest::newRow("pull throws") << "pullThrows" << true << 1 << 0;
    QTest::newRow("reminders throw") << "remindersThrow" << true << 1 << 1;
}

void TestSyncEngine::failuresSwallowed()
{
    QFETCH(QString, failure);
    QFETCH(bool, online);
    QFETCH(int, pulls);
    QFETCH(int, reminders);
    Fixture f;
    f.j->healthy = failure != "unhealthy";
    f.j->healthThrows = failure == "healthThrows";
    f.j->pullThrows = failure == "pullThrows";
    f.j->remindersThrow = failure == "remindersThrow";
    // A cycle that fails before setting the flag leaves it as it was: start from offline.
    test::await(f.engine->syncNow());
    QVERIFY(!f.engine->isSyncing());
    QCOMPARE(f.engine->isOnline(), online);
    QCOMPARE(f.j->pulls, pulls);
    QCOMPARE(f.j->reminders, reminders);
    // Start and end are heard even when the cycle fails.
    QCOMPARE(f.heard, 2);
    // The engine goes on: the next cycle runs.
    test::await(f.engine->syncNow());
    // Two more notifications: a failed cycle leaves the engine able to run the next one.
    QCOMPARE(f.heard, 4);
}

void TestSyncEngine::probeFailureCountsAsOffline()
{
    ThrowingConnectivity throwing;
    Fixture f({LinkKind::ethernet}, longs, &throwing);
    // The connectivity check throws inside the cycle; syncNow still returns and the flag stays
    // off.
    test::await(f.engine->syncNow()); // the cycle's failure is swallowed
    QCOMPARE(f.engine->isOnline(), false);
    Fixture g;
    g.j->healthThrows = true;
    // Offline, and the reason in the log.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("sonde du serveur : ")));
    test::await(g.engine->checkConnectivity());
    QCOMPARE(g.engine->isOnline(), false);
    // Traced: the first probe throws, so the engine stays offline as it started, with nothing
    // heard; the probe that succeeds goes online and notifies (1); the next one throws again and
    // goes back offline (2).
    QCOMPARE(g.heard, 0);
    g.j->healthThrows = false;
    test::await(g.engine->checkConnectivity());
    QVERIFY(g.engine->isOnline());
    QCOMPARE(g.heard, 1);
    g.j->healthThrows = true;
    test::await(g.engine->checkConnectivity());
    QCOMPARE(g.engine->isOnline(), false);
    QCOMPARE(g.heard, 2);
}

void TestSyncEngine::probeSkippedDuringCycle()
{
    Fixture f;
    f.j->pushGate.closed = true;
    QCoro::Task<> cycle = f.engine->syncNow();
    QVERIFY(f.engine->isSyncing());
    test::await(f.engine->checkConnectivity());
    QCOMPARE(f.j->health, 1);
    // Both counts stay at the cycle's own one each: a probe made while a cycle runs asks neither
    // the links nor the server.
    QCOMPARE(f.connectivity.checks(), 1);
    f.j->pushGate.open();
    test::await(std::move(cycle));
    QVERIFY(!f.engine->isSyncing());
}

void TestSyncEngine::initTwice()
{
    Fixture f;
    f.engine->init();
    QTRY_VERIFY(!f.engine->isSyncing());
    f.engine->init();
    QTRY_VERIFY(!f.engine->isSyncing());
    // The second init() started no cycle: still one health check.
    QCOMPARE(f.j->health, 1);
    // One subscription: a return of the network starts one cycle and one of each queue.
    f.connectivity.setKinds({LinkKind::none});
    // Dropping and then restoring the link gives exactly one new cycle and one run of each queue,
    // so init() twice left a single subscription.
    f.connectivity.setKinds({LinkKind::wifi});
    QTRY_VERIFY(!f.engine->isSyncing());
    QCOMPARE(f.j->health, 2);
    QCOMPARE(f.j->notifications, 1);
    QCOMPARE(f.j->visaMails, 1);
}

void TestSyncEngine::timersRunCyclesAndProbes()
{
    // Intervals of 20 and 5 ms let the timers fire several times within QTRY's wait.
    Fixture f({LinkKind::ethernet}, SyncEngine::Intervalles{std::chrono::milliseconds(20),
                                                             std::chrono::milliseconds(5)});
    f.engine->init();
    QTRY_VERIFY(f.j->pushes >= 3);
    QTRY_VERIFY(f.j->health > f.j->pushes); // probes also ask the server
    f.engine.reset();
}

void TestSyncEngine::removeListener()
{
    Fixture f;
    int a = 0;
    int b = 0;
    const auto idA = f.engine->addListener([&a] { ++a; });
    f.engine->addListener([&b] { ++b; });
    // Ids 0 and 9999 were never handed out, so removing them changes nothing.
    f.engine->removeListener(0);
    f.engine->removeListener(9999);
    // Three notifications at once, because the unheld cycle finishes inside the call.
    f.engine->notifyLocalWrite(); // the write, then the cycle's start and end
    QCOMPARE(a, 3);
    QCOMPARE(b, 3);
    f.engine->removeListener(idA);
    // A second removal of the same id does nothing.
    f.engine->removeListener(idA);
    f.engine->notifyLocalWrite();
    QCOMPARE(a, 3);
    QCOMPARE(b, 6);
    // `heard` sees all six notifications: removing listener A does not affect the others.
    QCOMPARE(f.heard, 6);
}

void TestSyncEngine::listenerWithContextGoneIsSkipped()
{
    Fixture f;
    int calls = 0;
    auto *context = new QObject;
    f.engine->addListener(context, [&calls] { ++calls; });
    f.engine->notifyLocalWrite();
    QCOMPARE(calls, 3);
    // Once its context object is deleted, the listener is passed over, while the fixture's
    // listener still hears all three notifications.
    delete context;
    f.engine->notifyLocalWrite();
    QCOMPARE(calls, 3);
    QCOMPARE(f.heard, 6);
}

void TestSyncEngine::exclusiveWaitsForCycleAndBlocksNewOnes()
{
    Fixture f;
    f.j->pushGate.closed = true;
    QCoro::Task<> cycle = f.engine->syncNow();
    Gate gate;
    gate.closed = true;
    bool ran = false;
    auto j = f.j;
    auto task = f.engine->exclusivement([j, &gate, &ran] { return exclusive(j, &gate, &ran); });
    // The exclusive task must not start while the held cycle runs.
    QVERIFY(!ran); // waits for the running cycle
    f.j->pushGate.open();
    test::await(std::move(cycle));
    QTRY_VERIFY(ran);
    QVERIFY(!f.engine->isSyncing());
    // While the exclusive task waits on its gate, syncNow returns without a cycle, so health stays
    // at 1.
    test::await(f.engine->syncNow()); // dropped while the exclusive run lasts
    QCOMPARE(f.j->health, 1);
    gate.open();
    test::await(std::move(task));
    test::await(f.engine->syncNow());
    // Once the exclusive task ends, cycles run again.
    QCOMPARE(f.j->health, 2);
}

void TestSyncEngine::exclusivePassesFailure()
{
    Fixture f;
    f.j->mailThrows = true;
    Gate gate;
    bool ran = false;
    auto j = f.j;
    // The gate is open, so the task runs straight through and throws; exclusivement passes that
    // exception to its awaiter.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::await(f.engine->exclusivement(
        [j, &gate, &ran] { return exclusive(j, &gate, &ran); })));
    QVERIFY(ran);
    test::await(f.engine->syncNow()); // the guard was released
    QCOMPARE(f.j->health, 1);
}

void TestSyncEngine::realServer_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("pullRefused");
    QTest::newRow("push accepted") << false << false;
    QTest::newRow("push refused") << true << false;
    QTest::newRow("pull refused") << false << true;
}

// The real client against the reference server: health ok but a refused push still leaves
// the engine online, and the pull and the reminders still run; what was refused is logged.
void TestSyncEngine::realServer()
{
    QFETCH(bool, refused);
    QFETCH(bool, pullRefused);
    test::MagasinTemporaire magasin;
    QVERIFY(magasin.isValid());
    test::ServeurSyncLocal server(test::ServeurSyncLocal::Jeton::duServeur);
    QVERIFY(server.isListening());
    test::await(DatabaseHelper::instance().insertGroupe(
        GroupeFonction("g1", "Traite", "FF00FF00", {.updatedAt = QString("2024-01-01T00:00:00.000Z")})));
    if (refused) {
        // The scripted 500 refuses the push; its logged warning must appear, or the test fails.
        server.script("/api/sync/push", test::Reply::answer(500));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cycle de synchronisation, envoi : refusé par le serveur")));
    }
    if (pullRefused) {
        server.script("/api/sync/pull", test::Reply::answer(500));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("cycle de synchronisation, réception : .*500")));
    }

    auto j = std::make_shared<Journal>();
    TestConnectivity connectivity;
    SyncEngine::Hooks hooks;
    hooks.genererEtEnvoyerRappels = [j] { return rappels(j); };
    // The real SyncService behind the engine, with only the reminders hook set.
    SyncEngine engine(std::make_unique<SyncEngine::ServeurDe<SyncService>>(), &connectivity, hooks, longs);
    test::await(engine.syncNow());

    QVERIFY(engine.isOnline());
    QCOMPARE(server.requests("/api/health").size(), 1);
    QCOMPARE(server.requests("/api/sync/push").size(), 1);
    QCOMPARE(server.requests("/api/sync/pull").size(), 1);
    QCOMPARE(j->reminders, 1);
    QCOMPARE(server.row("groupes", "g1").has_value(), !refused);

    // The server going away: the probe turns the flag off.
    server.stop();
    test::await(engine.checkConnectivity());
    QCOMPARE(engine.isOnline(), false);
}

// What the user reads of an offset to the server's time (its time minus this desk's): past
// five minutes, ahead or behind, in the largest unit that fits, rounded.
void TestSyncEngine::messageHorloge_data()
{
    QTest::addColumn<qint64>("secondes");
    QTest::addColumn<QString>("texte"); // empty: nothing told
    const auto texte = [](const char *sens, const char *duree) {
        return QStringLiteral("L'horloge de ce poste %1 de %2 : corrigez sa date et son heure")
            .arg(QString::fromUtf8(sens), QString::fromUtf8(duree));
    };
    // A positive offset means the server is ahead, so this desk is behind ("retarde"); a negative
    // one means it is ahead ("avance").
    QTest::newRow("deux jours d'avance") << qint64(-2 * 86400) << texte("avance", "2 jours");
    QTest::newRow("deux jours de retard") << qint64(2 * 86400 + 1) << texte("retarde", "2 jours");
    QTest::newRow("un jour d'avance") << qint64(-86400) << texte("avance", "1 jour");
    // 10760 s rounds to 3 hours; 301 s is just past five minutes and reads "5 minutes", while
    // exactly -300 s tells nothing.
    QTest::newRow("trois heures de retard") << qint64(3 * 3600 - 40) << texte("retarde", "3 heures");
    QTest::newRow("une heure d'avance") << qint64(-3600) << texte("avance", "1 heure");
    QTest::newRow("sept minutes d'avance") << qint64(-7 * 60 - 10) << texte("avance", "7 minutes");
    QTest::newRow("à peine plus de cinq minutes") << qint64(5 * 60 + 1) << texte("retarde", "5 minutes");
    QTest::newRow("cinq minutes") << qint64(-5 * 60) << QString();
    QTest::newRow("à l'heure") << qint64(0) << QString();
}

void TestSyncEngine::messageHorloge()
{
    QFETCH(qint64, secondes);
    QFETCH(QString, texte);
    QCOMPARE(SyncEngine::messageHorloge(std::chrono::seconds(secondes)).value_or(QString()), texte);
    // No known offset gives no message at all.
    QVERIFY(!SyncEngine::messageHorloge(std::nullopt));
}

// The user who sets the clock right sees the message go at the next probe, though the
// online flag stays as it was; an unchanged clock tells nothing.
void TestSyncEngine::probeTellsClockChange()
{
    Fixture f;
    // Forty-eight hours of offset: the cycle raises the clock alert.
    reglerDecalageServeur(-std::chrono::hours(48));
    test::await(f.engine->syncNow());
    QVERIFY(f.engine->alerteHorloge());
    const int heard = f.heard;
    test::await(f.engine->checkConnectivity());
    // The same offset again: the probe stays silent.
    QCOMPARE(f.heard, heard);
    reglerDecalageServeur(std::chrono::microseconds(0));
    test::await(f.engine->checkConnectivity());
    // Setting the offset to zero: the next probe notifies once and clears the alert.
    QCOMPARE(f.heard, heard + 1);
    QVERIFY(!f.engine->alerteHorloge());
    // Cleared, so tests that follow start with no offset.
    reglerDecalageServeur(std::nullopt);
}

// Runs the tests over a QCoreApplication event loop, which the QTRY waits and the coroutines'
// signals need.
QTEST_GUILESS_MAIN(TestSyncEngine)
#include "tst_sync_engine.moc"
