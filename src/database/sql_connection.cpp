#include "database/sql_connection.h"

#include <QSqlError>
#include <QSqlRecord>

DatabaseException::DatabaseException(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

namespace {

QString errorText(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("erreur SQLite inconnue") : text;
}

} // namespace

SqlConnection::SqlConnection(const QSqlDatabase &db)
    : m_db(db)
{
}

QString SqlConnection::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QSqlQuery &SqlConnection::prepared(const QString &sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw DatabaseException(errorText(query.lastError()));
        it = m_statements.insert(sql, std::move(query));
    }
    return it.value();
}

QSqlQuery &SqlConnection::run(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = prepared(sql);
    for (int i = 0; i < args.size(); ++i)
        query.bindValue(i, args.at(i));
    if (!query.exec()) {
        const QString message = errorText(query.lastError());
        query.finish();
        throw DatabaseException(message);
    }
    return query;
}

QStringList SqlConnection::columnsOf(const QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    QStringList columns;
    columns.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        columns.append(record.fieldName(i));
    return columns;
}

// The names are taken once per statement: every row's map shares them.
QVariantMap SqlConnection::rowOf(const QSqlQuery &query, const QStringList &columns)
{
    QVariantMap row;
    for (int i = 0; i < columns.size(); ++i)
        row.insert(columns.at(i), query.value(i));
    return row;
}

void SqlConnection::finishChecked(QSqlQuery &query)
{
    if (query.lastError().isValid()) {
        const QString message = errorText(query.lastError());
        query.finish();
        throw DatabaseException(message);
    }
    query.finish();
}

QList<QVariantMap> SqlConnection::select(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = run(sql, args);
    QList<QVariantMap> rows;
    const QStringList columns = columnsOf(query);
    while (query.next())
        rows.append(rowOf(query, columns));
    finishChecked(query);
    return rows;
}

SqlRows SqlConnection::selectWithColumns(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = run(sql, args);
    SqlRows result;
    result.columns = columnsOf(query);
    while (query.next())
        result.rows.append(rowOf(query, result.columns));
    query.finish();
    return result;
}

std::optional<QVariantMap> SqlConnection::selectOne(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = run(sql, args);
    std::optional<QVariantMap> row;
    if (query.next())
        row = rowOf(query, columnsOf(query));
    query.finish();
    return row;
}

QVariant SqlConnection::scalar(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = run(sql, args);
    QVariant value;
    if (query.next())
        value = query.value(0);
    query.finish();
    return value;
}

int SqlConnection::execute(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = run(sql, args);
    const int changes = query.numRowsAffected();
    query.finish();
    return changes;
}

qint64 SqlConnection::insert(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = run(sql, args);
    const qint64 id = query.lastInsertId().toLongLong();
    query.finish();
    return id;
}

void SqlConnection::executeOnce(const QString &sql)
{
    QSqlQuery query(m_db);
    if (!query.exec(sql))
        throw DatabaseException(errorText(query.lastError()));
    query.finish();
}

int SqlConnection::userVersion()
{
    return scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void SqlConnection::setUserVersion(int version)
{
    executeOnce(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqlConnection::tableExists(const QString &table)
{
    return scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                  {table})
        .isValid();
}

QStringList SqlConnection::columnNames(const QString &table)
{
    QStringList names;
    const auto rows = select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    for (const auto &row : rows)
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

void SqlConnection::rollbackQuietly()
{
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("ROLLBACK"));
}
