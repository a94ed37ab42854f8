/*
 * Tests the connectivity service without a GUI. It checks the static hasLink judgment over lists
 * of link kinds, and that the fake service publishes a change only when its list differs and
 * counts each check. It also checks that the shared instance can be swapped in and out, and that
 * the Qt-backed service always answers with a non-empty list.
 */
#include "platform/connectivity.h"
#include "support/await.h"

#include <QSignalSpy>
#include <QTest>

class TestConnectivity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hasLink_data();
    void hasLink();
    void changesArePublishedOnlyWhenTheListDiffers();
    void platformServiceAnswers();
};

void TestConnectivity::hasLink_data()
{
    QTest::addColumn<QList<LinkKind>>("kinds");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty") << QList<LinkKind>{} << false;
    QTest::newRow("none") << QList<LinkKind>{LinkKind::none} << false;
    QTest::newRow("wifi") << QList<LinkKind>{LinkKind::wifi} << true;
    // A list counts as linked when any entry is a real link: here mobile outweighs the none beside
    // it.
    QTest::newRow("none and mobile") << QList<LinkKind>{LinkKind::none, LinkKind::mobile} << true;
}

void TestConnectivity::hasLink()
{
    QFETCH(QList<LinkKind>, kinds);
    QFETCH(bool, expected);
    QCOMPARE(ConnectivityService::hasLink(kinds), expected);
}

void TestConnectivity::changesArePublishedOnlyWhenTheListDiffers()
{
    FakeConnectivityService fake;
    QSignalSpy spy(&fake, &ConnectivityService::connectivityChanged);
    fake.setKinds({LinkKind::none});
    // Setting the same list again publishes nothing, so these three calls give two signals, for
    // none and then for wifi.
    fake.setKinds({LinkKind::none});
    fake.setKinds({LinkKind::wifi});
    QCOMPARE(spy.count(), 2);
    QCOMPARE(test::await(fake.checkConnectivity()), QList<LinkKind>{LinkKind::wifi});
    // Each checkConnectivity call is counted, even when it returns the same list as the one
    // before.
    QCOMPARE(test::await(fake.checkConnectivity()), QList<LinkKind>{LinkKind::wifi});
    QCOMPARE(fake.checks(), 2);

    ConnectivityService::setShared(&fake);
    QCOMPARE(&ConnectivityService::shared(), &fake);
    // After the reset, shared() no longer returns the fake.
    ConnectivityService::setShared(nullptr);
    QVERIFY(&ConnectivityService::shared() != &fake);
}

void TestConnectivity::platformServiceAnswers()
{
    // Whatever the backend, the answer is a non-empty list.
    QtConnectivityService service;
    QVERIFY(!test::await(service.checkConnectivity()).isEmpty());
}

QTEST_GUILESS_MAIN(TestConnectivity)
#include "tst_connectivity.moc"
