/*
 * Makes a multi-line editor where Tab moves the focus on; a positive line count fixes its height.
 */
#include "widgets/champ_multiligne.h"

#include <QPlainTextEdit>

QPlainTextEdit *champMultiligne(QWidget *parent, int lignes, const QString &texte)
{
    auto *champ = new QPlainTextEdit(texte, parent);
    champ->setTabChangesFocus(true);
    if (lignes > 0)
        champ->setFixedHeight(champ->fontMetrics().lineSpacing() * lignes + 16);
    return champ;
}
