#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Historique & Export": not built yet; the screen says so.
class HistoriquePage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit HistoriquePage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Historique & Export"); }
};
