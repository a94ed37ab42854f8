#pragma once

#include "screens/shell/ecran_non_disponible.h"

// "Congés & Absences": not built yet; the screen says so.
class PlanningAbsencesPage : public EcranNonDisponible
{
    Q_OBJECT

public:
    explicit PlanningAbsencesPage(QWidget *parent = nullptr)
        : EcranNonDisponible(titre(), EcranNonDisponible::Sortie::retour, parent)
    {
    }

    static QString titre() { return QStringLiteral("Congés & Absences"); }
};
