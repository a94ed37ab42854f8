// The synchronisation at a plant's scale: a snapshot of 500 workers with 50,000 and with
// 500,000 clockings pulled into a fresh store and into a store that already holds it, and
// the push of 50,000 unsynced clockings. Each merge is printed as a ratio to a raw SQLite
// insert of the same clockings in one transaction, measured in the same run; the longest
// stall of the calling (UI) thread is read off a 5 ms heartbeat timer; peak memory is the
// process's resident high-water mark over the case. Each case runs in a process of its own
// (bench::lancer) and its floor after it, so that its memory starts from nothing else's. The
// ids are version 4 UUIDs and the clocking times vary (donnees_bench.h), as in a plant.
//
// The reference sync server runs on a thread of its own, so that its work is not counted as
// the client's stall.
#include "donnees_bench.h"
#include "memoire_bench.h"
#include "platform/memoire.h"
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "platform/connectivity.h"
#include "screens/shell/login_page.h"
#include "services/sync_service.h"
#include "support/await.h"
#include "support/environnement_test.h"
#include "support/serveur_capricieux.h"
#include "support/sync_server.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int kTravailleurs = 500;

using bench::idTravailleur;

// The snapshot's one group.
const QString kGroupe = bench::idGroupe(0);

// The clockings of the snapshot: 4 a day per worker from 2 January 2023 on.
struct Pointages
{
    QList<QStringList> lignes; // id, worker, kind, time, stamp
};

Pointages pointages(int nombre)
{
    static const char *types[] = {"arrivee", "debut_pause", "fin_pause", "fin_journee"};
    Pointages p;
    p.lignes.reserve(nombre);
    const QDate premier(2023, 1, 2);
    for (int n = 0; n < nombre; ++n) {
        const int jour = n / (kTravailleurs * 4);
        const int w = (n / 4) % kTravailleurs;
        const int k = n % 4;
        const QDate d = premier.addDays(jour);
        const QString date = d.toString(QStringLiteral("yyyy-MM-dd"));
        p.lignes.append({bench::idPointage(n), idTravailleur(w), QString::fromLatin1(types[k]),
                         date + QString::fromLatin1(bench::heurePointage(d.toJulianDay(), w, k)),
                         date + QStringLiteral("T18:00:00.000Z")});
    }
    return p;
}

QByteArray corpsSnapshot(const Pointages &p)
{
    QJsonArray travailleurs;
    for (int w = 0; w < kTravailleurs; ++w)
        travailleurs.append(QJsonObject{{"id", idTravailleur(w)}, {"nom", QStringLiteral("Nom%1").arg(w)},
                                        {"prenom", "Jean"}, {"groupeFonctionId", kGroupe}, {"heuresHebdo", 38.0},
                                        {"contratSigne", true}, {"supprime", false}, {"archive", false},
                                        {"updatedAt", "2025-01-01T00:00:00.000Z"}});
    QJsonArray liste;
    for (const QStringList &l : p.lignes)
        liste.append(QJsonObject{{"id", l.at(0)}, {"travailleur_id", l.at(1)}, {"type", l.at(2)},
                                 {"horodatage", l.at(3)}, {"supprime", false}, {"updatedAt", l.at(4)}});
    const QJsonObject snapshot{
        {"groupes", QJsonArray{QJsonObject{{"id", kGroupe}, {"nom", "Abattage"}, {"couleur", "FF2196F3"},
                                           {"supprime", false}, {"updatedAt", "2025-01-01T00:00:00.000Z"}}}},
        {"travailleurs", travailleurs},
        {"pointages", liste},
    };
    return QJsonDocument(snapshot).toJson(QJsonDocument::Compact);
}

// The store's own table and indexes of clockings, as SQL.
QStringList schemaPointages()
{
    Database *base = test::await(DatabaseHelper::instance().database());
    QStringList sql;
    for (const QVariantMap &r : test::await(base->rawQuery(QStringLiteral(
             "SELECT sql FROM sqlite_master WHERE tbl_name = 'pointages' AND sql IS NOT NULL ORDER BY type DESC"))))
        sql << r.value(QStringLiteral("sql")).toString();
    return sql;
}

// The floor: the same clockings inserted with SQLite's own API into the store's table of
// clockings (same key and indexes, same journal mode and sync), in one transaction, in a
// fresh file.
double planchersInsertionMs(const Pointages &p, const QString &dossier)
{
    const QByteArray chemin = QFile::encodeName(dossier + QStringLiteral("/plancher.db"));
    QFile::remove(QString::fromLocal8Bit(chemin));
    sqlite3 *db = nullptr;
    sqlite3_open(chemin.constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    for (const QString &sql : schemaPointages())
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO pointages (id, travailleur_id, type, horodatage, updated_at, synced, supprime) "
                       "VALUES (?, ?, ?, ?, ?, 1, 0)",
                       -1, &st, nullptr);
    for (const QStringList &l : p.lignes) {
        for (int i = 0; i < 5; ++i) {
            const QByteArray v = l.at(i).toUtf8();
            sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
}

void remettrePic()
{
    bench::remettreHauteMarque();
}

double residentMiB()
{
    return std::max(0L, bench::statusKo("VmRSS:")) / 1024.0;
}

double picMiB()
{
    return std::max(0L, bench::statusKo("VmHWM:")) / 1024.0;
}

// The longest gap between two ticks of a 5 ms timer of the calling thread while it lives.
class Battement
{
public:
    Battement()
    {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_pire = std::max(m_pire, m_depuis.restart());
        });
        m_depuis.start();
        m_timer.start();
    }
    double pireMs()
    {
        m_pire = std::max(m_pire, m_depuis.elapsed());
        return double(m_pire);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_depuis;
    qint64 m_pire = 0;
};

// The reference server, made, run and dropped on a thread of its own.
class ServeurAPart
{
public:
    ServeurAPart()
    {
        m_thread.start();
        m_contexte.moveToThread(&m_thread);
        sur([](test::SyncTestServer &) {});
    }
    ~ServeurAPart()
    {
        QMetaObject::invokeMethod(&m_contexte, [this] { m_serveur.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    // Runs f on the server's thread, the server made there on first use.
    template<typename F>
    void sur(F f)
    {
        QMetaObject::invokeMethod(
            &m_contexte,
            [this, f] {
                if (!m_serveur) {
                    m_serveur = std::make_unique<test::SyncTestServer>();
                    m_serveur->setToken(QString());
                    m_serveur->start();
                }
                f(*m_serveur);
            },
            Qt::BlockingQueuedConnection);
    }
    QString apiBaseUrl() const { return m_serveur->apiBaseUrl(); }

private:
    QThread m_thread;
    QObject m_contexte;
    std::unique_ptr<test::SyncTestServer> m_serveur;
};

// A fresh store in a folder of its own, made the working directory.
class Magasin
{
public:
    Magasin()
    {
        QDir::setCurrent(m_dossier.path());
        DatabaseHelper::resetForTesting();
        test::await(DatabaseHelper::instance().database());
    }
    ~Magasin()
    {
        DatabaseHelper::resetForTesting();
        QDir::setCurrent(QDir::tempPath());
    }
    QString path() const { return m_dossier.path(); }

private:
    QTemporaryDir m_dossier;
};

void pull(benchmark::State &state, int nombre, bool dejaLa)
{
    const Pointages p = pointages(nombre);
    const QByteArray corps = corpsSnapshot(p);
    auto serveur = std::make_unique<ServeurAPart>();
    serveur->sur([corps](test::SyncTestServer &s) { s.script("/api/sync/pull", test::Reply::answer(200, corps)); });
    SyncService::apiBaseUrl = serveur->apiBaseUrl();
    SyncService::apiToken.clear();

    for (auto _ : state) {
        Magasin magasin;
        if (dejaLa)
            test::await(SyncService().pull());
        remettrePic();
        const double base = residentMiB();
        Battement battement;
        QElapsedTimer t;
        t.start();
        const QVariantMap r = test::await(SyncService().pull()).toMap();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const double pic = picMiB();
        const double stall = battement.pireMs();
        const double plancher = planchersInsertionMs(p, magasin.path());
        state.SetIterationTime(ms / 1000.0);
        if (r.contains(QStringLiteral("error")))
            state.SkipWithError(qPrintable(r.value(QStringLiteral("error")).toString()));
        const int attendus = dejaLa ? 0 : nombre;
        if (r.value(QStringLiteral("pointagesInserted")).toInt() != attendus)
            state.SkipWithError("wrong number of clockings merged");
        bench::Cibles cibles(state);
        cibles.sansCible("ratio_vs_raw_insert", ms / plancher);
        state.counters["raw_insert_ms"] = plancher;
        cibles.auPlus("ui_stall_max_ms", stall, 50);
        state.counters["peak_MiB"] = pic;
        cibles.auPlus("peak_increase_MiB", pic - base, 300);
        state.counters["body_MiB"] = double(corps.size()) / (1024.0 * 1024.0);
    }
    SyncService::apiBaseUrl.reset();
}

void BM_PullFrais50k(benchmark::State &state) { pull(state, 50000, false); }
void BM_PullDejaLa50k(benchmark::State &state) { pull(state, 50000, true); }
void BM_PullFrais500k(benchmark::State &state) { pull(state, 500000, false); }
void BM_PullDejaLa500k(benchmark::State &state) { pull(state, 500000, true); }
BENCHMARK(BM_PullFrais50k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PullDejaLa50k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PullFrais500k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PullDejaLa500k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The push of 50,000 unsynced clockings: read, document built, sent, marked synced. The
// floor is the raw insert of the same rows (what the store wrote when they were recorded).
void BM_Push50k(benchmark::State &state)
{
    const Pointages p = pointages(50000);
    auto serveur = std::make_unique<ServeurAPart>();
    serveur->sur([](test::SyncTestServer &s) {
        s.script("/api/sync/push", test::Reply::answer(200, QJsonObject{{"status", "ok"}}));
    });
    SyncService::apiBaseUrl = serveur->apiBaseUrl();
    SyncService::apiToken.clear();
    for (auto _ : state) {
        Magasin magasin;
        Database *base = test::await(DatabaseHelper::instance().database());
        base->transaction([p](SqlConnection &c) {
                for (int w = 0; w < kTravailleurs; ++w)
                    c.execute(QStringLiteral("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id) "
                                             "VALUES (?, 'Nom', 'Jean', '00000000-0000-0000-0000-000000000000')"),
                              {idTravailleur(w)});
                for (const QStringList &l : p.lignes)
                    c.execute(QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, "
                                             "supprime, updated_at) VALUES (?, ?, ?, ?, 0, 0, ?)"),
                              {l.at(0), l.at(1), l.at(2), l.at(3), l.at(4)});
            }).wait();
        remettrePic();
        const double residentAvant = residentMiB();
        Battement battement;
        QElapsedTimer t;
        t.start();
        const auto r = test::await(SyncService().synchroniser());
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const double pic = picMiB();
        const double stall = battement.pireMs();
        const double plancher = planchersInsertionMs(p, magasin.path());
        state.SetIterationTime(ms / 1000.0);
        if (!r || r.envoyesDe(MembreSync::Pointages) != 50000)
            state.SkipWithError("the push did not carry the 50,000 clockings");
        bench::Cibles cibles(state);
        cibles.sansCible("ratio_vs_raw_insert", ms / plancher);
        state.counters["raw_insert_ms"] = plancher;
        cibles.auPlus("ui_stall_max_ms", stall, 50);
        state.counters["peak_MiB"] = pic;
        cibles.auPlus("peak_increase_MiB", pic - residentAvant, 300);
    }
    SyncService::apiBaseUrl.reset();
}
BENCHMARK(BM_Push50k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);


// ---- The full replace at a plant's one and five years ----
//
// The snapshot (500 workers, 4 clockings a day each, 260 working days a year) is written to a
// file and served from disk by a server on a thread of its own, so that neither the
// benchmark's copy nor the server's holds it in memory; the floor inserts the same rows,
// generated one by one, after the replace. Peak memory is the increase of the process's
// resident high-water mark over the replace.

struct Genere
{
    QString id, travailleur, type, horodatage, stamp;
};

Genere pointageGenere(qint64 n)
{
    static const char *types[] = {"arrivee", "debut_pause", "fin_pause", "fin_journee"};
    const qint64 jour = n / (kTravailleurs * 4);
    const QDate d = QDate(2021, 1, 4).addDays(jour + (jour / 5) * 2);
    const QString date = d.toString(QStringLiteral("yyyy-MM-dd"));
    const int k = int(n % 4);
    const int w = int((n / 4) % kTravailleurs);
    return {bench::idPointage(n), idTravailleur(w), QString::fromLatin1(types[k]),
            date + QString::fromLatin1(bench::heurePointage(d.toJulianDay(), w, k)), date + QStringLiteral("T18:00:00.000Z")};
}

qint64 ecrireSnapshotFichier(const QString &chemin, qint64 nombre)
{
    QFile f(chemin);
    f.open(QIODevice::WriteOnly);
    f.write(R"({"groupes":[{"id":")" + kGroupe.toUtf8() + R"(","nom":"Abattage","couleur":"FF2196F3","supprime":false,)"
            R"("updatedAt":"2025-01-01T00:00:00.000Z"}],"travailleurs":[)");
    for (int w = 0; w < kTravailleurs; ++w) {
        if (w)
            f.write(",");
        f.write(R"({"id":")" + idTravailleur(w).toUtf8() + R"(","nom":"Nom)" + QByteArray::number(w)
                + R"(","prenom":"Jean","groupeFonctionId":")" + kGroupe.toUtf8()
                + R"(","heuresHebdo":38.0,"contratSigne":true,)"
                  R"("supprime":false,"archive":false,"updatedAt":"2025-01-01T00:00:00.000Z"})");
    }
    f.write(R"(],"pointages":[)");
    QByteArray bloc;
    for (qint64 n = 0; n < nombre; ++n) {
        const Genere g = pointageGenere(n);
        if (n)
            bloc += ',';
        bloc += R"({"id":")" + g.id.toUtf8() + R"(","travailleur_id":")" + g.travailleur.toUtf8() + R"(","type":")"
                + g.type.toUtf8() + R"(","horodatage":")" + g.horodatage.toUtf8()
                + R"(","supprime":false,"updatedAt":")" + g.stamp.toUtf8() + R"("})";
        if (bloc.size() > (1 << 20)) {
            f.write(bloc);
            bloc.clear();
        }
    }
    f.write(bloc + "]}");
    return f.size();
}

// The floor of the full replace: the work the store does for the clockings, through SQLite's
// API, on the store's table (same key and indexes, WAL, synchronous = FULL), in one
// transaction: the secondary indexes dropped, the store's own statement for a pulled clocking
// bound for each row, the indexes built again from their definitions. The rows are made
// beforehand, a block at a time outside the timing, so that only SQLite's work is counted.
double plancherGenereMs(qint64 nombre, const QString &dossier)
{
    const QByteArray chemin = QFile::encodeName(dossier + QStringLiteral("/plancher.db"));
    QFile::remove(QString::fromLocal8Bit(chemin));
    sqlite3 *db = nullptr;
    sqlite3_open(chemin.constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    for (const QString &sql : schemaPointages())
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    qint64 ns = 0;
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    QList<QByteArray> index;
    {
        sqlite3_stmt *liste = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'pointages' "
                               "AND sql IS NOT NULL", -1, &liste, nullptr);
        while (sqlite3_step(liste) == SQLITE_ROW)
            index << reinterpret_cast<const char *>(sqlite3_column_text(liste, 0))
                  << reinterpret_cast<const char *>(sqlite3_column_text(liste, 1));
        sqlite3_finalize(liste);
    }
    for (qsizetype i = 0; i < index.size(); i += 2)
        sqlite3_exec(db, ("DROP INDEX \"" + index.at(i) + '"').constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO pointages (id, travailleur_id, type, horodatage, supprime, updated_at, synced) "
                       "VALUES (?, ?, ?, ?, ?, ?, 1) ON CONFLICT(id) DO NOTHING",
                       -1, &st, nullptr);
    ns += t.nsecsElapsed();
    constexpr qint64 kBloc = 50000;
    std::vector<std::array<QByteArray, 5>> bloc;
    bloc.reserve(kBloc);
    for (qint64 debut = 0; debut < nombre; debut += kBloc) {
        bloc.clear();
        for (qint64 n = debut; n < std::min(nombre, debut + kBloc); ++n) {
            const Genere g = pointageGenere(n);
            bloc.push_back({g.id.toUtf8(), g.travailleur.toUtf8(), g.type.toUtf8(), g.horodatage.toUtf8(), g.stamp.toUtf8()});
        }
        t.restart();
        for (const auto &l : bloc) {
            for (int i = 0; i < 4; ++i)
                sqlite3_bind_text(st, i + 1, l[i].constData(), int(l[i].size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 5, 0);
            sqlite3_bind_text(st, 6, l[4].constData(), int(l[4].size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        ns += t.nsecsElapsed();
    }
    t.restart();
    sqlite3_finalize(st);
    for (qsizetype i = 1; i < index.size(); i += 2)
        sqlite3_exec(db, index.at(i).constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    ns += t.nsecsElapsed();
    std::fprintf(stderr, "floor: %lld secondary indexes dropped and built again\n", qlonglong(index.size() / 2));
    sqlite3_close(db);
    QFile::remove(QString::fromLocal8Bit(chemin));
    return double(ns) / 1e6;
}

// The misbehaving test server, made, run and dropped on a thread of its own.
class CapricieuxAPart
{
public:
    CapricieuxAPart()
    {
        m_thread.start();
        m_contexte.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_contexte,
            [this] {
                m_serveur = std::make_unique<test::ServeurCapricieux>();
                m_serveur->start();
                m_serveur->repondre(QStringLiteral("/api/health"), 200, R"({"status":"ok"})");
                m_serveur->repondre(QStringLiteral("/api/sync/push"), 200, R"({"status":"ok"})");
            },
            Qt::BlockingQueuedConnection);
    }
    ~CapricieuxAPart()
    {
        QMetaObject::invokeMethod(&m_contexte, [this] { m_serveur.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    template<typename F>
    void sur(F f)
    {
        QMetaObject::invokeMethod(&m_contexte, [this, f] { f(*m_serveur); }, Qt::BlockingQueuedConnection);
    }
    QString apiBaseUrl() { return m_serveur->rootUrl() + QStringLiteral("/api"); }

private:
    QThread m_thread;
    QObject m_contexte;
    std::unique_ptr<test::ServeurCapricieux> m_serveur;
};

// The snapshot's file served as the pull's answer.
void servir(CapricieuxAPart &serveur, const QString &corps)
{
    serveur.sur([corps](test::ServeurCapricieux &s) { s.fichier(QStringLiteral("/api/sync/pull"), corps); });
    SyncService::apiBaseUrl = serveur.apiBaseUrl();
    SyncService::apiToken.clear();
}

void remplacement(benchmark::State &state, qint64 nombre)
{
    QTemporaryDir dossierCorps;
    const QString corps = dossierCorps.filePath(QStringLiteral("instantane.json"));
    const qint64 taille = ecrireSnapshotFichier(corps, nombre);
    CapricieuxAPart serveur;
    servir(serveur, corps);
    for (auto _ : state) {
        Magasin magasin;
        remettrePic();
        const double base = residentMiB();
        Battement battement;
        QElapsedTimer t;
        t.start();
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const double pic = picMiB();
        const double stall = battement.pireMs();
        const double plancher = plancherGenereMs(nombre, magasin.path());
        state.SetIterationTime(ms / 1000.0);
        if (r.contains(QStringLiteral("error")))
            state.SkipWithError(qPrintable(r.value(QStringLiteral("error")).toString()));
        else if (r.value(QStringLiteral("pull")).toMap().value(QStringLiteral("pointagesInserted")).toLongLong() != nombre)
            state.SkipWithError("wrong number of clockings replaced");
        bench::Cibles cibles(state);
        cibles.auPlus("ratio_vs_raw_insert", ms / plancher, 1.5);
        state.counters["raw_insert_ms"] = plancher;
        cibles.auPlus("ui_stall_max_ms", stall, 50);
        cibles.auPlus("peak_increase_MiB", pic - base, 300);
        state.counters["body_MiB"] = double(taille) / (1024.0 * 1024.0);
    }
    SyncService::apiBaseUrl.reset();
}

constexpr qint64 kUnAn = qint64(kTravailleurs) * 4 * 260;
void BM_RemplacementUnAn(benchmark::State &state) { remplacement(state, kUnAn); }
void BM_RemplacementCinqAns(benchmark::State &state) { remplacement(state, 5 * kUnAn); }
BENCHMARK(BM_RemplacementUnAn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemplacementCinqAns)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- A store that already holds the snapshot ----
//
// The store is filled by a first full replace of the same file (not timed); then, timed, the
// full replace of the same data, the pull of the same data, or the pull of the same snapshot
// with 1 % of its clockings stamped later. The floor is what the work cannot go below:
// RapidJSON reading the same file with the same flags and building nothing, plus SQLite's API
// reading the local ids and stamps of the synchronised tables; for the full replace, which
// compares each clocking on all its columns, the clockings' columns read and compared with
// the file's.

// The snapshot with every hundredth clocking stamped a day later (`plusRecents`).
qint64 ecrireSnapshotFichierPlusRecents(const QString &chemin, qint64 nombre)
{
    const qint64 taille = ecrireSnapshotFichier(chemin, nombre);
    QFile f(chemin);
    if (!f.open(QIODevice::ReadWrite))
        return taille;
    // Stamps end in "T18:00:00.000Z": the same length as "T19:00:00.000Z", so the file is
    // rewritten in place, one clocking in a hundred.
    QByteArray tout = f.readAll();
    qint64 vus = 0;
    const QByteArray motif = R"(T18:00:00.000Z"})";
    for (qsizetype i = tout.indexOf(motif); i >= 0; i = tout.indexOf(motif, i + motif.size()))
        if (vus++ % 100 == 0)
            tout[i + 2] = '9';
    f.seek(0);
    f.write(tout);
    return taille;
}

// RapidJSON's events, building nothing. With `local` (the store's clockings in the file's
// order, the columns of kColonnes), each clocking's fields are compared with that row's as
// they come.
struct LecteurNul : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LecteurNul>
{
    static constexpr std::array<std::string_view, 6> kColonnes = {"id", "travailleur_id", "type", "horodatage",
                                                                  "supprime", "updatedAt"};
    sqlite3_stmt *local = nullptr;
    int profondeur = 0;
    bool dansPointages = false;
    int colonne = -1;
    qint64 differences = 0;

    bool Default() { return true; }
    bool RawNumber(const char *, rapidjson::SizeType, bool) { return true; }
    bool StartObject()
    {
        if (local && dansPointages && profondeur == 2 && sqlite3_step(local) != SQLITE_ROW)
            ++differences;
        ++profondeur;
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return --profondeur >= 0; }
    bool StartArray() { return ++profondeur > 0; }
    bool EndArray(rapidjson::SizeType)
    {
        if (--profondeur == 1)
            dansPointages = false;
        return true;
    }
    bool Key(const char *t, rapidjson::SizeType n, bool)
    {
        const std::string_view cle(t, n);
        if (profondeur == 1)
            dansPointages = cle == "pointages";
        else if (dansPointages && profondeur == 3)
            colonne = int(std::find(kColonnes.begin(), kColonnes.end(), cle) - kColonnes.begin());
        return true;
    }
    bool dansUnPointage() const { return local && dansPointages && profondeur == 3 && colonne < int(kColonnes.size()); }
    bool String(const char *t, rapidjson::SizeType n, bool)
    {
        if (dansUnPointage())
            differences += std::string_view(t, n)
                           != std::string_view(reinterpret_cast<const char *>(sqlite3_column_text(local, colonne)),
                                               std::size_t(sqlite3_column_bytes(local, colonne)));
        return true;
    }
    bool Bool(bool b)
    {
        if (dansUnPointage())
            differences += sqlite3_column_int64(local, colonne) != (b ? 1 : 0);
        return true;
    }
};

// The floor of a merge into a store that holds the snapshot: the file read once, and the ids
// and stamps of the synchronised tables read; with `contenus` (the full replace, which compares
// every column of a clocking), the clockings' other columns read too and compared with the
// file's as it is read.
double plancherLectureMs(const QString &corps, const QString &base, bool contenus)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(base).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 octets = 0;
    {
        sqlite3_stmt *local = nullptr;
        if (contenus)
            sqlite3_prepare_v2(db, "SELECT id, travailleur_id, type, horodatage, supprime, updated_at FROM pointages",
                               -1, &local, nullptr);
        std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(QFile::encodeName(corps).constData(), "rb"), &std::fclose);
        std::vector<char> tampon(64 * 1024);
        rapidjson::FileReadStream flux(f.get(), tampon.data(), tampon.size());
        LecteurNul lecteur;
        lecteur.local = local;
        rapidjson::Reader reader;
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(flux, lecteur);
        sqlite3_finalize(local);
        octets += lecteur.differences;
        if (lecteur.differences != 0)
            std::fprintf(stderr, "floor: %lld clockings differ from the store\n", qlonglong(lecteur.differences));
    }
    for (const char *table : {"groupes_fonction", "travailleurs", "pointages", "bovins_journalier", "jours_feries",
                              "notifications_email", "notifications_visa", "absences", "parametres", "utilisateurs_app"}) {
        if (contenus && std::string_view(table) == "pointages")
            continue;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, (std::string("SELECT id, updated_at FROM ") + table).c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            octets += sqlite3_column_bytes(st, 0) + sqlite3_column_bytes(st, 1);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    benchmark::DoNotOptimize(octets);
    return double(t.nsecsElapsed()) / 1e6;
}

enum class Second { remplacement, pull, pullPlusRecents };

void dejaLa(benchmark::State &state, qint64 nombre, Second second)
{
    QTemporaryDir dossierCorps;
    const QString corps = dossierCorps.filePath(QStringLiteral("instantane.json"));
    const qint64 taille = ecrireSnapshotFichier(corps, nombre);
    const QString plusRecents = dossierCorps.filePath(QStringLiteral("plus_recents.json"));
    if (second == Second::pullPlusRecents)
        ecrireSnapshotFichierPlusRecents(plusRecents, nombre);
    CapricieuxAPart serveur;
    for (auto _ : state) {
        servir(serveur, corps);
        Magasin magasin;
        const QVariantMap premier = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        if (premier.contains(QStringLiteral("error"))) {
            state.SkipWithError(qPrintable(premier.value(QStringLiteral("error")).toString()));
            break;
        }
        const QString lu = second == Second::pullPlusRecents ? plusRecents : corps;
        // A merge of what the store holds changes nothing, so it and its floor run as pairs, one
        // right after the other, and each keeps its best: the floor's swings (the page cache,
        // the machine's load) then move the ratio no more than the case's. The pull of a newer
        // snapshot changes the store: one pair.
        const int tours = second == Second::pullPlusRecents ? 1 : 3;
        bench::Paires paires;
        double stall = 0;
        double hausse = 0;
        QString erreur;
        for (int tour = 0; tour < tours && erreur.isEmpty(); ++tour) {
            servir(serveur, lu);
            remettrePic();
            const double base = residentMiB();
            Battement battement;
            QElapsedTimer t;
            t.start();
            QVariantMap pull;
            if (second == Second::remplacement) {
                const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
                erreur = r.value(QStringLiteral("error")).toString();
                pull = r.value(QStringLiteral("pull")).toMap();
            } else {
                pull = test::await(SyncService().pull()).toMap();
                erreur = pull.value(QStringLiteral("error")).toString();
            }
            const double ms = double(t.nsecsElapsed()) / 1e6;
            hausse = std::max(hausse, picMiB() - base);
            stall = std::max(stall, battement.pireMs());
            paires.ajouter(ms, plancherLectureMs(lu, magasin.path() + QStringLiteral("/databases/tavelin.db"),
                                                 second == Second::remplacement));
            const qint64 inseres = pull.value(QStringLiteral("pointagesInserted")).toLongLong();
            const qint64 misAJour = pull.value(QStringLiteral("pointagesUpdated")).toLongLong();
            if (erreur.isEmpty()
                && (second == Second::remplacement ? inseres != nombre
                    : second == Second::pull        ? inseres + misAJour != 0
                                                    : inseres != 0 || misAJour != (nombre + 99) / 100))
                erreur = QStringLiteral("wrong number of clockings merged");
        }
        state.SetIterationTime(paires.casMs() / 1000.0);
        if (!erreur.isEmpty())
            state.SkipWithError(qPrintable(erreur));
        bench::Cibles cibles(state);
        paires.publier(state, cibles, "merge_ms", "read_floor_ms", "ratio_vs_read_floor",
                       second == Second::pullPlusRecents ? 2.0 : 1.5);
        cibles.auPlus("ui_stall_max_ms", stall, 50);
        cibles.auPlus("peak_increase_MiB", hausse, 150);
        state.counters["body_MiB"] = double(taille) / (1024.0 * 1024.0);
    }
    SyncService::apiBaseUrl.reset();
}

void BM_RemplacementDejaLaUnAn(benchmark::State &state) { dejaLa(state, kUnAn, Second::remplacement); }
void BM_PullDejaLaUnAn(benchmark::State &state) { dejaLa(state, kUnAn, Second::pull); }
void BM_PullUnPourCentUnAn(benchmark::State &state) { dejaLa(state, kUnAn, Second::pullPlusRecents); }
void BM_RemplacementDejaLaCinqAns(benchmark::State &state) { dejaLa(state, 5 * kUnAn, Second::remplacement); }
void BM_PullDejaLaCinqAns(benchmark::State &state) { dejaLa(state, 5 * kUnAn, Second::pull); }
void BM_PullUnPourCentCinqAns(benchmark::State &state) { dejaLa(state, 5 * kUnAn, Second::pullPlusRecents); }
BENCHMARK(BM_RemplacementDejaLaUnAn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PullDejaLaUnAn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PullUnPourCentUnAn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemplacementDejaLaCinqAns)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PullDejaLaCinqAns)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PullUnPourCentCinqAns)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The sign-in through its own state, the server answering the data the store already holds:
// from the click to the signal that opens the home (the sign-in, the health test, the push,
// the download and the full replace). Target: ≤ 15 s at five years on a quiet machine.
void connexion(benchmark::State &state, qint64 nombre)
{
    static FakeConnectivityService reseau;
    ConnectivityService::setShared(&reseau);
    QTemporaryDir dossierCorps;
    const QString corps = dossierCorps.filePath(QStringLiteral("instantane.json"));
    const qint64 taille = ecrireSnapshotFichier(corps, nombre);
    CapricieuxAPart serveur;
    for (auto _ : state) {
        servir(serveur, corps);
        Magasin magasin;
        test::enregistrerCompte(QStringLiteral("a1"), QStringLiteral("admin"), QStringLiteral("secret"),
                                {.estAdmin = true});
        const QVariantMap premier = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        if (premier.contains(QStringLiteral("error"))) {
            state.SkipWithError(qPrintable(premier.value(QStringLiteral("error")).toString()));
            break;
        }
        LoginPageState etat;
        etat.setLogin(QStringLiteral("admin"));
        etat.setMotDePasse(QStringLiteral("secret"));
        bool reussie = false;
        QObject::connect(&etat, &LoginPageState::connexionReussie, [&reussie](bool) { reussie = true; });
        remettrePic();
        const double base = residentMiB();
        Battement battement;
        QElapsedTimer t;
        t.start();
        test::await(etat.connecter());
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const double pic = picMiB();
        const double stall = battement.pireMs();
        state.SetIterationTime(ms / 1000.0);
        if (!reussie)
            state.SkipWithError("not signed in");
        else if (etat.avertissement())
            state.SkipWithError(qPrintable(*etat.avertissement()));
        bench::Cibles cibles(state);
        cibles.auPlus("signin_s", ms / 1000.0, 15);
        cibles.auPlus("ui_stall_max_ms", stall, 50);
        cibles.auPlus("peak_increase_MiB", pic - base, 150);
        state.counters["body_MiB"] = double(taille) / (1024.0 * 1024.0);
    }
    SyncService::apiBaseUrl.reset();
}

void BM_ConnexionDejaLaUnAn(benchmark::State &state) { connexion(state, kUnAn); }
void BM_ConnexionDejaLaCinqAns(benchmark::State &state) { connexion(state, 5 * kUnAn); }
BENCHMARK(BM_ConnexionDejaLaUnAn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnexionDejaLaCinqAns)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// An answer past the cap (a 64 MiB cap, a body without end): refused at the cap, nothing
// changed, the UI thread free. The floor is the same cap's bytes received in memory.
void BM_ReponseTropVolumineuse(benchmark::State &state)
{
    CapricieuxAPart serveur;
    serveur.sur([](test::ServeurCapricieux &s) {
        s.volumineux(QStringLiteral("/api/sync/pull"), qint64(1) << 40, false, R"({"id":"g","nom":"G"},)");
    });
    SyncService::apiBaseUrl = serveur.apiBaseUrl();
    SyncService::apiToken.clear();
    SyncService::tailleMaxReponse = qint64(64) * 1024 * 1024;
    for (auto _ : state) {
        Magasin magasin;
        remettrePic();
        const double base = residentMiB();
        Battement battement;
        QElapsedTimer t;
        t.start();
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        if (!r.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("Réponse du serveur trop volumineuse")))
            state.SkipWithError("the answer past the cap was not refused");
        bench::Cibles cibles(state);
        cibles.auPlus("ui_stall_max_ms", battement.pireMs(), 50);
        cibles.auPlus("peak_increase_MiB", picMiB() - base, 300);
        state.counters["cap_MiB"] = 64;
    }
    SyncService::tailleMaxReponse = SyncService::tailleMaxReponseParDefaut;
    SyncService::apiBaseUrl.reset();
}
BENCHMARK(BM_ReponseTropVolumineuse)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The allocator as the application sets it.
    reglerMemoire();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    return bench::lancer(argc, argv);
}
