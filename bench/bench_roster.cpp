// Load of a 300-worker group's roster (today's status, group count and the hours since Monday
// of every card) on a file with five years of clockings: about 1,800,000 clockings. The file
// is built once under the temporary folder (tavelin-bench-roster/) and reused by later runs.
// The statements that SQLite runs during one load are counted with its statement trace; the
// load is printed as a ratio to the raw SQLite reads of the same rows.
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "database/requetes.h"
#include "screens/clocking/pointage_manuel_page.h"
#include "screens/clocking/travailleurs_page.h"
#include "models/identifiant.h"
#include "services/dev_mode.h"
#include "sqlite_brut.h"
#include "trace_sqlite.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <chrono>
#include <cstdio>

#include <sqlite3.h>

namespace {

constexpr int kTravailleurs = 300;
const QDate kPremierJour(2021, 1, 1);
const QDate kDernierJour(2025, 12, 31);
const QString kGroupe = QStringLiteral("g-bench");

using bench::idTravailleur;

GroupeFonction groupe()
{
    return GroupeFonction(kGroupe, QStringLiteral("Abattoir"), QStringLiteral("FF2196F3"));
}

void remplir(Database &db)
{
    bench::remplirUneFois(db, [](SqlConnection &c) {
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
    });
}

// The load against its raw floor, measured in the same iterations: the three reads a load
// needs (the group's members, the clockings since Monday, today's absences) through the C
// library, every column touched. Every worker of the file is in the group, so the range of
// the week holds exactly the roster's clockings.
void BM_ChargerRoster300(benchmark::State &state)
{
    TravaileursPageState roster(groupe());
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    const QByteArray groupeId = kGroupe.toUtf8();
    using horloge = std::chrono::steady_clock;
    long instructions = 0;
    double totalBrut = 0;
    double totalCharge = 0;
    for (auto _ : state) {
        const auto t0 = horloge::now();
        brut.lire("SELECT t.* FROM travailleurs t JOIN travailleur_groupes tg ON tg.travailleur_id = t.id "
                  "WHERE tg.groupe_id = ? AND t.supprime = 0 AND t.archive = 0 AND t.en_ordre = 1 "
                  "ORDER BY t.nom, t.prenom",
                  {groupeId});
        brut.lirePointages("2025-06-16", "2025-06-20");
        brut.lire("SELECT * FROM absences WHERE date_debut <= ? AND date_fin >= ? AND supprime = 0",
                  {"2025-06-19", "2025-06-19"});
        const auto t1 = horloge::now();
        const long avant = bench::instructionsSql().load();
        test::await(roster.chargerTravailleurs());
        instructions += bench::instructionsSql().load() - avant;
        const auto t2 = horloge::now();
        benchmark::DoNotOptimize(roster.travailleurs().size());
        totalBrut += std::chrono::duration<double>(t1 - t0).count();
        totalCharge += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    if (roster.travailleurs().size() != kTravailleurs)
        state.SkipWithError("the roster does not hold the 300 workers");
    state.counters["statements/load"] = double(instructions) / double(state.iterations());
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    bench::Cibles(state).sansCible("ratio", totalCharge / totalBrut);
    state.counters["workers"] = double(roster.travailleurs().size());
}
BENCHMARK(BM_ChargerRoster300)->Unit(benchmark::kMillisecond)->UseManualTime();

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

// The manual clocking screen's load of the 300 workers for one day against its raw floor: the
// group's members and the day's clockings, read through the C library.
void BM_ChargerPointageManuel300(benchmark::State &state)
{
    PointageManuelPageState manuel(groupe());
    test::await(manuel.setJour(QDate(2025, 6, 19)));
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    const QByteArray groupeId = kGroupe.toUtf8();
    using horloge = std::chrono::steady_clock;
    long instructions = 0;
    double totalBrut = 0;
    double totalCharge = 0;
    for (auto _ : state) {
        const auto t0 = horloge::now();
        brut.lire("SELECT t.* FROM travailleurs t JOIN travailleur_groupes tg ON tg.travailleur_id = t.id "
                  "WHERE tg.groupe_id = ? AND t.supprime = 0 AND t.archive = 0 AND t.en_ordre = 1 "
                  "ORDER BY t.nom, t.prenom",
                  {groupeId});
        brut.lirePointages("2025-06-19", "2025-06-20");
        const auto t1 = horloge::now();
        const long avant = bench::instructionsSql().load();
        test::await(manuel.charger());
        instructions += bench::instructionsSql().load() - avant;
        const auto t2 = horloge::now();
        benchmark::DoNotOptimize(manuel.travailleurs().size());
        totalBrut += std::chrono::duration<double>(t1 - t0).count();
        totalCharge += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    if (manuel.travailleurs().size() != kTravailleurs)
        state.SkipWithError("the manual screen does not hold the 300 workers");
    state.counters["statements/load"] = double(instructions) / double(state.iterations());
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    bench::Cibles(state).sansCible("ratio", totalCharge / totalBrut);
}
BENCHMARK(BM_ChargerPointageManuel300)->Unit(benchmark::kMillisecond)->UseManualTime();

// The batch write for the 300 workers (the day read and checked, then 300 arrivals in one
// transaction) against a raw insert of the same rows in one transaction on a connection of
// its own, with the store's synchronous = FULL. A day with no clocking in the file is used
// and emptied again after each measure, so the file stays as it was.
void BM_PointageLot300(benchmark::State &state)
{
    sqlite3 *brut = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(DatabaseHelper::defaultFilePath()).constData(), &brut,
                        SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        state.SkipWithError("raw connection");
        return;
    }
    sqlite3_busy_timeout(brut, 5000);
    sqlite3_exec(brut, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt *insertion = nullptr;
    sqlite3_prepare_v2(brut, "INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, updated_at) "
                             "VALUES (?, ?, 'arrivee', '2030-01-07T07:00:00.000', 0, 0, ?)", -1, &insertion, nullptr);
    QStringList ids;
    QList<QByteArray> idsUtf8;
    for (int w = 0; w < kTravailleurs; ++w) {
        ids << idTravailleur(w);
        idsUtf8 << idTravailleur(w).toUtf8();
    }
    const DateHeure moment = DateHeure::local(2030, 1, 7, 7, 0);
    const auto vider = [] {
        test::await(DatabaseHelper::instance().database())->run([](SqlConnection &c) {
            c.execute(QStringLiteral("DELETE FROM pointages WHERE horodatage >= '2030-01-07' AND horodatage < '2030-01-08'"));
        }).wait();
    };
    vider();
    using horloge = std::chrono::steady_clock;
    double totalBrut = 0;
    double totalLot = 0;
    long instructions = 0;
    int ecrits = 0;
    for (auto _ : state) {
        const auto t0 = horloge::now();
        sqlite3_exec(brut, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const QByteArray stamp = maintenantUtcIso().toUtf8();
        for (int w = 0; w < kTravailleurs; ++w) {
            const QByteArray id = nouvelIdentifiant().toUtf8();
            sqlite3_bind_text(insertion, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insertion, 2, idsUtf8.at(w).constData(), int(idsUtf8.at(w).size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insertion, 3, stamp.constData(), int(stamp.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insertion) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(brut));
            sqlite3_reset(insertion);
        }
        sqlite3_exec(brut, "COMMIT", nullptr, nullptr, nullptr);
        const auto t1 = horloge::now();
        state.PauseTiming();
        vider();
        state.ResumeTiming();
        const auto t2 = horloge::now();
        const long avant = bench::instructionsSql().load();
        ecrits = test::await(DatabaseHelper::instance().insererPointagesLot(ids, TypePointage::arrivee, moment)).ecrits;
        instructions += bench::instructionsSql().load() - avant;
        const auto t3 = horloge::now();
        state.PauseTiming();
        vider();
        state.ResumeTiming();
        totalBrut += std::chrono::duration<double>(t1 - t0).count();
        totalLot += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t3 - t2).count());
    }
    sqlite3_finalize(insertion);
    sqlite3_close(brut);
    if (ecrits != kTravailleurs)
        state.SkipWithError("the batch did not write the 300 arrivals");
    state.counters["statements/batch"] = double(instructions) / double(state.iterations());
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    bench::Cibles(state).sansCible("ratio", totalLot / totalBrut);
}
BENCHMARK(BM_PointageLot300)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    Database *db = bench::ouvrirDans(QStringLiteral("tavelin-bench-roster"));
    remplir(*db);
    // Thursday of a week in the file: three whole days and today's clockings per card.
    DevMode::instance().fixerMaintenant(DateHeure::local(2025, 6, 19, 10, 0));
    test::await(DatabaseHelper::instance().getPointagesDuJour(idTravailleur(0), DateHeure::local(2025, 6, 19)));
    bench::installerTrace(*db);

    return bench::lancer(argc, argv);
}
