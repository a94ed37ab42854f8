#pragma once

#include <QColor>
#include <QString>

class QToolButton;
class QWidget;

// The round "add" button that floats over a screen's bottom-right corner.
QToolButton *boutonFlottant(QWidget *ecran, const QString &nom, const QString &texte, const QString &icone,
                            QColor couleur);
// Keeps it in the corner; call from the screen's resizeEvent.
void placerBoutonFlottant(QToolButton *bouton, const QWidget *ecran);
