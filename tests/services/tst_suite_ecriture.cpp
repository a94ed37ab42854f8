#include "services/suite_ecriture.h"
#include "services/sync_engine.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/sync_server.h"

#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(Ecriture)

// What follows a write, on a real store and a real server on 127.0.0.1: a push reaches the
// server at once, a notice reaches the engine, and nothing else happens.
class TestSuiteEcriture : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;

private Q_SLOTS:
    void init() { QVERIFY(m_magasin.emplace().isValid()); }
    void cleanup() { m_magasin.reset(); }

    void effets_data()
    {
        QTest::addColumn<Ecriture>("ecriture");
        QTest::addColumn<int>("pousses");
        QTest::addColumn<int>("notifies");
        // As the screens did it: the staff and group management screens push at once...
        QTest::newRow("fiche de travailleur") << Ecriture::EnregistrerFicheTravailleur << 1 << 0;
        QTest::newRow("nouveau travailleur") << Ecriture::InsertTravailleur << 1 << 0;
        QTest::newRow("suppression de travailleur") << Ecriture::DeleteTravailleur << 1 << 0;
        QTest::newRow("import du personnel") << Ecriture::AppliquerImportPersonnel << 1 << 0;
        QTest::newRow("ordre des groupes") << Ecriture::UpdateGroupesOrdre << 1 << 0;
        // ...clockings and document reminders tell the engine...
        QTest::newRow("pointage") << Ecriture::InsertPointage << 0 << 1;
        QTest::newRow("pointages d'un groupe") << Ecriture::InsererPointagesLot << 0 << 1;
        QTest::newRow("rappels VISA") << Ecriture::GenererRappelsVisa << 0 << 1;
        // ...the same kinds of write from other screens, and the rest, wait for the cycle.
        QTest::newRow("travailleur depuis le pointage") << Ecriture::TravailleurDepuisPointage << 0 << 0;
        QTest::newRow("groupe depuis l'accueil") << Ecriture::GroupeDepuisAccueil << 0 << 0;
        QTest::newRow("remise en ordre") << Ecriture::SetEnOrdre << 0 << 0;
        QTest::newRow("paramètre") << Ecriture::SetParametre << 0 << 0;
        QTest::newRow("heure corrigée") << Ecriture::UpdatePointageHorodatage << 0 << 0;
    }
    void effets()
    {
        QFETCH(Ecriture, ecriture);
        QFETCH(int, pousses);
        QFETCH(int, notifies);
        test::ServeurSyncLocal serveur;
        QVERIFY(serveur.isListening());
        const int avant = SyncEngine::instance().localWrites();
        test::await(apresEcriture(ecriture));
        QCOMPARE(int(serveur.requests(QStringLiteral("/api/sync/push")).size()), pousses);
        QCOMPARE(SyncEngine::instance().localWrites() - avant, notifies);
        QCOMPARE(suiteDe(ecriture), pousses ? Suite::Pousser : notifies ? Suite::Notifier : Suite::Rien);
    }

    // A push the server refuses or never gets is not the write's failure: it travels later.
    void pousseeEnEchecSansErreur_data()
    {
        QTest::addColumn<int>("statut");
        QTest::newRow("500") << 500;
        QTest::newRow("connexion fermée") << 0;
    }
    void pousseeEnEchecSansErreur()
    {
        QFETCH(int, statut);
        test::ServeurSyncLocal serveur;
        QVERIFY(serveur.isListening());
        test::Reply reponse;
        reponse.kind = statut ? test::Reply::Kind::Answer : test::Reply::Kind::Close;
        reponse.status = statut;
        serveur.script(QStringLiteral("/api/sync/push"), reponse);
        test::await(apresEcriture(Ecriture::DeleteGroupe));
        QVERIFY(!serveur.requests(QStringLiteral("/api/sync/push")).isEmpty());
    }
};

QTEST_MAIN(TestSuiteEcriture)
#include "tst_suite_ecriture.moc"
