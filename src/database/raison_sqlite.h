#pragma once

#include <QString>

// SQLite's English reason in a text shown to the user: the common cases (not a database,
// malformed, read-only, locked) become a French sentence followed by the original text in
// brackets; any other text comes back unchanged.
QString raisonSqliteEnFrancais(const QString &raison);
