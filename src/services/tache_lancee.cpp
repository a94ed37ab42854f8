/*
 * Writes to the log why a launched job failed when no handler was given.
 */
#include "services/tache_lancee.h"

#include <QDebug>

void tache_lancee::journaliser(const QString &raison)
{
    // noquote() keeps the reason unquoted and unescaped in the log.
    qWarning().noquote() << "Tâche en arrière-plan en échec :" << raison;
}
