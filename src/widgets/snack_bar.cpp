#include "widgets/snack_bar.h"

#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

int g_defaultDuration = 4000;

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
    return QColor(0xFF323232);
}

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
    m_progress->hide();
    row->addWidget(m_progress);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    // Messages may quote the server or the store: never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(m_text, 1);
    host->installEventFilter(this);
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
    QWidget *host = snackHost(anywhere);
    if (!host)
        return nullptr;
    hideCurrent(host);
    auto *bar = new SnackBar(host);
    const QColor bg = options.background.isValid() ? options.background : colourFor(kind);
    bar->setStyleSheet(QStringLiteral("#kitSnackBar { background: %1; border-radius: 10px; }")
                           .arg(bg.name(QColor::HexArgb)));
    bar->m_text->setText(text);
    bar->m_progress->setVisible(options.progress);
    bar->m_requested = options.durationMs;
    if (!options.actionLabel.isEmpty())
        bar->setAction(options.actionLabel, options.onAction);
    bar->setDuration(options.durationMs);
    bar->place();
    bar->raise();
    bar->QFrame::show();
    return bar;
}

void SnackBar::hideCurrent(QWidget *anywhere)
{
    QWidget *host = snackHost(anywhere);
    if (!host)
        return;
    for (SnackBar *bar : host->findChildren<SnackBar *>(Qt::FindDirectChildrenOnly))
        bar->close();
}

QPointer<SnackBar> SnackBar::current(QWidget *anywhere)
{
    QWidget *host = snackHost(anywhere);
    if (!host)
        return nullptr;
    for (SnackBar *bar : host->findChildren<SnackBar *>(Qt::FindDirectChildrenOnly)) {
        if (!bar->m_closing)
            return bar;
    }
    return nullptr;
}

QString SnackBar::text() const { return m_text->text(); }

void SnackBar::setText(const QString &text)
{
    m_text->setText(text);
    place();
}

void SnackBar::setProgressVisible(bool visible)
{
    m_progress->setVisible(visible);
    setDuration(m_requested);
    place();
}

void SnackBar::setAction(const QString &label, std::function<void()> onAction)
{
    if (!m_action) {
        m_action = new QPushButton(this);
        m_action->setCursor(Qt::PointingHandCursor);
        m_action->setStyleSheet(QStringLiteral(
            "QPushButton { background: transparent; color: #BBDEFB; border: none; font-weight: bold; padding: 6px 10px; }"));
        static_cast<QHBoxLayout *>(layout())->addWidget(m_action);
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
    place();
}

void SnackBar::setDuration(int ms)
{
    m_requested = ms;
    int effective = ms;
    if (ms < 0)
        effective = (m_action || !m_progress->isHidden()) ? 0 : g_defaultDuration;
    if (effective > 0)
        m_timer->start(effective);
    else
        m_timer->stop();
}

bool SnackBar::isHeld() const { return !m_closing && !m_timer->isActive(); }

void SnackBar::close()
{
    if (m_closing)
        return;
    m_closing = true;
    m_timer->stop();
    hide();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    emit closed();
    deleteLater();
}

void SnackBar::resizeEvent(QResizeEvent *event) { QFrame::resizeEvent(event); }

void SnackBar::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    const int width = qMax(120, qMin(host->width() - 24, 600));
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                     : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - height - 12, width, height);
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}
