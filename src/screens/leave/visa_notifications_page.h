#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "VISA": not built yet; the screen says so.
class VisaNotificationsPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit VisaNotificationsPage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("VISA"); }
};
