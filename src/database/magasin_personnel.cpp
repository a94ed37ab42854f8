/*
 * Keeps the staff side of the store: function groups, workers, the worker-to-group memberships,
 * app accounts, the worker form and the staff import. Each public method takes its stamp and new
 * ids on the calling side, then hands a job to handle().run, or to handle().transaction when
 * several statements must be written together or not at all. Memberships live in
 * travailleur_groupes, while travailleurs.groupe_fonction_id holds the main group, which is the
 * first of the list wherever a whole list is written. The "Sans groupe" group is made or revived
 * on demand when a worker would otherwise be left without any group. Bulk reads take each row's
 * values by position and fall back to fromMap for any row whose stored kinds differ.
 */
#include "database/magasin_personnel.h"
#include "database/textes_lus.h"
#include "database/requetes.h"

#include "models/horodatage.h"
#include "models/identifiant.h"

#include <QHash>
#include <QSet>

#include <string>
#include <string_view>
#include <unordered_map>

using namespace requetes;

namespace {

// Returns the stored "Sans groupe" row as it stands, whatever its supprime flag, or inserts it and
// returns the new one. It writes through the caller's connection, so inside a transaction the
// insert commits or rolls back with the caller's other writes.
GroupeFonction sansGroupe(SqlConnection &c, const QString &maintenant)
{
    const QString id = Magasin::idSansGroupe();
    if (const auto ligne = c.selectOne(QStringLiteral("SELECT * FROM groupes_fonction WHERE id = ?"), {id}))
        return GroupeFonction::fromMap(*ligne);
    const GroupeFonction groupe(id, QStringLiteral("Sans groupe"), QStringLiteral("FF9E9E9E"),
                                {.description = QStringLiteral("Travailleurs sans groupe assigné"),
                                 .updatedAt = maintenant});
    c.execute(insertion(QStringLiteral("groupes_fonction"), GroupeFonction::colonnes(), false),
              valeurs(groupe.toMap(), GroupeFonction::colonnes()));
    return groupe;
}

// Logins are unique without regard to case, every letter folded as the sync folds them
// (COLLATE NOCASE folds ASCII only): SQLite's column only compares them exactly.
void verifierLoginLibre(SqlConnection &c, const QString &login, const QString &id)
{
    // The account's own id is excluded, so an update that keeps its login passes. Any other row
    // whose folded login matches makes it throw, which ends the enclosing transaction before
    // anything is written.
    const QVariant autre = c.scalar(
        QStringLiteral("SELECT id FROM utilisateurs_app WHERE tavelin_pliage(login) = ? AND id <> ? LIMIT 1"),
        {UtilisateurApp::loginPlie(login), id});
    if (autre.isValid())
        throw DatabaseException(QStringLiteral("Ce login est déjà utilisé par un autre compte."));
}

// The job that writes `ligne` over its row by id; `touch` stamps it now.
auto ecrireLigne(QString table, QStringList colonnes, QVariantMap ligne, bool touch)
{
    // `ligne` is this function's own copy, so the stamp is not added to the caller's map. The time
    // is taken when the job is built, not when it runs.
    if (touch)
        ligne.insert(QStringLiteral("updated_at"), maintenantUtcIso());
    // Everything is captured by value, so the job can run later on the store's connection after
    // the caller's locals are gone.
    return [=](SqlConnection &c) {
        const auto [sql, arguments] = miseAJour(table, colonnes, ligne, touch);
        c.execute(sql, arguments);
    };
}

// The worker's memberships become `distincts` (no id twice); the first is its main group.
void remplacerGroupes(SqlConnection &c, const QString &travailleurId, const QStringList &distincts)
{
    // Delete first, then insert, so the worker's memberships end up exactly equal to `distincts`.
    // The caller runs this inside a transaction, so no reader sees the worker half rewritten.
    c.execute(QStringLiteral("DELETE FROM travailleur_groupes WHERE travailleur_id = ?"), {travailleurId});
    for (const QString &groupeId : distincts)
        c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, ?)"),
                  {travailleurId, groupeId});
    // An empty list removes every membership but leaves groupe_fonction_id as it was stored.
    if (!distincts.isEmpty())
        c.execute(QStringLiteral("UPDATE travailleurs SET groupe_fonction_id = ? WHERE id = ?"),
                  {distincts.first(), travailleurId});
}

} // namespace

// ---- Function groups ----

QCoro::Task<QList<GroupeFonction>> MagasinPersonnel::getGroupes()
{
    // Runs the requetes query for live groups and builds each GroupeFonction through its fromMap
    // path.
    co_return co_await handle().run([=](SqlConnection &c) {
        return enregistrements<GroupeFonction>(
            c.select(groupesVivants()));
    });
}

QCoro::Task<> MagasinPersonnel::insertGroupe(GroupeFonction groupe)
{
    // MAX and INSERT share one transaction, so no other write can take the same order between
    // them. Example: a highest order of 4 gives the new group 5; an empty table gives NULL and so
    // 0. The group's own ordre is replaced.
    co_return co_await handle().transaction([=](SqlConnection &c) {
        const QVariant maximum = c.scalar(QStringLiteral("SELECT MAX(ordre) FROM groupes_fonction"));
        const int ordre = maximum.isValid() && !maximum.isNull() ? maximum.toInt() + 1 : 0;
        const GroupeFonction copie = groupe.copyWith({.ordre = ordre});
        c.execute(insertion(QStringLiteral("groupes_fonction"), GroupeFonction::colonnes(), true),
                  valeurs(copie.toMap(), GroupeFonction::colonnes()));
    });
}

QCoro::Task<> MagasinPersonnel::updateGroupe(GroupeFonction groupe, bool touch)
{
    // Writes every column of GroupeFonction::colonnes() over the row with the same id.
    co_return co_await handle().run(
        ecrireLigne(QStringLiteral("groupes_fonction"), GroupeFonction::colonnes(), groupe.toMap(), touch));
}

QCoro::Task<> MagasinPersonnel::updateGroupesOrdre(QList<GroupeFonction> groupes)
{
    // Only the ids are kept for the job; each group's position in the list becomes its ordre.
    QStringList ids;
    for (const GroupeFonction &groupe : groupes)
        ids << groupe.id();
    co_return co_await handle().transaction([=](SqlConnection &c) {
        // Example: [a, b, c] gives a 0, b 1, c 2. Groups missing from the list keep their stored
        // ordre.
        for (qsizetype i = 0; i < ids.size(); ++i)
            c.execute(QStringLiteral("UPDATE groupes_fonction SET ordre = ? WHERE id = ?"), {qlonglong(i), ids.at(i)});
    });
}

QCoro::Task<> MagasinPersonnel::deleteGroupe(QString groupeId)
{
    const QString maintenant = maintenantUtcIso();
    // The group is only flagged as deleted. Its memberships are removed afterwards, so workers who
    // would be left with no group are first moved to "Sans groupe".
    co_return co_await handle().transaction([=](SqlConnection &c) {
        // Its sole members would be moved into the group being emptied and end with none.
        if (groupeId == idSansGroupe())
            throw DatabaseException(QStringLiteral("Le groupe « Sans groupe » ne peut pas être supprimé."));
        // deleteGroupe writes its stamp through stamp_local, as every other update in this file
        // does.
        c.execute(QStringLiteral("UPDATE groupes_fonction SET supprime = 1, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {maintenant, groupeId});
        // The sole members must be found before the final DELETE: once this group's rows are gone,
        // these workers would have no membership left to count and would not be found.
        const QList<QVariantMap> seuls = c.select(
            QStringLiteral("SELECT tg.travailleur_id FROM travailleur_groupes tg WHERE tg.groupe_id = ? "
                           "AND (SELECT COUNT(*) FROM travailleur_groupes autre "
                           "WHERE autre.travailleur_id = tg.travailleur_id) = 1 "
                           "ORDER BY tg.travailleur_id"),
            {groupeId});
        // "Sans groupe" is made or looked up only when someone has to move, so deleting a group
        // with no sole member creates nothing.
        if (!seuls.isEmpty()) {
            const QString repli = sansGroupe(c, maintenant).id();
            for (const QVariantMap &ligne : seuls) {
                const QVariant travailleurId = ligne.value(QStringLiteral("travailleur_id"));
                c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) "
                                         "VALUES (?, ?) ON CONFLICT(travailleur_id, groupe_id) DO NOTHING"),
                          {travailleurId, repli});
                // The moved worker's main group also becomes "Sans groupe", since his only other
                // group is going away.
                c.execute(QStringLiteral("UPDATE travailleurs SET groupe_fonction_id = ? WHERE id = ?"),
                          {repli, travailleurId});
            }
        }
        // Runs last and removes every membership of the deleted group, including those of workers
        // who keep another group.
        c.execute(QStringLiteral("DELETE FROM travailleur_groupes WHERE groupe_id = ?"), {groupeId});
    });
}

QCoro::Task<QHash<QString, int>> MagasinPersonnel::getNombreTravailleursParGroupe()
{
    co_return co_await handle().run([=](SqlConnection &c) {
        // Only workers with supprime = 0 and en_ordre = 1 are counted. A group with no such worker
        // gets no entry, so a caller reading with value() gets 0 for it.
        QHash<QString, int> nombres;
        c.selectEach(QStringLiteral("SELECT tg.groupe_id, COUNT(*) FROM travailleur_groupes tg "
                                    "JOIN travailleurs t ON t.id = tg.travailleur_id "
                                    "WHERE t.supprime = 0 AND t.en_ordre = 1 GROUP BY tg.groupe_id"),
                     {}, [&](const QSqlQuery &q) { nombres.insert(q.value(0).toString(), q.value(1).toInt()); });
        return nombres;
    });
}

// ---- Workers ----

namespace {

// With includeArchived, every worker not deleted is returned, archived and not-in-order ones
// included; otherwise only live, unarchived, in-order workers are returned. `colonnes` fixes the
// selected columns and their order, and the position readers below depend on that order.
QString selectionTravailleurs(bool includeArchived, const QStringList &colonnes = Travailleur::colonnes())
{
    const QString selection = QStringLiteral("SELECT ") + colonnes.join(QStringLiteral(", "))
                              + QStringLiteral(" FROM travailleurs ");
    return includeArchived
        ? selection + QStringLiteral("WHERE supprime = 0 ORDER BY nom, prenom")
        : selection + QStringLiteral("WHERE supprime = 0 AND archive = 0 AND en_ordre = 1 ORDER BY nom, prenom");
}

// Workers read by position, in the order of Travailleur::colonnes(), straight from SQLite. A
// row whose values are each of the kind its column takes is built from the values themselves,
// as fromMap reads them; any other row goes through fromMap, which reports it as every other
// read does.
QList<Travailleur> travailleursDirects(SqlConnection &c, const QString &sql)
{
    // The positions below follow Travailleur::colonnes(): 0 to 3 must be text, 5 holds the weekly
    // hours, 6 and 7 the company and status, 8 to 18 the documents, 19 to 21 the flags and 22 the
    // stamp.
    const QStringList &noms = Travailleur::colonnes();
    QList<Travailleur> travailleurs;
    // Up to a few hundred distinct values per column (group, company, status, stamp).
    TextesPartages groupes(512), societes(512), statuts(512), stamps(512);
    c.selectEachDirect(sql, {}, [&](const DirectRow &r) {
        const auto entierOuNull = [&](int i) { return r.isNull(i) || r.isInteger(i); };
        const auto texteOuNull = [&](int i) { return r.isNull(i) || r.isText(i); };
        // Any one column holding an unexpected kind of value sends the whole row to the fallback
        // path.
        bool conforme = r.isText(0) && r.isText(1) && r.isText(2) && r.isText(3);
        for (int i : {4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 22})
            conforme = conforme && texteOuNull(i);
        for (int i : {16, 19, 20, 21})
            conforme = conforme && entierOuNull(i);
        std::optional<double> heures;
        // An integer 38 is read as 38.0 and a real 37.5 as 37.5. NULL leaves `heures` empty, to be
        // replaced by 38.0 below. Any other kind of value, text for example, makes the row
        // nonconforming.
        if (r.isInteger(5)) {
            heures = double(r.integer(5));
        } else if (r.isReal(5)) {
            heures = r.real(5);
        } else if (!r.isNull(5)) {
            conforme = false;
        }
        // The fallback rebuilds a map keyed by column name, so fromMap reads and reports the row
        // exactly as it does for the other reads.
        if (!conforme) {
            QVariantMap ligne;
            for (int i = 0; i < noms.size(); ++i)
                ligne.insert(noms.at(i), r.value(i));
            travailleurs.append(Travailleur::fromMap(ligne));
            return;
        }
        const auto texte = [&](int i, TextesPartages *partages) -> std::optional<QString> {
            if (r.isNull(i))
                return std::nullopt;
            // Columns with few distinct values share their strings through the tables above. Dates
            // and document numbers, which are mostly distinct, are decoded fresh for each row.
            return partages ? partages->lire(r.text(i)) : QString::fromUtf8(r.text(i));
        };
        // Only 1 counts as set; NULL, 0 or 2 all give false.
        const auto drapeau = [&](int i) { return !r.isNull(i) && r.integer(i) == 1; };
        Travailleur::DocumentsAdministratifs documents;
        documents.dateValiditeCarteIdentite = texte(8, nullptr);
        documents.dateDebutDemandeA1 = texte(9, nullptr);
        documents.dateFinDemandeA1 = texte(10, nullptr);
        documents.dateDebutDocumentA1 = texte(11, nullptr);
        documents.dateFinDocumentA1 = texte(12, nullptr);
        documents.numeroLimosa = texte(13, nullptr);
        documents.dateDebutLimosa = texte(14, nullptr);
        documents.dateFinLimosa = texte(15, nullptr);
        // Three states: NULL not stated, 1 yes, any other integer no.
        if (!r.isNull(16))
            documents.contratSigne = r.integer(16) == 1;
        documents.dateDebutContrat = texte(17, nullptr);
        documents.dateFinContrat = texte(18, nullptr);
        Travailleur::Options options;
        options.photoUrl = texte(4, nullptr);
        // A NULL hours column gives 38.0.
        options.heuresHebdo = heures.value_or(38.0);
        options.documents = std::move(documents);
        options.supprime = drapeau(19);
        options.archive = drapeau(20);
        // In order unless explicitly 0.
        options.enOrdre = r.isNull(21) || r.integer(21) != 0;
        options.updatedAt = texte(22, &stamps);
        // Dereferencing texte(3) cannot find a null here, since column 3 was checked to be text
        // above.
        travailleurs.append(Travailleur(QString::fromUtf8(r.text(0)), QString::fromUtf8(r.text(1)),
                                        QString::fromUtf8(r.text(2)), *texte(3, &groupes), texte(6, &societes),
                                        texte(7, &statuts), std::move(options)));
    });
    return travailleurs;
}

// Worker ids as read, one after the other in one buffer: memberships find their worker's
// position over these bytes, without a string made for each id.
struct OctetsIds
{
    // `fins[i]` is the end offset of id i. Example: adding "ab" then "cde" gives octets "abcde"
    // and fins [2, 5], so at(1) is the 3 bytes from offset 2, "cde".
    std::string octets;
    QList<size_t> fins;

    void ajouter(std::string_view id)
    {
        // The bytes are copied in at once, so the id passed in may be a view over a temporary
        // buffer.
        octets.append(id);
        fins.append(octets.size());
    }
    std::string_view at(qsizetype i) const
    {
        const size_t debut = i > 0 ? fins.at(i - 1) : 0;
        // Each view is made on demand from the current buffer. Views taken earlier stay valid only
        // as long as nothing else is appended.
        return std::string_view(octets).substr(debut, fins.at(i) - debut);
    }
};

std::string_view vue(QByteArrayView octets)
{
    // No bytes are copied: the view is valid only while `octets` lives.
    return std::string_view(octets.data(), size_t(octets.size()));
}

// The same for the summaries, in the order of ResumeTravailleur::colonnes(); `ids`, when
// given, receives each row's id bytes.
QList<ResumeTravailleur> resumesDirects(SqlConnection &c, const QString &sql, OctetsIds *ids = nullptr)
{
    // Positions follow ResumeTravailleur::colonnes(): 0 to 2 are text, 3 holds the hours (integer,
    // real or NULL), 4 and 5 the company and status, and 6 a flag where only 1 counts as set.
    const QStringList &noms = ResumeTravailleur::colonnes();
    QList<ResumeTravailleur> resumes;
    TextesPartages societes(512), statuts(512);
    c.selectEachDirect(sql, {}, [&](const DirectRow &r) {
        const auto texteOuNull = [&](int i) { return r.isNull(i) || r.isText(i); };
        const bool conforme = r.isText(0) && r.isText(1) && r.isText(2)
                              && (r.isNull(3) || r.isInteger(3) || r.isReal(3))
                              && texteOuNull(4) && texteOuNull(5) && (r.isNull(6) || r.isInteger(6));
        if (!conforme) {
            QVariantMap ligne;
            for (int i = 0; i < noms.size(); ++i)
                ligne.insert(noms.at(i), r.value(i));
            resumes.append(ResumeTravailleur::fromMap(ligne));
            if (ids)
                ids->ajouter(vue(resumes.last().id().toUtf8()));
            return;
        }
        const auto texte = [&](int i, TextesPartages &partages) -> std::optional<QString> {
            if (r.isNull(i))
                return std::nullopt;
            return partages.lire(r.text(i));
        };
        // A NULL hours column gives 38.0 and an integer is widened, so 40 becomes 40.0.
        const double heures = r.isNull(3) ? 38.0 : r.isInteger(3) ? double(r.integer(3)) : r.real(3);
        const QByteArrayView id = r.text(0);
        if (ids)
            ids->ajouter(vue(id));
        resumes.append(ResumeTravailleur(QString::fromUtf8(id), QString::fromUtf8(r.text(1)),
                                         QString::fromUtf8(r.text(2)), heures, texte(4, societes),
                                         texte(5, statuts), !r.isNull(6) && r.integer(6) == 1));
    });
    return resumes;
}

} // namespace


QCoro::Task<QList<Travailleur>> MagasinPersonnel::getAllTravailleurs(bool includeArchived)
{
    // Reads through the position reader, with the filter that selectionTravailleurs applies for
    // includeArchived.
    co_return co_await handle().run(
        [=](SqlConnection &c) { return travailleursDirects(c, selectionTravailleurs(includeArchived)); });
}

QCoro::Task<QList<Travailleur>> MagasinPersonnel::getTravailleursByGroupe(QString groupeId)
{
    co_return co_await handle().run([=](SqlConnection &c) {
        // This read goes through fromMap for every row. Only live, unarchived, in-order members of
        // the group are listed, sorted by name and first name.
        return enregistrements<Travailleur>(
            c.select(QStringLiteral("SELECT t.* FROM travailleurs t "
                                    "JOIN travailleur_groupes tg ON tg.travailleur_id = t.id "
                                    "WHERE tg.groupe_id = ? AND t.supprime = 0 AND t.archive = 0 "
                                    "AND t.en_ordre = 1 ORDER BY t.nom, t.prenom"),
                     {groupeId}));
    });
}

QCoro::Task<QList<Travailleur>> MagasinPersonnel::getTravaileursNonEnOrdre()
{
    co_return co_await handle().run([=](SqlConnection &c) {
        // Archived workers are included as long as they are not deleted and have en_ordre = 0.
        return enregistrements<Travailleur>(c.select(
            QStringLiteral("SELECT * FROM travailleurs WHERE supprime = 0 AND en_ordre = 0 ORDER BY nom, prenom")));
    });
}

QCoro::Task<std::optional<Travailleur>> MagasinPersonnel::getTravailleur(QString travailleurId)
{
    co_return co_await handle().run([=](SqlConnection &c) -> std::optional<Travailleur> {
        // The row is returned whatever its supprime and archive flags.
        const auto ligne = c.selectOne(QStringLiteral("SELECT * FROM travailleurs WHERE id = ?"), {travailleurId});
        if (!ligne)
            return std::nullopt;
        return Travailleur::fromMap(*ligne);
    });
}

QCoro::Task<> MagasinPersonnel::insertTravailleur(Travailleur travailleur, std::optional<QStringList> groupeIds)
{
    const QVariantMap ligne = travailleur.toMap();
    const QString travailleurId = travailleur.id();
    // Without a list, the worker's own main group is his only membership. An explicit empty list
    // leaves him with none.
    const QStringList groupes = groupeIds ? *groupeIds : QStringList{travailleur.groupeFonctionId()};
    co_return co_await handle().transaction([=](SqlConnection &c) {
        // The worker row and his memberships are written in one transaction, so a failing
        // membership insert also undoes the worker insert.
        c.execute(insertion(QStringLiteral("travailleurs"), Travailleur::colonnes(), true),
                  valeurs(ligne, Travailleur::colonnes()));
        for (const QString &groupeId : groupes) {
            // Empty ids are skipped, and a repeated id is absorbed by ON CONFLICT. The row's
            // groupe_fonction_id stays as travailleur.toMap() gave it and is not set from this
            // list.
            if (groupeId.isEmpty())
                continue;
            c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) "
                                     "VALUES (?, ?) ON CONFLICT(travailleur_id, groupe_id) DO NOTHING"),
                      {travailleurId, groupeId});
        }
    });
}

QCoro::Task<> MagasinPersonnel::updateTravailleur(Travailleur travailleur, bool touch)
{
    // Writes every column of Travailleur::colonnes() over the row with the same id.
    co_return co_await handle().run(
        ecrireLigne(QStringLiteral("travailleurs"), Travailleur::colonnes(), travailleur.toMap(), touch));
}

QCoro::Task<> MagasinPersonnel::setEnOrdre(QString travailleurId, bool enOrdre)
{
    const QString maintenant = maintenantUtcIso();
    co_return co_await handle().run([=](SqlConnection &c) {
        // The flag is written as 1 or 0, and the stamp goes through stamp_local like every other
        // update here.
        c.execute(QStringLiteral("UPDATE travailleurs SET en_ordre = ?, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {qlonglong(enOrdre ? 1 : 0), maintenant, travailleurId});
    });
}

QCoro::Task<> MagasinPersonnel::archiverTravailleur(QString travailleurId)
{
    const QString maintenant = maintenantUtcIso();
    co_return co_await handle().run([=](SqlConnection &c) {
        // Archiving leaves the worker's memberships and pointages as they are;
        // restaurerTravailleur reverses only the flag.
        c.execute(QStringLiteral("UPDATE travailleurs SET archive = 1, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {maintenant, travailleurId});
    });
}

QCoro::Task<> MagasinPersonnel::restaurerTravailleur(QString travailleurId)
{
    const QString maintenant = maintenantUtcIso();
    co_return co_await handle().run([=](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE travailleurs SET archive = 0, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {maintenant, travailleurId});
    });
}

QCoro::Task<> MagasinPersonnel::deleteTravailleur(QString travailleurId)
{
    const QString maintenant = maintenantUtcIso();
    // The worker and all his pointages are flagged as deleted rather than removed, while his
    // memberships are removed for good. All three statements commit together or not at all.
    co_return co_await handle().transaction([=](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE travailleurs SET supprime = 1, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {maintenant, travailleurId});
        // Unsynced, so that the next push carries the deletion.
        c.execute(QStringLiteral("UPDATE pointages SET supprime = 1, synced = 0, updated_at = stamp_local(updated_at, ?) "
                                 "WHERE travailleur_id = ?"),
                  {maintenant, travailleurId});
        c.execute(QStringLiteral("DELETE FROM travailleur_groupes WHERE travailleur_id = ?"), {travailleurId});
    });
}

// ---- Memberships ----

QCoro::Task<QStringList> MagasinPersonnel::getGroupeIdsTravailleur(QString travailleurId)
{
    co_return co_await handle().run([=](SqlConnection &c) {
        QStringList ids;
        // The list is sorted by group id, so its first entry is not necessarily the worker's main
        // group.
        for (const QVariantMap &ligne :
             c.select(QStringLiteral("SELECT groupe_id FROM travailleur_groupes WHERE travailleur_id = ? "
                                     "ORDER BY groupe_id"),
                      {travailleurId}))
            ids << ligne.value(QStringLiteral("groupe_id")).toString();
        return ids;
    });
}

QCoro::Task<> MagasinPersonnel::setGroupesTravailleur(QString travailleurId, QStringList groupeIds)
{
    // Duplicates are dropped and the first occurrence is kept. Example: [b, a, b] becomes [b, a],
    // and b becomes the main group.
    QStringList distincts;
    QSet<QString> vus;
    for (const QString &id : groupeIds) {
        if (!vus.contains(id)) {
            vus.insert(id);
            distincts << id;
        }
    }
    co_return co_await handle().transaction([=](SqlConnection &c) {
        remplacerGroupes(c, travailleurId, distincts);
    });
}

namespace {

// Every membership in one statement, a worker's rows together and his group ids ascending:
// `listeDe(id bytes)` gives the list his group ids go to, or nullptr to pass him over. The few
// group ids are one string each however many workers they hold.
template<typename ListeDe>
void lireAppartenances(SqlConnection &c, ListeDe listeDe)
{
    // Relies on ORDER BY travailleur_id: a worker's rows come one after another, so listeDe is
    // called once per worker.
    TextesPartages groupes;
    // `courant` keeps its own copy of the id, so the next row is compared without depending on the
    // previous row's bytes.
    std::string courant;
    // Needed because `courant` starts empty, and an empty stored id would otherwise look like the
    // worker already in progress.
    bool premier = true;
    QStringList *liste = nullptr;
    c.selectEachDirect(QStringLiteral("SELECT travailleur_id, groupe_id FROM travailleur_groupes "
                                      "ORDER BY travailleur_id, groupe_id"),
                       {}, [&](const DirectRow &r) {
                           // An id stored as a number stands for its text.
                           const QByteArray autre = r.isText(0) ? QByteArray() : r.value(0).toString().toUtf8();
                           const std::string_view id = r.isText(0) ? vue(r.text(0)) : vue(autre);
                           if (premier || id != courant) {
                               premier = false;
                               courant.assign(id);
                               liste = listeDe(id);
                           }
                           // When listeDe returned nullptr, all of that worker's rows are passed
                           // over.
                           if (liste)
                               liste->append(r.isText(1) ? groupes.lire(r.text(1)) : r.value(1).toString());
                       });
}

// Worker id -> his group ids.
QHash<QString, QStringList> groupeIdsDirects(SqlConnection &c)
{
    QHash<QString, QStringList> groupes;
    lireAppartenances(c, [&](std::string_view id) {
        // operator[] creates the worker's entry. The pointer is used only until the next worker's
        // entry is made, and that insertion is the only one here that can move it.
        return &groupes[QString::fromUtf8(id.data(), qsizetype(id.size()))];
    });
    return groupes;
}

// The group ids of each position of `ids` (empty for a worker without any); memberships of
// workers not among them are passed over.
QList<QStringList> groupeIdsParPositionDirects(SqlConnection &c, const OctetsIds &ids)
{
    const qsizetype n = ids.fins.size();
    // Maps each id's bytes to its position. The views point into ids.octets, which is not changed
    // while this map is in use.
    std::unordered_map<std::string_view, qsizetype, HachageOctets, std::equal_to<>> positions;
    positions.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        positions.emplace(ids.at(i), i);
    // The list is sized once, so the pointers handed out below stay valid.
    QList<QStringList> parPosition(n);
    lireAppartenances(c, [&](std::string_view id) -> QStringList * {
        const auto it = positions.find(id);
        return it != positions.end() ? &parPosition[it->second] : nullptr;
    });
    return parPosition;
}

} // namespace

QCoro::Task<QHash<QString, QStringList>> MagasinPersonnel::getGroupeIdsParTravailleur()
{
    // Returns only workers that have at least one membership; a worker without any gets no key.
    co_return co_await handle().run([=](SqlConnection &c) { return groupeIdsDirects(c); });
}

QCoro::Task<MagasinPersonnel::LectureGestionTravailleurs> MagasinPersonnel::lireGestionTravailleurs(bool includeArchived)
{
    // One job: the three reads see the same store (no write of ours runs between them) and
    // the screen waits for one answer instead of three.
    co_return co_await handle().run([=](SqlConnection &c) {
        LectureGestionTravailleurs lecture;
        lecture.groupes = enregistrements<GroupeFonction>(
            c.select(groupesVivants()));
        // Filled while the summaries are read, so groupeIdsParPosition[i] belongs to
        // travailleurs[i].
        OctetsIds ids;
        lecture.travailleurs =
            resumesDirects(c, selectionTravailleurs(includeArchived, ResumeTravailleur::colonnes()), &ids);
        lecture.groupeIdsParPosition = groupeIdsParPositionDirects(c, ids);
        return lecture;
    });
}

// ---- Accounts ----

QCoro::Task<QList<UtilisateurApp>> MagasinPersonnel::getAllUtilisateurs()
{
    co_return co_await handle().run([=](SqlConnection &c) {
        // Every account, sorted by login.
        return enregistrements<UtilisateurApp>(
            c.select(QStringLiteral("SELECT * FROM utilisateurs_app ORDER BY login")));
    });
}

QCoro::Task<std::optional<UtilisateurApp>> MagasinPersonnel::getUtilisateurParLogin(QString login)
{
    co_return co_await handle().run([=](SqlConnection &c) -> std::optional<UtilisateurApp> {
        // An exact match first (a file from before the case rule may hold two such logins).
        const auto ligne = c.selectOne(QStringLiteral("SELECT * FROM utilisateurs_app WHERE tavelin_pliage(login) = ? "
                                                      "ORDER BY (login = ?) DESC, id LIMIT 1"),
                                       {UtilisateurApp::loginPlie(login), login});
        if (!ligne)
            return std::nullopt;
        return UtilisateurApp::fromMap(*ligne);
    });
}

QCoro::Task<std::optional<UtilisateurApp>> MagasinPersonnel::getComptePersonnelParTravailleur(QString travailleurId)
{
    co_return co_await handle().run([=](SqlConnection &c) -> std::optional<UtilisateurApp> {
        // Only rows flagged as personal accounts are considered; with several, the lowest rowid is
        // returned.
        const auto ligne = c.selectOne(QStringLiteral("SELECT * FROM utilisateurs_app WHERE travailleur_id = ? "
                                                      "AND est_compte_personnel = 1 ORDER BY rowid LIMIT 1"),
                                       {travailleurId});
        if (!ligne)
            return std::nullopt;
        return UtilisateurApp::fromMap(*ligne);
    });
}

QCoro::Task<> MagasinPersonnel::insertUtilisateur(UtilisateurApp utilisateur)
{
    // Runs the full insert with no callback and ignores its result.
    co_await insertUtilisateur(std::move(utilisateur), std::function<void()>());
}

QCoro::Task<bool> MagasinPersonnel::insertUtilisateur(UtilisateurApp utilisateur, std::function<void()> siAjoute)
{
    QVariantMap ligne = utilisateur.toMap();
    // A stamp already carried by the account is kept; only an empty one is replaced by now.
    if (utilisateur.updatedAt().isEmpty())
        ligne.insert(QStringLiteral("updated_at"), maintenantUtcIso());
    const QString id = utilisateur.id();
    const QString login = utilisateur.login();
    co_return co_await handle().transaction([=](SqlConnection &c) {
        // The login check and the insert share one transaction, so another write cannot take the
        // login between the two.
        verifierLoginLibre(c, login, id);
        const bool ajoute = c.execute(insertion(QStringLiteral("utilisateurs_app"), UtilisateurApp::colonnes(), true),
                                      valeurs(ligne, UtilisateurApp::colonnes()))
            > 0;
        // The callback runs inside the job and only when the statement reported a row written.
        // When it reports none, the result is false and nothing is called.
        if (ajoute && siAjoute)
            siAjoute();
        return ajoute;
    });
}

QCoro::Task<> MagasinPersonnel::updateUtilisateur(UtilisateurApp utilisateur)
{
    QVariantMap ligne = utilisateur.toMap();
    // Unlike the insert, an update is always stamped now.
    ligne.insert(QStringLiteral("updated_at"), maintenantUtcIso());
    const QString id = utilisateur.id();
    const QString login = utilisateur.login();
    co_return co_await handle().transaction([=](SqlConnection &c) {
        verifierLoginLibre(c, login, id);
        const auto [sql, arguments] = miseAJour(QStringLiteral("utilisateurs_app"), UtilisateurApp::colonnes(), ligne, true);
        c.execute(sql, arguments);
    });
}

QCoro::Task<> MagasinPersonnel::deleteUtilisateur(QString utilisateurId)
{
    // Remembered so that the next pull cannot bring the account back to sign in.
    co_return co_await handle().transaction([=](SqlConnection &c) {
        // The delete and its record are written in one transaction, so neither is kept without the
        // other.
        c.execute(QStringLiteral("DELETE FROM utilisateurs_app WHERE id = ?"), {utilisateurId});
        noterSuppression(c, QStringLiteral("utilisateurs_app"), utilisateurId);
    });
}

// ---- Worker form ----

QCoro::Task<bool> MagasinPersonnel::enregistrerFicheTravailleur(Travailleur fiche, QStringList groupeIds)
{
    // Empty ids are dropped as well as duplicates; the first id kept becomes the main group.
    QStringList distincts;
    QSet<QString> vus;
    for (const QString &id : groupeIds) {
        if (!id.isEmpty() && !vus.contains(id)) {
            vus.insert(id);
            distincts << id;
        }
    }
    const QVariantMap ligne = fiche.toMap();
    const QString travailleurId = fiche.id();
    const QString maintenant = maintenantUtcIso();
    co_return co_await handle().transaction([=](SqlConnection &c) {
        const QVariant supprime =
            c.scalar(QStringLiteral("SELECT supprime FROM travailleurs WHERE id = ?"), {travailleurId});
        // A missing row, a NULL flag or any nonzero flag returns false before anything is written.
        if (!supprime.isValid() || supprime.isNull() || supprime.toLongLong() != 0)
            return false;
        // Only the form's fields are written. Photo, flags and group column are left as stored;
        // the main group is set by remplacerGroupes below.
        static const QStringList colonnes{
            QStringLiteral("nom"), QStringLiteral("prenom"), QStringLiteral("heures_hebdo"),
            QStringLiteral("societe"), QStringLiteral("statut_particulier"),
            QStringLiteral("date_validite_carte_identite"), QStringLiteral("date_debut_demande_a1"),
            QStringLiteral("date_fin_demande_a1"), QStringLiteral("date_debut_document_a1"),
            QStringLiteral("date_fin_document_a1"), QStringLiteral("numero_limosa"),
            QStringLiteral("date_debut_limosa"), QStringLiteral("date_fin_limosa"),
            QStringLiteral("contrat_signe"), QStringLiteral("date_debut_contrat"),
            QStringLiteral("date_fin_contrat")};
        QStringList affectations;
        QVariantList arguments;
        for (const QString &colonne : colonnes) {
            affectations << colonne + QStringLiteral(" = ?");
            arguments << ligne.value(colonne);
        }
        affectations << QStringLiteral("updated_at = stamp_local(updated_at, ?)");
        // The values go in the order of the placeholders: each form column, then the stamp for
        // stamp_local, then the id for WHERE.
        arguments << maintenant << travailleurId;
        c.execute(QStringLiteral("UPDATE travailleurs SET %1 WHERE id = ?").arg(affectations.join(QStringLiteral(", "))),
                  arguments);
        // Runs in the same transaction as the row update. An empty list removes every membership
        // and keeps the stored main group.
        remplacerGroupes(c, travailleurId, distincts);
        return true;
    });
}

// ---- Staff import ----

namespace {

// SQLite's NOCASE folds ASCII letters only: the taken-login test folds the same way.
QString minusculesAscii(const QString &texte)
{
    // Example: "MARC" becomes "marc", while "É" is left as it is, so "Élodie" and "élodie" stay
    // different keys.
    QString resultat = texte;
    for (QChar &c : resultat) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return resultat;
}

// The groups known while the import runs: the live ones, then those it creates.
class IndexGroupes
{
public:
    // Holds a reference to the job's connection, so it must not outlive that job. Every group it
    // creates is written through the import's transaction.
    IndexGroupes(SqlConnection &c, QString maintenant) : m_c(c), m_maintenant(std::move(maintenant))
    {
        const QList<GroupeFonction> vivants = enregistrements<GroupeFonction>(
            c.select(groupesVivants()));
        // Two live names equal without case: the later in display order is the one found.
        for (const GroupeFonction &g : vivants)
            m_parNom.insert(g.nom().toLower(), g.id());
        // Keeps only the group each lowered name resolves to, in the order the live-groups query
        // returned them; this list is what "partout" expands to.
        for (const GroupeFonction &g : vivants) {
            if (m_parNom.value(g.nom().toLower()) == g.id())
                m_ordre << g.id();
        }
        // The MAX is taken over every row, deleted ones included, so groups created here sort
        // after all stored ones.
        const QVariant maximum = c.scalar(QStringLiteral("SELECT MAX(ordre) FROM groupes_fonction"));
        m_prochainOrdre = maximum.isValid() && !maximum.isNull() ? maximum.toInt() + 1 : 0;
    }

    // The ids of a row's names, each group once, at its first place.
    QStringList resoudre(const QStringList &noms)
    {
        // A single "partout", in any case, gives every known group, including any created earlier
        // in this import, and the row's other names are ignored.
        for (const QString &nom : noms) {
            if (nom.compare(QLatin1String("partout"), Qt::CaseInsensitive) == 0)
                return m_ordre;
        }
        QStringList ids;
        for (const QString &nom : noms) {
            const QString cle = nom.toLower();
            // Names are matched without case; an unknown name creates its group at once. An empty
            // `noms` gives an empty list.
            QString id = m_parNom.value(cle);
            if (id.isEmpty())
                id = creer(nom);
            // Two names that resolve to the same group add it once, at the place of the first.
            if (!ids.contains(id))
                ids << id;
        }
        return ids;
    }

    QString sansGroupe()
    {
        // Cached after the first call, so the lookup and any write happen at most once per import.
        if (!m_sansGroupe.isEmpty())
            return m_sansGroupe;
        const QString id = Magasin::idSansGroupe();
        const QVariant supprime = m_c.scalar(QStringLiteral("SELECT supprime FROM groupes_fonction WHERE id = ?"), {id});
        // An invalid result means no row at all; a stored row flagged as deleted is revived
        // instead of being inserted again.
        if (!supprime.isValid()) {
            // Order 0, as every other road that creates it gives it.
            const GroupeFonction groupe(id, QStringLiteral("Sans groupe"), QStringLiteral("FF9E9E9E"),
                                        {.description = QStringLiteral("Travailleurs sans groupe assigné"),
                                         .updatedAt = m_maintenant});
            m_c.execute(insertion(QStringLiteral("groupes_fonction"), GroupeFonction::colonnes(), false),
                        valeurs(groupe.toMap(), GroupeFonction::colonnes()));
        } else if (supprime.toInt() != 0) {
            m_c.execute(QStringLiteral("UPDATE groupes_fonction SET supprime = 0, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                        {m_maintenant, id});
        }
        m_sansGroupe = id;
        return id;
    }

    const QStringList &crees() const { return m_crees; }

private:
    QString creer(const QString &nom)
    {
        const QStringList &palette = MagasinPersonnel::paletteImport();
        // The colour is chosen by the number of known names modulo the palette's size. Example:
        // with 10 names known and a palette of 8, entry 2 is used.
        const GroupeFonction groupe(nouvelIdentifiant(), nom, palette.at(m_parNom.size() % palette.size()),
                                    {.ordre = m_prochainOrdre++, .updatedAt = m_maintenant});
        m_c.execute(insertion(QStringLiteral("groupes_fonction"), GroupeFonction::colonnes(), false),
                    valeurs(groupe.toMap(), GroupeFonction::colonnes()));
        // Registered at once, so a later row naming the same group, in any case, reuses it instead
        // of creating a second one.
        m_parNom.insert(nom.toLower(), groupe.id());
        m_ordre << groupe.id();
        m_crees << nom;
        return groupe.id();
    }

    SqlConnection &m_c;
    QString m_maintenant;
    // Lowered group name to group id.
    QHash<QString, QString> m_parNom;
    QStringList m_ordre;
    // Names of the groups created by this import, spelled as the first row that named them.
    QStringList m_crees;
    QString m_sansGroupe;
    int m_prochainOrdre = 0;
};

// The columns that the import writes on a stored worker: company, status, the documents.
const QStringList &colonnesImportees()
{
    // The 13 columns starting at "societe": with the positions read above, that is positions 6 to
    // 18, the company, the status and the 11 document columns.
    static const QStringList colonnes = Travailleur::colonnes().mid(Travailleur::colonnes().indexOf(QStringLiteral("societe")),
                                                                     13);
    return colonnes;
}

} // namespace

const QStringList &MagasinPersonnel::paletteImport()
{
    // Cycled through by IndexGroupes::creer for new groups; the colours are in the same form as
    // the "Sans groupe" colour above.
    static const QStringList palette = {
        QStringLiteral("FFFF9800"), QStringLiteral("FF2196F3"), QStringLiteral("FF009688"), QStringLiteral("FF9C27B0"),
        QStringLiteral("FFF44336"), QStringLiteral("FF795548"), QStringLiteral("FF607D8B"), QStringLiteral("FF4CAF50"),
    };
    return palette;
}

QCoro::Task<MagasinPersonnel::BilanImport> MagasinPersonnel::appliquerImportPersonnel(ImportPersonnel import)
{
    const QString maintenant = maintenantUtcIso();
    // The whole import runs in one transaction, in three passes: additions, then changes, then
    // archivings. A throw in any pass leaves the store as it was.
    co_return co_await handle().transaction([=](SqlConnection &c) {
        BilanImport bilan;
        IndexGroupes groupes(c, maintenant);

        const QString insertionTravailleur = insertion(QStringLiteral("travailleurs"), Travailleur::colonnes(), false);
        const QString insertionMembre =
            QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, ?) "
                           "ON CONFLICT(travailleur_id, groupe_id) DO NOTHING");
        const QString insertionCompte = insertion(QStringLiteral("utilisateurs_app"), UtilisateurApp::colonnes(), false);

        QSet<QString> loginsPris;
        bool loginsLus = false;
        for (const ImportAjout &ajout : import.ajouts) {
            QStringList ids = groupes.resoudre(ajout.groupes);
            // A row naming no group is put in "Sans groupe".
            if (ids.isEmpty())
                ids << groupes.sansGroupe();
            // The first resolved group becomes the worker's main group; every resolved group also
            // gets a membership.
            const Travailleur travailleur = ajout.travailleur.copyWith({.groupeFonctionId = ids.first()});
            c.execute(insertionTravailleur, valeurs(travailleur.toMap(), Travailleur::colonnes()));
            for (const QString &id : ids)
                c.execute(insertionMembre, {travailleur.id(), id});
            // Refused accounts are reported in the summary and the import goes on, so the worker
            // is still added without an account.
            if (!ajout.login)
                continue;
            const QString nomComplet = (travailleur.prenom() + QLatin1Char(' ') + travailleur.nom()).trimmed();
            // With no default hash, each requested account is refused with the same reason, once
            // per row.
            if (!import.motDePasseHash) {
                bilan.comptesNonCrees << QStringLiteral("aucun mot de passe par défaut n’est configuré");
                continue;
            }
            if (ajout.login->isEmpty()) {
                bilan.comptesNonCrees << QStringLiteral("login vide pour « %1 »").arg(nomComplet);
                continue;
            }
            // The stored logins are read once, and only when the first account is actually about
            // to be created.
            if (!loginsLus) {
                c.selectEach(QStringLiteral("SELECT login FROM utilisateurs_app"), {},
                             [&](const QSqlQuery &q) { loginsPris.insert(minusculesAscii(q.value(0).toString())); });
                loginsLus = true;
            }
            // Folded as ASCII. Example: with "marc" stored, a requested "MARC" is refused; two
            // rows of one import asking "Marc" and "marc" create only the first.
            const QString cle = minusculesAscii(*ajout.login);
            if (loginsPris.contains(cle)) {
                bilan.comptesNonCrees << QStringLiteral("« %1 » déjà utilisé").arg(*ajout.login);
                continue;
            }
            const UtilisateurApp compte(nouvelIdentifiant(), *ajout.login, *import.motDePasseHash,
                                        {.estComptePersonnel = true,
                                         .travailleurId = travailleur.id(),
                                         .updatedAt = maintenant});
            c.execute(insertionCompte, valeurs(compte.toMap(), UtilisateurApp::colonnes()));
            // Added right after the insert, so later rows of the same import see this login as
            // taken.
            loginsPris.insert(cle);
        }

        QStringList affectations;
        for (const QString &colonne : colonnesImportees())
            affectations << colonne + QStringLiteral(" = ?");
        // A NULL main-group argument keeps the stored groupe_fonction_id, through COALESCE.
        const QString miseAJour =
            QStringLiteral("UPDATE travailleurs SET %1, groupe_fonction_id = COALESCE(?, groupe_fonction_id), "
                           "updated_at = stamp_local(updated_at, ?) WHERE id = ?")
                .arg(affectations.join(QStringLiteral(", ")));
        for (const ImportModification &modification : import.modifications) {
            const QVariant supprime = c.scalar(QStringLiteral("SELECT supprime FROM travailleurs WHERE id = ?"),
                                               {modification.travailleurId});
            // A missing worker (invalid result) or a deleted one is skipped silently.
            if (!supprime.isValid() || supprime.toInt() != 0)
                continue;
            const QStringList ids = groupes.resoudre(modification.groupes);
            // An empty list leaves the worker's memberships as they are; any other list replaces
            // them all.
            if (!ids.isEmpty()) {
                c.execute(QStringLiteral("DELETE FROM travailleur_groupes WHERE travailleur_id = ?"),
                          {modification.travailleurId});
                for (const QString &id : ids)
                    c.execute(insertionMembre, {modification.travailleurId, id});
            }
            // This object only serves to produce the column map. Only the imported columns are
            // taken from it, so its empty names never reach the row.
            const QVariantMap ligne = Travailleur(modification.travailleurId, QString(), QString(), QString(),
                                                  modification.societe, modification.statut,
                                                  {.documents = modification.documents, .updatedAt = maintenant})
                                          .toMap();
            QVariantList arguments = valeurs(ligne, colonnesImportees());
            // A typed null text binds as NULL, which makes COALESCE keep the stored main group.
            arguments << (ids.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(ids.first()))
                      << maintenant << modification.travailleurId;
            c.execute(miseAJour, arguments);
        }

        // Only live, unarchived workers are touched, so an already archived worker keeps his
        // stamp.
        for (const QString &id : import.archivages)
            c.execute(QStringLiteral("UPDATE travailleurs SET archive = 1, updated_at = stamp_local(updated_at, ?) "
                                     "WHERE id = ? AND supprime = 0 AND archive = 0"),
                      {maintenant, id});

        // The names of the groups created during this import.
        bilan.groupesCrees = groupes.crees();
        return bilan;
    });
}
