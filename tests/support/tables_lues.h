#pragma once

#include "database/sync_lignes.h"
#include "models/absence.h"
#include "models/groupe_fonction.h"
#include "models/pointage.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

// The store's tables read as they are, for the checks of a test: what the program itself never
// reads this way (every row, deleted ones included) stays out of the access object.
namespace test {

QList<QVariantMap> notificationsEmail();            // newest first, ties by rowid (latest first)
QList<QVariantMap> notificationsVisa();             // by due date, worker's name
QList<GroupeFonction> tousGroupes();                 // deleted ones included, by ordre, nom
QList<QVariantMap> liensTravailleurGroupe();         // travailleurId, groupeId; by both
QList<Pointage> pointagesNonSynces();               // by horodatage
QList<QVariantMap> toutesAbsences();                // deleted ones included
QList<Absence> absencesEnAttente();                 // not deleted, by date_debut
QList<synchro::SuppressionNotee> suppressionsNotees(); // oldest first

// The tables the sync carries, with the deletions remembered for it.
const QStringList &tablesSynchronisees();
// Every row of a table, in a fixed order (its first two columns).
QList<QVariantMap> contenuTable(const QString &table);
// Every row of every table above, by table.
QMap<QString, QList<QVariantMap>> contenuSynchronise();
// The first column of the first row; invalid when there is none.
QVariant valeur(const QString &sql, const QVariantList &args = {});

// The fallback group "Sans groupe" as the deletion of a group makes it for its sole members.
void creerSansGroupe();

// Remembers a deletion as the deleting operations do (Magasin::noterSuppression, on the store's
// thread); throws DatabaseException for a table whose deletions are not remembered.
void noterSuppression(const QString &table, const QString &id);

} // namespace test
