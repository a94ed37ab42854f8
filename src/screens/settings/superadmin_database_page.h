#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Base de données": not built yet; the screen says so.
class SuperAdminDatabasePage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit SuperAdminDatabasePage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Base de données"); }
};
