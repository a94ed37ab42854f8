// Saves a picture of every built screen at 1280x800 on a seeded store, for a look by eye.
// Folder: $TAVELIN_SCREENSHOTS_DIR, else screenshots/ next to the test folder of the build.
#include "database/database_helper.h"
#include "models/absence.h"
#include "screens/staff/admin_utilisateurs_page.h"
#include "screens/staff/formulaire_travailleur.h"
#include "screens/staff/import_excel_page.h"
#include "screens/leave/jours_feries_page.h"
#include "screens/leave/mon_agenda_tab.h"
#include "screens/leave/approbation_conges_page.h"
#include "screens/clocking/bovins_page.h"
#include "screens/clocking/historique_travailleur_page.h"
#include "screens/shell/connectivity_banner.h"
#include "screens/staff/gestion_groupes_page.h"
#include "screens/staff/gestion_travailleurs_page.h"
#include "screens/home/groupes_page.h"
#include "screens/shell/login_page.h"
#include "screens/leave/mon_espace_personnel_page.h"
#include "screens/leave/notifications_page.h"
#include "screens/settings/parametres_page.h"
#include "screens/leave/planning_absences_page.h"
#include "screens/settings/sqlite_tab.h"
#include "screens/settings/superadmin_database_page.h"
#include "screens/shell/tavelin_app.h"
#include "screens/staff/travailleurs_non_en_ordre_page.h"
#include "screens/clocking/travailleurs_page.h"
#include "screens/clocking/dashboard_page.h"
#include "services/dev_mode.h"
#include "widgets/card.h"
#include "screens/shell/update_dialog.h"
#include "screens/leave/visa_notifications_page.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/sync_engine.h"
#include "support/await.h"
#include "support/environnement_test.h"
#include "support/magasin_exemple.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"

#include <QAbstractAnimation>
#include <algorithm>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QToolButton>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "support/fake_sync_serveur.h"

#include <functional>
#include <memory>
#include <optional>

namespace {

// Who is signed in while a screen is photographed: the screen shown as its own users see it.
enum class Compte { admin, superadmin, travailleur };

// Installs the signed-in user on the AuthService singleton. The admin account carries the admin
// and leave-approver flags. The superadmin uses AuthService::idSuperAdmin with an empty QString as
// its third argument. The travailleur account is a personal account tied to travailleur-0, the
// same id the history page and the card scene below use.
void connecter(Compte compte)
{
    switch (compte) {
    case Compte::admin:
        AuthService::instance().setUtilisateurCourant(
            UtilisateurApp(QStringLiteral("admin-1"), QStringLiteral("chef"), AuthService::hashMotDePasse("x"),
                           {.estAdmin = true, .estApprobateurConges = true}));
        break;
    case Compte::superadmin:
        AuthService::instance().setUtilisateurCourant(
            UtilisateurApp(AuthService::idSuperAdmin, QStringLiteral("superadmin"), QString()));
        break;
    case Compte::travailleur:
        AuthService::instance().setUtilisateurCourant(
            UtilisateurApp(QStringLiteral("compte-jean"), QStringLiteral("Dupont.J"), AuthService::hashMotDePasse("x"),
                           {.estComptePersonnel = true, .travailleurId = QStringLiteral("travailleur-0")}));
        break;
    }
}

// One row of the ecran test: nom names both the data row and the PNG file, fabrique builds the
// first page handed to TavelinApp, and compte is the account signed in while it is shown, admin
// unless given.
struct CasEcran
{
    const char *nom;
    std::function<QWidget *()> fabrique;
    Compte compte = Compte::admin;
};

// Built once as a function-local static, so the index stored by ecran_data still points at the
// same entry when ecran reads it; the list order is the row order.
const QList<CasEcran> &ecrans()
{
    static const QList<CasEcran> liste{
        {"admin_utilisateurs", [] { return new AdminUtilisateursPage; }},
        {"approbation_conges", [] { return new ApprobationCongesPage; }},
        {"bovins", [] { return new BovinsPage; }},
        {"gestion_groupes", [] { return new GestionGroupesPage; }},
        {"gestion_travailleurs", [] { return new GestionTravaileursPage; }},
        {"groupes", [] { return new GroupesPage; }},
        {"historique_travailleur",
         [] {
             // This page needs a worker to show, built here with id travailleur-0 in groupe-0 and
             // both optional fields left empty.
             return new HistoriqueTravailleurPage(Travailleur(QStringLiteral("travailleur-0"), QStringLiteral("Dupont"),
                                                              QStringLiteral("Jean"), QStringLiteral("groupe-0"), std::nullopt,
                                                              std::nullopt));
         }},
        {"mon_espace_personnel", [] { return new MonEspacePersonnelPage; }, Compte::travailleur},
        {"notifications", [] { return new NotificationsPage; }},
        {"parametres", [] { return new ParametresPage; }},
        {"planning_absences", [] { return new PlanningAbsencesPage; }},
        {"import_excel", [] { return new ImportExcelPage; }},
        {"jours_feries", [] { return new JoursFeriesPage; }},
        {"travailleurs_non_en_ordre", [] { return new TravaileursNonEnOrdrePage; }},
        {"visa_notifications", [] { return new VisaNotificationsPage; }},
        {"dashboard", [] { return new DashboardPage; }},
    };
    return liste;
}

// The group handed to TravaileursPage; its id groupe-0 matches the group of the worker used for
// the history screen.
GroupeFonction groupeTraite()
{
    return GroupeFonction(QStringLiteral("groupe-0"), QStringLiteral("Traite"), QStringLiteral("FF2196F3"));
}

// Looks up the button by objectName anywhere under the window. A failed QVERIFY2 leaves only this
// function, so the scene lambda calling it keeps running; scene() checks currentTestFailed
// afterwards.
void cliquer(QWidget &fenetre, const char *nom)
{
    auto *bouton = fenetre.findChild<QAbstractButton *>(QLatin1String(nom));
    QVERIFY2(bouton, nom);
    bouton->click();
}

// A screen with something opened over it (drawer, dialog, sheet).
struct Scene
{
    const char *nom;
    std::function<QWidget *()> fabrique;
    // Run once the window is shown and its loads have settled, to open the layer that is then
    // photographed.
    std::function<void(QWidget &)> action;
    Compte compte = Compte::admin;
};

// Returns the first child of type T or null with a warning; callers then skip their action and the
// plain screen is photographed.
template<typename T>
T *trouver(QWidget &f)
{
    T *w = f.findChild<T *>();
    if (!w)
        qWarning("nothing of the type looked for");
    return w;
}

// Same static-list rule as ecrans(): scene_data stores indexes into this list and scene reads them
// back.
const QList<Scene> &scenes()
{
    static const QList<Scene> liste{
        {"accueil_tiroir", [] { return new GroupesPage; }, [](QWidget &f) { cliquer(f, "menu"); }},
        {"accueil_tutoriel", [] { return new GroupesPage; }, [](QWidget &f) { cliquer(f, "tutoriel"); }},
        {"accueil_tutoriel_menu", [] { return new GroupesPage; },
         [](QWidget &f) {
             cliquer(f, "tutoriel");
             // The count of presses on the button named principal sets which state is captured:
             // two here, six in the next scene.
             for (int i = 0; i < 2; ++i)
                 cliquer(f, "principal");
         }},
        {"accueil_tutoriel_derniere", [] { return new GroupesPage; },
         [](QWidget &f) {
             cliquer(f, "tutoriel");
             for (int i = 0; i < 6; ++i)
                 cliquer(f, "principal");
         }},
        {"accueil_aide_contact", [] { return new GroupesPage; }, [](QWidget &f) { cliquer(f, "aide"); }},
        {"accueil_dialogue_groupe", [] { return new GroupesPage; },
         [](QWidget &f) {
             // The group card is found by objectName; the right click is a context-menu event at
             // local (20,20) with the matching global point, delivered at once by sendEvent.
             QWidget *carte = f.findChild<QWidget *>(QStringLiteral("carteGroupe"));
             QVERIFY(carte);
             QContextMenuEvent clic(QContextMenuEvent::Mouse, QPoint(20, 20), carte->mapToGlobal(QPoint(20, 20)));
             QApplication::sendEvent(carte, &clic);
         }},
        {"travailleurs", [] { return new TravaileursPage(groupeTraite()); }, [](QWidget &) {}},
        {"travailleurs_feuille_pointage", [] { return new TravaileursPage(groupeTraite()); },
         [](QWidget &f) {
             // Cards carry the worker id as a dynamic property; the first card for travailleur-0
             // is clicked at (20,20) and the lambda returns, so QFAIL is reached only when no card
             // matched.
             for (Card *carte : f.findChildren<Card *>())
                 if (carte->property("travailleurId").toString() == QStringLiteral("travailleur-0")) {
                     QTest::mouseClick(carte, Qt::LeftButton, {}, QPoint(20, 20));
                     return;
                 }
             QFAIL("no card for travailleur-0");
         }},
        {"travailleurs_dialogue", [] { return new TravaileursPage(groupeTraite()); },
         [](QWidget &f) { cliquer(f, "ajouterTravailleur"); }},
        {"superadmin_database", [] { return new SuperAdminDatabasePage; },
         [](QWidget &f) {
             // Opens the travailleurs table through the SQLite tab's state, so the grab shows
             // table rows rather than an empty tab.
             if (auto *onglet = trouver<SqliteTab>(f))
                 onglet->state()->ouvrirTable(QStringLiteral("travailleurs"));
         },
         Compte::superadmin},
        {"formulaire_compte", [] { return new AdminUtilisateursPage; },
         [](QWidget &f) { cliquer(f, "ajouterUtilisateur"); }},
        {"formulaire_travailleur", [] { return new GestionTravaileursPage; },
         [](QWidget &f) { cliquer(f, "ajouterTravailleur"); }},
        {"formulaire_jour", [] { return new PlanningAbsencesPage; },
         [](QWidget &f) {
             // The page is a child of the TavelinApp; the day form opens for today as DevMode
             // reports it.
             if (auto *page = trouver<PlanningAbsencesPage>(f))
                 page->ouvrirFormulaireJour(DevMode::instance().maintenant().date());
         }},
        {"demande_conge", [] { return new MonEspacePersonnelPage; }, [](QWidget &f) { cliquer(f, "destination_1"); },
         Compte::travailleur},
        {"contestation", [] { return new MonEspacePersonnelPage; },
         [](QWidget &f) {
             // contester takes the day as an ISO string, for example 2024-03-05 for that date.
             if (auto *agenda = trouver<MonAgendaTab>(f))
                 agenda->state()->contester(DevMode::instance().maintenant().date().toString(Qt::ISODate));
         },
         Compte::travailleur},
    };
    return liste;
}

// A blank grab (one colour everywhere) means nothing was drawn.
bool uneSeuleCouleur(const QImage &image)
{
    // Every pixel is compared with the top-left one and the first difference ends the scan; a
    // uniform 1280x800 grab costs 1,024,000 reads.
    const QRgb premier = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != premier)
                return false;
    return true;
}

// The texts a user reads on the layer in front (the open dialog or sheet, else the screen):
// each lies whole inside the window and none covers another. A clipped, squeezed or empty
// screen fails here.
QString textesMalPlaces(QWidget &fenetre)
{
    // The last open and visible OverlayPanel found wins, and its panel becomes the root for the
    // label search, so only the front layer is checked.
    QWidget *devant = &fenetre;
    for (OverlayPanel *o : fenetre.findChildren<OverlayPanel *>())
        if (o->isOpen() && o->isVisible())
            devant = o->panel();
    struct Texte
    {
        QLabel *label;
        QRect rect;
    };
    QList<Texte> textes;
    for (QLabel *l : devant->findChildren<QLabel *>()) {
        // Hidden labels, labels holding only whitespace and snack bars are ignored.
        if (!l->isVisible() || l->text().trimmed().isEmpty() || l->inherits("SnackBar"))
            continue;
        const QRegion vue = l->visibleRegion();
        if (vue.isEmpty())
            continue; // scrolled out of sight or under another widget
        // The text's own box inside the label, as the label aligns it.
        const QRect boite = l->fontMetrics().boundingRect(l->contentsRect(), int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0),
                                                          l->text());
        textes.append({l, QRect(l->mapTo(&fenetre, boite.topLeft()), boite.size())});
    }
    // A front layer with no readable text counts as a failure, which catches screens that drew
    // nothing but a background.
    if (textes.isEmpty())
        return QStringLiteral("no text on the front layer");
    const QRect cadre = fenetre.rect();
    // The whole text box must lie inside (0,0)-(1279,799) once the window is 1280x800.
    for (const Texte &t : textes)
        if (!cadre.contains(t.rect))
            return QStringLiteral("\"%1\" outside the window").arg(t.label->text());
    // Each pair is checked once (j > i). Only an intersection wider and taller than 2 pixels
    // counts: 3x3 fails, 2x40 passes. Labels nested in one another are exempt, and the first
    // problem found is returned.
    for (int i = 0; i < textes.size(); ++i)
        for (int j = i + 1; j < textes.size(); ++j) {
            const QRect commun = textes[i].rect & textes[j].rect;
            if (commun.width() > 2 && commun.height() > 2 && !textes[i].label->isAncestorOf(textes[j].label)
                && !textes[j].label->isAncestorOf(textes[i].label))
                return QStringLiteral("\"%1\" overlaps \"%2\"").arg(textes[i].label->text(), textes[j].label->text());
        }
    return QString();
}

} // namespace

// Qt Test runs the private slots in declaration order between initTestCase and cleanupTestCase;
// each *_data slot supplies the rows of the slot of the same name.
class TestScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void connexion();
    void connexionAvecErreur();
    void miseAJour();
    void bandeauEnLigne();
    void ecran_data();
    void ecran();
    void scene_data();
    void scene();

private:
    // Shows the window, lets pending loads and paints run, saves it and checks the file.
    void enregistrer(QWidget &fenetre, const QString &nom);

    // Optional so the temporary store is created in initTestCase and destroyed in cleanupTestCase,
    // not with the object.
    std::optional<test::MagasinTemporaire> m_magasin;
    QString m_sortie;
    // Registered as the shared connectivity service in initTestCase; being a member, it lives as
    // long as the test object.
    FakeConnectivityService m_reseau; // an ethernet link
    // Shared with every FakeSyncServeur the factory builds, so flipping the flag changes the
    // answers of servers already made.
    std::shared_ptr<bool> m_serveurRepond = std::make_shared<bool>(false);
};

void TestScreenshots::initTestCase()
{
    // The environment variable wins; otherwise a screenshots folder one level above the test
    // binary, made absolute and created if missing.
    m_sortie = qEnvironmentVariable("TAVELIN_SCREENSHOTS_DIR");
    if (m_sortie.isEmpty())
        m_sortie = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    m_sortie = QDir::cleanPath(QDir(m_sortie).absolutePath());
    QVERIFY(QDir().mkpath(m_sortie));
    // Drawn as users see it: the application's style, palette and fonts.
    Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));

    // emplace builds the store in place, and isValid must hold before any service touches it.
    QVERIFY(m_magasin.emplace().isValid());
    // As at a real start: the configuration is read from the (empty) folder.
    Configuration::resetForTesting();
    ConnectivityService::setShared(&m_reseau);
    // Offline until bandeauEnLigne lets the server answer.
    const auto repond = m_serveurRepond;
    // The factory captures a copy of the shared pointer rather than this, so each server built
    // reads the same flag.
    SyncEngine::fabriqueServeur = [repond]() -> std::unique_ptr<SyncEngine::Serveur> {
        return std::make_unique<test::FakeSyncServeur>(repond);
    };
    // Services start before the store is filled and a user is set, as the following steps depend
    // on it.
    test::await(demarrerServices());

    test::remplirMagasinExemple();
    // Admin is the default account every row returns to after it runs.
    connecter(Compte::admin);
}

void TestScreenshots::cleanupTestCase()
{
    // Destroys the temporary store after the last row.
    m_magasin.reset();
}

void TestScreenshots::enregistrer(QWidget &fenetre, const QString &nom)
{
    // Resizing before showing gives the first expose its final size; a window already shown by
    // scene or miseAJour is not shown again.
    fenetre.resize(1280, 800);
    if (!fenetre.isVisible())
        fenetre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
    // Screens load their data in tasks: give them a moment, then let every entry animation
    // (cards fading in, panels sliding) end before the grab.
    QTest::qWait(200);
    const auto animationEnCours = [&fenetre] {
        const auto animations = fenetre.findChildren<QAbstractAnimation *>();
        return std::any_of(animations.cbegin(), animations.cend(), [](const QAbstractAnimation *a) {
            return a->state() == QAbstractAnimation::Running;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(!animationEnCours(), 10000);
    // For example, the dashboard row writes <folder>/dashboard.png.
    const QString chemin = m_sortie + QLatin1Char('/') + nom + QStringLiteral(".png");
    QVERIFY2(fenetre.grab().save(chemin, "PNG"), qPrintable(chemin));

    // The file is read back from disk so the checks cover what was really written. At a device
    // pixel ratio of 2 the expected size is 2560x1600.
    QImage image(chemin);
    QVERIFY2(!image.isNull(), qPrintable(chemin));
    QCOMPARE(image.size(), QSize(1280, 800) * fenetre.devicePixelRatio());
    QVERIFY2(!uneSeuleCouleur(image), qPrintable(nom + QStringLiteral(": blank picture")));
    const QString probleme = textesMalPlaces(fenetre);
    QVERIFY2(probleme.isEmpty(), qPrintable(nom + QStringLiteral(": ") + probleme));
}

void TestScreenshots::connexion()
{
    // TavelinApp takes a factory for its first page; the banner text is checked after the grab
    // while the server is still unanswering.
    TavelinApp app([] { return new LoginPage; });
    enregistrer(app, QStringLiteral("connexion_hors_ligne"));
    QCOMPARE(app.banner()->texte(), QStringLiteral("Hors ligne"));
}

void TestScreenshots::connexionAvecErreur()
{
    TavelinApp app([] { return new LoginPage; });
    // The login page is the top of the app's screen stack.
    auto *page = qobject_cast<LoginPage *>(app.stack()->top());
    QVERIFY(page);
    // Empty fields: the error line comes without any account lookup.
    test::await(page->state()->connecter());
    QVERIFY(page->state()->error().has_value());
    enregistrer(app, QStringLiteral("connexion_erreur"));
}

void TestScreenshots::miseAJour()
{
    TavelinApp app([] { return new LoginPage; });
    app.resize(1280, 800);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    auto *dialogue = new UpdateDialog(QStringLiteral("1.2.0"),
                                      QStringLiteral("- Export Excel plus rapide\n- Corrections du planning"),
                                      QStringLiteral("https://example.invalid/tavelin-1.2.0.exe"));
    // The dialog opens over the top page, and the window is already visible, so enregistrer does
    // not show it again.
    dialogue->open(app.stack()->top());
    QTRY_VERIFY(dialogue->isVisible());
    enregistrer(app, QStringLiteral("mise_a_jour"));
}

void TestScreenshots::bandeauEnLigne()
{
    *m_serveurRepond = true;
    test::await(SyncEngine::instance().syncNow());
    TavelinApp app([] { return new LoginPage; });
    enregistrer(app, QStringLiteral("connexion_en_ligne"));
    QCOMPARE(app.banner()->texte(), QStringLiteral("Connecté"));
    *m_serveurRepond = false;
    test::await(SyncEngine::instance().syncNow());
}

void TestScreenshots::ecran_data()
{
    // Rows carry only an index; the row name comes from nom.
    QTest::addColumn<int>("index");
    for (int i = 0; i < ecrans().size(); ++i)
        QTest::newRow(ecrans()[i].nom) << i;
}

void TestScreenshots::ecran()
{
    QFETCH(int, index);
    const CasEcran &e = ecrans()[index];
    // The account is signed in before the app is built, and admin is restored afterwards. A failed
    // check inside enregistrer leaves only that function, so the restore still runs.
    connecter(e.compte);
    TavelinApp app(e.fabrique);
    enregistrer(app, QString::fromLatin1(e.nom));
    connecter(Compte::admin);
}

void TestScreenshots::scene_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < scenes().size(); ++i)
        QTest::newRow(scenes()[i].nom) << i;
}

void TestScreenshots::scene()
{
    QFETCH(int, index);
    const Scene &sc = scenes()[index];
    connecter(sc.compte);
    // Its destructor signs admin back in on every exit from scene, including the early return
    // after a failed action.
    struct Retour
    {
        ~Retour() { connecter(Compte::admin); }
    } retour;
    TavelinApp app(sc.fabrique);
    app.resize(1280, 800);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    // Loads and the cards' entry animation settle first.
    QTest::qWait(2500);
    sc.action(app);
    // Failures inside the action only leave the lambda, so this check stops the row before a
    // misleading grab.
    if (QTest::currentTestFailed())
        return;
    // Gives the opened layer time to appear and start its animation, which enregistrer then waits
    // out.
    QTest::qWait(400);
    enregistrer(app, QString::fromLatin1(sc.nom));
}

// initTestCase casts the application instance to QApplication, which requires QTEST_MAIN to build
// a widget application.
QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
