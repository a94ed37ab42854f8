// The four attendance exports (daily CSV, weekly CSV, Excel, PDF) of a month and of a year
// for 500 workers, each clocking in, pausing and out on every working day of 2025: 46,000
// clockings in October, 522,000 in the year. Each export prints its time and its peak memory
// (the process's peak resident size during the export, and its rise over the size before).
// The export's store reads are measured apart, against the raw SQLite range read of the same
// clockings in the same run; the statements of each export are counted. The file is built once under the temporary folder
// (tavelin-bench-export/) and reused by later runs.
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "memoire_bench.h"
#include "services/auth_service.h"
#include "services/export_service.h"
#include "sqlite_brut.h"
#include "trace_sqlite.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <chrono>
#include <malloc.h>
#include <cstdio>

namespace {

constexpr int kTravailleurs = 500;
const QDate kPremierJour(2025, 1, 1);
const QDate kDernierJour(2025, 12, 31);

using bench::idTravailleur;

void remplir(Database &db)
{
    bench::remplirUneFois(db, [](SqlConnection &c) {
        bench::insererGroupes(c, {QStringLiteral("Abattoir"), QStringLiteral("Découpe"), QStringLiteral("Emballage"),
                                  QStringLiteral("Expédition")});
        bench::insererTravailleurs(
            c, kTravailleurs, [](int w) { return w % 5 == 0 ? 37.5 : 38.0; },
            [](SqlConnection &c, int w) {
                // Every seventh worker is also a member of the next group.
                if (w % 7 == 0)
                    c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) "
                                             "VALUES (?, ?)"),
                              {idTravailleur(w), QStringLiteral("g%1").arg((w + 1) % 4)});
            });
        return bench::insererPointages(c, kPremierJour, kDernierJour, kTravailleurs,
                                       bench::Rythme::quatreEnSemaine);
    });
}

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

Periode periode(int annee)
{
    if (annee)
        return {DateHeure::local(2025, 1, 1), DateHeure::local(2025, 12, 31, 18)};
    return {DateHeure::local(2025, 10, 1), DateHeure::local(2025, 10, 31, 18)};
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
    state.SetLabel(std::string(noms[format]) + (state.range(1) ? ", année" : ", mois"));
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
    state.counters["peak_MiB"] = double(picKo) / 1024.0;
    state.counters["rise_MiB"] = double(hausseKo) / 1024.0;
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
    state.SetLabel(state.range(0) ? "année" : "mois");
    state.counters["raw_ms"] = totalBrut * 1000.0 / double(state.iterations());
    state.counters["ratio"] = totalLecture / totalBrut;
    state.counters["rows"] = double(lues);
}
BENCHMARK(BM_LectureExport)->Arg(0)->Arg(1)->ArgName("annee")->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    QString dossier;
    Database *db = bench::ouvrirDans(QStringLiteral("tavelin-bench-export"), &dossier);
    remplir(*db);
    bench::installerTrace(*db);
    ExportService::setDossierSortie(QDir(dossier).absoluteFilePath(QStringLiteral("Documents")));
    bench::connecterAdministrateur();

    return bench::lancer(argc, argv);
}
