// Every screen that the home and its drawer reach, opened through its real page class off
// screen on a plant's store: 500 workers in 40 groups over five years (about 2.6 M clockings,
// 8,000 absences and leave requests, 100,000 absence notices, 100,000 document reminders) and
// its one-year fifth, both built once under the temporary folder (tavelin-bench-ecrans-5/ and
// -1/). For each screen: the time from its creation to its first complete frame, the resident
// memory it adds, the ratio of five years to one; then its one action where it has one (mark,
// approve, delete, filter, reload) to the next frame. The home's load also gives the bytes it
// reads from the file (SQLite's cache misses times the page size, the cache emptied first),
// and the home, the dashboard and the history give their ratio to the raw SQLite reads of the
// same rows. A slow screen can be left out with --benchmark_filter.
#include "database/database_helper.h"
#include "fichier_bench.h"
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
#include "sqlite_brut.h"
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

constexpr int kTravailleurs = 500;
constexpr int kGroupes = 40;

double ms(horloge::time_point a, horloge::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// ---- The two stores ----

QString dossierDe(int ans)
{
    return QDir::temp().absoluteFilePath(QStringLiteral("tavelin-bench-ecrans-%1").arg(ans));
}

void verifier(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// One prepared statement stepped once per row of texts and integers.
class Insertion
{
public:
    Insertion(sqlite3 *db, const char *sql) : m_db(db) { verifier(sqlite3_prepare_v2(db, sql, -1, &m_s, nullptr), db); }
    ~Insertion() { sqlite3_finalize(m_s); }
    Insertion &texte(int i, const QByteArray &t)
    {
        sqlite3_bind_text(m_s, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insertion &nul(int i)
    {
        sqlite3_bind_null(m_s, i);
        return *this;
    }
    Insertion &entier(int i, qint64 v)
    {
        sqlite3_bind_int64(m_s, i, v);
        return *this;
    }
    void executer()
    {
        verifier(sqlite3_step(m_s), m_db);
        sqlite3_reset(m_s);
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_s = nullptr;
};

QByteArray jour(QDate d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
}

// Writes the plant's data over `ans` years ending today, in one transaction through SQLite's
// own API: the schema is the store's, made by its first open.
void remplir(const QString &fichier, int ans)
{
    sqlite3 *db = nullptr;
    verifier(sqlite3_open(QFile::encodeName(fichier).constData(), &db), db);
    verifier(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    {
        Insertion groupe(db, "INSERT INTO groupes_fonction (id, nom, couleur, ordre) VALUES (?, ?, 'FF2196F3', ?)");
        for (int g = 0; g < kGroupes; ++g)
            groupe.texte(1, "g" + QByteArray::number(g)).texte(2, "Groupe " + QByteArray::number(g)).entier(3, g).executer();
        Insertion travailleur(db, "INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id, societe, "
                                  "heures_hebdo) VALUES (?, ?, ?, ?, ?, 38.0)");
        Insertion membre(db, "INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, ?)");
        for (int w = 0; w < kTravailleurs; ++w) {
            const QByteArray id = bench::idTravailleur(w).toLatin1();
            const QByteArray g = "g" + QByteArray::number(w % kGroupes);
            travailleur.texte(1, id)
                .texte(2, "Nom" + QByteArray::number(w))
                .texte(3, "Prénom" + QByteArray::number(w))
                .texte(4, g)
                .texte(5, "Société " + QByteArray::number(w % 3))
                .executer();
            membre.texte(1, id).texte(2, g).executer();
        }

        // Monday to Friday, four clockings a day; one worker in five arrives late.
        const QDate aujourdhui = QDate::currentDate();
        const QDate premier = aujourdhui.addYears(-ans);
        Insertion pointage(db, "INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, "
                               "updated_at) VALUES (?, ?, ?, ?, 1, 0, '')");
        static const char *types[] = {"arrivee", "debut_pause", "fin_pause", "fin_journee"};
        static const char *heures[] = {"T07:20:12.345", "T12:01:40.120", "T12:31:05.000", "T16:02:59.999"};
        qint64 n = 0;
        for (QDate d = premier; d <= aujourdhui; d = d.addDays(1)) {
            if (d.dayOfWeek() > 5)
                continue;
            const QByteArray cle = jour(d);
            for (int w = 0; w < kTravailleurs; ++w) {
                const QByteArray id = bench::idTravailleur(w).toLatin1();
                for (int k = 0; k < 4; ++k) {
                    const QByteArray heure = k == 0 && w % 5 == 0 ? QByteArray("T07:45:00.000") : QByteArray(heures[k]);
                    pointage.texte(1, "p" + QByteArray::number(++n))
                        .texte(2, id)
                        .texte(3, types[k])
                        .texte(4, cle + heure)
                        .executer();
                }
            }
        }

        // 1,600 absences a year: every worker about three times; one in twenty a pending request,
        // one in twenty refused, one in ten an approved request; the last ones cover today.
        Insertion absence(db, "INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin, statut, "
                              "demande_par) VALUES (?, ?, ?, ?, ?, ?, ?)");
        const int absences = 1600 * ans;
        const qint64 jours = premier.daysTo(aujourdhui);
        for (int i = 0; i < absences; ++i) {
            const QDate debut = premier.addDays(qint64(i) * jours / absences);
            const char *statut = i % 20 == 0 ? "en_attente" : i % 20 == 1 ? "refuse" : "approuve";
            absence.texte(1, "a" + QByteArray::number(i))
                .texte(2, bench::idTravailleur((i * 7) % kTravailleurs).toLatin1())
                .texte(3, i % 4 == 0 ? "maladie" : "conge")
                .texte(4, jour(debut))
                .texte(5, jour(debut.addDays(i % 5)));
            absence.texte(6, statut);
            if (i % 10 < 2 || i % 20 == 0)
                absence.texte(7, "demandeur");
            else
                absence.nul(7);
            absence.executer();
        }

        // 20,000 notices and 20,000 reminders a year, all sent; one in a hundred unread.
        const int notices = 20000 * ans;
        Insertion notice(db, "INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, "
                             "envoye, lu, date_creation, updated_at) VALUES (?, ?, ?, 'rh@exemple.be', 1, ?, ?, '')");
        Insertion rappel(db, "INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, societe, "
                             "document_type, date_echeance, periode_rappel, date_rappel, destinataires, envoye, lu, "
                             "date_creation, updated_at) VALUES (?, ?, ?, 'Société 1', 'limosa', ?, '1_mois', ?, "
                             "'rh@exemple.be', 1, ?, ?, '')");
        for (int i = 0; i < notices; ++i) {
            const QDate d = premier.addDays(qint64(i) * jours / notices);
            const int w = i % kTravailleurs;
            const QByteArray nom = "Prénom" + QByteArray::number(w) + " Nom" + QByteArray::number(w);
            const QByteArray creation = jour(d) + "T08:00:00.000Z";
            notice.texte(1, "n" + QByteArray::number(i))
                .texte(2, nom)
                .texte(3, d.toString(QStringLiteral("dd/MM/yyyy")).toLatin1())
                .entier(4, i % 100 == 0 ? 0 : 1)
                .texte(5, creation)
                .executer();
            rappel.texte(1, "v" + QByteArray::number(i))
                .texte(2, bench::idTravailleur(w).toLatin1())
                .texte(3, nom)
                .texte(4, jour(d.addMonths(1)))
                .texte(5, jour(d))
                .entier(6, i % 100 == 0 ? 0 : 1)
                .texte(7, creation)
                .executer();
        }
        Insertion fin(db, "INSERT INTO parametres (id, cle, valeur) VALUES ('bench', 'bench_ecrans_complet', ?)");
        fin.texte(1, QByteArray::number(n)).executer();
        std::fprintf(stderr, "%lld clockings written for %d year(s)\n", n, ans);
    }
    verifier(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// Makes the store of `ans` years the one that DatabaseHelper uses; builds it the first time.
int ouvert = 0; // the years of the store open, 0 for none or another

void ouvrir(int ans)
{
    if (ouvert == ans)
        return;
    DatabaseHelper::resetForTesting();
    const QString dossier = dossierDe(ans);
    QDir().mkpath(dossier);
    QDir::setCurrent(dossier);
    Database *db = test::await(DatabaseHelper::instance().database());
    const bool complet = db->run([](SqlConnection &c) {
                              return c.scalar(QStringLiteral("SELECT COUNT(*) FROM parametres WHERE cle = "
                                                             "'bench_ecrans_complet'"))
                                         .toLongLong()
                                     > 0;
                          }).wait();
    if (!complet) {
        DatabaseHelper::resetForTesting();
        const auto t0 = horloge::now();
        remplir(DatabaseHelper::defaultFilePath(), ans);
        std::fprintf(stderr, "store of %d year(s) filled in %.1f s\n", ans, ms(t0, horloge::now()) / 1000.0);
        // The open makes the indexes that the store adds beside its schema.
        test::await(DatabaseHelper::instance().database());
    }
    ouvert = ans;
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
        if (g.id() == QLatin1String("g1"))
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
         [](QWidget *p) { static_cast<GestionTravaileursPage *>(p)->state()->setGroupeFiltre(QStringLiteral("g1")); }},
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
         [](bench::SqliteBrut &b) {
             for (const char *page :
                  {"SELECT rowid, id, travailleur_nom, date_absence, destinataires, envoye, lu, date_creation, updated_at "
                   "FROM notifications_email WHERE (lu = 1) = 0 ORDER BY date_creation DESC, rowid DESC LIMIT 200",
                   "SELECT rowid, id, travailleur_nom, date_absence, destinataires, envoye, lu, date_creation, updated_at "
                   "FROM notifications_email WHERE (lu = 1) = 1 ORDER BY date_creation DESC, rowid DESC LIMIT 200",
                   "SELECT ligne_id, adresse, etat, raison FROM envois_destinataires WHERE table_nom = "
                   "'notifications_email' AND ligne_id IN (SELECT id FROM notifications_email WHERE (lu = 1) = 0 "
                   "ORDER BY date_creation DESC, rowid DESC LIMIT 200)",
                   "SELECT ligne_id, adresse, etat, raison FROM envois_destinataires WHERE table_nom = "
                   "'notifications_email' AND ligne_id IN (SELECT id FROM notifications_email WHERE (lu = 1) = 1 "
                   "ORDER BY date_creation DESC, rowid DESC LIMIT 200)",
                   "SELECT COUNT(*) FROM notifications_email WHERE (lu = 1) = 0",
                   "SELECT valeur FROM parametres WHERE cle = 'email_destinataires'"})
                 b.lire(page, {});
         }},
        {"visa", [] { return new VisaNotificationsPage; }, "mark",
         [](QWidget *p) {
             // The first card shown, as a user would.
             VisaNotificationsPageState *etat = static_cast<VisaNotificationsPage *>(p)->state();
             test::await(etat->marquerLue(etat->ligneA(0, 0).id, true));
         }},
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
    double image = 0;    // ms to the first frame, best of the runs
    double memoire = 0;  // MiB added by the screen, shown
    double action = -1;  // ms of the action to its next frame
};

Mesure mesurer(const CasEcran &e, int ans, int essais)
{
    ouvrir(ans);
    Mesure m;
    m.image = 1e300;
    // One opening first: the file's pages in the system's cache, the store's statements prepared.
    fermer([&] {
        QWidget *p = e.creer();
        p->resize(1280, 800);
        p->show();
        jusquaImage(p);
        return p;
    }());
    for (int i = 0; i < essais; ++i) {
        const double avant = residentMiB();
        const auto t0 = horloge::now();
        QWidget *p = e.creer();
        p->resize(1280, 800);
        p->show();
        jusquaImage(p);
        const auto t1 = horloge::now();
        m.image = std::min(m.image, ms(t0, t1));
        m.memoire = std::max(m.memoire, residentMiB() - avant);
        if (e.agir && i == 0) {
            jusquauRepos(p);
            const auto a0 = horloge::now();
            e.agir(p);
            jusquaImage(p);
            m.action = ms(a0, horloge::now());
        }
        fermer(p);
    }
    return m;
}

void BM_Ecran(benchmark::State &state, CasEcran e)
{
    Mesure un;
    Mesure cinq;
    for (auto _ : state) {
        un = mesurer(e, 1, 3);
        cinq = mesurer(e, 5, 3);
        state.SetIterationTime(cinq.image / 1000.0);
    }
    state.counters["first_frame_1y_ms"] = un.image;
    state.counters["first_frame_5y_ms"] = cinq.image;
    state.counters["ratio_5y_1y"] = cinq.image / un.image;
    state.counters["rss_added_5y_MiB"] = cinq.memoire;
    if (e.agir) {
        state.counters["action_5y_ms"] = cinq.action;
        state.SetLabel(e.action);
    }
    if (e.plancher) {
        bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
        e.plancher(brut);
        const auto t0 = horloge::now();
        e.plancher(brut);
        const double plancher = ms(t0, horloge::now());
        state.counters["raw_5y_ms"] = plancher;
        state.counters["frame_to_raw"] = cinq.image / plancher;
    }
    if (e.plancherAction) {
        bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
        e.plancherAction(brut);
        const auto t0 = horloge::now();
        e.plancherAction(brut);
        const double plancher = ms(t0, horloge::now());
        state.counters["action_raw_5y_ms"] = plancher;
        state.counters["action_to_raw"] = cinq.action / plancher;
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
    state.counters["read_MiB"] = octets / (1024.0 * 1024.0);
}

// The reminders' screen when reminders are due: a copy of the five-year store in which 100
// workers' LIMOSA ends in ten days, so that each opening generates their 100 reminders (a new
// end day each time, so new ids) before the list is read; then the same opening with nothing
// new. No address is set, so the sending only reads the unsent rows. `generated_shown_ms` is
// the time until the generated rows are in the list.
void BM_VisaRappelsDus(benchmark::State &state)
{
    const QString dossier = QDir::temp().absoluteFilePath(QStringLiteral("tavelin-bench-ecrans-5-rappels-dus"));
    const QString fichier = dossier + QStringLiteral("/databases/tavelin.db");
    ouvrir(5);
    if (!QFile::exists(fichier)) {
        DatabaseHelper::resetForTesting();
        QDir().mkpath(dossier + QStringLiteral("/databases"));
        if (!QFile::copy(dossierDe(5) + QStringLiteral("/databases/tavelin.db"), fichier))
            throw std::runtime_error("copy of the five-year store failed");
    }
    DatabaseHelper::resetForTesting();
    ouvert = 0;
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
    state.counters["first_frame_generating_ms"] = avecGeneration;
    state.counters["first_frame_after_ms"] = sansGeneration;
    state.counters["generated"] = generes;
    state.counters["generated_shown_ms"] = rangees;
    // The copy as it was: the next run generates as many.
    executer(QStringLiteral("DELETE FROM notifications_visa WHERE rowid > %1").arg(dernier));
    DatabaseHelper::resetForTesting();
    ouvert = 0;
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
