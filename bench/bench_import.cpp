// The staff import of a workbook of N rows against N stored workers (N = 200 and 2,000): a
// tenth of the rows changed, a tenth new, a tenth of the workers absent. "Lecture" reads the
// workbook and compares it with the store; its ratio is to the raw floor of the same work
// (libzip inflating the sheet, SQLite stepping the workers and memberships), and the
// 2,000-row run also prints t(2000)/t(200). "Application" writes 2,000 new workers with their
// memberships as the import's one transaction, as the same writes in separate store calls,
// and as raw SQLite inserts in one transaction on the same file. Stores live under the
// temporary folder (tavelin-bench-import/), made afresh at each run.
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "services/classeur_personnel.h"
#include "services/import_personnel.h"
#include "sqlite_brut.h"

#include "support/await.h"
#include "support/classeur_xml.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

using Horloge = std::chrono::steady_clock;

// Root of every store and workbook of this run; main deletes and recreates it before any case, so
// each run rebuilds them.
QString racine()
{
    return QDir::temp().absoluteFilePath(QStringLiteral("tavelin-bench-import"));
}

// Pads to five digits, so 42 gives "Nom00042" and the names sort by text in the same order as
// their numbers, up to 99999.
QString nomDe(int i)
{
    return QStringLiteral("Nom%1").arg(i, 5, 10, QLatin1Char('0'));
}

// The store of size n: opened as the process-wide one, filled once.
void ouvrirMagasin(int n)
{
    // Each size has its own folder, so the 200-row and the 2,000-row stores never share a file.
    const QString dossier = racine() + QStringLiteral("/magasin%1").arg(n);
    QDir().mkpath(dossier);
    // The store is process-wide: the reset drops the one opened for another size, so the next
    // instance() opens it again with this folder as the current one.
    DatabaseHelper::resetForTesting();
    QDir::setCurrent(dossier);
    Database *db = test::await(DatabaseHelper::instance().database());
    const qlonglong deja = db->run([](SqlConnection &c) {
                                 return c.scalar(QStringLiteral("SELECT COUNT(*) FROM travailleurs")).toLongLong();
                             }).wait();
    // Workers already stored mean this size was filled earlier in the run (BM_Application reopens
    // the 2,000 one after BM_Lecture), so filling it again is skipped.
    if (deja > 0)
        return;
    db->transaction([n](SqlConnection &c) {
          const QStringList groupes = {QStringLiteral("Abattoir"), QStringLiteral("PAT"), QStringLiteral("Admin")};
          QStringList ids;
          // Keeps the ids of the non-deleted groups named in the list, in the order the select
          // returns them.
          for (const QVariantMap &g : c.select(QStringLiteral("SELECT id, nom FROM groupes_fonction WHERE supprime = 0")))
              if (groupes.contains(g.value(QStringLiteral("nom")).toString()))
                  ids << g.value(QStringLiteral("id")).toString();
          // Worker i gets group i % ids.size(); with three groups, workers 0, 1, 2 take the first,
          // second and third, then the cycle repeats.
          for (int i = 0; i < n; ++i) {
              const QString id = QStringLiteral("t%1").arg(i);
              c.execute(QStringLiteral("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id, societe, "
                                       "date_validite_carte_identite, updated_at) VALUES (?, ?, ?, ?, 'ACME', '2027-01-31', '')"),
                        {id, nomDe(i), QStringLiteral("Prénom"), ids.value(i % ids.size())});
              // One membership per worker, the same group as its function group.
              c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, ?)"),
                        {id, ids.value(i % ids.size())});
          }
      }).wait();
}

// The workbook of n rows for the store of size n.
QString classeur(int n)
{
    const QString chemin = racine() + QStringLiteral("/personnel%1.xlsx").arg(n);
    // Reused if present; since main empties the root first, each workbook is written once per run.
    if (QFile::exists(chemin))
        return chemin;
    static const QStringList groupes = {QStringLiteral("Abattoir"), QStringLiteral("PAT"), QStringLiteral("Admin")};
    test::ClasseurXml c;
    c.donnees = test::entetes();
    for (int i = 0; i < n; ++i) {
        // Rows 0..n/10: workers not stored; the last tenth of the store is absent.
        const int numero = i < n / 10 ? n + i : i - n / 10;
        // One row in ten (i = 5, 15, ...) names a company other than the stored 'ACME', which
        // makes the changed tenth.
        const QString societe = i % 10 == 5 ? QStringLiteral("Autre") : QStringLiteral("ACME");
        c.donnees += test::ligneTextes(i + 3, {societe, groupes.at(numero % 3), QString(), nomDe(numero),
                                               QStringLiteral("Prénom"), QString(), QStringLiteral("31/01/2027")});
    }
    return c.ecrire(chemin);
}

// The raw floor of a reading: the sheet inflated by libzip, the workers and memberships stepped.
void plancher(const QString &chemin)
{
    int erreur = 0;
    // Opens the workbook read-only; the sheet is read in 64 KiB chunks and only its byte count is
    // kept.
    zip_t *zip = zip_open(QFile::encodeName(chemin).constData(), ZIP_RDONLY, &erreur);
    zip_file_t *f = zip_fopen(zip, "xl/worksheets/sheet1.xml", 0);
    char tampon[65536];
    qint64 total = 0;
    zip_int64_t lus;
    while ((lus = zip_fread(f, tampon, sizeof tampon)) > 0)
        total += lus;
    zip_fclose(f);
    zip_discard(zip);
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    brut.lire("SELECT * FROM travailleurs WHERE supprime = 0 ORDER BY nom, prenom", {});
    brut.lire("SELECT * FROM groupes_fonction WHERE supprime = 0 ORDER BY ordre, nom", {});
    brut.lire("SELECT travailleur_id, groupe_id FROM travailleur_groupes ORDER BY travailleur_id, groupe_id", {});
    // The count is handed to the benchmark library so that the inflating work is kept.
    benchmark::DoNotOptimize(total);
}

// Mean reading time per workbook size, kept across cases so the 2,000-row run can divide by the
// 200-row one.
std::map<int, double> g_lecture;

void BM_Lecture(benchmark::State &state)
{
    const int n = int(state.range(0));
    ouvrirMagasin(n);
    const QString chemin = classeur(n);
    double totalImport = 0;
    double totalBrut = 0;
    qsizetype changements = 0;
    for (auto _ : state) {
        const auto t0 = Horloge::now();
        // The floor is timed just before the import, in the same iteration, so both see the same
        // cache state.
        plancher(chemin);
        const auto t1 = Horloge::now();
        const DiffResult diff = test::await(ImportPersonnel::calculerDiff(lireClasseurPersonnel(chemin)));
        const auto t2 = Horloge::now();
        // Only the last iteration's count is published; every iteration reads the same workbook
        // against the same store.
        changements = diff.ajouts.size() + diff.modifications.size() + diff.suppressions.size();
        totalBrut += std::chrono::duration<double>(t1 - t0).count();
        totalImport += std::chrono::duration<double>(t2 - t1).count();
        // The iteration time is the import alone, t1 to t2; the floor goes into its own counter.
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double moyenne = totalImport / double(state.iterations());
    g_lecture[n] = moyenne;
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    bench::Cibles(state).sansCible("ratio", totalImport / totalBrut);
    state.counters["changes"] = double(changements);
    // Needs the 200-row case to have run earlier in this process; with that case filtered out, the
    // counter is left out.
    if (n == 2000 && g_lecture.count(200))
        state.counters["t2000_over_t200"] = moyenne / g_lecture[200];
}
BENCHMARK(BM_Lecture)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();

// 2,000 new workers in one group each, as the import writes them.
DatabaseHelper::ImportPersonnel nouveaux(int tour, const QString &prefixe)
{
    // Each new worker's id is "prefix-round-index", for example "a-1-0", so rounds and methods
    // never reuse an id in the persistent store.
    DatabaseHelper::ImportPersonnel import;
    for (int i = 0; i < 2000; ++i)
        import.ajouts << DatabaseHelper::ImportAjout{
            Travailleur(QStringLiteral("%1-%2-%3").arg(prefixe).arg(tour).arg(i), nomDe(i), QStringLiteral("Nouveau"),
                        QString(), QStringLiteral("ACME"), std::nullopt),
            {QStringLiteral("Abattoir")}, std::nullopt};
    return import;
}

void BM_Application(benchmark::State &state)
{
    ouvrirMagasin(2000);
    // Looks up the Abattoir group's id by name; it is an empty string when no such group exists.
    const QString abattoir = [] {
        for (const GroupeFonction &g : test::await(DatabaseHelper::instance().getGroupes()))
            if (g.nom() == QLatin1String("Abattoir"))
                return g.id();
        return QString();
    }();
    int tour = 0;
    double uneTransaction = 0;
    double separes = 0;
    double brut = 0;
    for (auto _ : state) {
        // Each round adds 6,000 workers (prefixes a, b and c), which stay in the store for the
        // next round.
        ++tour;
        const DatabaseHelper::ImportPersonnel import = nouveaux(tour, QStringLiteral("a"));
        const auto t0 = Horloge::now();
        test::await(DatabaseHelper::instance().appliquerImportPersonnel(import));
        const auto t1 = Horloge::now();
        // The same 2,000 workers written one call each, with the Abattoir id set as both function
        // group and membership.
        for (const DatabaseHelper::ImportAjout &a : nouveaux(tour, QStringLiteral("b")).ajouts)
            test::await(DatabaseHelper::instance().insertTravailleur(a.travailleur.copyWith({.groupeFonctionId = abattoir}),
                                                                     QStringList{abattoir}));
        const auto t2 = Horloge::now();
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(DatabaseHelper::defaultFilePath()).constData(), &db);
        sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        sqlite3_stmt *t = nullptr;
        sqlite3_stmt *m = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id, societe, updated_at) "
                               "VALUES (?, ?, 'Nouveau', ?, 'ACME', '')", -1, &t, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, ?)", -1, &m, nullptr);
        const QByteArray groupe = abattoir.toUtf8();
        // Opening, preparing and, later, finalizing and closing stay outside t3..t4, so the raw
        // figure covers the transaction alone.
        const auto t3 = Horloge::now();
        // IMMEDIATE takes the write lock at BEGIN, so the inserts do not need to acquire it
        // partway through.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < 2000; ++i) {
            const QByteArray id = QStringLiteral("c-%1-%2").arg(tour).arg(i).toUtf8();
            const QByteArray nom = nomDe(i).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, as id and nom are destroyed at the end
            // of each loop turn.
            sqlite3_bind_text(t, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(t, 2, nom.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(t, 3, groupe.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(t);
            // Reset makes the statement ready to run again; its bindings are replaced on the next
            // turn.
            sqlite3_reset(t);
            sqlite3_bind_text(m, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(m, 2, groupe.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(m);
            sqlite3_reset(m);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        const auto t4 = Horloge::now();
        sqlite3_finalize(t);
        sqlite3_finalize(m);
        sqlite3_close(db);
        uneTransaction += std::chrono::duration<double>(t1 - t0).count();
        separes += std::chrono::duration<double>(t2 - t1).count();
        brut += std::chrono::duration<double>(t4 - t3).count();
        // The reported time is the one-transaction import; the separate calls and the raw inserts
        // only feed the counters.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["separate_calls_ms"] = separes * 1000.0 / double(state.iterations());
    state.counters["raw_ms"] = brut * 1000.0 / double(state.iterations());
    // Above 1 when the single transaction beats the separate calls; the ratio below divides it by
    // the raw inserts.
    state.counters["speedup_vs_separate"] = separes / uneTransaction;
    bench::Cibles(state).sansCible("ratio", uneTransaction / brut);
}
BENCHMARK(BM_Application)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    // Removing the root makes the stores and workbooks get rebuilt from nothing at each run.
    QDir(racine()).removeRecursively();
    QDir().mkpath(racine());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Drops the process-wide store before the application object is destroyed.
    DatabaseHelper::resetForTesting();
    return 0;
}
