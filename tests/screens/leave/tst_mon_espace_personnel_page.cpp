/*
 * Tests the personal space page: its header and its navigation at different widths, how it reacts
 * to the signed-in account's worker, opening a leave request from the agenda by mouse and by
 * keyboard, and the sign-out paths. init gives each test a fresh store holding worker "t1" and
 * signs in a personal account linked to it; tests that need another link sign in again. Each test
 * pushes a new page onto a ScreenStack, at times the one inside a TavelinApp, and waits until the
 * page's state has loaded. It then drives the navigation buttons destination_1, destination_2 and
 * deconnexion and checks the current tab, any dialog and whether a user is still signed in.
 */
#include "database/database_helper.h"
#include "screens/leave/demander_conge_tab.h"
#include "screens/leave/mon_agenda_tab.h"
#include "screens/leave/mon_espace_personnel_page.h"
#include "screens/leave/changement_mdp_tab.h"
#include "screens/shell/login_page.h"
#include "screens/shell/tavelin_app.h"
#include "services/auth_service.h"
#include "widgets/grille_mois.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/environnement_test.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <optional>

class TestMonEspacePersonnelPage : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        test::await(DatabaseHelper::instance().insertTravailleur(Travailleur(
            "t1", "Dupont", "Jean", DatabaseHelper::idSansGroupe(), std::nullopt, std::nullopt)));
        // A personal account signed in as "jdupont" and linked to "t1", so the page finds a worker
        // to name.
        test::connecterCompte({.estComptePersonnel = true, .travailleurId = "t1"}, "jdupont");
    }
    void cleanup() { m_magasin.reset(); }

    // The header names the worker; below 600 px a bottom bar, from 600 a rail.
    void enTeteEtNavigation_data()
    {
        QTest::addColumn<int>("largeur");
        QTest::addColumn<bool>("rail");
        // 599 and 600 sit on each side of the width where the bottom bar gives way to the rail.
        QTest::newRow("599") << 599 << false;
        QTest::newRow("600") << 600 << true;
    }
    void enTeteEtNavigation()
    {
        QFETCH(int, largeur);
        QFETCH(bool, rail);
        ScreenStack pile;
        auto *page = new MonEspacePersonnelPage;
        pile.push(page);
        pile.resize(largeur, 700);
        pile.show();
        // The name and the tab are checked only after the state has finished loading.
        QTRY_VERIFY(!page->state()->chargement());
        QCOMPARE(page->nomAffiche()->text(), QStringLiteral("Jean Dupont"));
        QCOMPARE(page->rail()->isVisible(), rail);
        QCOMPARE(page->barreBas()->isVisible(), !rail);
        QVERIFY(qobject_cast<MonAgendaTab *>(page->ongletCourant()));
    }

    // The account's worker: linked, not linked, or unreadable. An unreadable one is said once,
    // in place of the tabs that need him (no bar); the password tab still opens.
    void travailleurDuCompte_data()
    {
        QTest::addColumn<QString>("travailleurId");
        QTest::addColumn<bool>("lectureEnEchec");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("vue");
        QTest::newRow("lié") << "t1" << false << "Jean Dupont" << "monAgendaTab";
        // An empty id means the account has no worker: no name is shown, yet the agenda tab still
        // opens.
        QTest::newRow("non lié") << "" << false << "" << "monAgendaTab";
        QTest::newRow("lecture en échec") << "t1" << true << "" << "erreur";
    }
    void travailleurDuCompte()
    {
        QFETCH(QString, travailleurId);
        QFETCH(bool, lectureEnEchec);
        QFETCH(QString, nom);
        QFETCH(QString, vue);
        // Replaces the account signed in by init with one linked to the row's id.
        test::connecterCompte({.estComptePersonnel = true, .travailleurId = travailleurId}, "jdupont");
        if (lectureEnEchec)
            test::executer("DROP TABLE travailleurs");
        ScreenStack pile;
        auto *page = new MonEspacePersonnelPage;
        pile.push(page);
        QTRY_VERIFY(!page->state()->chargement());
        QCOMPARE(page->state()->nomTravailleur(), nom);
        QCOMPARE(page->state()->erreur().has_value(), lectureEnEchec);
        QCOMPARE(page->ongletCourant()->objectName(), vue);
        if (lectureEnEchec)
            QCOMPARE(qobject_cast<QLabel *>(page->ongletCourant())->text(),
                     QStringLiteral("Impossible de lire votre fiche de travailleur. Déconnectez-vous et réessayez."));
        // The error appears only in place of the tabs; the snack bar stays empty.
        QVERIFY(test::texteSnack(&pile).isEmpty());
        page->findChild<QToolButton *>("destination_1")->click();
        // The request tab needs the worker, so after a failed read it shows the error view too.
        QCOMPARE(page->ongletCourant()->objectName(), lectureEnEchec ? QStringLiteral("erreur") : "demanderCongeTab");
        page->findChild<QToolButton *>("destination_2")->click();
        // The password tab opens whatever happened to the worker.
        QVERIFY(qobject_cast<ChangementMdpTab *>(page->ongletCourant()));
    }

    // The agenda's "+" opens the request on that day, again after a detour by the password.
    void plusOuvreLaDemande()
    {
        ScreenStack pile;
        auto *page = new MonEspacePersonnelPage;
        pile.push(page);
        QTRY_VERIFY(!page->state()->chargement());
        // A day twenty days after today, passed as the request's start.
        const QDate jour = QDate::currentDate().addDays(20);
        page->state()->ouvrirDemandeConge(jour);
        // Runs the pending deleteLater deletions, so the current tab read next is the one just
        // opened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *demande = qobject_cast<DemanderCongeTab *>(page->ongletCourant());
        QVERIFY(demande);
        QCOMPARE(demande->state()->etape(), 1);
        QCOMPARE(demande->state()->debut(), std::optional(jour));
        page->findChild<QToolButton *>("destination_2")->click();
        QVERIFY(qobject_cast<ChangementMdpTab *>(page->ongletCourant()));
        // Back on the request tab, the chosen start day is still there.
        page->findChild<QToolButton *>("destination_1")->click();
        demande = qobject_cast<DemanderCongeTab *>(page->ongletCourant());
        QVERIFY(demande);
        QCOMPARE(demande->state()->debut(), std::optional(jour));
    }

    // By keys only: Enter on a free day of the agenda opens the request with the focus on its
    // grid, on that day (not on "Déconnexion"); the request under way makes the sign-out ask;
    // once sent, the focus is on the grid again and the sign-out asks nothing.
    void demandeAuClavier()
    {
        // Enter on a focused button presses it, as in the program.
        Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        TavelinApp app([] { return new QLabel(QStringLiteral("dessous")); });
        ScreenStack &pile = *app.stack();
        auto *page = new MonEspacePersonnelPage;
        pile.push(page);
        app.resize(1024, 768);
        app.show();
        // Key clicks reach the focused widget only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QTRY_VERIFY(!page->state()->chargement());
        auto *agenda = qobject_cast<MonAgendaTab *>(page->ongletCourant());
        QVERIFY(agenda);
        QTRY_VERIFY(!agenda->state()->chargement());
        // The first displayed day whose cell shows a plus, or an invalid date if there is none.
        const auto jourLibre = [agenda] {
            for (const QDate &d : agenda->grille()->joursAffiches())
                if (agenda->grille()->aspect(d).plus)
                    return d;
            return QDate();
        };
        agenda->grille()->setFocus(Qt::TabFocusReason);
        // No free day left this month (its last day): Page Down shows the next, the grid
        // rebuilt keeps the focus.
        if (!jourLibre().isValid()) {
            // Held in a QPointer because Page Down rebuilds the grid and the old one may be
            // deleted.
            const QPointer<GrilleMois> avant = agenda->grille();
            QTest::keyClick(avant, Qt::Key_PageDown);
            QTRY_VERIFY(agenda->grille() != avant.data() && !agenda->state()->chargement());
            QTRY_COMPARE(QApplication::focusWidget(), agenda->grille());
        }
        const QDate jour = jourLibre();
        QVERIFY(jour.isValid());
        // Moves the grid's keyboard focus to that day so that Enter acts on it.
        agenda->grille()->setJourFocus(jour);
        QTest::keyClick(agenda->grille(), Qt::Key_Return);
        auto *demande = qobject_cast<DemanderCongeTab *>(page->ongletCourant());
        QVERIFY(demande);
        QTRY_COMPARE(QApplication::focusWidget(), demande->grille());
        QCOMPARE(demande->grille()->jourFocus(), jour);
        QCOMPARE(demande->state()->debut(), std::optional(jour));
        // Enter on the focused day of the request's grid picks it and moves the request to step 2.
        QTest::keyClick(demande->grille(), Qt::Key_Return);
        QCOMPARE(demande->state()->etape(), 2);

        // With a request at step 2, sign-out first opens a dialog that names the request in
        // progress.
        page->findChild<QToolButton *>("deconnexion")->click();
        QTRY_VERIFY(test::overlayOuvert<ModalDialog>(pile));
        auto *question = test::overlayOuvert<ModalDialog>(pile);
        QVERIFY(question->findChild<QLabel *>() != nullptr);
        bool ditLaDemande = false;
        for (const QLabel *l : question->findChildren<QLabel *>())
            ditLaDemande = ditLaDemande || l->text().contains(QStringLiteral("demande de congé en cours"));
        QVERIFY(ditLaDemande);
        test::bouton(question, QStringLiteral("Annuler"))->click();
        QTRY_VERIFY(!test::overlayOuvert<ModalDialog>(pile));
        // Annuler keeps the account signed in.
        QVERIFY(AuthService::instance().utilisateurCourant());

        // Sending needs the leave types loaded.
        QTRY_VERIFY(!demande->state()->types().isEmpty());
        demande->boutonEnvoyer()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(demande->boutonEnvoyer(), Qt::Key_Return);
        // Once sent, the request returns to step 0 and one absence row is stored.
        QTRY_COMPARE(demande->state()->etape(), 0);
        QTRY_COMPARE(QApplication::focusWidget(), demande->grille());
        QCOMPARE(test::lignes("SELECT date_debut FROM absences").size(), 1);
        // No request is under way now, so sign-out happens at once with no dialog.
        page->findChild<QToolButton *>("deconnexion")->click();
        QVERIFY(!AuthService::instance().utilisateurCourant());
    }

    // Sign-out builds the sign-in screen through the guard of every pushed screen (a screen
    // that fails to build shows its error view there) and leaves it alone on the stack.
    void deconnexionParLaGarde()
    {
        // The root window answers the sign-out, once; its guard is replaced by the counting one.
        TavelinApp app([] { return new QLabel(QStringLiteral("dessous")); });
        // Counts emissions of the app state's return-to-sign-in signal.
        QSignalSpy retours(app.state(), &TavelinAppState::retourConnexion);
        int construits = 0;
        // The guard wraps each screen build; this one counts the calls and builds exactly as
        // asked.
        ScreenStack::setGarde([&construits](const ScreenStack::Fabrique &fabrique) {
            ++construits;
            return fabrique();
        });
        ScreenStack &pile = *app.stack();
        auto *page = new MonEspacePersonnelPage;
        pile.push(page);
        QTRY_VERIFY(!page->state()->chargement());
        page->findChild<QToolButton *>("deconnexion")->click();
        // Puts back an empty guard before any check can fail, so other tests do not run with the
        // counting one.
        ScreenStack::setGarde({});
        QCOMPARE(retours.count(), 1);
        // Exactly one screen was built: the sign-in page.
        QCOMPARE(construits, 1);
        QVERIFY(qobject_cast<LoginPage *>(pile.top()));
        // The sign-in page is alone: the personal page is no longer on the stack.
        QCOMPARE(pile.count(), 1);
        QVERIFY(!AuthService::instance().utilisateurCourant());
    }

    // Sign-out with a request or a password half typed asks first; "Annuler" keeps the
    // worker signed in with the text where it was. Nothing typed: signed out at once.
    void deconnexionAvecSaisie_data()
    {
        QTest::addColumn<QString>("saisie"); // "", "demande" or "motDePasse"
        QTest::addColumn<bool>("confirme");
        QTest::newRow("rien de tapé") << "" << false;
        QTest::newRow("demande tapée, Annuler") << "demande" << false;
        QTest::newRow("demande tapée, Se déconnecter") << "demande" << true;
        QTest::newRow("mot de passe tapé, Annuler") << "motDePasse" << false;
    }
    void deconnexionAvecSaisie()
    {
        QFETCH(QString, saisie);
        QFETCH(bool, confirme);
        TavelinApp app([] { return new QLabel(QStringLiteral("dessous")); });
        ScreenStack &pile = *app.stack();
        auto *page = new MonEspacePersonnelPage;
        pile.push(page);
        app.show();
        QTRY_VERIFY(!page->state()->chargement());
        QWidget *champ = nullptr;
        // For a request, the test types into the comment field of a newly opened request tab.
        if (saisie == QLatin1String("demande")) {
            page->state()->ouvrirDemandeConge(QDate::currentDate().addDays(20));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            champ = page->ongletCourant()->findChild<QPlainTextEdit *>(QStringLiteral("commentaire"));
        } else if (saisie == QLatin1String("motDePasse")) {
            // For the password, the test types into the old-password field of the password tab.
            page->findChild<QToolButton *>("destination_2")->click();
            champ = page->ongletCourant()->findChild<QLineEdit *>(QStringLiteral("ancien"));
        }
        if (!saisie.isEmpty()) {
            QVERIFY(champ);
            QTest::keyClicks(champ, QStringLiteral("Mariage"));
        }
        page->findChild<QToolButton *>("deconnexion")->click();
        if (saisie.isEmpty()) {
            QVERIFY(!AuthService::instance().utilisateurCourant());
            return;
        }
        QTRY_VERIFY(test::overlayOuvert<ModalDialog>(pile));
        auto *question = test::overlayOuvert<ModalDialog>(pile);
        QCOMPARE(question->title(), QStringLiteral("Se déconnecter ?"));
        QVERIFY(AuthService::instance().utilisateurCourant());
        QPushButton *reponse = test::bouton(question, confirme ? QStringLiteral("Se déconnecter") : QStringLiteral("Annuler"));
        QVERIFY(reponse);
        reponse->click();
        if (confirme) {
            QTRY_VERIFY(!AuthService::instance().utilisateurCourant());
            QVERIFY(qobject_cast<LoginPage *>(pile.top()));
        } else {
            QTRY_VERIFY(!test::overlayOuvert<ModalDialog>(pile));
            QVERIFY(AuthService::instance().utilisateurCourant());
            // Annuler leaves the page on top with the typed text untouched.
            QCOMPARE(pile.top(), page);
            QVERIFY(champ);
            // The field is either a QLineEdit or a QPlainTextEdit, each read with its own
            // accessor.
            const QString reste = qobject_cast<QLineEdit *>(champ) ? qobject_cast<QLineEdit *>(champ)->text()
                                                                    : qobject_cast<QPlainTextEdit *>(champ)->toPlainText();
            QCOMPARE(reste, QStringLiteral("Mariage"));
        }
    }
};

QTEST_MAIN(TestMonEspacePersonnelPage)
#include "tst_mon_espace_personnel_page.moc"
