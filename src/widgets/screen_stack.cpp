/*
 * Keeps an ordered list of screen entries mirrored in a QStackedWidget; the last entry is the one
 * shown. Adding goes through push, and removal goes through takeScreen. takeScreen hides the
 * screen, deletes it later, restores focus when the top went, and runs the close callback last.
 * showTop switches the visible widget and emits topChanged. Application focus changes are recorded
 * per entry, so closing a screen hands the keyboard back to the control last used beneath it.
 * Screens built from a Fabrique go through a process-wide guard.
 */
#include "widgets/screen_stack.h"

#include "widgets/completion.h"
#include "widgets/focus_garde.h"
#include "widgets/overlay.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

ScreenStack::ScreenStack(QWidget *parent) : QWidget(parent), m_stacked(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("ScreenStack"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stacked);
    // The stack is the connection's context, so the connection ends when the stack is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *maintenant) { suivreFocus(maintenant); });
}

ScreenStack::~ScreenStack()
{
    // Screens go with the widget tree; their callbacks are not run at teardown.
    m_entries.clear();
}

ScreenStack *ScreenStack::enclosing(const QWidget *widget)
{
    // Starts with the widget itself, then climbs its parents.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<ScreenStack *>(const_cast<QWidget *>(w)))
            return stack;
    }
    return nullptr;
}

ScreenStack *ScreenStack::of(const QWidget *widget)
{
    if (auto *stack = enclosing(widget))
        return stack;
    if (QWidget *active = QApplication::activeWindow()) {
        if (auto *stack = enclosing(active))
            return stack;
        if (auto *stack = active->findChild<ScreenStack *>())
            return stack;
    }
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *stack = qobject_cast<ScreenStack *>(top))
            return stack;
        if (auto *stack = top->findChild<ScreenStack *>())
            return stack;
    }
    return nullptr;
}

void ScreenStack::push(QWidget *screen, CloseCallback onClosed)
{
    Q_ASSERT(screen);
    // The entry is added before showTop runs, so top() already returns the new screen.
    m_entries.append(Entry{screen, std::move(onClosed)});
    m_stacked->addWidget(screen);
    showTop();
}

QCoro::Task<QVariant> ScreenStack::pushForResult(QWidget *screen)
{
    kit::Completion<QVariant> done;
    // The callback keeps a copy of the completion and completes it when the screen is removed.
    push(screen, [done](const QVariant &result) { done.complete(result); });
    co_return co_await done.wait();
}

void ScreenStack::replace(QWidget *screen, CloseCallback onClosed)
{
    // Taken before the push. The old top is removed only after the new screen is on top, so the
    // stack never empties. Since it is no longer the top, its removal does not move the focus.
    QWidget *previous = top();
    push(screen, std::move(onClosed));
    if (previous)
        remove(previous);
}

void ScreenStack::pushAndRemoveAll(QWidget *screen, CloseCallback onClosed)
{
    // Trace: [A, B] with C pushed becomes [A, B, C]; index 1 (B) goes, then index 0 (A), leaving
    // [C].
    push(screen, std::move(onClosed));
    // Top down, as each screen closes in turn.
    while (m_entries.size() > 1)
        takeScreen(int(m_entries.size()) - 2, QVariant());
}

namespace {
ScreenStack::Garde &garde()
{
    // One guard for every stack in the process.
    static ScreenStack::Garde g;
    return g;
}
} // namespace

void ScreenStack::setGarde(Garde g)
{
    garde() = std::move(g);
}

QWidget *ScreenStack::construire(const Fabrique &fabrique)
{
    QWidget *ecran = nullptr;
    // With a guard installed, catching a throwing builder is left to the guard.
    if (garde()) {
        ecran = garde()(fabrique);
    } else {
        try {
            ecran = fabrique();
        } catch (const std::exception &e) {
            qWarning().noquote() << "Écran impossible à construire :" << QString::fromUtf8(e.what());
        }
    }
    // A null result, or a caught exception, becomes an empty QWidget, so the push always receives
    // a screen.
    return ecran ? ecran : new QWidget;
}

void ScreenStack::push(const Fabrique &fabrique, CloseCallback onClosed)
{
    push(construire(fabrique), std::move(onClosed));
}

QCoro::Task<QVariant> ScreenStack::pushForResult(Fabrique fabrique)
{
    // Returns the widget overload's task directly; the screen is built now, not when the task is
    // awaited.
    return pushForResult(construire(fabrique));
}

void ScreenStack::replace(const Fabrique &fabrique, CloseCallback onClosed)
{
    replace(construire(fabrique), std::move(onClosed));
}

void ScreenStack::pushAndRemoveAll(const Fabrique &fabrique, CloseCallback onClosed)
{
    pushAndRemoveAll(construire(fabrique), std::move(onClosed));
}

bool ScreenStack::pop(const QVariant &result)
{
    // The bottom screen is never popped.
    if (m_entries.size() <= 1)
        return false;
    takeScreen(int(m_entries.size()) - 1, result);
    return true;
}

bool ScreenStack::remove(QWidget *screen, const QVariant &result)
{
    // The first matching entry is removed, from the bottom up.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).screen == screen) {
            takeScreen(i, result);
            return true;
        }
    }
    return false;
}

bool ScreenStack::popFrom(const QWidget *widget, const QVariant &result)
{
    ScreenStack *stack = enclosing(widget);
    if (!stack)
        return false;
    // The entry screen holding the widget, found in its nearest enclosing stack.
    QWidget *screen = stack->screenOf(widget);
    return screen && stack->remove(screen, result);
}

QWidget *ScreenStack::top() const
{
    return m_entries.isEmpty() ? nullptr : m_entries.last().screen.data();
}

int ScreenStack::count() const { return int(m_entries.size()); }

QWidget *ScreenStack::screenAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).screen.data() : nullptr;
}

bool ScreenStack::contains(const QWidget *screen) const
{
    for (const Entry &e : m_entries) {
        if (e.screen == screen)
            return true;
    }
    return false;
}

QWidget *ScreenStack::screenOf(const QWidget *widget) const
{
    // Stops at the stack itself, so widgets in overlays, which are not entries, give null.
    for (const QWidget *w = widget; w && w != this; w = w->parentWidget()) {
        if (contains(w))
            return const_cast<QWidget *>(w);
    }
    return nullptr;
}

QList<OverlayPanel *> ScreenStack::overlays() const
{
    QList<OverlayPanel *> open;
    // Overlays are direct children of the stack; closed ones are skipped.
    for (OverlayPanel *panel : findChildren<OverlayPanel *>(Qt::FindDirectChildrenOnly)) {
        if (panel->isOpen())
            open.append(panel);
    }
    return open;
}

void ScreenStack::suivreFocus(QWidget *maintenant)
{
    if (maintenant) {
        // The stacked layout's own choice while a screen goes is not the user's.
        if (m_retrait || !isAncestorOf(maintenant))
            return;
        // Null inside an overlay: they are not screens.
        QWidget *ecran = screenOf(maintenant);
        if (!ecran)
            return;
        // Stores the focused control on its screen's entry; focus on the screen widget itself is
        // not stored.
        for (Entry &e : m_entries)
            if (e.screen == ecran && ecran != maintenant)
                e.focus = maintenant;
        return;
    }
    // The focused widget was deleted or hidden with nothing after it: once that is over, the
    // window's keys come back to the stack (or the overlay on top) instead of reaching nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Queued, so the check runs once the current event is over. It acts only if nothing
            // has taken the focus by then.
            if (!QApplication::focusWidget() && isVisible() && window()->isActiveWindow())
                rendreFocusPerdu(this);
        },
        Qt::QueuedConnection);
}

void ScreenStack::rendreFocus()
{
    QWidget *ecran = top();
    if (!ecran)
        return;
    // The entry that matches top(), which is non-null here.
    const QPointer<QWidget> dernier = m_entries.last().focus;
    // The stored control must still exist, lie inside the top screen, be visible within it and be
    // enabled; otherwise the stack itself takes the focus.
    if (dernier && ecran->isAncestorOf(dernier) && dernier->isVisibleTo(ecran) && dernier->isEnabled())
        dernier->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void ScreenStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

bool ScreenStack::retourClavier()
{
    // An open overlay answers Escape itself; the first screen has nowhere to go back to.
    if (m_entries.size() <= 1 || !overlays().isEmpty())
        return false;
    QWidget *ecran = top();
    if (!ecran)
        return false;
    // The first title bar with a visible, enabled back button wins.
    for (TitleBar *barre : ecran->findChildren<TitleBar *>()) {
        QToolButton *retour = barre->backButton();
        if (retour && retour->isVisibleTo(ecran) && retour->isEnabled()) {
            // As the arrow does, so that a screen that asks before leaving still asks.
            retour->click();
            return true;
        }
    }
    return false;
}

void ScreenStack::keyPressEvent(QKeyEvent *event)
{
    const bool echap = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    const bool altGauche = event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier;
    // The Back key is accepted with any modifiers.
    if ((echap || altGauche || event->key() == Qt::Key_Back) && retourClavier()) {
        event->accept();
        return;
    }
    // Only with no overlay open and a screen on top. The first visible, enabled field named
    // "recherche" is used.
    if (event->matches(QKeySequence::Find) && overlays().isEmpty() && top()) {
        // The screen's search field, where it has one (named so).
        for (auto *champ : top()->findChildren<QLineEdit *>(QStringLiteral("recherche"))) {
            if (champ->isVisible() && champ->isEnabled()) {
                champ->setFocus(Qt::ShortcutFocusReason);
                champ->selectAll();
                event->accept();
                return;
            }
        }
    }
    // Keys not handled here go to QWidget's default handling.
    QWidget::keyPressEvent(event);
}

void ScreenStack::takeScreen(int index, const QVariant &result)
{
    const bool dessus = index == m_entries.size() - 1;
    // Read before removal. focusDedans is true with no focus, focus on the stack or window, or
    // focus inside the removed screen.
    QWidget *focus = QApplication::focusWidget();
    const bool focusDedans = !focus || focus == this || focus == window()
        || (screenAt(index) && screenAt(index)->isAncestorOf(focus));
    Entry entry = m_entries.takeAt(index);
    // While set, suivreFocus ignores the focus moves the stacked widget makes.
    m_retrait = true;
    if (QWidget *screen = entry.screen.data()) {
        m_stacked->removeWidget(screen);
        screen->hide();
        screen->deleteLater();
        // The pointer is still valid here, since deletion waits for the event loop.
        emit screenRemoved(screen);
    }
    m_retrait = false;
    showTop();
    // Back where the user was on the screen now on top, not where the stacked layout put it.
    if (dessus && focusDedans)
        rendreFocus();
    // Last, so that the callback sees the stack as it now is (and may push again).
    if (entry.onClosed)
        entry.onClosed(result);
}

void ScreenStack::showTop()
{
    QWidget *current = top();
    if (current && m_stacked->currentWidget() != current)
        m_stacked->setCurrentWidget(current);
    if (current) {
        // Focus left on a screen now hidden (or on nothing) comes to the stack: its keys reach
        // it, and Tab goes on into the screen on top.
        QWidget *focus = QApplication::focusWidget();
        bool dansOverlay = false;
        // Whether the focus sits in an overlay under the stack, which showTop leaves alone.
        for (QWidget *w = focus; w && w != this; w = w->parentWidget())
            dansOverlay = dansOverlay || qobject_cast<OverlayPanel *>(w);
        // Focus on nothing, on the window, or on a hidden screen of this stack (not an overlay)
        // goes back to the top screen.
        if (!focus || focus == window() || (isAncestorOf(focus) && !current->isAncestorOf(focus) && !dansOverlay))
            rendreFocus();
    }
    // Emitted when the top changes, and on every call while the stack is empty.
    if (current != m_shown || !current) {
        m_shown = current;
        emit topChanged(current);
    }
}
