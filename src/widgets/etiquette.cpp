#include "widgets/etiquette.h"

#include "models/texte_controle.h"

#include <QTextDocument>

Etiquette::Etiquette(QWidget *parent, Qt::WindowFlags f) : QLabel(parent, f)
{
    setTextFormat(Qt::PlainText);
}

Etiquette::Etiquette(const QString &texte, QWidget *parent, Qt::WindowFlags f) : QLabel(parent, f)
{
    // The format before the text: the text is never parsed as markup, not even once.
    setTextFormat(Qt::PlainText);
    setText(texte);
}

void Etiquette::setText(const QString &texte)
{
    QLabel::setText(textFormat() == Qt::PlainText ? TexteControle::pourAffichage(texte) : texte);
}

Etiquette *Etiquette::riche(const QString &html, QWidget *parent)
{
    auto *l = new Etiquette(parent);
    l->setTextFormat(Qt::RichText);
    l->setText(html);
    return l;
}

QString Etiquette::infobulle(const QString &texte)
{
    // The tooltip takes rich text exactly when Qt::mightBeRichText says so: only then escaped.
    const QString affiche = TexteControle::pourAffichage(texte);
    if (!Qt::mightBeRichText(affiche))
        return affiche;
    return Qt::convertFromPlainText(affiche, Qt::WhiteSpaceNormal);
}
