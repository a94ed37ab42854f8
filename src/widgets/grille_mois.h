#pragma once

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

// How one day of the grid looks. Invalid colours mean "the default": no tint, no outline, and
// the day's number in near-black (Monday to Friday) or grey (weekend), light grey on a day of
// a neighbour month. A day that cannot be tapped has its default colour faded; a colour given
// here is drawn as it is.
struct AspectJour
{
    QColor fond;              // tint of the cell
    QColor texte;             // colour of the number
    QList<QColor> points;     // dots under the number, at most three drawn
    bool selectionnable = true;
    bool dansPlage = false;   // inside a chosen period
    bool bornePlage = false;  // first or last day of that period
    QColor bordure;           // outline of the cell, drawn when its width is above zero
    qreal largeurBordure = 0;
    bool gras = false;        // the number in bold
    bool etoile = false;      // a small red star under the number
    bool plus = false;        // a small blue "+" under the number
    QString infobulle;        // the cell's tooltip, none when empty
};

// A Monday-first month grid over calendar dates: a header with two arrows and the month's
// title (a tap on the title comes back to today's month), the weekday names, then four to six
// rows of days. Every date is built from year, month and day, never by stepping through time.
class GrilleMois : public QWidget
{
    Q_OBJECT
public:
    using FournisseurAspect = std::function<AspectJour(const QDate &)>;

    explicit GrilleMois(QWidget *parent = nullptr);

    // Any day of the month; the grid keeps the month's first day.
    void setMois(const QDate &jour);
    QDate mois() const { return m_mois; }
    void moisPrecedent();
    void moisSuivant();
    void revenirAuMoisCourant();

    // The appearance of each day: a callback (asked at each paint, for the shown days only) or
    // a map (days not in it look default). Setting one replaces the other.
    void setFournisseurAspect(FournisseurAspect fournisseur);
    void setAspects(QHash<QDate, AspectJour> aspects);
    AspectJour aspect(const QDate &jour) const;

    // Today's cell is outlined; tests set it, the default is the local date of the moment.
    void setAujourdhui(const QDate &jour);
    QDate aujourdhui() const;

    // Hides the arrows and the title, for a caller that draws its own header.
    void setEnTeteVisible(bool visible);

    // The weekday names over the columns, Monday first (default "Lun" to "Dim", bold, the
    // weekend in grey). With a valid colour every name is drawn in it, in the regular weight.
    void setNomsJours(const QStringList &noms, const QColor &couleur = {});
    QStringList nomsJours() const { return m_nomsJours; }

    // Fills the cells before the 1st and after the last day with the neighbour months' days
    // (asked from the appearance like the others, and tapped when selectable). Off by default.
    void setJoursVoisinsVisibles(bool visibles);
    bool joursVoisinsVisibles() const { return m_joursVoisins; }

    // Today's indigo mark (on by default). Off, today looks as its appearance says.
    void setAujourdhuiMarque(bool marque);

    // The pointing hand over the days a tap reaches, and the keyboard: the grid is one Tab stop,
    // the arrows move a focused day, Space or Enter taps it, Page Up and Page Down show the
    // month before or after (`moisChange`). Off by default.
    void setJoursInteractifs(bool interactifs);

    // The days of the cells, in order: the month's days, or every cell's day when the
    // neighbour months' days are shown.
    QList<QDate> joursAffiches() const;
    // The day the keyboard is on (null without focus on a day); it is outlined once the
    // keyboard is used, not after a click.
    QDate jourFocus() const { return m_jourFocus; }
    // Puts the keyboard on a shown day (a caller that gives the grid the focus on a chosen day).
    void setJourFocus(const QDate &jour);
    bool focusVisible() const { return m_focusVisible && hasFocus(); }

    // The month's title, "Mars 2026".
    static QString titreMois(const QDate &mois);
    // Blank cells before the 1st (0 for a month starting on a Monday, 6 on a Sunday).
    static int blancsAvant(const QDate &mois);
    // Rows the month takes (4 to 6).
    static int nombreLignes(const QDate &mois);

    // Geometry in this widget's coordinates: the cell of a shown day (empty otherwise) and
    // the day under a point (null outside a shown day).
    QRect rectJour(const QDate &jour) const;
    QDate jourEn(const QPoint &point) const;

    QToolButton *boutonPrecedent() const { return m_precedent; }
    QToolButton *boutonSuivant() const { return m_suivant; }
    QPushButton *boutonTitre() const { return m_titre; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void jourTouche(const QDate &jour);
    void moisChange(const QDate &mois);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect zoneJours() const;
    int hauteurEnTete() const;
    void miseAJourTitre();
    // Index of a day among the cells (the 1st is at blancsAvant), -1 when not shown.
    int indexCellule(const QDate &jour) const;
    QDate jourDeCellule(int index) const;
    void peindreJour(QPainter &p, const QDate &jour, const QFont &police, const QFont &gras);

    QDate m_mois;
    QDate m_aujourdhui;
    FournisseurAspect m_fournisseur;
    QHash<QDate, AspectJour> m_aspects;
    QStringList m_nomsJours;
    QColor m_couleurNomsJours;
    bool m_joursVoisins = false;
    bool m_aujourdhuiMarque = true;
    bool m_interactifs = false;
    QDate m_jourFocus;
    bool m_focusVisible = false; // outlined only once the keyboard is used
    QWidget *m_enTete = nullptr;
    QToolButton *m_precedent = nullptr;
    QToolButton *m_suivant = nullptr;
    QPushButton *m_titre = nullptr;
};
