/*
 * Builds the app's overlays: a full-screen OverlayPanel that fills its host with a barrier colour
 * behind a white panel placed in the centre, along the bottom or at the left, and the ModalDialog,
 * BottomSheet and SideDrawer built on it. open parents the overlay to a host, follows the host's
 * resizes and the panel's layout requests, and pulls stray focus back into the panel. done closes
 * it once: it restores focus, emits closed, schedules deletion and passes the result to the
 * callback, which exec turns into an awaitable value. ordreDeLecture gives the Tab order by
 * on-screen position, and pressOnEnter maps Enter to a button.
 */
#include "widgets/cadre_ecran.h"
#include "widgets/etiquette.h"
#include "widgets/overlay.h"

#include "widgets/completion.h"
#include "widgets/focus_garde.h"
#include "widgets/focus_theme.h"
#include "widgets/material_icon.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Picks where the overlay goes: the enclosing ScreenStack when there is one, else the widget's
// window, and with no widget at all whatever ScreenStack::of(nullptr) returns. open treats a null
// result as having nowhere to show the overlay.
QWidget *hostFor(QWidget *anywhere)
{
    if (auto *stack = ScreenStack::enclosing(anywhere))
        return stack;
    if (anywhere)
        return anywhere->window();
    return ScreenStack::of(nullptr);
}

// Reports its content's whole height, so that the sheet grows with it up to its cap and
// only then scrolls.
class DefilementFeuille : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        // Reports the content's hint instead of QScrollArea's own. Together with the zero minimum
        // below, the sheet can be capped shorter than its content, and then it scrolls.
        return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
    }
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    // Passing height-for-width through lets relayout's totalHeightForWidth see the height that
    // wrapped text will need at the panel's width.
    int heightForWidth(int width) const override
    {
        return widget() ? widget()->heightForWidth(width) : QScrollArea::heightForWidth(width);
    }
};

// An event filter parented to the form it watches, so it is deleted along with the form.
class EntreePresse : public QObject
{
public:
    EntreePresse(QWidget *form, std::function<QPushButton *()> action)
        : QObject(form), m_form(form), m_action(std::move(action))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Handles only key presses that reach the form, either sent to it directly or propagated
        // up from a child that ignored them.
        if (watched != m_form || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Only Return or Enter count, with no modifier other than the keypad's; any other key goes
        // on as usual.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Repeats of a held key are swallowed, so holding Enter presses a button once instead of
        // once per repeat.
        if (key->isAutoRepeat())
            return true;
        QWidget *focus = QApplication::focusWidget();
        // A focused button inside the form is pressed itself, even when it is not the default. A
        // disabled one swallows the key without doing anything.
        if (auto *button = qobject_cast<QAbstractButton *>(focus); button && m_form->isAncestorOf(button)) {
            if (button->isEnabled())
                button->click();
            return true;
        }
        // Otherwise the owner's action is asked for at each press and pressed when it is enabled
        // and shown in the form. The key is consumed either way, so Enter never reaches the
        // focused field.
        if (QPushButton *action = m_action ? m_action() : nullptr;
            action && action->isEnabled() && action->isVisibleTo(m_form))
            action->click();
        return true;
    }

private:
    QWidget *m_form;
    std::function<QPushButton *()> m_action;
};

} // namespace

// Collects the descendants of racine that take Tab focus, have no focus proxy, and are enabled and
// visible relative to racine, with their rectangles in racine's coordinates. It then orders them
// line by line, top to bottom, and left to right within each line.
QList<QWidget *> ordreDeLecture(const QWidget *racine)
{
    struct Place
    {
        QWidget *widget;
        QRect rect;
    };
    QList<Place> places;
    for (QWidget *w : racine->findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy() || !w->isEnabled()
            || !w->isVisibleTo(racine))
            continue;
        places.append({w, QRect(w->mapTo(racine, QPoint(0, 0)), w->size())});
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const Place &a, const Place &b) { return a.rect.top() < b.rect.top(); });
    // A line: the controls whose top is above the middle of the line's first one.
    QList<QWidget *> ordre;
    // Example: controls with tops 10, 12 and 40, the first 20 px tall, so its centre y is 19. The
    // control at 12 joins the first line and the one at 40 starts the next; the first line is then
    // sorted by left edge.
    for (qsizetype debut = 0; debut < places.size();) {
        const int milieu = places.at(debut).rect.center().y();
        qsizetype fin = debut + 1;
        while (fin < places.size() && places.at(fin).rect.top() < milieu)
            ++fin;
        std::stable_sort(places.begin() + debut, places.begin() + fin,
                         [](const Place &a, const Place &b) { return a.rect.left() < b.rect.left(); });
        for (qsizetype i = debut; i < fin; ++i)
            ordre.append(places.at(i).widget);
        debut = fin;
    }
    return ordre;
}

// action is called at every press, so the button it returns may change over time. A null form does
// nothing.
void pressOnEnter(QWidget *form, std::function<QPushButton *()> action)
{
    if (form)
        form->installEventFilter(new EntreePresse(form, std::move(action)));
}

// Creates a hidden overlay: each placement gets its own rounded corners and margins, and the panel
// gets a drop shadow. Only Left sets a default panel width, 304.
OverlayPanel::OverlayPanel(Placement placement, QWidget *parent)
    : QWidget(parent), m_placement(placement), m_panel(new QFrame(this))
{
    setObjectName(QStringLiteral("kitOverlay"));
    // No system background: paintEvent fills the whole rect with the barrier colour itself.
    setAttribute(Qt::WA_NoSystemBackground);
    // It holds the keys while it opens, no Tab stop of its own: no ring around the whole screen.
    setFocusPolicy(Qt::ClickFocus);
    setProperty(FocusTheme::proprieteFocusPropre, true);
    hide();
    m_panel->setObjectName(QStringLiteral("kitOverlayPanel"));
    m_panel->setAutoFillBackground(false);
    m_panelLayout = new QVBoxLayout(m_panel);
    // The panel follows its content: a line, a bar or an error that appears grows it.
    m_panel->installEventFilter(this);
    switch (placement) {
    case Placement::Centre:
        m_panel->setStyleSheet(QStringLiteral(
            "#kitOverlayPanel { background: white; border-radius: %1px; }").arg(Theme::dialogRadius));
        m_panelLayout->setContentsMargins(24, 24, 24, 20);
        break;
    case Placement::Bottom:
        m_panel->setStyleSheet(QStringLiteral(
            "#kitOverlayPanel { background: white; border-top-left-radius: 20px;"
            " border-top-right-radius: 20px; }"));
        m_panelLayout->setContentsMargins(20, 8, 20, 20);
        break;
    case Placement::Left:
        m_panel->setStyleSheet(QStringLiteral(
            "#kitOverlayPanel { background: white; border-top-right-radius: 16px;"
            " border-bottom-right-radius: 16px; }"));
        m_panelLayout->setContentsMargins(0, 0, 0, 0);
        m_panelWidth = 304;
        break;
    }
    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 70));
    m_panel->setGraphicsEffect(shadow);
}

// Skipped when done has already run, since done sets m_closing and takes the callback out first.
// This way the callback never runs twice.
OverlayPanel::~OverlayPanel()
{
    // Torn down with its host (screens already gone): an awaiting caller gets a null result.
    if (!m_closing) {
        m_closing = true;
        m_open = false;
        if (auto callback = std::exchange(m_onClosed, {}))
            callback(QVariant());
    }
}

void OverlayPanel::setBarrierColour(QColor colour)
{
    m_barrier = colour;
    update();
}

void OverlayPanel::setPanelWidth(int width)
{
    m_panelWidth = width;
    relayout();
}

void OverlayPanel::open(QWidget *anywhere, std::function<void(const QVariant &)> onClosed)
{
    // The callback is stored before the early return, so even the host-less path reaches it
    // through done.
    m_onClosed = std::move(onClosed);
    QWidget *host = hostFor(anywhere);
    m_host = host;
    m_previousFocus = QApplication::focusWidget();
    if (!host) {
        // Nowhere to show it: closes at once with no result.
        QMetaObject::invokeMethod(this, [this] { done(); }, Qt::QueuedConnection);
        m_open = true;
        return;
    }
    // Reparented to the host and sized to its whole rect. The host's event filter keeps that size
    // on resizes, raise puts the overlay above its siblings, and setFocus takes the keyboard.
    setParent(host);
    host->installEventFilter(this);
    // Modal for the keyboard too: focus that leaves the panel for the screens comes back.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { keepFocusInside(now); });
    setGeometry(host->rect());
    m_open = true;
    relayout();
    raise();
    show();
    setFocus(Qt::PopupFocusReason);
}

// Wraps open in a coroutine. The callback completes the Completion, so the awaited value is
// whatever done receives, or a null QVariant when there is no host or the overlay is destroyed
// before closing.
QCoro::Task<QVariant> OverlayPanel::exec(QWidget *anywhere)
{
    kit::Completion<QVariant> result;
    open(anywhere, [result](const QVariant &value) { result.complete(value); });
    co_return co_await result.wait();
}

void OverlayPanel::done(const QVariant &result)
{
    // Runs only once: m_closing makes later calls, such as a second button press or the
    // destructor, do nothing.
    if (m_closing)
        return;
    m_closing = true;
    m_open = false;
    hide();
    if (m_host)
        m_host->removeEventFilter(this);
    // Back to the control that opened it; when that one is gone (its list built again) or
    // hidden, to the overlay below or the screen, so that Escape still works.
    if (m_previousFocus && m_previousFocus->isVisible() && m_previousFocus->isEnabled())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    else if (m_host)
        rendreFocusPerdu(m_host);
    // The callback is taken out before emit and deleteLater, so it runs exactly once. It runs
    // last, after the overlay is hidden and focus is restored, and deleteLater keeps the object
    // alive while it runs.
    auto callback = std::exchange(m_onClosed, {});
    emit closed(result);
    deleteLater();
    if (callback)
        callback(result);
}

void OverlayPanel::keepFocusInside(QWidget *now)
{
    // Acts only while open, and only when the focus has moved to a widget inside the host but
    // outside this overlay.
    if (!m_open || !now || !m_host || now == this || isAncestorOf(now) || !m_host->isAncestorOf(now))
        return;
    // Only the topmost open overlay holds the focus; snack bars keep theirs.
    for (QWidget *w = now; w && w != m_host; w = w->parentWidget()) {
        if (qobject_cast<OverlayPanel *>(w) || w->inherits("SnackBar"))
            return;
    }
    // Searches the focus chain from the panel for the first enabled, visible descendant that takes
    // Tab focus. With none, the overlay itself takes the focus, so keys such as Escape still reach
    // it.
    QWidget *target = m_panel->nextInFocusChain();
    while (target && target != m_panel && !(m_panel->isAncestorOf(target) && target->isEnabled()
                                             && target->isVisibleTo(this)
                                             && (target->focusPolicy() & Qt::TabFocus)))
        target = target->nextInFocusChain();
    if (target && target != m_panel && m_panel->isAncestorOf(target))
        target->setFocus(Qt::TabFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// Replaces Qt's focus chain with ordreDeLecture, so Tab follows the screen layout and wraps at
// both ends. It returns true even with no controls, so Tab never leaves the overlay.
bool OverlayPanel::focusNextPrevChild(bool next)
{
    // A line just added is placed by a pending layout pass: the order reads where it will stand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QList<QWidget *> ordre = ordreDeLecture(m_panel);
    if (ordre.isEmpty())
        return true;
    qsizetype i = -1;
    // Walks up from the focused widget, since the focus may sit on a child of a listed control.
    // With no match, Tab goes to the first control and Shift+Tab to the last.
    for (QWidget *w = QApplication::focusWidget(); w && i < 0 && w != m_panel; w = w->parentWidget())
        i = ordre.indexOf(w);
    const qsizetype n = ordre.size();
    // Example with n = 4: from i = 3, Tab gives (3 + 1) % 4 = 0; from i = 0, Shift+Tab gives (0 +
    // 3) % 4 = 3.
    const qsizetype j = i < 0 ? (next ? 0 : n - 1) : (i + (next ? 1 : n - 1)) % n;
    ordre.at(j)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Escape and a click on the barrier come through here. When the overlay is not dismissible they do
// nothing, and only done closes it.
void OverlayPanel::dismiss()
{
    if (m_dismissible)
        done();
}

void OverlayPanel::relayout()
{
    // Does nothing before open has given a host, since the overlay's rect is only set from the
    // host's.
    if (!m_host)
        return;
    const QRect area = rect();
    const int w = area.width();
    const int h = area.height();
    // Uses the layout's height for that width when it supports height-for-width, else the size
    // hint, and never less than the minimum size hint.
    auto heightFor = [this](int width) {
        QLayout *l = m_panel->layout();
        int height = l && l->hasHeightForWidth() ? l->totalHeightForWidth(width)
                                                 : m_panel->sizeHint().height();
        return qMax(height, m_panel->minimumSizeHint().height());
    };
    switch (m_placement) {
    case Placement::Centre: {
        const int maxWidth = qMax(120, w - 48);
        // The set width plus the 48 px of left and right margins, or the hint. It is bounded
        // between min(280, maxWidth) and maxWidth, which leaves 24 px each side and is at least
        // 120. For example, on an 800×600 host with width 400, pw = 448 and the height is capped
        // at 552.
        int pw = m_panelWidth > 0 ? m_panelWidth + 48 : m_panel->sizeHint().width();
        pw = qBound(qMin(280, maxWidth), pw, maxWidth);
        const int ph = qMin(heightFor(pw), qMax(80, h - 48));
        m_panel->setGeometry((w - pw) / 2, (h - ph) / 2, pw, ph);
        break;
    }
    case Placement::Bottom: {
        const int pw = qMin(w, 640);
        // With setHauteurs, the height is the current fraction of the overlay's height, so 0.5 of
        // 800 gives 400. Otherwise it is the content's height for a width of at most 640, capped
        // at nine tenths.
        const int ph = m_hauteurs ? qRound(h * m_hauteurs->courante) : qMin(heightFor(pw), h * 9 / 10);
        m_panel->setGeometry((w - pw) / 2, h - ph, pw, ph);
        break;
    }
    case Placement::Left: {
        // The set width or 304, but leaving at least 56 px of barrier and never narrower than 120.
        // On a 300 px host this gives 244.
        const int pw = qMin(m_panelWidth > 0 ? m_panelWidth : 304, qMax(120, w - 56));
        m_panel->setGeometry(0, 0, pw, h);
        break;
    }
    }
}

void OverlayPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_barrier);
}

void OverlayPanel::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // A press outside the panel dismisses. On a bottom sheet, a left press that reaches this
    // handler starts a drag, recording the point and the panel's height. The event is accepted
    // either way.
    if (!m_panel->geometry().contains(pos)) {
        dismiss();
    } else if (m_placement == Placement::Bottom && event->button() == Qt::LeftButton) {
        m_dragStart = pos;
        m_dragStartHeight = m_panel->height();
    }
    event->accept();
}

void OverlayPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStart)
        return QWidget::mouseMoveEvent(event);
    int dy = event->position().toPoint().y() - m_dragStart->y();
    // Without heights, the sheet simply follows a downward drag and never moves up. With heights,
    // the drag resizes it: on a 1000 px overlay from 500 px, dragging up 100 gives 0.6. Dragging
    // down to a wanted 250 with a 0.3 minimum keeps 300 px and shifts the sheet down by 50.
    if (m_hauteurs && height() > 0) {
        // Up or down between the two bounds; past the lower one the sheet moves down.
        const int voulue = m_dragStartHeight - dy;
        const int bas = qRound(height() * m_hauteurs->minimum);
        m_hauteurs->courante = qBound(m_hauteurs->minimum, double(voulue) / height(), m_hauteurs->maximum);
        dy = qMax(0, bas - voulue);
    }
    relayout();
    m_panel->move(m_panel->x(), m_panel->y() + qMax(0, dy));
    event->accept();
}

void OverlayPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragStart)
        return QWidget::mouseReleaseEvent(event);
    int dy = event->position().toPoint().y() - m_dragStart->y();
    // With heights, dy becomes how far the wanted height fell below the minimum; without them, it
    // stays the raw drag.
    if (m_hauteurs)
        dy = qRound(height() * m_hauteurs->minimum) - (m_dragStartHeight - dy);
    m_dragStart.reset();
    relayout();
    // Closes a dismissible sheet past 100 px or a quarter of its height. Otherwise the relayout
    // just above has already put it back in place.
    if (m_dismissible && (dy > 100 || dy > m_panel->height() / 4))
        done();
    event->accept();
}

void OverlayPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool OverlayPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Host resizes keep the overlay covering the host. Panel layout requests reflow it while open,
    // but not once closing has begun, and every event is passed on.
    if (watched == m_host && event->type() == QEvent::Resize) {
        setGeometry(m_host->rect());
        relayout();
    } else if (watched == m_panel && event->type() == QEvent::LayoutRequest && m_open && !m_closing) {
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

// ModalDialog

ModalDialog::ModalDialog(const QString &title, QWidget *parent)
    : OverlayPanel(Placement::Centre, parent)
{
    // Builds, from top to bottom, a title that is hidden when empty, a stretching content column,
    // and a button row that starts with a stretch so its buttons sit at the right.
    m_title = new Etiquette(title, panel());
    m_title->setObjectName(QStringLiteral("kitDialogTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    QFont f = m_title->font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    f.setWeight(QFont::DemiBold);
    m_title->setFont(f);
    m_title->setVisible(!title.isEmpty());
    panelLayout()->addWidget(m_title);
    panelLayout()->addSpacing(8);
    m_content = new QVBoxLayout;
    m_content->setSpacing(10);
    panelLayout()->addLayout(m_content, 1);
    panelLayout()->addSpacing(12);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    panelLayout()->addLayout(m_buttons);
    // Enter presses the focused button first, else defaultButton, and only while the dialog is
    // open.
    pressOnEnter(this, [this]() -> QPushButton * { return isOpen() ? defaultButton() : nullptr; });
}

// An explicit default wins. Otherwise the last-added filled button that is shown is used, since
// the loop runs from the end; with m_enterOnFocusedOnly, Enter acts only through a focused button.
QPushButton *ModalDialog::defaultButton() const
{
    if (m_enterOnFocusedOnly)
        return nullptr;
    if (m_defaultButton)
        return m_defaultButton;
    for (auto it = m_mainButtons.rbegin(); it != m_mainButtons.rend(); ++it)
        if (*it && (*it)->isVisibleTo(panel()))
            return *it;
    return nullptr;
}

// For example, in a dialog with a label, a line edit and OK/Cancel buttons, this returns the line
// edit; scroll areas are skipped too.
QWidget *ModalDialog::firstField() const
{
    // In tab order: the first control that takes text or a choice; buttons are pressed with Enter.
    for (QWidget *w = panel()->nextInFocusChain(); w && w != panel(); w = w->nextInFocusChain()) {
        if (!panel()->isAncestorOf(w) || !w->isEnabled() || !w->isVisibleTo(panel())
            || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w) || qobject_cast<QScrollArea *>(w))
            continue;
        return w;
    }
    return nullptr;
}

void ModalDialog::showEvent(QShowEvent *event)
{
    OverlayPanel::showEvent(event);
    // After the overlay has taken the focus for itself: what is typed first goes to a field.
    QTimer::singleShot(0, this, [this] {
        if (!isOpen())
            return;
        // A field the dialog focused itself (or the user since) keeps the focus.
        QWidget *focus = QApplication::focusWidget();
        // An explicit m_initialFocus takes the focus even from a control inside the panel; without
        // one, focus already inside the panel stays where it is.
        if (!m_initialFocus && focus && panel()->isAncestorOf(focus))
            return;
        QWidget *champ = m_initialFocus ? m_initialFocus.data() : firstField();
        if (champ && champ->isVisibleTo(panel()))
            champ->setFocus(Qt::OtherFocusReason);
    });
}

void ModalDialog::setTitle(const QString &title)
{
    // An Etiquette held as a QLabel: its own setText, without the text's direction controls.
    static_cast<Etiquette *>(m_title)->setText(title);
    m_title->setVisible(!title.isEmpty());
}

QString ModalDialog::title() const { return m_title->text(); }

// Text and Danger are flat with a tinted hover; the filled styles use white text and turn grey
// when disabled. WarningFilled shares DangerFilled's sheet with the warning colour.
void ModalDialog::styleButton(QPushButton *button, ButtonStyle style)
{
    const QString primary = Theme::primary().name();
    const QString red = QColor(Theme::error).name();
    switch (style) {
    case ButtonStyle::Text:
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background: transparent; color: %1; border: none; padding: 8px 14px; }"
            "QPushButton:hover { background: rgba(25,118,210,0.08); }").arg(primary));
        break;
    case ButtonStyle::Filled:
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; padding: 8px 18px; }"
            "QPushButton:disabled { background: #E0E0E0; color: #9E9E9E; }").arg(primary));
        break;
    case ButtonStyle::Danger:
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background: transparent; color: %1; border: none; padding: 8px 14px; }"
            "QPushButton:hover { background: rgba(244,67,54,0.08); }").arg(red));
        break;
    case ButtonStyle::DangerFilled:
    case ButtonStyle::WarningFilled:
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; padding: 8px 18px; }"
            "QPushButton:disabled { background: #E0E0E0; color: #9E9E9E; }")
                                  .arg(style == ButtonStyle::DangerFilled ? red : QColor(Theme::warning).name()));
        break;
    }
}

QPushButton *ModalDialog::addButton(const QString &text, const QVariant &result, ButtonStyle style)
{
    // The button closes the dialog with result, passed as the value the caller awaits.
    return addActionButton(text, [this, result] { done(result); }, style);
}

QPushButton *ModalDialog::addActionButton(const QString &text, std::function<void()> onClick,
                                          ButtonStyle style)
{
    auto *button = new QPushButton(text, panel());
    button->setCursor(Qt::PointingHandCursor);
    styleButton(button, style);
    // Filled styles join m_mainButtons, the pool defaultButton picks from, so a text button never
    // becomes the Enter default.
    if (style == ButtonStyle::Filled || style == ButtonStyle::DangerFilled || style == ButtonStyle::WarningFilled)
        m_mainButtons.append(button);
    // A null onClick is allowed: the click then does nothing.
    connect(button, &QPushButton::clicked, this, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    m_buttons->addWidget(button);
    return button;
}

// Cancel is added first and gives false, confirm last and gives true, so confirm is the filled
// Enter default at the right. A dismissal or teardown gives a null QVariant, which toBool reads as
// false.
QCoro::Task<bool> confirmDialog(QWidget *anywhere, QString title, QString text,
                                QString confirmLabel, TonConfirmation ton, QString cancelLabel)
{
    auto *dialog = new ModalDialog(title);
    auto *label = new Etiquette(text, dialog->panel());
    label->setObjectName(QStringLiteral("kitConfirmText"));
    label->setWordWrap(true);
    dialog->contentLayout()->addWidget(label);
    // Wide enough for a short question on one line: its "?" never wraps alone.
    const int largeurTexte = label->fontMetrics().horizontalAdvance(text) + 8;
    // Text width plus 8, clamped to 340..480: a 200 px question gets 340, and a 600 px one gets
    // 480 and wraps. relayout then adds the 48 px of margins.
    dialog->setPanelWidth(qBound(340, largeurTexte, 480));
    dialog->addButton(cancelLabel, false);
    dialog->addButton(confirmLabel, true,
                      ton.ton() == TonConfirmation::Danger      ? ModalDialog::ButtonStyle::DangerFilled
                      : ton.ton() == TonConfirmation::Attention ? ModalDialog::ButtonStyle::WarningFilled
                                                                : ModalDialog::ButtonStyle::Filled);
    const QVariant result = co_await dialog->exec(anywhere);
    co_return result.toBool();
}

// BottomSheet

BottomSheet::BottomSheet(QWidget *parent) : OverlayPanel(Placement::Bottom, parent)
{
    // A grab handle, then a scroll area that reports its content's hint, so the sheet fits its
    // content up to relayout's cap and scrolls beyond it.
    auto *handle = new QFrame(panel());
    handle->setObjectName(QStringLiteral("kitGrabHandle"));
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("#kitGrabHandle { background: #BDBDBD; border-radius: 2px; }"));
    panelLayout()->addWidget(handle, 0, Qt::AlignHCenter);
    panelLayout()->addSpacing(12);
    auto *defilement = new DefilementFeuille(panel());
    defilement->setObjectName(QStringLiteral("kitSheetScroll"));
    // Its controls are the stops; it follows the focus (QScrollArea keeps the focused one in view).
    defilement->setFocusPolicy(Qt::NoFocus);
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setWidgetResizable(true);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defilement->setStyleSheet(QStringLiteral("#kitSheetScroll, #kitSheetBody { background: transparent; }"));
    auto *corps = new QWidget(defilement);
    corps->setObjectName(QStringLiteral("kitSheetBody"));
    m_content = new QVBoxLayout(corps);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(10);
    defilement->setWidget(corps);
    panelLayout()->addWidget(defilement, 1);
}

QWidget *BottomSheet::premiereAction() const
{
    // The first control in reading order, or null when the panel has none.
    return ordreDeLecture(panel()).value(0);
}

namespace {

// Once the panel is shown, the focus on its first action, so that Enter acts and the ring shows
// where the keys are; a control the panel (or the user) focused since keeps the focus.
void focaliserPremiereAction(OverlayPanel *o, std::function<QWidget *()> premiere)
{
    // A zero-delay timer bound to o, so it is dropped if the overlay is deleted first, and it runs
    // after the overlay has taken the focus on opening.
    QTimer::singleShot(0, o, [o, premiere = std::move(premiere)] {
        if (!o->isOpen())
            return;
        QWidget *focus = QApplication::focusWidget();
        if (focus && o->panel()->isAncestorOf(focus))
            return;
        if (QWidget *action = premiere(); action && action->isVisibleTo(o->panel()))
            action->setFocus(Qt::TabFocusReason);
    });
}

} // namespace

void BottomSheet::showEvent(QShowEvent *event)
{
    OverlayPanel::showEvent(event);
    focaliserPremiereAction(this, [this] { return premiereAction(); });
}

void BottomSheet::setHauteurs(double ouverture, double minimum, double maximum)
{
    // Fractions of the overlay's height. The opening one is clamped into [minimum, maximum], so
    // (0.9, 0.3, 0.8) opens at 0.8.
    m_hauteurs = Hauteurs{minimum, maximum, qBound(minimum, ouverture, maximum)};
    relayout();
}

QVBoxLayout *ModalDialog::addScrollingColumn(int maxHeight)
{
    // A scroll area capped at maxHeight, added to the content column; its inner column, with 4 px
    // spare on the right, is returned for the caller to fill.
    auto *defilement = zoneDefilante(panel());
    defilement->setObjectName(QStringLiteral("defilement"));
    defilement->setMaximumHeight(maxHeight);
    auto *corps = new QWidget(defilement);
    auto *colonne = new QVBoxLayout(corps);
    colonne->setContentsMargins(0, 0, 4, 0);
    colonne->setSpacing(6);
    defilement->setWidget(corps);
    m_content->addWidget(defilement);
    return colonne;
}

// SideDrawer

SideDrawer::SideDrawer(QWidget *parent) : OverlayPanel(Placement::Left, parent)
{
    // The body column ends with a stretch, which addWidget inserts before so entries stay at the
    // top.
    auto *scroll = zoneDefilante(panel());
    scroll->setObjectName(QStringLiteral("kitDrawerScroll"));
    scroll->setStyleSheet(QStringLiteral("#kitDrawerScroll, #kitDrawerBody { background: transparent; }"));
    m_body = new QWidget(scroll);
    m_body->setObjectName(QStringLiteral("kitDrawerBody"));
    m_content = new QVBoxLayout(m_body);
    m_content->setContentsMargins(0, 0, 0, 8);
    m_content->setSpacing(0);
    m_content->addStretch(1);
    scroll->setWidget(m_body);
    panelLayout()->addWidget(scroll, 1);
}

QPushButton *SideDrawer::addEntry(const QString &iconName, QColor iconColour,
                                  const QString &title, const QString &subtitle,
                                  QWidget *trailing)
{
    // The whole row is one flat button named after the title for accessibility. Its icon, texts
    // and trailing widget let mouse events through to it, and it is 48 px tall, or 56 with a
    // subtitle.
    auto *button = new QPushButton(m_body);
    button->setObjectName(QStringLiteral("kitDrawerEntry"));
    button->setAccessibleName(title);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "#kitDrawerEntry { background: transparent; border: none; border-radius: 0; text-align: left; padding: 0; }"
        "#kitDrawerEntry:hover { background: rgba(0,0,0,0.05); }"));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    auto *icon = new Etiquette(button);
    // The pixmap is drawn for the drawer's device pixel ratio at the time the entry is created.
    icon->setPixmap(materialPixmap(iconName, iconColour, 24, devicePixelRatioF()));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleLabel = new Etiquette(title, button);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *sub = new Etiquette(subtitle, button);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        sub->setStyleSheet(QStringLiteral("color: #5F6368; font-size: 11px;"));
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    if (trailing) {
        // The trailing widget is reparented into the button and stops taking mouse events, so
        // clicks on it press the entry.
        trailing->setParent(button);
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(trailing);
    }
    button->setMinimumHeight(subtitle.isEmpty() ? 48 : 56);
    addWidget(button);
    return button;
}

void SideDrawer::addWidget(QWidget *widget)
{
    // Before the closing stretch, so that entries stay at the top.
    m_content->insertWidget(m_content->count() - 1, widget);
}

void SideDrawer::showEvent(QShowEvent *event)
{
    OverlayPanel::showEvent(event);
    // On every show, the focus goes to the first control in reading order, and the panel slides in
    // from fully past the left edge over 220 ms; the animation deletes itself when it ends.
    focaliserPremiereAction(this, [this] { return ordreDeLecture(panel()).value(0); });
    auto *slide = new QPropertyAnimation(panel(), "pos", this);
    slide->setDuration(220);
    slide->setStartValue(QPoint(-panel()->width(), 0));
    slide->setEndValue(QPoint(0, 0));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}
