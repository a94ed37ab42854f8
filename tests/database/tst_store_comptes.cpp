/*
 * Tests the group, worker, account, clocking and settings store reached through the DatabaseHelper
 * singleton, each test against a fresh temporary store built in init and dropped in cleanup. Each
 * test seeds rows either through the helper's asynchronous methods, awaited with test::await, or
 * through raw SQL via test::executer, then checks results through the helper's reads and through
 * direct queries with test::lignes. Together they pin down upserts and skips on existing ids,
 * visibility by the deleted, archived and in-order flags, the move of sole members to the fallback
 * group when a group is deleted, case-insensitive login uniqueness, and that the set reads agree
 * with the per-item reads.
 */
#include "database/database.h"
#include "database/database_helper.h"
#include "models/record_exception.h"

#include "support/await.h"
#include "support/ids.h"
#include "support/resume_travailleur_test.h"
#include "support/environnement_test.h"
#include "support/tables_lues.h"

#include <QDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using test::ids;

// Shortcut to the one shared helper instance that every test calls.
DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

// The surname is derived from the id, so id w gets the surname "Nom w", which a later test
// compares against. The fixed update stamp lets tests check that moving or regrouping a worker
// leaves the stamp untouched.
Travailleur travailleur(const QString &id, const QString &groupe, bool archive = false, bool enOrdre = true,
                        bool supprime = false)
{
    return Travailleur(id, QStringLiteral("Nom ") + id, QStringLiteral("Prenom"), groupe, std::nullopt,
                       std::nullopt,
                       {.supprime = supprime, .archive = archive, .enOrdre = enOrdre,
                        .updatedAt = QStringLiteral("2025-01-01T00:00:00.000Z")});
}

// The name parameter lets a test reinsert an existing id under another name and show that the
// insert was ignored.
GroupeFonction groupe(const QString &id, const QString &nom = QStringLiteral("G"))
{
    return GroupeFonction(id, nom, QStringLiteral("FF000000"));
}

// The password hash is 64 repeated characters, so it is never empty and the NOT NULL rule on the
// hash does not reject these accounts.
UtilisateurApp compte(const QString &id, const QString &login)
{
    return UtilisateurApp(id, login, QString(64, QLatin1Char('a')));
}

} // namespace

// Qt Test fixture: each private slot is a test, and a slot with a _data twin runs once for each
// row added there.
class TestStoreComptes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void setParametreUpserts();
    void setParametreEmptyList();
    void missingRequiredValueWritesNothing_data();
    void missingRequiredValueWritesNothing();
    void groupesListHiddenNotDeleted();
    void insertGroupeTakesNextOrdre();
    void visibilityByFlags_data();
    void visibilityByFlags();
    void deleteGroupeMovesSoleMembers_data();
    void deleteGroupeMovesSoleMembers();
    void deleteGroupeRefusesFallback();
    void fallbackDeletedStaysDeleted();
    void insertTravailleurMemberships();
    void appartenancesEnUneLecture();
    void travailleursLusCommeFromMap();
    void setGroupesTravailleur();
    void deleteTravailleurMarksClockings();
    void loginUniqueWithoutCase_data();
    void loginUniqueWithoutCase();
    void loginLookupPrefersExactThenLowestId_data();
    void loginLookupPrefersExactThenLowestId();

private:
    // Holds the temporary store for the current test only. It is optional so that init can build
    // it in place and cleanup can destroy it before the next test.
    std::optional<test::MagasinTemporaire> m_magasin;
};

void TestStoreComptes::init()
{
    // emplace builds a new store on every run, and isValid fails the test at once if it could not
    // be set up, so no test body runs without a store.
    QVERIFY(m_magasin.emplace().isValid());
}

void TestStoreComptes::cleanup()
{
    // Destroying the store between tests keeps one test's rows out of the next.
    m_magasin.reset();
}

void TestStoreComptes::setParametreUpserts()
{
    // A key that was never written reads back as nullopt, not as an empty text.
    QCOMPARE(test::await(db().getParametre(QStringLiteral("societes"))), std::nullopt);
    test::await(db().setParametre(QStringLiteral("societes"), QStringLiteral("A")));
    // The second write on the same key replaces the value instead of adding a row, as the row
    // count of one below checks.
    test::await(db().setParametre(QStringLiteral("societes"), QStringLiteral("B;C")));
    QCOMPARE(test::await(db().getParametre(QStringLiteral("societes"))), QStringLiteral("B;C"));
    auto rows = test::lignes(QStringLiteral("SELECT * FROM parametres WHERE cle = 'societes'"));
    QCOMPARE(rows.size(), 1);
    // Each write also fills updated_at.
    QVERIFY(!rows.first().value(QStringLiteral("updated_at")).toString().isEmpty());

    // Two writers of a new key started together: neither fails, the second value stays.
    auto premier = db().setParametre(QStringLiteral("nouvelle"), QStringLiteral("1"));
    // Both tasks are created before either is awaited, so the two writes of the key overlap.
    // Awaiting them in creation order then shows that neither throws on the duplicate key and that
    // only one row remains.
    auto second = db().setParametre(QStringLiteral("nouvelle"), QStringLiteral("2"));
    test::await(std::move(premier));
    test::await(std::move(second));
    rows = test::lignes(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'nouvelle'"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(QStringLiteral("valeur")).toString(), QStringLiteral("2"));
}

void TestStoreComptes::setParametreEmptyList()
{
    // An empty list joined is a null text: stored as the empty text, read back as such.
    const QString vide = QStringList().join(QLatin1Char(';'));
    // The test depends on this: joining an empty list gives a null QString, which is different
    // from an empty one.
    QVERIFY(vide.isNull());
    test::await(db().setParametre(QStringLiteral("societes"), vide));
    // The read gives an engaged optional holding an empty text, unlike the nullopt returned for a
    // key never written.
    QCOMPARE(test::await(db().getParametre(QStringLiteral("societes"))), std::optional<QString>(QStringLiteral("")));
    test::await(db().setParametre(QStringLiteral("societes"), QStringLiteral("A")));
    // Overwriting a stored value with the null text must also store the empty text and not SQL
    // NULL. The query below checks both the IS NULL result and the value.
    test::await(db().setParametre(QStringLiteral("societes"), vide));
    const auto rows = test::lignes(QStringLiteral("SELECT valeur IS NULL AS nul, valeur FROM parametres WHERE cle = 'societes'"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(QStringLiteral("nul")).toInt(), 0);
    QCOMPARE(rows.first().value(QStringLiteral("valeur")).toString(), QString());
}

void TestStoreComptes::missingRequiredValueWritesNothing_data()
{
    // Each row names one insert that leaves out a required column.
    QTest::addColumn<QString>("operation");
    QTest::newRow("travailleur sans prénom, avec ses groupes") << "travailleur";
    QTest::newRow("groupe sans nom") << "groupe";
    QTest::newRow("compte sans mot de passe") << "compte";
    QTest::newRow("pointage sans travailleur") << "pointage";
}

void TestStoreComptes::missingRequiredValueWritesNothing()
{
    QFETCH(QString, operation);
    // Snapshots every table the inserts could touch, tagged with the table name and ordered by
    // rowid, so any added or changed row shows up in the comparison.
    const auto contenu = [] {
        QList<QVariantMap> tout;
        for (const char *table : {"travailleurs", "travailleur_groupes", "groupes_fonction", "utilisateurs_app",
                                  "pointages"})
            tout << test::lignes(QStringLiteral("SELECT '%1' AS t, * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
        return tout;
    };
    // The prior worker makes sure the snapshot is not empty and that the failing insert leaves
    // existing rows as they were.
    test::await(db().insertTravailleur(travailleur(QStringLiteral("w0"), QStringLiteral("G1"))));
    const auto avant = contenu();

    // Only a taken key is skipped: a NOT NULL failure raises and the operation leaves nothing.
    QCoro::Task<> tache = [&]() -> QCoro::Task<> {
        // The worker case passes two groups, so a partial write would leave membership rows
        // behind. The final comparison shows that none are left.
        if (operation == QLatin1String("travailleur"))
            return db().insertTravailleur(Travailleur(QStringLiteral("w"), QStringLiteral("Nom"), QString(),
                                                      QStringLiteral("G1"), std::nullopt, std::nullopt),
                                          QStringList{QStringLiteral("G1"), QStringLiteral("G2")});
        if (operation == QLatin1String("groupe"))
            return db().insertGroupe(GroupeFonction(QStringLiteral("g"), QString(), QStringLiteral("FF000000")));
        if (operation == QLatin1String("compte"))
            return db().insertUtilisateur(UtilisateurApp(QStringLiteral("u"), QStringLiteral("bob"), QString()));
        // Remaining case: a clocking whose worker id is null.
        return db().insertPointage(
            Pointage(QStringLiteral("p"), QString(), TypePointage::arrivee, DateHeure::local(2025, 3, 3, 8)));
    }();
    try {
        // Awaiting must throw. Reaching QFAIL means the insert was accepted.
        test::await(std::move(tache));
        QFAIL("the insert should have failed");
    } catch (const DatabaseException &e) {
        // The message must mention the NOT NULL constraint, which shows the failure came from the
        // database; the message is printed if it does not.
        QVERIFY2(e.message().contains(QStringLiteral("NOT NULL")), qPrintable(e.message()));
    }
    // Equal snapshots prove the failed operation wrote nothing to any of the five tables.
    QCOMPARE(contenu(), avant);
}

void TestStoreComptes::groupesListHiddenNotDeleted()
{
    // Clearing the table first means only the four rows below are read.
    test::executer(QStringLiteral("DELETE FROM groupes_fonction"));
    test::executer(QStringLiteral("INSERT INTO groupes_fonction (id, nom, ordre, masque, supprime) VALUES "
                            "('b', 'Beta', 1, 0, 0), ('a', 'Alpha', 1, 1, 0), ('c', 'Zeta', 0, 0, 0), "
                            "('d', 'Mort', 0, 0, 1)"));
    const auto groupes = test::await(db().getGroupes());
    QStringList noms;
    for (const auto &g : groupes)
        noms << g.nom();
    // Zeta comes first with ordre 0, and Alpha comes before Beta at equal ordre 1. Alpha is listed
    // even though masque is 1, while Mort is left out because supprime is 1.
    QCOMPARE(noms, (QStringList{"Zeta", "Alpha", "Beta"}));
}

void TestStoreComptes::insertGroupeTakesNextOrdre()
{
    test::executer(QStringLiteral("DELETE FROM groupes_fonction"));
    test::await(db().insertGroupe(groupe(QStringLiteral("g1"))));
    // A deleted group still takes part in choosing the next ordre.
    test::executer(QStringLiteral("INSERT INTO groupes_fonction (id, nom, ordre, supprime) VALUES ('x', 'X', 5, 1)"));
    // g2 takes the highest ordre present plus one: the table holds 0 for g1 and 5 for the deleted
    // x, so g2 gets 6.
    test::await(db().insertGroupe(groupe(QStringLiteral("g2"))));
    // An existing id is left as it is.
    test::await(db().insertGroupe(groupe(QStringLiteral("g1"), QStringLiteral("Autre"))));
    const auto rows = test::lignes(QStringLiteral("SELECT id, nom, ordre FROM groupes_fonction WHERE id LIKE 'g%' ORDER BY id"));
    QCOMPARE(rows.size(), 2);
    // g1 keeps ordre 0, the value given to the first group in the emptied table, and its original
    // name G. So reinserting it as Autre changed nothing.
    QCOMPARE(rows.at(0).value(QStringLiteral("ordre")).toInt(), 0);
    QCOMPARE(rows.at(0).value(QStringLiteral("nom")).toString(), QStringLiteral("G"));
    QCOMPARE(rows.at(1).value(QStringLiteral("ordre")).toInt(), 6);
}

void TestStoreComptes::visibilityByFlags_data()
{
    // The first three columns are the worker's flags. The others say whether each read lists the
    // worker, plus the member count of its group.
    QTest::addColumn<bool>("archive");
    QTest::addColumn<bool>("enOrdre");
    QTest::addColumn<bool>("supprime");
    QTest::addColumn<bool>("tous");
    QTest::addColumn<bool>("avecArchives");
    QTest::addColumn<bool>("parGroupe");
    QTest::addColumn<bool>("nonEnOrdre");
    QTest::addColumn<int>("compte");

    // The rows show these rules. The default list shows only active workers that are in order. The
    // list with archives drops only deleted workers. The per-group list shows only active workers.
    // The out-of-order list shows workers that are not deleted and not in order, archived or not.
    // The count includes archived workers but leaves out deleted and out-of-order ones.
    QTest::newRow("actif") << false << true << false << true << true << true << false << 1;
    QTest::newRow("archivé") << true << true << false << false << true << false << false << 1;
    QTest::newRow("non en ordre") << false << false << false << false << true << false << true << 0;
    QTest::newRow("archivé non en ordre") << true << false << false << false << true << false << true << 0;
    QTest::newRow("supprimé") << false << true << true << false << false << false << false << 0;
    QTest::newRow("supprimé archivé non en ordre") << true << false << true << false << false << false << false << 0;
}

void TestStoreComptes::visibilityByFlags()
{
    QFETCH(bool, archive);
    QFETCH(bool, enOrdre);
    QFETCH(bool, supprime);
    const QString g = QStringLiteral("grp");
    test::await(db().insertGroupe(groupe(g)));
    // The worker's main group is g, and the active row's count of 1 shows that it is counted as a
    // member of g.
    test::await(db().insertTravailleur(travailleur(QStringLiteral("w"), g, archive, enOrdre, supprime)));

    QFETCH(bool, tous);
    QFETCH(bool, avecArchives);
    QFETCH(bool, parGroupe);
    QFETCH(bool, nonEnOrdre);
    QFETCH(int, compte);
    QCOMPARE(ids(test::await(db().getAllTravailleurs())).contains(QStringLiteral("w")), tous);
    QCOMPARE(ids(test::await(db().getAllTravailleurs(true))).contains(QStringLiteral("w")), avecArchives);
    QCOMPARE(ids(test::await(db().getTravailleursByGroupe(g))).contains(QStringLiteral("w")), parGroupe);
    QCOMPARE(ids(test::await(db().getTravaileursNonEnOrdre())).contains(QStringLiteral("w")), nonEnOrdre);
    // value() returns 0 for a group missing from the hash, so an expected 0 covers both a missing
    // key and a zero count.
    QCOMPARE(test::await(db().getNombreTravailleursParGroupe()).value(g), compte);
    // Whatever the flags, the worker is found by id.
    QVERIFY(test::await(db().getTravailleur(QStringLiteral("w"))).has_value());
}

void TestStoreComptes::deleteGroupeMovesSoleMembers_data()
{
    // Runs once with no fallback group and once with the fallback created beforehand, so
    // deleteGroupe must create it when it is missing and reuse it when it exists.
    QTest::addColumn<bool>("repliExistant");
    QTest::newRow("repli créé") << false;
    QTest::newRow("repli existant") << true;
}

void TestStoreComptes::deleteGroupeMovesSoleMembers()
{
    QFETCH(bool, repliExistant);
    // Id of the fallback group, whose row may not exist yet.
    const QString zero = DatabaseHelper::idSansGroupe();
    if (repliExistant)
        test::creerSansGroupe();
    test::await(db().insertGroupe(groupe(QStringLiteral("A"))));
    test::await(db().insertGroupe(groupe(QStringLiteral("B"))));
    test::await(db().insertTravailleur(travailleur(QStringLiteral("seul"), QStringLiteral("A"))));
    // deux has A as its main group and memberships in both A and B.
    test::await(db().insertTravailleur(travailleur(QStringLiteral("deux"), QStringLiteral("A")),
                                       QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // seul's only membership is A, so it has to move to the fallback, while deux keeps B.
    test::await(db().deleteGroupe(QStringLiteral("A")));

    const auto seul = test::await(db().getTravailleur(QStringLiteral("seul")));
    QCOMPARE(seul->groupeFonctionId(), zero);
    // Moving the worker does not change its update stamp.
    QCOMPARE(seul->updatedAt(), QStringLiteral("2025-01-01T00:00:00.000Z"));
    QCOMPARE(test::await(db().getGroupeIdsTravailleur(QStringLiteral("seul"))), QStringList{zero});
    // A member of another group only loses this one; his main group is left as it was.
    QCOMPARE(test::await(db().getGroupeIdsTravailleur(QStringLiteral("deux"))), QStringList{QStringLiteral("B")});
    // So groupeFonctionId can still name a group that is now deleted.
    QCOMPARE(test::await(db().getTravailleur(QStringLiteral("deux")))->groupeFonctionId(), QStringLiteral("A"));

    const auto rows = test::lignes(QStringLiteral("SELECT * FROM groupes_fonction WHERE id = 'A'"));
    // The deletion is soft: the row stays, with supprime set and a new non-empty stamp.
    QCOMPARE(rows.first().value(QStringLiteral("supprime")).toInt(), 1);
    QVERIFY(rows.first().value(QStringLiteral("updated_at")).toString() != QLatin1String(""));
    // Whether it was created here or beforehand, the fallback row appears exactly once and carries
    // the fixed name, description and colour text.
    const auto repli = test::lignes(QStringLiteral("SELECT nom, couleur, description FROM groupes_fonction WHERE id = ?"), {zero});
    QCOMPARE(repli.size(), 1);
    QCOMPARE(repli.first().value(QStringLiteral("nom")).toString(), QStringLiteral("Sans groupe"));
    QCOMPARE(repli.first().value(QStringLiteral("description")).toString(), QStringLiteral("Travailleurs sans groupe assigné"));
    QCOMPARE(repli.first().value(QStringLiteral("couleur")).toString(), QStringLiteral("FF9E9E9E"));
    // No membership row for A remains.
    QCOMPARE(test::lignes(QStringLiteral("SELECT * FROM travailleur_groupes WHERE groupe_id = 'A'")).size(), 0);
}

void TestStoreComptes::deleteGroupeRefusesFallback()
{
    test::creerSansGroupe();
    test::await(db().insertTravailleur(travailleur(QStringLiteral("w"), DatabaseHelper::idSansGroupe())));
    // Deleting the fallback itself throws, and the checks below show nothing changed: its member
    // stays and the row is not marked deleted.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, test::await(db().deleteGroupe(DatabaseHelper::idSansGroupe())));
    QCOMPARE(test::await(db().getGroupeIdsTravailleur(QStringLiteral("w"))), QStringList{DatabaseHelper::idSansGroupe()});
    QCOMPARE(test::lignes(QStringLiteral("SELECT supprime FROM groupes_fonction WHERE id = ?"), {DatabaseHelper::idSansGroupe()})
                 .first().value(QStringLiteral("supprime")).toInt(), 0);
}

void TestStoreComptes::fallbackDeletedStaysDeleted()
{
    test::creerSansGroupe();
    // The fallback exists but is already marked deleted before A is deleted.
    test::executer(QStringLiteral("UPDATE groupes_fonction SET supprime = 1 WHERE id = ?"), {DatabaseHelper::idSansGroupe()});
    // A group's sole member still goes to the fallback, which is not made again nor revived.
    test::await(db().insertGroupe(groupe(QStringLiteral("A"))));
    test::await(db().insertTravailleur(travailleur(QStringLiteral("seul"), QStringLiteral("A"))));
    test::await(db().deleteGroupe(QStringLiteral("A")));
    QCOMPARE(test::await(db().getTravailleur(QStringLiteral("seul")))->groupeFonctionId(), DatabaseHelper::idSansGroupe());
    // Looking it up by name rather than by id confirms that no second fallback row was made.
    const auto repli = test::lignes(QStringLiteral("SELECT id, supprime FROM groupes_fonction WHERE nom = 'Sans groupe'"));
    QCOMPARE(repli.size(), 1);
    QCOMPARE(repli.first().value(QStringLiteral("supprime")).toInt(), 1);
}

void TestStoreComptes::insertTravailleurMemberships()
{
    // The null id in the list is skipped, so only G1 is recorded. The main group M is not added as
    // a membership when a list is given.
    test::await(db().insertTravailleur(travailleur(QStringLiteral("w"), QStringLiteral("M")),
                                       QStringList{QString(), QStringLiteral("G1")}));
    QCOMPARE(test::await(db().getGroupeIdsTravailleur(QStringLiteral("w"))), QStringList{QStringLiteral("G1")});
    // Existing id: the row stays as it was, the memberships are added.
    Travailleur autre(QStringLiteral("w"), QStringLiteral("Autre"), QStringLiteral("X"), QStringLiteral("M"),
                      std::nullopt, std::nullopt);
    // Called without a list, the insert adds the main group M as a membership, next to the G1 kept
    // from before.
    test::await(db().insertTravailleur(autre));
    QCOMPARE(test::await(db().getTravailleur(QStringLiteral("w")))->nom(), QStringLiteral("Nom w"));
    QCOMPARE(test::await(db().getGroupeIdsTravailleur(QStringLiteral("w"))),
             (QStringList{QStringLiteral("G1"), QStringLiteral("M")}));
    // The size check confirms that the second insert did not duplicate G1.
    QCOMPARE(int(test::await(db().getGroupeIdsTravailleur(QStringLiteral("w"))).size()), 2);
}

// The set reads of memberships and member counts give, for every worker and every group,
// what the reads of one worker or one group give.
void TestStoreComptes::appartenancesEnUneLecture()
{
    for (const char *g : {"A", "B", "C", "D"})
        test::await(db().insertGroupe(groupe(QLatin1String(g))));
    // w1's groups are given as C then A, and the set read must return them as A, C.
    test::await(db().insertTravailleur(travailleur(QStringLiteral("w1"), QStringLiteral("A")),
                                       QStringList{QStringLiteral("C"), QStringLiteral("A")}));
    // w2 is archived. w3 is out of order and belongs to A and B.
    test::await(db().insertTravailleur(travailleur(QStringLiteral("w2"), QStringLiteral("B"), true)));
    test::await(db().insertTravailleur(travailleur(QStringLiteral("w3"), QStringLiteral("A"), false, false),
                                       QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    test::await(db().insertTravailleur(travailleur(QStringLiteral("w4"), QStringLiteral("C"))));
    test::await(db().insertTravailleur(travailleur(QStringLiteral("w5"), QStringLiteral("B"))));
    // Deleting w4 removes its memberships, so the set read must have no entry for it.
    test::await(db().deleteTravailleur(QStringLiteral("w4")));
    // Sole member of D moved to "Sans groupe" when D goes.
    test::await(db().insertTravailleur(travailleur(QStringLiteral("w6"), QStringLiteral("D"))));
    test::await(db().deleteGroupe(QStringLiteral("D")));

    const QHash<QString, QStringList> parTravailleur = test::await(db().getGroupeIdsParTravailleur());
    // For each worker, deleted w4 included, the hash entry equals the per-worker read, and a
    // worker with no memberships has no entry at all.
    for (const char *w : {"w1", "w2", "w3", "w4", "w5", "w6"}) {
        const QString id = QLatin1String(w);
        const QStringList seul = test::await(db().getGroupeIdsTravailleur(id));
        QCOMPARE(parTravailleur.value(id), seul);
        QCOMPARE(parTravailleur.contains(id), !seul.isEmpty());
    }
    QCOMPARE(parTravailleur.value(QStringLiteral("w1")), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    QCOMPARE(parTravailleur.value(QStringLiteral("w6")), QStringList{DatabaseHelper::idSansGroupe()});

    const QHash<QString, int> parGroupe = test::await(db().getNombreTravailleursParGroupe());
    // Each count is compared with a direct query that counts members who are not deleted and are
    // in order, whether archived or not.
    for (const QString &g : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                             DatabaseHelper::idSansGroupe()})
        QCOMPARE(parGroupe.value(g),
                 test::lignes(QStringLiteral("SELECT COUNT(*) AS n FROM travailleur_groupes tg "
                                             "JOIN travailleurs t ON t.id = tg.travailleur_id "
                                             "WHERE tg.groupe_id = ? AND t.supprime = 0 AND t.en_ordre = 1"),
                              {g})
                     .first()
                     .value(QStringLiteral("n"))
                     .toInt());
    QCOMPARE(parGroupe.value(QStringLiteral("B")), 2); // archived w2 counts, out-of-order w3 does not
    // D has no counted member left, so it has no key in the hash instead of a zero.
    QVERIFY(!parGroupe.contains(QStringLiteral("D")));
}

void TestStoreComptes::travailleursLusCommeFromMap()
{
    test::await(db().insertGroupe(groupe(QStringLiteral("A"))));
    test::await(db().insertGroupe(groupe(QStringLiteral("É"), QStringLiteral("Équipe"))));
    // Direct access to the underlying database lets the test insert rows that the helper's typed
    // inserts cannot produce.
    Database *base = test::await(db().database());
    // wait() blocks until the lambda has run on the connection, so the rows exist before any read
    // below.
    base->run([](SqlConnection &c) {
            // Each literal row lists its values in the order of Travailleur::colonnes(), so it
            // must hold exactly as many values as that list.
            const QString colonnes = Travailleur::colonnes().join(QStringLiteral(", "));
            // NULLs, empty texts, numbers given as texts (the column's affinity keeps or
            // converts them), numbers in text columns, accents, flags other than 0 and 1.
            const QStringList lignes = {
                QStringLiteral("'w1', 'Élise', 'Zoé', 'A', NULL, 38.0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                               "NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 1, ''"),
                QStringLiteral("'w2', '', '', 'É', '', '40', '', '', '', '', '', '', '', '', '', '', '1', '', '', "
                               "'0', '0', '1', '2025-01-01T00:00:00.000Z'"),
                QStringLiteral("'w3', 123, 4.5, 'A', 'photo/ç.png', '37.5', 'Société Générale', 'Intérimaire', "
                               "'2030-12-31', '2025-01-01', '2025-06-30', '2025-02-01', '2025-07-31', 'L-0042', "
                               "'2025-01-01', '2025-12-31', 2, '2025-01-01', '2026-01-01', 0, 3, 7, 'ß'"),
                QStringLiteral("'w4', 'Nom', 'Prénom', 'É', NULL, 20, 'Société', NULL, NULL, NULL, NULL, NULL, NULL, "
                               "1234, NULL, NULL, 0, NULL, NULL, 0, 1, 0, '2025-01-01T00:00:00.000Z'"),
                QStringLiteral("'w5', 'Nom', 'Prénom2', 'A', NULL, 38, 'Société', 'Société', NULL, NULL, NULL, "
                               "NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, 0, 0, 1, "
                               "'2025-01-01T00:00:00.000Z'"),
                QStringLiteral("'w6', 'Gone', 'Gone', 'A', NULL, 38, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                               "NULL, NULL, NULL, NULL, NULL, 1, 0, 1, ''"),
            };
            for (const QString &valeurs : lignes)
                c.execute(QStringLiteral("INSERT INTO travailleurs (") + colonnes + QStringLiteral(") VALUES (")
                          + valeurs + QStringLiteral(")"));
        }).wait();

    // Reference reader: it applies its own filters and nom, prenom order and builds each record
    // with Fiche::fromMap. The template parameter lets the same query produce either Travailleur
    // or ResumeTravailleur.
    const auto parFromMap = [base]<typename Fiche = Travailleur>(bool archives) {
        return base->run([archives](SqlConnection &c) {
                   QList<Fiche> liste;
                   const QString sql = archives
                       ? QStringLiteral("SELECT * FROM travailleurs WHERE supprime = 0 ORDER BY nom, prenom")
                       : QStringLiteral("SELECT * FROM travailleurs WHERE supprime = 0 AND archive = 0 "
                                        "AND en_ordre = 1 ORDER BY nom, prenom");
                   for (const QVariantMap &ligne : c.select(sql))
                       liste.append(Fiche::fromMap(ligne));
                   return liste;
               }).wait();
    };
    // w1 gets É and A, which are read back as A then É.
    test::await(db().setGroupesTravailleur(QStringLiteral("w1"), {QStringLiteral("É"), QStringLiteral("A")}));
    // Memberships of listed workers among those of workers not listed (archived w2, deleted w6).
    base->run([](SqlConnection &c) {
            c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES "
                                     "('w2', 'É'), ('w4', 'É'), ('w4', 'A'), ('w6', 'A')"));
        }).wait();
    // The whole comparison runs once for the list without archives and once for the list with
    // them.
    for (bool archives : {false, true}) {
        const QList<Travailleur> attendus = parFromMap(archives);
        const QList<Travailleur> lus = test::await(db().getAllTravailleurs(archives));
        // The management screen's single read gives the same three sets.
        const DatabaseHelper::LectureGestionTravailleurs ensemble = test::await(db().lireGestionTravailleurs(archives));
        // operator()<ResumeTravailleur> is needed to choose the template parameter of the generic
        // lambda explicitly.
        QCOMPARE(ensemble.travailleurs, parFromMap.operator()<ResumeTravailleur>(archives));
        QCOMPARE(ensemble.travailleurs.size(), lus.size());
        // groupeIdsParPosition is indexed like travailleurs, with one list per listed worker.
        QCOMPARE(ensemble.groupeIdsParPosition.size(), lus.size());
        const QHash<QString, QStringList> parTravailleur = test::await(db().getGroupeIdsParTravailleur());
        for (qsizetype i = 0; i < lus.size(); ++i) {
            const ResumeTravailleur &r = ensemble.travailleurs.at(i);
            // Memberships of workers who are not listed must not shift the positions: each
            // position matches the set read for that worker's id.
            QCOMPARE(ensemble.groupeIdsParPosition.at(i), parTravailleur.value(r.id()));
            QVERIFY2(r == test::resumeDe(lus.at(i)), qPrintable(r.id()));
        }
        QCOMPARE(parTravailleur.value(QStringLiteral("w1")), (QStringList{QStringLiteral("A"), QStringLiteral("É")}));
        QCOMPARE(parTravailleur.value(QStringLiteral("w4")), (QStringList{QStringLiteral("A"), QStringLiteral("É")}));
        QCOMPARE(ensemble.groupes, test::await(db().getGroupes()));
        QCOMPARE(ids(lus), ids(attendus));
        for (qsizetype i = 0; i < lus.size(); ++i) {
            QVERIFY2(lus.at(i) == attendus.at(i), qPrintable(lus.at(i).id()));
            QCOMPARE(lus.at(i).societe().has_value(), attendus.at(i).societe().has_value());
            QCOMPARE(lus.at(i).photoUrl().has_value(), attendus.at(i).photoUrl().has_value());
        }
        // The order comes from nom then prenom, so w2's empty nom comes first and Élise last. The
        // shorter list is the one also filtered on the archive and in-order columns.
        QCOMPARE(ids(lus), archives ? (QStringList{QStringLiteral("w2"), QStringLiteral("w3"), QStringLiteral("w4"),
                                                  QStringLiteral("w5"), QStringLiteral("w1")})
                                    : (QStringList{QStringLiteral("w2"), QStringLiteral("w5"), QStringLiteral("w1")}));
    }
    // tous follows the with-archives order w2, w3, w4, w5, w1, and the indices below rely on it.
    const QList<Travailleur> tous = test::await(db().getAllTravailleurs(true));
    const Travailleur &w2 = tous.at(0);
    QCOMPARE(w2.heuresHebdo(), 40.0);
    // w2 was given only texts: '40' reads as 40.0, its '1' as a true contract flag, and the empty
    // société as an engaged empty text, not nullopt.
    QCOMPARE(w2.contratSigne(), std::optional<bool>(true));
    QCOMPARE(w2.societe(), std::optional<QString>(QString()));
    const Travailleur &w3 = tous.at(1);
    // Numbers stored in text columns come back as their text.
    QCOMPARE(w3.nom(), QStringLiteral("123"));
    QCOMPARE(w3.prenom(), QStringLiteral("4.5"));
    QCOMPARE(w3.heuresHebdo(), 37.5);
    QCOMPARE(w3.contratSigne(), std::optional<bool>(false));
    QCOMPARE(w3.societe(), std::optional<QString>(QStringLiteral("Société Générale")));
    QVERIFY(!w3.archive());
    QVERIFY(w3.enOrdre());
    QCOMPARE(w3.updatedAt(), QStringLiteral("ß"));
    // w4's integer 1234 in a text column reads back as the text "1234".
    QCOMPARE(tous.at(2).numeroLimosa(), std::optional<QString>(QStringLiteral("1234")));
    // w5's integer 38 in the hours column reads as 38.0.
    QCOMPARE(tous.at(3).heuresHebdo(), 38.0);
    QCOMPARE(tous.at(4).nom(), QStringLiteral("Élise"));

    // A value of a kind its column does not take fails the read as fromMap does.
    base->run([](SqlConnection &c) {
            // Puts non-numeric text in the hours column of a worker who is listed in both modes.
            c.execute(QStringLiteral("UPDATE travailleurs SET heures_hebdo = 'beaucoup' WHERE id = 'w1'"));
        }).wait();
    // The reference reader and both helper reads must all throw the same RecordTypeException.
    QVERIFY_THROWS_EXCEPTION(RecordTypeException, parFromMap(true));
    QVERIFY_THROWS_EXCEPTION(RecordTypeException, test::await(db().getAllTravailleurs(true)));
    QVERIFY_THROWS_EXCEPTION(RecordTypeException, test::await(db().lireGestionTravailleurs(true)));
}

void TestStoreComptes::setGroupesTravailleur()
{
    test::await(db().insertTravailleur(travailleur(QStringLiteral("w"), QStringLiteral("M"))));
    // B then A: B is the main group; the ids come back ascending; a repeat is kept once.
    test::await(db().setGroupesTravailleur(QStringLiteral("w"),
                                           {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(test::await(db().getGroupeIdsTravailleur(QStringLiteral("w"))),
             (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    const auto t = test::await(db().getTravailleur(QStringLiteral("w")));
    QCOMPARE(t->groupeFonctionId(), QStringLiteral("B"));
    // Rewriting memberships leaves the worker's update stamp as it was.
    QCOMPARE(t->updatedAt(), QStringLiteral("2025-01-01T00:00:00.000Z"));
    // An empty list: no membership left, main group unchanged.
    test::await(db().setGroupesTravailleur(QStringLiteral("w"), {}));
    // The int cast makes both sides of the comparison the same type.
    QCOMPARE(int(test::await(db().getGroupeIdsTravailleur(QStringLiteral("w"))).size()), 0);
    QCOMPARE(test::await(db().getTravailleur(QStringLiteral("w")))->groupeFonctionId(), QStringLiteral("B"));
}

void TestStoreComptes::deleteTravailleurMarksClockings()
{
    test::await(db().insertTravailleur(travailleur(QStringLiteral("w"), QStringLiteral("G"))));
    // p1 is synced and live. p2 is synced and already deleted, with a later stamp than p1.
    test::await(db().insertPointage(Pointage(QStringLiteral("p1"), QStringLiteral("w"), TypePointage::arrivee,
                                             DateHeure::local(2025, 3, 1, 8),
                                             {.synced = true, .updatedAt = QStringLiteral("2025-03-01T08:00:00.000Z")})));
    test::await(db().insertPointage(Pointage(QStringLiteral("p2"), QStringLiteral("w"), TypePointage::finJournee,
                                             DateHeure::local(2025, 3, 1, 16),
                                             {.synced = true, .supprime = true,
                                              .updatedAt = QStringLiteral("2025-03-01T16:00:00.000Z")})));
    // Old stamps: a row stamped within the last millisecond would get its own stamp plus 1 ms.
    test::await(db().deleteTravailleur(QStringLiteral("w")));

    // The deletion is soft: the worker is still found, with supprime set.
    const auto t = test::await(db().getTravailleur(QStringLiteral("w")));
    QVERIFY(t->supprime());
    const auto rows = test::lignes(QStringLiteral("SELECT supprime, synced, updated_at FROM pointages WHERE travailleur_id = 'w'"));
    QCOMPARE(rows.size(), 2);
    // Both clockings, including the one already deleted, end up deleted, unsynced and stamped with
    // the worker's new stamp.
    for (const auto &row : rows) {
        QCOMPARE(row.value(QStringLiteral("supprime")).toInt(), 1);
        QCOMPARE(row.value(QStringLiteral("synced")).toInt(), 0);
        QCOMPARE(row.value(QStringLiteral("updated_at")).toString(), t->updatedAt());
    }
    // The deleted worker keeps no membership.
    QCOMPARE(int(test::await(db().getGroupeIdsTravailleur(QStringLiteral("w"))).size()), 0);
}

void TestStoreComptes::loginUniqueWithoutCase_data()
{
    // miseAJour chooses an update over an insert. refuse says the call must throw the
    // duplicate-login message.
    QTest::addColumn<bool>("miseAJour");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("refuse");

    // u1 holds the lowercase login and u3 another one. A clash is judged without case and only
    // against a different id.
    QTest::newRow("insertion, même login, autre id") << false << "u2" << "alice" << true;
    QTest::newRow("insertion, login en capitales") << false << "u2" << "ALICE" << true;
    QTest::newRow("insertion, autre login") << false << "u2" << "bob" << false;
    // Inserting u1 again with its own login is not refused. The test then requires an unchanged
    // table, matching the skip on an existing id.
    QTest::newRow("insertion, même id") << false << "u1" << "alice" << false;
    QTest::newRow("modification vers le login d'un autre") << true << "u3" << "Alice" << true;
    // u1 may change the case of its own login.
    QTest::newRow("modification de la casse de son login") << true << "u1" << "ALICE" << false;
}

void TestStoreComptes::loginUniqueWithoutCase()
{
    QFETCH(bool, miseAJour);
    QFETCH(QString, id);
    QFETCH(QString, login);
    QFETCH(bool, refuse);
    test::await(db().insertUtilisateur(compte(QStringLiteral("u1"), QStringLiteral("alice"))));
    test::await(db().insertUtilisateur(compte(QStringLiteral("u3"), QStringLiteral("carole"))));
    const auto avant = test::lignes(QStringLiteral("SELECT * FROM utilisateurs_app ORDER BY id"));

    // The conditional evaluates only the chosen call, so only one operation is started.
    auto operation = miseAJour ? db().updateUtilisateur(compte(id, login)) : db().insertUtilisateur(compte(id, login));
    if (refuse) {
        try {
            test::await(std::move(operation));
            QFAIL("the login should have been refused");
        } catch (const DatabaseException &e) {
            QCOMPARE(e.message(), QStringLiteral("Ce login est déjà utilisé par un autre compte."));
        }
        // A refused login writes nothing.
        QCOMPARE(test::lignes(QStringLiteral("SELECT * FROM utilisateurs_app ORDER BY id")), avant);
        return;
    }
    test::await(std::move(operation));
    const auto trouve = test::await(db().getUtilisateurParLogin(login));
    QVERIFY(trouve.has_value());
    // An insert with u1's id is skipped, so the table must equal the snapshot. Otherwise the login
    // looked up must resolve to the id just written.
    if (!miseAJour && id == QLatin1String("u1"))
        QCOMPARE(test::lignes(QStringLiteral("SELECT * FROM utilisateurs_app ORDER BY id")), avant);
    else
        QCOMPARE(trouve->id(), id);
}

void TestStoreComptes::loginLookupPrefersExactThenLowestId_data()
{
    // saisi is the typed login, and attendu is the expected id, or empty when no account matches.
    QTest::addColumn<QString>("saisi");
    QTest::addColumn<QString>("attendu");
    // An exact match wins: the lowercase login gives z even though m is lower. The mixed-case
    // input has no exact match, so among the matches without case, m, x and z, the lowest id m is
    // chosen.
    QTest::newRow("exact minuscules") << "bob" << "z";
    QTest::newRow("exact capitales") << "BOB" << "m";
    QTest::newRow("sans casse, plus petit id") << "Bob" << "m";
    QTest::newRow("inconnu") << "bobby" << "";
}

void TestStoreComptes::loginLookupPrefersExactThenLowestId()
{
    QFETCH(QString, saisi);
    QFETCH(QString, attendu);
    // A file written before the case rule may hold both.
    test::executer(QStringLiteral("INSERT INTO utilisateurs_app (id, login, mot_de_passe_hash) VALUES "
                            "('z', 'bob', 'h'), ('m', 'BOB', 'h'), ('x', 'BOb', 'h')"));
    const auto trouve = test::await(db().getUtilisateurParLogin(saisi));
    // A missing account maps to an empty id, to compare with the empty expectation.
    QCOMPARE(trouve ? trouve->id() : QString(), attendu);
}

// Runs the tests without a GUI application object. The moc include supplies the Q_OBJECT code for
// a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestStoreComptes)
#include "tst_store_comptes.moc"
