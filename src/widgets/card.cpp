#include "widgets/card.h"

#include "widgets/image_gardee.h"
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

// The shadow of a square of the card's radius: corners of `flou + rayon + flou` around a
// middle of one pixel, which stretches to any card. Computed once per look.
QPixmap neufParties(int flou, int alpha, int rayon, qreal ratio)
{
    static QHash<QString, QPixmap> cache;
    const QString cle = QStringLiteral("%1/%2/%3/%4").arg(flou).arg(alpha).arg(rayon).arg(ratio);
    if (const auto it = cache.constFind(cle); it != cache.cend())
        return *it;
    const int corps = 2 * (rayon + flou) + 1;
    const int cote = corps + 2 * flou;
    QGraphicsScene scene;
    QPainterPath chemin;
    chemin.addRoundedRect(QRectF(0, 0, corps, corps), rayon, rayon);
    QGraphicsPathItem *item = scene.addPath(chemin, Qt::NoPen, QColor(0, 0, 0, alpha));
    auto *effet = new QGraphicsBlurEffect;
    effet->setBlurRadius(flou);
    item->setGraphicsEffect(effet);
    QImage image((QSizeF(cote, cote) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter peintre(&image);
        scene.render(&peintre, QRectF(0, 0, cote, cote), QRectF(-flou, -flou, cote, cote));
    }
    return *cache.insert(cle, QPixmap::fromImage(image));
}

// The look of the shadow at an elevation.
struct Ombre
{
    int flou;
    int decalage;
    int alpha;
};

Ombre ombreDe(int elevation)
{
    return {4 * elevation, qMax(1, elevation / 2), qMin(90, 25 + 8 * elevation)};
}

// The shadow under a card of shape `forme`: the nine-patch stretched to it.
void peindreOmbre(QPainter *painter, const QRect &forme, const Ombre &ombre, int rayon)
{
    if (forme.isEmpty() || ombre.alpha <= 0)
        return;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap motif = neufParties(ombre.flou, ombre.alpha, rayon, ratio);
    const int bord = ombre.flou + rayon + ombre.flou;
    const QRect cible = forme.translated(0, ombre.decalage).adjusted(-ombre.flou, -ombre.flou, ombre.flou, ombre.flou);
    // A card smaller than two corners gets them shrunk rather than overlapping.
    const int x = std::min(bord, cible.width() / 2);
    const int y = std::min(bord, cible.height() / 2);
    qDrawBorderPixmap(painter, cible, QMargins(x, y, x, y), motif, motif.rect(), QMargins(bord, bord, bord, bord));
}

// A card's shadow: a soft blurred copy of its rounded shape, slightly lower, drawn from the
// nine-patch, so a repaint costs a few pixmap draws instead of rendering the card off screen
// and blurring it, as a drop-shadow effect does on every paint.
class OmbreCarte : public QGraphicsEffect
{
public:
    explicit OmbreCarte(QObject *parent) : QGraphicsEffect(parent) {}

    void regler(const Ombre &ombre, int rayon)
    {
        if (ombre.flou == m_ombre.flou && ombre.decalage == m_ombre.decalage && ombre.alpha == m_ombre.alpha
            && rayon == m_rayon)
            return;
        m_ombre = ombre;
        m_rayon = rayon;
        updateBoundingRect();
        update();
    }

    QRectF boundingRectFor(const QRectF &rect) const override
    {
        return rect.united(
            rect.translated(0, m_ombre.decalage).adjusted(-m_ombre.flou, -m_ombre.flou, m_ombre.flou, m_ombre.flou));
    }

protected:
    void draw(QPainter *painter) override
    {
        // Inside another widget's effect that draws its source straight onto the device (a fade
        // at full opacity, a card in a card), Qt opens a second painter on that device for this
        // effect, which fails: the painter is inactive. The card itself still draws (its own
        // paint goes through), only its shadow is left out of that frame.
        if (painter->isActive())
            peindreOmbre(painter, sourceBoundingRect(Qt::LogicalCoordinates).toAlignedRect(), m_ombre, m_rayon);
        drawSource(painter);
    }

private:
    Ombre m_ombre{0, 0, 0};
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
    ombre->regler(ombreDe(m_elevation), m_radius);
}

QMargins Card::margesOmbre(int elevation)
{
    if (elevation <= 0)
        return {};
    const Ombre o = ombreDe(elevation);
    return QMargins(o.flou, std::max(0, o.flou - o.decalage), o.flou, o.flou + o.decalage);
}

QPixmap Card::imageFond(QSize taille, int elevation, int rayon, QColor fond, qreal ratio)
{
    // A few sizes at most in a list (cards of one, two or three lines of chips).
    static QHash<QString, QPixmap> cache;
    const QString cle = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(taille.width())
                            .arg(taille.height())
                            .arg(elevation)
                            .arg(rayon)
                            .arg(fond.rgba())
                            .arg(ratio);
    if (const auto it = cache.constFind(cle); it != cache.cend())
        return *it;
    if (cache.size() > 32)
        cache.clear();
    const QMargins marges = margesOmbre(elevation);
    const QSize tout = taille.grownBy(marges);
    QPixmap image = pixmapTransparente(tout, ratio);
    {
        QPainter peintre(&image);
        const QRect forme(QPoint(marges.left(), marges.top()), taille);
        if (elevation > 0)
            peindreOmbre(&peintre, forme, ombreDe(elevation), rayon);
        peintre.setRenderHint(QPainter::Antialiasing);
        peintre.setPen(Qt::NoPen);
        peintre.setBrush(fond);
        peintre.drawRoundedRect(QRectF(forme), rayon, rayon);
    }
    return *cache.insert(cle, image);
}
