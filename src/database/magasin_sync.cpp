#include "database/magasin_sync.h"
#include "database/sync_lignes.h"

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
// merge of a pulled snapshot (rows, duplicate groups, accounts), the full replace, and the
// list of ids deleted outright.
//
// The merge runs on the store's thread, one transaction per snapshot member (the whole
// snapshot for the full replace), with statements prepared once: each element is decided
// against a map of local stamps read once per table.

using namespace requetes;

namespace {

const QString kIdSuperAdmin = QStringLiteral("superadmin-builtin");

std::atomic<bool> &remplacementCompletForce()
{
    static std::atomic<bool> force{false};
    return force;
}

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

const QVariant kZero = QVariant(qlonglong(0));
const QVariant kUn = QVariant(qlonglong(1));

QString nonNul(const QString &texte)
{
    return texte.isNull() ? QStringLiteral("") : texte;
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

// Ids deleted here and not yet acknowledged, by table.
QHash<QString, QSet<QString>> idsSupprimes(SqlConnection &c)
{
    QHash<QString, QSet<QString>> resultat;
    c.parcourir(QStringLiteral("SELECT table_nom, ligne_id FROM suppressions_sync"), {}, [&](const QSqlQuery &q) {
        resultat[q.value(0).toString()].insert(q.value(1).toString());
    });
    return resultat;
}

struct Compteurs
{
    int inserted = 0;
    int updated = 0;
    int skipped = 0;
    int refused = 0; // elements left out by the checks; the local copy stays
};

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

// The ids of a member that are refused, every copy alike: those refused by the reading and an
// id listed more than once (which copy is right cannot be told). A row naming a parent that is
// not here (a worker's group, a clocking's worker) is merged as any other: the references are
// not enforced, and a parent refused by this version must not take its dependants with it.
template<typename T, typename Id>
QSet<QString> idsRefuses(const QList<T> &lignes, const QStringList &refusLecture, Id id)
{
    QSet<QString> vus(refusLecture.cbegin(), refusLecture.cend());
    QSet<QString> refuses = vus;
    vus.reserve(vus.size() + lignes.size());
    for (const T &l : lignes) {
        const QString i = id(l);
        if (vus.contains(i))
            refuses.insert(i);
        else
            vus.insert(i);
    }
    return refuses;
}

enum class Decision { inserer, mettreAJour, ignorer };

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

// What the rules need of clockings left in the snapshot's file, found before the purge: the
// ids listed more than once (exact).
struct ExamenPointages
{
    QSet<QString> doubles;
};

class PointagesLocaux;

// ---- Seeds waiting for the server ----

// A seed of a store this build created, still as created and named by nothing here: until
// the first exchange with the server it is left out of the push, and that exchange removes it
// when the server holds groups but not this one (renamed or deleted there, or a plant whose
// seeds were made under other ids).
const QString kGraineLibre = QStringLiteral(
    "g.updated_at = '' AND g.supprime = 0 AND g.id IN (SELECT id FROM graines_en_attente) "
    "AND NOT EXISTS (SELECT 1 FROM travailleur_groupes tg WHERE tg.groupe_id = g.id) "
    "AND NOT EXISTS (SELECT 1 FROM travailleurs t WHERE t.groupe_fonction_id = g.id) "
    "AND NOT EXISTS (SELECT 1 FROM utilisateurs_app u WHERE instr(';' || u.groupes_visibles || ';', ';' || g.id || ';') > 0)");

bool attenteGraines(SqlConnection &c)
{
    return c.tableExists(QStringLiteral("graines_en_attente"));
}

QSet<QString> grainesLibres(SqlConnection &c)
{
    QSet<QString> r;
    if (attenteGraines(c))
        c.parcourir(QStringLiteral("SELECT g.id FROM groupes_fonction g WHERE ") + kGraineLibre, {},
                    [&](const QSqlQuery &q) { r.insert(q.value(0).toString()); });
    return r;
}

// Live groups that carry a change (a stamp), by id: a pulled deletion of one of them whose
// name another live group bears was a fold's elsewhere, and the change goes to the survivor.
QHash<QString, QVariantMap> groupesModifies(SqlConnection &c)
{
    QHash<QString, QVariantMap> r;
    for (QVariantMap &g : c.select(QStringLiteral(
             "SELECT id, nom, description, couleur, updated_at FROM groupes_fonction WHERE supprime = 0 AND updated_at <> ''")))
        r.insert(g.value(QStringLiteral("id")).toString(), std::move(g));
    return r;
}

// A change made here to a group that the merge found deleted elsewhere, and the name the
// group bore there.
struct ChangementDeplace
{
    QString nomAuPli;
    QVariantMap ligne; // nom, description, couleur, updated_at as they were here
};

// Values that stay with this installation, read before the full replace empties the tables
// and put back on the rows that return.
struct Conserve
{
    struct Groupe
    {
        qlonglong ordre = 0;
        bool masque = false;
    };
    struct AbsenceLocale
    {
        QVariant statut;
        QVariant typeLibelle;
        QVariant demandePar;
    };
    QHash<QString, Groupe> groupes;
    qlonglong ordreMax = -1;
    // Live groups changed here (a stamp), whole; the seeds still waiting for the server, whole,
    // and those of them that nothing names (the push leaves them out).
    QHash<QString, QVariantMap> groupesModifies;
    QList<QVariantMap> graines;
    QSet<QString> grainesLibres;
    QHash<QString, bool> enOrdre;
    QHash<QString, QString> groupePrincipal;
    QHash<QString, QString> travailleursSupprimes; // id -> stamp of the deletion
    QList<QPair<QString, QString>> membres;
    // Clockings not yet on the server (written since the push read them): id, worker, kind,
    // time, deleted flag, stamp.
    QList<QVariantList> pointagesNonSynces;
    QHash<QString, QVariant> incidentsParId;
    QHash<QString, QVariant> luNotifications;
    QHash<QString, AbsenceLocale> absences;
    // Whole local rows by table and id that may have to stand over the refill: those written
    // since the push read the tables (`fenetre`), and the local copies of elements the
    // snapshot may see refused.
    QHash<QString, QHash<QString, QVariantMap>> gardees;
    QHash<QString, QSet<QString>> fenetre;
    // Set when the clockings stay in the snapshot's file.
    std::shared_ptr<const ExamenPointages> examenPointages;
    // Set when the full replace leaves the clockings in place and writes only what differs.
    std::shared_ptr<PointagesLocaux> pointagesEnPlace;
    // True once the replace's deadline has passed: the reading of elements that change nothing
    // runs no statement for SQLite's own check to stop.
    std::function<bool()> echeancePassee;
};

Conserve lireConserve(SqlConnection &c)
{
    Conserve k;
    c.parcourir(QStringLiteral("SELECT id, ordre, masque FROM groupes_fonction"), {}, [&](const QSqlQuery &q) {
        const qlonglong ordre = q.value(1).toLongLong();
        k.groupes.insert(q.value(0).toString(), {ordre, q.value(2).toLongLong() == 1});
        k.ordreMax = std::max(k.ordreMax, ordre);
    });
    k.groupesModifies = groupesModifies(c);
    if (attenteGraines(c))
        k.graines = c.select(QStringLiteral("SELECT g.* FROM groupes_fonction g JOIN graines_en_attente a ON a.id = g.id"));
    k.grainesLibres = grainesLibres(c);
    c.parcourir(QStringLiteral("SELECT id, en_ordre, groupe_fonction_id, supprime, updated_at FROM travailleurs"), {},
                [&](const QSqlQuery &q) {
                    k.enOrdre.insert(q.value(0).toString(), q.value(1).toLongLong() != 0);
                    k.groupePrincipal.insert(q.value(0).toString(), q.value(2).toString());
                    if (q.value(3).toLongLong() != 0)
                        k.travailleursSupprimes.insert(q.value(0).toString(), texteOuVide(q.value(4)));
                });
    c.parcourir(QStringLiteral("SELECT travailleur_id, groupe_id FROM travailleur_groupes"), {}, [&](const QSqlQuery &q) {
        k.membres.append({q.value(0).toString(), q.value(1).toString()});
    });
    c.parcourir(QStringLiteral("SELECT id, travailleur_id, type, horodatage, supprime, updated_at FROM pointages "
                               "WHERE synced = 0"),
                {}, [&](const QSqlQuery &q) {
                    k.pointagesNonSynces.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4),
                                                 texteOuVide(q.value(5))});
                });
    c.parcourir(QStringLiteral("SELECT id, incidents FROM bovins_journalier"), {}, [&](const QSqlQuery &q) {
        k.incidentsParId.insert(q.value(0).toString(), q.value(1));
    });
    c.parcourir(QStringLiteral("SELECT id, lu FROM notifications_email"), {}, [&](const QSqlQuery &q) {
        k.luNotifications.insert(q.value(0).toString(), q.value(1));
    });
    c.parcourir(QStringLiteral("SELECT id, statut, type_libelle, demande_par FROM absences"), {}, [&](const QSqlQuery &q) {
        k.absences.insert(q.value(0).toString(), {q.value(1), q.value(2), q.value(3)});
    });
    return k;
}

const QStringList &membresSnapshot()
{
    static const QStringList membres = {
        QStringLiteral("groupes"), QStringLiteral("travailleurs"), QStringLiteral("pointages"),
        QStringLiteral("bovins"), QStringLiteral("joursFeries"), QStringLiteral("notifications"),
        QStringLiteral("notificationsVisa"), QStringLiteral("absences"), QStringLiteral("parametres"),
        QStringLiteral("utilisateurs"),
    };
    return membres;
}

// Empties the tables of the members the snapshot holds (but the clockings when they stay in
// place); a member it lacks (an older or a broken server) leaves its table as it is. Memberships go with either of their two tables
// and are put back by the refill.
void purger(SqlConnection &c, const QSet<QString> &membres, bool garderPointages)
{
    const auto vider = [&](const QString &membre, const QString &sql, const QVariantList &args = {}) {
        if (membres.contains(membre))
            c.execute(sql, args);
    };
    vider(QStringLiteral("notificationsVisa"), QStringLiteral("DELETE FROM notifications_visa"));
    vider(QStringLiteral("notifications"), QStringLiteral("DELETE FROM notifications_email"));
    vider(QStringLiteral("absences"), QStringLiteral("DELETE FROM absences"));
    vider(QStringLiteral("parametres"), QStringLiteral("DELETE FROM parametres"));
    vider(QStringLiteral("bovins"), QStringLiteral("DELETE FROM bovins_journalier"));
    vider(QStringLiteral("joursFeries"), QStringLiteral("DELETE FROM jours_feries"));
    if (membres.contains(QStringLiteral("groupes")) || membres.contains(QStringLiteral("travailleurs")))
        c.execute(QStringLiteral("DELETE FROM travailleur_groupes"));
    if (!garderPointages)
        vider(QStringLiteral("pointages"), QStringLiteral("DELETE FROM pointages"));
    vider(QStringLiteral("utilisateurs"), QStringLiteral("DELETE FROM utilisateurs_app WHERE id <> ?"), {kIdSuperAdmin});
    vider(QStringLiteral("travailleurs"), QStringLiteral("DELETE FROM travailleurs"));
    vider(QStringLiteral("groupes"), QStringLiteral("DELETE FROM groupes_fonction"));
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

// ---- The clockings held here, for the streamed merge ----

// The local clockings compactly enough for a plant's five years (24 bytes a row where a hash
// of texts takes hundreds): an id that is a UUID in its usual lowercase spelling and a stamp
// in the store's form are kept as numbers, which keep the texts' order; any other row keeps
// its texts. Each row remembers whether it is synced and whether the snapshot named it. With
// the contents, each row also holds its worker, kind, time and deletion (12 bytes more: the
// time's digits, the kind and the flag in one number, the worker as an index into the few
// workers the clockings name), so that the full replace finds the rows that differ from the
// snapshot whatever their stamps.
class PointagesLocaux
{
public:
    // `prevus`: about how many rows the table holds, so that the lists are made once at their
    // size (growing them would hold two copies at once, the larger part of the merge's memory).
    PointagesLocaux(SqlConnection &c, qint64 prevus, bool contenus = false)
        : m_avecContenus(contenus)
    {
        const std::size_t n = std::size_t(std::max<qint64>(prevus, 0));
        m_entrees.reserve(n);
        if (contenus) {
            m_contenus.reserve(n);
            m_travailleurs.reserve(n);
        }
        sqlite3_stmt *lecture = nullptr;
        const char *sql = contenus ? "SELECT id, updated_at, synced, travailleur_id, type, horodatage, supprime FROM pointages"
                                   : "SELECT id, updated_at, synced FROM pointages";
        if (sqlite3_prepare_v2(c.sqlite(), sql, -1, &lecture, nullptr) != SQLITE_OK)
            throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(c.sqlite())));
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> garde(lecture, &sqlite3_finalize);
        int etat = SQLITE_ROW;
        while ((etat = sqlite3_step(lecture)) == SQLITE_ROW) {
            const auto texte = [&](int colonne) {
                return std::string_view(reinterpret_cast<const char *>(sqlite3_column_text(lecture, colonne)),
                                        std::size_t(sqlite3_column_bytes(lecture, colonne)));
            };
            const std::string_view id = texte(0);
            const std::string_view stamp = texte(1);
            const bool synce = sqlite3_column_int64(lecture, 2) != 0;
            quint64 hi = 0, lo = 0, s = 0, contenu = 0;
            const qlonglong supprime = contenus ? sqlite3_column_int64(lecture, 6) : 0;
            if (uuid(id, hi, lo) && stampNumerique(stamp, s)
                && (!contenus || contenuNumerique(texte(4), texte(5), supprime, contenu))) {
                m_entrees.push_back({hi, lo, s | (synce ? 0 : kNonSynce)});
                if (contenus) {
                    m_contenus.push_back(contenu);
                    m_travailleurs.push_back(indexTravailleur(texte(3)));
                }
                continue;
            }
            Autre a;
            a.stamp = QString::fromUtf8(stamp.data(), qsizetype(stamp.size()));
            a.synce = synce;
            if (contenus) {
                const auto chaine = [&](int colonne) {
                    const std::string_view t = texte(colonne);
                    return QString::fromUtf8(t.data(), qsizetype(t.size()));
                };
                a.travailleur = chaine(3);
                a.type = chaine(4);
                a.horodatage = chaine(5);
                a.supprime = supprime;
            }
            m_autres.insert(QString::fromUtf8(id.data(), qsizetype(id.size())), std::move(a));
        }
        if (etat != SQLITE_DONE)
            throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(c.sqlite())));
        for (auto it = m_indexUtf8.cbegin(); it != m_indexUtf8.cend(); ++it)
            m_index.insert(QString::fromUtf8(it.key()), it.value());
    }

    qsizetype taille() const { return qsizetype(m_entrees.size()) + m_autres.size(); }

    struct Local
    {
        bool present = false;
        bool synce = true;
        int ordre = 0; // the local stamp against the pulled one: <0 older, 0 equal, >0 newer
        // The same worker, kind, time and deletion; without the contents always true (the
        // update of the stamp alone checks them in SQL).
        bool memeContenu = true;
    };
    // The local row of the pulled clocking's id against its stamp (in the store's form or "")
    // and, with the contents, its other columns; marks the row named.
    Local comparer(const synchro::PointageLigne &p)
    {
        quint64 recu = 0;
        const bool numerique = stampNumerique(QStringView(p.stamp), recu);
        if (Entree *e = entree(QStringView(p.id))) {
            Local l = nomme(*e, numerique ? ordre(*e, recu) : texteStamp(e->s & kStamp).compare(p.stamp));
            if (m_avecContenus)
                l.memeContenu = memeContenu(*e, m_index.value(p.travailleurId, kVide), QStringView(p.type),
                                            QStringView(p.horodatage), p.supprime);
            return l;
        }
        const auto it = m_autres.find(p.id);
        if (it == m_autres.end())
            return Local();
        Local l = nomme(*it, it->stamp.compare(p.stamp));
        if (m_avecContenus)
            l.memeContenu = it->travailleur == p.travailleurId && it->type == p.type && it->horodatage == p.horodatage
                            && it->supprime == (p.supprime ? 1 : 0);
        return l;
    }
    // The same on the file's own bytes, for an element that may be passed over unbuilt: found
    // only when the id is held here and the stamp is in the store's form; with the contents,
    // the same contents only for a row kept as numbers.
    Local comparerBrut(const synchro::FluxPointages::Brut &b)
    {
        quint64 recu = 0;
        if (!stampNumerique(b.stamp, recu))
            return {};
        if (Entree *e = entree(b.id)) {
            Local l = nomme(*e, ordre(*e, recu));
            if (m_avecContenus)
                l.memeContenu = memeContenu(
                    *e, m_indexUtf8.value(QByteArray::fromRawData(b.travailleur.data(), qsizetype(b.travailleur.size())), kVide),
                    b.type, b.horodatage, b.supprime);
            return l;
        }
        if (m_autres.isEmpty())
            return {};
        const auto it = m_autres.find(QString::fromUtf8(b.id.data(), qsizetype(b.id.size())));
        if (it == m_autres.end())
            return {};
        Local l = nomme(*it, it->stamp.compare(QLatin1StringView(b.stamp.data(), qsizetype(b.stamp.size()))));
        // Judged on the built element.
        l.memeContenu = !m_avecContenus;
        return l;
    }
    void nommer(QStringView id)
    {
        if (Entree *e = entree(id))
            e->s |= kVu;
        else if (const auto it = m_autres.find(id.toString()); it != m_autres.end())
            it->vu = true;
    }
    // The synced rows the snapshot did not name.
    QStringList nonNommesSynces() const
    {
        QStringList r;
        for (const Entree &e : m_entrees)
            if (!(e.s & (kVu | kNonSynce)))
                r << texteUuid(e.hi, e.lo);
        for (auto it = m_autres.cbegin(); it != m_autres.cend(); ++it)
            if (!it->vu && it->synce)
                r << it.key();
        return r;
    }

private:
    struct Entree
    {
        quint64 hi;
        quint64 lo;
        quint64 s; // the stamp's digits + 1 (0: ""), and two flags above them
    };
    struct Autre
    {
        QString stamp;
        bool synce = true;
        bool vu = false;
        // With the contents.
        QString travailleur;
        QString type;
        QString horodatage;
        qlonglong supprime = 0;
    };
    static Local nomme(Entree &e, int ordre)
    {
        e.s |= kVu;
        return {true, !(e.s & kNonSynce), ordre};
    }
    static Local nomme(Autre &a, int ordre)
    {
        a.vu = true;
        return {true, a.synce, ordre};
    }
    static int ordre(const Entree &e, quint64 recu)
    {
        const quint64 local = e.s & kStamp;
        return local < recu ? -1 : local > recu ? 1 : 0;
    }
    static constexpr quint64 kVu = quint64(1) << 63;
    static constexpr quint64 kNonSynce = quint64(1) << 62;
    static constexpr quint64 kStamp = kNonSynce - 1;
    static constexpr quint32 kVide = 0xffffffffu;

    static char16_t code(std::string_view t, int i) { return char16_t(static_cast<unsigned char>(t[std::size_t(i)])); }
    static char16_t code(QStringView t, int i) { return t[i].unicode(); }
    // A lowercase hexadecimal digit's value, -1 for anything else.
    static int hex(char16_t c)
    {
        static constexpr auto valeurs = [] {
            std::array<signed char, 128> v{};
            v.fill(-1);
            for (int i = 0; i < 10; ++i)
                v[std::size_t('0' + i)] = static_cast<signed char>(i);
            for (int i = 0; i < 6; ++i)
                v[std::size_t('a' + i)] = static_cast<signed char>(10 + i);
            return v;
        }();
        return c < 128 ? valeurs[c] : -1;
    }
    // Read on every element of a merge: the digits at their fixed places, one test at the end.
    template<typename Texte>
    static bool uuid(const Texte &t, quint64 &hi, quint64 &lo)
    {
        if (t.size() != 36 || code(t, 8) != u'-' || code(t, 13) != u'-' || code(t, 18) != u'-' || code(t, 23) != u'-')
            return false;
        static constexpr unsigned char places[32] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                                     19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
        quint64 m[2] = {0, 0};
        int faux = 0;
        for (int k = 0; k < 32; ++k) {
            const int v = hex(code(t, places[k]));
            faux |= v;
            m[k / 16] = (m[k / 16] << 4) | quint64(v & 0xf);
        }
        if (faux < 0)
            return false;
        hi = m[0];
        lo = m[1];
        return true;
    }
    static QString texteUuid(quint64 hi, quint64 lo)
    {
        static const char chiffres[] = "0123456789abcdef";
        QString t(36, QLatin1Char('-'));
        int n = 0;
        for (int i = 0; i < 36; ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23)
                continue;
            const quint64 mot = n < 16 ? hi : lo;
            t[i] = QLatin1Char(chiffres[(mot >> (4 * (15 - n % 16))) & 0xf]);
            ++n;
        }
        return t;
    }
    // "yyyy-MM-ddTHH:mm:ss.zzz" at the start of `t` as its seventeen digits (below 2^57).
    template<typename Texte>
    static bool chiffresIso(const Texte &t, quint64 &v)
    {
        if (code(t, 4) != u'-' || code(t, 7) != u'-' || code(t, 10) != u'T' || code(t, 13) != u':'
            || code(t, 16) != u':' || code(t, 19) != u'.')
            return false;
        static constexpr unsigned char places[17] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22};
        v = 0;
        bool chiffres = true;
        for (const unsigned char place : places) {
            const unsigned d = unsigned(code(t, place)) - unsigned(u'0');
            chiffres = chiffres && d <= 9;
            v = v * 10 + d;
        }
        return chiffres;
    }
    // "yyyy-MM-ddTHH:mm:ss.zzzZ" as its seventeen digits + 1, "" as 0.
    template<typename Texte>
    static bool stampNumerique(const Texte &t, quint64 &s)
    {
        if (t.size() == 0) {
            s = 0;
            return true;
        }
        quint64 v = 0;
        if (t.size() != 24 || code(t, 23) != u'Z' || !chiffresIso(t, v))
            return false;
        s = v + 1;
        return true;
    }
    // A kind the store writes, a time "yyyy-MM-ddTHH:mm:ss.zzz" and a flag of 0 or 1 as one
    // number: the time's digits, the kind's rank above them, the flag above that.
    template<typename Texte>
    static bool contenuNumerique(const Texte &type, const Texte &horodatage, qlonglong supprime, quint64 &contenu)
    {
        static const QList<QByteArray> codes = [] {
            QList<QByteArray> l;
            for (const TypePointage t : TypePointage::valeurs())
                l << t.versBd().toLatin1();
            return l;
        }();
        quint64 v = 0;
        if ((supprime != 0 && supprime != 1) || horodatage.size() != 23 || !chiffresIso(horodatage, v))
            return false;
        for (qsizetype k = 0; k < codes.size(); ++k) {
            const QByteArray &attendu = codes.at(k);
            if (qsizetype(type.size()) != attendu.size())
                continue;
            bool egal = true;
            for (qsizetype i = 0; i < attendu.size() && egal; ++i)
                egal = code(type, int(i)) == char16_t(attendu.at(i));
            if (egal) {
                contenu = v | (quint64(k) << 57) | (quint64(supprime) << 60);
                return true;
            }
        }
        return false;
    }
    quint32 indexTravailleur(std::string_view t)
    {
        const QByteArray cle = QByteArray::fromRawData(t.data(), qsizetype(t.size()));
        if (m_dernierIndex != kVide && cle == m_dernierTravailleur)
            return m_dernierIndex;
        auto it = m_indexUtf8.constFind(cle);
        if (it == m_indexUtf8.cend())
            it = m_indexUtf8.insert(QByteArray(t.data(), qsizetype(t.size())), quint32(m_indexUtf8.size()));
        m_dernierTravailleur = it.key();
        m_dernierIndex = it.value();
        return m_dernierIndex;
    }
    // The contents of the row `e` against a pulled worker (his index, kVide when no local
    // clocking names him), kind, time and flag.
    template<typename Texte>
    bool memeContenu(const Entree &e, quint32 travailleur, const Texte &type, const Texte &horodatage, bool supprime) const
    {
        const std::size_t i = std::size_t(&e - m_entrees.data());
        quint64 contenu = 0;
        return travailleur == m_travailleurs[i] && contenuNumerique(type, horodatage, supprime ? 1 : 0, contenu)
               && contenu == m_contenus[i];
    }
    static QString texteStamp(quint64 s)
    {
        if (s == 0)
            return QString();
        QString t = QStringLiteral("0000-00-00T00:00:00.000Z");
        quint64 v = s - 1;
        for (int i = 23; i >= 0; --i)
            if (t[i] == QLatin1Char('0')) {
                t[i] = QLatin1Char(char('0' + v % 10));
                v /= 10;
            }
        return t;
    }
    std::size_t caseDe(quint64 hi, quint64 lo) const
    {
        return std::size_t(((hi ^ (lo * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full) >> 20) & (m_cases.size() - 1);
    }
    // The slots, made when a row is first looked for away from the next one.
    void placer()
    {
        std::size_t capacite = 16;
        while (capacite < m_entrees.size() + m_entrees.size() / 2)
            capacite *= 2;
        m_cases.assign(capacite, kVide);
        for (std::size_t i = 0; i < m_entrees.size(); ++i) {
            std::size_t k = caseDe(m_entrees[i].hi, m_entrees[i].lo);
            while (m_cases[k] != kVide)
                k = (k + 1) & (m_cases.size() - 1);
            m_cases[k] = quint32(i);
        }
    }
    template<typename Texte>
    Entree *entree(const Texte &id)
    {
        quint64 hi = 0, lo = 0;
        if (m_entrees.empty() || !uuid(id, hi, lo))
            return nullptr;
        // A snapshot mostly comes in the order the store took its rows in (the table is read in
        // that order): the row after the last one found is looked at first, without the
        // slots' random reads, which at five years miss the cache on nearly every element;
        // then the last one found again (an element read on its bytes, then built).
        if (m_suivante < m_entrees.size() && m_entrees[m_suivante].hi == hi && m_entrees[m_suivante].lo == lo)
            return &m_entrees[m_suivante++];
        if (m_suivante > 0 && m_entrees[m_suivante - 1].hi == hi && m_entrees[m_suivante - 1].lo == lo)
            return &m_entrees[m_suivante - 1];
        if (m_cases.empty())
            placer();
        for (std::size_t k = caseDe(hi, lo);; k = (k + 1) & (m_cases.size() - 1)) {
            const quint32 i = m_cases[k];
            if (i == kVide)
                return nullptr;
            if (m_entrees[i].hi == hi && m_entrees[i].lo == lo) {
                m_suivante = std::size_t(i) + 1;
                return &m_entrees[i];
            }
        }
    }

    std::vector<Entree> m_entrees;
    std::vector<quint32> m_cases;
    std::size_t m_suivante = 0; // the row after the last one found
    QHash<QString, Autre> m_autres;
    // The contents, by the entries' rank.
    bool m_avecContenus;
    std::vector<quint64> m_contenus;
    std::vector<quint32> m_travailleurs;
    QHash<QByteArray, quint32> m_indexUtf8;
    QHash<QString, quint32> m_index;
    QByteArray m_dernierTravailleur;
    quint32 m_dernierIndex = kVide;
};

// The clockings of a snapshot left in its file, merged into the table as it stands: only what
// differs is written. For the pull (`remplacement` false) by the stamp rule. For the full
// replace (`locaux` with the contents), the outcome of emptying the table and refilling it:
// every accepted element is inserted as far as the counters go; a synced local row equal to
// the pulled one, stamp and columns, stays as it is, one not yet pushed stays while its stamp
// is newer, the others take the pulled values whatever their stamps; the local copies of
// refused elements stay, and the synced rows the snapshot does not name go.
Compteurs fusionnerPointagesEnPlace(SqlConnection &c, const synchro::FluxPointages &flux, bool remplacement,
                                    const QSet<QString> &refuses, PointagesLocaux &locaux,
                                    const std::function<bool()> &echeancePassee)
{
    qint64 lus = 0;
    const auto surveiller = [&] {
        if (echeancePassee && ++lus % 4096 == 0 && echeancePassee())
            throw DatabaseException(QStringLiteral("interrupted"));
    };
    SqlLot insertion(c, QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, supprime, updated_at, "
                                       "synced) VALUES (?, ?, ?, ?, ?, ?, 1) ON CONFLICT(id) DO NOTHING"));
    SqlLot miseAJour(c, QStringLiteral("UPDATE pointages SET travailleur_id = ?2, type = ?3, horodatage = ?4, "
                                       "supprime = ?5, updated_at = ?6, synced = 1 WHERE id = ?1"));
    // A newer copy that differs only by its stamp, as most do, rewrites its row alone: the
    // clockings' indexes do not hold the columns it changes.
    SqlLot restamp(c, QStringLiteral("UPDATE pointages SET updated_at = ?6, synced = 1 WHERE id = ?1 AND "
                                     "travailleur_id IS ?2 AND type IS ?3 AND horodatage IS ?4 AND supprime IS ?5"));
    for (const QString &id : refuses)
        locaux.nommer(id);
    Compteurs n;
    // An element that would change nothing is passed over as the file spells it, unbuilt: one
    // whose local row has its stamp (the pull: a stamp not older; the full replace: the same
    // stamp and the same columns on a synced row). Elements that may be refused take the whole
    // path.
    QSet<QByteArray> refusesUtf8;
    for (const QString &id : refuses)
        refusesUtf8.insert(id.toUtf8());
    const synchro::FluxPointages::Passer passer = [&](const synchro::FluxPointages::Brut &b) {
        surveiller();
        if (!refusesUtf8.isEmpty() && refusesUtf8.contains(QByteArray::fromRawData(b.id.data(), qsizetype(b.id.size()))))
            return false;
        const PointagesLocaux::Local local = locaux.comparerBrut(b);
        if (!local.present || (remplacement ? !(local.synce && local.ordre == 0 && local.memeContenu) : local.ordre < 0))
            return false;
        compter(n, remplacement ? Decision::inserer : Decision::ignorer);
        return true;
    };
    const auto ligne = [&](const synchro::PointageLigne &p) {
        surveiller();
        if (!refuses.isEmpty() && refuses.contains(p.id)) {
            locaux.nommer(p.id);
            ++n.refused;
            return;
        }
        const PointagesLocaux::Local local = locaux.comparer(p);
        Decision d = Decision::inserer;
        if (local.present) {
            if (remplacement)
                d = (local.synce && local.ordre == 0 && local.memeContenu) || (!local.synce && local.ordre > 0)
                        ? Decision::ignorer
                        : Decision::mettreAJour;
            else
                d = local.ordre < 0 ? Decision::mettreAJour : Decision::ignorer;
        }
        if (d != Decision::ignorer) {
            const auto ecrire = [&](SqlLot &lot) {
                lot.texte(1, p.id).texte(2, p.travailleurId).texte(3, p.type).texte(4, p.horodatage);
                return lot.entier(5, p.supprime ? 1 : 0).texte(6, nonNul(p.stamp)).executer();
            };
            if (d == Decision::inserer)
                ecrire(insertion);
            else if (!local.memeContenu || ecrire(restamp) == 0)
                ecrire(miseAJour);
        }
        compter(n, remplacement ? Decision::inserer : d);
    };
    if (flux.relireEnPassant)
        flux.relireEnPassant(ligne, &passer);
    else
        flux.relire(ligne);
    if (remplacement) {
        SqlLot suppression(c, QStringLiteral("DELETE FROM pointages WHERE id = ?"));
        for (const QString &id : locaux.nonNommesSynces())
            suppression.texte(1, id).executer();
    }
    return n;
}

// The clockings of the full replace, read from the snapshot's file inside the transaction and
// written as they come: refused are the ids in `refuses`. The table holds only the rows put
// back before, so the stamps to decide against are those few.
Compteurs fusionnerPointagesEnFlux(SqlConnection &c, const synchro::FluxPointages &flux, const Conserve *k,
                                   const QSet<QString> &refuses)
{
    QHash<QString, QString> locaux = stamps(c, QStringLiteral("pointages"));
    SqlLot insertion(c, QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, supprime, updated_at, "
                                       "synced) VALUES (?, ?, ?, ?, ?, ?, 1) ON CONFLICT(id) DO NOTHING"));
    SqlLot miseAJour(c, QStringLiteral("UPDATE pointages SET travailleur_id = ?2, type = ?3, horodatage = ?4, "
                                       "supprime = ?5, updated_at = ?6, synced = 1 WHERE id = ?1"));
    Compteurs n;
    flux.relire([&](const synchro::PointageLigne &p) {
        if (!refuses.isEmpty() && refuses.contains(p.id)) {
            ++n.refused;
            return;
        }
        const Decision d = locaux.isEmpty() ? Decision::inserer : decider(locaux, p.id, p.stamp);
        if (d != Decision::ignorer) {
            SqlLot &lot = d == Decision::inserer ? insertion : miseAJour;
            lot.texte(1, p.id).texte(2, p.travailleurId).texte(3, p.type).texte(4, p.horodatage);
            lot.entier(5, p.supprime ? 1 : 0).texte(6, nonNul(p.stamp)).executer();
        }
        compter(n, d);
    });
    if (k) {
        // As in the merge from a list: clockings written since the push read the table stay,
        // unsynced, unless the server holds a newer version.
        SqlLot stampLu(c, QStringLiteral("SELECT updated_at FROM pointages WHERE id = ?"));
        for (const QVariantList &l : k->pointagesNonSynces) {
            const QString id = l.at(0).toString();
            const QString stamp = l.at(5).toString();
            stampLu.texte(1, id);
            const bool present = stampLu.suivante();
            const QString serveur = present ? nonNul(stampLu.texteColonne(0)) : QString();
            if (present)
                while (stampLu.suivante()) {
                }
            if (!present)
                c.execute(QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, "
                                         "updated_at) VALUES (?, ?, ?, ?, 0, ?, ?)"),
                          l);
            else if (stamp > serveur)
                c.execute(QStringLiteral("UPDATE pointages SET travailleur_id = ?, type = ?, horodatage = ?, synced = 0, "
                                         "supprime = ?, updated_at = ? WHERE id = ?"),
                          {l.at(1), l.at(2), l.at(3), l.at(4), stamp, id});
        }
    }
    return n;
}

// ---- Rows written whole (one writer per table, shared by the merge and the full replace) ----

// The day's count, as given: a new id takes no incidents from a row it displaces (`incidents`
// only puts back this installation's own, by id); an id held here keeps its own.
void ecrireBovin(SqlConnection &c, const QString &id, const QVariant &date, const QVariant &nombre,
                 const QString &stamp, std::optional<QVariant> incidents)
{
    c.execute(QStringLiteral("DELETE FROM bovins_journalier WHERE date = ? AND id <> ?"), {date, id});
    c.execute(QStringLiteral("INSERT INTO bovins_journalier (id, date, nombre, updated_at, incidents) "
                             "VALUES (?, ?, ?, ?, ?) "
                             "ON CONFLICT(id) DO UPDATE SET date = excluded.date, nombre = excluded.nombre, "
                             "updated_at = excluded.updated_at"),
              {id, date, nombre, stamp, incidents.value_or(QVariant())});
}

// Of two counts of one day, the one that holds it on every installation and the server alike:
// the newer stamp, then the smaller id. Neither the order of arrival nor this clock counts.
bool tientLeJour(const QString &stamp, const QString &id, const QString &autreStamp, const QString &autreId)
{
    return stamp > autreStamp || (stamp == autreStamp && id < autreId);
}

void ecrireJourFerie(SqlConnection &c, const QString &id, const QVariantList &v, const QString &stamp)
{
    c.execute(QStringLiteral("INSERT INTO jours_feries (id, date, nom, recurrent, updated_at) VALUES (?, ?, ?, ?, ?) "
                             "ON CONFLICT(id) DO UPDATE SET date = excluded.date, nom = excluded.nom, "
                             "recurrent = excluded.recurrent, updated_at = excluded.updated_at"),
              {id, v.at(0), v.at(1), v.at(2), stamp});
}

// The read flag stays with this installation once the row exists.
void ecrireNotification(SqlConnection &c, const QString &id, const QVariantList &v, const QString &stamp,
                        const QVariant &lu)
{
    c.execute(QStringLiteral("INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, envoye, "
                             "date_creation, updated_at, lu) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                             "ON CONFLICT(id) DO UPDATE SET travailleur_nom = excluded.travailleur_nom, "
                             "date_absence = excluded.date_absence, destinataires = excluded.destinataires, "
                             "envoye = excluded.envoye, date_creation = excluded.date_creation, "
                             "updated_at = excluded.updated_at"),
              {id, v.at(0), v.at(1), v.at(2), v.at(3), v.at(4), stamp, lu});
}

void ecrireNotificationVisa(SqlConnection &c, const QString &id, const QVariantList &v, const QString &stamp)
{
    QVariantList args;
    args.reserve(13);
    args << id << v << stamp;
    c.execute(QStringLiteral("INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, societe, document_type, "
                             "date_echeance, periode_rappel, date_rappel, destinataires, envoye, lu, date_creation, "
                             "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                             "ON CONFLICT(id) DO UPDATE SET travailleur_id = excluded.travailleur_id, "
                             "travailleur_nom = excluded.travailleur_nom, societe = excluded.societe, "
                             "document_type = excluded.document_type, date_echeance = excluded.date_echeance, "
                             "periode_rappel = excluded.periode_rappel, date_rappel = excluded.date_rappel, "
                             "destinataires = excluded.destinataires, envoye = excluded.envoye, lu = excluded.lu, "
                             "date_creation = excluded.date_creation, updated_at = excluded.updated_at"),
              args);
}

// Status, label and requester: the given ones when the server sent them; otherwise an
// existing row keeps its own and a new row takes `defaut` (what stood here before a full
// replace) or the column defaults.
void ecrireAbsence(SqlConnection &c, const synchro::AbsenceRecue &a, const Conserve::AbsenceLocale *defaut)
{
    const QVariantList &v = a.ligne.valeurs;
    const QVariant statut = a.statut ? QVariant(*a.statut)
                            : defaut ? defaut->statut
                                     : QVariant(QStringLiteral("approuve"));
    const QVariant libelle = a.typeLibelle ? *a.typeLibelle : defaut ? defaut->typeLibelle : QVariant();
    const QVariant demande = a.demandePar ? *a.demandePar : defaut ? defaut->demandePar : QVariant();
    c.execute(QStringLiteral("INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin, commentaire, supprime, "
                             "updated_at, statut, type_libelle, demande_par) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                             "ON CONFLICT(id) DO UPDATE SET travailleur_id = excluded.travailleur_id, "
                             "type = excluded.type, date_debut = excluded.date_debut, date_fin = excluded.date_fin, "
                             "commentaire = excluded.commentaire, supprime = excluded.supprime, "
                             "updated_at = excluded.updated_at, "
                             "statut = CASE WHEN ? THEN excluded.statut ELSE absences.statut END, "
                             "type_libelle = CASE WHEN ? THEN excluded.type_libelle ELSE absences.type_libelle END, "
                             "demande_par = CASE WHEN ? THEN excluded.demande_par ELSE absences.demande_par END"),
              {a.ligne.id, v.at(0), v.at(1), v.at(2), v.at(3), v.at(4), v.at(5), a.ligne.stamp, statut, libelle, demande,
               a.statut ? kUn : kZero, a.typeLibelle ? kUn : kZero, a.demandePar ? kUn : kZero});
}

// The pulled row takes the key over from a local row under another id.
void ecrireParametre(SqlConnection &c, const QString &id, const QVariant &cle, const QVariant &valeur,
                     const QString &stamp)
{
    c.execute(QStringLiteral("DELETE FROM parametres WHERE cle = ? AND id <> ?"), {cle, id});
    c.execute(QStringLiteral("INSERT INTO parametres (id, cle, valeur, updated_at) VALUES (?, ?, ?, ?) "
                             "ON CONFLICT(id) DO UPDATE SET cle = excluded.cle, valeur = excluded.valeur, "
                             "updated_at = excluded.updated_at"),
              {id, cle, valeur, stamp});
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

const auto idLigne = [](const synchro::Ligne &l) { return l.id; };
const auto stampLigne = [](const synchro::Ligne &l) { return l.stamp; };

// The cattle counts: one a day here, as on the other installations and the server. A pulled
// count newer than the copy of its id is weighed against the count holding its day under
// another id (`tientLeJour`); the one that gives way is removed here and its deletion noted,
// so that the push takes it to the server and, through it, to the others, which would
// otherwise keep two ids for a day and trade them at every pull. Ids the snapshot lists as
// deleted hold no day against it (the last step removes them anyway), nor do ids deleted
// here and not yet acknowledged.
Compteurs fusionnerBovins(SqlConnection &c, const QList<synchro::Ligne> &bovins, const QSet<QString> &supprimes,
                          const QSet<QString> &refuses, const QSet<QString> &effaces, const Conserve *k)
{
    if (bovins.isEmpty())
        return {};
    struct Tenant
    {
        QString id;
        QString stamp;
    };
    QHash<QString, Tenant> parJour;
    QHash<QString, QString> stamps;
    QHash<QString, QString> jours;
    c.parcourir(QStringLiteral("SELECT id, date, updated_at FROM bovins_journalier"), {}, [&](const QSqlQuery &q) {
        const QString id = q.value(0).toString();
        if (effaces.contains(id))
            return;
        const QString stamp = texteOuVide(q.value(2));
        parJour.insert(q.value(1).toString(), {id, stamp});
        stamps.insert(id, stamp);
        jours.insert(id, q.value(1).toString());
    });
    const auto oter = [&](const QString &id) {
        c.execute(QStringLiteral("DELETE FROM bovins_journalier WHERE id = ?"), {id});
        Magasin::noterSuppression(c, QStringLiteral("bovins_journalier"), id);
        if (const auto jour = jours.constFind(id); jour != jours.cend()) {
            if (parJour.value(*jour).id == id)
                parJour.remove(*jour);
            jours.erase(jour);
        }
        stamps.remove(id);
    };
    Compteurs n;
    for (const synchro::Ligne &l : bovins) {
        if (refuses.contains(l.id)) {
            ++n.refused;
            continue;
        }
        Decision d = decider(stamps, l.id, l.stamp);
        if (d != Decision::ignorer && (supprimes.contains(l.id) || effaces.contains(l.id)))
            d = Decision::ignorer;
        if (d == Decision::ignorer) {
            compter(n, d);
            continue;
        }
        const QString jour = l.valeurs.at(0).toString();
        if (const auto tenant = parJour.constFind(jour); tenant != parJour.cend() && tenant->id != l.id) {
            if (tientLeJour(tenant->stamp, tenant->id, l.stamp, l.id)) {
                // The pulled count gives way, and so does its older copy here on another day.
                if (stamps.contains(l.id))
                    oter(l.id);
                else
                    Magasin::noterSuppression(c, QStringLiteral("bovins_journalier"), l.id);
                ++n.skipped;
                continue;
            }
            oter(tenant->id);
        }
        if (const auto avant = jours.constFind(l.id); avant != jours.cend() && *avant != jour)
            parJour.remove(*avant);
        std::optional<QVariant> incidents;
        if (k && k->incidentsParId.contains(l.id))
            incidents = k->incidentsParId.value(l.id);
        ecrireBovin(c, l.id, l.valeurs.at(0), l.valeurs.at(1), l.stamp, incidents);
        parJour.insert(jour, {l.id, l.stamp});
        stamps.insert(l.id, l.stamp);
        jours.insert(l.id, jour);
        compter(n, d);
    }
    return n;
}

// ---- Accounts ----

QString pliage(const QString &login)
{
    return UtilisateurApp::loginPlie(login);
}

// The stamp rule for an account: a newer copy wins, and a built-in account this installation
// created (never changed since) gives way to any copy of the plant's.
bool comptePulleGagne(const QString &stampRecu, const QString &stampLocal)
{
    return stampRecu > stampLocal || stampLocal == UtilisateurApp::stampIntegre;
}

struct ResultatCompte
{
    Decision decision = Decision::ignorer;
    bool conflit = false; // skipped: the login would equal another account's without case
};

// A pulled account, by the stamp rule. A login held here by another account, compared
// without case, is not taken (a conflict); the built-in superadmin is never written nor
// taken over.
ResultatCompte ecrireCompte(SqlConnection &c, const synchro::CompteRecu &compte, const QString &loginSuperAdmin,
                            const QSet<QString> &supprimes)
{
    ResultatCompte r;
    if (compte.id.isEmpty() || compte.id == kIdSuperAdmin)
        return r;
    if (!loginSuperAdmin.isEmpty() && pliage(compte.login) == pliage(loginSuperAdmin))
        return r;
    const QVariant stocke = c.scalar(QStringLiteral("SELECT login FROM utilisateurs_app WHERE id = ?"), {kIdSuperAdmin});
    if (stocke.isValid() && !stocke.isNull() && pliage(compte.login) == pliage(stocke.toString()))
        return r;
    if (supprimes.contains(compte.id))
        return r;

    QVariantList valeursCompte = compte.valeurs;
    valeursCompte << compte.stamp << compte.id;
    const QVariant local = c.scalar(QStringLiteral("SELECT updated_at FROM utilisateurs_app WHERE id = ?"), {compte.id});
    const bool loginPris =
        c.scalar(QStringLiteral("SELECT 1 FROM utilisateurs_app WHERE tavelin_pliage(login) = ? AND id <> ?"),
                 {pliage(compte.login), compte.id})
            .isValid();
    if (!local.isValid()) {
        // The merge never takes a login over: that account would go silently.
        if (loginPris) {
            r.conflit = true;
            return r;
        }
        c.execute(QStringLiteral("INSERT INTO utilisateurs_app (login, mot_de_passe_hash, est_admin, "
                                 "est_approbateur_conges, est_compte_personnel, travailleur_id, "
                                 "groupes_visibles, onglets_visibles, updated_at, id) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  valeursCompte);
        r.decision = Decision::inserer;
        return r;
    }
    if (!comptePulleGagne(compte.stamp, texteOuVide(local)))
        return r;
    if (loginPris) {
        r.conflit = true;
        return r;
    }
    c.execute(QStringLiteral("UPDATE utilisateurs_app SET login = ?, mot_de_passe_hash = ?, est_admin = ?, "
                             "est_approbateur_conges = ?, est_compte_personnel = ?, travailleur_id = ?, "
                             "groupes_visibles = ?, onglets_visibles = ?, updated_at = ? WHERE id = ?"),
              valeursCompte);
    r.decision = Decision::mettreAJour;
    return r;
}

// Logins equal without case, one rule for the pull and the full replace on every
// installation. Each pulled account stands with its login as the stamp rule leaves it (the
// local one when the local copy is not older). Among pulled accounts whose logins are equal
// without case, the one with the smallest id holds the login; the others are set aside: not
// stored here, removed here when held (the server keeps them; they come back once the login
// is free). A login held here by an account the snapshot does not carry (not pushed yet), or
// the built-in superadmin's, holds back every pulled account that would take it, whose local
// copy stays as it is: nothing local is lost, and the next push lets the rule decide
// everywhere alike.
struct ComptesEnConflit
{
    QSet<QString> ecartes; // another pulled account holds the login: removed here
    QSet<QString> retenus; // the login is held here: not stored, the local copy left as it is
};

ComptesEnConflit comptesEnConflit(SqlConnection &c, const QList<synchro::CompteRecu> &comptes,
                                  const QSet<QString> &refuses, const QString &loginSuperAdmin)
{
    struct Local
    {
        QString login;
        QString stamp;
    };
    QHash<QString, Local> locaux;
    QSet<QString> reserves;
    if (!loginSuperAdmin.isEmpty())
        reserves.insert(pliage(loginSuperAdmin));
    c.parcourir(QStringLiteral("SELECT id, login, updated_at FROM utilisateurs_app"), {}, [&](const QSqlQuery &q) {
        if (q.value(0).toString() == kIdSuperAdmin)
            reserves.insert(pliage(q.value(1).toString()));
        else
            locaux.insert(q.value(0).toString(), {q.value(1).toString(), texteOuVide(q.value(2))});
    });
    QHash<QString, QString> effectif; // pulled id -> the login it stands with
    for (const synchro::CompteRecu &compte : comptes) {
        if (compte.id.isEmpty() || compte.id == kIdSuperAdmin || refuses.contains(compte.id))
            continue;
        const auto local = locaux.constFind(compte.id);
        effectif.insert(compte.id, local != locaux.cend() && !comptePulleGagne(compte.stamp, local->stamp) ? local->login
                                                                                                       : compte.login);
    }
    for (auto it = locaux.cbegin(); it != locaux.cend(); ++it)
        if (!effectif.contains(it.key()))
            reserves.insert(pliage(it->login));
    QHash<QString, QString> titulaire; // folded login -> smallest pulled id
    for (auto it = effectif.cbegin(); it != effectif.cend(); ++it) {
        const QString cle = pliage(*it);
        const auto t = titulaire.find(cle);
        if (t == titulaire.end())
            titulaire.insert(cle, it.key());
        else if (it.key() < *t)
            *t = it.key();
    }
    ComptesEnConflit r;
    for (auto it = effectif.cbegin(); it != effectif.cend(); ++it) {
        const QString cle = pliage(*it);
        if (reserves.contains(cle))
            r.retenus.insert(it.key());
        else if (titulaire.value(cle) != it.key())
            r.ecartes.insert(it.key());
    }
    return r;
}

bool tableExiste(SqlConnection &c, const QString &table)
{
    return c.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).isValid();
}

// The accounts this merge set aside replace those of the last one (a file of a newer build,
// which has no such table, keeps no notice).
void noterComptesEnConflit(SqlConnection &c, const QHash<QString, QString> &comptes)
{
    if (!tableExiste(c, QStringLiteral("comptes_en_conflit")))
        return;
    // Rewritten only when it changes: a pull that finds nothing new writes nothing.
    QHash<QString, QString> avant;
    c.parcourir(QStringLiteral("SELECT id, login FROM comptes_en_conflit"), {},
                [&](const QSqlQuery &q) { avant.insert(q.value(0).toString(), q.value(1).toString()); });
    if (avant == comptes)
        return;
    c.execute(QStringLiteral("DELETE FROM comptes_en_conflit"));
    for (auto it = comptes.cbegin(); it != comptes.cend(); ++it)
        c.execute(QStringLiteral("INSERT INTO comptes_en_conflit (id, login) VALUES (?, ?)"), {it.key(), it.value()});
}

// ---- Duplicate groups ----

// Live groups of one name (each store seeded before this build made its seeds under ids of
// its own) fold into one, on every installation alike whatever the ids and the clocks: a copy
// that carries a change (a stamp) before one that never did, then the smallest id. The others
// are marked deleted and stamped, so that the push takes the deletion to the server and the
// other installations. A copy changed after the survivor gives it its change, at its own stamp
// (every installation writes the same row), and so does a change made here to a group the
// merge found deleted by another installation's fold (`deplaces`). The survivor takes the place
// and hidden flag (this installation's own) of the group first here, so that the list looks as
// before.
void dedupliquerGroupes(SqlConnection &c, const QList<ChangementDeplace> &deplaces)
{
    static const QString kOrdreSurvie = QStringLiteral("ORDER BY updated_at = '', id");
    const QString maintenant = maintenantUtcIso();
    const auto donnerChangement = [&](const QVariant &survivant, const QVariantMap &changement) {
        c.execute(QStringLiteral("UPDATE groupes_fonction SET nom = ?, description = ?, couleur = ?, updated_at = ? "
                                 "WHERE id = ?"),
                  {changement.value(QStringLiteral("nom")), valeurSql(changement.value(QStringLiteral("description"))),
                   changement.value(QStringLiteral("couleur")), changement.value(QStringLiteral("updated_at")), survivant});
    };
    const auto noms = c.select(QStringLiteral(
        "SELECT nom FROM groupes_fonction WHERE supprime = 0 GROUP BY nom HAVING COUNT(*) > 1"));
    for (const auto &ligneNom : noms) {
        const QVariant nom = ligneNom.value(QStringLiteral("nom"));
        const auto groupes = c.select(QStringLiteral("SELECT id, nom, description, couleur, ordre, masque, updated_at "
                                                     "FROM groupes_fonction WHERE nom = ? AND supprime = 0 ")
                                          + kOrdreSurvie,
                                      {nom});
        const std::optional<QVariantMap> premier = c.selectOne(
            QStringLiteral("SELECT ordre, masque FROM groupes_fonction WHERE nom = ? AND supprime = 0 ORDER BY ordre, rowid"),
            {nom});
        if (groupes.size() < 2 || !premier)
            continue;
        const QVariantMap &survivant = groupes.first();
        const QVariant idSurvivant = survivant.value(QStringLiteral("id"));
        if (survivant.value(QStringLiteral("ordre")) != premier->value(QStringLiteral("ordre"))
            || survivant.value(QStringLiteral("masque")) != premier->value(QStringLiteral("masque")))
            c.execute(QStringLiteral("UPDATE groupes_fonction SET ordre = ?, masque = ? WHERE id = ?"),
                      {premier->value(QStringLiteral("ordre")), premier->value(QStringLiteral("masque")), idSurvivant});
        const QVariantMap *dernier = &survivant;
        for (const QVariantMap &g : groupes)
            if (texteOuVide(g.value(QStringLiteral("updated_at"))) > texteOuVide(dernier->value(QStringLiteral("updated_at"))))
                dernier = &g;
        if (dernier != &survivant)
            donnerChangement(idSurvivant, *dernier);
        for (qsizetype i = 1; i < groupes.size(); ++i)
            c.execute(QStringLiteral("UPDATE groupes_fonction SET supprime = 1, updated_at = stamp_local(updated_at, ?) "
                                     "WHERE id = ?"),
                      {maintenant, groupes.at(i).value(QStringLiteral("id"))});
    }
    // Workers and memberships of a deleted group whose name a live group bears follow that
    // name's survivor: a worker pulled from where his group was still live would otherwise sit
    // in a group hidden here. Each installation moves them itself, unstamped, so that no
    // worker's newer change elsewhere is overwritten.
    const auto suivis = c.select(QStringLiteral(
        "SELECT d.id AS ancien, (SELECT MIN(s.id) FROM groupes_fonction s WHERE s.nom = d.nom AND s.supprime = 0) "
        "AS survivant FROM groupes_fonction d WHERE d.supprime = 1 "
        "AND EXISTS (SELECT 1 FROM groupes_fonction s WHERE s.nom = d.nom AND s.supprime = 0) "
        "AND (EXISTS (SELECT 1 FROM travailleur_groupes tg WHERE tg.groupe_id = d.id) "
        "OR EXISTS (SELECT 1 FROM travailleurs t WHERE t.groupe_fonction_id = d.id)) ORDER BY d.id"));
    for (const auto &suivi : suivis) {
        const QVariant ancien = suivi.value(QStringLiteral("ancien"));
        const QVariant survivant = suivi.value(QStringLiteral("survivant"));
        c.execute(QStringLiteral("UPDATE travailleur_groupes SET groupe_id = ? WHERE groupe_id = ? "
                                 "AND travailleur_id NOT IN "
                                 "(SELECT travailleur_id FROM travailleur_groupes WHERE groupe_id = ?)"),
                  {survivant, ancien, survivant});
        c.execute(QStringLiteral("DELETE FROM travailleur_groupes WHERE groupe_id = ?"), {ancien});
        c.execute(QStringLiteral("UPDATE travailleurs SET groupe_fonction_id = ? WHERE groupe_fonction_id = ?"),
                  {survivant, ancien});
    }
    // Last, once the members have followed: a change may rename the survivor.
    for (const ChangementDeplace &d : deplaces) {
        const std::optional<QVariantMap> survivant = c.selectOne(
            QStringLiteral("SELECT id, updated_at FROM groupes_fonction WHERE nom = ? AND supprime = 0 ") + kOrdreSurvie
                + QStringLiteral(" LIMIT 1"),
            {d.nomAuPli});
        if (survivant
            && texteOuVide(d.ligne.value(QStringLiteral("updated_at"))) > texteOuVide(survivant->value(QStringLiteral("updated_at"))))
            donnerChangement(survivant->value(QStringLiteral("id")), d.ligne);
    }
}

// ---- Duplicate holidays ----

// Every new store seeds the same holidays under ids of its own: once two installations have
// exchanged them, each day would be listed twice. Holidays alike in day, name and recurrence
// fold into the one with the smallest id, on every installation alike; the others are deleted
// and their deletion recorded, so that the push tells the server and the other installations.
void dedupliquerJoursFeries(SqlConnection &c)
{
    const auto doublons = c.select(QStringLiteral(
        "SELECT j.id FROM jours_feries j WHERE EXISTS (SELECT 1 FROM jours_feries k WHERE k.date = j.date "
        "AND k.nom = j.nom AND k.recurrent = j.recurrent AND k.id < j.id)"));
    for (const auto &ligne : doublons) {
        const QString id = ligne.value(QStringLiteral("id")).toString();
        c.execute(QStringLiteral("DELETE FROM jours_feries WHERE id = ?"), {id});
        Magasin::noterSuppression(c, QStringLiteral("jours_feries"), id);
    }
}

// ---- Rows that stand over the refill ----

// Each member, its table, and how an element names itself and its parent.
const QString &tableDe(const QString &membre)
{
    static const QHash<QString, QString> tables = {
        {QStringLiteral("groupes"), QStringLiteral("groupes_fonction")},
        {QStringLiteral("travailleurs"), QStringLiteral("travailleurs")},
        {QStringLiteral("pointages"), QStringLiteral("pointages")},
        {QStringLiteral("bovins"), QStringLiteral("bovins_journalier")},
        {QStringLiteral("joursFeries"), QStringLiteral("jours_feries")},
        {QStringLiteral("notifications"), QStringLiteral("notifications_email")},
        {QStringLiteral("notificationsVisa"), QStringLiteral("notifications_visa")},
        {QStringLiteral("absences"), QStringLiteral("absences")},
        {QStringLiteral("parametres"), QStringLiteral("parametres")},
        {QStringLiteral("utilisateurs"), QStringLiteral("utilisateurs_app")},
    };
    static const QString aucune;
    const auto it = tables.constFind(membre);
    return it == tables.cend() ? aucune : *it;
}

const auto idGroupe = [](const GroupeFonction &g) { return g.id(); };
const auto idTravailleur = [](const Travailleur &t) { return t.id(); };
const auto idPointage = [](const synchro::PointageLigne &p) { return p.id; };
const auto idAbsence = [](const synchro::AbsenceRecue &a) { return a.ligne.id; };
const auto idCompte = [](const synchro::CompteRecu &c) { return c.id; };

template<typename T, typename Id>
QSet<QString> idsDe(const QList<T> &lignes, Id id)
{
    QSet<QString> r;
    r.reserve(lignes.size());
    for (const T &l : lignes)
        r.insert(id(l));
    return r;
}

// Before the purge of a full replace whose clockings stay in the file: the duplicate ids,
// confirmed exactly on a second reading only when the first found two equal hashes.
ExamenPointages examinerPointages(const synchro::Snapshot &s)
{
    ExamenPointages ex;
    const synchro::FluxPointages &flux = *s.fluxPointages;
    if (flux.hashesEnDouble.isEmpty())
        return ex;
    QHash<QString, int> vus;
    flux.relire([&](const synchro::PointageLigne &p) {
        if (flux.hashesEnDouble.contains(synchro::empreinteId(p.id)) && ++vus[p.id] == 2)
            ex.doubles.insert(p.id);
    });
    return ex;
}

// The first exchange of a store whose seeds wait, once the groups are merged. A server that
// holds groups but not a waiting seed, never changed here and named by nothing, no longer has
// it (renamed or deleted there, or its plant's seeds were made under other ids): the seed
// goes, as if pulled deleted, with nothing to tell the server. A server without groups takes
// them from the next push. Either way they wait no longer.
void reglerGraines(SqlConnection &c, const synchro::Snapshot &s, const Conserve *k)
{
    if (!attenteGraines(c) || !c.scalar(QStringLiteral("SELECT 1 FROM graines_en_attente")).isValid())
        return;
    const QStringList refusees = s.refuses.value(QStringLiteral("groupes"));
    if (!s.groupes.isEmpty() || !refusees.isEmpty()) {
        QSet<QString> tenues = idsDe(s.groupes, idGroupe);
        tenues.unite(QSet<QString>(refusees.cbegin(), refusees.cend()));
        // In the full replace the table was emptied: what stood before the purge decides.
        for (const QString &id : k ? k->grainesLibres : grainesLibres(c))
            if (!tenues.contains(id))
                c.execute(QStringLiteral("DELETE FROM groupes_fonction WHERE id = ?"), {id});
    } else if (k) {
        // The server had none to give: they stand as they were.
        for (const QVariantMap &g : k->graines) {
            QStringList colonnes;
            QStringList marques;
            QVariantList valeurs;
            for (auto it = g.cbegin(); it != g.cend(); ++it) {
                colonnes << it.key();
                marques << QStringLiteral("?");
                valeurs << valeurSql(it.value());
            }
            c.execute(QStringLiteral("INSERT INTO groupes_fonction (%1) VALUES (%2) ON CONFLICT(id) DO NOTHING")
                          .arg(colonnes.join(QStringLiteral(", ")), marques.join(QStringLiteral(", "))),
                      valeurs);
        }
    }
    c.execute(QStringLiteral("DELETE FROM graines_en_attente"));
}

// Before the full replace empties the tables: the local rows that may have to stand over the
// refill. With the picture of what the push read (`envoi`), every row of a table that will be
// emptied whose stamp differs from the one read, or that the push did not read, was written
// since the push read the tables: it is kept unless the snapshot holds a newer version.
// Clockings not yet synced are kept by their own rule. Then the local copies of the elements
// that may be refused (refused by the reading, or listed twice), in case they are.
void lireGardees(SqlConnection &c, Conserve &k, const synchro::Snapshot &s, const std::optional<synchro::ImageEnvoi> &envoi,
                 const ExamenPointages *examen)
{
    if (envoi) {
        for (auto it = envoi->cbegin(); it != envoi->cend(); ++it) {
            const QString &table = it.key();
            const QString membre = [&] {
                for (const QString &m : membresSnapshot())
                    if (tableDe(m) == table)
                        return m;
                return QString();
            }();
            if (membre.isEmpty() || !s.contient(membre) || table == QLatin1String("pointages"))
                continue;
            const QHash<QString, QString> &envoyes = it.value();
            for (QVariantMap &ligne : c.select(QStringLiteral("SELECT * FROM %1").arg(table))) {
                const QString id = ligne.value(QStringLiteral("id")).toString();
                if (table == QLatin1String("utilisateurs_app") && id == kIdSuperAdmin)
                    continue;
                const auto envoye = envoyes.constFind(id);
                if (envoye != envoyes.cend() && *envoye == texteOuVide(ligne.value(QStringLiteral("updated_at"))))
                    continue;
                k.fenetre[table].insert(id);
                k.gardees[table].insert(id, std::move(ligne));
            }
        }
    }

    const auto garder = [&](const QString &membre, const QSet<QString> &candidats) {
        if (!s.contient(membre) || candidats.isEmpty())
            return;
        const QString &table = tableDe(membre);
        for (const QString &id : candidats) {
            if (k.gardees.value(table).contains(id))
                continue;
            if (std::optional<QVariantMap> ligne = c.selectOne(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id}))
                k.gardees[table].insert(id, std::move(*ligne));
        }
    };
    const auto lus = [&](const QString &membre) {
        const QStringList l = s.refuses.value(membre);
        return QSet<QString>(l.cbegin(), l.cend());
    };
    garder(QStringLiteral("groupes"), lus(QStringLiteral("groupes")) + idsRefuses(s.groupes, {}, idGroupe));
    garder(QStringLiteral("travailleurs"), lus(QStringLiteral("travailleurs")) + idsRefuses(s.travailleurs, {}, idTravailleur));
    if (examen)
        garder(QStringLiteral("pointages"), lus(QStringLiteral("pointages")) + examen->doubles);
    else
        garder(QStringLiteral("pointages"), lus(QStringLiteral("pointages")) + idsRefuses(s.pointages, {}, idPointage));
    garder(QStringLiteral("absences"), lus(QStringLiteral("absences")) + idsRefuses(s.absences, {}, idAbsence));
    for (const auto &[membre, lignes] : {std::pair{QStringLiteral("bovins"), &s.bovins},
                                         std::pair{QStringLiteral("joursFeries"), &s.joursFeries},
                                         std::pair{QStringLiteral("notifications"), &s.notifications},
                                         std::pair{QStringLiteral("notificationsVisa"), &s.notificationsVisa},
                                         std::pair{QStringLiteral("parametres"), &s.parametres}})
        garder(membre, lus(membre) + idsRefuses(*lignes, {}, idLigne));
    garder(QStringLiteral("utilisateurs"), lus(QStringLiteral("utilisateurs")) + idsRefuses(s.utilisateurs, {}, idCompte));
}

// In the full replace, before a member is merged into its emptied table: the kept local rows
// of the rows written since the push, and of the elements refused, go back first, so that the
// merge overwrites them only with a newer version and leaves the refused ones alone.
void restaurer(SqlConnection &c, const Conserve *k, const QString &membre, const QSet<QString> &refuses)
{
    if (!k)
        return;
    const QString &table = tableDe(membre);
    const QHash<QString, QVariantMap> gardees = k->gardees.value(table);
    const QSet<QString> fenetre = k->fenetre.value(table);
    for (auto it = gardees.cbegin(); it != gardees.cend(); ++it) {
        if (!refuses.contains(it.key()) && !fenetre.contains(it.key()))
            continue;
        const QStringList colonnes = it->keys();
        QStringList marques;
        QVariantList valeursLigne;
        for (const QString &colonneLigne : colonnes) {
            marques << QStringLiteral("?");
            valeursLigne << valeurSql(it->value(colonneLigne));
        }
        // The row as it stood, unique keys (a day, a setting's key, a login) included.
        c.execute(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                      .arg(table, colonnes.join(QStringLiteral(", ")), marques.join(QStringLiteral(", "))),
                  valeursLigne);
    }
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
