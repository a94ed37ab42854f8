#include "widgets/avatar.h"

#include "widgets/material_icon.h"

#include <QPainter>

InitialsAvatar::InitialsAvatar(const QString &initials, QColor background, int diameter,
                               QWidget *parent)
    : QWidget(parent), m_initials(initials), m_background(background), m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setAccessibleName(initials);
}

void InitialsAvatar::setInitials(const QString &initials)
{
    m_initials = initials;
    setAccessibleName(initials);
    update();
}

void InitialsAvatar::setBackground(QColor colour)
{
    m_background = colour;
    update();
}

void InitialsAvatar::setStatusIcon(const QString &materialName, QColor colour)
{
    m_statusIcon = materialName;
    m_statusColour = colour;
    update();
}

void InitialsAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawEllipse(rect());
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(qMax(8, m_diameter * 2 / 5));
    painter.setFont(f);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, m_initials);
    if (!m_statusIcon.isEmpty()) {
        const int disc = qMax(12, m_diameter * 2 / 5);
        const QRect r(width() - disc, height() - disc, disc, disc);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(r);
        const int icon = disc - 4;
        painter.drawPixmap(r.x() + 2, r.y() + 2,
                           materialPixmap(m_statusIcon, m_statusColour, icon, devicePixelRatioF()));
    }
}
