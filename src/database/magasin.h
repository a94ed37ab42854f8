#pragma once

#include "database/database.h"

#include <QCoroTask>
#include <QString>

#include <utility>

class SqlConnection;

// What every area of the store shares: the one open handle (one connection on one worker
// thread) and the local tables kept beside the schema. It holds no state of its own: the
// handle lives in one static slot, created on first use and kept for the life of the process.
// Each area (database/magasin_<area>.h) derives from it; DatabaseHelper joins them all.
class Magasin
{
public:
    // The open handle, created or migrated to the current schema version on first use.
    static QCoro::Task<Database *> database();

    // "databases/tavelin.db" under the working directory at the time of the first use.
    static QString defaultFilePath();

    // Closes the handle once its queued jobs have run (a later use opens the file again).
    // The program calls it as it ends, while Qt and the statics its jobs use are alive: left
    // to the statics' teardown, a job still running would outlive what it uses.
    static void fermer();
    // Tests only: closes the handle so that the next use opens the file under the
    // working directory of that moment.
    static void resetForTesting();

    // The fixed id of the fallback group "Sans groupe".
    static QString idSansGroupe() { return QStringLiteral("00000000-0000-0000-0000-000000000000"); }

    // Rows deleted outright (accounts, holidays, absence notices, cattle counts) are
    // remembered until the server has acknowledged them, so that a pull cannot revive them.
    // `table` is one of "utilisateurs_app", "jours_feries", "notifications_email",
    // "bovins_journalier"; another name throws DatabaseException.
    // Worker side, to be called inside the deleting transaction.
    static void noterSuppression(SqlConnection &c, QString table, QString id);
    // Worker side: forgets a deletion (an id stored again on purpose).
    static void oublierSuppression(SqlConnection &c, QString table, QString id);
    // Creates the deleted-id table when missing; run at open after the schema.
    static void creerTableSuppressions(SqlConnection &c);
    // The accounts of the server that the last merge of accounts set aside (their login equals
    // another's without case): a local table, rewritten by each merge, so that the notice
    // lasts until the logins are told apart. Run at open after the schema.
    static void creerTableComptesEnConflit(SqlConnection &c);
    static void creerTableEnvois(SqlConnection &c);
    // The seeded groups of a store this build created, until its first exchange with the
    // plant's server says whether the server still holds them: a local table, filled once
    // when it is made. Run at open after the schema.
    static void creerTableGrainesEnAttente(SqlConnection &c);

protected:
    Magasin() = default;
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
