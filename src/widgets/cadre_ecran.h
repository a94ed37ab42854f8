#pragma once

#include <QColor>
#include <QString>

class CountBadge;
class QLayout;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class QWidget;
class TitleBar;

// The frame of a screen reached by a push: a column without margins or spacing on `ecran`,
// headed by its title bar (`titre` in white on `fond`, the back arrow). The caller adds its
// actions to the bar and its body under it.
struct CadreEcran
{
    QVBoxLayout *racine;
    TitleBar *barre;
};
CadreEcran cadreEcran(QWidget *ecran, const QString &titre, QColor fond);

// A body that loads: the centred ring on page 0; the caller adds the content as page 1.
QStackedWidget *corpsAvecChargement(QWidget *parent);

// A frameless area that scrolls vertically only; its widget follows the area's width. It is a
// Tab stop only as arretSiRienDAutre says.
QScrollArea *zoneDefilante(QWidget *parent);

// The area is a Tab stop of its own only while it has something to scroll and no control inside
// (the arrows then scroll a text that only reads); otherwise Tab goes straight to its controls,
// the area keeping the focused one in view, and no ring goes round the whole page.
void arretSiRienDAutre(QScrollArea *zone);

// Two tabs sharing the width (named "onglets"), each an icon and a text, with a count badge
// (named `nomBadge`, at 0) on the first.
struct OngletsCompteur
{
    QTabBar *onglets;
    CountBadge *badge;
};
OngletsCompteur ongletsCompteur(QWidget *parent, const QString &icone0, const QString &texte0, const QString &icone1,
                                const QString &texte1, const QString &nomBadge);

// Empties a layout: its widgets hidden at once and deleted on the next turn of the event loop
// (the event that led here may still be going to one of them).
void viderPlusTard(QLayout *layout);

// An empty list's place: a large grey icon over a grey text (named "vide"), centred.
QWidget *etatVide(const QString &icone, const QString &texte, QWidget *parent);
