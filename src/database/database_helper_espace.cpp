/*
 * Records a worker's leave request after two checks made in the same transaction: the worker
 * exists and is not deleted, and no request already covers the same days.
 */
#include "database/magasin_conges.h"
#include "database/requetes.h"

using namespace requetes;

QCoro::Task<MagasinConges::ResultatDemandeConge> MagasinConges::insertDemandeConge(Absence demande)
{
    const QVariantList arguments = valeurs(demande.toMap(), Absence::colonnes());
    const QString travailleurId = demande.travailleurId();
    const QString debut = demande.dateDebut();
    const QString fin = demande.dateFin();
    // Check and insert in one transaction: two sends of the same days cannot both pass.
    co_return co_await handle().transaction([=](SqlConnection &c) {
        const QVariant vivant = c.scalar(
            QStringLiteral("SELECT 1 FROM travailleurs WHERE id = ? AND supprime = 0"), {travailleurId});
        if (!vivant.isValid())
            return ResultatDemandeConge::travailleurIntrouvable;
        // An existing range clashes when it starts on or before the new end and ends on or after
        // the new start, so days 3 to 5 against days 5 to 7 clash on day 5. Refused requests never
        // block.
        const QVariant chevauche = c.scalar(
            QStringLiteral("SELECT 1 FROM absences WHERE travailleur_id = ? AND supprime = 0 "
                           "AND statut <> 'refuse' AND date_debut <= ? AND date_fin >= ? LIMIT 1"),
            {travailleurId, fin, debut});
        if (chevauche.isValid())
            return ResultatDemandeConge::chevauchement;
        c.execute(insertion(QStringLiteral("absences"), Absence::colonnes(), false), arguments);
        return ResultatDemandeConge::enregistree;
    });
}
