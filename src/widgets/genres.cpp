/*
 * Maps each clocking kind and each absence kind to a theme colour and to an icon name, with one
 * switch over the kind's valeur() per mapping. None of the switches has a default case, so a value
 * outside the listed enumerators falls through to the return after the switch. iconeAgenda differs
 * from icone only for technical unemployment.
 */
#include "widgets/genres.h"

#include "widgets/theme.h"

namespace Genres {

QRgb couleur(TypePointage type)
{
    switch (type.valeur()) {
    case TypePointage::arrivee:
        return Theme::success;
    case TypePointage::debutPause:
        return Theme::warning;
    case TypePointage::finPause:
        return Theme::seed;
    case TypePointage::finJournee:
        return Theme::error;
    case TypePointage::chomageTechnique:
        return Theme::darkRed;
    case TypePointage::absent:
        return Theme::purple;
    }
    // Reached only by a value that matches no case: neutral grey.
    return Theme::grey500;
}

QString icone(TypePointage type)
{
    switch (type.valeur()) {
    case TypePointage::arrivee:
        return QStringLiteral("login");
    case TypePointage::debutPause:
        return QStringLiteral("pause_circle");
    case TypePointage::finPause:
        return QStringLiteral("play_circle");
    case TypePointage::finJournee:
        return QStringLiteral("logout");
    case TypePointage::chomageTechnique:
        return QStringLiteral("block");
    case TypePointage::absent:
        return QStringLiteral("person_off");
    }
    // An unlisted value gets no icon name, only an empty string.
    return QString();
}

QString iconeAgenda(TypePointage type)
{
    return type == TypePointage::chomageTechnique ? QStringLiteral("work_off") : icone(type);
}

QRgb couleur(TypeAbsence type)
{
    switch (type.valeur()) {
    case TypeAbsence::conge:
        return Theme::seed;
    case TypeAbsence::maladie:
        return Theme::error;
    case TypeAbsence::sanssolde:
        return Theme::warning;
    case TypeAbsence::autre:
        // Other shares the grey fallback below with any unlisted value.
        break;
    }
    return Theme::grey500;
}

QString icone(TypeAbsence type)
{
    switch (type.valeur()) {
    case TypeAbsence::conge:
        return QStringLiteral("beach_access");
    case TypeAbsence::maladie:
        return QStringLiteral("local_hospital");
    case TypeAbsence::sanssolde:
        return QStringLiteral("money_off");
    case TypeAbsence::autre:
        break;
    }
    // Both other and any unlisted value end here, as help_outline.
    return QStringLiteral("help_outline");
}

} // namespace Genres
