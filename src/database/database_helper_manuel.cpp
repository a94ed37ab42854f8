/*
 * Writes clockings for one worker's day or for a batch of workers. Both methods turn the given
 * moment into a local calendar day and pick that day's live rows with the same text tests on
 * horodatage. remplacerPointagesDuJour swaps one worker's day wholesale and returns what it
 * replaced. insererPointagesLot adds one clocking per eligible worker after reading, in the same
 * transaction, each worker's latest clocking of the day.
 */
#include "database/magasin_pointages.h"
#include "database/requetes.h"

#include "models/identifiant.h"
#include "models/regles_enchainement.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

using namespace requetes;

namespace {

QDate jourLocalDe(const DateHeure &dateHeure)
{
    // An invalid moment fails with DatabaseException before any job is queued.
    if (!dateHeure.estValide())
        throw DatabaseException(QStringLiteral("Date invalide"));
    return dateHeure.estUtc() ? dateHeure.toLocal().date() : dateHeure.date();
}

QString texteJour(QDate jour)
{
    return jour.toString(QStringLiteral("yyyy-MM-dd"));
}

// The day's live rows of one worker, as getPointagesDuJour selects them.
const QString &conditionsJour()
{
    // For day D, the range D <= horodatage < D+1 compares text, and the substr test keeps only
    // rows whose first ten characters are D. Binding order is worker id, D, D+1, D.
    static const QString texte = QStringLiteral(
        "travailleur_id = ? AND horodatage >= ? AND horodatage < ? AND substr(horodatage, 1, 10) = ? "
        "AND supprime = 0");
    return texte;
}

} // namespace

QCoro::Task<QList<Pointage>> MagasinPointages::remplacerPointagesDuJour(QString travailleurId, DateHeure jour,
                                                                      QList<Pointage> nouveaux)
{
    const QDate date = jourLocalDe(jour);
    const QVariantList arguments{travailleurId, texteJour(date), texteJour(date.addDays(1)), texteJour(date)};
    const QString maintenant = maintenantUtcIso();
    QList<QVariantList> lignes;
    lignes.reserve(nouveaux.size());
    for (const Pointage &p : std::as_const(nouveaux))
        lignes.append(valeurs(p.toMap(), Pointage::colonnes()));
    co_return co_await handle().transaction([=](SqlConnection &c) {
        // The old rows are read before they are marked deleted, so the caller gets the day as it
        // stood.
        const QList<Pointage> anciens = enregistrements<Pointage>(
            c.select(QStringLiteral("SELECT * FROM pointages WHERE ") + conditionsJour()
                         + QStringLiteral(" ORDER BY horodatage, rowid"),
                     arguments));
        // Old rows are soft-deleted and flagged unsynced, and the stamp is bound ahead of the
        // day's conditions.
        c.execute(QStringLiteral("UPDATE pointages SET supprime = 1, synced = 0, updated_at = stamp_local(updated_at, ?) WHERE ")
                      + conditionsJour(),
                  QVariantList{maintenant} + arguments);
        const QString sql = insertion(QStringLiteral("pointages"), Pointage::colonnes(), false);
        // New rows are inserted with their own column values, prepared before the transaction.
        for (const QVariantList &ligne : lignes)
            c.execute(sql, ligne);
        return anciens;
    });
}

QCoro::Task<MagasinPointages::ResultatLot> MagasinPointages::insererPointagesLot(QStringList travailleurIds,
                                                                             TypePointage type, DateHeure moment)
{
    // The date is checked first, so an invalid moment fails even for an empty list.
    const QDate date = jourLocalDe(moment);
    if (travailleurIds.isEmpty())
        co_return ResultatLot();
    // All ids travel as one JSON array, bound once and unpacked by json_each, so the statement
    // stays the same for any number of workers.
    const QString ids = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(travailleurIds))
                                              .toJson(QJsonDocument::Compact));
    const QVariantList arguments{texteJour(date), texteJour(date.addDays(1)), texteJour(date), ids};
    const QString maintenant = maintenantUtcIso();
    const QString horodatage = moment.toIso();
    const QString code = type.versBd();
    co_return co_await handle().transaction([=](SqlConnection &c) {
        // Each worker's last live clocking of the day, read now and not at the screen's load.
        struct Dernier
        {
            TypePointage type;
            DateHeure horodatage;
        };
        QHash<QString, Dernier> derniers;
        {
            // The unary plus on travailleur_id stops SQLite from using an index for that term.
            // Rows come oldest first and each insert replaces the earlier entry, so the map keeps
            // each worker's latest clocking, with the higher rowid winning a tie.
            SqlLot lecture(c, QStringLiteral("SELECT travailleur_id, type, horodatage FROM pointages "
                                             "WHERE horodatage >= ? AND horodatage < ? "
                                             "AND substr(horodatage, 1, 10) = ? AND supprime = 0 "
                                             "AND +travailleur_id IN (SELECT value FROM json_each(?)) "
                                             "ORDER BY horodatage, rowid"));
            for (int i = 0; i < arguments.size(); ++i)
                lecture.texte(i + 1, arguments.at(i).toString());
            while (lecture.suivante())
                derniers.insert(lecture.texteColonne(0),
                                Dernier{TypePointage::depuisBd(lecture.texteColonne(1)),
                                        DateHeure::parseOuEchec(lecture.texteColonne(2))});
        }
        ResultatLot resultat;
        SqlLot insertionLot(c, QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, "
                                              "supprime, updated_at) VALUES (?, ?, ?, ?, 0, 0, ?)"));
        for (const QString &id : travailleurIds) {
            const auto it = derniers.constFind(id);
            const std::optional<TypePointage> dernier =
                it == derniers.constEnd() ? std::nullopt : std::optional<TypePointage>(it->type);
            // Workers that fail the batch rule or the sequence rule are skipped without being
            // counted.
            if (!ReglesPointage::estEligibleLotSelonDernier(dernier) || !ReglesPointage::peutAppliquerSelonDernier(type, dernier))
                continue;
            // A time before the day's last clocking would put the new one in the middle of it.
            if (it != derniers.constEnd() && moment < it->horodatage) {
                ++resultat.ignores;
                continue;
            }
            // Each written clocking gets a fresh id and is stored unsynced and live.
            insertionLot.texte(1, nouvelIdentifiant())
                .texte(2, id)
                .texte(3, code)
                .texte(4, horodatage)
                .texte(5, maintenant);
            insertionLot.executer();
            ++resultat.ecrits;
        }
        return resultat;
    });
}
