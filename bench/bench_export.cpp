// The four attendance exports (daily CSV, weekly CSV, Excel, PDF) of a month and of a year
// for 500 workers on the plant's five-year store (usine_bench.h: 40 groups, four clockings
// every working day at times that vary, UUID ids): about 42,000 clockings in last month,
// 522,000 in last calendar year. Each export prints its time and its peak memory (the process's peak
// resident size during the export, and its rise over the size before). The export's store
// reads are measured apart, against the raw SQLite range read of the same clockings in the
// same run; the statements of each export are counted. Each case runs in a process of its own.
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "memoire_bench.h"
#include "services/auth_service.h"
#include "services/export_service.h"
#include "sqlite_brut.h"
#include "trace_sqlite.h"
#include "usine_bench.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <chrono>
#include <malloc.h>
#include <cstdio>

namespace {

// Freed memory goes back to the system first, so that each export starts from what it needs.
void remettrePic()
{
    malloc_trim(0);
    bench::remettreHauteMarque();
}

struct Periode
{
    DateHeure debut;
    DateHeure fin;
};

// Last year, or last month.
Periode periode(int annee)
{
    const QDate aujourdhui = QDate::currentDate();
    if (annee) {
        const int a = aujourdhui.year() - 1;
        return {DateHeure::local(a, 1, 1), DateHeure::local(a, 12, 31, 18)};
    }
    const QDate mois = aujourdhui.addMonths(-1);
    return {DateHeure::local(mois.year(), mois.month(), 1),
            DateHeure::local(mois.year(), mois.month(), mois.daysInMonth(), 18)};
}

enum Format { csv, csvSemaine, excel, pdf };

QCoro::Task<QString> exporter(int format, Periode p)
{
    switch (format) {
    case csv:
        return ExportService::genererCsv(p.debut, p.fin);
    case csvSemaine:
        return ExportService::genererCsvSemaine(p.debut, p.fin);
    case excel:
        return ExportService::genererExcel(p.debut, p.fin);
    default:
        return ExportService::genererPdf(p.debut, p.fin);
    }
}

void BM_Export(benchmark::State &state)
{
    const int format = int(state.range(0));
    const Periode p = periode(int(state.range(1)));
    static const char *noms[] = {"CSV", "CSV semaine", "Excel", "PDF"};
    bench::Cibles cibles(state, std::string(noms[format]) + (state.range(1) ? ", année" : ", mois"));
    long picKo = 0;
    long hausseKo = 0;
    qint64 octets = 0;
    long instructions = 0;
    for (auto _ : state) {
        remettrePic();
        const long avant = bench::statusKo("VmRSS:");
        const long instructionsAvant = bench::instructionsSql().load();
        const QString chemin = test::await(exporter(format, p));
        instructions += bench::instructionsSql().load() - instructionsAvant;
        const long pic = bench::statusKo("VmHWM:");
        picKo = std::max(picKo, pic);
        hausseKo = std::max(hausseKo, pic - avant);
        octets = QFileInfo(chemin).size();
    }
    cibles.sansCible("peak_MiB", double(picKo) / 1024.0);
    cibles.sansCible("rise_MiB", double(hausseKo) / 1024.0);
    state.counters["file_MiB"] = double(octets) / 1048576.0;
    state.counters["statements"] = double(instructions) / double(state.iterations());
}
BENCHMARK(BM_Export)
    ->ArgsProduct({{csv, csvSemaine, excel, pdf}, {0, 1}})
    ->ArgNames({"format", "annee"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reads of one export, timed against the raw read of the same clockings: the range of
// the period on the time index, worker, kind and time of each live clocking.
void BM_LectureExport(benchmark::State &state)
{
    const Periode p = periode(int(state.range(0)));
    const QByteArray premier = p.debut.jour().toLatin1();
    const QByteArray apres = p.fin.date().addDays(1).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    auto &db = DatabaseHelper::instance();
    using horloge = std::chrono::steady_clock;
    double totalBrut = 0;
    double totalLecture = 0;
    qint64 lignesBrutes = 0;
    qint64 lues = 0;
    for (auto _ : state) {
        const auto t0 = horloge::now();
        lignesBrutes = brut.lirePointages(premier, apres);
        const auto t1 = horloge::now();
        // What every export reads (ExportService's worker selection, then its period).
        lues = 0;
        test::await(db.getGroupes());
        const QList<Travailleur> travailleurs = test::await(db.getAllTravailleurs(false));
        const QHash<QString, QStringList> groupes = test::await(db.getGroupeIdsParTravailleur());
        QStringList ids;
        for (const Travailleur &t : travailleurs) {
            if (AuthService::instance().canSeeTravailleur(groupes.value(t.id())))
                ids.append(t.id());
        }
        const PointagesParTravailleur pointages = test::await(db.getPointagesParPeriode(p.debut, p.fin, ids));
        const auto t2 = horloge::now();
        for (const QList<JourDePointages> &jours : pointages) {
            for (const JourDePointages &jour : jours)
                lues += jour.pointages.size();
        }
        totalBrut += std::chrono::duration<double>(t1 - t0).count();
        totalLecture += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    if (lues != lignesBrutes)
        state.SkipWithError("the export's reads and the raw read differ");
    bench::Cibles cibles(state, state.range(0) ? "année" : "mois");
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    cibles.sansCible("ratio", totalLecture / totalBrut);
    state.counters["rows"] = double(lues);
}
BENCHMARK(BM_LectureExport)->Arg(0)->Arg(1)->ArgName("annee")->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    Database *db = bench::usine::ouvrir(5);
    bench::installerTrace(*db);
    ExportService::setDossierSortie(QDir::temp().absoluteFilePath(QStringLiteral("tavelin-bench-export-sorties")));
    bench::connecterAdministrateur();

    return bench::lancer(argc, argv);
}
