// The attendance history of 30 days, of a year and of five years for 500 workers on the
// plant's five-year store (usine_bench.h: 40 groups, four clockings every working day at
// times that vary, UUID ids). Printed as ratios to the raw SQLite range read of the same
// clockings (the floor), measured in the same case: the store's reads of a load, and the whole
// load with the day rules and the sorts (target <= 1.3x); the statements of a load; then, on
// the screen, the time from the page's creation (its load included) to its first complete
// frame on the period (target <= 1.5x the floor for a year and five years), the heap it holds
// then and the rise of the resident size. Each case runs in a process of its own. A ratio is
// measured as pairs (bench::Paires): an untimed pair, then the floor and the case one after
// the other in each iteration, the best of each; the 30 days' first frame is the mean of two
// seconds of openings, the first of which is the process's first.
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

// 30 days (0), a whole year (1) or five years (5), ending today (the store's last day).
std::pair<QDate, QDate> periode(int annees)
{
    const QDate aujourdhui = QDate::currentDate();
    if (annees > 0)
        return {aujourdhui.addYears(-annees).addDays(1), aujourdhui};
    return {aujourdhui.addDays(-29), aujourdhui};
}

std::string nomPeriode(int annees)
{
    return annees == 0 ? "30 jours" : annees == 1 ? "année" : "cinq ans";
}

// Takes the rows and keeps nothing: the store's own work of a read.
class LecteurVide final : public LecteurPointages
{
public:
    void pointage(qsizetype place, QDate jour, const PointageLu &p) override
    {
        m_somme += place + jour.day() + p.type.valeur();
    }
    void oublier(qsizetype) override {}
    qint64 m_somme = 0;
};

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
    const auto lire = [&] {
        const auto t0 = horloge::now();
        const QList<Travailleur> travailleurs = test::await(db.getAllTravailleurs(false));
        test::await(db.getGroupes());
        const QHash<QString, QStringList> groupes = test::await(db.getGroupeIdsParTravailleur());
        QStringList ids;
        for (const Travailleur &t : travailleurs)
            if (AuthService::instance().canSeeTravailleur(groupes.value(t.id())))
                ids.append(t.id());
        auto lecteur = std::make_shared<LecteurVide>();
        test::await(db.parcourirPointagesDesTravailleurs(debut, fin, ids, lecteur));
        benchmark::DoNotOptimize(lecteur->m_somme);
        benchmark::DoNotOptimize(test::await(db.getAbsencesParPeriode(debut.jour(), fin.jour())));
        return std::chrono::duration<double>(horloge::now() - t0).count();
    };
    const bench::Paires paires = bench::Paires::mesurer(state, [&] { return brut(sqlite, p); }, lire);
    bench::Cibles cibles(state, nomPeriode(int(state.range(0))));
    paires.publier(state, cibles, "read_ms", "raw_ms", "ratio", std::nullopt);
}
BENCHMARK(BM_LectureHistorique)->Arg(0)->Arg(1)->Arg(5)->ArgName("annees")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The whole load: reads, day rules, statistics and sorts.
void BM_ChargementHistorique(benchmark::State &state)
{
    const auto p = periode(state.range(0));
    bench::SqliteBrut sqlite(DatabaseHelper::defaultFilePath());
    HistoriquePageState historique;
    long instructions = 0;
    const auto charger = [&] {
        const auto t0 = horloge::now();
        const long avant = bench::instructionsSql().load();
        historique.setPeriode(p.first, p.second);
        while (historique.chargement())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        instructions = bench::instructionsSql().load() - avant;
        return std::chrono::duration<double>(horloge::now() - t0).count();
    };
    const bench::Paires paires = bench::Paires::mesurer(state, [&] { return brut(sqlite, p); }, charger);
    bench::Cibles cibles(state, nomPeriode(int(state.range(0))));
    state.counters["lines"] = double(historique.lignes().size());
    state.counters["statements/load"] = double(instructions);
    paires.publier(state, cibles, "load_ms", "raw_ms", "ratio", 1.3);
}
BENCHMARK(BM_ChargementHistorique)->Arg(0)->Arg(1)->Arg(5)->ArgName("annees")->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

// On the screen, the heap the page holds then and the rise of the resident size. The 30 days
// are an opening: from the page's creation (its load included) to its first complete frame
// (its load done, no progress shown, the page drawn whole); target <= 200 ms; the first
// iteration is the process's first opening. A year and five years are the period chosen on
// the open page, an action: from the change of period to that first complete frame; target
// <= 1.5x the floor, the raw read of the period's clockings measured just before in the same
// iteration, as the load itself is bounded by the read of its rows.
void BM_PremiereImageDetail(benchmark::State &state)
{
    const int annees = int(state.range(0));
    const auto p = periode(annees);
    bench::SqliteBrut sqlite(DatabaseHelper::defaultFilePath());
    double totalImage = 0;
    double totalBrut = 0;
    long hausseKo = 0;
    double tas = 0;
    qsizetype lignes = 0;
    bench::Paires paires;
    // The 30 days' first iteration is the process's first opening, the figure of its target;
    // a year and five years are actions on an open page, measured after an untimed pair.
    if (annees > 0) {
        brut(sqlite, p);
        auto *page = new HistoriquePage;
        page->resize(1000, 800);
        page->show();
        page->state()->setPeriode(p.first, p.second);
        while (page->state()->chargement())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (auto _ : state) {
        const double plancher = brut(sqlite, p);
        totalBrut += plancher;
        const long avant = bench::statusKo("VmRSS:");
        const double tasAvant = bench::tasEnUsageMiB();
        auto t0 = horloge::now();
        auto *page = new HistoriquePage;
        page->resize(1000, 800);
        page->show();
        const auto chargee = [&] {
            while (page->state()->chargement())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(page->grab());
        };
        if (annees > 0) {
            chargee();
            t0 = horloge::now();
            page->state()->setPeriode(p.first, p.second);
        }
        chargee();
        const double d = std::chrono::duration<double>(horloge::now() - t0).count();
        hausseKo = std::max(hausseKo, bench::statusKo("VmRSS:") - avant);
        tas = std::max(tas, bench::tasEnUsageMiB() - tasAvant);
        lignes = page->state()->lignes().size();
        totalImage += d;
        paires.ajouter(d * 1000.0, plancher * 1000.0);
        state.SetIterationTime(d);
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bench::Cibles cibles(state, nomPeriode(annees));
    state.counters["lines"] = double(lignes);
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    const double imageMs = totalImage * 1000.0 / double(state.iterations());
    if (annees == 0) {
        cibles.auPlus("first_frame_ms", imageMs, 200);
        cibles.sansCible("frame_to_raw", totalImage / totalBrut);
    } else {
        cibles.sansCible("first_frame_ms", paires.casMs());
        paires.publier(state, cibles, "first_frame_best_ms", "raw_best_ms", "frame_to_raw", 1.5);
    }
    cibles.auPlus("heap_held_MiB", tas, 100);
    cibles.sansCible("rise_MiB", double(hausseKo) / 1024.0);
}
BENCHMARK(BM_PremiereImageDetail)->Arg(0)->ArgName("annees")->MinTime(2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PremiereImageDetail)->Arg(1)->Arg(5)->ArgName("annees")->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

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
