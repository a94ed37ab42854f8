#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Gestion des groupes": not built yet; the screen says so.
class GestionGroupesPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit GestionGroupesPage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Gestion des groupes"); }
};
