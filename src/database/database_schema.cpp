/*
 * Brings an SQLite file to the schema number kVersion, held in the file's user version.
 * initialiser first refuses a higher stored number and any view, trigger or mismatched object that
 * bears one of the application's table or index names. If the file is not yet current, it takes an
 * exclusive transaction and reads the number again. A stored 0 then runs createSchema, which
 * builds every table and index in its current form and seeds the groups and holidays. Any other
 * stored number runs upgrade, whose steps apply in ascending order. The new number is written
 * last, inside the same transaction.
 */
#include "database/database_schema.h"

#include "database/sql_connection.h"

#include <QUuid>

#include <chrono>

namespace DatabaseSchema {

namespace {

// ---- Helpers ----

QString newId()
{
    // QUuid::createUuid draws from the system's random source: a version 4 UUID.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// The current UTC time as an `updated_at` stamp: milliseconds, plus three more digits when
// the microseconds are not zero.
QString utcStampNow()
{
    using namespace std::chrono;
    // Truncates to whole microseconds. The day part gives the calendar date, and the remainder
    // gives the time of day.
    const auto now = floor<microseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day ymd{day};
    const hh_mm_ss time{now - day};
    // Only the sub-second part, 0 to 999999: at 12:34:56.123456 it holds 123456.
    const int micros = int(time.subseconds().count());
    // Six fields are zero-padded to fixed widths, with the first three fraction digits from micros
    // / 1000: 123456 gives "123".
    QString stamp = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                        .arg(int(ymd.year()), 4, 10, QLatin1Char('0'))
                        .arg(unsigned(ymd.month()), 2, 10, QLatin1Char('0'))
                        .arg(unsigned(ymd.day()), 2, 10, QLatin1Char('0'))
                        .arg(time.hours().count(), 2, 10, QLatin1Char('0'))
                        .arg(time.minutes().count(), 2, 10, QLatin1Char('0'))
                        .arg(qint64(time.seconds().count()), 2, 10, QLatin1Char('0'))
                        .arg(micros / 1000, 3, 10, QLatin1Char('0'));
    // 123456 % 1000 is 456, so the stamp ends ".123456Z"; 123000 leaves ".123Z" with exactly three
    // digits.
    if (micros % 1000 != 0)
        stamp += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    return stamp + QLatin1Char('Z');
}

// A text as an SQL literal, for the places where SQLite takes no bound value (DEFAULT).
QString sqlLiteral(const QString &text)
{
    // Doubles each single quote and wraps the text: O'Brien becomes 'O''Brien'.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void run(SqlConnection &c, const char *sql)
{
    c.executeOnce(QString::fromUtf8(sql));
}

// ---- Tables in their current form ----

constexpr const char *kGroupesFonction = R"(CREATE TABLE groupes_fonction (
    id TEXT PRIMARY KEY,
    nom TEXT NOT NULL,
    description TEXT,
    couleur TEXT NOT NULL DEFAULT 'FF2196F3',
    ordre INTEGER NOT NULL DEFAULT 0,
    supprime INTEGER NOT NULL DEFAULT 0,
    masque INTEGER NOT NULL DEFAULT 0,
    updated_at TEXT NOT NULL DEFAULT ''
))";

// groupe_fonction_id is a NOT NULL single group, kept beside the travailleur_groupes links;
// enregistrerFicheTravailleur sets it to the first listed group.
constexpr const char *kTravailleurs = R"(CREATE TABLE travailleurs (
    id TEXT PRIMARY KEY,
    nom TEXT NOT NULL,
    prenom TEXT NOT NULL,
    groupe_fonction_id TEXT NOT NULL REFERENCES groupes_fonction(id) ON DELETE CASCADE,
    photo_url TEXT,
    heures_hebdo REAL NOT NULL DEFAULT 38.0,
    societe TEXT,
    statut_particulier TEXT,
    date_validite_carte_identite TEXT,
    date_debut_demande_a1 TEXT,
    date_fin_demande_a1 TEXT,
    date_debut_document_a1 TEXT,
    date_fin_document_a1 TEXT,
    numero_limosa TEXT,
    date_debut_limosa TEXT,
    date_fin_limosa TEXT,
    contrat_signe INTEGER,
    date_debut_contrat TEXT,
    date_fin_contrat TEXT,
    supprime INTEGER NOT NULL DEFAULT 0,
    archive INTEGER NOT NULL DEFAULT 0,
    en_ordre INTEGER NOT NULL DEFAULT 1,
    updated_at TEXT NOT NULL DEFAULT ''
))";

// Each clocking row belongs to one worker and is removed with that worker by the cascade.
constexpr const char *kPointages = R"(CREATE TABLE pointages (
    id TEXT PRIMARY KEY,
    travailleur_id TEXT NOT NULL REFERENCES travailleurs(id) ON DELETE CASCADE,
    type TEXT NOT NULL,
    horodatage TEXT NOT NULL,
    synced INTEGER NOT NULL DEFAULT 0,
    supprime INTEGER NOT NULL DEFAULT 0,
    updated_at TEXT NOT NULL DEFAULT ''
))";

// The composite key lets each worker-group pair exist only once; the upgrade's ON CONFLICT clause
// relies on it.
constexpr const char *kTravailleurGroupes = R"(CREATE TABLE travailleur_groupes (
    travailleur_id TEXT NOT NULL REFERENCES travailleurs(id) ON DELETE CASCADE,
    groupe_id TEXT NOT NULL REFERENCES groupes_fonction(id) ON DELETE CASCADE,
    PRIMARY KEY (travailleur_id, groupe_id)
))";

// cle is UNIQUE, so each setting name has one row; id is separate so the row has its own identity.
constexpr const char *kParametres = R"(CREATE TABLE parametres (
    id TEXT PRIMARY KEY,
    cle TEXT NOT NULL UNIQUE,
    valeur TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT ''
))";

constexpr const char *kNotificationsEmail = R"(CREATE TABLE notifications_email (
    id TEXT PRIMARY KEY,
    travailleur_nom TEXT NOT NULL,
    date_absence TEXT NOT NULL,
    destinataires TEXT NOT NULL,
    envoye INTEGER NOT NULL DEFAULT 0,
    lu INTEGER NOT NULL DEFAULT 0,
    date_creation TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT ''
))";

// IF NOT EXISTS because the same statement serves both fresh creation and the last upgrade step.
constexpr const char *kNotificationsVisa = R"(CREATE TABLE IF NOT EXISTS notifications_visa (
    id TEXT PRIMARY KEY,
    travailleur_id TEXT NOT NULL,
    travailleur_nom TEXT NOT NULL,
    societe TEXT,
    document_type TEXT NOT NULL,
    date_echeance TEXT NOT NULL,
    periode_rappel TEXT NOT NULL,
    date_rappel TEXT NOT NULL,
    destinataires TEXT NOT NULL DEFAULT '',
    envoye INTEGER NOT NULL DEFAULT 0,
    lu INTEGER NOT NULL DEFAULT 0,
    date_creation TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT ''
))";

// date is UNIQUE: at most one count row per day.
constexpr const char *kBovinsJournalier = R"(CREATE TABLE bovins_journalier (
    id TEXT PRIMARY KEY,
    date TEXT NOT NULL UNIQUE,
    nombre INTEGER NOT NULL DEFAULT 0,
    incidents TEXT,
    updated_at TEXT NOT NULL DEFAULT ''
))";

// recurrent marks rows whose date is month-day only; the others carry a full date, as the seed
// shows.
constexpr const char *kJoursFeries = R"(CREATE TABLE jours_feries (
    id TEXT PRIMARY KEY,
    date TEXT NOT NULL,
    nom TEXT NOT NULL,
    recurrent INTEGER NOT NULL DEFAULT 0,
    updated_at TEXT NOT NULL DEFAULT ''
))";

// statut defaults to 'approuve', so rows inserted without a status count as approved.
constexpr const char *kAbsences = R"(CREATE TABLE absences (
    id TEXT PRIMARY KEY,
    travailleur_id TEXT NOT NULL REFERENCES travailleurs(id) ON DELETE CASCADE,
    type TEXT NOT NULL DEFAULT 'conge',
    type_libelle TEXT,
    date_debut TEXT NOT NULL,
    date_fin TEXT NOT NULL,
    commentaire TEXT,
    supprime INTEGER NOT NULL DEFAULT 0,
    statut TEXT NOT NULL DEFAULT 'approuve',
    demande_par TEXT,
    updated_at TEXT NOT NULL DEFAULT ''
))";

// login is UNIQUE, so two accounts can never share one.
constexpr const char *kUtilisateursApp = R"(CREATE TABLE utilisateurs_app (
    id TEXT PRIMARY KEY,
    login TEXT NOT NULL UNIQUE,
    mot_de_passe_hash TEXT NOT NULL,
    est_admin INTEGER NOT NULL DEFAULT 0,
    est_approbateur_conges INTEGER NOT NULL DEFAULT 0,
    est_compte_personnel INTEGER NOT NULL DEFAULT 0,
    travailleur_id TEXT,
    groupes_visibles TEXT,
    onglets_visibles TEXT,
    updated_at TEXT NOT NULL DEFAULT ''
))";

// Shared by createSchema and upgrade. Both statements use IF NOT EXISTS, so running them on a file
// that already has the table does not fail.
void createNotificationsVisaTable(SqlConnection &c)
{
    run(c, kNotificationsVisa);
    run(c, "CREATE INDEX IF NOT EXISTS idx_notifications_visa_echeance ON notifications_visa (date_echeance)");
}

// ---- Seeds ----

void seedGroups(SqlConnection &c)
{
    // The position in groupesSemes becomes the ordre column: the first group gets 0, the sixth 5.
    const QList<GroupeSeme> &groups = groupesSemes();
    for (qsizetype ordre = 0; ordre < groups.size(); ++ordre) {
        const GroupeSeme &g = groups.at(ordre);
        c.execute(QStringLiteral("INSERT INTO groupes_fonction (id, nom, description, couleur, ordre) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {g.id, g.nom, g.description, g.couleur, ordre});
    }
}

void seedHolidays(SqlConnection &c)
{
    struct Holiday
    {
        const char *date;
        const char *nom;
        int recurrent;
    };
    // recurrent 1 rows store "MM-DD" and repeat each year; recurrent 0 rows store a full
    // "YYYY-MM-DD" date for one year only.
    static constexpr Holiday holidays[] = {
        {"01-01", "Nouvel An", 1},
        {"05-01", "Fête du Travail", 1},
        {"07-21", "Fête nationale belge", 1},
        {"08-15", "Assomption", 1},
        {"11-01", "Toussaint", 1},
        {"11-11", "Armistice", 1},
        {"12-25", "Noël", 1},
        {"2025-04-21", "Lundi de Pâques", 0},
        {"2025-05-29", "Ascension", 0},
        {"2025-06-09", "Lundi de Pentecôte", 0},
        {"2026-04-06", "Lundi de Pâques", 0},
        {"2026-05-14", "Ascension", 0},
        {"2026-05-25", "Lundi de Pentecôte", 0},
        {"2027-03-29", "Lundi de Pâques", 0},
        {"2027-05-06", "Ascension", 0},
        {"2027-05-17", "Lundi de Pentecôte", 0},
    };
    for (const Holiday &h : holidays) {
        // Each row gets a fresh random id from newId.
        c.execute(QStringLiteral("INSERT INTO jours_feries (id, date, nom, recurrent) VALUES (?, ?, ?, ?) "
                                 "ON CONFLICT(id) DO NOTHING"),
                  {newId(), QString::fromUtf8(h.date), QString::fromUtf8(h.nom), h.recurrent});
    }
}

// ---- Creation ----

void createSchema(SqlConnection &c)
{
    // Tables and indexes are created first; the seeds run last, once groupes_fonction and
    // jours_feries exist.
    run(c, kGroupesFonction);
    run(c, kTravailleurs);
    run(c, kPointages);
    run(c, "CREATE INDEX idx_pointages_travailleur ON pointages (travailleur_id)");
    run(c, "CREATE INDEX idx_pointages_horodatage ON pointages (horodatage)");
    run(c, "CREATE INDEX idx_travailleurs_groupe ON travailleurs (groupe_fonction_id)");
    run(c, kTravailleurGroupes);
    run(c, kParametres);
    run(c, kNotificationsEmail);
    createNotificationsVisaTable(c);
    run(c, kBovinsJournalier);
    run(c, kJoursFeries);
    run(c, kAbsences);
    run(c, "CREATE INDEX idx_absences_travailleur ON absences (travailleur_id)");
    run(c, "CREATE INDEX idx_absences_dates ON absences (date_debut, date_fin)");
    run(c, kUtilisateursApp);
    // Only reached for a file at schema 0, so the seed rows are inserted into empty tables.
    seedGroups(c);
    seedHolidays(c);
}

// ---- Migration ----

void addColumn(SqlConnection &c, const char *table, const QString &declaration)
{
    // The declaration is spliced in as text; SQLite takes no bound parameters in ALTER TABLE.
    c.executeOnce(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QString::fromUtf8(table), declaration));
}

void addColumn(SqlConnection &c, const char *table, const char *declaration)
{
    addColumn(c, table, QString::fromUtf8(declaration));
}

// Steps are cumulative, not exclusive. A file stored at 12 runs the steps for 13 through 18, and a
// file at 1 runs every step. Each NOT NULL column added carries a DEFAULT, because SQLite's ADD
// COLUMN needs one to fill the existing rows.
void upgrade(SqlConnection &c, int from)
{
    if (from < 2)
        addColumn(c, "travailleurs", "heures_hebdo REAL NOT NULL DEFAULT 38.0");
    if (from < 3)
        addColumn(c, "groupes_fonction", "ordre INTEGER NOT NULL DEFAULT 0");
    if (from < 4) {
        // This earlier two-column form of parametres is dropped and rebuilt with an id and a stamp
        // at step 12.
        run(c, "CREATE TABLE IF NOT EXISTS parametres (\n"
               "    cle TEXT PRIMARY KEY,\n"
               "    valeur TEXT NOT NULL\n"
               ")");
        run(c, "CREATE TABLE IF NOT EXISTS notifications_email (\n"
               "    id TEXT PRIMARY KEY,\n"
               "    travailleur_nom TEXT NOT NULL,\n"
               "    date_absence TEXT NOT NULL,\n"
               "    destinataires TEXT NOT NULL,\n"
               "    envoye INTEGER NOT NULL DEFAULT 0,\n"
               "    date_creation TEXT NOT NULL\n"
               ")");
    }
    if (from < 5) {
        addColumn(c, "travailleurs", "societe TEXT");
        // regime is added here and renamed to statut_particulier at step 10, so the stored values
        // carry over.
        addColumn(c, "travailleurs", "regime TEXT");
        run(c, "CREATE TABLE IF NOT EXISTS bovins_journalier (\n"
               "    id TEXT PRIMARY KEY,\n"
               "    date TEXT NOT NULL UNIQUE,\n"
               "    nombre INTEGER NOT NULL DEFAULT 0\n"
               ")");
    }
    if (from < 6) {
        // kTravailleurGroupes has no IF NOT EXISTS, hence the explicit check.
        if (!c.tableExists(QStringLiteral("travailleur_groupes")))
            run(c, kTravailleurGroupes);
        // Copies each worker's single group into the link table, skipping NULL and empty values.
        // The ON CONFLICT clause keeps pairs that are already present from aborting the step.
        run(c, "INSERT INTO travailleur_groupes (travailleur_id, groupe_id) "
               "SELECT id, groupe_fonction_id FROM travailleurs "
               "WHERE groupe_fonction_id IS NOT NULL AND groupe_fonction_id <> '' "
               "ON CONFLICT(travailleur_id, groupe_id) DO NOTHING");
    }
    if (from < 7) {
        // Adds the same soft-delete flag to three tables. Every existing row starts as not
        // deleted.
        for (const char *table : {"groupes_fonction", "travailleurs", "pointages"})
            addColumn(c, table, "supprime INTEGER NOT NULL DEFAULT 0");
    }
    if (from < 8) {
        run(c, "CREATE TABLE IF NOT EXISTS jours_feries (\n"
               "    id TEXT PRIMARY KEY,\n"
               "    date TEXT NOT NULL,\n"
               "    nom TEXT NOT NULL,\n"
               "    recurrent INTEGER NOT NULL DEFAULT 0\n"
               ")");
        seedHolidays(c);
    }
    if (from < 9) {
        // The rows that exist now were never stamped: they all take the time of the upgrade.
        const QString stamped = QStringLiteral("updated_at TEXT NOT NULL DEFAULT %1").arg(sqlLiteral(utcStampNow()));
        for (const char *table : {"groupes_fonction", "travailleurs", "pointages", "bovins_journalier",
                                  "jours_feries", "notifications_email"})
            addColumn(c, table, stamped);
    }
    if (from < 10) {
        addColumn(c, "travailleurs", "archive INTEGER NOT NULL DEFAULT 0");
        // Needs the regime column that step 5 added.
        run(c, "ALTER TABLE travailleurs RENAME COLUMN regime TO statut_particulier");
    }
    if (from < 11) {
        run(c, "CREATE TABLE IF NOT EXISTS absences (\n"
               "    id TEXT PRIMARY KEY,\n"
               "    travailleur_id TEXT NOT NULL REFERENCES travailleurs(id) ON DELETE CASCADE,\n"
               "    type TEXT NOT NULL DEFAULT 'conge',\n"
               "    date_debut TEXT NOT NULL,\n"
               "    date_fin TEXT NOT NULL,\n"
               "    commentaire TEXT,\n"
               "    supprime INTEGER NOT NULL DEFAULT 0,\n"
               "    updated_at TEXT NOT NULL DEFAULT ''\n"
               ")");
        run(c, "CREATE INDEX IF NOT EXISTS idx_absences_travailleur ON absences (travailleur_id)");
        run(c, "CREATE INDEX IF NOT EXISTS idx_absences_dates ON absences (date_debut, date_fin)");
    }
    if (from < 12) {
        // Settings get a row id and a stamp: read them, rebuild the table, write them back.
        QList<QVariantMap> rows;
        // The rows are read before the table is dropped, and each is written back with a new id
        // and one shared stamp. A missing table leaves the list empty, so the rebuilt table starts
        // empty.
        if (c.tableExists(QStringLiteral("parametres")))
            rows = c.select(QStringLiteral("SELECT cle, valeur FROM parametres"));
        run(c, "DROP TABLE IF EXISTS parametres");
        run(c, kParametres);
        const QString stamp = utcStampNow();
        for (const QVariantMap &row : rows) {
            c.execute(QStringLiteral("INSERT INTO parametres (id, cle, valeur, updated_at) VALUES (?, ?, ?, ?)"),
                      {newId(), row.value(QStringLiteral("cle")), row.value(QStringLiteral("valeur")), stamp});
        }
    }
    if (from < 13)
        addColumn(c, "notifications_email", "lu INTEGER NOT NULL DEFAULT 0");
    if (from < 14) {
        run(c, "CREATE TABLE IF NOT EXISTS utilisateurs_app (\n"
               "    id TEXT PRIMARY KEY,\n"
               "    login TEXT NOT NULL UNIQUE,\n"
               "    mot_de_passe_hash TEXT NOT NULL,\n"
               "    est_admin INTEGER NOT NULL DEFAULT 0,\n"
               "    groupes_visibles TEXT,\n"
               "    onglets_visibles TEXT,\n"
               "    updated_at TEXT NOT NULL DEFAULT ''\n"
               ")");
        // Existing workers start with en_ordre set to 1.
        addColumn(c, "travailleurs", "en_ordre INTEGER NOT NULL DEFAULT 1");
        addColumn(c, "bovins_journalier", "incidents TEXT");
    }
    if (from < 15) {
        // The three account columns that utilisateurs_app in step 14 lacks are added here, so both
        // routes end with the same columns.
        addColumn(c, "utilisateurs_app", "est_approbateur_conges INTEGER NOT NULL DEFAULT 0");
        addColumn(c, "utilisateurs_app", "est_compte_personnel INTEGER NOT NULL DEFAULT 0");
        addColumn(c, "utilisateurs_app", "travailleur_id TEXT");
        // Existing absences become 'approuve', the same default that new rows get.
        addColumn(c, "absences", "statut TEXT NOT NULL DEFAULT 'approuve'");
        addColumn(c, "absences", "type_libelle TEXT");
        addColumn(c, "absences", "demande_par TEXT");
    }
    if (from < 16)
        addColumn(c, "groupes_fonction", "masque INTEGER NOT NULL DEFAULT 0");
    if (from < 17) {
        for (const char *column : {"date_validite_carte_identite TEXT", "date_debut_demande_a1 TEXT",
                                   "date_fin_demande_a1 TEXT", "date_debut_document_a1 TEXT",
                                   "date_fin_document_a1 TEXT", "numero_limosa TEXT", "date_debut_limosa TEXT",
                                   "date_fin_limosa TEXT", "contrat_signe INTEGER", "date_debut_contrat TEXT",
                                   "date_fin_contrat TEXT"})
            addColumn(c, "travailleurs", column);
    }
    // The last step; its statements are idempotent thanks to IF NOT EXISTS.
    if (from < 18)
        createNotificationsVisaTable(c);
}

// A view, a trigger or an index that bears the name of one of our tables (or a table or
// view bearing an index's name) would make creation or migration fail with SQLite's English
// reason, or worse let the program read a view as its table: refused first, in French.
void refuserNomsPris(SqlConnection &c)
{
    // Must list every table that createSchema builds; a name missing here would let a view or
    // trigger of that name through.
    static const QStringList tables = {
        QStringLiteral("groupes_fonction"),   QStringLiteral("travailleurs"),        QStringLiteral("pointages"),
        QStringLiteral("travailleur_groupes"), QStringLiteral("parametres"),         QStringLiteral("notifications_email"),
        QStringLiteral("notifications_visa"), QStringLiteral("bovins_journalier"),   QStringLiteral("jours_feries"),
        QStringLiteral("absences"),           QStringLiteral("utilisateurs_app")};
    static const QStringList index = {
        QStringLiteral("idx_pointages_travailleur"), QStringLiteral("idx_pointages_horodatage"),
        QStringLiteral("idx_travailleurs_groupe"),   QStringLiteral("idx_absences_travailleur"),
        QStringLiteral("idx_absences_dates"),        QStringLiteral("idx_notifications_visa_echeance")};
    // sqlite_master lists every table, index, view and trigger of the main database, including
    // SQLite's own automatic indexes, whose names match neither list.
    for (const QVariantMap &objet : c.select(QStringLiteral("SELECT type, name FROM sqlite_master"))) {
        const QString type = objet.value(QStringLiteral("type")).toString();
        const QString nom = objet.value(QStringLiteral("name")).toString();
        // Case-insensitive, because SQLite treats names that differ only in case as the same name.
        const bool nomDeTable = tables.contains(nom, Qt::CaseInsensitive);
        const bool nomDIndex = index.contains(nom, Qt::CaseInsensitive);
        // An object passes when its name is none of ours, or when it is ours with the matching
        // type. A view named TRAVAILLEURS is refused, and so is a table named idx_absences_dates.
        // The index idx_absences_dates passes.
        if ((!nomDeTable || type == QLatin1String("table")) && (!nomDIndex || type == QLatin1String("index")))
            continue;
        const QString genre = type == QLatin1String("view")      ? QStringLiteral("une vue nommée")
                              : type == QLatin1String("trigger") ? QStringLiteral("un déclencheur nommé")
                              : type == QLatin1String("index")   ? QStringLiteral("un index nommé")
                              : type == QLatin1String("table")   ? QStringLiteral("une table nommée")
                                                                 : QStringLiteral("un objet nommé");
        // The first offending object ends the scan with an exception, before any write.
        throw DatabaseException(
            QStringLiteral("la base contient %1 « %2 », le nom d’%3 de l’application : elle ne peut pas être "
                           "mise à jour. Renommez ou supprimez cet objet, puis relancez l’application.")
                .arg(genre, nom, nomDeTable ? QStringLiteral("une table") : QStringLiteral("un index")));
    }
}

// A newer build may have renamed or moved what this one reads: every screen would fail in
// SQLite's English, and a write of ours could break the newer build's rules. Refused before
// anything is written.
void refuserVersionPlusRecente(int version)
{
    // Only a higher number is refused here; a negative number is refused inside the transaction.
    if (version > kVersion)
        throw DatabaseException(
            QStringLiteral("la base a été créée par une version plus récente de Tavelin (schéma %1, celle-ci "
                           "connaît le schéma %2) : installez la version à jour de l’application. Le fichier "
                           "n’a pas été modifié.")
                .arg(version)
                .arg(kVersion));
}

} // namespace

// The order of the list sets each group's ordre at seeding.
const QList<GroupeSeme> &groupesSemes()
{
    // Fixed forever: every installation seeds the same six rows, so that the server's copy of
    // each, once changed anywhere, is the newer version of the row a new store holds. Version 5
    // UUIDs of each name, written out.
    static const QList<GroupeSeme> groupes = {
        {QStringLiteral("7068edb9-c850-5945-905b-1010cb383699"), QStringLiteral("Abattoir"),
         QStringLiteral("Équipe abattoir"), QStringLiteral("FFF44336")},
        {QStringLiteral("b0052007-bc94-5f18-a925-cdfc4c2f354c"), QStringLiteral("PAT"), QStringLiteral("Équipe PAT"),
         QStringLiteral("FFFF9800")},
        {QStringLiteral("da6b8cef-6755-5ed1-b2bc-d23bba903ecc"), QStringLiteral("Admin"),
         QStringLiteral("Administration"), QStringLiteral("FF2196F3")},
        {QStringLiteral("cf51035b-7328-51be-9dc2-321f4b0ad55a"), QStringLiteral("Equipe de nuit"),
         QStringLiteral("Équipe de nuit"), QStringLiteral("FF9C27B0")},
        {QStringLiteral("42a2f960-be34-5d3b-bcf2-7123a40dacf3"), QStringLiteral("Horeca"), QStringLiteral("Horeca"),
         QStringLiteral("FF009688")},
        {QStringLiteral("b90027fd-373e-555a-a085-3e575c6c72df"), QStringLiteral("Chauffeur"),
         QStringLiteral("Chauffeurs"), QStringLiteral("FF795548")},
    };
    // A function-local static, built once on first call and shared by every caller.
    return groupes;
}

void initialiser(SqlConnection &connection)
{
    // Checked before any statement that writes.
    refuserVersionPlusRecente(connection.userVersion());
    // At every start, not only at creation: a view read in place of its table, or a trigger
    // that writes behind each statement, is not this program's store.
    refuserNomsPris(connection);
    // Returns at once on a current file; refuserNomsPris has already run either way.
    if (connection.userVersion() == kVersion)
        return;
    // BEGIN EXCLUSIVE holds the write lock for the whole check-and-change.
    connection.transaction(
        [&connection] {
            // Read again under the lock: another process may have brought the file up meanwhile.
            const int stored = connection.userVersion();
            refuserVersionPlusRecente(stored);
            if (stored == kVersion)
                return;
            // A negative user version matches neither path, so it is refused.
            if (stored < 0)
                throw DatabaseException(QStringLiteral("version de schéma inconnue : %1").arg(stored));
            // SQLite reports user version 0 for a file that never set it, so 0 means a fresh
            // store.
            if (stored == 0)
                createSchema(connection);
            else
                upgrade(connection, stored);
            // Written only after every step above has returned without throwing, inside the same
            // transaction.
            connection.setUserVersion(kVersion);
        },
        QStringLiteral("BEGIN EXCLUSIVE"));
}

} // namespace DatabaseSchema
