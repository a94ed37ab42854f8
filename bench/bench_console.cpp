// The superadmin's database console on 500,000 clockings. A free read of every clocking into
// the console's table model, against a bare QSqlQuery loop building the same positional rows
// on a connection of its own, in the same run (time and heap held by the rows); a scroll step
// of the table view over 500,000 rows against the same step over 500; the first paint of a
// table opened on its first 500 rows. The file is built once under the temporary folder
// (tavelin-bench-console/) and reused by later runs.
#include "database/console_lignes.h"
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "screens/settings/console_table_view.h"
#include "services/auth_service.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QUuid>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

constexpr int kTravailleurs = 500;
constexpr int kLignes = 500000;
const QString kLecture = QStringLiteral("SELECT * FROM pointages LIMIT 500000");
QString g_fichier;

void remplir(Database &db)
{
    bench::remplirUneFois(
        db,
        [](SqlConnection &c) {
            c.execute(QStringLiteral("INSERT INTO groupes_fonction (id, nom, couleur, ordre, supprime, "
                                     "masque, updated_at) VALUES ('g0', 'Abattoir', 'FF2196F3', 10, 0, 0, '')"));
            for (int w = 0; w < kTravailleurs; ++w)
                c.execute(QStringLiteral("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id) "
                                         "VALUES (?, ?, ?, 'g0')"),
                          {bench::idTravailleur(w), QStringLiteral("Nom%1").arg(w),
                           QStringLiteral("Prénom%1").arg(w)});
            return bench::insererPointages(c, QDate(2025, 1, 1), QDate(2025, 12, 31), kTravailleurs,
                                           bench::Rythme::quatreEnSemaine);
        },
        kLignes);
}

// Bytes in use on the heap (small blocks and mapped ones).
double tasOctets()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

// The floor: the same rows read by the Qt driver on a connection of its own, kept by position.
struct Plancher
{
    Plancher()
        : nom(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
        db.setDatabaseName(g_fichier);
        db.open();
    }
    ~Plancher() { QSqlDatabase::removeDatabase(nom); }

    QList<QVariantList> lire() const
    {
        QSqlQuery q(QSqlDatabase::database(nom));
        q.setForwardOnly(true);
        q.exec(kLecture);
        const int n = q.record().count();
        QList<QVariantList> lignes;
        while (q.next()) {
            QVariantList ligne;
            ligne.reserve(n);
            for (int i = 0; i < n; ++i)
                ligne.append(q.value(i));
            lignes.append(std::move(ligne));
        }
        return lignes;
    }

    QString nom;
};

void BM_LectureLibre(benchmark::State &state)
{
    const Plancher plancher;
    double console = 0, brut = 0, tasConsole = 0, tasBrut = 0;
    qsizetype lues = 0;
    for (auto _ : state) {
        malloc_trim(0);
        double avant = tasOctets();
        QElapsedTimer t;
        t.start();
        double ceTour = 0;
        {
            console::Resultat r =
                test::await(DatabaseHelper::instance().consoleExecuter(kLecture, kLignes));
            ConsoleTableModel modele(r.colonnes, std::move(r.lignes), true);
            ceTour = double(t.nsecsElapsed()) / 1e9;
            console += ceTour;
            tasConsole += tasOctets() - avant;
            lues = modele.rowCount();
        }
        malloc_trim(0);
        avant = tasOctets();
        t.restart();
        {
            const QList<QVariantList> lignes = plancher.lire();
            brut += double(t.nsecsElapsed()) / 1e9;
            tasBrut += tasOctets() - avant;
            benchmark::DoNotOptimize(lignes.size());
        }
        state.SetIterationTime(ceTour);
    }
    const double n = double(state.iterations());
    state.counters["rows"] = double(lues);
    state.counters["console_ms"] = console * 1000.0 / n;
    state.counters["qsqlquery_ms"] = brut * 1000.0 / n;
    bench::Cibles cibles(state);
    cibles.sansCible("ratio_time", console / brut);
    state.counters["model_MiB"] = tasConsole / n / 1048576.0;
    state.counters["rows_MiB"] = tasBrut / n / 1048576.0;
    cibles.sansCible("ratio_memory", tasConsole / tasBrut);
}
BENCHMARK(BM_LectureLibre)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// One page down, painted, in a view of `lignes` rows; averaged over 50 steps.
double pasDeDefilement(const QList<QVariantList> &lignes, const QStringList &colonnes)
{
    TableView vue(colonnes, lignes, true, {});
    vue.resize(1280, 800);
    vue.show();
    QImage image(vue.vue()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    vue.vue()->viewport()->render(&image);
    QScrollBar *barre = vue.vue()->verticalScrollBar();
    QElapsedTimer t;
    t.start();
    constexpr int pas = 50;
    for (int i = 0; i < pas; ++i) {
        barre->setValue(barre->value() + barre->pageStep());
        vue.vue()->viewport()->render(&image);
    }
    return double(t.nsecsElapsed()) / 1e6 / pas;
}

void BM_Defilement(benchmark::State &state)
{
    console::Resultat r = test::await(DatabaseHelper::instance().consoleExecuter(kLecture, kLignes));
    const QList<QVariantList> petites = r.lignes.mid(0, 500);
    double grand = 0, petit = 0;
    for (auto _ : state) {
        const double ceTour = pasDeDefilement(r.lignes, r.colonnes);
        grand += ceTour;
        petit += pasDeDefilement(petites, r.colonnes);
        state.SetIterationTime(ceTour / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["step_500000_ms"] = grand / n;
    state.counters["step_500_ms"] = petit / n;
    bench::Cibles(state).sansCible("ratio", grand / petit);
}
BENCHMARK(BM_Defilement)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// A table opened on its first 500 rows: the read, the view built and its first paint.
void BM_PremierAffichage(benchmark::State &state)
{
    double lecture = 0, affichage = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const console::Table table =
            test::await(DatabaseHelper::instance().consoleOuvrirTable(QStringLiteral("pointages")));
        const double lu = double(t.nsecsElapsed()) / 1e6;
        lecture += lu;
        t.restart();
        TableView vue(table.colonnes, table.lignes, false, {.onEdit = [](int) {}, .onDelete = [](int) {}});
        vue.resize(1280, 800);
        vue.show();
        QImage image(vue.size(), QImage::Format_ARGB32_Premultiplied);
        vue.render(&image);
        const double peint = double(t.nsecsElapsed()) / 1e6;
        affichage += peint;
        state.SetIterationTime((lu + peint) / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = lecture / n;
    state.counters["first_paint_ms"] = affichage / n;
}
BENCHMARK(BM_PremierAffichage)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    Database *db = bench::ouvrirDans(QStringLiteral("tavelin-bench-console"));
    g_fichier = db->filePath();
    remplir(*db);
    AuthService::instance().setUtilisateurCourant(
        UtilisateurApp(AuthService::idSuperAdmin, QStringLiteral("superadmin"), QString(), {.estAdmin = true}));

    return bench::lancer(argc, argv);
}
