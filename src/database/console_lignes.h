#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// What the database console reads and writes: rows by position, so that two columns of the
// same name (a join) stay apart and no map is built per row.
namespace console {

struct Table
{
    QStringList colonnes;
    QList<QVariantList> lignes;
};

// A free statement's outcome: the rows of a read, or the count of a write.
struct Resultat
{
    bool lecture = false;
    QStringList colonnes;
    QList<QVariantList> lignes;
    // The read had more rows than the cap.
    bool tronque = false;
    qint64 lignesAffectees = 0;
    // The statement left a transaction open; it was rolled back in the same job.
    bool transactionAnnulee = false;
};

// A row as it was loaded: its columns and values, which address it for an edit or a delete.
struct Ligne
{
    QStringList colonnes;
    QVariantList valeurs;
};

// The text a value shows and edits as: NULL is "" in a field (and "NULL" on screen).
QString texte(const QVariant &valeur);

} // namespace console
