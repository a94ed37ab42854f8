/*
 * Paints a scroll bar itself instead of leaving it to the style, but still asks the style where
 * the handle and step buttons are, so clicking and dragging stay those of QScrollBar. Mouse
 * tracking lets mouseMoveEvent follow the pointer with no button held. The hover flag it sets,
 * cleared on leave, darkens the handle. Painting fills the background, then draws the handle as a
 * flat rectangle capped by two antialiased circles, then small triangles in the step-button areas.
 */
#include "widgets/barre_defilement.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace {
// These are ARGB colours for the handle at rest, the handle when hovered or dragged, and the
// arrows. epaisseur is the handle's thickness in pixels.
constexpr QRgb poignee = 0xFFBDBDBD;
constexpr QRgb poigneeActive = 0xFF9E9E9E;
constexpr QRgb fleche = 0xFF757575;
constexpr int epaisseur = 6;
} // namespace

BarreDefilement::BarreDefilement(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent)
{
    setMouseTracking(true);
}

void BarreDefilement::mouseMoveEvent(QMouseEvent *event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Hover counts only over the handle's rectangle, not over the whole bar.
    const bool survol = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this)
                            .contains(event->position().toPoint());
    // Repaints only when the hover state flips, not at every move.
    if (survol != m_survol) {
        m_survol = survol;
        update();
    }
    // Passed on so that dragging and clicking behave as usual.
    QScrollBar::mouseMoveEvent(event);
}

void BarreDefilement::leaveEvent(QEvent *event)
{
    if (m_survol) {
        m_survol = false;
        update();
    }
    QScrollBar::leaveEvent(event);
}

void BarreDefilement::paintEvent(QPaintEvent *)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    QPainter p(this);
    // Opaque and not antialiased: the raster engine's plain rectangle fill.
    p.fillRect(rect(), palette().color(QPalette::Window));
    // With nothing to scroll, only the background is drawn.
    if (maximum() <= minimum())
        return;
    const bool vertical = orientation() == Qt::Vertical;
    // The handle is 6 pixels thick and centred across the style's slider rectangle, with the +1
    // nudging it one pixel toward the right or bottom. It is 2 pixels shorter than that rectangle
    // at each end.
    const QRect glissiere =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const QColor couleur = QColor::fromRgba(m_survol || isSliderDown() ? poigneeActive : poignee);
    // The handle: a thin bar with round ends; only the ends are antialiased.
    QRect barre = vertical ? QRect(glissiere.center().x() - epaisseur / 2 + 1, glissiere.top() + 2, epaisseur,
                                   glissiere.height() - 4)
                           : QRect(glissiere.left() + 2, glissiere.center().y() - epaisseur / 2 + 1,
                                   glissiere.width() - 4, epaisseur);
    // The flat middle stops 3 pixels short of each end, where the circles take over. A handle 6
    // pixels long or shorter gets no flat part, only the two circles, which then overlap.
    const int bout = epaisseur / 2;
    if (vertical && barre.height() > epaisseur)
        p.fillRect(barre.adjusted(0, bout, 0, -bout), couleur);
    else if (!vertical && barre.width() > epaisseur)
        p.fillRect(barre.adjusted(bout, 0, -bout, 0), couleur);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(couleur);
    const QRect debut(barre.topLeft(), QSize(epaisseur, epaisseur));
    // Each cap is a 6×6 square. The far one starts at bottom() + 1 - 6 (or right() + 1 - 6), so it
    // ends flush with the bar's far edge.
    const QRect fin = vertical ? QRect(QPoint(barre.left(), barre.bottom() + 1 - epaisseur), QSize(epaisseur, epaisseur))
                               : QRect(QPoint(barre.right() + 1 - epaisseur, barre.top()), QSize(epaisseur, epaisseur));
    p.drawEllipse(debut);
    p.drawEllipse(fin);
    // Small arrows where the style keeps its step buttons.
    p.setBrush(QColor::fromRgba(fleche));
    for (const auto sc : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
        const QRect r = style()->subControlRect(QStyle::CC_ScrollBar, &option, sc, this);
        // When the style gives a step button no room, or less than 6 pixels, that end gets no
        // arrow.
        if (r.width() < 6 || r.height() < 6)
            continue;
        const QPointF c = QRectF(r).center();
        // Each triangle is 6 pixels wide and 3 deep around the button's centre. It points up or
        // left for the back button and down or right for the forward one.
        const qreal d = 3;
        const bool arriere = sc == QStyle::SC_ScrollBarSubLine;
        QPolygonF triangle;
        if (vertical)
            triangle << QPointF(c.x() - d, arriere ? c.y() + d / 2 : c.y() - d / 2)
                     << QPointF(c.x() + d, arriere ? c.y() + d / 2 : c.y() - d / 2)
                     << QPointF(c.x(), arriere ? c.y() - d / 2 : c.y() + d / 2);
        else
            triangle << QPointF(arriere ? c.x() + d / 2 : c.x() - d / 2, c.y() - d)
                     << QPointF(arriere ? c.x() + d / 2 : c.x() - d / 2, c.y() + d)
                     << QPointF(arriere ? c.x() - d / 2 : c.x() + d / 2, c.y());
        p.drawPolygon(triangle);
    }
}
