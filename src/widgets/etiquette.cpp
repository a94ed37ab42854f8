#include "widgets/etiquette.h"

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
    if (!Qt::mightBeRichText(texte))
        return texte;
    return Qt::convertFromPlainText(texte, Qt::WhiteSpaceNormal);
}
