#include "database/database_helper.h"
#include "screens/clocking/historique_travailleur_page.h"
#include "widgets/graphique_barres.h"
#include "services/dev_mode.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/dixiemes_attendus.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <ctime>

using S = HistoriqueTravailleurPageState;

namespace {

DatabaseHelper &db() { return DatabaseHelper::instance(); }

Travailleur travailleur(double heures = 38.0)
{
    return Travailleur(QStringLiteral("w"), QStringLiteral("Dupont"), QStringLiteral("Jean"), QStringLiteral("g"),
                       std::nullopt, std::nullopt, {.heuresHebdo = heures});
}

int g_numero = 0;

void pointer(const QString &code, const QString &iso, const QString &travailleurId = QStringLiteral("w"))
{
    test::await(db().insertPointage(Pointage(QStringLiteral("p%1").arg(++g_numero), travailleurId,
                                             TypePointage::depuisBd(code), DateHeure::parseOuEchec(iso))));
}

// A whole day: arrival, a pause, end of day; `heures` of work.
void journee(const QDate &jour, int heures, int pauseMinutes = 30)
{
    const QString d = jour.toString(Qt::ISODate);
    const QTime debut(7, 0);
    pointer("arrivee", d + "T" + debut.toString("HH:mm:ss"));
    pointer("debut_pause", d + "T12:00:00");
    pointer("fin_pause", d + "T" + QTime(12, 0).addSecs(60 * pauseMinutes).toString("HH:mm:ss"));
    pointer("fin_journee", d + "T" + debut.addSecs(3600 * heures + 60 * pauseMinutes).toString("HH:mm:ss"));
}

PointageLu lu(const QString &code, const QString &iso)
{
    return PointageLu{TypePointage::depuisBd(code), DateHeure::parseOuEchec(iso)};
}

QLabel *valeur(QWidget *page, const QString &carte)
{
    QWidget *c = page->findChild<QWidget *>(carte);
    return c ? c->findChild<QLabel *>("valeur") : nullptr;
}

} // namespace

class TestHistoriqueTravailleurPage : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;
    std::optional<ScreenStack> m_pile;

    HistoriqueTravailleurPage *ouvrir(const Travailleur &t = travailleur())
    {
        auto *page = new HistoriqueTravailleurPage(t);
        m_pile->push(page);
        m_pile->resize(700, 900);
        m_pile->show();
        [[maybe_unused]] const bool fini = QTest::qWaitFor([page] { return !page->state()->chargement(); });
        return page;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        m_pile.emplace();
        // Thursday; the current week began on Monday 16 June 2025.
        DevMode::instance().fixerMaintenant(DateHeure::local(2025, 6, 19, 10, 0));
    }
    void cleanup()
    {
        m_pile.reset();
        DevMode::instance().fixerMaintenant(std::nullopt);
        m_magasin.reset();
    }

    // 40 h in one week and 30 h in another for a 38-hour worker; an unfinished day and an
    // absent day elsewhere add nothing and are not days worked.
    void exempleQuaranteTrente()
    {
        for (int i = 0; i < 5; ++i)
            journee(QDate(2025, 6, 2).addDays(i), 8);
        for (int i = 0; i < 3; ++i)
            journee(QDate(2025, 5, 12).addDays(i), 10);
        pointer("arrivee", "2025-05-26T07:00:00");
        pointer("absent", "2025-06-10T07:00:00");
        HistoriqueTravailleurPage *page = ouvrir();
        S *s = page->state();
        QVERIFY(!s->chargement());
        QCOMPARE(s->barres().size(), 8);
        QCOMPARE(s->barres().at(0).sousLabel, QString("28/04"));
        QCOMPARE(s->barres().at(7).sousLabel, QString("16/06"));
        QCOMPARE(s->barres().at(2).heures, 30.0);
        QCOMPARE(s->barres().at(5).heures, 40.0);
        QCOMPARE(s->barres().at(4).heures, 0.0);
        QCOMPARE(s->barres().at(6).heures, 0.0);
        QCOMPARE(s->joursTravailles(), 8);
        QCOMPARE(valeur(page, "total")->text(), QString("70.0h"));
        QCOMPARE(valeur(page, "moyenne")->text(), QString("35.0h/sem"));
        QCOMPARE(valeur(page, "recup")->text(), QString("-6.0h"));
        QVERIFY(valeur(page, "recup")->styleSheet().contains(QColor::fromRgba(0xFFF44336).name(), Qt::CaseInsensitive));
        QCOMPARE(valeur(page, "jours")->text(), QString("8"));
        QCOMPARE(valeur(page, "objectif")->text(), QString("38.0h/sem"));

        // Over the target: orange; under it: teal.
        const QList<GraphiqueBarres::Barre> &barres = page->graphique()->barres();
        QCOMPARE(barres.size(), 8);
        QCOMPARE(barres.at(5).couleur, QColor::fromRgba(0xFFFF9800));
        QCOMPARE(barres.at(5).valeur, 40.0);
        QCOMPARE(barres.at(2).couleur, QColor::fromRgba(0xFF009688));
        QCOMPARE(barres.at(2).valeur, 30.0);
        QCOMPARE(barres.at(7).libelle, QString("S4"));
        QCOMPARE(barres.at(7).sousLibelle, QString("16/06"));
        // Bars of 18 px, the taller one taller on screen.
        QCOMPARE(page->graphique()->rectBarre(5).width(), 18.0);
        QVERIFY(page->graphique()->rectBarre(5).height() > page->graphique()->rectBarre(2).height());
        // The dashed target line at 38 h across the weeks, and room above the tallest bar.
        QCOMPARE(page->graphique()->objectif(), std::optional<double>(38.0));
        QCOMPARE(page->graphique()->axeMin(), 0.0);
        QCOMPARE(page->graphique()->axeMax(), 40.0 * 1.15);
    }

    void vide()
    {
        HistoriqueTravailleurPage *page = ouvrir();
        QCOMPARE(valeur(page, "total")->text(), QString("0.0h"));
        QCOMPARE(valeur(page, "moyenne")->text(), QString("0.0h/sem"));
        QCOMPARE(valeur(page, "recup")->text(), QString("+0.0h"));
        QVERIFY(valeur(page, "recup")->styleSheet().contains(QColor::fromRgba(0xFF4CAF50).name(), Qt::CaseInsensitive));
        QCOMPARE(valeur(page, "jours")->text(), QString("0"));
        // Target line at 38 h still sets the axis; with no hours nor target at all: 0..1.
        QCOMPARE(page->graphique()->axeMax(), 38.0 * 1.15);
        HistoriqueTravailleurPage *sansObjectif = ouvrir(travailleur(0.0));
        QCOMPARE(sansObjectif->graphique()->axeMin(), 0.0);
        QCOMPARE(sansObjectif->graphique()->axeMax(), 1.0);
    }

    // An end of day before the arrival gives a negative day: the axis goes below zero.
    void joursNegatifs()
    {
        pointer("arrivee", "2025-06-17T15:00:00");
        pointer("fin_journee", "2025-06-17T07:00:00");
        HistoriqueTravailleurPage *page = ouvrir();
        QCOMPARE(page->state()->barres().at(7).heures, -8.0);
        QVERIFY(page->graphique()->axeMin() < -8.0);
        QCOMPARE(valeur(page, "recup")->text(), QString("-8.0h"));
    }

    // 09:00 at +12:00 is 23:00 the evening before in Brussels: the day it falls out of
    // stays one day worked of 8 hours.
    void jourCoupeParUneZone()
    {
        const std::pair<const char *, const char *> lignes[] = {{"arrivee", "2025-06-17T07:00:00.000"},
                                                                {"absent", "2025-06-17T09:00:00.000+12:00"},
                                                                {"fin_journee", "2025-06-17T15:00:00.000"}};
        int n = 0;
        for (const auto &[type, horodatage] : lignes)
            test::executer(QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, "
                                          "updated_at) VALUES (?, 'w', ?, ?, 1, 0, '')"),
                           {QStringLiteral("z%1").arg(++n), QString::fromLatin1(type), QString::fromLatin1(horodatage)});
        HistoriqueTravailleurPage *page = ouvrir();
        S *s = page->state();
        QVERIFY(!s->chargement());
        QCOMPARE(s->joursTravailles(), 1);
        QCOMPARE(s->barres().at(7).heures, 8.0);
        QCOMPARE(valeur(page, "total")->text(), QString("8.0h"));
    }

    // One day's clockings, read as the store gives them, through the weeks' sum.
    void heuresDuJour_data()
    {
        QTest::addColumn<QList<PointageLu>>("pointages");
        QTest::addColumn<double>("heures");
        QTest::addColumn<int>("jours");
        const QString d = "2025-06-17T";
        QTest::newRow("journée avec pause")
            << QList<PointageLu>{lu("arrivee", d + "07:00:00"), lu("debut_pause", d + "12:00:00"),
                                 lu("fin_pause", d + "12:30:00"), lu("fin_journee", d + "15:30:00")}
            << 8.0 << 1;
        QTest::newRow("7 h 59 min 50 s")
            << QList<PointageLu>{lu("arrivee", d + "07:00:00"), lu("fin_journee", d + "14:59:50")} << 479.0 / 60.0
            << 1;
        QTest::newRow("deux débuts de pause, une fin")
            << QList<PointageLu>{lu("arrivee", d + "07:00:00"), lu("debut_pause", d + "10:00:00"),
                                 lu("fin_pause", d + "10:15:00"), lu("debut_pause", d + "12:00:00"),
                                 lu("fin_journee", d + "15:00:00")}
            << 7.75 << 1;
        QTest::newRow("premières arrivée et fin")
            << QList<PointageLu>{lu("arrivee", d + "07:00:00"), lu("arrivee", d + "08:00:00"),
                                 lu("fin_journee", d + "11:00:00"), lu("fin_journee", d + "16:00:00")}
            << 4.0 << 1;
        QTest::newRow("sans fin de journée") << QList<PointageLu>{lu("arrivee", d + "07:00:00")} << 0.0 << 0;
        QTest::newRow("absent") << QList<PointageLu>{lu("absent", d + "07:00:00")} << 0.0 << 0;
        QTest::newRow("sans arrivée") << QList<PointageLu>{lu("fin_journee", d + "15:00:00")} << 0.0 << 0;
    }
    void heuresDuJour()
    {
        QFETCH(QList<PointageLu>, pointages);
        QFETCH(double, heures);
        QFETCH(int, jours);
        const S::Resultat r = S::calculerSemaines(QDate(2025, 6, 19), 38.0, {JourDePointages{QDate(2025, 6, 17), pointages}});
        QVERIFY(std::abs(r.barres.at(7).heures - heures) < 1e-9);
        QCOMPARE(r.joursTravailles, jours);
    }

    void objectifsMensuels_data()
    {
        QTest::addColumn<QDate>("aujourdhui");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("joursOuvres");
        QTest::addColumn<double>("objectif");
        QTest::newRow("mars 2025") << QDate(2025, 3, 10) << "mars" << 21 << 159.6;
        QTest::newRow("octobre 2025") << QDate(2025, 10, 15) << "oct." << 23 << 174.8;
        QTest::newRow("février 2024 (29 jours)") << QDate(2024, 2, 29) << "févr." << 21 << 159.6;
    }
    // The current month keeps its whole target; holidays do not lower it.
    void objectifsMensuels()
    {
        QFETCH(QDate, aujourdhui);
        QFETCH(QString, label);
        QFETCH(int, joursOuvres);
        QFETCH(double, objectif);
        const QDate premier(aujourdhui.year(), aujourdhui.month(), 1);
        QCOMPARE(S::compterJoursOuvres(premier, premier.addMonths(1).addDays(-1)), joursOuvres);
        const S::Resultat r = S::calculerMois(aujourdhui, 38.0, {});
        QCOMPARE(r.barres.size(), 6);
        QCOMPARE(r.barres.last().label, label);
        QVERIFY(std::abs(r.barres.last().objectif - objectif) < 1e-9);
        QCOMPARE(r.moyenne, 0.0);
        QCOMPARE(r.solde, 0.0);
    }

    // Months over the turn of the year, read from the store: the last day of December and
    // the first of January fall in their own months; the balance counts worked months only.
    void mois_anneeSuivante()
    {
        DevMode::instance().fixerMaintenant(DateHeure::local(2026, 2, 10, 9, 0));
        journee(QDate(2025, 12, 31), 8);
        journee(QDate(2026, 1, 2), 6);
        journee(QDate(2025, 8, 29), 8); // before the six months
        HistoriqueTravailleurPage *page = ouvrir();
        QTest::mouseClick(page->boutonMois(), Qt::LeftButton);
        QTRY_VERIFY(!page->state()->chargement() && !page->state()->modeSemaines());
        const QList<S::BarreData> &b = page->state()->barres();
        QStringList labels;
        QStringList annees;
        for (const auto &x : b) {
            labels << x.label;
            annees << x.sousLabel;
        }
        QCOMPARE(labels, (QStringList{"sept.", "oct.", "nov.", "déc.", "janv.", "févr."}));
        QCOMPARE(annees, (QStringList{"2025", "2025", "2025", "2025", "2026", "2026"}));
        QCOMPARE(b.at(3).heures, 8.0);
        QCOMPARE(b.at(4).heures, 6.0);
        QCOMPARE(page->state()->joursTravailles(), 2);
        // December: 23 working days, January 2026: 22.
        QVERIFY(std::abs(page->state()->solde() - ((8.0 - 38.0 / 5 * 23) + (6.0 - 38.0 / 5 * 22))) < 1e-9);
        QCOMPARE(valeur(page, "moyenne")->text(), QString("7.0h/mois"));
        QCOMPARE(valeur(page, "objectif")->text(), QString("38.0h/sem"));
        // No target line in the months mode, but the axis reaches the largest month's target
        // (December's 23 days), far above the few hours worked; month names under the bars.
        QVERIFY(!page->graphique()->objectif());
        QVERIFY(std::abs(page->graphique()->axeMax() - 38.0 / 5 * 23 * 1.15) < 1e-9);
        QCOMPARE(page->graphique()->barres().at(4).libelle, QString("janv."));
        QCOMPARE(page->graphique()->barres().at(4).sousLibelle, QString("2026"));
        QCOMPARE(page->graphique()->rectBarre(4).width(), 28.0);
    }

    // Weeks over the turn of the year and over both clock changes: a week is seven calendar
    // days, so a day just after midnight on a Monday is that Monday's week.
    void semaines_data()
    {
        QTest::addColumn<DateHeure>("maintenant");
        QTest::addColumn<QStringList>("isos"); // arrival, end, ... pairs
        QTest::addColumn<QList<double>>("heures"); // the last three bars
        QTest::addColumn<QString>("premierLundi");
        QTest::addColumn<QString>("dernierLabel");
        QTest::newRow("nouvel an") << DateHeure::local(2026, 1, 7, 12)
                                   << QStringList{"2025-12-28T22:00:00", "2025-12-28T23:30:00", "2026-01-01T07:00:00",
                                                  "2026-01-01T09:00:00", "2026-01-05T00:15:00", "2026-01-05T03:15:00"}
                                   << QList<double>{1.5, 2.0, 3.0} << "17/11" << "S2";
        QTest::newRow("heure d'été") << DateHeure::local(2025, 4, 2, 12)
                                     << QStringList{"2025-03-30T18:00:00", "2025-03-30T23:30:00", "2025-03-31T00:10:00",
                                                    "2025-03-31T06:10:00", "2025-04-02T07:00:00", "2025-04-02T08:00:00"}
                                     << QList<double>{0.0, 5.5, 7.0} << "10/02" << "S6";
        QTest::newRow("heure d'hiver") << DateHeure::local(2025, 10, 27, 1)
                                       << QStringList{"2025-10-26T20:00:00", "2025-10-26T23:45:00", "2025-10-27T00:05:00",
                                                      "2025-10-27T00:50:00", "2025-10-20T07:00:00", "2025-10-20T08:00:00"}
                                       << QList<double>{0.0, 4.75, 0.75} << "08/09" << "S5";
    }
    void semaines()
    {
        QFETCH(DateHeure, maintenant);
        QFETCH(QStringList, isos);
        QFETCH(QList<double>, heures);
        QFETCH(QString, premierLundi);
        QFETCH(QString, dernierLabel);
        DevMode::instance().fixerMaintenant(maintenant);
        for (int i = 0; i + 1 < isos.size(); i += 2) {
            pointer("arrivee", isos[i]);
            pointer("fin_journee", isos[i + 1]);
        }
        HistoriqueTravailleurPage *page = ouvrir();
        const QList<S::BarreData> &b = page->state()->barres();
        QCOMPARE(b.size(), 8);
        QCOMPARE(b.first().sousLabel, premierLundi);
        QCOMPARE(b.last().label, dernierLabel);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(std::abs(b.at(5 + i).heures - heures.at(i)) < 1e-9, qPrintable(QString::number(b.at(5 + i).heures)));
        double total = 0;
        for (double h : heures)
            total += h;
        QVERIFY(std::abs(page->state()->total() - total) < 1e-9);
    }

    void semaineDuMois_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("semaine");
        QTest::newRow("samedi 1er") << QDate(2025, 3, 1) << 1;
        QTest::newRow("dimanche 2") << QDate(2025, 3, 2) << 1;
        QTest::newRow("lundi 3") << QDate(2025, 3, 3) << 2;
        QTest::newRow("lundi 31") << QDate(2025, 3, 31) << 6;
        QTest::newRow("lundi 1er") << QDate(2025, 12, 1) << 1;
        QTest::newRow("dimanche 7") << QDate(2025, 12, 7) << 1;
        QTest::newRow("lundi 8") << QDate(2025, 12, 8) << 2;
        QTest::newRow("lundi 29") << QDate(2025, 12, 29) << 5;
        QTest::newRow("dimanche 1er") << QDate(2026, 2, 1) << 1;
        QTest::newRow("lundi 2") << QDate(2026, 2, 2) << 2;
        QTest::newRow("29 février") << QDate(2024, 2, 29) << 5;
    }
    void semaineDuMois()
    {
        QFETCH(QDate, date);
        QFETCH(int, semaine);
        QCOMPARE(S::semaineDuMois(date), semaine);
    }

    // One day of every length from none to 23h59, in the current week and in the current month
    // (March 2025, 21 working days) of a 38-hour worker: total, mean and balance against the
    // same figures by long division on whole minutes (a month's target: 2280 × 21 / 5 minutes).
    void chiffresBalayage()
    {
        const auto texte = [](qint64 n, qint64 parts) { return test::dixiemesAttendus(n, parts); };
        const QDate jour(2025, 3, 18);
        for (qint64 m = 0; m < 24 * 60; ++m) {
            const DateHeure debut = DateHeure::local(2025, 3, 18);
            const QList<JourDePointages> jours{
                {jour, {PointageLu{TypePointage::arrivee, debut},
                        PointageLu{TypePointage::finJournee, debut.ajouter(std::chrono::minutes(m))}}}};
            const S::Resultat semaines = S::calculerSemaines(jour, 38.0, jours);
            const qint64 soldeSemaine = m > 0 ? m - 2280 : 0;
            QCOMPARE(S::texteTotal(semaines), texte(m, 1) + QStringLiteral("h"));
            QCOMPARE(S::texteMoyenne(semaines, true), texte(m, 1) + QStringLiteral("h/sem"));
            QCOMPARE(S::texteRecup(semaines), (soldeSemaine >= 0 ? QStringLiteral("+") : QString()) + texte(soldeSemaine, 1)
                                                  + QStringLiteral("h"));
            const S::Resultat mois = S::calculerMois(jour, 38.0, jours);
            const qint64 soldeMois = m > 0 ? 5 * m - 2280 * 21 : 0;
            QCOMPARE(S::texteTotal(mois), texte(m, 1) + QStringLiteral("h"));
            QCOMPARE(S::texteRecup(mois), (soldeMois >= 0 ? QStringLiteral("+") : QString()) + texte(soldeMois, 5)
                                              + QStringLiteral("h"));
            QCOMPARE(S::couleurRecup(mois), soldeMois >= 0 ? QRgb(0xFF4CAF50) : QRgb(0xFFF44336));
        }
    }

    // Weekly hours that are not whole minutes (38.125 h is 2287.5 min): one day of every
    // length in the current week and month (March 2025, 21 working days), the balance against
    // long division on the exact target, never on a target rounded to minutes first.
    void objectifFractionnaire_data()
    {
        QTest::addColumn<double>("heures");
        QTest::addColumn<qint64>("milliemes");  // the weekly hours in thousandths of an hour
        QTest::newRow("38.125 h") << 38.125 << qint64(38125);
        QTest::newRow("37.625 h") << 37.625 << qint64(37625);
        QTest::newRow("38.1 h") << 38.1 << qint64(38100);
        QTest::newRow("36.875 h") << 36.875 << qint64(36875);
        QTest::newRow("0.001 h") << 0.001 << qint64(1);
    }
    void objectifFractionnaire()
    {
        QFETCH(double, heures);
        QFETCH(qint64, milliemes);
        const auto recup = [](qint64 n, qint64 parts) {
            return (n >= 0 ? QStringLiteral("+") : QString()) + test::dixiemesAttendus(n, parts) + QStringLiteral("h");
        };
        const QDate jour(2025, 3, 18);
        const DateHeure debut = DateHeure::local(2025, 3, 18);
        for (qint64 m = 1; m < 24 * 60; ++m) {
            const QList<JourDePointages> jours{
                {jour, {PointageLu{TypePointage::arrivee, debut},
                        PointageLu{TypePointage::finJournee, debut.ajouter(std::chrono::minutes(m))}}}};
            // In thousandths of a minute: m minutes less 60 × the weekly thousandths of an hour,
            // or less a fifth of that per working day.
            const qint64 soldeSemaine = 1000 * m - 60 * milliemes;
            const qint64 soldeMois = 1000 * m - 12 * milliemes * 21;
            const S::Resultat semaines = S::calculerSemaines(jour, heures, jours);
            QCOMPARE(S::texteRecup(semaines), recup(soldeSemaine, 1000));
            QCOMPARE(S::couleurRecup(semaines), soldeSemaine >= 0 ? QRgb(0xFF4CAF50) : QRgb(0xFFF44336));
            QCOMPARE(semaines.barres.last().depasse(), soldeSemaine > 0);
            const S::Resultat mois = S::calculerMois(jour, heures, jours);
            QCOMPARE(S::texteRecup(mois), recup(soldeMois, 1000));
            QCOMPARE(mois.barres.last().depasse(), soldeMois > 0);
        }
    }

    // The example read from a real store on the screen: two days of 12 h and 30 min of pauses
    // each against 38.125 h: -13.6h (a target rounded to 2288 minutes would read -13.7h).
    void recupFractionnaireALEcran()
    {
        journee(QDate(2025, 6, 16), 12);
        journee(QDate(2025, 6, 17), 12);
        pointer("arrivee", "2025-06-18T07:00:00");
        pointer("fin_journee", "2025-06-18T07:29:00");
        HistoriqueTravailleurPage *page = ouvrir(travailleur(38.125));
        QVERIFY(!page->state()->chargement());
        QCOMPARE(valeur(page, "recup")->text(), QStringLiteral("-13.6h"));
        QCOMPARE(valeur(page, "objectif")->text(), QStringLiteral("38.125h/sem"));
    }

    void decimales_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("parts");
        QTest::addColumn<QString>("texte");
        QTest::newRow("entier") << qint64(4200) << qint64(1) << "70.0";
        QTest::newRow("moitié exacte") << qint64(2115) << qint64(1) << "35.3";
        QTest::newRow("trois minutes") << qint64(3) << qint64(1) << "0.1";
        QTest::newRow("moins trois minutes") << qint64(-3) << qint64(1) << "-0.1";
        QTest::newRow("479 minutes") << qint64(479) << qint64(1) << "8.0";
        QTest::newRow("négatif") << qint64(-360) << qint64(1) << "-6.0";
        QTest::newRow("sous la moitié") << qint64(2) << qint64(1) << "0.0";
        QTest::newRow("moins deux minutes") << qint64(-2) << qint64(1) << "0.0";
        // A fifth of a minute: 3 minutes less a fifth stays under the half.
        QTest::newRow("cinquièmes sous la moitié") << qint64(14) << qint64(5) << "0.0";
        QTest::newRow("cinquièmes à la moitié") << qint64(15) << qint64(5) << "0.1";
    }
    void decimales()
    {
        QFETCH(qint64, minutes);
        QFETCH(qint64, parts);
        QFETCH(QString, texte);
        QCOMPARE(S::uneDecimale(minutes, parts), texte);
    }

    // "Mois" then "Sem." at once: the screen ends on the weeks, and never shows the months
    // load that was overtaken.
    void basculeRapide()
    {
        journee(QDate(2025, 6, 17), 8);
        HistoriqueTravailleurPage *page = ouvrir();
        S *s = page->state();
        QList<qsizetype> montrees;
        connect(s, &S::changed, this, [&] {
            if (!s->chargement())
                montrees << s->barres().size();
        });
        // Both clicks before any event is handled. The store may answer the months read at once
        // (inside the first click): then its result was rightly shown before the switch. After
        // the second click only the weeks may ever be shown.
        page->boutonMois()->click();
        QVERIFY(!s->modeSemaines());
        const qsizetype avantSemaines = montrees.size();
        page->boutonSemaines()->click();
        QTRY_VERIFY(!s->chargement());
        QTest::qWait(50);
        QVERIFY(s->modeSemaines());
        QCOMPARE(montrees.mid(avantSemaines), (QList<qsizetype>{8}));
        QCOMPARE(s->barres().size(), 8);
        QVERIFY(page->boutonSemaines()->isChecked());
        QVERIFY(!page->boutonMois()->isChecked());
        QVERIFY(page->graphique()->objectif());
        QCOMPARE(page->findChild<QLabel *>("titreGraphique")->text(), QString("Heures par semaine"));
        // The selected segment clicked again stays selected and loads nothing.
        page->boutonSemaines()->click();
        QVERIFY(!s->chargement());
        QVERIFY(page->boutonSemaines()->isChecked());
    }

    // Without a window, on a fake host: the failed read is said once, in the red bar, and
    // the load that follows on a sound store shows its weeks and says nothing.
    void echecDeLectureSansFenetre()
    {
        auto hote = std::make_shared<test::HoteFactice>();
        S s(travailleur(), hote);
        test::executer("ALTER TABLE pointages RENAME TO pointages_cache");
        test::await(s.charger());
        QVERIFY(!s.chargement());
        QCOMPARE(hote->messages.size(), 1);
        QVERIFY(hote->messages.first().texte.startsWith("Erreur de chargement : "));
        QCOMPARE(hote->messages.first().genre, SnackKind::Error);
        QVERIFY(s.barres().isEmpty());

        test::executer("ALTER TABLE pointages_cache RENAME TO pointages");
        test::await(s.charger());
        QCOMPARE(s.barres().size(), 8);
        QCOMPARE(hote->messages.size(), 1);
    }

    void echecDeLecture()
    {
        HistoriqueTravailleurPage *page = ouvrir();
        test::executer("DROP TABLE pointages");
        QSignalSpy messages(page->state(), &S::message);
        test::await(page->state()->charger());
        QVERIFY(!page->state()->chargement());
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.at(0).at(0).toString().startsWith("Erreur de chargement : "));
        QCOMPARE(messages.at(0).at(1).value<QColor>(), QColor::fromRgba(Theme::error));
    }
};

int main(int argc, char **argv)
{
    // Weeks that cross the clock changes need a zone that has them.
    qputenv("TZ", "Europe/Brussels");
    tzset();
    QApplication app(argc, argv);
    Theme::apply(app);
    TestHistoriqueTravailleurPage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_historique_travailleur_page.moc"
