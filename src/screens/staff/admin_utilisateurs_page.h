#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Gestion des utilisateurs": not built yet; the screen says so.
class AdminUtilisateursPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit AdminUtilisateursPage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Gestion des utilisateurs"); }
};
