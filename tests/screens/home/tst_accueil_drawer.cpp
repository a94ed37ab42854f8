/*
 * Qt Test suite for the home screen's side drawer (AccueilDrawer) and the OutilsAccueil helpers
 * behind it. It covers which entries each set of rights shows, the count badges, opening screens,
 * sign-out, forced synchronisation and the superadmin account tools. Each test sets the current
 * user on the AuthService singleton before it builds a drawer, because the drawer reads rights and
 * the header when it is constructed. The drawer talks to a host, either HoteEcran::de(widget) over
 * a real ScreenStack or a test::HoteFactice that only records the screens, dialogs and messages it
 * is asked for. m_banc brackets every test through init and cleanup and provides the scripted sync
 * server.
 */
#include "database/database_helper.h"
#include "models/utilisateur_app.h"
#include "platform/connectivity.h"
#include "screens/home/accueil_drawer.h"
#include "screens/registre_ecrans.h"
#include "screens/shell/login_page.h"
#include "screens/shell/tavelin_app.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/sync_engine.h"
#include "services/sync_service.h"
#include "widgets/badge.h"
#include "widgets/overlay.h"
#include "widgets/hote_page.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/banc_remplacement.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"
#include "support/serveur_capricieux.h"

#include <QApplication>
#include <QComboBox>
#include <QCoroSignal>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

// Lets the Ecran enum travel through QTest::addColumn and QFETCH in the entreeParLHote data rows.
Q_DECLARE_METATYPE(Ecran)

namespace {

// Id of the built-in super administrator. The tests expect an account with this id and admin
// rights to count as super admin and to see the superadmin section, while "u1" with the same
// rights does not.
const QString idSuper = QStringLiteral("superadmin-builtin");

} // namespace

class TestAccueilDrawer : public QObject
{
    Q_OBJECT

private:
    // Prepared once in initTestCase, started before each test and stopped after it. Its serveur()
    // is the scripted sync server whose requests the synchronisation tests count.
    test::BancRemplacement m_banc;

    // Every account stored here has the password "secret", which outilsReserveAuSuperAdmin later
    // checks through its hash.
    void ajouterCompte(const QString &id, const QString &login, UtilisateurApp::Options options = {})
    {
        test::enregistrerCompte(id, login, QStringLiteral("secret"), std::move(options));
    }
    // Stores the superadmin account, reads it back by login through DatabaseHelper and makes it
    // the current user, so the tools see the stored record rather than a hand-built one.
    void connecterSuperAdmin()
    {
        ajouterCompte(idSuper, QStringLiteral("superadmin"), {.estAdmin = true});
        AuthService::instance().setUtilisateurCourant(
            test::await(DatabaseHelper::instance().getUtilisateurParLogin(QStringLiteral("superadmin"))));
        QVERIFY(AuthService::instance().estSuperAdmin());
    }
    // Linear scan over all stored accounts. It returns a default-constructed UtilisateurApp when
    // the id is absent, so comparisons against it simply fail.
    static UtilisateurApp compte(const QString &id)
    {
        for (const UtilisateurApp &u : test::await(DatabaseHelper::instance().getAllUtilisateurs()))
            if (u.id() == id)
                return u;
        return {};
    }

private Q_SLOTS:
    // Runs once before any test; init and cleanup then start and stop the bench around each test.
    void initTestCase() { m_banc.preparer(); }
    void init() { QVERIFY(m_banc.demarrer()); }
    void cleanup() { m_banc.arreter(); }

    // ---- entries by rights ----

    void entreesSelonDroits_data()
    {
        // Each row gives an account id, the admin and leave-approver flags, the visible-tabs
        // option and the exact ordered list of drawer keys expected.
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("approbateur");
        // A null QVariant leaves ongletsVisibles unset, while an empty string sets it to an empty
        // list, and the two rows below behave differently.
        QTest::addColumn<QVariant>("onglets"); // null: no restriction
        QTest::addColumn<QStringList>("attendu");

        // Tail shared by every row: the settings section with synchronisation and settings.
        // "deconnexion" or the admin sections follow it.
        const QStringList fin{"section_parametres", "synchronisation", "parametres"};
        // Full tab list in drawer order, as seen when nothing restricts the tabs.
        const QStringList tousOnglets{"gestion_travailleurs", "gestion_groupes", "bovins", "section_resume",
                                      "dashboard", "historique", "section_rh", "absences", "notifications", "visa"};
        // An empty tab list hides every tab, leaving only home, the settings tail and sign-out.
        QTest::newRow("liste d'onglets vide")
            << "u1" << false << false << QVariant(QString("")) << (QStringList{"accueil"} + fin + QStringList{"deconnexion"});
        // The approver right adds "approbation_conges" under section_rh even though no HR key is
        // listed. A section header appears only when an entry below it is visible, so "dashboard"
        // alone brings section_resume.
        QTest::newRow("approbateur sans clé RH")
            << "u1" << false << true << QVariant(QString("bovins;dashboard"))
            << (QStringList{"accueil", "bovins", "section_resume", "dashboard", "section_rh", "approbation_conges"} + fin
                + QStringList{"deconnexion"});
        // A single HR key such as "non_en_ordre" is enough to bring in the section_rh header.
        QTest::newRow("une clé RH seule")
            << "u1" << false << false << QVariant(QString("non_en_ordre;historique"))
            << (QStringList{"accueil", "section_resume", "historique", "section_rh", "non_en_ordre"} + fin
                + QStringList{"deconnexion"});
        // No restriction gives every tab plus "non_en_ordre", but no approbation entry without the
        // approver right.
        QTest::newRow("sans restriction, ni admin ni approbateur")
            << "u1" << false << false << QVariant()
            << (QStringList{"accueil"} + tousOnglets + QStringList{"non_en_ordre"} + fin + QStringList{"deconnexion"});
        // An administrator sees every tab even with an empty tab list, and gains the
        // administration section after the settings tail.
        QTest::newRow("administrateur non approbateur")
            << "u1" << true << false << QVariant(QString(""))
            << (QStringList{"accueil"} + tousOnglets + QStringList{"non_en_ordre"} + fin
                + QStringList{"section_administration", "gestion_utilisateurs", "deconnexion"});
        QTest::newRow("administrateur approbateur")
            << "u1" << true << true << QVariant()
            << (QStringList{"accueil"} + tousOnglets + QStringList{"approbation_conges", "non_en_ordre"} + fin
                + QStringList{"section_administration", "gestion_utilisateurs", "deconnexion"});
        // Same flags as the plain administrator row but with the superadmin id, which adds the
        // superadmin section and its three tools before sign-out.
        QTest::newRow("superadmin")
            << idSuper << true << false << QVariant()
            << (QStringList{"accueil"} + tousOnglets + QStringList{"non_en_ordre"} + fin
                + QStringList{"section_administration", "gestion_utilisateurs", "section_superadmin", "base_de_donnees",
                              "reset_mot_de_passe", "changer_pseudo", "deconnexion"});
    }
    // Checks the ordered keys twice, once from OutilsAccueil::entreesVisibles and once from a
    // drawer built afterwards, so the drawer and the helper must agree.
    void entreesSelonDroits()
    {
        QFETCH(QString, id);
        QFETCH(bool, admin);
        QFETCH(bool, approbateur);
        QFETCH(QVariant, onglets);
        QFETCH(QStringList, attendu);
        UtilisateurApp::Options options{.estAdmin = admin, .estApprobateurConges = approbateur};
        // Only a non-null variant sets the option. QVariant() rows keep the option's default of no
        // restriction.
        if (!onglets.isNull())
            options.ongletsVisibles = onglets.toString();
        AuthService::instance().setUtilisateurCourant(UtilisateurApp(id, "alice", "x", options));

        QStringList cles;
        for (const EntreeDrawer &e : OutilsAccueil::entreesVisibles())
            cles << e.cle;
        QCOMPARE(cles, attendu);

        // The drawer shows the same lines, with a button for each entry.
        QWidget hote;
        // Built with default counters and no reload callback; the host is a bare widget that is
        // not on any stack.
        AccueilDrawer drawer(HoteEcran::de(&hote), {}, {});
        QCOMPARE(drawer.cles(), attendu);
        // Section keys are headers without a button, and every other key must have one.
        for (const QString &cle : attendu)
            QCOMPARE(drawer.bouton(cle) != nullptr, !cle.startsWith("section_"));
    }

    // With no current user, the header shows the application title and only the entries that need
    // no rights.
    void enTeteSansCompte()
    {
        QWidget hote;
        AccueilDrawer drawer(HoteEcran::de(&hote), {}, {});
        QCOMPARE(drawer.findChild<QLabel *>("compteDrawer")->text(), QStringLiteral("Gestion de présence"));
        QCOMPARE(drawer.cles(),
                 (QStringList{"accueil", "section_parametres", "synchronisation", "parametres", "deconnexion"}));
        // A second drawer is built after setting the user because the header text is read at
        // construction and not updated later.
        AuthService::instance().setUtilisateurCourant(UtilisateurApp("u1", "alice", "x"));
        AccueilDrawer connecte(HoteEcran::de(&hote), {}, {});
        QCOMPARE(connecte.findChild<QLabel *>("compteDrawer")->text(), QStringLiteral("alice"));
    }

    // ---- badges ----

    void badge_data()
    {
        // Counts at or below zero show no badge, 1 to 99 show the number, and anything above 99
        // shows "99+" (100 and 5000 both give "99+").
        QTest::addColumn<int>("nombre");
        // An empty text means no CountBadge child may exist at all.
        QTest::addColumn<QString>("texte"); // empty: no badge
        QTest::newRow("négatif") << -3 << "";
        QTest::newRow("zéro") << 0 << "";
        QTest::newRow("un") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("5000") << 5000 << "99+";
    }
    void badge()
    {
        QFETCH(int, nombre);
        QFETCH(QString, texte);
        // avecBadge hands back a new widget; the unique_ptr deletes it at the end of the test.
        std::unique_ptr<QWidget> icone(OutilsAccueil::avecBadge("notifications", nombre));
        auto *pastille = icone->findChild<CountBadge *>();
        if (texte.isEmpty()) {
            QVERIFY(!pastille);
        } else {
            QVERIFY(pastille);
            QCOMPARE(pastille->text(), texte);
        }

        // The three counted entries carry the home's counters.
        AuthService::instance().setUtilisateurCourant(
            UtilisateurApp("u1", "alice", "x", {.estAdmin = true, .estApprobateurConges = true}));
        QWidget hote;
        // The same count goes into all three counters, so each counted entry must render the same
        // badge text as the standalone helper.
        AccueilDrawer drawer(HoteEcran::de(&hote), {.nbCongesEnAttente = nombre, .nbNotificationsNonLues = nombre,
                                     .nbNotificationsVisaNonLues = nombre}, {});
        // A missing badge is compared as an empty QString, matching the empty "texte" of the
        // no-badge rows.
        for (const char *cle : {"approbation_conges", "notifications", "visa"}) {
            auto *p = drawer.bouton(cle)->findChild<CountBadge *>();
            QCOMPARE(p ? p->text() : QString(), texte);
        }
        // Entries without a counter never carry a badge, whatever the counts.
        QVERIFY(!drawer.bouton("dashboard")->findChild<CountBadge *>());
    }

    // ---- navigation ----

    void ouvertureDesEcrans_data()
    {
        // For each key, the class name of the screen the click must push, and whether closing that
        // screen must call the reload callback.
        QTest::addColumn<QString>("cle");
        QTest::addColumn<QString>("classe");
        QTest::addColumn<bool>("recharge");
        QTest::newRow("travailleurs") << "gestion_travailleurs" << "GestionTravaileursPage" << false;
        QTest::newRow("groupes") << "gestion_groupes" << "GestionGroupesPage" << true;
        QTest::newRow("bovins") << "bovins" << "BovinsPage" << false;
        QTest::newRow("tableau de bord") << "dashboard" << "DashboardPage" << false;
        QTest::newRow("historique") << "historique" << "HistoriquePage" << false;
        QTest::newRow("absences") << "absences" << "PlanningAbsencesPage" << false;
        QTest::newRow("notifications") << "notifications" << "NotificationsPage" << false;
        QTest::newRow("visa") << "visa" << "VisaNotificationsPage" << true;
        QTest::newRow("approbation") << "approbation_conges" << "ApprobationCongesPage" << true;
        QTest::newRow("non en ordre") << "non_en_ordre" << "TravaileursNonEnOrdrePage" << false;
        QTest::newRow("paramètres") << "parametres" << "ParametresPage" << false;
        QTest::newRow("utilisateurs") << "gestion_utilisateurs" << "AdminUtilisateursPage" << false;
        QTest::newRow("base de données") << "base_de_donnees" << "SuperAdminDatabasePage" << false;
    }
    void ouvertureDesEcrans()
    {
        QFETCH(QString, cle);
        QFETCH(QString, classe);
        QFETCH(bool, recharge);
        // Super administrator with approval rights, so every key in the data rows has a button.
        AuthService::instance().setUtilisateurCourant(
            UtilisateurApp(idSuper, "superadmin", "x", {.estAdmin = true, .estApprobateurConges = true}));
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        int rechargements = 0;
        // The reload callback counts its calls so the test can see exactly when the home is
        // refreshed.
        AccueilDrawer drawer(HoteEcran::de(accueil), {}, [&rechargements]() { ++rechargements; });
        int pileAuSignal = -1;
        // Records the stack depth at the moment fermer fires. A value of 1 proves the drawer
        // closes before the new screen is pushed.
        connect(&drawer, &AccueilDrawer::fermer, this, [&]() { pileAuSignal = pile.count(); });

        QTest::mouseClick(drawer.bouton(cle), Qt::LeftButton);
        QCOMPARE(pileAuSignal, 1); // closed before the screen opens
        QCOMPARE(pile.count(), 2);
        // Compared through the meta-object class name, so a renamed screen class breaks this row.
        QCOMPARE(QString::fromLatin1(pile.top()->metaObject()->className()), classe);
        QCOMPARE(rechargements, 0);
        // The reload must not happen on opening, only once the pushed screen is popped, and only
        // for rows marked recharge.
        QVERIFY(pile.pop());
        QCOMPARE(rechargements, recharge ? 1 : 0);
    }

    // Without a window: an entry asks the host for its screen by id, and the entries that
    // change the home's counts reload it when that screen closes.
    void entreeParLHote_data()
    {
        // Same idea without a ScreenStack: HoteFactice records each request in ecransParId with
        // the screen id, an optional group and an optional callback run after the screen closes.
        QTest::addColumn<QString>("cle");
        QTest::addColumn<Ecran>("ecran");
        QTest::addColumn<bool>("recharge");
        QTest::newRow("tableau de bord") << "dashboard" << Ecran::tableauDeBord << false;
        QTest::newRow("non en ordre") << "non_en_ordre" << Ecran::nonEnOrdre << false;
        QTest::newRow("gestion des groupes") << "gestion_groupes" << Ecran::gestionGroupes << true;
        QTest::newRow("approbation") << "approbation_conges" << Ecran::approbationConges << true;
    }
    void entreeParLHote()
    {
        QFETCH(QString, cle);
        QFETCH(Ecran, ecran);
        QFETCH(bool, recharge);
        AuthService::instance().setUtilisateurCourant(
            UtilisateurApp(idSuper, "superadmin", "x", {.estAdmin = true, .estApprobateurConges = true}));
        auto hote = std::make_shared<test::HoteFactice>();
        int rechargements = 0;
        AccueilDrawer drawer(hote, {}, [&rechargements]() { ++rechargements; });
        QTest::mouseClick(drawer.bouton(cle), Qt::LeftButton);
        QCOMPARE(hote->ecransParId.size(), 1);
        QCOMPARE(hote->ecransParId[0].ecran, ecran);
        // None of these entries passes a group with its screen request.
        QVERIFY(!hote->ecransParId[0].groupe);
        QCOMPARE(rechargements, 0);
        // The callback may be empty for entries that do not reload. Calling it with an empty
        // QVariant simulates the screen closing.
        if (hote->ecransParId[0].apres)
            hote->ecransParId[0].apres(QVariant());
        QCOMPARE(rechargements, recharge ? 1 : 0);
    }

    // The forced replace and the account tools speak through the host: the wait, then the
    // outcome; the tool's dialog, then its confirmation in green once it closed with a write.
    void synchronisationEtOutilsParLHote()
    {
        // The tools are checked against the fake host; the first call has no scripted dialog
        // result, so its dialog counts as dismissed.
        connecterSuperAdmin();
        ajouterCompte("u1", "alice");
        auto hote = std::make_shared<test::HoteFactice>();
        test::await(OutilsAccueil::changerPseudoUtilisateur(hote));
        QCOMPARE(hote->dialogues, QStringList{"OutilCompteDialog"});
        QVERIFY(hote->messages.isEmpty()); // dismissed: nothing to confirm
        // Scripts the next dialog to report that it wrote, which must produce a green success
        // message.
        hote->resultatsDialogues = {true};
        test::await(OutilsAccueil::resetMotDePasseUtilisateur(hote));
        QCOMPARE(hote->dialogues, (QStringList{"OutilCompteDialog", "OutilCompteDialog"}));
        QCOMPARE(hote->textes(), QStringList{"Mot de passe réinitialisé avec succès"});
        QCOMPARE(hote->messages[0].genre, SnackKind::Success);

        // The store failing: the tool says so in red and opens nothing.
        test::executer("ALTER TABLE utilisateurs_app RENAME TO utilisateurs_ailleurs");
        hote->messages.clear();
        test::await(OutilsAccueil::resetMotDePasseUtilisateur(hote));
        QCOMPARE(hote->dialogues.size(), 2);
        QCOMPARE(hote->messages.size(), 1);
        QCOMPARE(hote->messages[0].genre, SnackKind::Error);
        QVERIFY(hote->messages[0].texte.startsWith(QStringLiteral("Erreur : ")));
        // Restores the table name so the synchronisation step below and the bench shutdown see the
        // normal schema.
        test::executer("ALTER TABLE utilisateurs_ailleurs RENAME TO utilisateurs_app");

        hote->messages.clear();
        // A forced replace through the fake host produces the waiting message, then the outcome in
        // green, and exactly one pull request.
        test::await(OutilsAccueil::synchroniser(hote));
        QCOMPARE(hote->textes(), (QStringList{"Synchronisation en cours...",
                                              "Synchronisation exécutée (remplacement local complet)"}));
        QCOMPARE(hote->messages[1].genre, SnackKind::Success);
        QCOMPARE(m_banc.serveur().requests("/api/sync/pull").size(), 1);
    }

    // The home entry only closes the drawer: fermer fires once and the stack keeps the same single
    // screen.
    void accueilFermeSeulement()
    {
        AuthService::instance().setUtilisateurCourant(UtilisateurApp("u1", "alice", "x"));
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        AccueilDrawer drawer(HoteEcran::de(accueil), {}, {});
        QSignalSpy fermer(&drawer, &AccueilDrawer::fermer);
        QTest::mouseClick(drawer.bouton("accueil"), Qt::LeftButton);
        QCOMPARE(fermer.count(), 1);
        QCOMPARE(pile.count(), 1);
        QCOMPARE(pile.top(), accueil);
    }

    void deconnexion()
    {
        // Signed in as an administrator so the drawer has rights to lose on sign-out.
        AuthService::instance().setUtilisateurCourant(UtilisateurApp("u1", "alice", "x", {.estAdmin = true}));
        // The root window answers the sign-out, once.
        TavelinApp app([] { return new QWidget; });
        QSignalSpy retours(app.state(), &TavelinAppState::retourConnexion);
        ScreenStack &pile = *app.stack();
        // QPointer becomes null once the home widget is destroyed, which the final QTRY_VERIFY
        // waits for.
        QPointer<QWidget> accueil = new QWidget;
        pile.push(accueil);
        // A second screen above the home shows that sign-out unwinds the whole stack down to the
        // login page.
        pile.push(new QWidget);
        auto *drawer = new AccueilDrawer(HoteEcran::de(accueil), {}, {});
        QSignalSpy fermer(drawer, &AccueilDrawer::fermer);
        QTest::mouseClick(drawer->bouton("deconnexion"), Qt::LeftButton);
        QCOMPARE(fermer.count(), 1);
        QCOMPARE(retours.count(), 1);
        QVERIFY(!AuthService::instance().utilisateurCourant());
        QCOMPARE(pile.count(), 1);
        QVERIFY(qobject_cast<LoginPage *>(pile.top()));
        // The drawer has no parent here, so the test deletes it before waiting for the home widget
        // to go.
        delete drawer;
        // QTRY_VERIFY spins the event loop until the old home widget has been destroyed after the
        // stack was reset.
        QTRY_VERIFY(!accueil);
    }

    // Shift+Tab from the drawer's panel reaches its last entry, "Déconnexion", below the part
    // in sight: the drawer scrolls it into view, so that Enter signs out only what is seen.
    void derniereEntreeEnVue()
    {
        // Applies the application theme so sizes match the real app; the cast relies on QTEST_MAIN
        // having created a QApplication.
        Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        AuthService::instance().setUtilisateurCourant(UtilisateurApp("u1", "alice", "x", {.estAdmin = true}));
        TavelinApp app([] { return new QWidget; });
        ScreenStack &pile = *app.stack();
        auto *accueil = new QWidget;
        pile.push(accueil);
        // A 420-pixel-high window is short enough that the drawer's entries overflow, which the
        // scroll-bar maximum check below confirms.
        app.resize(1024, 420);
        app.show();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        // The AccueilDrawer is placed inside a SideDrawer panel and opened over the home screen,
        // as the app does.
        auto *tiroir = new SideDrawer;
        auto *drawer = new AccueilDrawer(HoteEcran::de(accueil), {}, {});
        tiroir->addWidget(drawer);
        tiroir->open(accueil);
        // The scroll area is found by its object name, so renaming "kitDrawerScroll" breaks this
        // test.
        auto *zone = tiroir->findChild<QScrollArea *>(QStringLiteral("kitDrawerScroll"));
        QVERIFY(zone);
        QTRY_VERIFY(zone->verticalScrollBar()->maximum() > 0);
        QCOMPARE(zone->verticalScrollBar()->value(), 0);
        // Opened by keys, the drawer is ready for them: the focus on its first entry, so that
        // Enter acts and the ring shows where the keys are.
        QTRY_COMPARE(QApplication::focusWidget(), drawer->bouton("accueil"));
        // Shift+Tab from the first entry must wrap focus to the last entry, "deconnexion".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QPushButton *sortie = drawer->bouton("deconnexion");
        QCOMPARE(QApplication::focusWidget(), sortie);
        // Maps the button's rectangle into viewport coordinates; full containment means the drawer
        // scrolled the button entirely into view, not just partly.
        const QRect r(sortie->mapTo(zone->viewport(), QPoint(0, 0)), sortie->size());
        QVERIFY(zone->viewport()->rect().contains(r));
        // Closes the panel with an empty result before the local TavelinApp is destroyed.
        tiroir->done({});
    }

    // A field of a screen on the stack holds text typed and not saved: the drawer's sign-out
    // asks first, and "Annuler" keeps every screen and the account.
    void deconnexionAvecSaisie()
    {
        // Unsaved text on a stacked screen must make sign-out ask first, and here the question is
        // cancelled.
        AuthService::instance().setUtilisateurCourant(UtilisateurApp("u1", "alice", "x", {.estAdmin = true}));
        TavelinApp app([] { return new QWidget; });
        app.show();
        ScreenStack &pile = *app.stack();
        QPointer<QWidget> accueil = new QWidget;
        pile.push(accueil);
        auto *formulaire = new QWidget;
        auto *champ = new QLineEdit(formulaire);
        pile.push(formulaire);
        // Real key clicks into a line edit on the top screen give the app something it can detect
        // as unsaved input.
        QTest::keyClicks(champ, QStringLiteral("Demande en cours"));
        // Stack depth before the click, compared after the cancel to prove no screen was removed.
        const int ecrans = pile.count();
        auto *drawer = new AccueilDrawer(HoteEcran::de(accueil), {}, {});
        QTest::mouseClick(drawer->bouton("deconnexion"), Qt::LeftButton);
        // The confirmation opens asynchronously, hence the polling wait before reading it.
        QTRY_VERIFY(test::overlayOuvert<ModalDialog>(pile));
        auto *question = test::overlayOuvert<ModalDialog>(pile);
        QCOMPARE(question->title(), QStringLiteral("Se déconnecter ?"));
        QPushButton *annuler = test::bouton(question, QStringLiteral("Annuler"));
        QVERIFY(annuler);
        // Cancelling must leave the user signed in, every screen in place and the typed text
        // untouched.
        annuler->click();
        QTRY_VERIFY(!test::overlayOuvert<ModalDialog>(pile));
        QVERIFY(AuthService::instance().utilisateurCourant());
        QCOMPARE(pile.count(), ecrans);
        QCOMPARE(champ->text(), QStringLiteral("Demande en cours"));
        delete drawer;
    }

    // ---- forced synchronisation ----

    void messageSynchronisation_data()
    {
        // Builds a SyncFullReplaceResult directly and checks only the message helper, with no
        // network involved.
        QTest::addColumn<bool>("push");
        QTest::addColumn<bool>("pull");
        QTest::addColumn<QString>("erreur"); // empty: none
        QTest::addColumn<bool>("succes");
        QTest::addColumn<QString>("texte");
        // Every failure message starts with this prefix followed by the reason.
        const QString echec = QStringLiteral("Impossible de synchroniser: ");
        // Success needs both a push and a pull result and no failure.
        QTest::newRow("push et pull") << true << true << QString() << true
                                      << "Synchronisation exécutée (remplacement local complet)";
        QTest::newRow("erreur") << false << false << "Serveur inaccessible" << false << echec + "Serveur inaccessible";
        // A failure wins even when push and pull results are both present.
        QTest::newRow("erreur avec push et pull") << true << true << "HTTP 500" << false << echec + "HTTP 500";
        // Without a failure and with push or pull missing, the reason falls back to "inconnue".
        QTest::newRow("sans pull") << true << false << QString() << false << echec + "inconnue";
        QTest::newRow("sans push") << false << true << QString() << false << echec + "inconnue";
        QTest::newRow("vide") << false << false << QString() << false << echec + "inconnue";
    }
    void messageSynchronisation()
    {
        QFETCH(bool, push);
        QFETCH(bool, pull);
        QFETCH(QString, erreur);
        QFETCH(bool, succes);
        QFETCH(QString, texte);
        // A default result has no failure, push or pull; the steps below fill in only what the row
        // asks for.
        SyncFullReplaceResult resultat;
        if (!erreur.isEmpty())
            resultat.echec = {PanneSync::RefusServeur, erreur};
        if (push)
            resultat.push = SyncPushResult();
        if (pull)
            resultat.pull = SyncPullResult();
        const auto m = OutilsAccueil::messageSynchronisation(resultat);
        QCOMPARE(m.succes, succes);
        QCOMPARE(m.texte, texte);
    }

    void synchronisationContreLeServeur_data()
    {
        // A non-zero status is scripted on the health check; zero leaves the server answering
        // normally.
        QTest::addColumn<int>("statutSante"); // 0: the server's own answer
        QTest::addColumn<bool>("serveurArrete");
        QTest::addColumn<bool>("succes");
        QTest::addColumn<QString>("texte");
        QTest::newRow("succès") << 0 << false << true << "Synchronisation exécutée (remplacement local complet)";
        // A 500 on the health check and a stopped server both produce the same "Serveur
        // inaccessible" text.
        QTest::newRow("serveur en panne") << 500 << false << false << "Impossible de synchroniser: Serveur inaccessible";
        QTest::newRow("serveur arrêté") << 0 << true << false << "Impossible de synchroniser: Serveur inaccessible";
    }
    void synchronisationContreLeServeur()
    {
        QFETCH(int, statutSante);
        QFETCH(bool, serveurArrete);
        QFETCH(bool, succes);
        QFETCH(QString, texte);
        if (statutSante)
            m_banc.serveur().script("/api/health", test::Reply::answer(statutSante));
        if (serveurArrete)
            m_banc.serveur().stop();
        AuthService::instance().setUtilisateurCourant(UtilisateurApp("u1", "alice", "x"));
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        pile.resize(800, 600);
        pile.show();
        int rechargements = 0;
        // The drawer is heap-allocated and deleted at the end, after the stack and snack bar
        // checks.
        auto *drawer = new AccueilDrawer(HoteEcran::de(accueil), {}, [&rechargements]() { ++rechargements; });
        QTest::mouseClick(drawer->bouton("synchronisation"), Qt::LeftButton);
        // Right after the click the engine reports the replace in progress and the waiting snack
        // is shown, before any answer arrives.
        QVERIFY(SyncEngine::instance().remplacementEnCours());
        QCOMPARE(test::texteSnack(accueil), QStringLiteral("Synchronisation en cours..."));
        // The reload callback runs once when the run ends, whether it succeeded or failed.
        QTRY_COMPARE(rechargements, 1);
        QVERIFY(!SyncEngine::instance().remplacementEnCours());
        QCOMPARE(test::texteSnack(accueil), texte);
        // The snack's style sheet must carry the ARGB hex colour that SnackBar uses for the
        // outcome's kind.
        const QString couleur = SnackBar::colourFor(succes ? SnackKind::Success : SnackKind::Error).name(QColor::HexArgb);
        QVERIFY(SnackBar::current(accueil)->styleSheet().contains(couleur));
        // The pull endpoint is reached only on success; a failed health check stops the run before
        // any pull.
        QCOMPARE(m_banc.serveur().requests("/api/sync/pull").size(), succes ? 1 : 0);
        delete drawer;
    }

    // The reason reaches the drawer's message in French: an untrusted certificate, a refused
    // address, an answer past the size cap.
    void synchronisationDitPourquoi_data()
    {
        // Each row picks a failure case for the test server and the full French message expected
        // in the red snack.
        QTest::addColumn<QString>("cas");
        QTest::addColumn<QString>("texte");
        const QString echec = QStringLiteral("Impossible de synchroniser: ");
        QTest::newRow("certificat") << "certificat"
                                    << echec + "Certificat du serveur refusé : émis par une autorité de "
                                               "certification inconnue de ce poste";
        QTest::newRow("adresse http vers une autre machine")
            << "adresse"
            << echec + "Adresse du serveur de synchronisation refusée : elle doit commencer par https:// (le jeton "
                       "d'accès ne circule jamais en clair vers une autre machine).";
        QTest::newRow("réponse trop volumineuse")
            << "volume"
            << echec + "Réponse du serveur trop volumineuse : plus de 1 Mo (limite « taille_max_reponse » de "
                       "tavelin.ini). Rien n'a été modifié.";
    }
    void synchronisationDitPourquoi()
    {
        QFETCH(QString, cas);
        QFETCH(QString, texte);
        test::ServeurCapricieux capricieux;
        // The test server is started in its certificate mode only for the "certificat" row; the
        // other rows use the plain mode.
        QVERIFY(capricieux.start(cas == QLatin1String("certificat")));
        capricieux.repondre(QStringLiteral("/api/health"), 200, R"({"status":"ok"})");
        capricieux.repondre(QStringLiteral("/api/sync/push"), 200, R"({"status":"ok"})");
        // The pull endpoint announces 1 << 32 bytes (4,294,967,296), far past the 1 MiB cap set
        // below.
        capricieux.volumineux(QStringLiteral("/api/sync/pull"), qint64(1) << 32, false);
        // For the "adresse" row the base URL is plain http to another machine, which must be
        // refused before any request is sent.
        SyncService::apiBaseUrl = cas == QLatin1String("adresse") ? QStringLiteral("http://sync.example.test/api")
                                                                  : capricieux.rootUrl() + QStringLiteral("/api");
        // 1024 * 1024 = 1,048,576 bytes, which the message renders as "plus de 1 Mo".
        SyncService::tailleMaxReponse = 1024 * 1024;
        AuthService::instance().setUtilisateurCourant(UtilisateurApp("u1", "alice", "x"));
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        int rechargements = 0;
        AccueilDrawer drawer(HoteEcran::de(accueil), {}, [&rechargements]() { ++rechargements; });
        QTest::mouseClick(drawer.bouton("synchronisation"), Qt::LeftButton);
        QTRY_COMPARE(rechargements, 1);
        // Restores the cap before the comparisons, so a failing QCOMPARE cannot leave the static
        // setting changed for later tests.
        SyncService::tailleMaxReponse = SyncService::tailleMaxReponseParDefaut;
        QCOMPARE(test::texteSnack(accueil, SnackKind::Error), texte);
        // The pull endpoint is reached only in the size case; the certificate and address cases
        // fail earlier.
        QCOMPARE(capricieux.chemins().contains(QStringLiteral("/api/sync/pull")), cas == QLatin1String("volume"));
        // Runs pending deferred deletions now, before the local test server, stack and drawer are
        // destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A server that never answers or cuts its answer: the run ends with the failure shown.
    void synchronisationServeurMuetOuCoupe_data()
    {
        // Each row names the endpoint that misbehaves and whether it cuts its answer midway (true)
        // or never answers (false).
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<bool>("coupure");
        QTest::newRow("santé sans réponse") << "/api/health" << false;
        QTest::newRow("santé coupée en pleine réponse") << "/api/health" << true;
        QTest::newRow("envoi sans réponse") << "/api/sync/push" << false;
        QTest::newRow("instantané coupé en pleine réponse") << "/api/sync/pull" << true;
    }
    void synchronisationServeurMuetOuCoupe()
    {
        QFETCH(QString, chemin);
        QFETCH(bool, coupure);
        // Scripts the chosen endpoint on the bench server to close mid-answer or stay silent.
        m_banc.serveur().script(chemin, coupure ? test::Reply::closeMidAnswer() : test::Reply::silence());
        // Saves both static deadlines so they can be restored after the run.
        const int sante = SyncService::delaiSanteMs;
        const int synchro = SyncService::delaiSynchronisationMs;
        // Short deadlines only where the server stays silent: a cut answer ends the call by
        // itself, and a slow build (AddressSanitizer) must not run out of time before it.
        if (!coupure) {
            // A silent health check gets 300 ms. Otherwise health keeps 2000 ms so it passes
            // normally and the silent push or pull meets the 1000 ms sync deadline.
            SyncService::delaiSanteMs = chemin == QLatin1String("/api/health") ? 300 : 2000;
            SyncService::delaiSynchronisationMs = 1000;
        }
        AuthService::instance().setUtilisateurCourant(UtilisateurApp("u1", "alice", "x"));
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        int rechargements = 0;
        AccueilDrawer drawer(HoteEcran::de(accueil), {}, [&rechargements]() { ++rechargements; });
        QTest::mouseClick(drawer.bouton("synchronisation"), Qt::LeftButton);
        QTRY_COMPARE(rechargements, 1);
        // Restores the deadlines right after the run, before the checks, so a failure cannot leak
        // them into later tests.
        SyncService::delaiSanteMs = sante;
        SyncService::delaiSynchronisationMs = synchro;
        QVERIFY(!SyncEngine::instance().remplacementEnCours());
        QVERIFY(test::texteSnack(accueil).startsWith(QStringLiteral("Impossible de synchroniser")));
        // Exactly one request to the failing endpoint: the run ends on the first failure and does
        // not retry.
        QCOMPARE(m_banc.serveur().requests(chemin).size(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void entreeDesactiveePendantLaSynchronisation()
    {
        // The health answer is held back so that the run is still going on below.
        m_banc.serveur().script("/api/health", test::Reply::normal().after(300), 1);
        AuthService::instance().setUtilisateurCourant(UtilisateurApp("u1", "alice", "x"));
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        int rechargements = 0;
        AccueilDrawer drawer(HoteEcran::de(accueil), {}, [&rechargements]() { ++rechargements; });
        QVERIFY(drawer.bouton("synchronisation")->isEnabled());
        QTest::mouseClick(drawer.bouton("synchronisation"), Qt::LeftButton);
        // The entry is disabled immediately on click, while the run is still in progress.
        QVERIFY(!drawer.bouton("synchronisation")->isEnabled());
        // A drawer opened meanwhile starts disabled; a second start does nothing.
        AccueilDrawer autre(HoteEcran::de(accueil), {}, [&rechargements]() { ++rechargements; });
        QVERIFY(!autre.bouton("synchronisation")->isEnabled());
        // A second start while a run is in progress adds no run: reload still happens once and
        // only one pull is made.
        test::await(OutilsAccueil::synchroniser(HoteEcran::de(accueil)));
        QTRY_COMPARE(rechargements, 1);
        QVERIFY(drawer.bouton("synchronisation")->isEnabled());
        // Both drawers re-enable their entry once the run ends.
        QVERIFY(autre.bouton("synchronisation")->isEnabled());
        QCOMPARE(m_banc.serveur().requests("/api/sync/pull").size(), 1);
    }

    // Another exclusive run holds the engine: the full replace waits for it to end.
    void synchronisationAttendLeMoteur()
    {
        QPushButton liberer;
        // This operation suspends until the button is clicked, keeping the engine held in the
        // meantime.
        SyncEngine::Operation tenir = [&liberer]() -> QCoro::Task<> {
            co_await qCoro(&liberer, &QPushButton::clicked);
        };
        // The returned task is kept in a local so the held run stays alive until the button is
        // clicked.
        QCoro::Task<> autreRun = SyncEngine::instance().exclusivement(tenir);
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        int rechargements = 0;
        AccueilDrawer drawer(HoteEcran::de(accueil), {}, [&rechargements]() { ++rechargements; });
        QTest::mouseClick(drawer.bouton("synchronisation"), Qt::LeftButton);
        // The replace counts as in progress while it waits for the engine, yet sends nothing for
        // 200 ms.
        QVERIFY(SyncEngine::instance().remplacementEnCours());
        QTest::qWait(200);
        QVERIFY(m_banc.serveur().requests().isEmpty());
        QCOMPARE(rechargements, 0);
        // Clicking releases the held run; the replace then proceeds, reloads once and pulls once.
        liberer.click();
        QTRY_COMPARE(rechargements, 1);
        QCOMPARE(m_banc.serveur().requests("/api/sync/pull").size(), 1);
        QCOMPARE(test::texteSnack(accueil), QStringLiteral("Synchronisation exécutée (remplacement local complet)"));
    }

    void synchronisationHoteDisparu()
    {
        // A null QPointer stands for a host whose widget is gone; synchronising must return
        // without starting a run or sending a request.
        QPointer<QWidget> hote;
        test::await(OutilsAccueil::synchroniser(HoteEcran::de(hote)));
        QVERIFY(!SyncEngine::instance().remplacementEnCours());
        QVERIFY(m_banc.serveur().requests().isEmpty());
    }

    // ---- account tools ----

    void listeSansSuperAdmin()
    {
        // Both accounts are added after the superadmin and bob before alice, yet the list omits
        // the superadmin and is sorted by login.
        connecterSuperAdmin();
        ajouterCompte("u2", "bob");
        ajouterCompte("u1", "alice");
        QStringList logins;
        for (const UtilisateurApp &u : test::await(OutilsAccueil::comptesModifiables()))
            logins << u.login();
        QCOMPARE(logins, (QStringList{"alice", "bob"}));
    }

    void peutValider_data()
    {
        // motDePasse selects the password tool, otherwise the pseudo tool; choisi says whether an
        // account is selected first.
        QTest::addColumn<bool>("motDePasse");
        QTest::addColumn<bool>("choisi");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<bool>("attendu");
        QTest::newRow("mot de passe sans compte") << true << false << "x" << false;
        QTest::newRow("mot de passe vide") << true << true << "" << false;
        // A password made only of spaces is accepted as is, while the same text for a pseudo is
        // refused, so only the pseudo is trimmed before the emptiness check.
        QTest::newRow("mot de passe d'espaces") << true << true << "   " << true;
        QTest::newRow("pseudo sans compte") << false << false << "x" << false;
        QTest::newRow("pseudo vide") << false << true << "" << false;
        QTest::newRow("pseudo d'espaces") << false << true << "   " << false;
        QTest::newRow("pseudo") << false << true << " x " << true;
    }
    void peutValider()
    {
        QFETCH(bool, motDePasse);
        QFETCH(bool, choisi);
        QFETCH(QString, texte);
        QFETCH(bool, attendu);
        // State built from a one-account list, so index 0 is "alice".
        OutilCompteState s(motDePasse ? OutilCompteState::Outil::motDePasse : OutilCompteState::Outil::pseudo,
                           {UtilisateurApp("u1", "alice", "x")});
        if (choisi)
            s.choisirCompte(0);
        s.setTexte(texte);
        QCOMPARE(s.peutValider(), attendu);
    }

    void changerPseudo_data()
    {
        // The login check is case-insensitive and trims spaces. It also covers the superadmin
        // login, while the account's own login in another case is accepted.
        QTest::addColumn<QString>("saisie");
        QTest::addColumn<bool>("pris");
        QTest::addColumn<QString>("loginFinal");
        QTest::newRow("login d'un autre, autre casse") << "BOB" << true << "alice";
        QTest::newRow("login d'un autre, espaces") << "  bob " << true << "alice";
        QTest::newRow("login du superadmin") << "SuperAdmin" << true << "alice";
        // Changing only the case of one's own login is stored as typed.
        QTest::newRow("son propre login, autre casse") << "ALICE" << false << "ALICE";
        // Surrounding spaces are stripped before storing.
        QTest::newRow("nouveau login rogné") << "  carole  " << false << "carole";
    }
    void changerPseudo()
    {
        QFETCH(QString, saisie);
        QFETCH(bool, pris);
        QFETCH(QString, loginFinal);
        connecterSuperAdmin();
        ajouterCompte("u1", "alice");
        ajouterCompte("u2", "bob");
        const UtilisateurApp avant = compte("u1");
        // Index 0 is "alice" because comptesModifiables omits the superadmin and sorts by login.
        OutilCompteState s(OutilCompteState::Outil::pseudo, test::await(OutilsAccueil::comptesModifiables()));
        s.choisirCompte(0);
        // Choosing an account pre-fills the pseudo tool's field with its current login.
        QCOMPARE(s.texte(), QStringLiteral("alice"));
        s.setTexte(saisie);
        const auto bilan = test::await(s.valider());
        QCOMPARE(bilan, pris ? OutilCompteState::Bilan::pseudoDejaUtilise : OutilCompteState::Bilan::fait);
        QCOMPARE(s.fait(), !pris);
        const UtilisateurApp apres = compte("u1");
        QCOMPARE(apres.login(), loginFinal);
        // updatedAt changes only when the write happens; the password hash and the other account
        // stay untouched either way.
        QCOMPARE(apres.updatedAt() != avant.updatedAt(), !pris);
        QCOMPARE(apres.motDePasseHash(), avant.motDePasseHash());
        QCOMPARE(compte("u2").login(), QStringLiteral("bob"));
    }

    void motDePasseEspaces()
    {
        connecterSuperAdmin();
        ajouterCompte("u1", "alice");
        const UtilisateurApp avant = compte("u1");
        OutilCompteState s(OutilCompteState::Outil::motDePasse, test::await(OutilsAccueil::comptesModifiables()));
        s.choisirCompte(0);
        // Unlike the pseudo tool, choosing an account leaves the password field empty.
        QCOMPARE(s.texte(), QString()); // choosing only selects
        s.setTexte("   ");
        QCOMPARE(test::await(s.valider()), OutilCompteState::Bilan::fait);
        const UtilisateurApp apres = compte("u1");
        // The stored hash is for three spaces exactly, and signing in with them succeeds, so
        // passwords are never trimmed.
        QCOMPARE(apres.motDePasseHash(), AuthService::hashMotDePasse("   "));
        QCOMPARE(apres.login(), QStringLiteral("alice"));
        QVERIFY(apres.updatedAt() != avant.updatedAt());
        QVERIFY(test::await(AuthService::instance().connecter("alice", "   ")));
    }

    void outilsReserveAuSuperAdmin()
    {
        // Neither account is the superadmin, so the tools must refuse every write.
        ajouterCompte("u1", "alice");
        ajouterCompte("a1", "admin", {.estAdmin = true});
        const QList<UtilisateurApp> comptes = test::await(OutilsAccueil::comptesModifiables());
        for (auto outil : {OutilCompteState::Outil::motDePasse, OutilCompteState::Outil::pseudo}) {
            // Signed in as an administrator: the dialog's write is refused.
            AuthService::instance().setUtilisateurCourant(compte("a1"));
            OutilCompteState s(outil, comptes);
            // indexOf relies on UtilisateurApp equality to find alice's position in the list.
            s.choisirCompte(comptes.indexOf(compte("u1")));
            s.setTexte("nouveau");
            QCOMPARE(test::await(s.valider()), OutilCompteState::Bilan::refuse);
            QVERIFY(!s.fait());
        }
        // Neither tool changed the account: the login and the original "secret" hash remain.
        QCOMPARE(compte("u1").login(), QStringLiteral("alice"));
        QCOMPARE(compte("u1").motDePasseHash(), AuthService::hashMotDePasse("secret"));

        // Nor does either tool open its dialog.
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        // With an administrator as current user, neither tool opens its dialog on the stack.
        test::await(OutilsAccueil::changerPseudoUtilisateur(HoteEcran::de(accueil)));
        test::await(OutilsAccueil::resetMotDePasseUtilisateur(HoteEcran::de(accueil)));
        QVERIFY(!test::overlayOuvert<OutilCompteDialog>(pile));
    }

    void dialoguePseudo()
    {
        // Full dialog flow through the drawer entry, with the real stack shown so overlays and
        // snacks appear.
        connecterSuperAdmin();
        ajouterCompte("u1", "alice");
        ajouterCompte("u2", "bob");
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        pile.resize(800, 600);
        pile.show();
        AccueilDrawer drawer(HoteEcran::de(accueil), {}, {});
        QTest::mouseClick(drawer.bouton("changer_pseudo"), Qt::LeftButton);
        QTRY_VERIFY(test::overlayOuvert<OutilCompteDialog>(pile));
        OutilCompteDialog *d = test::overlayOuvert<OutilCompteDialog>(pile);
        QCOMPARE(d->title(), QStringLiteral("Changer le pseudo d'un compte"));
        QStringList offerts;
        for (int i = 0; i < d->comptesListe()->count(); ++i)
            offerts << d->comptesListe()->itemText(i);
        QCOMPARE(offerts, (QStringList{"alice", "bob"}));
        // Validate stays disabled until an account is chosen.
        QVERIFY(!d->boutonValider()->isEnabled());

        d->comptesListe()->setCurrentIndex(0);
        QCOMPARE(d->champ()->text(), QStringLiteral("alice"));
        QVERIFY(d->boutonValider()->isEnabled());
        d->champ()->selectAll();
        // Replacing the pre-filled login with spaces disables validate again, because the pseudo
        // is trimmed before the emptiness check.
        QTest::keyClicks(d->champ(), "   ");
        QVERIFY(!d->boutonValider()->isEnabled());
        d->champ()->selectAll();
        // "Bob" collides with "bob" case-insensitively; the error snack shows and the dialog stays
        // open for another try.
        QTest::keyClicks(d->champ(), "Bob");
        QTest::mouseClick(d->boutonValider(), Qt::LeftButton);
        QTRY_COMPARE(test::texteSnack(accueil), QStringLiteral("Ce pseudo est déjà utilisé"));
        QVERIFY(d->isOpen());

        d->champ()->selectAll();
        QTest::keyClicks(d->champ(), "Alicia");
        QTest::mouseClick(d->boutonValider(), Qt::LeftButton);
        // A free pseudo is stored as typed, with a success snack, and the dialog closes.
        QTRY_COMPARE(test::texteSnack(accueil), QStringLiteral("Pseudo modifié avec succès"));
        QVERIFY(!test::overlayOuvert<OutilCompteDialog>(pile));
        QCOMPARE(compte("u1").login(), QStringLiteral("Alicia"));
    }

    void dialogueMotDePasse()
    {
        connecterSuperAdmin();
        ajouterCompte("u1", "alice");
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        pile.resize(800, 600);
        pile.show();
        // The task is not awaited; the polling wait below lets the event loop run it until the
        // dialog appears.
        OutilsAccueil::resetMotDePasseUtilisateur(HoteEcran::de(accueil));
        QTRY_VERIFY(test::overlayOuvert<OutilCompteDialog>(pile));
        OutilCompteDialog *d = test::overlayOuvert<OutilCompteDialog>(pile);
        QCOMPARE(d->title(), QStringLiteral("Réinitialiser un mot de passe"));
        QCOMPARE(d->comptesListe()->count(), 1);
        QCOMPARE(d->champ()->echoMode(), QLineEdit::Password);
        // Toggling visibility through the dialog's state switches the field from password echo to
        // normal.
        d->state()->basculerMotDePasseVisible();
        QCOMPARE(d->champ()->echoMode(), QLineEdit::Normal);

        QTest::keyClicks(d->champ(), "neuf");
        // Text typed before choosing an account does not enable validate.
        QVERIFY(!d->boutonValider()->isEnabled()); // no account chosen yet
        d->comptesListe()->setCurrentIndex(0);
        // Choosing an account keeps the typed password instead of replacing it.
        QCOMPARE(d->champ()->text(), QStringLiteral("neuf"));
        QVERIFY(d->boutonValider()->isEnabled());
        QTest::mouseClick(d->boutonValider(), Qt::LeftButton);
        QTRY_COMPARE(test::texteSnack(accueil), QStringLiteral("Mot de passe réinitialisé avec succès"));
        QVERIFY(!test::overlayOuvert<OutilCompteDialog>(pile));
        QCOMPARE(compte("u1").motDePasseHash(), AuthService::hashMotDePasse("neuf"));
    }

    void dialogueAnnule()
    {
        connecterSuperAdmin();
        ajouterCompte("u1", "alice");
        const UtilisateurApp avant = compte("u1");
        ScreenStack pile;
        auto *accueil = new QWidget;
        pile.push(accueil);
        pile.resize(800, 600);
        pile.show();
        // Not awaited; the dialog opens as the event loop runs.
        OutilsAccueil::changerPseudoUtilisateur(HoteEcran::de(accueil));
        QTRY_VERIFY(test::overlayOuvert<OutilCompteDialog>(pile));
        OutilCompteDialog *d = test::overlayOuvert<OutilCompteDialog>(pile);
        d->comptesListe()->setCurrentIndex(0);
        d->champ()->selectAll();
        QTest::keyClicks(d->champ(), "autre");
        // Dismissing closes the overlay immediately, without waiting for the event loop.
        d->dismiss();
        QVERIFY(!test::overlayOuvert<OutilCompteDialog>(pile));
        // Lets pending events run, so a write triggered by the dismiss would land before the
        // comparison below.
        QTest::qWait(0);
        QCOMPARE(compte("u1"), avant);
        // A cancelled dialog leaves the account unchanged and shows no snack at all.
        QCOMPARE(test::texteSnack(accueil), QString());
    }
};

// QTEST_MAIN creates the QApplication that derniereEntreeEnVue casts to and runs every private
// slot as a test.
QTEST_MAIN(TestAccueilDrawer)
#include "tst_accueil_drawer.moc"
