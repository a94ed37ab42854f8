#include "database/database_helper.h"

#include "database/database_schema.h"

#include <QDir>

namespace {
std::unique_ptr<Database> &handleSlot()
{
    static std::unique_ptr<Database> slot;
    return slot;
}
} // namespace

DatabaseHelper &DatabaseHelper::instance()
{
    static DatabaseHelper helper;
    return helper;
}

// Each area's accessor gives the same object, so that a caller includes its area alone.
MagasinPointages &MagasinPointages::instance()
{
    return DatabaseHelper::instance();
}

MagasinPersonnel &MagasinPersonnel::instance()
{
    return DatabaseHelper::instance();
}

MagasinConges &MagasinConges::instance()
{
    return DatabaseHelper::instance();
}

MagasinNotifications &MagasinNotifications::instance()
{
    return DatabaseHelper::instance();
}

MagasinParametres &MagasinParametres::instance()
{
    return DatabaseHelper::instance();
}

MagasinConsole &MagasinConsole::instance()
{
    return DatabaseHelper::instance();
}

MagasinSync &MagasinSync::instance()
{
    return DatabaseHelper::instance();
}

QString Magasin::defaultFilePath()
{
    return QDir::current().absoluteFilePath(QStringLiteral("databases/tavelin.db"));
}

Database &Magasin::handle()
{
    auto &slot = handleSlot();
    if (!slot)
        slot = std::make_unique<Database>(defaultFilePath(), [](SqlConnection &c) {
            DatabaseSchema::initialiser(c);
            // Before the version check: a newer file's inbox is searched too.
            MagasinNotifications::preparerConnexionBoite(c);
            // A file from a newer build is its own: nothing of ours is added to it.
            if (c.userVersion() != DatabaseSchema::kVersion)
                return;
            // Readers and the writer apart, and one sync of the log per commit instead of a
            // journal file made, synced and deleted (synchronous stays FULL: a committed
            // clocking survives a power cut).
            c.executeOnce(QStringLiteral("PRAGMA journal_mode = WAL"));
            // Local additions outside the versioned schema (its version stays the same).
            creerTableSuppressions(c);
            creerTableComptesEnConflit(c);
            creerTableEnvois(c);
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
