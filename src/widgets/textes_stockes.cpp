/*
 * Fills a combo box with texts shown in display form, each keeping its raw text as item data.
 */
#include "widgets/textes_stockes.h"

#include "models/texte_controle.h"

#include <QComboBox>

void ajouterTextesStockes(QComboBox *liste, const QStringList &textes)
{
    for (const QString &t : textes)
        liste->addItem(TexteControle::pourAffichage(t), t);
}

QString texteStocke(const QComboBox *liste, int index)
{
    const QVariant stocke = liste->itemData(index);
    // An entry with no string data falls back to its shown text.
    return stocke.typeId() == QMetaType::QString ? stocke.toString() : liste->itemText(index);
}
