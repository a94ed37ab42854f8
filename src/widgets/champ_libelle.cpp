#include "widgets/champ_libelle.h"

#include "widgets/etiquette.h"
#include "widgets/material_icon.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

QLineEdit *champLibelle(const QString &libelle, const QString &texte, const QString &nomObjet, const QString &icone,
                        QWidget *parent, QVBoxLayout *colonne)
{
    auto *champ = new QLineEdit(texte, parent);
    champ->setObjectName(nomObjet);
    champ->addAction(materialIcon(icone), QLineEdit::LeadingPosition);
    ajouterAvecLibelle(colonne, libelle, champ);
    return champ;
}

Etiquette *ajouterAvecLibelle(QBoxLayout *dans, const QString &libelle, QWidget *champ)
{
    // Label and field kept together, whatever the spacing of the column they sit in.
    auto *bloc = new QVBoxLayout;
    bloc->setContentsMargins(0, 0, 0, 0);
    bloc->setSpacing(4);
    auto *etiquette = new Etiquette(libelle, champ->parentWidget());
    etiquette->setObjectName(QStringLiteral("libelle_") + champ->objectName());
    etiquette->setBuddy(champ);
    bloc->addWidget(etiquette);
    bloc->addWidget(champ);
    dans->addLayout(bloc);
    // As the label shows it: a stored name (a column's) without its direction controls.
    champ->setAccessibleName(etiquette->text());
    return etiquette;
}

void oeilAtteignable(QLineEdit *champ, QAction *oeil)
{
    // The field draws each of its actions as a tool button of its own, out of Tab's way.
    for (QToolButton *bouton : champ->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (bouton->defaultAction() != oeil)
            continue;
        bouton->setObjectName(oeil->objectName());
        bouton->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(champ, bouton);
        const auto nommer = [bouton, oeil] { bouton->setAccessibleName(oeil->toolTip()); };
        nommer();
        QObject::connect(oeil, &QAction::changed, bouton, nommer);
        return;
    }
}
