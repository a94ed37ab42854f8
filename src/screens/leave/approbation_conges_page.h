#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Approbation des congés": not built yet; the screen says so.
class ApprobationCongesPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit ApprobationCongesPage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Approbation des congés"); }
};
