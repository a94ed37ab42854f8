// The clockings of a snapshot left in its file, merged against those held here.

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

using namespace requetes;
using namespace magasin_sync;

namespace magasin_sync {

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

} // namespace magasin_sync
