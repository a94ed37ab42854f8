// Accounts: one login, folded, to one account.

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

} // namespace

namespace magasin_sync {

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

} // namespace magasin_sync
