#pragma once

#include "models/pointage.h"

#include <QHash>

#include <optional>

// Which clocking kinds may follow a worker's last one. Pure functions of the last kind, so the
// store's batch clocking and the services' rules (services/regles_pointage.h) judge alike.
namespace ReglesPointage {

// Clocking sheet: each of the six kinds mapped to whether it may be recorded next (nullopt:
// no clocking yet).
QHash<TypePointage, bool> getEtatBoutons(std::optional<TypePointage> dernier);

// Batch clocking: whether the kind may follow. Never chomageTechnique or absent; only an
// arrival on a day without clockings.
bool peutAppliquerSelonDernier(TypePointage type, std::optional<TypePointage> dernier);
// Batch eligibility, tested before the kind is chosen: excluded only when the last clocking
// is absent or chomageTechnique.
bool estEligibleLotSelonDernier(std::optional<TypePointage> dernier);

} // namespace ReglesPointage
