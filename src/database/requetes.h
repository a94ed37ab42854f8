#pragma once

// Statement builders shared by the store operations. Table and column names come from the
// records' fixed lists, never from input; values always travel as bound parameters.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

namespace requetes {

// With ouIgnorer, a row whose key (primary key or unique column) is taken is skipped; any
// other failure, a missing required value included, still raises. "INSERT OR IGNORE" is never
// used: it also skips NOT NULL failures and reports success.
inline QString insertion(const QString &table, const QStringList &colonnes, bool ouIgnorer)
{
    QStringList marques;
    for (qsizetype i = 0; i < colonnes.size(); ++i)
        marques << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4")
        .arg(table, colonnes.join(QLatin1Char(',')), marques.join(QLatin1Char(',')),
             ouIgnorer ? QStringLiteral(" ON CONFLICT DO NOTHING") : QString());
}

inline QVariantList valeurs(const QVariantMap &ligne, const QStringList &colonnes)
{
    QVariantList resultat;
    resultat.reserve(colonnes.size());
    for (const QString &colonne : colonnes)
        resultat << ligne.value(colonne);
    return resultat;
}

// "UPDATE table SET every column but id WHERE id = ?", with its arguments.
// With `horodater` (a local write), `updated_at` goes through stamp_local: the given stamp, or
// just after the stored one when that is later.
inline std::pair<QString, QVariantList> miseAJour(const QString &table, const QStringList &colonnes,
                                           const QVariantMap &ligne, bool horodater = false)
{
    QStringList affectations;
    QVariantList arguments;
    for (const QString &colonne : colonnes) {
        if (colonne == QLatin1String("id"))
            continue;
        if (horodater && colonne == QLatin1String("updated_at"))
            affectations << QStringLiteral("updated_at = stamp_local(updated_at, ?)");
        else
            affectations << colonne + QStringLiteral(" = ?");
        arguments << ligne.value(colonne);
    }
    arguments << ligne.value(QStringLiteral("id"));
    return {QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, affectations.join(QStringLiteral(", "))),
            arguments};
}

// The groups not deleted, in display order.
inline QString groupesVivants()
{
    return QStringLiteral("SELECT * FROM groupes_fonction WHERE supprime = 0 ORDER BY ordre, nom");
}

template<typename T>
QList<T> enregistrements(const QList<QVariantMap> &lignes)
{
    QList<T> resultat;
    resultat.reserve(lignes.size());
    for (const QVariantMap &ligne : lignes)
        resultat << T::fromMap(ligne);
    return resultat;
}

} // namespace requetes
