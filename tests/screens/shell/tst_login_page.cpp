/*
 * Tests the sign-in page and its state object against a local sync server and a temporary store,
 * with a fake connectivity service installed for the whole process. A sign-in checks the fields
 * and the account, then runs a full replace through the process's SyncEngine (health check, push,
 * pull), and it then opens the next screen on the same stack even when the replace fails or runs
 * out of time. The tests check the messages, the busy flag, the button, the progress line, and the
 * snack shown on the next screen. They also check which requests reach the server and in which
 * order, including how a sign-in replace and an engine cycle wait for or drop each other. init
 * gives each test a fresh store and server, and cleanup drops them.
 */
#include "database/database_helper.h"
#include "models/utilisateur_app.h"
#include "screens/home/groupes_page.h"
#include "screens/shell/login_page.h"
#include "screens/shell/tavelin_app.h"
#include "screens/leave/mon_espace_personnel_page.h"
#include "services/auth_service.h"
#include "platform/connectivity.h"
#include "services/configuration.h"
#include "services/sync_engine.h"
#include "services/sync_service.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/serveur_capricieux.h"
#include "support/sync_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QAction>
#include <QApplication>
#include <QTest>

#include <optional>

class TestLoginPage : public QObject
{
    Q_OBJECT

private:
    // Optional so that init builds a fresh one for each test and cleanup destroys it; emplace
    // returns the new object, so validity is checked where it is made.
    std::optional<test::MagasinTemporaire> m_magasin;
    std::optional<test::ServeurSyncLocal> m_server;

    // Installed as the process's shared connectivity service in initTestCase; as a member it lives
    // for the whole qExec run.
    FakeConnectivityService m_liens;

    // Turns an absent error into an empty string so QCOMPARE and startsWith can be used on it.
    static QString erreur(const LoginPageState &s) { return s.error().value_or(QString()); }

private Q_SLOTS:
    void initTestCase()
    {
        // The process's engine, as start-up makes it: the real client, a link present.
        ConnectivityService::setShared(&m_liens);
        // Set before SyncEngine::instance() is first reached in this file, on the next line, so
        // the process's engine talks to the real SyncService client.
        SyncEngine::fabriqueServeur = [] { return std::make_unique<SyncEngine::ServeurDe<SyncService>>(); };
        // No cycle may be running before the first test.
        QVERIFY(!SyncEngine::instance().isSyncing());
    }

    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        QVERIFY(m_server.emplace().isListening());
    }
    void cleanup()
    {
        // The reverse of init: the server goes first, then the store.
        m_server.reset();
        m_magasin.reset();
    }

    // An identifier of only spaces counts as empty, while a password is checked as typed (see
    // motDePasseEspacesAccepte).
    void champsVides_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("motDePasse");
        QTest::newRow("identifiant d'espaces") << "   " << "secret";
        QTest::newRow("identifiant vide") << "" << "secret";
        QTest::newRow("mot de passe vide") << "alice" << "";
    }
    // The empty-field check comes first: no sign-in succeeds, busy is cleared again and no user is
    // signed in.
    void champsVides()
    {
        QFETCH(QString, login);
        QFETCH(QString, motDePasse);
        test::enregistrerCompte("u1", "alice", "secret");
        LoginPageState s;
        s.setLogin(login);
        s.setMotDePasse(motDePasse);
        QSignalSpy reussi(&s, &LoginPageState::connexionReussie);
        test::await(s.connecter());
        QCOMPARE(erreur(s), QStringLiteral("Veuillez remplir tous les champs"));
        QVERIFY(!s.busy());
        QCOMPARE(reussi.count(), 0);
        QVERIFY(!AuthService::instance().utilisateurCourant());
    }

    // The password compare is case-sensitive ("Secret" against "secret").
    void mauvaisIdentifiants_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("motDePasse");
        QTest::newRow("mauvais mot de passe") << "alice" << "Secret";
        QTest::newRow("compte inconnu") << "bob" << "secret";
        // Spaces of a password are part of it.
        QTest::newRow("mot de passe non rogné") << "alice" << " secret ";
    }
    void mauvaisIdentifiants()
    {
        QFETCH(QString, login);
        QFETCH(QString, motDePasse);
        test::enregistrerCompte("u1", "alice", "secret");
        LoginPageState s;
        s.setLogin(login);
        s.setMotDePasse(motDePasse);
        QSignalSpy reussi(&s, &LoginPageState::connexionReussie);
        test::await(s.connecter());
        QCOMPARE(erreur(s), QStringLiteral("Identifiant ou mot de passe incorrect"));
        QVERIFY(!s.busy());
        // Both fields keep what was typed, so a wrong sign-in can be corrected in place.
        QCOMPARE(s.login(), login);
        QCOMPARE(s.motDePasse(), motDePasse);
        QCOMPARE(reussi.count(), 0);
        // Refused credentials never reach the sync server.
        QVERIFY(m_server->requests().isEmpty());
    }

    // A password of three spaces is kept as typed and matches the stored one, unlike the
    // identifier, which is trimmed.
    void motDePasseEspacesAccepte()
    {
        test::enregistrerCompte("u1", "alice", "   ");
        LoginPageState s;
        s.setLogin("alice");
        s.setMotDePasse("   ");
        QSignalSpy reussi(&s, &LoginPageState::connexionReussie);
        test::await(s.connecter());
        QCOMPARE(reussi.count(), 1);
        QVERIFY(!s.error());
    }

    // A store failure during the sign-in gives a message and a usable button again.
    void panneDuStockage()
    {
        // The store at this path can no longer be opened, so the sign-in fails inside the store.
        QVERIFY(test::empecherOuverture(m_magasin->path()));
        LoginPage page;
        page.state()->setLogin("alice");
        page.state()->setMotDePasse("secret");
        test::await(page.state()->connecter());
        QVERIFY(!page.state()->busy());
        // Only the prefix is checked; the store's own reason follows it.
        QVERIFY(erreur(*page.state()).startsWith(QStringLiteral("Erreur lors de la connexion")));
        auto *bouton = page.findChild<QPushButton *>("seConnecter");
        QVERIFY(bouton->isEnabled());
        QCOMPARE(bouton->text(), QStringLiteral("Se connecter"));
    }

    // Return in the password field signs in; a second Return while busy must not start a second
    // sign-in.
    void deuxEntreesUneConnexion()
    {
        test::enregistrerCompte("u1", "alice", "secret");
        ScreenStack pile;
        auto *page = new LoginPage;
        pile.push(page);
        pile.show();
        auto *login = page->findChild<QLineEdit *>("login");
        auto *motDePasse = page->findChild<QLineEdit *>("motDePasse");
        QTest::keyClicks(login, "alice");
        QTest::keyClick(login, Qt::Key_Return);
        QTest::keyClicks(motDePasse, "secret");
        QSignalSpy reussi(page->state(), &LoginPageState::connexionReussie);
        QTest::keyClick(motDePasse, Qt::Key_Return);
        // Busy already after the key press, before any turn of the event loop.
        QVERIFY(page->state()->busy());
        auto *bouton = page->findChild<QPushButton *>("seConnecter");
        QVERIFY(!bouton->isEnabled());
        QCOMPARE(bouton->text(), QStringLiteral("Connexion..."));
        // Pressed while the first sign-in is still running.
        QTest::keyClick(motDePasse, Qt::Key_Return);
        QVERIFY(reussi.wait());
        QCOMPARE(reussi.count(), 1);
        // Exactly one success and one pull: the second press was ignored.
        QCOMPARE(m_server->requests("/api/sync/pull").size(), 1);
    }

    // A personal account opens the personal space, and any other account opens the groups; the
    // last row shows that the identifier is trimmed and compared without case ("  ALICE " finds
    // "alice").
    void ecranSuivant_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("approbateur");
        QTest::addColumn<bool>("personnel");
        QTest::newRow("compte personnel") << "alice" << false << false << true;
        QTest::newRow("administrateur") << "alice" << true << false << false;
        QTest::newRow("approbateur") << "alice" << false << true << false;
        QTest::newRow("autre compte") << "alice" << false << false << false;
        QTest::newRow("espaces et casse") << "  ALICE " << false << false << false;
    }
    void ecranSuivant()
    {
        QFETCH(QString, login);
        QFETCH(bool, admin);
        QFETCH(bool, approbateur);
        QFETCH(bool, personnel);
        test::enregistrerCompte("u1", "alice", "secret",
                      {.estAdmin = admin, .estApprobateurConges = approbateur, .estComptePersonnel = personnel});
        ScreenStack pile;
        // A QPointer, so the page's deletion by the stack can be seen.
        QPointer<LoginPage> page = new LoginPage;
        pile.push(page);
        page->state()->setLogin(login);
        page->state()->setMotDePasse("secret");
        test::await(page->state()->connecter());
        // The stack deletes the replaced page through deleteLater; this runs those deletions now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(!page);
        // The next screen replaces the sign-in page instead of going over it.
        QCOMPARE(pile.count(), 1);
        if (personnel)
            QVERIFY(qobject_cast<MonEspacePersonnelPage *>(pile.top()));
        else
            QVERIFY(qobject_cast<GroupesPage *>(pile.top()));
        // The full replace ran against the answering server.
        QCOMPARE(m_server->requests("/api/sync/pull").size(), 1);
        QVERIFY(AuthService::instance().utilisateurCourant());
    }

    // With the server stopped, the sign-in still succeeds from the local store and opens the
    // groups.
    void serveurInjoignable()
    {
        test::enregistrerCompte("u1", "alice", "secret");
        m_server->stop();
        ScreenStack pile;
        pile.push(new LoginPage);
        auto *page = qobject_cast<LoginPage *>(pile.top());
        page->state()->setLogin("alice");
        page->state()->setMotDePasse("secret");
        test::await(page->state()->connecter());
        QVERIFY(qobject_cast<GroupesPage *>(pile.top()));
        QCOMPARE(pile.count(), 1);
    }

    // The health test or the pull ends by a deadline or a cut answer, from inside the network
    // library: the home still opens.
    void serveurMuetOuCoupe_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<bool>("coupure");
        QTest::newRow("santé sans réponse") << "/api/health" << false;
        QTest::newRow("santé coupée en pleine réponse") << "/api/health" << true;
        QTest::newRow("instantané sans réponse") << "/api/sync/pull" << false;
        QTest::newRow("instantané coupé en pleine réponse") << "/api/sync/pull" << true;
    }
    void serveurMuetOuCoupe()
    {
        QFETCH(QString, chemin);
        QFETCH(bool, coupure);
        test::enregistrerCompte("u1", "alice", "secret");
        // Scripts either no answer at all or an answer closed midway on this one path.
        m_server->script(chemin, coupure ? test::Reply::closeMidAnswer() : test::Reply::silence());
        // Saved so the shortened deadlines can be put back.
        const int sante = SyncService::delaiSanteMs;
        const int synchro = SyncService::delaiSynchronisationMs;
        // A short deadline only for the call that gets no answer: the calls before it must not
        // run out of time on a loaded machine, and a cut answer ends the call by itself.
        if (!coupure && chemin == QLatin1String("/api/health"))
            SyncService::delaiSanteMs = 300;
        else if (!coupure)
            SyncService::delaiSynchronisationMs = 3000;
        ScreenStack pile;
        pile.push(new LoginPage);
        auto *page = qobject_cast<LoginPage *>(pile.top());
        page->state()->setLogin("alice");
        page->state()->setMotDePasse("secret");
        test::await(page->state()->connecter());
        // Put back before the checks, since a failing QVERIFY returns at once and would leave
        // short deadlines for later tests.
        SyncService::delaiSanteMs = sante;
        SyncService::delaiSynchronisationMs = synchro;
        QVERIFY(qobject_cast<GroupesPage *>(pile.top()));
        // The network layer may send a request again once when its connection is cut.
        if (coupure)
            QVERIFY(m_server->requests(chemin).size() >= 1 && m_server->requests(chemin).size() <= 2);
        else
            QCOMPARE(m_server->requests(chemin).size(), 1);
        // Runs the pending deleteLater calls now, inside this test, rather than in a later one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One deadline for the sign-in's whole replace: a snapshot trickled a byte at a time, or a
    // cycle that holds the engine past it. The home opens at the deadline with the reason,
    // and nothing was replaced.
    void remplacementBorne_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::newRow("instantané égrené") << "egrene";
        QTest::newRow("cycle plus long que le délai") << "cycle";
    }
    // The sign-in replace has its own deadline; past it the home opens with the reason, and the
    // store is left untouched.
    void remplacementBorne()
    {
        QFETCH(QString, cas);
        test::enregistrerCompte("u1", "alice", "secret");
        // A known row, so that any replace would show up as a change to the table.
        test::executer(QStringLiteral("INSERT INTO parametres (id, cle, valeur, updated_at) "
                                      "VALUES ('x1', 'societes', 'ACME', '2024-01-01T00:00:00.000Z')"));
        // The whole table before, compared row for row after the sign-in.
        const QList<QVariantMap> avant = test::lignes(QStringLiteral("SELECT * FROM parametres ORDER BY id"));
        // Answers health and push at once and trickles the pull's answer.
        test::ServeurCapricieux lent;
        QVERIFY(lent.start());
        lent.repondre(QStringLiteral("/api/health"), 200, R"({"status":"ok"})");
        lent.repondre(QStringLiteral("/api/sync/push"), 200, R"({"status":"ok"})");
        lent.egrener(QStringLiteral("/api/sync/pull"), 100000, 100);
        // The "egrene" row sends the client to the slow server; the "cycle" row holds the local
        // server's first pull for two minutes.
        if (cas == QLatin1String("egrene"))
            SyncService::apiBaseUrl = lent.rootUrl() + QStringLiteral("/api");
        else
            m_server->script("/api/sync/pull", test::Reply::normal().after(120000), 1);
        const int delai = SyncService::delaiRemplacementConnexionMs;
        // A 1500 ms deadline for the sign-in's whole replace, put back after the sign-in.
        SyncService::delaiRemplacementConnexionMs = 1500;
        SyncEngine &moteur = SyncEngine::instance();
        // In the "cycle" row a cycle is started first; the other row keeps an empty task.
        QCoro::Task<> cycle = cas == QLatin1String("cycle") ? moteur.syncNow() : QCoro::Task<>();
        if (cas == QLatin1String("cycle"))
            QTRY_COMPARE(m_server->requests("/api/sync/pull").size(), 1);

        ScreenStack pile;
        pile.push(new LoginPage);
        auto *page = qobject_cast<LoginPage *>(pile.top());
        page->state()->setLogin("alice");
        page->state()->setMotDePasse("secret");
        QElapsedTimer chrono;
        chrono.start();
        test::await(page->state()->connecter());
        const qint64 duree = chrono.elapsed();
        SyncService::delaiRemplacementConnexionMs = delai;
        // The answers take minutes: only the deadline ends the sign-in this soon, whatever the load.
        QVERIFY2(duree < 30000, qPrintable(QString::number(duree)));
        QVERIFY(qobject_cast<GroupesPage *>(pile.top()));
        // The deadline's reason, shown as an error snack on the home.
        QCOMPARE(test::texteSnack(pile.top(), SnackKind::Error),
                 QStringLiteral("Impossible de synchroniser: Délai dépassé : la synchronisation a été abandonnée, "
                                "les données locales sont inchangées"));
        QCOMPARE(test::lignes(QStringLiteral("SELECT * FROM parametres ORDER BY id")), avant);
        if (cas == QLatin1String("cycle")) {
            // The sign-in never pushed: it did not get the engine in time.
            QCOMPARE(m_server->requests("/api/sync/push").size(), 1);
            // The held cycle is awaited before the test ends.
            test::await(std::move(cycle));
        } else {
            // The slow server did write bytes, so the pull was under way when the deadline hit.
            QVERIFY(lent.octetsEcrits() > 0);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // While the replace runs, the screen says where it stands; the line goes with it.
    void progressionDuRemplacement()
    {
        // The progress line is hidden before and after a sign-in and shows each step of the
        // replace while it runs.
        test::enregistrerCompte("u1", "alice", "secret");
        ScreenStack pile;
        QPointer<LoginPage> page = new LoginPage;
        pile.push(page);
        pile.show();
        auto *ligne = page->findChild<QLabel *>(QStringLiteral("progression"));
        QVERIFY(ligne);
        QVERIFY(!ligne->isVisibleTo(page));
        QStringList vus;
        // Records each visible text of the line once, skipping repeats of the one before.
        connect(page->state(), &LoginPageState::changed, ligne, [&vus, ligne] {
            if (ligne->isVisibleTo(ligne->window()) && (vus.isEmpty() || vus.last() != ligne->text()))
                vus.append(ligne->text());
        });
        page->state()->setLogin("alice");
        page->state()->setMotDePasse("secret");
        test::await(page->state()->connecter());
        // At least four steps: the health check first, then the push and the reception (the local
        // snapshot shows as 0 Mo), and the writing last.
        QVERIFY(vus.size() >= 4);
        QCOMPARE(vus.first(), QStringLiteral("Vérification du serveur..."));
        QVERIFY(vus.contains(QStringLiteral("Envoi des données locales...")));
        QVERIFY(vus.contains(QStringLiteral("Réception des données : 0 Mo")));
        QCOMPARE(vus.last(), QStringLiteral("Écriture des données..."));
        QVERIFY(qobject_cast<GroupesPage *>(pile.top()));
        // A replace that goes through leaves no snack on the next screen.
        QCOMPARE(test::texteSnack(pile.top()), QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Why the replace could not run is shown on the next screen, which opens all the same;
    // a server simply out of reach shows nothing (the strip says it), whatever the words of a
    // refusal that reached the server.
    void raisonApresConnexion_data()
    {
        // A reason that stops the replace is shown on the next screen; an empty text means that no
        // snack is expected.
        QTest::addColumn<QString>("cas");
        QTest::addColumn<QString>("texte");
        QTest::newRow("certificat non reconnu")
            << "certificat"
            << "Impossible de synchroniser: Certificat du serveur refusé : émis par une autorité de certification "
               "inconnue de ce poste";
        QTest::newRow("http vers une autre machine")
            << "adresse"
            << "Impossible de synchroniser: Adresse du serveur de synchronisation refusée : elle doit commencer par "
               "https:// (le jeton d'accès ne circule jamais en clair vers une autre machine).";
        // A stopped server and a health check answering 500 both count as out of reach, so no
        // snack appears.
        QTest::newRow("serveur arrêté") << "arrete" << "";
        QTest::newRow("santé en 500") << "sante500" << "";
        // A refusal from a server that answered is shown with its own words, even when those words
        // say the server is out of reach.
        QTest::newRow("push refusé, « Serveur inaccessible » pour raison")
            << "pushRefuse"
            << "Impossible de synchroniser: Échec du push local avant remplacement : le serveur a refusé l'envoi "
               "(Serveur inaccessible)";
        QTest::newRow("instantané en 500") << "pull500" << "Impossible de synchroniser: HTTP 500";
    }
    void raisonApresConnexion()
    {
        QFETCH(QString, cas);
        QFETCH(QString, texte);
        test::enregistrerCompte("u1", "alice", "secret");
        // Made in every row but started only in the "certificat" row; its empty request list at
        // the end shows that the refused certificate stopped every request before it got through.
        test::SyncTestServer tls(test::SyncTestServer::Transport::Https);
        if (cas == QLatin1String("certificat")) {
            QVERIFY(tls.start());
            SyncService::apiBaseUrl = tls.apiBaseUrl();
        } else if (cas == QLatin1String("adresse")) {
            // Plain http to another machine is refused before any request is made.
            SyncService::apiBaseUrl = QStringLiteral("http://sync.example.test/api");
        } else if (cas == QLatin1String("sante500")) {
            m_server->script("/api/health", test::Reply::answer(500));
        } else if (cas == QLatin1String("pushRefuse")) {
            m_server->script("/api/sync/push", test::Reply::answer(200, R"({"ok": false, "error": "Serveur inaccessible"})"));
        } else if (cas == QLatin1String("pull500")) {
            m_server->script("/api/sync/pull", test::Reply::answer(500));
        } else {
            m_server->stop();
        }
        ScreenStack pile;
        pile.push(new LoginPage);
        auto *page = qobject_cast<LoginPage *>(pile.top());
        page->state()->setLogin("alice");
        page->state()->setMotDePasse("secret");
        test::await(page->state()->connecter());
        QVERIFY(qobject_cast<GroupesPage *>(pile.top()));
        QCOMPARE(test::texteSnack(pile.top()), texte);
        QVERIFY(tls.requests().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A cycle held in its pull: the sign-in's full replace pushes only once the cycle is over.
    void remplacementAttendLeCycle()
    {
        // Checks that the sign-in's push and pull reach the server only after the held cycle is
        // over.
        test::enregistrerCompte("u1", "alice", "secret");
        SyncEngine &moteur = SyncEngine::instance();
        // Holds the first pull, the cycle's, for 1500 ms.
        m_server->script("/api/sync/pull", test::Reply::normal().after(1500), 1);
        // Each entry is taken when a request reaches the server, together with isSyncing at that
        // moment.
        QList<QPair<QString, bool>> journal; // method and path, and whether a cycle was running
        QObject contexte;
        connect(&*m_server, &test::SyncTestServer::requestReceived, &contexte,
                [&journal, &moteur](const test::RecordedRequest &r) {
                    journal.append({r.method + QLatin1Char(' ') + r.path, moteur.isSyncing()});
                });

        QCoro::Task<> cycle = moteur.syncNow();
        // The cycle's pull is at the server, so the engine is now held inside a cycle.
        QTRY_COMPARE(m_server->requests("/api/sync/pull").size(), 1);
        QVERIFY(moteur.isSyncing());
        LoginPageState s;
        s.setLogin("alice");
        s.setMotDePasse("secret");
        QSignalSpy reussi(&s, &LoginPageState::connexionReussie);
        // Started while the cycle is held; it must wait for the cycle before it pushes.
        test::await(s.connecter());
        test::await(std::move(cycle));
        QCOMPARE(reussi.count(), 1);

        QStringList remplacement; // what reached the server once the cycle's pull was in
        // The cycle's pull is the one logged while a cycle was running.
        const qsizetype pullDuCycle = journal.indexOf(qMakePair(QStringLiteral("GET /api/sync/pull"), true));
        QVERIFY(pullDuCycle >= 0);
        for (qsizetype i = pullDuCycle + 1; i < journal.size(); ++i) {
            // Health probes may reach the server during the cycle; only the replace's push and
            // pull are checked.
            if (journal[i].first == QLatin1String("GET /api/health"))
                continue; // probes only read
            QVERIFY2(!journal[i].second, qPrintable(journal[i].first + " pendant le cycle"));
            remplacement << journal[i].first;
        }
        // Push then pull, and each of them came in after the cycle had ended.
        QCOMPARE(remplacement, (QStringList{"POST /api/sync/push", "GET /api/sync/pull"}));
        QVERIFY(!moteur.isSyncing());
    }

    // The reverse: a cycle asked for while the sign-in's full replace runs is dropped, and the
    // next one runs once the replace is over.
    void cycleEcarteDuranteRemplacement()
    {
        // Checks that a cycle asked for during the sign-in's replace sends nothing, and that a
        // later cycle runs normally.
        test::enregistrerCompte("u1", "alice", "secret");
        SyncEngine &moteur = SyncEngine::instance();
        // Holds the first pull, this time the sign-in's, for 1500 ms.
        m_server->script("/api/sync/pull", test::Reply::normal().after(1500), 1);
        LoginPageState s;
        s.setLogin("alice");
        s.setMotDePasse("secret");
        QSignalSpy reussi(&s, &LoginPageState::connexionReussie);
        // Not awaited yet, so the replace is still held in its pull during the next steps.
        QCoro::Task<> connexion = s.connecter();
        QTRY_COMPARE(m_server->requests("/api/sync/pull").size(), 1);

        const qsizetype avant = m_server->requests().size();
        // Returns without a single request: the cycle was dropped, not queued.
        test::await(moteur.syncNow());
        QVERIFY(!moteur.isSyncing());
        QCOMPARE(m_server->requests().size(), avant);
        // The sign-in is still held in its pull.
        QCOMPARE(reussi.count(), 0);

        test::await(std::move(connexion));
        QCOMPARE(reussi.count(), 1);
        // Once the replace is over, a cycle runs: push and pull counts reach 2, one of each from
        // the replace and one from the cycle.
        test::await(moteur.syncNow());
        QCOMPARE(m_server->requests("/api/sync/push").size(), 2);
        QCOMPARE(m_server->requests("/api/sync/pull").size(), 2);
    }

    // The action named oeil switches the password field from masked to plain text and clears the
    // state's masked flag.
    void oeilBasculeLeMasque()
    {
        LoginPage page;
        auto *motDePasse = page.findChild<QLineEdit *>("motDePasse");
        QCOMPARE(motDePasse->echoMode(), QLineEdit::Password);
        page.findChild<QAction *>("oeil")->trigger();
        QCOMPARE(motDePasse->echoMode(), QLineEdit::Normal);
        QVERIFY(!page.state()->motDePasseMasque());
    }

    // The home's own sign-out lives in its drawer (tested with the drawer).
    void deconnexionRevientALaConnexion()
    {
        // The root window answers the sign-out.
        TavelinApp app([] { return new MonEspacePersonnelPage; });
        // The stack's sign-out button leaves a single sign-in page on the stack.
        ScreenStack &pile = *app.stack();
        pile.findChild<QToolButton *>("deconnexion")->click();
        // Deletes the screens that the sign-out replaced, before the stack is counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(pile.count(), 1);
        QVERIFY(qobject_cast<LoginPage *>(pile.top()));
    }

    // At start and after a sign-out (a new sign-in screen over the stack), typing goes to
    // "Identifiant" without a click.
    void focusDansIdentifiant()
    {
        ScreenStack pile;
        pile.resize(800, 700);
        pile.push(new LoginPage);
        pile.show();
        // Waits for the window to be active, since keyboard focus is only given inside an active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        QTRY_COMPARE(QApplication::focusWidget(), pile.top()->findChild<QLineEdit *>("login"));
        // As after a sign-out: a new sign-in page replaces the old one.
        pile.replace(new LoginPage);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(QApplication::focusWidget(), pile.top()->findChild<QLineEdit *>("login"));
        QTest::keyClicks(QApplication::focusWidget(), "alice");
        // The typed text reached the page's state, not just the widget.
        QCOMPARE(qobject_cast<LoginPage *>(pile.top())->state()->login(), QStringLiteral("alice"));
    }

    // Both the main Return key and the keypad Enter key press the focused button.
    void entreeSurLeBoutonConnecte_data()
    {
        QTest::addColumn<int>("touche");
        QTest::newRow("Entrée") << int(Qt::Key_Return);
        QTest::newRow("Entrée du pavé") << int(Qt::Key_Enter);
    }
    void entreeSurLeBoutonConnecte()
    {
        QFETCH(int, touche);
        test::enregistrerCompte("u1", "alice", "secret");
        // No server, so the sign-in opens the home without waiting on the network.
        m_server->stop();
        ScreenStack pile;
        pile.push(new LoginPage);
        pile.show();
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        auto *page = qobject_cast<LoginPage *>(pile.top());
        auto *bouton = page->findChild<QPushButton *>("seConnecter");
        // Empty fields: the press is answered by the check's message.
        bouton->setFocus();
        QTest::keyClick(bouton, Qt::Key(touche));
        // The empty-field message shows that the key press started a sign-in.
        QCOMPARE(erreur(*page->state()), QStringLiteral("Veuillez remplir tous les champs"));
        page->state()->setLogin("alice");
        page->state()->setMotDePasse("secret");
        QTest::keyClick(bouton, Qt::Key(touche));
        QVERIFY(page->state()->busy());
        // Polled, since this sign-in is not awaited.
        QTRY_VERIFY(qobject_cast<GroupesPage *>(pile.top()));
    }

    // Last: the theme stays applied for the rest of the process.
    void boutonHaut50AvecLeTheme()
    {
        // Applied to the whole application and never undone, which is why this test is declared
        // last: Qt runs the slots in declaration order.
        Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        ScreenStack pile;
        pile.resize(800, 700);
        pile.push(new LoginPage);
        pile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pile));
        QCOMPARE(pile.top()->findChild<QPushButton *>("seConnecter")->height(), 50);
    }
};

QTEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
