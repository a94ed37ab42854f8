#pragma once

#include <QString>

// SQLite's English reason in a text shown to the user: the common cases (not a database,
// malformed, read-only, locked) become a French sentence followed by the original text in
// brackets; any other text comes back unchanged.
QString raisonSqliteEnFrancais(const QString &raison);

// What a statement that found the file's write lock held past the busy wait says
// (SQLITE_BUSY): another program is writing, the same operation may go through later.
QString raisonBaseOccupee();

#include <exception>

// The text of a caught error as shown to the user: the message the store, an export or a
// record carries, or "erreur inconnue" for anything that is not a standard exception.
QString texteErreur(const std::exception &e);
QString texteErreur(const std::exception_ptr &e);
