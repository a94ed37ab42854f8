// Leave approval and absence planning on 500 workers and 50,000 absences (10,000 of them
// leave requests). Each load is printed as a ratio to the raw SQLite reads of the same rows,
// measured in the same iterations; the statements of one load are counted by the trace.
#include "database/database_helper.h"
#include "database/requetes.h"
#include "fichier_bench.h"
#include "screens/leave/approbation_conges_page.h"
#include "screens/leave/planning_absences_page.h"
#include "services/auth_service.h"
#include "sqlite_brut.h"
#include "trace_sqlite.h"
#include "widgets/genres.h"
#include "widgets/grille_mois.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <chrono>
#include <cstdio>

namespace {

// Each absence goes to worker i % 500, so every worker ends up with 100 absences.
constexpr int kTravailleurs = 500;
constexpr int kAbsences = 50000;
// Only the first 10,000 absences (i < kDemandes) are requests, which means they carry demande_par
// 'u1'. The approval benchmark checks that its two lists hold exactly this many rows.
constexpr int kDemandes = 10000;
using horloge = std::chrono::steady_clock;

// Fills the store only when the absences table is empty. A reused file keeps its earlier rows,
// even if the constants above have changed since it was built.
void remplir(Database &db)
{
    const qlonglong deja = db.run([](SqlConnection &c) {
                                  return c.scalar(QStringLiteral("SELECT COUNT(*) FROM absences")).toLongLong();
                              }).wait();
    if (deja > 0)
        return;
    // All inserts run in one transaction, and `.wait()` blocks until it commits, so the benchmarks
    // that follow see every row.
    db.transaction([](SqlConnection &c) {
          c.execute(QStringLiteral("INSERT INTO groupes_fonction (id, nom, couleur, ordre, supprime, masque, updated_at) "
                                   "VALUES ('g', 'Abattoir', 'FF2196F3', 0, 0, 0, '')"));
          for (int w = 0; w < kTravailleurs; ++w) {
              const Travailleur t(bench::idTravailleur(w), QStringLiteral("Nom%1").arg(w), QStringLiteral("Prénom%1").arg(w),
                                  QStringLiteral("g"), std::nullopt, std::nullopt);
              // Each worker is written through the model's own column list and then linked to the
              // single group 'g'.
              c.execute(requetes::insertion(QStringLiteral("travailleurs"), Travailleur::colonnes(), false),
                        requetes::valeurs(t.toMap(), Travailleur::colonnes()));
              c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, 'g')"),
                        {bench::idTravailleur(w)});
          }
          const QDate premier(2022, 1, 3);
          for (int i = 0; i < kAbsences; ++i) {
              // Start dates step by 7 days and wrap at 1600 days after 3 January 2022. For
              // example, i = 300 gives 2100 % 1600 = 500 days. The rows therefore cover March
              // 2024, the month the redraw benchmarks use.
              const QDate debut = premier.addDays((i * 7) % 1600);
              const bool demande = i < kDemandes;
              // Non-requests are always approved. Requests cycle through the statuses by i % 3:
              // for example, i = 4 gives 1, which is approved.
              const char *statut = !demande ? "approuve" : (i % 3 == 0 ? "en_attente" : (i % 3 == 1 ? "approuve" : "refuse"));
              c.execute(QStringLiteral("INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin, supprime, "
                                       "updated_at, statut, demande_par) VALUES (?, ?, 'conge', ?, ?, 0, '', ?, ?)"),
                        {QStringLiteral("a%1").arg(i), bench::idTravailleur(i % kTravailleurs),
                         debut.toString(Qt::ISODate), debut.addDays(i % 5).toString(Qt::ISODate), QString::fromLatin1(statut),
                         demande ? QVariant(QStringLiteral("u1")) : QVariant()});
          }
      }).wait();
}

// Each iteration times the raw read, then the page's load. Only the load's time is reported as the
// iteration time. The statement count is the trace counter's growth across the load alone.
template<typename Brut, typename Charge>
void mesurer(benchmark::State &state, Brut brut, Charge charge)
{
    double totalBrut = 0, totalCharge = 0;
    long instructions = 0;
    for (auto _ : state) {
        const auto t0 = horloge::now();
        brut();
        const auto t1 = horloge::now();
        const long avant = bench::instructionsSql().load();
        charge();
        instructions += bench::instructionsSql().load() - avant;
        const auto t2 = horloge::now();
        totalBrut += std::chrono::duration<double>(t1 - t0).count();
        totalCharge += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    // The statement count and the raw time are both averaged per iteration. The ratio is the total
    // load time over the total raw time.
    state.counters["statements/load"] = double(instructions) / double(state.iterations());
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    bench::Cibles(state).sansCible("ratio", totalCharge / totalBrut);
}

void BM_ChargementApprobation(benchmark::State &state)
{
    ApprobationCongesPageState etat;
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    mesurer(
        state,
        [&] {
            brut.lire("SELECT a.*, t.prenom, t.nom FROM absences a JOIN travailleurs t ON t.id = a.travailleur_id "
                      "AND t.supprime = 0 WHERE a.supprime = 0 AND (a.statut IN ('en_attente', 'refuse') "
                      "OR (a.statut = 'approuve' AND a.demande_par IS NOT NULL)) ORDER BY a.date_debut DESC",
                      {});
        },
        [&] { test::await(etat.chargerDonnees()); });
    // This runs after the loop, on the state left by the last load. Pending plus handled must add
    // up to the 10,000 requests, or the run is marked as failed.
    if (etat.enAttente().size() + etat.traitees().size() != kDemandes)
        state.SkipWithError("the approval lists do not hold the requests");
}
BENCHMARK(BM_ChargementApprobation)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ChargementPlanning(benchmark::State &state)
{
    PlanningAbsencesPageState etat;
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    mesurer(
        state,
        [&] {
            // The raw floor reads the three tables behind the planning: live workers, their group
            // links, and live absences.
            brut.lire("SELECT * FROM travailleurs WHERE supprime = 0 ORDER BY nom, prenom", {});
            brut.lire("SELECT travailleur_id, groupe_id FROM travailleur_groupes", {});
            brut.lire("SELECT * FROM absences WHERE supprime = 0 ORDER BY date_debut DESC", {});
        },
        [&] { test::await(etat.charger()); });
    // Every one of the 50,000 seeded absences is live, so the loaded planning must hold them all.
    if (etat.absences().size() != kAbsences)
        state.SkipWithError("the planning does not hold the absences");
}
BENCHMARK(BM_ChargementPlanning)->Unit(benchmark::kMillisecond)->UseManualTime();

// The month redraw works on the loaded absences; its floor is the month-overlap query.
void BM_RedessinMois(benchmark::State &state)
{
    PlanningAbsencesPageState etat;
    // The planning loads once, outside the loop, so only the month's filtering and its day map are
    // timed.
    test::await(etat.charger());
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    const QDate mois(2024, 3, 1);
    mesurer(
        state,
        [&] {
            // This is an overlap test. It keeps an absence that ends on or after 1 March and
            // starts on or before 31 March, including one that straddles a month edge.
            brut.lire("SELECT * FROM absences WHERE date_fin >= ? AND date_debut <= ? AND supprime = 0 ORDER BY date_debut",
                      {"2024-03-01", "2024-03-31"});
        },
        [&] {
            const QList<Absence> duMois = etat.absencesDuMois(mois);
            benchmark::DoNotOptimize(PlanningAbsencesPageState::carteJours(mois, duMois));
        });
}
BENCHMARK(BM_RedessinMois)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same redraw with the month grid painted as the planning fills it (the earliest
// absence's tint, up to three dots); the floor is still the month-overlap query.
void BM_RedessinMoisPeint(benchmark::State &state)
{
    PlanningAbsencesPageState etat;
    test::await(etat.charger());
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    const QDate mois(2024, 3, 1);
    GrilleMois grille;
    grille.setMois(mois);
    // The grid is sized to 420 pixels wide, with the height it asks for, so the render paints a
    // fixed area.
    grille.resize(7 * 60, grille.sizeHint().height());
    QHash<int, QList<Absence>> parJour;
    // `parJour` is captured by reference, so the provider sees the map rebuilt in each iteration.
    grille.setFournisseurAspect([&parJour, mois](const QDate &jour) {
        AspectJour a;
        const auto liste = parJour.constFind(jour.day());
        // A day with no absences, or a day outside March, keeps the default aspect.
        if (liste == parJour.constEnd() || jour.month() != mois.month())
            return a;
        // The tint comes from the first absence of the day at 12% opacity. The dots stop at three,
        // even on busier days.
        a.fond = Theme::withOpacity(QColor(Genres::couleur(liste->first().type())), 0.12);
        for (int i = 0; i < liste->size() && i < 3; ++i)
            a.points.append(QColor(Genres::couleur(liste->at(i).type())));
        return a;
    });
    // A single image is reused and refilled with white in each iteration, so allocation stays out
    // of the timing.
    QImage image(grille.size(), QImage::Format_ARGB32_Premultiplied);
    mesurer(
        state,
        [&] {
            brut.lire("SELECT * FROM absences WHERE date_fin >= ? AND date_debut <= ? AND supprime = 0 ORDER BY date_debut",
                      {"2024-03-01", "2024-03-31"});
        },
        [&] {
            // The map is rebuilt before rendering, and the grid's provider reads it through the
            // captured reference.
            parJour = PlanningAbsencesPageState::carteJours(mois, etat.absencesDuMois(mois));
            image.fill(Qt::white);
            grille.render(&image);
            benchmark::DoNotOptimize(image.constBits());
        });
}
BENCHMARK(BM_RedessinMoisPeint)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    Database *db = bench::ouvrirDans(QStringLiteral("tavelin-bench-conges"));
    remplir(*db);
    // The signed-in user is 'u1', the same id as the requests' demande_par, with admin rights.
    AuthService::instance().setUtilisateurCourant(
        UtilisateurApp(QStringLiteral("u1"), QStringLiteral("chef"), QString(), {.estAdmin = true}));
    // The trace is installed after filling and signing in, so the counts cover only the
    // benchmarks' statements.
    bench::installerTrace(*db);
    return bench::lancer(argc, argv);
}
