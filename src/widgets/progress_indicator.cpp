/*
 * Draws a circular progress ring. While the value is negative, a 270° arc turns, driven by a 33 ms
 * timer. Otherwise a faint track circle is drawn with a clockwise arc from twelve o'clock sized by
 * the value in 0..1. The timer runs only while the ring is visible and indeterminate: showEvent
 * starts it, while hideEvent and a non-negative setValue stop it. The static helpers place a ring
 * centred in a new holder or inside a button, hidden.
 */
#include "widgets/progress_indicator.h"

#include "widgets/theme.h"

#include <QGridLayout>
#include <QPainter>
#include <QTimer>

ProgressIndicator::ProgressIndicator(QWidget *parent, int diameter)
    : QWidget(parent), m_timer(new QTimer(this)), m_diameter(diameter), m_colour(Theme::primary())
{
    setAccessibleName(QStringLiteral("Chargement"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(diameter, diameter);
    // The stroke is a tenth of the diameter, at least 2: 40 gives 4, and 18 gives 2 rather than
    // 1.8.
    m_stroke = qMax<qreal>(2.0, diameter / 10.0);
    m_timer->setInterval(33);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 12° per tick of about 33 ms: one full turn every 30 ticks, close to a second.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void ProgressIndicator::setDiameter(int diameter)
{
    m_diameter = diameter;
    m_stroke = qMax<qreal>(2.0, diameter / 10.0);
    setFixedSize(diameter, diameter);
    updateGeometry();
}

void ProgressIndicator::setColour(QColor colour)
{
    m_colour = colour;
    update();
}

void ProgressIndicator::setStrokeWidth(qreal width)
{
    m_stroke = width;
    update();
}

void ProgressIndicator::setValue(qreal value)
{
    // Any negative value becomes -1, and values above 1 clamp to 1: 1.5 gives 1.0.
    m_value = value < 0 ? -1 : qMin<qreal>(value, 1.0);
    // The timer starts only if the ring is visible; otherwise showEvent starts it later.
    if (m_value >= 0)
        m_timer->stop();
    else if (isVisible())
        m_timer->start();
    update();
}

QWidget *ProgressIndicator::centred(QWidget *parent, int diameter)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("kitCentredProgress"));
    auto *grid = new QGridLayout(holder);
    grid->addWidget(new ProgressIndicator(holder, diameter), 0, 0, Qt::AlignCenter);
    return holder;
}

ProgressIndicator *ProgressIndicator::inButton(QWidget *button, QColor colour, int diameter)
{
    auto *grid = new QGridLayout(button);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *ring = new ProgressIndicator(button, diameter);
    ring->setObjectName(QStringLiteral("kitButtonProgress"));
    ring->setColour(colour);
    ring->setStrokeWidth(2);
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden until the caller shows it. It ignores the mouse, so clicks still reach the button.
    ring->hide();
    grid->addWidget(ring, 0, 0, Qt::AlignCenter);
    return ring;
}

QSize ProgressIndicator::sizeHint() const { return QSize(m_diameter, m_diameter); }

void ProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the stroke plus a pixel, so the pen's width stays inside the widget.
    const qreal inset = m_stroke / 2 + 1;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPen pen(m_colour, m_stroke, Qt::SolidLine, Qt::RoundCap);
    if (m_value >= 0) {
        QPen track(Theme::withOpacity(m_colour, 0.2), m_stroke);
        painter.setPen(track);
        painter.drawEllipse(ring);
        painter.setPen(pen);
        // Qt angles are in sixteenths of a degree: 90*16 is twelve o'clock, and a negative span
        // runs clockwise. A value of 0.25 gives -1440, a quarter turn.
        painter.drawArc(ring, 90 * 16, -int(m_value * 360 * 16));
    } else {
        painter.setPen(pen);
        // The start angle decreases as m_angle grows, so the arc turns clockwise.
        painter.drawArc(ring, -m_angle * 16, 270 * 16);
    }
}

void ProgressIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_value < 0)
        m_timer->start();
}

void ProgressIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}
