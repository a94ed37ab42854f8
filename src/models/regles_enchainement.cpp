/*
 * Decides, from a worker's last clocking kind alone, which kinds may be recorded next:
 * getEtatBoutons builds the full table, and peutAppliquerSelonDernier reads one entry of it after
 * excluding two kinds and handling the day without clockings.
 */
#include "models/regles_enchainement.h"

namespace ReglesPointage {

QHash<TypePointage, bool> getEtatBoutons(std::optional<TypePointage> dernier)
{
    // Every kind starts disabled, so any kind not switched on below stays off.
    QHash<TypePointage, bool> etat;
    for (const TypePointage type : TypePointage::valeurs())
        etat.insert(type, false);
    if (!dernier) {
        etat[TypePointage::arrivee] = true;
        etat[TypePointage::chomageTechnique] = true;
        etat[TypePointage::absent] = true;
        return etat;
    }
    // After finJournee, chomageTechnique or absent every entry stays false: nothing may follow.
    switch (dernier->valeur()) {
    case TypePointage::arrivee:
    case TypePointage::finPause:
        etat[TypePointage::debutPause] = true;
        etat[TypePointage::finJournee] = true;
        break;
    case TypePointage::debutPause:
        etat[TypePointage::finPause] = true;
        break;
    case TypePointage::finJournee:
    case TypePointage::chomageTechnique:
    case TypePointage::absent:
        break;
    }
    return etat;
}

bool peutAppliquerSelonDernier(TypePointage type, std::optional<TypePointage> dernier)
{
    if (type == TypePointage::chomageTechnique || type == TypePointage::absent)
        return false;
    if (!dernier)
        return type == TypePointage::arrivee;
    return getEtatBoutons(dernier).value(type, false);
}

bool estEligibleLotSelonDernier(std::optional<TypePointage> dernier)
{
    // nullopt compares unequal to both kinds, so a worker with no clocking yet is eligible.
    return dernier != TypePointage::absent && dernier != TypePointage::chomageTechnique;
}

} // namespace ReglesPointage
