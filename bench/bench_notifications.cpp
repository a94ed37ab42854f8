// The absence-notice inbox over 10,000 notices: its load (each tab's first page, newest first,
// their sends, the unread count and the recipients setting) timed against the raw SQLite reads
// of the same pages in the same run, and its search. The file is built once under the
// temporary folder (tavelin-bench-notifications-uuid/) and reused by later runs.
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "planchers_boites.h"
#include "screens/leave/notifications_page.h"
#include "sqlite_brut.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <chrono>

namespace {

constexpr int kNotifications = 10000;

void remplir(Database &db)
{
    const qlonglong deja = db.run([](SqlConnection &c) {
                                  return c.scalar(QStringLiteral("SELECT COUNT(*) FROM notifications_email")).toLongLong();
                              }).wait();
    if (deja >= kNotifications)
        return;
    db.transaction([](SqlConnection &c) {
          for (int i = 0; i < kNotifications; ++i) {
              const QDate jour = QDate(2024, 1, 1).addDays(i % 700);
              const QString stamp = QStringLiteral("2024-01-01T06:%1:%2.000Z")
                                        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                        .arg(i % 60, 2, 10, QLatin1Char('0'));
              c.execute(QStringLiteral("INSERT INTO notifications_email (id, travailleur_nom, date_absence, "
                                       "destinataires, envoye, lu, date_creation, updated_at) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                        {QStringLiteral("n%1").arg(i), QStringLiteral("Prénom%1 Nom%2").arg(i % 97).arg(i % 500),
                         jour.toString(QStringLiteral("dd/MM/yyyy")), QStringLiteral("rh@tavelin.test;chef@tavelin.test"),
                         qlonglong(i % 3 == 0), qlonglong(i % 2), stamp, stamp});
          }
      }).wait();
}

void BM_ChargementBoite(benchmark::State &state)
{
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    NotificationsPageState etat;
    using horloge = std::chrono::steady_clock;
    double totalBrut = 0;
    double totalChargement = 0;
    qint64 lignesBrutes = 0;
    for (auto _ : state) {
        const auto t0 = horloge::now();
        // What the inbox reads: each tab's first page, their sends, the count, the recipients.
        lignesBrutes = bench::plancherBoiteNotifications(brut);
        const auto t1 = horloge::now();
        test::await(etat.charger());
        const auto t2 = horloge::now();
        totalBrut += std::chrono::duration<double>(t1 - t0).count();
        totalChargement += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    if (etat.nonLues().size() + etat.lues().size() != lignesBrutes)
        state.SkipWithError("the load and the raw read differ");
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    bench::Cibles(state).sansCible("ratio", totalChargement / totalBrut);
    state.counters["rows"] = double(lignesBrutes);
}
BENCHMARK(BM_ChargementBoite)->Unit(benchmark::kMillisecond)->UseManualTime();

// The search on the loaded lists, as each keystroke runs it.
void BM_Recherche(benchmark::State &state)
{
    NotificationsPageState etat;
    test::await(etat.charger());
    etat.setRecherche(QStringLiteral("03/2024"));
    qsizetype trouvees = 0;
    for (auto _ : state) {
        trouvees = etat.nonLuesFiltrees().size() + etat.luesFiltrees().size();
        benchmark::DoNotOptimize(trouvees);
    }
    state.counters["found"] = double(trouvees);
}
BENCHMARK(BM_Recherche)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    Database *db = bench::ouvrirDans(QStringLiteral("tavelin-bench-notifications"));
    remplir(*db);

    return bench::lancer(argc, argv);
}
