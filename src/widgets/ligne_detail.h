#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

// A line of a detail dialog appended to `colonne`: a small grey icon beside a grey label over
// the value (named `nomObjet`, wrapped, selectable with the mouse when asked).
QLabel *ligneDetail(const QString &icone, const QString &libelle, const QString &valeur, QWidget *parent,
                    QVBoxLayout *colonne, const QString &nomObjet, bool selectionnable);
