/*
 * Gives the synchronisation client its database side. Push reads return whole tables or the
 * unsynced clockings, and marquerCommeSynce and effacerSuppressions clear only entries whose stamp
 * is unchanged since the read. Pulled rows arrive as maps and pass through valeurSql and colonne,
 * which turn missing or null values into SQL NULL or a column default, before an upsert by id. For
 * utilisateurs_app, notifications_email, jours_feries and bovins_journalier, a pull never brings
 * back a row listed in suppressions_sync. The built-in account and its login are kept out of pulls
 * and out of the purge.
 */
#include "database/database_helper.h"

#include "models/horodatage.h"

#include <QMutex>
#include <QMutexLocker>

// Support for the synchronisation client: push reads, the synced mark, local stamps, the
// upserts of pulled rows, the merging of duplicate groups, the purge, and the list of ids
// deleted outright.

namespace {

// The fixed id of the built-in account: pulls never write it, and the purge keeps it.
const QString kIdSuperAdmin = QStringLiteral("superadmin-builtin");

// Tables whose rows are deleted outright and whose deletions are remembered.
const QStringList &tablesSuppressions()
{
    static const QStringList tables = {
        QStringLiteral("utilisateurs_app"),
        QStringLiteral("jours_feries"),
        QStringLiteral("notifications_email"),
        QStringLiteral("bovins_journalier"),
    };
    return tables;
}

void verifierTableSuppressions(const QString &table)
{
    // Any other table fails with DatabaseException before anything is written.
    if (!tablesSuppressions().contains(table))
        throw DatabaseException(QStringLiteral("table sans suivi des suppressions : %1").arg(table));
}

bool estSupprimeLocalement(SqlConnection &c, const QString &table, const QString &id)
{
    // A listed id means the row was deleted here, and pulls use this to refuse to bring it back.
    return c.scalar(QStringLiteral("SELECT 1 FROM suppressions_sync WHERE table_nom = ? AND ligne_id = ?"),
                    {table, id})
        .isValid();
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

// The map's value; the column's declared default when the map does not name it.
QVariant colonne(const QVariantMap &ligne, const QString &nom, const QVariant &parDefaut = QVariant())
{
    // A column absent from the map takes parDefaut as it is. A present one goes through valeurSql,
    // so an explicit null stays NULL and does not fall back to the default.
    const auto it = ligne.constFind(nom);
    return it == ligne.constEnd() ? parDefaut : valeurSql(it.value());
}

// A pulled row must name its row.
QString idObligatoire(const QVariantMap &ligne)
{
    // A missing id gives a null variant here, so a missing, null or empty id always throws.
    const QVariant id = colonne(ligne, QStringLiteral("id"));
    if (id.isNull() || id.toString().isEmpty())
        throw DatabaseException(QStringLiteral("ligne synchronisée sans id"));
    return id.toString();
}

// kZero binds as the integer 0 for flag columns that a pulled row leaves out.
const QVariant kZero = QVariant(qlonglong(0));
// Non-null empty text: a null QString would bind as SQL NULL.
const QVariant kVide = QVariant(QStringLiteral(""));

// The configured login lives in function-local statics guarded by this mutex, so a write by
// setLoginSuperAdmin and a read for a pull never overlap.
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

// Returns a copy taken under the lock; an empty copy means no login is configured.
QString loginSuperAdminConfigure()
{
    QMutexLocker lock(&loginSuperAdminMutex());
    return loginSuperAdminSlot();
}

QString tableSync(DatabaseHelper::TableSync table)
{
    // Each enum value maps to its table name, and a value outside the listed cases reaches the
    // throw.
    switch (table) {
    case DatabaseHelper::TableSync::pointages: return QStringLiteral("pointages");
    case DatabaseHelper::TableSync::bovinsJournalier: return QStringLiteral("bovins_journalier");
    case DatabaseHelper::TableSync::joursFeries: return QStringLiteral("jours_feries");
    case DatabaseHelper::TableSync::notificationsEmail: return QStringLiteral("notifications_email");
    case DatabaseHelper::TableSync::notificationsVisa: return QStringLiteral("notifications_visa");
    case DatabaseHelper::TableSync::absences: return QStringLiteral("absences");
    case DatabaseHelper::TableSync::parametres: return QStringLiteral("parametres");
    case DatabaseHelper::TableSync::utilisateursApp: return QStringLiteral("utilisateurs_app");
    }
    throw DatabaseException(QStringLiteral("table non synchronisée"));
}

} // namespace

// ---- Reads for the push ----

QCoro::Task<QList<GroupeFonction>> DatabaseHelper::getGroupesPourSync()
{
    co_return co_await handle().run([](SqlConnection &c) {
        QList<GroupeFonction> groupes;
        for (const auto &ligne : c.select(QStringLiteral("SELECT * FROM groupes_fonction ORDER BY ordre, nom")))
            groupes.append(GroupeFonction::fromMap(ligne));
        return groupes;
    });
}

QCoro::Task<QList<Travailleur>> DatabaseHelper::getAllTravailleursPourSync()
{
    co_return co_await handle().run([](SqlConnection &c) {
        QList<Travailleur> travailleurs;
        for (const auto &ligne : c.select(QStringLiteral("SELECT * FROM travailleurs ORDER BY nom, prenom")))
            travailleurs.append(Travailleur::fromMap(ligne));
        return travailleurs;
    });
}

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getAllTravailleurGroupesPourSync()
{
    co_return co_await handle().run([](SqlConnection &c) {
        QList<QVariantMap> liens;
        // Rows leave with the camelCase keys travailleurId and groupeId instead of the column
        // names.
        const auto lignes = c.select(QStringLiteral(
            "SELECT travailleur_id, groupe_id FROM travailleur_groupes ORDER BY travailleur_id, groupe_id"));
        for (const auto &ligne : lignes) {
            QVariantMap lien;
            lien.insert(QStringLiteral("travailleurId"), ligne.value(QStringLiteral("travailleur_id")));
            lien.insert(QStringLiteral("groupeId"), ligne.value(QStringLiteral("groupe_id")));
            liens.append(lien);
        }
        return liens;
    });
}

QCoro::Task<QList<Pointage>> DatabaseHelper::getPointagesNonSynces()
{
    co_return co_await handle().run([](SqlConnection &c) {
        QList<Pointage> pointages;
        // Every unsynced clocking is sent, soft-deleted ones included, oldest first.
        for (const auto &ligne : c.select(QStringLiteral("SELECT * FROM pointages WHERE synced = 0 ORDER BY horodatage")))
            pointages.append(Pointage::fromMap(ligne));
        return pointages;
    });
}

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getAllParametresForSync()
{
    co_return co_await handle().run([](SqlConnection &c) {
        return c.select(QStringLiteral("SELECT * FROM parametres"));
    });
}

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getAllAbsencesRaw()
{
    co_return co_await handle().run([](SqlConnection &c) {
        return c.select(QStringLiteral("SELECT * FROM absences"));
    });
}

// ---- After the push ----

QCoro::Task<void> DatabaseHelper::marquerCommeSynce(QList<PointageEnvoye> envoyes)
{
    // An empty list returns without queuing a transaction.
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

QCoro::Task<QHash<QString, QString>> DatabaseHelper::getLocalUpdatedAtMap(TableSync table)
{
    // The name comes from the fixed list above, never from outside.
    const QString sql = QStringLiteral("SELECT id, updated_at FROM %1").arg(tableSync(table));
    co_return co_await handle().run([sql](SqlConnection &c) {
        QHash<QString, QString> stamps;
        for (const auto &ligne : c.select(sql)) {
            const QVariant stamp = ligne.value(QStringLiteral("updated_at"));
            // A NULL stamp becomes a null QString.
            stamps.insert(ligne.value(QStringLiteral("id")).toString(), stamp.isNull() ? QString() : stamp.toString());
        }
        return stamps;
    });
}

QCoro::Task<QHash<QString, QString>> DatabaseHelper::getLocalUpdatedAtMap(QString table)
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
    // An unknown name fails with DatabaseException before any query, so only the fixed names ever
    // reach the SQL text.
    const auto it = connues.constFind(table);
    if (it == connues.constEnd())
        throw DatabaseException(QStringLiteral("table non synchronisée : %1").arg(table));
    const TableSync connue = it.value();
    co_return co_await getLocalUpdatedAtMap(connue);
}

QCoro::Task<bool> DatabaseHelper::upsertParametreFromSync(QVariantMap ligne)
{
    co_return co_await handle().transaction([ligne](SqlConnection &c) {
        const QString id = idObligatoire(ligne);
        const QVariant cle = colonne(ligne, QStringLiteral("cle"));
        // The pulled row takes the key over from a local row under another id.
        c.execute(QStringLiteral("DELETE FROM parametres WHERE cle = ? AND id <> ?"), {cle, id});
        c.execute(QStringLiteral("INSERT INTO parametres (id, cle, valeur, updated_at) VALUES (?, ?, ?, ?) "
                                 "ON CONFLICT(id) DO UPDATE SET cle = excluded.cle, valeur = excluded.valeur, "
                                 "updated_at = excluded.updated_at"),
                  {id, cle, colonne(ligne, QStringLiteral("valeur")),
                   colonne(ligne, QStringLiteral("updated_at"), kVide)});
        return true;
    });
}

QCoro::Task<bool> DatabaseHelper::upsertAbsenceFromSync(QVariantMap ligne)
{
    // A single statement runs without a transaction, and the pulled row overwrites whatever the
    // local stamp is. A new row defaults to type conge, supprime 0 and statut approuve.
    co_return co_await handle().run([ligne](SqlConnection &c) {
        const QString id = idObligatoire(ligne);
        // type_libelle, statut and demande_par do not travel: a new row takes them from the
        // map or their defaults, an existing row keeps its own.
        c.execute(QStringLiteral(
                      "INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin, commentaire, supprime, "
                      "updated_at, type_libelle, statut, demande_par) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                      "ON CONFLICT(id) DO UPDATE SET travailleur_id = excluded.travailleur_id, type = excluded.type, "
                      "date_debut = excluded.date_debut, date_fin = excluded.date_fin, "
                      "commentaire = excluded.commentaire, supprime = excluded.supprime, "
                      "updated_at = excluded.updated_at"),
                  {id, colonne(ligne, QStringLiteral("travailleur_id")),
                   colonne(ligne, QStringLiteral("type"), QStringLiteral("conge")),
                   colonne(ligne, QStringLiteral("date_debut")), colonne(ligne, QStringLiteral("date_fin")),
                   colonne(ligne, QStringLiteral("commentaire")), colonne(ligne, QStringLiteral("supprime"), kZero),
                   colonne(ligne, QStringLiteral("updated_at"), kVide),
                   colonne(ligne, QStringLiteral("type_libelle")),
                   colonne(ligne, QStringLiteral("statut"), QStringLiteral("approuve")),
                   colonne(ligne, QStringLiteral("demande_par"))});
        return true;
    });
}

QCoro::Task<bool> DatabaseHelper::upsertNotificationVisaFromSync(QVariantMap ligne)
{
    co_return co_await handle().run([ligne](SqlConnection &c) {
        const QString id = idObligatoire(ligne);
        // Every listed column is overwritten by the pulled values. When absent, destinataires
        // falls back to empty text, and envoye and lu fall back to 0.
        c.execute(QStringLiteral(
                      "INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, societe, document_type, "
                      "date_echeance, periode_rappel, date_rappel, destinataires, envoye, lu, date_creation, "
                      "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                      "ON CONFLICT(id) DO UPDATE SET travailleur_id = excluded.travailleur_id, "
                      "travailleur_nom = excluded.travailleur_nom, societe = excluded.societe, "
                      "document_type = excluded.document_type, date_echeance = excluded.date_echeance, "
                      "periode_rappel = excluded.periode_rappel, date_rappel = excluded.date_rappel, "
                      "destinataires = excluded.destinataires, envoye = excluded.envoye, lu = excluded.lu, "
                      "date_creation = excluded.date_creation, updated_at = excluded.updated_at"),
                  {id, colonne(ligne, QStringLiteral("travailleur_id")),
                   colonne(ligne, QStringLiteral("travailleur_nom")), colonne(ligne, QStringLiteral("societe")),
                   colonne(ligne, QStringLiteral("document_type")), colonne(ligne, QStringLiteral("date_echeance")),
                   colonne(ligne, QStringLiteral("periode_rappel")), colonne(ligne, QStringLiteral("date_rappel")),
                   colonne(ligne, QStringLiteral("destinataires"), kVide),
                   colonne(ligne, QStringLiteral("envoye"), kZero), colonne(ligne, QStringLiteral("lu"), kZero),
                   colonne(ligne, QStringLiteral("date_creation")),
                   colonne(ligne, QStringLiteral("updated_at"), kVide)});
        return true;
    });
}

QCoro::Task<bool> DatabaseHelper::upsertNotificationFromSync(QVariantMap ligne)
{
    co_return co_await handle().transaction([ligne](SqlConnection &c) {
        const QString id = idObligatoire(ligne);
        // A row deleted here is refused, and the call returns false.
        if (estSupprimeLocalement(c, QStringLiteral("notifications_email"), id))
            return false;
        // The read flag stays with this installation once the row exists.
        c.execute(QStringLiteral(
                      "INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, envoye, "
                      "date_creation, updated_at, lu) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                      "ON CONFLICT(id) DO UPDATE SET travailleur_nom = excluded.travailleur_nom, "
                      "date_absence = excluded.date_absence, destinataires = excluded.destinataires, "
                      "envoye = excluded.envoye, date_creation = excluded.date_creation, "
                      "updated_at = excluded.updated_at"),
                  {id, colonne(ligne, QStringLiteral("travailleur_nom")),
                   colonne(ligne, QStringLiteral("date_absence")), colonne(ligne, QStringLiteral("destinataires")),
                   colonne(ligne, QStringLiteral("envoye"), kZero), colonne(ligne, QStringLiteral("date_creation")),
                   colonne(ligne, QStringLiteral("updated_at"), kVide), colonne(ligne, QStringLiteral("lu"), kZero)});
        return true;
    });
}

QCoro::Task<bool> DatabaseHelper::upsertJourFerieFromSync(QVariantMap ligne)
{
    co_return co_await handle().transaction([ligne](SqlConnection &c) {
        const QString id = idObligatoire(ligne);
        if (estSupprimeLocalement(c, QStringLiteral("jours_feries"), id))
            return false;
        c.execute(QStringLiteral("INSERT INTO jours_feries (id, date, nom, recurrent, updated_at) "
                                 "VALUES (?, ?, ?, ?, ?) "
                                 "ON CONFLICT(id) DO UPDATE SET date = excluded.date, nom = excluded.nom, "
                                 "recurrent = excluded.recurrent, updated_at = excluded.updated_at"),
                  {id, colonne(ligne, QStringLiteral("date")), colonne(ligne, QStringLiteral("nom")),
                   colonne(ligne, QStringLiteral("recurrent"), kZero),
                   colonne(ligne, QStringLiteral("updated_at"), kVide)});
        return true;
    });
}

QCoro::Task<bool> DatabaseHelper::upsertBovinFromSync(QVariantMap ligne)
{
    co_return co_await handle().transaction([ligne](SqlConnection &c) {
        const QString id = idObligatoire(ligne);
        if (estSupprimeLocalement(c, QStringLiteral("bovins_journalier"), id))
            return false;
        const QVariant date = colonne(ligne, QStringLiteral("date"));
        // The pulled row takes the day over from a local row under another id; the day's
        // incidents, which do not travel, move with it.
        QVariant incidents = colonne(ligne, QStringLiteral("incidents"));
        if (!ligne.contains(QStringLiteral("incidents"))) {
            const auto remplacee = c.selectOne(
                QStringLiteral("SELECT incidents FROM bovins_journalier WHERE date = ? AND id <> ?"), {date, id});
            if (remplacee)
                incidents = valeurSql(remplacee->value(QStringLiteral("incidents")));
        }
        // The other row is deleted only after its incidents were read. On an id conflict,
        // incidents is not in the update list, so a row that already has this id keeps its own.
        c.execute(QStringLiteral("DELETE FROM bovins_journalier WHERE date = ? AND id <> ?"), {date, id});
        c.execute(QStringLiteral("INSERT INTO bovins_journalier (id, date, nombre, updated_at, incidents) "
                                 "VALUES (?, ?, ?, ?, ?) "
                                 "ON CONFLICT(id) DO UPDATE SET date = excluded.date, nombre = excluded.nombre, "
                                 "updated_at = excluded.updated_at"),
                  {id, date, colonne(ligne, QStringLiteral("nombre"), kZero),
                   colonne(ligne, QStringLiteral("updated_at"), kVide), incidents});
        return true;
    });
}

// Writes the shared login under the mutex. Pulls started later see the new value, while those
// already started keep the copy they took.
void DatabaseHelper::setLoginSuperAdmin(QString login)
{
    QMutexLocker lock(&loginSuperAdminMutex());
    loginSuperAdminSlot() = login;
}

QCoro::Task<bool> DatabaseHelper::upsertUtilisateurFromSync(QVariantMap compte)
{
    // The login is copied before the transaction, so the job captures a value and not the shared
    // slot.
    const QString loginSuperAdmin = loginSuperAdminConfigure();
    co_return co_await handle().transaction([compte, loginSuperAdmin](SqlConnection &c) {
        const QVariant idValeur = valeurSql(compte.value(QStringLiteral("id")));
        const QString id = idValeur.toString();
        // Pulled accounts use camelCase keys. A null or empty id, or the built-in id, is refused
        // with false.
        if (idValeur.isNull() || id.isEmpty() || id == kIdSuperAdmin)
            return false;
        const QVariant login = valeurSql(compte.value(QStringLiteral("login")));
        // The built-in superadmin's login is never taken by a pulled account: the configured
        // one and the one stored locally, compared without case.
        if (!login.isNull()) {
            const QString texte = login.toString();
            if (!loginSuperAdmin.isEmpty() && texte.compare(loginSuperAdmin, Qt::CaseInsensitive) == 0)
                return false;
            const QVariant stocke = c.scalar(QStringLiteral("SELECT login FROM utilisateurs_app WHERE id = ?"),
                                             {kIdSuperAdmin});
            if (stocke.isValid() && !stocke.isNull()
                && texte.compare(stocke.toString(), Qt::CaseInsensitive) == 0)
                return false;
        }
        // The deletion check comes after the login checks, and either refusal returns false
        // without writing.
        if (estSupprimeLocalement(c, QStringLiteral("utilisateurs_app"), id))
            return false;

        // Only a real boolean true gives 1: a pulled 1 as a number or "true" as text gives 0.
        const auto drapeau = [&compte](const char *cle) {
            const QVariant v = compte.value(QLatin1String(cle));
            return QVariant(qlonglong(v.typeId() == QMetaType::Bool && v.toBool() ? 1 : 0));
        };
        const QVariant stamp = valeurSql(compte.value(QStringLiteral("updatedAt")));
        // A missing stamp becomes empty text, which never wins the comparison below.
        const QString recu = stamp.isNull() ? QStringLiteral("") : stamp.toString();
        // The order matches both statements below, with id last for the WHERE of the UPDATE.
        const QVariantList valeurs = {
            login,
            valeurSql(compte.value(QStringLiteral("motDePasseHash"))),
            drapeau("estAdmin"),
            drapeau("estApprobateurConges"),
            drapeau("estComptePersonnel"),
            valeurSql(compte.value(QStringLiteral("travailleurId"))),
            valeurSql(compte.value(QStringLiteral("groupesVisibles"))),
            valeurSql(compte.value(QStringLiteral("ongletsVisibles"))),
            recu,
            id,
        };

        const QVariant local = c.scalar(QStringLiteral("SELECT updated_at FROM utilisateurs_app WHERE id = ?"), {id});
        // An invalid result means no row has this id.
        if (!local.isValid()) {
            // A new id takes its login over from a local account under another id.
            c.execute(QStringLiteral("DELETE FROM utilisateurs_app WHERE login = ? AND id <> ?"), {login, id});
            c.execute(QStringLiteral("INSERT INTO utilisateurs_app (login, mot_de_passe_hash, est_admin, "
                                     "est_approbateur_conges, est_compte_personnel, travailleur_id, "
                                     "groupes_visibles, onglets_visibles, updated_at, id) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      valeurs);
            return true;
        }
        const QString localStamp = local.isNull() ? QString() : local.toString();
        // Stamps compare as text. The update goes through only when the pulled stamp sorts
        // strictly after the local one, so an equal stamp or an empty pulled one keeps the local
        // row.
        if (!(recu > localStamp))
            return false;
        c.execute(QStringLiteral("UPDATE utilisateurs_app SET login = ?, mot_de_passe_hash = ?, est_admin = ?, "
                                 "est_approbateur_conges = ?, est_compte_personnel = ?, travailleur_id = ?, "
                                 "groupes_visibles = ?, onglets_visibles = ?, updated_at = ? WHERE id = ?"),
                  valeurs);
        return true;
    });
}

QCoro::Task<void> DatabaseHelper::deduplicateGroupes()
{
    co_return co_await handle().transaction([](SqlConnection &c) {
        // Lists the names held by more than one live group; each name is then merged in turn.
        const auto noms = c.select(QStringLiteral(
            "SELECT nom FROM groupes_fonction WHERE supprime = 0 GROUP BY nom HAVING COUNT(*) > 1"));
        for (const auto &ligneNom : noms) {
            const QVariant nom = ligneNom.value(QStringLiteral("nom"));
            // Equal orders: the older row survives.
            const auto groupes = c.select(
                QStringLiteral("SELECT id FROM groupes_fonction WHERE nom = ? AND supprime = 0 ORDER BY ordre, rowid"),
                {nom});
            // A name whose recount finds fewer than two rows is left alone.
            if (groupes.size() < 2)
                continue;
            const QString survivant = groupes.first().value(QStringLiteral("id")).toString();
            for (qsizetype i = 1; i < groupes.size(); ++i) {
                const QString autre = groupes.at(i).value(QStringLiteral("id")).toString();
                // Memberships move to the survivor except for workers already in it, which would
                // repeat the (worker, group) pair, and the DELETE below drops those leftovers. For
                // example, a worker W in both A and B, with A surviving: the UPDATE skips W and
                // the DELETE removes W-B.
                c.execute(QStringLiteral("UPDATE travailleur_groupes SET groupe_id = ? WHERE groupe_id = ? "
                                         "AND travailleur_id NOT IN "
                                         "(SELECT travailleur_id FROM travailleur_groupes WHERE groupe_id = ?)"),
                          {survivant, autre, survivant});
                c.execute(QStringLiteral("DELETE FROM travailleur_groupes WHERE groupe_id = ?"), {autre});
                // Workers whose main group was the duplicate now point at the survivor, and the
                // duplicate is soft-deleted, not removed.
                c.execute(QStringLiteral("UPDATE travailleurs SET groupe_fonction_id = ? WHERE groupe_fonction_id = ?"),
                          {survivant, autre});
                c.execute(QStringLiteral("UPDATE groupes_fonction SET supprime = 1 WHERE id = ?"), {autre});
            }
        }
    });
}

QCoro::Task<void> DatabaseHelper::purgeAllSyncedDataForFullRefresh()
{
    // Wipes every synced table in one transaction, deleting rows that name workers or groups
    // before the workers and groups. The built-in account stays, and suppressions_sync is not
    // touched.
    co_return co_await handle().transaction([](SqlConnection &c) {
        c.execute(QStringLiteral("DELETE FROM notifications_visa"));
        c.execute(QStringLiteral("DELETE FROM notifications_email"));
        c.execute(QStringLiteral("DELETE FROM absences"));
        c.execute(QStringLiteral("DELETE FROM parametres"));
        c.execute(QStringLiteral("DELETE FROM bovins_journalier"));
        c.execute(QStringLiteral("DELETE FROM jours_feries"));
        c.execute(QStringLiteral("DELETE FROM travailleur_groupes"));
        c.execute(QStringLiteral("DELETE FROM pointages"));
        c.execute(QStringLiteral("DELETE FROM utilisateurs_app WHERE id <> ?"), {kIdSuperAdmin});
        c.execute(QStringLiteral("DELETE FROM travailleurs"));
        c.execute(QStringLiteral("DELETE FROM groupes_fonction"));
    });
}

// ---- Deleted ids ----

void DatabaseHelper::creerTableSuppressions(SqlConnection &c)
{
    // The key on (table_nom, ligne_id) allows one entry per deleted row.
    c.executeOnce(QStringLiteral("CREATE TABLE IF NOT EXISTS suppressions_sync ("
                                 "table_nom TEXT NOT NULL, "
                                 "ligne_id TEXT NOT NULL, "
                                 "supprime_le TEXT NOT NULL DEFAULT '', "
                                 "PRIMARY KEY (table_nom, ligne_id))"));
}

void DatabaseHelper::noterSuppression(SqlConnection &c, QString table, QString id)
{
    verifierTableSuppressions(table);
    // INSERT OR REPLACE gives a repeat deletion a fresh supprime_le instead of a second row.
    c.execute(QStringLiteral("INSERT OR REPLACE INTO suppressions_sync (table_nom, ligne_id, supprime_le) "
                             "VALUES (?, ?, ?)"),
              {table, id, maintenantUtcIso()});
}

void DatabaseHelper::oublierSuppression(SqlConnection &c, QString table, QString id)
{
    verifierTableSuppressions(table);
    // Removing the entry lets pulls bring that row back.
    c.execute(QStringLiteral("DELETE FROM suppressions_sync WHERE table_nom = ? AND ligne_id = ?"), {table, id});
}

QCoro::Task<void> DatabaseHelper::enregistrerSuppression(QString table, QString id)
{
    // Runs as a single job without a transaction, and an unlisted table throws inside the job.
    co_return co_await handle().run([table, id](SqlConnection &c) { noterSuppression(c, table, id); });
}

QCoro::Task<QList<DatabaseHelper::Suppression>> DatabaseHelper::getSuppressionsPourSync()
{
    co_return co_await handle().run([](SqlConnection &c) {
        QList<Suppression> suppressions;
        // Oldest deletions come first, then the list is ordered by table and id.
        const auto lignes = c.select(QStringLiteral(
            "SELECT table_nom, ligne_id, supprime_le FROM suppressions_sync ORDER BY supprime_le, table_nom, ligne_id"));
        for (const auto &ligne : lignes)
            suppressions.append(Suppression{ligne.value(QStringLiteral("table_nom")).toString(),
                                            ligne.value(QStringLiteral("ligne_id")).toString(),
                                            ligne.value(QStringLiteral("supprime_le")).toString()});
        return suppressions;
    });
}

QCoro::Task<void> DatabaseHelper::effacerSuppressions(QList<Suppression> acquittees)
{
    if (acquittees.isEmpty())
        co_return;
    // supprime_le must match too, so a row deleted again after the push read has a new stamp and
    // keeps its entry.
    co_return co_await handle().transaction([acquittees](SqlConnection &c) {
        for (const auto &s : acquittees)
            c.execute(QStringLiteral("DELETE FROM suppressions_sync WHERE table_nom = ? AND ligne_id = ? "
                                     "AND supprime_le = ?"),
                      {s.table, s.id, s.supprimeLe});
    });
}
