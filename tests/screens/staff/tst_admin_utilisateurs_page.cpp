/*
 * Exercises the account-administration page end to end: each test builds the page inside a
 * ScreenStack, waits for its state to load, then drives the account form, the worker password form
 * or the delete confirmation, and checks the snack bar and what the database holds afterwards.
 * Before each test, init recreates m_magasin, seeds four accounts, signs in an admin named chef
 * and replaces the function groups with g1, g2 and a masked g3; cleanup drops m_magasin again. The
 * page must be loaded through ouvrir before a form is opened through ouvrirFormulaire. The task
 * that opened a form is kept in a caller-owned optional while the test fills and saves it.
 */
#include "database/database_helper.h"
#include "models/utilisateur_app.h"
#include "screens/staff/admin_utilisateurs_page.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"

#include "support/await.h"
#include "support/ordre_focus.h"
#include "support/environnement_test.h"

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <optional>

namespace {

using Options = UtilisateurApp::Options;

// Returns the current snack bar's text only when its style sheet contains the error colour in
// #AARRGGBB form, and an empty string otherwise. Tests therefore compare against an empty string
// to assert that no error was shown. The QPointer yields null if the bar has already been deleted.
QString snackRouge(QWidget *hote)
{
    QPointer<SnackBar> barre = SnackBar::current(hote);
    return barre && barre->styleSheet().contains(SnackBar::colourFor(SnackKind::Error).name(QColor::HexArgb))
               ? barre->text()
               : QString();
}

// Keeps the accounts' order, so list comparisons also check how the page sorts them.
QStringList logins(const QList<UtilisateurApp> &comptes)
{
    QStringList l;
    for (const UtilisateurApp &u : comptes)
        l << u.login();
    return l;
}

} // namespace

class TestAdminUtilisateursPage : public QObject
{
    Q_OBJECT

private:
    // Held in an optional so that init can build a fresh one with emplace and cleanup can destroy
    // it with reset, giving every test function its own instance.
    std::optional<test::MagasinTemporaire> m_magasin;

    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Scans every stored account for a matching id. Returns nullopt when none matches, which the
    // deletion tests use to prove an account is gone.
    std::optional<UtilisateurApp> compte(const QString &id)
    {
        for (const UtilisateurApp &u : test::await(db().getAllUtilisateurs()))
            if (u.id() == id)
                return u;
        return std::nullopt;
    }

    AdminUtilisateursPage *ouvrir(ScreenStack &pile)
    {
        // The page is handed to the stack through push and is not deleted here.
        auto *page = new AdminUtilisateursPage;
        pile.push(page);
        pile.resize(900, 800);
        pile.show();
        // Waits for chargerDonnees so the account lists and offered groups are filled before any
        // assertion reads them.
        test::await(page->state()->chargerDonnees());
        return page;
    }
    // A nullopt edite opens the creation form, and an account opens it in edit mode. The result
    // comes from overlayOuvert and is checked for null by the callers that need it.
    FormulaireCompte *ouvrirFormulaire(ScreenStack &pile, AdminUtilisateursPage *page,
                                       std::optional<UtilisateurApp> edite, std::optional<QCoro::Task<void>> &tache)
    {
        tache.emplace(page->state()->afficherDialogue(edite));
        return test::overlayOuvert<FormulaireCompte>(pile);
    }

private Q_SLOTS:
    void init()
    {
        // Fails the test early if the fresh instance is not usable, before any account is written
        // to it.
        QVERIFY(m_magasin.emplace().isValid());
        test::enregistrerCompte(AuthService::idSuperAdmin, "superadmin", "s", {.estAdmin = true});
        test::enregistrerCompte(AuthService::idAdminParDefaut, "admin", "a", {.estAdmin = true});
        // u-m has the password "ancien", approver rights and groups g1;g2. Its ongletsVisibles is
        // an empty QString, meaning an empty tab list rather than no restriction.
        test::enregistrerCompte("u-m", "mdurand", "ancien",
                                {.estApprobateurConges = true, .groupesVisibles = QStringLiteral("g1;g2"),
                                 .ongletsVisibles = QString()});
        test::enregistrerCompte("u-w", "T-0001", "12345", {.estComptePersonnel = true, .travailleurId = QStringLiteral("t1")});
        test::connecterCompte({.estAdmin = true}, "chef");
        // Empties the table first so that exactly these three groups exist, whatever was there
        // before.
        test::executer("DELETE FROM groupes_fonction");
        test::await(db().insertGroupe(GroupeFonction("g1", "Traite", "FF2196F3")));
        test::await(db().insertGroupe(GroupeFonction("g2", "Nuit", "FFFF9800")));
        // g3 is masked, so neither the page's offered groups nor the form's boxes may include it.
        test::await(db().insertGroupe(GroupeFonction("g3", "Caché", "FF009688", {.masque = true})));
    }
    void cleanup() { m_magasin.reset(); }

    void deuxOnglets()
    {
        ScreenStack pile;
        AdminUtilisateursPage *page = ouvrir(pile);
        // Only admin and mdurand appear among the generic accounts: the superadmin is left out,
        // and the personal worker account is listed only on the second tab.
        QCOMPARE(logins(page->state()->comptesGeneriques()), (QStringList{"admin", "mdurand"}));
        QCOMPARE(logins(page->state()->comptesTravailleurs()), QStringList{"T-0001"});
        QCOMPARE(page->onglets()->tabText(0), QStringLiteral("Comptes génériques"));
        QCOMPARE(page->onglets()->tabText(1), QStringLiteral("Comptes travailleurs"));
        QStringList offerts;
        for (const GroupeFonction &g : page->state()->groupesOfferts())
            offerts << g.id();
        // The masked g3 is excluded, and the order follows insertion.
        QCOMPARE(offerts, (QStringList{"g1", "g2"}));
    }

    void secondeLigne_data()
    {
        QTest::addColumn<Options>("options");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("icone");
        // The admin flag wins over the personal-account flag when both are set.
        QTest::newRow("administrateur") << Options{.estAdmin = true, .estComptePersonnel = true}
                                        << "Administrateur — Accès complet" << "admin_panel_settings";
        QTest::newRow("travailleur") << Options{.estComptePersonnel = true} << "Compte personnel travailleur" << "badge";
        QTest::newRow("sans restriction") << Options{} << "Groupes: Tous · Onglets: Tous" << "person";
        // Worked example: "g1;;g9" yields two non-empty entries, so "Groupes: 2". The empty tab
        // string gives "Onglets: 0" rather than "Tous", and the approver flag adds a trailing
        // segment.
        QTest::newRow("listes et approbateur")
            << Options{.estApprobateurConges = true, .groupesVisibles = "g1;;g9", .ongletsVisibles = ""}
            << "Groupes: 2 · Onglets: 0 · Approbateur congés" << "person";
    }
    void secondeLigne()
    {
        QFETCH(Options, options);
        QFETCH(QString, texte);
        QFETCH(QString, icone);
        const UtilisateurApp u("x", "X", "h", options);
        QCOMPARE(AdminUtilisateursPageState::secondeLigne(u), texte);
        QCOMPARE(AdminUtilisateursPageState::iconeRole(u), icone);
    }

    void identifiants_data()
    {
        QTest::addColumn<QString>("edite");
        QTest::addColumn<QString>("saisi");
        QTest::addColumn<QString>("stocke");
        QTest::addColumn<QString>("refus");
        // The saved login is trimmed and uppercased: " jdupont " becomes JDUPONT.
        QTest::newRow("espaces et minuscules") << "" << " jdupont " << "JDUPONT" << "";
        // "Admin" clashes with the existing "admin" because the comparison ignores case.
        QTest::newRow("autre casse d'un existant") << "" << "Admin" << "" << "Cet identifiant existe déjà";
        // Editing u-m while keeping its own login is not a clash with itself, and the login is
        // stored uppercased.
        QTest::newRow("minuscules gardées à l'édition") << "u-m" << "mdurand" << "MDURAND" << "";
        QTest::newRow("renommé sur un autre") << "u-m" << "ADMIN" << "" << "Cet identifiant existe déjà";
        // A blank login is refused silently: no red snack and no new row.
        QTest::newRow("vide") << "" << "   " << "" << "";
    }
    void identifiants()
    {
        QFETCH(QString, edite);
        QFETCH(QString, saisi);
        QFETCH(QString, stocke);
        QFETCH(QString, refus);
        // Row count taken before opening the page, to prove a refusal inserted nothing.
        const int avant = int(test::await(db().getAllUtilisateurs()).size());
        ScreenStack pile;
        AdminUtilisateursPage *page = ouvrir(pile);
        std::optional<QCoro::Task<void>> tache;
        QPointer<FormulaireCompte> f = ouvrirFormulaire(pile, page, edite.isEmpty() ? std::nullopt : compte(edite), tache);
        QVERIFY(f);
        f->champLogin()->setText(saisi);
        // Only a new account needs a password for the save to go through.
        if (edite.isEmpty()) {
            f->champNouveau()->setText("pw");
            f->champConfirmation()->setText("pw");
        }
        test::await(f->enregistrer());
        QCOMPARE(snackRouge(&pile), refus);
        // An empty stocke marks a refusal: the form stays open, the count is unchanged and an
        // edited login is untouched. done(false) then closes the form.
        if (stocke.isEmpty()) {
            QVERIFY(f->isOpen());
            QCOMPARE(int(test::await(db().getAllUtilisateurs()).size()), avant);
            if (!edite.isEmpty())
                QCOMPARE(compte(edite)->login(), QStringLiteral("mdurand"));
            f->done(false);
            return;
        }
        // After a successful save the form closes and may already have been deleted, so a null
        // QPointer counts as closed.
        QVERIFY(!f || !f->isOpen());
        const std::optional<UtilisateurApp> u = test::await(db().getUtilisateurParLogin(stocke));
        QVERIFY(u);
        QCOMPARE(u->login(), stocke);
        if (edite.isEmpty()) {
            // New accounts get a generated id of 36 characters, and the given password is stored
            // as its hash.
            QCOMPARE(u->id().size(), 36);
            QCOMPARE(u->motDePasseHash(), AuthService::hashMotDePasse("pw"));
            // A new account with "all" left ticked stores no restriction at all: both lists are
            // nullopt.
            QVERIFY(!u->groupesVisibles() && !u->ongletsVisibles());
        } else {
            QCOMPARE(u->id(), edite);
        }
    }

    void motsDePasse_data()
    {
        QTest::addColumn<bool>("nouveau");
        QTest::addColumn<QString>("mdp");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("ancien");
        QTest::addColumn<QString>("refus");
        QTest::addColumn<bool>("enregistre");
        // Edit rows target u-m, whose seeded password is "ancien". Changing it needs that old
        // password, while an empty new password saves the rights alone. A new account with no
        // password is neither saved nor reported.
        QTest::newRow("nouveau compte sans mot de passe") << true << "" << "" << "" << "" << false;
        QTest::newRow("confirmation différente") << true << "a" << "b" << "" << "Les mots de passe ne correspondent pas" << false;
        QTest::newRow("ancien manquant") << false << "n" << "n" << "" << "L'ancien mot de passe est requis" << false;
        QTest::newRow("ancien faux") << false << "n" << "n" << "a" << "Ancien mot de passe incorrect" << false;
        QTest::newRow("ancien du compte") << false << "n" << "n" << "ancien" << "" << true;
        QTest::newRow("droits seuls") << false << "" << "" << "" << "" << true;
    }
    void motsDePasse()
    {
        QFETCH(bool, nouveau);
        QFETCH(QString, mdp);
        QFETCH(QString, confirmation);
        QFETCH(QString, ancien);
        QFETCH(QString, refus);
        QFETCH(bool, enregistre);
        const int avant = int(test::await(db().getAllUtilisateurs()).size());
        ScreenStack pile;
        AdminUtilisateursPage *page = ouvrir(pile);
        std::optional<QCoro::Task<void>> tache;
        QPointer<FormulaireCompte> f = ouvrirFormulaire(pile, page, nouveau ? std::nullopt : compte("u-m"), tache);
        if (nouveau)
            f->champLogin()->setText("nouveau");
        // The old-password field exists only when editing.
        QCOMPARE(f->champAncien() != nullptr, !nouveau);
        f->champNouveau()->setText(mdp);
        // On an edit, the confirmation field appears only once a new password has been typed.
        QCOMPARE(f->champConfirmation()->isVisibleTo(f), nouveau || !mdp.isEmpty());
        f->champConfirmation()->setText(confirmation);
        if (f->champAncien())
            f->champAncien()->setText(ancien);
        // u-m starts as an approver, so clearing this box reveals through estApprobateurConges
        // whether the save happened.
        f->interrupteurApprobateur()->setChecked(false);
        test::await(f->enregistrer());
        QCOMPARE(snackRouge(&pile), refus);
        // A saved form closes and may already be deleted.
        QCOMPARE(f && f->isOpen(), !enregistre);
        // None of the creation rows saves, so the count must not move.
        if (nouveau)
            QCOMPARE(int(test::await(db().getAllUtilisateurs()).size()), avant);
        const UtilisateurApp u = *compte("u-m");
        QCOMPARE(u.estApprobateurConges(), !enregistre);
        // The hash changes only when the save succeeded with a non-empty password; otherwise it is
        // still "ancien".
        QCOMPARE(u.motDePasseHash(), AuthService::hashMotDePasse(enregistre && !mdp.isEmpty() ? mdp : "ancien"));
        if (f && f->isOpen())
            f->done(false);
    }

    void administrateurEfface()
    {
        ScreenStack pile;
        AdminUtilisateursPage *page = ouvrir(pile);
        std::optional<QCoro::Task<void>> tache;
        QPointer<FormulaireCompte> f = ouvrirFormulaire(pile, page, compte("u-m"), tache);
        // u-m has a group list, so "all groups" starts unticked and g1 starts ticked.
        QVERIFY(f->caseTousGroupes() && !f->caseTousGroupes()->isChecked());
        QVERIFY(f->caseGroupe("g1")->isChecked());
        QVERIFY(!f->caseGroupe("g3")); // hidden groups are not offered
        // Ticking admin hides the approver switch and the group boxes.
        f->interrupteurAdmin()->setChecked(true);
        QVERIFY(!f->interrupteurApprobateur()->isVisibleTo(f));
        QVERIFY(!f->caseGroupe("g1")->isVisibleTo(f));
        // Off again: shown as they were.
        f->interrupteurAdmin()->setChecked(false);
        // Unticking admin shows them again with their earlier states kept.
        QVERIFY(f->caseGroupe("g1")->isVisibleTo(f) && f->caseGroupe("g1")->isChecked());
        QVERIFY(f->interrupteurApprobateur()->isChecked());
        f->interrupteurAdmin()->setChecked(true);
        // Saving as admin clears the approver flag and both lists.
        test::await(f->enregistrer());
        QVERIFY(!f || !f->isOpen());
        const UtilisateurApp u = *compte("u-m");
        QVERIFY(u.estAdmin());
        QVERIFY(!u.estApprobateurConges());
        QCOMPARE(u.groupesVisibles(), std::nullopt);
        QCOMPARE(u.ongletsVisibles(), std::nullopt);
        // Checks at the SQL level that both columns are NULL, not empty strings.
        QCOMPARE(test::lignes("SELECT groupes_visibles IS NULL AS g, onglets_visibles IS NULL AS o FROM utilisateurs_app WHERE id = 'u-m'")
                     .value(0),
                 (QVariantMap{{"g", 1}, {"o", 1}}));
    }

    void listesChoisies_data()
    {
        QTest::addColumn<QStringList>("groupes");
        QTest::addColumn<QStringList>("onglets");
        QTest::newRow("rien de coché") << QStringList{} << QStringList{};
        // The stored lists keep the order in which the boxes were ticked, so g2 comes before g1.
        QTest::newRow("dans l'ordre coché") << QStringList{"g2", "g1"} << QStringList{"visa", "dashboard"};
    }
    void listesChoisies()
    {
        QFETCH(QStringList, groupes);
        QFETCH(QStringList, onglets);
        ScreenStack pile;
        AdminUtilisateursPage *page = ouvrir(pile);
        std::optional<QCoro::Task<void>> tache;
        QPointer<FormulaireCompte> f = ouvrirFormulaire(pile, page, std::nullopt, tache);
        f->champLogin()->setText("nouveau");
        f->champNouveau()->setText("p");
        f->champConfirmation()->setText("p");
        // On a new form the group boxes do not exist while "all groups" is ticked.
        QVERIFY(!f->caseGroupe("g1"));
        f->caseTousGroupes()->setChecked(false);
        f->caseTousOnglets()->setChecked(false);
        for (const QString &g : groupes)
            f->caseGroupe(g)->setChecked(true);
        for (const QString &o : onglets)
            f->caseOnglet(o)->setChecked(true);
        test::await(f->enregistrer());
        const std::optional<UtilisateurApp> u = test::await(db().getUtilisateurParLogin("NOUVEAU"));
        QVERIFY(u);
        // Ticking nothing after unticking "all" stores an empty string, which is distinct from
        // nullopt, meaning no restriction.
        QCOMPARE(u->groupesVisibles(), std::optional<QString>(groupes.join(';')));
        QCOMPARE(u->ongletsVisibles(), std::optional<QString>(onglets.join(';')));
    }

    void parametresEmporteSesSections()
    {
        ScreenStack pile;
        AdminUtilisateursPage *page = ouvrir(pile);
        std::optional<QCoro::Task<void>> tache;
        QPointer<FormulaireCompte> f = ouvrirFormulaire(pile, page, std::nullopt, tache);
        f->caseTousOnglets()->setChecked(false);
        // The settings sub-sections have no boxes until "parametres" is ticked.
        QVERIFY(!f->caseOnglet("parametres_db"));
        f->caseOnglet("parametres")->setChecked(true);
        f->caseOnglet("parametres_db")->setChecked(true);
        f->caseOnglet("parametres_visa")->setChecked(true);
        f->caseOnglet("dashboard")->setChecked(true);
        QCOMPARE(f->droits().onglets, (QStringList{"parametres", "parametres_db", "parametres_visa", "dashboard"}));
        f->caseOnglet("parametres")->setChecked(false);
        // Unticking "parametres" drops its sub-sections from the rights and removes their boxes.
        QCOMPARE(f->droits().onglets, QStringList{"dashboard"});
        QVERIFY(!f->caseOnglet("parametres_db"));
        f->caseOnglet("parametres")->setChecked(true);
        // When it is ticked again, every entry flagged sousParametres is back but unticked, so
        // earlier choices are not remembered. Seven such entries are expected.
        int sections = 0;
        for (const AuthService::Onglet &o : AuthService::ongletsDisponibles()) {
            if (!o.sousParametres)
                continue;
            ++sections;
            QVERIFY(f->caseOnglet(o.cle) && !f->caseOnglet(o.cle)->isChecked());
        }
        QCOMPARE(sections, 7);
        f->done(false);
    }

    void suppression()
    {
        // Registers chef, the signed-in login, as u1, so deleting u1 is deleting one's own
        // account.
        test::enregistrerCompte("u1", "chef", "x", {.estAdmin = true});
        ScreenStack pile;
        AdminUtilisateursPage *page = ouvrir(pile);
        // Its own account: refused, nothing asked.
        test::await(page->state()->supprimerUtilisateur(*compte("u1")));
        QCOMPARE(snackRouge(&pile), QStringLiteral("Vous ne pouvez pas supprimer votre propre compte"));
        QVERIFY(!test::overlayOuvert<ModalDialog>(pile));
        QVERIFY(compte("u1"));

        // The deletion task is kept alive while the confirmation dialog is answered.
        std::optional<QCoro::Task<void>> tache(page->state()->supprimerUtilisateur(*compte("u-m")));
        ModalDialog *d = test::overlayOuvert<ModalDialog>(pile);
        QVERIFY(d);
        QCOMPARE(d->title(), QStringLiteral("Supprimer l'utilisateur"));
        test::bouton(d, "Supprimer", true)->click();
        // The row disappears only after the dialog's click is handled, hence the retrying check.
        QTRY_VERIFY(!compte("u-m"));
        QCOMPARE(test::texteSnack(&pile), QStringLiteral("Utilisateur \"mdurand\" supprimé"));
        // The page's list is refreshed after the deletion.
        QTRY_VERIFY(!logins(page->state()->comptesGeneriques()).contains("mdurand"));
    }

    void unSeulCreer()
    {
        ScreenStack pile;
        AdminUtilisateursPage *page = ouvrir(pile);
        page->findChild<QToolButton *>("ajouterUtilisateur")->click();
        QPointer<FormulaireCompte> f = test::overlayOuvert<FormulaireCompte>(pile);
        QVERIFY(f);
        QCOMPARE(f->title(), QStringLiteral("Nouvel utilisateur"));
        f->champLogin()->setText("double");
        f->champNouveau()->setText("p");
        f->champConfirmation()->setText("p");
        QPushButton *creer = test::bouton(f, "Créer", true);
        // A second click on Créer while the first save is pending must not store a second row.
        creer->click();
        creer->click();
        QTRY_VERIFY(!f || !f->isOpen());
        // The login is stored uppercased, so the query looks for DOUBLE.
        QCOMPARE(test::lignes("SELECT id FROM utilisateurs_app WHERE login = 'DOUBLE'").size(), 1);
        QTRY_VERIFY(logins(page->state()->comptesGeneriques()).contains("DOUBLE"));
    }

    // "Nouvel utilisateur" opens on its login: what is typed first is the login, not lost.
    void premierChampAuClavier()
    {
        ScreenStack pile;
        AdminUtilisateursPage *page = ouvrir(pile);
        // Waits for the window to be active so keyboard focus can land in the form.
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        page->findChild<QToolButton *>("ajouterUtilisateur")->click();
        QPointer<FormulaireCompte> f = test::overlayOuvert<FormulaireCompte>(pile);
        QVERIFY(f);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->champLogin()));
        QTest::keyClicks(QApplication::focusWidget(), "jdupont");
        // Compared in lower case so the test does not depend on the case the field displays.
        QCOMPARE(f->champLogin()->text().toLower(), QStringLiteral("jdupont"));
    }

    // Unticking "Tous les groupes" from the keyboard builds the boxes again: the focus stays
    // on that box, Tab goes on to the first group below it, and the whole form reads in order.
    void tousLesGroupesAuClavier()
    {
        ScreenStack pile;
        AdminUtilisateursPage *page = ouvrir(pile);
        pile.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        page->findChild<QToolButton *>("ajouterUtilisateur")->click();
        QPointer<FormulaireCompte> f = test::overlayOuvert<FormulaireCompte>(pile);
        QVERIFY(f);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->champLogin()));
        QPointer<QCheckBox> tous = f->caseTousGroupes();
        QVERIFY(tous->isChecked());
        tous->setFocus();
        // Space toggles the box, and processEvents lets the form rebuild its boxes before focus is
        // checked.
        QTest::keyClick(tous, Qt::Key_Space);
        QCoreApplication::processEvents();
        QVERIFY(!f->caseTousGroupes()->isChecked());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->caseTousGroupes()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->caseGroupe("g1")));
        // Walks the Tab chain from the login field within the panel. No backward jumps are
        // allowed, and the group boxes must come before Annuler.
        const QList<QWidget *> parcours = test::parcoursTab(f->champLogin(), f->panel());
        QCOMPARE(test::retoursEnArriere(parcours, f->panel()), QStringList());
        QVERIFY(test::noms(parcours).indexOf("groupe_g2") < test::noms(parcours).indexOf("annuler"));
        f->done();
    }

    void droitsVerifiesALEnregistrement()
    {
        ScreenStack pile;
        AdminUtilisateursPage *page = ouvrir(pile);
        std::optional<QCoro::Task<void>> tache;
        QPointer<FormulaireCompte> f = ouvrirFormulaire(pile, page, std::nullopt, tache);
        f->champLogin()->setText("intrus");
        f->champNouveau()->setText("p");
        f->champConfirmation()->setText("p");
        // Signs in again as a non-admin after the form opened, so saving must re-check rights
        // instead of trusting the rights the form opened with.
        test::connecterCompte({}, "chef");
        test::await(f->enregistrer());
        QVERIFY(snackRouge(&pile).startsWith(QStringLiteral("Action non autorisée")));
        QVERIFY(!test::await(db().getUtilisateurParLogin("INTRUS")));
        f->done(false);
        // Deletion by the same non-admin is refused without showing a confirmation dialog.
        test::await(page->state()->supprimerUtilisateur(*compte("u-m")));
        QVERIFY(!test::overlayOuvert<ModalDialog>(pile));
        QVERIFY(compte("u-m"));
    }

    void motDePasseTravailleur_data()
    {
        QTest::addColumn<std::optional<QString>>("parDefaut");
        QTest::newRow("configuré") << std::optional<QString>("54321");
        QTest::newRow("non configuré") << std::optional<QString>();
    }
    void motDePasseTravailleur()
    {
        QFETCH(std::optional<QString>, parDefaut);
        // Installs a configuration with or without a default personal-account password before the
        // page loads.
        Configuration config;
        config.comptes.motDePasseComptePersonnel = parDefaut;
        Configuration::installer(config);
        const UtilisateurApp avant = *compte("u-w");
        ScreenStack pile;
        AdminUtilisateursPage *page = ouvrir(pile);
        std::optional<QCoro::Task<void>> tache(page->state()->afficherDialogueMotDePasseTravailleur(avant));
        auto *f = test::overlayOuvert<FormulaireMotDePasseTravailleur>(pile);
        QVERIFY(f);
        QCOMPARE(f->title(), QStringLiteral("Mot de passe — T-0001"));
        QString choisi = QStringLiteral("autre");
        if (parDefaut) {
            QCOMPARE(f->boutonReinitialiser()->text(), QStringLiteral("Réinitialiser à 54321"));
            // The reset button only fills both fields; nothing is stored until Enregistrer, as the
            // unchanged hash shows.
            f->boutonReinitialiser()->click();
            QCOMPARE(f->champNouveau()->text(), *parDefaut);
            QCOMPARE(f->champConfirmation()->text(), *parDefaut);
            QCOMPARE(compte("u-w")->motDePasseHash(), avant.motDePasseHash());
            choisi = *parDefaut;
        } else {
            // Without a configured default there is no reset button, checked both through the
            // accessor and by its text prefix.
            QVERIFY(!f->boutonReinitialiser());
            QVERIFY(!test::bouton(f, "Réinitialiser à ", false));
            f->champNouveau()->setText(choisi);
            f->champConfirmation()->setText(choisi);
        }
        test::bouton(f, "Enregistrer", true)->click();
        QTRY_COMPARE(test::texteSnack(&pile), QStringLiteral("Mot de passe mis à jour pour T-0001"));
        const UtilisateurApp apres = *compte("u-w");
        // Only the hash changes; the personal flag, the worker link and the login stay as they
        // were.
        QCOMPARE(apres.motDePasseHash(), AuthService::hashMotDePasse(choisi));
        QVERIFY(apres.estComptePersonnel());
        QCOMPARE(apres.travailleurId(), avant.travailleurId());
        QCOMPARE(apres.login(), avant.login());
    }
};

// QTEST_MAIN supplies main, creating the application object and running every private slot of this
// class as a test.
QTEST_MAIN(TestAdminUtilisateursPage)
#include "tst_admin_utilisateurs_page.moc"
