/*
 * Compares rows of an imported staff list with the stored, non-archived workers and sorts them
 * into additions, modifications, archivings and ambiguous cases. Rows and workers are matched by a
 * case-insensitive name key; within a key, rows identical to a stored worker are paired first,
 * then a single namesake left takes his nearest row. calculerDiff reads workers, groups and
 * memberships from the store, and comparer does the work without touching it. plan turns an
 * accepted difference into the store's import, and the two text helpers give summaries.
 */
#include "services/import_personnel.h"

#include "services/auth_service.h"
#include "services/droits.h"

#include "models/identifiant.h"

#include <algorithm>

namespace {

// Absent stays absent, which ajouterChangement compares as empty text; true and false become "Oui"
// and "Non".
std::optional<QString> ouiNon(std::optional<bool> valeur)
{
    if (!valeur)
        return std::nullopt;
    return *valeur ? QStringLiteral("Oui") : QStringLiteral("Non");
}

// Sorting makes order irrelevant: {"B","A"} and {"A","B"} both give "A/B".
QString triee(QStringList noms)
{
    noms.sort(Qt::CaseSensitive);
    return noms.join(QLatin1Char('/'));
}

} // namespace

QString ImportPersonnel::cle(const QString &nom, const QString &prenom)
{
    // Example: "Dupont","Jean" and "DUPONT","jean" share the key "dupont|jean"; the separator
    // keeps "ab"+"c" apart from "a"+"bc".
    return nom.toLower() + QLatin1Char('|') + prenom.toLower();
}

void ImportPersonnel::ajouterChangement(QStringList &changements, const QString &libelle,
                                        const std::optional<QString> &stocke, const std::optional<QString> &fichier)
{
    const QString avant = stocke.value_or(QString());
    const QString apres = fichier.value_or(QString());
    // Absent and empty count as equal, so a field going from absent to "" is no change.
    if (avant == apres)
        return;
    changements << libelle + QStringLiteral(": \"") + avant + QStringLiteral("\" → \"") + apres + QLatin1Char('"');
}

DiffResult ImportPersonnel::comparer(const QList<LigneImport> &lignes, const QList<Travailleur> &travailleurs,
                                     const QList<GroupeFonction> &groupes, const QHash<QString, QStringList> &membres)
{
    QHash<QString, QString> nomsGroupes;
    for (const GroupeFonction &g : groupes)
        nomsGroupes.insert(g.id(), g.nom());
    // Memberships pointing to an unknown group id are skipped.
    const auto nomsDe = [&](const QString &travailleurId) {
        QStringList noms;
        for (const QString &id : membres.value(travailleurId)) {
            const auto it = nomsGroupes.constFind(id);
            if (it != nomsGroupes.constEnd())
                noms << *it;
        }
        return noms;
    };

    const QString libelleGroupes = QStringLiteral("Groupes");
    const auto changementsDe = [&](const LigneImport &ligne, const Travailleur &t) {
        const Travailleur::DocumentsAdministratifs &f = ligne.documents;
        QStringList c;
        ajouterChangement(c, QStringLiteral("Société"), t.societe(), ligne.societe);
        ajouterChangement(c, QStringLiteral("Statut"), t.statutParticulier(), ligne.statut);
        ajouterChangement(c, QStringLiteral("Validité CI"), t.dateValiditeCarteIdentite(), f.dateValiditeCarteIdentite);
        ajouterChangement(c, QStringLiteral("Début demande A1"), t.dateDebutDemandeA1(), f.dateDebutDemandeA1);
        ajouterChangement(c, QStringLiteral("Fin demande A1"), t.dateFinDemandeA1(), f.dateFinDemandeA1);
        ajouterChangement(c, QStringLiteral("Début document A1"), t.dateDebutDocumentA1(), f.dateDebutDocumentA1);
        ajouterChangement(c, QStringLiteral("Fin document A1"), t.dateFinDocumentA1(), f.dateFinDocumentA1);
        ajouterChangement(c, QStringLiteral("Numéro LIMOSA"), t.numeroLimosa(), f.numeroLimosa);
        ajouterChangement(c, QStringLiteral("Début LIMOSA"), t.dateDebutLimosa(), f.dateDebutLimosa);
        ajouterChangement(c, QStringLiteral("Fin LIMOSA"), t.dateFinLimosa(), f.dateFinLimosa);
        ajouterChangement(c, QStringLiteral("Contrat signé"), ouiNon(t.contratSigne()), ouiNon(f.contratSigne));
        ajouterChangement(c, QStringLiteral("Début contrat"), t.dateDebutContrat(), f.dateDebutContrat);
        ajouterChangement(c, QStringLiteral("Fin contrat"), t.dateFinContrat(), f.dateFinContrat);
        // Groups are compared only when the row names some; an empty groups column leaves them as
        // stored.
        if (!ligne.groupes.isEmpty())
            ajouterChangement(c, libelleGroupes, triee(nomsDe(t.id())), triee(ligne.groupes));
        return c;
    };
    // How far a row is from a stored worker: another group weighs more than every other field.
    const auto ecartDe = [&](const LigneImport &ligne, const Travailleur &t) {
        const QStringList c = changementsDe(ligne, t);
        // The groups entry, when present, is the last one appended by changementsDe.
        const bool groupes = !c.isEmpty() && c.last().startsWith(libelleGroupes + QLatin1Char(':'));
        return std::pair<int, qsizetype>(groupes ? 1 : 0, c.size() - (groupes ? 1 : 0));
    };

    QHash<QString, QList<qsizetype>> stockesParCle;
    for (qsizetype i = 0; i < travailleurs.size(); ++i)
        stockesParCle[cle(travailleurs.at(i).nom(), travailleurs.at(i).prenom())].append(i);
    // Keys are kept in order of first appearance, so rows are processed in file order and not in
    // hash order.
    QStringList clesDansLOrdre;
    QHash<QString, QList<qsizetype>> lignesParCle;
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const QString k = cle(lignes.at(i).nom, lignes.at(i).prenom);
        if (!lignesParCle.contains(k))
            clesDansLOrdre << k;
        lignesParCle[k].append(i);
    }

    // What becomes of each row: a stored worker's index, none (an addition), or left out.
    constexpr qsizetype ajout = -1;
    constexpr qsizetype ecartee = -2;
    QList<qsizetype> sort(lignes.size(), ajout);
    QList<bool> garde(travailleurs.size(), false);  // matched or ambiguous: not archived
    QList<std::optional<DiffAmbigu>> ambiguDeLigne(lignes.size());
    // The ambiguity is attached to the first row, so it is reported at that row's position; the
    // namesakes are kept from archiving.
    const auto declarerAmbigu = [&](const QList<qsizetype> &rangs, const QList<qsizetype> &stockes) {
        DiffAmbigu ambigu{lignes.at(rangs.first()).nom, lignes.at(rangs.first()).prenom, int(rangs.size()), {}, {}};
        for (qsizetype s : stockes) {
            ambigu.travailleurs << travailleurs.at(s);
            ambigu.groupes << nomsDe(travailleurs.at(s).id());
            garde[s] = true;
        }
        for (qsizetype r : rangs)
            sort[r] = ecartee;
        ambiguDeLigne[rangs.first()] = std::move(ambigu);
    };
    for (const QString &k : std::as_const(clesDansLOrdre)) {
        const QList<qsizetype> &rangs = lignesParCle[k];
        QList<qsizetype> stockes = stockesParCle.value(k);
        QList<qsizetype> restantes;
        for (qsizetype r : rangs) {
            // Each stored worker pairs with at most one identical row, because it is erased once
            // taken: a second identical row is left in restantes.
            const auto meme = std::find_if(stockes.begin(), stockes.end(), [&](qsizetype s) {
                return changementsDe(lignes.at(r), travailleurs.at(s)).isEmpty();
            });
            if (meme == stockes.end()) {
                restantes << r;
                continue;
            }
            sort[r] = *meme;
            garde[*meme] = true;
            stockes.erase(meme);
        }
        // When every row found its match, or no namesake is left, the rows left stay additions and
        // the unmatched namesakes may be archived.
        if (restantes.isEmpty() || stockes.isEmpty())
            continue;  // the rows left are additions, the namesakes left absent from the file
        // Two or more namesakes left cannot be paired, so the remaining rows and those workers
        // form one ambiguity.
        if (stockes.size() > 1) {
            declarerAmbigu(restantes, stockes);
            continue;
        }
        // One namesake left: the row nearest to him is his, whatever the rows' order; the
        // others are additions. Rows as near as each other cannot be told apart.
        const qsizetype seul = stockes.first();
        std::optional<std::pair<int, qsizetype>> meilleur;
        QList<qsizetype> plusProches;
        for (qsizetype r : std::as_const(restantes)) {
            const std::pair<int, qsizetype> ecart = ecartDe(lignes.at(r), travailleurs.at(seul));
            // Example: rows A (0,2), B (1,0) and C (0,2) tie at (0,2) with A and C, which are
            // declared ambiguous.
            if (!meilleur || ecart < *meilleur) {
                meilleur = ecart;
                plusProches = {r};
            } else if (ecart == *meilleur) {
                plusProches << r;
            }
        }
        if (plusProches.size() > 1) {
            declarerAmbigu(plusProches, stockes);
            continue;
        }
        // The other remaining rows keep the ajout default.
        sort[plusProches.first()] = seul;
        garde[seul] = true;
    }

    DiffResult diff;
    // The results follow the file's row order.
    for (qsizetype r = 0; r < lignes.size(); ++r) {
        const LigneImport &ligne = lignes.at(r);
        if (ambiguDeLigne[r])
            diff.ambigus << *ambiguDeLigne[r];
        if (sort[r] == ecartee)
            continue;
        if (sort[r] == ajout) {
            diff.ajouts << ligne;
            continue;
        }
        const Travailleur &t = travailleurs.at(sort[r]);
        const QStringList c = changementsDe(ligne, t);
        // A paired row with no difference produces nothing.
        if (c.isEmpty())
            continue;
        diff.modifications << DiffModification{t, c, ligne.societe, ligne.statut, ligne.groupes, ligne.documents};
    }
    // A worker not in order is matched by his row but never archived when absent: he is set
    // aside until he is put back in order, and must then be there as he was.
    for (qsizetype i = 0; i < travailleurs.size(); ++i) {
        if (!garde[i] && travailleurs.at(i).enOrdre())
            diff.suppressions << DiffSuppression{travailleurs.at(i), nomsDe(travailleurs.at(i).id())};
    }
    return diff;
}

QCoro::Task<DiffResult> ImportPersonnel::calculerDiff(QList<LigneImport> lignes)
{
    // Archived workers are filtered out before comparison, so a row naming only an archived worker
    // comes out as an addition.
    MagasinPersonnel &db = MagasinPersonnel::instance();
    const QList<Travailleur> vivants = co_await db.getAllTravailleurs(true);
    QList<Travailleur> travailleurs;
    travailleurs.reserve(vivants.size());
    for (const Travailleur &t : vivants) {
        if (!t.archive())
            travailleurs << t;
    }
    const QList<GroupeFonction> groupes = co_await db.getGroupes();
    const QHash<QString, QStringList> membres = co_await db.getGroupeIdsParTravailleur();
    co_return comparer(lignes, travailleurs, groupes, membres);
}

MagasinPersonnel::ImportPersonnel ImportPersonnel::plan(const DiffResult &diff, const std::optional<QString> &motDePasse)
{
    MagasinPersonnel::ImportPersonnel import;
    // An empty password is treated like none: no hash is set.
    if (motDePasse && !motDePasse->isEmpty())
        import.motDePasseHash = AuthService::hashMotDePasse(*motDePasse);
    for (const DiffAjout &a : diff.ajouts) {
        // Each added worker gets a new identifier, an empty third field and heuresHebdo 38.0.
        const Travailleur travailleur(nouvelIdentifiant(), a.nom, a.prenom, QString(), a.societe, a.statut,
                                      {.heuresHebdo = 38.0, .documents = a.documents});
        std::optional<QString> login;
        // A login is generated only for rows that ask for an account.
        if (a.creerCompte)
            login = genererLogin(a.nom, a.prenom);
        import.ajouts << MagasinPersonnel::ImportAjout{travailleur, a.groupes, login};
    }
    for (const DiffModification &m : diff.modifications)
        import.modifications << MagasinPersonnel::ImportModification{m.travailleur.id(), m.groupes, m.societe, m.statut,
                                                                     m.documents};
    for (const DiffSuppression &s : diff.suppressions)
        import.archivages << s.travailleur.id();
    return import;
}

bool ImportPersonnel::peutImporter()
{
    return Droits::autorise(Action::ImporterPersonnel);
}

QString ImportPersonnel::texteBilan(const DiffResult &diff)
{
    QStringList parties;
    if (!diff.ajouts.isEmpty())
        parties << QString::number(diff.ajouts.size()) + QStringLiteral(" ajoutés");
    if (!diff.modifications.isEmpty())
        parties << QString::number(diff.modifications.size()) + QStringLiteral(" modifiés");
    if (!diff.suppressions.isEmpty())
        parties << QString::number(diff.suppressions.size()) + QStringLiteral(" archivés");
    // An empty difference gives an empty string.
    return parties.join(QStringLiteral(", "));
}

QString ImportPersonnel::texteComptesNonCrees(const QStringList &raisons)
{
    if (raisons.isEmpty())
        return QString();
    QStringList distinctes = raisons;
    distinctes.removeDuplicates();
    const QString nombre = raisons.size() == 1 ? QStringLiteral("1 compte non créé")
                                               : QString::number(raisons.size()) + QStringLiteral(" comptes non créés");
    // The count covers every reason and the text the distinct ones: ["X","X","Y"] gives "3 comptes
    // non créés (X, Y)".
    return nombre + QStringLiteral(" (") + distinctes.join(QStringLiteral(", ")) + QLatin1Char(')');
}
