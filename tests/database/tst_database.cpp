/*
 * Exercises Database, which runs SQL jobs on a worker thread of its own. execute, rawQuery,
 * rawUpdate and rawDelete return QCoro tasks that test::await drives, while run and transaction
 * take a callable on the SqlConnection and hand back its result through wait(). The checks cover
 * several points: jobs keep their arrival order on one thread, SQLite's text reaches
 * DatabaseException, a transaction is undone as a whole, a failed initialiser is called again on
 * the next open, and table and column names from callers are checked.
 */
#include "database/database.h"

#include "support/await.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

class TestDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jobsRunInArrivalOrderOnOneThread();
    void errorsCarrySqliteMessage();
    void changeCountsAndTransactionRollback();
    void failedOpenIsRetried();
    void consoleInsertAndTableReadCheckNames();
};

void TestDatabase::jobsRunInArrivalOrderOnOneThread()
{
    QTemporaryDir dir;
    // The 'sub' directory does not exist inside the temporary directory, so the first job can only
    // succeed if the open creates it.
    Database db(dir.filePath(QStringLiteral("sub/t.db")), {});
    test::await(db.execute(QStringLiteral("CREATE TABLE t (n INTEGER)")));
    // All 200 inserts are queued before any is awaited; reading them back by rowid then shows
    // whether they ran in the order they were handed in.
    std::vector<QCoro::Task<void>> pending;
    for (int i = 0; i < 200; ++i)
        pending.push_back(db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {i}));
    for (auto &task : pending)
        test::await(std::move(task));
    const auto rows = test::await(db.rawQuery(QStringLiteral("SELECT n FROM t ORDER BY rowid")));
    QCOMPARE(rows.size(), 200);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(rows.at(i).value(QStringLiteral("n")).toInt(), i);
    // Two separate run jobs report the same thread, and it is not the test's own, so every job
    // goes to one worker.
    const auto threadA = db.run([](SqlConnection &) { return QThread::currentThread(); }).wait();
    const auto threadB = db.run([](SqlConnection &) { return QThread::currentThread(); }).wait();
    QCOMPARE(threadA, threadB);
    QVERIFY(threadA != QThread::currentThread());
#ifdef Q_OS_UNIX
    // On Unix the store file must carry no read bit for group or others.
    QCOMPARE(QFile::permissions(db.filePath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
#endif
}

void TestDatabase::errorsCarrySqliteMessage()
{
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("t.db")), {});
    try {
        test::await(db.rawQuery(QStringLiteral("SELECT * FROM missing")));
        QFAIL("expected an error");
    } catch (const DatabaseException &e) {
        QVERIFY2(e.message().contains(QStringLiteral("no such table")), qPrintable(e.message()));
    }
    // The worker goes on after a failure.
    QCOMPARE(db.run([](SqlConnection &c) { return c.scalar(QStringLiteral("SELECT 41 + 1")).toInt(); }).wait(), 42);
}

void TestDatabase::changeCountsAndTransactionRollback()
{
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("t.db")), {});
    test::await(db.execute(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, v INTEGER)")));
    for (const auto &id : {"a", "b", "c"})
        test::await(db.execute(QStringLiteral("INSERT INTO t VALUES (?, 0)"), {QString::fromLatin1(id)}));
    // Two of the three rows ('b' and 'c') differ from 'a', so rawUpdate reports 2; deleting an id
    // that no row has reports 0 rather than failing.
    QCOMPARE(test::await(db.rawUpdate(QStringLiteral("UPDATE t SET v = 1 WHERE id <> ?"), {QStringLiteral("a")})), 2);
    QCOMPARE(test::await(db.rawDelete(QStringLiteral("DELETE FROM t WHERE id = ?"), {QStringLiteral("zz")})), 0);

    bool failed = false;
    try {
        // The update touches every row before the duplicate insert fails; a count of 0 for v = 9
        // afterwards shows the update was undone with it.
        db.transaction([](SqlConnection &c) {
              c.execute(QStringLiteral("UPDATE t SET v = 9"));
              c.execute(QStringLiteral("INSERT INTO t VALUES ('a', 0)")); // duplicate key
          }).wait();
    } catch (const DatabaseException &e) {
        failed = e.message().contains(QStringLiteral("UNIQUE"));
    }
    QVERIFY(failed);
    QCOMPARE(db.run([](SqlConnection &c) {
                   return c.scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE v = 9")).toInt();
               }).wait(),
             0);
}

void TestDatabase::failedOpenIsRetried()
{
    QTemporaryDir dir;
    int attempts = 0;
    // The initialiser throws on its first call only: the first ensureOpen fails, the second calls
    // it again and succeeds, and the third finds the store open and does not call it, so attempts
    // stays at 2.
    Database db(dir.filePath(QStringLiteral("t.db")), [&attempts](SqlConnection &c) {
        if (++attempts == 1)
            throw DatabaseException(QStringLiteral("première ouverture ratée"));
        c.executeOnce(QStringLiteral("CREATE TABLE IF NOT EXISTS t (n INTEGER)"));
    });
    QVERIFY_THROWS_EXCEPTION(DatabaseException, test::await(db.ensureOpen()));
    test::await(db.ensureOpen());
    QCOMPARE(attempts, 2);
    test::await(db.ensureOpen());
    QCOMPARE(attempts, 2);
}

void TestDatabase::consoleInsertAndTableReadCheckNames()
{
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("t.db")), {});
    test::await(db.execute(QStringLiteral("CREATE TABLE t (b TEXT, a INTEGER)")));
    // queryTable gives the columns in the table's declared order (b, a), not in the map's key
    // order.
    test::await(db.insertMap(QStringLiteral("t"), {{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x")}}));
    const SqlRows rows = test::await(db.queryTable(QStringLiteral("t"), 10));
    QCOMPARE(rows.columns, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    QCOMPARE(rows.rows.size(), 1);
    // A table or column name carrying SQL is refused with DatabaseException instead of being
    // pasted into the statement.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, test::await(db.queryTable(QStringLiteral("t; DROP TABLE t"), 10)));
    QVERIFY_THROWS_EXCEPTION(DatabaseException,
                             test::await(db.insertMap(QStringLiteral("t"), {{QStringLiteral("a) VALUES (1); --"), 1}})));
}

// Runs under a QCoreApplication; no widgets are involved.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
