// The full replace's bookkeeping: the seeds waiting for the server, the values kept over the
// refill and the rows that stand over it.

#include "database/magasin_sync_interne.h"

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

using namespace requetes;
using namespace magasin_sync;

namespace {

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

template<typename T, typename Id>
QSet<QString> idsDe(const QList<T> &lignes, Id id)
{
    QSet<QString> r;
    r.reserve(lignes.size());
    for (const T &l : lignes)
        r.insert(id(l));
    return r;
}

} // namespace

namespace magasin_sync {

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

} // namespace magasin_sync
