// Every screen that the home and its drawer reach, opened through its real page class off
// screen on a plant's store (usine_bench.h: 500 workers in 40 groups over five years, about
// 2.6 M clockings, 8,000 absences and leave requests, 100,000 absence notices, 100,000
// document reminders, UUID ids) and its one-year fifth, both built once under the temporary
// folder. For each screen, in a process of its own: the time from its creation to its first
// complete frame, the heap it holds while shown and the resident memory its first opening
// adds, the ratio of five years to one (the stores measured in turn, three rounds, the best
// opening of each); then its one action where it has one (mark, approve, delete, filter,
// reload) to the next frame, in each round on five years, the best of three. A raw floor is
// measured in each round too, after the screen, and summed up alike. The home's load also
// gives the bytes it reads from the file (SQLite's cache misses times the page size, the cache
// emptied first), and the home, the dashboard and the history give their ratio to the raw
// SQLite reads of the same rows. Each figure is printed beside its target (an action: 50 ms;
// the history's year, whose rows are read whole, 1.5 times the raw read of its rows). A slow
// screen can be left out with --benchmark_filter.
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "memoire_bench.h"
#include "models/absence.h"
#include "models/notification_email.h"
#include "models/utilisateur_app.h"
#include "screens/clocking/bovins_page.h"
#include "screens/clocking/dashboard_page.h"
#include "screens/clocking/historique_page.h"
#include "screens/clocking/historique_travailleur_page.h"
#include "screens/clocking/pointage_manuel_page.h"
#include "screens/clocking/travailleurs_page.h"
#include "screens/home/groupes_page.h"
#include "screens/leave/approbation_conges_page.h"
#include "screens/leave/jours_feries_page.h"
#include "screens/leave/mon_espace_personnel_page.h"
#include "screens/leave/notifications_page.h"
#include "screens/leave/planning_absences_page.h"
#include "screens/leave/visa_notifications_page.h"
#include "screens/settings/parametres_page.h"
#include "screens/settings/superadmin_database_page.h"
#include "screens/staff/admin_utilisateurs_page.h"
#include "screens/staff/gestion_groupes_page.h"
#include "screens/staff/gestion_travailleurs_page.h"
#include "screens/staff/travailleurs_non_en_ordre_page.h"
#include "services/auth_service.h"
#include "planchers_boites.h"
#include "sqlite_brut.h"
#include "usine_bench.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include "support/await.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

using horloge = std::chrono::steady_clock;

double ms(horloge::time_point a, horloge::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// ---- The two stores ----

QByteArray jour(QDate d)
{
    return bench::usine::jour(d);
}

// Makes the store of `ans` years the one that DatabaseHelper uses; builds it the first time.
void ouvrir(int ans)
{
    bench::usine::ouvrir(ans);
}

sqlite3 *handleSqlite(SqlConnection &c)
{
    const QVariant v = c.handle().driver()->handle();
    return qstrcmp(v.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(v.constData()) : nullptr;
}

// Empties the store connection's page cache: every page that the next reads need is a miss.
void viderCache()
{
    test::await(DatabaseHelper::instance().database())->run([](SqlConnection &c) {
                                                           if (sqlite3 *h = handleSqlite(c))
                                                               sqlite3_db_release_memory(h);
                                                       }).wait();
}

// Bytes read from the file by the store's connection so far.
qint64 octetsLus()
{
    return test::await(DatabaseHelper::instance().database())->run([](SqlConnection &c) {
                                                                  sqlite3 *h = handleSqlite(c);
                                                                  if (!h)
                                                                      return qint64(-1);
                                                                  int courant = 0;
                                                                  int haut = 0;
                                                                  sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_MISS,
                                                                                    &courant, &haut, 0);
                                                                  const qint64 page =
                                                                      c.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
                                                                  return qint64(courant) * page;
                                                              }).wait();
}

QList<QVariantMap> lignes(const QString &sql)
{
    return test::await(DatabaseHelper::instance().database())->run([sql](SqlConnection &c) {
                                                                  return c.select(sql);
                                                              }).wait();
}

// ---- A screen, opened and drawn ----

double residentMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> champs = f.readAll().split(' ');
    return champs.size() > 1 ? champs[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

bool chargeEnCours(QWidget *page)
{
    for (ProgressIndicator *p : page->findChildren<ProgressIndicator *>())
        if (p->isVisible())
            return true;
    return false;
}

// The events run until no progress indicator shows, then one frame drawn.
void jusquaImage(QWidget *page)
{
    QCoreApplication::processEvents();
    while (chargeEnCours(page))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(page->grab());
}

// What the opening queued after its first frame (a screen that shows its first rows first reads
// the rest next) has run and been shown: an action is timed on a settled screen, as a user meets it.
void jusquauRepos(QWidget *page)
{
    Database *base = test::await(DatabaseHelper::instance().database());
    test::await(base->run([](SqlConnection &) { return 0; }));
    jusquaImage(page);
}

void fermer(QWidget *page)
{
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct CasEcran
{
    const char *nom;
    std::function<QWidget *()> creer;
    const char *action = nullptr;
    std::function<void(QWidget *)> agir = {};
    // The raw SQLite reads of the rows the screen's load reads; none when not given.
    std::function<void(bench::SqliteBrut &)> plancher = {};
    // The same for the action's reread.
    std::function<void(bench::SqliteBrut &)> plancherAction = {};
};

GroupeFonction groupeG1()
{
    for (const GroupeFonction &g : test::await(DatabaseHelper::instance().getGroupes()))
        if (g.id() == bench::idGroupe(1))
            return g;
    throw std::runtime_error("no group g1");
}

QByteArray joursAvant(int n)
{
    return jour(QDate::currentDate().addDays(-n));
}

QList<CasEcran> ecrans()
{
    return {
        {"accueil", [] { return new GroupesPage; }, "return",
         [](QWidget *p) { test::await(static_cast<GroupesPage *>(p)->state()->chargerGroupes()); },
         [](bench::SqliteBrut &b) {
             b.lire("SELECT * FROM groupes_fonction WHERE supprime = 0 ORDER BY ordre, nom", {});
             b.lire("SELECT groupe_id, COUNT(*) FROM travailleur_groupes GROUP BY groupe_id", {});
             b.lire("SELECT * FROM travailleurs", {});
             b.lire("SELECT * FROM notifications_visa WHERE envoye = 0 ORDER BY date_echeance, travailleur_nom", {});
             b.lire("SELECT COUNT(*) FROM notifications_email WHERE lu = 0", {});
             b.lire("SELECT COUNT(*) FROM notifications_visa WHERE lu = 0", {});
             b.lire("SELECT travailleur_id, COUNT(*) FROM absences WHERE statut = 'en_attente' AND supprime = 0 "
                    "GROUP BY travailleur_id",
                    {});
         }},
        {"pointage_groupe", [] { return new TravaileursPage(groupeG1()); }},
        {"pointage_manuel", [] { return new PointageManuelPage(groupeG1()); }},
        {"historique_travailleur",
         [] { return new HistoriqueTravailleurPage(*test::await(DatabaseHelper::instance().getTravailleur(bench::idTravailleur(1)))); },
         "months", [](QWidget *p) {
             auto *page = static_cast<HistoriqueTravailleurPage *>(p);
             page->state()->setModeSemaines(false);
             while (page->state()->chargement())
                 QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
         }},
        {"gestion_travailleurs", [] { return new GestionTravaileursPage; }, "filter",
         [](QWidget *p) { static_cast<GestionTravaileursPage *>(p)->state()->setGroupeFiltre(bench::idGroupe(1)); }},
        {"gestion_groupes", [] { return new GestionGroupesPage; }},
        {"bovins", [] { return new BovinsPage; }},
        {"tableau_de_bord", [] { return new DashboardPage; }, "refresh",
         [](QWidget *p) { test::await(static_cast<DashboardPage *>(p)->state()->charger()); },
         [](bench::SqliteBrut &b) {
             b.lire("SELECT * FROM travailleurs WHERE supprime = 0 AND archive = 0 AND en_ordre = 1 ORDER BY nom, prenom", {});
             b.lire("SELECT travailleur_id, groupe_id FROM travailleur_groupes", {});
             b.lire("SELECT * FROM absences WHERE supprime = 0 AND date_debut <= ? AND date_fin >= ?",
                    {joursAvant(0), joursAvant(0)});
             b.lirePointages(joursAvant(9), joursAvant(-1));
         }},
        {"historique", [] { return new HistoriquePage; }, "one_year",
         [](QWidget *p) {
             auto *page = static_cast<HistoriquePage *>(p);
             page->state()->setPeriode(QDate::currentDate().addYears(-1), QDate::currentDate());
             while (page->state()->chargement())
                 QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
         },
         [](bench::SqliteBrut &b) {
             b.lire("SELECT * FROM travailleurs WHERE supprime = 0 AND archive = 0 AND en_ordre = 1 ORDER BY nom, prenom", {});
             b.lire("SELECT travailleur_id, groupe_id FROM travailleur_groupes", {});
             b.lirePointages(joursAvant(30), joursAvant(-1));
             b.lire("SELECT * FROM absences WHERE supprime = 0 AND date_debut <= ? AND date_fin >= ?",
                    {joursAvant(0), joursAvant(30)});
         },
         [](bench::SqliteBrut &b) {
             b.lire("SELECT * FROM travailleurs WHERE supprime = 0 AND archive = 0 AND en_ordre = 1 ORDER BY nom, prenom", {});
             b.lire("SELECT travailleur_id, groupe_id FROM travailleur_groupes", {});
             b.lirePointages(jour(QDate::currentDate().addYears(-1)), joursAvant(-1));
             b.lire("SELECT * FROM absences WHERE supprime = 0 AND date_debut <= ? AND date_fin >= ?",
                    {joursAvant(0), jour(QDate::currentDate().addYears(-1))});
         }},
        {"planning_absences", [] { return new PlanningAbsencesPage; }, "delete",
         [](QWidget *p) {
             auto *etat = static_cast<PlanningAbsencesPage *>(p)->state();
             etat->setConfirmation([](QString) -> QCoro::Task<bool> { co_return true; });
             const QList<QVariantMap> l =
                 lignes(QStringLiteral("SELECT * FROM absences WHERE supprime = 0 ORDER BY date_debut DESC LIMIT 1"));
             test::await(etat->supprimer(Absence::fromMap(l.value(0))));
         }},
        {"notifications", [] { return new NotificationsPage; }, "mark",
         [](QWidget *p) {
             const QList<QVariantMap> l = lignes(
                 QStringLiteral("SELECT * FROM notifications_email ORDER BY date_creation DESC LIMIT 1"));
             test::await(static_cast<NotificationsPage *>(p)->state()->basculerLu(NotificationEmail::fromMap(l.value(0))));
         },
         // Each tab's first page with its sends, the unread count and the recipients.
         [](bench::SqliteBrut &b) { bench::plancherBoiteNotifications(b); }},
        {"visa", [] { return new VisaNotificationsPage; }, "mark",
         [](QWidget *p) {
             // The first card shown, as a user would.
             VisaNotificationsPageState *etat = static_cast<VisaNotificationsPage *>(p)->state();
             test::await(etat->marquerLue(etat->ligneA(0, 0).id, true));
         },
         [](bench::SqliteBrut &b) { bench::plancherBoiteVisa(b); }},
        {"approbation_conges", [] { return new ApprobationCongesPage; }, "approve",
         [](QWidget *p) {
             const QList<QVariantMap> l = lignes(QStringLiteral(
                 "SELECT * FROM absences WHERE statut = 'en_attente' AND supprime = 0 ORDER BY date_debut LIMIT 1"));
             test::await(static_cast<ApprobationCongesPage *>(p)->state()->approuver(Absence::fromMap(l.value(0))));
         }},
        {"non_en_ordre", [] { return new TravaileursNonEnOrdrePage; }},
        {"parametres", [] { return new ParametresPage; }},
        {"comptes", [] { return new AdminUtilisateursPage; }},
        {"base_de_donnees", [] { return new SuperAdminDatabasePage; }},
        {"jours_feries", [] { return new JoursFeriesPage; }},
        // A worker's own account: his agenda over the store's years. Last, as it signs that
        // account in.
        {"espace_personnel", [] {
             AuthService::instance().setUtilisateurCourant(
                 UtilisateurApp(QStringLiteral("u-bench"), QStringLiteral("ouvrier"), QString(),
                                {.estComptePersonnel = true, .travailleurId = bench::idTravailleur(0)}));
             return new MonEspacePersonnelPage;
         }},
    };
}

struct Mesure
{
    double image = 1e300; // ms to the first frame, best of the runs
    double tas = 0;       // MiB of heap that the shown screen holds, the most of the runs
    double action = -1;   // ms of the action to its next frame
};

// The screen opened, shown and drawn whole; `tas` receives the heap it holds then.
QWidget *ouvrirEcran(const CasEcran &e, double *tas = nullptr)
{
    const double avant = bench::tasEnUsageMiB();
    QWidget *p = e.creer();
    p->resize(1280, 800);
    p->show();
    jusquaImage(p);
    if (tas)
        *tas = bench::tasEnUsageMiB() - avant;
    return p;
}

// One measured opening on the store of `ans` years, after a first one on the same connection
// (the file's pages in the system's cache, the store's statements prepared); the action, when
// asked, on the settled screen.
void mesurerUne(const CasEcran &e, int ans, Mesure &m, bool agir)
{
    ouvrir(ans);
    fermer(ouvrirEcran(e));
    double tas = 0;
    const auto t0 = horloge::now();
    QWidget *p = ouvrirEcran(e, &tas);
    m.image = std::min(m.image, ms(t0, horloge::now()));
    m.tas = std::max(m.tas, tas);
    if (agir && e.agir) {
        jusquauRepos(p);
        const auto a0 = horloge::now();
        e.agir(p);
        jusquaImage(p);
        const double action = ms(a0, horloge::now());
        m.action = m.action < 0 ? action : std::min(m.action, action);
    }
    fermer(p);
}

// A raw floor on the store open now, after an untimed run: as the screen is measured.
double mesurerPlancher(const std::function<void(bench::SqliteBrut &)> &plancher)
{
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    plancher(brut);
    const auto t0 = horloge::now();
    plancher(brut);
    return ms(t0, horloge::now());
}

// The case runs in a process of its own (bench::lancer): its first opening, on five years, is
// the first of the process, so that the resident memory it adds is not hidden by freed heap
// of an earlier opening. The stores are then measured in turn, five years then one, three
// times, so that the machine's load weighs on both alike.
void BM_Ecran(benchmark::State &state, CasEcran e)
{
    Mesure un;
    Mesure cinq;
    double residentPremiere = 0;
    double tasPremiere = 0;
    double plancher = 1e300;
    double plancherAction = 1e300;
    for (auto _ : state) {
        ouvrir(5);
        const double avant = residentMiB();
        fermer(ouvrirEcran(e, &tasPremiere));
        residentPremiere = residentMiB() - avant;
        for (int i = 0; i < 3; ++i) {
            mesurerUne(e, 5, cinq, true);
            // The floors in the same round, on the store just measured: the best of three.
            if (e.plancher)
                plancher = std::min(plancher, mesurerPlancher(e.plancher));
            if (e.plancherAction)
                plancherAction = std::min(plancherAction, mesurerPlancher(e.plancherAction));
            mesurerUne(e, 1, un, false);
        }
        state.SetIterationTime(cinq.image / 1000.0);
    }
    bench::Cibles cibles(state, e.action ? e.action : "");
    cibles.auPlus("first_frame_5y_ms", cinq.image, 200);
    cibles.sansCible("first_frame_1y_ms", un.image);
    cibles.auPlus("ratio_5y_1y", cinq.image / un.image, 1.5);
    cibles.auPlus("heap_held_5y_MiB", cinq.tas, 100);
    cibles.auPlus("rss_first_opening_5y_MiB", residentPremiere, 100);
    cibles.auPlus("heap_first_opening_5y_MiB", tasPremiere, 100);
    // An action bounded by the read of its rows (the history's year) has the target of its
    // floor instead, below.
    if (e.agir && !e.plancherAction)
        cibles.auPlus("action_5y_ms", cinq.action, 50);
    else if (e.agir)
        cibles.sansCible("action_5y_ms", cinq.action);
    if (e.plancher) {
        state.counters["raw_5y_ms"] = plancher;
        cibles.sansCible("frame_to_raw", cinq.image / plancher);
    }
    if (e.plancherAction) {
        state.counters["action_raw_5y_ms"] = plancherAction;
        cibles.auPlus("action_to_raw", cinq.action / plancherAction, 1.5);
    }
}

// The home's load as after each return to it: the bytes it reads from the file (the store's
// cache emptied before each load) and its time, against the raw reads of its rows.
void BM_AccueilOctetsLus(benchmark::State &state)
{
    const int ans = int(state.range(0));
    ouvrir(ans);
    auto *page = new GroupesPage;
    page->resize(1280, 800);
    page->show();
    jusquaImage(page);
    double octets = 0;
    for (auto _ : state) {
        viderCache();
        const qint64 avant = octetsLus();
        const auto t0 = horloge::now();
        test::await(page->state()->chargerGroupes());
        const auto t1 = horloge::now();
        // The reminders' sending goes on beside the load: its read counts too.
        QElapsedTimer attente;
        attente.start();
        while (attente.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        octets = std::max(octets, double(octetsLus() - avant));
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    fermer(page);
    bench::Cibles cibles(state);
    cibles.auPlus("read_MiB", octets / (1024.0 * 1024.0), 4);
}

// The reminders' screen when reminders are due: a copy of the five-year store in which 100
// workers' LIMOSA ends in ten days, so that each opening generates their 100 reminders (a new
// end day each time, so new ids) before the list is read; then the same opening with nothing
// new. No address is set, so the sending only reads the unsent rows. `generated_shown_ms` is
// the time until the generated rows are in the list.
void BM_VisaRappelsDus(benchmark::State &state)
{
    const QString dossier = bench::usine::dossier(5) + QStringLiteral("-rappels-dus");
    const QString fichier = dossier + QStringLiteral("/databases/tavelin.db");
    ouvrir(5);
    if (!QFile::exists(fichier)) {
        DatabaseHelper::resetForTesting();
        QDir().mkpath(dossier + QStringLiteral("/databases"));
        if (!QFile::copy(bench::usine::dossier(5) + QStringLiteral("/databases/tavelin.db"), fichier))
            throw std::runtime_error("copy of the five-year store failed");
    }
    DatabaseHelper::resetForTesting();
    QDir::setCurrent(dossier);
    const auto executer = [](const QString &sql) {
        test::await(DatabaseHelper::instance().database())->run([sql](SqlConnection &c) { c.execute(sql, {}); }).wait();
    };
    const auto nombre = []() {
        return lignes(QStringLiteral("SELECT COUNT(*) AS n FROM notifications_visa")).value(0).value(QStringLiteral("n")).toLongLong();
    };
    double avecGeneration = 1e300;
    double sansGeneration = 1e300;
    double generes = 0;
    double rangees = 1e300;
    // An end day not used yet by an earlier run on the same copy (each run adds 100 reminders),
    // within the month that makes them due.
    int decalage = 10 + int(nombre() / 100 % 18);
    const qlonglong dernier =
        lignes(QStringLiteral("SELECT MAX(rowid) AS r FROM notifications_visa")).value(0).value(QStringLiteral("r")).toLongLong();
    for (auto _ : state) {
        executer(QStringLiteral("UPDATE travailleurs SET date_fin_limosa = date('now', '+%1 days') "
                                "WHERE rowid % 5 = 0").arg(decalage++));
        const qint64 avant = nombre();
        const auto t0 = horloge::now();
        auto *page = new VisaNotificationsPage;
        page->resize(1280, 800);
        page->show();
        jusquaImage(page);
        avecGeneration = std::min(avecGeneration, ms(t0, horloge::now()));
        // The generated rows counted (and in the list where they sort inside the part read):
        // the final state.
        // Generated rows are to handle.
        const auto comptes = [page] { return page->state()->nombreATraiter(); };
        const int montrees = comptes();
        QElapsedTimer attente;
        attente.start();
        while (comptes() < montrees + 100 && attente.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
        rangees = std::min(rangees, ms(t0, horloge::now()));
        fermer(page);
        generes = double(nombre() - avant);
        QWidget *p = nullptr;
        const auto t1 = horloge::now();
        p = new VisaNotificationsPage;
        p->resize(1280, 800);
        p->show();
        jusquaImage(p);
        sansGeneration = std::min(sansGeneration, ms(t1, horloge::now()));
        fermer(p);
        state.SetIterationTime(avecGeneration / 1000.0);
    }
    bench::Cibles cibles(state);
    cibles.auPlus("first_frame_generating_ms", avecGeneration, 200);
    cibles.auPlus("first_frame_after_ms", sansGeneration, 200);
    state.counters["generated"] = generes;
    cibles.sansCible("generated_shown_ms", rangees);
    // The copy as it was: the next run generates as many.
    executer(QStringLiteral("DELETE FROM notifications_visa WHERE rowid > %1").arg(dernier));
    DatabaseHelper::resetForTesting();
}

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    Theme::apply(app);
    bench::connecterAdministrateur();
    benchmark::RegisterBenchmark("BM_AccueilOctetsLus", BM_AccueilOctetsLus)
        ->Arg(1)
        ->Arg(5)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_VisaRappelsDus", BM_VisaRappelsDus)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    for (const CasEcran &e : ecrans())
        benchmark::RegisterBenchmark((std::string("BM_Ecran/") + e.nom).c_str(), BM_Ecran, e)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    return bench::lancer(argc, argv);
}
