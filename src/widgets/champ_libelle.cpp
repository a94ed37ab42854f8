#include "widgets/champ_libelle.h"

#include "widgets/etiquette.h"
#include "widgets/material_icon.h"

#include <QLineEdit>
#include <QVBoxLayout>

QLineEdit *champLibelle(const QString &libelle, const QString &texte, const QString &nomObjet, const QString &icone,
                        QWidget *parent, QVBoxLayout *colonne)
{
    colonne->addWidget(new Etiquette(libelle, parent));
    auto *champ = new QLineEdit(texte, parent);
    champ->setObjectName(nomObjet);
    champ->setAccessibleName(libelle);
    champ->addAction(materialIcon(icone), QLineEdit::LeadingPosition);
    colonne->addWidget(champ);
    return champ;
}
