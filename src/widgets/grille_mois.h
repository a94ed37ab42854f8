#pragma once

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

// How one day of the grid looks. Invalid colours mean "the default": no tint, and the day's
// number in near-black (Monday to Friday) or grey (weekend).
struct AspectJour
{
    QColor fond;              // tint of the cell
    QColor texte;             // colour of the number
    QList<QColor> points;     // dots under the number, at most three drawn
    bool selectionnable = true;
    bool dansPlage = false;   // inside a chosen period
    bool bornePlage = false;  // first or last day of that period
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

    // The month's title, "Mars 2026".
    static QString titreMois(const QDate &mois);
    // Blank cells before the 1st (0 for a month starting on a Monday, 6 on a Sunday).
    static int blancsAvant(const QDate &mois);
    // Rows the month takes (4 to 6).
    static int nombreLignes(const QDate &mois);

    // Geometry in this widget's coordinates: the cell of a day of the shown month (empty
    // otherwise) and the day under a point (null outside a day).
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
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect zoneJours() const;
    int hauteurEnTete() const;
    void miseAJourTitre();

    QDate m_mois;
    QDate m_aujourdhui;
    FournisseurAspect m_fournisseur;
    QHash<QDate, AspectJour> m_aspects;
    QWidget *m_enTete = nullptr;
    QToolButton *m_precedent = nullptr;
    QToolButton *m_suivant = nullptr;
    QPushButton *m_titre = nullptr;
};
