#include "services/export_personnel.h"

#include "services/export_service.h"

namespace ExportPersonnel {

QString nomFichier(QDate jour)
{
    return QStringLiteral("personnel_") + jour.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx");
}

QCoro::Task<Resultat> exporter()
{
    throw ExportException(QStringLiteral("export indisponible"));
    co_return Resultat{};
}

void partager(const QString &) {}

} // namespace ExportPersonnel
