// The daily dashboard's load for 500 workers, each clocking in, pausing and out on every
// working day of 2025, on 31 December 2025 (its trend goes back over Christmas Day). Printed as
// the statements of a load and the load's time as a ratio to the raw SQLite range read of the
// trend's span, measured in the same run. The file is built once under the temporary folder
// (tavelin-bench-dashboard/) and reused by later runs.
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "screens/clocking/dashboard_page.h"
#include "services/auth_service.h"
#include "services/dev_mode.h"
#include "sqlite_brut.h"
#include "trace_sqlite.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr int kTravailleurs = 500;
const QDate kPremierJour(2025, 1, 1);
const QDate kDernierJour(2025, 12, 31);

using bench::idTravailleur;
using horloge = std::chrono::steady_clock;

void remplir(Database &db)
{
    bench::remplirUneFois(db, [](SqlConnection &c) {
        bench::insererGroupes(c, bench::groupesNumerotes());
        bench::insererTravailleurs(c, kTravailleurs, [](int) { return 38.0; });
        // Leave over the last days: approved, pending and refused.
        const char *statuts[] = {"approuve", "en_attente", "refuse"};
        for (int w = 0; w < kTravailleurs; w += 7)
            c.execute(QStringLiteral("INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin, "
                                     "supprime, updated_at, statut) VALUES (?, ?, 'conge', '2025-12-29', "
                                     "'2026-01-02', 0, '', ?)"),
                      {QStringLiteral("a%1").arg(w), idTravailleur(w),
                       QString::fromLatin1(statuts[(w / 7) % 3])});
        return bench::insererPointages(c, kPremierJour, kDernierJour, kTravailleurs,
                                       bench::Rythme::quatreEnSemaine);
    });
}

// The whole load: the store's reads, the rights, the counters and the trend.
void BM_ChargementTableauDeBord(benchmark::State &state)
{
    DashboardPageState tableau;
    tableau.charger();
    while (tableau.chargement())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (tableau.erreur() || tableau.tendance().isEmpty()) {
        state.SkipWithError("the first load failed");
        return;
    }
    const QByteArray premier = tableau.tendance().first().date.jour().toLatin1();
    const QByteArray apres = kDernierJour.addDays(1).toString(Qt::ISODate).toLatin1();
    bench::SqliteBrut sqlite(DatabaseHelper::defaultFilePath());
    double totalBrut = 0;
    double totalCharge = 0;
    long instructions = 0;
    qint64 lignesBrutes = 0;
    for (auto _ : state) {
        const auto b0 = horloge::now();
        lignesBrutes = sqlite.lirePointages(premier, apres);
        totalBrut += std::chrono::duration<double>(horloge::now() - b0).count();

        const auto t0 = horloge::now();
        const long avant = bench::instructionsSql().load();
        tableau.charger();
        while (tableau.chargement())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        instructions += bench::instructionsSql().load() - avant;
        const double d = std::chrono::duration<double>(horloge::now() - t0).count();
        totalCharge += d;
        state.SetIterationTime(d);
    }
    benchmark::DoNotOptimize(sqlite.somme());
    bench::Cibles cibles(state, ("trend from " + premier).toStdString());
    state.counters["workers"] = double(tableau.visibles());
    state.counters["span_rows"] = double(lignesBrutes);
    state.counters["statements/load"] = double(instructions) / double(state.iterations());
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    cibles.sansCible("ratio", totalCharge / totalBrut);
}
BENCHMARK(BM_ChargementTableauDeBord)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    Database *db = bench::ouvrirDans(QStringLiteral("tavelin-bench-dashboard"));
    remplir(*db);
    bench::installerTrace(*db);
    DevMode::instance().fixerMaintenant(DateHeure::local(2025, 12, 31, 10, 0));
    bench::connecterAdministrateur();

    return bench::lancer(argc, argv);
}
