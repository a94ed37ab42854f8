#pragma once

#include <QColor>
#include <QWidget>

class QApplication;
class QPainter;
class QRectF;
class QScrollArea;

// How the keyboard focus shows, and what Enter does on a focused button, for the whole
// program. Style sheets that draw a button flat leave the style no focus to draw, and custom
// widgets draw none: one ring, in the theme's colour, is laid over whatever has the focus.
namespace FocusTheme {

// A widget that draws its own focus (a painted list's current card, a grid's ring) sets this
// property to true: the ring leaves it alone.
inline constexpr char proprieteFocusPropre[] = "kitFocusPropre";
// The corner radius the ring follows, where the widget's own differs from its kind's.
inline constexpr char proprieteRayon[] = "kitRayonFocus";

// The ring drawn just inside `cadre`; `lisere` adds a line of that colour inside it (none when
// invalid), so that the ring still shows where the theme's colour does not stand out.
void peindreAnneau(QPainter &p, const QRectF &cadre, double rayon, QColor lisere);
inline void peindreAnneau(QPainter &p, const QRectF &cadre, double rayon, bool lisere)
{
    peindreAnneau(p, cadre, rayon, lisere ? QColor(Qt::white) : QColor());
}

// Scrolls `zone` to show `w` as QScrollArea::ensureWidgetVisible does, except that a widget
// taller than the view shows its top (where a card says whose it is), not its middle.
void montrerDans(QScrollArea *zone, QWidget *w, int margeX, int margeY);

// The contrast ratio of two colours (1 to 21), by their relative luminance.
double contraste(const QColor &a, const QColor &b);

// The ring as a widget laid over its parent (as its last child: the parent's painting is left
// alone), transparent for the mouse, hidden until shown. `rayon` below zero follows the
// parent's corners: its kind's, its style sheet's or proprieteRayon's.
class AnneauFocus : public QWidget
{
public:
    explicit AnneauFocus(QWidget *parent = nullptr, double rayon = -1);

    // Looks at what the window shows where the ring lies (the ring itself left out) and, where
    // the theme's colour would not stand out there (a blue bar, a coloured button), adds the
    // inner line in white or in near black, whichever stands out.
    void accorder();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_rayon;
    bool m_accorde = false;
    QColor m_lisere;
};

// The ring following the focus, every scroll area showing the control that the focus enters
// (except by a click), and Enter on a focused button pressing it as Space does (pressed on the
// key's press, clicked on its release). Run by Theme::apply.
void installer(QApplication &app);

} // namespace FocusTheme
