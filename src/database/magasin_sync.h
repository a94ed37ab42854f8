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

#include <chrono>
#include <functional>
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

    // The configured login of the built-in superadmin, which a pulled account never takes.
    static void setLoginSuperAdmin(QString login);

    // Everything the push sends, read in one job: every group, worker and membership, the
    // unsynced clockings, the cattle counts of the days from `premierJourBovins` to
    // `dernierJourBovins` ("yyyy-MM-dd", both included; the ids and stamps of the others),
    // holidays, notices, reminders, absences, settings, the accounts but the built-in
    // superadmin, and the deletions.
    QCoro::Task<synchro::DonneesPush> lireDonneesPush(QString premierJourBovins, QString dernierJourBovins);
    // Before a push once the server's time is known: the rows stamped past `limite` (the
    // server's time plus what every peer admits) were stamped by this desk's wrong clock, since
    // no received stamp lies there; they take `maintenant` (clockings only while unsynced).
    QCoro::Task<void> ramenerStampsEnAvance(QString limite, QString maintenant);
    // Merges a checked snapshot by stamp, one transaction per member, each a write only once
    // something changes (a snapshot holding nothing newer writes nothing). Only the columns that
    // the sync carries are written over an existing row, so the installation's own columns
    // stay; a row holding the same key (parametres.cle) or day (bovins_journalier.date) under
    // another id is replaced; ids deleted here and not yet acknowledged are skipped; the
    // built-in superadmin is never written (its id, the configured and the stored login,
    // compared without case). Folds duplicate groups after the settings; a worker's main group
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
    // replace's own push read), rows written here since that push read the tables stand over
    // the refill unless the snapshot holds a newer version. Elements refused (see
    // fusionnerDepuisSync) keep their local copy.
    // With `echeance`, the write is interrupted once `horloge()` reaches `quand` (SQLite
    // checks it as it works) and rolled back: it throws DatabaseException, nothing replaced.
    struct Echeance
    {
        std::chrono::steady_clock::time_point quand;
        // Called on the store's thread; empty: steady_clock::now.
        std::function<std::chrono::steady_clock::time_point()> horloge;
    };
    // A store that already holds most of the snapshot's clockings keeps them in place and is
    // written only where the snapshot differs; the outcome is the same. For tests and
    // benchmarks, `force` empties and refills them whatever the store holds.
    static void setRemplacementCompletForce(bool force);
    QCoro::Task<QVariantMap> remplacerDepuisSync(synchro::Snapshot snapshot,
                                                 std::optional<synchro::ImageEnvoi> envoi = std::nullopt,
                                                 std::optional<Echeance> echeance = std::nullopt);

    // The logins of the server's accounts that the last merge of accounts set aside (see
    // "utilisateursEnConflit"), sorted; empty once none is.
    QCoro::Task<QStringList> getComptesEnConflit();

    // A deletion remembered until the server has acknowledged it (see Magasin::noterSuppression).
    using Suppression = synchro::SuppressionNotee;

    // Clears the given entries, each only if it was not recorded again since it was read.
    QCoro::Task<void> effacerSuppressions(QList<Suppression> acquittees);

protected:
    MagasinSync() = default;
};
