#pragma once

#include "models/horodatage.h"
#include "services/export_exception.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Writes the attendance of a period into the user's documents folder and returns the
// written file's path. Only the calendar days of `debut` and `fin` count; `societes`
// null or empty means every company. The store is read in a few statements whatever the
// worker count; the days are worked out and the file is built and written on a worker
// thread, atomically. Store errors and ExportException reach the caller.
class ExportService
{
public:
    ExportService() = delete;

    static QCoro::Task<QString> genererCsv(DateHeure debut, DateHeure fin,
                                           std::optional<QStringList> societes = std::nullopt);
    static QCoro::Task<QString> genererCsvSemaine(DateHeure debut, DateHeure fin,
                                                  std::optional<QStringList> societes = std::nullopt);
    static QCoro::Task<QString> genererExcel(DateHeure debut, DateHeure fin,
                                             std::optional<QStringList> societes = std::nullopt);
    static QCoro::Task<QString> genererPdf(DateHeure debut, DateHeure fin,
                                           std::optional<QStringList> societes = std::nullopt);

    // The folder the files go to: the documents folder, or the one set here (tests).
    static QString dossierSortie();
    static void setDossierSortie(std::optional<QString> dossier);

private:
    friend class TestExportService;
    // "7h36": whole hours, "h", minutes on two digits; seconds dropped. A negative duration
    // gets a leading "-".
    static QString formaterDuree(std::chrono::microseconds duree);
};
