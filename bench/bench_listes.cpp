// The lists that grow with the data, opened through their real pages, off screen: the document
// reminders (VISA) and the absence notices at 20,000 and 100,000 rows, the absence planning at
// 8,000 absences of 500 workers. Each opening is timed from the page's construction to its
// first complete frame (the load done and the page drawn whole), beside the raw SQLite reads of
// what the page reads, in the same run (`ratio`: the inboxes' first page of each tab, their
// sends, the count and the recipients; the planning's absences); then the page's closing, the
// heap it holds while shown, and one action on one row (marked and marked back) to the repaint.
// Each case runs in a process of its own, each figure beside its target. Ids are version 4
// UUIDs (donnees_bench.h). The files are built once under the temporary folder
// (tavelin-bench-listes-<rows>-uuid/) and reused by later runs.
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "memoire_bench.h"
#include "screens/leave/notifications_page.h"
#include "screens/leave/planning_absences_page.h"
#include "screens/leave/visa_notifications_page.h"
#include "planchers_boites.h"
#include "sqlite_brut.h"

#include <QApplication>
#include <QDateTime>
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
    Database *db = bench::ouvrirDans(QStringLiteral("tavelin-bench-listes-%1-uuid").arg(lignes));
    const qlonglong deja = db->run([](SqlConnection &c) {
                                 return c.scalar(QStringLiteral("SELECT COUNT(*) FROM notifications_visa")).toLongLong();
                             }).wait();
    if (deja >= lignes)
        return;
    db->transaction([lignes](SqlConnection &c) {
          const QString groupe = bench::idGroupe(0);
          c.execute(QStringLiteral("INSERT INTO groupes_fonction (id, nom, couleur, ordre, supprime, masque, updated_at) "
                                   "VALUES (?, 'Abattoir', 'FF2196F3', 10, 0, 0, '')"),
                    {groupe});
          for (int w = 0; w < 500; ++w)
              c.execute(QStringLiteral("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id) VALUES (?, ?, ?, ?)"),
                        {bench::idTravailleur(w), QStringLiteral("Nom%1").arg(w), QStringLiteral("Prénom%1").arg(w), groupe});
          const QDate echeances(2030, 1, 1);
          const QDateTime creations(QDate(2022, 1, 1), QTime(6, 30), Qt::UTC);
          for (int i = 0; i < lignes; ++i) {
              const int w = i % 500;
              const QString nom = QStringLiteral("Prénom%1 Nom%1").arg(w);
              c.execute(QStringLiteral("INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, societe, "
                                       "document_type, date_echeance, periode_rappel, date_rappel, envoye, lu, "
                                       "date_creation) VALUES (?, ?, ?, 'ACME', 'limosa', ?, '1_mois', '2029-12-01', 1, ?, "
                                       "'2026-01-01')"),
                        {bench::uuid(bench::espaceRappels, quint64(i)), bench::idTravailleur(w), nom,
                         echeances.addDays(i / 50).toString(Qt::ISODate), i % 2});
              // A notice every 20 minutes or so, at seconds that vary.
              const QDateTime creation = creations.addSecs(qint64(i) * 1200 + qint64(bench::melanger(quint64(i)) % 600));
              c.execute(QStringLiteral("INSERT INTO notifications_email (id, travailleur_nom, date_absence, "
                                       "destinataires, envoye, lu, date_creation, updated_at) "
                                       "VALUES (?, ?, ?, 'rh@tavelin.test', 1, ?, ?, '')"),
                        {bench::uuid(bench::espaceAvis, quint64(i)), nom,
                         QDate(2022, 1, 1).addDays(i / 60).toString(QStringLiteral("dd/MM/yyyy")), i % 2,
                         creation.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))});
          }
          const QDate aujourdhui = QDate::currentDate();
          for (int i = 0; i < 8000; ++i)
              c.execute(QStringLiteral("INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin) "
                                       "VALUES (?, ?, 'conge', ?, ?)"),
                        {bench::uuid(bench::espaceAbsences, quint64(i)), bench::idTravailleur(i % 500),
                         aujourdhui.addDays(i * 1825 / 8000 - 1800).toString(Qt::ISODate),
                         aujourdhui.addDays(i * 1825 / 8000 - 1798).toString(Qt::ISODate)});
      }).wait();
}

// The raw reads of a screen's load.
using Plancher = std::function<qint64(bench::SqliteBrut &)>;

struct Mesure
{
    double ouverture = 0;
    double brut = 0;
    double fermeture = 0;
    double tas = 0;
    double action = 0;
};

// Means over the iterations; the targets are the screens' (first frame <= 200 ms, one action
// <= 50 ms: the action here is two, a mark and its undoing; <= 100 MiB held).
void rapporter(benchmark::State &state, const Mesure &m, qint64 lignes)
{
    const double n = double(state.iterations());
    bench::Cibles cibles(state);
    cibles.auPlus("first_frame_ms", m.ouverture * 1000.0 / n, 200);
    state.counters["raw_ms"] = m.brut * 1000.0 / n;
    cibles.sansCible("ratio", m.ouverture / m.brut);
    cibles.sansCible("close_ms", m.fermeture * 1000.0 / n);
    cibles.auPlus("heap_held_MiB", m.tas, 100);
    if (m.action > 0)
        cibles.auPlus("action_ms", m.action * 1000.0 / n, 2 * 50);
    state.counters["rows_read"] = double(lignes);
}

// Opens the page `P` (its state loads at construction), draws its first frame, runs `agir` and
// redraws, then closes it.
template <typename P>
void mesurer(benchmark::State &state, const Plancher &lecture, const std::function<bool(P *)> &charge,
             const std::function<void(P *)> &agir)
{
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    Mesure m;
    qint64 lignes = 0;
    for (auto _ : state) {
        const auto t0 = horloge::now();
        lignes = lecture(brut);
        const auto t1 = horloge::now();
        const double avant = bench::tasEnUsageMiB();
        auto *page = new P;
        page->resize(1280, 800);
        page->show();
        attendre([&] { return charge(page); });
        const QImage image = page->grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
        const auto t2 = horloge::now();
        m.tas = std::max(m.tas, bench::tasEnUsageMiB() - avant);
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
        state, bench::plancherBoiteVisa,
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
        state, bench::plancherBoiteNotifications,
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
        state, [](bench::SqliteBrut &b) { return b.lire("SELECT * FROM absences WHERE supprime = 0 ORDER BY date_debut DESC", {}); },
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
