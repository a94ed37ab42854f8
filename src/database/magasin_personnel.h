#pragma once

#include "database/magasin.h"
#include "models/groupe_fonction.h"
#include "models/resume_travailleur.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The store's staff: groups, workers, memberships, accounts, the worker form and the import.
class MagasinPersonnel : public Magasin
{
public:
    // The store's one object (DatabaseHelper) seen as this area: what a caller of the area holds.
    static MagasinPersonnel &instance();

    // Live groups (hidden ones included) by ordre, then nom.
    QCoro::Task<QList<GroupeFonction>> getGroupes();
    // Stored with ordre one above the highest of every row; an existing id is left alone.
    QCoro::Task<> insertGroupe(GroupeFonction groupe);
    QCoro::Task<> updateGroupe(GroupeFonction groupe, bool touch = true);
    // ordre = position in the list, all or nothing.
    QCoro::Task<> updateGroupesOrdre(QList<GroupeFonction> groupes);
    // Marks the group deleted; its sole members move to "Sans groupe". Refuses the
    // fallback group itself (DatabaseException).
    QCoro::Task<> deleteGroupe(QString groupeId);
    // Live, in-order members (archived ones counted) of every group in one statement: group
    // id -> count; a group without such a member has no entry.
    QCoro::Task<QHash<QString, int>> getNombreTravailleursParGroupe();

    // Live workers by nom, prenom: not archived and in order, or every live one.
    QCoro::Task<QList<Travailleur>> getAllTravailleurs(bool includeArchived = false);
    QCoro::Task<QList<Travailleur>> getTravailleursByGroupe(QString groupeId);
    QCoro::Task<QList<Travailleur>> getTravaileursNonEnOrdre();
    // Whatever its flags; nullopt when no row has the id.
    QCoro::Task<std::optional<Travailleur>> getTravailleur(QString travailleurId);
    // Row and memberships (groupeIds, or the main group alone when nullopt; empty ids
    // skipped), existing ones left alone.
    QCoro::Task<> insertTravailleur(Travailleur travailleur,
                                    std::optional<QStringList> groupeIds = std::nullopt);
    QCoro::Task<> updateTravailleur(Travailleur travailleur, bool touch = true);
    QCoro::Task<> setEnOrdre(QString travailleurId, bool enOrdre);
    QCoro::Task<> archiverTravailleur(QString travailleurId);
    QCoro::Task<> restaurerTravailleur(QString travailleurId);
    // Marks the worker and all his clockings deleted (clockings unsynced) and drops his
    // memberships.
    QCoro::Task<> deleteTravailleur(QString travailleurId);

    // Group ids of the worker, ascending.
    QCoro::Task<QStringList> getGroupeIdsTravailleur(QString travailleurId);
    // Replaces the memberships; a repeated id is kept once (its first place). The first id
    // becomes the main group; an empty list leaves the main group as it was.
    QCoro::Task<> setGroupesTravailleur(QString travailleurId, QStringList groupeIds);
    // Every membership in one statement: worker id -> his group ids, ascending. A worker
    // without any has no entry.
    QCoro::Task<QHash<QString, QStringList>> getGroupeIdsParTravailleur();
    // getGroupes, getAllTravailleurs (as summaries, same rows and order) and the memberships
    // of getGroupeIdsParTravailleur in one job (three statements, nothing of ours written
    // between them).
    struct LectureGestionTravailleurs
    {
        QList<GroupeFonction> groupes;
        QList<ResumeTravailleur> travailleurs;
        // Each worker's group ids by his position in `travailleurs` (empty for one without any).
        QList<QStringList> groupeIdsParPosition;
    };
    QCoro::Task<LectureGestionTravailleurs> lireGestionTravailleurs(bool includeArchived);

    // Every account, by login (byte order).
    QCoro::Task<QList<UtilisateurApp>> getAllUtilisateurs();
    // The account with exactly this login, else the one with the lowest id whose login
    // matches without case (A to Z).
    QCoro::Task<std::optional<UtilisateurApp>> getUtilisateurParLogin(QString login);
    QCoro::Task<std::optional<UtilisateurApp>> getComptePersonnelParTravailleur(QString travailleurId);
    // An existing id leaves the table unchanged. A login that another account holds, in any
    // case, throws DatabaseException. updated_at: the record's, or now when empty.
    QCoro::Task<> insertUtilisateur(UtilisateurApp utilisateur);
    // The same, with a step that stands or falls with the row: siAjoute runs on the store's
    // thread inside the insert's transaction, only when the row was added, before the commit;
    // its exception undoes the insert. Returns whether the row was added.
    QCoro::Task<bool> insertUtilisateur(UtilisateurApp utilisateur, std::function<void()> siAjoute);
    // Every column, stamped. A login that another account holds, in any case, throws.
    QCoro::Task<> updateUtilisateur(UtilisateurApp utilisateur);
    QCoro::Task<> deleteUtilisateur(QString utilisateurId);

    // ---- Worker form ----

    // The worker form's own columns (nom, prenom, heures_hebdo, societe, statut_particulier and
    // the eleven document fields, stamped) and the memberships (the first id the main group),
    // in one transaction; supprime, archive, en_ordre and the photo stay as stored. False, and
    // nothing written, when the worker is gone or deleted.
    QCoro::Task<bool> enregistrerFicheTravailleur(Travailleur fiche, QStringList groupeIds);

    // ---- Staff import ----

    // A worker to create. His main group is set by the store from `groupes`.
    struct ImportAjout
    {
        Travailleur travailleur;
        // Group names as written; any case matches; "partout" means every group; none
        // gives "Sans groupe".
        QStringList groupes;
        // The personal account asked for, under this login (an empty one is reported).
        std::optional<QString> login;
    };
    // The file's values for a stored worker; names, flags and photo stay as stored.
    struct ImportModification
    {
        QString travailleurId;
        // None: memberships and main group unchanged.
        QStringList groupes;
        std::optional<QString> societe;
        std::optional<QString> statut;
        Travailleur::DocumentsAdministratifs documents;
    };
    struct ImportPersonnel
    {
        QList<ImportAjout> ajouts;
        QList<ImportModification> modifications;
        QStringList archivages;
        // Hash of the personal accounts' password; none: no account can be created.
        std::optional<QString> motDePasseHash;
    };
    struct BilanImport
    {
        // One reason per account asked for and not created, in row order.
        QStringList comptesNonCrees;
        // Names of the groups created, in creation order.
        QStringList groupesCrees;
    };
    // Colours of the groups that the import creates, taken in turn.
    static const QStringList &paletteImport();
    // The whole import in one transaction: missing groups created (coloured from the palette
    // by the number of names already known), "Sans groupe" created or undeleted when needed,
    // new workers with their memberships and accounts (a login taken in any case, an empty
    // login or no password is reported, not fatal), modifications written onto the current
    // row by id (a deleted row is left alone), archivings of workers still live. Any failure
    // rolls everything back and reaches the caller.
    QCoro::Task<BilanImport> appliquerImportPersonnel(ImportPersonnel import);

protected:
    MagasinPersonnel() = default;
};
