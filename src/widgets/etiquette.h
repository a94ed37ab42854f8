#pragma once

#include <QLabel>
#include <QString>

// The kit's label: plain text always. Names, comments and lists come from the store, a staff
// workbook or the server; a QLabel left to guess would render "<h1>…" in them as markup.
// Rich text only where the screen writes the markup itself: `riche`, with the data escaped.
class Etiquette : public QLabel
{
    Q_OBJECT
public:
    explicit Etiquette(QWidget *parent = nullptr, Qt::WindowFlags f = {});
    explicit Etiquette(const QString &texte, QWidget *parent = nullptr, Qt::WindowFlags f = {});

    // Plain text as stored, without its direction controls (TexteControle::pourAffichage);
    // the markup of `riche` as it is. It hides QLabel::setText: a label that shows data is held
    // as an Etiquette, not a QLabel.
    void setText(const QString &texte);

    // A label of markup written by the program; every piece of data in it goes through
    // QString::toHtmlEscaped first.
    static Etiquette *riche(const QString &html, QWidget *parent = nullptr);

    // A tooltip that shows `texte` as it is (a tooltip guesses rich text and has no switch):
    // unchanged when it would not be taken for markup, else escaped in a paragraph.
    static QString infobulle(const QString &texte);
};
