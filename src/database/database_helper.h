#pragma once

#include "database/database.h"

#include <QCoroTask>
#include <QString>

#include <memory>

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

    // Tests only: closes the handle so that the next use opens the file under the
    // working directory of that moment.
    static void resetForTesting();

    // ---- Settings, groups, workers, memberships, accounts ----

    // ---- Clockings, absences, holidays, cattle counts ----

    // ---- E-mail queue and document reminders ----

    // ---- Synchronisation support ----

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
