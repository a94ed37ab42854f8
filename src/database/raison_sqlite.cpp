/*
 * Turns SQLite's English failure reasons into French sentences shown to the user, and gives the
 * text of any caught error. raisonSqliteEnFrancais scans a fixed table of known SQLite phrases;
 * raisonBaseOccupee gives the sentence shown when the write lock stayed held; texteErreur reads
 * what() from a standard exception, or rethrows a stored exception_ptr to reach its type first.
 */
#include "database/raison_sqlite.h"

#include <QLatin1String>

#include <array>
#include <utility>

QString raisonSqliteEnFrancais(const QString &raison)
{
    // SQLite's own texts (sqlite3_errstr), looked for anywhere in the reason.
    static const std::array<std::pair<QLatin1String, const char *>, 17> cas{{
        {QLatin1String("file is not a database"),
         "Le fichier de la base de données locale n’est pas une base de données (il est peut-être endommagé ou "
         "d’un autre programme)."},
        {QLatin1String("database disk image is malformed"), "La base de données locale est endommagée."},
        {QLatin1String("readonly database"),
         "La base de données locale est en lecture seule : l’application ne peut pas y écrire."},
        {QLatin1String("database is locked"),
         "La base de données locale est verrouillée par un autre programme (une autre copie de l’application "
         "est peut-être ouverte)."},
        {QLatin1String("database table is locked"),
         "La base de données locale est verrouillée par un autre programme (une autre copie de l’application "
         "est peut-être ouverte)."},
        {QLatin1String("views may not be indexed"),
         "La base de données locale contient une vue qui porte le nom d’une de ses tables."},
        {QLatin1String("already exists"),
         "La base de données locale contient déjà une table, une vue ou un index de ce nom : elle n’a pas la forme "
         "attendue."},
        {QLatin1String("no such table"), "La base de données locale n’a pas la structure attendue (table absente)."},
        {QLatin1String("no such column"), "La base de données locale n’a pas la structure attendue (colonne absente)."},
        {QLatin1String("has no column named"),
         "La base de données locale n’a pas la structure attendue (colonne absente)."},
        {QLatin1String("duplicate column name"),
         "La base de données locale n’a pas la structure attendue (colonne en double)."},
        {QLatin1String("constraint failed"),
         "La base de données locale refuse ces données : une de ses règles (valeur unique ou obligatoire) n’est pas "
         "respectée."},
        {QLatin1String("database or disk is full"), "Le disque est plein : la base de données locale ne peut pas grandir."},
        {QLatin1String("disk I/O error"), "Erreur de lecture ou d’écriture du disque sur la base de données locale."},
        {QLatin1String("unable to open database file"), "Le fichier de la base de données locale ne peut pas être ouvert."},
        {QLatin1String("out of memory"), "Mémoire insuffisante pour la base de données locale."},
        {QLatin1String("not authorized"), "La base de données locale refuse cette opération."},
    }};
    // The table is scanned in order and the first phrase found anywhere in the reason wins,
    // ignoring case, so "Error: DATABASE IS LOCKED" still matches "database is locked".
    for (const auto &[anglais, francais] : cas) {
        // The French sentence comes first and the raw reason follows in brackets, e.g. "disk I/O
        // error" becomes "Erreur de lecture ou d’écriture du disque sur la base de données locale.
        // (disk I/O error)".
        if (raison.contains(anglais, Qt::CaseInsensitive))
            return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(francais), raison);
    }
    // No phrase matched: the reason comes back as it was, an empty one included.
    return raison;
}

QString raisonBaseOccupee()
{
    // Callers use this same sentence for SQLITE_BUSY, so every screen tells the user the operation
    // can be tried again.
    return QStringLiteral("La base est occupée par un autre programme : réessayez");
}

// Relies on what() holding UTF-8 text, as DatabaseException stores it through toStdString.
QString texteErreur(const std::exception &e)
{
    // Every error type of the application carries its text in UTF-8 in what().
    return QString::fromUtf8(e.what());
}

QString texteErreur(const std::exception_ptr &e)
{
    try {
        // Rethrowing is the only way to learn the stored exception's type, so that the catch
        // clauses below can choose the text.
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return texteErreur(ex);
    } catch (...) {
        // A job keeps whatever its work threw (database_job.h): it still gets a text.
        return QStringLiteral("erreur inconnue");
    }
}
