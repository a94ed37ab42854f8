#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Mon espace personnel": not built yet; the screen says so.
class MonEspacePersonnelPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit MonEspacePersonnelPage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::deconnexion, parent)
    {
    }

    static QString titre() { return QStringLiteral("Mon espace personnel"); }
};
