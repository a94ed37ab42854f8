/*
 * Paints a bar chart and answers geometry queries about it. Each setter that changes the data goes
 * through recalculer, which widens the axis range m_min..m_max over the bars, the target and the
 * references, asks for a new layout and a repaint, and emits zoneChangee. All geometry is worked
 * out on demand from the widget's size. zoneTrace leaves a left gutter for the graduation labels
 * and room below for the bar labels, and yDe maps a value into that area. rectBarre, barreEn, the
 * tooltip and paintEvent all build on those two.
 */
#include "widgets/graphique_barres.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {
constexpr double margeHaute = 8;
constexpr double margeDroite = 8;
constexpr double ecartLibelles = 4;
// Colours for the grid lines, for the graduation and sub-label text, and for the target's label.
constexpr QRgb grille = 0xFFE0E0E0;
constexpr QRgb grisTexte = 0xFF757575;
constexpr QRgb rougeFonce = 0xFFD32F2F;
} // namespace

GraphiqueBarres::GraphiqueBarres(QWidget *parent) : QWidget(parent)
{
    // The widget does not promise to cover every pixel, so Qt fills the background before
    // paintEvent draws its lines and bars.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    // Fixed vertical policy: the height stays at sizeHint's 200 while the width follows the
    // layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GraphiqueBarres::setMarge(double marge)
{
    m_marge = marge;
    recalculer();
}

void GraphiqueBarres::setLargeurBarre(double largeur)
{
    // The axis range does not depend on bar width, so a repaint and the signal are enough, without
    // recalculer.
    m_largeurBarre = largeur;
    update();
    Q_EMIT zoneChangee();
}

void GraphiqueBarres::setBarres(QList<Barre> barres)
{
    m_barres = std::move(barres);
    recalculer();
}

void GraphiqueBarres::setObjectif(std::optional<double> valeur, QString texte)
{
    m_objectif = valeur;
    m_texteObjectif = std::move(texte);
    recalculer();
}

void GraphiqueBarres::setReferences(QList<double> valeurs)
{
    m_references = std::move(valeurs);
    recalculer();
}

void GraphiqueBarres::recalculer()
{
    // Starting at 0 keeps zero on the axis, since bars grow from the zero line. Example: bars 3
    // and 7 with a target of 8 and marge 1.2 give 9.6..0. Bars that are all 0 give 0..1. A lowest
    // bar of -2 gives a minimum of -2.4.
    double haut = 0;
    double bas = 0;
    for (const Barre &b : std::as_const(m_barres)) {
        haut = std::max(haut, b.valeur);
        bas = std::min(bas, b.valeur);
    }
    if (m_objectif) {
        haut = std::max(haut, *m_objectif);
        bas = std::min(bas, *m_objectif);
    }
    for (const double v : std::as_const(m_references)) {
        haut = std::max(haut, v);
        bas = std::min(bas, v);
    }
    m_max = haut > 0 ? haut * m_marge : 1.0;
    m_min = bas < 0 ? bas * m_marge : 0.0;
    updateGeometry();
    update();
    Q_EMIT zoneChangee();
}

double GraphiqueBarres::pasGradue(double etendue, int maximum)
{
    // The !(> 0) form also sends NaN to a step of 1, as it does an empty range or a maximum below
    // 1.
    if (!(etendue > 0) || maximum < 1)
        return 1;
    // Example: an extent of 9.6 over 5 intervals gives a raw step of 1.92 and a power of 1. Factor
    // 1 falls short and 2 fits, so the step is 2. The 1e-9 slack stops a raw step that is 2 plus
    // rounding noise from jumping to 5.
    const double brut = etendue / maximum;
    const double puissance = std::pow(10.0, std::floor(std::log10(brut)));
    for (const double facteur : {1.0, 2.0, 5.0, 10.0})
        if (facteur * puissance >= brut * (1 - 1e-9))
            return facteur * puissance;
    // Kept as a last resort in case floating error makes even factor 10 fall short.
    return 10 * puissance;
}

QList<double> GraphiqueBarres::graduations() const
{
    // Whole hours only: a label shows the whole part, so a finer step would repeat labels.
    const double pas = std::max(1.0, pasGradue(m_max - m_min, maxIntervalles));
    QList<double> valeurs;
    // Starts at the first multiple of the step at or above m_min. Example: 0..9.6 with step 2
    // gives 0, 2, 4, 6, 8.
    for (double v = std::ceil(m_min / pas - 1e-9) * pas; v <= m_max * (1 + 1e-9); v += pas)
        valeurs.append(std::abs(v) < pas * 1e-9 ? 0.0 : v);
    return valeurs;
}

QString GraphiqueBarres::texteGraduation(double valeur)
{
    // Truncates toward zero: 2.5 gives "2h" and -1.5 gives "-1h".
    return QString::number(qint64(valeur)) + QLatin1Char('h');
}

QFont GraphiqueBarres::policeGraduations() const
{
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(false);
    return f;
}

QFont GraphiqueBarres::policeLibelles(bool gras) const
{
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(gras);
    return f;
}

QFont GraphiqueBarres::policeSousLibelles() const
{
    QFont f = font();
    f.setPixelSize(8);
    f.setBold(false);
    return f;
}

double GraphiqueBarres::hauteurLibelles() const
{
    bool sous = false;
    for (const Barre &b : m_barres)
        sous = sous || !b.sousLibelle.isEmpty();
    // Measured with the same font paintEvent uses, which is bold once any bar has a sub-label.
    double h = QFontMetricsF(policeLibelles(sous)).height() + ecartLibelles;
    if (sous)
        h += QFontMetricsF(policeSousLibelles()).height();
    return h;
}

double GraphiqueBarres::largeurGouttiere() const
{
    // At least 40 px, and as wide as the widest label: "1920h" is never cut.
    const QFontMetricsF m(policeGraduations());
    double large = 0;
    for (const double v : graduations())
        large = std::max(large, m.horizontalAdvance(texteGraduation(v)));
    // The +6 matches the 6 px gap paintEvent leaves right of each label. Labels 30 px wide give
    // max(40, 36) = 40.
    return std::max(40.0, std::ceil(large) + 6);
}

QRectF GraphiqueBarres::zoneTrace() const
{
    const double gauche = largeurGouttiere();
    // Both sizes are clamped at 0, so a very small widget gets an empty area rather than a
    // negative one.
    return QRectF(gauche, margeHaute, std::max(0.0, width() - gauche - margeDroite),
                  std::max(0.0, height() - margeHaute - hauteurLibelles()));
}

double GraphiqueBarres::centreBarre(int index) const
{
    const QRectF zone = zoneTrace();
    const int n = int(m_barres.size());
    if (n == 0)
        return zone.center().x();
    // Example: 4 bars over a 200 px area starting at x 40 put bar 0's centre at 40 + 0.5 × 50 =
    // 65.
    return zone.left() + (index + 0.5) * zone.width() / n;
}

double GraphiqueBarres::yDe(double valeur) const
{
    const QRectF zone = zoneTrace();
    // Guards against division by zero for a range with no extent.
    if (m_max <= m_min)
        return zone.bottom();
    // Example: a range of 0..10 with a bottom of 180 and a height of 172 puts 5 at y 180 − 86 =
    // 94.
    return zone.bottom() - (valeur - m_min) / (m_max - m_min) * zone.height();
}

QRectF GraphiqueBarres::rectBarre(int index) const
{
    if (index < 0 || index >= m_barres.size())
        return {};
    const QRectF zone = zoneTrace();
    const double creneau = zone.width() / double(m_barres.size());
    // Capped at 80 % of the slot so that neighbours keep a gap: a 15 px slot gives 12 px even with
    // m_largeurBarre at 20.
    const double largeur = std::min(m_largeurBarre, creneau * 0.8);
    const double zero = yDe(0);
    const double y = yDe(m_barres[index].valeur);
    // Spans from the zero line to the value, so a negative bar hangs below zero.
    return QRectF(centreBarre(index) - largeur / 2, std::min(y, zero), largeur, std::abs(zero - y));
}

int GraphiqueBarres::barreEn(QPointF point) const
{
    for (int i = 0; i < m_barres.size(); ++i) {
        QRectF r = rectBarre(i);
        // A bar of nearly no height is still easy to point at.
        r.setTop(std::min(r.top(), r.bottom() - 6));
        // Adds 2 px of slack on each side for narrow bars.
        if (r.adjusted(-2, 0, 2, 0).contains(point))
            return i;
    }
    return -1;
}

QSize GraphiqueBarres::sizeHint() const
{
    return QSize(320, 200);
}

QSize GraphiqueBarres::minimumSizeHint() const
{
    return QSize(120, 100);
}

void GraphiqueBarres::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Q_EMIT zoneChangee();
}

bool GraphiqueBarres::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *aide = static_cast<QHelpEvent *>(event);
        const int i = barreEn(aide->pos());
        if (i >= 0 && m_infobulle)
            QToolTip::showText(aide->globalPos(), m_infobulle(i), this, rectBarre(i).toAlignedRect());
        else
            QToolTip::hideText();
        // The event is always consumed: off a bar, or with no callback set, the tooltip is hidden.
        return true;
    }
    return QWidget::event(event);
}

void GraphiqueBarres::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF zone = zoneTrace();

    // Grid and value labels.
    p.setFont(policeGraduations());
    const QFontMetricsF mg(policeGraduations());
    for (const double v : graduations()) {
        // Rounding and adding 0.5 centres the 1 px line on a pixel row, so antialiasing does not
        // blur it over two rows.
        const double y = std::round(yDe(v)) + 0.5;
        p.setPen(QPen(QColor::fromRgba(grille), 1));
        p.drawLine(QPointF(zone.left(), y), QPointF(zone.right(), y));
        p.setPen(QColor::fromRgba(grisTexte));
        const QString t = texteGraduation(v);
        p.drawText(QRectF(0, y - mg.height() / 2, zone.left() - 6, mg.height()), Qt::AlignRight | Qt::AlignVCenter, t);
    }

    // Bars, top corners rounded (bottom corners for a bar below zero).
    p.setPen(Qt::NoPen);
    for (int i = 0; i < m_barres.size(); ++i) {
        const QRectF r = rectBarre(i);
        // A bar whose value is 0 has no height and draws nothing.
        if (r.height() <= 0)
            continue;
        // The radius is at most 4, half the width and the height: a bar 12 px wide and 2 px tall
        // gets 2.
        const double rayon = std::min({4.0, r.width() / 2, r.height()});
        QPainterPath chemin;
        chemin.addRoundedRect(r, rayon, rayon);
        // Squares the corners on the zero line.
        if (m_barres[i].valeur >= 0)
            chemin.addRect(QRectF(r.left(), r.bottom() - rayon, r.width(), rayon));
        else
            chemin.addRect(QRectF(r.left(), r.top(), r.width(), rayon));
        // Winding fill merges the squared strip with the rounded shape instead of leaving their
        // overlap as a hole, and simplified() turns both into one outline.
        chemin.setFillRule(Qt::WindingFill);
        p.setBrush(m_barres[i].couleur);
        p.drawPath(chemin.simplified());
    }

    // Target line and its label.
    if (m_objectif) {
        const double y = yDe(*m_objectif);
        // Half-transparent red, so the bars stay visible through the line.
        QPen stylo(QColor(244, 67, 54, 128), 2);
        // Dashes of 6 and gaps of 4, in units of the pen's width.
        stylo.setDashPattern({3.0, 2.0});
        p.setPen(stylo);
        p.drawLine(QPointF(zone.left(), y), QPointF(zone.right(), y));
        if (!m_texteObjectif.isEmpty()) {
            QFont f = font();
            f.setPixelSize(10);
            p.setFont(f);
            p.setPen(QColor::fromRgba(rougeFonce));
            const QFontMetricsF m(f);
            // Sets the baseline so that the text's descenders sit 2 px above the line.
            p.drawText(QPointF(zone.left() + 4, y - 2 - m.descent()), m_texteObjectif);
        }
    }

    // Labels under the bars.
    bool sous = false;
    for (const Barre &b : m_barres)
        sous = sous || !b.sousLibelle.isEmpty();
    const QFontMetricsF ml(policeLibelles(sous));
    const QFontMetricsF ms(policeSousLibelles());
    // An empty list gives a slot of 0, and the loop below does not run.
    const double creneau = m_barres.isEmpty() ? 0 : zone.width() / double(m_barres.size());
    for (int i = 0; i < m_barres.size(); ++i) {
        // The label box is the whole slot centred on the bar, with text elided to the slot's
        // width.
        const double x = centreBarre(i) - creneau / 2;
        double y = zone.bottom() + ecartLibelles;
        p.setFont(policeLibelles(sous));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRectF(x, y, creneau, ml.height()), Qt::AlignHCenter | Qt::AlignTop,
                   ml.elidedText(m_barres[i].libelle, Qt::ElideRight, creneau));
        if (!m_barres[i].sousLibelle.isEmpty()) {
            // Only bars with a sub-label draw it, under the main label; hauteurLibelles already
            // reserved room for it when any bar has one.
            y += ml.height();
            p.setFont(policeSousLibelles());
            p.setPen(QColor::fromRgba(grisTexte));
            p.drawText(QRectF(x, y, creneau, ms.height()), Qt::AlignHCenter | Qt::AlignTop,
                       ms.elidedText(m_barres[i].sousLibelle, Qt::ElideRight, creneau));
        }
    }
}
