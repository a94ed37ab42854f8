#pragma once

#include "screens/ecran_non_disponible.h"
#include "models/groupe_fonction.h"

// A group's roster: not built yet; the screen says so.
class TravaileursPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit TravaileursPage(GroupeFonction groupe, QWidget *parent = nullptr)
        : EcranNonDisponible(groupe.nom(), EcranNonDisponible::Sortie::retour, parent)
    {
    }
};
