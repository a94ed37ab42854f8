#pragma once

#include "screens/shell/ecran_non_disponible.h"
#include "models/groupe_fonction.h"

// "Pointage manuel": not built yet; the screen says so.
class PointageManuelPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit PointageManuelPage(GroupeFonction /*groupe*/, QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Pointage manuel"); }
};
