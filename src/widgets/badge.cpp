/*
 * Builds three small labels: a red count bubble, an icon with that bubble over its corner, and a
 * tinted status pill. CountBadge turns a count into text and visibility. BadgedIcon has no layout:
 * whenever the count changes it recomputes its size hint and places its icon label and badge by
 * hand. StatusBadge rebuilds its whole style sheet from the colour at each status change.
 */
#include "widgets/badge.h"

#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QResizeEvent>

CountBadge::CountBadge(int count, QWidget *parent) : Etiquette(parent)
{
    setObjectName(QStringLiteral("kitCountBadge"));
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral(
        "#kitCountBadge { background: #F44336; color: white; border-radius: 8px;"
        " font-size: 9px; font-weight: bold; padding: 0 4px; }"));
    setMinimumSize(16, 16);
    setMaximumHeight(16);
    // Clicks pass through the bubble to whatever lies under it, such as the icon or tab it sits
    // on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setCount(count);
}

QString CountBadge::textFor(int count)
{
    if (count <= 0)
        return QString();
    // Anything above 99 collapses to "99+" so the bubble's width stays bounded: 5 gives "5", 150
    // gives "99+".
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

void CountBadge::setCount(int count)
{
    m_count = count;
    setText(textFor(count));
    setVisible(count > 0);
    // Resizes the label to its new text, for example from "9" to the wider "99+".
    adjustSize();
}

BadgedIcon::BadgedIcon(const QString &iconName, QColor colour, int count, int iconSize,
                       QWidget *parent)
    : QWidget(parent), m_icon(new Etiquette(this)), m_badge(new CountBadge(count, this)),
      m_iconSize(iconSize)
{
    m_icon->setPixmap(materialPixmap(iconName, colour, iconSize, devicePixelRatioF()));
    m_icon->setFixedSize(iconSize, iconSize);
    setCount(count);
}

void BadgedIcon::setCount(int count)
{
    m_badge->setCount(count);
    updateGeometry();
    // No layout places the children, so the placement in resizeEvent is run directly at the
    // current size. Showing or hiding the badge moves the icon down or up even when the widget's
    // size does not change.
    QResizeEvent event(size(), size());
    resizeEvent(&event);
}

QSize BadgedIcon::sizeHint() const
{
    if (m_badge->isHidden())
        return QSize(m_iconSize, m_iconSize);
    // Room for the badge that overlaps the upper right corner.
    return QSize(qMax(m_iconSize + 6, m_badge->sizeHint().width()), m_iconSize + 4);
}

void BadgedIcon::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int top = m_badge->isHidden() ? 0 : 4;
    m_icon->move(0, top);
    const QSize badge = m_badge->sizeHint().expandedTo(QSize(16, 16));
    // The bubble's right edge sits at iconSize + 6 and its top 4 above the icon. With a 24 icon
    // and a 16-wide bubble, x = 14 and y = 0, with the icon at y = 4. A wider bubble moves left
    // but never past 0.
    m_badge->setGeometry(qMax(0, m_iconSize + 6 - badge.width()), top - 4, badge.width(), 16);
    m_badge->raise();
}

StatusBadge::StatusBadge(const QString &text, QColor colour, QWidget *parent) : Etiquette(parent)
{
    setObjectName(QStringLiteral("kitStatusBadge"));
    setAlignment(Qt::AlignCenter);
    setStatus(text, colour);
}

void StatusBadge::setStatus(const QString &text, QColor colour)
{
    setText(text);
    setStyleSheet(QStringLiteral("#kitStatusBadge { color: %1; background: %2; border-radius: 8px;"
                                 " padding: 2px 8px; font-weight: bold; font-size: 11px; }")
                      .arg(colour.name(), Theme::withOpacity(colour, 0.15).name(QColor::HexArgb)));
}
