/*
 * Saves the editable fields of one worker and replaces that worker's group links, all inside one
 * store transaction. It returns false, writing nothing, when the worker row is missing or marked
 * deleted. The group list is deduplicated before the transaction starts, and its first entry also
 * becomes the worker's main group column.
 */
#include "database/magasin_personnel.h"

#include "models/horodatage.h"

#include <QSet>

QCoro::Task<bool> MagasinPersonnel::enregistrerFicheTravailleur(Travailleur fiche, QStringList groupeIds)
{
    // Keeps the first occurrence of each non-empty id, in the given order: ["a", "", "b", "a"]
    // gives ["a", "b"], and "a" later becomes groupe_fonction_id.
    QStringList distincts;
    QSet<QString> vus;
    for (const QString &id : groupeIds) {
        if (!id.isEmpty() && !vus.contains(id)) {
            vus.insert(id);
            distincts << id;
        }
    }
    const QVariantMap ligne = fiche.toMap();
    const QString travailleurId = fiche.id();
    const QString maintenant = maintenantUtcIso();
    // The lambda captures copies of the prepared values, so it never reads the coroutine's locals
    // or the caller's arguments.
    co_return co_await handle().transaction([=](SqlConnection &c) {
        const QVariant supprime =
            c.scalar(QStringLiteral("SELECT supprime FROM travailleurs WHERE id = ?"), {travailleurId});
        // A missing row gives an invalid variant, and a NULL or any non-zero flag counts as
        // deleted; all three end the transaction with false.
        if (!supprime.isValid() || supprime.isNull() || supprime.toLongLong() != 0)
            return false;
        static const QStringList colonnes{
            QStringLiteral("nom"), QStringLiteral("prenom"), QStringLiteral("heures_hebdo"),
            QStringLiteral("societe"), QStringLiteral("statut_particulier"),
            QStringLiteral("date_validite_carte_identite"), QStringLiteral("date_debut_demande_a1"),
            QStringLiteral("date_fin_demande_a1"), QStringLiteral("date_debut_document_a1"),
            QStringLiteral("date_fin_document_a1"), QStringLiteral("numero_limosa"),
            QStringLiteral("date_debut_limosa"), QStringLiteral("date_fin_limosa"),
            QStringLiteral("contrat_signe"), QStringLiteral("date_debut_contrat"),
            QStringLiteral("date_fin_contrat")};
        QStringList affectations;
        QVariantList arguments;
        for (const QString &colonne : colonnes) {
            affectations << colonne + QStringLiteral(" = ?");
            arguments << ligne.value(colonne);
        }
        affectations << QStringLiteral("updated_at = stamp_local(updated_at, ?)");
        // Placeholders are filled left to right: the sixteen column values, then the stamp for
        // updated_at, then the id for WHERE.
        arguments << maintenant << travailleurId;
        c.execute(QStringLiteral("UPDATE travailleurs SET %1 WHERE id = ?").arg(affectations.join(QStringLiteral(", "))),
                  arguments);
        c.execute(QStringLiteral("DELETE FROM travailleur_groupes WHERE travailleur_id = ?"), {travailleurId});
        for (const QString &groupeId : distincts)
            c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, ?)"),
                      {travailleurId, groupeId});
        // With an empty list every link row is removed, but groupe_fonction_id keeps its previous
        // value.
        if (!distincts.isEmpty())
            c.execute(QStringLiteral("UPDATE travailleurs SET groupe_fonction_id = ? WHERE id = ?"),
                      {distincts.first(), travailleurId});
        return true;
    });
}
