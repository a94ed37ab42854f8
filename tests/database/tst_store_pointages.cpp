/*
 * Checks how the database helper reads and writes clockings (pointages), absences, public holidays
 * and daily cattle counts, on a new temporary store per test slot. Clockings are inserted raw by
 * `pointer`, so any time text, zone or deleted flag can be stored; absences and the rest go
 * through the helper. Clockings are read back per day, per worker and period, grouped by worker
 * and day, and by a long read that passes days or single clockings to a reader object. Several
 * slots compare the grouped read with ReglesPointage::grouperParJour applied to the single-worker
 * read. main sets TZ to Europe/Brussels before anything runs, because local days and the
 * clock-change cases depend on it.
 */
#include "database/database_helper.h"
#include "models/record_exception.h"
#include "services/regles_pointage.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/ids.h"
#include "support/tables_lues.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <ctime>
#include <functional>

#include <memory>
#include <optional>

namespace {

using test::ids;

// Every helper call in these slots goes through the process-wide instance.
DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

// Inserts one clocking marked synced with an empty update stamp, so the time is stored exactly as
// given. By default it is an arrival of worker "w", not deleted. The deleted flag is bound as 0 or
// 1.
void pointer(const QString &id, const QString &horodatage, bool supprime = false,
             const QString &travailleur = QStringLiteral("w"), TypePointage type = TypePointage::arrivee)
{
    test::executer(QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, updated_at) "
                            "VALUES (?, ?, ?, ?, 1, ?, '')"),
             {id, travailleur, type.versBd(), horodatage, qlonglong(supprime ? 1 : 0)});
}

// An absence of worker "w" of the congé type, approved unless another status is given.
Absence absence(const QString &id, const QString &debut, const QString &fin,
                const QString &statut = QStringLiteral("approuve"))
{
    return Absence(id, QStringLiteral("w"), TypeAbsence::conge, debut, fin, QStringLiteral("ancien"),
                   {.statut = statut});
}

} // namespace

class TestStorePointages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void periodBounds_data();
    void periodBounds();
    void periodeParTravailleurEtJour_data();
    void periodeParTravailleurEtJour();
    void jourRejointMalgreUneZone_data();
    void jourRejointMalgreUneZone();
    void lectureLongueMauvaiseLigne_data();
    void lectureLongueMauvaiseLigne();
    void dayKeyIgnoresTime();
    void supprimerDernierPointage();
    void updateHorodatageUnsyncs();
    void insertConflicts();
    void absencesPourDate_data();
    void absencesPourDate();
    void absencesParPeriodeOverlaps();
    void approbationSetsStatus();
    void joursFeriesOrderAndStamp();
    void bovinsUpsert();

private:
    std::optional<test::MagasinTemporaire> m_magasin;
};

void TestStorePointages::init()
{
    QVERIFY(m_magasin.emplace().isValid());
}

void TestStorePointages::cleanup()
{
    m_magasin.reset();
}

void TestStorePointages::periodBounds_data()
{
    // Each data row gives the first and last day, a stored time, whether that row is deleted, and
    // whether the period read must return it.
    QTest::addColumn<QDate>("debut");
    QTest::addColumn<QDate>("fin");
    QTest::addColumn<QString>("horodatage");
    QTest::addColumn<bool>("supprime");
    QTest::addColumn<bool>("dedans");

    const QDate d1(2025, 3, 1), d7(2025, 3, 7);
    // The period covers whole days: from midnight on the first day to the last microsecond of the
    // last day. Times on the day before, or at midnight on the day after, stay out, and a deleted
    // row never shows.
    QTest::newRow("premier jour minuit") << d1 << d7 << "2025-03-01T00:00:00.000" << false << true;
    QTest::newRow("veille") << d1 << d7 << "2025-02-28T23:59:59.999999" << false << false;
    QTest::newRow("dernière demi-seconde") << d1 << d7 << "2025-03-07T23:59:59.500" << false << true;
    QTest::newRow("dernière milliseconde") << d1 << d7 << "2025-03-07T23:59:59.999" << false << true;
    QTest::newRow("dernière microseconde") << d1 << d7 << "2025-03-07T23:59:59.999999" << false << true;
    QTest::newRow("lendemain minuit") << d1 << d7 << "2025-03-08T00:00:00.000" << false << false;
    QTest::newRow("supprimé") << d1 << d7 << "2025-03-03T10:00:00.000" << true << false;
    QTest::newRow("fin de février") << QDate(2025, 2, 28) << QDate(2025, 2, 28) << "2025-02-28T23:59:59.999999"
                                    << false << true;
    QTest::newRow("1er mars après février") << QDate(2025, 2, 28) << QDate(2025, 2, 28) << "2025-03-01T00:00:00.000"
                                            << false << false;
    QTest::newRow("fin d'année") << QDate(2024, 12, 31) << QDate(2024, 12, 31) << "2024-12-31T23:59:59.999" << false
                                 << true;
    // A row late in the evening of 30 March 2025 still falls within that single day.
    QTest::newRow("changement d'heure") << QDate(2025, 3, 30) << QDate(2025, 3, 30) << "2025-03-30T23:30:00.000"
                                        << false << true;
}

void TestStorePointages::periodBounds()
{
    QFETCH(QDate, debut);
    QFETCH(QDate, fin);
    QFETCH(QString, horodatage);
    QFETCH(bool, supprime);
    QFETCH(bool, dedans);
    // The same time is also stored for another worker; it must not leak into the read for "w".
    pointer(QStringLiteral("p"), horodatage, supprime);
    pointer(QStringLiteral("autre"), horodatage, false, QStringLiteral("autre-travailleur"));
    // The bounds are passed as noon on the first day and 00:30 on the last day. The rows above
    // only come out right if the read uses the dates alone and drops the times of day.
    const auto trouves = test::await(db().getPointagesTravailleurParPeriode(
        QStringLiteral("w"), DateHeure::local(debut.year(), debut.month(), debut.day(), 12),
        DateHeure::local(fin.year(), fin.month(), fin.day(), 0, 30)));
    QCOMPARE(ids(trouves), dedans ? QStringList{QStringLiteral("p")} : QStringList{});
    // The same bounds for every worker at once, and for a list of workers.
    const DateHeure premier = DateHeure::local(debut.year(), debut.month(), debut.day(), 12);
    const DateHeure dernier = DateHeure::local(fin.year(), fin.month(), fin.day(), 0, 30);
    // The read of all workers and the read of a list must agree with the single-worker read for
    // "w". Workers not in the list never appear.
    const PointagesParTravailleur tous = test::await(db().getPointagesParPeriode(premier, dernier));
    const PointagesParTravailleur liste = test::await(db().getPointagesParPeriode(premier, dernier, QStringList{"w"}));
    QCOMPARE(tous.contains(QStringLiteral("w")), dedans);
    QCOMPARE(liste.contains(QStringLiteral("w")), dedans);
    QVERIFY(!liste.contains(QStringLiteral("autre-travailleur")));
    // The other worker appears in the read of all workers exactly when the date of its time lies
    // between the two bound dates.
    QCOMPARE(tous.contains(QStringLiteral("autre-travailleur")), premier.date() <= DateHeure::parseOuEchec(horodatage).date()
                                                                    && DateHeure::parseOuEchec(horodatage).date() <= fin);
}

// The set read of a period gives, worker by worker and day by day, what the read of each
// worker gives once grouped by day; a list of workers reads the same whether it is a few of
// the staff (read worker by worker) or most of it (read in time order), and on a file without
// the (worker, time) index (one of a newer build keeps only its own).
void TestStorePointages::periodeParTravailleurEtJour_data()
{
    // First column: drop the (worker, time) index before reading. Second column: how many extra
    // workers to add so that the listed ones are only a small part of the staff.
    QTest::addColumn<bool>("sansIndexTravailleurTemps");
    QTest::addColumn<int>("autresTravailleurs");
    QTest::newRow("la plupart du personnel") << false << 0;
    QTest::newRow("une petite part du personnel") << false << 20;
    QTest::newRow("petite part, sans l'index par travailleur et heure") << true << 20;
}

void TestStorePointages::periodeParTravailleurEtJour()
{
    QFETCH(bool, sansIndexTravailleurTemps);
    QFETCH(int, autresTravailleurs);
    // Drops the (worker, time) index, so the read has to cope with a file where that index is
    // missing.
    if (sansIndexTravailleurTemps)
        test::executer(QStringLiteral("DROP INDEX idx_pointages_travailleur_horodatage"));
    // The extra workers refer to group 'g', so the group row is inserted first.
    if (autresTravailleurs > 0)
        test::executer(QStringLiteral("INSERT INTO groupes_fonction (id, nom, couleur, ordre, supprime, updated_at) "
                                      "VALUES ('g', 'Groupe', 'FF2196F3', 0, 0, '')"));
    for (int i = 0; i < autresTravailleurs; ++i)
        test::executer(QStringLiteral("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id) "
                                      "VALUES ('t%1', 'Nom', 'Prénom', 'g')")
                           .arg(i));
    const QStringList horodatages{
        "2025-03-03T07:00:00.000", "2025-03-03T12:00:00.000", "2025-03-03T12:30:00.250",
        "2025-03-03T23:59:59.999999", "2025-03-04T00:00:00.000", "2025-03-06T16:00:00.000",
        "2025-03-09T23:00:00.000", "2025-03-10T00:00:00.000", "2025-02-28T23:59:59.999",
    };
    // n shifts the pattern per worker. Each worker skips a different third of the times where (i +
    // n) % 3 == 2, and the type cycles with (i + n) % 6. Traced for w (n = 0): it keeps indexes 0,
    // 1, 3, 4, 6 and 7. Index 5 is stored deleted for every worker that keeps it.
    int n = 0;
    for (const char *travailleur : {"w", "v", "u"}) {
        for (int i = 0; i < horodatages.size(); ++i) {
            if ((i + n) % 3 == 2)
                continue;
            const TypePointage type = TypePointage::valeurs().at((i + n) % 6);
            pointer(QStringLiteral("%1-%2").arg(QLatin1String(travailleur)).arg(i), horodatages.at(i), i == 5,
                    QLatin1String(travailleur), type);
        }
        ++n;
    }
    // A time with its zone falls on its local day: 23:30 UTC on the 5th is the 6th in Brussels.
    pointer(QStringLiteral("z"), QStringLiteral("2025-03-05T23:30:00.000Z"), false, QStringLiteral("w"),
            TypePointage::finJournee);
    // Equal times keep the order of the rows.
    pointer(QStringLiteral("w-egal-1"), QStringLiteral("2025-03-07T08:00:00.000"), false, QStringLiteral("w"),
            TypePointage::arrivee);
    pointer(QStringLiteral("w-egal-2"), QStringLiteral("2025-03-07T08:00:00.000"), false, QStringLiteral("w"),
            TypePointage::absent);

    // Only the dates count: 3 to 9 March. The 10 March and 28 February rows fall outside.
    const DateHeure debut = DateHeure::local(2025, 3, 3, 9);
    const DateHeure fin = DateHeure::local(2025, 3, 9, 1);
    const PointagesParTravailleur tous = test::await(db().getPointagesParPeriode(debut, fin));
    QCOMPARE(tous.size(), 3);
    for (const QString &t : {QStringLiteral("w"), QStringLiteral("v"), QStringLiteral("u")}) {
        QList<JourDePointages> attendus;
        // Expected days for each worker: the single-worker read grouped by grouperParJour, reduced
        // to type and time.
        for (const auto &jour : ReglesPointage::grouperParJour(
                 test::await(db().getPointagesTravailleurParPeriode(t, debut, fin)))) {
            JourDePointages j{QDate::fromString(jour.jour, Qt::ISODate), {}};
            for (const Pointage &p : jour.pointages)
                j.pointages.append(PointageLu{p.type(), p.horodatage()});
            attendus.append(j);
        }
        QVERIFY(!attendus.isEmpty());
        QCOMPARE(tous.value(t), attendus);
    }
    const QList<JourDePointages> w = tous.value(QStringLiteral("w"));
    // w's days are 3, 4, 6, 7 and 9 March; the 16:00 row of the 6th is deleted. at(2) is therefore
    // the 6th, which only holds the row stored as 23:30 UTC on the 5th.
    QCOMPARE(w.at(2).jour, QDate(2025, 3, 6));
    QCOMPARE(w.at(2).pointages.first().horodatage, DateHeure::utc(2025, 3, 5, 23, 30));
    // The two rows at 08:00 on the 7th come back in insert order, so the absence comes last.
    QCOMPARE(w.at(3).pointages.last().type, TypePointage(TypePointage::absent));

    const PointagesParTravailleur liste =
        test::await(db().getPointagesParPeriode(debut, fin, QStringList{"u", "w", "personne"}));
    // "personne" has no rows, so only u and w are keys. An empty list returns an empty map, not
    // every worker.
    QCOMPARE(liste.keys().size(), 2);
    QCOMPARE(liste.value(QStringLiteral("u")), tous.value(QStringLiteral("u")));
    QCOMPARE(liste.value(QStringLiteral("w")), tous.value(QStringLiteral("w")));
    QVERIFY(test::await(db().getPointagesParPeriode(debut, fin, QStringList{})).isEmpty());

    // A row that no clocking can be made of fails the read, as the read of one worker does.
    pointer(QStringLiteral("mauvais"), QStringLiteral("2025-03-04T10:00"), false, QStringLiteral("v"));
    // A type the read cannot turn into a clocking makes the whole grouped read throw
    // RecordArgumentException.
    test::executer(QStringLiteral("UPDATE pointages SET type = 'pause' WHERE id = 'mauvais'"));
    QVERIFY_THROWS_EXCEPTION(RecordArgumentException, test::await(db().getPointagesParPeriode(debut, fin)));
}

// A time with a zone that puts it on another local day than its text says: each day is one
// entry, in day order, whatever the rows' order, for the day lists and the long read alike.
void TestStorePointages::jourRejointMalgreUneZone_data()
{
    // Each entry pairs a type with a stored time, "type@time"; the rows are inserted in this
    // order.
    QTest::addColumn<QStringList>("lignes");   // "type@horodatage", by their text's order
    QTest::addColumn<QStringList>("attendus"); // "yyyy-MM-dd:type,type"
    QTest::addColumn<int>("minutes12");        // worked on 12 March; -1: not looked at
    // 09:00 at +11:00 is 23:00 the evening before in Brussels.
    QTest::newRow("la veille au milieu du jour")
        << QStringList{"arrivee@2026-03-12T07:00:00.000", "absent@2026-03-12T09:00:00.000+11:00",
                       "fin_journee@2026-03-12T15:00:00.000"}
        << QStringList{"2026-03-11:absent", "2026-03-12:arrivee,fin_journee"} << 480;
    // 09:00 at +14:00 on the 13th is 20:00 on the 12th.
    QTest::newRow("le jour d'avant, entre deux jours")
        << QStringList{"arrivee@2026-03-12T07:00:00.000", "fin_journee@2026-03-12T15:00:00.000",
                       "arrivee@2026-03-13T07:00:00.000", "absent@2026-03-13T09:00:00.000+14:00",
                       "fin_journee@2026-03-13T15:00:00.000"}
        << QStringList{"2026-03-12:arrivee,fin_journee,absent", "2026-03-13:arrivee,fin_journee"} << -1;
    // 10:00 at +13:00 is 22:00 on the 11th in Brussels. The 11th had no other clocking, so it
    // becomes a day of its own between the 10th and the 12th.
    QTest::newRow("deux jours plus tôt, jour sans autre pointage")
        << QStringList{"arrivee@2026-03-10T07:00:00.000", "arrivee@2026-03-12T07:00:00.000",
                       "absent@2026-03-12T10:00:00.000+13:00", "fin_journee@2026-03-12T15:00:00.000"}
        << QStringList{"2026-03-10:arrivee", "2026-03-11:absent", "2026-03-12:arrivee,fin_journee"} << 480;
    // 23:30 at -02:00 is 02:30 the next morning: later days stay in order.
    QTest::newRow("le lendemain")
        << QStringList{"arrivee@2026-03-12T07:00:00.000", "fin_journee@2026-03-12T15:00:00.000",
                       "absent@2026-03-12T23:30:00.000-02:00", "arrivee@2026-03-13T07:00:00.000"}
        << QStringList{"2026-03-12:arrivee,fin_journee", "2026-03-13:absent,arrivee"} << 480;
}

// The rows are named p0, p1, … in the data's order, with the type parsed back from its stored
// text.
void TestStorePointages::jourRejointMalgreUneZone()
{
    QFETCH(QStringList, lignes);
    QFETCH(QStringList, attendus);
    QFETCH(int, minutes12);
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const QStringList l = lignes.at(i).split(QLatin1Char('@'));
        pointer(QStringLiteral("p%1").arg(i), l.at(1), false, QStringLiteral("w"), TypePointage::depuisBd(l.at(0)));
    }
    // Another worker read beside him.
    pointer(QStringLiteral("v1"), QStringLiteral("2026-03-12T08:00:00.000"), false, QStringLiteral("v"));
    // Turns a day into "yyyy-MM-dd:type,type", the same text form as the expected list.
    const auto texte = [](QDate jour, const auto &pointages) {
        QStringList types;
        for (const PointageLu &p : pointages)
            types << p.type.versBd();
        return jour.toString(Qt::ISODate) + QLatin1Char(':') + types.join(QLatin1Char(','));
    };
    const DateHeure debut = DateHeure::local(2026, 3, 9);
    const DateHeure fin = DateHeure::local(2026, 3, 14);
    const auto enTextes = [&](const QList<JourDePointages> &jours) {
        QStringList t;
        for (const JourDePointages &j : jours)
            t << texte(j.jour, j.pointages);
        return t;
    };
    // The grouped read of every worker, then the read of the list {v, w}, must both give w's days
    // in day order.
    const QList<JourDePointages> tous = test::await(db().getPointagesParPeriode(debut, fin)).value(QStringLiteral("w"));
    QCOMPARE(enTextes(tous), attendus);
    QCOMPARE(enTextes(test::await(db().getPointagesParPeriode(debut, fin, QStringList{"v", "w"})).value(QStringLiteral("w"))),
             attendus);
    // On the 12th, minutes are counted only where the data gives a value. Traced on the first row:
    // 07:00 to 15:00 is 480 minutes; the absence has moved to the 11th and no longer falls in that
    // day.
    for (const JourDePointages &j : tous) {
        if (j.jour == QDate(2026, 3, 12) && minutes12 >= 0)
            QCOMPARE(ReglesPointage::minutesTravailleesDuJour(j.pointages), std::optional<qint64>(minutes12));
    }

    // The long read: the worker met out of day order is given again whole, by day.
    struct Jours final : LecteurJours
    {
        // Place 1 is w's position in the list {"v", "w"}, so only w's days are kept.
        Jours() : LecteurJours(2) {}
        void jour(qsizetype place, QDate jour, std::span<const PointageLu> pointages) override
        {
            if (place == 1)
                lus << texteDe(jour, pointages);
        }
        // When the reader is told to forget a place, what it held for that worker is dropped. A
        // worker that is given again whole, after a row out of day order, therefore does not leave
        // days twice.
        void oublierJours(qsizetype place) override
        {
            if (place == 1)
                lus.clear();
        }
        // A std::function member, because a local class cannot use the enclosing function's lambda
        // directly; the lambda is assigned after construction.
        std::function<QString(QDate, std::span<const PointageLu>)> texteDe;
        QStringList lus;
    };
    auto lecteur = std::make_shared<Jours>();
    lecteur->texteDe = texte;
    test::await(db().parcourirPointagesDesTravailleurs(debut, fin, QStringList{"v", "w"}, lecteur));
    // After any forgetting, the long read has to leave exactly the same day texts as the grouped
    // read.
    QCOMPARE(lecteur->lus, attendus);
}

// A long read of listed workers (SQLite's reading and the rows' working out side by side, in
// batches): the first row no clocking can be made of fails it, whichever side finds it and
// however many batches precede it, while a bad row of a worker not listed is passed over.
void TestStorePointages::lectureLongueMauvaiseLigne_data()
{
    // "id|column|value SQL"; a changed time moves its row: "…Tmidi" last, "…T0x:…" before 10:00.
    QTest::addColumn<QStringList>("corruptions");
    // The exception class is named by "argument", "format" or "type", matching the catch clauses
    // below.
    QTest::addColumn<QString>("attendue");        // the exception's class, empty for none
    QTest::newRow("genre inconnu") << QStringList{"v-9|type|'pause'"} << "argument";
    QTest::newRow("heure illisible") << QStringList{"v-9|horodatage|'2025-03-20Tmidi'"} << "format";
    QTest::newRow("genre qui n'est pas un texte") << QStringList{"v-9|type|X'41'"} << "type";
    // Both bad rows belong to "x", which is not in the list. The read has to pass them over and
    // succeed.
    QTest::newRow("ligne d'un travailleur non demandé") << QStringList{"x-9|type|'pause'", "x-10|horodatage|X'00'"}
                                                        << "";
    // Moving v-10's time to the "…Tmidi" text sends that row to the end, so u-9's bad type at
    // 09:00 is met first and a type error is expected.
    QTest::newRow("la première des deux") << QStringList{"v-10|horodatage|'2025-03-20Tmidi'", "u-9|type|X'41'"}
                                          << "type";
    // "…T0x:…" falls before u-10's 10:00, so v-11's unreadable time is met first and a format
    // error is expected.
    QTest::newRow("la première des deux, l'autre sens")
        << QStringList{"v-11|horodatage|'2025-03-20T0x:00:00.000'", "u-10|type|X'41'"} << "format";
}

void TestStorePointages::lectureLongueMauvaiseLigne()
{
    QFETCH(QStringList, corruptions);
    QFETCH(QString, attendue);
    // 9,000 good rows of "w" first: more than two batches.
    test::executer(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 8999) "
        "INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, updated_at) "
        "SELECT 'w-' || i, 'w', 'arrivee', '2025-03-' || printf('%02d', 1 + i / 500) || 'T' "
        "|| printf('%02d:%02d:%02d.000', (i / 60) % 24, i % 60, i % 7), 1, 0, '' FROM n"));
    // v, u and x each get four good rows, 08:00 to 11:00 on 20 March, named like v-8 … v-11.
    for (const char *t : {"v", "u", "x"}) {
        for (int h = 8; h <= 11; ++h)
            pointer(QStringLiteral("%1-%2").arg(QLatin1String(t)).arg(h), QStringLiteral("2025-03-20T%1:00:00.000").arg(h, 2, 10, QLatin1Char('0')),
                    false, QLatin1String(t));
    }
    // Each entry is split on '|' into id, column and SQL literal. The literal is spliced in as it
    // stands, so X'41' stores a blob rather than text.
    for (const QString &c : corruptions) {
        const QStringList p = c.split(QLatin1Char('|'));
        test::executer(QStringLiteral("UPDATE pointages SET %1 = %2 WHERE id = '%3'").arg(p.at(1), p.at(2), p.at(0)));
    }
    const DateHeure debut = DateHeure::local(2025, 3, 1);
    const DateHeure fin = DateHeure::local(2025, 3, 31);
    const QStringList liste{"w", "v", "u"};
    // Counts every clocking the long read passes on; forgetting is ignored because only the total
    // or the exception is checked.
    struct Compteur final : LecteurPointages
    {
        void pointage(qsizetype, QDate, const PointageLu &) override { ++lus; }
        void oublier(qsizetype) override {}
        int lus = 0;
    };
    const auto lire = [&] {
        auto compteur = std::make_shared<Compteur>();
        test::await(db().parcourirPointagesDesTravailleurs(debut, fin, liste, compteur));
        return compteur->lus;
    };
    const auto lireParJour = [&] {
        int lus = 0;
        for (const auto &jours : test::await(db().getPointagesParPeriode(debut, fin, liste)))
            for (const JourDePointages &j : jours)
                lus += int(j.pointages.size());
        return lus;
    };
    // The long read and the grouped read must throw the same class, or with no exception both give
    // 9008 clockings: 9000 of w plus 4 each of v and u, with x left out.
    for (const auto &lecture : {std::function<int()>(lire), std::function<int()>(lireParJour)}) {
        QString levee;
        // -1 stays only if the read threw, and that case is never compared.
        int lus = -1;
        try {
            lus = lecture();
        } catch (const RecordArgumentException &) {
            levee = QStringLiteral("argument");
        } catch (const RecordFormatException &) {
            levee = QStringLiteral("format");
        } catch (const RecordTypeException &) {
            levee = QStringLiteral("type");
        }
        QCOMPARE(levee, attendue);
        if (attendue.isEmpty())
            QCOMPARE(lus, 9000 + 8);
    }
}

void TestStorePointages::dayKeyIgnoresTime()
{
    pointer(QStringLiteral("b"), QStringLiteral("2025-04-21T16:00:00.000"), false, QStringLiteral("w"),
            TypePointage::finJournee);
    // 'b' is inserted before 'a', yet the day's read gives a, then b, in time order. 'x' is
    // deleted, and 'y' at midnight belongs to the next day.
    pointer(QStringLiteral("a"), QStringLiteral("2025-04-21T00:00:00.000"));
    pointer(QStringLiteral("x"), QStringLiteral("2025-04-21T12:00:00.000"), true);
    pointer(QStringLiteral("y"), QStringLiteral("2025-04-22T00:00:00.000"));
    // The time of day passed, 23:30, is ignored: the whole local day of 21 April is read.
    const auto jour = test::await(db().getPointagesDuJour(QStringLiteral("w"), DateHeure::local(2025, 4, 21, 23, 30)));
    QCOMPARE(ids(jour), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(jour.at(1).type(), TypePointage(TypePointage::finJournee));
    const auto memeJour = test::await(db().getPointagesTravailleurParPeriode(
        QStringLiteral("w"), DateHeure::local(2025, 4, 21, 9), DateHeure::local(2025, 4, 21, 9)));
    QCOMPARE(ids(memeJour), ids(jour));
}

void TestStorePointages::supprimerDernierPointage()
{
    const DateHeure jour = DateHeure::local(2025, 4, 21, 18);
    // An empty day: nothing changes.
    pointer(QStringLiteral("veille"), QStringLiteral("2025-04-20T08:00:00.000"));
    // With no clocking on that day, nothing is marked deleted; the row of the day before is not
    // touched.
    test::await(db().supprimerDernierPointage(QStringLiteral("w"), jour));
    QCOMPARE(test::lignes(QStringLiteral("SELECT * FROM pointages WHERE supprime = 1")).size(), 0);

    pointer(QStringLiteral("arrivee"), QStringLiteral("2025-04-21T08:00:00.000"));
    pointer(QStringLiteral("pause"), QStringLiteral("2025-04-21T12:00:00.000"), false, QStringLiteral("w"),
            TypePointage::debutPause);
    pointer(QStringLiteral("deja"), QStringLiteral("2025-04-21T13:00:00.000"), true);
    // The last clocking of the day that is not yet deleted is the 12:00 pause. 'deja' at 13:00 is
    // already deleted and is passed over.
    test::await(db().supprimerDernierPointage(QStringLiteral("w"), jour));

    auto row = test::lignes(QStringLiteral("SELECT * FROM pointages WHERE id = 'pause'")).first();
    QCOMPARE(row.value(QStringLiteral("supprime")).toInt(), 1);
    // Deletion is soft: the flag is set, synced goes back to 0 and a stamp is written, so the
    // change can be sent on.
    QCOMPARE(row.value(QStringLiteral("synced")).toInt(), 0);
    QVERIFY(!row.value(QStringLiteral("updated_at")).toString().isEmpty());
    QCOMPARE(ids(test::await(db().getPointagesDuJour(QStringLiteral("w"), jour))), QStringList{QStringLiteral("arrivee")});
    row = test::lignes(QStringLiteral("SELECT * FROM pointages WHERE id = 'veille'")).first();
    QCOMPARE(row.value(QStringLiteral("supprime")).toInt(), 0);
}

void TestStorePointages::updateHorodatageUnsyncs()
{
    pointer(QStringLiteral("p"), QStringLiteral("2025-04-21T08:00:00.000"));
    // The last argument is microseconds: 120 gives the stored text ".000120".
    test::await(db().updatePointageHorodatage(QStringLiteral("p"), DateHeure::local(2025, 4, 21, 7, 45, 0, 120)));
    const auto row = test::lignes(QStringLiteral("SELECT * FROM pointages WHERE id = 'p'")).first();
    QCOMPARE(row.value(QStringLiteral("horodatage")).toString(), QStringLiteral("2025-04-21T07:45:00.000120"));
    // Changing the time clears synced.
    QCOMPARE(row.value(QStringLiteral("synced")).toInt(), 0);
    // The moved clocking is the day's only one, so removing the last one empties the day.
    test::await(db().supprimerDernierPointage(QStringLiteral("w"), DateHeure::local(2025, 4, 21)));
    QVERIFY(test::await(db().getPointagesDuJour(QStringLiteral("w"), DateHeure::local(2025, 4, 21))).isEmpty());
}

void TestStorePointages::insertConflicts()
{
    const Pointage p(QStringLiteral("p"), QStringLiteral("w"), TypePointage::arrivee, DateHeure::local(2025, 1, 2, 8));
    test::await(db().insertPointage(p));
    // A second clocking with an existing id is ignored without an error: the day still holds the
    // first one, unchanged.
    test::await(db().insertPointage(Pointage(QStringLiteral("p"), QStringLiteral("w"), TypePointage::absent,
                                             DateHeure::local(2025, 1, 2, 9))));
    const auto jour = test::await(db().getPointagesDuJour(QStringLiteral("w"), DateHeure::local(2025, 1, 2)));
    QCOMPARE(jour.size(), 1);
    QCOMPARE(jour.first(), p);

    test::await(db().insertAbsence(absence(QStringLiteral("a"), QStringLiteral("2025-01-01"), QStringLiteral("2025-01-02"))));
    // Absences are stricter: an existing id throws DatabaseException.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, test::await(db().insertAbsence(absence(
                                                    QStringLiteral("a"), QStringLiteral("2025-02-01"), QStringLiteral("2025-02-02")))));
}

void TestStorePointages::absencesPourDate_data()
{
    QTest::addColumn<QString>("jour");
    QTest::addColumn<QStringList>("attendus");
    // Both ends of the range are included, whatever the status. The deleted absence never shows,
    // and the days just outside give nothing.
    QTest::newRow("premier jour") << "2025-03-01" << QStringList{"approuvee", "attente", "refusee"};
    QTest::newRow("dernier jour") << "2025-03-05" << QStringList{"approuvee", "attente", "refusee"};
    QTest::newRow("lendemain") << "2025-03-06" << QStringList{};
    QTest::newRow("veille") << "2025-02-28" << QStringList{};
}

void TestStorePointages::absencesPourDate()
{
    QFETCH(QString, jour);
    QFETCH(QStringList, attendus);
    const QString debut = QStringLiteral("2025-03-01"), fin = QStringLiteral("2025-03-05");
    test::await(db().insertAbsence(absence(QStringLiteral("approuvee"), debut, fin)));
    test::await(db().insertAbsence(absence(QStringLiteral("attente"), debut, fin, Absence::statutEnAttente())));
    test::await(db().insertAbsence(absence(QStringLiteral("refusee"), debut, fin, Absence::statutRefuse())));
    test::await(db().insertAbsence(absence(QStringLiteral("supprimee"), debut, fin)));
    test::await(db().supprimerAbsence(QStringLiteral("supprimee")));
    QStringList trouves = ids(test::await(db().getAbsencesPourDate(jour)));
    // Sorted, because only the set of ids is compared, not their order.
    trouves.sort();
    QCOMPARE(trouves, attendus);
    // Only the pending absence is returned by the pending read.
    QCOMPARE(ids(test::absencesEnAttente()), QStringList{QStringLiteral("attente")});
}

void TestStorePointages::absencesParPeriodeOverlaps()
{
    test::await(db().insertAbsence(absence(QStringLiteral("englobe"), QStringLiteral("2025-02-01"), QStringLiteral("2025-04-30"))));
    test::await(db().insertAbsence(absence(QStringLiteral("fin"), QStringLiteral("2025-03-31"), QStringLiteral("2025-04-02"))));
    test::await(db().insertAbsence(absence(QStringLiteral("avant"), QStringLiteral("2025-01-15"), QStringLiteral("2025-02-28"))));
    // Overlap with March: 'englobe' covers it and 'fin' starts on the 31st. 'avant' ends on 28
    // February and stays out.
    QCOMPARE(ids(test::await(db().getAbsencesParPeriode(QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31")))),
             (QStringList{QStringLiteral("englobe"), QStringLiteral("fin")}));
    // The worker's full list puts 'fin', the latest start, first.
    QCOMPARE(ids(test::await(db().getAbsencesTravailleurComplet(QStringLiteral("w")))).first(), QStringLiteral("fin"));
}

void TestStorePointages::approbationSetsStatus()
{
    test::await(db().insertAbsence(absence(QStringLiteral("a"), QStringLiteral("2025-01-01"), QStringLiteral("2025-01-02"))));
    // Approval returns true for an existing id and leaves statut as "approuve".
    QVERIFY(test::await(db().approuverAbsence(QStringLiteral("a"))));
    QCOMPARE(test::lignes(QStringLiteral("SELECT statut FROM absences")).first().value(QStringLiteral("statut")).toString(),
             QStringLiteral("approuve"));
}

void TestStorePointages::joursFeriesOrderAndStamp()
{
    // Clears any holidays the new store may already hold, so the counts below are exact.
    test::executer(QStringLiteral("DELETE FROM jours_feries"));
    test::await(db().insertJourFerie(QStringLiteral("2025-04-21"), QStringLiteral("Lundi de Pâques"), false));
    test::await(db().insertJourFerie(QStringLiteral("01-01"), QStringLiteral("Nouvel An"), true));
    const auto rows = test::await(db().getJoursFeries());
    QCOMPARE(rows.size(), 2);
    // "01-01" comes before "2025-04-21": the recurring holiday, stored without a year, is listed
    // first.
    QCOMPARE(rows.at(0).value(QStringLiteral("date")).toString(), QStringLiteral("01-01"));
    QCOMPARE(rows.at(0).value(QStringLiteral("recurrent")).toInt(), 1);
    // A holiday inserted through the helper has an empty update stamp.
    QCOMPARE(rows.at(1).value(QStringLiteral("updated_at")).toString(), QString());
    test::await(db().deleteJourFerie(rows.at(0).value(QStringLiteral("id")).toString()));
    QCOMPARE(test::await(db().getJoursFeries()).size(), 1);
}

void TestStorePointages::bovinsUpsert()
{
    const DateHeure jour = DateHeure::local(2025, 4, 21, 23, 59);
    QVERIFY(!test::await(db().getBovinJour(jour)).has_value());
    test::await(db().setBovinsJournalierAvecIncidents(jour, 120, QStringLiteral("Boiterie")));
    // The same local day at 06:00 updates the row written at 23:59: one row, count 130. A nullopt
    // incident clears the earlier text to NULL.
    test::await(db().setBovinsJournalierAvecIncidents(DateHeure::local(2025, 4, 21, 6), 130, std::nullopt));
    QCOMPARE(test::await(db().getBovinJour(jour)).value_or(QVariantMap()).value(QStringLiteral("nombre")).toInt(), 130);
    auto rows = test::lignes(QStringLiteral("SELECT * FROM bovins_journalier"));
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.first().value(QStringLiteral("incidents")).isNull());

    // A row stored for the day by someone else meanwhile is updated, not collided with.
    test::executer(QStringLiteral("INSERT INTO bovins_journalier (id, date, nombre) VALUES ('x', '2025-04-22', 5)"));
    auto a = db().setBovinsJournalierAvecIncidents(DateHeure::local(2025, 4, 22), 7, QStringLiteral("A"));
    // Both calls are started before either is awaited. Both must update row 'x' rather than add a
    // second row for the day, and the later one's count of 8 is what stays.
    auto b = db().setBovinsJournalierAvecIncidents(DateHeure::local(2025, 4, 22), 8, QStringLiteral("B"));
    test::await(std::move(a));
    test::await(std::move(b));
    rows = test::lignes(QStringLiteral("SELECT * FROM bovins_journalier WHERE date = '2025-04-22'"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(QStringLiteral("id")).toString(), QStringLiteral("x"));
    QCOMPARE(rows.first().value(QStringLiteral("nombre")).toInt(), 8);

    // Only the dates of the bounds count, so both days come back, the later day first.
    const auto periode = test::await(db().getBovinsParPeriode(DateHeure::local(2025, 4, 21, 12), DateHeure::local(2025, 4, 22)));
    QCOMPARE(periode.size(), 2);
    QCOMPARE(periode.first().value(QStringLiteral("date")).toString(), QStringLiteral("2025-04-22"));
}

int main(int argc, char **argv)
{
    // Local days of times with a zone, and the clock-change days, need a zone that has them.
    qputenv("TZ", "Europe/Brussels");
    // Set before tzset and before the application exists, so the C library and Qt both use the
    // Brussels zone.
    tzset();
    QCoreApplication app(argc, argv);
    TestStorePointages test;
    // Lets QTest find the source tree of this file for any test data it looks up.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_store_pointages.moc"
