#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>

// The staff workbook (sheet "Personnel"): the live workers in order and not archived that the
// signed-in account may see, with the names of the groups it may see.
namespace ExportPersonnel {

struct Resultat
{
    QString chemin;
    int nombre = 0;
};

// "personnel_yyyyMMdd.xlsx".
QString nomFichier(QDate jour);

// Three statements, then the workbook is built and written atomically on a worker thread.
// Store errors and ExportException reach the caller.
QCoro::Task<Resultat> exporter();

// Hands the file to the system's share facility, with the subject "Personnel".
[[nodiscard]] bool partager(const QString &chemin);

} // namespace ExportPersonnel
