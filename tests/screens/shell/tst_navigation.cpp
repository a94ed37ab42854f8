/*
 * Tests screen navigation and the sync engine's single full replace, which the sign-in and the
 * home drawer share. Before each test the bench starts a server whose requests are recorded by
 * path, and after each test it stops. Screens open on a ScreenStack either through RegistreEcrans
 * or through a page's HoteEcran. A busy engine is simulated by an exclusive operation that awaits
 * a button click, and clicking the button ends it. The number of /api/sync/pull requests shows how
 * many replaces actually reached the server.
 */
#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "platform/connectivity.h"
#include "screens/home/accueil_drawer.h"
#include "screens/registre_ecrans.h"
#include "screens/shell/login_page.h"
#include "services/auth_service.h"
#include "services/sync_engine.h"
#include "services/sync_service.h"
#include "widgets/hote_page.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"

#include "support/await.h"
#include "support/banc_remplacement.h"
#include "support/environnement_test.h"
#include "support/serveur_capricieux.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <optional>
#include <stdexcept>

// Lets Ecran be a QTest data column read back with QFETCH.
Q_DECLARE_METATYPE(Ecran)

namespace {

// Builds one account row in the form the pull answer carries it. Only id and login vary between
// rows, every flag is false and the nullable fields are null.
QJsonObject compte(const QString &id, const QString &login)
{
    // The hash of "secret" is the same password that test::enregistrerCompte gives the local
    // account, and every row shares the same updatedAt.
    return QJsonObject{{"id", id},
                       {"login", login},
                       {"motDePasseHash", AuthService::hashMotDePasse(QStringLiteral("secret"))},
                       {"estAdmin", false},
                       {"estApprobateurConges", false},
                       {"estComptePersonnel", false},
                       {"travailleurId", QJsonValue::Null},
                       {"groupesVisibles", QJsonValue::Null},
                       {"ongletsVisibles", QJsonValue::Null},
                       {"updatedAt", QStringLiteral("2025-01-01T00:00:00.000Z")}};
}

} // namespace

// Screens open each other through the registry; the sign-in and the drawer share the engine's
// one full replace.
class TestNavigation : public QObject
{
    Q_OBJECT

private:
    // Prepared once for the whole run, then started before each test and stopped after it; its
    // serveur() counts requests by path and can script replies.
    test::BancRemplacement m_banc;

    // Sets the current user directly, with the super admin id and the admin flag, without any
    // sign-in or sync.
    static void connecterSuperAdmin()
    {
        AuthService::instance().setUtilisateurCourant(
            UtilisateurApp(AuthService::idSuperAdmin, QStringLiteral("superadmin"), QString(), {.estAdmin = true}));
    }

private Q_SLOTS:
    void initTestCase() { m_banc.preparer(); }
    // If the bench cannot start, QVERIFY fails here and the test function does not run.
    void init() { QVERIFY(m_banc.demarrer()); }
    void cleanup() { m_banc.arreter(); }

    // Every id builds its screen through the stack's guard, offscreen: asked of the registry
    // with a stack, or of a page's host (which knows the registry only by what it installed).
    void registreOuvreChaqueEcran_data()
    {
        QTest::addColumn<Ecran>("ecran");
        QTest::addColumn<bool>("avecGroupe");
        // The class column holds the name a built screen's metaObject reports.
        QTest::addColumn<QString>("classe"); // empty: the builder refuses
        const QHash<Ecran, const char *> classes = {
            {Ecran::connexion, "LoginPage"},
            {Ecran::accueil, "GroupesPage"},
            {Ecran::espacePersonnel, "MonEspacePersonnelPage"},
            {Ecran::gestionTravailleurs, "GestionTravaileursPage"},
            {Ecran::gestionGroupes, "GestionGroupesPage"},
            {Ecran::bovins, "BovinsPage"},
            {Ecran::tableauDeBord, "DashboardPage"},
            {Ecran::historique, "HistoriquePage"},
            {Ecran::absences, "PlanningAbsencesPage"},
            {Ecran::notifications, "NotificationsPage"},
            {Ecran::visa, "VisaNotificationsPage"},
            {Ecran::approbationConges, "ApprobationCongesPage"},
            {Ecran::nonEnOrdre, "TravaileursNonEnOrdrePage"},
            {Ecran::parametres, "ParametresPage"},
            {Ecran::gestionUtilisateurs, "AdminUtilisateursPage"},
            {Ecran::baseDeDonnees, "SuperAdminDatabasePage"},
            {Ecran::joursFeries, "JoursFeriesPage"},
            {Ecran::travailleursDuGroupe, "TravaileursPage"},
            {Ecran::pointageManuel, "PointageManuelPage"},
        };
        // The registry must list exactly as many screens as this table, and each listed id must
        // appear in it. A screen added to the registry without a row here therefore fails the data
        // step.
        QCOMPARE(RegistreEcrans::tous().size(), classes.size());
        for (const Ecran e : RegistreEcrans::tous()) {
            QVERIFY2(classes.contains(e), qPrintable(QString::number(int(e))));
            // Each screen gets a row named after its class. When demandeGroupe is true it also
            // gets a "sans groupe" row, opened without a group and expecting the builder to
            // refuse.
            const bool groupe = RegistreEcrans::demandeGroupe(e);
            QTest::addRow("%s", classes.value(e)) << e << groupe << QString::fromLatin1(classes.value(e));
            if (groupe)
                QTest::addRow("%s sans groupe", classes.value(e)) << e << false << QString();
        }
    }
    void registreOuvreChaqueEcran()
    {
        QFETCH(Ecran, ecran);
        QFETCH(bool, avecGroupe);
        QFETCH(QString, classe);
        // The group is stored first, so screens opened with it can find it in the store.
        const GroupeFonction groupe(QStringLiteral("g1"), QStringLiteral("Traite"), QStringLiteral("FF2196F3"));
        test::await(DatabaseHelper::instance().insertGroupe(groupe));
        connecterSuperAdmin();
        QStringList echecs;
        // The guard catches a builder's exception, records its message, and pushes a blank QWidget
        // in place of the screen. The stack therefore grows by one on both success and refusal.
        ScreenStack::setGarde([&echecs](const ScreenStack::Fabrique &fabrique) -> QWidget * {
            try {
                return fabrique();
            } catch (const std::exception &e) {
                echecs << QString::fromUtf8(e.what());
                return new QWidget;
            }
        });
        // Each case runs twice: once through the registry with the stack, and once through the
        // host of a page already on the stack.
        for (const bool parHote : {false, true}) {
            echecs.clear();
            // A fresh stack each round, with one base page for the host to belong to, so a
            // successful open makes the count 2.
            ScreenStack pile;
            auto *page = new QWidget;
            pile.push(page);
            int fermes = 0;
            QVariant resultat;
            // Counts closes and keeps the value given to pop, so the test can check that the
            // callback runs once with it.
            const auto apres = [&fermes, &resultat](const QVariant &r) {
                ++fermes;
                resultat = r;
            };
            // The host takes the group as an optional, while the registry has one overload with a
            // group and one without.
            if (parHote)
                HoteEcran::de(page)->ouvrir(ecran, avecGroupe ? std::optional(groupe) : std::nullopt, apres);
            else if (avecGroupe)
                RegistreEcrans::ouvrir(&pile, ecran, groupe, apres);
            else
                RegistreEcrans::ouvrir(&pile, ecran, apres);
            QCOMPARE(pile.count(), 2);
            if (classe.isEmpty()) {
                // A refused open leaves exactly this one message.
                QCOMPARE(echecs, QStringList{QStringLiteral("Écran inconnu ou sans son groupe")});
            } else {
                QCOMPARE(echecs, QStringList());
                QCOMPARE(QString::fromLatin1(pile.top()->metaObject()->className()), classe);
            }
            // Its loads end before the store goes.
            QTest::qWait(50);
            QVERIFY(pile.pop(QStringLiteral("fermé")));
            QCOMPARE(fermes, 1);
            QCOMPARE(resultat, QVariant(QStringLiteral("fermé")));
        }
        // Clears the guard, so later opens build screens without it.
        ScreenStack::setGarde({});
        // Nothing happens without a stack, nor through the host of a page that is gone.
        RegistreEcrans::ouvrir(nullptr, ecran);
        HoteEcran::de(nullptr)->ouvrir(ecran, groupe);
        // echecs still holds only what the last round left: one entry for a refusal, none
        // otherwise. The two calls above added nothing.
        QCOMPARE(echecs.size(), classe.isEmpty() ? 1 : 0);
    }

    // While the sign-in's replace waits for the engine, the drawer sees it running: its entry
    // is disabled and a start does nothing; the sign-in's replace then runs once.
    void connexionEtTiroirUneSeuleOperation()
    {
        test::enregistrerCompte("u1", "alice", "secret");
        SyncEngine &moteur = SyncEngine::instance();
        QPushButton liberer;
        // This operation suspends until liberer is clicked. Run through exclusivement, it holds
        // the engine until that click.
        SyncEngine::Operation tenir = [&liberer]() -> QCoro::Task<> {
            co_await qCoro(&liberer, &QPushButton::clicked);
        };
        QCoro::Task<> autreRun = moteur.exclusivement(tenir);
        // Counts changes of the replace-running flag, both up and down.
        QSignalSpy enCours(&moteur, &SyncEngine::remplacementEnCoursChanged);

        ScreenStack pile;
        auto *page = new LoginPage;
        pile.push(page);
        page->state()->setLogin("alice");
        page->state()->setMotDePasse("secret");
        QSignalSpy reussi(page->state(), &LoginPageState::connexionReussie);
        QCoro::Task<> connexion = page->state()->connecter();
        // The flag goes up as soon as the sign-in asks for its replace, even though the engine is
        // still held.
        QTRY_VERIFY(moteur.remplacementEnCours());
        QCOMPARE(enCours.count(), 1);

        auto *accueil = new QWidget;
        pile.push(accueil);
        int rechargements = 0;
        // The drawer is built on the host of a second page above the login, with a callback that
        // counts reloads.
        AccueilDrawer drawer(HoteEcran::de(accueil), {}, [&rechargements]() { ++rechargements; });
        QVERIFY(!drawer.bouton("synchronisation")->isEnabled());
        // A drawer sync started while the flag is up returns without showing any snack.
        test::await(OutilsAccueil::synchroniser(HoteEcran::de(accueil)));
        QCOMPARE(test::texteSnack(accueil), QString());

        // Releasing the hold lets the waiting sign-in replace run.
        liberer.click();
        test::await(std::move(connexion));
        QCOMPARE(reussi.count(), 1);
        QVERIFY(!moteur.remplacementEnCours());
        // Two changes, one up and one down. The single pull shows that the drawer's start sent no
        // request of its own.
        QCOMPARE(enCours.count(), 2);
        QCOMPARE(m_banc.serveur().requests("/api/sync/pull").size(), 1);
        QVERIFY(drawer.bouton("synchronisation")->isEnabled());
        test::await(std::move(autreRun));
    }

    // The guard still held at the deadline: nothing runs, the answer is empty and the flag
    // comes down; with the guard free the replace runs and answers.
    void remplacementSelonLeDelai_data()
    {
        QTest::addColumn<bool>("tenu");
        QTest::newRow("moteur tenu au-delà du délai") << true;
        QTest::newRow("moteur libre") << false;
    }
    void remplacementSelonLeDelai()
    {
        QFETCH(bool, tenu);
        SyncEngine &moteur = SyncEngine::instance();
        QPushButton liberer;
        SyncEngine::Operation tenir = [&liberer]() -> QCoro::Task<> {
            co_await qCoro(&liberer, &QPushButton::clicked);
        };
        // When tenu is false the engine is free, and an empty task stands in for the hold.
        QCoro::Task<> autreRun = tenu ? moteur.exclusivement(tenir) : QCoro::Task<>();
        QSignalSpy enCours(&moteur, &SyncEngine::remplacementEnCoursChanged);
        SuiviRemplacement suivi;
        // When held, the 200 ms deadline passes before anyone clicks liberer. When free, 60 s
        // leaves plenty of time for the replace.
        suivi.echeance = std::chrono::steady_clock::now() + std::chrono::milliseconds(tenu ? 200 : 60000);
        QCoro::Task<std::optional<SyncFullReplaceResult>> remplacement = moteur.remplacerDepuisServeur(suivi);
        // The flag is up from the call itself, before any wait or request.
        QVERIFY(moteur.remplacementEnCours());
        const std::optional<SyncFullReplaceResult> resultat = test::await(std::move(remplacement));
        QVERIFY(!moteur.remplacementEnCours());
        // Whether the replace runs or times out, the flag changes exactly twice.
        QCOMPARE(enCours.count(), 2);
        QCOMPARE(resultat.has_value(), !tenu);
        if (resultat)
            QVERIFY(SyncEngine::messageRemplacement(*resultat).succes);
        // A held engine means the replace sent no pull at all.
        QCOMPARE(m_banc.serveur().requests("/api/sync/pull").size(), tenu ? 0 : 1);
        if (tenu) {
            // The hold is released only after the replace has given up, so the held task can end.
            liberer.click();
            test::await(std::move(autreRun));
        }
    }

    // A sign-in while the drawer's replace runs waits for it (it is not refused): two replaces,
    // one after the other, and the flag stays up between them.
    void connexionAttendLeRemplacementDuTiroir()
    {
        test::enregistrerCompte("u1", "alice", "secret");
        // The drawer's snapshot is held back so that its replace is still going on below.
        m_banc.serveur().script("/api/sync/pull", test::Reply::normal().after(300), 1);
        SyncEngine &moteur = SyncEngine::instance();
        QSignalSpy enCours(&moteur, &SyncEngine::remplacementEnCoursChanged);
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        AccueilDrawer drawer(HoteEcran::de(accueil), {}, {});
        QCoro::Task<> tiroir = OutilsAccueil::synchroniser(HoteEcran::de(accueil));
        QVERIFY(moteur.remplacementEnCours());
        // Waits until the drawer's push has gone out, so the sign-in starts while the drawer's
        // replace is still waiting on its delayed pull.
        QTRY_COMPARE(m_banc.serveur().requests("/api/sync/push").size(), 1);

        LoginPageState connexion;
        connexion.setLogin("alice");
        connexion.setMotDePasse("secret");
        // Waits for the drawer's replace and then runs its own. No warning means the sign-in was
        // not refused.
        test::await(connexion.connecter());
        QVERIFY(!connexion.avertissement());
        QCOMPARE(m_banc.serveur().requests("/api/sync/pull").size(), 2);
        test::await(std::move(tiroir));
        QVERIFY(!moteur.remplacementEnCours());
        // Only two flag changes: the flag stayed up across both replaces.
        QCOMPARE(enCours.count(), 2);
        // The drawer's replace still reports its own result on the home page.
        QCOMPARE(test::texteSnack(accueil), QStringLiteral("Synchronisation exécutée (remplacement local complet)"));
    }

    // What the sign-in's replace left out is told on the next screen, in the drawer's words;
    // a replace that took everything says nothing there.
    void connexionMontreLesReserves_data()
    {
        QTest::addColumn<QJsonArray>("comptes");
        QTest::addColumn<QString>("texte");
        const QString base = QStringLiteral("Synchronisation exécutée (remplacement local complet)");
        // A single account matching the local one gives no reserves and no text.
        QTest::newRow("tout repris") << QJsonArray{compte("u1", "alice")} << QString();
        QTest::newRow("compte en conflit")
            << QJsonArray{compte("u1", "alice"), compte("u9", "ALICE")}
            << base + ". 1 compte du serveur non repris : identifiant égal à un autre aux majuscules près, à renommer";
        // Compared with the previous row, only the account whose login holds a line break is
        // added, and the text expects one refused line under comptes.
        QTest::newRow("ligne refusée et compte en conflit")
            << QJsonArray{compte("u1", "alice"), compte("u9", "ALICE"), compte("u5", "jean\nadmin")}
            << base + ". 1 ligne du serveur refusée (comptes : 1), la copie locale est gardée. 1 compte du serveur "
                      "non repris : identifiant égal à un autre aux majuscules près, à renommer";
    }
    void connexionMontreLesReserves()
    {
        QFETCH(QJsonArray, comptes);
        QFETCH(QString, texte);
        test::enregistrerCompte("u1", "alice", "secret");
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        serveur.repondre(QStringLiteral("/api/health"), 200, R"({"status":"ok"})");
        serveur.repondre(QStringLiteral("/api/sync/push"), 200, R"({"status":"ok"})");
        serveur.repondre(QStringLiteral("/api/sync/pull"), 200,
                         QJsonDocument(QJsonObject{{"utilisateurs", comptes}}).toJson(QJsonDocument::Compact));
        SyncService::apiBaseUrl = serveur.rootUrl() + QStringLiteral("/api");

        ScreenStack pile;
        pile.push(new LoginPage);
        auto *page = qobject_cast<LoginPage *>(pile.top());
        page->state()->setLogin("alice");
        page->state()->setMotDePasse("secret");
        test::await(page->state()->connecter());
        // An empty reserves value reads as an empty string, matching the "tout repris" row.
        QCOMPARE(page->state()->reserves().value_or(QString()), texte);
        QVERIFY(!page->state()->avertissement());
        // After the sign-in, the home page is on top of the stack.
        QCOMPARE(QString::fromLatin1(pile.top()->metaObject()->className()), QStringLiteral("GroupesPage"));
        // The home shows the sign-in's reserves as a success snack. When there are none, it shows
        // no snack at all.
        QCOMPARE(test::texteSnack(pile.top(), SnackKind::Success), texte);
        if (texte.isEmpty())
            QCOMPARE(test::texteSnack(pile.top()), QString());
        QCOMPARE(serveur.chemins().count(QStringLiteral("/api/sync/pull")), 1);
        // The sign-in is not held: the account is signed in and the pulled one kept its login.
        QVERIFY(AuthService::instance().utilisateurCourant());
        // The local u1 keeps the login alice, even though the pull also carried u9 with ALICE.
        QCOMPARE(test::lignes(QStringLiteral("SELECT login FROM utilisateurs_app WHERE id = 'u1'"))
                     .value(0).value("login").toString(),
                 QStringLiteral("alice"));
    }
};

// Creates the application and runs each private slot in turn. The moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
