#include "database/database_helper.h"

#include "models/horodatage.h"

QCoro::Task<std::optional<QVariantMap>> DatabaseHelper::getBovinJour(DateHeure jour)
{
    const DateHeure local = jour.estUtc() ? jour.toLocal() : jour;
    const QString date = local.date().toString(QStringLiteral("yyyy-MM-dd"));
    co_return co_await handle().run([=](SqlConnection &c) -> std::optional<QVariantMap> {
        const QList<QVariantMap> lignes = c.select(
            QStringLiteral("SELECT id, date, nombre, incidents, updated_at FROM bovins_journalier WHERE date = ?"), {date});
        if (lignes.isEmpty())
            return std::nullopt;
        return lignes.first();
    });
}

QCoro::Task<> DatabaseHelper::updateBovinNombre(QString id, int nombre)
{
    const QString maintenant = maintenantUtcIso();
    co_return co_await handle().run([=](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE bovins_journalier SET nombre = ?, updated_at = ? WHERE id = ?"),
                  {qlonglong(nombre), maintenant, id});
    });
}

QCoro::Task<> DatabaseHelper::supprimerBovin(QString id)
{
    co_return co_await handle().transaction([=](SqlConnection &c) {
        c.execute(QStringLiteral("DELETE FROM bovins_journalier WHERE id = ?"), {id});
        noterSuppression(c, QStringLiteral("bovins_journalier"), id);
    });
}
