/*
 * Checks panneDe, which awaits a store task and gives std::nullopt when it succeeds and the
 * store's message when it fails, while any other thrown value goes on to the caller. Each test
 * function gets its own temporary store.
 */
#include "database/database_helper.h"
#include "database/panne.h"

#include "support/await.h"
#include "support/environnement_test.h"

#include <QTest>

#include <optional>

namespace {

DatabaseHelper &db() { return DatabaseHelper::instance(); }

// The co_return makes this a coroutine, so the thrown int is held by the task and reaches panneDe
// only when it awaits it.
QCoro::Task<void> lanceUnEntier()
{
    throw 7;
    co_return;
}

} // namespace

class TestPanne : public QObject
{
    Q_OBJECT

private:
    // Built in init and dropped in cleanup, so every test function starts on a store of its own.
    std::optional<test::MagasinTemporaire> m_magasin;

private Q_SLOTS:
    void init() { QVERIFY(m_magasin.emplace().isValid()); }
    void cleanup() { m_magasin.reset(); }

    void ecritureReussie()
    {
        const std::optional<QString> panne =
            test::await(panneDe(db().insertJourFerie(QStringLiteral("2030-05-01"), QStringLiteral("Fête"), false)));
        QCOMPARE(panne, std::nullopt);
        QCOMPARE(test::lignes(QStringLiteral("SELECT date FROM jours_feries WHERE nom = ?"), {QStringLiteral("Fête")})
                     .size(),
                 1);
    }

    // The store's own message, as the screens show it after "Erreur : ".
    void ecritureRefuseeParLeMagasin()
    {
        test::executer(QStringLiteral("DROP TABLE jours_feries"));
        const std::optional<QString> panne = test::await(panneDe(db().deleteJourFerie(QStringLiteral("j1"))));
        QVERIFY(panne.has_value());
        QVERIFY2(panne->contains(QStringLiteral("jours_feries")), qPrintable(*panne));
    }

    // Not a standard exception: not a user's text, it goes on to the caller.
    void autreExceptionTransmise()
    {
        bool recue = false;
        try {
            test::await(panneDe(lanceUnEntier()));
        } catch (int valeur) {
            recue = valeur == 7;
        }
        QVERIFY(recue);
    }
};

QTEST_MAIN(TestPanne)
#include "tst_panne.moc"
