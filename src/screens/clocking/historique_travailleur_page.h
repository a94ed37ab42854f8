#pragma once

#include "screens/shell/ecran_non_disponible.h"
#include "models/travailleur.h"

// "Historique du travailleur": not built yet; the screen says so.
class HistoriqueTravailleurPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit HistoriqueTravailleurPage(Travailleur /*travailleur*/, QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Historique du travailleur"); }
};
