/*
 * Opens one SQLite file on a worker thread and runs every job posted to it there, one at a time.
 * Database::post queues a lambda to the DatabaseWorker that lives on m_thread. runJob opens the
 * connection on first use: it creates the folder and an owner-only file, sets synchronous,
 * registers two SQL functions, probes that the file takes writes and then runs the initialiser. It
 * hands each job either that connection or the exception from the open. An open that throws leaves
 * no connection, so the next job tries again. The raw* methods and insertMap each wrap their
 * statements in run, so each is a single job; the destructor closes and deletes the worker on its
 * own thread before stopping it.
 */
#include "database/database.h"

#include "models/horodatage.h"
#include "models/utilisateur_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

#include <sqlite3.h>

namespace {

// stamp_local(stored, now): the stamp of a local write over a row (see stampLocal), so that
// a statement stamps each row it changes after that row's own stamp.
void stampLocalSql(sqlite3_context *contexte, int, sqlite3_value **arguments)
{
    // A SQL NULL gives a null QString. The byte count is read after sqlite3_value_text, so it is
    // the length of the UTF-8 text just produced.
    const auto texte = [](sqlite3_value *v) {
        const auto *octets = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return octets ? QString::fromUtf8(octets, sqlite3_value_bytes(v)) : QString();
    };
    const QByteArray stamp = stampLocal(texte(arguments[0]), texte(arguments[1])).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `stamp` is destroyed
    // when this function returns.
    sqlite3_result_text(contexte, stamp.constData(), int(stamp.size()), SQLITE_TRANSIENT);
}

// tavelin_pliage(login): the login case-folded, as UtilisateurApp::loginPlie gives it.
void pliageSql(sqlite3_context *contexte, int, sqlite3_value **arguments)
{
    // NULL in gives NULL out, rather than the folding of an empty string.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(contexte);
        return;
    }
    const auto *octets = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const QByteArray plie =
        UtilisateurApp::loginPlie(QString::fromUtf8(octets, sqlite3_value_bytes(arguments[0]))).toUtf8();
    sqlite3_result_text(contexte, plie.constData(), int(plie.size()), SQLITE_TRANSIENT);
}

} // namespace

QObject *detail::resumeContextOfThisThread()
{
    // Lives as long as its thread; jobs awaited there are resumed through its event queue.
    static thread_local QObject context;
    return &context;
}

class DatabaseWorker : public QObject
{
public:
    // Each worker registers its QSqlDatabase under a fresh UUID name, so two Database objects in
    // one process never share a Qt connection name.
    DatabaseWorker(QString filePath, Database::Initialiser initialise)
        : m_filePath(std::move(filePath))
        , m_initialise(std::move(initialise))
        , m_connectionName(QStringLiteral("tavelin-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
    }

    // Runs on the worker thread. open() returns at once while a connection exists, so only the
    // first job, or the first after a failed open, pays for the open.
    void runJob(const std::function<void(SqlConnection *, std::exception_ptr)> &job)
    {
        try {
            open();
        } catch (...) {
            // Whatever the open threw goes to the job: past this point it would reach the
            // event loop, end the program and leave the job unanswered.
            job(nullptr, std::current_exception());
            return;
        }
        job(m_connection.get(), nullptr);
    }

    void close()
    {
        // The SqlConnection built on the handle is dropped first, so nothing uses the handle once
        // it is closed.
        m_connection.reset();
        if (QSqlDatabase::contains(m_connectionName)) {
            {
                QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(m_connectionName);
        }
    }

private:
    // SQLite opens a file that it may not write read-only without a word, and every later
    // write fails. One write, rolled back, tells it at the open; the file is left as it was.
    // Another program holding the file's write lock fails it too, for that reason and no other.
    void verifierEcriture(SqlConnection &connection)
    {
        // `code` changes only when a step wrapped in `etape` fails, that is BEGIN IMMEDIATE or the
        // user_version write. A failed user_version read or ROLLBACK keeps SQLITE_OK and falls to
        // the read-only message. The mask keeps the primary result code, so an extended busy code
        // still compares equal to SQLITE_BUSY.
        int code = SQLITE_OK;
        const auto etape = [&](auto &&faire) {
            try {
                faire();
            } catch (const DatabaseException &) {
                code = sqlite3_errcode(connection.sqlite()) & 0xFF;
                throw;
            }
        };
        try {
            // Rewriting user_version with its own value is a write that changes nothing. BEGIN
            // IMMEDIATE asks for the write lock at once, so a lock held elsewhere shows up here as
            // BUSY.
            const int version = connection.userVersion();
            etape([&] { connection.executeOnce(QStringLiteral("BEGIN IMMEDIATE")); });
            try {
                etape([&] { connection.setUserVersion(version); });
            } catch (const std::exception &) {
                // Rolls back before rethrowing, so no transaction is left open on the connection.
                connection.executeOnce(QStringLiteral("ROLLBACK"));
                throw;
            }
            connection.executeOnce(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseException &e) {
            // Only BUSY or LOCKED gives the message about another program; every other failure is
            // reported as a file that cannot be modified.
            if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
                throw DatabaseException(
                    QStringLiteral("le fichier %1 est verrouillé par un autre programme (une autre copie de "
                                   "l’application est peut-être ouverte) : %2")
                        .arg(QDir::toNativeSeparators(m_filePath), e.message()));
            throw DatabaseException(
                QStringLiteral("le fichier %1 ne peut pas être modifié (lecture seule ?) : %2")
                    .arg(QDir::toNativeSeparators(m_filePath), e.message()));
        }
    }

    void open()
    {
        // Already open: no checks are repeated.
        if (m_connection)
            return;
        const QFileInfo info(m_filePath);
        QDir dir = info.absoluteDir();
        if (!dir.exists()) {
            // Permissions are narrowed to the owner only for a folder created here; an existing
            // folder keeps its own.
            if (!dir.mkpath(QStringLiteral(".")))
                throw DatabaseException(QStringLiteral("impossible de créer le dossier %1").arg(dir.path()));
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // An existing file is opened as it is, with its permissions unchanged.
        if (!info.exists()) {
            // Created owner-only: the file holds password hashes and personal documents.
            QFile file(m_filePath);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                throw DatabaseException(file.errorString());
            file.close();
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(m_filePath);
        // The driver's own text is preferred when it has one. `db` is reset before removeDatabase
        // so that no live copy holds the name.
        if (!db.open()) {
            const QString message = db.lastError().databaseText().isEmpty() ? db.lastError().text()
                                                                             : db.lastError().databaseText();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw DatabaseException(message);
        }
        auto connection = std::make_unique<SqlConnection>(db);
        try {
            // A commit is on the disk before it returns, in either journal mode.
            connection->executeOnce(QStringLiteral("PRAGMA synchronous = FULL"));
            // Functions are registered per connection, so this runs on every successful open. Only
            // tavelin_pliage carries SQLITE_DETERMINISTIC, which lets SQLite use it where a fixed
            // result is required, such as index expressions.
            if (sqlite3_create_function_v2(connection->sqlite(), "stamp_local", 2, SQLITE_UTF8, nullptr,
                                           stampLocalSql, nullptr, nullptr, nullptr)
                != SQLITE_OK)
                throw DatabaseException(raisonSqlite(connection->sqlite()));
            if (sqlite3_create_function_v2(connection->sqlite(), "tavelin_pliage", 1,
                                           SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, pliageSql, nullptr, nullptr,
                                           nullptr)
                != SQLITE_OK)
                throw DatabaseException(raisonSqlite(connection->sqlite()));
            // The write probe runs before the initialiser, so a read-only or locked file fails
            // with its own message before any schema work.
            verifierEcriture(*connection);
            if (m_initialise)
                m_initialise(*connection);
        } catch (const std::exception &) {
            connection.reset();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw;
        }
        // Set only once every step has succeeded.
        m_connection = std::move(connection);
    }

    QString m_filePath;
    Database::Initialiser m_initialise;
    QString m_connectionName;
    std::unique_ptr<SqlConnection> m_connection;
};

// The worker is created without a parent, as moveToThread requires, and is deleted by the
// destructor rather than by Qt.
Database::Database(const QString &filePath, Initialiser initialise)
    : m_filePath(filePath)
    , m_worker(new DatabaseWorker(filePath, std::move(initialise)))
{
    m_thread.setObjectName(QStringLiteral("tavelin-database"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

Database::~Database()
{
    // BlockingQueuedConnection makes the destructor wait while close and delete run on the worker
    // thread, where the connection was used. Calling this destructor from the worker thread itself
    // would therefore deadlock.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->close(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
    // The thread is stopped only after the worker is gone, so no queued job is left to run on a
    // deleted object.
    m_thread.quit();
    m_thread.wait();
}

void Database::post(std::function<void(SqlConnection *, std::exception_ptr)> job)
{
    // Queued to the worker's thread: jobs posted from one thread run in the order they were
    // posted, each only after the previous one returns.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, job = std::move(job)] { worker->runJob(job); }, Qt::QueuedConnection);
}

QCoro::Task<void> Database::ensureOpen()
{
    // An empty job: its only effect is the open, and any open failure is rethrown to the caller
    // through run.
    co_await run([](SqlConnection &) {});
}

QCoro::Task<QList<QVariantMap>> Database::rawQuery(const QString &sql, const QVariantList &args)
{
    co_return co_await run([sql, args](SqlConnection &c) { return c.select(sql, args); });
}

QCoro::Task<SqlRows> Database::rawQueryWithColumns(const QString &sql, const QVariantList &args)
{
    co_return co_await run([sql, args](SqlConnection &c) { return c.selectWithColumns(sql, args); });
}

QCoro::Task<SqlRows> Database::queryTable(const QString &table, int limit)
{
    co_return co_await run([table, limit](SqlConnection &c) {
        // The name is checked against the schema, then quoted: it never reaches SQL as text.
        if (!c.tableExists(table))
            throw DatabaseException(QStringLiteral("no such table: %1").arg(table));
        // The limit is bound as a parameter; a negative value means no limit to SQLite.
        return c.selectWithColumns(
            QStringLiteral("SELECT * FROM %1 LIMIT ?").arg(SqlConnection::quoteIdentifier(table)), {limit});
    });
}

QCoro::Task<int> Database::rawUpdate(const QString &sql, const QVariantList &args)
{
    co_return co_await run([sql, args](SqlConnection &c) { return c.execute(sql, args); });
}

QCoro::Task<int> Database::rawDelete(const QString &sql, const QVariantList &args)
{
    // Same call as rawUpdate: both return the count of changed rows that execute gives.
    co_return co_await run([sql, args](SqlConnection &c) { return c.execute(sql, args); });
}

QCoro::Task<qint64> Database::rawInsert(const QString &sql, const QVariantList &args)
{
    co_return co_await run([sql, args](SqlConnection &c) { return c.insert(sql, args); });
}

QCoro::Task<qint64> Database::insertMap(const QString &table, const QVariantMap &values)
{
    co_return co_await run([table, values](SqlConnection &c) {
        if (!c.tableExists(table))
            throw DatabaseException(QStringLiteral("no such table: %1").arg(table));
        const QStringList known = c.columnNames(table);
        QStringList columns;
        QStringList marks;
        QVariantList args;
        for (auto it = values.begin(); it != values.end(); ++it) {
            // Every key must name an existing column, so an unknown key fails the whole insert
            // before any SQL runs. QVariantMap iterates in key order, which keeps columns and
            // arguments aligned: {"nom": "A", "age": 3} gives columns age, nom with arguments 3,
            // "A".
            if (!known.contains(it.key()))
                throw DatabaseException(QStringLiteral("table %1 has no column named %2").arg(table, it.key()));
            columns.append(SqlConnection::quoteIdentifier(it.key()));
            marks.append(QStringLiteral("?"));
            args.append(it.value());
        }
        // An empty map uses DEFAULT VALUES, since an empty column list is not valid SQL.
        const QString sql = columns.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(SqlConnection::quoteIdentifier(table))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(SqlConnection::quoteIdentifier(table), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        return c.insert(sql, args);
    });
}

QCoro::Task<void> Database::execute(const QString &sql, const QVariantList &args)
{
    // The count of changed rows is discarded.
    co_await run([sql, args](SqlConnection &c) { c.execute(sql, args); });
}
