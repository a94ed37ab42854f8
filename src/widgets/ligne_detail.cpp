/*
 * Builds one line of a detail dialog and appends it to `colonne`: an 18-pixel grey icon aligned to
 * the top, beside a small grey label stacked over the wrapped value. The labels are given `parent`
 * while their layouts go into `colonne`. The value label is returned so the caller can update it
 * later.
 */
#include "widgets/ligne_detail.h"

#include "widgets/etiquette.h"
#include "widgets/material_icon.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QLabel *ligneDetail(const QString &icone, const QString &libelle, const QString &valeur, QWidget *parent,
                    QVBoxLayout *colonne, const QString &nomObjet, bool selectionnable)
{
    auto *ligne = new QHBoxLayout;
    ligne->setSpacing(8);
    auto *i = new Etiquette(parent);
    i->setPixmap(materialPixmap(icone, QColor(0xFF9E9E9E), 18, i->devicePixelRatioF()));
    // Top alignment keeps the icon beside the label when a long value wraps.
    ligne->addWidget(i, 0, Qt::AlignTop);
    auto *textes = new QVBoxLayout;
    textes->setSpacing(0);
    auto *l = new Etiquette(libelle, parent);
    l->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 11px;"));
    textes->addWidget(l);
    auto *v = new Etiquette(valeur, parent);
    v->setObjectName(nomObjet);
    // Values come from the store or a server: never read as markup.
    v->setTextFormat(Qt::PlainText);
    v->setWordWrap(true);
    if (selectionnable)
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textes->addWidget(v);
    ligne->addLayout(textes, 1);
    colonne->addLayout(ligne);
    return v;
}
