#pragma once

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>
#include <utility>

// A failing statement. The message is SQLite's own text, so a screen can show it; a write that
// waited for another program's lock in vain says so in French (raisonBaseOccupee).
// What runs on the store's thread throws only std::exceptions (this one, the records' errors,
// bad_alloc): the clean-ups on the way out catch those and throw them on.
class DatabaseException : public std::runtime_error
{
public:
    explicit DatabaseException(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Rows with their column names in the statement's order (QVariantMap sorts its keys).
struct SqlRows
{
    QStringList columns;
    QList<QVariantMap> rows;
};

struct sqlite3;
struct sqlite3_stmt;
class SqlConnection;

// The reason of the handle's last failure, as DatabaseException carries it.
QString raisonSqlite(sqlite3 *connexion);

// One statement run for many rows inside a job (the sync merge), bound straight on SQLite's
// own handle: no QVariant list nor driver layer per row. Values bind by position from 1.
class SqlLot
{
public:
    SqlLot(SqlConnection &connection, const QString &sql);
    ~SqlLot();
    SqlLot(const SqlLot &) = delete;
    SqlLot &operator=(const SqlLot &) = delete;

    // A null QString binds NULL; an empty one binds ''.
    SqlLot &texte(int position, const QString &valeur);
    SqlLot &entier(int position, qlonglong valeur);
    // NULL, an integer, a real or a text, by the value's type.
    SqlLot &valeur(int position, const QVariant &valeur);
    // Runs the statement, makes it ready for the next row and gives SQLite's change count.
    int executer();
    // For a read: steps to the next row (false at the end, the statement then ready again).
    bool suivante();
    // Columns of the current row, from 0; NULL reads as a null QString / 0.
    QString texteColonne(int colonne) const;
    qlonglong entierColonne(int colonne) const;

private:
    [[noreturn]] void echec();
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};

// A row as SQLite itself gives it, for the reads of large sets: no QVariant, no QString per
// value. The texts are UTF-8 bytes valid until the next row.
class DirectRow
{
public:
    explicit DirectRow(sqlite3_stmt *statement) : m_statement(statement) {}
    bool isText(int column) const;
    bool isNull(int column) const;
    bool isInteger(int column) const;
    bool isReal(int column) const;
    QByteArrayView text(int column) const;
    qlonglong integer(int column) const;
    double real(int column) const;
    // The value as the Qt driver would give it (NULL as a null QVariant).
    QVariant value(int column) const;

private:
    sqlite3_stmt *m_statement;
};

// A statement prepared on the connection's own SQLite handle, finalised when it goes (the
// driver cannot close a connection that still has one).
class DirectStatement
{
public:
    DirectStatement(QSqlDatabase &db, const QString &sql, const QVariantList &args);
    ~DirectStatement();
    DirectStatement(const DirectStatement &) = delete;
    DirectStatement &operator=(const DirectStatement &) = delete;
    // Steps to the next row; false after the last one. A failing step throws.
    bool next();
    DirectRow row() const { return DirectRow(m_statement); }

private:
    void *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};

// The one SQLite connection, used only on the store's worker thread.
// Statements are prepared once and kept, keyed by their text.
class SqlConnection
{
public:
    explicit SqlConnection(const QSqlDatabase &db);
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    QList<QVariantMap> select(const QString &sql, const QVariantList &args = {});
    SqlRows selectWithColumns(const QString &sql, const QVariantList &args = {});
    // Runs a SELECT and hands each row to f(const QSqlQuery &), which reads the columns by
    // position: no map is built per row. An exception of f ends the statement and goes on.
    template<typename F>
    void selectEach(const QString &sql, const QVariantList &args, F &&f)
    {
        QSqlQuery &query = run(sql, args);
        try {
            while (query.next())
                f(std::as_const(query));
        } catch (const std::exception &) {
            query.finish();
            throw;
        }
        finishChecked(query);
    }
    // The same through SQLite directly (f gets a DirectRow): for the large reads, where the
    // driver's values per row would cost more than the read itself.
    template<typename F>
    void selectEachDirect(const QString &sql, const QVariantList &args, F &&f)
    {
        DirectStatement statement(m_db, sql, args);
        while (statement.next())
            f(statement.row());
    }
    std::optional<QVariantMap> selectOne(const QString &sql, const QVariantList &args = {});
    // First column of the first row; an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &args = {});
    // Calls f(const QSqlQuery &) on each row, without building a map per row (large reads).
    template<typename F>
    void parcourir(const QString &sql, const QVariantList &args, F &&f)
    {
        QSqlQuery &query = run(sql, args);
        while (query.next())
            f(std::as_const(query));
        finishChecked(query);
    }
    // Runs a statement and returns SQLite's change count.
    int execute(const QString &sql, const QVariantList &args = {});
    // Runs an INSERT and returns the new rowid.
    qint64 insert(const QString &sql, const QVariantList &args = {});
    // Runs a statement without preparing it for reuse (schema scripts, PRAGMAs).
    void executeOnce(const QString &sql);

    int userVersion();
    void setUserVersion(int version);
    bool tableExists(const QString &table);
    QStringList columnNames(const QString &table);

    // Runs f between `begin` ("BEGIN IMMEDIATE" or "BEGIN EXCLUSIVE") and COMMIT;
    // any exception rolls back and goes on to the caller.
    template<typename F>
    auto transaction(F &&f, const QString &begin = QStringLiteral("BEGIN IMMEDIATE"))
    {
        executeOnce(begin);
        try {
            if constexpr (std::is_void_v<decltype(f())>) {
                f();
                executeOnce(QStringLiteral("COMMIT"));
            } else {
                auto result = f();
                executeOnce(QStringLiteral("COMMIT"));
                return result;
            }
        } catch (const std::exception &) {
            rollbackQuietly();
            throw;
        }
    }

    QSqlDatabase &handle() { return m_db; }
    // SQLite's own handle of this connection (for SqlLot).
    sqlite3 *sqlite();
    static QString quoteIdentifier(const QString &name);

private:
    QSqlQuery &prepared(const QString &sql);
    QSqlQuery &run(const QString &sql, const QVariantList &args);
    static QStringList columnsOf(const QSqlQuery &query);
    static QVariantMap rowOf(const QSqlQuery &query, const QStringList &columns);
    // Ends a statement whose rows were stepped through; a stepping error throws.
    static void finishChecked(QSqlQuery &query);
    void rollbackQuietly();

    QSqlDatabase m_db;
    QHash<QString, QSqlQuery> m_statements;
};
