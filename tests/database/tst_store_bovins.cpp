/*
 * Qt tests for the store of daily cattle counts, each case run against a fresh temporary store.
 * Each case writes through DatabaseHelper's asynchronous calls, waits on each with test::await,
 * then reads the row back by date. The cases cover lookup by calendar day, changing a count by id,
 * and a deletion that a later sync merge must not undo.
 */
#include "database/database_helper.h"
#include "database/sync_lignes.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/tables_lues.h"

#include <QTest>

namespace {

DatabaseHelper &db() { return DatabaseHelper::instance(); }

} // namespace

class TestStoreBovins : public QObject
{
    Q_OBJECT

private:
    // Empty between cases: init builds a new store and cleanup drops it, so no row carries over
    // from one case to the next.
    std::optional<test::MagasinTemporaire> m_magasin;

private Q_SLOTS:
    void init() { QVERIFY(m_magasin.emplace().isValid()); }
    void cleanup() { m_magasin.reset(); }

    void ligneDuJour()
    {
        // Nothing is written yet, so even the written day must start with no row.
        QVERIFY(!test::await(db().getBovinJour(DateHeure::local(2025, 3, 10, 9))).has_value());
        test::await(db().setBovinsJournalierAvecIncidents(DateHeure::local(2025, 3, 10), 42, QStringLiteral("boiterie;blessure")));
        // Written with no time and read at 17:30, so the match is on the calendar day alone.
        const auto ligne = test::await(db().getBovinJour(DateHeure::local(2025, 3, 10, 17, 30)));
        QVERIFY(ligne.has_value());
        QCOMPARE(ligne->value("date").toString(), QStringLiteral("2025-03-10"));
        QCOMPARE(ligne->value("nombre").toInt(), 42);
        QCOMPARE(ligne->value("incidents").toString(), QStringLiteral("boiterie;blessure"));
        // Another day's row is not that day's.
        QVERIFY(!test::await(db().getBovinJour(DateHeure::local(2025, 3, 11))).has_value());
    }

    void modifierLeNombre()
    {
        test::await(db().setBovinsJournalierAvecIncidents(DateHeure::local(2025, 3, 10), 42, std::nullopt));
        const QVariantMap avant = *test::await(db().getBovinJour(DateHeure::local(2025, 3, 10)));
        // Backdates updated_at so the last check can show that the count update refreshed it.
        test::executer("UPDATE bovins_journalier SET updated_at = '2000-01-01T00:00:00.000Z'");
        // A text that would break a statement built by hand stays a plain value.
        test::await(db().updateBovinNombre(QStringLiteral("x' OR '1'='1"), 7));
        // The odd id matched no row, so the count is still 42.
        QCOMPARE(test::await(db().getBovinJour(DateHeure::local(2025, 3, 10)))->value("nombre").toInt(), 42);
        // Largest signed 32-bit value, to check the count comes back whole.
        test::await(db().updateBovinNombre(avant.value("id").toString(), 2147483647));
        const QVariantMap apres = *test::await(db().getBovinJour(DateHeure::local(2025, 3, 10)));
        QCOMPARE(apres.value("nombre").toLongLong(), 2147483647LL);
        QVERIFY(apres.value("updated_at").toString() > QStringLiteral("2000-01-01T00:00:00.000Z"));
    }

    // A deleted count is recorded in the same transaction: the pull of the same row that the
    // server still holds does not bring it back.
    void supprimeResteSupprime()
    {
        test::await(db().setBovinsJournalierAvecIncidents(DateHeure::local(2025, 3, 10), 42, std::nullopt));
        const QString id = test::await(db().getBovinJour(DateHeure::local(2025, 3, 10)))->value("id").toString();
        test::await(db().supprimerBovin(id));
        QVERIFY(!test::await(db().getBovinJour(DateHeure::local(2025, 3, 10))).has_value());
        // Deletion leaves exactly one note, naming this table and id.
        const auto suppressions = test::suppressionsNotees();
        QCOMPARE(suppressions.size(), 1);
        QCOMPARE(suppressions.first().table, QStringLiteral("bovins_journalier"));
        QCOMPARE(suppressions.first().id, id);
        synchro::Snapshot tire;
        tire.membres.insert(QStringLiteral("bovins"));
        // The server copy is stamped far later than the local row, yet the merge still skips it.
        tire.bovins = {{id, QStringLiteral("2030-01-01T00:00:00.000Z"), {QStringLiteral("2025-03-10"), 42}}};
        const QVariantMap compteurs = test::await(db().fusionnerDepuisSync(tire));
        QCOMPARE(compteurs.value("bovinsInserted").toInt(), 0);
        QCOMPARE(compteurs.value("bovinsSkipped").toInt(), 1);
        QVERIFY(!test::await(db().getBovinJour(DateHeure::local(2025, 3, 10))).has_value());
    }
};

// Runs the tests with no GUI application object.
QTEST_GUILESS_MAIN(TestStoreBovins)

#include "tst_store_bovins.moc"
