/*
 * Qt Test suite for the clocking dashboard and the state object behind it. Each test seeds a fresh
 * temporary store with workers, clockings, absences and holidays through the helpers below, with
 * "now" pinned through DevMode. It then either loads a DashboardPageState directly with charger,
 * or opens a DashboardPage in a ScreenStack and reads its widgets by object name. init builds the
 * store, pins the clock, logs in an admin and adds two groups. cleanup undoes these in reverse
 * order. The cases cover counters, late arrivals, rate and mean-hour texts, the five-day trend
 * across holidays and time zones, chart scaling, group rights, failed loads and refresh.
 */
#include "database/database_helper.h"
#include "platform/connectivity.h"
#include "screens/clocking/dashboard_page.h"
#include "services/auth_service.h"
#include "services/dev_mode.h"
#include "widgets/graphique_barres.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/dixiemes_attendus.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>

#include <QFontMetricsF>
#include <QTest>
#include <QToolButton>

#include <ctime>
#include <memory>

using State = DashboardPageState;

namespace {

// Both groups are inserted by init. ajouter puts a worker in kGroupe unless given a list, and
// compteRestreint uses kAutreGroupe to hide workers from a restricted account.
const QString kGroupe = QStringLiteral("g-abattoir");
const QString kAutreGroupe = QStringLiteral("g-decoupe");
// A Monday.
const QString kAujourdhui = QStringLiteral("2025-03-17");
// The pinned "now" for every test: 10:00 on the same Monday as kAujourdhui, so clockings that
// pointer writes on its default day fall on the dashboard's today.
const DateHeure kMaintenant = DateHeure::local(2025, 3, 17, 10, 0);

// Shorthand for the shared helper that every seeding function below writes through.
DatabaseHelper &db() { return DatabaseHelper::instance(); }

// The first entry of groupes becomes the worker's main group; value(0, kGroupe) falls back to
// kGroupe for an empty list. The whole list is stored as memberships. Travailleur takes the last
// name before the first name, while this helper takes the first name first, so ajouter("w",
// "Jean", "Dupont") shows as "Jean Dupont".
void ajouter(const QString &id, const QString &prenom, const QString &nom, QStringList groupes = {kGroupe})
{
    // Blocking on the insert lets the next seeding step and the load that follows see the row.
    test::await(db().insertTravailleur(
        Travailleur(id, nom, prenom, groupes.value(0, kGroupe), std::nullopt, std::nullopt), groupes));
}

// Clockings written as "code@HH:mm:ss" on `jour`, or "code@<full ISO text>".
void pointer(const QString &travailleurId, const QStringList &pointages, const QString &jour = kAujourdhui)
{
    // The counter is static and never reset, so clocking ids "p1", "p2", … keep growing across
    // every call and every test in the run. An id is therefore never reused, even though each test
    // gets a new store.
    static int n = 0;
    for (const QString &p : pointages) {
        // The part before '@' is the clocking type, read with TypePointage::depuisBd; the part
        // after it is the time. For example, "arrivee@07:00:00" gives type "arrivee" and time
        // "07:00:00".
        const QStringList morceaux = p.split(QLatin1Char('@'));
        // A 'T' marks a full ISO stamp, which is used as is, possibly with a 'Z' or an offset.
        // Otherwise the time is put after `jour` and 'T', so "07:00:00" becomes the day's text
        // followed by "T07:00:00".
        const QString iso = morceaux.at(1).contains(QLatin1Char('T')) ? morceaux.at(1)
                                                                       : jour + QLatin1Char('T') + morceaux.at(1);
        // Clockings are inserted one by one, in list order, each awaited before the next.
        test::await(db().insertPointage(Pointage(QStringLiteral("p%1").arg(++n), travailleurId,
                                                 TypePointage::depuisBd(morceaux.at(0)), DateHeure::parseOuEchec(iso))));
    }
}

// The defaults are an approved leave of type congé. Tests pass a pending or refused status, or the
// maladie type, to check which absences take a worker out of the present counts.
void absenter(const QString &id, const QString &travailleurId, const QString &debut, const QString &fin,
              const QString &statut = Absence::statutApprouve(), TypeAbsence type = TypeAbsence::conge)
{
    test::await(db().insertAbsence(Absence(id, travailleurId, type, debut, fin, std::nullopt, {.statut = statut})));
}

// Loads a state with no page around it.
void charger(State &state)
{
    // The return value is not awaited here; the polling below spins the event loop until the load
    // ends.
    state.charger();
    // On timeout the macro fails the test and returns from this helper.
    QTRY_VERIFY_WITH_TIMEOUT(!state.chargement(), 10000);
}

// Days of the trend as their jour() text, in the order tendance() gives them, so they can be
// compared with the lists in tendance_data.
QStringList joursDe(const State &state)
{
    QStringList jours;
    for (const auto &j : state.tendance())
        jours << j.date.jour();
    return jours;
}

// Reads one counter card. The card's object name is "compteur_" followed by its label (for example
// "compteur_Présents"), and its number is in a child QLabel named "valeur". A missing card gives
// an empty string, so QCOMPARE reports a wrong value instead of dereferencing null.
QString valeurCompteur(QWidget *page, const QString &libelle)
{
    auto *carte = page->findChild<QWidget *>(QStringLiteral("compteur_") + libelle);
    return carte ? carte->findChild<QLabel *>(QStringLiteral("valeur"))->text() : QString();
}

} // namespace

// Qt Test class: slots under private Q_SLOTS run as test functions, with initTestCase once, and
// init and cleanup around each test. A slot with a matching _data slot runs once per row.
class TestDashboardPage : public QObject
{
    Q_OBJECT

private:
    // Optional so that init can build a new store for each test and cleanup can destroy it.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Installed as the shared connectivity service in initTestCase and kept alive for the whole
    // run.
    FakeConnectivityService m_reseau;
    // The window holding the page; each ouvrir replaces it and cleanup resets it.
    std::unique_ptr<ScreenStack> m_pile;

    // Opens the dashboard the way a user sees it and waits for its first load. No charger call is
    // made here: the page starts loading by itself, and tests read loaded values as soon as this
    // returns.
    DashboardPage *ouvrir()
    {
        m_pile = std::make_unique<ScreenStack>();
        // A fixed size gives the chart and the row of present counts a known width to lay out in.
        m_pile->resize(700, 900);
        auto *page = new DashboardPage;
        m_pile->push(page);
        m_pile->show();
        // QTRY_VERIFY_WITH_TIMEOUT fails by executing a bare `return;`. That does not compile in a
        // function returning a pointer, so the wait runs inside a void lambda. On failure the test
        // is already marked failed and the page is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!page->state()->chargement(), 10000); }();
        return page;
    }

    // A small plant's day: 10 workers, 5 present, 1 on a pause, 2 finished, 2 on leave.
    void dixTravailleurs()
    {
        // w0 to w9 all in kGroupe. Only w8 and w9 get absences, so every visible worker falls into
        // exactly one counter: 5 present, 1 on pause, 2 finished and 2 on leave make 10.
        for (int i = 0; i < 10; ++i)
            ajouter(QStringLiteral("w%1").arg(i), QStringLiteral("Prénom%1").arg(i), QStringLiteral("Nom%1").arg(i));
        // w0 to w4 have a single 07:00 arrival, which puts them among the present and not late.
        for (int i = 0; i < 5; ++i)
            pointer(QStringLiteral("w%1").arg(i), {"arrivee@07:00:00"});
        // An open pause puts w5 in the pause counter.
        pointer("w5", {"arrivee@07:00:00", "debut_pause@09:30:00"});
        // 07:00 to 15:00 is a finished day of 480 minutes.
        pointer("w6", {"arrivee@07:00:00", "fin_journee@15:00:00"});
        // 07:00 to 14:59:50 counts as 479 minutes, since the seconds are dropped: the mean
        // expected below is (480 + 479) / 2 minutes.
        pointer("w7", {"arrivee@07:00:00", "fin_journee@14:59:50"});
        // On leave, clocked a long day that must not reach the mean.
        absenter("a8", "w8", "2025-03-17", "2025-03-21");
        // 06:00 to 18:00 would add 720 minutes; the approved leave puts w8 under leave instead of
        // finished.
        pointer("w8", {"arrivee@06:00:00", "fin_journee@18:00:00"});
        // A pending sickness request that ends on today still covers today and counts as leave, so
        // w9 is the second leave listed after w8's congé.
        absenter("a9", "w9", "2025-03-10", "2025-03-17", Absence::statutEnAttente(), TypeAbsence::maladie);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before any page or state exists, so that every one of them uses the fake.
        ConnectivityService::setShared(&m_reseau);
        // A long snack duration keeps the error snack of chargementEnEchec on screen when
        // test::texteSnack reads it.
        SnackBar::setDefaultDurationMs(60000);
    }

    void init()
    {
        // A fresh temporary store per test. If it is not valid, the test stops before any seeding.
        QVERIFY(m_magasin.emplace().isValid());
        DevMode::instance().fixerMaintenant(kMaintenant);
        // An admin account sees workers of every group; compteRestreint switches to a restricted
        // account partway through.
        test::connecterCompte({.estAdmin = true});
        test::await(db().insertGroupe(GroupeFonction(kGroupe, QStringLiteral("Abattoir"), QStringLiteral("FF2196F3"))));
        test::await(db().insertGroupe(GroupeFonction(kAutreGroupe, QStringLiteral("Découpe"), QStringLiteral("FF4CAF50"))));
    }

    void cleanup()
    {
        // The page and its state go first, while the store they read from still exists.
        m_pile.reset();
        // Objects queued with deleteLater are destroyed here, before the clock is unpinned and the
        // store is dropped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DevMode::instance().fixerMaintenant(std::nullopt);
        m_magasin.reset();
    }

    // ---- Counters ----

    void compteurs_data()
    {
        // Clockings of worker w, in the pointer helper's format.
        QTest::addColumn<QStringList>("pointages");
        QTest::addColumn<QString>("absence"); // status of an absence covering today, "" for none
        // The name of the single counter that w must raise by one.
        QTest::addColumn<QString>("compteur");
        // Whether w must appear among today's late arrivals.
        QTest::addColumn<bool>("retard");

        const QString approuve = Absence::statutApprouve();
        const QString attente = Absence::statutEnAttente();
        const QString refuse = Absence::statutRefuse();
        // A bare worker and one who clocked only on an earlier day (the Friday before) both count
        // as not clocked today.
        QTest::newRow("sans pointage") << QStringList{} << "" << "nonPointes" << false;
        QTest::newRow("pointé hier seulement") << QStringList{"arrivee@2025-03-14T07:00:00"} << "" << "nonPointes" << false;
        // Arrivals at 07:00 are on time; the late rows use 07:45.
        QTest::newRow("arrivée") << QStringList{"arrivee@07:00:00"} << "" << "presents" << false;
        // A closed pause brings the worker back among the present.
        QTest::newRow("pause terminée") << QStringList{"arrivee@07:00:00", "debut_pause@10:00:00", "fin_pause@10:15:00"}
                                        << "" << "presents" << false;
        QTest::newRow("en pause") << QStringList{"arrivee@07:00:00", "debut_pause@10:00:00"} << "" << "enPause" << false;
        // A late arrival stays listed as late after the day is finished.
        QTest::newRow("terminé") << QStringList{"arrivee@07:45:00", "fin_journee@15:00:00"} << "" << "termines" << true;
        QTest::newRow("chômage") << QStringList{"chomage_technique@08:00:00"} << "" << "chomage" << false;
        QTest::newRow("absent") << QStringList{"absent@08:00:00"} << "" << "absents" << false;
        // Approved leave outranks a clocking: the worker counts as on leave, and the 07:45 arrival
        // is not listed as late.
        QTest::newRow("congé approuvé, pointé en retard") << QStringList{"arrivee@07:45:00"} << approuve << "enConge" << false;
        // A pending request also outranks a finished day. The 435 minutes of that day stay out of
        // the mean, which compteurs checks is 0.
        QTest::newRow("demande en attente, pointée") << QStringList{"arrivee@07:45:00", "fin_journee@15:00:00"} << attente
                                                     << "enConge" << false;
        // A refused request is ignored: the worker counts as present and late, as if there were no
        // request.
        QTest::newRow("demande refusée, pointée en retard") << QStringList{"arrivee@07:45:00"} << refuse << "presents"
                                                            << true;
        QTest::newRow("demande refusée, sans pointage") << QStringList{} << refuse << "nonPointes" << false;
    }

    // Each row seeds worker w, plus worker v whose leave ended on the Sunday before and who
    // arrived at 07:00. The expected counters therefore start with one present for v, and the
    // row's counter gets one more for w; both workers are always visible.
    void compteurs()
    {
        QFETCH(QStringList, pointages);
        QFETCH(QString, absence);
        QFETCH(QString, compteur);
        QFETCH(bool, retard);

        ajouter("w", "Jean", "Dupont");
        pointer("w", pointages);
        // The absence runs from the Saturday to the Tuesday around today, so it covers today
        // whatever its status.
        if (!absence.isEmpty())
            absenter("a", "w", "2025-03-15", "2025-03-18", absence);
        // Yesterday's leave of another worker changes nothing today.
        ajouter("v", "Luc", "Petit");
        // The leave ends the day before today, so v counts as present and never appears in the
        // leave list.
        absenter("hier", "v", "2025-03-14", "2025-03-16");
        pointer("v", {"arrivee@07:00:00"});

        State state;
        charger(state);
        QVERIFY(!state.erreur());
        State::Compteurs attendus;
        attendus.presents = 1; // v
        // Maps the row's counter name to the matching field; any name not listed falls to enConge.
        int *cible = compteur == "nonPointes" ? &attendus.nonPointes
            : compteur == "presents"          ? &attendus.presents
            : compteur == "enPause"           ? &attendus.enPause
            : compteur == "termines"          ? &attendus.termines
            : compteur == "chomage"           ? &attendus.chomage
            : compteur == "absents"           ? &attendus.absents
                                              : &attendus.enConge;
        ++*cible;
        QCOMPARE(state.compteurs(), attendus);
        QCOMPARE(state.visibles(), 2);
        QCOMPARE(state.retards().size(), retard ? 1 : 0);
        // Only w's absence "a" may be listed, which also shows that v's past leave is left out.
        QCOMPARE(state.conges().size(), compteur == "enConge" ? 1 : 0);
        if (compteur == "enConge")
            QCOMPARE(state.conges().first().absence.id(), QStringLiteral("a"));
        // On leave: left out of the mean hours too.
        if (compteur == "enConge" || compteur == "presents")
            QCOMPARE(state.moyenneHeures(), 0.0);
    }

    // Rows of w's clockings and the arrival time the late card must show in HH:mm, or "" when w is
    // on time.
    void retards_data()
    {
        QTest::addColumn<QStringList>("pointages");
        QTest::addColumn<QString>("heure"); // shown arrival, "" when on time

        // 07:30:00 and 07:30:59.999 are on time and 07:31:00 is late. Lateness begins at the first
        // whole minute after 07:30, and the card shows minutes only.
        QTest::newRow("07:30:00") << QStringList{"arrivee@07:30:00"} << "";
        QTest::newRow("07:30:59") << QStringList{"arrivee@07:30:59.999"} << "";
        QTest::newRow("07:31:00") << QStringList{"arrivee@07:31:00"} << "07:31";
        QTest::newRow("06:59") << QStringList{"arrivee@06:59:00"} << "";
        QTest::newRow("13:05") << QStringList{"arrivee@13:05:00"} << "13:05";
        QTest::newRow("en retard puis terminé") << QStringList{"arrivee@07:45:00", "fin_journee@15:00:00"} << "07:45";
        // Only the first arrival is judged: at 07:00 the worker is on time, and the later 09:00
        // arrival does not make them late.
        QTest::newRow("la première arrivée compte") << QStringList{"arrivee@07:00:00", "absent@08:00:00",
                                                                    "arrivee@09:00:00"}
                                                    << "";
        // A pause before the arrival does not count as arriving; the 08:10 arrival is judged.
        QTest::newRow("pause avant l'arrivée") << QStringList{"debut_pause@07:00:00", "arrivee@08:10:00"} << "08:10";
        // Without any arrival a worker is never late.
        QTest::newRow("chômage sans arrivée") << QStringList{"chomage_technique@09:00:00"} << "";
        // Times received in UTC are judged on the local clock (UTC+1 in March).
        QTest::newRow("UTC 06:45 = 07:45") << QStringList{"arrivee@2025-03-17T06:45:00Z"} << "07:45";
        QTest::newRow("UTC 06:29 = 07:29") << QStringList{"arrivee@2025-03-17T06:29:00Z"} << "";
    }

    // Checks both the state's list and the card that shows it on the opened page.
    void retards()
    {
        QFETCH(QStringList, pointages);
        QFETCH(QString, heure);

        ajouter("w", "Jean", "Dupont");
        pointer("w", pointages);
        auto *page = ouvrir();
        const State &state = *page->state();
        QCOMPARE(state.retards().size(), heure.isEmpty() ? 0 : 1);
        auto *carte = page->findChild<QWidget *>(QStringLiteral("carteRetards"));
        QVERIFY(carte);
        // The late card is shown only when someone is late.
        QCOMPARE(carte->isVisible(), !heure.isEmpty());
        if (heure.isEmpty())
            return;
        QCOMPARE(state.retards().first().travailleur.id(), QStringLiteral("w"));
        // The title carries the number of late workers in parentheses.
        QCOMPARE(carte->findChild<QLabel *>(QStringLiteral("titre"))->text(), QStringLiteral("Retards aujourd'hui (1)"));
        // Name shown as first name then last name, from ajouter("w", "Jean", "Dupont").
        QCOMPARE(carte->findChild<QLabel *>(QStringLiteral("nom"))->text(), QStringLiteral("Jean Dupont"));
        QCOMPARE(carte->findChild<QLabel *>(QStringLiteral("heure"))->text(), heure);
    }

    // ---- Rate and mean hours ----

    void texteTaux_data()
    {
        // The counters that raise the presence rate; visibles is the number of workers the account
        // can see.
        QTest::addColumn<int>("presents");
        QTest::addColumn<int>("enPause");
        QTest::addColumn<int>("termines");
        QTest::addColumn<int>("visibles");
        QTest::addColumn<QString>("texte");

        // (5 + 1 + 2) / 10 gives "80%", the same numbers as dixTravailleurs.
        QTest::newRow("exemple") << 5 << 1 << 2 << 10 << "80%";
        // With no visible worker the text is a dash instead of a division by zero.
        QTest::newRow("personne") << 0 << 0 << 0 << 0 << "—";
        QTest::newRow("aucun présent") << 0 << 0 << 0 << 4 << "0%";
        QTest::newRow("tous") << 1 << 1 << 1 << 3 << "100%";
        // 1 / 8 is 12.5 %, and the half rounds up to "13%".
        QTest::newRow("demi arrondi vers le haut") << 1 << 0 << 0 << 8 << "13%";
        // 2 / 3 is 66.67 %, so "67%".
        QTest::newRow("deux tiers") << 0 << 0 << 2 << 3 << "67%";
        QTest::newRow("un tiers") << 0 << 1 << 0 << 3 << "33%";
    }

    // Calls the static formatter directly, without any load.
    void texteTaux()
    {
        QFETCH(int, presents);
        QFETCH(int, enPause);
        QFETCH(int, termines);
        QFETCH(int, visibles);
        QFETCH(QString, texte);
        State::Compteurs c;
        c.presents = presents;
        c.enPause = enPause;
        c.termines = termines;
        // Absent, unemployed and not-clocked workers never raise the rate.
        c.absents = c.chomage = c.nonPointes = 1;
        QCOMPARE(State::texteTaux(c, visibles), texte);
    }

    // Rows of one worker's day, the whole minutes the mean must come from, and the text shown on
    // the mean label.
    void moyenne_data()
    {
        QTest::addColumn<QStringList>("pointages");
        QTest::addColumn<int>("minutes"); // -1: no complete day
        QTest::addColumn<QString>("texte");

        // 07:00 to 14:59:50 counts as 479 minutes: 7.98 h, shown as "8.0h".
        QTest::newRow("7 h 59 min 50 s") << QStringList{"arrivee@07:00:00", "fin_journee@14:59:50"} << 479 << "8.0h";
        // 540 minutes from 07:00 to 16:00, less the 15- and 30-minute paired pauses, leaves 495:
        // 8.25 h, rounded half up to "8.3h".
        QTest::newRow("pauses appariées") << QStringList{"arrivee@07:00:00", "debut_pause@10:00:00", "fin_pause@10:15:00",
                                                          "debut_pause@12:00:00", "fin_pause@12:30:00",
                                                          "fin_journee@16:00:00"}
                                          << 495 << "8.3h";
        // 516 minutes less the one paired 30-minute pause leaves 486 (8.1 h). The pause opened at
        // 14:00 has no end and takes nothing off.
        QTest::newRow("pause restée ouverte") << QStringList{"arrivee@07:00:00", "debut_pause@12:00:00",
                                                              "fin_pause@12:30:00", "debut_pause@14:00:00",
                                                              "fin_journee@15:36:00"}
                                              << 486 << "8.1h";
        // Without an end of day the day is not complete: the mean is 0.0 and the label shows
        // "0.0h".
        QTest::newRow("sans fin de journée") << QStringList{"arrivee@07:00:00", "debut_pause@12:00:00"} << -1 << "0.0h";
        // An end of day without an arrival is not a complete day either.
        QTest::newRow("fin sans arrivée") << QStringList{"absent@07:00:00", "fin_journee@15:00:00"} << -1 << "0.0h";
    }

    void moyenne()
    {
        QFETCH(QStringList, pointages);
        QFETCH(int, minutes);
        QFETCH(QString, texte);
        ajouter("w", "Jean", "Dupont");
        pointer("w", pointages);
        auto *page = ouvrir();
        // -1 in the minutes column means no complete day, so the mean must be exactly 0.0.
        QCOMPARE(page->state()->moyenneHeures(), minutes < 0 ? 0.0 : minutes / 60.0);
        // 479 / 60 is 7.9833, so ×100 rounds to 798: the stored mean keeps more precision than the
        // one decimal shown.
        if (minutes == 479)
            QCOMPARE(qRound(page->state()->moyenneHeures() * 100), 798);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("moyenne"))->text(),
                 QStringLiteral("Heures moy. (terminés) : ") + texte);
    }

    void texteHeures_data()
    {
        // Total minutes of finished days, the number of those days, and the expected text in
        // tenths of an hour.
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("jours");
        QTest::addColumn<QString>("texte");
        QTest::newRow("zéro") << qint64(0) << qint64(1) << "0.0h";
        QTest::newRow("7.6") << qint64(456) << qint64(1) << "7.6h";
        // 435 / 60 is 7.25 h, rounded half up to "7.3h".
        QTest::newRow("demi") << qint64(435) << qint64(1) << "7.3h";
        // 479 / 60 is 7.983 h, shown as "8.0h".
        QTest::newRow("479 minutes") << qint64(479) << qint64(1) << "8.0h";
        QTest::newRow("422 minutes") << qint64(422) << qint64(1) << "7.0h";
        // Three days of 8h03: 8.05 h, a half (in binary 1449 / 60 / 3 is 8.0499…).
        QTest::newRow("trois jours de 8h03") << qint64(1449) << qint64(3) << "8.1h";
        // 1448 / 180 is 8.044 h, so "8.0h".
        QTest::newRow("moyenne sous la moitié") << qint64(1448) << qint64(3) << "8.0h";
        // Zero days gives "0.0h" rather than a division by zero.
        QTest::newRow("sans jour") << qint64(0) << qint64(0) << "0.0h";
    }

    void texteHeures()
    {
        QFETCH(qint64, minutes);
        QFETCH(qint64, jours);
        QFETCH(QString, texte);
        QCOMPARE(State::texteHeures(minutes, jours), texte);
    }

    // Every total of minutes over one to twelve finished days against long division.
    void texteHeuresBalayage()
    {
        // 12 × 8641 calls, covering up to 720 minutes a day for up to twelve days, each compared
        // with the text test::dixiemesAttendus builds from the same two numbers.
        for (qint64 jours = 1; jours <= 12; ++jours)
            for (qint64 minutes = 0; minutes <= 12 * 720; ++minutes)
                QCOMPARE(State::texteHeures(minutes, jours), test::dixiemesAttendus(minutes, jours) + QLatin1Char('h'));
    }

    // The presence rate over every count of visible workers up to 40.
    void texteTauxBalayage()
    {
        // Only presents is set; each count from 0 to visibles is checked.
        for (int visibles = 1; visibles <= 40; ++visibles)
            for (int presents = 0; presents <= visibles; ++presents) {
                State::Compteurs c;
                c.presents = presents;
                // The expected percent uses only whole numbers: the quotient, plus one when twice
                // the remainder reaches visibles. For example, presents 1 and visibles 8 give 100
                // / 8 = 12 remainder 4, and 2 × 4 = 8 reaches 8, so 13.
                const int q = 100 * presents / visibles + (2 * (100 * presents % visibles) >= visibles ? 1 : 0);
                QCOMPARE(State::texteTaux(c, visibles), QString::number(q) + QLatin1Char('%'));
            }
    }

    // Three workers finished today after 8h03 each: the mean reads 8.1h on the screen.
    void moyenneDeTroisJoursDe8h03()
    {
        // Each worker does 07:00 to 15:03, which is 483 minutes. The total of 1449 over 3 days is
        // the half case of texteHeures_data, and the page label must round it the same way.
        for (const char *id : {"a", "b", "c"}) {
            ajouter(id, "Jean", QString::fromLatin1(id));
            pointer(id, {"arrivee@07:00:00", "fin_journee@15:03:00"});
        }
        auto *page = ouvrir();
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("moyenne"))->text(),
                 QStringLiteral("Heures moy. (terminés) : 8.1h"));
    }

    void exempleQuatreVingtPourCent()
    {
        // Ten visible workers: 5 present, 1 on pause, 2 finished and 2 on leave, none absent,
        // unemployed or unclocked.
        dixTravailleurs();
        auto *page = ouvrir();
        const State &state = *page->state();
        QCOMPARE(state.visibles(), 10);
        QCOMPARE(valeurCompteur(page, "Présents"), QStringLiteral("5"));
        QCOMPARE(valeurCompteur(page, "En pause"), QStringLiteral("1"));
        QCOMPARE(valeurCompteur(page, "Terminés"), QStringLiteral("2"));
        QCOMPARE(valeurCompteur(page, "Absents"), QStringLiteral("0"));
        QCOMPARE(valeurCompteur(page, "Chômage"), QStringLiteral("0"));
        QCOMPARE(valeurCompteur(page, "En congé"), QStringLiteral("2"));
        QCOMPARE(valeurCompteur(page, "Non pointés"), QStringLiteral("0"));
        // (5 + 1 + 2) / 10 gives the "80%" label.
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("taux"))->text(), QStringLiteral("80%"));
        auto *barre = page->findChild<QProgressBar *>(QStringLiteral("barreTaux"));
        QVERIFY(barre);
        // The bar is compared as a fraction of its maximum, so the check holds whatever range the
        // bar uses.
        QCOMPARE(double(barre->value()) / barre->maximum(), 0.8);
        // The two finished days: 480 and 479 minutes; the 12 h of the worker on leave stay out.
        QCOMPARE(state.moyenneHeures(), (480 + 479) / 60.0 / 2);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("moyenne"))->text(), QStringLiteral("Heures moy. (terminés) : 8.0h"));
        auto *conges = page->findChild<QWidget *>(QStringLiteral("carteConges"));
        QVERIFY(conges);
        QCOMPARE(conges->findChild<QLabel *>(QStringLiteral("titre"))->text(), QStringLiteral("En congé aujourd'hui (2)"));
        QStringList types;
        for (auto *l : conges->findChildren<QLabel *>(QStringLiteral("type")))
            types << l->text();
        // One type label per worker on leave: w8's approved congé, then w9's pending maladie.
        QCOMPARE(types, (QStringList{"Congé", "Maladie"}));
        // Today's date in French long form.
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("date"))->text(), QStringLiteral("lundi 17 mars 2025"));
    }

    void sansTravailleur()
    {
        auto *page = ouvrir();
        const State &state = *page->state();
        QCOMPARE(state.visibles(), 0);
        QCOMPARE(state.compteurs(), State::Compteurs{});
        // Zero visible workers gives the dash, and the progress bar is hidden instead of showing
        // 0.
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("taux"))->text(), QStringLiteral("—"));
        QVERIFY(page->findChild<QProgressBar *>(QStringLiteral("barreTaux"))->isHidden());
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("moyenne"))->text(), QStringLiteral("Heures moy. (terminés) : 0.0h"));
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("carteRetards"))->isHidden());
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("carteConges"))->isHidden());
        // Five days with nothing worked: the axis still has a range.
        QCOMPARE(state.tendance().size(), 5);
        // With every bar at zero the axis still spans 0 to 1 rather than an empty range.
        QCOMPARE(page->graphique()->axeMin(), 0.0);
        QCOMPARE(page->graphique()->axeMax(), 1.0);
    }

    // ---- Trend ----

    void tendance_data()
    {
        // The pinned "now" for the row, the holidays to insert, and the trend days expected oldest
        // first.
        QTest::addColumn<DateHeure>("maintenant");
        QTest::addColumn<QStringList>("feries"); // "yyyy-MM-dd" dated, "MM-dd" recurring
        QTest::addColumn<QStringList>("jours");

        // From the Monday: the four workdays before it, Tuesday to Friday, and today; the weekend
        // is skipped.
        QTest::newRow("lundi") << kMaintenant << QStringList{}
                               << QStringList{"2025-03-11", "2025-03-12", "2025-03-13", "2025-03-14", "2025-03-17"};
        // A dated holiday on the Thursday removes that day, and the walk goes back one more
        // workday, to the Monday before.
        QTest::newRow("jeudi férié daté") << kMaintenant << QStringList{"2025-03-13"}
                                          << QStringList{"2025-03-10", "2025-03-11", "2025-03-12", "2025-03-14", "2025-03-17"};
        // A recurring holiday given as month and day is skipped the same way.
        QTest::newRow("jeudi férié récurrent") << kMaintenant << QStringList{"03-13"}
                                               << QStringList{"2025-03-10", "2025-03-11", "2025-03-12", "2025-03-14",
                                                              "2025-03-17"};
        // A dated holiday of another year does not match this year's Thursday.
        QTest::newRow("férié daté d'une autre année") << kMaintenant << QStringList{"2024-03-13"}
                                                      << QStringList{"2025-03-11", "2025-03-12", "2025-03-13", "2025-03-14",
                                                                     "2025-03-17"};
        // When today is a holiday, it drops out and the five workdays before it are listed.
        QTest::newRow("aujourd'hui férié") << kMaintenant << QStringList{"2025-03-17"}
                                           << QStringList{"2025-03-10", "2025-03-11", "2025-03-12", "2025-03-13",
                                                          "2025-03-14"};
        // On a Saturday the trend is Monday to Friday of that week; the weekend day is not added.
        QTest::newRow("samedi") << DateHeure::local(2025, 3, 22, 9, 0) << QStringList{}
                                << QStringList{"2025-03-17", "2025-03-18", "2025-03-19", "2025-03-20", "2025-03-21"};
        // Just after midnight on a Tuesday at the start of April: the walk crosses the month end
        // and the weekend before it.
        QTest::newRow("semaine du 30 mars") << DateHeure::local(2025, 4, 1, 0, 30) << QStringList{}
                                            << QStringList{"2025-03-26", "2025-03-27", "2025-03-28", "2025-03-31",
                                                           "2025-04-01"};
        // New Year's Day is among the holidays a new store holds.
        QTest::newRow("premier jour atteint") << DateHeure::local(2020, 1, 6, 9, 0) << QStringList{}
                                              << QStringList{"2020-01-02", "2020-01-03", "2020-01-06"};
    }

    void tendance()
    {
        QFETCH(DateHeure, maintenant);
        QFETCH(QStringList, feries);
        QFETCH(QStringList, jours);
        DevMode::instance().fixerMaintenant(maintenant);
        for (const QString &f : feries)
            test::await(db().insertJourFerie(f, QStringLiteral("Férié"), f.size() == 5));
        State state;
        charger(state);
        QCOMPARE(joursDe(state), jours);
    }

    void tendanceSansFin()
    {
        // Every day of the year a recurring holiday: the walk back ends at its first day.
        QStringList lignes;
        // 2024 runs over 366 days, so every month and day pair, today's included, becomes a
        // recurring holiday. The id is the month and day without the dash.
        for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1))
            test::executer("INSERT INTO jours_feries (id, date, nom, recurrent) VALUES (?, ?, 'Férié', 1)",
                           {d.toString("MMdd"), d.toString("MM-dd")});
        ajouter("w", "Jean", "Dupont");
        pointer("w", {"arrivee@07:00:00", "fin_journee@15:00:00"});
        auto *page = ouvrir();
        const State &state = *page->state();
        QVERIFY(!state.erreur());
        // No day qualifies, and the walk back still ends instead of looping.
        QVERIFY(state.tendance().isEmpty());
        // Today stays counted.
        QCOMPARE(state.compteurs().termines, 1);
        // With no bars the axis keeps its 0 to 1 range.
        QCOMPARE(page->graphique()->axeMax(), 1.0);
    }

    void tendancePresentsEtHeures()
    {
        // Tuesday 1 April 2025: the span crosses the spring clock change of 30 March.
        DevMode::instance().fixerMaintenant(DateHeure::local(2025, 4, 1, 10, 0));
        // The trend days are Wednesday to Friday, Monday and the Tuesday of today.
        ajouter("a", "Anne", "Dubois");
        ajouter("b", "Marc", "Martin");
        pointer("a", {"arrivee@07:00:00", "fin_journee@15:00:00"}, "2025-03-26");
        // b's lone absent clocking still counts in that day's presents, so the first day reads 2.
        pointer("b", {"absent@07:00:00"}, "2025-03-26");
        // An arrival without an end of day adds no hours.
        pointer("a", {"arrivee@07:00:00"}, "2025-03-28");
        // A Sunday stays out.
        pointer("a", {"arrivee@07:00:00", "fin_journee@15:00:00"}, "2025-03-30");
        // Received in UTC: 07:00-15:30 and 00:30-08:30 local time, both on Monday 31.
        pointer("a", {"arrivee@2025-03-31T05:00:00Z", "fin_journee@2025-03-31T13:30:00Z"});
        // b's local times are 00:30 to 08:30, 8 hours. Added to a's 8.5 hours (07:00 to 15:30
        // local, now at UTC+2), Monday holds 16.5.
        pointer("b", {"arrivee@2025-03-30T22:30:00Z", "fin_journee@2025-03-31T06:30:00Z"});
        // On leave today, still counted in the trend.
        absenter("x", "b", "2025-04-01", "2025-04-01");
        // b's 8 hours on today count in the trend although b is on leave. a's arrival without an
        // end adds none, so today shows 2 present and 8.0 hours.
        pointer("b", {"arrivee@07:00:00", "fin_journee@15:00:00"}, "2025-04-01");
        pointer("a", {"arrivee@07:10:00"}, "2025-04-01");

        auto *page = ouvrir();
        const State &state = *page->state();
        QCOMPARE(joursDe(state), (QStringList{"2025-03-26", "2025-03-27", "2025-03-28", "2025-03-31", "2025-04-01"}));
        QList<int> presents;
        QList<double> heures;
        for (const auto &j : state.tendance()) {
            presents << j.presents;
            heures << j.heures;
        }
        QCOMPARE(presents, (QList<int>{2, 0, 1, 2, 2}));
        QCOMPARE(heures, (QList<double>{8.0, 0.0, 0.0, 16.5, 8.0}));
        // In today's counters b is on leave and a is present.
        QCOMPARE(state.compteurs().enConge, 1);
        QCOMPARE(state.compteurs().presents, 1);

        // The chart: one bar a day, oldest at the left, French short weekdays, axis to 1.2 × the top.
        QList<double> barres;
        QStringList jours;
        for (const GraphiqueBarres::Barre &b : page->graphique()->barres()) {
            barres << b.valeur;
            jours << b.libelle;
            // Every bar is drawn in the same single colour.
            QCOMPARE(b.couleur, QColor(0xFF3F51B5));
        }
        QCOMPARE(barres, heures);
        QCOMPARE(jours, (QStringList{"mer.", "jeu.", "ven.", "lun.", "mar."}));
        QCOMPARE(page->graphique()->axeMin(), 0.0);
        // The axis ends at 1.2 times the tallest bar: 16.5 × 1.2.
        QCOMPARE(page->graphique()->axeMax(), 16.5 * 1.2);
        // The presents row has one label per trend day; index 3 is the Monday with two workers.
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("presents_3"))->text(), QStringLiteral("2"));
    }

    // 09:00 at +11:00 is 23:00 the evening before in Brussels: today stays one day, finished,
    // 8 hours, and the evening before gets the absence.
    void jourCoupeParUneZone()
    {
        // A Thursday in mid-March, before the clock change, when Brussels is at UTC+1.
        DevMode::instance().fixerMaintenant(DateHeure::local(2026, 3, 12, 16, 0));
        ajouter("w", "Jean", "Dupont");
        // The middle stamp carries a +11:00 offset, while the other two have none and are read as
        // local time.
        const std::pair<const char *, const char *> lignes[] = {{"arrivee", "2026-03-12T07:00:00.000"},
                                                                {"absent", "2026-03-12T09:00:00.000+11:00"},
                                                                {"fin_journee", "2026-03-12T15:00:00.000"}};
        int n = 0;
        // Raw SQL stores each horodatage text exactly as typed, offset included, rather than
        // through the insertPointage helper.
        for (const auto &[type, horodatage] : lignes)
            test::executer(QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, "
                                          "updated_at) VALUES (?, 'w', ?, ?, 1, 0, '')"),
                           {QStringLiteral("p%1").arg(++n), QString::fromLatin1(type), QString::fromLatin1(horodatage)});

        State state;
        charger(state);
        QVERIFY(!state.erreur());
        State::Compteurs attendus;
        attendus.termines = 1;
        // Only the arrival at 07:00 and the end at 15:00 remain on today, so the worker is
        // finished.
        QCOMPARE(state.compteurs(), attendus);
        QCOMPARE(state.moyenneHeures(), 8.0);
        const QList<State::JourStats> &tendance = state.tendance();
        // At least the day before and today must be in the trend.
        QVERIFY(tendance.size() >= 2);
        QCOMPARE(tendance.at(tendance.size() - 2).date.jour(), QStringLiteral("2026-03-11"));
        // The day before holds only the absent clocking, so no hours.
        QCOMPARE(tendance.at(tendance.size() - 2).heures, 0.0);
        QCOMPARE(tendance.last().date.jour(), QStringLiteral("2026-03-12"));
        QCOMPARE(tendance.last().presents, 1);
        QCOMPARE(tendance.last().heures, 8.0);
    }

    // At a plant's size (about 1,600 hours a day) as on a small team: a handful of grid lines
    // at a round step, each value label whole in its gutter, every count under its bar.
    void graphiqueAToutesLesEchelles_data()
    {
        // The five hours drawn as bars, and the grid step expected for them.
        QTest::addColumn<QList<double>>("heures");
        QTest::addColumn<double>("pas");
        // The tallest bar is 10, so the axis ends at 12 and the step is 5, as in pasGradue's row
        // "12": grid lines at 0, 5 and 10.
        QTest::newRow("10 h") << QList<double>{8.0, 10.0, 0.0, 7.5, 9.25} << 5.0;
        QTest::newRow("1,600 h") << QList<double>{1596.5, 1612.0, 1588.25, 1604.0, 1600.0} << 500.0;
        // Labels show whole hours: below one hour only the zero line carries one.
        QTest::newRow("under an hour") << QList<double>{0.5, 0.25, 0.0, 0.0, 0.75} << 1.0;
    }
    // The bars are set on the page's chart directly, so the state's own data plays no part.
    void graphiqueAToutesLesEchelles()
    {
        QFETCH(QList<double>, heures);
        QFETCH(double, pas);
        auto *page = ouvrir();
        GraphiqueBarres *graphique = page->graphique();
        QList<GraphiqueBarres::Barre> barres;
        for (double h : heures)
            barres.append({h, QColor(0xFF3F51B5), QStringLiteral("lun."), QString()});
        graphique->setBarres(barres);
        // Lets the chart lay itself out and compute its grid after the new bars.
        QApplication::processEvents();

        const QList<double> graduations = graphique->graduations();
        // At least two lines when the axis reaches one step, otherwise one; never more than
        // maxIntervalles + 2. The count is printed on failure.
        QVERIFY2(graduations.size() >= (graphique->axeMax() >= pas ? 2 : 1) && graduations.size() <= GraphiqueBarres::maxIntervalles + 2,
                 qPrintable(QString::number(graduations.size())));
        QCOMPARE(graduations.first(), 0.0);
        for (int i = 1; i < graduations.size(); ++i)
            QCOMPARE(graduations[i] - graduations[i - 1], pas);
        QVERIFY(graduations.last() <= graphique->axeMax());
        // Grid lines far enough apart to read their labels.
        const double ecart = graphique->zoneTrace().height() / ((graphique->axeMax() - graphique->axeMin()) / pas);
        QVERIFY2(graduations.size() < 2 || ecart >= 20, qPrintable(QString::number(ecart)));
        // Each label, measured at the 10-pixel size used here, must be narrower than the gutter
        // left of the plot.
        QFont f = graphique->font();
        f.setPixelSize(10);
        for (double v : graduations)
            QVERIFY(QFontMetricsF(f).horizontalAdvance(GraphiqueBarres::texteGraduation(v))
                    < graphique->zoneTrace().left());
        // Labels show whole hours without a thousands separator.
        QCOMPARE(GraphiqueBarres::texteGraduation(1500), QStringLiteral("1500h"));

        // The trend's five counts sit under their bars.
        QWidget *commun = page->window();
        for (int i = 0; i < heures.size(); ++i) {
            const QRectF barre = graphique->rectBarre(i);
            // Each bar is wider than zero and at most 20 px.
            QVERIFY(barre.width() > 0 && barre.width() <= 20.0);
            // Both centres are mapped into the same window, so the bar and the cell in the row
            // below it compare on one axis, to within 1 px.
            const int xBarre = graphique->mapTo(commun, QPointF(barre.center().x(), 0).toPoint()).x();
            QWidget *cellule = page->colonnePresents(i);
            QVERIFY(cellule && cellule->isVisible());
            const int xCellule = cellule->mapTo(commun, cellule->rect().center()).x();
            QVERIFY2(std::abs(xBarre - xCellule) <= 1, qPrintable(QStringLiteral("%1 %2").arg(xBarre).arg(xCellule)));
        }
    }

    // Axis range and the round step the chart picks for it, with no more than
    // GraphiqueBarres::maxIntervalles intervals.
    void pasGradue_data()
    {
        QTest::addColumn<double>("etendue");
        QTest::addColumn<double>("pas");
        QTest::newRow("12") << 12.0 << 5.0;
        QTest::newRow("10") << 10.0 << 2.0;
        // Ranges under one get a step below one: 0.2 for a range of 1.
        QTest::newRow("1") << 1.0 << 0.2;
        QTest::newRow("1920") << 1920.0 << 500.0;
        QTest::newRow("2000") << 2000.0 << 500.0;
        QTest::newRow("50") << 50.0 << 10.0;
    }
    // Calls the static step function directly, with the chart's own interval limit.
    void pasGradue()
    {
        QFETCH(double, etendue);
        QFETCH(double, pas);
        QCOMPARE(GraphiqueBarres::pasGradue(etendue, GraphiqueBarres::maxIntervalles), pas);
    }

    // A second load sets the values of the widgets made once; a list that shrinks hides rows.
    void unSeulAssemblage()
    {
        ajouter("a", "Anne", "Dubois");
        ajouter("b", "Marc", "Martin");
        pointer("a", {"arrivee@07:45:00"});
        pointer("b", {"arrivee@08:10:00"});
        auto *page = ouvrir();
        auto *carte = page->findChild<QWidget *>(QStringLiteral("carteRetards"));
        // Keeps the first "valeur" label, found in the first counter card, to check after reload
        // that the same object is still there.
        QLabel *presents = page->findChild<QLabel *>(QStringLiteral("valeur"));
        // Both 07:45 and 08:10 are late, so the title reads two.
        QCOMPARE(carte->findChild<QLabel *>(QStringLiteral("titre"))->text(), QStringLiteral("Retards aujourd'hui (2)"));
        QCOMPARE(valeurCompteur(page, "Présents"), QStringLiteral("2"));

        // Removing b's clockings and reloading must update the cards already built instead of
        // making new ones.
        test::executer("DELETE FROM pointages WHERE travailleur_id = 'b'");
        test::await(page->state()->charger());
        QCOMPARE(page->findChild<QWidget *>(QStringLiteral("carteRetards")), carte);
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("valeur")), presents);
        QCOMPARE(valeurCompteur(page, "Présents"), QStringLiteral("1"));
        QCOMPARE(carte->findChild<QLabel *>(QStringLiteral("titre"))->text(), QStringLiteral("Retards aujourd'hui (1)"));
        QStringList noms;
        // Only visible rows are read; a row left over from the longer list may remain, hidden.
        for (QLabel *l : carte->findChildren<QLabel *>(QStringLiteral("nom")))
            if (l->isVisible())
                noms << l->text();
        QCOMPARE(noms, QStringList{"Anne Dubois"});

        // With no clocking left, the late card hides and both workers count as not clocked.
        test::executer("DELETE FROM pointages");
        test::await(page->state()->charger());
        QVERIFY(carte->isHidden());
        QCOMPARE(valeurCompteur(page, "Non pointés"), QStringLiteral("2"));
    }

    // ---- Rights, failures, refresh ----

    void compteRestreint()
    {
        // a is only in kGroupe, b only in the other group, and c in both, so an account limited to
        // kGroupe sees a and c.
        ajouter("a", "Anne", "Dubois", {kGroupe});
        ajouter("b", "Marc", "Martin", {kAutreGroupe});
        ajouter("c", "Paul", "Lambert", {kAutreGroupe, kGroupe});
        pointer("a", {"arrivee@07:00:00"});
        pointer("b", {"arrivee@08:00:00"});
        pointer("c", {"arrivee@07:40:00"});
        // b's finished day on the Friday before gives that day data an account without b's group
        // must not see.
        pointer("b", {"arrivee@07:00:00", "fin_journee@15:00:00"}, "2025-03-14");
        // b's leave today counts only for the admin.
        absenter("x", "b", "2025-03-17", "2025-03-17");

        State tout;
        charger(tout);
        QCOMPARE(tout.visibles(), 3);
        QCOMPARE(tout.compteurs().enConge, 1);

        // Restricted to kGroupe: b's leave, hours and late 08:00 arrival all drop out.
        test::connecterCompte({.groupesVisibles = kGroupe});
        State state;
        charger(state);
        QCOMPARE(state.visibles(), 2);
        QCOMPARE(state.compteurs().presents, 2);
        QCOMPARE(state.compteurs().enConge, 0);
        QVERIFY(state.conges().isEmpty());
        // Only c's 07:40 arrival is late; a arrived on time at 07:00.
        QCOMPARE(state.retards().size(), 1);
        QCOMPARE(state.retards().first().travailleur.id(), QStringLiteral("c"));
        // Friday's trend leaves out the hidden worker's day.
        QCOMPARE(state.tendance().at(3).presents, 0);
        QCOMPARE(state.tendance().at(3).heures, 0.0);
        QCOMPARE(state.tendance().at(4).presents, 2);

        // An empty group list shows no worker at all; reloading the same state replaces its
        // earlier data.
        test::connecterCompte({.groupesVisibles = QString()});
        charger(state);
        QCOMPARE(state.visibles(), 0);
        QCOMPARE(state.compteurs(), State::Compteurs{});
    }

    void chargementEnEchec()
    {
        ajouter("w", "Jean", "Dupont");
        pointer("w", {"arrivee@07:00:00"});
        auto *page = ouvrir();
        QCOMPARE(page->state()->compteurs().presents, 1);
        // Dropping the table makes the next load fail.
        test::executer("DROP TABLE pointages");
        QSignalSpy messages(page->state(), &State::message);
        // The refresh button starts a new load.
        page->findChild<QToolButton *>(QStringLiteral("actualiser"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state()->chargement(), 10000);
        // One message per failure, in the error colour, with the same text on the page's error
        // label and on the snack.
        QCOMPARE(messages.count(), 1);
        QVERIFY(messages.first().at(0).toString().startsWith("Erreur de chargement : "));
        QCOMPARE(messages.first().at(1).value<QColor>(), QColor::fromRgba(Theme::error));
        auto *erreur = page->findChild<QLabel *>(QStringLiteral("erreur"));
        // Polled, since the label may become visible after the load has ended.
        QTRY_VERIFY(erreur->isVisible());
        QCOMPARE(erreur->text(), messages.first().at(0).toString());
        QCOMPARE(test::texteSnack(page), messages.first().at(0).toString());
    }

    // On a fake host, no window: every refresh that ends a failed load already sees the
    // failure (the screen shows it in its own body), the red bar comes once, and the next
    // sound load clears it.
    void echecVuAuRafraichissement()
    {
        ajouter("w", "Jean", "Dupont");
        pointer("w", {"arrivee@07:00:00"});
        // With a fake host the state is used without a window; its messages are recorded on the
        // host.
        auto hote = std::make_shared<test::HoteFactice>();
        State state(hote);
        QList<std::pair<bool, std::optional<QString>>> vus;
        // Records the loading flag and the error at every change signal.
        connect(&state, &State::changed, this, [&] { vus.append({state.chargement(), state.erreur()}); });

        // Renaming the table makes the load fail until it is renamed back.
        test::executer("ALTER TABLE pointages RENAME TO pointages_cache");
        test::await(state.charger());
        QVERIFY(state.erreur());
        QVERIFY(state.erreur()->startsWith("Erreur de chargement : "));
        // Exactly two changes: one as the load starts, and one as it ends with the error already
        // set.
        QCOMPARE(vus.size(), 2);
        QVERIFY(vus.at(0).first);
        QCOMPARE(vus.at(1), std::make_pair(false, state.erreur()));
        // The host receives the error text once.
        QCOMPARE(hote->textes(), QStringList{*state.erreur()});
        QVERIFY(!state.charge());

        test::executer("ALTER TABLE pointages_cache RENAME TO pointages");
        vus.clear();
        test::await(state.charger());
        QCOMPARE(vus.size(), 2);
        // After the table is restored, a good load ends with no error, and no new message reaches
        // the host.
        QCOMPARE(vus.at(1), std::make_pair(false, std::optional<QString>()));
        QVERIFY(state.charge());
        QCOMPARE(state.compteurs().presents, 1);
        QCOMPARE(hote->messages.size(), 1);
    }

    void leDernierChargementGagne()
    {
        ajouter("w", "Jean", "Dupont");
        // The only clocking is on Tuesday, the day after the pinned Monday.
        pointer("w", {"arrivee@07:00:00"}, "2025-03-18");
        State state;
        QSignalSpy donnees(&state, &State::donneesChanged);
        // Two loads are started one after the other, with the clock moved to Tuesday between them.
        state.charger();
        DevMode::instance().fixerMaintenant(DateHeure::local(2025, 3, 18, 10, 0));
        state.charger();
        QTRY_VERIFY_WITH_TIMEOUT(!state.chargement(), 10000);
        // Gives any late result of the first load time to arrive; it must not emit a second
        // donneesChanged.
        QTest::qWait(50);
        QCOMPARE(donnees.count(), 1);
        // Only the last load's data remains: Tuesday, with the worker present.
        QCOMPARE(state.donnees().jour, QDate(2025, 3, 18));
        QCOMPARE(state.compteurs().presents, 1);
    }

    void actualiser()
    {
        ajouter("w", "Jean", "Dupont");
        auto *page = ouvrir();
        // The key press below only reaches the page once its window is active.
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        QCOMPARE(valeurCompteur(page, "Non pointés"), QStringLiteral("1"));
        pointer("w", {"arrivee@07:00:00"});
        page->setFocus();
        // F5 reloads the page, and the counters pick up the new arrival.
        QTest::keyClick(page, Qt::Key_F5);
        QTRY_COMPARE(valeurCompteur(page, "Présents"), QStringLiteral("1"));
        pointer("w", {"debut_pause@09:00:00"});
        // The refresh button reloads too; the pause moves the worker from present to on pause.
        page->findChild<QToolButton *>(QStringLiteral("actualiser"))->click();
        QTRY_COMPARE(valeurCompteur(page, "En pause"), QStringLiteral("1"));
        QCOMPARE(valeurCompteur(page, "Présents"), QStringLiteral("0"));
    }
};

int main(int argc, char **argv)
{
    // The trend crosses the spring clock change.
    qputenv("TZ", "Europe/Brussels");
    tzset();
    QApplication app(argc, argv);
    // The theme is applied before any widget is built.
    Theme::apply(app);
    TestDashboardPage test;
    // Records this file's directory as the test source path for Qt Test.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dashboard_page.moc"
