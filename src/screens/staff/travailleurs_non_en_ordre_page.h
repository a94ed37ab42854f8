#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Travailleurs non en ordre": not built yet; the screen says so.
class TravaileursNonEnOrdrePage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit TravaileursNonEnOrdrePage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Travailleurs non en ordre"); }
};
