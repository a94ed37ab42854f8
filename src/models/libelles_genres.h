#pragma once

#include "models/absence.h"
#include "models/pointage.h"

#include <QString>

// The clocking and absence kinds' labels, as every screen and message shows them. The icons
// and colours that go with them are in widgets/genres.h.
namespace Genres {

// "Arrivée", "Début pause", "Fin pause", "Fin de journée", "Chômage technique", "Absent".
QString libelle(TypePointage type);

// "Congé", "Maladie", "Sans solde", "Autre".
QString libelle(TypeAbsence type);

} // namespace Genres
