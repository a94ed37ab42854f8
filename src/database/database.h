#pragma once

#include "database/sql_connection.h"

#include "database/database_job.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <type_traits>

class DatabaseWorker;

// The open handle of one SQLite file. Every statement runs on one worker thread, in the
// order the jobs arrive; each job is awaited from the calling thread. The file is opened
// lazily by the first job, and `initialise` (schema creation or migration) runs right after;
// an open that fails fails that job and is tried again by the next one. The file must take
// writes: one that SQLite could only open read-only fails the open. Commits are synced
// (synchronous = FULL) whatever the journal mode.
class Database
{
public:
    using Initialiser = std::function<void(SqlConnection &)>;

    Database(const QString &filePath, Initialiser initialise);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString filePath() const { return m_filePath; }

    // Runs f(SqlConnection&) on the worker; co_await the job for its result or its exception.
    template<typename F>
    auto run(F f) -> DatabaseJob<std::invoke_result_t<F &, SqlConnection &>>
    {
        using R = std::invoke_result_t<F &, SqlConnection &>;
        auto state = std::make_shared<detail::JobState<R>>();
        post([state, fn = std::make_shared<F>(std::move(f))](SqlConnection *connection,
                                                             std::exception_ptr openFailure) {
            state->complete([&]() -> R {
                if (openFailure)
                    std::rethrow_exception(openFailure);
                return (*fn)(*connection);
            });
        });
        return DatabaseJob<R>(state);
    }

    // A whole transaction is one job: nothing else runs between its statements.
    template<typename F>
    auto transaction(F f) -> DatabaseJob<std::invoke_result_t<F &, SqlConnection &>>
    {
        return run([fn = std::move(f)](SqlConnection &connection) mutable {
            return connection.transaction([&] { return fn(connection); });
        });
    }

    // Opens the file now (creating or migrating it) and rethrows an open failure.
    QCoro::Task<void> ensureOpen();

    // Raw access used by the database console and by the sync merge.
    QCoro::Task<QList<QVariantMap>> rawQuery(const QString &sql, const QVariantList &args = {});
    QCoro::Task<SqlRows> rawQueryWithColumns(const QString &sql, const QVariantList &args = {});
    // Every column of a table, no ordering, at most `limit` rows.
    QCoro::Task<SqlRows> queryTable(const QString &table, int limit);
    QCoro::Task<int> rawUpdate(const QString &sql, const QVariantList &args = {});
    QCoro::Task<int> rawDelete(const QString &sql, const QVariantList &args = {});
    QCoro::Task<qint64> rawInsert(const QString &sql, const QVariantList &args = {});
    // Plain INSERT of column -> value into an existing table.
    QCoro::Task<qint64> insertMap(const QString &table, const QVariantMap &values);
    QCoro::Task<void> execute(const QString &sql, const QVariantList &args = {});

private:
    // The job gets the open connection, or the reason the file could not be opened.
    void post(std::function<void(SqlConnection *, std::exception_ptr)> job);

    QString m_filePath;
    QThread m_thread;
    DatabaseWorker *m_worker = nullptr;
};
