/*
 * Gives the French display labels of the clocking kinds and absence kinds, one switch per kind
 * type, each mapping an enum value to a fixed text.
 */
#include "models/libelles_genres.h"

namespace Genres {

QString libelle(TypePointage type)
{
    switch (type.valeur()) {
    case TypePointage::arrivee:
        return QStringLiteral("Arrivée");
    case TypePointage::debutPause:
        return QStringLiteral("Début pause");
    case TypePointage::finPause:
        return QStringLiteral("Fin pause");
    case TypePointage::finJournee:
        return QStringLiteral("Fin de journée");
    case TypePointage::chomageTechnique:
        return QStringLiteral("Chômage technique");
    case TypePointage::absent:
        return QStringLiteral("Absent");
    }
    // Reached only when the value is none of the six kinds; the label is then empty.
    return QString();
}

QString libelle(TypeAbsence type)
{
    switch (type.valeur()) {
    case TypeAbsence::conge:
        return QStringLiteral("Congé");
    case TypeAbsence::maladie:
        return QStringLiteral("Maladie");
    case TypeAbsence::sanssolde:
        return QStringLiteral("Sans solde");
    case TypeAbsence::autre:
        // "Autre" shares the return after the switch, so any value outside the three named cases
        // also reads "Autre".
        break;
    }
    return QStringLiteral("Autre");
}

} // namespace Genres
