#pragma once

// What the pieces of the store's synchronisation share: the counters and the merge rule, the
// values the full replace keeps, and the steps each piece gives the merge.

#include "database/magasin_sync.h"
#include "database/sync_lignes.h"

#include "database/sql_connection.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace magasin_sync {

const QString kIdSuperAdmin = QStringLiteral("superadmin-builtin");

const QVariant kZero = QVariant(qlonglong(0));
const QVariant kUn = QVariant(qlonglong(1));

struct Compteurs
{
    int inserted = 0;
    int updated = 0;
    int skipped = 0;
    int refused = 0; // elements left out by the checks; the local copy stays
};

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

// What the rules need of clockings left in the snapshot's file, found before the purge: the
// ids listed more than once (exact).
struct ExamenPointages
{
    QSet<QString> doubles;
};

class PointagesLocaux;

// A seed of a store this build created, still as created and named by nothing here: until
// the first exchange with the server it is left out of the push, and that exchange removes it
// when the server holds groups but not this one (renamed or deleted there, or a plant whose
// seeds were made under other ids).
const QString kGraineLibre = QStringLiteral(
    "g.updated_at = '' AND g.supprime = 0 AND g.id IN (SELECT id FROM graines_en_attente) "
    "AND NOT EXISTS (SELECT 1 FROM travailleur_groupes tg WHERE tg.groupe_id = g.id) "
    "AND NOT EXISTS (SELECT 1 FROM travailleurs t WHERE t.groupe_fonction_id = g.id) "
    "AND NOT EXISTS (SELECT 1 FROM utilisateurs_app u WHERE instr(';' || u.groupes_visibles || ';', ';' || g.id || ';') > 0)");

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

const auto idLigne = [](const synchro::Ligne &l) { return l.id; };
const auto stampLigne = [](const synchro::Ligne &l) { return l.stamp; };

struct ResultatCompte
{
    Decision decision = Decision::ignorer;
    bool conflit = false; // skipped: the login would equal another account's without case
};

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

const auto idGroupe = [](const GroupeFonction &g) { return g.id(); };
const auto idTravailleur = [](const Travailleur &t) { return t.id(); };
const auto idPointage = [](const synchro::PointageLigne &p) { return p.id; };
const auto idAbsence = [](const synchro::AbsenceRecue &a) { return a.ligne.id; };
const auto idCompte = [](const synchro::CompteRecu &c) { return c.id; };

// magasin_sync.cpp: what every piece uses
QVariant valeurSql(const QVariant &valeur);
QString nonNul(const QString &texte);
QString texteOuVide(const QVariant &v);
QHash<QString, QString> stamps(SqlConnection &c, const QString &table);
Decision decider(const QHash<QString, QString> &locaux, const QString &id, const QString &stamp);
void compter(Compteurs &c, Decision d);

// magasin_sync_remplacement.cpp: the seeds waiting for the server, the full replace's bookkeeping
bool attenteGraines(SqlConnection &c);
QSet<QString> grainesLibres(SqlConnection &c);
QHash<QString, QVariantMap> groupesModifies(SqlConnection &c);
Conserve lireConserve(SqlConnection &c);
const QStringList &membresSnapshot();
void purger(SqlConnection &c, const QSet<QString> &membres, bool garderPointages);
ExamenPointages examinerPointages(const synchro::Snapshot &s);
void reglerGraines(SqlConnection &c, const synchro::Snapshot &s, const Conserve *k);
void lireGardees(SqlConnection &c, Conserve &k, const synchro::Snapshot &s, const std::optional<synchro::ImageEnvoi> &envoi,
                 const ExamenPointages *examen);
void restaurer(SqlConnection &c, const Conserve *k, const QString &membre, const QSet<QString> &refuses);

// pointages_locaux.cpp: the clockings left in the snapshot's file
Compteurs fusionnerPointagesEnPlace(SqlConnection &c, const synchro::FluxPointages &flux, bool remplacement,
                                    const QSet<QString> &refuses, PointagesLocaux &locaux,
                                    const std::function<bool()> &echeancePassee);
Compteurs fusionnerPointagesEnFlux(SqlConnection &c, const synchro::FluxPointages &flux, const Conserve *k,
                                   const QSet<QString> &refuses);

// magasin_sync_ecriture.cpp: the row writers
void ecrireJourFerie(SqlConnection &c, const QString &id, const QVariantList &v, const QString &stamp);
void ecrireNotification(SqlConnection &c, const QString &id, const QVariantList &v, const QString &stamp,
                        const QVariant &lu);
void ecrireNotificationVisa(SqlConnection &c, const QString &id, const QVariantList &v, const QString &stamp);
void ecrireAbsence(SqlConnection &c, const synchro::AbsenceRecue &a, const Conserve::AbsenceLocale *defaut);
void ecrireParametre(SqlConnection &c, const QString &id, const QVariant &cle, const QVariant &valeur,
                     const QString &stamp);
Compteurs fusionnerBovins(SqlConnection &c, const QList<synchro::Ligne> &bovins, const QSet<QString> &supprimes,
                          const QSet<QString> &refuses, const QSet<QString> &effaces, const Conserve *k);

// magasin_sync_comptes.cpp: the accounts
ResultatCompte ecrireCompte(SqlConnection &c, const synchro::CompteRecu &compte, const QString &loginSuperAdmin,
                            const QSet<QString> &supprimes);
ComptesEnConflit comptesEnConflit(SqlConnection &c, const QList<synchro::CompteRecu> &comptes,
                                  const QSet<QString> &refuses, const QString &loginSuperAdmin);
bool tableExiste(SqlConnection &c, const QString &table);
void noterComptesEnConflit(SqlConnection &c, const QHash<QString, QString> &comptes);

// magasin_sync_plis.cpp: the folds
void dedupliquerGroupes(SqlConnection &c, const QList<ChangementDeplace> &deplaces);
void dedupliquerJoursFeries(SqlConnection &c);

} // namespace magasin_sync
