/*
 * Qt Test suite that drives the settings screen and its state object through a ScreenStack against
 * a temporary store, with assertions made on the rows actually written. It covers how stored
 * semicolon-separated settings load into lists and cards, how add, edit and delete dialogs write
 * back their own key, which sections show for each user's rights, the SMTP and sync-server test
 * actions, the password change, and behaviour when the database fails or is locked. Every test
 * slot runs between init, which builds a fresh store and stack and signs in an admin, and cleanup,
 * which tears them down in a fixed order. Many state methods return tasks that stay pending while
 * a dialog is open, so tests start the task, answer the overlay dialog, then await the task.
 */
#include "database/database_helper.h"
#include "screens/leave/jours_feries_page.h"
#include "screens/settings/parametres_page.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/sync_service.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/smtp_test_server.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>

#include <memory>
#include <optional>

using L = ParametresPageState::Liste;

namespace {

// Login for the local SMTP test server and the installed configuration; the password is also
// searched for in on-screen text to prove it is never displayed.
const QString kUser = QStringLiteral("expediteur@tavelin.test");
const QString kPassword = QStringLiteral("abcdwxyzabcdwxyz");

// Shorthand for the shared database helper used to seed and read settings outside the page.
DatabaseHelper &db() { return DatabaseHelper::instance(); }

// Every row of the settings table as "cle=valeur", by key.
QStringList parametres()
{
    QStringList l;
    // Ordering by key makes the result comparable with a sorted expected list, as chargement does
    // after rebuilding its expectation.
    for (const QVariantMap &r : test::lignes("SELECT cle, valeur FROM parametres ORDER BY cle"))
        l << r.value("cle").toString() + QLatin1Char('=') + r.value("valeur").toString();
    return l;
}

void stocker(const QString &cle, const QString &valeur)
{
    // Blocks until the write has completed, so a page opened afterwards reads the seeded value.
    test::await(db().setParametre(cle, valeur));
}

// Cards are compared by the text of their child label named "texte", in card order.
QStringList textes(const QList<QWidget *> &cartes)
{
    QStringList l;
    for (QWidget *c : cartes)
        l << c->findChild<QLabel *>("texte")->text();
    return l;
}

// The section titles in display order when every section is allowed; expected for an admin, for an
// account with no tab list, and after a failed load.
const QStringList huitSections{"Mon compte",
                               "Sociétés",
                               "Types d'incidents bovins",
                               "Types d'absences",
                               "Jours fériés",
                               "Destinataires notifications absence",
                               "Destinataires gestion VISA",
                               "Accès base de données"};

} // namespace

// Each slot opens a fresh ParametresPage on its own stack and checks the screen, the state object
// and the parametres table together.
class TestParametresPage : public QObject
{
    Q_OBJECT

private:
    // Held in optionals so init can build new instances for every test and cleanup can destroy
    // them in a chosen order.
    std::optional<test::MagasinTemporaire> m_magasin;
    std::optional<ScreenStack> m_pile;

    // Pushes a new page onto the stack, shows it and waits until its state stops loading. The
    // wait's result is ignored, so a page that never finishes loading is still returned once the
    // wait times out; pannes relies on loading() being false afterwards.
    ParametresPage *ouvrir()
    {
        auto *page = new ParametresPage;
        m_pile->push(page);
        m_pile->resize(900, 1400);
        m_pile->show();
        (void)QTest::qWaitFor([page] { return !page->state()->loading(); });
        return page;
    }

    // Types the text in the open input dialog and presses OK; false when no dialog is open.
    bool saisir(const QString &texte)
    {
        auto *d = test::overlayOuvert<DialogueSaisie>(*m_pile);
        if (!d)
            return false;
        d->champ()->setText(texte);
        // The OK button is found by its object name, not its label.
        d->findChild<QPushButton *>("ok")->click();
        return true;
    }

    // The stored account u1 (password "secret"), signed in as it was read back.
    UtilisateurApp connecterStocke(UtilisateurApp::Options options = {})
    {
        // The account is stored first, then read back from the store so the signed-in user carries
        // the row's own columns (hash, stamps) rather than only the options passed in.
        test::enregistrerCompte("u1", "chef", "secret", std::move(options));
        for (const UtilisateurApp &u : test::await(db().getAllUtilisateurs()))
            if (u.id() == "u1")
                AuthService::instance().setUtilisateurCourant(u);
        // If no row with id u1 were read, the admin signed in by init would still be the current
        // user here.
        return *AuthService::instance().utilisateurCourant();
    }

    DialogueMotDePasse *ouvrirDialogueMotDePasse(ParametresPage *page)
    {
        // Returns null when the button did not open a password dialog, which callers check with
        // QVERIFY.
        page->findChild<QPushButton *>("changerMotDePasse")->click();
        return test::overlayOuvert<DialogueMotDePasse>(*m_pile);
    }

    // Points the mail settings at the local test server on the loopback address, using its CA
    // certificate path so its TLS certificate is accepted.
    void configurerSmtp(quint16 port)
    {
        Configuration c;
        c.smtp.serveur = QStringLiteral("127.0.0.1");
        c.smtp.port = port;
        c.smtp.expediteur = kUser;
        c.smtp.motDePasse = kPassword;
        c.smtp.certificatsCa = test::SmtpTestServer::caCertificatePath();
        Configuration::installer(c);
    }

private Q_SLOTS:
    // A one-minute default keeps snack bars on screen long enough for every assertion that reads
    // them.
    void initTestCase() { SnackBar::setDefaultDurationMs(60000); }

    void init()
    {
        // A new temporary store for every test; the test fails at once if it cannot be created.
        QVERIFY(m_magasin.emplace().isValid());
        m_pile.emplace();
        // Tests default to an admin account; those that need other rights sign in again before
        // opening the page.
        test::connecterCompte({.estAdmin = true});
    }
    void cleanup()
    {
        // The stack and its pages go first, then the default configuration is reinstalled, and
        // only then is the store dropped.
        m_pile.reset();
        Configuration::installer(Configuration());
        m_magasin.reset();
    }

    // What each list shows for what is stored, and what a save of the absence types writes.
    void chargement_data()
    {
        QTest::addColumn<QStringList>("stockes");
        QTest::addColumn<QStringList>("societes");
        QTest::addColumn<QStringList>("absences");
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QString>("absencesEcrites");
        // No row at all: the absence types fall back to four defaults, and saving writes them
        // joined with ";".
        QTest::newRow("magasin vide") << QStringList{} << QStringList{}
                                      << QStringList{"Congé", "Maladie", "Sans solde", "Autre"} << QStringList{}
                                      << "Congé;Maladie;Sans solde;Autre";
        // A stored empty value is not the same as no row: it yields an empty list, and saving
        // writes an empty value back.
        QTest::newRow("types vides") << QStringList{"types_absences="} << QStringList{} << QStringList{}
                                     << QStringList{} << "";
        // Items are trimmed and empty ones dropped: " a ; ;b " loads as a and b and is saved back
        // as "a;b".
        QTest::newRow("espaces et vides") << QStringList{"types_absences= a ; ;b "} << QStringList{}
                                          << QStringList{"a", "b"} << QStringList{} << "a;b";
        // Doubled and trailing semicolons leave no empty items, and the recipient address is
        // trimmed.
        QTest::newRow("point-virgule final")
            << QStringList{"societes=Brelvane;;Abattoir Sud;", "email_destinataires= rh@x.be ;"}
            << QStringList{"Brelvane", "Abattoir Sud"} << QStringList{"Congé", "Maladie", "Sans solde", "Autre"}
            << QStringList{"rh@x.be"} << "Congé;Maladie;Sans solde;Autre";
    }
    void chargement()
    {
        QFETCH(QStringList, stockes);
        QFETCH(QStringList, societes);
        QFETCH(QStringList, absences);
        QFETCH(QStringList, emails);
        QFETCH(QString, absencesEcrites);
        for (const QString &s : stockes)
            stocker(s.section('=', 0, 0), s.section('=', 1));
        ParametresPage *page = ouvrir();
        ParametresPageState *etat = page->state();
        QCOMPARE(etat->societes(), societes);
        QCOMPARE(etat->typesAbsences(), absences);
        QCOMPARE(etat->emails(), emails);
        QCOMPARE(etat->typesIncidents(), QStringList{});
        QCOMPARE(etat->emailsVisa(), QStringList{});
        QCOMPARE(textes(page->cartes(L::typesAbsences)), absences);
        QCOMPARE(textes(page->cartes(L::societes)), societes);

        // The expected table is the previous content with only the types_absences row replaced,
        // which proves that saving one list touches no other key.
        const QStringList avant = parametres();
        test::await(etat->sauvegarder(L::typesAbsences));
        QStringList apres = avant;
        apres.removeIf([](const QString &s) { return s.startsWith("types_absences="); });
        apres << "types_absences=" + absencesEcrites;
        apres.sort();
        QCOMPARE(parametres(), apres);
        QCOMPARE(test::texteSnack(page, SnackKind::Success), QString("Paramètres sauvegardés"));
    }

    // The first change of a list creates that key's row only.
    void premiereModification()
    {
        ParametresPage *page = ouvrir();
        test::bouton(page, "Ajouter une société")->click();
        auto *d = test::overlayOuvert<DialogueSaisie>(*m_pile);
        QVERIFY(d);
        QCOMPARE(d->title(), QString("Ajouter une société"));
        QVERIFY(saisir("  Brelvane  "));
        // The click returns before the asynchronous write, so the test waits until a row appears.
        QVERIFY(QTest::qWaitFor([] { return !parametres().isEmpty(); }));
        QCOMPARE(parametres(), QStringList{"societes=Brelvane"});
        QCOMPARE(textes(page->cartes(L::societes)), QStringList{"Brelvane"});
        // The card's badge label reads "1" for the first card.
        QCOMPARE(page->cartes(L::societes).first()->findChild<QLabel *>("pastille")->text(), QString("1"));

        // An item that is already there is added again; a ";" inside stays one item.
        auto tache = page->state()->ajouterSociete();
        QVERIFY(saisir("Brelvane"));
        test::await(std::move(tache));
        tache = page->state()->ajouterSociete();
        QVERIFY(saisir("Nord;Sud"));
        test::await(std::move(tache));
        // Duplicates are kept, and the semicolon typed inside an item stays part of that single
        // item in memory.
        QCOMPARE(page->state()->societes(), (QStringList{"Brelvane", "Brelvane", "Nord;Sud"}));
        // The stored value is the plain join of the three items with ";", written as it is.
        QCOMPARE(parametres(), QStringList{"societes=Brelvane;Brelvane;Nord;Sud"});
    }

    // A value pulled for another key while the screen is open is not overwritten.
    void autreCleSurvit()
    {
        stocker("types_absences", "Congé;Maladie");
        stocker("email_destinataires", "rh@x.be");
        ParametresPage *page = ouvrir();
        // Direct SQL changes to other keys after the page has loaded stand in for another writer
        // changing the table while the screen is open.
        test::executer("UPDATE parametres SET valeur = 'Congé;Maladie;Formation' WHERE cle = 'types_absences'");
        test::executer("UPDATE parametres SET valeur = 'paie@x.be' WHERE cle = 'email_destinataires'");

        // Index 0 of the empty company list opens no dialog, and the task completes on its own.
        auto tache = page->state()->modifierSociete(0); // no item: nothing opens
        test::await(std::move(tache));
        QVERIFY(!test::overlayOuvert<DialogueSaisie>(*m_pile));
        tache = page->state()->ajouterIncident();
        QVERIFY(saisir("Boiterie"));
        test::await(std::move(tache));
        // The other keys keep the values written by SQL, so the save wrote only the incident key.
        QCOMPARE(parametres(), (QStringList{"email_destinataires=paie@x.be", "types_absences=Congé;Maladie;Formation",
                                            "types_incidents_bovins=Boiterie"}));
    }

    // Edit with the same text saves again; the dialog starts with the item.
    void modification()
    {
        stocker("types_incidents_bovins", "Boiterie;Blessure");
        ParametresPage *page = ouvrir();
        // An old fixed stamp lets the wait below notice when the row is rewritten, even though its
        // value stays the same.
        test::executer("UPDATE parametres SET updated_at = '2020-01-01T00:00:00.000Z'");
        page->cartes(L::typesIncidents).at(1)->findChild<QToolButton *>("modifier")->click();
        auto *d = test::overlayOuvert<DialogueSaisie>(*m_pile);
        QVERIFY(d);
        QCOMPARE(d->title(), QString("Modifier l'incident"));
        QCOMPARE(d->champ()->text(), QString("Blessure"));
        // OK is pressed with the text left unchanged.
        d->findChild<QPushButton *>("ok")->click();
        // The stamp changing proves a write happened although the stored value is identical.
        QVERIFY(QTest::qWaitFor([] {
            return test::lignes("SELECT updated_at FROM parametres").value(0).value("updated_at").toString()
                   != "2020-01-01T00:00:00.000Z";
        }));
        QCOMPARE(parametres(), QStringList{"types_incidents_bovins=Boiterie;Blessure"});
        QVERIFY(QTest::qWaitFor([page] { return !test::texteSnack(page, SnackKind::Success).isEmpty(); }));
        QCOMPARE(test::texteSnack(page, SnackKind::Success), QString("Paramètres sauvegardés"));

        // Editing index 0 trims the typed text before it replaces the first item.
        auto tache = page->state()->modifierIncident(0);
        QVERIFY(saisir(" Boiterie sévère "));
        test::await(std::move(tache));
        QCOMPARE(parametres(), QStringList{"types_incidents_bovins=Boiterie sévère;Blessure"});
    }

    // Of the three ways to answer the confirmation, only "Supprimer" removes the item.
    void suppression_data()
    {
        QTest::addColumn<QString>("reponse");
        QTest::addColumn<QString>("stocke");
        QTest::newRow("Annuler") << "Annuler" << "A;B;C";
        QTest::newRow("tap dehors") << "dehors" << "A;B;C";
        QTest::newRow("Supprimer") << "Supprimer" << "A;C";
    }
    void suppression()
    {
        QFETCH(QString, reponse);
        QFETCH(QString, stocke);
        stocker("societes", "A;B;C");
        ParametresPage *page = ouvrir();
        // A marker stamp that a write would replace, used after the dialog closes to tell whether
        // anything was written.
        test::executer("UPDATE parametres SET updated_at = 'avant'");
        // Index 1 is item "B", so a confirmed deletion leaves "A;C".
        page->cartes(L::societes).at(1)->findChild<QToolButton *>("supprimer")->click();
        ModalDialog *d = test::overlayOuvert<ModalDialog>(*m_pile);
        QVERIFY(d);
        QCOMPARE(d->title(), QString("Supprimer"));
        bool question = false;
        for (QLabel *l : d->findChildren<QLabel *>())
            question |= l->text() == "Supprimer la société \"B\" ?";
        QVERIFY(question);
        // Guarded pointer, because the dialog may be deleted once it closes.
        QPointer<ModalDialog> garde(d);
        if (reponse == "dehors")
            QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
        else
            test::bouton(d, reponse)->click();
        QVERIFY(QTest::qWaitFor([garde] { return !garde || !garde->isOpen(); }));
        if (reponse == "Supprimer")
            QVERIFY(QTest::qWaitFor([] { return parametres() == QStringList{"societes=A;C"}; }));
        // A short pause gives any late write time to land before the cancel paths check that
        // nothing changed.
        QTest::qWait(20);
        QCOMPARE(parametres(), QStringList{"societes=" + stocke});
        QCOMPARE(textes(page->cartes(L::societes)), stocke.split(';'));
        // The stamp differs from the marker only when the row was rewritten.
        const bool ecrit = test::lignes("SELECT updated_at FROM parametres").value(0).value("updated_at") != "avant";
        QCOMPARE(ecrit, reponse == "Supprimer");
    }

    // The typographic apostrophe of the VISA list, its tooltips, and an address check.
    void editeurVisa()
    {
        stocker("visa_email_destinataires", "rh@x.be");
        ParametresPage *page = ouvrir();
        QWidget *carte = page->cartes(L::emailsVisa).value(0);
        QVERIFY(carte);
        QCOMPARE(carte->findChild<QToolButton *>("modifier")->toolTip(), QString("Modifier"));
        QCOMPARE(carte->findChild<QToolButton *>("supprimer")->toolTip(), QString("Supprimer"));
        // No company cards at first; the company stored next is written behind the page's back.
        QCOMPARE(page->cartes(L::societes).size(), 0);
        stocker("societes", "A");
        auto tache = page->state()->supprimerEmailVisa(0);
        ModalDialog *d = test::overlayOuvert<ModalDialog>(*m_pile);
        QVERIFY(d);
        bool question = false;
        for (QLabel *l : d->findChildren<QLabel *>())
            question |= l->text() == QString("Supprimer l’email \"rh@x.be\" ?");
        QVERIFY(question);
        test::bouton(d, "Annuler")->click();
        test::await(std::move(tache));
        auto modif = page->state()->modifierEmailVisa(0);
        auto *saisie = test::overlayOuvert<DialogueSaisie>(*m_pile);
        QVERIFY(saisie);
        QCOMPARE(saisie->title(), QString("Modifier l’email VISA"));
        test::bouton(saisie, "Annuler")->click();
        test::await(std::move(modif));
        // Cancelling both VISA dialogs does not reload the other lists, so the company stored
        // directly does not appear.
        QCOMPARE(page->cartes(L::societes).size(), 0);
    }

    // The input dialog: what comes back for what is typed and how it is left.
    void dialogueSaisie_data()
    {
        QTest::addColumn<bool>("adresse");
        QTest::addColumn<QString>("saisie");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("resteOuvert");
        QTest::addColumn<QString>("rendu"); // "-" for nothing
        // Text mode trims the entry; a blank or empty entry keeps the dialog open and returns
        // nothing.
        QTest::newRow("trim") << false << "  Congé parental " << "ok" << false << "Congé parental";
        QTest::newRow("blancs") << false << "   " << "ok" << true << "-";
        QTest::newRow("vide") << false << "" << "ok" << true << "-";
        QTest::newRow("Annuler") << false << "x" << "Annuler" << false << "-";
        QTest::newRow("tap dehors") << false << "x" << "dehors" << false << "-";
        // Address mode accepts one trimmed address, and refuses two addresses, an embedded space
        // or a missing "@", keeping the dialog open.
        QTest::newRow("adresse") << true << " rh@x.be " << "ok" << false << "rh@x.be";
        QTest::newRow("deux adresses") << true << "a@x.be;b@x.be" << "ok" << true << "-";
        QTest::newRow("espace") << true << "a b@x.be" << "ok" << true << "-";
        QTest::newRow("sans arobase") << true << "rh.x.be" << "ok" << true << "-";
    }
    void dialogueSaisie()
    {
        QFETCH(bool, adresse);
        QFETCH(QString, saisie);
        QFETCH(QString, action);
        QFETCH(bool, resteOuvert);
        QFETCH(QString, rendu);
        ParametresPage *page = ouvrir();
        // No initial value is passed, so the field must start empty, as checked next.
        auto tache = page->state()->showInputDialog("Titre", "Libellé", std::nullopt,
                                                    adresse ? QStringLiteral("email") : QStringLiteral("text"));
        auto *d = test::overlayOuvert<DialogueSaisie>(*m_pile);
        QVERIFY(d);
        QCOMPARE(d->champ()->text(), QString());
        d->champ()->setText(saisie);
        if (action == "ok")
            d->findChild<QPushButton *>("ok")->click();
        else if (action == "dehors")
            QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
        else
            test::bouton(d, action)->click();
        // Closing or staying open is decided synchronously by the click.
        QCOMPARE(d->isOpen(), resteOuvert);
        if (resteOuvert) {
            // The error label shows only for a refused address; a blank text entry stays open
            // without it.
            QCOMPARE(d->erreur()->isVisibleTo(d), adresse);
            // Cancelling resolves the pending task so the await below can return an empty result.
            test::bouton(d, "Annuler")->click();
        }
        const std::optional<QString> r = test::await(std::move(tache));
        QCOMPARE(r.value_or("-"), rendu);
    }

    // The field takes the keyboard at once, filled with the item being edited.
    void saisieFocalisee()
    {
        stocker("types_absences", "Congé");
        ParametresPage *page = ouvrir();
        // The window has to be active before the focus widget means anything.
        m_pile->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*m_pile));
        auto tache = page->state()->modifierTypeAbsence(0);
        auto *d = test::overlayOuvert<DialogueSaisie>(*m_pile);
        QVERIFY(d);
        QCOMPARE(d->title(), QString("Modifier le type"));
        // Retried, because focus may move to the field only after the dialog is shown.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(d->champ()));
        QCOMPARE(d->champ()->text(), QString("Congé"));
        test::bouton(d, "Annuler")->click();
        test::await(std::move(tache));
        QCOMPARE(page->state()->typesAbsences(), QStringList{"Congé"});
    }

    // A refused address never reaches the setting.
    void adresseRefusee()
    {
        ParametresPage *page = ouvrir();
        auto tache = page->state()->ajouterEmail();
        auto *d = test::overlayOuvert<DialogueSaisie>(*m_pile);
        QVERIFY(d);
        QCOMPARE(d->title(), QString("Ajouter un email"));
        // A comma-separated pair is refused and the dialog stays open; the second saisir answers
        // the same dialog.
        QVERIFY(saisir("rh@x.be, paie@x.be"));
        QVERIFY(d->isOpen());
        QVERIFY(saisir("paie@x.be"));
        test::await(std::move(tache));
        QCOMPARE(parametres(), QStringList{"email_destinataires=paie@x.be"});
    }

    void droits_data()
    {
        QTest::addColumn<bool>("admin");
        // "null" means no tab list is set at all, which differs from an empty list.
        QTest::addColumn<QVariant>("onglets"); // null: no tab list
        QTest::addColumn<QStringList>("sections");
        // An admin sees every section even when the tab list is empty.
        QTest::newRow("administrateur") << true << QVariant(QString("")) << huitSections;
        // A non-admin without any tab list also sees every section.
        QTest::newRow("sans liste") << false << QVariant() << huitSections;
        QTest::newRow("emails seulement")
            << false << QVariant(QString("parametres_emails"))
            << QStringList{"Mon compte", "Destinataires notifications absence"};
        // Any list, even an empty one, limits a non-admin; "Mon compte" is always shown.
        QTest::newRow("liste vide") << false << QVariant(QString("")) << QStringList{"Mon compte"};
        QTest::newRow("écran seulement") << false << QVariant(QString("parametres")) << QStringList{"Mon compte"};
        // Only the keys tied to a section add it; "visa" here adds nothing, while the holidays and
        // database keys add their two sections.
        QTest::newRow("deux clés") << false << QVariant(QString("parametres_db;visa;parametres_feries"))
                                   << QStringList{"Mon compte", "Jours fériés", "Accès base de données"};
    }
    void droits()
    {
        QFETCH(bool, admin);
        QFETCH(QVariant, onglets);
        QFETCH(QStringList, sections);
        UtilisateurApp::Options o;
        o.estAdmin = admin;
        if (!onglets.isNull())
            o.ongletsVisibles = onglets.toString();
        test::connecterCompte(o);
        ParametresPage *page = ouvrir();
        QCOMPARE(page->titresSections(), sections);
        // Nothing is stored, so the recipient list has no cards whatever the rights.
        QCOMPARE(page->cartes(L::emails).size(), 0);
    }

    // Rights are asked again at each build.
    void droitsAChaqueConstruction()
    {
        test::connecterCompte({.ongletsVisibles = QString("parametres_emails")});
        ParametresPage *page = ouvrir();
        // Only "Mon compte" and the absence-recipient section.
        QCOMPARE(page->titresSections().size(), 2);
        // Rights change after the page is built; the save below rebuilds the screen, which picks
        // up the new societies right.
        test::connecterCompte({.ongletsVisibles = QString("parametres_emails;parametres_societes")});
        auto tache = page->state()->ajouterEmail();
        QVERIFY(saisir("rh@x.be"));
        test::await(std::move(tache));
        QCOMPARE(page->titresSections(), (QStringList{"Mon compte", "Sociétés", "Destinataires notifications absence"}));
        QCOMPARE(textes(page->cartes(L::emails)), QStringList{"rh@x.be"});
    }

    void joursFeries()
    {
        ParametresPage *page = ouvrir();
        // The holidays button pushes its own page onto the same stack; popping returns to the
        // settings page.
        page->findChild<QPushButton *>("gererJoursFeries")->click();
        QVERIFY(qobject_cast<JoursFeriesPage *>(m_pile->top()));
        QVERIFY(m_pile->pop());
        QCOMPARE(m_pile->top(), page);
    }

    void expediteur_data()
    {
        QTest::addColumn<QString>("expediteur");
        QTest::addColumn<QString>("note");
        QTest::newRow("configuré") << kUser << "Envoi depuis " + kUser;
        QTest::newRow("non configuré") << "" << "Envoi depuis (expéditeur non configuré)";
    }
    void expediteur()
    {
        QFETCH(QString, expediteur);
        QFETCH(QString, note);
        Configuration c;
        // With no sender set, the default configuration leaves the sender empty and the note shows
        // the placeholder text.
        if (!expediteur.isEmpty())
            c.smtp.expediteur = expediteur;
        // A password is set in both rows so the check below has something that must not appear on
        // screen.
        c.smtp.motDePasse = kPassword;
        Configuration::installer(c);
        ParametresPage *page = ouvrir();
        QStringList notes;
        for (QLabel *l : page->findChildren<QLabel *>("note"))
            notes << l->text();
        QVERIFY2(notes.contains(note), qPrintable(notes.join('|')));
        // Nothing of the configuration's secrets is on the screen.
        for (QLabel *l : page->findChildren<QLabel *>())
            QVERIFY(!l->text().contains(kPassword));
    }

    // The test e-mail goes to the first address only; the reply's colour follows its text.
    void emailTest_data()
    {
        QTest::addColumn<bool>("visa");
        QTest::addColumn<QString>("destinataires");
        QTest::addColumn<QStringList>("refuses");
        QTest::addColumn<int>("messages");
        // SnackKind is stored as an int for the data table and converted back in the test.
        QTest::addColumn<int>("genre");
        QTest::addColumn<QString>("texte"); // the reply's start
        // No recipients: nothing is sent and a warning is shown.
        QTest::newRow("aucun") << false << "" << QStringList{} << 0 << int(SnackKind::Warning)
                               << "Aucun destinataire configuré";
        QTest::newRow("deux") << false << "rh@x.be;paie@x.be" << QStringList{} << 1 << int(SnackKind::Success)
                              << "Email de test envoyé avec succès !";
        // When the server refuses the first address, nothing is delivered and an error is shown.
        QTest::newRow("refus") << false << "rh@x.be;paie@x.be" << QStringList{"rh@x.be"} << 0
                               << int(SnackKind::Error) << "Erreur";
        QTest::newRow("visa aucun") << true << "" << QStringList{} << 0 << int(SnackKind::Warning)
                                    << "Aucun destinataire VISA configuré";
        QTest::newRow("visa deux") << true << "a1@x.be;b1@x.be" << QStringList{} << 1 << int(SnackKind::Success)
                                   << "Email de test envoyé avec succès !";
        QTest::newRow("visa refus") << true << "a1@x.be" << QStringList{"a1@x.be"} << 0 << int(SnackKind::Error)
                                    << "Erreur";
    }
    void emailTest()
    {
        QFETCH(bool, visa);
        QFETCH(QString, destinataires);
        QFETCH(QStringList, refuses);
        QFETCH(int, messages);
        QFETCH(int, genre);
        QFETCH(QString, texte);
        test::SmtpTestServer::Options options;
        // The test server refuses these recipients at RCPT time.
        options.rejectedRecipients = refuses;
        // The server accepts only this login, which configurerSmtp supplies.
        test::SmtpTestServer serveur(kUser, kPassword, options);
        QVERIFY(serveur.start());
        configurerSmtp(serveur.port());
        stocker(visa ? "visa_email_destinataires" : "email_destinataires", destinataires);
        ParametresPage *page = ouvrir();
        auto tache = visa ? page->state()->envoyerEmailTestVisa() : page->state()->envoyerEmailTest();
        // The held "sending" bar is checked only for the absence-list send with recipients; the
        // other cases are not inspected while pending.
        if (!visa && !destinataires.isEmpty()) {
            QPointer<SnackBar> attente = SnackBar::current(page);
            QVERIFY(attente);
            QCOMPARE(attente->text(), QString("Envoi du mail de test..."));
            QVERIFY(attente->isHeld());
        }
        test::await(std::move(tache));
        QCOMPARE(serveur.messages().size(), messages);
        if (messages == 1)
            QCOMPARE(serveur.messages().first().rcptTo, QStringList{destinataires.section(';', 0, 0)});
        const QString affiche = test::texteSnack(page, SnackKind(genre));
        // On failure the message prints whatever snack text is shown, of any kind.
        QVERIFY2(affiche.startsWith(texte), qPrintable(test::texteSnack(page)));
        QVERIFY(!affiche.contains(kPassword));
        // The VISA test's bars span the bottom edge; the others float.
        QCOMPARE(SnackBar::current(page)->placement(), visa ? SnackPlacement::FullWidth : SnackPlacement::Floating);
    }

    // Green or red with the address tried, never its user name or password.
    void testServeur_data()
    {
        QTest::addColumn<bool>("enLigne");
        QTest::addColumn<QString>("identifiants");
        QTest::newRow("joignable") << true << "";
        QTest::newRow("injoignable") << false << "";
        // Credentials whose password holds an "@" are put into the sync URL and must not show in
        // the message.
        QTest::newRow("injoignable avec identifiants") << false << "jean:s3cr@t@";
    }
    void testServeur()
    {
        QFETCH(bool, enLigne);
        QFETCH(QString, identifiants);
        std::optional<test::ServeurSyncLocal> serveur;
        QString adresse;
        if (enLigne) {
            serveur.emplace();
            QVERIFY(serveur->isListening());
            // The local sync server sets the API URL; chopping four characters removes the
            // trailing "/api" to give the address the message shows.
            adresse = SyncService::apiBaseUrl->chopped(4);
        } else {
            // Listening and then closing gives a loopback port that nothing listens on afterwards.
            QTcpServer libre;
            QVERIFY(libre.listen(QHostAddress::LocalHost));
            adresse = QStringLiteral("http://127.0.0.1:%1").arg(libre.serverPort());
            libre.close();
            SyncService::apiBaseUrl = QStringLiteral("http://") + identifiants + adresse.mid(7) + "/api";
        }
        ParametresPage *page = ouvrir();
        auto tache = page->state()->testerAccesDb();
        // A failure may complete the task at once; the held "testing" bar is checked only while
        // the task is pending.
        if (!tache.isReady()) {
            QPointer<SnackBar> attente = SnackBar::current(page);
            QVERIFY(attente);
            QCOMPARE(attente->text(), QString("Test de connexion au serveur..."));
            QVERIFY(attente->isHeld());
        }
        test::await(std::move(tache));
        if (enLigne)
            QCOMPARE(test::texteSnack(page, SnackKind::Success), "✓ Connexion au serveur réussie — " + adresse);
        else
            QCOMPARE(test::texteSnack(page, SnackKind::Error), "✗ Serveur injoignable — " + adresse);
        // The URL set by hand for the offline rows is cleared so later tests do not inherit it.
        if (!serveur)
            SyncService::apiBaseUrl.reset();
    }

    void adresseSansIdentifiants_data()
    {
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QString>("affichee");
        // Credentials are removed up to the last "@" before the host, even when the password holds
        // an "@"; an "@" in the path is kept, and input without a scheme is stripped the same way.
        QTest::newRow("simple") << "https://sync.tavelin.be" << "https://sync.tavelin.be";
        QTest::newRow("utilisateur") << "https://jean@sync.tavelin.be/x" << "https://sync.tavelin.be/x";
        QTest::newRow("mot de passe avec @") << "https://jean:a@b@sync.tavelin.be:8443"
                                             << "https://sync.tavelin.be:8443";
        QTest::newRow("@ dans le chemin") << "https://sync.tavelin.be/a@b" << "https://sync.tavelin.be/a@b";
        QTest::newRow("sans schéma") << "jean:pw@hote:3000" << "hote:3000";
    }
    void adresseSansIdentifiants()
    {
        QFETCH(QString, adresse);
        QFETCH(QString, affichee);
        QCOMPARE(ParametresPageState::adresseSansIdentifiants(adresse), affichee);
    }

    // The password dialog, driven as the user does, on the stored account "secret".
    void motDePasse_data()
    {
        QTest::addColumn<QString>("ancien");
        QTest::addColumn<QString>("nouveau");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        // Empty fields are checked first, then the old password before the confirmation, so a
        // wrong old password is reported even when the confirmation differs.
        QTest::newRow("ancien vide") << "" << "neuf" << "neuf" << "Tous les champs sont obligatoires";
        QTest::newRow("nouveau vide") << "secret" << "" << "" << "Tous les champs sont obligatoires";
        QTest::newRow("ancien faux") << "autre" << "neuf" << "neuf" << "Ancien mot de passe incorrect";
        QTest::newRow("ancien faux avant la confirmation") << "autre" << "neuf" << "nouf"
                                                           << "Ancien mot de passe incorrect";
        // The old password is not trimmed, so a leading space makes it wrong.
        QTest::newRow("ancien non rogné") << " secret" << "neuf" << "neuf" << "Ancien mot de passe incorrect";
        QTest::newRow("confirmation vide") << "secret" << "neuf" << "" << "Les mots de passe ne correspondent pas";
        QTest::newRow("différents") << "secret" << "neuf" << "Neuf" << "Les mots de passe ne correspondent pas";
        // A one-character new password is accepted, and spaces around the new password are kept as
        // typed.
        QTest::newRow("un caractère") << "secret" << "x" << "x" << "Mot de passe modifié avec succès";
        QTest::newRow("espaces gardés") << "secret" << " x y " << " x y " << "Mot de passe modifié avec succès";
    }
    void motDePasse()
    {
        QFETCH(QString, ancien);
        QFETCH(QString, nouveau);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        // Success is recognised by the message text rather than by a separate column.
        const bool reussi = message.startsWith("Mot de passe modifié");
        connecterStocke();
        // An old stamp so the check below can tell whether the row was rewritten.
        test::executer("UPDATE utilisateurs_app SET updated_at = '2020-01-01T00:00:00.000Z'");
        ParametresPage *page = ouvrir();
        DialogueMotDePasse *d = ouvrirDialogueMotDePasse(page);
        QVERIFY(d);
        QCOMPARE(d->title(), QString("Changer le mot de passe"));
        // All three fields start masked.
        for (auto c : {DialogueMotDePasse::ancien, DialogueMotDePasse::nouveau, DialogueMotDePasse::confirmation})
            QCOMPARE(d->champ(c)->echoMode(), QLineEdit::Password);
        d->champ(DialogueMotDePasse::ancien)->setText(ancien);
        d->champ(DialogueMotDePasse::nouveau)->setText(nouveau);
        d->champ(DialogueMotDePasse::confirmation)->setText(confirmation);
        QPointer<DialogueMotDePasse> garde(d);
        d->findChild<QPushButton *>("enregistrer")->click();
        const SnackKind genre = reussi ? SnackKind::Success : SnackKind::Error;
        // Waits for the snack of the expected kind carrying exactly the expected message.
        QVERIFY(QTest::qWaitFor([&] { return test::texteSnack(page, genre) == message; }));
        // The dialog closes only on success.
        QCOMPARE(!garde || !garde->isOpen(), reussi);
        const QVariantMap ligne = test::lignes("SELECT * FROM utilisateurs_app WHERE id = 'u1'").value(0);
        // On success the stored hash is that of the new password; otherwise it is still the hash
        // of "secret".
        const QString attendu = AuthService::hashMotDePasse(reussi ? nouveau : QString("secret"));
        QCOMPARE(ligne.value("mot_de_passe_hash").toString(), attendu);
        // The signed-in account is updated in memory as well as in the table.
        QCOMPARE(AuthService::instance().utilisateurCourant()->motDePasseHash(), attendu);
        // The stamp changes only when the password was actually saved.
        QCOMPARE(ligne.value("updated_at").toString() != "2020-01-01T00:00:00.000Z", reussi);
        if (garde && garde->isOpen()) {
            // The entries stay for a second try.
            QCOMPARE(garde->champ(DialogueMotDePasse::ancien)->text(), ancien);
            test::bouton(garde, "Annuler")->click();
        }
    }

    void oeil()
    {
        connecterStocke();
        ParametresPage *page = ouvrir();
        DialogueMotDePasse *d = ouvrirDialogueMotDePasse(page);
        QVERIFY(d);
        // Each field has its own eye action: toggling the new-password field leaves the
        // old-password field masked, and a second toggle masks it again.
        d->oeil(DialogueMotDePasse::nouveau)->trigger();
        QCOMPARE(d->champ(DialogueMotDePasse::nouveau)->echoMode(), QLineEdit::Normal);
        QCOMPARE(d->champ(DialogueMotDePasse::ancien)->echoMode(), QLineEdit::Password);
        d->oeil(DialogueMotDePasse::nouveau)->trigger();
        QCOMPARE(d->champ(DialogueMotDePasse::nouveau)->echoMode(), QLineEdit::Password);
        QPointer<DialogueMotDePasse> garde(d);
        // A tap outside the panel closes the password dialog.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!garde || !garde->isOpen());
    }

    // The row is gone: nothing is written and the account held stays.
    void motDePasseLigneSupprimee()
    {
        const UtilisateurApp compte = connecterStocke();
        test::executer("DELETE FROM utilisateurs_app WHERE id = 'u1'");
        ParametresPage *page = ouvrir();
        // The save reports failure through its return value and an error snack.
        QVERIFY(!test::await(page->state()->enregistrerMotDePasse(compte, "secret", "neuf", "neuf")));
        QCOMPARE(test::texteSnack(page, SnackKind::Error), QString("Utilisateur introuvable"));
        QCOMPARE(test::lignes("SELECT * FROM utilisateurs_app").size(), 0);
        // The signed-in account is left exactly as it was before the attempt.
        QCOMPARE(*AuthService::instance().utilisateurCourant(), compte);
    }

    // Rights changed on the row since the sign-in stay: only the hash and the stamp change,
    // and the account held is the row read back.
    void motDePasseDroitsChangesEntreTemps()
    {
        const UtilisateurApp compte = connecterStocke({.ongletsVisibles = QString("parametres_emails")});
        // Rights and stamp are changed directly on the row after sign-in, without touching the
        // in-memory account.
        test::executer("UPDATE utilisateurs_app SET est_admin = 1, onglets_visibles = 'visa', "
                       "updated_at = '2020-01-01T00:00:00.000Z' WHERE id = 'u1'");
        ParametresPage *page = ouvrir();
        QVERIFY(test::await(page->state()->enregistrerMotDePasse(compte, "secret", "neuf", "neuf")));
        const QVariantMap ligne = test::lignes("SELECT * FROM utilisateurs_app WHERE id = 'u1'").value(0);
        QCOMPARE(ligne.value("est_admin").toInt(), 1);
        QCOMPARE(ligne.value("onglets_visibles").toString(), QString("visa"));
        QCOMPARE(ligne.value("login").toString(), QString("chef"));
        QCOMPARE(ligne.value("mot_de_passe_hash").toString(), AuthService::hashMotDePasse("neuf"));
        // The stamps are ISO strings, so a string comparison orders them by time.
        QVERIFY(ligne.value("updated_at").toString() > QString("2020-01-01T00:00:00.000Z"));
        const UtilisateurApp tenu = *AuthService::instance().utilisateurCourant();
        // The held account equals the row read back, including the rights changed behind its back.
        QCOMPARE(tenu, UtilisateurApp::fromMap(ligne));
    }

    void pannes_data()
    {
        QTest::addColumn<bool>("lecture");
        QTest::newRow("lecture") << true;
        QTest::newRow("écriture") << false;
    }
    void pannes()
    {
        QFETCH(bool, lecture);
        stocker("societes", "Brelvane");
        // Dropping the table makes the load fail; the trigger instead aborts every UPDATE of the
        // table, so reads still work and the save of the existing row fails.
        if (lecture)
            test::executer("DROP TABLE parametres");
        else
            test::executer("CREATE TRIGGER plein BEFORE UPDATE ON parametres "
                           "BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
        ParametresPage *page = ouvrir();
        // Loading has ended even though it failed.
        QVERIFY(!page->state()->loading());
        if (lecture) {
            // Shown once the screen is on the stack, even when the store failed at once.
            QTRY_VERIFY(test::texteSnack(page, SnackKind::Error).startsWith("Erreur"));
            // charge() stays false after a failed load.
            QVERIFY(!page->state()->charge());
            // Nothing loaded: nothing may be written over what is stored.
            QVERIFY(!test::bouton(page, "Ajouter une société")->isEnabled());
            // With nothing loaded, the add action returns without opening a dialog.
            test::await(page->state()->ajouterSociete());
            QVERIFY(!test::overlayOuvert<DialogueSaisie>(*m_pile));
            // A failed load still shows every section to the admin.
            QCOMPARE(page->titresSections(), huitSections);
            return;
        }
        auto tache = page->state()->ajouterSociete();
        QVERIFY(saisir("Abattoir Sud"));
        test::await(std::move(tache));
        // The write fails with an error snack and the stored row is unchanged.
        QVERIFY(test::texteSnack(page, SnackKind::Error).startsWith("Erreur"));
        QCOMPARE(parametres(), QStringList{"societes=Brelvane"});
        // The list shows what is stored, not the entry that was refused.
        QCOMPARE(page->state()->societes(), QStringList{"Brelvane"});
        QCOMPARE(textes(page->cartes(L::societes)), QStringList{"Brelvane"});
    }

    // Another program holds the file's write lock past the busy wait: the user reads why in
    // French, the screen stays live meanwhile, and the list shows what is stored.
    void baseOccupee()
    {
        stocker("societes", "Brelvane");
        ParametresPage *page = ouvrir();
        // The file path of the page's own database, opened next by a second connection.
        const QString chemin = test::await(db().database())->filePath();
        sqlite3 *autre = nullptr;
        // A separate raw SQLite connection to the same file, closed by the guard when the test
        // ends.
        QCOMPARE(sqlite3_open_v2(qPrintable(chemin), &autre, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> garde(autre, &sqlite3_close);
        // BEGIN IMMEDIATE takes the write lock at once, so the page's write waits out its busy
        // timeout and then fails.
        QCOMPARE(sqlite3_exec(autre, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

        bool fini = false;
        // The coroutine sets "fini" only when the add completes, which shows whether it is still
        // waiting.
        auto ajout = [&]() -> QCoro::Task<void> {
            co_await page->state()->ajouterSociete();
            fini = true;
        };
        auto tache = ajout();
        QVERIFY(saisir("Abattoir Sud"));
        // The lock is held until the write gives up: the UI thread turns meanwhile.
        bool tour = false;
        // A zero-delay timer that fires while the write is blocked proves the event loop keeps
        // running.
        QTimer::singleShot(0, page, [&tour] { tour = true; });
        QVERIFY(QTest::qWaitFor([&tour] { return tour; }));
        QVERIFY(!fini);
        test::await(std::move(tache));
        // The busy failure reaches the user as this French message.
        QCOMPARE(test::texteSnack(page, SnackKind::Error),
                 QString("Erreur : La base est occupée par un autre programme : réessayez"));
        QCOMPARE(page->state()->societes(), QStringList{"Brelvane"});
        QCOMPARE(textes(page->cartes(L::societes)), QStringList{"Brelvane"});

        // Released: the same entry goes through.
        QCOMPARE(sqlite3_exec(autre, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        tache = page->state()->ajouterSociete();
        QVERIFY(saisir("Abattoir Sud"));
        test::await(std::move(tache));
        QCOMPARE(parametres(), QStringList{"societes=Brelvane;Abattoir Sud"});
        QCOMPARE(textes(page->cartes(L::societes)), (QStringList{"Brelvane", "Abattoir Sud"}));
    }
};

int main(int argc, char **argv)
{
    // A fixed time zone, applied with tzset before Qt starts, keeps times identical on every
    // machine.
    qputenv("TZ", "Europe/Brussels");
    tzset();
    QApplication app(argc, argv);
    // The application theme is applied as in the real program, so widgets are styled the same way
    // during the tests.
    Theme::apply(app);
    TestParametresPage test;
    // Tells Qt Test where the source lives, so relative test data paths resolve.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_parametres_page.moc"
