#pragma once

#include <QHash>
#include <QString>

// The sync rows named without their definitions (database/sync_lignes.h), for the headers that
// only pass them on: code that reads or builds them includes sync_lignes.h itself, so that a
// change to the rows rebuilds only the sync code and the store's sync part.
namespace synchro {

struct Snapshot;
struct DonneesPush;
struct SuppressionNotee;
// The same type as in sync_lignes.h (a second declaration of one alias; a difference fails to compile).
using ImageEnvoi = QHash<QString, QHash<QString, QString>>;

} // namespace synchro
