#pragma once

#include "widgets/liste_cartes_peintes.h"

#include <QStringList>

namespace test {

// The rows the view laid out at another height than their own card's (a list that measures
// one card per shape must give every row its true height): "row: laid out / card".
inline QStringList hauteursFausses(VueCartes *vue)
{
    QStringList fausses;
    const auto *delegue = qobject_cast<const DelegueCarte *>(vue->itemDelegate());
    if (!delegue)
        return {QStringLiteral("pas de DelegueCarte")};
    for (int i = 0; i < vue->nombre(); ++i) {
        const int carte = delegue->hauteur(vue->carte(i), vue->font());
        const int posee = vue->visualRect(vue->model()->index(i, 0)).height();
        if (posee != carte)
            fausses << QStringLiteral("%1: %2 / %3").arg(i).arg(posee).arg(carte);
    }
    return fausses;
}

} // namespace test
