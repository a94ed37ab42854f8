#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Notifications": not built yet; the screen says so.
class NotificationsPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit NotificationsPage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Notifications"); }
};
