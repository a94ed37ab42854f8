/*
 * Builds the staff workbook. It reads the workers, the groups and each worker's group ids from the
 * store. It keeps the workers the signed-in account may see, naming only the groups it may see,
 * and sorts them by company, then by "first name last name". A worker thread then builds the sheet
 * and writes it through FichierSortie. partager hands the written file to the platform's share
 * facility.
 */
#include "services/export_personnel.h"

#include "database/magasin_personnel.h"
#include "models/saisie_travailleur.h"
#include "services/auth_service.h"
#include "services/classeur_xlsx.h"
#include "services/fichier_sortie.h"
#include "platform/partage.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>

namespace ExportPersonnel {

namespace {

// One sheet row, in the header's column order, made before the thread hop so the worker only
// writes texts.
struct Ligne
{
    QString nom;
    QString prenom;
    QString societe;
    QString groupes;
    QString statut;
    QString heures;
};

} // namespace

QString nomFichier(QDate jour)
{
    return QStringLiteral("personnel_") + jour.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx");
}

QCoro::Task<Resultat> exporter()
{
    MagasinPersonnel &db = MagasinPersonnel::instance();
    const QList<Travailleur> travailleurs = co_await db.getAllTravailleurs(false);
    const QList<GroupeFonction> groupes = co_await db.getGroupes();
    const QHash<QString, QStringList> groupeIds = co_await db.getGroupeIdsParTravailleur();

    const AuthService &auth = AuthService::instance();
    QHash<QString, QString> nomsVisibles;
    for (const GroupeFonction &g : groupes) {
        // A worker's groups that the account cannot see are left out of its "Groupes" cell, not
        // shown by id.
        if (auth.canSeeGroupe(g.id()))
            nomsVisibles.insert(g.id(), g.nom());
    }
    QList<Ligne> lignes;
    lignes.reserve(travailleurs.size());
    for (const Travailleur &t : travailleurs) {
        const QStringList ids = groupeIds.value(t.id());
        // Visibility is judged on all of the worker's group ids, including the hidden ones.
        if (!auth.canSeeTravailleur(ids))
            continue;
        QStringList noms;
        for (const QString &id : ids) {
            if (const auto it = nomsVisibles.constFind(id); it != nomsVisibles.cend())
                noms << *it;
        }
        // A missing company or status becomes an empty cell.
        lignes.append({t.nom(), t.prenom(), t.societe().value_or(QString()), noms.join(QStringLiteral(" / ")),
                       t.statutParticulier().value_or(QString()), SaisieTravailleur::texteHeures(t.heuresHebdo())});
    }
    // Plain code-unit order, upper case before lower case.
    std::stable_sort(lignes.begin(), lignes.end(), [](const Ligne &a, const Ligne &b) {
        // An empty company sorts first. Rows equal on company and full name keep the store's
        // order, because the sort is stable.
        if (const int c = QString::compare(a.societe, b.societe, Qt::CaseSensitive); c != 0)
            return c < 0;
        return QString::compare(a.prenom + QLatin1Char(' ') + a.nom, b.prenom + QLatin1Char(' ') + b.nom,
                                Qt::CaseSensitive) < 0;
    });

    const QString nom = nomFichier(QDate::currentDate());
    const int nombre = int(lignes.size());
    // The rows and the name are captured by value, so the worker thread shares no state with this
    // coroutine.
    const QString chemin = co_await FichierSortie::surUnThread([lignes, nom]() {
        ClasseurXlsx classeur(QStringLiteral("Personnel"));
        classeur.entetes({QStringLiteral("Nom"), QStringLiteral("Prénom"), QStringLiteral("Société"),
                          QStringLiteral("Groupes"), QStringLiteral("Statut particulier"),
                          QStringLiteral("Heures/semaine")},
                         0x4472C4, 0xFFFFFF);
        // Data starts at row 1 because row 0 holds the headers.
        for (int i = 0; i < lignes.size(); ++i) {
            const Ligne &l = lignes[i];
            classeur.texte(i + 1, 0, l.nom);
            classeur.texte(i + 1, 1, l.prenom);
            classeur.texte(i + 1, 2, l.societe);
            classeur.texte(i + 1, 3, l.groupes);
            classeur.texte(i + 1, 4, l.statut);
            classeur.texte(i + 1, 5, l.heures);
        }
        const double largeurs[] = {18, 18, 20, 30, 20, 15};
        for (int c = 0; c < 6; ++c)
            classeur.largeur(c, largeurs[c]);
        const QByteArray octets = classeur.terminer();
        const QString chemin = FichierSortie::chemin(nom);
        FichierSortie::ecrireAtomique(chemin, octets);
        return chemin;
    });
    // nombre counts the rows written, which are the visible workers, not every worker read.
    co_return Resultat{chemin, nombre};
}

bool partager(const QString &chemin)
{
    return Partage::partagerFichier(chemin, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
                             QStringLiteral("Personnel"));
}

} // namespace ExportPersonnel
