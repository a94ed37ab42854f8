// The attendance history of 30 days and of a year for 500 workers, each clocking in, pausing
// and out on every working day of 2025 (130,500 worker-days in the year). Printed as ratios to
// the raw SQLite range read of the same clockings, measured in the same run: the store's reads
// of a load, and the whole load with the day rules and the sorts; the statements of a load;
// then, on the screen, the time from the load's data to the first painted frame of "Détail"
// and the rise of the resident size over the load and that frame. The file is built once
// under the temporary folder (tavelin-bench-historique/) and reused by later runs.
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "memoire_bench.h"
#include "screens/clocking/historique_page.h"
#include "services/auth_service.h"
#include "services/dev_mode.h"
#include "sqlite_brut.h"
#include "trace_sqlite.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <chrono>
#include <cstdio>
#include <malloc.h>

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
        bench::insererTravailleurs(c, kTravailleurs, [](int w) { return w % 5 == 0 ? 37.5 : 38.0; });
        for (int w = 0; w < kTravailleurs; w += 9)
            c.execute(QStringLiteral("INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin, "
                                     "supprime, updated_at, statut) VALUES (?, ?, 'conge', '2025-12-08', "
                                     "'2025-12-12', 0, '', 'approuve')"),
                      {QStringLiteral("a%1").arg(w), idTravailleur(w)});
        return bench::insererPointages(c, kPremierJour, kDernierJour, kTravailleurs,
                                       bench::Rythme::quatreEnSemaine);
    });
}

// 30 days, or the whole year.
std::pair<QDate, QDate> periode(bool annee)
{
    if (annee)
        return {kPremierJour, kDernierJour};
    return {QDate(2025, 12, 1), QDate(2025, 12, 30)};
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
    state.SetLabel(state.range(0) ? "année" : "30 jours");
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    state.counters["ratio"] = totalLecture / totalBrut;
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
    state.SetLabel(state.range(0) ? "année" : "30 jours");
    state.counters["lines"] = double(historique.lignes().size());
    state.counters["statements/load"] = double(instructions) / double(state.iterations());
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    state.counters["ratio"] = totalCharge / totalBrut;
}
BENCHMARK(BM_ChargementHistorique)->Arg(0)->Arg(1)->ArgName("annee")->Unit(benchmark::kMillisecond)->UseManualTime();

// Marks the first paint of a widget after `arme` is set.
class GuetPeinture : public QObject
{
public:
    bool arme = false;
    bool peint = false;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (arme && e->type() == QEvent::Paint)
            peint = true;
        return false;
    }
};

// On the screen: from the load's data to the first painted frame of "Détail", and the rise
// of the resident size over the load and that frame.
void BM_PremiereImageDetail(benchmark::State &state)
{
    const auto p = periode(state.range(0));
    double totalImage = 0;
    long hausseKo = 0;
    qsizetype lignes = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const long avant = bench::statusKo("VmRSS:");
        auto *page = new HistoriquePage;
        page->resize(1000, 800);
        page->show();
        while (page->state()->chargement())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        GuetPeinture guet;
        page->listeDetail()->viewport()->installEventFilter(&guet);
        horloge::time_point t0;
        QObject::connect(page->state(), &HistoriquePageState::donneesChanged, page, [&] {
            t0 = horloge::now();
            guet.arme = true;
        });
        page->state()->setPeriode(p.first, p.second);
        while (!guet.peint)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double d = std::chrono::duration<double>(horloge::now() - t0).count();
        hausseKo = std::max(hausseKo, bench::statusKo("VmRSS:") - avant);
        lignes = page->state()->lignes().size();
        totalImage += d;
        state.SetIterationTime(d);
        delete page;
    }
    state.SetLabel(state.range(0) ? "année" : "30 jours");
    state.counters["lines"] = double(lignes);
    state.counters["first_frame_ms"] = totalImage * 1000.0 / double(state.iterations());
    state.counters["rise_MiB"] = double(hausseKo) / 1024.0;
}
BENCHMARK(BM_PremiereImageDetail)->Arg(0)->Arg(1)->ArgName("annee")->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    Database *db = bench::ouvrirDans(QStringLiteral("tavelin-bench-historique"));
    remplir(*db);
    bench::installerTrace(*db);
    DevMode::instance().fixerMaintenant(DateHeure::local(2025, 12, 31, 10, 0));
    bench::connecterAdministrateur();

    return bench::lancer(argc, argv);
}
