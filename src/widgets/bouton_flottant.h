#pragma once

#include <QColor>
#include <QString>

class QToolButton;
class QWidget;

// The round "add" button that floats over a screen's bottom-right corner.
QToolButton *boutonFlottant(QWidget *ecran, const QString &nom, const QString &texte, const QString &icone,
                            QColor couleur);
// The height it takes over the screen's bottom edge (the button and its gap): a list under it
// keeps this much room below its last row.
inline constexpr int hauteurBoutonFlottant = 76;
// Puts it in the corner, over its siblings.
void placerBoutonFlottant(QToolButton *bouton, const QWidget *ecran);
// Puts it in the corner again at each resize of the screen (no resizeEvent needed).
void garderBoutonFlottantDansLeCoin(QToolButton *bouton, QWidget *ecran);
