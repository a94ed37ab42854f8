/*
 * Qt Test suite for the group-management page and its state object, run against a temporary store
 * and a local sync server created anew by init for each test. Each test seeds groupes_fonction
 * rows and workers through DatabaseHelper, signs an account in, and opens the page on a
 * ScreenStack through ouvrir, which also waits for the groups to load. It then acts through
 * widgets, synthesised keys and mouse events, or the state's coroutines. It checks what the page
 * shows, the SQL rows, snack-bar texts and requests to /api/sync/push. cleanup waits for pending
 * pushes before the server and store are dropped. The last test drives the state alone with a fake
 * host that answers its questions.
 */
#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "screens/staff/gestion_groupes_page.h"
#include "services/auth_service.h"
#include "services/droits.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"
#include "support/ids.h"
#include "support/tables_lues.h"

#include <QPointer>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QScrollArea>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>

namespace {

using test::ids;

using Compte = UtilisateurApp::Options;

// Finds a card by its "groupeId" property among the page's cards; returns nullptr when no card
// carries that id, so the tests that chain a call on the result assume the group is shown.
QWidget *carte(GestionGroupesPage *page, const QString &groupeId)
{
    for (QWidget *w : page->cartes())
        if (w->property("groupeId").toString() == groupeId)
            return w;
    return nullptr;
}

} // namespace

class TestGestionGroupesPage : public QObject
{
    Q_OBJECT

private:
    // Emplaced in init and reset in cleanup, so every test gets a fresh store.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Local sync server whose recorded requests show whether a write was pushed.
    std::optional<test::ServeurSyncLocal> m_server;
    // Guarded pointer: it becomes null if the page is destroyed, so cleanup only waits on a page
    // that still exists.
    QPointer<GestionGroupesPage> m_page;

    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    static void connecterAdmin() { test::connecterCompte({.estAdmin = true}); }

    // The default colour is the palette blue that the colour tests also use as the fallback for
    // unreadable text.
    void ajouterGroupe(const QString &id, const QString &nom, GroupeFonction::Options options = {},
                       const QString &couleur = QStringLiteral("FF2196F3"))
    {
        test::await(db().insertGroupe(GroupeFonction(id, nom, couleur, options)));
        // insertGroupe places it last; the fixture's order is the one asked for.
        test::executer("UPDATE groupes_fonction SET ordre = ? WHERE id = ?", {options.ordre, id});
    }
    // The first entry of groupes is passed to the Travailleur constructor and the whole list to
    // insertTravailleur, so groupes must not be empty; the name is "Nom " followed by the id.
    void ajouterTravailleur(const QString &id, QStringList groupes, Travailleur::Options options = {})
    {
        test::await(db().insertTravailleur(Travailleur(id, QStringLiteral("Nom ") + id, QStringLiteral("Prénom"),
                                                       groupes.first(), std::nullopt, std::nullopt, options),
                                           groupes));
    }
    // Maps every stored group id to its ordre, with no filter on deleted rows.
    QHash<QString, int> ordres()
    {
        QHash<QString, int> h;
        for (const QVariantMap &l : test::lignes("SELECT id, ordre FROM groupes_fonction"))
            h.insert(l.value("id").toString(), l.value("ordre").toInt());
        return h;
    }
    // Yields an empty string when no row has that id, since value(0) on an empty list gives an
    // empty map.
    QString couleurStockee(const QString &id)
    {
        return test::lignes("SELECT couleur FROM groupes_fonction WHERE id = ?", {id}).value(0).value("couleur").toString();
    }

    // Groups A, B, C in that order, an administrator signed in.
    void groupesABC()
    {
        ajouterGroupe("a", "A", {.ordre = 0});
        ajouterGroupe("b", "B", {.ordre = 1});
        ajouterGroupe("c", "C", {.ordre = 2});
        connecterAdmin();
    }

    // The page is remembered in m_page for cleanup, and the window is given a fixed 900×700 size
    // before it is shown. chargerGroupes is awaited so that the state and the cards are filled
    // before the caller acts.
    GestionGroupesPage *ouvrir(ScreenStack &pile)
    {
        auto *page = new GestionGroupesPage;
        m_page = page;
        pile.push(page);
        pile.resize(900, 700);
        pile.show();
        test::await(page->state()->chargerGroupes());
        return page;
    }
    // Returns the group form currently open as an overlay on the stack.
    FormulaireGroupe *formulaire(ScreenStack &pile) { return test::overlayOuvert<FormulaireGroupe>(pile); }
    // A group form is also reported as the open overlay, so it is filtered out here and cannot be
    // taken for the deletion question.
    ModalDialog *confirmation(ScreenStack &pile)
    {
        ModalDialog *d = test::overlayOuvert<ModalDialog>(pile);
        return qobject_cast<FormulaireGroupe *>(d) ? nullptr : d;
    }

private Q_SLOTS:
    void init()
    {
        // Both resources are checked so that a test never runs on a store or server that failed to
        // start.
        QVERIFY(m_magasin.emplace().isValid());
        QVERIFY(m_server.emplace().isListening());
        // Empties the group table so every test sees exactly the groups it seeds.
        test::executer("DELETE FROM groupes_fonction");
    }
    void cleanup()
    {
        // The pushes read the store: they end before it goes.
        if (m_page)
            QTRY_COMPARE_WITH_TIMEOUT(m_page->state()->synchronisationsEnCours(), 0, 15000);
        m_server.reset();
        m_magasin.reset();
    }

    void chargement()
    {
        // Group b is hidden and only a has a description. Among the workers, t2 belongs to both
        // groups, and archive, hors and parti carry the archived, not-in-order and deleted flags.
        ajouterGroupe("a", "Traite", {.description = QStringLiteral("Ligne 1"), .ordre = 0});
        ajouterGroupe("b", "Nuit", {.ordre = 1, .masque = true});
        ajouterGroupe("c", "Atelier", {.ordre = 2});
        ajouterTravailleur("t1", {"a"});
        ajouterTravailleur("t2", {"a", "b"});
        ajouterTravailleur("archive", {"a"}, {.archive = true});
        ajouterTravailleur("hors", {"a"}, {.enOrdre = false});
        ajouterTravailleur("parti", {"b"}, {.supprime = true});
        // Hidden groups stay here; only the account's list restricts.
        test::connecterCompte({.groupesVisibles = QStringLiteral("a;b"), .ongletsVisibles = QStringLiteral("gestion_groupes")});
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        // c is stored but absent: the account's list "a;b" leaves it out.
        QCOMPARE(ids(page->state()->groupes()), (QStringList{"a", "b"}));
        // a has four members but counts 3, so exactly one of "archive" and "hors" is left out; b
        // counts 1, so the deleted "parti" is not counted.
        QCOMPARE(page->state()->nombreTravailleursDe("a"), 3);
        QCOMPARE(page->state()->nombreTravailleursDe("b"), 1);
        // The subtitle is the description, " • ", then the count with a plural noun. b has no
        // description, so its text starts with the separator and uses the singular for 1.
        QCOMPARE(carte(page, "a")->findChild<QLabel *>("sousTitre")->text(), QStringLiteral("Ligne 1 • 3 travailleurs"));
        QCOMPARE(carte(page, "b")->findChild<QLabel *>("sousTitre")->text(), QStringLiteral(" • 1 travailleur"));
        QVERIFY(carte(page, "b")->findChild<QLabel *>("badgeMasque"));
        QVERIFY(!carte(page, "a")->findChild<QLabel *>("badgeMasque"));

        // With groupesVisibles set to a null QString, reloading shows the stacked widget's "vide"
        // page instead of cards.
        test::connecterCompte({.groupesVisibles = QString()});
        test::await(page->state()->chargerGroupes());
        QCOMPARE(page->findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("vide"));
    }

    void reorder_data()
    {
        // visibles is the account's group list, where nullopt means no restriction. depart and
        // arrivee are indices in the displayed list, and attendus maps ids to the ordre expected
        // in the table.
        QTest::addColumn<std::optional<QString>>("visibles");
        QTest::addColumn<int>("depart");
        QTest::addColumn<int>("arrivee");
        QTest::addColumn<QStringList>("affiches");
        QTest::addColumn<QVariantMap>("attendus");
        // Visible a, b, c: moving index 0 to 2 gives b, c, a, renumbered 0 to 2; d, not visible,
        // keeps 3.
        QTest::newRow("premier à la fin") << std::optional<QString>("a;b;c") << 0 << 2 << QStringList{"b", "c", "a"}
                                          << QVariantMap{{"b", 0}, {"c", 1}, {"a", 2}, {"d", 3}};
        // No restriction, so all four are shown; index 0 to 1 swaps a and b, and c and d keep 2
        // and 3.
        QTest::newRow("une place plus bas") << std::optional<QString>() << 0 << 1 << QStringList{"b", "a", "c", "d"}
                                            << QVariantMap{{"b", 0}, {"a", 1}, {"c", 2}, {"d", 3}};
        // Only what the account sees is renumbered; b keeps its place.
        QTest::newRow("compte restreint") << std::optional<QString>("a;c;d") << 2 << 0 << QStringList{"d", "a", "c"}
                                          << QVariantMap{{"d", 0}, {"a", 1}, {"c", 2}, {"b", 1}};
    }
    void reorder()
    {
        QFETCH(std::optional<QString>, visibles);
        QFETCH(int, depart);
        QFETCH(int, arrivee);
        QFETCH(QStringList, affiches);
        QFETCH(QVariantMap, attendus);
        ajouterGroupe("a", "A", {.ordre = 0});
        ajouterGroupe("b", "B", {.ordre = 1});
        ajouterGroupe("c", "C", {.ordre = 2});
        ajouterGroupe("d", "D", {.ordre = 3});
        test::connecterCompte({.groupesVisibles = visibles});
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        // a's stamp is read before the move and compared once the move is done.
        const QString stampAvant = test::lignes("SELECT updated_at FROM groupes_fonction WHERE id = 'a'").value(0).value("updated_at").toString();
        test::await(page->state()->onReorder(depart, arrivee));
        // The state's list, then the card order, must both match the expected display order.
        QCOMPARE(ids(page->state()->groupes()), affiches);
        QStringList cartes;
        for (QWidget *w : page->cartes())
            cartes << w->property("groupeId").toString();
        QCOMPARE(cartes, affiches);
        const QHash<QString, int> stockes = ordres();
        for (auto it = attendus.cbegin(); it != attendus.cend(); ++it)
            QCOMPARE(stockes.value(it.key()), it.value().toInt());
        // The order is this installation's own: not stamped.
        QCOMPARE(test::lignes("SELECT updated_at FROM groupes_fonction WHERE id = 'a'").value(0).value("updated_at").toString(), stampAvant);
        // Polled because the push may still be in flight; the whole move yields one request to
        // /api/sync/push.
        QTRY_COMPARE(m_server->requests("/api/sync/push").size(), 1);
    }

    void glisserLaPoignee()
    {
        groupesABC();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        QWidget *poignee = carte(page, "a")->findChild<QWidget *>("poignee");
        QVERIFY(poignee);
        QWidget *derniere = carte(page, "c");
        const QPoint centre = poignee->rect().center();
        // The last card's geometry is in its parent's coordinates, so it is mapped from that
        // parent into the handle's. The extra 5 px puts the drop point below the last card.
        const QPoint bas = poignee->mapFrom(derniere->parentWidget(), derniere->geometry().bottomLeft() + QPoint(0, 5));
        QMouseEvent appui(QEvent::MouseButtonPress, centre, poignee->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(poignee, &appui);
        // A drag move: no button changes, but the left button is held in the buttons state.
        QMouseEvent deplacement(QEvent::MouseMove, bas, poignee->mapToGlobal(bas), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(poignee, &deplacement);
        QMouseEvent relache(QEvent::MouseButtonRelease, bas, poignee->mapToGlobal(bas), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(poignee, &relache);
        // The state is reordered as soon as the release is delivered, while the stored ordre is
        // polled because the write and push run later.
        QCOMPARE(ids(page->state()->groupes()), (QStringList{"b", "c", "a"}));
        QTRY_COMPARE(ordres().value("a"), 2);
        QCOMPARE(ordres().value("b"), 0);
    }

    // Ctrl+Up / Ctrl+Down move the group whose control has the focus, stored as a drop stores
    // it; the focus stays on that control of that group; the handle says so.
    void deplacerAuClavier()
    {
        groupesABC();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        // The key clicks are sent to QApplication::focusWidget(), so the window is made active
        // first.
        pile.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        // The handle's tooltip names the shortcut.
        QVERIFY(carte(page, "a")->findChild<QWidget *>("poignee")->toolTip().contains(QStringLiteral("Ctrl+Haut")));
        // The focus sits on a's "modifier" button, not on the handle, and Ctrl+Down still moves a.
        carte(page, "a")->findChild<QToolButton *>("modifier")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(ids(page->state()->groupes()), (QStringList{"b", "a", "c"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(ids(page->state()->groupes()), (QStringList{"b", "c", "a"}));
        // The last one goes no lower.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(ids(page->state()->groupes()), (QStringList{"b", "c", "a"}));
        // After three presses the focus is still on a's "modifier" button, though its card moved
        // twice.
        QCOMPARE(QApplication::focusWidget(), carte(page, "a")->findChild<QToolButton *>("modifier"));
        // Stored as a drop stores it: b 0, c 1, a 2.
        QTRY_COMPARE(ordres().value("a"), 2);
        QCOMPARE(ordres().value("b"), 0);
        QCOMPARE(ordres().value("c"), 1);
        // Ctrl+Up moves a back above c, and its stored ordre goes back to 1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(ids(page->state()->groupes()), (QStringList{"b", "a", "c"}));
        QTRY_COMPARE(ordres().value("a"), 1);
    }

    // Home and End reach both ends of a list of 40 groups, the page keys move by a page, on
    // the same button of the card, the view following the focus.
    void extremitesAuClavier()
    {
        // Ids are zero-padded to two digits, g00 to g39, with ordre equal to the index.
        for (int i = 0; i < 40; ++i)
            ajouterGroupe(QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Groupe %1").arg(i),
                          {.ordre = i});
        connecterAdmin();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        pile.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        const auto bouton = [page](const char *id) { return carte(page, id)->findChild<QToolButton *>("modifier"); };
        // True when the focused widget has some visible area, that is, when the scroll view has
        // brought it into sight.
        const auto enVue = [page] {
            QWidget *w = QApplication::focusWidget();
            return !w->visibleRegion().isEmpty();
        };
        // The focus may settle only after events are processed, hence the polled check.
        bouton("g00")->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(bouton("g00")->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(QApplication::focusWidget(), bouton("g39"));
        QVERIFY(enVue());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        QWidget *unePageAvant = QApplication::focusWidget();
        // The test does not fix which card Page Up reaches, only that it left g39 and landed on
        // another card's "modifier" button.
        QVERIFY(unePageAvant != bouton("g39") && unePageAvant->objectName() == QLatin1String("modifier"));
        QVERIFY(enVue());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(QApplication::focusWidget(), bouton("g00"));
        QVERIFY(enVue());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        // Page Down likewise leaves g00 for another card.
        QVERIFY(QApplication::focusWidget() != bouton("g00"));
        QVERIFY(enVue());
    }

    void nouveauGroupeEnDernierUneSeuleFois()
    {
        ajouterGroupe("a", "Traite", {.ordre = 0});
        // x takes ordre 50 and is then deleted through deleteGroupe, before the page loads.
        ajouterGroupe("x", "Ancien", {.ordre = 50});
        test::await(db().deleteGroupe("x"));
        connecterAdmin();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        page->findChild<QToolButton *>("ajouterGroupe")->click();
        QPointer<FormulaireGroupe> f = formulaire(pile);
        QVERIFY(f);
        QCOMPARE(f->title(), QStringLiteral("Nouveau groupe"));
        // A second tap on + while the form is open opens nothing more.
        page->findChild<QToolButton *>("ajouterGroupe")->click();
        // The second click on + left a single form on the stack.
        QCOMPARE(pile.findChildren<FormulaireGroupe *>().size(), 1);
        // The name has spaces around it, and the description is nothing but spaces.
        f->champNom()->setText(QStringLiteral("  Atelier  "));
        f->champDescription()->setText(QStringLiteral("   "));
        QPushButton *creer = test::bouton(f, QStringLiteral("Créer"), true);
        QVERIFY(creer);
        creer->click();
        // A double click on Créer must still create one group: the query below expects exactly one
        // row.
        creer->click();
        QTRY_COMPARE(ids(page->state()->groupes()).size(), 2);
        const QList<QVariantMap> nouveaux =
            test::lignes("SELECT nom, ordre, couleur, description IS NULL AS sans, masque FROM groupes_fonction WHERE nom = 'Atelier'");
        QCOMPARE(nouveaux.size(), 1);
        // The new group is expected at ordre 51, one past the deleted x's 50, not 1 past a's 0.
        QCOMPARE(nouveaux[0].value("ordre").toInt(), 51);
        QCOMPARE(nouveaux[0].value("couleur").toString(), QStringLiteral("FF2196F3"));
        // The name was stored trimmed, since the query matches 'Atelier'. A blank description is
        // stored as NULL, and the colour defaults to the palette blue.
        QCOMPARE(nouveaux[0].value("sans").toInt(), 1);
        QCOMPARE(page->state()->groupes().last().nom(), QStringLiteral("Atelier"));
        QTRY_VERIFY(!m_server->requests("/api/sync/push").isEmpty());
    }

    // By keyboard alone: the name takes the focus, Tab goes down the form in reading order,
    // Enter creates; all twelve swatches are in sight without scrolling.
    void auClavier()
    {
        connecterAdmin();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        // The task is kept, not awaited, so the test can work the open form while the call is
        // pending.
        std::optional<QCoro::Task<void>> tache(page->state()->afficherDialogueGroupe());
        QPointer<FormulaireGroupe> f = formulaire(pile);
        QVERIFY(f);
        QTRY_COMPARE(QApplication::focusWidget(), f->champNom());
        QVERIFY(!f->findChild<QScrollArea *>());
        const QList<QPushButton *> pastilles = f->findChildren<QPushButton *>(QRegularExpression("^pastille_"));
        QCOMPARE(pastilles.size(), 12);
        // Each swatch's rectangle, mapped into the panel, must lie wholly inside it; the failure
        // message names the swatch.
        for (QPushButton *p : pastilles)
            QVERIFY2(f->panel()->rect().contains(QRect(p->mapTo(f->panel(), QPoint(0, 0)), p->size())),
                     qPrintable(p->objectName()));
        // Enter with an empty name does nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(f->isOpen());
        QTest::keyClicks(QApplication::focusWidget(), "Atelier");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f->champDescription());
        // The twelve swatches are one Tab stop; the arrows choose inside; Enter presses "Créer".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("pastilles"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        // Right from the initially marked swatch marks FFFF9800, and End marks FFFF5722.
        QCOMPARE(f->pastilleMarquee(), QStringLiteral("FFFF9800"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(f->pastilleMarquee(), QStringLiteral("FFFF5722"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // One Tab leaves the whole swatch group, and Backtab returns to it as a single stop.
        QVERIFY(!QApplication::focusWidget()->objectName().startsWith(QStringLiteral("pastille")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("pastilles"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The form may already be deleted once closed, which nulls the QPointer, so both cases
        // count as closed.
        QTRY_VERIFY(!f || !f->isOpen());
        QTRY_COMPARE(test::lignes("SELECT nom FROM groupes_fonction WHERE nom = 'Atelier'").size(), 1);
        // The colour saved is the one End marked.
        QCOMPARE(test::lignes("SELECT couleur FROM groupes_fonction WHERE nom = 'Atelier'").value(0).value("couleur").toString(),
                 QStringLiteral("FFFF5722"));
        QTRY_VERIFY(!m_server->requests("/api/sync/push").isEmpty());
    }

    // Escape closes the form without writing anything.
    void echapAnnule()
    {
        connecterAdmin();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        QVERIFY(QTest::qWaitForWindowActive(&pile));
        std::optional<QCoro::Task<void>> tache(page->state()->afficherDialogueGroupe());
        QPointer<FormulaireGroupe> f = formulaire(pile);
        // The name field takes the focus on opening; the test waits for that before typing.
        QTRY_COMPARE(QApplication::focusWidget(), f->champNom());
        QTest::keyClicks(QApplication::focusWidget(), "Atelier");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!f || !f->isOpen());
        // Escape left no row behind for the typed name.
        QVERIFY(test::lignes("SELECT id FROM groupes_fonction WHERE nom = 'Atelier'").isEmpty());
    }

    void nomVideNeFaitRien()
    {
        connecterAdmin();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        std::optional<QCoro::Task<void>> tache(page->state()->afficherDialogueGroupe());
        QPointer<FormulaireGroupe> f = formulaire(pile);
        f->champNom()->setText(QStringLiteral("   "));
        // enregistrer is awaited directly: with a whitespace-only name the form stays open,
        // nothing is written and no snack text appears.
        test::await(f->enregistrer());
        QVERIFY(f->isOpen());
        QVERIFY(test::lignes("SELECT id FROM groupes_fonction").isEmpty());
        QCOMPARE(test::texteSnack(&pile), QString());
        // Closes the form by hand, since the refused save left it open.
        f->done(false);
    }

    void couleurs_data()
    {
        // Columns: the stored colour text, the RGB drawn on the card's avatar, the swatch marked
        // in the form, a swatch to click (empty for none), and the text stored after saving.
        QTest::addColumn<QString>("stockee");
        QTest::addColumn<QRgb>("affichee");
        QTest::addColumn<QString>("marquee");
        QTest::addColumn<QString>("pastilleTapee");
        QTest::addColumn<QString>("enregistree");
        // A palette colour is drawn, marked and saved unchanged.
        QTest::newRow("bleu de la palette") << "FF2196F3" << QRgb(0xFF2196F3) << "FF2196F3" << "" << "FF2196F3";
        // Six digits read with alpha 0: no swatch is that colour; it gets one of its own.
        QTest::newRow("minuscules sans alpha") << "2196f3" << QRgb(0x002196F3) << "2196f3" << "" << "2196f3";
        // Unreadable: drawn in the fallback colour, the text kept.
        QTest::newRow("illisible") << "zz" << QRgb(0xFF2196F3) << "FF2196F3" << "" << "zz";
        // Clicking a palette swatch replaces the unreadable text with that swatch's value.
        QTest::newRow("illisible puis pastille") << "zz" << QRgb(0xFF2196F3) << "FFFF9800" << "FFFF9800" << "FFFF9800";
    }
    void couleurs()
    {
        QFETCH(QString, stockee);
        QFETCH(QRgb, affichee);
        QFETCH(QString, marquee);
        QFETCH(QString, pastilleTapee);
        QFETCH(QString, enregistree);
        ajouterGroupe("g", "Traite", {}, stockee);
        connecterAdmin();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        // The avatar exposes the drawn colour as a "couleur" property.
        QCOMPARE(carte(page, "g")->findChild<QLabel *>("avatar")->property("couleur").value<QRgb>(), affichee);
        // Passing the stored group opens the form in edit mode, titled after the group's name.
        std::optional<QCoro::Task<void>> tache(page->state()->afficherDialogueGroupe(page->state()->groupes().value(0)));
        QPointer<FormulaireGroupe> f = formulaire(pile);
        QVERIFY(f);
        QCOMPARE(f->title(), QStringLiteral("Modifier \"Traite\""));
        QCOMPARE(FormulaireGroupe::palette().size(), 12);
        if (!pastilleTapee.isEmpty())
            f->findChild<QPushButton *>(QStringLiteral("pastille_") + pastilleTapee)->click();
        QCOMPARE(f->pastilleMarquee(), marquee);
        // Exactly the swatches whose colour equals the marked one carry "choisie"; every other
        // swatch must not.
        for (QPushButton *p : f->findChildren<QPushButton *>())
            if (p->objectName().startsWith("pastille_"))
                QCOMPARE(p->property("choisie").toBool(), p->property("couleur").toString() == marquee);
        test::bouton(f, QStringLiteral("Enregistrer"), true)->click();
        QTRY_VERIFY(!f || !f->isOpen());
        QCOMPARE(couleurStockee("g"), enregistree);
    }

    void doublons_data()
    {
        // An empty groupe means a new group, "n" means editing Nuit; an empty refus means the name
        // is accepted.
        QTest::addColumn<QString>("groupe");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("refus");
        QTest::newRow("nouveau, autre casse") << "" << "traite" << "Un groupe « Traite » existe déjà.";
        // The name is trimmed and compared without case, so " TRAITE " collides with Traite; the
        // refusal names the stored group, not the typed text.
        QTest::newRow("renommé sur un autre") << "n" << " TRAITE " << "Un groupe « Traite » existe déjà.";
        // Changing only the case of its own name is allowed.
        QTest::newRow("sa propre casse") << "n" << "NUIT" << "";
        QTest::newRow("nom libre") << "" << "Atelier" << "";
    }
    void doublons()
    {
        QFETCH(QString, groupe);
        QFETCH(QString, nom);
        QFETCH(QString, refus);
        ajouterGroupe("t", "Traite", {.ordre = 0});
        ajouterGroupe("n", "Nuit", {.ordre = 1});
        connecterAdmin();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        std::optional<GroupeFonction> edite;
        if (!groupe.isEmpty())
            edite = page->state()->groupes().value(1);
        std::optional<QCoro::Task<void>> tache(page->state()->afficherDialogueGroupe(edite));
        QPointer<FormulaireGroupe> f = formulaire(pile);
        f->champNom()->setText(nom);
        test::await(f->enregistrer());
        // Counts rows not flagged as deleted.
        const int lignes = int(test::lignes("SELECT id FROM groupes_fonction WHERE supprime = 0").size());
        if (refus.isEmpty()) {
            QVERIFY(!f || !f->isOpen());
            // An accepted name is stored trimmed, exactly once.
            QCOMPARE(test::lignes("SELECT id FROM groupes_fonction WHERE nom = ?", {nom.trimmed()}).size(), 1);
        } else {
            QVERIFY(f->isOpen());
            QCOMPARE(test::texteSnack(&pile, SnackKind::Warning), refus);
            // On refusal the row count is unchanged, and Nuit keeps its name.
            QCOMPARE(lignes, 2);
            QCOMPARE(test::lignes("SELECT nom FROM groupes_fonction WHERE id = 'n'").value(0).value("nom").toString(),
                     QStringLiteral("Nuit"));
            f->done(false);
        }
    }

    void boutonsSelonLeCompte_data()
    {
        QTest::addColumn<QString>("compteId");
        QTest::addColumn<Compte>("compte");
        QTest::addColumn<bool>("masquer");
        QTest::addColumn<bool>("supprimer");
        // Columns: the user id, the account options, and whether the hide and delete buttons are
        // expected. The super-admin is recognised by its id alone, with empty options.
        QTest::newRow("administrateur") << "u1" << Compte{.estAdmin = true} << true << true;
        QTest::newRow("superadmin") << AuthService::idSuperAdmin << Compte{} << false << true;
        // A manager of this tab may edit and reorder, but neither hide nor delete.
        QTest::newRow("gestionnaire") << "u1" << Compte{.ongletsVisibles = QStringLiteral("gestion_groupes")} << false << false;
    }
    void boutonsSelonLeCompte()
    {
        QFETCH(QString, compteId);
        QFETCH(Compte, compte);
        QFETCH(bool, masquer);
        QFETCH(bool, supprimer);
        ajouterGroupe("g", "Traite", {.ordre = 1});
        // Adds the fallback group, which gets a card of its own.
        test::creerSansGroupe();
        // The current user is set directly so that the row's id, not only its options, is in play.
        AuthService::instance().setUtilisateurCourant(UtilisateurApp(compteId, "alice", "x", compte));
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        QWidget *c = carte(page, "g");
        QCOMPARE(bool(c->findChild<QToolButton *>("masquer")), masquer);
        QCOMPARE(bool(c->findChild<QToolButton *>("supprimer")), supprimer);
        // Every account shown here gets the edit button and the drag handle.
        QVERIFY(c->findChild<QToolButton *>("modifier"));
        QVERIFY(c->findChild<QWidget *>("poignee"));
        // Never a bin on the fallback group.
        QVERIFY(!carte(page, DatabaseHelper::idSansGroupe())->findChild<QToolButton *>("supprimer"));
    }

    void droitsVerifiesAuMomentDeLAction()
    {
        ajouterGroupe("g", "Traite");
        connecterAdmin();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        const GroupeFonction g = page->state()->groupes().value(0);
        // Drawn for an administrator, run by an account that is no longer one.
        test::connecterCompte({.ongletsVisibles = QStringLiteral("gestion_groupes")});
        // The refusal is shown as an error snack.
        test::await(page->state()->toggleMasque(g));
        QCOMPARE(test::texteSnack(&pile, SnackKind::Error), QStringLiteral("Action non autorisée pour ce compte."));
        // With the right missing, deleting opens no confirmation at all.
        test::await(page->state()->confirmerSuppression(g, 0));
        QVERIFY(!confirmation(pile));
        // Neither action changed the row.
        const QVariantMap ligne = test::lignes("SELECT masque, supprime FROM groupes_fonction WHERE id = 'g'").value(0);
        QCOMPARE(ligne.value("masque").toInt(), 0);
        QCOMPARE(ligne.value("supprime").toInt(), 0);
    }

    void masquerPuisMontrer()
    {
        ajouterGroupe("g", "Traite");
        connecterAdmin();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        QToolButton *b = carte(page, "g")->findChild<QToolButton *>("masquer");
        QCOMPARE(b->toolTip(), QStringLiteral("Masquer aux utilisateurs"));
        b->click();
        // The card may be rebuilt after the write, so the test polls for it and its hidden badge
        // before dereferencing.
        QTRY_VERIFY(carte(page, "g") && carte(page, "g")->findChild<QLabel *>("badgeMasque"));
        QCOMPARE(test::lignes("SELECT masque FROM groupes_fonction WHERE id = 'g'").value(0).value("masque").toInt(), 1);
        // The button is looked up again on the card as it now stands, since the earlier pointer
        // may belong to a replaced card.
        b = carte(page, "g")->findChild<QToolButton *>("masquer");
        QCOMPARE(b->toolTip(), QStringLiteral("Rendre visible"));
        QTRY_VERIFY(!m_server->requests("/api/sync/push").isEmpty());
    }

    void question_data()
    {
        QTest::addColumn<int>("nombre");
        QTest::addColumn<QString>("texte");
        // With no member, the question has no second sentence.
        QTest::newRow("sans membre") << 0 << "Supprimer le groupe \"G\" ?";
        // For 1 the noun is singular, while the verb and article stay as written.
        QTest::newRow("un") << 1 << "Supprimer le groupe \"G\" ? Ses 1 travailleur seront déplacés dans \"Sans groupe\".";
        QTest::newRow("trois") << 3 << "Supprimer le groupe \"G\" ? Ses 3 travailleurs seront déplacés dans \"Sans groupe\".";
    }
    void question()
    {
        QFETCH(int, nombre);
        QFETCH(QString, texte);
        // Static, so it is checked without a page or store.
        QCOMPARE(GestionGroupesPageState::questionSuppression(GroupeFonction("g", "G", "FF2196F3"), nombre), texte);
    }

    void suppressionDeplaceLesSeulsMembres()
    {
        ajouterGroupe("g", "G", {.ordre = 0});
        ajouterGroupe("h", "H", {.ordre = 1});
        ajouterTravailleur("t1", {"g"});
        ajouterTravailleur("t2", {"g"});
        // t1 and t2 belong only to g; t3 also belongs to h.
        ajouterTravailleur("t3", {"g", "h"});
        connecterAdmin();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        carte(page, "g")->findChild<QToolButton *>("supprimer")->click();
        ModalDialog *d = confirmation(pile);
        QVERIFY(d);
        QCOMPARE(d->title(), QStringLiteral("Confirmer la suppression"));
        QVERIFY(d->findChild<QLabel *>() && !d->findChildren<QLabel *>().isEmpty());
        bool texteTrouve = false;
        for (QLabel *l : d->findChildren<QLabel *>())
            texteTrouve |= l->text().contains(QStringLiteral("Ses 3 travailleurs seront déplacés dans \"Sans groupe\"."));
        QVERIFY(texteTrouve);
        test::bouton(d, QStringLiteral("Supprimer"), true)->click();
        // The fallback group, not seeded in this test, now appears first, before h.
        QTRY_COMPARE(ids(page->state()->groupes()), (QStringList{DatabaseHelper::idSansGroupe(), "h"}));
        // The deleted group stays in the table with supprime set to 1.
        QCOMPARE(test::lignes("SELECT supprime FROM groupes_fonction WHERE id = 'g'").value(0).value("supprime").toInt(), 1);
        const QString sans = DatabaseHelper::idSansGroupe();
        QCOMPARE(test::await(db().getGroupeIdsTravailleur("t1")), QStringList{sans});
        QCOMPARE(test::await(db().getGroupeIdsTravailleur("t2")), QStringList{sans});
        // Only members left with no group move to the fallback; t3 just loses g.
        QCOMPARE(test::await(db().getGroupeIdsTravailleur("t3")), QStringList{"h"});
        // Only t1 and t2 land in the fallback group.
        QCOMPARE(page->state()->nombreTravailleursDe(sans), 2);
        QCOMPARE(test::texteSnack(&pile, SnackKind::Info), QStringLiteral("Groupe \"G\" supprimé"));
        QTRY_VERIFY(!m_server->requests("/api/sync/push").isEmpty());
    }

    void sansGroupeRefuseEnRouge()
    {
        // The fallback group is the only group, so index 0 below is that group.
        test::creerSansGroupe();
        connecterAdmin();
        ScreenStack pile;
        GestionGroupesPage *page = ouvrir(pile);
        std::optional<QCoro::Task<void>> tache(
            page->state()->confirmerSuppression(page->state()->groupes().value(0), 0));
        ModalDialog *d = confirmation(pile);
        QVERIFY(d);
        // The question still opens for the fallback group; the refusal comes only after
        // confirming, as an error snack.
        test::bouton(d, QStringLiteral("Supprimer"), true)->click();
        QTRY_COMPARE(test::texteSnack(&pile, SnackKind::Error),
                     QStringLiteral("Le groupe « Sans groupe » ne peut pas être supprimé."));
        // The only row, the fallback group, was not flagged as deleted.
        QCOMPARE(test::lignes("SELECT supprime FROM groupes_fonction").value(0).value("supprime").toInt(), 0);
    }

    // The state alone, with a host that has no window: the rights before and after the
    // question, the write, its push and what it says.
    void suppressionSansFenetre_data()
    {
        QTest::addColumn<Compte>("compte");
        QTest::addColumn<bool>("reponse");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("supprime");
        QTest::addColumn<QStringList>("messages");
        // A manager without the delete right is refused before any question: no question, the
        // refusal text, no write and no push.
        QTest::newRow("gestion sans suppression")
            << Compte{.ongletsVisibles = QStringLiteral("gestion_groupes")} << true << 0 << false
            << QStringList{Droits::refus()};
        // The administrator answers no: one question, no message, nothing written.
        QTest::newRow("administrateur, non") << Compte{.estAdmin = true} << false << 1 << false << QStringList();
        // The administrator answers yes: one question, the row deleted, and the info text.
        QTest::newRow("administrateur, oui")
            << Compte{.estAdmin = true} << true << 1 << true << QStringList{"Groupe \"G\" supprimé"};
    }
    void suppressionSansFenetre()
    {
        QFETCH(Compte, compte);
        QFETCH(bool, reponse);
        QFETCH(int, questions);
        QFETCH(bool, supprime);
        QFETCH(QStringList, messages);
        ajouterGroupe("g", "G", {.ordre = 0});
        test::connecterCompte(compte);
        // The fake host answers each question with reponse and records the questions and texts it
        // is given.
        auto hote = std::make_shared<test::HoteFactice>();
        hote->reponse = reponse;
        // The state is built on the host alone, with no page or window.
        GestionGroupesPageState etat(hote);
        test::await(etat.chargerGroupes());
        QCOMPARE(ids(etat.groupes()), QStringList{"g"});
        test::await(etat.confirmerSuppression(etat.groupes().first(), 0));
        QCOMPARE(hote->questions.size(), questions);
        if (questions)
            QCOMPARE(hote->questions.first().titre, QStringLiteral("Confirmer la suppression"));
        QCOMPARE(hote->textes(), messages);
        QCOMPARE(test::lignes("SELECT supprime FROM groupes_fonction WHERE id = 'g'").value(0).value("supprime").toInt(),
                 supprime ? 1 : 0);
        // Pending syncs must end before the request count is read.
        QTRY_COMPARE_WITH_TIMEOUT(etat.synchronisationsEnCours(), 0, 15000);
        // A push is made exactly when the group was deleted.
        QCOMPARE(m_server->requests("/api/sync/push").isEmpty(), !supprime);
    }
};

// Builds a main that runs every private slot above as a test, with init and cleanup around each.
QTEST_MAIN(TestGestionGroupesPage)
#include "tst_gestion_groupes_page.moc"
