/*
 * Tests the application shell: the first start in an empty folder, the shell window with its
 * screen stack and connectivity banner, the error view that takes the place of a screen whose
 * builder throws, the initial window geometry, the logo with its fallback, and start-up steps that
 * fail. initTestCase moves the run into a temporary store, installs a connectivity service that
 * reports no link and clears the sync engine's server factory. Configuration, DatabaseHelper,
 * AuthService and the ErrorView mode are process-wide, so a test that signs a user in or changes
 * the current folder puts it back before it returns. QTest runs the slots in declaration order, so
 * firstStartOnEmptyFolder runs first and still finds no database.
 */
#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "image/logo.h"
#include "screens/shell/connectivity_banner.h"
#include "screens/shell/login_page.h"
#include "screens/shell/tavelin_app.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/sync_engine.h"
#include "support/await.h"
#include "support/environnement_test.h"
#include "support/fichier_non_modifiable.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <QScreen>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// The bytes of a file, or nothing when it cannot be read.
QByteArray empreinteFichier(const QString &chemin)
{
    QFile f(chemin);
    // A missing or unreadable file gives an empty array, and the caller's !isEmpty check then
    // fails instead of comparing against nothing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// No link at all: the engine stays offline without calling anything.
class SansReseau : public ConnectivityService
{
    Q_OBJECT
public:
    // The list holds a single LinkKind::none, so the banner reports offline and no network call is
    // made.
    QCoro::Task<QList<LinkKind>> checkConnectivity() override
    {
        QList<LinkKind> aucun{LinkKind::none};
        co_return aucun;
    }
};

// The QWidget* return type lets this pass as a screen builder. It never returns, and the tests
// compare the shown reason with its exact message.
QWidget *echoue()
{
    throw std::runtime_error("colonne inconnue: nom_famille");
}

} // namespace

class TestTavelinApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void firstStartOnEmptyFolder();
    void dialogLeavesStripVisible();
    void errorViewFollowsSuperadmin();
    void screenThatThrowsFromClick();
    void errorViewReasonGoesToTheLog_data();
    void errorViewReasonGoesToTheLog();
    void geometrieInitiale_data();
    void geometrieInitiale();
    void fenetreDansLEcran();
    void logo_data();
    void logo();
    void failedStepStopsStartUp_data();
    void failedStepStopsStartUp();

private:
    // It is optional so the folder is created in initTestCase and removed in cleanupTestCase.
    // Tests that move to another folder come back to its path.
    std::optional<test::MagasinTemporaire> m_magasin;
    // It is a member, so the pointer handed to ConnectivityService::setShared stays valid for the
    // whole run.
    SansReseau m_reseau;
};

void TestTavelinApp::initTestCase()
{
    QVERIFY(m_magasin.emplace().isValid());
    // As at a real start: the configuration is read from the (empty) folder.
    Configuration::resetForTesting();
    ConnectivityService::setShared(&m_reseau);
    // The sync engine gets no server factory for the run. Together with SansReseau, start-up stays
    // offline.
    SyncEngine::fabriqueServeur = nullptr;
}

void TestTavelinApp::cleanupTestCase()
{
    m_magasin.reset();
}

void TestTavelinApp::firstStartOnEmptyFolder()
{
    // This only holds because this slot runs first in the fresh temporary folder.
    QVERIFY(!QFile::exists(QStringLiteral("databases/tavelin.db")));
    // await blocks until the start-up coroutine finishes. The start creates the database file and
    // the two built-in accounts.
    test::await(demarrerServices());
    QVERIFY(QFile::exists(QStringLiteral("databases/tavelin.db")));

    auto &db = DatabaseHelper::instance();
    const auto admin = test::await(db.getUtilisateurParLogin(Configuration::instance().adminLogin()));
    const auto superadmin = test::await(db.getUtilisateurParLogin(Configuration::instance().superadminLogin()));
    QVERIFY(admin.has_value());
    QVERIFY(superadmin.has_value());
    // The built-in accounts are found by the configured logins, and their ids must be the fixed
    // ones that AuthService declares.
    QCOMPARE(admin->id(), AuthService::idAdminParDefaut);
    QCOMPARE(superadmin->id(), AuthService::idSuperAdmin);
    QVERIFY(SyncEngine::instance().isInitialized());

    // TavelinApp takes a builder for its first screen, and that screen becomes the only entry of
    // the stack.
    TavelinApp app([] { return new LoginPage; });
    app.resize(800, 600);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QCOMPARE(app.windowTitle(), QStringLiteral("Tavelin Brelvane"));
    auto *premier = qobject_cast<LoginPage *>(app.stack()->top());
    QVERIFY(premier);
    QCOMPARE(app.stack()->count(), 1);
    QVERIFY(premier->isVisible());
    // Nothing waits for the network: offline until the server has answered.
    QVERIFY(app.banner()->isVisible());
    QCOMPARE(app.banner()->texte(), QStringLiteral("Hors ligne"));
}

void TestTavelinApp::dialogLeavesStripVisible()
{
    TavelinApp app([] { return new QLabel(QStringLiteral("Écran")); });
    app.resize(800, 600);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));

    // The dialog is opened over the stack's top screen, so its barrier is sized to the stack and
    // not to the window.
    auto *dialogue = new ModalDialog(QStringLiteral("Dialogue"));
    dialogue->addButton(QStringLiteral("Fermer"), true);
    dialogue->open(app.stack()->top());
    QTRY_VERIFY(dialogue->isVisible());

    ConnectivityBanner *bandeau = app.banner();
    QVERIFY(bandeau->isVisible());
    QVERIFY(bandeau->height() > 0);
    // The banner occupies the window's bottom row.
    QCOMPARE(bandeau->geometry().bottom(), app.rect().bottom());
    // The barrier covers the stack only, never the strip's row.
    const QRect barriere(dialogue->mapTo(&app, QPoint(0, 0)), dialogue->size());
    QVERIFY(!barriere.intersects(bandeau->geometry()));
    // A click at the banner's centre must reach the banner or one of its children, so no overlay
    // can catch it.
    QWidget *sousLeCentre = app.childAt(bandeau->geometry().center());
    QVERIFY(sousLeCentre == bandeau || bandeau->isAncestorOf(sousLeCentre));
    // done() closes the dialog before app and its stack are destroyed at the end of the scope.
    dialogue->done();
}

void TestTavelinApp::errorViewFollowsSuperadmin()
{
    TavelinApp app([] { return new QLabel(QStringLiteral("Écran")); });
    // Building the shell with no user leaves the mode at parDefaut. Signing out below gives vide
    // instead, so these are two different states.
    QCOMPARE(ErrorView::mode(), ErrorView::Mode::parDefaut);

    // Before any change: no details.
    std::unique_ptr<QWidget> avant(ErrorView::wrap(echoue));
    auto *vueAvant = qobject_cast<ErrorView *>(avant.get());
    QVERIFY(vueAvant);
    // In the default mode the details area exists but is hidden.
    QVERIFY(!vueAvant->findChild<QScrollArea *>()->isVisibleTo(vueAvant));

    // The built-in superadmin is known by its id: no earlier test needs to have created it.
    AuthService::instance().setUtilisateurCourant(
        UtilisateurApp(AuthService::idSuperAdmin, QStringLiteral("superadmin"), QString()));
    // Making the superadmin current turns debug mode on. ErrorView reads that flag and switches to
    // details.
    QVERIFY(AuthService::instance().modeDebugActif());
    QCOMPARE(ErrorView::mode(), ErrorView::Mode::details);

    std::unique_ptr<QWidget> apres(ErrorView::wrap(echoue));
    auto *vue = qobject_cast<ErrorView *>(apres.get());
    QVERIFY(vue);
    vue->resize(300, 200);
    vue->show();
    QVERIFY(vue->findChild<QScrollArea *>()->isVisible());
    QCOMPARE(vue->texte()->text(), QStringLiteral("colonne inconnue: nom_famille"));
    QCOMPARE(vue->texte()->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFF44336));
    QCOMPARE(vue->texte()->font().pixelSize(), 12);
    // Monospaced as the user sees it: narrow and wide letters take the same room (whatever
    // the family this machine resolves it to).
    const QFontMetrics chasse(vue->texte()->font());
    // In a monospaced font six narrow letters and six wide letters have the same advance.
    QCOMPARE(chasse.horizontalAdvance(QStringLiteral("iiiiii")), chasse.horizontalAdvance(QStringLiteral("MMMMMM")));
    // A view already shown follows the change too.
    QVERIFY(vueAvant->findChild<QScrollArea *>()->isVisibleTo(vueAvant));

    // A part that builds is left alone.
    std::unique_ptr<QWidget> sain(ErrorView::wrap([] { return new QLabel(QStringLiteral("ok")); }));
    // When the builder succeeds, wrap returns the builder's own widget and does not wrap it.
    QVERIFY(!qobject_cast<ErrorView *>(sain.get()));

    AuthService::instance().deconnecter();
    // With no user the mode is vide, and error views collapse to a zero size with a zero maximum.
    QCOMPARE(ErrorView::mode(), ErrorView::Mode::vide);
    std::unique_ptr<QWidget> deconnecte(ErrorView::wrap(echoue));
    deconnecte->show();
    QCOMPARE(deconnecte->size(), QSize(0, 0));
    QCOMPARE(deconnecte->maximumSize(), QSize(0, 0));
    // The view built in details mode collapses too, so existing views follow every mode change.
    QCOMPARE(vue->size(), QSize(0, 0));
}

// A screen opened after start-up whose constructor throws, from a click: the error view takes
// its place (details for the superadmin) and the process goes on.
void TestTavelinApp::screenThatThrowsFromClick()
{
    // The stack takes the button when the builder returns it. The test keeps the raw pointer only
    // to click it and compare with the top.
    auto *bouton = new QPushButton(QStringLiteral("Ouvrir"));
    TavelinApp app([bouton] { return bouton; });
    app.resize(800, 600);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QObject::connect(bouton, &QPushButton::clicked, &app, [&app] {
        // push runs the throwing builder. The exception must not leave the click handler; an
        // ErrorView is stacked in its place.
        app.stack()->push([]() -> QWidget * { throw std::runtime_error("no such table: travailleurs"); });
    });
    // The built-in superadmin is known by its id: no earlier test needs to have created it.
    AuthService::instance().setUtilisateurCourant(
        UtilisateurApp(AuthService::idSuperAdmin, QStringLiteral("superadmin"), QString()));

    QTest::mouseClick(bouton, Qt::LeftButton);
    // Two entries: the button's screen and the error view pushed over it.
    QCOMPARE(app.stack()->count(), 2);
    auto *vue = qobject_cast<ErrorView *>(app.stack()->top());
    QVERIFY(vue);
    QTRY_VERIFY(vue->isVisible());
    QCOMPARE(vue->texte()->text(), QStringLiteral("no such table: travailleurs"));
    QVERIFY(vue->findChild<QScrollArea *>()->isVisible());
    // The stack still works: back to the first screen.
    QVERIFY(app.stack()->pop());
    QCOMPARE(app.stack()->top(), bouton);
    // Signing out restores the vide mode and an empty session for the tests that follow.
    AuthService::instance().deconnecter();
}

// Whatever a screen's builder throws, its reason is shown and also written to the log.
void TestTavelinApp::errorViewReasonGoesToTheLog_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("raison");
    // A std::runtime_error: its what() text is the reason that is shown.
    QTest::newRow("exception standard") << true << QStringLiteral("colonne inconnue: nom_famille");
    // Any other thrown type gives the fixed text "Erreur inconnue".
    QTest::newRow("autre chose") << false << QStringLiteral("Erreur inconnue");
}

void TestTavelinApp::errorViewReasonGoesToTheLog()
{
    QFETCH(bool, standard);
    QFETCH(QString, raison);
    // The expected warning is the fixed prefix followed by the reason. QTest hides a matching
    // warning and fails the row if none arrives.
    const QByteArray attendu = (QStringLiteral("Écran impossible à construire : ") + raison).toUtf8();
    QTest::ignoreMessage(QtWarningMsg, attendu.constData());
    std::unique_ptr<QWidget> vue(ErrorView::wrap([standard]() -> QWidget * {
        if (standard)
            return echoue();
        // An int, so wrap's handling of exceptions that are not std::exception is exercised.
        throw 7;
    }));
    auto *erreur = qobject_cast<ErrorView *>(vue.get());
    QVERIFY(erreur);
    QCOMPARE(erreur->texte()->text(), raison);
}

// The whole window, its frame too, lies inside the screen's available area (the task bar
// left out), at 1100×760 when there is room.
void TestTavelinApp::geometrieInitiale_data()
{
    QTest::addColumn<QRect>("disponible");
    QTest::addColumn<QMargins>("cadre");
    QTest::addColumn<QSize>("taille");
    // Neither size fits, so both shrink to the area minus the frame: 1024−4−4 = 1016 wide and
    // 728−30−4 = 694 high.
    QTest::newRow("1024x768, barre des tâches") << QRect(0, 0, 1024, 728) << QMargins(4, 30, 4, 4) << QSize(1016, 694);
    // The width fits, since 1100+8+8 = 1116 ≤ 1280. The height becomes 760−32−8 = 720.
    QTest::newRow("1280x800") << QRect(0, 0, 1280, 760) << QMargins(8, 32, 8, 8) << QSize(1100, 720);
    // 1116×800 fits in 1920×1040, so the full 1100×760 is kept on this second screen at x 1920.
    QTest::newRow("1920x1080, second écran") << QRect(1920, 0, 1920, 1040) << QMargins(8, 32, 8, 8)
                                            << QSize(1100, 760);
    // With no frame the width is capped at 1024 and the full 760 height fits in 768.
    QTest::newRow("sans cadre") << QRect(0, 0, 1024, 768) << QMargins() << QSize(1024, 760);
}

void TestTavelinApp::geometrieInitiale()
{
    QFETCH(QRect, disponible);
    QFETCH(QMargins, cadre);
    QFETCH(QSize, taille);
    const QRect g = TavelinApp::geometrieInitiale(disponible, cadre);
    QCOMPARE(g.size(), taille);
    // The window plus its frame must lie inside the available area. The message prints the
    // geometry when it does not.
    QVERIFY2(disponible.contains(g.marginsAdded(cadre)), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(g.x()).arg(g.y())
                                                                       .arg(g.width()).arg(g.height())));
    // The window must be centred horizontally within the width of the frame's left and right
    // margins.
    QVERIFY(qAbs(g.center().x() - disponible.center().x()) <= cadre.left() + cadre.right());
}

// A real window on a screen smaller than 1100×760 (the offscreen one): inside it, the
// connectivity strip in sight.
void TestTavelinApp::fenetreDansLEcran()
{
    TavelinApp app([] { return new QLabel(QStringLiteral("Écran")); });
    // placerDansEcran sizes and places the window from its screen before it is shown.
    app.placerDansEcran();
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    const QRect disponible = app.screen()->availableGeometry();
    // This only proves the clamping if the test screen is smaller than 1100×760 in one direction.
    QVERIFY(disponible.width() < 1100 || disponible.height() < 760);
    QVERIFY(disponible.contains(app.frameGeometry()));
    // The banner's rectangle is taken in global coordinates, to compare with the screen's
    // available area.
    const QRect bandeau(app.banner()->mapToGlobal(QPoint(0, 0)), app.banner()->size());
    QVERIFY(disponible.contains(bandeau));
}

void TestTavelinApp::logo_data()
{
    QTest::addColumn<QString>("chemin");
    QTest::addColumn<bool>("avecRepli");
    QTest::addColumn<bool>("image");
    QTest::newRow("logo") << cheminLogo() << false << true;
    // When the logo loads, the fallback goes unused and must be deleted.
    QTest::newRow("logo, unused fallback") << cheminLogo() << true << true;
    QTest::newRow("missing, fallback") << QStringLiteral(":/image/absent.png") << true << false;
    // With neither an image nor a fallback, an empty label is returned.
    QTest::newRow("missing, no fallback") << QStringLiteral(":/image/absent.png") << false << false;
}

void TestTavelinApp::logo()
{
    QFETCH(QString, chemin);
    QFETCH(bool, avecRepli);
    QFETCH(bool, image);

    // A QPointer turns null when logoImageDepuis deletes an unused fallback, which the image rows
    // check.
    QPointer<QLabel> repli = avecRepli ? new QLabel(QStringLiteral("TB")) : nullptr;
    // 34 is the requested height. A loaded image keeps its aspect, so it comes out wider than it
    // is high.
    std::unique_ptr<QWidget> vue(logoImageDepuis(chemin, 34, repli));
    if (image) {
        auto *label = qobject_cast<QLabel *>(vue.get());
        QVERIFY(label);
        QVERIFY(!label->pixmap().isNull());
        QCOMPARE(label->height(), 34);
        QVERIFY(label->width() > 34); // wider than high, as drawn
        QVERIFY(!repli);              // an unused fallback is deleted
    } else if (avecRepli) {
        // When the image is missing, the fallback widget itself is returned.
        QCOMPARE(vue.get(), repli.data());
    } else {
        auto *label = qobject_cast<QLabel *>(vue.get());
        QVERIFY(label);
        QVERIFY(label->pixmap().isNull());
    }
}

void TestTavelinApp::failedStepStopsStartUp_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QString>("debut");
    QTest::addColumn<QString>("detail");
    // A file where the store's folder should be: the store cannot be opened.
    QTest::newRow("dossier de la base bloqué")
        << "dossier" << "Impossible d’ouvrir la base de données locale : " << "";
    // A folder named tavelin.ini, so reading the configuration fails.
    QTest::newRow("tavelin.ini illisible")
        << "configuration" << "Impossible de lire le fichier de configuration " << "c’est un dossier";
    // A version-17 store with a user view named like the table that the last step creates.
    QTest::newRow("vue au nom d'une table")
        << "vue" << "Impossible d’ouvrir la base de données locale : "
        << "la base contient une vue nommée « notifications_visa », le nom d’une table de l’application";
    // SQLite would open it read-only, and every later write would fail.
    QTest::newRow("tavelin.db non modifiable")
        << "lecture seule" << "Impossible d’ouvrir la base de données locale : " << "(lecture seule ?)";
    // A version-25 store with its groups: a newer build's, refused before anything is read.
    QTest::newRow("base d'une version plus récente")
        << "recente" << "Impossible d’ouvrir la base de données locale : "
        << "la base a été créée par une version plus récente de Tavelin";
    QTest::newRow("tavelin.ini, clé mal orthographiée")
        << "cle" << "Fichier de configuration "
        << "ligne 2 : la clé « admin_mot_de_pase » n’existe pas dans la section [comptes]";
}

void TestTavelinApp::failedStepStopsStartUp()
{
    QFETCH(QString, cas);
    QFETCH(QString, debut);
    QFETCH(QString, detail);
    // Each row gets a fresh empty folder as the current directory.
    QTemporaryDir autre;
    QVERIFY(autre.isValid());
    QVERIFY(QDir::setCurrent(autre.path()));
    // Both singletons are reset so they reopen from the new current folder and not from the shared
    // store.
    DatabaseHelper::resetForTesting();
    Configuration::resetForTesting();
    // Used only in the read-only row. It keeps the database file unwritable until it is reset at
    // the end.
    std::optional<test::FichierNonModifiable> verrou;
    QByteArray avant;
    if (cas == QLatin1String("dossier")) {
        // A plain file named databases stops the store's folder from being created.
        QFile bloque(QStringLiteral("databases"));
        QVERIFY(bloque.open(QIODevice::WriteOnly));
    } else if (cas == QLatin1String("configuration")) {
        QVERIFY(QDir().mkpath(QStringLiteral("tavelin.ini")));
    } else if (cas == QLatin1String("cle")) {
        QFile ini(QStringLiteral("tavelin.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[comptes]\nadmin_mot_de_pase = Chef-2026\n");
    } else if (cas == QLatin1String("recente")) {
        // A store in the current version is created first. The ten groups give it content, so the
        // later byte comparison covers real data.
        test::await(DatabaseHelper::instance().database());
        for (int i = 0; i < 10; ++i)
            test::await(DatabaseHelper::instance().insertGroupe(
                GroupeFonction(QStringLiteral("g%1").arg(i), QStringLiteral("Groupe %1").arg(i), QStringLiteral("FF2196F3"))));
        // The helper's connection is closed before a raw SQLite connection edits the same file.
        DatabaseHelper::resetForTesting();
        {
            QSqlDatabase brut = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("version25"));
            brut.setDatabaseName(DatabaseHelper::defaultFilePath());
            QVERIFY(brut.open());
            QSqlQuery q(brut);
            // The file's user_version is raised to 25, past the version this build writes.
            QVERIFY2(q.exec(QStringLiteral("PRAGMA user_version = 25")), qPrintable(q.lastError().text()));
            brut.close();
        }
        // removeDatabase comes after the braces, once brut and q are gone, so no query still holds
        // the connection.
        QSqlDatabase::removeDatabase(QStringLiteral("version25"));
        // The bytes are recorded to prove that refusing the store leaves the file untouched.
        avant = empreinteFichier(DatabaseHelper::defaultFilePath());
        QVERIFY(!avant.isEmpty());
    } else if (cas == QLatin1String("vue")) {
        test::await(DatabaseHelper::instance().database());
        DatabaseHelper::resetForTesting();
        {
            QSqlDatabase brut = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("version17"));
            brut.setDatabaseName(DatabaseHelper::defaultFilePath());
            QVERIFY(brut.open());
            QSqlQuery q(brut);
            // The table is replaced by a view of the same name and the version set to 17, so the
            // migration that creates the table meets the view.
            for (const char *sql : {"DROP TABLE notifications_visa", "CREATE VIEW notifications_visa AS SELECT 1 AS x",
                                    "PRAGMA user_version = 17"})
                QVERIFY2(q.exec(QString::fromLatin1(sql)), qPrintable(q.lastError().text()));
            brut.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("version17"));
    } else {
        test::await(DatabaseHelper::instance().database());
        DatabaseHelper::resetForTesting();
        // When the file system cannot make the file unwritable, the folder is restored before
        // QSKIP, because QSKIP returns from the test at once.
        if (!verrou.emplace(DatabaseHelper::defaultFilePath()).isValid()) {
            verrou.reset();
            QVERIFY(QDir::setCurrent(m_magasin->path()));
            QSKIP("this file system cannot make a file unwritable for this process");
        }
    }

    QString raison;
    try {
        // demarrerServices must throw std::runtime_error. If it does not, raison stays empty and
        // the prefix check below fails.
        test::await(demarrerServices());
    } catch (const std::runtime_error &e) {
        raison = QString::fromUtf8(e.what());
    }
    QVERIFY2(raison.startsWith(debut), qPrintable(raison));
    QVERIFY2(raison.contains(detail), qPrintable(raison));
    // The raw SQLite message must not reach the reason shown to the user.
    QVERIFY2(!raison.contains(QLatin1String("views may not")), qPrintable(raison));
    // The accounts step did not run: no password written anywhere.
    QVERIFY(!QFile::exists(AuthService::comptesInitiauxChemin()));
    if (cas == QLatin1String("configuration") || cas == QLatin1String("cle"))
        QVERIFY(!QFile::exists(QStringLiteral("databases")));
    if (cas == QLatin1String("recente")) {
        DatabaseHelper::resetForTesting();
        // The helper is reset first so it has closed the file, then the bytes must equal those
        // saved before start-up.
        QCOMPARE(empreinteFichier(DatabaseHelper::defaultFilePath()), avant);
    }

    // The helper and the lock are released before the folder changes, so nothing still holds the
    // temporary directory when autre removes it.
    DatabaseHelper::resetForTesting();
    verrou.reset();
    QVERIFY(QDir::setCurrent(m_magasin->path()));
    Configuration::resetForTesting();
}

QTEST_MAIN(TestTavelinApp)
#include "tst_tavelin_app.moc"
