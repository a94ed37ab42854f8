/*
 * Draws a round avatar: the initials in bold white on a coloured disc, optionally with a small
 * status icon in the bottom-right corner. The static peindre paints the disc and the text with any
 * painter and inside any rectangle, so list delegates can use it without a widget. paintEvent
 * calls it for the widget's own rectangle and then adds the badge. Each setter stores its value
 * and schedules a repaint. The initials also become the accessible name.
 */
#include "widgets/avatar.h"

#include "widgets/image_gardee.h"
#include "widgets/material_icon.h"

#include <QHash>
#include <QPainter>

InitialsAvatar::InitialsAvatar(const QString &initials, QColor background, int diameter,
                               QWidget *parent)
    : QWidget(parent), m_initials(initials), m_background(background), m_diameter(diameter)
{
    // The widget is square and fixed to the diameter, so the disc fills it exactly.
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

void InitialsAvatar::peindre(QPainter &painter, const QRect &r, const QString &initials, QColor background,
                             const QFont &base)
{
    painter.save();
    // The disc rasterised once per colour and size: lists draw it on every row.
    static QHash<QString, QPixmap> disques;
    // Without a paint device, a pixel ratio of 1 is assumed.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The key combines the colour, the size and the pixel ratio. For example, opaque red at 32×32
    // with ratio 2 gives "ffff0000/32x32/2".
    const QString cle = QStringLiteral("%1/%2x%3/%4").arg(background.rgba(), 0, 16).arg(r.width()).arg(r.height()).arg(ratio);
    const QPixmap &disque = imageGardee(disques, cle, r.size(), ratio, 256, [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawEllipse(QRect(QPoint(0, 0), r.size()));
    });
    painter.drawPixmap(r.topLeft(), disque);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont f = base;
    f.setBold(true);
    // The text size is two fifths of the width, with a minimum of 8 px. A width of 32 gives 12 px,
    // and a width of 16 gives 8 px instead of 6.
    f.setPixelSize(qMax(8, r.width() * 2 / 5));
    painter.setFont(f);
    painter.setPen(Qt::white);
    painter.drawText(r, Qt::AlignCenter, initials);
    painter.restore();
}

void InitialsAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    peindre(painter, rect(), m_initials, m_background, font());
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_statusIcon.isEmpty()) {
        // The badge is two fifths of the diameter, with a minimum of 12 px. At a diameter of 40 it
        // is 16 px, and the icon is 12 px, inset 2 px on a white disc.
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
