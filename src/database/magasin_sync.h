#pragma once

#include "database/magasin.h"
#include "database/sync_lignes_fwd.h"
#include "models/groupe_fonction.h"
#include "models/pointage.h"
#include "models/travailleur.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The store's synchronisation support: the push's reads, the merge and the full replace of a
// snapshot, the deletions remembered until the server has them.
class MagasinSync : public Magasin
{
public:
    // The store's one object (DatabaseHelper) seen as this area: what a caller of the area holds.
    static MagasinSync &instance();

    // Whole-table read for the push (deleted rows included).
    QCoro::Task<QList<Travailleur>> getAllTravailleursPourSync();      // by nom, prenom

    // A clocking as it was pushed: its id and the updated_at it carried.
    struct PointageEnvoye
    {
        QString id;
        QString updatedAt;
    };
    // One transaction: synced = 1 on each clocking whose updated_at is still the pushed one;
    // a clocking changed while the push was in flight stays unsynced for the next push.
    // An empty list does nothing.
    QCoro::Task<void> marquerCommeSynce(QList<PointageEnvoye> envoyes);

    // The tables whose stamps the merge compares.
    enum class TableSync {
        pointages,
        bovinsJournalier,
        joursFeries,
        notificationsEmail,
        notificationsVisa,
        absences,
        parametres,
        utilisateursApp,
    };
    // id -> updated_at ("" when NULL) of every row of the table.
    QCoro::Task<QHash<QString, QString>> getLocalUpdatedAtMap(TableSync table);
    // Same by table name; any name but the eight tables above throws DatabaseException.
    QCoro::Task<QHash<QString, QString>> getLocalUpdatedAtMap(QString table);

    // Pulled rows (column -> value). Only the columns that the sync carries are written
    // over an existing row (INSERT ... ON CONFLICT(id) DO UPDATE), so the installation's own
    // columns stay; a column missing from the map takes its declared default. A row holding
    // the same key (parametres.cle) or day (bovins_journalier.date) under another id is
    // replaced. Ids deleted here and not yet acknowledged by the server are skipped.
    // Each gives true when it wrote the row.
    QCoro::Task<bool> upsertParametreFromSync(QVariantMap ligne);
    QCoro::Task<bool> upsertAbsenceFromSync(QVariantMap ligne);
    QCoro::Task<bool> upsertNotificationVisaFromSync(QVariantMap ligne);
    QCoro::Task<bool> upsertNotificationFromSync(QVariantMap ligne);
    QCoro::Task<bool> upsertJourFerieFromSync(QVariantMap ligne);
    QCoro::Task<bool> upsertBovinFromSync(QVariantMap ligne);
    // The server's account map (camelCase keys): inserted when the id is new (replacing an
    // account of the same login), written over the local row only with a greater stamp.
    // Never writes the built-in superadmin: neither its id nor its login (the configured
    // one and the stored one, compared without case). True when it wrote the row.
    QCoro::Task<bool> upsertUtilisateurFromSync(QVariantMap compte);
    // The configured login of the built-in superadmin, for the check above.
    static void setLoginSuperAdmin(QString login);

    // One transaction: empties the synchronised tables, keeping the built-in superadmin.
    // The deleted-id list is kept.
    QCoro::Task<void> purgeAllSyncedDataForFullRefresh();

    // Everything the push sends, read in one job: every group, worker and membership, the
    // unsynced clockings, the cattle counts of the days from `premierJourBovins` to
    // `dernierJourBovins` ("yyyy-MM-dd", both included), holidays, notices, reminders,
    // absences, settings, the accounts but the built-in superadmin, and the deletions.
    QCoro::Task<synchro::DonneesPush> lireDonneesPush(QString premierJourBovins, QString dernierJourBovins);
    // Merges a checked snapshot by stamp, one transaction per member, with the rules of the
    // single upserts above; folds duplicate groups after the settings; a worker's main group
    // is always among his groups afterwards; rows the server deleted outright are removed.
    // Gives the thirty counters, "<member>Refused" for a member whose elements were refused
    // (a bad stamp or value, a control character, an id listed twice, a worker, group or
    // worker of an absence or clocking that does not exist), and "utilisateursEnConflit" for
    // pulled accounts set aside because their login equals another's without case.
    QCoro::Task<QVariantMap> fusionnerDepuisSync(synchro::Snapshot snapshot);
    // The full replace in one transaction: the installation's own values (group order and
    // hidden flag, in-order flag, memberships, incidents, read flags, absence status, label
    // and requester, clockings not yet pushed) are read, the tables emptied, the snapshot
    // merged and those values put back on the rows that return. Any failure rolls it all back.
    // Only the tables of the members the snapshot holds are emptied. With `envoi` (what the
    // replace's own push sent), rows written here since that push read the tables stand over
    // the refill unless the snapshot holds a newer version. Elements refused (see
    // fusionnerDepuisSync) keep their local copy.
    QCoro::Task<QVariantMap> remplacerDepuisSync(synchro::Snapshot snapshot,
                                                 std::optional<synchro::ImageEnvoi> envoi = std::nullopt);

    // A deletion remembered until the server has acknowledged it (see Magasin::noterSuppression).
    using Suppression = synchro::SuppressionNotee;

    // Clears the given entries, each only if it was not recorded again since it was read.
    QCoro::Task<void> effacerSuppressions(QList<Suppression> acquittees);

protected:
    MagasinSync() = default;
};
