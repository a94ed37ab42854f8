// Rows written whole (one writer per table, shared by the merge and the full replace).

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

} // namespace

namespace magasin_sync {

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

} // namespace magasin_sync
