#pragma once

#include "database/magasin_personnel.h"
#include "models/groupe_fonction.h"
#include "models/travailleur.h"
#include "services/classeur_personnel.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A worker to create: the values of his import line.
using DiffAjout = LigneImport;

// A stored worker whose file values differ.
struct DiffModification
{
    Travailleur travailleur;  // as loaded for the comparison
    QStringList changements;  // the lines shown, in comparison order
    std::optional<QString> societe;
    std::optional<QString> statut;
    QStringList groupes;      // in cell order
    Travailleur::DocumentsAdministratifs documents;
};

// A stored worker absent from the file.
struct DiffSuppression
{
    Travailleur travailleur;
    QStringList groupes;      // his live groups' names, in membership order
};

// Namesakes whose rows cannot be told apart: left out of the apply, none of them changed,
// added or archived.
struct DiffAmbigu
{
    QString nom;              // as the first such row writes it
    QString prenom;
    int lignes = 0;           // rows of the file left out
    QList<Travailleur> travailleurs;  // stored workers left as they are
    QList<QStringList> groupes;       // each one's live groups' names, in membership order
};

struct DiffResult
{
    QList<DiffAjout> ajouts;
    QList<DiffSuppression> suppressions;
    QList<DiffModification> modifications;
    QList<DiffAmbigu> ambigus;

    bool hasChanges() const { return !ajouts.isEmpty() || !suppressions.isEmpty() || !modifications.isEmpty(); }
};

// The staff import without its screen: comparison, the store's plan, the report.
namespace ImportPersonnel {

// "surname|first name", both in lower case.
QString cle(const QString &nom, const QString &prenom);

// Appends `Libellé: "stocké" → "fichier"` when the two differ, none reading as "".
void ajouterChangement(QStringList &changements, const QString &libelle, const std::optional<QString> &stocke,
                       const std::optional<QString> &fichier);

// The comparison over loaded sets: `travailleurs` in loading order (surname, first name),
// `groupes` the live groups, `membres` worker id -> group ids. Rows and stored workers of one
// key are matched one to one, never two rows onto one worker: first each row with a namesake
// it leaves unchanged; then, when one namesake is left, the row that differs least from him
// (another group first, then the number of other fields that differ) and the rows beyond as
// additions, rows as near as each other being ambiguous; namesakes left that no row names are
// archived, unless not in order. Rows left over against two namesakes or more are ambiguous.
DiffResult comparer(const QList<LigneImport> &lignes, const QList<Travailleur> &travailleurs,
                    const QList<GroupeFonction> &groupes, const QHash<QString, QStringList> &membres);

// Loads the live workers that are not archived (those not in order included: they are
// matched, not copied, and never archived), the live groups and the memberships (three
// statements), then compares.
QCoro::Task<DiffResult> calculerDiff(QList<LigneImport> lignes);

// What the store writes for this comparison; `motDePasse` is the accounts' default password.
MagasinPersonnel::ImportPersonnel plan(const DiffResult &diff, const std::optional<QString> &motDePasse);

// Only accounts that see every group import: the file lists the whole staff, so the
// archivings reach workers of every group.
bool peutImporter();

// "3 ajoutés, 12 modifiés": the parts that are not zero.
QString texteBilan(const DiffResult &diff);
// "2 comptes non créés (...)"; empty when every account was created.
QString texteComptesNonCrees(const QStringList &raisons);

} // namespace ImportPersonnel
