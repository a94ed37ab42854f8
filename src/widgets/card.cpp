#include "widgets/card.h"

#include "widgets/theme.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>

namespace {

// A card's shadow: a soft blurred copy of its rounded shape, slightly lower. The blur is
// computed once per look (blur, radius, tint, pixel ratio) as a nine-patch and stretched to
// each card, so a repaint costs a few pixmap draws instead of rendering the card off screen
// and blurring it, as a drop-shadow effect does on every paint.
class OmbreCarte : public QGraphicsEffect
{
public:
    explicit OmbreCarte(QObject *parent) : QGraphicsEffect(parent) {}

    void regler(int flou, int decalage, int alpha, int rayon)
    {
        if (flou == m_flou && decalage == m_decalage && alpha == m_alpha && rayon == m_rayon)
            return;
        m_flou = flou;
        m_decalage = decalage;
        m_alpha = alpha;
        m_rayon = rayon;
        updateBoundingRect();
        update();
    }

    QRectF boundingRectFor(const QRectF &rect) const override
    {
        return rect.united(rect.translated(0, m_decalage).adjusted(-m_flou, -m_flou, m_flou, m_flou));
    }

protected:
    void draw(QPainter *painter) override
    {
        const QRect forme = sourceBoundingRect(Qt::LogicalCoordinates).toAlignedRect();
        if (!forme.isEmpty() && m_alpha > 0) {
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            const QPixmap motif = neufParties(ratio);
            const int bord = m_flou + m_rayon + m_flou;
            const QRect cible = forme.translated(0, m_decalage).adjusted(-m_flou, -m_flou, m_flou, m_flou);
            // A card smaller than two corners gets them shrunk rather than overlapping.
            const int x = std::min(bord, cible.width() / 2);
            const int y = std::min(bord, cible.height() / 2);
            qDrawBorderPixmap(painter, cible, QMargins(x, y, x, y), motif, motif.rect(),
                              QMargins(bord, bord, bord, bord));
        }
        drawSource(painter);
    }

private:
    // The shadow of a square of the card's radius: corners of `flou + rayon + flou` around a
    // middle of one pixel, which stretches to any card.
    QPixmap neufParties(qreal ratio) const
    {
        static QHash<QString, QPixmap> cache;
        const QString cle = QStringLiteral("%1/%2/%3/%4").arg(m_flou).arg(m_alpha).arg(m_rayon).arg(ratio);
        if (const auto it = cache.constFind(cle); it != cache.cend())
            return *it;
        const int corps = 2 * (m_rayon + m_flou) + 1;
        const int cote = corps + 2 * m_flou;
        QGraphicsScene scene;
        QPainterPath chemin;
        chemin.addRoundedRect(QRectF(0, 0, corps, corps), m_rayon, m_rayon);
        QGraphicsPathItem *item = scene.addPath(chemin, Qt::NoPen, QColor(0, 0, 0, m_alpha));
        auto *flou = new QGraphicsBlurEffect;
        flou->setBlurRadius(m_flou);
        item->setGraphicsEffect(flou);
        QImage image((QSizeF(cote, cote) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter peintre(&image);
            scene.render(&peintre, QRectF(0, 0, cote, cote), QRectF(-m_flou, -m_flou, cote, cote));
        }
        return *cache.insert(cle, QPixmap::fromImage(image));
    }

    int m_flou = 0;
    int m_decalage = 0;
    int m_alpha = 0;
    int m_rayon = 0;
};

} // namespace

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
    if (elevation == m_elevation)
        return;
    m_elevation = elevation;
    restyle();
}

void Card::setBackground(QColor colour)
{
    if (colour == m_background)
        return;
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
    if (radius == m_radius)
        return;
    m_radius = radius;
    restyle();
}

void Card::restyle()
{
    QString border = QStringLiteral("none");
    if (m_borderWidth > 0 && m_border.isValid())
        border = QStringLiteral("%1px solid %2").arg(m_borderWidth).arg(m_border.name(QColor::HexArgb));
    // By type, not by name: screens name their cards, and a renamed card would lose its
    // background and be shadowed as a bare frame.
    setStyleSheet(QStringLiteral("Card { background: %1; border-radius: %2px; border: %3; }")
                      .arg(m_background.name(QColor::HexArgb))
                      .arg(m_radius)
                      .arg(border));
    if (m_elevation <= 0) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto *ombre = dynamic_cast<OmbreCarte *>(graphicsEffect());
    if (!ombre) {
        ombre = new OmbreCarte(this);
        setGraphicsEffect(ombre);
    }
    ombre->regler(4 * m_elevation, qMax(1, m_elevation / 2), qMin(90, 25 + 8 * m_elevation), m_radius);
}
