// Load of a 300-worker group's roster (today's status, group count and the hours since Monday
// of every card) on a file with five years of clockings: about 1,800,000 clockings. The file
// is built once under the temporary folder (tavelin-bench-roster/) and reused by later runs.
// The statements that SQLite runs during one load are counted with its statement trace.
#include "database/database_helper.h"
#include "donnees_bench.h"
#include "database/requetes.h"
#include "screens/clocking/travailleurs_page.h"
#include "services/dev_mode.h"

#include <QApplication>
#include <QDir>
#include <QSqlDriver>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "support/await.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>

namespace {

constexpr int kTravailleurs = 300;
const QDate kPremierJour(2021, 1, 1);
const QDate kDernierJour(2025, 12, 31);
const QString kGroupe = QStringLiteral("g-bench");

std::atomic<long> g_instructions{0};

using bench::idTravailleur;

GroupeFonction groupe()
{
    return GroupeFonction(kGroupe, QStringLiteral("Abattoir"), QStringLiteral("FF2196F3"));
}

void remplir(Database &db)
{
    const qlonglong deja = db.run([](SqlConnection &c) {
                                  return c.scalar(QStringLiteral("SELECT COUNT(*) FROM pointages")).toLongLong();
                              }).wait();
    if (deja > 0) {
        std::fprintf(stderr, "%lld clockings already in the file\n", deja);
        return;
    }
    const qlonglong total = db.transaction([](SqlConnection &c) {
                                  c.execute(QStringLiteral("INSERT INTO groupes_fonction (id, nom, couleur, ordre, supprime, "
                                                           "masque, updated_at) VALUES (?, 'Abattoir', 'FF2196F3', 0, 0, 0, '')"),
                                            {kGroupe});
                                  c.execute(QStringLiteral("INSERT INTO groupes_fonction (id, nom, couleur, ordre, supprime, "
                                                           "masque, updated_at) VALUES ('g-autre', 'Découpe', 'FF4CAF50', 1, 0, 0, '')"));
                                  for (int w = 0; w < kTravailleurs; ++w) {
                                      const Travailleur t(idTravailleur(w), QStringLiteral("Nom%1").arg(w),
                                                          QStringLiteral("Prénom%1").arg(w), kGroupe,
                                                          w % 3 == 0 ? std::optional<QString>() : QStringLiteral("Société %1").arg(w % 4),
                                                          std::nullopt);
                                      c.execute(requetes::insertion(QStringLiteral("travailleurs"), Travailleur::colonnes(), false),
                                                requetes::valeurs(t.toMap(), Travailleur::colonnes()));
                                      c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, ?)"),
                                                {idTravailleur(w), kGroupe});
                                      if (w % 5 == 0)
                                          c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) "
                                                                   "VALUES (?, 'g-autre')"),
                                                    {idTravailleur(w)});
                                  }
                                  const qlonglong n = bench::insererPointages(c, kPremierJour, kDernierJour, kTravailleurs,
                                                                              bench::Rythme::tousLesJours);
                                  // A few absences over the benchmark's day, and many elsewhere.
                                  for (int w = 0; w < kTravailleurs; w += 7)
                                      c.execute(QStringLiteral("INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin, "
                                                               "supprime, updated_at, statut) VALUES (?, ?, 'conge', ?, ?, 0, '', 'approuve')"),
                                                {QStringLiteral("a%1").arg(w), idTravailleur(w),
                                                 w % 2 ? QStringLiteral("2025-06-16") : QStringLiteral("2024-03-01"),
                                                 w % 2 ? QStringLiteral("2025-06-20") : QStringLiteral("2024-03-10")});
                                  return n;
                              }).wait();
    std::fprintf(stderr, "%lld clockings written\n", total);
}

// Counts every statement that SQLite starts on the store's connection. The binding is
// reached at run time: the Qt driver loaded the system library, this program does not link it.
void installerTrace(Database &db)
{
    using TraceV2 = int (*)(sqlite3 *, unsigned, int (*)(unsigned, void *, void *, void *), void *);
    void *bibliotheque = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    auto trace = bibliotheque ? reinterpret_cast<TraceV2>(dlsym(bibliotheque, "sqlite3_trace_v2")) : nullptr;
    if (!trace) {
        std::fprintf(stderr, "sqlite3_trace_v2 not found: statements not counted\n");
        return;
    }
    db.run([trace](SqlConnection &c) {
          const QVariant v = c.handle().driver()->handle();
          if (qstrcmp(v.typeName(), "sqlite3*") != 0)
              return;
          sqlite3 *h = *static_cast<sqlite3 *const *>(v.constData());
          trace(h, SQLITE_TRACE_STMT,
                [](unsigned, void *, void *, void *) {
                    g_instructions.fetch_add(1, std::memory_order_relaxed);
                    return 0;
                },
                nullptr);
      }).wait();
}

void BM_ChargerRoster300(benchmark::State &state)
{
    TravaileursPageState roster(groupe());
    long instructions = 0;
    for (auto _ : state) {
        const long avant = g_instructions.load();
        test::await(roster.chargerTravailleurs());
        instructions += g_instructions.load() - avant;
        benchmark::DoNotOptimize(roster.travailleurs().size());
    }
    if (roster.travailleurs().size() != kTravailleurs)
        state.SkipWithError("the roster does not hold the 300 workers");
    state.counters["statements/load"] = double(instructions) / double(state.iterations());
    state.counters["workers"] = double(roster.travailleurs().size());
}
BENCHMARK(BM_ChargerRoster300)->Unit(benchmark::kMillisecond)->UseRealTime();

// Filtering and sorting run at every rebuild of the grid.
void BM_TravailleursFiltres300(benchmark::State &state)
{
    TravaileursPageState roster(groupe());
    test::await(roster.chargerTravailleurs());
    if (state.range(0))
        roster.setRecherche(QStringLiteral("nom1"));
    for (auto _ : state)
        benchmark::DoNotOptimize(roster.travailleursFiltres());
}
BENCHMARK(BM_TravailleursFiltres300)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same load on the screen: the 300 cards are built again at its end.
void BM_EcranRoster300(benchmark::State &state)
{
    auto *page = new TravaileursPage(groupe());
    page->resize(1280, 800);
    page->show();
    while (page->state()->chargement())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (auto _ : state) {
        test::await(page->state()->chargerTravailleurs());
        // The old cards go with the deferred deletions, as between two frames.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (page->state()->travailleurs().size() != kTravailleurs)
        state.SkipWithError("the roster does not hold the 300 workers");
    delete page;
}
BENCHMARK(BM_EcranRoster300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dossier = QDir::temp().absoluteFilePath(QStringLiteral("tavelin-bench-roster"));
    QDir().mkpath(dossier);
    QDir::setCurrent(dossier);
    Database *db = test::await(DatabaseHelper::instance().database());
    remplir(*db);
    // Thursday of a week in the file: three whole days and today's clockings per card.
    DevMode::instance().fixerMaintenant(DateHeure::local(2025, 6, 19, 10, 0));
    test::await(DatabaseHelper::instance().getPointagesDuJour(idTravailleur(0), DateHeure::local(2025, 6, 19)));
    installerTrace(*db);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
