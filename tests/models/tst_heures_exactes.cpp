#include "models/heures_exactes.h"
#include "support/dixiemes_attendus.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestHeuresExactes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Weekly hours to whole minutes, the week's and the day's, from the double's exact value:
    // a product that is a half only once rounded must not round up.
    void minutesDesHeuresHebdo_data()
    {
        QTest::addColumn<double>("heures");
        QTest::addColumn<qint64>("semaine");
        QTest::addColumn<qint64>("jour");
        QTest::newRow("38") << 38.0 << qint64(2280) << qint64(456);
        QTest::newRow("37.5") << 37.5 << qint64(2250) << qint64(450);
        QTest::newRow("38.1") << 38.1 << qint64(2286) << qint64(457);
        QTest::newRow("zéro") << 0.0 << qint64(0) << qint64(0);
        QTest::newRow("168") << 168.0 << qint64(10080) << qint64(2016);
        // 37.625 h: 2257.5 and 451.5 minutes, halves away from zero.
        QTest::newRow("demi-minute") << 37.625 << qint64(2258) << qint64(452);
        // One unit in the last place under it: the exact products lie under the halves.
        QTest::newRow("juste sous la demi-minute") << std::nextafter(37.625, 0.0) << qint64(2257) << qint64(451);
        QTest::newRow("juste au-dessus") << std::nextafter(37.625, 100.0) << qint64(2258) << qint64(452);
        QTest::newRow("négatif, demi") << -37.625 << qint64(-2258) << qint64(-452);
        QTest::newRow("négatif, juste sous la demie") << std::nextafter(-37.625, 0.0) << qint64(-2257) << qint64(-451);
        QTest::newRow("pas un nombre") << std::numeric_limits<double>::quiet_NaN() << qint64(0) << qint64(0);
        QTest::newRow("infini") << std::numeric_limits<double>::infinity() << qint64(0) << qint64(0);
    }
    void minutesDesHeuresHebdo()
    {
        QFETCH(double, heures);
        QFETCH(qint64, semaine);
        QFETCH(qint64, jour);
        QCOMPARE(HeuresExactes::minutesHebdo(heures), semaine);
        QCOMPARE(HeuresExactes::minutesJour(heures), jour);
    }

    // Weekly hours in parts of a minute, taken to the millionth of an hour: a typed figure
    // that is not whole minutes is exact, and so is its fifth per working day.
    void partsDesHeuresHebdo_data()
    {
        QTest::addColumn<double>("heures");
        QTest::addColumn<qint64>("millioniemes");  // of an hour
        QTest::newRow("38") << 38.0 << qint64(38000000);
        QTest::newRow("38.125") << 38.125 << qint64(38125000);
        QTest::newRow("38.1") << 38.1 << qint64(38100000);
        QTest::newRow("un tiers, arrondi") << 37.0 + 1.0 / 3.0 << qint64(37333333);
        QTest::newRow("168") << 168.0 << qint64(168000000);
        QTest::newRow("zéro") << 0.0 << qint64(0);
        QTest::newRow("pas un nombre") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    }
    void partsDesHeuresHebdo()
    {
        QFETCH(double, heures);
        QFETCH(qint64, millioniemes);
        // n millionths of an hour are 60 n / 10^6 minutes.
        QCOMPARE(HeuresExactes::partsHebdo(heures) * 1000000, millioniemes * 60 * HeuresExactes::partsParMinute);
        QCOMPARE(HeuresExactes::partsHebdo(heures) % 5, qint64(0));
    }

    // Tenths and whole hours over every minute from -20 h to 20 h and divisors 1 to 10,
    // against long division with the remainder compared to half the divisor.
    void balayage()
    {
        for (qint64 parts = 1; parts <= 10; ++parts)
            for (qint64 m = -1200 * parts; m <= 1200 * parts; ++m) {
                const qint64 a = m < 0 ? -m : m;
                const qint64 d = 6 * parts;
                const qint64 q = a / d + (2 * (a % d) >= d ? 1 : 0);
                QCOMPARE(HeuresExactes::dixiemes(m, parts), m < 0 ? -q : q);
                QCOMPARE(HeuresExactes::uneDecimale(m, parts), test::dixiemesAttendus(m, parts));
            }
        for (qint64 m = -3000; m <= 3000; ++m) {
            const qint64 a = m < 0 ? -m : m;
            const qint64 h = a / 60 + (a % 60 >= 30 ? 1 : 0);
            QCOMPARE(HeuresExactes::heuresEntieres(m), m < 0 ? -h : h);
        }
    }
};

QTEST_APPLESS_MAIN(TestHeuresExactes)
#include "tst_heures_exactes.moc"
