/*
 * Exercises SnackBar notifications shown over a ScreenStack inside a test window whose column puts
 * the stack above a fixed-height label strip. Before each test, init builds a fresh window and
 * cuts the default bar duration to 30 ms, so timed bars expire well inside the polling window of
 * QTRY_VERIFY. After each test, cleanup deletes the window, together with its children and any
 * bars parented to the stack, and restores the 4000 ms default. Tests watch bars through QPointer,
 * which becomes null once the bar is destroyed. Where closing a bar posts a deferred delete, the
 * tests flush DeferredDelete events before checking.
 */
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

class TestSnackBar : public QObject
{
    Q_OBJECT

    QWidget *m_window = nullptr;
    // Hosts the screens; bars shown for a screen end up parented to this stack, as
    // plainBarClosesAfterItsDuration checks.
    ScreenStack *m_stack = nullptr;
    // Sits below the stack in the same column, so tests can prove a bar never spills onto widgets
    // outside the stack.
    QLabel *m_strip = nullptr;

private slots:
    void init()
    {
        // Set before anything is built so every bar in the test picks up the short duration.
        SnackBar::setDefaultDurationMs(30);
        m_window = new QWidget;
        auto *column = new QVBoxLayout(m_window);
        column->setContentsMargins(0, 0, 0, 0);
        m_stack = new ScreenStack(m_window);
        // Stretch 1 gives the stack the whole height left over after the 24 px strip and the
        // layout spacing.
        column->addWidget(m_stack, 1);
        m_strip = new QLabel(QStringLiteral("strip"), m_window);
        m_strip->setFixedHeight(24);
        column->addWidget(m_strip);
        // A base screen, so m_stack->top() is never null for the tests that show bars on it.
        m_stack->push(new QLabel(QStringLiteral("home")));
        m_window->resize(400, 600);
        m_window->show();
        // Geometry checks and synthetic clicks need a mapped, laid-out window.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
        // The duration is static state shared across test functions, and heldBarDismissed raises
        // it to 60000, so it is restored here.
        SnackBar::setDefaultDurationMs(4000);
    }

    void plainBarClosesAfterItsDuration()
    {
        // Shown for the top screen, yet the bar is parented to the stack itself.
        QPointer<SnackBar> bar = SnackBar::show(m_stack->top(), QStringLiteral("Enregistré"), SnackKind::Success);
        QVERIFY(bar);
        QVERIFY(!bar->isHeld());
        QCOMPARE(bar->parentWidget(), m_stack);
        QTRY_VERIFY(bar.isNull());
    }

    void heldWhileItCarriesAnAction()
    {
        int actions = 0;
        SnackBarOptions options;
        options.actionLabel = QStringLiteral("Réessayer");
        options.onAction = [&] { ++actions; };
        QPointer<SnackBar> bar = SnackBar::show(m_stack->top(), QStringLiteral("Erreur"), SnackKind::Error, options);
        // A bar with an action waits for the user instead of running out.
        QVERIFY(bar->isHeld());
        // 120 ms is four times the 30 ms default; a timed bar would be gone by now.
        QTest::qWait(120);  // several default durations
        QVERIFY(bar);
        QPushButton *action = bar->findChild<QPushButton *>();
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Réessayer"));
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(actions, 1);
        // The click closes the bar through a deferred delete, so posted deletions are flushed
        // first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(bar.isNull());
    }

    void actionAddedLaterHoldsTheBar()
    {
        QPointer<SnackBar> bar = SnackBar::show(m_stack->top(), QStringLiteral("Supprimé"));
        QVERIFY(!bar->isHeld());
        // An empty callback still holds the bar: holding depends on the action label being set.
        bar->setAction(QStringLiteral("Annuler"), {});
        QVERIFY(bar->isHeld());
    }

    void progressBarHeldUnlessGivenADuration()
    {
        SnackBarOptions options;
        options.progress = true;
        QPointer<SnackBar> held = SnackBar::show(m_stack->top(), QStringLiteral("Synchronisation en cours..."),
                                                 SnackKind::Info, options);
        QVERIFY(held->isHeld());
        // The options are reused below with only durationMs changed.
        held->close();
        // An explicit duration overrides the hold that progress alone imposes.
        options.durationMs = 40;
        QPointer<SnackBar> bounded = SnackBar::show(m_stack->top(), QStringLiteral("Synchronisation en cours..."),
                                                    SnackKind::Info, options);
        QVERIFY(!bounded->isHeld());
        QTRY_VERIFY(bounded.isNull());
    }

    // Successive messages are shown one after the other, in their order: each waits until the
    // one before it is gone, and its time starts when it comes into sight.
    void newBarReplacesTheCurrentOne()
    {
        QPointer<SnackBar> first = SnackBar::show(m_stack->top(), QStringLiteral("un"));
        // Duration 0 keeps the first bar from closing on its own, so only the replacement can
        // remove it.
        first->setDuration(0);
        QPointer<SnackBar> second = SnackBar::show(m_stack->top(), QStringLiteral("deux"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QCOMPARE(SnackBar::current(m_stack->top()), second);
        // current is null right after hideCurrent, without any flush of posted deletions.
        SnackBar::hideCurrent(m_stack->top());
        QVERIFY(SnackBar::current(m_stack->top()).isNull());
    }

    void successiveBarsWaitTheirTurn()
    {
        SnackBarOptions enFile;
        // Queued bars wait behind the one in sight instead of replacing it.
        enFile.queued = true;
        QPointer<SnackBar> first = SnackBar::show(m_stack->top(), QStringLiteral("un"), SnackKind::Info, enFile);
        first->setDuration(0);
        QPointer<SnackBar> second = SnackBar::show(m_stack->top(), QStringLiteral("deux"), SnackKind::Info, enFile);
        QPointer<SnackBar> third = SnackBar::show(m_stack->top(), QStringLiteral("trois"), SnackKind::Info, enFile);
        // The first bar has no timer, and the clocks of the waiting bars have not started yet.
        QTest::qWait(80); // longer than the default duration: the waiting ones do not run out
        QVERIFY(first && second && third);
        QCOMPARE(SnackBar::current(m_stack->top()), first);
        QVERIFY(first->isVisible());
        QVERIFY(second->isWaiting() && !second->isVisible());
        // The list holds the bar in sight followed by the waiting ones, in the order they were
        // shown.
        QCOMPARE(SnackBar::all(m_stack->top()), (QList<SnackBar *>{first, second, third}));
        // Hiding the one in sight brings the next.
        SnackBar::hideCurrent(m_stack->top());
        // The second bar's 30 ms starts only now that it is in sight.
        QCOMPARE(SnackBar::current(m_stack->top()), second);
        QVERIFY(second->isVisible());
        QVERIFY(!third->isVisible());
        // The second bar runs out on its own, then the third comes into sight and runs out in
        // turn.
        QTRY_COMPARE(SnackBar::current(m_stack->top()), third);
        QTRY_VERIFY(third.isNull());
        QVERIFY(SnackBar::current(m_stack->top()).isNull());
        // One shown without queueing replaces the one in sight and those waiting.
        QPointer<SnackBar> held = SnackBar::show(m_stack->top(), QStringLiteral("quatre"), SnackKind::Info, enFile);
        held->setDuration(0);
        QPointer<SnackBar> waiting = SnackBar::show(m_stack->top(), QStringLiteral("cinq"), SnackKind::Info, enFile);
        // A show without queued clears both the held bar and the one waiting behind it.
        QPointer<SnackBar> replacing = SnackBar::show(m_stack->top(), QStringLiteral("six"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(held.isNull() && waiting.isNull());
        QCOMPARE(SnackBar::current(m_stack->top()), replacing);
    }

    // Floating: rounded, above the bottom edge, at most 600 wide. Full width: along the whole
    // bottom edge of the stack.
    void placements()
    {
        // At 900 px the stack is wider than the 600 px cap, so the cap itself is what gets
        // measured.
        m_window->resize(900, 600);
        // Lets the layout apply the resize before the bar reads the stack's size.
        QCoreApplication::processEvents();
        SnackBarOptions options;
        options.durationMs = 0;
        QPointer<SnackBar> floating = SnackBar::show(m_stack->top(), QStringLiteral("flottante"), SnackKind::Success, options);
        QCOMPARE(floating->placement(), SnackPlacement::Floating);
        QCOMPARE(floating->width(), 600);
        // QRect::bottom() is top + height - 1, so a value below height - 1 leaves a gap above the
        // stack's bottom edge.
        QVERIFY(floating->geometry().bottom() < m_stack->height() - 1);
        QVERIFY(floating->geometry().left() > 0);
        floating->close();
        options.placement = SnackPlacement::FullWidth;
        QPointer<SnackBar> full = SnackBar::show(m_stack->top(), QStringLiteral("pleine"), SnackKind::Error, options);
        QCOMPARE(full->geometry().left(), 0);
        QCOMPARE(full->width(), m_stack->width());
        // For a full-width bar, bottom equal to height - 1 means it sits flush on the bottom edge.
        QCOMPARE(full->geometry().bottom(), m_stack->height() - 1);
        // It follows the stack's width.
        m_window->resize(700, 600);
        // Polled because the bar follows the new width only after the layout has run.
        QTRY_COMPARE(full->width(), m_stack->width());
    }

    void barStaysInsideTheStack()
    {
        QPointer<SnackBar> bar = SnackBar::show(m_stack->top(), QStringLiteral("Ce pseudo est déjà utilisé"),
                                                SnackKind::Error);
        QCoreApplication::processEvents();
        // All three rectangles are mapped to window coordinates so they can be compared directly.
        const QRect inWindow(bar->mapTo(m_window, QPoint(0, 0)), bar->size());
        const QRect stack(m_stack->mapTo(m_window, QPoint(0, 0)), m_stack->size());
        const QRect strip(m_strip->mapTo(m_window, QPoint(0, 0)), m_strip->size());
        QVERIFY(stack.contains(inWindow));
        // The strip lies outside the stack, so the bar must not reach it.
        QVERIFY(!inWindow.intersects(strip));
        QCOMPARE(bar->text(), QStringLiteral("Ce pseudo est déjà utilisé"));
    }

    // A bar that waits for its action can be put away without using it: Escape (which then
    // leaves the screen where it is), a click on the bar, or its close button. A bar that runs
    // out by itself offers no close button and leaves Escape to the screen.
    void heldBarDismissed_data()
    {
        QTest::addColumn<QString>("geste");
        QTest::newRow("Échap") << "echap";
        QTest::newRow("clic sur le texte") << "clic";
        QTest::newRow("bouton fermer") << "fermer";
    }
    void heldBarDismissed()
    {
        QFETCH(QString, geste);
        // Focus and key events are only delivered once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        auto *ecran = new QWidget;
        auto *champ = new QLineEdit(ecran);
        m_stack->push(ecran);
        champ->setFocus();
        // Focus changes arrive asynchronously, hence the polling.
        QTRY_COMPARE(QApplication::focusWidget(), champ);
        int actions = 0;
        SnackBarOptions options;
        options.durationMs = 0;
        options.actionLabel = QStringLiteral("Partager");
        options.onAction = [&] { ++actions; };
        QPointer<SnackBar> bar = SnackBar::show(ecran, QStringLiteral("Export: 6 ligne(s)"), SnackKind::Success, options);
        QCoreApplication::processEvents();
        // The close button is found by its object name.
        auto *fermer = bar->findChild<QToolButton *>(QStringLiteral("kitSnackBarClose"));
        QVERIFY(fermer && fermer->isVisible());
        // Each data row performs exactly one dismissing gesture.
        if (geste == "echap")
            QTest::keyClick(champ, Qt::Key_Escape);
        else if (geste == "clic")
            QTest::mouseClick(bar->findChild<QLabel *>(), Qt::LeftButton);
        else
            QTest::mouseClick(fermer, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(bar.isNull());
        // Dismissing the bar must not run the action, and Escape must not pop the screen.
        QCOMPARE(actions, 0);
        QCOMPARE(m_stack->top(), ecran);
        // A bar on a timer is not held: no close button, Escape left to the screen.
        SnackBar::setDefaultDurationMs(60000);
        QPointer<SnackBar> courte = SnackBar::show(ecran, QStringLiteral("Enregistré"), SnackKind::Success);
        // isVisibleTo(courte) judges the button relative to its own bar, independent of window
        // state.
        QVERIFY(!courte->findChild<QToolButton *>(QStringLiteral("kitSnackBarClose"))->isVisibleTo(courte));
        QTest::keyClick(champ, Qt::Key_Escape);
        // The timed bar ignored Escape, so it is still alive.
        QVERIFY(courte);
    }

    // A held bar belongs to the screen it was shown for: covered or closed, it goes; a bar of
    // the screen that comes back on top is not touched.
    void heldBarNeverOutlivesItsScreen()
    {
        SnackBarOptions options;
        options.actionLabel = QStringLiteral("Partager");
        auto *conges = new QLabel(QStringLiteral("congés"));
        m_stack->push(conges);
        QPointer<SnackBar> export1 = SnackBar::show(conges, QStringLiteral("Export: 6 ligne(s)"), SnackKind::Success, options);
        // Popping the screen takes its held bar with it.
        QVERIFY(m_stack->pop());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(export1.isNull());

        auto *liste = new QLabel(QStringLiteral("liste"));
        m_stack->push(liste);
        QPointer<SnackBar> export2 = SnackBar::show(liste, QStringLiteral("Export: 3 travailleurs"), SnackKind::Success, options);
        // Covering the screen also removes its held bar.
        m_stack->push(new QLabel(QStringLiteral("dessus")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(export2.isNull());
        QVERIFY(SnackBar::current(m_stack).isNull());
        // Shown for the screen on top (from an overlay or the stack itself): the same rule.
        QPointer<SnackBar> export3 = SnackBar::show(m_stack, QStringLiteral("Export: 3 travailleurs"), SnackKind::Success, options);
        QVERIFY(m_stack->pop());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(export3.isNull());
    }

    // The action reads white on every colour, as the bar's text.
    void actionInWhite()
    {
        SnackBarOptions options;
        options.actionLabel = QStringLiteral("Partager");
        QPointer<SnackBar> bar = SnackBar::show(m_stack->top(), QStringLiteral("Export: 6 ligne(s)"), SnackKind::Success, options);
        auto *action = bar->findChild<QPushButton *>();
        // Polishing applies the style before the palette is read.
        action->ensurePolished();
        QCOMPARE(action->palette().color(QPalette::ButtonText), QColor(Qt::white));
    }

    void kindColours_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("success") << int(SnackKind::Success) << QColor(0xFF4CAF50);
        QTest::newRow("error") << int(SnackKind::Error) << QColor(0xFFF44336);
        QTest::newRow("warning") << int(SnackKind::Warning) << QColor(0xFFFF9800);
    }

    void kindColours()
    {
        // The kind is stored as an int in the data table and cast back to SnackKind here.
        QFETCH(int, kind);
        QFETCH(QColor, colour);
        QCOMPARE(SnackBar::colourFor(SnackKind(kind)), colour);
    }
};

// QTEST_MAIN supplies main and the application object; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestSnackBar)
#include "tst_snack_bar.moc"
