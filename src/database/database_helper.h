#pragma once

#include "database/console_lignes.h"
#include "database/database.h"
#include "database/sync_lignes.h"
#include "models/absence.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/notification_email.h"
#include "models/pointage.h"
#include "models/resume_travailleur.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The live clockings of a period by worker id: his days, ascending.
using PointagesParTravailleur = QHash<QString, QList<JourDePointages>>;

// The single access object of the local store. It holds no state of its own: the open
// handle lives in one static slot, created on first use and kept for the life of the process.
class DatabaseHelper
{
public:
    static DatabaseHelper &instance();

    // The open handle, created or migrated to the current schema version on first use.
    QCoro::Task<Database *> database();

    // "databases/tavelin.db" under the working directory at the time of the first use.
    static QString defaultFilePath();

    // Closes the handle once its queued jobs have run (a later use opens the file again).
    // The program calls it as it ends, while Qt and the statics its jobs use are alive: left
    // to the statics' teardown, a job still running would outlive what it uses.
    static void fermer();
    // Tests only: closes the handle so that the next use opens the file under the
    // working directory of that moment.
    static void resetForTesting();

    // ---- Settings, groups, workers, memberships, accounts ----

    // The fixed id of the fallback group "Sans groupe".
    static QString idSansGroupe() { return QStringLiteral("00000000-0000-0000-0000-000000000000"); }

    // Value of a settings key, or nullopt when the key is not stored.
    QCoro::Task<std::optional<QString>> getParametre(QString cle);
    // Upsert by key, stamped.
    QCoro::Task<> setParametre(QString cle, QString valeur);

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
    QCoro::Task<GroupeFonction> getOuCreerSansGroupe();
    // Live, in-order members (archived ones counted).
    QCoro::Task<int> getNombreTravailleurs(QString groupeId);
    // The same count for every group in one statement: group id -> count; a group without
    // such a member has no entry.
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
    QCoro::Task<int> getNombreGroupesTravailleur(QString travailleurId);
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
    // The same, with a step that stands or falls with the row: siAjoute runs on the database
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

    // ---- Clockings, absences, holidays, cattle counts ----

    // Operations given a date-time use only its local calendar day.

    // Live clockings of the worker on that day, by horodatage.
    QCoro::Task<QList<Pointage>> getPointagesDuJour(QString travailleurId, DateHeure jour);
    // Live clockings from the first day to the last day, both whole days, by horodatage.
    QCoro::Task<QList<Pointage>> getPointagesTravailleurParPeriode(QString travailleurId,
                                                                  DateHeure debut, DateHeure fin);
    // The same period for every worker, or for the listed ones only, in one statement (a range
    // on the time index): worker id -> his days with clockings, by local calendar day in
    // ascending order, each day in time order. A worker without clockings has no entry; an
    // empty list reads nothing.
    QCoro::Task<PointagesParTravailleur> getPointagesParPeriode(DateHeure debut, DateHeure fin,
                                                                std::optional<QStringList> travailleurIds = std::nullopt);
    // An existing id leaves the table unchanged.
    QCoro::Task<> insertPointage(Pointage pointage);
    // Deleted and unsynced, stamped.
    QCoro::Task<> softDeletePointage(QString pointageId);
    // The day's last live clocking is marked deleted and unsynced; nothing on an empty day.
    QCoro::Task<> supprimerDernierPointage(QString travailleurId, DateHeure jour);
    // New local time, unsynced, stamped.
    QCoro::Task<> updatePointageHorodatage(QString pointageId, DateHeure horodatage);

    // ---- Manual and batch clocking ----

    // One transaction: the worker's live clockings of the day of `jour` are marked deleted,
    // unsynced and stamped, then `nouveaux` are inserted (an existing id fails the whole).
    // Gives the clockings replaced, in time order.
    QCoro::Task<QList<Pointage>> remplacerPointagesDuJour(QString travailleurId, DateHeure jour,
                                                          QList<Pointage> nouveaux);
    struct ResultatLot
    {
        int ecrits = 0;
        // Allowed the kind, but their last clocking is later than the batch time.
        int ignores = 0;
    };
    // One transaction, judged on the live clockings of the day of `moment` as they are then:
    // each listed worker still eligible whose last clocking allows the kind next gets one new
    // clocking of the kind at `moment`, unless his last clocking is later than `moment`.
    QCoro::Task<ResultatLot> insererPointagesLot(QStringList travailleurIds, TypePointage type,
                                                 DateHeure moment);

    // Live absences of every status, latest first day first.
    QCoro::Task<QList<Absence>> getAbsences();
    // Live absences covering the day ("yyyy-MM-dd").
    QCoro::Task<QList<Absence>> getAbsencesPourDate(QString jour);
    QCoro::Task<QList<Absence>> getAbsencesEnAttente();
    // Live absences overlapping the days, by first day.
    QCoro::Task<QList<Absence>> getAbsencesParPeriode(QString debut, QString fin);
    QCoro::Task<QList<Absence>> getAbsencesTravailleurComplet(QString travailleurId);
    // Plain insert: an existing id throws.
    QCoro::Task<> insertAbsence(Absence absence);
    QCoro::Task<> updateAbsence(Absence absence);
    QCoro::Task<> supprimerAbsence(QString absenceId);
    // Status "approuve", stamped.
    QCoro::Task<> updateStatutAbsence(QString absenceId);
    // Status "refuse", stamped; the comment is replaced only when one is given.
    QCoro::Task<> updateStatutAbsenceAvecCommentaire(QString absenceId,
                                                     std::optional<QString> commentaire = std::nullopt);

    // A dated holiday on that day, or a recurring one on its month and day.
    QCoro::Task<bool> isJourFerie(QDate jour);
    // Every row, by date text (recurring "MM-dd" rows first).
    QCoro::Task<QList<QVariantMap>> getJoursFeries();
    QCoro::Task<> insertJourFerie(QString date, QString nom, bool recurrent);
    QCoro::Task<> deleteJourFerie(QString jourFerieId);

    // ---- Holidays screen ----

    // A dated holiday: "yyyy-MM-dd" and its name.
    struct JourFerieDate
    {
        QString date;
        QString nom;
    };
    // One transaction: each day whose date text no row holds yet (of either kind) is stored
    // as a dated holiday; the number stored.
    QCoro::Task<int> ajouterJoursFeriesAbsents(QList<JourFerieDate> jours);

    // The day's count, or nullopt.
    QCoro::Task<std::optional<int>> getBovinsJournalier(DateHeure jour);
    // Rows from the first day to the last day, both included, latest first.
    QCoro::Task<QList<QVariantMap>> getBovinsParPeriode(DateHeure debut, DateHeure fin);
    // Upsert by day, stamped.
    QCoro::Task<> setBovinsJournalierAvecIncidents(DateHeure jour, int nombre,
                                                   std::optional<QString> incidents);

    // ---- Cattle count screen ----

    // The day's row (id, date, nombre, incidents, updated_at), or nullopt.
    QCoro::Task<std::optional<QVariantMap>> getBovinJour(DateHeure jour);
    // The row's count, stamped now.
    QCoro::Task<> updateBovinNombre(QString id, int nombre);
    // Removes the row and records the id as deleted in the same transaction, so that a pull
    // does not bring it back.
    QCoro::Task<> supprimerBovin(QString id);
    // Appends an incident type to the setting "types_incidents_bovins" as it is stored at
    // that moment, in one transaction, and gives the new list. nullopt, and nothing written,
    // when a stored type equals it without regard to case.
    QCoro::Task<std::optional<QStringList>> ajouterTypeIncidentBovin(QString type);

    // ---- Personal space ----

    // Outcome of a worker's own leave request.
    enum class ResultatDemandeConge {
        enregistree,
        // The worker has a live absence or request, not refused, on one of the days.
        chevauchement,
        // No live worker row has the request's worker id.
        travailleurIntrouvable,
    };
    // One job: checks that the worker exists and is not deleted, that none of his live,
    // non-refused absences overlaps the request's days, then inserts the request.
    QCoro::Task<ResultatDemandeConge> insertDemandeConge(Absence demande);

    // ---- E-mail queue and document reminders ----

    // A new absence notice: the worker's name, the notice's date text (the absent day as
    // dd/MM/yyyy, or the text of a contested day) and the recipients as they stand now.
    struct NouvelleNotificationEmail
    {
        QString id;
        QString travailleurNom;
        QString dateAbsence;
        QString destinataires;
    };

    // A new document reminder; days as "yyyy-MM-dd".
    struct NouvelleNotificationVisa
    {
        QString id;
        QString travailleurId;
        QString travailleurNom;
        std::optional<QString> societe;
        QString documentType;
        QString dateEcheance;
        QString periodeRappel;
        QString dateRappel;
        QString destinataires;
    };

    // What a send did for one recipient of a queued row. Kept on this installation only
    // (a local table beside the schema), so that a row sent to some of its recipients is
    // sent later to the others alone.
    struct EnvoiDestinataire
    {
        enum class Etat { remis, refuse, differe };
        QString adresse;
        Etat etat = Etat::differe;
        // The server's or the sender's French reason; empty when delivered.
        QString raison;
        bool operator==(const EnvoiDestinataire &) const = default;
    };
    // Absence notices (notifications_email), rows as column -> value.
    QCoro::Task<QList<QVariantMap>> getAllNotifications();          // newest first
    // The inbox's load in one job: the same rows and order as notices, read straight from
    // SQLite (no driver value, no map per row), and the recipients setting
    // ("email_destinataires", nullopt when unset).
    struct LectureBoite
    {
        QList<NotificationEmail> notifications;
        std::optional<QString> destinataires;
        // What the sends recorded per recipient, by notice id (see getEnvoisDestinataires).
        QHash<QString, QList<EnvoiDestinataire>> envois;
    };
    QCoro::Task<LectureBoite> getNotificationsBoite();
    QCoro::Task<QList<QVariantMap>> getNotificationsNonEnvoyees();  // oldest first
    QCoro::Task<int> getNombreNotificationsNonLues();
    // Plain insert, unsent and unread, created and stamped now; an existing id fails.
    QCoro::Task<void> insertNotificationEmail(NouvelleNotificationEmail notification);
    QCoro::Task<void> marquerNotificationEnvoyee(QString id);
    QCoro::Task<void> marquerNotificationLue(QString id);
    QCoro::Task<void> marquerNotificationNonLue(QString id);
    QCoro::Task<void> marquerToutesNotificationsLues();
    // Removes the row and remembers the id so that a pull does not bring it back.
    QCoro::Task<void> supprimerNotification(QString id);

    // Document reminders (notifications_visa), ordered by due day, then worker name.
    QCoro::Task<QList<QVariantMap>> getAllNotificationsVisa();
    // The inbox's rows: only the columns its cards and detail show, in the same order, read
    // straight from SQLite, and what the sends recorded per recipient.
    struct RappelVisa
    {
        QString id;
        QString travailleurId;
        QString travailleurNom;
        QVariant societe; // null when not given
        QString documentType;
        QString dateEcheance;
        QString periodeRappel;
        QString destinataires;
        bool envoye = false;
        bool lu = false;
    };
    struct LectureRappelsVisa
    {
        QList<RappelVisa> rappels;
        QHash<QString, QList<EnvoiDestinataire>> envois;
    };
    QCoro::Task<LectureRappelsVisa> getRappelsVisaBoite();
    QCoro::Task<QList<QVariantMap>> getNotificationsVisaNonEnvoyees();
    QCoro::Task<int> getNombreNotificationsVisaNonLues();
    // Insert-or-ignore: the new row's rowid (> 0) when it was added, 0 when the id exists
    // (the existing row is left as it is).
    QCoro::Task<qint64> insertNotificationVisa(NouvelleNotificationVisa notification);
    // Sent, with the recipients actually used (";"-joined).
    QCoro::Task<void> marquerNotificationVisaEnvoyee(QString id, QString destinataires);
    QCoro::Task<void> marquerNotificationVisaLue(QString id, bool lu);
    QCoro::Task<void> marquerToutesNotificationsVisaLues();

    // Table "notifications_email" or "notifications_visa"; by row id, in the order written.
    QCoro::Task<QHash<QString, QList<EnvoiDestinataire>>> getEnvoisDestinataires(QString table);
    // One transaction: records the recipients' outcomes of a row, marks it sent when
    // `termine`, and replaces its recipients by `destinataires` when given.
    QCoro::Task<void> noterEnvoi(QString table, QString id, QList<EnvoiDestinataire> envois, bool termine,
                                 std::optional<QString> destinataires = std::nullopt);

    // ---- Synchronisation support ----

    // Whole-table reads for the push (deleted rows included).
    QCoro::Task<QList<GroupeFonction>> getGroupesPourSync();           // by ordre, nom
    QCoro::Task<QList<Travailleur>> getAllTravailleursPourSync();      // by nom, prenom
    // Maps "travailleurId" -> worker id, "groupeId" -> group id.
    QCoro::Task<QList<QVariantMap>> getAllTravailleurGroupesPourSync();
    QCoro::Task<QList<Pointage>> getPointagesNonSynces();              // by horodatage
    QCoro::Task<QList<QVariantMap>> getAllParametresForSync();
    QCoro::Task<QList<QVariantMap>> getAllAbsencesRaw();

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

    // One transaction: live groups of the same name are folded into the one with the
    // lowest ordre (memberships, main groups); the others are marked deleted, unstamped.
    QCoro::Task<void> deduplicateGroupes();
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

    // Rows deleted outright (accounts, holidays, absence notices, cattle counts) are
    // remembered until the server has acknowledged them, so that a pull cannot revive them.
    // `table` is one of "utilisateurs_app", "jours_feries", "notifications_email",
    // "bovins_journalier"; another name throws DatabaseException.
    using Suppression = synchro::SuppressionNotee;
    // Worker side, to be called inside the deleting transaction.
    static void noterSuppression(SqlConnection &c, QString table, QString id);
    // Worker side: forgets a deletion (an id stored again on purpose).
    static void oublierSuppression(SqlConnection &c, QString table, QString id);
    QCoro::Task<void> enregistrerSuppression(QString table, QString id);
    QCoro::Task<QList<Suppression>> getSuppressionsPourSync(); // oldest first
    // Clears the given entries, each only if it was not recorded again since it was read.
    QCoro::Task<void> effacerSuppressions(QList<Suppression> acquittees);
    // Creates the deleted-id table when missing; run at open after the schema.
    static void creerTableSuppressions(SqlConnection &c);
    static void creerTableEnvois(SqlConnection &c);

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


    // ---- Database console (built-in superadmin) ----
    // Names are checked against sqlite_master and the table's columns, then quoted; values
    // are bound. Rows are addressed by their whole key: the declared primary key, else "id",
    // else every loaded column (refused when several rows match). Writes stamp nothing.

    // Table names, by name.
    QCoro::Task<QStringList> consoleTables();
    // Every column in declared order, at most `limite` rows, no ordering.
    QCoro::Task<console::Table> consoleOuvrirTable(QString table, int limite = console::lignesParTable);
    // One statement as typed, kept out of the prepared-statement cache: a statement that
    // yields columns is a read (at most `plafond` rows), any other a write with its own change
    // count. A transaction it leaves open is rolled back in the same job.
    QCoro::Task<console::Resultat> consoleExecuter(QString sql, int plafond = console::plafondLecture);
    // The non-empty fields only, so that defaults apply.
    QCoro::Task<> consoleAjouterLigne(QString table, QMap<QString, QString> champs);
    // Writes the fields whose text differs from the loaded one; an emptied field becomes NULL
    // where the column allows it. Nothing to write does nothing.
    QCoro::Task<> consoleModifierLigne(QString table, console::Ligne ligne, QMap<QString, QString> champs);
    QCoro::Task<> consoleSupprimerLigne(QString table, console::Ligne ligne);
    // Gives the count of deleted rows.
    QCoro::Task<int> consoleSupprimerTout(QString table);

    // ---- Leave approval and absence planning ----
    // Read in one job: every worker but the deleted ones (archived and not-in-order included)
    // by surname then first name, every membership, and the live absences, latest first day
    // first. With demandesSeulement, only the leave requests (pending, refused, and approved
    // ones that carry a requester) of live workers.
    struct LectureConges
    {
        QList<Travailleur> travailleurs;
        QHash<QString, QStringList> groupesParTravailleur;
        QList<Absence> absences;
    };
    QCoro::Task<LectureConges> lireConges(bool demandesSeulement);
    // The home's badge: the pending requests of live workers, counted in SQL by worker, and
    // those workers' memberships (the account's visibility is the caller's). Reads the
    // pending rows only, through their partial index.
    struct DemandesEnAttente
    {
        QHash<QString, int> parTravailleur;
        QHash<QString, QStringList> groupesParTravailleur;
    };
    QCoro::Task<DemandesEnAttente> lireDemandesEnAttente();
    // Decisions on a live row only; false when no row changed (deleted or unknown). A refusal
    // reason is appended to the stored comment in SQL, "Refusé car: " on a line of its own.
    QCoro::Task<bool> approuverAbsence(QString absenceId);
    QCoro::Task<bool> refuserAbsence(QString absenceId, std::optional<QString> motif);
    // Several absences in one transaction: all or none.
    QCoro::Task<> insertAbsences(QList<Absence> absences);
    // Rewrites every column of a live absence; false when it is no longer there.
    QCoro::Task<bool> remplacerAbsence(Absence absence);

    // ---- Settings screen ----

    // Writes the account's password hash and stamp only, then reads the row back in the same
    // transaction; nullopt when no row has this id.
    QCoro::Task<std::optional<UtilisateurApp>> changerMotDePasseHash(QString utilisateurId, QString hash);

    // ---- Daily dashboard ----
    // Read in one job: the live workers neither archived nor out of order, by surname then
    // first name; every membership; the live absences covering the day ("yyyy-MM-dd"), of
    // every status; the holidays, dated ones as "yyyy-MM-dd" and recurring ones as "MM-dd".
    struct LectureTableauDeBord
    {
        QList<Travailleur> travailleurs;
        QHash<QString, QStringList> groupesParTravailleur;
        QList<Absence> absences;
        QSet<QString> feriesDates;
        QSet<QString> feriesRecurrents;
    };
    QCoro::Task<LectureTableauDeBord> lireTableauDeBord(QString jour);


private:
    DatabaseHelper() = default;
    static Database &handle();

    template<typename F>
    static auto run(F f)
    {
        return handle().run(std::move(f));
    }
    template<typename F>
    static auto transaction(F f)
    {
        return handle().transaction(std::move(f));
    }
};
