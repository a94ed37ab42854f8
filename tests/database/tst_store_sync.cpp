/*
 * Exercises the store's synchronisation against a temporary database. It covers marking pushed
 * clockings as synced, reading unsynced rows, per-table stamp maps, and merging pulled snapshots
 * through fusionnerDepuisSync or replacing with remplacerDepuisSync. It also covers the deletion
 * list in suppressions_sync, folding duplicate groups and the fate of seeds waiting for a first
 * exchange. Each test gets a fresh store in m_magasin from init(), and the configured superadmin
 * login is cleared before and after every test. Helpers build snapshots whose membres set names
 * each member they fill, and results are read back with test::lignes or from the merge's counter
 * map.
 */
#include "database/database_helper.h"
#include "database/sync_lignes.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/tables_lues.h"

#include <QDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <optional>

// QTest runs each private slot as a test, calling init() before and cleanup() after each one; a
// slot ending in _data supplies the rows for the slot of the same name.
class TestStoreSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void syncedMarkSkipsRowsChangedSinceThePush();
    void unsyncedReadIncludesDeletedClockings();
    void stampMapAcceptsOnlyTheSyncedTables();
    void upsertsKeepLocalOnlyColumns_data();
    void upsertsKeepLocalOnlyColumns();
    void pulledKeyAndDayReplaceLocalRowsUnderAnotherId();
    void oneCattleCountPerDay_data();
    void oneCattleCountPerDay();
    void accountMergeFollowsTheStamp();
    void superadminIsNeverWritten_data();
    void superadminIsNeverWritten();
    void deletedIdsAreSkippedUntilAcknowledged_data();
    void deletedIdsAreSkippedUntilAcknowledged();
    void deletionListRejectsOtherTables();
    void outrightDeletesAreRemembered();
    void duplicateGroupsFoldIntoTheSmallestId();
    void foldKeepsTheChangedCopy_data();
    void foldKeepsTheChangedCopy();
    void changeToAGroupFoldedElsewhereMovesToTheSurvivor_data();
    void changeToAGroupFoldedElsewhereMovesToTheSurvivor();
    void waitingSeedsMeetTheServer_data();
    void waitingSeedsMeetTheServer();
    void purgeKeepsOnlyTheSuperadmin();

private:
    // The tests reach the store only through this process-wide instance and the test:: helpers.
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    // Meant for one-column queries: each row is a QVariantMap ordered by column name, so first()
    // yields the value under the alphabetically smallest name. An empty result gives an invalid
    // QVariant, which converts to 0 or an empty string.
    QVariant scalar(const QString &sql, const QVariantList &args = {})
    {
        const auto rows = test::lignes(sql, args);
        return rows.isEmpty() ? QVariant() : rows.first().first();
    }
    // Stamped early in 2025 and holding a local hash, so any overwrite by a pull shows up as a
    // change to the row.
    void insertSuperadmin()
    {
        test::executer("INSERT INTO utilisateurs_app (id, login, mot_de_passe_hash, est_admin, updated_at) "
             "VALUES ('superadmin-builtin', 'SuperAdmin', 'local-hash', 1, '2025-01-01T00:00:00.000Z')");
    }
    // The values list starts with the login and a server hash, and the test later clears entry 2
    // to pull est_admin = 0. The nulls leave the remaining values empty; after such a pull
    // travailleur_id reads back null.
    static synchro::CompteRecu compte(const QString &id, const QString &login, const QString &stamp)
    {
        const QVariant nul;
        return {id, login, stamp, {login, QStringLiteral("server-hash"), 1, 0, 0, nul, nul, nul}};
    }
    // The snapshot names only "utilisateurs" in membres, next to the accounts it carries.
    static synchro::Snapshot comptes(QList<synchro::CompteRecu> recus)
    {
        synchro::Snapshot s;
        s.membres.insert(QStringLiteral("utilisateurs"));
        s.utilisateurs = std::move(recus);
        return s;
    }
    // Whether the merge wrote (inserted or updated) a row of the member.
    static bool ecrit(const QVariantMap &compteurs, const QString &membre)
    {
        // A missing counter converts to 0, so a member the merge never counted reads as not
        // written.
        return compteurs.value(membre + "Inserted").toInt() + compteurs.value(membre + "Updated").toInt() > 0;
    }
    // Awaits one merge and keeps only whether it wrote rows of membre; other counters, such as
    // utilisateursEnConflit, are dropped here.
    bool tirer(const synchro::Snapshot &s, const QString &membre) { return ecrit(test::await(db().fusionnerDepuisSync(s)), membre); }

    // Same pattern as comptes, for groups: membres names only "groupes".
    static synchro::Snapshot groupes(QList<GroupeFonction> recus)
    {
        synchro::Snapshot s;
        s.membres.insert(QStringLiteral("groupes"));
        s.groupes = std::move(recus);
        return s;
    }
    // Name, description, colour and stamp of each live group, by name.
    static QStringList vivants()
    {
        QStringList l;
        // Fields are joined with '|', so an unstamped group ends with a bare '|', as in the
        // "jamais changées" row; NULL columns read as empty strings.
        for (const QVariantMap &r : test::lignes("SELECT nom, description, couleur, updated_at FROM groupes_fonction "
                                                 "WHERE supprime = 0 ORDER BY nom"))
            l << QStringList{r.value("nom").toString(), r.value("description").toString(), r.value("couleur").toString(),
                             r.value("updated_at").toString()}
                     .join('|');
        return l;
    }

    // Optional so that init() can build a new temporary store in place and cleanup() can destroy
    // it, dropping all that the previous test wrote.
    std::optional<test::MagasinTemporaire> m_magasin;
};

void TestStoreSync::init()
{
    // The test fails at once when the temporary store cannot be made. The login is cleared so that
    // only a test that sets one, superadminIsNeverWritten, sees a configured login.
    QVERIFY(m_magasin.emplace().isValid());
    DatabaseHelper::setLoginSuperAdmin(QString());
}

void TestStoreSync::cleanup()
{
    // Cleared before the store goes, so a login set by one test never carries into the next.
    DatabaseHelper::setLoginSuperAdmin(QString());
    m_magasin.reset();
}

void TestStoreSync::syncedMarkSkipsRowsChangedSinceThePush()
{
    test::await(db().marquerCommeSynce({}));
    test::executer("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, updated_at) VALUES "
         "('p1', 't', 'arrivee', '2025-03-01T08:00:00.000', 0, '2025-03-01T07:00:00.000Z'), "
         "('p2', 't', 'fin_journee', '2025-03-01T16:00:00.000', 0, '2025-03-01T15:00:00.000Z')");
    // Records each id with the updatedAt it was read with, the pair a push would send. Marking
    // then compares these stamps with the rows as they stand.
    QList<DatabaseHelper::PointageEnvoye> envoyes;
    for (const auto &p : test::pointagesNonSynces())
        envoyes.append({p.id(), p.updatedAt()});
    QCOMPARE(envoyes.size(), 2);

    // A correction lands while the push is in flight.
    test::executer("UPDATE pointages SET horodatage = '2025-03-01T16:30:00.000', updated_at = '2025-03-01T15:31:00.000Z' "
         "WHERE id = 'p2'");
    // p1 still has its sent stamp 07:00 and is marked; p2 was sent at 15:00 but now holds 15:31,
    // so it stays unsynced for the next push.
    test::await(db().marquerCommeSynce(envoyes));

    const auto rows = test::lignes("SELECT id, synced, updated_at FROM pointages ORDER BY id");
    // Marking sets synced but leaves updated_at as it was.
    QCOMPARE(rows.at(0).value("synced").toLongLong(), 1);
    QCOMPARE(rows.at(0).value("updated_at").toString(), QStringLiteral("2025-03-01T07:00:00.000Z"));
    QCOMPARE(rows.at(1).value("synced").toLongLong(), 0);
    const auto next = test::pointagesNonSynces();
    QCOMPARE(next.size(), 1);
    QCOMPARE(next.first().id(), QStringLiteral("p2"));
}

void TestStoreSync::unsyncedReadIncludesDeletedClockings()
{
    // 'gone' is deleted but unsynced and 'done' is live but synced. Only 'gone' comes back, so
    // deletion does not hide a clocking from the push.
    test::executer("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime) VALUES "
         "('gone', 't', 'arrivee', '2025-03-01T08:00:00.000', 0, 1), "
         "('done', 't', 'arrivee', '2025-03-01T07:00:00.000', 1, 0)");
    const auto pointages = test::pointagesNonSynces();
    QCOMPARE(pointages.size(), 1);
    QCOMPARE(pointages.first().id(), QStringLiteral("gone"));
    QVERIFY(pointages.first().supprime());
}

void TestStoreSync::stampMapAcceptsOnlyTheSyncedTables()
{
    // The stamp 's1' is arbitrary text; the map returns stored stamps as they are.
    test::executer("INSERT INTO jours_feries (id, date, nom, updated_at) VALUES ('j1', '2025-12-24', 'Veille', 's1')");
    auto stamps = test::await(db().getLocalUpdatedAtMap(DatabaseHelper::TableSync::joursFeries));
    QCOMPARE(stamps.value("j1"), QStringLiteral("s1"));
    QCOMPARE(stamps.size(), 17); // the sixteen seeded holidays, unstamped
    // The string overload must give the same map when given the table's SQL name.
    stamps = test::await(db().getLocalUpdatedAtMap(QStringLiteral("jours_feries")));
    QCOMPARE(stamps.value("j1"), QStringLiteral("s1"));
    // A table outside the synced set, a name with extra SQL appended, and the deletion-list table
    // itself must each throw DatabaseException.
    for (const QString bad : {"travailleurs", "jours_feries; DROP TABLE absences", "suppressions_sync"})
        QVERIFY_THROWS_EXCEPTION(DatabaseException, test::await(db().getLocalUpdatedAtMap(bad)));
}

// Lets whole snapshots travel through QTest columns and QFETCH.
Q_DECLARE_METATYPE(synchro::Snapshot)

namespace {

// Seeds are stamped kAvant and pulled rows kApres, so in the upsert rows the pulled copy is the
// newer one.
const QString kAvant = QStringLiteral("2025-01-01T00:00:00.000Z");
const QString kApres = QStringLiteral("2025-06-01T00:00:00.000Z");

// A snapshot that holds one member only.
template<typename T>
synchro::Snapshot seul(const QString &membre, QList<T> synchro::Snapshot::*liste, std::type_identity_t<QList<T>> lignes)
{
    // std::type_identity_t keeps the third parameter out of template deduction. A braced list such
    // as {absence} then converts to QList<T>, with T taken from the member pointer alone.
    synchro::Snapshot s;
    s.membres.insert(membre);
    s.*liste = std::move(lignes);
    return s;
}

} // namespace

void TestStoreSync::upsertsKeepLocalOnlyColumns_data()
{
    QTest::addColumn<QString>("seed");
    QTest::addColumn<synchro::Snapshot>("pulled");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QVariantMap>("expected");

    using S = synchro::Snapshot;
    // The pulled absence changes type, end date and comment. Its values hold no label, status or
    // requester, and the seed's Congé, en_attente and u-1 must survive.
    synchro::AbsenceRecue absence;
    absence.ligne = {"a", kApres, {"t", "maladie", "2025-01-01", "2025-01-05", "grippe", 0}};
    QTest::newRow("absence keeps label, status, requester")
        << "INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id) VALUES ('t', 'N', 'P', 'g'); "
           "INSERT INTO absences (id, travailleur_id, type, type_libelle, date_debut, date_fin, statut, demande_par, "
           "updated_at) VALUES ('a', 't', 'conge', 'Congé', '2025-01-01', '2025-01-02', 'en_attente', 'u-1', '" + kAvant + "')"
        << seul("absences", &S::absences, {absence}) << "absences"
        << "SELECT type, date_fin, commentaire, type_libelle, statut, demande_par, updated_at FROM absences"
        << QVariantMap{{"type", "maladie"}, {"date_fin", "2025-01-05"}, {"commentaire", "grippe"},
                       {"type_libelle", "Congé"}, {"statut", "en_attente"}, {"demande_par", "u-1"},
                       {"updated_at", kApres}};
    // The local notice has lu = 1 and the pulled values carry no read flag. lu stays 1 while the
    // name, recipients and sent flag take the pulled values.
    QTest::newRow("notice keeps its read flag")
        << "INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, envoye, lu, "
           "date_creation, updated_at) VALUES ('n', 'Ana', 'd', '', 0, 1, 'c', '" + kAvant + "')"
        << seul("notifications", &S::notifications, {{"n", kApres, {"Ana B", "d", "x@y", 1, "c"}}}) << "notifications"
        << "SELECT travailleur_nom, destinataires, envoye, lu FROM notifications_email"
        << QVariantMap{{"travailleur_nom", "Ana B"}, {"destinataires", "x@y"}, {"envoye", 1}, {"lu", 1}};
    // Incidents are local-only: the count becomes 42 and 'Boiterie' stays.
    QTest::newRow("cattle count keeps its incidents")
        << "INSERT INTO bovins_journalier (id, date, nombre, incidents, updated_at) "
           "VALUES ('b', '2025-02-03', 10, 'Boiterie', '" + kAvant + "')"
        << seul("bovins", &S::bovins, {{"b", kApres, {"2025-02-03", 42}}}) << "bovins"
        << "SELECT nombre, incidents, updated_at FROM bovins_journalier"
        << QVariantMap{{"nombre", 42}, {"incidents", "Boiterie"}, {"updated_at", kApres}};
    // A setting has no local-only column; every field and the stamp come from the pull.
    QTest::newRow("setting overwritten")
        << "INSERT INTO parametres (id, cle, valeur, updated_at) VALUES ('p', 'societes', 'A', '" + kAvant + "')"
        << seul("parametres", &S::parametres, {{"p", kApres, {"societes", "A;B"}}}) << "parametres"
        << "SELECT cle, valeur, updated_at FROM parametres"
        << QVariantMap{{"cle", "societes"}, {"valeur", "A;B"}, {"updated_at", kApres}};
    // Deleting the seeded holidays leaves the pulled one as the only row, which the check's
    // single-row comparison needs.
    QTest::newRow("holiday overwritten")
        << "DELETE FROM jours_feries"
        << seul("joursFeries", &S::joursFeries, {{"j", kApres, {"12-24", "Veille", 1}}}) << "joursFeries"
        << "SELECT date, nom, recurrent FROM jours_feries"
        << QVariantMap{{"date", "12-24"}, {"nom", "Veille"}, {"recurrent", 1}};
    // Here the pulled values bring lu = 1 over a local 0, with societe and destinataires set only
    // by the pull. For visa reminders the read flag is taken from the server rather than kept.
    QTest::newRow("reminder carries its read flag")
        << "INSERT INTO groupes_fonction (id, nom) VALUES ('g', 'G'); "
           "INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id) VALUES ('t', 'N', 'P', 'g'); "
           "INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, document_type, date_echeance, "
           "periode_rappel, date_rappel, lu, date_creation, updated_at) "
           "VALUES ('v', 't', 'N', 'limosa', '2025-01-01', '1_mois', '2024-12-01', 0, 'c', '" + kAvant + "')"
        << seul("notificationsVisa", &S::notificationsVisa,
                {{"v", kApres, {"t", "N", "S", "limosa", "2025-01-01", "1_mois", "2024-12-01", "a@b", 1, 1, "c"}}})
        << "notificationsVisa"
        << "SELECT societe, destinataires, envoye, lu FROM notifications_visa"
        << QVariantMap{{"societe", "S"}, {"destinataires", "a@b"}, {"envoye", 1}, {"lu", 1}};
}

void TestStoreSync::upsertsKeepLocalOnlyColumns()
{
    QFETCH(QString, seed);
    QFETCH(synchro::Snapshot, pulled);
    QFETCH(QString, member);
    QFETCH(QString, check);
    QFETCH(QVariantMap, expected);
    // Seeds are split on "; " and run one statement at a time, so no seed value may contain that
    // sequence.
    for (const QString &sql : seed.split(QStringLiteral("; ")))
        test::executer(sql);
    // The row fails unless the merge counted an insert or update for its member.
    QVERIFY(tirer(pulled, member));
    const auto rows = test::lignes(check);
    QCOMPARE(rows.size(), 1);
    // Values compare as strings, so integer columns match the plain numbers given in the rows.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(rows.first().value(it.key()).toString(), it.value().toString());
}

void TestStoreSync::pulledKeyAndDayReplaceLocalRowsUnderAnotherId()
{
    // The pulled setting shares the key 'societes' but has id 'server'. The local row is replaced,
    // leaving one row with the server's id and value 'B'.
    test::executer("INSERT INTO parametres (id, cle, valeur, updated_at) VALUES ('local', 'societes', 'A', 'x')");
    QVERIFY(tirer(seul("parametres", &synchro::Snapshot::parametres, {{"server", "y", {"societes", "B"}}}), "parametres"));
    auto rows = test::lignes("SELECT id, valeur FROM parametres WHERE cle = 'societes'");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("id").toString(), QStringLiteral("server"));
    QCOMPARE(rows.first().value("valeur").toString(), QStringLiteral("B"));

    // Cattle counts are keyed by day in the same way: the local row for 2025-02-03 gives way to
    // the server's row for that date.
    test::executer("INSERT INTO bovins_journalier (id, date, nombre, incidents) VALUES ('local', '2025-02-03', 5, 'Boiterie')");
    QVERIFY(tirer(seul("bovins", &synchro::Snapshot::bovins, {{"server", "y", {"2025-02-03", 7}}}), "bovins"));
    rows = test::lignes("SELECT id, nombre, incidents FROM bovins_journalier");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("id").toString(), QStringLiteral("server"));
    QCOMPARE(rows.first().value("nombre").toLongLong(), 7);
    // The pulled row is stored as given: the incidents of the row it displaced do not move to it.
    QVERIFY(rows.first().value("incidents").isNull());
    // The displaced id goes to the server as deleted.
    QCOMPARE(scalar("SELECT COUNT(*) FROM suppressions_sync WHERE table_nom = 'bovins_journalier' AND ligne_id = 'local'")
                 .toInt(),
             1);
}

void TestStoreSync::oneCattleCountPerDay_data()
{
    QTest::addColumn<QString>("local");      // "id stamp" held here for the day, or ""
    QTest::addColumn<QStringList>("tires");  // "id stamp nombre" pulled for the same day, in order
    QTest::addColumn<QString>("survivant");
    QTest::addColumn<QStringList>("notees"); // ids whose deletion is noted for the push
    const QString t1 = QStringLiteral("2025-03-01T10:00:00.000Z");
    const QString t2 = QStringLiteral("2025-03-02T10:00:00.000Z");
    // Local a at t1 against pulled b at t2: the later stamp wins, so b stays and a's deletion is
    // noted for the push.
    QTest::newRow("newer pulled wins") << "a " + t1 << QStringList{"b " + t2 + " 2"} << "b" << QStringList{"a"};
    QTest::newRow("older pulled gives way") << "a " + t2 << QStringList{"b " + t1 + " 2"} << "a" << QStringList{"b"};
    // With equal stamps the smaller id wins, whether it is held here or pulled, so every
    // installation keeps the same row.
    QTest::newRow("equal stamps, smaller id here") << "a " + t1 << QStringList{"b " + t1 + " 2"} << "a"
                                                   << QStringList{"b"};
    QTest::newRow("equal stamps, smaller id pulled") << "b " + t1 << QStringList{"a " + t1 + " 2"} << "a"
                                                     << QStringList{"b"};
    // A server that keeps both ids: the same survivor whatever their order or what is held here.
    for (const QString &local : {QString(), "a " + t1, "b " + t2})
        for (const bool inverse : {false, true}) {
            // The server holds a at t1 with count 1 and b at t2 with count 2. b is newest in every
            // case, so it survives whatever is held here, and a is noted even when it only came
            // from the server.
            QStringList tires{"a " + t1 + " 1", "b " + t2 + " 2"};
            if (inverse)
                std::reverse(tires.begin(), tires.end());
            // Row names come from the order flag and the first letter of the local id.
            QTest::addRow("server holds both%s, here %s", inverse ? " (newer first)" : "",
                          local.isEmpty() ? "nothing" : qPrintable(local.left(1)))
                << local << tires << "b" << QStringList{"a"};
        }
}

void TestStoreSync::oneCattleCountPerDay()
{
    QFETCH(QString, local);
    QFETCH(QStringList, tires);
    QFETCH(QString, survivant);
    QFETCH(QStringList, notees);
    // An empty local means the day starts without a row. Otherwise the held row carries
    // 'Boiterie', which lets the loop tell a kept local row from a pulled one.
    if (!local.isEmpty()) {
        const QStringList v = local.split(' ');
        test::executer("INSERT INTO bovins_journalier (id, date, nombre, incidents, updated_at) "
                       "VALUES (?, '2025-02-03', 0, 'Boiterie', ?)",
                       {v.at(0), v.at(1)});
    }
    QList<synchro::Ligne> lignes;
    for (const QString &t : tires) {
        const QStringList v = t.split(' ');
        // Each entry "id stamp nombre" becomes a line dated 2025-02-03 with the count as an
        // integer.
        lignes.append({v.at(0), v.at(1), {"2025-02-03", v.at(2).toLongLong()}});
    }
    const auto snapshot = seul("bovins", &synchro::Snapshot::bovins, lignes);
    // Pulled five times: the day stays as the first pull left it, and nothing more is written.
    for (int tirage = 0; tirage < 5; ++tirage) {
        // The counter map is ignored here; the table itself is checked after every pull.
        test::await(db().fusionnerDepuisSync(snapshot));
        const auto rows = test::lignes("SELECT id, nombre, incidents FROM bovins_journalier");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("id").toString(), survivant);
        // A count kept here keeps its own incidents; a pulled one comes without any.
        QCOMPARE(rows.first().value("incidents").isNull(), !local.startsWith(survivant));
    }
    // Sorted by id so that the comparison does not depend on noting order. Matching notees after
    // five pulls also shows that each id is noted once.
    QStringList vues;
    for (const auto &r : test::lignes("SELECT ligne_id FROM suppressions_sync WHERE table_nom = 'bovins_journalier' "
                                      "ORDER BY ligne_id"))
        vues << r.value("ligne_id").toString();
    QCOMPARE(vues, notees);
}

void TestStoreSync::accountMergeFollowsTheStamp()
{
    const QString t1 = QStringLiteral("2025-03-01T10:00:00.000Z");
    const QString t2 = QStringLiteral("2025-03-02T10:00:00.000Z");
    // The local account holds hash 'local' at stamp t1.
    test::executer("INSERT INTO utilisateurs_app (id, login, mot_de_passe_hash, updated_at) VALUES ('u', 'marc', 'local', ?)", {t1});

    // The pull carries the same stamp t1, so nothing is written and the local hash stays.
    QVERIFY(!tirer(comptes({compte("u", "marc", t1)}), "utilisateurs"));
    QCOMPARE(scalar("SELECT mot_de_passe_hash FROM utilisateurs_app WHERE id = 'u'").toString(), QStringLiteral("local"));

    // Stamp t2 is newer, and entry 2 of the values is cleared; the pull replaces hash, admin flag
    // and stamp.
    synchro::CompteRecu newer = compte("u", "marc", t2);
    newer.valeurs[2] = 0;
    QVERIFY(tirer(comptes({newer}), "utilisateurs"));
    auto row = test::lignes("SELECT * FROM utilisateurs_app WHERE id = 'u'").first();
    QCOMPARE(row.value("mot_de_passe_hash").toString(), QStringLiteral("server-hash"));
    QCOMPARE(row.value("est_admin").toLongLong(), 0);
    QCOMPARE(row.value("updated_at").toString(), t2);
    QVERIFY(row.value("travailleur_id").isNull());

    // A new id never takes over a login held here by an account the snapshot lacks.
    const QVariantMap r = test::await(db().fusionnerDepuisSync(comptes({compte("v", "MARC", QString())})));
    // 'MARC' under the new id 'v' matches the held login 'marc' apart from case. The merge reports
    // one conflict and writes nothing.
    QVERIFY(!ecrit(r, "utilisateurs"));
    QCOMPARE(r.value("utilisateursEnConflit").toInt(), 1);
    const auto rows = test::lignes("SELECT id, login, mot_de_passe_hash FROM utilisateurs_app");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("id").toString(), QStringLiteral("u"));
    QCOMPARE(rows.first().value("mot_de_passe_hash").toString(), QStringLiteral("server-hash"));
}

void TestStoreSync::superadminIsNeverWritten_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("login");
    // Three ways a pulled account can point at the built-in one: its fixed id, its stored login
    // SuperAdmin in another case, or a login configured by setLoginSuperAdmin in another case.
    QTest::newRow("its id") << QString() << "superadmin-builtin" << "someone";
    QTest::newRow("stored login, other case") << QString() << "u-1" << "superadmin";
    QTest::newRow("configured login, other case") << "Root.Admin" << "u-1" << "root.ADMIN";
}

void TestStoreSync::superadminIsNeverWritten()
{
    QFETCH(QString, configured);
    QFETCH(QString, id);
    QFETCH(QString, login);
    insertSuperadmin();
    DatabaseHelper::setLoginSuperAdmin(configured);
    const auto before = test::lignes("SELECT * FROM utilisateurs_app");
    // The stamp lies far in the future, so the pull would win on stamp alone. Even so nothing is
    // counted, and every row compares equal to before.
    QVERIFY(!tirer(comptes({compte(id, login, "2099-01-01T00:00:00.000Z")}), "utilisateurs"));
    QCOMPARE(test::lignes("SELECT * FROM utilisateurs_app"), before);
}

void TestStoreSync::deletedIdsAreSkippedUntilAcknowledged_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("member");
    QTest::addColumn<synchro::Snapshot>("pulled");
    using S = synchro::Snapshot;
    const QString s = QStringLiteral("2025-01-01T00:00:00.000Z");
    // Each row names the SQL table, the snapshot member and one pulled row with id 'gone'.
    QTest::newRow("account") << "utilisateurs_app" << "utilisateurs" << comptes({compte("gone", "marc", s)});
    QTest::newRow("holiday") << "jours_feries" << "joursFeries"
                             << seul("joursFeries", &S::joursFeries, {{"gone", s, {"2025-02-03", "N", 0}}});
    QTest::newRow("notice") << "notifications_email" << "notifications"
                            << seul("notifications", &S::notifications, {{"gone", s, {"N", "d", "", 0, "c"}}});
    QTest::newRow("cattle count") << "bovins_journalier" << "bovins"
                                  << seul("bovins", &S::bovins, {{"gone", s, {"2025-02-03", 3}}});
}

void TestStoreSync::deletedIdsAreSkippedUntilAcknowledged()
{
    QFETCH(QString, table);
    QFETCH(QString, member);
    QFETCH(synchro::Snapshot, pulled);
    const QString id = QStringLiteral("gone");
    const auto pull = [&]() -> bool { return tirer(pulled, member); };
    // The table name comes from the data row, while the id is bound as a parameter.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ?").arg(table);

    // The deletion is noted before any row with that id exists here, and the pull then skips that
    // id.
    test::noterSuppression(table, id);
    QVERIFY(!pull());
    QCOMPARE(scalar(count, {id}).toLongLong(), 0);

    // Passing the read entries back to effacerSuppressions acknowledges them. The same pull then
    // inserts the row, as the count of 1 shows.
    const auto suppressions = test::suppressionsNotees();
    QCOMPARE(suppressions.size(), 1);
    QCOMPARE(suppressions.first().table, table);
    test::await(db().effacerSuppressions(suppressions));
    QVERIFY(test::suppressionsNotees().isEmpty());
    QVERIFY(pull());
    QCOMPARE(scalar(count, {id}).toLongLong(), 1);
}

void TestStoreSync::outrightDeletesAreRemembered()
{
    // Pulling creates u1, so it exists here before it is deleted.
    QVERIFY(tirer(comptes({compte("u1", "marc", "2025-01-01T00:00:00.000Z")}), "utilisateurs"));
    // The store picks the holiday's id, so it is read back by date.
    test::await(db().insertJourFerie("2025-07-21", "Fête nationale", false));
    const QString ferie = scalar("SELECT id FROM jours_feries WHERE date = '2025-07-21'").toString();

    // Deleting through the store's own methods notes each id, as the two noted entries at the end
    // show.
    test::await(db().deleteUtilisateur("u1"));
    test::await(db().deleteJourFerie(ferie));

    // The next pull brings neither back.
    synchro::Snapshot retour = comptes({compte("u1", "marc", "2099-01-01T00:00:00.000Z")});
    // Adding joursFeries to membres lets one merge carry both the account and the holiday.
    retour.membres.insert(QStringLiteral("joursFeries"));
    retour.joursFeries = {{ferie, "2099-01-01T00:00:00.000Z", {"2025-07-21", "Fête nationale", 0}}};
    const QVariantMap r = test::await(db().fusionnerDepuisSync(retour));
    QVERIFY(!ecrit(r, "utilisateurs"));
    QVERIFY(!ecrit(r, "joursFeries"));
    QCOMPARE(scalar("SELECT COUNT(*) FROM utilisateurs_app WHERE id = 'u1'").toLongLong(), 0);
    QCOMPARE(scalar("SELECT COUNT(*) FROM jours_feries WHERE id = ?", {ferie}).toLongLong(), 0);
    QCOMPARE(test::suppressionsNotees().size(), 2);
}

void TestStoreSync::deletionListRejectsOtherTables()
{
    // absences is not a table that deletions may be noted for, so noting one must throw.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, test::noterSuppression("absences", "a"));
    // An entry recorded again after it was read is not cleared by the old acknowledgement.
    DatabaseHelper::Suppression old{QStringLiteral("jours_feries"), QStringLiteral("j"), QStringLiteral("2000")};
    // old carries "2000" as its third field, which does not match the entry noted now, so
    // acknowledging old leaves this entry in place.
    test::noterSuppression("jours_feries", "j");
    test::await(db().effacerSuppressions({old}));
    QCOMPARE(test::suppressionsNotees().size(), 1);
}

void TestStoreSync::duplicateGroupsFoldIntoTheSmallestId()
{
    // g4 comes first here (this installation's own seed), g0 has the smaller id.
    test::executer("DELETE FROM groupes_fonction");
    // Three rows named 'Abattoir': g4 is live, first in order and hidden; g0 is live with order 4;
    // gd is deleted. px and vx have names of their own, and vx is deleted.
    test::executer("INSERT INTO groupes_fonction (id, nom, ordre, masque, supprime, updated_at) VALUES "
         "('g4', 'Abattoir', 0, 1, 0, '2025-01-01T00:00:00.000Z'), ('g0', 'Abattoir', 4, 0, 0, 's0'), "
         "('gd', 'Abattoir', 1, 0, 1, 'sd'), ('px', 'PAT', 2, 0, 0, 'sp'), ('vx', 'Ancien', 3, 0, 1, 'sv')");
    // Main groups point at g4, at the deleted copy gd and at vx, with stamps w1 to w4 so any
    // restamping would show.
    test::executer("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id, updated_at) VALUES "
         "('both', 'A', 'A', 'g4', 'w1'), ('second', 'B', 'B', 'g4', 'w2'), ('ancien', 'C', 'C', 'gd', 'w3'), "
         "('seul', 'D', 'D', 'vx', 'w4')");
    // 'both' is linked to g0 and g4 and must end with a single link.
    test::executer("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES "
         "('both', 'g0'), ('both', 'g4'), ('second', 'g4'), ('ancien', 'gd'), ('seul', 'vx')");

    // The merge folds them even when the snapshot brings no row.
    test::await(db().fusionnerDepuisSync(synchro::Snapshot{}));

    // Five links become four: both's two links merge on g0, second's and ancien's move to g0
    // (ancien's from the deleted gd), and seul keeps vx, which shares its name with no other
    // group.
    const auto liens = test::liensTravailleurGroupe();
    QCOMPARE(liens.size(), 4);
    QCOMPARE(liens.at(0), (QVariantMap{{"travailleurId", "ancien"}, {"groupeId", "g0"}}));
    QCOMPARE(liens.at(1), (QVariantMap{{"travailleurId", "both"}, {"groupeId", "g0"}}));
    QCOMPARE(liens.at(2), (QVariantMap{{"travailleurId", "second"}, {"groupeId", "g0"}}));
    QCOMPARE(liens.at(3), (QVariantMap{{"travailleurId", "seul"}, {"groupeId", "vx"}}));
    // Main groups follow, unstamped.
    QCOMPARE(test::lignes("SELECT id, groupe_fonction_id, updated_at FROM travailleurs ORDER BY id"),
             (QList<QVariantMap>{{{"id", "ancien"}, {"groupe_fonction_id", "g0"}, {"updated_at", "w3"}},
                                 {{"id", "both"}, {"groupe_fonction_id", "g0"}, {"updated_at", "w1"}},
                                 {{"id", "second"}, {"groupe_fonction_id", "g0"}, {"updated_at", "w2"}},
                                 {{"id", "seul"}, {"groupe_fonction_id", "vx"}, {"updated_at", "w4"}}}));
    // The survivor takes the first one's place and hidden flag; the other's deletion is
    // stamped after its own stamp, so that the server takes it.
    const auto groupes = test::lignes("SELECT id, ordre, masque, supprime, updated_at FROM groupes_fonction ORDER BY id");
    // g0 takes ordre 0 and masque 1 from g4 but keeps its own stamp s0.
    QCOMPARE(groupes.at(0), (QVariantMap{{"id", "g0"}, {"ordre", 0}, {"masque", 1}, {"supprime", 0}, {"updated_at", "s0"}}));
    QCOMPARE(groupes.at(1).value("id").toString(), QStringLiteral("g4"));
    QCOMPARE(groupes.at(1).value("supprime").toLongLong(), 1);
    // ISO stamps compare correctly as strings, so the lexical comparison checks that g4's deletion
    // is stamped after 2025-01-01.
    QVERIFY2(groupes.at(1).value("updated_at").toString() > QStringLiteral("2025-01-01T00:00:00.000Z"),
             qPrintable(groupes.at(1).value("updated_at").toString()));
    // gd was already deleted and comes through untouched, as do the unrelated px and vx.
    QCOMPARE(groupes.at(2), (QVariantMap{{"id", "gd"}, {"ordre", 1}, {"masque", 0}, {"supprime", 1}, {"updated_at", "sd"}}));
    QCOMPARE(groupes.at(3), (QVariantMap{{"id", "px"}, {"ordre", 2}, {"masque", 0}, {"supprime", 0}, {"updated_at", "sp"}}));
    QCOMPARE(groupes.at(4), (QVariantMap{{"id", "vx"}, {"ordre", 3}, {"masque", 0}, {"supprime", 1}, {"updated_at", "sv"}}));

    // Folded once: the next merge writes nothing.
    const auto avant = test::contenuSynchronise();
    // A second merge of an empty snapshot must leave all synchronised content equal.
    test::await(db().fusionnerDepuisSync(synchro::Snapshot{}));
    QVERIFY(test::contenuSynchronise() == avant);
}

// Copies of one group made apart fold alike on every installation, whatever their ids: one
// that was changed before one that never was, then the smallest id; a change newer than the
// survivor's goes to it at its own stamp.
void TestStoreSync::foldKeepsTheChangedCopy_data()
{
    QTest::addColumn<QString>("copies"); // groupes_fonction rows (id, description, couleur, updated_at)
    QTest::addColumn<QString>("survivant");
    QTest::addColumn<QString>("attendu");
    // Neither copy was changed, so the smaller id a survives and the stamp stays empty.
    QTest::newRow("jamais changées") << "('a', 'Équipe abattoir', 'FFF44336', ''), ('b', 'Équipe abattoir', 'FFF44336', '')"
                                     << "a" << "Abattoir|Équipe abattoir|FFF44336|";
    // Only b was changed, so b survives even though its id is larger.
    QTest::newRow("la copie changée a le plus grand id")
        << "('a', 'Équipe abattoir', 'FFF44336', ''), ('b', 'Découpe', 'FF112233', '2025-03-01T00:00:00.000Z')"
        << "b" << "Abattoir|Découpe|FF112233|2025-03-01T00:00:00.000Z";
    // a and b were both changed. a, the smaller of the changed ids, survives, while b's newer
    // description, colour and stamp move onto it.
    QTest::newRow("deux copies changées, la plus récente perd")
        << "('a', 'Ancienne', 'FF000001', '2025-01-01T00:00:00.000Z'), ('b', 'Récente', 'FF000002', '2025-03-01T00:00:00.000Z'), "
           "('c', 'Équipe abattoir', 'FFF44336', '')"
        << "a" << "Abattoir|Récente|FF000002|2025-03-01T00:00:00.000Z";
}

void TestStoreSync::foldKeepsTheChangedCopy()
{
    QFETCH(QString, copies);
    QFETCH(QString, survivant);
    QFETCH(QString, attendu);
    test::executer("DELETE FROM groupes_fonction");
    // A temp table lets each data row be written as a VALUES list of four fields, with nom set to
    // 'Abattoir' for all copies.
    test::executer("CREATE TEMP TABLE copies (id, description, couleur, updated_at)");
    test::executer("INSERT INTO copies VALUES " + copies);
    test::executer("INSERT INTO groupes_fonction (id, nom, description, couleur, updated_at) "
                   "SELECT id, 'Abattoir', description, couleur, updated_at FROM copies");
    test::executer("DROP TABLE copies");

    // An empty snapshot is enough to start the fold.
    test::await(db().fusionnerDepuisSync(synchro::Snapshot{}));

    QCOMPARE(vivants(), QStringList{attendu});
    // Exactly one live group remains, and it carries the expected id.
    QCOMPARE(scalar("SELECT id FROM groupes_fonction WHERE supprime = 0").toString(), survivant);
    // Folded once: the next merge writes nothing.
    const auto avant = test::contenuSynchronise();
    test::await(db().fusionnerDepuisSync(synchro::Snapshot{}));
    QVERIFY(test::contenuSynchronise() == avant);
}

// A group changed here and pulled deleted: when another live group bears the name it had
// there, the deletion was another installation's fold, and the change goes to the survivor
// (at its own stamp, when newer than the survivor's) instead of being lost; a deletion made
// by hand (no live group of that name) stands.
void TestStoreSync::changeToAGroupFoldedElsewhereMovesToTheSurvivor_data()
{
    QTest::addColumn<bool>("survivantAilleurs");
    QTest::addColumn<bool>("remplacement");
    QTest::addColumn<QStringList>("attendus");
    const QStringList deplace{"Boucherie|Changée ici|FF445566|2025-02-01T00:00:00.000Z"};
    QTest::newRow("pli ailleurs, pull") << true << false << deplace;
    QTest::newRow("pli ailleurs, remplacement complet") << true << true << deplace;
    QTest::newRow("supprimé à la main") << false << false << QStringList{};
}

void TestStoreSync::changeToAGroupFoldedElsewhereMovesToTheSurvivor()
{
    QFETCH(bool, survivantAilleurs);
    QFETCH(bool, remplacement);
    QFETCH(QStringList, attendus);
    test::executer("DELETE FROM groupes_fonction");
    // With no waiting seeds, the group inserted here is treated as ordinary local data.
    test::executer("DELETE FROM graines_en_attente");
    // Here b is named Boucherie and was changed at 2025-02-01.
    test::executer("INSERT INTO groupes_fonction (id, nom, description, couleur, updated_at) VALUES "
                   "('b', 'Boucherie', 'Changée ici', 'FF445566', '2025-02-01T00:00:00.000Z')");
    // The server sends b deleted, under the name Abattoir, at the later stamp 2025-03-01.
    QList<GroupeFonction> recus{GroupeFonction("b", "Abattoir", "FFF44336",
                                               {.description = QString("Équipe abattoir"), .supprime = true,
                                                .updatedAt = QString("2025-03-01T00:00:00.000Z")})};
    // A live 'Abattoir' in the same snapshot marks b's deletion as a fold made elsewhere. The
    // change then moves to a under the name Boucherie at 2025-02-01, since a is unstamped.
    if (survivantAilleurs)
        recus << GroupeFonction("a", "Abattoir", "FFF44336", {.description = QString("Équipe abattoir"), .updatedAt = QString()});
    const synchro::Snapshot s = groupes(recus);
    if (remplacement)
        test::await(db().remplacerDepuisSync(s));
    else
        test::await(db().fusionnerDepuisSync(s));

    QCOMPARE(vivants(), attendus);
    // b stays deleted in every row; only its content moves.
    QCOMPARE(scalar("SELECT supprime FROM groupes_fonction WHERE id = 'b'").toInt(), 1);
}

// A new store's seeds wait for its first exchange with the server (the push leaves them out
// meanwhile). A server without groups takes them from the next push; one that holds groups
// but not a seed no longer has it, and the seed goes, unless something here names it. Only the
// first exchange decides: later ones leave the seeds alone.
void TestStoreSync::waitingSeedsMeetTheServer_data()
{
    QTest::addColumn<bool>("remplacement");
    QTest::addColumn<QString>("serveur"); // "vide", "autres" (another group), "abattoir" (the seed, changed)
    QTest::addColumn<QStringList>("noms"); // the live groups afterwards
    // The six groups a new store is seeded with, as they appear when sorted.
    const QStringList semes{"Abattoir", "Admin", "Chauffeur", "Equipe de nuit", "Horeca", "PAT"};
    QTest::newRow("serveur sans groupes, pull") << false << "vide" << semes;
    QTest::newRow("serveur sans groupes, remplacement complet") << true << "vide" << semes;
    // "Admin" holds a worker here: the push carries it, so a real server holds it too.
    QTest::newRow("autres groupes, pull") << false << "autres" << QStringList{"Admin", "Cuisine"};
    // A full replacement keeps only what the server sent, so Admin goes despite its worker.
    QTest::newRow("autres groupes, remplacement complet") << true << "autres" << QStringList{"Cuisine"};
    // The server's changed Abattoir keeps that seed, and Admin stays because a worker names it.
    QTest::newRow("la graine changée sur le serveur, pull") << false << "abattoir" << QStringList{"Abattoir", "Admin"};
    QTest::newRow("la graine changée sur le serveur, remplacement complet")
        << true << "abattoir" << QStringList{"Abattoir"};
}

void TestStoreSync::waitingSeedsMeetTheServer()
{
    QFETCH(bool, remplacement);
    QFETCH(QString, serveur);
    QFETCH(QStringList, noms);
    // Seed ids are generated when the store is made, so they are looked up by name.
    const QString admin = scalar("SELECT id FROM groupes_fonction WHERE nom = 'Admin'").toString();
    const QString abattoir = scalar("SELECT id FROM groupes_fonction WHERE nom = 'Abattoir'").toString();
    // A worker on Admin makes it the one seed that something here names.
    test::executer("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id) VALUES ('w', 'N', 'P', ?)", {admin});
    // Lists the sorted names of the groups a push for January 2025 would carry. Before the first
    // exchange only Admin is carried.
    const auto pousses = [&] {
        QStringList l;
        for (const GroupeFonction &g : test::await(db().lireDonneesPush("2025-01-01", "2025-01-31")).groupes)
            l << g.nom();
        l.sort();
        return l;
    };
    QCOMPARE(pousses(), QStringList{"Admin"});

    QList<GroupeFonction> recus;
    // "autres" sends an unrelated group, and "abattoir" sends the seed's own id with a new colour;
    // "vide" sends an empty list.
    if (serveur == "autres")
        recus << GroupeFonction("x", "Cuisine", "FF009688", {.updatedAt = QString("2025-01-01T00:00:00.000Z")});
    else if (serveur == "abattoir")
        recus << GroupeFonction(abattoir, "Abattoir", "FF112233", {.updatedAt = QString("2025-01-01T00:00:00.000Z")});
    if (remplacement)
        test::await(db().remplacerDepuisSync(groupes(recus)));
    else
        test::await(db().fusionnerDepuisSync(groupes(recus)));

    QStringList vus;
    for (const QVariantMap &r : test::lignes("SELECT nom FROM groupes_fonction WHERE supprime = 0 ORDER BY nom"))
        vus << r.value("nom").toString();
    // After the exchange, the push carries exactly the live groups.
    QCOMPARE(vus, noms);
    QCOMPARE(pousses(), noms);
    if (serveur == "abattoir")
        QCOMPARE(scalar("SELECT couleur FROM groupes_fonction WHERE id = ?", {abattoir}).toString(), QString("FF112233"));

    // The next exchange, with a server that holds another group, leaves them as they are.
    test::await(db().fusionnerDepuisSync(
        groupes({GroupeFonction("y", "Cuisine", "FF009688", {.updatedAt = QString("2025-01-02T00:00:00.000Z")})})));
    vus.clear();
    // The group 'y' from the second exchange is left out, so only the earlier survivors are
    // compared.
    for (const QVariantMap &r : test::lignes("SELECT nom FROM groupes_fonction WHERE supprime = 0 AND id <> 'y' ORDER BY nom"))
        vus << r.value("nom").toString();
    QCOMPARE(vus, noms);
}

void TestStoreSync::purgeKeepsOnlyTheSuperadmin()
{
    // A store that has met its server: its seeds no longer wait for it.
    test::executer("DELETE FROM graines_en_attente");
    // The built-in account must outlast the replacement, while 'marc' must not.
    insertSuperadmin();
    test::executer("INSERT INTO utilisateurs_app (id, login, mot_de_passe_hash) VALUES ('u', 'marc', 'h')");
    test::executer("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced) VALUES ('p', 't', 'arrivee', 'h', 1)");
    test::executer("INSERT INTO parametres (id, cle, valeur) VALUES ('p', 'k', 'v')");
    // A noted deletion, used to check that the replacement keeps the deletion list.
    test::noterSuppression("jours_feries", "j");

    // A snapshot that holds every member, each empty.
    synchro::Snapshot vide;
    for (const char *membre : {"groupes", "travailleurs", "pointages", "bovins", "joursFeries", "notifications",
                               "notificationsVisa", "absences", "parametres", "utilisateurs"})
        vide.membres.insert(QLatin1String(membre));
    // A full replacement with every member listed and empty.
    test::await(db().remplacerDepuisSync(vide));

    // Every synced table, link table included, must end empty.
    for (const QString table : {"notifications_visa", "notifications_email", "absences", "parametres",
                                "bovins_journalier", "jours_feries", "travailleur_groupes", "pointages",
                                "travailleurs", "groupes_fonction"})
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong(), 0);
    // group_concat of a single row is just its id, so this shows that only the built-in account
    // remains.
    QCOMPARE(scalar("SELECT group_concat(id) FROM utilisateurs_app").toString(), QStringLiteral("superadmin-builtin"));
    // The deletion noted before the replacement is still there.
    QCOMPARE(test::suppressionsNotees().size(), 1);
}

// Runs the suite without a GUI application. The moc include supplies the meta-object code that the
// Q_OBJECT class declared in this .cpp needs.
QTEST_GUILESS_MAIN(TestStoreSync)
#include "tst_store_sync.moc"
