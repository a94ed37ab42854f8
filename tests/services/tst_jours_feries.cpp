/*
 * Checks JoursFeries: the holiday name for a date or date-time, the Easter date of a year, and
 * compterJoursConge, which counts every calendar day of a period, weekends included, except
 * holidays. In the rows, Easter Monday, Ascension and Whit Monday are holidays but Easter Sunday
 * and Whit Sunday are not. main sets the zone before anything else runs so the clock-change rows
 * meet real transitions.
 */
#include "services/jours_feries.h"

#include <QCoreApplication>
#include <QTest>

#include <ctime>

class TestJoursFeries : public QObject
{
    Q_OBJECT

private slots:
    void nomFerie_data();
    void nomFerie();
    void soirDuFerie();
    void paques_data();
    void paques();
    void joursDansLAnnee_data();
    void joursDansLAnnee();
    void compterJoursConge_data();
    void compterJoursConge();
};

void TestJoursFeries::nomFerie_data()
{
    QTest::addColumn<QDate>("jour");
    QTest::addColumn<QString>("nom"); // empty: no holiday

    QTest::newRow("nouvel an") << QDate(2031, 1, 1) << QStringLiteral("Nouvel An");
    QTest::newRow("fete du travail") << QDate(2025, 5, 1) << QStringLiteral("Fête du Travail");
    QTest::newRow("fete nationale") << QDate(1999, 7, 21) << QStringLiteral("Fête Nationale");
    QTest::newRow("assomption") << QDate(2024, 8, 15) << QStringLiteral("Assomption");
    QTest::newRow("toussaint") << QDate(2024, 11, 1) << QStringLiteral("Toussaint");
    QTest::newRow("armistice") << QDate(2024, 11, 11) << QStringLiteral("Armistice");
    QTest::newRow("noel") << QDate(2050, 12, 25) << QStringLiteral("Noël");
    QTest::newRow("dimanche de paques") << QDate(2024, 3, 31) << QString();
    QTest::newRow("lundi de paques 2024") << QDate(2024, 4, 1) << QStringLiteral("Lundi de Pâques");
    QTest::newRow("ascension 2024") << QDate(2024, 5, 9) << QStringLiteral("Ascension");
    QTest::newRow("dimanche de pentecote") << QDate(2024, 5, 19) << QString();
    QTest::newRow("lundi de pentecote 2024") << QDate(2024, 5, 20) << QStringLiteral("Lundi de Pentecôte");
    QTest::newRow("lundi de paques 2025") << QDate(2025, 4, 21) << QStringLiteral("Lundi de Pâques");
    // Ascension 2008 fell on 1 May: the name given is Ascension, and the day counts once in
    // joursDansLAnnee.
    QTest::newRow("ascension sur le 1er mai") << QDate(2008, 5, 1) << QStringLiteral("Ascension");
    QTest::newRow("lendemain de noel") << QDate(2024, 12, 26) << QString();
    QTest::newRow("jour ordinaire") << QDate(2024, 6, 12) << QString();
}

void TestJoursFeries::nomFerie()
{
    QFETCH(QDate, jour);
    QFETCH(QString, nom);
    // The QDateTime and QDate overloads must agree on every row.
    const auto trouve = JoursFeries::nomFerie(QDateTime(jour, QTime(0, 0)));
    QCOMPARE(trouve.has_value(), !nom.isEmpty());
    if (trouve)
        QCOMPARE(*trouve, nom);
    QCOMPARE(JoursFeries::nomFerie(jour), trouve);
}

void TestJoursFeries::soirDuFerie()
{
    // Only the calendar day counts, not 24 hours from midnight.
    QCOMPARE(JoursFeries::nomFerie(QDateTime(QDate(2024, 7, 21), QTime(23, 59, 59))),
             std::optional<QString>(QStringLiteral("Fête Nationale")));
    // One second into the next day the holiday is over.
    QCOMPARE(JoursFeries::nomFerie(QDateTime(QDate(2024, 7, 22), QTime(0, 0, 1))), std::nullopt);
}

void TestJoursFeries::paques_data()
{
    QTest::addColumn<int>("annee");
    QTest::addColumn<QDate>("dimanche");

    QTest::newRow("2008") << 2008 << QDate(2008, 3, 23);
    QTest::newRow("2024") << 2024 << QDate(2024, 3, 31);
    QTest::newRow("2025") << 2025 << QDate(2025, 4, 20);
    QTest::newRow("2026") << 2026 << QDate(2026, 4, 5);
    QTest::newRow("2038") << 2038 << QDate(2038, 4, 25);
    QTest::newRow("2285 (earliest possible)") << 2285 << QDate(2285, 3, 22);
}

void TestJoursFeries::paques()
{
    QFETCH(int, annee);
    QFETCH(QDate, dimanche);
    const QDate jour = JoursFeries::paques(annee);
    QCOMPARE(jour, dimanche);
    // Also checks that the result is a Sunday.
    QCOMPARE(jour.dayOfWeek(), int(Qt::Sunday));
}

void TestJoursFeries::joursDansLAnnee_data()
{
    QTest::addColumn<int>("annee");
    QTest::addColumn<int>("feries");

    QTest::newRow("2024: ten days") << 2024 << 10;
    QTest::newRow("2008: Ascension on 1 May, nine days") << 2008 << 9;
}

void TestJoursFeries::joursDansLAnnee()
{
    QFETCH(int, annee);
    QFETCH(int, feries);
    const QDate debut(annee, 1, 1);
    const QDate fin(annee, 12, 31);
    // daysTo plus one counts both ends: 2024 has 366 days, so 356 remain after its 10 holidays;
    // 2008, also a leap year, gives 357.
    const int jours = int(debut.daysTo(fin)) + 1;
    QCOMPARE(JoursFeries::compterJoursConge(QDateTime(debut, QTime(0, 0)), QDateTime(fin, QTime(0, 0))),
             jours - feries);
}

void TestJoursFeries::compterJoursConge_data()
{
    QTest::addColumn<QDateTime>("debut");
    QTest::addColumn<QDateTime>("fin");
    QTest::addColumn<int>("jours");

    const auto t = [](int a, int m, int j, int h = 0, int mi = 0) {
        return QDateTime(QDate(a, m, j), QTime(h, mi));
    };
    // 29 March to 2 April 2024 is 5 days; only Easter Monday on 1 April drops out, while Easter
    // Sunday and the weekend stay: 4.
    QTest::newRow("across Easter, weekend counted") << t(2024, 3, 29) << t(2024, 4, 2) << 4;
    // 24 Dec to 2 Jan is 10 days, less Christmas and New Year: 8.
    QTest::newRow("across a year end") << t(2024, 12, 24) << t(2025, 1, 2) << 8;
    // Brussels goes to summer time in the night of 30 to 31 March 2024.
    QTest::newRow("across the spring clock change") << t(2024, 3, 30) << t(2024, 3, 31) << 2;
    // The spring row counts 2 days though 31 March lasts 23 hours; likewise 27 October 2024 lasts
    // 25 hours, yet 26, 27 and 28 October count as three.
    QTest::newRow("across the autumn clock change") << t(2024, 10, 26, 23) << t(2024, 10, 28, 1) << 3;
    // 40 minutes across midnight touch two calendar days, so 2.
    QTest::newRow("times of day ignored") << t(2024, 6, 3, 23, 30) << t(2024, 6, 4, 0, 10) << 2;
    QTest::newRow("one holiday") << t(2024, 11, 11) << t(2024, 11, 11) << 0;
    QTest::newRow("one Saturday") << t(2024, 6, 8) << t(2024, 6, 8) << 1;
    QTest::newRow("one weekday") << t(2024, 6, 10) << t(2024, 6, 10) << 1;
    // An end before the start yields 0, not a negative count.
    QTest::newRow("reversed period") << t(2024, 6, 10) << t(2024, 6, 9) << 0;
    // 9 to 20 May 2024 is 12 days, less Ascension and Whit Monday; Whit Sunday on 19 May stays:
    // 10.
    QTest::newRow("Ascension to Whit Monday") << t(2024, 5, 9) << t(2024, 5, 20) << 10;
}

void TestJoursFeries::compterJoursConge()
{
    QFETCH(QDateTime, debut);
    QFETCH(QDateTime, fin);
    QFETCH(int, jours);
    QCOMPARE(JoursFeries::compterJoursConge(debut, fin), jours);
}

int main(int argc, char **argv)
{
    // The clock-change rows need a zone that has them.
    qputenv("TZ", "Europe/Brussels");
    // tzset makes the C runtime take up the new TZ in this process before QCoreApplication is
    // built.
    tzset();
    QCoreApplication app(argc, argv);
    TestJoursFeries test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_jours_feries.moc"
