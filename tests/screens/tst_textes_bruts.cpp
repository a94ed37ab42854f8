// Names, comments, lists and notices holding markup, on every screen the home and its drawer
// reach: no label, no tooltip renders that markup (it comes from a workbook or the server).
#include "database/database_helper.h"
#include "screens/clocking/bovins_page.h"
#include "screens/clocking/dashboard_page.h"
#include "screens/clocking/dialogue_travailleur.h"
#include "screens/clocking/historique_page.h"
#include "screens/clocking/historique_travailleur_page.h"
#include "screens/clocking/pointage_manuel_page.h"
#include "screens/clocking/travailleurs_page.h"
#include "screens/home/groupes_page.h"
#include "screens/leave/approbation_conges_page.h"
#include "screens/leave/jours_feries_page.h"
#include "screens/leave/mon_espace_personnel_page.h"
#include "screens/leave/notifications_page.h"
#include "screens/leave/planning_absences_page.h"
#include "screens/leave/visa_notifications_page.h"
#include "screens/settings/parametres_page.h"
#include "screens/settings/superadmin_database_page.h"
#include "screens/shell/tavelin_app.h"
#include "screens/staff/admin_utilisateurs_page.h"
#include "screens/staff/formulaire_travailleur.h"
#include "screens/staff/gestion_groupes_page.h"
#include "screens/staff/gestion_travailleurs_page.h"
#include "screens/staff/import_excel_page.h"
#include "screens/staff/travailleurs_non_en_ordre_page.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/dev_mode.h"
#include "services/sync_engine.h"
#include "support/await.h"
#include "support/environnement_test.h"
#include "support/fake_sync_serveur.h"
#include "support/ecrans_test.h"
#include "widgets/liste_cartes_peintes.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Each of these four strings carries at least one tag listed in balises, so porteBalise finds it
// wherever it ends up: nomHostile holds "<h2", prenomHostile "<u>", groupeHostile both "<h1" and
// "<font", and imageHostile "<img".
const QString groupeHostile = QStringLiteral("<h1><font color=red>GROUPE</font></h1>");
const QString nomHostile = QStringLiteral("<h2>NOM</h2>");
const QString prenomHostile = QStringLiteral("<u>prenom</u>");
const QString imageHostile = QStringLiteral("<img src=file:///etc/passwd>");

// What gives the markup away once rendered: these tags are never written by a screen.
const QStringList balises{QStringLiteral("<h1"), QStringLiteral("<h2"), QStringLiteral("<u>"),
                          QStringLiteral("<img"), QStringLiteral("<font")};

// Returns true when any of the five tag openings appears anywhere in the text, ignoring case:
// "Dupont <H2>NOM</H2>" matches "<h2". A label that escapes the text to "&lt;h2&gt;NOM" matches
// nothing and is not counted.
bool porteBalise(const QString &texte)
{
    return std::any_of(balises.cbegin(), balises.cend(),
                       [&texte](const QString &b) { return texte.contains(b, Qt::CaseInsensitive); });
}

// As QLabel decides: rich for RichText, and for AutoText when Qt::mightBeRichText says so.
bool rendEnRiche(const QLabel *l)
{
    // Qt::PlainText and Qt::MarkdownText both give false here. Qt::AutoText depends on the label's
    // current text, so the answer can change when the screen sets a new text.
    return l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
}

// The group whose name and description carry markup. Its id "groupe-0" is the one that
// travailleur0, the worker rows inserted in initTestCase and the absences all refer to.
GroupeFonction groupe0()
{
    return GroupeFonction(QStringLiteral("groupe-0"), groupeHostile, QStringLiteral("FF2196F3"),
                          {.description = QStringLiteral("<u>description</u>")});
}

// Name, first name, the field given imageHostile, the status and the Limosa number all carry
// markup. It is built anew on each call, so every factory and action starts from the same values.
Travailleur travailleur0()
{
    return Travailleur(QStringLiteral("travailleur-0"), nomHostile, prenomHostile, QStringLiteral("groupe-0"),
                       imageHostile, QStringLiteral("<u>statut</u>"),
                       {.documents = {.numeroLimosa = QStringLiteral("<u>limosa</u>")}});
}

// The account init makes current before each row. It is also stored in initTestCase, so the
// logged-in user exists in the table; its login carries markup too.
UtilisateurApp administrateur()
{
    return UtilisateurApp(QStringLiteral("admin-1"), QStringLiteral("<u>chef</u>"), AuthService::hashMotDePasse("x"),
                          {.estAdmin = true, .estApprobateurConges = true});
}

// Touches the card of travailleur-0, the worker inserted in initTestCase, so that its sheet opens
// over the clocking page.
void ouvrirFeuille(QWidget &f) { test::toucherCarte(f, QStringLiteral("travailleur-0")); }

// One row of the data-driven test: the page to start on, an optional step run once the page has
// loaded, and whether stored text must be found afterwards.
struct CasEcran
{
    // Also used as the QTest row name in ecran_data.
    const char *nom;
    // Called inside ecran to hand TavelinApp its starting page, so each row gets a newly built
    // page.
    std::function<QWidget *()> fabrique;
    // What opens over the screen once it has loaded (drawer, sheet, dialog), if anything.
    std::function<void(TavelinApp &)> action;
    // Shows stored text in labels (the others paint their lists or show none).
    bool montre = true;
};

// Built once as a function-local static and returned by reference. ecran_data and ecran index the
// same list, so a row's index stays valid as long as the entries keep their order.
const QList<CasEcran> &ecrans()
{
    static const QList<CasEcran> liste{
        {"accueil", [] { return new GroupesPage; }, {}},
        {"accueil, tiroir", [] { return new GroupesPage; }, [](TavelinApp &f) { test::cliquer(f, "menu"); }},
        {"accueil, aide", [] { return new GroupesPage; }, [](TavelinApp &f) { test::cliquer(f, "aide"); }, false},
        {"accueil, dialogue du groupe", [] { return new GroupesPage; },
         [](TavelinApp &f) {
             // QVERIFY inside a lambda only returns from the lambda. This is why ecran checks
             // QTest::currentTestFailed after running the action.
             QWidget *carte = f.findChild<QWidget *>(QStringLiteral("carteGroupe"));
             QVERIFY(carte);
             // A mouse context-menu event at (20, 20) inside the card opens the group's dialog.
             // The global position is mapped from the same local point, so the two coordinates
             // agree.
             QContextMenuEvent clic(QContextMenuEvent::Mouse, QPoint(20, 20), carte->mapToGlobal(QPoint(20, 20)));
             QApplication::sendEvent(carte, &clic);
         },
         false},
        {"pointage du groupe", [] { return new TravaileursPage(groupe0()); }, {}},
        {"pointage du groupe, feuille", [] { return new TravaileursPage(groupe0()); }, ouvrirFeuille},
        {"pointage du groupe, travailleur",
         [] { return new TravaileursPage(groupe0()); },
         [](TavelinApp &f) {
             // The state loads its lists and is awaited before the dialog is built, so the dialog
             // opens with them already filled. It is opened over the page currently on top of the
             // stack.
             auto *etat = new DialogueTravailleurState(groupe0(), travailleur0());
             test::await(etat->chargerListes());
             (new DialogueTravailleur(f.stack()->top(), etat))->open(f.stack()->top());
         }},
        {"pointage manuel", [] { return new PointageManuelPage(groupe0()); }, {}},
        {"pointage manuel, feuille", [] { return new PointageManuelPage(groupe0()); }, ouvrirFeuille},
        {"tableau de bord", [] { return new DashboardPage; }, {}},
        {"historique", [] { return new HistoriquePage; }, {}, false},
        {"historique du travailleur", [] { return new HistoriqueTravailleurPage(travailleur0()); }, {}},
        {"bovins", [] { return new BovinsPage; }, {}},
        {"gestion des travailleurs", [] { return new GestionTravaileursPage; }, {}, false},
        {"gestion des travailleurs, fiche", [] { return new GestionTravaileursPage; },
         [](TavelinApp &f) {
             // QVERIFY stops the action if the worker's form state fails to load, and the form is
             // then never opened.
             auto *etat = new FormulaireTravailleurState({groupe0()}, QStringLiteral("travailleur-0"));
             QVERIFY(test::await(etat->charger()));
             (new FormulaireTravailleur(f.stack()->top(), etat))->open(f.stack()->top());
         }},
        {"import Excel", [] { return new ImportExcelPage; }, {}, false},
        {"gestion des groupes", [] { return new GestionGroupesPage; }, {}},
        {"travailleurs non en ordre", [] { return new TravaileursNonEnOrdrePage; }, {}},
        {"utilisateurs", [] { return new AdminUtilisateursPage; }, {}},
        {"planning des absences", [] { return new PlanningAbsencesPage; }, {}},
        {"approbation des congés", [] { return new ApprobationCongesPage; }, {}},
        {"notifications", [] { return new NotificationsPage; }, {}},
        {"VISA", [] { return new VisaNotificationsPage; }, {}},
        {"jours fériés", [] { return new JoursFeriesPage; }, {}},
        {"paramètres", [] { return new ParametresPage; }, {}},
        {"base de données", [] { return new SuperAdminDatabasePage; }, {}, false},
        {"espace personnel",
         [] {
             // This factory replaces the administrator that init made current with a personal
             // account tied to travailleur-0, before the page is built. The next row's init puts
             // the administrator back.
             AuthService::instance().setUtilisateurCourant(
                 UtilisateurApp(QStringLiteral("perso-1"), QStringLiteral("<u>perso</u>"),
                                AuthService::hashMotDePasse("x"),
                                {.estComptePersonnel = true, .travailleurId = QStringLiteral("travailleur-0")}));
             return new MonEspacePersonnelPage;
         },
         {}},
    };
    return liste;
}

} // namespace

// Data-driven screen test: ecran_data makes one row per CasEcran, and every row reads the same
// database, filled once in initTestCase.
class TestTextesBruts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void ecran_data();
    void ecran();

private:
    // Started in initTestCase and stopped in cleanupTestCase, so all rows share the same services
    // and stored data.
    test::ServicesEcrans m_services;
};

void TestTextesBruts::initTestCase()
{
    // If the services fail to start, initTestCase stops here and no row runs.
    QVERIFY(m_services.demarrer());

    auto &db = DatabaseHelper::instance();
    test::await(db.insertGroupe(groupe0()));
    // The second group's name is imageHostile, so group names carry both an image tag and heading
    // tags.
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("groupe-1"), imageHostile, QStringLiteral("FF4CAF50"))));
    // The worker belongs to both groups, so it can be listed under either of them.
    test::await(db.insertTravailleur(travailleur0(), QStringList{QStringLiteral("groupe-0"), QStringLiteral("groupe-1")}));
    // Not in order: an identity card out of date.
    test::await(db.insertTravailleur(Travailleur(
        QStringLiteral("travailleur-1"), imageHostile, groupeHostile, QStringLiteral("groupe-1"), prenomHostile,
        std::nullopt, {.documents = {.dateValiditeCarteIdentite = QStringLiteral("2020-01-01")}, .enOrdre = false})));
    // Both the time and the date come from DevMode, so the clocking, absences and notifications
    // fall on the day the screens treat as today.
    const DateHeure maintenant = DevMode::instance().maintenant();
    const QString aujourdhui = DevMode::instance().aujourdhui().toString(Qt::ISODate);
    test::await(db.insertPointage(
        Pointage(QStringLiteral("pointage-0"), QStringLiteral("travailleur-0"), TypePointage::arrivee, maintenant)));
    // One approved absence today, one request waiting.
    test::await(db.insertAbsence(Absence(QStringLiteral("absence-0"), QStringLiteral("travailleur-1"),
                                         TypeAbsence::autre, aujourdhui, aujourdhui, QStringLiteral("<u>commentaire</u>"),
                                         {.typeLibelle = QStringLiteral("<u>libelle</u>")})));
    test::await(db.insertAbsence(Absence(QStringLiteral("absence-1"), QStringLiteral("travailleur-0"),
                                         TypeAbsence::conge, aujourdhui, aujourdhui, QStringLiteral("<h1>demande</h1>"),
                                         {.typeLibelle = QStringLiteral("<u>conge</u>"),
                                          .statut = QStringLiteral("en_attente"),
                                          .demandePar = QStringLiteral("<u>perso</u>")})));
    // The holiday is keyed by month and day only, in the "MM-DD" form.
    test::await(db.insertJourFerie(QStringLiteral("12-24"), QStringLiteral("<h1>veille</h1>"), true));
    // The 120 counts as the day's number of animals. The incident list is split on ';', and both
    // entries carry markup.
    test::await(db.setBovinsJournalierAvecIncidents(maintenant, 120, QStringLiteral("<u>boiterie</u>;<h1>blessure</h1>")));
    test::await(db.insertNotificationEmail({QStringLiteral("notif-0"), prenomHostile + QLatin1Char(' ') + nomHostile,
                                            aujourdhui, QStringLiteral("<u>rh@example.invalid</u>")}));
    test::await(db.insertNotificationVisa({QStringLiteral("visa-0"), QStringLiteral("travailleur-0"),
                                           prenomHostile + QLatin1Char(' ') + nomHostile, imageHostile,
                                           QStringLiteral("limosa"), aujourdhui, QStringLiteral("1_semaine"), aujourdhui,
                                           QStringLiteral("<u>visa@example.invalid</u>")}));
    // Each list-valued setting gets three entries: its own key wrapped in <u>, "<h1>deux</h1>",
    // and imageHostile. For "societes" that gives "<u>societes</u>;<h1>deux</h1>;" followed by the
    // image tag.
    for (const char *cle : {"societes", "types_absences", "types_incidents_bovins", "email_destinataires",
                            "visa_email_destinataires", "statuts_particuliers"})
        test::await(db.setParametre(QString::fromLatin1(cle),
                                    QStringLiteral("<u>%1</u>;<h1>deux</h1>;%2").arg(QLatin1String(cle), imageHostile)));
    test::await(db.setParametre(QStringLiteral("tutorial_seen_v1"), QStringLiteral("1")));
    test::await(db.insertUtilisateur(administrateur()));
    test::await(db.insertUtilisateur(
        UtilisateurApp(QStringLiteral("perso-1"), QStringLiteral("<u>perso</u>"), AuthService::hashMotDePasse("x"),
                       {.estComptePersonnel = true, .travailleurId = QStringLiteral("travailleur-0")})));
}

void TestTextesBruts::init()
{
    // Each row starts logged in as the administrator. This undoes the login done by the "espace
    // personnel" factory in the row before it.
    AuthService::instance().setUtilisateurCourant(administrateur());
}

void TestTextesBruts::cleanupTestCase()
{
    m_services.arreter();
}

void TestTextesBruts::ecran_data()
{
    QTest::addColumn<int>("index");
    // Only the index is passed as data. ecran fetches the CasEcran itself, because CasEcran holds
    // std::function members.
    for (int i = 0; i < ecrans().size(); ++i)
        QTest::newRow(ecrans()[i].nom) << i;
}

void TestTextesBruts::ecran()
{
    QFETCH(int, index);
    const CasEcran &e = ecrans()[index];
    // The app is built from the row's factory. It is destroyed at the end of the row, along with
    // everything the action opened over it.
    TavelinApp app(e.fabrique);
    // A fixed window size keeps the same layout, and so the same widgets, on every run.
    app.resize(1280, 800);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    // The 2500 ms wait lets the screen's asynchronous loads finish before any widget is inspected.
    // The 500 ms after the action does the same for what it opened.
    QTest::qWait(2500);
    if (e.action) {
        e.action(app);
        // A QVERIFY that failed inside the action only left the lambda, so the row must stop here.
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(500);
    }

    // Counts the texts carrying a tag that reach the user, found in labels, tooltips and painted
    // cards. The final check uses this count.
    int montres = 0;
    for (QLabel *l : app.findChildren<QLabel *>()) {
        if (!porteBalise(l->text()))
            continue;
        ++montres;
        // The failure message gives the label's object name, its parent's class and the raw text,
        // so the offending label can be found.
        QVERIFY2(!rendEnRiche(l), qPrintable(QStringLiteral("%1 (%2): %3")
                                                 .arg(l->objectName(), QString::fromLatin1(l->parent()->metaObject()->className()),
                                                      l->text())));
    }
    // A tooltip has no format: taken for rich text, it must hold the text escaped.
    for (QWidget *w : app.findChildren<QWidget *>()) {
        const QString bulle = w->toolTip();
        QString affiche = bulle;
        // If Qt would treat the tooltip as rich text, no raw tag may appear in it, meaning the
        // markup was escaped. It is then rendered to plain text to count what is shown:
        // "&lt;h2&gt;NOM&lt;/h2&gt;" renders as "<h2>NOM</h2>", which porteBalise counts.
        if (Qt::mightBeRichText(bulle)) {
            QVERIFY2(!porteBalise(bulle), qPrintable(w->objectName() + QStringLiteral(": ") + bulle));
            QTextDocument rendu;
            rendu.setHtml(bulle);
            affiche = rendu.toPlainText();
        }
        if (porteBalise(affiche))
            ++montres;
    }
    // Painted lists draw their cards' texts with drawText, which never reads markup: the stored
    // texts reach them as they are.
    for (VueCartes *vue : app.findChildren<VueCartes *>()) {
        // At most 50 rows of each view are read, and none when the view has no model.
        const int lignes = std::min(vue->model() ? vue->model()->rowCount() : 0, 50);
        for (int ligne = 0; ligne < lignes; ++ligne) {
            // The card's title, its lines and its labels are gathered into one list and checked
            // together.
            const CartePeinte c = vue->carte(ligne);
            QStringList textes{c.titre.texte};
            for (const CartePeinte::Texte &t : c.lignes)
                textes << t.texte;
            for (const CartePeinte::Etiquette &et : c.etiquettes)
                textes << et.texte;
            for (const QString &t : std::as_const(textes))
                if (porteBalise(t))
                    ++montres;
        }
    }
    // The screen does show the stored texts: the walks above were not over an empty screen.
    QVERIFY2(!e.montre || montres > 0, "no stored text shown");
}

QTEST_MAIN(TestTextesBruts)
#include "tst_textes_bruts.moc"
