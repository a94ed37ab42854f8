// "Gestion des travailleurs" on 200 and 2,000 workers (two files under the temporary folder,
// tavelin-bench-gestion-<n>/, built once): the load against the raw SQLite reads of the same
// rows, the statements per load, the screen's first frame and a filter change on the screen.
// The run applies the application's theme, as the screen is drawn in use.
#include "database/database_helper.h"
#include "database/requetes.h"
#include "fichier_bench.h"
#include "screens/staff/gestion_travailleurs_page.h"
#include "services/auth_service.h"
#include "sqlite_brut.h"
#include "trace_sqlite.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using horloge = std::chrono::steady_clock;

// Opens (and fills once) the file of `n` workers: 12 groups, every worker in one or two.
void ouvrir(int n)
{
    DatabaseHelper::resetForTesting();
    const QString dossier = QDir::temp().absoluteFilePath(QStringLiteral("tavelin-bench-gestion-%1").arg(n));
    QDir().mkpath(dossier);
    QDir::setCurrent(dossier);
    Database *db = test::await(DatabaseHelper::instance().database());
    const qlonglong deja = db->run([](SqlConnection &c) {
                                 return c.scalar(QStringLiteral("SELECT COUNT(*) FROM travailleurs")).toLongLong();
                             }).wait();
    if (deja == 0) {
        db->transaction([n](SqlConnection &c) {
              for (int g = 0; g < 12; ++g)
                  c.execute(QStringLiteral("INSERT INTO groupes_fonction (id, nom, couleur, ordre, supprime, masque, "
                                           "updated_at) VALUES (?, ?, 'FF2196F3', ?, 0, 0, '')"),
                            {QStringLiteral("g%1").arg(g), QStringLiteral("Groupe %1").arg(g), g});
              for (int w = 0; w < n; ++w) {
                  const QString groupe = QStringLiteral("g%1").arg(w % 12);
                  const Travailleur t(bench::idTravailleur(w), QStringLiteral("Nom%1").arg(w),
                                      QStringLiteral("Prénom%1").arg(w), groupe,
                                      w % 3 ? std::optional<QString>(QStringLiteral("Société %1").arg(w % 4)) : std::nullopt,
                                      std::nullopt, {.archive = w % 50 == 0});
                  c.execute(requetes::insertion(QStringLiteral("travailleurs"), Travailleur::colonnes(), false),
                            requetes::valeurs(t.toMap(), Travailleur::colonnes()));
                  c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, ?)"),
                            {t.id(), groupe});
                  if (w % 4 == 0)
                      c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, ?)"),
                                {t.id(), QStringLiteral("g%1").arg((w + 5) % 12)});
              }
          }).wait();
    }
    bench::installerTrace(*db);
}

// The load of the state against the three raw reads it needs, every column touched.
void BM_ChargerGestion(benchmark::State &state)
{
    const int n = int(state.range(0));
    ouvrir(n);
    GestionTravaileursPageState gestion;
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    // The columns the list reads.
    const QByteArray travailleurs = "SELECT " + ResumeTravailleur::colonnes().join(QStringLiteral(", ")).toUtf8()
                                    + " FROM travailleurs WHERE supprime = 0 AND archive = 0 AND en_ordre = 1 "
                                      "ORDER BY nom, prenom";
    long instructions = 0;
    double totalBrut = 0;
    double totalCharge = 0;
    for (auto _ : state) {
        const auto t0 = horloge::now();
        brut.lire("SELECT * FROM groupes_fonction WHERE supprime = 0 ORDER BY ordre, nom", {});
        brut.lire(travailleurs.constData(), {});
        brut.lire("SELECT travailleur_id, groupe_id FROM travailleur_groupes ORDER BY travailleur_id, groupe_id", {});
        const auto t1 = horloge::now();
        const long avant = bench::instructionsSql().load();
        test::await(gestion.chargerDonnees());
        instructions += bench::instructionsSql().load() - avant;
        const auto t2 = horloge::now();
        benchmark::DoNotOptimize(gestion.travailleurs().size());
        totalBrut += std::chrono::duration<double>(t1 - t0).count();
        totalCharge += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    if (gestion.travailleurs().size() != n - (n + 49) / 50)
        state.SkipWithError("the load does not hold every worker in order");
    state.counters["statements/load"] = double(instructions) / double(state.iterations());
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    bench::Cibles(state).sansCible("ratio", totalCharge / totalBrut);
    state.counters["workers"] = double(gestion.travailleurs().size());
}
BENCHMARK(BM_ChargerGestion)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The screen created and shown, its first load done and its first frame drawn.
GestionTravaileursPage *ecranAffiche()
{
    auto *page = new GestionTravaileursPage;
    page->resize(1280, 800);
    page->show();
    while (page->state()->chargement())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return page;
}

void fermer(GestionTravaileursPage *page)
{
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// From the screen's creation to its first frame with the list drawn.
void BM_PremiereImage(benchmark::State &state)
{
    ouvrir(int(state.range(0)));
    for (auto _ : state) {
        GestionTravaileursPage *page = ecranAffiche();
        benchmark::DoNotOptimize(page->grab());
        state.PauseTiming();
        fermer(page);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PremiereImage)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first frame of 2,000 workers against that of 200, the two sizes taken in turn so that
// both see the same machine: each iteration opens one file, then the other, and keeps the
// best of three frames of each (after one frame that warms the file's cache).
void BM_PremiereImageRapport(benchmark::State &state)
{
    const auto premiereImage = [] {
        const auto t0 = horloge::now();
        GestionTravaileursPage *page = ecranAffiche();
        benchmark::DoNotOptimize(page->grab());
        const double duree = std::chrono::duration<double>(horloge::now() - t0).count();
        fermer(page);
        return duree;
    };
    const auto meilleure = [&](int n) {
        ouvrir(n);
        premiereImage();
        double m = premiereImage();
        for (int k = 0; k < 2; ++k)
            m = std::min(m, premiereImage());
        return m;
    };
    double petit = 0;
    double grand = 0;
    for (auto _ : state) {
        const double p = meilleure(200);
        const double g = meilleure(2000);
        petit += p;
        grand += g;
        state.SetIterationTime(g);
    }
    state.counters["first_frame_200_ms"] = petit * 1000.0 / double(state.iterations());
    state.counters["first_frame_2000_ms"] = grand * 1000.0 / double(state.iterations());
    state.counters["ratio_2000_to_200"] = grand / petit;
}
BENCHMARK(BM_PremiereImageRapport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// A change of the group filter on the shown screen, as a fraction of one load (the mean of
// ten, measured on the same screen): the state's filter and the list's new rows alone
// ("fraction_of_load", as the load is measured without drawing), with the frame that shows
// them ("painted_fraction_of_load"), and both with their frames
// ("painted_fraction_of_painted_load"); the frame alone against one fill of the list's pixels
// ("frame_to_fill"). The timed changes show cards drawn before; a group's first showing, its
// cards made and drawn for the first time, is "first_time_fraction_of_painted_load".
void BM_FiltreEcran(benchmark::State &state)
{
    ouvrir(2000);
    GestionTravaileursPage *page = ecranAffiche();
    double charge = 0;
    double chargePeinte = 0;
    constexpr int chargements = 10;
    for (int k = 0; k < chargements; ++k) {
        const auto a0 = horloge::now();
        test::await(page->state()->chargerDonnees());
        const auto a1 = horloge::now();
        QCoreApplication::processEvents();
        charge += std::chrono::duration<double>(a1 - a0).count() / chargements;
        chargePeinte += std::chrono::duration<double>(horloge::now() - a0).count() / chargements;
    }
    // Each group once, its cards never drawn before (the loads emptied the list's kept cards).
    double froid = 0;
    for (int g = 0; g < 12; ++g) {
        const auto f0 = horloge::now();
        page->state()->setGroupeFiltre(QStringLiteral("g%1").arg(g));
        QCoreApplication::processEvents();
        froid += std::chrono::duration<double>(horloge::now() - f0).count() / 12;
    }
    page->state()->setGroupeFiltre(std::nullopt);
    QCoreApplication::processEvents();
    double filtre = 0;
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        const auto t0 = horloge::now();
        page->state()->setGroupeFiltre(i % 2 ? std::nullopt : std::optional<QString>(QStringLiteral("g%1").arg(i % 12)));
        const auto t1 = horloge::now();
        QCoreApplication::processEvents();
        const auto t2 = horloge::now();
        filtre += std::chrono::duration<double>(t1 - t0).count();
        total += std::chrono::duration<double>(t2 - t0).count();
        ++i;
    }
    if (page->liste()->lignesPeintes().first != 0)
        state.SkipWithError("the list was not drawn");
    // The raster floor of the frame: each pixel of the list written once, in the window's format.
    QImage image(page->liste()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    constexpr int remplissages = 200;
    const auto r0 = horloge::now();
    for (int k = 0; k < remplissages; ++k) {
        QPainter p(&image);
        p.fillRect(image.rect(), QColor::fromRgb(0xF5, 0xF5, 0xF5 - k % 2));
    }
    const double remplissage = std::chrono::duration<double>(horloge::now() - r0).count() / remplissages;
    benchmark::DoNotOptimize(image.constBits());
    const double image_ms = (total - filtre) / double(state.iterations());
    state.counters["load_ms"] = charge * 1000.0;
    state.counters["filter_ms"] = filtre * 1000.0 / double(state.iterations());
    state.counters["fraction_of_load"] = filtre / double(state.iterations()) / charge;
    state.counters["painted_fraction_of_load"] = total / double(state.iterations()) / charge;
    state.counters["painted_fraction_of_painted_load"] = total / double(state.iterations()) / chargePeinte;
    state.counters["first_time_fraction_of_painted_load"] = froid / chargePeinte;
    state.counters["frame_ms"] = image_ms * 1000.0;
    state.counters["frame_to_fill"] = image_ms / remplissage;
    fermer(page);
}
BENCHMARK(BM_FiltreEcran)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    Theme::apply(app);
    bench::connecterAdministrateur();
    return bench::lancer(argc, argv);
}
