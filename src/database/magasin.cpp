#include "database/magasin.h"

#include "database/database_schema.h"
#include "database/magasin_notifications.h"
#include "database/tables_suppressions.h"

#include "models/horodatage.h"

#include <QDir>

#include <memory>

namespace {

std::unique_ptr<Database> &handleSlot()
{
    static std::unique_ptr<Database> slot;
    return slot;
}

void verifierTableSuppressions(const QString &table)
{
    if (!tablesSuppressions().contains(table))
        throw DatabaseException(QStringLiteral("table sans suivi des suppressions : %1").arg(table));
}

} // namespace

QString Magasin::defaultFilePath()
{
    return QDir::current().absoluteFilePath(QStringLiteral("databases/tavelin.db"));
}

Database &Magasin::handle()
{
    auto &slot = handleSlot();
    if (!slot)
        slot = std::make_unique<Database>(defaultFilePath(), [](SqlConnection &c) {
            // Refuses a file from a newer build: what follows only runs at our version.
            DatabaseSchema::initialiser(c);
            MagasinNotifications::preparerConnexionBoite(c);
            // Readers and the writer apart, and one sync of the log per commit instead of a
            // journal file made, synced and deleted (synchronous stays FULL: a committed
            // clocking survives a power cut).
            c.executeOnce(QStringLiteral("PRAGMA journal_mode = WAL"));
            // Local additions outside the versioned schema (its version stays the same).
            creerTableSuppressions(c);
            creerTableComptesEnConflit(c);
            creerTableEnvois(c);
            creerTableGrainesEnAttente(c);
            // The schema's index on travailleur_id alone makes a worker's day or month read
            // walk his whole history and sort it; this one serves worker, time range and order.
            c.executeOnce(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_pointages_travailleur_horodatage "
                                         "ON pointages (travailleur_id, horodatage)"));
            // The home's counts and the senders' queues: partial indexes hold only the rows
            // still unread, unsent or pending, so each load reads a few pages instead of the
            // whole table (the count and the queue's order come from the index itself).
            for (const char *index : {
                     "CREATE INDEX IF NOT EXISTS idx_notifications_email_non_lues "
                     "ON notifications_email (lu) WHERE lu = 0",
                     "CREATE INDEX IF NOT EXISTS idx_notifications_email_non_envoyees "
                     "ON notifications_email (date_creation) WHERE envoye = 0",
                     "CREATE INDEX IF NOT EXISTS idx_notifications_visa_non_lues "
                     "ON notifications_visa (lu) WHERE lu = 0",
                     "CREATE INDEX IF NOT EXISTS idx_notifications_visa_non_envoyees "
                     "ON notifications_visa (date_echeance, travailleur_nom) WHERE envoye = 0",
                     // What the push sends and the full replace keeps: the clockings not yet
                     // synced, a handful, found without reading years of them.
                     "CREATE INDEX IF NOT EXISTS idx_pointages_non_synces "
                     "ON pointages (horodatage) WHERE synced = 0",
                     "CREATE INDEX IF NOT EXISTS idx_absences_en_attente "
                     "ON absences (travailleur_id) WHERE statut = 'en_attente' AND supprime = 0",
                     // The inboxes read every row in these orders: walking an index instead of
                     // sorting 100,000 rows in a temporary tree first.
                     "CREATE INDEX IF NOT EXISTS idx_notifications_email_creation "
                     "ON notifications_email (date_creation)",
                     "CREATE INDEX IF NOT EXISTS idx_notifications_visa_ordre "
                     "ON notifications_visa (date_echeance, travailleur_nom)",
                     // The reminders' inbox reads a tab's page at a time, in that order.
                     "CREATE INDEX IF NOT EXISTS idx_notifications_visa_onglet "
                     "ON notifications_visa ((lu = 1), date_echeance, travailleur_nom)",
                     // An account that sees some groups counts its workers' rows alone.
                     "CREATE INDEX IF NOT EXISTS idx_notifications_visa_travailleur_lu "
                     "ON notifications_visa (travailleur_id, (lu = 1))",
                     // The notices' inbox reads one tab a page at a time, newest first.
                     "CREATE INDEX IF NOT EXISTS idx_notifications_email_onglet "
                     "ON notifications_email ((lu = 1), date_creation)",
                 })
                c.executeOnce(QString::fromLatin1(index));
        });
    return *slot;
}

QCoro::Task<Database *> Magasin::database()
{
    Database &db = handle();
    co_await db.ensureOpen();
    co_return &db;
}

void Magasin::fermer()
{
    handleSlot().reset();
}

void Magasin::resetForTesting()
{
    fermer();
}

// ---- Local tables ----

void Magasin::creerTableSuppressions(SqlConnection &c)
{
    c.executeOnce(QStringLiteral("CREATE TABLE IF NOT EXISTS suppressions_sync ("
                                 "table_nom TEXT NOT NULL, "
                                 "ligne_id TEXT NOT NULL, "
                                 "supprime_le TEXT NOT NULL DEFAULT '', "
                                 "PRIMARY KEY (table_nom, ligne_id))"));
}

void Magasin::noterSuppression(SqlConnection &c, QString table, QString id)
{
    verifierTableSuppressions(table);
    c.execute(QStringLiteral("INSERT OR REPLACE INTO suppressions_sync (table_nom, ligne_id, supprime_le) "
                             "VALUES (?, ?, ?)"),
              {table, id, maintenantUtcIso()});
}

void Magasin::oublierSuppression(SqlConnection &c, QString table, QString id)
{
    verifierTableSuppressions(table);
    c.execute(QStringLiteral("DELETE FROM suppressions_sync WHERE table_nom = ? AND ligne_id = ?"), {table, id});
}

void Magasin::creerTableComptesEnConflit(SqlConnection &c)
{
    c.executeOnce(QStringLiteral("CREATE TABLE IF NOT EXISTS comptes_en_conflit ("
                                 "id TEXT PRIMARY KEY, "
                                 "login TEXT NOT NULL)"));
}

void Magasin::creerTableGrainesEnAttente(SqlConnection &c)
{
    if (c.tableExists(QStringLiteral("graines_en_attente")))
        return;
    c.executeOnce(QStringLiteral("CREATE TABLE graines_en_attente (id TEXT PRIMARY KEY)"));
    // Only seeds still as created wait: a store of an earlier build holds its own under other
    // ids, and one pulled from the server is already there.
    for (const DatabaseSchema::GroupeSeme &g : DatabaseSchema::groupesSemes())
        c.execute(QStringLiteral("INSERT INTO graines_en_attente (id) SELECT id FROM groupes_fonction "
                                 "WHERE id = ? AND updated_at = '' AND supprime = 0"),
                  {g.id});
}

void Magasin::creerTableEnvois(SqlConnection &c)
{
    // Addresses are keyed without case, as mail servers compare them.
    c.executeOnce(QStringLiteral("CREATE TABLE IF NOT EXISTS envois_destinataires ("
                                 "table_nom TEXT NOT NULL, "
                                 "ligne_id TEXT NOT NULL, "
                                 "adresse TEXT NOT NULL COLLATE NOCASE, "
                                 "etat TEXT NOT NULL, "
                                 "raison TEXT NOT NULL DEFAULT '', "
                                 "le TEXT NOT NULL DEFAULT '', "
                                 "PRIMARY KEY (table_nom, ligne_id, adresse))"));
}
