/*
 * Draws a check box as a tile with a title, an optional smaller grey subtitle and a switch on the
 * right, and lets a press anywhere on the tile toggle it. sizeHint, rectPiste and paintEvent use
 * the same constants, so the space measured for the hint is the space painted. The hit area is the
 * space clicks respond to. The check box keeps its checked state, signals and keyboard handling;
 * only its size, drawing and clickable area are replaced.
 */
#include "widgets/interrupteur.h"

#include "widgets/focus_theme.h"
#include "widgets/theme.h"

#include <QPainter>

namespace {

constexpr int marge = 8;
constexpr int largeurPiste = 36;
constexpr int hauteurPiste = 14;
// The thumb is wider than the track is tall (20 against 14), so it sticks out above and below the
// track.
constexpr int diametrePouce = 20;

// Used both to measure and to paint the subtitle, so the size hint and the drawing agree.
QFont policeSousTitre(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(11);
    return f;
}

} // namespace

Interrupteur::Interrupteur(const QString &titre, const QString &sousTitre, QWidget *parent)
    : QCheckBox(titre, parent), m_sousTitre(sousTitre)
{
    // It draws its own focus: the theme's ring stays off it.
    setProperty(FocusTheme::proprieteFocusPropre, true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleDescription(sousTitre);
}

// Width is the wider text plus three margins (left, between text and track, right) and the track:
// a 100-pixel title gives 100 + 24 + 36 = 160. Height is the text block, at least the thumb's 20,
// plus a margin above and below.
QSize Interrupteur::sizeHint() const
{
    const QFontMetrics titre(font());
    const QFontMetrics petit(policeSousTitre(font()));
    int largeur = titre.horizontalAdvance(text());
    int hauteur = titre.height();
    if (!m_sousTitre.isEmpty()) {
        largeur = qMax(largeur, petit.horizontalAdvance(m_sousTitre));
        hauteur += petit.height() + 2;
    }
    return {largeur + 3 * marge + largeurPiste, qMax(hauteur, diametrePouce) + 2 * marge};
}

// Texts are elided when painted, so only the track and its margins must fit, at the full height.
QSize Interrupteur::minimumSizeHint() const
{
    return {largeurPiste + 2 * marge, sizeHint().height()};
}

QRect Interrupteur::rectPiste() const
{
    // Right-aligned one margin from the edge and centred vertically: for a 160 by 40 tile it is
    // (116, 13, 36, 14).
    return {width() - marge - largeurPiste, (height() - hauteurPiste) / 2, largeurPiste, hauteurPiste};
}

// The whole tile counts as the button, not just the indicator area QCheckBox would test.
bool Interrupteur::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void Interrupteur::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primaire = Theme::primary();
    // The ring is painted before the opacity drops, one pixel inside the edge so its 2-pixel pen
    // is not clipped.
    if (hasFocus()) {
        p.setPen(QPen(primaire, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    const qreal opacite = isEnabled() ? 1.0 : 0.38;
    p.setOpacity(opacite);

    const QRect piste = rectPiste();
    // Text takes what lies left of the track, less a margin on each side.
    const QRect zoneTexte(marge, marge, piste.left() - 2 * marge, height() - 2 * marge);
    const QFontMetrics titre(font());
    const QFontMetrics petit(policeSousTitre(font()));
    const int hauteurTextes = titre.height() + (m_sousTitre.isEmpty() ? 0 : petit.height() + 2);
    // Title and subtitle are centred together as one block; without a subtitle the title alone is
    // centred.
    int y = zoneTexte.top() + (zoneTexte.height() - hauteurTextes) / 2;
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(QRect(zoneTexte.left(), y, zoneTexte.width(), titre.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titre.elidedText(text(), Qt::ElideRight, zoneTexte.width()));
    if (!m_sousTitre.isEmpty()) {
        y += titre.height() + 2;
        p.setPen(QColor(Theme::grey600));
        p.setFont(policeSousTitre(font()));
        p.drawText(QRect(zoneTexte.left(), y, zoneTexte.width(), petit.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   petit.elidedText(m_sousTitre, Qt::ElideRight, zoneTexte.width()));
    }

    const bool allume = isChecked();
    p.setPen(Qt::NoPen);
    p.setBrush(allume ? Theme::withOpacity(primaire, 0.5) : QColor(0, 0, 0, 97));
    p.drawRoundedRect(piste, hauteurPiste / 2.0, hauteurPiste / 2.0);
    // QRect::right() is one less than left + width, hence the + 1 that puts the thumb flush with
    // the track's end when on.
    const int x = allume ? piste.right() + 1 - diametrePouce : piste.left();
    const QRectF pouce(x, (height() - diametrePouce) / 2.0, diametrePouce, diametrePouce);
    // A faint copy one pixel lower serves as the thumb's shadow.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(pouce.translated(0, 1));
    p.setBrush(allume ? primaire : QColor(0xFFFAFAFA));
    p.drawEllipse(pouce);
}
