#include "database/magasin_sync.h"
#include "database/sync_lignes.h"

#include "database/magasin_sync_interne.h"
#include "database/pointages_locaux.h"

#include "database/requetes.h"
#include "database/tables_suppressions.h"
#include "models/horodatage.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

// Support for the synchronisation client: push reads, the synced mark, local stamps, the
// merge of a pulled snapshot, the full replace, and the list of ids deleted outright. The
// pieces the merge calls stand beside it: the replace's bookkeeping
// (magasin_sync_remplacement.cpp), the clockings held here (pointages_locaux.*), the row
// writers (magasin_sync_ecriture.cpp), the accounts (magasin_sync_comptes.cpp) and the folds
// (magasin_sync_plis.cpp).
//
// The merge runs on the store's thread, one transaction per snapshot member (the whole
// snapshot for the full replace), with statements prepared once: each element is decided
// against a map of local stamps read once per table.

using namespace requetes;
using namespace magasin_sync;

namespace magasin_sync {

// SQL NULL for a missing, invalid or null value (a JSON null arrives as nullptr).
QVariant valeurSql(const QVariant &valeur)
{
    if (!valeur.isValid() || valeur.isNull())
        return QVariant();
    // A null QString (an empty JSON text may arrive so) is the empty text, not NULL.
    if (valeur.typeId() == QMetaType::QString && valeur.toString().isNull())
        return QVariant(QStringLiteral(""));
    return valeur;
}

QString nonNul(const QString &texte)
{
    return texte.isNull() ? QStringLiteral("") : texte;
}

QString texteOuVide(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("") : v.toString();
}

// id -> updated_at of every row of a table (a fixed name of this file), read without maps.
QHash<QString, QString> stamps(SqlConnection &c, const QString &table)
{
    QHash<QString, QString> resultat;
    SqlLot lecture(c, QStringLiteral("SELECT id, updated_at FROM %1").arg(table));
    while (lecture.suivante())
        resultat.insert(lecture.texteColonne(0), nonNul(lecture.texteColonne(1)));
    return resultat;
}

// The merge rule: unknown id inserted; a stamp greater as plain text (code unit by code unit)
// rewrites the row; equal stamps never do.
Decision decider(const QHash<QString, QString> &locaux, const QString &id, const QString &stamp)
{
    const auto it = locaux.constFind(id);
    if (it == locaux.cend())
        return Decision::inserer;
    return stamp > *it ? Decision::mettreAJour : Decision::ignorer;
}

void compter(Compteurs &c, Decision d)
{
    switch (d) {
    case Decision::inserer: ++c.inserted; break;
    case Decision::mettreAJour: ++c.updated; break;
    case Decision::ignorer: ++c.skipped; break;
    }
}

} // namespace magasin_sync

namespace {

std::atomic<bool> &remplacementCompletForce()
{
    static std::atomic<bool> force{false};
    return force;
}

QMutex &loginSuperAdminMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &loginSuperAdminSlot()
{
    static QString login;
    return login;
}

QString loginSuperAdminConfigure()
{
    QMutexLocker lock(&loginSuperAdminMutex());
    return loginSuperAdminSlot();
}

QString tableSync(MagasinSync::TableSync table)
{
    switch (table) {
    case MagasinSync::TableSync::pointages: return QStringLiteral("pointages");
    case MagasinSync::TableSync::bovinsJournalier: return QStringLiteral("bovins_journalier");
    case MagasinSync::TableSync::joursFeries: return QStringLiteral("jours_feries");
    case MagasinSync::TableSync::notificationsEmail: return QStringLiteral("notifications_email");
    case MagasinSync::TableSync::notificationsVisa: return QStringLiteral("notifications_visa");
    case MagasinSync::TableSync::absences: return QStringLiteral("absences");
    case MagasinSync::TableSync::parametres: return QStringLiteral("parametres");
    case MagasinSync::TableSync::utilisateursApp: return QStringLiteral("utilisateurs_app");
    }
    throw DatabaseException(QStringLiteral("table non synchronisée"));
}

// Ids deleted here and not yet acknowledged, by table.
QHash<QString, QSet<QString>> idsSupprimes(SqlConnection &c)
{
    QHash<QString, QSet<QString>> resultat;
    c.parcourir(QStringLiteral("SELECT table_nom, ligne_id FROM suppressions_sync"), {}, [&](const QSqlQuery &q) {
        resultat[q.value(0).toString()].insert(q.value(1).toString());
    });
    return resultat;
}

// The three counters, and "<member>Refused" when elements were refused (by the reading of the
// snapshot, counted in `refusLecture`, or by the store).
void ajouterCompteurs(QVariantMap &resultat, const QString &prefixe, const Compteurs &c, int refusLecture = 0)
{
    resultat.insert(prefixe + QStringLiteral("Inserted"), c.inserted);
    resultat.insert(prefixe + QStringLiteral("Updated"), c.updated);
    resultat.insert(prefixe + QStringLiteral("Skipped"), c.skipped);
    if (c.refused + refusLecture > 0)
        resultat.insert(prefixe + QStringLiteral("Refused"), c.refused + refusLecture);
}

// ---- Groups and workers ----

Compteurs fusionnerGroupes(SqlConnection &c, const QList<GroupeFonction> &groupes, const Conserve *k,
                           const QSet<QString> &refuses, QList<ChangementDeplace> &deplaces)
{
    if (groupes.isEmpty())
        return {};
    QHash<QString, QString> locaux = stamps(c, QStringLiteral("groupes_fonction"));
    const QHash<QString, QVariantMap> modifies = k ? k->groupesModifies : groupesModifies(c);
    const QVariant maximum = c.scalar(QStringLiteral("SELECT MAX(ordre) FROM groupes_fonction"));
    qlonglong prochain = maximum.isValid() && !maximum.isNull() ? maximum.toLongLong() + 1 : 0;
    if (k)
        prochain = std::max(prochain, k->ordreMax + 1);
    Compteurs n;
    for (const GroupeFonction &g : groupes) {
        if (refuses.contains(g.id())) {
            ++n.refused;
            continue;
        }
        const Decision d = decider(locaux, g.id(), g.updatedAt());
        if (g.supprime() && d != Decision::ignorer) {
            // Deleted there while changed here: kept aside, in case the deletion was a fold.
            const auto modifie = modifies.constFind(g.id());
            if (modifie != modifies.cend() && texteOuVide(modifie->value(QStringLiteral("updated_at"))) < g.updatedAt())
                deplaces.append({g.nom(), *modifie});
        }
        if (d == Decision::inserer) {
            // A new group goes after the others; one that comes back keeps its place here.
            qlonglong ordre = prochain;
            bool masque = false;
            if (k && k->groupes.contains(g.id())) {
                ordre = k->groupes.value(g.id()).ordre;
                masque = k->groupes.value(g.id()).masque;
            } else {
                ++prochain;
            }
            c.execute(QStringLiteral("INSERT INTO groupes_fonction (id, nom, description, couleur, ordre, supprime, "
                                     "masque, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO NOTHING"),
                      {g.id(), g.nom(), g.description() ? QVariant(*g.description()) : QVariant(), g.couleur(),
                       ordre, g.supprime() ? kUn : kZero, masque ? kUn : kZero, nonNul(g.updatedAt())});
        } else if (d == Decision::mettreAJour) {
            // Order and hidden flag are this installation's own.
            c.execute(QStringLiteral("UPDATE groupes_fonction SET nom = ?, description = ?, couleur = ?, supprime = ?, "
                                     "updated_at = ? WHERE id = ?"),
                      {g.nom(), g.description() ? QVariant(*g.description()) : QVariant(), g.couleur(),
                       g.supprime() ? kUn : kZero, nonNul(g.updatedAt()), g.id()});
        }
        if (d != Decision::ignorer)
            locaux.insert(g.id(), g.updatedAt());
        compter(n, d);
    }
    return n;
}

// The columns of a worker that travel, for the update of a pulled worker.
const QStringList &colonnesTravailleurSync()
{
    static const QStringList liste = [] {
        QStringList l = Travailleur::colonnes();
        l.removeAll(QStringLiteral("en_ordre"));
        return l;
    }();
    return liste;
}

void ajouterMembre(SqlConnection &c, const QString &travailleurId, const QString &groupeId)
{
    if (groupeId.isEmpty())
        return;
    c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, ?) "
                             "ON CONFLICT DO NOTHING"),
              {travailleurId, groupeId});
}

Compteurs fusionnerTravailleurs(SqlConnection &c, const QList<Travailleur> &travailleurs, const Conserve *k,
                                const QSet<QString> &refuses)
{
    if (travailleurs.isEmpty() && !k)
        return {};
    QHash<QString, QString> locaux;
    QHash<QString, QString> principal;
    // Deleted here: id -> stamp (before the purge, for the full replace).
    QHash<QString, QString> supprimesIci = k ? k->travailleursSupprimes : QHash<QString, QString>();
    c.parcourir(QStringLiteral("SELECT id, updated_at, groupe_fonction_id, supprime FROM travailleurs"), {},
                [&](const QSqlQuery &q) {
                    locaux.insert(q.value(0).toString(), texteOuVide(q.value(1)));
                    principal.insert(q.value(0).toString(), q.value(2).toString());
                    if (q.value(3).toLongLong() != 0)
                        supprimesIci.insert(q.value(0).toString(), texteOuVide(q.value(1)));
                });
    const QString insertionSql = insertion(QStringLiteral("travailleurs"), Travailleur::colonnes(), false)
                                 + QStringLiteral(" ON CONFLICT(id) DO NOTHING");
    const QString maintenant = maintenantUtcIso();
    QSet<QString> maintenus; // deleted here, alive in the snapshot: the deletion stands
    Compteurs n;
    for (const Travailleur &t : travailleurs) {
        if (refuses.contains(t.id())) {
            ++n.refused;
            continue;
        }
        const Decision d = decider(locaux, t.id(), t.updatedAt());
        const auto supprimeIci = supprimesIci.constFind(t.id());
        if (d != Decision::ignorer && !t.supprime() && supprimeIci != supprimesIci.cend() && t.updatedAt() > *supprimeIci) {
            // A worker cannot be edited once deleted, so a live copy newer than the deletion was
            // edited without seeing it: the deletion wins (his clockings went with it), stamped
            // after that copy so that the next push takes it to the server and the others. A
            // copy not newer is the server's truth, which the full replace takes.
            QVariantMap ligne = t.toMap();
            ligne.insert(QStringLiteral("supprime"), kUn);
            ligne.insert(QStringLiteral("updated_at"), stampLocal(t.updatedAt(), maintenant));
            if (k && k->enOrdre.contains(t.id()))
                ligne.insert(QStringLiteral("en_ordre"), k->enOrdre.value(t.id()) ? kUn : kZero);
            if (d == Decision::inserer) {
                c.execute(insertionSql, valeurs(ligne, Travailleur::colonnes()));
            } else {
                const auto [sql, arguments] = miseAJour(QStringLiteral("travailleurs"), colonnesTravailleurSync(), ligne);
                c.execute(sql, arguments);
            }
            c.execute(QStringLiteral("DELETE FROM travailleur_groupes WHERE travailleur_id = ?"), {t.id()});
            maintenus.insert(t.id());
            locaux.insert(t.id(), ligne.value(QStringLiteral("updated_at")).toString());
            principal.insert(t.id(), t.groupeFonctionId());
            ++n.skipped;
            continue;
        }
        if (d == Decision::inserer) {
            QVariantMap ligne = t.toMap();
            if (k && k->enOrdre.contains(t.id()))
                ligne.insert(QStringLiteral("en_ordre"), k->enOrdre.value(t.id()) ? kUn : kZero);
            c.execute(insertionSql, valeurs(ligne, Travailleur::colonnes()));
            ajouterMembre(c, t.id(), t.groupeFonctionId());
        } else if (d == Decision::mettreAJour) {
            const auto [sql, arguments] = miseAJour(QStringLiteral("travailleurs"), colonnesTravailleurSync(), t.toMap());
            c.execute(sql, arguments);
            // A new main group takes the place of the old one among his groups.
            const QString ancien = principal.value(t.id());
            if (ancien != t.groupeFonctionId())
                c.execute(QStringLiteral("DELETE FROM travailleur_groupes WHERE travailleur_id = ? AND groupe_id = ?"),
                          {t.id(), ancien});
            ajouterMembre(c, t.id(), t.groupeFonctionId());
        }
        if (d != Decision::ignorer) {
            locaux.insert(t.id(), t.updatedAt());
            principal.insert(t.id(), t.groupeFonctionId());
        }
        compter(n, d);
    }
    if (k) {
        // Memberships do not come back from the server: those of returning workers and groups
        // are put back, except the old main group of a worker whose main group changed.
        for (const auto &[travailleurId, groupeId] : k->membres) {
            if (!principal.contains(travailleurId) || maintenus.contains(travailleurId))
                continue;
            const QString ancienPrincipal = k->groupePrincipal.value(travailleurId);
            if (groupeId == ancienPrincipal && ancienPrincipal != principal.value(travailleurId))
                continue;
            if (!c.scalar(QStringLiteral("SELECT 1 FROM groupes_fonction WHERE id = ?"), {groupeId}).isValid())
                continue;
            ajouterMembre(c, travailleurId, groupeId);
        }
    }
    return n;
}

// ---- Clockings ----

Compteurs fusionnerPointages(SqlConnection &c, const QList<synchro::PointageLigne> &pointages, const Conserve *k,
                             const QSet<QString> &refuses)
{
    if (pointages.isEmpty() && (!k || k->pointagesNonSynces.isEmpty()))
        return {};
    QHash<QString, QString> locaux = stamps(c, QStringLiteral("pointages"));
    // The one large member: its two statements bind on SQLite's handle directly.
    SqlLot insertion(c, QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, supprime, updated_at, "
                                       "synced) VALUES (?, ?, ?, ?, ?, ?, 1) ON CONFLICT(id) DO NOTHING"));
    SqlLot miseAJour(c, QStringLiteral("UPDATE pointages SET travailleur_id = ?2, type = ?3, horodatage = ?4, "
                                       "supprime = ?5, updated_at = ?6, synced = 1 WHERE id = ?1"));
    Compteurs n;
    for (const synchro::PointageLigne &p : pointages) {
        if (!refuses.isEmpty() && refuses.contains(p.id)) {
            ++n.refused;
            continue;
        }
        const Decision d = decider(locaux, p.id, p.stamp);
        if (d != Decision::ignorer) {
            SqlLot &lot = d == Decision::inserer ? insertion : miseAJour;
            lot.texte(1, p.id).texte(2, p.travailleurId).texte(3, p.type).texte(4, p.horodatage);
            lot.entier(5, p.supprime ? 1 : 0).texte(6, nonNul(p.stamp)).executer();
        }
        if (d != Decision::ignorer)
            locaux.insert(p.id, p.stamp);
        compter(n, d);
    }
    if (k) {
        // Clockings written since the push read the table have not reached the server: they stay,
        // unsynced, unless the server holds a newer version.
        for (const QVariantList &l : k->pointagesNonSynces) {
            const QString id = l.at(0).toString();
            const QString stamp = l.at(5).toString();
            const auto it = locaux.constFind(id);
            if (it == locaux.cend())
                c.execute(QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, "
                                         "updated_at) VALUES (?, ?, ?, ?, 0, ?, ?)"),
                          l);
            else if (stamp > *it)
                c.execute(QStringLiteral("UPDATE pointages SET travailleur_id = ?, type = ?, horodatage = ?, synced = 0, "
                                         "supprime = ?, updated_at = ? WHERE id = ?"),
                          {l.at(1), l.at(2), l.at(3), l.at(4), stamp, id});
        }
    }
    return n;
}

// One member merged by stamp into a table written whole. ecrire(ligne) writes one element;
// ids deleted here and not yet acknowledged are passed over (counted as skipped).
template<typename T, typename Id, typename Stamp, typename Ecrire>
Compteurs fusionnerTable(SqlConnection &c, const QString &table, const QList<T> &lignes, const QSet<QString> &supprimes,
                         const QSet<QString> &refuses, Id id, Stamp stamp, Ecrire ecrire)
{
    if (lignes.isEmpty())
        return {};
    QHash<QString, QString> locaux = stamps(c, table);
    Compteurs n;
    for (const T &l : lignes) {
        if (refuses.contains(id(l))) {
            ++n.refused;
            continue;
        }
        Decision d = decider(locaux, id(l), stamp(l));
        if (d != Decision::ignorer && supprimes.contains(id(l)))
            d = Decision::ignorer;
        if (d != Decision::ignorer) {
            ecrire(l);
            locaux.insert(id(l), stamp(l));
        }
        compter(n, d);
    }
    return n;
}

// ---- The merge, member by member ----

// Each step merges one member; `k` is set for the full replace.
using Etape = std::function<void(SqlConnection &, QVariantMap &, const Conserve *)>;

QList<Etape> etapesFusion(std::shared_ptr<const synchro::Snapshot> s, QString loginSuperAdmin)
{
    const auto lus = [s](const char *membre) { return s->refuses.value(QLatin1String(membre)); };
    // From the groups' step to the fold, which runs once every member is merged.
    auto deplaces = std::make_shared<QList<ChangementDeplace>>();
    QList<Etape> etapes;
    etapes << [s, lus, deplaces](SqlConnection &c, QVariantMap &r, const Conserve *k) {
        const QSet<QString> refuses = idsRefuses(s->groupes, lus("groupes"), idGroupe);
        restaurer(c, k, QStringLiteral("groupes"), refuses);
        ajouterCompteurs(r, QStringLiteral("groupes"), fusionnerGroupes(c, s->groupes, k, refuses, *deplaces),
                         lus("groupes").size());
        if (s->contient(QStringLiteral("groupes")))
            reglerGraines(c, *s, k);
    };
    etapes << [s, lus](SqlConnection &c, QVariantMap &r, const Conserve *k) {
        const QSet<QString> refuses = idsRefuses(s->travailleurs, lus("travailleurs"), idTravailleur);
        restaurer(c, k, QStringLiteral("travailleurs"), refuses);
        ajouterCompteurs(r, QStringLiteral("travailleurs"), fusionnerTravailleurs(c, s->travailleurs, k, refuses),
                         lus("travailleurs").size());
    };
    etapes << [s, lus](SqlConnection &c, QVariantMap &r, const Conserve *k) {
        if (s->fluxPointages && s->contient(QStringLiteral("pointages"))) {
            const ExamenPointages examen = k && k->examenPointages ? *k->examenPointages : examinerPointages(*s);
            const QStringList refusLecture = lus("pointages");
            QSet<QString> refuses(refusLecture.cbegin(), refusLecture.cend());
            refuses += examen.doubles;
            if (!k || k->pointagesEnPlace) {
                // The table stands as it is: the local copies of refused elements are still there.
                std::shared_ptr<PointagesLocaux> locaux =
                    k ? k->pointagesEnPlace : std::make_shared<PointagesLocaux>(c, s->fluxPointages->nombre);
                ajouterCompteurs(r, QStringLiteral("pointages"),
                                 fusionnerPointagesEnPlace(c, *s->fluxPointages, k != nullptr, refuses, *locaux,
                                                           k ? k->echeancePassee : std::function<bool()>()),
                                 refusLecture.size());
                return;
            }
            restaurer(c, k, QStringLiteral("pointages"), refuses);
            ajouterCompteurs(r, QStringLiteral("pointages"), fusionnerPointagesEnFlux(c, *s->fluxPointages, k, refuses),
                             refusLecture.size());
            return;
        }
        const QSet<QString> refuses = idsRefuses(s->pointages, lus("pointages"), idPointage);
        restaurer(c, k, QStringLiteral("pointages"), refuses);
        ajouterCompteurs(r, QStringLiteral("pointages"), fusionnerPointages(c, s->pointages, k, refuses),
                         lus("pointages").size());
    };
    etapes << [s, lus](SqlConnection &c, QVariantMap &r, const Conserve *k) {
        const QSet<QString> supprimes = idsSupprimes(c).value(QStringLiteral("bovins_journalier"));
        const QSet<QString> refuses = idsRefuses(s->bovins, lus("bovins"), idLigne);
        restaurer(c, k, QStringLiteral("bovins"), refuses);
        QSet<QString> effaces;
        for (const synchro::Suppression &sup : s->suppressions)
            if (sup.table == QLatin1String("bovins_journalier"))
                effaces.insert(sup.id);
        ajouterCompteurs(r, QStringLiteral("bovins"), fusionnerBovins(c, s->bovins, supprimes, refuses, effaces, k),
                         lus("bovins").size());
    };
    etapes << [s, lus](SqlConnection &c, QVariantMap &r, const Conserve *k) {
        const QSet<QString> supprimes = idsSupprimes(c).value(QStringLiteral("jours_feries"));
        const QSet<QString> refuses = idsRefuses(s->joursFeries, lus("joursFeries"), idLigne);
        restaurer(c, k, QStringLiteral("joursFeries"), refuses);
        ajouterCompteurs(r, QStringLiteral("joursFeries"),
                         fusionnerTable(c, QStringLiteral("jours_feries"), s->joursFeries, supprimes, refuses, idLigne,
                                        stampLigne,
                                        [&](const synchro::Ligne &l) { ecrireJourFerie(c, l.id, l.valeurs, l.stamp); }),
                         lus("joursFeries").size());
        if (!s->joursFeries.isEmpty())
            dedupliquerJoursFeries(c);
    };
    etapes << [s, lus](SqlConnection &c, QVariantMap &r, const Conserve *k) {
        const QSet<QString> supprimes = idsSupprimes(c).value(QStringLiteral("notifications_email"));
        const QSet<QString> refuses = idsRefuses(s->notifications, lus("notifications"), idLigne);
        restaurer(c, k, QStringLiteral("notifications"), refuses);
        ajouterCompteurs(r, QStringLiteral("notifications"),
                         fusionnerTable(c, QStringLiteral("notifications_email"), s->notifications, supprimes, refuses,
                                        idLigne, stampLigne, [&](const synchro::Ligne &l) {
                                            const QVariant lu = k ? k->luNotifications.value(l.id, kZero) : kZero;
                                            ecrireNotification(c, l.id, l.valeurs, l.stamp, lu);
                                        }),
                         lus("notifications").size());
    };
    etapes << [s, lus](SqlConnection &c, QVariantMap &r, const Conserve *k) {
        const QSet<QString> refuses = idsRefuses(s->notificationsVisa, lus("notificationsVisa"), idLigne);
        restaurer(c, k, QStringLiteral("notificationsVisa"), refuses);
        ajouterCompteurs(r, QStringLiteral("notificationsVisa"),
                         fusionnerTable(c, QStringLiteral("notifications_visa"), s->notificationsVisa, {}, refuses,
                                        idLigne, stampLigne, [&](const synchro::Ligne &l) {
                                            ecrireNotificationVisa(c, l.id, l.valeurs, l.stamp);
                                        }),
                         lus("notificationsVisa").size());
    };
    etapes << [s, lus](SqlConnection &c, QVariantMap &r, const Conserve *k) {
        const QSet<QString> refuses = idsRefuses(s->absences, lus("absences"), idAbsence);
        restaurer(c, k, QStringLiteral("absences"), refuses);
        ajouterCompteurs(
            r, QStringLiteral("absences"),
            fusionnerTable(
                c, QStringLiteral("absences"), s->absences, {}, refuses, idAbsence,
                [](const synchro::AbsenceRecue &a) { return a.ligne.stamp; },
                [&](const synchro::AbsenceRecue &a) {
                    const Conserve::AbsenceLocale *avant = nullptr;
                    if (k) {
                        const auto it = k->absences.constFind(a.ligne.id);
                        if (it != k->absences.cend())
                            avant = &*it;
                    }
                    ecrireAbsence(c, a, avant);
                }),
            lus("absences").size());
    };
    etapes << [s, lus, deplaces](SqlConnection &c, QVariantMap &r, const Conserve *k) {
        const QSet<QString> refuses = idsRefuses(s->parametres, lus("parametres"), idLigne);
        restaurer(c, k, QStringLiteral("parametres"), refuses);
        ajouterCompteurs(r, QStringLiteral("parametres"),
                         fusionnerTable(c, QStringLiteral("parametres"), s->parametres, {}, refuses, idLigne, stampLigne,
                                        [&](const synchro::Ligne &l) {
                                            ecrireParametre(c, l.id, l.valeurs.at(0), l.valeurs.at(1), l.stamp);
                                        }),
                         lus("parametres").size());
        // Groups of the same name (from two installations) fold into one.
        dedupliquerGroupes(c, *deplaces);
        deplaces->clear();
    };
    etapes << [s, lus, loginSuperAdmin](SqlConnection &c, QVariantMap &r, const Conserve *k) {
        const QSet<QString> refuses = idsRefuses(s->utilisateurs, lus("utilisateurs"), idCompte);
        restaurer(c, k, QStringLiteral("utilisateurs"), refuses);
        const ComptesEnConflit conflit = comptesEnConflit(c, s->utilisateurs, refuses, loginSuperAdmin);
        Compteurs n;
        int conflits = 0;
        QHash<QString, QString> enConflit; // id -> login, for the lasting notice
        // Every copy but the one that holds its login goes first, so that the holder finds
        // its login free.
        for (const synchro::CompteRecu &compte : s->utilisateurs) {
            if (refuses.contains(compte.id) || !conflit.ecartes.contains(compte.id))
                continue;
            ++conflits;
            enConflit.insert(compte.id, compte.login);
            ++n.skipped;
            // Only here: the server keeps it, and it comes back once its login is free.
            c.execute(QStringLiteral("DELETE FROM utilisateurs_app WHERE id = ? AND id <> ?"), {compte.id, kIdSuperAdmin});
        }
        const QSet<QString> supprimes = idsSupprimes(c).value(QStringLiteral("utilisateurs_app"));
        for (const synchro::CompteRecu &compte : s->utilisateurs) {
            if (refuses.contains(compte.id)) {
                ++n.refused;
                continue;
            }
            if (conflit.ecartes.contains(compte.id))
                continue;
            if (conflit.retenus.contains(compte.id)) {
                ++conflits;
                ++n.skipped;
                enConflit.insert(compte.id, compte.login);
                continue;
            }
            const ResultatCompte rc = ecrireCompte(c, compte, loginSuperAdmin, supprimes);
            compter(n, rc.decision);
            if (rc.conflit) {
                ++conflits;
                enConflit.insert(compte.id, compte.login);
            }
        }
        ajouterCompteurs(r, QStringLiteral("utilisateurs"), n, lus("utilisateurs").size());
        if (conflits > 0)
            r.insert(QStringLiteral("utilisateursEnConflit"), conflits);
        noterComptesEnConflit(c, enConflit);
    };
    etapes << [s](SqlConnection &c, QVariantMap &, const Conserve *) {
        // Rows the server deleted outright go here too; the superadmin is never removed.
        for (const synchro::Suppression &sup : s->suppressions) {
            if (!tablesSuppressions().contains(sup.table) || sup.id == kIdSuperAdmin)
                continue;
            // Looked for first: a row already gone costs no write.
            if (c.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(sup.table), {sup.id}).isValid())
                c.execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(sup.table), {sup.id});
        }
    };
    return etapes;
}

} // namespace

// ---- Reads for the push ----

QCoro::Task<QList<Travailleur>> MagasinSync::getAllTravailleursPourSync()
{
    co_return co_await handle().run([](SqlConnection &c) {
        return enregistrements<Travailleur>(c.select(QStringLiteral("SELECT * FROM travailleurs ORDER BY nom, prenom")));
    });
}

QCoro::Task<synchro::DonneesPush> MagasinSync::lireDonneesPush(QString premierJourBovins, QString dernierJourBovins)
{
    co_return co_await handle().run([=](SqlConnection &c) {
        synchro::DonneesPush d;
        d.groupes = enregistrements<GroupeFonction>(c.select(
            attenteGraines(c) ? QStringLiteral("SELECT * FROM groupes_fonction g WHERE NOT (") + kGraineLibre
                                    + QStringLiteral(") ORDER BY ordre, nom")
                              : QStringLiteral("SELECT * FROM groupes_fonction ORDER BY ordre, nom")));
        d.travailleurs = enregistrements<Travailleur>(c.select(QStringLiteral("SELECT * FROM travailleurs ORDER BY nom, prenom")));
        c.parcourir(QStringLiteral("SELECT travailleur_id, groupe_id FROM travailleur_groupes ORDER BY travailleur_id, groupe_id"),
                    {}, [&](const QSqlQuery &q) { d.membres.append({q.value(0).toString(), q.value(1).toString()}); });
        c.parcourir(QStringLiteral("SELECT id, travailleur_id, type, horodatage, synced, supprime, updated_at FROM pointages "
                                   "WHERE synced = 0 ORDER BY horodatage"),
                    {}, [&](const QSqlQuery &q) {
                        d.pointages.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                            q.value(3).toString(), q.value(5).toLongLong() == 1,
                                            texteOuVide(q.value(6))});
                    });
        d.bovins = c.select(QStringLiteral("SELECT * FROM bovins_journalier WHERE date >= ? AND date <= ? ORDER BY date DESC"),
                            {premierJourBovins, dernierJourBovins});
        c.parcourir(QStringLiteral("SELECT id, updated_at FROM bovins_journalier WHERE NOT (date >= ? AND date <= ?)"),
                    {premierJourBovins, dernierJourBovins}, [&](const QSqlQuery &q) {
                        d.bovinsHorsPeriode.append({q.value(0).toString(), texteOuVide(q.value(1))});
                    });
        d.joursFeries = c.select(QStringLiteral("SELECT * FROM jours_feries ORDER BY date"));
        d.notifications = c.select(QStringLiteral("SELECT * FROM notifications_email ORDER BY date_creation DESC"));
        d.notificationsVisa = c.select(QStringLiteral("SELECT * FROM notifications_visa ORDER BY date_echeance, travailleur_nom"));
        d.absences = c.select(QStringLiteral("SELECT * FROM absences"));
        d.parametres = c.select(QStringLiteral("SELECT * FROM parametres"));
        d.utilisateurs = enregistrements<UtilisateurApp>(c.select(QStringLiteral(
            "SELECT * FROM utilisateurs_app WHERE id <> 'superadmin-builtin' ORDER BY login")));
        c.parcourir(QStringLiteral("SELECT table_nom, ligne_id, supprime_le FROM suppressions_sync "
                                   "ORDER BY supprime_le, table_nom, ligne_id"),
                    {}, [&](const QSqlQuery &q) {
                        d.suppressions.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
                    });
        return d;
    });
}

QCoro::Task<void> MagasinSync::ramenerStampsEnAvance(QString limite, QString maintenant)
{
    // Fixed names, never from outside; the clockings' partial index finds the unsynced ones.
    QStringList tables;
    for (const char *table : {"groupes_fonction", "travailleurs", "bovins_journalier", "jours_feries",
                              "notifications_email", "notifications_visa", "absences", "parametres",
                              "utilisateurs_app"})
        tables << QStringLiteral("%1 WHERE updated_at > ?").arg(QLatin1String(table));
    tables << QStringLiteral("pointages WHERE synced = 0 AND updated_at > ?");
    // Nearly always none: looked for first, so that a push takes no write lock for it.
    const bool aRamener = co_await handle().run([=](SqlConnection &c) {
        for (const QString &lignes : tables)
            if (c.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(lignes), {limite}).toLongLong() != 0)
                return true;
        return false;
    });
    if (!aRamener)
        co_return;
    co_return co_await handle().transaction([=](SqlConnection &c) {
        for (const QString &lignes : tables) {
            const QString table = lignes.section(QLatin1Char(' '), 0, 0);
            c.execute(QStringLiteral("UPDATE %1 SET updated_at = ? WHERE rowid IN (SELECT rowid FROM %2)").arg(table, lignes),
                      {maintenant, limite});
        }
    });
}

// ---- After the push ----

QCoro::Task<void> MagasinSync::marquerCommeSynce(QList<PointageEnvoye> envoyes)
{
    if (envoyes.isEmpty())
        co_return;
    co_return co_await handle().transaction([envoyes](SqlConnection &c) {
        // A clocking changed since the push read it has another stamp and stays unsynced.
        for (const auto &envoye : envoyes)
            c.execute(QStringLiteral("UPDATE pointages SET synced = 1 WHERE id = ? AND updated_at = ?"),
                      {envoye.id, envoye.updatedAt});
    });
}

// ---- For the merge ----

QCoro::Task<QHash<QString, QString>> MagasinSync::getLocalUpdatedAtMap(TableSync table)
{
    // The name comes from the fixed list above, never from outside.
    const QString nom = tableSync(table);
    co_return co_await handle().run([nom](SqlConnection &c) { return stamps(c, nom); });
}

QCoro::Task<QHash<QString, QString>> MagasinSync::getLocalUpdatedAtMap(QString table)
{
    static const QHash<QString, TableSync> connues = {
        {QStringLiteral("pointages"), TableSync::pointages},
        {QStringLiteral("bovins_journalier"), TableSync::bovinsJournalier},
        {QStringLiteral("jours_feries"), TableSync::joursFeries},
        {QStringLiteral("notifications_email"), TableSync::notificationsEmail},
        {QStringLiteral("notifications_visa"), TableSync::notificationsVisa},
        {QStringLiteral("absences"), TableSync::absences},
        {QStringLiteral("parametres"), TableSync::parametres},
        {QStringLiteral("utilisateurs_app"), TableSync::utilisateursApp},
    };
    const auto it = connues.constFind(table);
    if (it == connues.constEnd())
        throw DatabaseException(QStringLiteral("table non synchronisée : %1").arg(table));
    const TableSync connue = it.value();
    co_return co_await getLocalUpdatedAtMap(connue);
}

void MagasinSync::setRemplacementCompletForce(bool force)
{
    remplacementCompletForce() = force;
}

void MagasinSync::setLoginSuperAdmin(QString login)
{
    QMutexLocker lock(&loginSuperAdminMutex());
    loginSuperAdminSlot() = login;
}

QCoro::Task<QVariantMap> MagasinSync::fusionnerDepuisSync(synchro::Snapshot snapshot)
{
    // The steps hold the only references to the rows, so that the rows, hundreds of
    // thousands of texts, are freed on the store's thread rather than on the caller's.
    QList<Etape> etapes =
        etapesFusion(std::make_shared<const synchro::Snapshot>(std::move(snapshot)), loginSuperAdminConfigure());
    QVariantMap resultat;
    // One transaction per member: screens may read between two of them. Each begins as a
    // read and becomes a write at its first change, so that a member holding nothing newer
    // leaves the file and its log as they were.
    for (const Etape &etape : etapes) {
        const QVariantMap compteurs = co_await handle().run([etape](SqlConnection &c) {
            return c.transaction(
                [&] {
                    QVariantMap r;
                    etape(c, r, nullptr);
                    return r;
                },
                QStringLiteral("BEGIN DEFERRED"));
        });
        resultat.insert(compteurs);
    }
    co_await handle().run([liberer = std::move(etapes)](SqlConnection &) mutable { liberer.clear(); });
    co_return resultat;
}

namespace {

// While it lives, SQLite interrupts the connection's statement under way once the deadline is
// reached (checked every few thousand steps of its machine); gone before the rollback, which
// must not be interrupted.
class InterruptionAEcheance
{
public:
    InterruptionAEcheance(SqlConnection &c, const std::optional<MagasinSync::Echeance> &echeance)
        : m_c(c)
        , m_echeance(echeance)
    {
        if (m_echeance) {
            if (!m_echeance->horloge)
                m_echeance->horloge = [] { return std::chrono::steady_clock::now(); };
            sqlite3_progress_handler(m_c.sqlite(), 4096, &InterruptionAEcheance::verifier, this);
        }
    }
    bool depassee() const { return m_echeance && m_echeance->horloge() >= m_echeance->quand; }
    ~InterruptionAEcheance()
    {
        if (m_echeance)
            sqlite3_progress_handler(m_c.sqlite(), 0, nullptr, nullptr);
    }
    InterruptionAEcheance(const InterruptionAEcheance &) = delete;
    InterruptionAEcheance &operator=(const InterruptionAEcheance &) = delete;

private:
    static int verifier(void *soi)
    {
        const auto *i = static_cast<InterruptionAEcheance *>(soi);
        return i->m_echeance->horloge() >= i->m_echeance->quand ? 1 : 0;
    }

    SqlConnection &m_c;
    std::optional<MagasinSync::Echeance> m_echeance;
};

} // namespace

QCoro::Task<QVariantMap> MagasinSync::remplacerDepuisSync(synchro::Snapshot snapshot,
                                                            std::optional<synchro::ImageEnvoi> envoi,
                                                            std::optional<Echeance> echeance)
{
    auto lignes = std::make_shared<const synchro::Snapshot>(std::move(snapshot));
    QList<Etape> etapes = etapesFusion(lignes, loginSuperAdminConfigure());
    // All or nothing: a failure anywhere leaves the store as it was. The job owns the rows
    // and frees them on the store's thread.
    co_return co_await handle().transaction(
        [etapes = std::move(etapes), lignes = std::move(lignes), envoi = std::move(envoi),
         echeance = std::move(echeance)](SqlConnection &c) mutable {
            const InterruptionAEcheance interruption(c, echeance);
            Conserve k = lireConserve(c);
            k.echeancePassee = [&interruption] { return interruption.depassee(); };
            const bool enFlux = lignes->fluxPointages && lignes->contient(QStringLiteral("pointages"));
            if (enFlux)
                k.examenPointages = std::make_shared<const ExamenPointages>(examinerPointages(*lignes));
            lireGardees(c, k, *lignes, envoi, k.examenPointages.get());
            // A store that already holds most of the clockings keeps them and their indexes and
            // is written only where the snapshot differs; an empty one, or one holding far fewer
            // than the snapshot, is emptied and refilled, its secondary indexes built once over
            // the refilled table rather than kept up row by row (the same definitions, within
            // the same transaction).
            if (enFlux && !remplacementCompletForce().load()) {
                const qint64 locaux = c.scalar(QStringLiteral("SELECT COUNT(*) FROM pointages")).toLongLong();
                if (locaux > 0 && 2 * locaux >= lignes->fluxPointages->nombre && locaux <= 2 * lignes->fluxPointages->nombre)
                    k.pointagesEnPlace = std::make_shared<PointagesLocaux>(c, locaux, true);
            }
            QStringList index;
            if (enFlux && !k.pointagesEnPlace) {
                c.parcourir(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' "
                                           "AND tbl_name = 'pointages' AND sql IS NOT NULL"),
                            {}, [&](const QSqlQuery &q) { index << q.value(0).toString() << q.value(1).toString(); });
                for (qsizetype i = 0; i < index.size(); i += 2)
                    c.executeOnce(QStringLiteral("DROP INDEX %1").arg(SqlConnection::quoteIdentifier(index.at(i))));
            }
            purger(c, lignes->membres, k.pointagesEnPlace != nullptr);
            QVariantMap r;
            for (const Etape &etape : etapes)
                etape(c, r, &k);
            for (qsizetype i = 1; i < index.size(); i += 2)
                c.executeOnce(index.at(i));
            etapes.clear();
            lignes.reset();
            return r;
        });
}

QCoro::Task<QStringList> MagasinSync::getComptesEnConflit()
{
    co_return co_await handle().run([](SqlConnection &c) {
        QStringList logins;
        if (!tableExiste(c, QStringLiteral("comptes_en_conflit")))
            return logins;
        c.parcourir(QStringLiteral("SELECT login FROM comptes_en_conflit ORDER BY login, id"), {},
                    [&](const QSqlQuery &q) { logins << q.value(0).toString(); });
        return logins;
    });
}

// ---- Deleted ids ----

QCoro::Task<void> MagasinSync::effacerSuppressions(QList<Suppression> acquittees)
{
    if (acquittees.isEmpty())
        co_return;
    co_return co_await handle().transaction([acquittees](SqlConnection &c) {
        for (const auto &s : acquittees)
            c.execute(QStringLiteral("DELETE FROM suppressions_sync WHERE table_nom = ? AND ligne_id = ? "
                                     "AND supprime_le = ?"),
                      {s.table, s.id, s.supprimeLe});
    });
}
