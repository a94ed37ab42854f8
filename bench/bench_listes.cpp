// The lists that grow with the data, opened through their real pages, off screen: the document
// reminders (VISA) and the absence notices at 20,000 and 100,000 rows, the absence planning at
// 8,000 absences of 500 workers. Each opening is timed from the page's construction to its
// first complete frame (the load done and the page drawn whole), beside the raw SQLite read of
// the same rows in the same run (`ratio`); then the page's closing, the resident memory it
// added, and one action on one row (marked and marked back) to the repaint. The files are built
// once under the temporary folder (tavelin-bench-listes-<rows>/) and reused by later runs.
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "screens/leave/notifications_page.h"
#include "screens/leave/planning_absences_page.h"
#include "screens/leave/visa_notifications_page.h"
#include "sqlite_brut.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <chrono>
#include <functional>

namespace {

using horloge = std::chrono::steady_clock;

double secondes(horloge::time_point a, horloge::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Resident memory, in MiB.
double residentMio()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> champs = f.readAll().split(' ');
    return champs.value(1).toDouble() * 4096.0 / (1024.0 * 1024.0);
}

void attendre(const std::function<bool()> &fini)
{
    while (!fini())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The store of `lignes` reminders and notices (half of them handled or read), and 8,000
// absences of 500 workers over five years, in the temporary folder's file of that size.
void ouvrirMagasin(int lignes)
{
    DatabaseHelper::resetForTesting();
    Database *db = bench::ouvrirDans(QStringLiteral("tavelin-bench-listes-%1").arg(lignes));
    const qlonglong deja = db->run([](SqlConnection &c) {
                                 return c.scalar(QStringLiteral("SELECT COUNT(*) FROM notifications_visa")).toLongLong();
                             }).wait();
    if (deja >= lignes)
        return;
    db->transaction([lignes](SqlConnection &c) {
          c.execute(QStringLiteral("INSERT INTO groupes_fonction (id, nom, couleur, ordre, supprime, masque, updated_at) "
                                   "VALUES ('g0', 'Abattoir', 'FF2196F3', 10, 0, 0, '')"));
          for (int w = 0; w < 500; ++w)
              c.execute(QStringLiteral("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id) VALUES (?, ?, ?, 'g0')"),
                        {QStringLiteral("t%1").arg(w), QStringLiteral("Nom%1").arg(w), QStringLiteral("Prénom%1").arg(w)});
          c.execute(QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                        "INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, societe, document_type, "
                        "date_echeance, periode_rappel, date_rappel, envoye, lu, date_creation) "
                        "SELECT 'v' || i, 't' || (i % 500), 'Prénom' || (i % 500) || ' Nom' || (i % 500), 'ACME', "
                        "'limosa', date('2030-01-01', '+' || (i / 50) || ' days'), '1_mois', '2029-12-01', 1, i % 2, "
                        "'2026-01-01' FROM n"),
                    {lignes});
          c.execute(QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                        "INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, envoye, lu, "
                        "date_creation, updated_at) "
                        "SELECT 'n' || i, 'Prénom' || (i % 500) || ' Nom' || (i % 500), "
                        "strftime('%d/%m/%Y', date('2022-01-01', '+' || (i / 60) || ' days')), 'rh@tavelin.test', 1, "
                        "i % 2, strftime('%Y-%m-%dT%H:%M:%SZ', datetime('2022-01-01', '+' || (i * 20) || ' minutes')), '' "
                        "FROM n"),
                    {lignes});
          c.execute(QStringLiteral(
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 7999) "
              "INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin) "
              "SELECT 'a' || i, 't' || (i % 500), 'conge', date('now', printf('%+d days', i * 1825 / 8000 - 1800)), "
              "date('now', printf('%+d days', i * 1825 / 8000 - 1798)) FROM n"));
      }).wait();
}

struct Mesure
{
    double ouverture = 0;
    double brut = 0;
    double fermeture = 0;
    double memoire = 0;
    double action = 0;
};

void rapporter(benchmark::State &state, const Mesure &m, qint64 lignes)
{
    const double n = double(state.iterations());
    state.counters["first_frame_ms"] = m.ouverture * 1000.0 / n;
    state.counters["raw_ms"] = m.brut * 1000.0 / n;
    state.counters["ratio"] = m.ouverture / m.brut;
    state.counters["close_ms"] = m.fermeture * 1000.0 / n;
    state.counters["added_MiB"] = m.memoire / n;
    if (m.action > 0)
        state.counters["action_ms"] = m.action * 1000.0 / n;
    state.counters["rows"] = double(lignes);
}

// Opens the page `P` (its state loads at construction), draws its first frame, runs `agir` and
// redraws, then closes it.
template <typename P>
void mesurer(benchmark::State &state, const char *lecture, const std::function<bool(P *)> &charge,
             const std::function<void(P *)> &agir)
{
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    Mesure m;
    qint64 lignes = 0;
    for (auto _ : state) {
        const auto t0 = horloge::now();
        lignes = brut.lire(lecture, {});
        const auto t1 = horloge::now();
        const double avant = residentMio();
        auto *page = new P;
        page->resize(1280, 800);
        page->show();
        attendre([&] { return charge(page); });
        const QImage image = page->grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
        const auto t2 = horloge::now();
        m.memoire += residentMio() - avant;
        if (agir) {
            const auto a0 = horloge::now();
            agir(page);
            benchmark::DoNotOptimize(page->grab().toImage().constBits());
            m.action += secondes(a0, horloge::now());
        }
        const auto t3 = horloge::now();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto t4 = horloge::now();
        m.brut += secondes(t0, t1);
        m.ouverture += secondes(t1, t2);
        m.fermeture += secondes(t3, t4);
        state.SetIterationTime(secondes(t1, t2));
    }
    rapporter(state, m, lignes);
}

void BM_Visa(benchmark::State &state)
{
    ouvrirMagasin(int(state.range(0)));
    mesurer<VisaNotificationsPage>(
        state, "SELECT * FROM notifications_visa ORDER BY date_echeance, travailleur_nom",
        [](VisaNotificationsPage *p) { return !p->state()->chargement(); },
        [](VisaNotificationsPage *p) {
            const QString id = p->state()->rappelA(0, 0).value(QStringLiteral("id")).toString();
            test::await(p->state()->marquerLue(id, true));
            test::await(p->state()->marquerLue(id, false));
        });
}
BENCHMARK(BM_Visa)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Notifications(benchmark::State &state)
{
    ouvrirMagasin(int(state.range(0)));
    mesurer<NotificationsPage>(
        state, "SELECT * FROM notifications_email ORDER BY date_creation DESC",
        [](NotificationsPage *p) { return !p->state()->chargement(); },
        [](NotificationsPage *p) {
            const QString id = p->state()->notificationA(0, 0).id();
            test::await(p->state()->basculerLu(p->state()->notificationA(0, 0)));
            for (int i = 0; i < p->state()->modele(1)->nombre(); ++i)
                if (p->state()->notificationA(1, i).id() == id) {
                    test::await(p->state()->basculerLu(p->state()->notificationA(1, i)));
                    break;
                }
        });
}
BENCHMARK(BM_Notifications)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Planning(benchmark::State &state)
{
    ouvrirMagasin(20000);
    mesurer<PlanningAbsencesPage>(
        state, "SELECT * FROM absences WHERE supprime = 0 ORDER BY date_debut DESC",
        [](PlanningAbsencesPage *p) { return !p->state()->chargement(); }, {});
}
BENCHMARK(BM_Planning)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    bench::connecterAdministrateur();
    return bench::lancer(argc, argv);
}
