#include "widgets/chip.h"

#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 32;
constexpr int kPad = 12;
constexpr int kIcon = 18;
} // namespace

Chip::Chip(const QString &text, QWidget *parent) : QAbstractButton(parent), m_colour(Theme::primary())
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setSelectable(bool selectable)
{
    setCheckable(selectable);
    updateGeometry();
}

void Chip::setDeletable(bool deletable)
{
    m_deletable = deletable;
    updateGeometry();
    update();
}

void Chip::setColour(QColor colour, double tintOpacity)
{
    m_colour = colour;
    m_tint = tintOpacity;
    update();
}

void Chip::setIconName(const QString &name)
{
    m_iconName = name;
    updateGeometry();
    update();
}

QSize Chip::sizeHint() const
{
    int width = kPad + fontMetrics().horizontalAdvance(text()) + kPad;
    // The check mark takes its room only when shown, as on selected filter chips.
    if ((isCheckable() && isChecked()) || !m_iconName.isEmpty())
        width += kIcon + 4;
    if (m_deletable)
        width += kIcon + 2;
    return QSize(width, kHeight);
}

QRect Chip::deleteRect() const
{
    if (!m_deletable)
        return QRect();
    return QRect(width() - kPad / 2 - kIcon - 2, (height() - kIcon) / 2, kIcon + 4, kIcon);
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool selected = isCheckable() && isChecked();
    QColor fill = Qt::white;
    if (selected || m_alwaysTinted)
        fill = Theme::withOpacity(m_colour, m_tint);
    painter.setBrush(fill);
    painter.setPen(selected || m_alwaysTinted ? QPen(Qt::transparent) : QPen(Theme::outline(), 1));
    painter.drawRoundedRect(r, 8, 8);

    int x = kPad;
    const int iconY = (height() - kIcon) / 2;
    if (selected) {
        painter.drawPixmap(x - 4, iconY, materialPixmap(QStringLiteral("check"), m_colour, kIcon, devicePixelRatioF()));
        x += kIcon;
    } else if (!m_iconName.isEmpty()) {
        painter.drawPixmap(x - 4, iconY, materialPixmap(m_iconName, m_colour, kIcon, devicePixelRatioF()));
        x += kIcon;
    }
    painter.setPen(isEnabled() ? palette().color(QPalette::WindowText) : QColor(0xFF9E9E9E));
    const int textWidth = fontMetrics().horizontalAdvance(text());
    painter.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (m_deletable) {
        const QRect d = deleteRect();
        painter.drawPixmap(d.x() + 2, d.y(), materialPixmap(QStringLiteral("close"), QColor(0xFF5F6368), kIcon, devicePixelRatioF()));
    }
}

void Chip::mousePressEvent(QMouseEvent *event)
{
    m_pressOnDelete = m_deletable && deleteRect().contains(event->position().toPoint());
    if (m_pressOnDelete) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void Chip::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressOnDelete) {
        m_pressOnDelete = false;
        if (deleteRect().contains(event->position().toPoint()))
            emit deleteRequested();
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

bool Chip::hitButton(const QPoint &pos) const
{
    return rect().contains(pos) && !(m_deletable && deleteRect().contains(pos));
}
