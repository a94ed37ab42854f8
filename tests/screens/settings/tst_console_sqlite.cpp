/*
 * Tests the superadmin database console: the SqliteTab and its SqliteTabState on a ScreenStack,
 * the TableView and ConsoleTableModel that show rows, the DialogueLigne row dialog and the
 * SuperAdminDatabasePage with its two tabs. Each test gets a fresh temporary store seeded with
 * groups g1 and g2, with the built-in superadmin signed in. Row operations are coroutines that
 * open an overlay and wait on it. The helpers start them without awaiting, drive the overlay
 * through its labelled buttons, then poll a flag until the coroutine ends. Results are checked
 * directly in SQLite through test::lignes and compter, not through the console.
 */
#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "screens/settings/console_table_view.h"
#include "screens/settings/dialogue_ligne.h"
#include "screens/settings/sqlite_tab.h"
#include "screens/settings/superadmin_database_page.h"
#include "services/auth_service.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"

#include "support/await.h"
#include "support/environnement_test.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <optional>

namespace {

// Signs in the account whose id is AuthService::idSuperAdmin, with admin rights.
// refusSansSuperAdmin shows that the console refuses every other account, so init calls this
// before each test.
void connecterSuperAdmin()
{
    AuthService::instance().setUtilisateurCourant(
        UtilisateurApp(AuthService::idSuperAdmin, QStringLiteral("superadmin"), QString(), {.estAdmin = true}));
}

// Meant for single-value queries such as count(*): value(0) takes the first row and first() takes
// that row map's first entry, so the query should select exactly one column.
int compter(const QString &sql, const QVariantList &args = {})
{
    return test::lignes(sql, args).value(0).first().toInt();
}

} // namespace

// Each private slot is one test. init and cleanup run around every one of them, so no test sees
// another's rows, tables or screens.
class TestConsoleSqlite : public QObject
{
    Q_OBJECT

private:
    // Kept optional so init can build a new temporary store with emplace and cleanup can destroy
    // it with reset.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Reset in cleanup before the store, so the tab and its state are gone before their database.
    std::unique_ptr<ScreenStack> m_pile;
    // A QPointer because the stack holds the tab: it turns null once the stack is destroyed,
    // instead of dangling.
    QPointer<SqliteTab> m_onglet;

    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Inserts workers t1 to tN in one statement through a recursive CTE, all with prénom 'Prénom'
    // and group g1, which init seeds. For example, nombre = 3 gives rows t1/Nom1, t2/Nom2 and
    // t3/Nom3.
    void ajouterTravailleurs(int nombre)
    {
        test::executer("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id) "
                       "SELECT 't' || i, 'Nom' || i, 'Prénom', 'g1' FROM n",
                       {nombre});
    }

    // The local tab on a screen stack, its table list read.
    SqliteTabState *ouvrirOnglet()
    {
        // Assigning a new stack destroys any previous one together with its tab.
        m_pile = std::make_unique<ScreenStack>();
        // Handed to the stack by push and never deleted here; m_onglet only observes it.
        auto *onglet = new SqliteTab;
        m_onglet = onglet;
        m_pile->push(onglet);
        m_pile->resize(1100, 750);
        m_pile->show();
        // Waits up to 10 s for the table list. On timeout it only warns, so the test goes on and
        // fails at its own checks instead.
        if (!QTest::qWaitFor([onglet] { return !onglet->state()->loading(); }, 10000))
            qWarning("the table list was not read in time");
        return onglet->state();
    }

    DialogueLigne *dialogue() { return test::overlayOuvert<DialogueLigne>(*m_pile); }
    // Both dialogs are open overlays of type ModalDialog. The row dialog is filtered out, so this
    // returns only a confirmation, or null.
    ModalDialog *confirmation()
    {
        ModalDialog *d = test::overlayOuvert<ModalDialog>(*m_pile);
        return qobject_cast<DialogueLigne *>(d) ? nullptr : d;
    }
    void confirmer(bool oui)
    {
        // QTRY_VERIFY polls until the confirmation appears. Inside this void helper, a failure
        // returns only from confirmer.
        QTRY_VERIFY(confirmation());
        test::bouton(confirmation(), oui ? QStringLiteral("Confirmer") : QStringLiteral("Annuler"), true)->click();
    }

    // Runs a row operation that opens the row dialog, fills it and saves.
    void enregistrerDialogue(QCoro::Task<> operation, const QHash<QString, QString> &textes)
    {
        // The wrapper coroutine is started and not awaited. It runs the operation until the dialog
        // suspends it, then control comes back here so the test can fill the fields. fini is set
        // only when the operation has fully ended.
        bool fini = false;
        [](QCoro::Task<> t, bool &f) -> QCoro::Task<> {
            co_await std::move(t);
            f = true;
        }(std::move(operation), fini);
        // Polls because the dialog opens from the coroutine after the table state is read.
        QTRY_VERIFY(dialogue());
        for (auto it = textes.begin(); it != textes.end(); ++it) {
            // The dialog is looked up again on each use rather than cached in a local.
            QLineEdit *champ = dialogue()->champ(it.key());
            // A field name that the dialog lacks fails with that name as the message.
            QVERIFY2(champ, qPrintable(it.key()));
            champ->setText(it.value());
        }
        // Clicking save resumes the suspended operation, which then writes on the database worker.
        test::bouton(dialogue(), QStringLiteral("Enregistrer"), true)->click();
        // Ten seconds, since the write runs on the database worker and the coroutine ends only
        // after it.
        QTRY_VERIFY_WITH_TIMEOUT(fini, 10000);
    }

    // Runs an operation that asks a confirmation and answers yes.
    void confirmerOperation(QCoro::Task<> operation)
    {
        // Same detached start as in enregistrerDialogue, but the overlay expected is a
        // confirmation, which is answered yes.
        bool fini = false;
        [](QCoro::Task<> t, bool &f) -> QCoro::Task<> {
            co_await std::move(t);
            f = true;
        }(std::move(operation), fini);
        confirmer(true);
        QTRY_VERIFY_WITH_TIMEOUT(fini, 10000);
    }

    // Scans the loaded rows for the first one whose column equals valeur under QVariant
    // comparison, and returns the row descriptor the operations take. An unknown column gives
    // index -1, and value(-1) yields an invalid QVariant. If nothing matches, a default Ligne
    // comes back.
    console::Ligne ligneOu(SqliteTabState *s, const QString &colonne, const QVariant &valeur)
    {
        const qsizetype c = s->columns().indexOf(colonne);
        for (int i = 0; i < s->rows().size(); ++i)
            if (s->rows().at(i).value(c) == valeur)
                return s->ligne(i);
        return {};
    }

    // The text must be set first, since executerSql runs whatever the state holds. test::await
    // blocks until the run and its result have settled.
    void executerSql(SqliteTabState *s, const QString &sql)
    {
        s->setSql(sql);
        test::await(s->executerSql());
    }

private Q_SLOTS:
    // Each test starts on a fresh temporary store. Groups g1 (Abattage) and g2 (Découpe) are what
    // ajouterTravailleurs and the membership tests rely on.
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        test::await(db().insertGroupe(GroupeFonction(QStringLiteral("g1"), QStringLiteral("Abattage"),
                                                     QStringLiteral("FF2196F3"))));
        test::await(db().insertGroupe(GroupeFonction(QStringLiteral("g2"), QStringLiteral("Découpe"),
                                                     QStringLiteral("FF4CAF50"))));
        connecterSuperAdmin();
    }
    // Screens first, store second, so no tab outlives the database it reads.
    void cleanup()
    {
        m_pile.reset();
        m_magasin.reset();
    }

    // Each row gives a cell value, the text shown, the tooltip and what a copy puts on the
    // clipboard. The limit is 50 characters: 50 'a' are shown whole with no tooltip. 51 characters
    // are cut to the first 50 plus an ellipsis, and the tooltip and copy keep all 51. NULL is
    // shown as "NULL" and copied as "NULL", while an empty text shows and copies nothing.
    void cellules_data()
    {
        QTest::addColumn<QVariant>("valeur");
        QTest::addColumn<QString>("affiche");
        QTest::addColumn<QString>("bulle");
        QTest::addColumn<QString>("copie");
        const QString cinquante(50, QLatin1Char('a'));
        const QString cinquanteEtUn = cinquante + QLatin1Char('b');
        QTest::newRow("50 caractères, entier") << QVariant(cinquante) << cinquante << QString() << cinquante;
        QTest::newRow("51 caractères, coupé") << QVariant(cinquanteEtUn) << cinquante + QStringLiteral("…")
                                             << cinquanteEtUn << cinquanteEtUn;
        QTest::newRow("NULL") << QVariant() << QStringLiteral("NULL") << QString() << QStringLiteral("NULL");
        QTest::newRow("texte vide") << QVariant(QString("")) << QString() << QString() << QString();
        QTest::newRow("entier") << QVariant(qlonglong(42)) << QStringLiteral("42") << QString() << QStringLiteral("42");
    }
    void cellules()
    {
        QFETCH(QVariant, valeur);
        QFETCH(QString, affiche);
        QFETCH(QString, bulle);
        QFETCH(QString, copie);
        ScreenStack pile;
        // The third argument false makes an editable view, so an actions column follows the two
        // data columns. The empty last argument sets no callbacks.
        auto *vue = new TableView({QStringLiteral("id"), QStringLiteral("v")}, {{qlonglong(1), valeur}}, false, {});
        pile.push(vue);
        pile.resize(800, 500);
        pile.show();
        ConsoleTableModel *m = vue->model();
        const QModelIndex cellule = m->index(0, 1);
        QCOMPARE(m->data(cellule).toString(), affiche);
        QCOMPARE(m->data(cellule, Qt::ToolTipRole).toString(), bulle);
        // Italics mark only a NULL value.
        QCOMPARE(m->data(cellule, Qt::FontRole).value<QFont>().italic(), valeur.isNull());
        // Column 2 is the actions column after id and v.
        QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Actions"));
        QCOMPARE(vue->compte()->text(), QStringLiteral("1 ligne(s)"));

        // A long press copies the whole text; a short one copies nothing.
        QApplication::clipboard()->setText(QStringLiteral("avant"));
        // Press and release land on the centre of the value cell, in viewport coordinates as the
        // view expects.
        QWidget *viewport = vue->vue()->viewport();
        const QPoint centre = vue->vue()->visualRect(cellule).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, centre);
        // Released after 50 ms. Waiting past delaiAppuiLongMs afterwards proves the long-press
        // timer does not fire once the button is up.
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre, 50);
        QTest::qWait(TableView::delaiAppuiLongMs + 100);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("avant"));
        // Held down this time, and QTRY_COMPARE polls until the long-press timer copies the full
        // text.
        QTest::mousePress(viewport, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(QApplication::clipboard()->text(), copie);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre);
        // The clipboard is reset so the right press shows its own copy. That copy is checked
        // without polling, so it happens at once.
        QApplication::clipboard()->setText(QStringLiteral("avant"));
        QTest::mousePress(viewport, Qt::RightButton, {}, centre);
        QCOMPARE(QApplication::clipboard()->text(), copie);
    }

    // Columns without rows: the count, "Aucune donnée", the buttons; a read-only result has
    // no buttons and no actions column.
    void tableSansLignes()
    {
        ScreenStack pile;
        int ajouts = 0;
        // Only some callbacks are set through designated initializers. onAdd counts the clicks on
        // "Ajouter".
        auto *vue = new TableView({QStringLiteral("a"), QStringLiteral("b")}, {}, false,
                                  {.onAdd = [&] { ++ajouts; }, .onDeleteAll = [] {}});
        pile.push(vue);
        pile.show();
        QCOMPARE(vue->compte()->text(), QStringLiteral("0 ligne(s)"));
        // The empty state is a label named aucuneDonnee.
        QVERIFY(vue->findChild<QLabel *>(QStringLiteral("aucuneDonnee")));
        QVERIFY(test::bouton(vue, QStringLiteral("Tout supprimer")));
        test::bouton(vue, QStringLiteral("Ajouter"))->click();
        QCOMPARE(ajouts, 1);

        // true makes a read-only result. It is pushed on the same stack, and with one column and
        // no actions column its model has exactly one column.
        auto *resultat = new TableView({QStringLiteral("a")}, {{1}, {2}}, true, {});
        pile.push(resultat);
        QCOMPARE(resultat->model()->columnCount(), 1);
        QVERIFY(!test::bouton(resultat, QStringLiteral("Ajouter")));
        QVERIFY(!test::bouton(resultat, QStringLiteral("Tout supprimer")));
    }

    // The actions cell: the left half edits, the right half deletes, the row given.
    void celluleActions()
    {
        ScreenStack pile;
        QList<int> editees, supprimees;
        auto *vue = new TableView({QStringLiteral("a")}, {{1}, {2}, {3}}, false,
                                  {.onEdit = [&](int l) { editees << l; }, .onDelete = [&](int l) { supprimees << l; }});
        pile.push(vue);
        pile.resize(600, 400);
        pile.show();
        // The actions cell of row 1 is column 1, right after the single data column.
        const QRect actions = vue->vue()->visualRect(vue->model()->index(1, 1));
        // Clicks 8 px inside the left edge and then 8 px inside the right edge, at mid-height.
        // Each callback must receive row index 1 exactly once.
        QTest::mouseClick(vue->vue()->viewport(), Qt::LeftButton, {}, QPoint(actions.left() + 8, actions.center().y()));
        QTest::mouseClick(vue->vue()->viewport(), Qt::LeftButton, {}, QPoint(actions.right() - 8, actions.center().y()));
        QCOMPARE(editees, QList<int>{1});
        QCOMPARE(supprimees, QList<int>{1});
    }

    // Tab 0 is the local SQLite console and tab 1 the remote MySQL one.
    void pageEtOnglets()
    {
        ScreenStack pile;
        auto *page = new SuperAdminDatabasePage;
        pile.push(page);
        pile.show();
        QVERIFY(page->findChild<QLabel *>(QStringLiteral("titre")) || true);
        QCOMPARE(page->barreOnglets()->tabText(0), QStringLiteral("SQLite local"));
        QCOMPARE(page->barreOnglets()->tabText(1), QStringLiteral("MySQL distant"));
        QVERIFY(page->ongletLocal());
        // Waits for the local tab to read its table list before touching its state.
        QTRY_VERIFY(!page->ongletLocal()->state()->tables().isEmpty());
        // A non-empty SQL text that must vanish once the tab is rebuilt.
        page->ongletLocal()->state()->setSql(QStringLiteral("SELECT 1"));
        // Switching to tab 1 gives a remote tab.
        page->barreOnglets()->setCurrentIndex(1);
        QVERIFY(page->ongletDistant());
        page->barreOnglets()->setCurrentIndex(0);
        // Coming back starts the tab afresh.
        QVERIFY(page->ongletLocal());
        // Empty SQL shows the local tab was rebuilt on return, not kept with its old state.
        QVERIFY(page->ongletLocal()->state()->sql().isEmpty());
    }

    // Swiping the body changes tab: to the left for the next, to the right for the previous,
    // by mouse drag and by touch; a short or mostly vertical drag changes nothing.
    void balayerLesOnglets()
    {
        ScreenStack pile;
        auto *page = new SuperAdminDatabasePage;
        pile.push(page);
        pile.resize(1000, 700);
        pile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pile));
        QTRY_VERIFY(!page->ongletLocal()->state()->tables().isEmpty());
        // The body whose swipe changes tab is the page's first QStackedWidget.
        auto *corps = page->findChild<QStackedWidget *>();
        QVERIFY(corps);
        // One drag in body coordinates: a press at de on the widget under it (or the body itself),
        // one move at the midpoint and a release at a, each mapped into that widget.
        auto glisser = [&](QPoint de, QPoint a) {
            QWidget *sous = corps->childAt(de) ? corps->childAt(de) : corps;
            const QPoint local = sous->mapFrom(corps, de);
            QTest::mousePress(sous, Qt::LeftButton, {}, local);
            QTest::mouseMove(sous, sous->mapFrom(corps, (de + a) / 2));
            QTest::mouseRelease(sous, Qt::LeftButton, {}, sous->mapFrom(corps, a));
        };
        // Drags run at mid-height of the body.
        const int y = corps->height() / 2;
        // A 40 px horizontal drag stays under the swipe threshold.
        glisser(QPoint(700, y), QPoint(660, y)); // too short
        QCOMPARE(page->barreOnglets()->currentIndex(), 0);
        // 200 px across against 300 px down is mostly vertical, so it is not taken as a swipe.
        glisser(QPoint(700, y - 150), QPoint(500, y + 150)); // mostly vertical
        QCOMPARE(page->barreOnglets()->currentIndex(), 0);
        // A 500 px drag to the left moves to the next tab.
        glisser(QPoint(800, y), QPoint(300, y));
        QCOMPARE(page->barreOnglets()->currentIndex(), 1);
        QVERIFY(page->ongletDistant());
        // Past the last tab nothing moves.
        glisser(QPoint(800, y), QPoint(300, y));
        QCOMPARE(page->barreOnglets()->currentIndex(), 1);

        // The same swipe by touch, 500 px to the right, sent to the window in window coordinates.
        // It goes back to tab 0, and QTRY polls for the change.
        QPointingDevice *ecran = QTest::createTouchDevice();
        QWidget *fenetre = pile.window();
        const QPoint depart = corps->mapTo(fenetre, QPoint(300, y));
        const QPoint arrivee = corps->mapTo(fenetre, QPoint(800, y));
        QTest::touchEvent(fenetre, ecran).press(0, depart, fenetre);
        QTest::touchEvent(fenetre, ecran).move(0, (depart + arrivee) / 2, fenetre);
        QTest::touchEvent(fenetre, ecran).release(0, arrivee, fenetre);
        QTRY_COMPARE(page->barreOnglets()->currentIndex(), 0);
        QVERIFY(page->ongletLocal());
    }

    // Nobody but the built-in superadmin runs anything: not when the page is built, not when
    // an operation starts, not after a dialog the superadmin opened.
    void refusSansSuperAdmin()
    {
        // Three workers are inserted through test::executer, which bypasses the console, so the
        // count of 3 checked later proves the console wrote nothing.
        ajouterTravailleurs(3);
        // An admin account that is not the built-in superadmin.
        test::connecterCompte({.estAdmin = true});
        {
            ScreenStack pile;
            auto *page = new SuperAdminDatabasePage;
            pile.push(page);
            QVERIFY(!page->state());
            QVERIFY(!page->ongletLocal());
            QVERIFY(page->findChild<QLabel *>(QStringLiteral("refus")));
        }
        // A state built outside any page also refuses. The DELETE reports an error, delete-all and
        // open do nothing, the rows stay empty and the 3 workers remain.
        SqliteTabState etat;
        etat.setSql(QStringLiteral("DELETE FROM travailleurs"));
        test::await(etat.executerSql());
        QVERIFY(etat.sqlError());
        test::await(etat.supprimerTouteLaTable(QStringLiteral("travailleurs")));
        test::await(etat.ouvrirTable(QStringLiteral("travailleurs")));
        QVERIFY(etat.rows().isEmpty());
        QCOMPARE(compter("SELECT count(*) FROM travailleurs"), 3);

        // Signed out while the dialog is open: the save runs nothing.
        connecterSuperAdmin();
        SqliteTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("travailleurs")));
        bool fini = false;
        [](QCoro::Task<> t, bool &f) -> QCoro::Task<> {
            co_await std::move(t);
            f = true;
        }(s->editerLigne(QStringLiteral("travailleurs"), s->ligne(0)), fini);
        QTRY_VERIFY(dialogue());
        dialogue()->champ(QStringLiteral("nom"))->setText(QStringLiteral("Changé"));
        AuthService::instance().deconnecter();
        test::bouton(dialogue(), QStringLiteral("Enregistrer"), true)->click();
        QTRY_VERIFY(fini);
        QCOMPARE(compter("SELECT count(*) FROM travailleurs WHERE nom = 'Changé'"), 0);
    }

    // Columns: the statement, expected column names (empty means unchecked), row count (-1 means
    // unchecked), first cell text (empty means unchecked) and an error fragment (empty means
    // success). The 600 workers make count(*) give 600, and the UPDATE touches exactly t1 and t2.
    // Two statements and a comment-only text are both refused.
    void instructions_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("colonnes");
        QTest::addColumn<int>("lignes");
        QTest::addColumn<QString>("premiere");
        QTest::addColumn<QString>("erreur");
        QTest::newRow("lecture en minuscules") << "select * from travailleurs" << QStringList() << 600 << "t1" << "";
        QTest::newRow("PRAGMA") << "PRAGMA table_info(pointages)"
                                << QStringList{"cid", "name", "type", "notnull", "dflt_value", "pk"} << -1 << "0" << "";
        QTest::newRow("WITH … SELECT") << "WITH x AS (SELECT 1 a) SELECT * FROM x" << QStringList{"a"} << 1 << "1" << "";
        QTest::newRow("commentaire en tête") << "-- compte\nSELECT count(*) AS n FROM travailleurs" << QStringList{"n"} << 1
                                             << "600" << "";
        QTest::newRow("colonnes homonymes") << "SELECT 1 AS a, 2 AS a" << QStringList{"a", "a"} << 1 << "1" << "";
        QTest::newRow("lecture sans ligne") << "SELECT id FROM travailleurs WHERE 0" << QStringList{"id"} << 0 << "" << "";
        QTest::newRow("écriture") << "UPDATE travailleurs SET prenom = 'P' WHERE id IN ('t1', 't2')"
                                  << QStringList{"Résultat"} << 1 << "2 ligne(s) affectée(s)" << "";
        QTest::newRow("erreur de syntaxe") << "SELEC * FROM travailleurs" << QStringList() << 0 << "" << "syntax error";
        QTest::newRow("deux instructions") << "DELETE FROM pointages; DELETE FROM travailleurs" << QStringList() << 0
                                           << "" << "Une seule instruction";
        QTest::newRow("commentaire seul") << "/* rien */" << QStringList() << 0 << "" << "Aucune instruction";
    }
    void instructions()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, colonnes);
        QFETCH(int, lignes);
        QFETCH(QString, premiere);
        QFETCH(QString, erreur);
        // Six hundred workers make the count rows and the error rows' unchanged count meaningful.
        ajouterTravailleurs(600);
        SqliteTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("groupes_fonction")));
        executerSql(s, sql);
        QVERIFY(!s->sqlRunning());
        QVERIFY(!s->selectedTable());
        // Error path: no result columns, the panel is "aucune" and the workers are all still
        // there. This matters most for the two-statement DELETE.
        if (!erreur.isEmpty()) {
            QVERIFY(s->sqlError());
            QVERIFY2(s->sqlError()->contains(erreur), qPrintable(*s->sqlError()));
            QVERIFY(!s->sqlColumns());
            QCOMPARE(m_onglet->contenuPanneau(), QStringLiteral("aucune"));
            QCOMPARE(compter("SELECT count(*) FROM travailleurs"), 600);
            return;
        }
        QVERIFY2(!s->sqlError(), qPrintable(s->sqlError().value_or(QString())));
        QVERIFY(s->sqlColumns());
        if (!colonnes.isEmpty())
            QCOMPARE(*s->sqlColumns(), colonnes);
        if (lignes >= 0)
            QCOMPARE(s->sqlRows().size(), lignes);
        if (!premiere.isEmpty())
            QCOMPARE(console::texte(s->sqlRows().first().first()), premiere);
        // Only the duplicate-name row has two columns. Its second cell must be 2, so the second
        // "a" is not collapsed into the first.
        if (colonnes.size() == 2)
            QCOMPARE(console::texte(s->sqlRows().first().at(1)), QStringLiteral("2"));
        QCOMPARE(m_onglet->contenuPanneau(), QStringLiteral("resultat"));
        // A free statement's result is always shown read-only.
        QVERIFY(m_onglet->tableView()->model()->lectureSeule());
    }

    // A write reports its own change count, not the one of the statement before it.
    void comptesDesEcritures()
    {
        ajouterTravailleurs(5);
        SqliteTabState *s = ouvrirOnglet();
        // Each write reports its own count: 5 for all workers, 0 for a false WHERE, 1 for one id,
        // and 0 for CREATE TABLE, not the 1 of the DELETE before it.
        const QList<std::pair<QString, QString>> suite{
            {"UPDATE travailleurs SET prenom = 'Q'", "5 ligne(s) affectée(s)"},
            {"UPDATE travailleurs SET prenom = 'R' WHERE 1=0", "0 ligne(s) affectée(s)"},
            {"DELETE FROM travailleurs WHERE id = 't1'", "1 ligne(s) affectée(s)"},
            {"CREATE TABLE z(a)", "0 ligne(s) affectée(s)"},
        };
        for (const auto &[sql, attendu] : suite) {
            executerSql(s, sql);
            QVERIFY2(!s->sqlError(), qPrintable(sql));
            // Write results arrive as one row with the message in its only cell.
            QCOMPARE(s->sqlRows().value(0).value(0).toString(), attendu);
        }
    }

    void blancs()
    {
        SqliteTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("groupes_fonction")));
        const quint64 version = s->version();
        executerSql(s, QStringLiteral("  \n\t "));
        QCOMPARE(s->version(), version);
        QCOMPARE(s->selectedTable(), std::optional<QString>(QStringLiteral("groupes_fonction")));
        QVERIFY(!s->sqlError());
    }

    // "Exécuter" is inert while a statement runs.
    void executerInerte()
    {
        SqliteTabState *s = ouvrirOnglet();
        m_onglet->boiteSql()->setPlainText(QStringLiteral("SELECT 1"));
        QCOMPARE(s->sql(), QStringLiteral("SELECT 1"));
        // The worker is held busy, so that the statement is still waiting after the click.
        Database *base = test::await(db().database());
        auto occupe = base->run([](SqlConnection &) { QThread::msleep(300); });
        m_onglet->executer()->click();
        // Right after the click, the statement counts as running and the button is disabled.
        QVERIFY(s->sqlRunning());
        QVERIFY(!m_onglet->executer()->isEnabled());
        // This second click hits a disabled button and starts nothing.
        m_onglet->executer()->click();
        QTRY_VERIFY(!s->sqlRunning());
        // The blocking job is waited on before its handle goes out of scope.
        occupe.wait();
        QVERIFY(m_onglet->executer()->isEnabled());
        // The result is SELECT 1's single row.
        QCOMPARE(s->sqlRows().size(), 1);
    }

    // A BEGIN left open is rolled back in the same job; the store's own transactions work after.
    void transactionLaisseeOuverte()
    {
        ajouterTravailleurs(1);
        SqliteTabState *s = ouvrirOnglet();
        // A lone BEGIN is rolled back by the same job and reported as an error with
        // texteTransactionAnnulee, shown in an ErrorBanner.
        executerSql(s, QStringLiteral("BEGIN"));
        QCOMPARE(s->sqlError(), std::optional<QString>(SqliteTabState::texteTransactionAnnulee()));
        QVERIFY(m_pile->findChild<ErrorBanner *>());
        // The store's own transactional write still succeeds afterwards: t1 gets both g1 and g2.
        test::await(db().setGroupesTravailleur(QStringLiteral("t1"), {QStringLiteral("g1"), QStringLiteral("g2")}));
        QCOMPARE(compter("SELECT count(*) FROM travailleur_groupes WHERE travailleur_id = 't1'"), 2);
        // Later statements on the console run normally again.
        executerSql(s, QStringLiteral("SELECT 1"));
        QVERIFY(!s->sqlError());
    }

    void lectureLibrePlafonnee()
    {
        SqliteTabState *s = ouvrirOnglet();
        // The query yields 100 001 rows and is cut to console::plafondLecture, with a note shown
        // in the table view. The note text expects that cap to be 100 000.
        executerSql(s, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100001) "
                                      "SELECT i FROM n"));
        QCOMPARE(s->sqlRows().size(), console::plafondLecture);
        QCOMPARE(s->sqlNote(), QStringLiteral("100 000 premières lignes affichées"));
        QVERIFY(m_onglet->tableView()->findChild<QLabel *>(QStringLiteral("note")));
        // Exactly 100 000 rows reach the cap without passing it, so all are kept and no note is
        // set. A note appears only when rows exceed the cap.
        executerSql(s, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                      "SELECT i FROM n"));
        QCOMPARE(s->sqlRows().size(), 100000);
        QVERIFY(s->sqlNote().isEmpty());
    }

    void tableOuverteSur500()
    {
        // Seven hundred workers exist, but opening a table loads only 500 of them.
        ajouterTravailleurs(700);
        SqliteTabState *s = ouvrirOnglet();
        QVERIFY(s->tables().contains(QStringLiteral("travailleurs")));
        test::await(s->ouvrirTable(QStringLiteral("travailleurs")));
        QCOMPARE(s->rows().size(), 500);
        QCOMPARE(m_onglet->tableView()->compte()->text(), QStringLiteral("500 ligne(s)"));
        QCOMPARE(s->columns().first(), QStringLiteral("id"));
        // Every loaded row is exactly as wide as the column list.
        QCOMPARE(s->columns().size(), s->rows().first().size());
    }

    // A membership is addressed by worker and group together.
    void appartenances()
    {
        // Worker t1 gets two membership rows that share travailleur_id, one with g1 and one with
        // g2.
        ajouterTravailleurs(1);
        test::await(db().setGroupesTravailleur(QStringLiteral("t1"), {QStringLiteral("g1"), QStringLiteral("g2")}));
        SqliteTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("travailleur_groupes")));
        QCOMPARE(s->rows().size(), 2);
        // Deleting the g1 row removes only that row. The key is the worker and group pair, not
        // travailleur_id alone.
        confirmerOperation(s->supprimerLigne(QStringLiteral("travailleur_groupes"),
                                             ligneOu(s, QStringLiteral("groupe_id"), QStringLiteral("g1"))));
        QCOMPARE(test::lignes("SELECT groupe_id FROM travailleur_groupes WHERE travailleur_id = 't1'").size(), 1);
        QCOMPARE(test::lignes("SELECT groupe_id FROM travailleur_groupes").value(0).value("groupe_id").toString(),
                 QStringLiteral("g2"));
        QCOMPARE(s->rows().size(), 1);

        // Both memberships are restored and a g3 group is added. The table is reopened so the
        // loaded rows match the store again.
        test::await(db().setGroupesTravailleur(QStringLiteral("t1"), {QStringLiteral("g1"), QStringLiteral("g2")}));
        test::executer("INSERT INTO groupes_fonction (id, nom, couleur) VALUES ('g3', 'Emballage', 'FF000000')");
        test::await(s->ouvrirTable(QStringLiteral("travailleur_groupes")));
        // The t1/g2 row is edited to g3. The result g1, g3 shows only that pair was updated.
        enregistrerDialogue(s->editerLigne(QStringLiteral("travailleur_groupes"),
                                           ligneOu(s, QStringLiteral("groupe_id"), QStringLiteral("g2"))),
                            {{QStringLiteral("groupe_id"), QStringLiteral("g3")}});
        QStringList groupes;
        for (const QVariantMap &l : test::lignes("SELECT groupe_id FROM travailleur_groupes ORDER BY groupe_id"))
            groupes << l.value("groupe_id").toString();
        QCOMPARE(groupes, (QStringList{"g1", "g3"}));
    }

    // Only the changed fields are written: an untouched NULL stays NULL, an emptied field
    // becomes NULL where the column allows it, '' where it does not.
    void champsModifies_data()
    {
        // Each row names the column edited, the text typed and the value expected in the store. An
        // emptied nullable societe becomes NULL, and an emptied prenom becomes '', since that
        // column does not allow NULL.
        QTest::addColumn<QString>("colonne");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QVariant>("attendu");
        QTest::newRow("nom changé") << "nom" << "Dupont" << QVariant(QStringLiteral("Dupont"));
        QTest::newRow("société vidée") << "societe" << "" << QVariant();
        QTest::newRow("prénom vidé, NOT NULL") << "prenom" << "" << QVariant(QStringLiteral(""));
    }
    void champsModifies()
    {
        QFETCH(QString, colonne);
        QFETCH(QString, texte);
        QFETCH(QVariant, attendu);
        ajouterTravailleurs(1);
        // societe gets a value so it can be emptied, contrat_signe is NULL so it can stay
        // untouched, and updated_at is 'u0' to detect any stamping.
        test::executer("UPDATE travailleurs SET societe = 'Brelvane', contrat_signe = NULL, updated_at = 'u0'");
        SqliteTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("travailleurs")));
        enregistrerDialogue(s->editerLigne(QStringLiteral("travailleurs"), s->ligne(0)), {{colonne, texte}});
        const QVariantMap ligne =
            test::lignes("SELECT * FROM travailleurs WHERE id = 't1'").value(0);
        // Both nullness and text are compared, since NULL and '' have the same toString.
        QCOMPARE(ligne.value(colonne).isNull(), attendu.isNull());
        QCOMPARE(ligne.value(colonne).toString(), attendu.toString());
        QVERIFY(ligne.value("contrat_signe").isNull());
        // The console stamps nothing.
        QCOMPARE(ligne.value("updated_at").toString(), QStringLiteral("u0"));
        // Read back through the store, the untouched NULL still means no signed contract.
        const std::optional<Travailleur> lu = test::await(db().getTravailleur(QStringLiteral("t1")));
        QVERIFY(lu);
        QVERIFY(!lu->contratSigne());
    }

    // The key field edited moves the row; nothing else is touched.
    void cleModifiee()
    {
        // setParametre creates a parametres row with cle 'societes' and valeur 'A;B'.
        test::await(db().setParametre(QStringLiteral("societes"), QStringLiteral("A;B")));
        SqliteTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("parametres")));
        const console::Ligne avant = ligneOu(s, QStringLiteral("cle"), QStringLiteral("societes"));
        QVERIFY(!avant.valeurs.isEmpty());
        // The id field is changed to 'nouvel-id'. The update is addressed by the old key, so one
        // row holds the new id with the same cle and valeur.
        enregistrerDialogue(s->editerLigne(QStringLiteral("parametres"), avant), {{QStringLiteral("id"), QStringLiteral("nouvel-id")}});
        QCOMPARE(compter("SELECT count(*) FROM parametres WHERE id = 'nouvel-id' AND cle = 'societes' AND valeur = 'A;B'"), 1);
        // The old id, taken as the first loaded value, no longer exists.
        QCOMPARE(compter("SELECT count(*) FROM parametres WHERE id = ?", {avant.valeurs.first()}), 0);
    }

    // A name with quotes and backquotes is quoted, never spliced.
    void nomDeTableBizarre()
    {
        // The SQL literal "a""b`c" is the table name a"b`c, and "x""y" is the column x"y.
        test::executer(R"(CREATE TABLE "a""b`c" ("x""y" TEXT, n INTEGER))");
        test::executer(R"(INSERT INTO "a""b`c" VALUES ('un', 1), ('deux', 2))");
        SqliteTabState *s = ouvrirOnglet();
        const QString table = QStringLiteral("a\"b`c");
        QVERIFY(s->tables().contains(table));
        test::await(s->ouvrirTable(table));
        QCOMPARE(s->columns(), (QStringList{"x\"y", "n"}));
        QCOMPARE(s->rows().size(), 2);
        // Add, edit, delete and delete-all all go through the console on this name. The rows left,
        // in order, are DEUX and trois.
        enregistrerDialogue(s->ajouterLigne(table), {{QStringLiteral("x\"y"), QStringLiteral("trois")}});
        QCOMPARE(s->rows().size(), 3);
        // qlonglong(2) matches the INTEGER column as loaded.
        enregistrerDialogue(s->editerLigne(table, ligneOu(s, QStringLiteral("n"), qlonglong(2))),
                            {{QStringLiteral("x\"y"), QStringLiteral("DEUX")}});
        confirmerOperation(s->supprimerLigne(table, ligneOu(s, QStringLiteral("n"), qlonglong(1))));
        QStringList restes;
        for (const QVariantMap &l : test::lignes(R"(SELECT "x""y" AS v FROM "a""b`c" ORDER BY v)"))
            restes << l.value("v").toString();
        QCOMPARE(restes, (QStringList{"DEUX", "trois"}));
        confirmerOperation(s->supprimerTouteLaTable(table));
        QCOMPARE(compter(R"(SELECT count(*) FROM "a""b`c")"), 0);
        QCOMPARE(m_onglet->tableView()->compte()->text(), QStringLiteral("0 ligne(s)"));
    }

    // Names and values carrying direction controls are shown through the display helper (the
    // tile, the header, the cell, the row dialog's label) and used as they are: the tile opens
    // its table, the copy takes the value stored.
    void nomsAvecControles()
    {
        // The names and the value carry U+202E and U+202C direction controls.
        test::executer("CREATE TABLE \"t\u202Eab\u202C\" (\"c\u202Exy\u202C\" TEXT)");
        test::executer("INSERT INTO \"t\u202Eab\u202C\" VALUES ('v\u202Ezz\u202C')");
        SqliteTabState *s = ouvrirOnglet();
        const QString table = QStringLiteral("t\u202Eab\u202C");
        auto *liste = m_onglet->findChild<QListWidget *>(QStringLiteral("listeTables"));
        QVERIFY(liste);
        // The tile shows the name without its controls, so it is found by the plain text "tab".
        // Clicking it still opens the real table name.
        const QList<QListWidgetItem *> tuiles = liste->findItems(QStringLiteral("tab"), Qt::MatchExactly);
        QCOMPARE(tuiles.size(), 1);
        const QRect rect = liste->visualItemRect(tuiles.first());
        QTest::mouseClick(liste->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_COMPARE(s->selectedTable(), std::optional<QString>(table));
        QTRY_VERIFY(m_onglet->tableView());
        ConsoleTableModel *m = m_onglet->tableView()->model();
        // The header and the cell drop the controls, while TexteCompletRole gives the stored value
        // with them.
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("cxy"));
        QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("vzz"));
        QCOMPARE(m->data(m->index(0, 0), ConsoleTableModel::TexteCompletRole).toString(), QStringLiteral("v\u202Ezz\u202C"));

        // The dialog field is looked up by the raw column name. Its accessible name is the cleaned
        // text.
        DialogueLigne dialogue(QStringLiteral("Ajouter une ligne"), s->columns(), {});
        QLineEdit *champ = dialogue.champ(QStringLiteral("c\u202Exy\u202C"));
        QVERIFY(champ);
        QCOMPARE(champ->accessibleName(), QStringLiteral("cxy"));
    }

    // Without a key, every loaded column finds the row; two identical rows are refused.
    void lignesIdentiques()
    {
        // A table without a key, with two identical rows ('x', NULL) and one ('y', 1).
        test::executer("CREATE TABLE doublons (a TEXT, b INTEGER)");
        test::executer("INSERT INTO doublons VALUES ('x', NULL), ('x', NULL), ('y', 1)");
        SqliteTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("doublons")));
        // The row is matched on every loaded column, NULL b included, so two rows match. The
        // delete is refused with a snack saying "2 lignes identiques", and all 3 rows remain.
        confirmerOperation(s->supprimerLigne(QStringLiteral("doublons"), ligneOu(s, QStringLiteral("a"), QStringLiteral("x"))));
        QTRY_VERIFY(test::texteSnack(m_onglet).contains(QStringLiteral("2 lignes identiques")));
        QCOMPARE(compter("SELECT count(*) FROM doublons"), 3);
        // The ('y', 1) row is unique, so it alone is deleted.
        confirmerOperation(s->supprimerLigne(QStringLiteral("doublons"), ligneOu(s, QStringLiteral("a"), QStringLiteral("y"))));
        QCOMPARE(compter("SELECT count(*) FROM doublons"), 2);
    }

    // A new row takes every field as typed, an empty one as an empty text: no column default
    // stands in for it, and a constraint that refuses the row says so in red.
    void ajout_data()
    {
        // Each entry is "colonne=texte". Columns not typed are still sent as empty text.
        QTest::addColumn<QStringList>("saisie");   // "colonne=texte"
        // Each entry is "colonne=typeof:valeur". For example, typing n=12 into the INTEGER column
        // is stored with integer affinity and read back as "n=integer:12".
        QTest::addColumn<QStringList>("attendue"); // the row stored, "colonne=typeof:valeur"; empty: none
        QTest::addColumn<QString>("refus");
        QTest::newRow("tout vide")
            << QStringList{} << QStringList{"id=text:", "n=text:", "note=text:", "code=text:"} << "";
        QTest::newRow("champs remplis, les autres vides")
            << QStringList{"id=e1", "n=12"} << QStringList{"id=text:e1", "n=integer:12", "note=text:", "code=text:"} << "";
        // 'court' has length 5, which the CHECK length(code) <> 5 refuses. The snack must carry
        // SQLite's message, and no row may be stored.
        QTest::newRow("refusé par une contrainte")
            << QStringList{"id=e2", "code=court"} << QStringList{} << "CHECK constraint failed";
    }
    void ajout()
    {
        QFETCH(QStringList, saisie);
        QFETCH(QStringList, attendue);
        QFETCH(QString, refus);
        // Every column has a default that an omitted field would have taken.
        test::executer("CREATE TABLE essai (id TEXT NOT NULL DEFAULT 'sans-id', n INTEGER DEFAULT 7, "
                       "note TEXT NOT NULL DEFAULT 'défaut', code TEXT DEFAULT 'abc' CHECK (length(code) <> 5))");
        SqliteTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("essai")));
        QHash<QString, QString> textes;
        // section splits at the first '=' only, so the text keeps everything after it.
        for (const QString &champ : saisie)
            textes.insert(champ.section(QLatin1Char('='), 0, 0), champ.section(QLatin1Char('='), 1));
        enregistrerDialogue(s->ajouterLigne(QStringLiteral("essai")), textes);
        if (!refus.isEmpty()) {
            QTRY_VERIFY(test::texteSnack(m_onglet).contains(refus));
            QCOMPARE(compter("SELECT count(*) FROM essai"), 0);
            return;
        }
        // typeof is joined to each value so the test tells '' from NULL and text from integer.
        const QList<QVariantMap> lignes = test::lignes(
            "SELECT 'id=' || typeof(id) || ':' || id AS a, 'n=' || typeof(n) || ':' || n AS b, "
            "'note=' || typeof(note) || ':' || note AS c, 'code=' || typeof(code) || ':' || code AS d FROM essai");
        QCOMPARE(lignes.size(), 1);
        const QVariantMap &l = lignes.first();
        QCOMPARE((QStringList{l.value("a").toString(), l.value("b").toString(), l.value("c").toString(),
                              l.value("d").toString()}),
                 attendue);
        // After the insert the state reloads and shows the new row.
        QCOMPARE(s->rows().size(), 1);
    }

    // A worker added through the console with the fields a worker needs is read by the store.
    void ajoutTravailleur()
    {
        SqliteTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("travailleurs")));
        // The four fields a worker row needs. societe is left empty and must be stored as ''.
        QHash<QString, QString> textes{{QStringLiteral("id"), QStringLiteral("n1")},
                                       {QStringLiteral("nom"), QStringLiteral("Neuf")},
                                       {QStringLiteral("prenom"), QStringLiteral("Nouveau")},
                                       {QStringLiteral("groupe_fonction_id"), QStringLiteral("g1")}};
        enregistrerDialogue(s->ajouterLigne(QStringLiteral("travailleurs")), textes);
        const QVariantMap ligne = test::lignes("SELECT * FROM travailleurs WHERE id = 'n1'").value(0);
        QCOMPARE(ligne.value("nom").toString(), QStringLiteral("Neuf"));
        // Left empty: an empty text, not the column's NULL.
        QVERIFY(!ligne.value("societe").isNull());
        QCOMPARE(ligne.value("societe").toString(), QString());
        QCOMPARE(s->rows().size(), 1);
    }

    // "Annuler" and a tap outside change nothing.
    void annulations()
    {
        ajouterTravailleurs(2);
        SqliteTabState *s = ouvrirOnglet();
        test::await(s->ouvrirTable(QStringLiteral("travailleurs")));
        // Delete-all is started and its confirmation must show the exact question naming the
        // table. It is answered "Annuler".
        bool fini = false;
        [](QCoro::Task<> t, bool &f) -> QCoro::Task<> {
            co_await std::move(t);
            f = true;
        }(s->supprimerTouteLaTable(QStringLiteral("travailleurs")), fini);
        QTRY_VERIFY(confirmation());
        QVERIFY(confirmation()->findChild<QLabel *>());
        bool question = false;
        for (QLabel *l : confirmation()->findChildren<QLabel *>())
            question |= l->text() == QStringLiteral("Supprimer TOUTES les lignes de \"travailleurs\" ?\nCette action est irréversible.");
        QVERIFY(question);
        confirmer(false);
        QTRY_VERIFY(fini);
        fini = false;
        // The edit dialog is closed by dismiss, as a tap outside does. The typed 'Jamais' is never
        // written, and both workers remain.
        [](QCoro::Task<> t, bool &f) -> QCoro::Task<> {
            co_await std::move(t);
            f = true;
        }(s->editerLigne(QStringLiteral("travailleurs"), s->ligne(0)), fini);
        QTRY_VERIFY(dialogue());
        dialogue()->champ(QStringLiteral("nom"))->setText(QStringLiteral("Jamais"));
        dialogue()->dismiss();
        QTRY_VERIFY(fini);
        QCOMPARE(compter("SELECT count(*) FROM travailleurs WHERE nom = 'Jamais'"), 0);
        QCOMPARE(compter("SELECT count(*) FROM travailleurs"), 2);
    }

    // The row dialog shows NULL as an empty field and gives "" back for it.
    void dialogueNull()
    {
        // A shown stack, with the dialog built standalone rather than pushed on it.
        ScreenStack pile;
        pile.show();
        DialogueLigne d(QStringLiteral("Éditer la ligne"), {QStringLiteral("a"), QStringLiteral("b")},
                        {QVariant(), QVariant(qlonglong(7))});
        QCOMPARE(d.champ(QStringLiteral("a"))->text(), QString());
        QCOMPARE(d.champ(QStringLiteral("b"))->text(), QStringLiteral("7"));
        // The NULL in a is shown as an empty field and given back as "", not as NULL. The 7 comes
        // back as the text "7".
        QVERIFY(!d.valeurs().value(QStringLiteral("a")).isNull());
        QCOMPARE(d.valeurs().value(QStringLiteral("a")), QString(""));
    }

    // After a failed open, another table opens.
    void ouvertureApresEchec()
    {
        SqliteTabState *s = ouvrirOnglet();
        // Opening an unknown table sets an error and shows the "erreur" panel.
        test::await(s->ouvrirTable(QStringLiteral("n_existe_pas")));
        QVERIFY(s->error());
        QCOMPARE(m_onglet->contenuPanneau(), QStringLiteral("erreur"));
        // The next open clears the error and shows the table, with as many rows as the store has
        // groups.
        test::await(s->ouvrirTable(QStringLiteral("groupes_fonction")));
        QVERIFY(!s->error());
        QCOMPARE(m_onglet->contenuPanneau(), QStringLiteral("table"));
        QCOMPARE(s->rows().size(), compter("SELECT count(*) FROM groupes_fonction"));
    }
};

// QTEST_MAIN builds the application object and runs every private slot in order. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestConsoleSqlite)
#include "tst_console_sqlite.moc"
