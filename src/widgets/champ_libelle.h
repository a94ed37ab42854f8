#pragma once

#include <QString>

class Etiquette;
class QAction;
class QBoxLayout;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// A one-line field appended to `colonne` under its label, with `icone` in front; the label is
// also its accessible name, so a screen reader says what the sighted user reads.
QLineEdit *champLibelle(const QString &libelle, const QString &texte, const QString &nomObjet, const QString &icone,
                        QWidget *parent, QVBoxLayout *colonne);

// A field made elsewhere (a masked one, a short one) appended to `dans` under its label, which
// stays in sight once the field is filled (a placeholder would vanish) and is its accessible
// name. The label is the field's buddy.
Etiquette *ajouterAvecLibelle(QBoxLayout *dans, const QString &libelle, QWidget *champ);

// The eye of a masked field (one of the field's actions) as a Tab stop of its own, right after
// the field: Enter or Space shows or hides the text, a screen reader says its tooltip. A mouse
// click still leaves the focus in the field.
void oeilAtteignable(QLineEdit *champ, QAction *oeil);
