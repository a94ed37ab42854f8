#include "database/raison_sqlite.h"

#include <QLatin1String>

#include <array>
#include <utility>

QString raisonSqliteEnFrancais(const QString &raison)
{
    // SQLite's own texts (sqlite3_errstr), looked for anywhere in the reason.
    static const std::array<std::pair<QLatin1String, const char *>, 5> cas{{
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
    }};
    for (const auto &[anglais, francais] : cas) {
        if (raison.contains(anglais, Qt::CaseInsensitive))
            return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(francais), raison);
    }
    return raison;
}

QString texteErreur(const std::exception &e)
{
    // Every error type of the application carries its text in UTF-8 in what().
    return QString::fromUtf8(e.what());
}

QString texteErreur(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return texteErreur(ex);
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}
