/*
 * Shows short message bars along the bottom of a host widget, which is the enclosing screen stack
 * or else the window. The static show makes each bar a direct child of the host and, unless it is
 * queued, first closes the bars already there. A bar is then either revealed, which starts its
 * timer, places it and raises it, or kept hidden as waiting. close marks the bar as closing, emits
 * closed and schedules deletion, and if the bar was in sight it reveals the next waiting sibling.
 * current, all and revealNext find bars by scanning the host's direct children, using the
 * m_closing and m_waiting flags to tell shown, waiting and dying bars apart.
 */
#include "widgets/snack_bar.h"

#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// Used when a bar asks for -1 and has neither an action nor a visible ring. All bars share it, so
// a change only affects timers started after it.
int g_defaultDuration = 4000;

// The enclosing stack comes first, then the widget's window. With no widget it falls back to
// whatever ScreenStack::of gives for null, and callers treat a null host as nowhere to show.
QWidget *snackHost(QWidget *anywhere)
{
    if (auto *stack = ScreenStack::enclosing(anywhere))
        return stack;
    if (anywhere)
        return anywhere->window();
    return ScreenStack::of(nullptr);
}

} // namespace

int SnackBar::defaultDurationMs() { return g_defaultDuration; }
void SnackBar::setDefaultDurationMs(int ms) { g_defaultDuration = ms; }

QColor SnackBar::colourFor(SnackKind kind)
{
    switch (kind) {
    case SnackKind::Success:
        return QColor(Theme::success);
    case SnackKind::Error:
        return QColor(Theme::error);
    case SnackKind::Warning:
        return QColor(Theme::warning);
    case SnackKind::Info:
        break;
    }
    // Info falls through to this fixed opaque colour, and so does any value not listed.
    return QColor(0xFF323232);
}

// The single-shot timer closes the bar when it fires. The row holds the ring, the stretching text
// and the close button, and setAction later inserts its button before the close button.
SnackBar::SnackBar(QWidget *host) : QFrame(host), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("kitSnackBar"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SnackBar::close);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(12);
    m_progress = new ProgressIndicator(this, 18);
    m_progress->setColour(Qt::white);
    m_progress->setStrokeWidth(2);
    // Stays hidden until show or setProgressVisible asks for it.
    m_progress->hide();
    row->addWidget(m_progress);
    m_text = new Etiquette(this);
    m_text->setWordWrap(true);
    // Messages may quote the server or the store: never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(m_text, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("kitSnackBarClose"));
    m_close->setToolTip(QStringLiteral("Fermer"));
    m_close->setAccessibleName(QStringLiteral("Fermer"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIcon(materialIcon(QStringLiteral("close"), Qt::white, 18));
    m_close->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px; }"));
    // Shown only when updateCloseButton finds the bar closable by the user.
    m_close->hide();
    connect(m_close, &QToolButton::clicked, this, &SnackBar::close);
    row->addWidget(m_close);
    // Lets eventFilter see the host's resizes and Escape presses. close removes the filter again.
    host->installEventFilter(this);
}

// Binding applies only under a ScreenStack. The bar remembers the screen holding `anywhere`, or
// the top one when none is found, and m_screen goes null if that screen is destroyed, which turns
// the topChanged check off.
void SnackBar::bindToScreen(QWidget *anywhere)
{
    auto *stack = qobject_cast<ScreenStack *>(parentWidget());
    if (!stack)
        return;
    QWidget *screen = stack->screenOf(anywhere);
    m_screen = screen ? screen : stack->top();
    // A held bar would otherwise follow the user onto every other screen; a bar on a timer
    // (a report shown as its screen closes) runs its time out wherever it is.
    connect(stack, &ScreenStack::topChanged, this, [this](QWidget *top) {
        if (m_screen && top != m_screen && (m_waiting || isHeld()))
            close();
    });
    connect(stack, &ScreenStack::screenRemoved, this, [this](QWidget *removed) {
        if (removed == m_screen && (m_waiting || isHeld()))
            close();
    });
}

// What the user closes (its button, Escape): a bar with an action, or one with no time that
// shows no work in progress.
bool SnackBar::fermable() const
{
    // With -1 and no action, m_requested is not 0, so the bar shows no close button and runs out
    // on its own. With 0 and the ring hidden, the close button shows.
    return !m_closing && (m_action || (m_requested == 0 && m_progress->isHidden()));
}

void SnackBar::updateCloseButton()
{
    m_close->setVisible(fermable());
}

QPointer<SnackBar> SnackBar::show(QWidget *anywhere, const QString &text, SnackKind kind)
{
    return show(anywhere, text, kind, SnackBarOptions());
}

QPointer<SnackBar> SnackBar::show(QWidget *anywhere, const QString &text, QColor background,
                                  int durationMs)
{
    SnackBarOptions options;
    options.background = background;
    options.durationMs = durationMs;
    return show(anywhere, text, SnackKind::Info, options);
}

QPointer<SnackBar> SnackBar::show(QWidget *anywhere, const QString &text, SnackKind kind,
                                  const SnackBarOptions &options)
{
    // With no host, the caller gets a null handle and nothing is created.
    QWidget *host = snackHost(anywhere);
    if (!host)
        return nullptr;
    if (!options.queued) {
        for (SnackBar *other : host->findChildren<SnackBar *>(Qt::FindDirectChildrenOnly))
            other->m_waiting = false; // closing one must not bring another
        // close only hides and defers deletion, so every bar is still a child during this loop.
        // Each close then sees all the flags already cleared.
        for (SnackBar *other : host->findChildren<SnackBar *>(Qt::FindDirectChildrenOnly))
            other->close();
    }
    // This is computed before the new bar exists, so current cannot find the new bar itself.
    const bool waits = options.queued && current(host) != nullptr;
    auto *bar = new SnackBar(host);
    const QColor bg = options.background.isValid() ? options.background : colourFor(kind);
    bar->m_placement = options.placement;
    // Floating gives a radius of 10 and FullWidth gives 0. The colour is written as #AARRGGBB so
    // that an alpha from options.background is kept.
    bar->setStyleSheet(QStringLiteral("#kitSnackBar { background: %1; border-radius: %2px; }")
                           .arg(bg.name(QColor::HexArgb))
                           .arg(options.placement == SnackPlacement::Floating ? 10 : 0));
    // An Etiquette held as a QLabel: its own setText, without the text's direction controls.
    static_cast<Etiquette *>(bar->m_text)->setText(text);
    bar->m_progress->setVisible(options.progress);
    // Both fields are set before setAction, because setAction calls setDuration(m_requested),
    // which must not start the clock of a bar that is still waiting.
    bar->m_requested = options.durationMs;
    bar->m_waiting = waits;
    bar->bindToScreen(anywhere);
    if (!options.actionLabel.isEmpty())
        bar->setAction(options.actionLabel, options.onAction);
    bar->updateCloseButton();
    // A waiting bar stays hidden with no time running until revealNext calls reveal.
    if (waits) {
        bar->m_timer->stop();
        bar->hide();
    } else {
        bar->reveal();
    }
    // The QPointer goes null once deleteLater runs after close.
    return bar;
}

// m_waiting is cleared first, otherwise setDuration would return without starting the timer.
// Placing before show makes the first frame appear at its final geometry.
void SnackBar::reveal()
{
    m_waiting = false;
    setDuration(m_requested);
    place();
    raise();
    QFrame::show();
}

// Nothing happens while a bar is still in sight. Otherwise the first waiting bar in the host's
// child list is revealed.
void SnackBar::revealNext(QWidget *host)
{
    if (!host || current(host))
        return;
    for (SnackBar *bar : host->findChildren<SnackBar *>(Qt::FindDirectChildrenOnly)) {
        if (!bar->m_closing && bar->m_waiting) {
            bar->reveal();
            return;
        }
    }
}

void SnackBar::hideCurrent(QWidget *anywhere)
{
    if (QPointer<SnackBar> bar = current(anywhere))
        bar->close();
}

// Returns the first direct child that is neither closing nor waiting.
QPointer<SnackBar> SnackBar::current(QWidget *anywhere)
{
    QWidget *host = snackHost(anywhere);
    if (!host)
        return nullptr;
    for (SnackBar *bar : host->findChildren<SnackBar *>(Qt::FindDirectChildrenOnly)) {
        if (!bar->m_closing && !bar->m_waiting)
            return bar;
    }
    return nullptr;
}

// Bars being closed are left out, even though they stay children until deleted.
QList<SnackBar *> SnackBar::all(QWidget *anywhere)
{
    QList<SnackBar *> bars;
    QWidget *host = snackHost(anywhere);
    if (!host)
        return bars;
    if (QPointer<SnackBar> shown = current(host))
        bars.append(shown);
    for (SnackBar *bar : host->findChildren<SnackBar *>(Qt::FindDirectChildrenOnly))
        if (!bar->m_closing && bar->m_waiting)
            bars.append(bar);
    return bars;
}

QString SnackBar::text() const { return m_text->text(); }

// The wrapped text may change height, so the bar is placed again.
void SnackBar::setText(const QString &text)
{
    static_cast<Etiquette *>(m_text)->setText(text);
    place();
}

// -1 resolves differently with a visible ring. For example, showing the ring turns the 4000 ms
// default into held, and hiding it starts the default again.
void SnackBar::setProgressVisible(bool visible)
{
    m_progress->setVisible(visible);
    setDuration(m_requested);
    updateCloseButton();
    place();
}

// The button is created once. Later calls only relabel it and swap the callback.
void SnackBar::setAction(const QString &label, std::function<void()> onAction)
{
    if (!m_action) {
        m_action = new QPushButton(this);
        m_action->setCursor(Qt::PointingHandCursor);
        m_action->setStyleSheet(QStringLiteral(
            "QPushButton { background: transparent; color: white; border: none; font-weight: bold; padding: 6px 10px; }"));
        auto *row = static_cast<QHBoxLayout *>(layout());
        row->insertWidget(row->indexOf(m_close), m_action);
        // The callback is copied and runs after close. By then the bar is hidden, closed has been
        // emitted, and the next queued bar may already be in sight.
        connect(m_action, &QPushButton::clicked, this, [this] {
            auto action = m_onAction;
            close();
            if (action)
                action();
        });
    }
    m_action->setText(label);
    m_onAction = std::move(onAction);
    setDuration(m_requested);
    updateCloseButton();
    place();
}

// With -1 and no action or ring, the timer runs for 4000 ms. With -1 and an action, or with 0, the
// timer stops and the bar is held. With 2000, it runs 2000 ms. A waiting bar only records the
// value.
void SnackBar::setDuration(int ms)
{
    m_requested = ms;
    updateCloseButton();
    // A waiting bar's time starts when it comes into sight.
    if (m_waiting)
        return;
    int effective = ms;
    if (ms < 0)
        effective = (m_action || !m_progress->isHidden()) ? 0 : g_defaultDuration;
    if (effective > 0)
        m_timer->start(effective);
    else
        m_timer->stop();
}

// A waiting bar also counts as held, because its timer is stopped.
bool SnackBar::isHeld() const { return !m_closing && !m_timer->isActive(); }

// m_closing is set before anything else, so a second call returns at once and revealNext's call to
// current skips this bar. Closing a waiting bar reveals nothing.
void SnackBar::close()
{
    if (m_closing)
        return;
    m_closing = true;
    const bool wasShown = !m_waiting;
    m_timer->stop();
    hide();
    QWidget *host = parentWidget();
    if (host)
        host->removeEventFilter(this);
    emit closed();
    deleteLater();
    if (wasShown)
        revealNext(host);
}

void SnackBar::resizeEvent(QResizeEvent *event) { QFrame::resizeEvent(event); }

// Accepting the press keeps it from reaching the host.
void SnackBar::mousePressEvent(QMouseEvent *event)
{
    // The action and close buttons take their own clicks; anywhere else dismisses.
    event->accept();
    close();
}

// A floating bar on an 800-wide host is min(776, 600) = 600 wide at x 100, and 12 above the
// bottom. On a 100-wide host the width is max(120, 76) = 120, so x is -10. Height is taken from
// height-for-width because the wrapped text grows as the bar narrows.
void SnackBar::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    const bool floating = m_placement == SnackPlacement::Floating;
    const int width = floating ? qMax(120, qMin(host->width() - 24, 600)) : host->width();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                     : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - height - (floating ? 12 : 0), width, height);
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // Escape is handled only by a bar in sight that the user may close, and only with no modifier.
    // Returning true keeps the key from the host.
    if (watched == parentWidget() && event->type() == QEvent::KeyPress && !m_waiting && fermable()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            close();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
