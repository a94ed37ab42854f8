/*
 * Checks the clocking history screen and its state object against a real temporary database.
 * Helpers write workers, clockings and absences through the shared database helper. Each test then
 * loads a period into a HistoriquePageState, either directly or through a HistoriquePage shown in
 * a ScreenStack, and checks the lines, statistics, ranking, summary, list models and the export
 * dialogs built on them. Two large tests rebuild the same figures from the ReglesPointage day
 * rules and compare them row by row. init gives every test a fresh store, a fixed "now", an admin
 * account and two groups, and cleanup removes the screen before the store. initTestCase installs
 * fakes that record folder launches and share requests instead of running them.
 */
#include "database/database_helper.h"
#include "platform/connectivity.h"
#include "platform/explorateur.h"
#include "platform/partage.h"
#include "screens/clocking/historique_page.h"
#include "screens/clocking/historique_vues.h"
#include "services/auth_service.h"
#include "services/dev_mode.h"
#include "services/export_service.h"
#include "services/regles_pointage.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QUuid>
#include <QToolButton>
#include <QTreeView>
#include <QWidgetAction>

#include <ctime>
#include <memory>
#include <tuple>

using State = HistoriquePageState;
using Modele = HistoriqueModele;
using namespace std::chrono_literals;

namespace {

// Group ids inserted by init(). ajouter puts a worker in kGroupe unless told otherwise, and the
// filtering tests rely on the two ids being distinct.
const QString kGroupe = QStringLiteral("g-abattoir");
const QString kAutreGroupe = QStringLiteral("g-decoupe");
// A Tuesday.
const DateHeure kMaintenant = DateHeure::local(2025, 3, 18, 10, 0);

// Every helper writes through this shared instance. test::await blocks until each write finishes,
// so the data is stored before a state starts loading.
DatabaseHelper &db() { return DatabaseHelper::instance(); }

// Takes prenom before nom but hands them to Travailleur as nom, prenom, so ajouter("w", "Jean",
// "Dupont") is shown as "Jean Dupont". The worker belongs to its one group only, and the weekly
// hours set the daily target (38 h gives 456 min).
void ajouter(const QString &id, const QString &prenom, const QString &nom, double heures = 38.0,
             const QString &groupe = kGroupe)
{
    test::await(db().insertTravailleur(
        Travailleur(id, nom, prenom, groupe, std::nullopt, std::nullopt, {.heuresHebdo = heures}), QStringList{groupe}));
}

void pointer(const QString &travailleurId, const QString &code, const QString &iso)
{
    // The id joins worker, code and time, so two clockings of the same worker differ as long as
    // their code or time differs. A time ending in "Z" is read as UTC, and one without a zone as
    // local time.
    test::await(db().insertPointage(Pointage(travailleurId + QLatin1Char('-') + code + QLatin1Char('-') + iso,
                                             travailleurId, TypePointage::depuisBd(code), DateHeure::parseOuEchec(iso))));
}

void absenter(const QString &id, const QString &travailleurId, const QString &debut, const QString &fin,
              const QString &statut = Absence::statutApprouve())
{
    // Always a leave of type conge, approved unless a status is given. The dates are whole days:
    // 29/03 to 31/03 is later shown as "3 j".
    test::await(db().insertAbsence(Absence(id, travailleurId, TypeAbsence::conge, debut, fin, std::nullopt,
                                           {.statut = statut})));
}

// A day's clockings written as "code@HH:mm:ss" on that day.
void pointerJour(const QString &travailleurId, const QString &jour, const QStringList &pointages)
{
    for (const QString &p : pointages) {
        // "arrivee@07:00:00" splits into the code "arrivee" and the time, which is then stored as
        // the local time "<jour>T07:00:00".
        const QStringList morceaux = p.split(QLatin1Char('@'));
        pointer(travailleurId, morceaux.at(0), jour + QLatin1Char('T') + morceaux.at(1));
    }
}

QString role(const QAbstractItemModel *m, int row, int r)
{
    // Only column 0 is read, and every role is compared as text.
    return m->data(m->index(row, 0), r).toString();
}

// Rows of a model as their titles.
QStringList titres(const QAbstractItemModel *m)
{
    // Row 0 of the detail model is the section header, so the tests find the first line at row 1.
    QStringList r;
    for (int i = 0; i < m->rowCount(); ++i)
        r << role(m, i, Modele::RoleTitre);
    return r;
}

} // namespace

// The test class. Qt Test runs each private slot in declaration order, with init() before and
// cleanup() after each one.
class TestHistoriquePage : public QObject
{
    Q_OBJECT

private:
    // Optional so that init() can emplace a new temporary store for each test and cleanup() can
    // drop it.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Handed to ConnectivityService::setShared once for the whole run, so it has to live as long
    // as the test object.
    FakeConnectivityService m_reseau;
    // Owns the screen and everything pushed on it. cleanup() resets it first, before the export
    // folder and the store go away.
    std::unique_ptr<ScreenStack> m_pile;
    // One entry per folder launch, written as "programme|arg1|arg2".
    QStringList m_lancements;
    // Share requests caught by the interceptor installed in initTestCase.
    QList<Partage::Demande> m_partages;
    // Value the fake launcher returns. ouvertureDuDossierImpossible sets it to false to make a
    // launch fail.
    bool m_lanceurReussit = true;

    // Builds a new 900×800 stack, pushes a fresh page onto it and waits up to 10 s for the first
    // load. The lambda is needed because QTRY_VERIFY returns from the enclosing function on
    // failure, and that is only valid in a void function. On a timeout the test is marked failed
    // and the page is still returned.
    HistoriquePage *ouvrir()
    {
        m_pile = std::make_unique<ScreenStack>();
        m_pile->resize(900, 800);
        auto *page = new HistoriquePage;
        m_pile->push(page);
        m_pile->show();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!page->state()->chargement(), 10000); }();
        return page;
    }

    // Sets the period and waits for the load to finish. Tests call it again on the same state to
    // reload.
    static void charger(State &state, QDate debut, QDate fin)
    {
        state.setPeriode(debut, fin);
        QTRY_VERIFY_WITH_TIMEOUT(!state.chargement(), 10000);
    }

    // Polls the open overlay until it is a ModalDialog with the wanted objectName. The check after
    // the lambda gives nullptr on a timeout, so the caller's QVERIFY fails instead of acting on
    // the wrong dialog.
    ModalDialog *dialogue(const QString &nom)
    {
        ModalDialog *d = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((d = test::overlayOuvert<ModalDialog>(*m_pile)) && d->objectName() == nom, 10000); }();
        return d && d->objectName() == nom ? d : nullptr;
    }

    static QAction *entree(HistoriquePage *page, const QString &valeur)
    {
        // The export menu actions are named after their value, for example "export_csv".
        return page->findChild<QAction *>(QStringLiteral("export_") + valeur);
    }

    QStringList fichiers() const
    {
        // Files written to the store's "sortie" folder, which init() sets as the export output
        // folder.
        return QDir(m_magasin->filePath(QStringLiteral("sortie"))).entryList(QDir::Files);
    }

    // Two workers with two days in March 2025.
    void jeuDeDonnees()
    {
        // Figures used throughout: Anne works 8h and 9h and Marc works 4h, so there are 3 lines
        // and 21h00 in total. Against a 7h36 daily target the gaps are +0h24, +1h24 and -3h36,
        // which add up to the "-1h48" recovery checked in ecran.
        ajouter("a", "Anne", "Dubois");
        ajouter("b", "Marc", "Martin");
        pointerJour("a", "2025-03-10", {"arrivee@07:00:00", "fin_journee@15:00:00"});
        pointerJour("a", "2025-03-11", {"arrivee@07:00:00", "fin_journee@16:00:00"});
        pointerJour("b", "2025-03-10", {"arrivee@08:00:00", "fin_journee@12:00:00"});
    }

private Q_SLOTS:
    // Runs once for the whole class, so anything a test changes here has to be put back by that
    // test.
    void initTestCase()
    {
        ConnectivityService::setShared(&m_reseau);
        // A 60 s snack bar stays on screen long enough for the tests to read its text.
        SnackBar::setDefaultDurationMs(60000);
        // Folder launches are recorded instead of run. The result they report comes from
        // m_lanceurReussit.
        Explorateur::setLanceurPourTests([this](const QString &programme, const QStringList &arguments) {
            m_lancements << programme + QLatin1Char('|') + arguments.join(QLatin1Char('|'));
            return m_lanceurReussit;
        });
        Partage::setInterceptionPourTests([this](const Partage::Demande &d) { m_partages.append(d); });
    }

    // Fixing "now" at Tuesday 18/03/2025 10:00 makes the default period "the last 30 days" come
    // out as 16/02 to 18/03/2025.
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        DevMode::instance().fixerMaintenant(kMaintenant);
        // An admin account sees every group. compteRestreint logs in a narrower account later.
        test::connecterCompte({.estAdmin = true});
        test::await(db().insertGroupe(GroupeFonction(kGroupe, QStringLiteral("Abattoir"), QStringLiteral("FF2196F3"))));
        test::await(db().insertGroupe(GroupeFonction(kAutreGroupe, QStringLiteral("Découpe"), QStringLiteral("FF4CAF50"))));
        // Exports are written inside the temporary store, where fichiers() and the launch checks
        // look for them.
        ExportService::setDossierSortie(m_magasin->filePath(QStringLiteral("sortie")));
        m_lancements.clear();
        m_partages.clear();
        m_lanceurReussit = true;
    }

    // The screen is destroyed before the output folder is unset and the store is removed, because
    // it may still refer to both.
    void cleanup()
    {
        m_pile.reset();
        ExportService::setDossierSortie(std::nullopt);
        m_magasin.reset();
    }

    // ---- Lines ----

    void ligneDuJour_data()
    {
        // Each row is one day, 12/03, for a single worker whose daily target is the weekly hours
        // divided by 5.
        QTest::addColumn<double>("heures");
        QTest::addColumn<QStringList>("pointages");
        QTest::addColumn<QString>("sousTitre");
        QTest::addColumn<QString>("solde");
        QTest::addColumn<int>("jours"); // the worker's days with an arrival; 0: no statistics

        // Worked example: 07:00 to 16:06 is 9h06. Taking off the 30 min pause leaves 8h36, which
        // is 1h00 over the 7h36 target.
        QTest::newRow("8h36 with 30 min pause") << 38.0
            << QStringList{"arrivee@07:00:00", "debut_pause@12:00:00", "fin_pause@12:30:00", "fin_journee@16:06:00"}
            << "07:00 → 16:06  |  Pause: 30 min  |  Travaillé: 8h36" << "+1h00" << 1;
        // 37.5 h a week is 450 min, or 7h30, a day. Working exactly 7h30 gives a balance of +0h00.
        QTest::newRow("37.5 h: 450 min target") << 37.5
            << QStringList{"arrivee@07:00:00", "fin_journee@14:30:00"}
            << "07:00 → 14:30  |  Pause: 0 min  |  Travaillé: 7h30" << "+0h00" << 1;
        // With no arrival the day is still a line, but it counts as no worked day, so there is no
        // statistics row.
        QTest::newRow("absent only") << 38.0 << QStringList{"absent@07:00:00"}
            << "- → -  |  Pause: 0 min  |  Travaillé: 0h00" << "-7h36" << 0;
        // With no end of day the worked time stays 0h00. The arrival still counts as a worked day.
        QTest::newRow("in progress") << 38.0 << QStringList{"arrivee@07:00:00", "debut_pause@09:00:00"}
            << "07:00 → -  |  Pause: 0 min  |  Travaillé: 0h00" << "-7h36" << 1;
        // An end before the arrival gives a negative time: 08:00 - 16:00 = -8h00, and -8h00 - 7h36
        // = -15h36.
        QTest::newRow("end before arrival") << 38.0 << QStringList{"fin_journee@08:00:00", "arrivee@16:00:00"}
            << "16:00 → 08:00  |  Pause: 0 min  |  Travaillé: -8h00" << "-15h36" << 1;
        // The pause shown is truncated to 29 min, but the exact time is kept: 9h - 29:59 =
        // 8h30m01s, printed as 8h30, which is +0h54.
        QTest::newRow("pause of 29 min 59 s") << 38.0
            << QStringList{"arrivee@07:00:00", "debut_pause@12:00:00", "fin_pause@12:29:59", "fin_journee@16:00:00"}
            << "07:00 → 16:00  |  Pause: 29 min  |  Travaillé: 8h30" << "+0h54" << 1;
        // The first pause start pairs with the only pause end, so the pause is 10:00 to 12:30, 150
        // min. 9h - 2h30 = 6h30, which is -1h06.
        QTest::newRow("two starts, one end") << 38.0
            << QStringList{"arrivee@07:00:00", "debut_pause@10:00:00", "debut_pause@12:00:00", "fin_pause@12:30:00",
                           "fin_journee@16:00:00"}
            << "07:00 → 16:00  |  Pause: 150 min  |  Travaillé: 6h30" << "-1h06" << 1;
    }
    // Loads 1 to 18 March for a single worker. jours = 0 means no statistics row and no counted
    // worker, while resume.jours still counts the line.
    void ligneDuJour()
    {
        QFETCH(double, heures);
        QFETCH(QStringList, pointages);
        QFETCH(QString, sousTitre);
        QFETCH(QString, solde);
        QFETCH(int, jours);
        ajouter("w", "Jean", "Dupont", heures);
        pointerJour("w", "2025-03-12", pointages);
        State state;
        charger(state, QDate(2025, 3, 1), QDate(2025, 3, 18));
        QCOMPARE(state.lignes().size(), 1);
        Modele modele(&state, Modele::Vue::detail);
        modele.recharger();
        QCOMPARE(titres(&modele), (QStringList{"Pointages (1)", "Jean Dupont - 12/03/2025"}));
        QCOMPARE(role(&modele, 1, Modele::RoleSousTitre), sousTitre);
        QCOMPARE(role(&modele, 1, Modele::RoleFin), solde);
        QCOMPARE(state.stats().size(), jours > 0 ? 1 : 0);
        QCOMPARE(state.donnees().resume.travailleurs, jours > 0 ? 1 : 0);
        QCOMPARE(state.donnees().resume.jours, 1);
        if (jours > 0)
            QCOMPARE(state.stats().first().jours, jours);
        // The exact time is kept: the 29 min 59 s pause leaves one second in the total.
        if (QByteArray(QTest::currentDataTag()) == "pause of 29 min 59 s")
            QCOMPARE(state.lignes().first().travail, 8h + 30min + 1s);
    }

    // Checks the sort order of the lines (newest date first, then nom, prenom, id) and the ranking
    // (most worked first, with the same key on ties).
    void triParDatePuisNom()
    {
        ajouter("m", "Marc", "Martin");
        ajouter("d2", "Paul", "Dubois");
        ajouter("d1", "Anne", "Dubois");
        ajouter("z", "Zoé", "Aubry");
        // Three workers each work 8h on four days, 32h in all. Aubry works two 18h days, 36h in
        // all.
        const QStringList jours{"2025-01-16", "2025-01-28", "2025-02-03", "2025-02-10"};
        for (const QString &w : {"m", "d2", "d1"})
            for (const QString &j : jours)
                pointerJour(w, j, {"arrivee@07:00:00", "fin_journee@15:00:00"});
        // Aubry works longer on one day only: first in the ranking.
        pointerJour("z", "2025-02-03", {"arrivee@05:00:00", "fin_journee@23:00:00",});
        // 04/02 has only Aubry's line. On 03/02 Aubry comes first by nom.
        pointerJour("z", "2025-02-04", {"arrivee@05:00:00", "fin_journee@23:00:00",});
        State state;
        charger(state, QDate(2025, 1, 15), QDate(2025, 2, 15));
        QStringList ordre;
        for (const auto &l : state.lignes())
            ordre << l.date.toString("dd/MM") + QLatin1Char(' ') + state.travailleur(l.travailleur).travailleur.id();
        QCOMPARE(ordre, (QStringList{"10/02 d1", "10/02 d2", "10/02 m", "04/02 z", "03/02 z", "03/02 d1", "03/02 d2",
                                     "03/02 m", "28/01 d1", "28/01 d2", "28/01 m", "16/01 d1", "16/01 d2", "16/01 m"}));
        QStringList classement;
        // classement holds indexes into stats, not worker indexes, hence the double lookup.
        for (int i : state.donnees().classement)
            classement << state.travailleur(state.stats().at(i).travailleur).travailleur.id();
        // Equal totals: by nom, then prenom.
        QCOMPARE(classement, (QStringList{"z", "d1", "d2", "m"}));
        Modele stats(&state, Modele::Vue::stats);
        stats.recharger();
        // Row 0 of the stats view is its header. Row 1 is Aubry with rank "1.", 36h00 over two
        // days, averaging 18h00.
        QCOMPARE(role(&stats, 1, Modele::RoleRang), QStringLiteral("1."));
        QCOMPARE(role(&stats, 1, Modele::RoleFin), QStringLiteral("36h00"));
        QCOMPARE(role(&stats, 1, Modele::RoleSousFin), QStringLiteral("2j | moy 18h00"));
        // The bar fraction is each total over the top total: 32h / 36h for the runner-up.
        QCOMPARE(stats.data(stats.index(2, 0), Modele::RoleFraction).toDouble(), 32.0 / 36.0);
    }

    // A year of several workers, read in one statement and worked out in parallel, gives the
    // lines, totals and ranking that each worker's own read and the day rules give, across both
    // clock changes, a time written in UTC, a deleted clocking and two pauses on a day.
    void anneeEgaleAuCalculParTravailleur_data()
    {
        QTest::addColumn<int>("travailleurs");
        QTest::addColumn<QDate>("debut");
        QTest::addColumn<QDate>("fin");
        // 3 × 40 days: worked out on one thread; 24 × 365: spread over the pool.
        QTest::newRow("quelques jours") << 3 << QDate(2025, 3, 10) << QDate(2025, 4, 18);
        // "une année" covers every day of 2025 for 24 workers, so there are several thousand
        // lines.
        QTest::newRow("une année") << 24 << QDate(2025, 1, 1) << QDate(2025, 12, 31);
    }
    void anneeEgaleAuCalculParTravailleur()
    {
        QFETCH(int, travailleurs);
        QFETCH(QDate, debut);
        QFETCH(QDate, fin);
        QStringList ids;
        for (int w = 0; w < travailleurs; ++w) {
            // Ids w00, w01, … with two digits, which the SQL below turns back into a number with
            // substr(id, 2).
            const QString id = QStringLiteral("w%1").arg(w, 2, 10, QLatin1Char('0'));
            ids << id;
            // Pairs of the same name: the id breaks the tie.
            ajouter(id, QStringLiteral("Prénom%1").arg(w / 2), QStringLiteral("Nom%1").arg((w * 7 / 2) % 5),
                    w % 3 == 0 ? 38.0 : 30.5);
        }
        // Every day of 2025 and around it; times move with the worker and the day.
        test::executer(QStringLiteral(
            "WITH RECURSIVE j(d) AS (SELECT '2024-12-30' UNION ALL SELECT date(d, '+1 day') FROM j "
            "WHERE d < '2026-01-02'), "
            "t(id, n) AS (SELECT id, CAST(substr(id, 2) AS INTEGER) FROM travailleurs), "
            "k(type, h) AS (VALUES ('arrivee', 6), ('debut_pause', 11), ('fin_pause', 12), ('fin_journee', 15)) "
            "INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, updated_at) "
            "SELECT t.id || '-' || j.d || '-' || k.type, t.id, k.type, "
            "j.d || 'T' || printf('%02d:%02d:%02d.%03d', k.h + (t.n + CAST(julianday(j.d) AS INTEGER)) % 3, "
            "(t.n * 7 + CAST(julianday(j.d) AS INTEGER)) % 60, t.n % 60, (t.n * 37) % 1000), 0, "
            "CASE WHEN (t.n + CAST(julianday(j.d) AS INTEGER)) % 29 = 0 THEN 1 ELSE 0 END, '' "
            "FROM j, t, k WHERE (t.n + CAST(julianday(j.d) AS INTEGER)) % 11 <> 0"));
        // The nights of the clock changes, a second pause, and a UTC time on the next local day.
        pointerJour("w00", "2025-03-30", {"arrivee@01:30:00", "fin_journee@04:30:00"});
        // On the autumn night 01:30 to 03:30 local passes through the repeated hour, and the
        // spring night above crosses the skipped one.
        pointerJour("w01", "2025-10-26", {"arrivee@01:30:00", "fin_journee@03:30:00"});
        pointerJour("w02", "2025-03-31", {"debut_pause@13:00:00", "fin_pause@13:20:00"});
        // 22:30 UTC on 31 March is 00:30 local on 1 April in Brussels summer time, so this arrival
        // belongs to the next local day.
        pointer("w01", "arrivee", "2025-03-31T22:30:00.000Z");

        // By now each worker has the four generated clockings on most days. Some days are left out
        // whole and some clockings are marked deleted, with hours, minutes, seconds and
        // milliseconds that move with the worker and the day, plus the extra rows above.
        State state;
        charger(state, debut, fin);
        const auto &d = state.donnees();

        // The reference: each worker's clockings read on their own, grouped by day, by the rules.
        struct Attendue
        {
            QString id;
            QDate date;
            QTime arrivee;
            QTime fin;
            qint64 pause;
            State::Duree travail;
            State::Duree ecart;
            // The sort key (nom, prenom, id) the screen uses to order lines of the same date.
            std::tuple<QString, QString, QString> cle;
        };
        QList<Attendue> attendues;
        QHash<QString, std::pair<int, State::Duree>> parTravailleur;
        State::Duree total{0};
        for (const Travailleur &t : test::await(db().getAllTravailleurs(false))) {
            // Each worker's clockings are read on their own for the period, then grouped into
            // local days by ReglesPointage.
            const QList<Pointage> lus = test::await(db().getPointagesTravailleurParPeriode(
                t.id(), DateHeure::local(debut.year(), debut.month(), debut.day()),
                DateHeure::local(fin.year(), fin.month(), fin.day())));
            // The same daily target the state uses, from the weekly hours: 38 h gives 456 min.
            const State::Duree objectif = std::chrono::minutes(State::objectifJourMinutes(t.heuresHebdo()));
            for (const ReglesPointage::JourPointages &jour : ReglesPointage::grouperParJour(lus)) {
                Attendue a{t.id(), QDate::fromString(jour.jour, Qt::ISODate), {}, {}, 0, {}, {},
                           {t.nom(), t.prenom(), t.id()}};
                if (const auto p = ReglesPointage::premier(jour.pointages, TypePointage::arrivee)) {
                    a.arrivee = p->horodatage().toLocal().heure();
                    // A day counts toward the worker's worked days only when it has an arrival.
                    // Its worked time is added either way.
                    ++parTravailleur[t.id()].first;
                }
                if (const auto p = ReglesPointage::premier(jour.pointages, TypePointage::finJournee))
                    a.fin = p->horodatage().toLocal().heure();
                a.pause = ReglesPointage::pauseMinutes(jour.pointages);
                a.travail = ReglesPointage::tempsTravailleExact(jour.pointages);
                a.ecart = a.travail - objectif;
                parTravailleur[t.id()].second += a.travail;
                total += a.travail;
                attendues.append(a);
            }
        }
        // Same order as the screen: newest date first, then the name key.
        std::sort(attendues.begin(), attendues.end(), [](const Attendue &x, const Attendue &y) {
            if (x.date != y.date)
                return x.date > y.date;
            return x.cle < y.cle;
        });
        // A floor on the count so the comparison cannot pass on an empty or barely filled table.
        QVERIFY(attendues.size() > (travailleurs > 10 ? 5000 : 50));
        QCOMPARE(d.lignes.size(), attendues.size());
        for (qsizetype i = 0; i < attendues.size(); ++i) {
            const auto &l = d.lignes.at(i);
            const Attendue &a = attendues.at(i);
            const QString ici = QStringLiteral("ligne %1").arg(i);
            // Every field of every line must match, and the message names the first index that
            // does not.
            QVERIFY2(state.travailleur(l.travailleur).travailleur.id() == a.id && l.date == a.date, qPrintable(ici));
            QVERIFY2(l.arrivee == a.arrivee && l.fin == a.fin && l.pauseMinutes == a.pause, qPrintable(ici));
            QVERIFY2(l.travail == a.travail && l.ecart == a.ecart, qPrintable(ici));
        }
        QCOMPARE(d.resume.jours, int(attendues.size()));
        QCOMPARE(d.resume.total, total);
        QCOMPARE(d.resume.travailleurs, int(parTravailleur.size()));
        for (const auto &s : d.stats) {
            const QString id = state.travailleur(s.travailleur).travailleur.id();
            // Worked days and totals are compared per worker id, because stats are indexed by
            // worker and not by rank.
            QCOMPARE(s.jours, parTravailleur.value(id).first);
            QCOMPARE(s.totalTravail, parTravailleur.value(id).second);
        }
        // The ranking: most worked first.
        for (qsizetype i = 1; i < d.classement.size(); ++i)
            QVERIFY(d.stats.at(d.classement.at(i - 1)).totalTravail >= d.stats.at(d.classement.at(i)).totalTravail);
    }

    // A plant's ten weeks (UUID ids, namesakes, four kinds of weekly hours, times that vary
    // to the millisecond, incomplete and deleted clockings, two pauses, times written in UTC of
    // which one falls before the local day of the text before it, a worker not in order, leave)
    // give exactly the lines, statistics, ranking and totals of the computation over the day
    // lists that getPointagesParPeriode builds: the one the screen used before it worked the
    // days out while reading.
    void periodeDUsineEgaleAuCalculSurLesJours()
    {
        // Four weekly-hour values spread over 120 workers, which gives four different daily
        // targets.
        const QList<double> heures{38.0, 37.5, 30.5, 19.0};
        QStringList ids;
        for (int w = 0; w < 120; ++w) {
            // Random UUIDs so the id tiebreaker is exercised without any relation to insertion
            // order.
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            ids << id;
            ajouter(id, QStringLiteral("Prénom%1").arg(w % 17), QStringLiteral("Nom%1").arg(w % 23),
                    heures.at(w % heures.size()), w % 2 ? kGroupe : kAutreGroupe);
        }
        // Worker 7 is marked not in order. The reference below keeps only workers whose enOrdre()
        // is true, and the state's worker list has to match it.
        test::executer(QStringLiteral("UPDATE travailleurs SET en_ordre = 0 WHERE id = '%1'").arg(ids.at(7)));
        // Generates weekdays from 20/02 to 08/05 for every worker, using rowid as the worker's
        // number. The six kinds include a second pause on some days, and some days have no end.
        // Some clockings are marked deleted and some days are skipped whole, with times varying to
        // the millisecond.
        test::executer(QStringLiteral(
            "WITH RECURSIVE j(d) AS (SELECT '2025-02-20' UNION ALL SELECT date(d, '+1 day') FROM j "
            "WHERE d < '2025-05-08'), "
            "t(id, n) AS (SELECT id, rowid FROM travailleurs), "
            "k(type, h, r) AS (VALUES ('arrivee', 6, 0), ('debut_pause', 11, 1), ('fin_pause', 12, 2), "
            "('debut_pause', 14, 3), ('fin_pause', 14, 4), ('fin_journee', 15, 5)) "
            "INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, updated_at) "
            "SELECT t.id || '-' || j.d || '-' || k.r, t.id, k.type, "
            "j.d || 'T' || printf('%02d:%02d:%02d.%03d', k.h + (t.n * 3 + CAST(julianday(j.d) AS INTEGER)) % 3, "
            "(t.n * 7 + CAST(julianday(j.d) AS INTEGER) * 13 + k.r * 5) % 60, (t.n * 11 + k.r) % 60, "
            "(t.n * 37 + CAST(julianday(j.d) AS INTEGER)) % 1000), 0, "
            "CASE WHEN (t.n + CAST(julianday(j.d) AS INTEGER) + k.r) % 31 = 0 THEN 1 ELSE 0 END, '' "
            "FROM j, t, k WHERE strftime('%w', j.d) NOT IN ('0', '6') "
            "AND (t.n + CAST(julianday(j.d) AS INTEGER)) % 13 <> 0 "
            "AND (k.r NOT IN (3, 4) OR (t.n + CAST(julianday(j.d) AS INTEGER)) % 4 = 0) "
            "AND (k.r <> 5 OR (t.n + CAST(julianday(j.d) AS INTEGER)) % 9 <> 0)"));
        // UTC times: one on its own local day, one that the local day of the text after it
        // precedes (its worker's rows come out of day order), one on the night of the change.
        pointer(ids.at(3), "arrivee", "2025-03-12T05:15:00.000Z");
        // 23:30 UTC on 11 March is 00:30 local on 12 March. The local 23:45 pause that follows is
        // still on the 11th, so this worker's rows reach the day grouping out of day order.
        pointer(ids.at(4), "fin_journee", "2025-03-11T23:30:00.000Z");
        pointer(ids.at(4), "debut_pause", "2025-03-11T23:45:00.000");
        // 00:30 UTC on 30 March is 01:30 local, before the spring change in Brussels.
        pointer(ids.at(5), "arrivee", "2025-03-30T00:30:00.000Z");
        // 15 March is a Saturday. This worker's only clocking that day is an absence, which makes
        // a line but no worked day.
        pointerJour(ids.at(6), "2025-03-15", {"absent@07:00:00"});
        // One approved, one pending and one refused leave. The summary below counts 2 of them, and
        // the refused one is the one that does not count.
        absenter("a1", ids.at(1), "2025-03-03", "2025-03-05");
        absenter("a2", ids.at(2), "2025-04-01", "2025-04-01", Absence::statutEnAttente());
        absenter("a3", ids.at(2), "2025-04-02", "2025-04-02", Absence::statutRefuse());

        const QDate debut(2025, 2, 24);
        const QDate fin(2025, 5, 4);
        State state;
        charger(state, debut, fin);
        const auto &d = state.donnees();

        // The computation over the day lists.
        QList<Travailleur> gardes;
        // Ids of the kept workers, passed to getPointagesParPeriode so that the excluded worker's
        // clockings are not read.
        QStringList idsGardes;
        for (const Travailleur &t : test::await(db().getAllTravailleurs(false))) {
            if (t.enOrdre()) {
                gardes << t;
                idsGardes << t.id();
            }
        }
        const PointagesParTravailleur parJour = test::await(db().getPointagesParPeriode(
            DateHeure::local(debut.year(), debut.month(), debut.day()), DateHeure::local(fin.year(), fin.month(), fin.day()),
            idsGardes));
        QList<State::LigneResume> lignes;
        QList<State::StatsTravailleur> stats;
        State::Duree total{0};
        State::Duree recup{0};
        for (int w = 0; w < gardes.size(); ++w) {
            const State::Duree objectif = std::chrono::minutes(State::objectifJourMinutes(gardes.at(w).heuresHebdo()));
            // Index w is the worker's position in the kept list, which is also how the state
            // refers to workers.
            State::StatsTravailleur s{w, 0, {}, {}, {}};
            for (const JourDePointages &jour : parJour.value(gardes.at(w).id())) {
                State::LigneResume l;
                l.travailleur = w;
                l.date = jour.jour;
                const auto arrivee = ReglesPointage::premier(jour.pointages, TypePointage::arrivee);
                const auto finJour = ReglesPointage::premier(jour.pointages, TypePointage::finJournee);
                if (arrivee)
                    l.arrivee = arrivee->horodatage.toLocal().heure();
                if (finJour)
                    l.fin = finJour->horodatage.toLocal().heure();
                // Pause minutes are the day's pause time truncated to whole minutes.
                l.pauseMinutes = int(ReglesPointage::minutesTronquees(ReglesPointage::pausesDuJour(jour.pointages)));
                l.travail = ReglesPointage::tempsTravailleExact(jour.pointages);
                l.ecart = l.travail - objectif;
                // Only days with an arrival count as worked days. Time and gap are added for every
                // day.
                s.jours += arrivee ? 1 : 0;
                s.totalTravail += l.travail;
                s.totalEcart += l.ecart;
                total += l.travail;
                recup += l.ecart;
                lignes << l;
            }
            // Workers with no day that has an arrival get no statistics row.
            if (s.jours > 0) {
                // Integer division of the duration count, so any remainder is dropped.
                s.moyenne = State::Duree(s.totalTravail.count() / s.jours);
                stats << s;
            }
        }
        // Name key (nom, prenom, id), used both for lines of the same date and for equal totals in
        // the ranking.
        const auto cle = [&](int w) {
            const Travailleur &t = gardes.at(w);
            return std::make_tuple(t.nom(), t.prenom(), t.id());
        };
        std::sort(lignes.begin(), lignes.end(), [&](const State::LigneResume &a, const State::LigneResume &b) {
            return a.date != b.date ? a.date > b.date : cle(a.travailleur) < cle(b.travailleur);
        });
        QList<int> classement;
        for (int i = 0; i < stats.size(); ++i)
            classement << i;
        std::sort(classement.begin(), classement.end(), [&](int a, int b) {
            if (stats.at(a).totalTravail != stats.at(b).totalTravail)
                return stats.at(a).totalTravail > stats.at(b).totalTravail;
            return cle(stats.at(a).travailleur) < cle(stats.at(b).travailleur);
        });

        // The state must list the same kept workers in the same order, because lines and stats
        // refer to them by index.
        QCOMPARE(d.travailleurs.size(), gardes.size());
        for (int w = 0; w < gardes.size(); ++w)
            QCOMPARE(d.travailleurs.at(w).travailleur.id(), gardes.at(w).id());
        QVERIFY(lignes.size() > 5000);
        QCOMPARE(d.lignes.size(), lignes.size());
        for (qsizetype i = 0; i < lignes.size(); ++i) {
            const auto &a = d.lignes.at(i);
            const auto &b = lignes.at(i);
            QVERIFY2(a.travailleur == b.travailleur && a.date == b.date && a.arrivee == b.arrivee && a.fin == b.fin
                         && a.pauseMinutes == b.pauseMinutes && a.travail == b.travail && a.ecart == b.ecart,
                     qPrintable(QStringLiteral("ligne %1").arg(i)));
        }
        QCOMPARE(d.stats.size(), stats.size());
        for (qsizetype i = 0; i < stats.size(); ++i) {
            const auto &a = d.stats.at(i);
            const auto &b = stats.at(i);
            QVERIFY2(a.travailleur == b.travailleur && a.jours == b.jours && a.totalTravail == b.totalTravail
                         && a.totalEcart == b.totalEcart && a.moyenne == b.moyenne,
                     qPrintable(QStringLiteral("statistique %1").arg(i)));
        }
        QCOMPARE(d.classement, classement);
        QCOMPARE(d.resume.jours, int(lignes.size()));
        QCOMPARE(d.resume.travailleurs, int(stats.size()));
        QCOMPARE(d.resume.total, total);
        QCOMPARE(d.resume.recup, recup);
        // The daily average is over all lines, including days without an arrival.
        QCOMPARE(d.resume.moyenneJour, State::Duree(total.count() / lignes.size()));
        QCOMPARE(d.resume.conges, 2);
        // The worker met out of day order has his two days, each whole.
        int joursDu4 = 0;
        // Worker 4 must still have exactly one line on 11 March and one on 12 March, even though
        // his rows arrived out of day order.
        for (const auto &l : d.lignes)
            if (d.travailleurs.at(l.travailleur).travailleur.id() == ids.at(4) && (l.date == QDate(2025, 3, 11) || l.date == QDate(2025, 3, 12)))
                ++joursDu4;
        QCOMPARE(joursDu4, 2);
    }

    // Without a window: the load's lines, its failure said on the host, and no export
    // question asked with no page to ask it on.
    void etatAvecHoteFactice()
    {
        // With a fake host and no window, the load works without any message. The export
        // confirmation answers false because there is no page to show it on.
        jeuDeDonnees();
        auto hote = std::make_shared<test::HoteFactice>();
        State state(hote);
        charger(state, QDate(2025, 3, 1), QDate(2025, 3, 31));
        QCOMPARE(state.lignes().size(), 3);
        QVERIFY(hote->messages.isEmpty());
        QVERIFY(!test::await(state.showPreviewAndConfirm(QStringLiteral("Export Excel"), state.donnees())));

        // Renaming the table makes the next load fail without losing the data. The period changes
        // to 30 March so that a new load runs.
        test::executer("ALTER TABLE pointages RENAME TO pointages_ailleurs");
        charger(state, QDate(2025, 3, 1), QDate(2025, 3, 30));
        QCOMPARE(hote->messages.size(), 1);
        QVERIFY(hote->messages[0].texte.startsWith(QStringLiteral("Erreur de chargement : ")));
        // What the last good load found stays.
        QCOMPARE(state.lignes().size(), 3);
        // The table is put back under its name once the failure has been seen.
        test::executer("ALTER TABLE pointages_ailleurs RENAME TO pointages");
        QVERIFY(hote->questions.isEmpty() && hote->dialogues.isEmpty());
    }

    // The period picker is run by the host: the two days it closes on become the period (the
    // end to its last moment), a dismissal keeps it.
    void periodeParLHote()
    {
        // The fake host answers the first dialog with the two dates it has queued, as the period
        // picker would.
        jeuDeDonnees();
        auto hote = std::make_shared<test::HoteFactice>();
        State state(hote);
        charger(state, QDate(2025, 3, 1), QDate(2025, 3, 31));
        QCOMPARE(state.lignes().size(), 3);
        // A list of two QDate values is the answer the state reads as the chosen start and end.
        hote->resultatsDialogues = {QVariant(QVariantList{QDate(2025, 2, 1), QDate(2025, 2, 28)})};
        test::await(state.selectionnerPeriode());
        QCOMPARE(hote->dialogues, QStringList{"ModalDialog"});
        QCOMPARE(state.periode().debut.date(), QDate(2025, 2, 1));
        QCOMPARE(state.periode().fin.date(), QDate(2025, 2, 28));
        // The period change starts a new load. February has no clockings, so the lines end up
        // empty.
        QTRY_VERIFY(!state.chargement());
        QVERIFY(state.lignes().isEmpty());
        // Nothing is queued for this second dialog, and the period stays on February.
        test::await(state.selectionnerPeriode());
        QCOMPARE(hote->dialogues.size(), 2);
        QCOMPARE(state.periode().debut.date(), QDate(2025, 2, 1));
        QCOMPARE(state.periode().fin.date(), QDate(2025, 2, 28));
    }

    void formaterDuree_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("solde");
        // 456 min = 7 × 60 + 36, printed "7h36". The balance form adds a "+" to non-negative
        // values.
        QTest::newRow("456 min") << qint64(456) << "7h36" << "+7h36";
        QTest::newRow("zero") << qint64(0) << "0h00" << "+0h00";
        QTest::newRow("27 h 05") << qint64(27 * 60 + 5) << "27h05" << "+27h05";
        // Negative durations keep their sign on the hours even when the hours are 0: -30 min is
        // "-0h30".
        QTest::newRow("-30 min") << qint64(-30) << "-0h30" << "-0h30";
        QTest::newRow("-90 min") << qint64(-90) << "-1h30" << "-1h30";
    }
    void formaterDuree()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, texte);
        QFETCH(QString, solde);
        // The same durations must print the same way in the state's formatter and its balance
        // formatter.
        QCOMPARE(State::formaterDuree(std::chrono::minutes(minutes)), texte);
        QCOMPARE(State::formaterSolde(std::chrono::minutes(minutes)), solde);
        // The exports print with the same one.
        QCOMPARE(ReglesPointage::formaterDuree(std::chrono::minutes(minutes) + (minutes < 0 ? -59s : 59s)), texte);
    }

    void absences()
    {
        // Period 30/03 to 05/04 below. a3 ends on 26/03, before the period, so it is not listed,
        // and 3 absences remain.
        ajouter("w", "Jean", "Dupont");
        ajouter("v", "Luc", "Petit");
        // Over the spring clock change; starts before the period.
        absenter("a1", "w", "2025-03-29", "2025-03-31");
        // Pending and spanning the period start: 20/03 to 02/04 inclusive is 14 days.
        absenter("a2", "v", "2025-03-20", "2025-04-02", Absence::statutEnAttente());
        absenter("a3", "v", "2025-03-25", "2025-03-26", Absence::statutRefuse());
        // Refused requests are listed with their status too, and count toward nothing.
        absenter("a4", "w", "2025-04-03", "2025-04-04", Absence::statutRefuse());
        State state;
        // a1 crosses the spring change, and its 23-hour day still counts as one day in "(3 j)".
        charger(state, QDate(2025, 3, 30), QDate(2025, 4, 5));
        QCOMPARE(state.absences().size(), 3);
        Modele modele(&state, Modele::Vue::detail);
        modele.recharger();
        // In this data the absences are listed by start date: 20/03, 29/03, 03/04.
        QCOMPARE(titres(&modele), (QStringList{"Congés & Absences (3)", "Luc Petit", "Jean Dupont", "Jean Dupont"}));
        QCOMPARE(role(&modele, 1, Modele::RoleSousTitre),
                 QStringLiteral("Congé — Du 20/03/2025 au 02/04/2025 (14 j) — en attente d'approbation"));
        QCOMPARE(role(&modele, 2, Modele::RoleSousTitre), QStringLiteral("Congé — Du 29/03/2025 au 31/03/2025 (3 j)"));
        QCOMPARE(role(&modele, 3, Modele::RoleSousTitre),
                 QStringLiteral("Congé — Du 03/04/2025 au 04/04/2025 (2 j) — refusé"));
        // Absences alone: the summary is there, with nobody counted.
        QCOMPARE(state.donnees().resume.jours, 0);
        // Approved and pending leave count as 2, and the refused one does not count.
        QCOMPARE(state.donnees().resume.conges, 2);
        // With no lines the recovery balance is zero, printed "+0h00".
        QCOMPARE(State::formaterSolde(state.donnees().resume.recup), QStringLiteral("+0h00"));
        QVERIFY(state.stats().isEmpty());
    }

    void compteRestreint()
    {
        // The two workers are in different groups. Only the first group is visible to the account
        // logged in below.
        ajouter("a", "Anne", "Dubois", 38.0, kGroupe);
        ajouter("b", "Marc", "Martin", 38.0, kAutreGroupe);
        pointerJour("a", "2025-03-10", {"arrivee@07:00:00"});
        pointerJour("b", "2025-03-10", {"arrivee@07:00:00"});
        absenter("x", "b", "2025-03-12", "2025-03-12");
        // Logging in again changes the account for the state created next.
        test::connecterCompte({.groupesVisibles = kGroupe});
        State state;
        charger(state, QDate(2025, 3, 1), QDate(2025, 3, 18));
        // Marc's line and his absence are both filtered out by group.
        QCOMPARE(state.lignes().size(), 1);
        QCOMPARE(state.travailleur(state.lignes().first().travailleur).travailleur.id(), QStringLiteral("a"));
        QVERIFY(state.absences().isEmpty());
    }

    void nouvellePeriodePendantUnChargement()
    {
        jeuDeDonnees();
        pointerJour("a", "2025-02-03", {"arrivee@07:00:00"});
        State state;
        // Counts donneesChanged so the test can see that the first, superseded load never
        // publishes its result.
        QSignalSpy donnees(&state, &State::donneesChanged);
        state.setPeriode(QDate(2025, 3, 1), QDate(2025, 3, 18));
        // The second period is set before the first load finishes.
        state.setPeriode(QDate(2025, 2, 1), QDate(2025, 2, 28));
        QTRY_VERIFY_WITH_TIMEOUT(!state.chargement(), 10000);
        // Gives a late result of the first load time to arrive, if it were going to, before the
        // count is checked.
        QTest::qWait(50);
        QCOMPARE(donnees.count(), 1);
        QCOMPARE(state.lignes().size(), 1);
        // The single February clocking shows that the lines come from the second period.
        QCOMPARE(state.lignes().first().date, QDate(2025, 2, 3));
        QCOMPARE(state.donnees().periode.debut.date(), QDate(2025, 2, 1));
    }

    void chargementEnEchec()
    {
        jeuDeDonnees();
        State state;
        charger(state, QDate(2025, 3, 1), QDate(2025, 3, 18));
        QCOMPARE(state.lignes().size(), 3);
        // Dropping the table makes the next load fail. The period changes to 17 March so that a
        // new load runs.
        test::executer("DROP TABLE pointages");
        QSignalSpy messages(&state, &State::message);
        charger(state, QDate(2025, 3, 1), QDate(2025, 3, 17));
        QCOMPARE(messages.count(), 1);
        QVERIFY(messages.first().at(0).toString().startsWith("Erreur de chargement : "));
        // The message is sent with the theme's error colour as its second argument.
        QCOMPARE(messages.first().at(1).value<QColor>(), QColor::fromRgba(Theme::error));
    }

    void ecran()
    {
        jeuDeDonnees();
        HistoriquePage *page = ouvrir();
        // Default period: the last 30 days.
        QCOMPARE(page->findChild<QLabel *>("periode")->text(), QStringLiteral("Du 16/02/2025 au 18/03/2025"));
        // One header row plus the three lines from jeuDeDonnees.
        QCOMPARE(page->modeleDetail()->rowCount(), 4);
        QVERIFY(page->findChild<QWidget *>("resume")->isVisible());
        QCOMPARE(page->findChild<QWidget *>("resume_Total")->findChild<QLabel *>("valeur")->text(), QStringLiteral("21h00"));
        QCOMPARE(page->findChild<QWidget *>("resume_Récup")->findChild<QLabel *>("valeur")->text(), QStringLiteral("-1h48"));
        QVERIFY(page->listeDetail()->isVisible());
        // No data in January 2024: the summary hides and the empty text shows.
        page->state()->setPeriode(QDate(2024, 1, 1), QDate(2024, 1, 31));
        QTRY_VERIFY(!page->state()->chargement());
        QVERIFY(!page->findChild<QWidget *>("resume")->isVisible());
        auto *vide = page->listeDetail()->parentWidget()->findChild<QLabel *>("texteVide");
        QVERIFY(vide->isVisible());
        QCOMPARE(vide->text(), QStringLiteral("Aucun pointage ou congé pour cette période."));
    }

    // A list longer than the window at 1024 px: its rows follow the width left by the vertical
    // bar, and no horizontal bar shows.
    void sansDefilementHorizontal_data()
    {
        QTest::addColumn<int>("largeur");
        QTest::newRow("1024") << 1024;
        QTest::newRow("800") << 800;
    }
    void sansDefilementHorizontal()
    {
        QFETCH(int, largeur);
        // Thirty one-line workers make the list taller than the window, so the vertical bar
        // appears.
        for (int i = 0; i < 30; ++i) {
            const QString id = QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
            ajouter(id, QStringLiteral("Prénom"), QStringLiteral("Nom ") + id);
            pointerJour(id, "2025-03-10", {"arrivee@07:00:00", "fin_journee@15:00:00"});
        }
        HistoriquePage *page = ouvrir();
        m_pile->resize(largeur, 600);
        // The vertical bar has to be visible before widths are checked, because it narrows the
        // viewport.
        QTRY_VERIFY(page->listeDetail()->verticalScrollBar()->isVisible());
        // Lets the layout settle after the bar appears.
        QCoreApplication::processEvents();
        QListView *liste = page->listeDetail();
        QCOMPARE(liste->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!liste->horizontalScrollBar()->isVisible());
        // The first row must end inside the viewport, not under the bar.
        QVERIFY(liste->visualRect(liste->model()->index(0, 0)).right() < liste->viewport()->width());
    }

    // ---- Exports ----

    void exports_data()
    {
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<QString>("titre");
        QTest::addColumn<QString>("progression");
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("typeMime");
        QTest::addColumn<QString>("sujet");
        // The file names carry the period as yyyyMMdd, here 01/03 to 18/03/2025.
        QTest::newRow("excel") << "excel" << "Export Excel" << "Génération du fichier Excel..."
                               << "pointages_20250301_20250318.xlsx"
                               << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                               << "Export Excel Pointages";
        QTest::newRow("csv") << "csv" << "Export CSV détaillé" << "Génération du fichier CSV..."
                             << "pointages_20250301_20250318.csv" << "text/csv" << "Export Pointages";
        QTest::newRow("semaine") << "semaine" << "Export Semaine" << "Génération de l'export hebdomadaire..."
                                 << "pointages_semaine_20250301_20250318.csv" << "text/csv" << "Export Semaine Pointages";
        QTest::newRow("pdf") << "pdf" << "Export PDF" << "Génération du PDF..." << "pointages_20250301_20250318.pdf"
                             << "application/pdf" << "Export PDF Pointages";
    }
    void exports()
    {
        // Runs the whole export twice for the same format, ending once with each button of the
        // result dialog.
        QFETCH(QString, valeur);
        QFETCH(QString, titre);
        QFETCH(QString, progression);
        QFETCH(QString, fichier);
        QFETCH(QString, typeMime);
        QFETCH(QString, sujet);
        jeuDeDonnees();
        HistoriquePage *page = ouvrir();
        page->state()->setPeriode(QDate(2025, 3, 1), QDate(2025, 3, 18));
        QTRY_VERIFY(!page->state()->chargement());
        QSignalSpy messages(page->state(), &State::message);

        // bouton is a copy of each label, used for the last click of each pass.
        for (const QString bouton : {"Ouvrir le dossier", "Partager"}) {
            entree(page, valeur)->trigger();
            ModalDialog *apercu = dialogue("apercuExport");
            QVERIFY(apercu);
            QCOMPARE(apercu->title(), QStringLiteral("Prévisualisation — ") + titre);
            QCOMPARE(apercu->findChild<QLabel *>("apercuPeriode")->text(), QStringLiteral("01/03/2025 → 18/03/2025"));
            // The three lines of jeuDeDonnees in the chosen period.
            QCOMPARE(apercu->findChild<QLabel *>("apercuEntrees")->text(), QStringLiteral("3 entrées"));
            QCOMPARE(apercu->findChild<QLabel *>("apercuTotal")->text(), QStringLiteral("21h00"));
            auto *groupes = apercu->findChild<QTreeView *>("apercuGroupes")->model();
            QCOMPARE(groupes->rowCount(), 2);
            // First group row: Anne's two days, 8h + 9h = 17h00.
            QCOMPARE(groupes->index(0, 1).data().toString(), QStringLiteral("2 jours — 17h00"));
            QTest::mouseClick(test::bouton(apercu, "Exporter"), Qt::LeftButton);
            ModalDialog *resultat = dialogue("resultatExport");
            QVERIFY(resultat);
            QVERIFY(!messages.isEmpty());
            // The first message of the export is its progress text, which varies by format.
            QCOMPARE(messages.first().at(0).toString(), progression);
            // Cleared so that the final check sees no message after the result dialog.
            messages.clear();
            const QString chemin = resultat->findChild<QLabel *>("cheminExport")->text();
            QCOMPARE(QFileInfo(chemin).fileName(), fichier);
            // The file must exist and not be empty.
            QVERIFY(QFileInfo(chemin).size() > 0);
            QCOMPARE(test::texteSnack(page), QString()); // the progress bar is gone
            QTest::mouseClick(test::bouton(resultat, bouton), Qt::LeftButton);
            // Waits until the export is finished before the next pass starts.
            QTRY_VERIFY(!page->state()->exportEnCours());
        }
        // Only the "Ouvrir le dossier" pass launches anything: the output folder, once.
        QCOMPARE(m_lancements, QStringList{"xdg-open|" + m_magasin->filePath("sortie")});
        // Only the "Partager" pass shares, with the format's file, MIME type and subject.
        QCOMPARE(m_partages.size(), 1);
        QCOMPARE(QFileInfo(m_partages.first().chemin).fileName(), fichier);
        QCOMPARE(m_partages.first().typeMime, typeMime);
        QCOMPARE(m_partages.first().sujet, sujet);
        QVERIFY(messages.isEmpty());
    }

    // Held disabled during the export, the export button takes the focus back once
    // "Export terminé" is closed, by its button or by Escape.
    void focusRevientAuBoutonExport_data()
    {
        QTest::addColumn<bool>("echap");
        QTest::newRow("Fermer") << false;
        QTest::newRow("Échap") << true;
    }
    void focusRevientAuBoutonExport()
    {
        QFETCH(bool, echap);
        jeuDeDonnees();
        HistoriquePage *page = ouvrir();
        page->state()->setPeriode(QDate(2025, 3, 1), QDate(2025, 3, 18));
        QTRY_VERIFY(!page->state()->chargement());
        // Focus can only be checked once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        auto *bouton = page->findChild<QToolButton *>("menuExport");
        bouton->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(bouton->hasFocus());
        entree(page, "csv")->trigger();
        ModalDialog *apercu = dialogue("apercuExport");
        QVERIFY(apercu);
        QTest::mouseClick(test::bouton(apercu, "Exporter"), Qt::LeftButton);
        ModalDialog *resultat = dialogue("resultatExport");
        QVERIFY(resultat);
        if (echap)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(test::bouton(resultat, "Fermer"), Qt::LeftButton);
        QTRY_VERIFY(!page->state()->exportEnCours());
        // Once the export ends, focus returns to the export menu button.
        QTRY_COMPARE(QApplication::focusWidget(), bouton);
    }

    void absencesSeulesRienAExporter()
    {
        // One worker with an absence and no clockings, so no export has lines to write.
        ajouter("w", "Jean", "Dupont");
        absenter("a1", "w", "2025-03-10", "2025-03-12");
        HistoriquePage *page = ouvrir();
        QCOMPARE(page->state()->absences().size(), 1);
        QSignalSpy messages(page->state(), &State::message);
        // Triggers every export entry in turn.
        for (const auto &c : State::exports())
            entree(page, c.valeur)->trigger();
        // One warning per export entry, four in all, each in the theme's warning colour, and no
        // dialog opens.
        QCOMPARE(messages.count(), 4);
        for (const auto &m : messages) {
            QCOMPARE(m.at(0).toString(), QStringLiteral("Aucune donnée à exporter"));
            QCOMPARE(m.at(1).value<QColor>(), QColor::fromRgba(Theme::warning));
        }
        QVERIFY(!test::overlayOuvert<ModalDialog>(*m_pile));
    }

    void annulerNEcritRien_data()
    {
        QTest::addColumn<QString>("dialogue");
        QTest::newRow("preview") << "apercuExport";
        QTest::newRow("companies") << "filtreSocietes";
    }
    void annulerNEcritRien()
    {
        QFETCH(QString, dialogue);
        jeuDeDonnees();
        // Company names are split on ';' with empty entries dropped and spaces kept, so " Nord
        // ;;Sud" offers " Nord " and "Sud".
        test::await(db().setParametre("societes", " Nord ;;Sud"));
        HistoriquePage *page = ouvrir();
        QSignalSpy messages(page->state(), &State::message);
        entree(page, "csv")->trigger();
        // this-> is required because the QFETCH variable named dialogue hides the member function.
        ModalDialog *apercu = this->dialogue("apercuExport");
        QVERIFY(apercu);
        if (dialogue == "filtreSocietes") {
            // The company filter dialog only appears after "Exporter" in the preview.
            QTest::mouseClick(test::bouton(apercu, "Exporter"), Qt::LeftButton);
            ModalDialog *societes = this->dialogue("filtreSocietes");
            QVERIFY(societes);
            QStringList offertes;
            for (auto *c : societes->findChildren<QCheckBox *>())
                offertes << c->text();
            QCOMPARE(offertes, (QStringList{" Nord ", "Sud"}));
            QTest::mouseClick(test::bouton(societes, "Annuler"), Qt::LeftButton);
        } else {
            QTest::mouseClick(test::bouton(apercu, "Annuler"), Qt::LeftButton);
        }
        QTRY_VERIFY(!page->state()->exportEnCours());
        QVERIFY(!test::overlayOuvert<ModalDialog>(*m_pile));
        // Cancelling at either step writes no file, sends no message and enables the menu again.
        QVERIFY(fichiers().isEmpty());
        QVERIFY(messages.isEmpty());
        QVERIFY(page->findChild<QToolButton *>("menuExport")->isEnabled());
    }

    // The file is of the lines shown when the export began, whatever period is loaded since.
    void exportPendantUnChangementDePeriode()
    {
        // The page opens on the default period, 16/02 to 18/03.
        jeuDeDonnees();
        HistoriquePage *page = ouvrir();
        entree(page, "csv")->trigger();
        ModalDialog *apercu = dialogue("apercuExport");
        QVERIFY(apercu);
        // The menu is disabled while an export runs.
        QVERIFY(!page->findChild<QToolButton *>("menuExport")->isEnabled());
        // A second export while this one runs is ignored.
        entree(page, "pdf")->trigger();
        // The second trigger opens no second dialog.
        QCOMPARE(m_pile->overlays().size(), 1);
        // A new period is loaded while the preview is still open.
        page->state()->setPeriode(QDate(2025, 3, 11), QDate(2025, 3, 11));
        QTRY_VERIFY(!page->state()->chargement());
        QCOMPARE(page->state()->lignes().size(), 1);
        QTest::mouseClick(test::bouton(apercu, "Exporter"), Qt::LeftButton);
        ModalDialog *resultat = dialogue("resultatExport");
        QVERIFY(resultat);
        QCOMPARE(QFileInfo(resultat->findChild<QLabel *>("cheminExport")->text()).fileName(),
                 QStringLiteral("pointages_20250216_20250318.csv"));
        QTest::mouseClick(test::bouton(resultat, "Fermer"), Qt::LeftButton);
        QTRY_VERIFY(page->findChild<QToolButton *>("menuExport")->isEnabled());
        QCOMPARE(fichiers(), QStringList{"pointages_20250216_20250318.csv"});
        // Closing with "Fermer" launches nothing.
        QVERIFY(m_lancements.isEmpty());
    }

    void ouvertureDuDossierImpossible()
    {
        jeuDeDonnees();
        // The fake launcher reports failure for this test only, because init() sets it back to
        // true.
        m_lanceurReussit = false;
        HistoriquePage *page = ouvrir();
        entree(page, "csv")->trigger();
        QTest::mouseClick(test::bouton(dialogue("apercuExport"), "Exporter"), Qt::LeftButton);
        ModalDialog *resultat = dialogue("resultatExport");
        QVERIFY(resultat);
        QTest::mouseClick(test::bouton(resultat, "Ouvrir le dossier"), Qt::LeftButton);
        QTRY_COMPARE(test::texteSnack(page), QStringLiteral("Impossible d'ouvrir le dossier"));
        // The launch was tried once, and its failure is reported in the snack bar.
        QCOMPARE(m_lancements.size(), 1);
    }

    // A desktop that cannot open the file's folder: the share says so in orange.
    void partageImpossible()
    {
        jeuDeDonnees();
        QList<QUrl> ouverts;
        // The interception is removed so that the share goes through the opener set next.
        Partage::setInterceptionPourTests({});
        Partage::setOuvreurPourTests([&ouverts](const QUrl &url) {
            ouverts.append(url);
            // The opener records the URL and reports failure.
            return false;
        });
        HistoriquePage *page = ouvrir();
        entree(page, "csv")->trigger();
        QTest::mouseClick(test::bouton(dialogue("apercuExport"), "Exporter"), Qt::LeftButton);
        ModalDialog *resultat = dialogue("resultatExport");
        QVERIFY(resultat);
        QTest::mouseClick(test::bouton(resultat, "Partager"), Qt::LeftButton);
        QTRY_COMPARE(test::texteSnack(page, SnackKind::Warning), QStringLiteral("Impossible de partager le fichier"));
        Partage::setOuvreurPourTests({});
        // Both hooks are put back, because initTestCase installed them once for every test that
        // follows.
        Partage::setInterceptionPourTests([this](const Partage::Demande &d) { m_partages.append(d); });
        // The opener was given the output folder as a local file URL.
        QCOMPARE(ouverts, QList<QUrl>{QUrl::fromLocalFile(m_magasin->filePath("sortie"))});
    }
};

int main(int argc, char **argv)
{
    // The spring clock change falls inside the tested periods.
    qputenv("TZ", "Europe/Brussels");
    // Set before QApplication and before any local time is computed, so that days and clock
    // changes are those of Europe/Brussels.
    tzset();
    QApplication app(argc, argv);
    // The theme is applied so that the colours compared in the tests, such as Theme::error and
    // Theme::warning, are the ones in use.
    Theme::apply(app);
    TestHistoriquePage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_historique_page.moc"
