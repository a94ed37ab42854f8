#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Paramètres": not built yet; the screen says so.
class ParametresPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit ParametresPage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Paramètres"); }
};
