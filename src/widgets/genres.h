#pragma once

#include "models/libelles_genres.h"

#include <QColor>
#include <QString>

// The clocking and absence kinds' icons (Material names) and colours, beside their labels.
namespace Genres {

// Arrival green, pause start orange, pause end blue, end of day red, technical unemployment
// dark red, absent purple.
QRgb couleur(TypePointage type);
// "login", "pause_circle", "play_circle", "logout", "block", "person_off".
QString icone(TypePointage type);
// The personal agenda draws technical unemployment as a briefcase ("work_off"); the other
// kinds as icone().
QString iconeAgenda(TypePointage type);

// Leave blue, sickness red, unpaid orange, other grey.
QRgb couleur(TypeAbsence type);
// "beach_access", "local_hospital", "money_off", "help_outline".
QString icone(TypeAbsence type);

} // namespace Genres
