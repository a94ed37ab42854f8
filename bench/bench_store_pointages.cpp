// Clocking reads of the roster, the dashboard and the histories on a five-year file:
// 500 workers, about 3,000,000 clockings. The file is built once under the temporary folder
// (tavelin-bench-pointages/) and reused by later runs.
#include "platform/memoire.h"
#include "database/database_helper.h"
#include "database/requetes.h"
#include "fichier_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <cstdio>
#include <exception>
#include <optional>

namespace {

constexpr int kTravailleurs = 500;
const QDate kPremierJour(2021, 1, 1);
const QDate kDernierJour(2025, 12, 31);


using bench::idTravailleur;

void remplir(Database &db)
{
    bench::remplirUneFois(db, [](SqlConnection &c) {
        return bench::insererPointages(c, kPremierJour, kDernierJour, kTravailleurs,
                                       bench::Rythme::tousLesJours);
    });
}

void plan(Database &db, const QString &sql, const QVariantList &args)
{
    const auto rows = db.run([=](SqlConnection &c) { return c.select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, args); })
                          .wait();
    for (const auto &row : rows)
        std::fprintf(stderr, "  plan: %s\n", qPrintable(row.value(QStringLiteral("detail")).toString()));
}

void BM_PointagesDuJour500(benchmark::State &state)
{
    auto &helper = DatabaseHelper::instance();
    const DateHeure jour = DateHeure::local(2025, 6, 16, 10);
    qsizetype lus = 0;
    for (auto _ : state) {
        for (int w = 0; w < kTravailleurs; ++w)
            lus += test::await(helper.getPointagesDuJour(idTravailleur(w), jour)).size();
    }
    state.counters["pointages/iter"] = double(lus) / double(state.iterations());
}
BENCHMARK(BM_PointagesDuJour500)->Unit(benchmark::kMillisecond);

void BM_PeriodeMois(benchmark::State &state)
{
    auto &helper = DatabaseHelper::instance();
    const DateHeure debut = DateHeure::local(2025, 6, 1);
    const DateHeure fin = DateHeure::local(2025, 6, 30, 18);
    int w = 0;
    qsizetype lus = 0;
    for (auto _ : state) {
        lus += test::await(helper.getPointagesTravailleurParPeriode(idTravailleur(w), debut, fin)).size();
        w = (w + 1) % kTravailleurs;
    }
    state.counters["pointages/iter"] = double(lus) / double(state.iterations());
}
BENCHMARK(BM_PeriodeMois)->Unit(benchmark::kMicrosecond);

// What of BM_PeriodeMois is the database thread's own work: the same statement and rows, timed
// inside the job ("travail_us"); the rest of the wall time is the hop there and back.
void BM_PeriodeMoisTravailDuThread(benchmark::State &state)
{
    Database *db = test::await(DatabaseHelper::instance().database());
    int w = 0;
    qint64 ns = 0;
    for (auto _ : state) {
        const QVariantList arguments{idTravailleur(w), QStringLiteral("2025-06-01"), QStringLiteral("2025-07-01")};
        ns += test::await(db->run([arguments](SqlConnection &c) {
            QElapsedTimer t;
            t.start();
            const auto pointages = requetes::enregistrements<Pointage>(
                c.select(QStringLiteral("SELECT * FROM pointages WHERE travailleur_id = ? AND horodatage >= ? "
                                        "AND horodatage < ? AND supprime = 0 ORDER BY horodatage"),
                         arguments));
            benchmark::DoNotOptimize(pointages.size());
            return t.nsecsElapsed();
        }));
        w = (w + 1) % kTravailleurs;
    }
    state.counters["travail_us"] = double(ns) / 1e3 / double(state.iterations());
}
BENCHMARK(BM_PeriodeMoisTravailDuThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The allocator as the application sets it.
    reglerMemoire();
    QCoreApplication app(argc, argv);
    Database *db = bench::ouvrirDans(QStringLiteral("tavelin-bench-pointages"));
    remplir(*db);
    // One read first, so that whatever the store prepares on its first use is in place.
    test::await(DatabaseHelper::instance().getPointagesDuJour(idTravailleur(0), DateHeure::local(2025, 6, 16)));
    plan(*db,
         QStringLiteral("SELECT * FROM pointages WHERE travailleur_id = ? AND horodatage >= ? AND horodatage < ? "
                        "AND supprime = 0 ORDER BY horodatage"),
         {idTravailleur(1), QStringLiteral("2025-06-01"), QStringLiteral("2025-07-01")});

    return bench::lancer(argc, argv);
}
