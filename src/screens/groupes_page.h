#pragma once

#include "screens/ecran_non_disponible.h"

// "Accueil": not built yet; the screen says so.
class GroupesPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit GroupesPage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::deconnexion, parent)
    {
    }

    static QString titre() { return QStringLiteral("Accueil"); }
};
