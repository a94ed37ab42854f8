/*
 * Checks ReglesPointage, the rules that turn a worker's clockings of a day (Pointage: id, worker,
 * kind, time) and an optional Absence into a status text, colour, priority, icon and allowed
 * actions, and into worked and pause durations. Small helpers build the inputs from text lines:
 * jour on 3 March 2025, journee with full dates, lus for the PointageLu form a period read gives,
 * and absence for Absence records. Several tests run the same rule on Pointage and PointageLu
 * lists to show both overloads give one result. main sets the zone so the clock-change days exist.
 */
#include "services/regles_pointage.h"

#include <QCoreApplication>
#include <QTest>

#include <ctime>

using namespace ReglesPointage;
using namespace std::chrono;

Q_DECLARE_METATYPE(std::optional<TypePointage>)

namespace {

// "HH:mm[:ss[.zzzzzz]]" on 3 March 2025 followed by a kind code, e.g. "07:00 arrivee".
QList<Pointage> jour(const QStringList &lignes)
{
    // Ids run p0, p1… in input order, all for worker w1; the kind goes through depuisBd, so lines
    // use stored codes such as arrivee or fin_pause.
    QList<Pointage> resultat;
    int n = 0;
    for (const QString &ligne : lignes) {
        const QStringList parts = ligne.split(QLatin1Char(' '));
        const DateHeure h = DateHeure::parseOuEchec(QStringLiteral("2025-03-03T") + parts.at(0));
        resultat.append(Pointage(QStringLiteral("p%1").arg(n++), QStringLiteral("w1"),
                                 TypePointage::depuisBd(parts.at(1)), h));
    }
    return resultat;
}

// The same clockings as the reads of a period give them.
QList<PointageLu> lus(const QList<Pointage> &pointages)
{
    QList<PointageLu> resultat;
    for (const Pointage &p : pointages)
        resultat.append(PointageLu{p.type(), p.horodatage()});
    return resultat;
}

// "yyyy-MM-ddTHH:mm[:ss] kind" lines.
QList<Pointage> journee(const QStringList &lignes)
{
    // Like jour but each line carries its own date, so clockings can fall on clock-change days or
    // span a week.
    QList<Pointage> resultat;
    int n = 0;
    for (const QString &ligne : lignes) {
        const QStringList parts = ligne.split(QLatin1Char(' '));
        resultat.append(Pointage(QStringLiteral("p%1").arg(n++), QStringLiteral("w1"),
                                 TypePointage::depuisBd(parts.at(1)), DateHeure::parseOuEchec(parts.at(0))));
    }
    return resultat;
}

Absence absence(QString id, TypeAbsence type, QString debut, QString fin, QString statut,
                bool supprime = false, QString travailleur = QStringLiteral("w1"))
{
    // The record's sixth argument is left as nullopt; supprime and statut go in through a
    // designated initializer.
    return Absence(std::move(id), std::move(travailleur), type, std::move(debut), std::move(fin),
                   std::nullopt, {.supprime = supprime, .statut = std::move(statut)});
}

} // namespace

class TestReglesPointage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statutParDernierPointage_data();
    void statutParDernierPointage();
    void absencePrimeSaufRefusee_data();
    void absencePrimeSaufRefusee();
    void absenceGagnanteFixe();
    void typesPermis_data();
    void typesPermis();
    void eligibiliteLot();
    void tempsTravaille_data();
    void tempsTravaille();
    void microsecondesEtMinutes();
    void grouperParJourGardeLOrdre();
    void changementsDHeure_data();
    void changementsDHeure();
    void semainesDesChangements_data();
    void semainesDesChangements();
};

// Columns: roster status, badge text, manual screen label, status colour (checked against two
// functions), card colour, priority and icon. The texts differ by screen: "fin" reads "Journée
// terminée" on the badge, chomage reads "Chômage tech." on the manual screen, and the "fin" card
// colour is not its badge colour.
void TestReglesPointage::statutParDernierPointage_data()
{
    QTest::addColumn<QStringList>("pointages");
    QTest::addColumn<QString>("roster");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("manuel");
    QTest::addColumn<uint>("couleur");
    QTest::addColumn<uint>("couleurCarte");
    QTest::addColumn<int>("priorite");
    QTest::addColumn<int>("icone");

    QTest::newRow("aucun") << QStringList{} << "Non pointé" << "Non pointé" << "Non pointé"
                           << 0xFF9E9E9Eu << 0xFF9E9E9Eu << 0 << int(IconeStatut::cercleVide);
    QTest::newRow("arrivee") << QStringList{"07:00 arrivee"} << "Au travail" << "Au travail"
                             << "Au travail" << 0xFF4CAF50u << 0xFF4CAF50u << 1
                             << int(IconeStatut::cercleCoche);
    QTest::newRow("pause") << QStringList{"07:00 arrivee", "12:00 debut_pause"} << "En pause"
                           << "En pause" << "En pause" << 0xFFFF9800u << 0xFFFF9800u << 2
                           << int(IconeStatut::pauseCercle);
    // Only the last clocking counts: a lone pause end reads "Au travail".
    QTest::newRow("finPause seule") << QStringList{"12:30 fin_pause"} << "Au travail"
                                    << "Au travail" << "Au travail" << 0xFF4CAF50u
                                    << 0xFF4CAF50u << 1 << int(IconeStatut::cercleCoche);
    QTest::newRow("fin") << QStringList{"07:00 arrivee", "16:00 fin_journee"} << "Terminé"
                         << "Journée terminée" << "Terminé" << 0xFFF44336u << 0xFFE57373u << 3
                         << int(IconeStatut::stopCercle);
    QTest::newRow("chomage") << QStringList{"07:00 chomage_technique"} << "Chômage technique"
                             << "Chômage technique" << "Chômage tech." << 0xFF8B0000u
                             << 0xFF8B0000u << 4 << int(IconeStatut::sensInterdit);
    // Absent after an arrival: the later clocking decides, with the same priority as chomage.
    QTest::newRow("absent") << QStringList{"07:00 arrivee", "08:00 absent"} << "Absent"
                            << "Absent" << "Absent" << 0xFF9C27B0u << 0xFF9C27B0u << 4
                            << int(IconeStatut::personneBarree);
}

// No absence is passed, so every status here comes from the clockings alone; couleur is checked
// against both statutCouleur and couleurBadge, and priorite against prioriteStatut and
// prioriteStatutPM.
void TestReglesPointage::statutParDernierPointage()
{
    QFETCH(QStringList, pointages);
    const auto p = jour(pointages);
    const auto dernier = dernierType(p);
    QTEST(statutEffectif(std::nullopt, dernier), "roster");
    QTEST(statutBadge(std::nullopt, dernier), "badge");
    QTEST(statutLabel(p), "manuel");
    QTEST(uint(statutCouleur(p)), "couleur");
    QTEST(uint(couleurBadge(std::nullopt, dernier)), "couleur");
    QTEST(uint(couleurStatut(std::nullopt, dernier)), "couleurCarte");
    QTEST(prioriteStatut(std::nullopt, dernier), "priorite");
    QTEST(prioriteStatutPM(p), "priorite");
    QTEST(int(statutIcone(p)), "icone");
}

void TestReglesPointage::absencePrimeSaufRefusee_data()
{
    QTest::addColumn<QString>("statut");
    QTest::addColumn<bool>("supprime");
    QTest::addColumn<QString>("debut");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<bool>("couvre");

    // The day tested is 3 March 2025; both ends of an absence are inclusive, so ending on the 3rd
    // or lasting that day alone covers it, while ending on the 2nd or starting on the 4th does
    // not. A pending absence counts; refused or deleted ones do not.
    QTest::newRow("approuvee") << "approuve" << false << "2025-03-01" << "2025-03-03" << true;
    QTest::newRow("en attente") << "en_attente" << false << "2025-03-03" << "2025-03-03" << true;
    QTest::newRow("refusee") << "refuse" << false << "2025-03-01" << "2025-03-05" << false;
    QTest::newRow("supprimee") << "approuve" << true << "2025-03-01" << "2025-03-05" << false;
    QTest::newRow("finie la veille") << "approuve" << false << "2025-03-01" << "2025-03-02" << false;
    QTest::newRow("commence demain") << "approuve" << false << "2025-03-04" << "2025-03-09" << false;
}

void TestReglesPointage::absencePrimeSaufRefusee()
{
    QFETCH(QString, statut);
    QFETCH(bool, supprime);
    QFETCH(QString, debut);
    QFETCH(QString, fin);
    QFETCH(bool, couvre);
    const QString jourTest = QStringLiteral("2025-03-03");
    const QList<Absence> liste{absence("a1", TypeAbsence::conge, debut, fin, statut, supprime)};
    const auto trouvee = absenceDuJour(liste, QStringLiteral("w1"), jourTest);
    QCOMPARE(trouvee.has_value(), couvre);
    QCOMPARE(absencesParTravailleur(liste, jourTest).contains(QStringLiteral("w1")), couvre);

    const auto p = jour({"07:00 arrivee"});
    // Even when handed in directly, a refused absence does not hide the buttons.
    const std::optional<Absence> donnee = liste.first();
    // Active here depends only on status and deletion, not dates: when the absence is passed in
    // directly, rows "finie la veille" and "commence demain" still show Congé, priority 4 and
    // hidden buttons.
    const bool active = statut != Absence::statutRefuse() && !supprime;
    QCOMPARE(statutEffectif(donnee, dernierType(p)),
             active ? QStringLiteral("Congé") : QStringLiteral("Au travail"));
    QCOMPARE(prioriteStatut(donnee, dernierType(p)), active ? 4 : 1);
    QCOMPARE(boutonsVisibles(donnee), !active);
    QCOMPARE(statutBadge(donnee, dernierType(p)),
             active ? QStringLiteral("Congé") : QStringLiteral("Au travail"));
    QCOMPARE(uint(couleurBadge(donnee, dernierType(p))), active ? 0xFF1E88E5u : 0xFF4CAF50u);
    // The manual screen never looks at absences.
    QCOMPARE(statutLabel(p), QStringLiteral("Au travail"));
}

// Among w1's absences covering 3 March, z, b and a, with y out because it is refused, b must win
// in each of the three orders; w2's c is indexed apart, and b's sanssolde kind gives "Sans solde"
// with no clocking at all.
void TestReglesPointage::absenceGagnanteFixe()
{
    const QString j = QStringLiteral("2025-03-03");
    const Absence tot = absence("z", TypeAbsence::maladie, "2025-03-01", "2025-03-10", "approuve");
    const Absence tardB = absence("b", TypeAbsence::sanssolde, "2025-03-02", "2025-03-03", "en_attente");
    const Absence tardA = absence("a", TypeAbsence::autre, "2025-03-02", "2025-03-04", "approuve");
    const Absence refusee = absence("y", TypeAbsence::conge, "2025-03-03", "2025-03-03", "refuse");
    const Absence autre = absence("c", TypeAbsence::conge, "2025-03-03", "2025-03-03", "approuve",
                                  false, QStringLiteral("w2"));
    const QList<QList<Absence>> ordres{{tot, tardB, tardA, refusee, autre},
                                       {autre, refusee, tardA, tardB, tot},
                                       {tardB, autre, tot, refusee, tardA}};
    for (const auto &liste : ordres) {
        QCOMPARE(absenceDuJour(liste, QStringLiteral("w1"), j)->id(), QStringLiteral("b"));
        const auto index = absencesParTravailleur(liste, j);
        QCOMPARE(index.find(QStringLiteral("w1"))->id(), QStringLiteral("b"));
        QCOMPARE(index.find(QStringLiteral("w2"))->id(), QStringLiteral("c"));
        QCOMPARE(statutEffectif(*index.find(QStringLiteral("w1")), std::nullopt),
                 QStringLiteral("Sans solde"));
    }
}

// feuille lists the buttons enabled on the sheet after the given clockings, lot the kinds a batch
// may apply. They differ only before any clocking, where the sheet also offers chomage and absent;
// after fin_journee, chomage or absent nothing is allowed.
void TestReglesPointage::typesPermis_data()
{
    QTest::addColumn<QStringList>("pointages");
    QTest::addColumn<QList<int>>("feuille");
    QTest::addColumn<QList<int>>("lot");
    using T = TypePointage;
    QTest::newRow("aucun") << QStringList{} << QList<int>{T::arrivee, T::chomageTechnique, T::absent}
                           << QList<int>{T::arrivee};
    QTest::newRow("arrivee") << QStringList{"07:00 arrivee"} << QList<int>{T::debutPause, T::finJournee}
                             << QList<int>{T::debutPause, T::finJournee};
    QTest::newRow("debutPause") << QStringList{"07:00 arrivee", "12:00 debut_pause"}
                                << QList<int>{T::finPause} << QList<int>{T::finPause};
    QTest::newRow("finPause") << QStringList{"07:00 arrivee", "12:00 debut_pause", "12:30 fin_pause"}
                              << QList<int>{T::debutPause, T::finJournee}
                              << QList<int>{T::debutPause, T::finJournee};
    QTest::newRow("finJournee") << QStringList{"07:00 arrivee", "16:00 fin_journee"} << QList<int>{}
                                << QList<int>{};
    QTest::newRow("chomage") << QStringList{"07:00 chomage_technique"} << QList<int>{} << QList<int>{};
    QTest::newRow("absent") << QStringList{"07:00 absent"} << QList<int>{} << QList<int>{};
}

void TestReglesPointage::typesPermis()
{
    QFETCH(QStringList, pointages);
    QFETCH(QList<int>, feuille);
    QFETCH(QList<int>, lot);
    const auto p = jour(pointages);
    const auto etat = getEtatBoutons(p);
    // Six entries, and each kind of valeurs() is checked against both row lists through its int
    // value.
    QCOMPARE(etat.size(), 6);
    for (const TypePointage type : TypePointage::valeurs()) {
        QVERIFY2(etat.value(type) == feuille.contains(int(type)), qPrintable(type.versBd()));
        QVERIFY2(peutAppliquer(type, p) == lot.contains(int(type)), qPrintable(type.versBd()));
    }
}

void TestReglesPointage::eligibiliteLot()
{
    // An empty day is eligible; a day whose last kind is absent or chomage is not.
    QVERIFY(estEligibleLot({}));
    QVERIFY(estEligibleLot(jour({"07:00 arrivee", "16:00 fin_journee"})));
    QVERIFY(!estEligibleLot(jour({"07:00 absent"})));
    QVERIFY(!estEligibleLot(jour({"07:00 chomage_technique"})));
    // Only the last kind decides.
    QVERIFY(estEligibleLot(jour({"07:00 absent", "08:00 arrivee"})));
}

void TestReglesPointage::tempsTravaille_data()
{
    QTest::addColumn<QStringList>("pointages");
    QTest::addColumn<bool>("complet");
    QTest::addColumn<qint64>("secondes");
    QTest::addColumn<qint64>("pauseSecondes");
    QTest::addColumn<double>("heures");

    // 07:00 to 16:00 is 9 h, less the 30 min pause: 30600 s, 8.5 h.
    QTest::newRow("pause appariee") << QStringList{"07:00 arrivee", "12:00 debut_pause",
                                                   "12:30 fin_pause", "16:00 fin_journee"}
                                    << true << qint64(8 * 3600 + 1800) << qint64(1800) << 8.5;
    // 59 s of work give 0.0 hours: hours come from whole minutes.
    QTest::newRow("moins d'une minute") << QStringList{"07:00 arrivee", "07:00:59 fin_journee"}
                                        << true << qint64(59) << qint64(0) << 0.0;
    // No fin_journee: no total, and tempsTravailleExact gives 0, but the paired pause still counts
    // 20 min.
    QTest::newRow("sans fin") << QStringList{"07:00 arrivee", "12:00 debut_pause", "12:20 fin_pause"}
                              << false << qint64(0) << qint64(1200) << 0.0;
    // The end precedes the arrival: the result stays negative, -3600 s, -1.0 h.
    QTest::newRow("fin avant arrivee") << QStringList{"06:00 fin_journee", "07:00 arrivee"}
                                       << true << qint64(-3600) << qint64(0) << -1.0;
    // An unpaired pause start is ignored.
    QTest::newRow("pause sans fin") << QStringList{"07:00 arrivee", "12:00 debut_pause",
                                                   "16:00 fin_journee"}
                                    << true << qint64(9 * 3600) << qint64(0) << 9.0;
    // A pause runs from the first start to the end: 10:00 to 12:30 is 9000 s, so 9 h less 2.5 h
    // gives 6.5 h.
    QTest::newRow("deux debuts une fin") << QStringList{"07:00 arrivee", "10:00 debut_pause",
                                                        "12:00 debut_pause", "12:30 fin_pause",
                                                        "16:00 fin_journee"}
                                         << true << qint64(6 * 3600 + 1800) << qint64(9000) << 6.5;
    // A pause end with no start before it is ignored.
    QTest::newRow("fin de pause seule") << QStringList{"06:00 fin_pause", "07:00 arrivee",
                                                       "16:00 fin_journee"}
                                        << true << qint64(9 * 3600) << qint64(0) << 9.0;
    // The first arrival and the first end count: 07:00 to 15:00.
    QTest::newRow("premiere arrivee et premiere fin")
        << QStringList{"07:00 arrivee", "08:00 arrivee", "15:00 fin_journee", "16:00 fin_journee"}
        << true << qint64(8 * 3600) << qint64(0) << 8.0;
    // A paired pause is subtracted even before the arrival.
    QTest::newRow("pause hors journee") << QStringList{"05:00 debut_pause", "05:30 fin_pause",
                                                       "07:00 arrivee", "16:00 fin_journee"}
                                        << true << qint64(8 * 3600 + 1800) << qint64(1800) << 8.5;
    QTest::newRow("absent seul") << QStringList{"07:00 absent"} << false << qint64(0) << qint64(0)
                                 << 0.0;
    // 07:00 to 08:29:30 is 5370 s; less the 3 h pause gives -5430 s, which is -90.5 min, truncated
    // toward zero to -90 min, -1.5 h.
    QTest::newRow("negatif tronque vers zero")
        << QStringList{"07:00 arrivee", "08:29:30 fin_journee", "09:00 debut_pause", "12:00 fin_pause"}
        << true << qint64(-(90 * 60 + 30)) << qint64(3 * 3600) << -1.5;
}

void TestReglesPointage::tempsTravaille()
{
    QFETCH(QStringList, pointages);
    QFETCH(bool, complet);
    QFETCH(qint64, secondes);
    QFETCH(qint64, pauseSecondes);
    QFETCH(double, heures);
    // Sorted by text, as the store returns them.
    std::sort(pointages.begin(), pointages.end());
    const auto p = jour(pointages);
    QCOMPARE(pausesDuJour(p), Duree(seconds(pauseSecondes)));
    // pauseMinutes is the pause in whole minutes: 1800 s gives 30.
    QCOMPARE(pauseMinutes(p), pauseSecondes / 60);
    const auto exact = tempsTravailleDuJour(p);
    QCOMPARE(exact.has_value(), complet);
    QCOMPARE(tempsTravailleExact(p), Duree(seconds(secondes)));
    QCOMPARE(heuresTravailleesDuJour(p).has_value(), complet);
    if (complet)
        QCOMPARE(*heuresTravailleesDuJour(p), heures);
    // The clockings as a period read gives them: the same results.
    const auto l = lus(p);
    QCOMPARE(pausesDuJour(l), pausesDuJour(p));
    QCOMPARE(tempsTravailleDuJour(l), exact);
    QCOMPARE(tempsTravailleExact(l), tempsTravailleExact(p));
    QCOMPARE(minutesTravailleesDuJour(l), minutesTravailleesDuJour(p));
    QCOMPARE(dernierType(l), dernierType(p));
    QCOMPARE(premier(l, TypePointage::arrivee).has_value(), premier(p, TypePointage::arrivee).has_value());
    QCOMPARE(contientType(l, TypePointage::absent), contientType(p, TypePointage::absent));
}

// Brussels skips 02:00-03:00 on 30 March 2025 and lives it twice on 26 October 2025: worked
// time and pauses are real durations, not differences of wall-clock readings.
void TestReglesPointage::changementsDHeure_data()
{
    QTest::addColumn<QStringList>("pointages");
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("pauseMinutes");

    // On 30 March 2025, 01:30 to 04:00 reads 150 min on the wall clock but lasts 90, since
    // 02:00-03:00 never happens.
    QTest::newRow("mars, nuit") << QStringList{"2025-03-30T01:30 arrivee", "2025-03-30T04:00 fin_journee"}
                                << qint64(90) << qint64(0);
    // 01:30 to 06:00 lasts 210 min; the pause 01:50 to 03:10 lasts 20, not 80, leaving 190.
    QTest::newRow("mars, pause a cheval")
        << QStringList{"2025-03-30T01:30 arrivee", "2025-03-30T01:50 debut_pause", "2025-03-30T03:10 fin_pause",
                       "2025-03-30T06:00 fin_journee"}
        << qint64(3 * 60 + 30 - 20) << qint64(20);
    // The days around each change keep an ordinary 150 min.
    QTest::newRow("mars, la veille") << QStringList{"2025-03-29T01:30 arrivee", "2025-03-29T04:00 fin_journee"}
                                     << qint64(150) << qint64(0);
    // On 26 October 2025, 01:30 to 04:00 lasts 210 min, since 02:00-03:00 passes twice.
    QTest::newRow("octobre, nuit") << QStringList{"2025-10-26T01:30 arrivee", "2025-10-26T04:00 fin_journee"}
                                   << qint64(210) << qint64(0);
    // The pause 01:45 to 03:15 lasts 150 min rather than 90, leaving 60 of the 210.
    QTest::newRow("octobre, pause a cheval")
        << QStringList{"2025-10-26T01:30 arrivee", "2025-10-26T01:45 debut_pause", "2025-10-26T03:15 fin_pause",
                       "2025-10-26T04:00 fin_journee"}
        << qint64(210 - 150) << qint64(150);
    QTest::newRow("octobre, le lendemain") << QStringList{"2025-10-27T01:30 arrivee", "2025-10-27T04:00 fin_journee"}
                                           << qint64(150) << qint64(0);
}

void TestReglesPointage::changementsDHeure()
{
    QFETCH(QStringList, pointages);
    QFETCH(qint64, minutes);
    QFETCH(qint64, pauseMinutes);
    const auto p = journee(pointages);
    // Every row is a complete day, so the optional is dereferenced; the checks repeat on the
    // PointageLu form.
    QCOMPARE(*minutesTravailleesDuJour(p), minutes);
    QCOMPARE(tempsTravailleExact(p), Duree(std::chrono::minutes(minutes)));
    QCOMPARE(ReglesPointage::pauseMinutes(p), pauseMinutes);
    QCOMPARE(*minutesTravailleesDuJour(lus(p)), minutes);
    QCOMPARE(pausesDuJour(lus(p)), Duree(std::chrono::minutes(pauseMinutes)));
}

// The weeks of both changes: every day keeps its own group, on its own calendar day, and the
// week's hours are the sum of its real days.
void TestReglesPointage::semainesDesChangements_data()
{
    QTest::addColumn<QDate>("lundi");
    QTest::addColumn<qint64>("minutesDimanche");
    // Sunday 30 March 01:00-04:00 lasts 2 h, Sunday 26 October 4 h; the six other days give 8 h
    // each, 2880 min.
    QTest::newRow("mars") << QDate(2025, 3, 24) << qint64(120);
    QTest::newRow("octobre") << QDate(2025, 10, 20) << qint64(240);
}

void TestReglesPointage::semainesDesChangements()
{
    QFETCH(QDate, lundi);
    QFETCH(qint64, minutesDimanche);
    QStringList lignes;
    // Seven days from Monday: 07:00-15:00 on each of the first six, 01:00-04:00 on Sunday.
    for (int i = 0; i < 7; ++i) {
        const QString jour = lundi.addDays(i).toString(Qt::ISODate);
        // Sunday: 01:00 to 04:00 on the wall clock.
        lignes << jour + (i == 6 ? QStringLiteral("T01:00 arrivee") : QStringLiteral("T07:00 arrivee"))
               << jour + (i == 6 ? QStringLiteral("T04:00 fin_journee") : QStringLiteral("T15:00 fin_journee"));
    }
    const auto jours = grouperParJour(journee(lignes));
    QCOMPARE(jours.size(), 7);
    qint64 total = 0;
    for (int i = 0; i < 7; ++i) {
        // Each group keeps its calendar day, and i + 1 matches dayOfWeek since Qt counts Monday as
        // 1.
        QCOMPARE(jours.at(i).jour, lundi.addDays(i).toString(Qt::ISODate));
        QCOMPARE(QDate::fromString(jours.at(i).jour, Qt::ISODate).dayOfWeek(), i + 1);
        total += *minutesTravailleesDuJour(jours.at(i).pointages);
    }
    QCOMPARE(total, 6 * 8 * 60 + minutesDimanche);
}

void TestReglesPointage::microsecondesEtMinutes()
{
    // The pause 12:00:00.25 to 12:30:00.5 lasts 1800.25 s; 07:00:00.000001 to 14:35:40.000002 is 7
    // h 35 min 40.000001 s, less the pause 7 h 5 min 39.750001 s, which truncates to 425 minutes.
    const auto p = jour({"07:00:00.000001 arrivee", "12:00:00.250000 debut_pause",
                         "12:30:00.500000 fin_pause", "14:35:40.000002 fin_journee"});
    QCOMPARE(pausesDuJour(p), Duree(seconds(1800) + microseconds(250000)));
    QCOMPARE(*tempsTravailleDuJour(p),
             Duree(hours(7) + minutes(5) + seconds(40) + microseconds(1) - microseconds(250000)));
    QCOMPARE(*minutesTravailleesDuJour(p), qint64(425));
    // Truncation goes toward zero: -59 s gives 0, not -1.
    QCOMPARE(minutesTronquees(-Duree(seconds(59))), qint64(0));
}

void TestReglesPointage::grouperParJourGardeLOrdre()
{
    QList<Pointage> p;
    // Nothing falls on 2 March, so two groups, not three; 23:59:59.999 stays on 3 March, last in
    // its group.
    const QStringList textes{"2025-03-01T07:00:00.000", "2025-03-01T16:00:00.000",
                             "2025-03-03T07:00:00.000", "2025-03-03T23:59:59.999"};
    for (int i = 0; i < textes.size(); ++i)
        p.append(Pointage(QString::number(i), "w1", i % 2 ? TypePointage::finJournee : TypePointage::arrivee,
                          DateHeure::parseOuEchec(textes.at(i))));
    const auto jours = grouperParJour(p);
    QCOMPARE(jours.size(), 2);
    QCOMPARE(jours.at(0).jour, QStringLiteral("2025-03-01"));
    QCOMPARE(jours.at(1).jour, QStringLiteral("2025-03-03"));
    QCOMPARE(jours.at(1).pointages.at(1).id(), QStringLiteral("3"));
}

int main(int argc, char **argv)
{
    // The clock-change days need a zone that has them.
    qputenv("TZ", "Europe/Brussels");
    // tzset makes the C runtime take up the new TZ in this process before QCoreApplication is
    // built.
    tzset();
    QCoreApplication app(argc, argv);
    TestReglesPointage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_regles_pointage.moc"
