#pragma once

#include <QString>
#include <QStringList>

// Tables whose rows are deleted outright and whose deletions are remembered: a deletion is
// noted only for these, and a snapshot's deletions are applied only to these.
inline const QStringList &tablesSuppressions()
{
    static const QStringList tables = {
        QStringLiteral("utilisateurs_app"),
        QStringLiteral("jours_feries"),
        QStringLiteral("notifications_email"),
        QStringLiteral("bovins_journalier"),
    };
    return tables;
}
