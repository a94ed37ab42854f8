#pragma once

#include <QList>
#include <QString>

class SqlConnection;

namespace DatabaseSchema {

constexpr int kVersion = 18;

// Creates the schema at the current version with its seeds, or brings an older file up to
// it step by step, all inside one "BEGIN EXCLUSIVE" transaction. A file from a newer build
// (version above ours) is left untouched. Any failure rolls everything back and is thrown.
void initialiser(SqlConnection &connection);

// A group every new store is created with, under the same id on every installation.
struct GroupeSeme
{
    QString id;
    QString nom;
    QString description;
    QString couleur;
};
const QList<GroupeSeme> &groupesSemes(); // in their order (0 to 5)

} // namespace DatabaseSchema
