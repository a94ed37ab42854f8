/*
 * Exercises ScreenStack and the overlays opened over it, using Qt Test. The plain stack cases
 * build a bare ScreenStack and check push, pop, replace, the close callbacks and the results those
 * callbacks receive. The overlay and focus cases build a Root window whose stack sits above a
 * fixed strip. They open ModalDialog, BottomSheet or SideDrawer panels on a pushed screen and
 * drive them with synthetic clicks and keys. Results that arrive later are read with test::await,
 * and a zero-delay QTimer::singleShot queued before the await acts on the open dialog while the
 * await waits. Widgets deleted with deleteLater are checked only after flushDeletes has run the
 * pending DeferredDelete events.
 */
#include "support/await.h"
#include "support/environnement_test.h"
#include "widgets/etiquette.h"
#include "widgets/focus_garde.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <stdexcept>

namespace {

// Runs the deleteLater of removed screens and closed overlays.
void flushDeletes()
{
    // A null receiver makes Qt deliver the DeferredDelete events posted to every object. Without
    // this call, QPointer checks made right after a pop or close could still see the widget alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The name is set both as the label's text and as its objectName. Tests compare the objectName
// after top() or screenAt() to know which screen is where.
QWidget *screen(const QString &name)
{
    auto *w = new QLabel(name);
    w->setObjectName(name);
    return w;
}

// The root window's layout: the stack over a strip row that is not part of it.
struct Root
{
    // Held by value, so destroying a Root destroys the window and every child it holds, the stack
    // and its overlays included.
    QWidget window;
    ScreenStack *stack = nullptr;
    QLabel *strip = nullptr;

    Root()
    {
        auto *column = new QVBoxLayout(&window);
        // Zero margins and spacing put the stack's top-left at the window origin, so point (5,5)
        // in window coordinates lies over the screen area.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        stack = new ScreenStack(&window);
        // Stretch 1 gives the stack all the height the strip leaves. With the 600-pixel window and
        // the 24-pixel strip, the stack gets 576.
        column->addWidget(stack, 1);
        strip = new QLabel(QStringLiteral("strip"), &window);
        // The fixed height keeps the strip a separate band below the stack, and the dialog test
        // checks that the overlay never reaches this band.
        strip->setFixedHeight(24);
        column->addWidget(strip);
        window.resize(400, 600);
        window.show();
        // Waiting for exposure makes geometry, childAt and focus meaningful before any test
        // measures them.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // A plain screen pushed, the window active (it has a focus widget).
    QWidget *pageActive()
    {
        // A bare widget is enough here. Activating the window is what gives
        // QApplication::focusWidget a non-null value for the focus tests.
        auto *page = new QWidget;
        stack->push(page);
        window.activateWindow();
        // QVERIFY expands to a plain return on failure, so it is wrapped in a void lambda to
        // compile inside a function that returns a pointer.
        [&] { QVERIFY(QTest::qWaitForWindowActive(&window)); }();
        return page;
    }
};

// A screen with its title bar's back arrow at the top of `colonne`.
QWidget *ecranAvecRetour(QVBoxLayout *&colonne)
{
    // colonne is an out-parameter. It is set to the new screen's layout so callers can add widgets
    // below the TitleBar.
    auto *ecran = new QWidget;
    colonne = new QVBoxLayout(ecran);
    auto *barre = new TitleBar(QStringLiteral("Détail"), ecran);
    // The back arrow makes the bar emit backRequested. The Escape tests count that signal.
    barre->setBackButton();
    colonne->addWidget(barre);
    return ecran;
}

// Shared rows for the two focus-return tests. One row keeps the control that opened the screen or
// dialog, and the other deletes it before the close.
void avecOuvreurSupprime()
{
    QTest::addColumn<bool>("ouvreurSupprime");
    QTest::newRow("ouvreur là") << false;
    QTest::newRow("ouvreur supprimé") << true;
}

} // namespace

// Each private slot is one test case. A slot named X_data supplies the rows for X, and X runs once
// per row with the values read through QFETCH.
class TestScreenStack : public QObject
{
    Q_OBJECT

private slots:
    // pop(42) must run the callback exactly once with 42 and leave home on top. The popped widget
    // is watched through a QPointer and checked only after flushDeletes, because its deletion may
    // be deferred.
    void popRunsCallbackWithResultAndDeletesScreen()
    {
        ScreenStack stack;
        stack.push(screen("home"));
        // Seeded with a non-empty value so the comparison proves the callback overwrote it.
        QVariant received(QStringLiteral("untouched"));
        int calls = 0;
        QPointer<QWidget> detail = screen("detail");
        stack.push(detail, [&](const QVariant &r) {
            received = r;
            ++calls;
        });
        QCOMPARE(stack.top(), detail.data());
        QVERIFY(stack.pop(42));
        QCOMPARE(calls, 1);
        QCOMPARE(received, QVariant(42));
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.top()->objectName(), QStringLiteral("home"));
        flushDeletes();
        QVERIFY(detail.isNull());
    }

    void popWithoutResultGivesNull()
    {
        ScreenStack stack;
        stack.push(screen("home"));
        // Starts valid, holding 1, so an invalid value afterwards proves that pop() with no
        // argument hands the callback a null QVariant.
        QVariant received(1);
        stack.push(screen("detail"), [&](const QVariant &r) { received = r; });
        QVERIFY(stack.pop());
        QVERIFY(!received.isValid());
    }

    void lastScreenIsNotPopped()
    {
        ScreenStack stack;
        bool closed = false;
        stack.push(screen("home"), [&](const QVariant &) { closed = true; });
        // Popping the only screen is refused: pop returns false, the count stays 1 and that
        // screen's close callback does not run.
        QVERIFY(!stack.pop());
        QCOMPARE(stack.count(), 1);
        QVERIFY(!closed);
    }

    // Without a guard, a builder that throws gives an empty screen, and its reason goes to the log.
    void builderThatThrowsWithoutGuard()
    {
        ScreenStack stack;
        stack.push(screen("home"));
        // ignoreMessage fails the test if this exact warning is not emitted, and silences it if it
        // is. The expected text is a fixed prefix followed by the exception's message.
        QTest::ignoreMessage(QtWarningMsg, "Écran impossible à construire : colonne inconnue");
        // The builder overload is expected to catch the throw and still push a widget. That is why
        // the count becomes 2 and the top has an empty objectName.
        stack.push([]() -> QWidget * { throw std::runtime_error("colonne inconnue"); });
        QCOMPARE(stack.count(), 2);
        QVERIFY(stack.top());
        QVERIFY(stack.top()->objectName().isEmpty());
    }

    void replaceClosesOnlyTheTop()
    {
        ScreenStack stack;
        bool homeClosed = false;
        bool loginClosed = false;
        stack.push(screen("home"), [&](const QVariant &) { homeClosed = true; });
        QPointer<QWidget> login = screen("login");
        stack.push(login, [&](const QVariant &r) {
            loginClosed = true;
            QVERIFY(!r.isValid());
        });
        // Only the top screen is closed: login's callback runs with an invalid result, home's does
        // not, and groups takes index 1 with home still at index 0.
        stack.replace(screen("groups"));
        QVERIFY(loginClosed);
        QVERIFY(!homeClosed);
        QCOMPARE(stack.count(), 2);
        QCOMPARE(stack.top()->objectName(), QStringLiteral("groups"));
        QCOMPARE(stack.screenAt(0)->objectName(), QStringLiteral("home"));
        flushDeletes();
        QVERIFY(login.isNull());
    }

    void pushAndRemoveAllLeavesOnlyTheNewScreen()
    {
        ScreenStack stack;
        QStringList closedOrder;
        for (const char *name : {"a", "b", "c"}) {
            const QString n = QString::fromLatin1(name);
            // Each callback captures n by value, so it records its own name. The expected order c,
            // b, a shows the screens are closed from the top down.
            stack.push(screen(n), [&closedOrder, n](const QVariant &) { closedOrder << n; });
        }
        stack.pushAndRemoveAll(screen("login"));
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.top()->objectName(), QStringLiteral("login"));
        QCOMPARE(closedOrder, (QStringList{"c", "b", "a"}));
    }

    void callbackMayPushAgain()
    {
        ScreenStack stack;
        stack.push(screen("home"));
        // A push made from inside a close callback must be kept. After the pop the stack holds
        // home and next, so the count is 2 and next is on top.
        stack.push(screen("detail"), [&](const QVariant &) { stack.push(screen("next")); });
        QVERIFY(stack.pop());
        QCOMPARE(stack.count(), 2);
        QCOMPARE(stack.top()->objectName(), QStringLiteral("next"));
    }

    void pushForResultCompletesOnPop()
    {
        ScreenStack stack;
        stack.push(screen("home"));
        // Queued before the await so it runs while the await waits for pushForResult. It pops the
        // dialog screen with "saved", which becomes the awaited result.
        QTimer::singleShot(0, &stack, [&] { stack.pop(QStringLiteral("saved")); });
        const QVariant result = test::await(stack.pushForResult(screen("dialog")));
        QCOMPARE(result.toString(), QStringLiteral("saved"));
        QCOMPARE(stack.count(), 1);
    }

    void screenFindsItsStackAndClosesItself()
    {
        ScreenStack stack;
        stack.push(screen("home"));
        auto *page = new QWidget;
        // inner sits one level below page. This lets the lookups below show that of and screenOf
        // climb from a nested child to the stack and to its screen.
        auto *inner = new QPushButton(page);
        QVariant received;
        stack.push(page, [&](const QVariant &r) { received = r; });
        QCOMPARE(ScreenStack::of(inner), &stack);
        QCOMPARE(stack.screenOf(inner), page);
        // popFrom closes the screen holding inner, passing 7 to its callback, which leaves home
        // alone at count 1.
        QVERIFY(ScreenStack::popFrom(inner, 7));
        QCOMPARE(received, QVariant(7));
        QCOMPARE(stack.count(), 1);
    }

    void removeUnknownScreenIsRefused()
    {
        ScreenStack stack;
        stack.push(screen("home"));
        QWidget stranger;
        // A widget that was never pushed is refused by both remove and popFrom, each returning
        // false.
        QVERIFY(!stack.remove(&stranger));
        QVERIFY(!ScreenStack::popFrom(&stranger));
    }

    // Overlays.

    void dialogCoversTheStackButNotTheStrip()
    {
        Root root;
        auto *page = screen("home");
        root.stack->push(page);
        auto *dialog = new ModalDialog(QStringLiteral("Titre"));
        dialog->addButton(QStringLiteral("OK"), true);
        dialog->open(page);
        // Lets pending layout and show events run before any geometry is read.
        QCoreApplication::processEvents();

        // The dialog is expected to become a child widget of the stack, not a window of its own.
        QCOMPARE(dialog->parentWidget(), root.stack);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isWindow());
        // Both rectangles are mapped into window coordinates so the dialog, a child of the stack,
        // can be compared with the strip, a child of the window.
        const QRect barrier(dialog->mapTo(&root.window, QPoint(0, 0)), dialog->size());
        const QRect strip(root.strip->mapTo(&root.window, QPoint(0, 0)), root.strip->size());
        // The barrier covers exactly the stack: with the 400x600 window that is 400x576 at the
        // origin, while the strip starts at y 576.
        QCOMPARE(barrier, QRect(root.stack->mapTo(&root.window, QPoint(0, 0)), root.stack->size()));
        QVERIFY(!barrier.intersects(strip));
        QVERIFY(root.strip->isVisible());
        // What is drawn at each place: the strip itself below, the barrier over the screen.
        QCOMPARE(root.window.childAt(strip.center()), root.strip);
        // (5,5) is inside the stack's area, so childAt there must return the dialog or one of its
        // children.
        QWidget *overScreen = root.window.childAt(QPoint(5, 5));
        QVERIFY(overScreen == dialog || dialog->isAncestorOf(overScreen));
        QCOMPARE(root.stack->overlays().size(), 1);

        // Follows the stack's size.
        root.window.resize(500, 700);
        QCoreApplication::processEvents();
        QCOMPARE(dialog->size(), root.stack->size());
    }

    void confirmDialog_data()
    {
        // Four ways to end the confirm dialog. Only clicking the button whose text equals the
        // confirm label passed below yields true.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm") << "Supprimer" << true;
        QTest::newRow("cancel") << "Annuler" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("tap outside") << "barrier" << false;
    }

    void confirmDialog()
    {
        QFETCH(QString, action);
        QFETCH(bool, expected);
        Root root;
        auto *page = screen("home");
        root.stack->push(page);
        // Runs once the await has opened the dialog. It finds the single overlay, checks the
        // title, then performs the row's action. A QVERIFY failing inside this lambda returns only
        // from the lambda.
        QTimer::singleShot(0, root.stack, [&] {
            QList<OverlayPanel *> open = root.stack->overlays();
            QCOMPARE(open.size(), 1);
            auto *dialog = qobject_cast<ModalDialog *>(open.first());
            QVERIFY(dialog);
            QCOMPARE(dialog->title(), QStringLiteral("Confirmer la suppression"));
            if (action == "escape") {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else if (action == "barrier") {
                // (2,2) is a point at the barrier's corner, where the panel is expected not to be,
                // so the click lands on the barrier itself.
                QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
            } else {
                // test::bouton looks the button up in the dialog by the action text, the same text
                // given as the confirm label for the "confirm" row.
                QPushButton *button = test::bouton(dialog, action);
                QVERIFY(button);
                QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        // The :: prefix selects the free function. Inside this class the bare name would refer to
        // the confirmDialog slot.
        const bool result = test::await(::confirmDialog(page, QStringLiteral("Confirmer la suppression"),
                                                        QStringLiteral("Supprimer ?"),
                                                        QStringLiteral("Supprimer"), true));
        QCOMPARE(result, expected);
        flushDeletes();
        // After the deferred deletes have run, no overlay may remain on the stack, whichever way
        // the dialog ended.
        QVERIFY(root.stack->overlays().isEmpty());
    }

    // A question that fits the widest dialog is shown on one line: its "?" never wraps alone.
    void questionSurUneLigne()
    {
        Root root;
        // A wide window leaves room for the dialog to reach its widest size.
        root.window.resize(800, 600);
        auto *page = screen("home");
        root.stack->push(page);
        // Longer than the narrowest dialog and shorter than the widest, in whatever font.
        QString question = QStringLiteral("Appliquer \"Fin pause\" à 09:05 pour 12 travailleurs ?");
        // Measured with the font of a throwaway Etiquette.
        const QFontMetrics mesure(Etiquette(QStringLiteral("x")).font());
        // Each pass prepends five characters until the text is at least 380 pixels wide, so the
        // question exceeds that width on any platform font.
        while (mesure.horizontalAdvance(question) < 380)
            question.prepend(QStringLiteral("Bien "));
        QString vu;
        bool tient = false;
        bool uneLigne = false;
        QTimer::singleShot(0, root.stack, [&] {
            if (auto *dialog = qobject_cast<ModalDialog *>(root.stack->overlays().value(0))) {
                auto *texte = dialog->findChild<QLabel *>("kitConfirmText");
                // Polishing and processing events lets the label take its final font and width
                // before they are read.
                dialog->ensurePolished();
                QCoreApplication::processEvents();
                vu = texte->text();
                // The question's width in the label's own font, plus 8 pixels, must be at most
                // 480, the upper bound this test allows.
                tient = texte->fontMetrics().horizontalAdvance(question) + 8 <= 480;
                // One line means heightForWidth at the label's current width is below two line
                // spacings. For example, with a 16-pixel spacing it must be under 32.
                uneLigne = texte->heightForWidth(texte->width()) < 2 * texte->fontMetrics().lineSpacing();
                // done() with no value ends the dialog, and the await at the assertion below must
                // then read false.
                dialog->done();
            }
        });
        QVERIFY(!test::await(::confirmDialog(page, QStringLiteral("Pointage en lot"), question, QStringLiteral("Confirmer"))));
        QCOMPARE(vu, question);
        QVERIFY(tient);
        QVERIFY(uneLigne);
    }

    void nonDismissibleDialogIgnoresBarrierAndEscape()
    {
        Root root;
        root.stack->push(screen("home"));
        auto *dialog = new ModalDialog(QStringLiteral("Mise à jour"));
        // With barrier dismissal off, the click at (2,2) and Escape must emit no closed signal.
        // Only the button may close the dialog.
        dialog->setBarrierDismissible(false);
        QPushButton *later = dialog->addButton(QStringLiteral("Plus tard"), 3);
        QSignalSpy closed(dialog, &OverlayPanel::closed);
        dialog->open(root.stack->top());
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(closed.size(), 0);
        QTest::mouseClick(later, Qt::LeftButton);
        QCOMPARE(closed.size(), 1);
        // The first index picks the first emission and the second its only argument, the QVariant
        // 3 that was given to addButton.
        QCOMPARE(closed.first().first().value<QVariant>(), QVariant(3));
    }

    void clickInsidePanelDoesNotClose()
    {
        Root root;
        root.stack->push(screen("home"));
        auto *sheet = new BottomSheet;
        auto *label = new QLabel(QStringLiteral("Pointage en lot"));
        sheet->contentLayout()->addWidget(label);
        QSignalSpy closed(sheet, &OverlayPanel::closed);
        sheet->open(root.stack->top());
        QCoreApplication::processEvents();
        // The sheet lies at the bottom edge of the stack.
        QCOMPARE(sheet->panel()->geometry().bottom(), sheet->rect().bottom());
        // A click on content inside the panel must not count as a barrier click. The later click
        // at (2,2) is on the barrier and closes the sheet.
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(closed.size(), 0);
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(closed.size(), 1);
    }

    void sheetDraggedDownCloses_data()
    {
        // The threshold for closing lies somewhere between the two rows' distances: 10 pixels
        // snaps back and 150 pixels closes.
        QTest::addColumn<int>("drag");
        QTest::addColumn<bool>("closes");
        QTest::newRow("short drag snaps back") << 10 << false;
        QTest::newRow("long drag closes") << 150 << true;
    }

    void sheetDraggedDownCloses()
    {
        QFETCH(int, drag);
        QFETCH(bool, closes);
        Root root;
        root.stack->push(screen("home"));
        auto *sheet = new BottomSheet;
        auto *filler = new QWidget;
        // The fixed 200-pixel filler gives the panel a known height to drag against.
        filler->setFixedHeight(200);
        sheet->contentLayout()->addWidget(filler);
        QSignalSpy closed(sheet, &OverlayPanel::closed);
        sheet->open(root.stack->top());
        QCoreApplication::processEvents();
        const QRect resting = sheet->panel()->geometry();
        const QPoint start = resting.topLeft() + QPoint(resting.width() / 2, 4);  // the grab area
        // Events are built by hand so the move carries the held left button in its buttons state.
        // Positions are in the sheet's frame, and the global position comes from mapToGlobal.
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, sheet->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(sheet, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPoint(0, drag), Qt::LeftButton);
        // While dragging, the panel follows the pointer one to one. A resting top at Y moved by
        // 150 must sit at Y + 150.
        QCOMPARE(sheet->panel()->y(), resting.y() + drag);
        // On release the buttons state is NoButton, since the left button is no longer held.
        send(QEvent::MouseButtonRelease, start + QPoint(0, drag), Qt::NoButton);
        QCOMPARE(closed.size(), closes ? 1 : 0);
        // A short drag must restore the resting geometry exactly, not merely the same y.
        if (!closes)
            QCOMPARE(sheet->panel()->geometry(), resting);
    }

    void drawerOnTheLeftOverTheStack()
    {
        Root root;
        root.stack->push(screen("home"));
        auto *drawer = new SideDrawer;
        QPushButton *entry = drawer->addEntry(QStringLiteral("home"), Qt::blue, QStringLiteral("Accueil"));
        // The entry's click ends the drawer with "accueil", which the closed spy reads back as
        // that string.
        QObject::connect(entry, &QPushButton::clicked, drawer, [drawer] { drawer->done(QStringLiteral("accueil")); });
        QSignalSpy closed(drawer, &OverlayPanel::closed);
        drawer->open(root.stack->top());
        QCoreApplication::processEvents();
        QCOMPARE(drawer->parentWidget(), root.stack);
        // The drawer's panel spans the stack's full height.
        QCOMPARE(drawer->panel()->height(), root.stack->height());
        QTest::mouseClick(entry, Qt::LeftButton);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().value<QVariant>().toString(), QStringLiteral("accueil"));
    }

    void focusStaysInTheOpenDialog()
    {
        Root root;
        auto *page = new QWidget;
        auto *field = new QLineEdit(page);
        root.stack->push(page);
        root.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root.window));
        field->setFocus();
        QVERIFY(field->hasFocus());

        auto *dialog = new ModalDialog(QStringLiteral("Modifier l'heure"));
        auto *hours = new QLineEdit;
        dialog->contentLayout()->addWidget(hours);
        dialog->open(page);
        // While the dialog is open, focus cannot be moved to a widget beneath it. Once the dialog
        // closes, focus returns to the widget focused before it opened.
        field->setFocus();
        QVERIFY(!field->hasFocus());
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        dialog->done();
        QVERIFY(field->hasFocus());
    }

    // The named field, not the first one the overlay picks, has the focus once the dialog is
    // up; a dialog without one keeps the overlay's choice.
    void initialFocusGoesToTheNamedField()
    {
        Root root;
        auto *page = new QWidget;
        root.stack->push(page);
        root.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root.window));

        auto *dialog = new ModalDialog(QStringLiteral("Nouveau"));
        auto *first = new QLineEdit;
        auto *second = new QLineEdit;
        dialog->contentLayout()->addWidget(first);
        dialog->contentLayout()->addWidget(second);
        // second is named even though first comes earlier in the layout, so a dialog that focused
        // its first field would fail this test.
        dialog->setInitialFocus(second);
        dialog->open(page);
        // QTRY_COMPARE keeps processing events, by default for up to five seconds, until focus
        // settles on second.
        QTRY_COMPARE(QApplication::focusWidget(), second);
        dialog->done();

        auto *plain = new ModalDialog(QStringLiteral("Autre"));
        auto *only = new QLineEdit;
        plain->contentLayout()->addWidget(only);
        plain->open(page);
        QCoreApplication::processEvents();
        QVERIFY(plain->isAncestorOf(QApplication::focusWidget()));
        plain->done();
    }

    // A dialog opens with its first field focused, whatever comes before it (a text, a
    // disabled or hidden field), so what is typed first is not lost; buttons are not fields.
    void dialogOpensOnItsFirstField_data()
    {
        // Each entry is kind:name. The kind picks the widget type and the name becomes its
        // objectName, which the expected column refers to.
        QTest::addColumn<QStringList>("contenu");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("texte puis champ") << QStringList{"texte", "ligne:a", "ligne:b"} << "a";
        QTest::newRow("liste d'abord") << QStringList{"liste:a", "ligne:b"} << "a";
        QTest::newRow("champ désactivé") << QStringList{"inactif:a", "ligne:b"} << "b";
        QTest::newRow("champ caché") << QStringList{"cache:a", "case:b"} << "b";
        QTest::newRow("boutons seuls") << QStringList{"bouton:a"} << "";
    }
    void dialogOpensOnItsFirstField()
    {
        QFETCH(QStringList, contenu);
        QFETCH(QString, attendu);
        Root root;
        auto *page = new QWidget;
        auto *avant = new QLineEdit(page);
        root.stack->push(page);
        root.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root.window));
        avant->setFocus();

        auto *dialog = new ModalDialog(QStringLiteral("Nouvel utilisateur"));
        for (const QString &element : contenu) {
            // section(':', 0, 0) keeps the part before the first colon. For "texte" there is no
            // colon, so the whole entry is the kind and section(':', 1) is empty.
            const QString genre = element.section(':', 0, 0);
            QWidget *w = nullptr;
            if (genre == "texte")
                w = new QLabel(QStringLiteral("Identifiant"));
            else if (genre == "liste")
                w = new QComboBox;
            else if (genre == "case")
                w = new QCheckBox(QStringLiteral("Actif"));
            else if (genre == "bouton")
                w = new QPushButton(QStringLiteral("Choisir"));
            else
                w = new QLineEdit;
            w->setObjectName(element.section(':', 1));
            // Only the inactif kind is disabled.
            w->setEnabled(genre != "inactif");
            dialog->contentLayout()->addWidget(w);
            // Hidden after it is added, so the layout keeps the item while the widget is not
            // visible.
            if (genre == "cache")
                w->hide();
        }
        // Both buttons are always added, so the rows also check that buttons are not taken as the
        // first field.
        dialog->addButton(QStringLiteral("Annuler"), QVariant());
        dialog->addButton(QStringLiteral("Créer"), QVariant(), ModalDialog::ButtonStyle::Filled);
        dialog->open(page);
        if (attendu.isEmpty()) {
            QCoreApplication::processEvents();
            // With only buttons as content, focus must still be inside the dialog but not on any
            // button.
            QVERIFY(!qobject_cast<QAbstractButton *>(QApplication::focusWidget()));
            QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        } else {
            // objectNames are compared, with an empty string when nothing has focus, so a null
            // focus widget fails the comparison instead of crashing.
            QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), attendu);
            // Typed at once, the keys land in it.
            if (auto *ligne = qobject_cast<QLineEdit *>(QApplication::focusWidget())) {
                // Typing at once checks that the keys really land in the focused field and that
                // none are lost.
                QTest::keyClicks(ligne, "jdupont");
                QCOMPARE(ligne->text(), QStringLiteral("jdupont"));
            }
        }
        dialog->done();
    }

    // Escape and Alt+Left close the screen on top as its back arrow does (its own handler
    // runs); an open dialog takes Escape first, and the first screen stays.
    void escapeClosesThePushedScreen_data()
    {
        QTest::addColumn<int>("touche");
        QTest::addColumn<int>("modificateurs");
        QTest::newRow("Échap") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Alt+Gauche") << int(Qt::Key_Left) << int(Qt::AltModifier);
    }
    void escapeClosesThePushedScreen()
    {
        QFETCH(int, touche);
        QFETCH(int, modificateurs);
        // Sends the row's key and modifier to the given widget. The int columns are cast back to
        // Qt::Key and Qt::KeyboardModifiers.
        const auto taper = [&](QWidget *cible) {
            QTest::keyClick(cible, Qt::Key(touche), Qt::KeyboardModifiers(modificateurs));
        };
        Root root;
        root.stack->push(screen("home"));
        root.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root.window));

        auto *ecran = new QWidget;
        auto *colonne = new QVBoxLayout(ecran);
        auto *barre = new TitleBar(QStringLiteral("Congés & Absences"), ecran);
        barre->setBackButton();
        colonne->addWidget(barre);
        auto *champ = new QLineEdit(ecran);
        colonne->addWidget(champ);
        // backRequested must be emitted exactly once, proving the key goes through the title bar's
        // own back handling.
        QSignalSpy retours(barre, &TitleBar::backRequested);
        root.stack->push(ecran);
        champ->setFocus();
        QVERIFY(champ->hasFocus());

        // A dialog open over it: Escape closes the dialog alone.
        if (touche == Qt::Key_Escape) {
            auto *dialog = new ModalDialog(QStringLiteral("Question"));
            dialog->addButton(QStringLiteral("OK"), QVariant(), ModalDialog::ButtonStyle::Filled);
            bool ferme = false;
            dialog->open(ecran, [&](const QVariant &) { ferme = true; });
            QCoreApplication::processEvents();
            // The key goes to the dialog's focused control. It closes the dialog alone, leaving
            // two screens and no back request.
            taper(QApplication::focusWidget());
            QVERIFY(ferme);
            QCOMPARE(root.stack->count(), 2);
            QCOMPARE(retours.count(), 0);
        }

        // After a dialog has closed, focus may not be back on champ, so the key goes to whichever
        // widget holds focus.
        taper(champ->hasFocus() ? static_cast<QWidget *>(champ) : QApplication::focusWidget());
        QCOMPARE(retours.count(), 1);
        QCOMPARE(root.stack->count(), 1);
        flushDeletes();

        // On the first screen there is nothing to go back to; the key reaches the stack.
        QVERIFY(QApplication::focusWidget());
        // A second key on the home screen changes nothing, and the count stays 1.
        taper(QApplication::focusWidget());
        QCOMPARE(root.stack->count(), 1);
    }

    // Closing a pushed screen gives the focus back to the control that opened it, not to the
    // one the stacked layout picks; when that control is gone meanwhile, to the stack, whose
    // keys still work.
    void popRendLeFocusALOuvreur_data() { avecOuvreurSupprime(); }
    void popRendLeFocusALOuvreur()
    {
        QFETCH(bool, ouvreurSupprime);
        Root root;
        auto *accueil = new QWidget;
        auto *colonne = new QVBoxLayout(accueil);
        auto *premier = new QPushButton(QStringLiteral("Premier"), accueil);
        premier->setObjectName(QStringLiteral("premier"));
        // A QPointer so the row that deletes the opener can still compare against it afterwards,
        // reading null once it is gone.
        QPointer<QPushButton> ouvreur = new QPushButton(QStringLiteral("Ouvrir"), accueil);
        ouvreur->setObjectName(QStringLiteral("ouvreur"));
        auto *dernier = new QPushButton(QStringLiteral("Dernier"), accueil);
        dernier->setObjectName(QStringLiteral("dernier"));

        // premier and dernier surround the opener, so focus returned to the first or last button
        // instead would fail the comparison.
        colonne->addWidget(premier);
        colonne->addWidget(ouvreur);
        colonne->addWidget(dernier);
        root.stack->push(accueil);
        root.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root.window));
        QVBoxLayout *colonneEcran = nullptr;
        QWidget *ecran = ecranAvecRetour(colonneEcran);
        auto *champ = new QLineEdit(ecran);
        colonneEcran->addWidget(champ);
        connect(ouvreur, &QPushButton::clicked, root.stack, [&root, ecran] { root.stack->push(ecran); });
        ouvreur->setFocus();
        // Space on the focused button emits clicked, which pushes ecran through the connection
        // above.
        QTest::keyClick(ouvreur, Qt::Key_Space);
        QCOMPARE(root.stack->top(), ecran);
        champ->setFocus();
        QVERIFY(champ->hasFocus());
        // The opener is deleted while ecran is on top, before Escape closes that screen.
        if (ouvreurSupprime)
            delete ouvreur;
        QTest::keyClick(champ, Qt::Key_Escape);
        QCOMPARE(root.stack->count(), 1);
        flushDeletes();
        if (!ouvreurSupprime) {
            QCOMPARE(QApplication::focusWidget(), ouvreur.data());
        } else {
            // With the opener gone, the stack itself must take focus.
            QCOMPARE(QApplication::focusWidget(), root.stack);
            // Escape and Tab still go somewhere: Tab enters the screen.
            QTest::keyClick(root.stack, Qt::Key_Tab);
            QVERIFY(accueil->isAncestorOf(QApplication::focusWidget()));
        }
    }

    // A focused control deleted with its row (a list built again) leaves the keys to the
    // screen on top: Escape still closes it.
    void focusPerduResteDansLaPile()
    {
        Root root;
        root.pageActive();
        QVBoxLayout *colonne = nullptr;
        QWidget *ecran = ecranAvecRetour(colonne);
        auto *ligne = new QPushButton(QStringLiteral("07:00"), ecran);
        colonne->addWidget(ligne);
        root.stack->push(ecran);
        ligne->setFocus();
        QVERIFY(ligne->hasFocus());
        // Deleting the focused button leaves focus to be reassigned. After processEvents some
        // widget must hold it, so that Escape still pops ecran.
        delete ligne;
        QCoreApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_Escape);
        QCOMPARE(root.stack->count(), 1);
    }

    // A dialog gives the focus back to the control that opened it; when that one went with a
    // list built meanwhile, to the sheet under the dialog, whose Escape still closes it.
    void dialogueRendLeFocus_data() { avecOuvreurSupprime(); }
    void dialogueRendLeFocus()
    {
        QFETCH(bool, ouvreurSupprime);
        Root root;
        QWidget *page = root.pageActive();
        auto *feuille = new BottomSheet;
        QPointer<QPushButton> ouvreur = new QPushButton(QStringLiteral("07:00"));
        feuille->contentLayout()->addWidget(ouvreur);
        bool feuilleFermee = false;
        feuille->open(page, [&](const QVariant &) { feuilleFermee = true; });
        ouvreur->setFocus();
        auto *dialog = new ModalDialog(QStringLiteral("Modifier l'heure"));
        dialog->contentLayout()->addWidget(new QLineEdit);
        // The OK button carries true as its value.
        dialog->addButton(QStringLiteral("OK"), true, ModalDialog::ButtonStyle::Filled);
        dialog->open(page);
        QCoreApplication::processEvents();
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        if (ouvreurSupprime)
            delete ouvreur;
        // Return on the focused line edit is expected to press OK and close the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!dialog->isOpen());
        if (!ouvreurSupprime) {
            QCOMPARE(QApplication::focusWidget(), ouvreur.data());
        } else {
            // With the opener deleted, focus falls to the sheet beneath the dialog.
            QCOMPARE(QApplication::focusWidget(), feuille);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(feuilleFermee);
        // Escape closes the sheet, and focus then ends on the stack.
        QCOMPARE(QApplication::focusWidget(), root.stack);
    }

    // Tab goes round a dialog in reading order, whatever order its controls were made in: a
    // row built again stays in its place, the buttons last, and it never leaves the dialog.
    void tabSuitLOrdreDeLecture()
    {
        Root root;
        QWidget *page = root.pageActive();
        auto *dialog = new ModalDialog(QStringLiteral("Pointage manuel"));
        const auto champ = [dialog](const QString &nom) {
            // Fields are parented straight to the panel, so their creation order can differ from
            // their order in the layout.
            auto *c = new QLineEdit(dialog->panel());
            c->setObjectName(nom);
            return c;
        };
        auto *ligneHaut = new QHBoxLayout;
        ligneHaut->addWidget(champ(QStringLiteral("arrivee")));
        ligneHaut->addWidget(champ(QStringLiteral("depart")));
        dialog->contentLayout()->addLayout(ligneHaut);
        auto *pauses = new QVBoxLayout;
        dialog->contentLayout()->addLayout(pauses);
        dialog->addButton(QStringLiteral("Annuler"), false)->setObjectName(QStringLiteral("annuler"));
        dialog->addButton(QStringLiteral("Enregistrer"), true, ModalDialog::ButtonStyle::Filled)
            ->setObjectName(QStringLiteral("enregistrer"));
        dialog->open(page);
        QCoreApplication::processEvents();
        // Made after the buttons, shown above them.
        auto *lignePause = new QHBoxLayout;
        lignePause->addWidget(champ(QStringLiteral("debutPause")));
        lignePause->addWidget(champ(QStringLiteral("finPause")));
        pauses->addLayout(lignePause);
        // Widgets created under a visible parent stay hidden until shown, so the new pause fields
        // are shown explicitly.
        for (QLineEdit *c : dialog->panel()->findChildren<QLineEdit *>())
            c->show();
        // Activating the layout gives the new row its final geometry before Tab order is walked.
        dialog->panel()->layout()->activate();
        QCoreApplication::processEvents();

        auto *premier = dialog->findChild<QLineEdit *>(QStringLiteral("arrivee"));
        premier->setFocus();
        QStringList parcours;
        // Seven Tabs from arrivee visit the six controls and come back to arrivee, which shows the
        // focus wraps inside the dialog. The loop leaves focus on depart.
        for (int i = 0; i < 7; ++i) {
            parcours << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(parcours, (QStringList{"arrivee", "depart", "debutPause", "finPause", "annuler", "enregistrer",
                                        "arrivee"}));
        // Now on "depart": back twice, round the start.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        // Two Shift+Tabs go from depart to arrivee and then wrap back to enregistrer.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("enregistrer"));
        dialog->done();
    }

    // A dialog that opens by itself: Enter presses nothing until a button has the focus.
    void entreeSurLeBoutonFocaliseSeulement()
    {
        Root root;
        QWidget *page = root.pageActive();
        auto *dialog = new ModalDialog(QStringLiteral("Mise à jour"));
        dialog->setEnterOnFocusedOnly();
        int appuis = 0;
        dialog->addButton(QStringLiteral("Plus tard"), QVariant());
        QPushButton *principal = dialog->addActionButton(QStringLiteral("Mettre à jour"), [&appuis] { ++appuis; },
                                                         ModalDialog::ButtonStyle::Filled);
        dialog->open(page);
        QCoreApplication::processEvents();
        // The first Return, sent wherever focus starts, must press nothing and keep the dialog
        // open.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(appuis, 0);
        QVERIFY(dialog->isOpen());
        // Tabs until the filled button holds focus.
        while (QApplication::focusWidget() != principal)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Return on the focused button runs its action once.
        QTest::keyClick(principal, Qt::Key_Return);
        QCOMPARE(appuis, 1);
        dialog->done();
    }

    // Ctrl+F goes to the search field of the screen on top.
    void ctrlFVaALaRecherche()
    {
        Root root;
        auto *ecran = new QWidget;
        auto *colonne = new QVBoxLayout(ecran);
        auto *bouton = new QPushButton(QStringLiteral("Carte"), ecran);
        auto *recherche = new QLineEdit(QStringLiteral("jean"), ecran);
        recherche->setObjectName(QStringLiteral("recherche"));
        colonne->addWidget(bouton);
        colonne->addWidget(recherche);
        root.stack->push(ecran);
        root.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root.window));
        // Focus starts on the button, so Ctrl+F has to move it to the search field.
        bouton->setFocus();
        QTest::keyClick(bouton, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(recherche->hasFocus());
        // Selected: what is typed replaces it.
        QTest::keyClicks(recherche, QStringLiteral("an"));
        // Ctrl+F selected the existing text, so typing "an" replaces it entirely.
        QCOMPARE(recherche->text(), QStringLiteral("an"));
    }

    // The same item of a list built again gets the focus back; while it is held disabled the
    // focus waits on the panel, and comes back at the next rebuild.
    void focusSurLeMemeElementReconstruit()
    {
        Root root;
        auto *page = new QWidget;
        auto *colonne = new QVBoxLayout(page);
        auto *liste = new QWidget(page);
        auto *lignes = new QVBoxLayout(liste);
        colonne->addWidget(liste);
        root.stack->push(page);
        root.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root.window));
        // The guard watches liste, with page as the fallback. Each rebuild calls noter before the
        // old rows go and rendre after the new ones are in.
        FocusReconstruit garde(liste, page);
        const auto construire = [&](bool actifs) {
            garde.noter();
            // Empties the layout. Each old button is hidden, which drops its focus, and deleted
            // later.
            while (QLayoutItem *item = lignes->takeAt(0)) {
                item->widget()->hide();
                item->widget()->deleteLater();
                delete item;
            }
            for (const char *nom : {"p1", "p2", "p3"}) {
                auto *b = new QPushButton(QString::fromLatin1(nom), liste);
                b->setObjectName(QString::fromLatin1(nom));
                // When actifs is false, every new button is disabled and none of them can take
                // focus.
                b->setEnabled(actifs);
                lignes->addWidget(b);
                b->show();
            }
            garde.rendre();
        };
        construire(true);
        liste->findChild<QPushButton *>(QStringLiteral("p3"))->setFocus();
        construire(false);
        // The rebuild with disabled buttons leaves focus waiting on page.
        QCOMPARE(QApplication::focusWidget(), page);
        construire(true);
        flushDeletes();
        QVERIFY(QApplication::focusWidget());
        // The rebuild with enabled buttons gives focus back to a new widget that has the same
        // objectName, p3.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("p3"));
        // Gone elsewhere meanwhile: the rebuild leaves the focus there.
        auto *ailleurs = new QLineEdit(page);
        colonne->addWidget(ailleurs);
        ailleurs->show();
        ailleurs->setFocus();
        construire(true);
        // Focus on ailleurs, outside liste, is left where it is by the rebuild.
        QCOMPARE(QApplication::focusWidget(), ailleurs);
    }

    void dialogAwaiterEndsWhenTheWindowGoes()
    {
        // Root is on the heap so the timer can delete it while exec is still pending.
        auto *root = new Root;
        root->stack->push(screen("home"));
        auto *dialog = new ModalDialog(QStringLiteral("Titre"));
        QTimer::singleShot(0, [root] { delete root; });
        // root->stack->top() is evaluated before the await starts, while root still exists.
        // Deleting the window must end the await with an invalid QVariant.
        const QVariant result = test::await(dialog->exec(root->stack->top()));
        QVERIFY(!result.isValid());
    }
};

// QTEST_MAIN creates the QApplication that the widget tests need and runs every slot. The moc
// include supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(TestScreenStack)
#include "tst_screen_stack.moc"
