#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Tableau de bord": not built yet; the screen says so.
class DashboardPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit DashboardPage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Tableau de bord"); }
};
