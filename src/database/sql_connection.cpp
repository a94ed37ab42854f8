/*
 * Runs the store's SQL on a Qt SQLite connection and turns each failure into a DatabaseException
 * whose text comes from raisonDe. SqlConnection goes through QSqlQuery and keeps one prepared
 * query per SQL text. Every method that runs one of those cached queries finishes it afterwards,
 * so it can be bound and run again. DirectStatement and SqlLot take the raw sqlite3 handle from
 * the Qt driver and step it directly. SqlLot resets and clears its bindings after each run, so one
 * object can be bound and executed many times.
 */
#include "database/sql_connection.h"

#include "database/raison_sqlite.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

// The message is kept as a QString and also, through toStdString, as UTF-8 in what(), which is
// what texteErreur reads.
DatabaseException::DatabaseException(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

namespace {

// SQLite's own text, but the busy wait's end in the words the user can act on: every screen
// shows its store failures, and "database is locked" tells nobody to try again.
QString raisonDe(int code, const QString &texte)
{
    // Extended result codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xFF = 5 = SQLITE_BUSY, so it also gets the retry sentence.
    if ((code & 0xFF) == SQLITE_BUSY)
        return raisonBaseOccupee();
    return texte.isEmpty() ? QStringLiteral("erreur SQLite inconnue") : texte;
}

QString errorText(const QSqlError &error)
{
    // Qt's driver gives SQLite's result code as the native code.
    bool nombre = false;
    // The native code arrives as a string; when it is not a number, SQLITE_ERROR stands in so the
    // text is never mistaken for busy.
    const int code = error.nativeErrorCode().toInt(&nombre);
    return raisonDe(nombre ? code : SQLITE_ERROR,
                    error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

} // namespace

QString raisonSqlite(sqlite3 *connexion)
{
    // sqlite3_errcode and sqlite3_errmsg describe the connection's latest call, so this must run
    // right after the failing call.
    return raisonDe(sqlite3_errcode(connexion), QString::fromUtf8(sqlite3_errmsg(connexion)));
}

bool DirectRow::isText(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_TEXT;
}

bool DirectRow::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

bool DirectRow::isInteger(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_INTEGER;
}

bool DirectRow::isReal(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_FLOAT;
}

double DirectRow::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

qlonglong DirectRow::integer(int column) const
{
    return qlonglong(sqlite3_column_int64(m_statement, column));
}

QByteArrayView DirectRow::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    // sqlite3_column_text gives null for a NULL column, which becomes an empty view. The view
    // lives only until the next step, reset or finalize.
    return QByteArrayView(data, data ? sqlite3_column_bytes(m_statement, column) : 0);
}

QVariant DirectRow::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                                   sqlite3_column_bytes(m_statement, column)));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(text(column)));
    }
}

DirectStatement::DirectStatement(QSqlDatabase &db, const QString &sql, const QVariantList &args)
{
    const QVariant handle = db.driver()->handle();
    // The driver's handle is a QVariant typed "sqlite3*" that holds a null pointer once the
    // connection is closed.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3 *const *>(handle.constData()))
        throw DatabaseException(QStringLiteral("connexion SQLite indisponible"));
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    m_db = connection;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK)
        throw DatabaseException(raisonSqlite(connection));
    // Arguments bind by position, the first to ?1.
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &arg = args.at(i);
        int rc;
        if (arg.isNull()) {
            rc = sqlite3_bind_null(m_statement, i + 1);
        } else if (arg.metaType().id() == QMetaType::Double) {
            rc = sqlite3_bind_double(m_statement, i + 1, arg.toDouble());
        } else if (arg.metaType().id() == QMetaType::Int || arg.metaType().id() == QMetaType::LongLong
                   || arg.metaType().id() == QMetaType::Bool) {
            // Bool is bound as an integer, so true becomes 1.
            rc = sqlite3_bind_int64(m_statement, i + 1, arg.toLongLong());
        } else {
            // Any other type, including unsigned integers and dates, is bound as its toString
            // text. SQLITE_TRANSIENT makes SQLite copy it before `value` goes away.
            const QByteArray value = arg.toString().toUtf8();
            rc = sqlite3_bind_text(m_statement, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            const QString message = raisonSqlite(connection);
            // A throwing constructor runs no destructor, so the prepared statement is finalized
            // here.
            sqlite3_finalize(m_statement);
            throw DatabaseException(message);
        }
    }
}

DirectStatement::~DirectStatement()
{
    sqlite3_finalize(m_statement);
}

bool DirectStatement::next()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any code other than ROW or DONE is a failure; ROW returns true and DONE returns false.
    throw DatabaseException(raisonSqlite(static_cast<sqlite3 *>(m_db)));
}

SqlConnection::SqlConnection(const QSqlDatabase &db)
    : m_db(db)
{
}

QString SqlConnection::quoteIdentifier(const QString &name)
{
    // Embedded quotes are doubled: a"b becomes "a""b".
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QSqlQuery &SqlConnection::prepared(const QString &sql)
{
    // Queries are cached by exact SQL text and stay prepared for the connection's life. A prepare
    // that fails is never cached, so the same text fails again on its next use.
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery query(m_db);
        // Forward-only lets the driver step rows without keeping them for scrolling back.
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
        // The error is read before finish, so the cached query is released before the throw.
        const QString message = errorText(query.lastError());
        query.finish();
        throw DatabaseException(message);
    }
    // The cached query itself is returned, so the caller must read and finish it before running
    // the same SQL again.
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
    // A QVariantMap keeps one value per name, so when two result columns share a name the later
    // column's value wins.
    QVariantMap row;
    for (int i = 0; i < columns.size(); ++i)
        row.insert(columns.at(i), query.value(i));
    return row;
}

void SqlConnection::finishChecked(QSqlQuery &query)
{
    // next() returns false both at the end and on a failure mid-walk; lastError tells the two
    // apart.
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
    // The column names are filled even when no row comes back, so the caller still sees the
    // result's shape.
    while (query.next())
        result.rows.append(rowOf(query, result.columns));
    query.finish();
    return result;
}

std::optional<QVariantMap> SqlConnection::selectOne(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = run(sql, args);
    std::optional<QVariantMap> row;
    // Only the first row is read; finish drops the rest.
    if (query.next())
        row = rowOf(query, columnsOf(query));
    query.finish();
    return row;
}

QVariant SqlConnection::scalar(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = run(sql, args);
    QVariant value;
    // No row leaves an invalid QVariant, which tableExists reads as "absent".
    if (query.next())
        value = query.value(0);
    query.finish();
    return value;
}

int SqlConnection::execute(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = run(sql, args);
    // The count is read before finish resets the query.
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
    // A matching row yields 1, a valid QVariant; no row yields an invalid one.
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
    // The result is ignored, so this can also run when no transaction is open.
    query.exec(QStringLiteral("ROLLBACK"));
}

sqlite3 *SqlConnection::sqlite()
{
    const QVariant v = m_db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw DatabaseException(QStringLiteral("connexion SQLite introuvable"));
    sqlite3 *h = *static_cast<sqlite3 *const *>(v.constData());
    if (!h)
        throw DatabaseException(QStringLiteral("connexion SQLite fermée"));
    return h;
}

SqlLot::SqlLot(SqlConnection &connection, const QString &sql)
    : m_db(connection.sqlite())
{
    // The length is in bytes, two per UTF-16 unit: a 10-character statement passes 20.
    if (sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * sizeof(char16_t)), &m_statement, nullptr)
        != SQLITE_OK)
        echec();
}

SqlLot::~SqlLot()
{
    sqlite3_finalize(m_statement);
}

void SqlLot::echec()
{
    // The reason is read before the reset, so the text belongs to the failing call.
    const QString message = raisonSqlite(m_db);
    // The statement is null when the prepare in the constructor failed.
    if (m_statement) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    throw DatabaseException(message);
}

SqlLot &SqlLot::texte(int position, const QString &valeur)
{
    // A null QString binds NULL, while an empty non-null QString binds ''.
    const int rc = valeur.isNull()
        ? sqlite3_bind_null(m_statement, position)
        : sqlite3_bind_text16(m_statement, position, valeur.utf16(), int(valeur.size() * sizeof(char16_t)),
                              SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        echec();
    return *this;
}

SqlLot &SqlLot::entier(int position, qlonglong valeur)
{
    if (sqlite3_bind_int64(m_statement, position, valeur) != SQLITE_OK)
        echec();
    return *this;
}

SqlLot &SqlLot::valeur(int position, const QVariant &valeur)
{
    if (!valeur.isValid() || valeur.isNull()) {
        if (sqlite3_bind_null(m_statement, position) != SQLITE_OK)
            echec();
        return *this;
    }
    // Every integer type binds as a 64-bit integer, and every floating type as a double.
    switch (valeur.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return entier(position, valeur.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        if (sqlite3_bind_double(m_statement, position, valeur.toDouble()) != SQLITE_OK)
            echec();
        return *this;
    default: {
        const QString t = valeur.toString();
        // A non-null value whose text comes out null still binds '', never NULL.
        return texte(position, t.isNull() ? QStringLiteral("") : t);
    }
    }
}

int SqlLot::executer()
{
    const int rc = sqlite3_step(m_statement);
    // SQLITE_ROW is accepted too, so a statement that returns rows can still be executed; only its
    // first step runs.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        echec();
    // sqlite3_changes reports the latest insert, update or delete completed on the connection, and
    // is read before the reset.
    const int changes = sqlite3_changes(m_db);
    // The reset and cleared bindings let the next call bind the same statement from scratch.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return changes;
}

bool SqlLot::suivante()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        echec();
    // At the end the statement resets itself, so the next bindings start a fresh run; a failure
    // resets through echec instead.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return false;
}

QString SqlLot::texteColonne(int colonne) const
{
    const void *texte = sqlite3_column_text16(m_statement, colonne);
    if (!texte)
        return QString();
    // The text is read before its byte length, and half the byte length gives the UTF-16 units. A
    // NULL column gives a null QString.
    return QString(static_cast<const QChar *>(texte), sqlite3_column_bytes16(m_statement, colonne) / int(sizeof(QChar)));
}

qlonglong SqlLot::entierColonne(int colonne) const
{
    return sqlite3_column_int64(m_statement, colonne);
}
