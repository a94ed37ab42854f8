// The folds: duplicate groups and holidays.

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

namespace magasin_sync {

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

} // namespace magasin_sync
