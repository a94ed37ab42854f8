#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Bovins journalier": not built yet; the screen says so.
class BovinsPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit BovinsPage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Bovins journalier"); }
};
