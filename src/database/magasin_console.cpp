#include "database/console_lignes.h"
#include "database/magasin_console.h"

#include "database/raison_sqlite.h"

#include <sqlite3.h>

namespace {

// Throws the connection's latest SQLite error in French, so every failing prepare, bind or step
// ends the job with an exception instead of a return code.
[[noreturn]] void echecSqlite(sqlite3 *db)
{
    throw DatabaseException(raisonSqliteEnFrancais(raisonSqlite(db)));
}

// One statement on SQLite's own handle, finalised when it goes: console statements never
// enter the connection's cache of prepared statements.
class Instruction
{
public:
    // Prepares only the first statement of `sql` (no tail pointer is asked for) and binds args to
    // positions 1, 2, … in order; a failing prepare or bind throws from the constructor.
    Instruction(sqlite3 *db, const QString &sql, const QVariantList &args = {})
        : m_db(db)
    {
        // The byte length is given, so SQLite stops exactly at the text's end and needs no
        // terminating zero.
        const QByteArray texte = sql.toUtf8();
        if (sqlite3_prepare_v2(db, texte.constData(), int(texte.size()), &m_statement, nullptr) != SQLITE_OK)
            echecSqlite(db);
        for (int i = 0; i < args.size(); ++i)
            lier(i + 1, args.at(i));
    }
    // Finalising a null statement is a no-op in SQLite, so a prepare that produced nothing still
    // destroys without effect.
    ~Instruction() { sqlite3_finalize(m_statement); }
    // Copies are forbidden: two owners would finalise the same statement twice.
    Instruction(const Instruction &) = delete;
    Instruction &operator=(const Instruction &) = delete;

    // Steps once: true while a row is ready for valeur, false when the statement is done; any
    // other result code throws. Callers loop with `while (suivante())`.
    bool suivante()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            echecSqlite(m_db);
        return false;
    }
    // Reads a column of the current row; it has meaning only after suivante returned true.
    QVariant valeur(int colonne) const { return DirectRow(m_statement).value(colonne); }

private:
    // The loaded value goes back with its own type, so that `IS ?` finds an integer key as
    // an integer and a blob as a blob.
    void lier(int position, const QVariant &v)
    {
        int rc;
        // Both an invalid and a null QVariant bind NULL, so a NULL loaded from the table still
        // matches it through `IS ?`.
        if (!v.isValid() || v.isNull())
            rc = sqlite3_bind_null(m_statement, position);
        else
            switch (v.typeId()) {
            // Booleans and every integer width go as 64-bit integers.
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(m_statement, position, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_statement, position, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray octets = v.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because `octets` is
                // destroyed at the end of this block.
                rc = sqlite3_bind_blob(m_statement, position, octets.constData(), int(octets.size()), SQLITE_TRANSIENT);
                break;
            }
            // Every other type, QString included, binds as the UTF-8 text of its toString().
            default: {
                const QByteArray texte = v.toString().toUtf8();
                rc = sqlite3_bind_text(m_statement, position, texte.constData(), int(texte.size()), SQLITE_TRANSIENT);
            }
            }
        if (rc != SQLITE_OK)
            echecSqlite(m_db);
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// The table's columns in declaration order; noms and nonNul run in parallel, one entry per column.
struct Schema
{
    QStringList noms;
    QList<bool> nonNul;
    // The declared primary key, in its order.
    QStringList cle;
};

// Refuses a name tableExists does not know, so callers may afterwards splice the quoted name into
// SQL. pk gives each key column's 1-based rank in the primary key (0 for others); sorting (rank,
// name) pairs gives the key in declared order, e.g. PRIMARY KEY(b, a) yields cle = [b, a] whatever
// the column order.
Schema lireSchema(SqlConnection &c, const QString &table)
{
    if (!c.tableExists(table))
        throw DatabaseException(QStringLiteral("Table inconnue : %1").arg(table));
    Schema schema;
    QList<QPair<int, QString>> cle;
    // "notnull" is quoted because NOTNULL is an SQLite keyword.
    Instruction info(c.sqlite(), QStringLiteral("SELECT name, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid"),
                     {table});
    while (info.suivante()) {
        const QString nom = info.valeur(0).toString();
        schema.noms.append(nom);
        schema.nonNul.append(info.valeur(1).toLongLong() != 0);
        if (const int rang = int(info.valeur(2).toLongLong()); rang > 0)
            cle.append({rang, nom});
    }
    // QPair compares the rank first, and ranks are distinct, so names never decide the order.
    std::sort(cle.begin(), cle.end());
    for (const auto &[rang, nom] : cle)
        schema.cle.append(nom);
    return schema;
}

// Quotes a name as an SQL identifier; used for table names as well as columns.
QString colonne(const QString &nom)
{
    return SqlConnection::quoteIdentifier(nom);
}

// The condition that finds the loaded row and its arguments. Every loaded column must be a
// column of the table.
std::pair<QString, QVariantList> adresse(const Schema &schema, const console::Ligne &ligne)
{
    // Columns and values pair up by position, so lists of unequal length could not tell which
    // value belongs to which column.
    if (ligne.colonnes.size() != ligne.valeurs.size())
        throw DatabaseException(QStringLiteral("Ligne incomplète : elle ne peut pas être désignée."));
    for (const QString &nom : ligne.colonnes)
        if (!schema.noms.contains(nom))
            throw DatabaseException(QStringLiteral("Colonne inconnue : %1").arg(nom));
    // True only for a non-empty list wholly among the loaded columns; a table without a declared
    // primary key has an empty cle and never qualifies.
    const auto tousPresents = [&](const QStringList &noms) {
        if (noms.isEmpty())
            return false;
        for (const QString &nom : noms)
            if (!ligne.colonnes.contains(nom))
                return false;
        return true;
    };
    // Example: a table without primary key or id, loaded as (nom, date) → condition `"nom" IS ?
    // AND "date" IS ?` with both loaded values.
    QStringList cle;
    if (tousPresents(schema.cle))
        cle = schema.cle;
    else if (tousPresents({QStringLiteral("id")}))
        cle = {QStringLiteral("id")};
    else
        cle = ligne.colonnes;
    QStringList conditions;
    QVariantList args;
    for (const QString &nom : cle) {
        // IS rather than = so that a NULL loaded value matches a NULL stored one.
        conditions.append(colonne(nom) + QStringLiteral(" IS ?"));
        // Each key name is among the loaded columns in all three branches, so indexOf never
        // returns -1 here.
        args.append(ligne.valeurs.at(ligne.colonnes.indexOf(nom)));
    }
    return {conditions.join(QStringLiteral(" AND ")), args};
}

// Exactly one row must answer the condition, inside the writing transaction.
void verifierUnique(SqlConnection &c, const QString &table, const QString &condition, const QVariantList &args)
{
    // Called inside the caller's transaction, just before its UPDATE or DELETE. A count above 1
    // arises when the chosen key does not single out a row, e.g. two identical rows in a table
    // without a key.
    Instruction compte(c.sqlite(),
                       QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(colonne(table), condition), args);
    // count(*) always yields one row; the 0 fallback only covers a step that returns none.
    const qlonglong n = compte.suivante() ? compte.valeur(0).toLongLong() : 0;
    if (n == 0)
        throw DatabaseException(QStringLiteral("Cette ligne n'existe plus : elle a été modifiée ou supprimée entre-temps."));
    if (n > 1)
        throw DatabaseException(QStringLiteral("%1 lignes identiques : impossible d'en désigner une seule.").arg(n));
}

// Steps to the end, discarding any rows, then returns sqlite3_changes: the rows changed by the
// latest INSERT, UPDATE or DELETE on this connection.
int executer(SqlConnection &c, const QString &sql, const QVariantList &args)
{
    Instruction instruction(c.sqlite(), sql, args);
    while (instruction.suivante()) {
    }
    return sqlite3_changes(c.sqlite());
}

} // namespace

// The text a dialog field shows for a loaded value; consoleModifierLigne compares edited fields
// against this same form.
QString console::texte(const QVariant &valeur)
{
    return valeur.isNull() ? QString() : valeur.toString();
}

QCoro::Task<QStringList> MagasinConsole::consoleTables()
{
    co_return co_await run([](SqlConnection &c) {
        QStringList noms;
        // type = 'table' also lists SQLite's own tables, such as sqlite_sequence when
        // AUTOINCREMENT created it.
        Instruction liste(c.sqlite(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        while (liste.suivante())
            noms.append(liste.valeur(0).toString());
        return noms;
    });
}

// Columns are listed by quoted name from the schema, so resultat.colonnes and each row's values
// share one order. LIMIT is bound; SQLite treats a negative limit as none.
QCoro::Task<console::Table> MagasinConsole::consoleOuvrirTable(QString table, int limite)
{
    co_return co_await run([table, limite](SqlConnection &c) {
        const Schema schema = lireSchema(c, table);
        QStringList choisies;
        for (const QString &nom : schema.noms)
            choisies.append(colonne(nom));
        console::Table resultat;
        resultat.colonnes = schema.noms;
        Instruction lecture(c.sqlite(),
                            QStringLiteral("SELECT %1 FROM %2 LIMIT ?").arg(choisies.join(QStringLiteral(", ")), colonne(table)),
                            {limite});
        const int n = int(schema.noms.size());
        while (lecture.suivante()) {
            QVariantList ligne;
            ligne.reserve(n);
            for (int i = 0; i < n; ++i)
                ligne.append(lecture.valeur(i));
            resultat.lignes.append(std::move(ligne));
        }
        return resultat;
    });
}

QCoro::Task<console::Resultat> MagasinConsole::consoleExecuter(QString sql, int plafond)
{
    co_return co_await run([sql, plafond](SqlConnection &c) {
        sqlite3 *db = c.sqlite();
        const QByteArray texte = sql.toUtf8();
        sqlite3_stmt *instruction = nullptr;
        const char *reste = nullptr;
        // `reste` points just past the first statement; the statement comes back null when the
        // text holds only comments or whitespace.
        if (sqlite3_prepare_v2(db, texte.constData(), int(texte.size()), &instruction, &reste) != SQLITE_OK)
            echecSqlite(db);
        // The guard finalises the statement on every exit, the exceptions thrown below included.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> garde(instruction, sqlite3_finalize);
        if (!instruction)
            throw DatabaseException(QStringLiteral("Aucune instruction à exécuter (seulement des commentaires)."));
        // A second statement is refused before the first runs: nothing is half done.
        const qsizetype restant = texte.size() - (reste - texte.constData());
        if (restant > 0) {
            sqlite3_stmt *suivante = nullptr;
            const int rc = sqlite3_prepare_v2(db, reste, int(restant), &suivante, nullptr);
            sqlite3_finalize(suivante);
            if (rc != SQLITE_OK || suivante)
                throw DatabaseException(QStringLiteral("Une seule instruction à la fois : retire ce qui suit le premier « ; »."));
        }

        console::Resultat resultat;
        const int n = sqlite3_column_count(instruction);
        // A statement with result columns takes the read path and its row cap; any other is
        // stepped to the end.
        resultat.lecture = n > 0;
        // The difference of total_changes64 before and after counts every row the statement
        // changed, rows changed by triggers included.
        const sqlite3_int64 avant = sqlite3_total_changes64(db);
        try {
            if (resultat.lecture) {
                for (int i = 0; i < n; ++i)
                    resultat.colonnes.append(QString::fromUtf8(sqlite3_column_name(instruction, i)));
                // Built once: it reads whatever row the statement currently holds.
                const DirectRow ligneCourante(instruction);
                for (;;) {
                    const int rc = sqlite3_step(instruction);
                    if (rc == SQLITE_DONE)
                        break;
                    if (rc != SQLITE_ROW)
                        echecSqlite(db);
                    // The cap is checked after a row is stepped, so tronque means a row beyond the
                    // cap existed. With plafond 2: rows 1 and 2 are kept, the third step yields a
                    // row, tronque becomes true.
                    if (resultat.lignes.size() >= plafond) {
                        resultat.tronque = true;
                        break;
                    }
                    QVariantList ligne;
                    ligne.reserve(n);
                    for (int i = 0; i < n; ++i)
                        ligne.append(ligneCourante.value(i));
                    resultat.lignes.append(std::move(ligne));
                }
            } else {
                int rc;
                while ((rc = sqlite3_step(instruction)) == SQLITE_ROW) {
                }
                if (rc != SQLITE_DONE)
                    echecSqlite(db);
            }
        } catch (const std::exception &) {
            // Reset, then roll back any transaction left open, so the connection is back in
            // autocommit before the error goes to the caller.
            sqlite3_reset(instruction);
            if (!sqlite3_get_autocommit(db))
                c.executeOnce(QStringLiteral("ROLLBACK"));
            throw;
        }
        // Reset also ends a read stopped at the cap.
        sqlite3_reset(instruction);
        resultat.lignesAffectees = sqlite3_total_changes64(db) - avant;
        // An open transaction would make every later store transaction fail.
        if (!sqlite3_get_autocommit(db)) {
            c.executeOnce(QStringLiteral("ROLLBACK"));
            resultat.transactionAnnulee = true;
            // Zero because the rollback undid whatever the statement changed.
            resultat.lignesAffectees = 0;
        }
        return resultat;
    });
}

// One INSERT through run. Unknown field names throw before any SQL; columns absent from champs
// take their SQL default, and no field at all gives DEFAULT VALUES.
QCoro::Task<> MagasinConsole::consoleAjouterLigne(QString table, QMap<QString, QString> champs)
{
    co_await run([table, champs](SqlConnection &c) {
        const Schema schema = lireSchema(c, table);
        for (auto it = champs.cbegin(); it != champs.cend(); ++it)
            if (!schema.noms.contains(it.key()))
                throw DatabaseException(QStringLiteral("Colonne inconnue : %1").arg(it.key()));
        QStringList colonnes;
        QStringList marques;
        QVariantList args;
        // Every field the dialog gave, an empty one as an empty text (no column default
        // stands in for it), in the table's order.
        for (const QString &nom : schema.noms) {
            const auto valeur = champs.constFind(nom);
            if (valeur == champs.cend())
                continue;
            colonnes.append(colonne(nom));
            marques.append(QStringLiteral("?"));
            // A null text would bind NULL.
            args.append(valeur->isNull() ? QStringLiteral("") : *valeur);
        }
        // Example: champs {age: "3", nom: ""} on columns (nom, age) → INSERT INTO "t" ("nom",
        // "age") VALUES (?, ?) with "" and "3"; column affinity decides how "3" is stored.
        const QString sql = colonnes.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(colonne(table))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(colonne(table), colonnes.join(QStringLiteral(", ")), marques.join(QStringLiteral(", ")));
        executer(c, sql, args);
    });
}

QCoro::Task<> MagasinConsole::consoleModifierLigne(QString table, console::Ligne ligne, QMap<QString, QString> champs)
{
    // Address, comparison, uniqueness check and UPDATE share one transaction, and adresse throws
    // for an unusable row before anything is read.
    co_await transaction([table, ligne, champs](SqlConnection &c) {
        const Schema schema = lireSchema(c, table);
        const auto [condition, argsCondition] = adresse(schema, ligne);
        QStringList affectations;
        QVariantList args;
        for (auto it = champs.cbegin(); it != champs.cend(); ++it) {
            const qsizetype position = schema.noms.indexOf(it.key());
            if (position < 0)
                throw DatabaseException(QStringLiteral("Colonne inconnue : %1").arg(it.key()));
            const qsizetype chargee = ligne.colonnes.indexOf(it.key());
            // A column absent from the loaded row compares against a null QString, so only a
            // non-empty field writes it.
            const QString avant = chargee < 0 ? QString() : console::texte(ligne.valeurs.at(chargee));
            // Qt compares null and empty texts as equal: a NULL loaded value shown as "" and left
            // untouched is not written.
            if (it.value() == avant)
                continue;
            affectations.append(colonne(it.key()) + QStringLiteral(" = ?"));
            // Example: a nullable "note" holding "x" cleared to "" becomes NULL; a NOT NULL "nom"
            // cleared becomes ''.
            if (it.value().isEmpty() && !schema.nonNul.at(position))
                args.append(QVariant());
            else
                args.append(it.value().isNull() ? QStringLiteral("") : it.value());
        }
        if (affectations.isEmpty())
            return;
        // The row is checked only when something will be written.
        verifierUnique(c, table, condition, argsCondition);
        executer(c,
                 QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                     .arg(colonne(table), affectations.join(QStringLiteral(", ")), condition),
                 args + argsCondition);
    });
}

QCoro::Task<> MagasinConsole::consoleSupprimerLigne(QString table, console::Ligne ligne)
{
    // Same addressing and single-row check as an edit, in one transaction, so a vanished or
    // ambiguous row throws and nothing is deleted.
    co_await transaction([table, ligne](SqlConnection &c) {
        const Schema schema = lireSchema(c, table);
        const auto [condition, args] = adresse(schema, ligne);
        verifierUnique(c, table, condition, args);
        executer(c, QStringLiteral("DELETE FROM %1 WHERE %2").arg(colonne(table), condition), args);
    });
}

QCoro::Task<int> MagasinConsole::consoleSupprimerTout(QString table)
{
    co_return co_await run([table](SqlConnection &c) {
        // Called only to refuse an unknown table before its quoted name is spliced in; the result
        // is sqlite3_changes for the DELETE.
        lireSchema(c, table);
        return executer(c, QStringLiteral("DELETE FROM %1").arg(colonne(table)), {});
    });
}
