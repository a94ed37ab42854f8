#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Gestion des travailleurs": not built yet; the screen says so.
class GestionTravaileursPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit GestionTravaileursPage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Gestion des travailleurs"); }
};
