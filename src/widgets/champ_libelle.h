#pragma once

#include <QString>

class QLineEdit;
class QVBoxLayout;
class QWidget;

// A one-line field appended to `colonne` under its label, with `icone` in front; the label is
// also its accessible name, so a screen reader says what the sighted user reads.
QLineEdit *champLibelle(const QString &libelle, const QString &texte, const QString &nomObjet, const QString &icone,
                        QWidget *parent, QVBoxLayout *colonne);
