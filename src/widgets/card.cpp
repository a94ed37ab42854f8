#include "widgets/card.h"

#include "widgets/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

Card::Card(QWidget *parent, int elevation)
    : QFrame(parent), m_layout(new QVBoxLayout(this)), m_elevation(elevation),
      m_radius(Theme::cardRadius), m_background(Qt::white)
{
    setObjectName(QStringLiteral("kitCard"));
    m_layout->setContentsMargins(12, 12, 12, 12);
    restyle();
}

void Card::setElevation(int elevation)
{
    m_elevation = elevation;
    restyle();
}

void Card::setBackground(QColor colour)
{
    m_background = colour;
    restyle();
}

void Card::setBorder(QColor colour, int width)
{
    m_border = colour;
    m_borderWidth = width;
    restyle();
}

void Card::setRadius(int radius)
{
    m_radius = radius;
    restyle();
}

void Card::restyle()
{
    QString border = QStringLiteral("none");
    if (m_borderWidth > 0 && m_border.isValid())
        border = QStringLiteral("%1px solid %2").arg(m_borderWidth).arg(m_border.name(QColor::HexArgb));
    setStyleSheet(QStringLiteral("#kitCard { background: %1; border-radius: %2px; border: %3; }")
                      .arg(m_background.name(QColor::HexArgb))
                      .arg(m_radius)
                      .arg(border));
    if (m_elevation <= 0) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(shadow);
    }
    shadow->setBlurRadius(4.0 * m_elevation);
    shadow->setOffset(0, qMax(1, m_elevation / 2));
    shadow->setColor(QColor(0, 0, 0, qMin(90, 25 + 8 * m_elevation)));
}
