// The cost of one awaited store job, and of writing clockings under each journal mode.
//
// BM_TacheTriviale: the round trip of a job that runs one trivial statement ("SELECT 1"),
// awaited from a coroutine on this thread as a screen awaits it (posted to the worker, resumed
// through this thread's event loop). BM_Pointages300: 300 clockings written one awaited job
// (one commit) each, or in one transaction, on a fresh file in rollback-journal (DELETE) and
// in WAL mode, synchronous = FULL both times. BM_InsertPointageStore300: the store's own
// insertPointage, 300 times, in whatever mode the store opens its file.
//
// Each figure is also printed as a ratio ("x_brut") to raw SQLite doing the same statements
// on its own connection to the same file, measured in the same run.
#include "platform/memoire.h"
#include "database/database.h"
#include "database/database_helper.h"
#include "database/database_schema.h"
#include "fichier_bench.h"
#include "database/requetes.h"
#include "models/pointage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "support/await.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace {

constexpr int kPointages = 300;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The SQLite library that the Qt driver loaded: this program does not link it.
struct SqliteBrut
{
    decltype(&sqlite3_open_v2) open = nullptr;
    decltype(&sqlite3_close_v2) close = nullptr;
    decltype(&sqlite3_exec) exec = nullptr;
    decltype(&sqlite3_prepare_v2) prepare = nullptr;
    decltype(&sqlite3_bind_text) bindText = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_reset) reset = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;

    static const SqliteBrut &get()
    {
        static const SqliteBrut api = [] {
            SqliteBrut a;
            void *lib = dlopen("libsqlite3.so.0", RTLD_NOW);
            if (!lib) {
                std::fprintf(stderr, "libsqlite3.so.0 not found\n");
                std::abort();
            }
            a.open = reinterpret_cast<decltype(a.open)>(dlsym(lib, "sqlite3_open_v2"));
            a.close = reinterpret_cast<decltype(a.close)>(dlsym(lib, "sqlite3_close_v2"));
            a.exec = reinterpret_cast<decltype(a.exec)>(dlsym(lib, "sqlite3_exec"));
            a.prepare = reinterpret_cast<decltype(a.prepare)>(dlsym(lib, "sqlite3_prepare_v2"));
            a.bindText = reinterpret_cast<decltype(a.bindText)>(dlsym(lib, "sqlite3_bind_text"));
            a.step = reinterpret_cast<decltype(a.step)>(dlsym(lib, "sqlite3_step"));
            a.reset = reinterpret_cast<decltype(a.reset)>(dlsym(lib, "sqlite3_reset"));
            a.finalize = reinterpret_cast<decltype(a.finalize)>(dlsym(lib, "sqlite3_finalize"));
            return a;
        }();
        return api;
    }
};

// A raw connection of its own to a file, in the given journal mode, synchronous = FULL.
class ConnexionBrute
{
public:
    ConnexionBrute(const QString &chemin, const char *journal)
    {
        const auto &api = SqliteBrut::get();
        api.open(chemin.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        executer(QByteArray("PRAGMA journal_mode = ") + journal);
        executer("PRAGMA synchronous = FULL");
    }
    ~ConnexionBrute() { SqliteBrut::get().close(m_db); }

    void executer(const QByteArray &sql) { SqliteBrut::get().exec(m_db, sql.constData(), nullptr, nullptr, nullptr); }
    sqlite3_stmt *preparer(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        SqliteBrut::get().prepare(m_db, sql, -1, &statement, nullptr);
        return statement;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Median of a few batches, in seconds per repetition of f.
template<typename F>
double medianeParTour(int tours, int lots, F &&f)
{
    std::vector<double> mesures;
    for (int l = 0; l < lots; ++l) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < tours; ++i)
            f();
        mesures.push_back(double(t.nsecsElapsed()) / 1e9 / tours);
    }
    std::sort(mesures.begin(), mesures.end());
    return mesures[mesures.size() / 2];
}

Database &baseTriviale()
{
    static Database db(scratch().filePath(QStringLiteral("triviale/tavelin.db")), &DatabaseSchema::initialiser);
    return db;
}

// Wall time of the state's loop per iteration, as a ratio to the raw figure.
class Chrono
{
public:
    Chrono() { m_t.start(); }
    void rapporter(benchmark::State &state, double brutParIteration) const
    {
        const double parIteration = double(m_t.nsecsElapsed()) / 1e9 / double(state.iterations());
        state.counters["brut_us"] = brutParIteration * 1e6;
        bench::Cibles(state).sansCible("x_brut", parIteration / brutParIteration);
    }

private:
    QElapsedTimer m_t;
};

void BM_TacheTriviale(benchmark::State &state)
{
    Database &db = baseTriviale();
    test::await(db.ensureOpen());
    double brut = 0;
    {
        ConnexionBrute connexion(db.filePath(), "DELETE");
        sqlite3_stmt *un = connexion.preparer("SELECT 1");
        const auto &api = SqliteBrut::get();
        brut = medianeParTour(20000, 5, [&] {
            api.step(un);
            api.reset(un);
        });
        api.finalize(un);
    }
    // The same statement through the connection's own layer, inside one job: what is left of
    // the round trip is the hop to the worker and back.
    const double dansLaTache = db.run([](SqlConnection &c) {
                                     return medianeParTour(20000, 5, [&] { c.scalar(QStringLiteral("SELECT 1")); });
                                 }).wait();
    const Chrono chrono;
    for (auto _ : state)
        benchmark::DoNotOptimize(test::await(db.run([](SqlConnection &c) { return c.scalar(QStringLiteral("SELECT 1")); })));
    chrono.rapporter(state, brut);
    state.counters["sql_connection_us"] = dansLaTache * 1e6;
}
BENCHMARK(BM_TacheTriviale)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- Clockings ----

Pointage pointage(int n)
{
    const QDate jour = QDate(2025, 1, 6).addDays(n / 4);
    return Pointage(QStringLiteral("p-%1").arg(n), QStringLiteral("travailleur-%1").arg(n % 40),
                    TypePointage::valeurs().at(n % 4), DateHeure::local(jour.year(), jour.month(), jour.day(), 7 + n % 4 * 3),
                    {.updatedAt = QStringLiteral("2025-01-06T07:00:00.000Z")});
}

const QString &sqlInsertion()
{
    static const QString sql = requetes::insertion(QStringLiteral("pointages"), Pointage::colonnes(), true);
    return sql;
}

// Raw: the same 300 inserts, one commit each or one transaction, on a fresh file.
double brutPointages(const char *journal, bool transaction)
{
    static int fichiers = 0;
    const QString chemin = scratch().filePath(QStringLiteral("brut-%1/tavelin.db").arg(++fichiers));
    {
        Database db(chemin, &DatabaseSchema::initialiser);
        test::await(db.ensureOpen());
    }
    ConnexionBrute connexion(chemin, journal);
    const QByteArray sql = sqlInsertion().toUtf8();
    sqlite3_stmt *insertion = connexion.preparer(sql.constData());
    const auto &api = SqliteBrut::get();
    std::vector<std::vector<QByteArray>> lignes;
    for (int n = 0; n < kPointages; ++n) {
        const QVariantList valeurs = requetes::valeurs(pointage(n).toMap(), Pointage::colonnes());
        std::vector<QByteArray> ligne;
        for (const QVariant &v : valeurs)
            ligne.push_back(v.toString().toUtf8());
        lignes.push_back(std::move(ligne));
    }
    QElapsedTimer t;
    t.start();
    if (transaction)
        connexion.executer("BEGIN IMMEDIATE");
    for (const auto &ligne : lignes) {
        for (int i = 0; i < int(ligne.size()); ++i)
            api.bindText(insertion, i + 1, ligne[i].constData(), int(ligne[i].size()), SQLITE_STATIC);
        api.step(insertion);
        api.reset(insertion);
    }
    if (transaction)
        connexion.executer("COMMIT");
    const double secondes = double(t.nsecsElapsed()) / 1e9;
    api.finalize(insertion);
    return secondes;
}

double medianeBrutPointages(const char *journal, bool transaction)
{
    std::vector<double> mesures;
    for (int tour = 0; tour < 3; ++tour)
        mesures.push_back(brutPointages(journal, transaction));
    std::sort(mesures.begin(), mesures.end());
    return mesures[1];
}

// range(0): 0 = one awaited job (one commit) per clocking, 1 = one transaction;
// range(1): 0 = DELETE, 1 = WAL.
void BM_Pointages300(benchmark::State &state)
{
    const bool transaction = state.range(0) == 1;
    const char *journal = state.range(1) == 1 ? "WAL" : "DELETE";
    bench::Cibles cibles(state, QStringLiteral("%1, %2").arg(transaction ? QStringLiteral("une transaction") : QStringLiteral("un par un"),
                                                             QLatin1String(journal)).toStdString());
    std::vector<Pointage> pointages;
    for (int n = 0; n < kPointages; ++n)
        pointages.push_back(pointage(n));
    const double brut = medianeBrutPointages(journal, transaction);
    int tour = 0;
    qint64 ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<Database>(
            scratch().filePath(QStringLiteral("store-%1-%2-%3/tavelin.db").arg(journal).arg(transaction).arg(tour++)),
            &DatabaseSchema::initialiser);
        const QString pragma = QStringLiteral("PRAGMA journal_mode = %1").arg(QLatin1String(journal));
        db->run([pragma](SqlConnection &c) {
              c.executeOnce(pragma);
              c.executeOnce(QStringLiteral("PRAGMA synchronous = FULL"));
          }).wait();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        if (transaction) {
            QList<QVariantList> lignes;
            for (const Pointage &p : pointages)
                lignes << requetes::valeurs(p.toMap(), Pointage::colonnes());
            test::await(db->transaction([lignes](SqlConnection &c) {
                for (const QVariantList &ligne : lignes)
                    c.execute(sqlInsertion(), ligne);
            }));
        } else {
            for (const Pointage &p : pointages) {
                const QVariantList ligne = requetes::valeurs(p.toMap(), Pointage::colonnes());
                test::await(db->run([ligne](SqlConnection &c) { c.execute(sqlInsertion(), ligne); }));
            }
        }
        ns += t.nsecsElapsed();
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    const double parIteration = double(ns) / 1e9 / double(state.iterations());
    state.counters["brut_ms"] = brut * 1e3;
    cibles.sansCible("x_brut", parIteration / brut);
}
BENCHMARK(BM_Pointages300)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The store's own path: DatabaseHelper::insertPointage awaited 300 times on the store's file.
void BM_InsertPointageStore300(benchmark::State &state)
{
    auto &helper = DatabaseHelper::instance();
    Database *db = test::await(helper.database());
    const QString journal = db->run([](SqlConnection &c) {
                                  return c.scalar(QStringLiteral("PRAGMA journal_mode")).toString();
                              }).wait();
    bench::Cibles cibles(state, journal.toStdString());
    const double brut = medianeBrutPointages(journal.toUpper() == QLatin1String("WAL") ? "WAL" : "DELETE", false);
    int tour = 0;
    qint64 ns = 0;
    for (auto _ : state) {
        std::vector<Pointage> pointages;
        for (int n = 0; n < kPointages; ++n) {
            const Pointage p = pointage(n);
            pointages.emplace_back(QStringLiteral("%1-%2").arg(p.id()).arg(tour), p.travailleurId(), p.type(),
                                   p.horodatage(), Pointage::Options{.updatedAt = p.updatedAt()});
        }
        ++tour;
        QElapsedTimer t;
        t.start();
        for (const Pointage &p : pointages)
            test::await(helper.insertPointage(p));
        ns += t.nsecsElapsed();
    }
    const double parIteration = double(ns) / 1e9 / double(state.iterations());
    state.counters["brut_ms"] = brut * 1e3;
    cibles.sansCible("x_brut", parIteration / brut);
}
BENCHMARK(BM_InsertPointageStore300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
    // The store's own file, under the scratch folder.
    QDir::setCurrent(scratch().path());
    test::await(DatabaseHelper::instance().database());
    return bench::lancer(argc, argv);
}
