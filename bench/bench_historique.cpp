// The attendance history of 30 days and of a year for 500 workers on the plant's five-year
// store (usine_bench.h: 40 groups, four clockings every working day at times that vary, UUID
// ids). Printed as ratios to the raw SQLite range read of the same clockings, measured in the
// same run: the store's reads of a load, and the whole load with the day rules and the sorts;
// the statements of a load; then, on the screen, the time from the page's creation (its load
// included) to its first complete frame on the period, the heap it holds then and the rise of
// the resident size. Each case runs in a process of its own, each figure beside its target.
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "memoire_bench.h"
#include "screens/clocking/historique_page.h"
#include "services/auth_service.h"
#include "services/dev_mode.h"
#include "sqlite_brut.h"
#include "trace_sqlite.h"
#include "usine_bench.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <chrono>
#include <cstdio>

namespace {

using horloge = std::chrono::steady_clock;

// 30 days, or a whole year, ending today (the store's last day).
std::pair<QDate, QDate> periode(bool annee)
{
    const QDate aujourdhui = QDate::currentDate();
    if (annee)
        return {aujourdhui.addYears(-1).addDays(1), aujourdhui};
    return {aujourdhui.addDays(-29), aujourdhui};
}

double brut(bench::SqliteBrut &sqlite, std::pair<QDate, QDate> p)
{
    const QByteArray premier = p.first.toString(Qt::ISODate).toLatin1();
    const QByteArray apres = p.second.addDays(1).toString(Qt::ISODate).toLatin1();
    const auto t0 = horloge::now();
    sqlite.lirePointages(premier, apres);
    return std::chrono::duration<double>(horloge::now() - t0).count();
}

// The store's reads of one load: the workers, the groups, the memberships, the clockings of
// the kept workers and the absences.
void BM_LectureHistorique(benchmark::State &state)
{
    const auto p = periode(state.range(0));
    const DateHeure debut = DateHeure::local(p.first.year(), p.first.month(), p.first.day());
    const DateHeure fin = DateHeure::local(p.second.year(), p.second.month(), p.second.day());
    bench::SqliteBrut sqlite(DatabaseHelper::defaultFilePath());
    auto &db = DatabaseHelper::instance();
    double totalBrut = 0;
    double totalLecture = 0;
    for (auto _ : state) {
        totalBrut += brut(sqlite, p);
        const auto t0 = horloge::now();
        const QList<Travailleur> travailleurs = test::await(db.getAllTravailleurs(false));
        test::await(db.getGroupes());
        const QHash<QString, QStringList> groupes = test::await(db.getGroupeIdsParTravailleur());
        QStringList ids;
        for (const Travailleur &t : travailleurs)
            if (AuthService::instance().canSeeTravailleur(groupes.value(t.id())))
                ids.append(t.id());
        benchmark::DoNotOptimize(test::await(db.getPointagesParPeriode(debut, fin, ids)));
        benchmark::DoNotOptimize(test::await(db.getAbsencesParPeriode(debut.jour(), fin.jour())));
        const double d = std::chrono::duration<double>(horloge::now() - t0).count();
        totalLecture += d;
        state.SetIterationTime(d);
    }
    bench::Cibles cibles(state, state.range(0) ? "année" : "30 jours");
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    cibles.sansCible("ratio", totalLecture / totalBrut);
}
BENCHMARK(BM_LectureHistorique)->Arg(0)->Arg(1)->ArgName("annee")->Unit(benchmark::kMillisecond)->UseManualTime();

// The whole load: reads, day rules, statistics and sorts.
void BM_ChargementHistorique(benchmark::State &state)
{
    const auto p = periode(state.range(0));
    bench::SqliteBrut sqlite(DatabaseHelper::defaultFilePath());
    HistoriquePageState historique;
    double totalBrut = 0;
    double totalCharge = 0;
    long instructions = 0;
    for (auto _ : state) {
        totalBrut += brut(sqlite, p);
        const auto t0 = horloge::now();
        const long avant = bench::instructionsSql().load();
        historique.setPeriode(p.first, p.second);
        while (historique.chargement())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        instructions += bench::instructionsSql().load() - avant;
        const double d = std::chrono::duration<double>(horloge::now() - t0).count();
        totalCharge += d;
        state.SetIterationTime(d);
    }
    bench::Cibles cibles(state, state.range(0) ? "année" : "30 jours");
    state.counters["lines"] = double(historique.lignes().size());
    state.counters["statements/load"] = double(instructions) / double(state.iterations());
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    cibles.sansCible("ratio", totalCharge / totalBrut);
}
BENCHMARK(BM_ChargementHistorique)->Arg(0)->Arg(1)->ArgName("annee")->Unit(benchmark::kMillisecond)->UseManualTime();

// On the screen: from the page's creation to its first complete frame on the period (its load
// done, no progress shown, the page drawn whole), the heap it holds then and the rise of the
// resident size; the first iteration is the process's first opening. The 30 days are an
// opening (target: first frame <= 200 ms); the year is the period chosen on it, an action
// (target <= 50 ms).
void BM_PremiereImageDetail(benchmark::State &state)
{
    const auto p = periode(state.range(0));
    double totalImage = 0;
    long hausseKo = 0;
    double tas = 0;
    qsizetype lignes = 0;
    for (auto _ : state) {
        const long avant = bench::statusKo("VmRSS:");
        const double tasAvant = bench::tasEnUsageMiB();
        const auto t0 = horloge::now();
        auto *page = new HistoriquePage;
        page->resize(1000, 800);
        page->show();
        page->state()->setPeriode(p.first, p.second);
        while (page->state()->chargement())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
        const double d = std::chrono::duration<double>(horloge::now() - t0).count();
        hausseKo = std::max(hausseKo, bench::statusKo("VmRSS:") - avant);
        tas = std::max(tas, bench::tasEnUsageMiB() - tasAvant);
        lignes = page->state()->lignes().size();
        totalImage += d;
        state.SetIterationTime(d);
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bench::Cibles cibles(state, state.range(0) ? "année" : "30 jours");
    state.counters["lines"] = double(lignes);
    cibles.auPlus("first_frame_ms", totalImage * 1000.0 / double(state.iterations()), state.range(0) ? 50 : 200);
    cibles.auPlus("heap_held_MiB", tas, 100);
    cibles.sansCible("rise_MiB", double(hausseKo) / 1024.0);
}
BENCHMARK(BM_PremiereImageDetail)->Arg(0)->Arg(1)->ArgName("annee")->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    Database *db = bench::usine::ouvrir(5);
    bench::installerTrace(*db);
    // Late in the day, so that the store's clockings of today are all in the past.
    const QDate aujourdhui = QDate::currentDate();
    DevMode::instance().fixerMaintenant(DateHeure::local(aujourdhui.year(), aujourdhui.month(), aujourdhui.day(), 23, 0));
    bench::connecterAdministrateur();

    return bench::lancer(argc, argv);
}
