#pragma once

#include "widgets/title_bar.h"

#include <QMenu>
#include <QPointer>
#include <QToolButton>

// The "Filtrer par statut" button of a clocking screen's title bar, over a state that keeps the
// chosen labels (`filtreStatuts`, `viderFiltreStatuts`, `basculerFiltreStatut`).
template <class Etat>
QToolButton *ajouterFiltreStatuts(TitleBar *barre, const QStringList &libelles, Etat *etat)
{
    QPointer<Etat> e(etat);
    QToolButton *bouton = barre->addFilterMenu(
        QStringLiteral("Filtrer par statut"), libelles, [e] { return e ? e->filtreStatuts() : QStringList(); },
        [e] {
            if (e)
                e->viderFiltreStatuts();
        },
        [e](const QString &libelle) {
            if (e)
                e->basculerFiltreStatut(libelle);
        });
    bouton->setObjectName(QStringLiteral("filtreStatuts"));
    bouton->menu()->setObjectName(QStringLiteral("menuStatuts"));
    return bouton;
}
