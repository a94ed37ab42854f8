/*
 * Reads, edits and deletes the per-day cattle rows of bovins_journalier, and keeps the list of
 * cattle incident types as one ';'-joined text in parametres. Each method does its database work
 * inside a job given to handle(). It uses run for single statements and transaction where a read
 * must see what the write relies on, or where two writes must land together.
 */
#include "database/magasin_pointages.h"

#include "models/horodatage.h"
#include "models/identifiant.h"

QCoro::Task<std::optional<QVariantMap>> MagasinPointages::getBovinJour(DateHeure jour)
{
    // A UTC time is made local first, so the row looked up is the local calendar day of that
    // moment.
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

QCoro::Task<> MagasinPointages::updateBovinNombre(QString id, int nombre)
{
    const QString maintenant = maintenantUtcIso();
    co_return co_await handle().run([=](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE bovins_journalier SET nombre = ?, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {qlonglong(nombre), maintenant, id});
    });
}

QCoro::Task<> MagasinPointages::supprimerBovin(QString id)
{
    // The deletion and its entry in the deletion list land together or not at all.
    co_return co_await handle().transaction([=](SqlConnection &c) {
        c.execute(QStringLiteral("DELETE FROM bovins_journalier WHERE id = ?"), {id});
        noterSuppression(c, QStringLiteral("bovins_journalier"), id);
    });
}

QCoro::Task<std::optional<QStringList>> MagasinPointages::ajouterTypeIncidentBovin(QString type)
{
    const QString maintenant = maintenantUtcIso();
    const QString id = nouvelIdentifiant();
    // Read and write in one transaction: a list pulled meanwhile is appended to, not overwritten.
    co_return co_await handle().transaction([=](SqlConnection &c) -> std::optional<QStringList> {
        const QString cle = QStringLiteral("types_incidents_bovins");
        const QVariant valeur = c.scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ? LIMIT 1"), {cle});
        QStringList types;
        // A missing or NULL setting starts an empty list, and empty pieces such as a trailing ';'
        // are dropped.
        if (valeur.isValid() && !valeur.isNull())
            types = valeur.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Duplicates are found without case: with A;B stored, adding a returns nullopt and writes
        // nothing, while adding C stores A;B;C and returns that list.
        for (const QString &t : types)
            if (t.compare(type, Qt::CaseInsensitive) == 0)
                return std::nullopt;
        types.append(type);
        c.execute(QStringLiteral("INSERT INTO parametres (id, cle, valeur, updated_at) VALUES (?, ?, ?, ?) "
                                 "ON CONFLICT(cle) DO UPDATE SET valeur = excluded.valeur, "
                                 "updated_at = stamp_local(parametres.updated_at, excluded.updated_at)"),
                  {id, cle, types.join(QLatin1Char(';')), maintenant});
        return types;
    });
}
