// Opening the local store: the check of an existing file at the current version (a large
// installation: 500 workers, 1,000,000 clockings) and the creation of a new file.

#include "platform/memoire.h"
#include "database/database.h"
#include "database/database_schema.h"
#include "fichier_bench.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWorkers = 500;
constexpr int kClockings = 1'000'000;

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kilobytes on Linux
}

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A random version 4 UUID computed by SQLite, so that the rows never leave the worker.
const char *const kUuidSql =
    "lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || substr(lower(hex(randomblob(2))), 2)"
    " || '-' || substr('89ab', 1 + abs(random() % 4), 1) || substr(lower(hex(randomblob(2))), 2)"
    " || '-' || lower(hex(randomblob(6)))";

// Built once: a current file with the workers and clockings, filled in one transaction.
const QString &largeFile()
{
    static const QString path = [] {
        const QString file = scratch().filePath(QStringLiteral("large/tavelin.db"));
        Database db(file, &DatabaseSchema::initialiser);
        db.transaction([](SqlConnection &c) {
              c.executeOnce(QStringLiteral(
                                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
                                "INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id, societe, updated_at) "
                                "SELECT 'w-' || substr('000' || i, -4), 'Nom ' || i, 'Prénom ' || i, "
                                "(SELECT id FROM groupes_fonction WHERE ordre = i % 6), 'Société ' || (i % 4), "
                                "'2025-01-01T00:00:00.000Z' FROM n")
                                .arg(kWorkers));
              c.executeOnce(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) "
                                           "SELECT id, groupe_fonction_id FROM travailleurs"));
              // Each worker clocks the four kinds of a day, day after day.
              c.executeOnce(QStringLiteral(
                                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
                                "INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, updated_at) "
                                "SELECT %2, 'w-' || substr('000' || (i % %3), -4), "
                                "CASE (i / %3) % 4 WHEN 0 THEN 'arrivee' WHEN 1 THEN 'debut_pause' "
                                "WHEN 2 THEN 'fin_pause' ELSE 'fin_journee' END, "
                                "strftime('%Y-%m-%dT%H:%M:%S.000', '2024-01-01', "
                                "'+' || (i / (%3 * 4)) || ' days', '+' || (7 + (i / %3) % 4 * 3) || ' hours'), "
                                "1, '2025-01-01T00:00:00.000Z' FROM n")
                                .arg(QString::number(kClockings), QLatin1String(kUuidSql),
                                     QString::number(kWorkers)));
          }).wait();
        const int stored =
            db.run([](SqlConnection &c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM pointages")).toInt(); })
                .wait();
        if (stored != kClockings) {
            std::fprintf(stderr, "fixture holds %d clockings\n", stored);
            std::abort();
        }
        return file;
    }();
    return path;
}

void BM_OpenExisting(benchmark::State &state)
{
    const QString &path = largeFile();
    const long rssBefore = peakRssKb();
    for (auto _ : state) {
        Database db(path, &DatabaseSchema::initialiser);
        benchmark::DoNotOptimize(db.run([](SqlConnection &c) { return c.userVersion(); }).wait());
    }
    state.counters["peak_rss_kb"] = double(peakRssKb());
    state.counters["peak_rss_growth_kb"] = double(peakRssKb() - rssBefore);
    state.counters["file_mb"] = double(QFile(path).size()) / (1024.0 * 1024.0);
}
// The work runs on the database thread: wall-clock time is what counts.
BENCHMARK(BM_OpenExisting)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CreateFresh(benchmark::State &state)
{
    const long rssBefore = peakRssKb();
    int round = 0;
    for (auto _ : state) {
        const QString path = scratch().filePath(QStringLiteral("fresh/tavelin-%1.db").arg(round++));
        {
            Database db(path, &DatabaseSchema::initialiser);
            benchmark::DoNotOptimize(db.run([](SqlConnection &c) { return c.userVersion(); }).wait());
        }
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["peak_rss_kb"] = double(peakRssKb());
    state.counters["peak_rss_growth_kb"] = double(peakRssKb() - rssBefore);
}
BENCHMARK(BM_CreateFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The allocator as the application sets it.
    reglerMemoire();
    // The SQLite driver is a plugin: loading it needs the application object.
    QCoreApplication app(argc, argv);
    if (!scratch().isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return EXIT_FAILURE;
    }
    return bench::lancer(argc, argv);
}
