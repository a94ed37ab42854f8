#pragma once

#include <QString>
#include <QtGlobal>

// Figures shown in hours, worked out from whole minutes in integers: a count of minutes over
// 60 is rarely exact in binary, and 38.05 h − 38 h must round as the 0.05 it is. Every figure
// the screens and the exports round goes through here.
namespace HeuresExactes {

// Tenths of an hour in `minutes` / `parts` minutes (parts > 0), halves away from zero.
qint64 dixiemes(qint64 minutes, qint64 parts = 1);
// "7.6", "-0.1": tenths written with one decimal and a point; zero carries no sign.
QString texteDixiemes(qint64 dixiemes);
// texteDixiemes(dixiemes(minutes, parts)).
QString uneDecimale(qint64 minutes, qint64 parts = 1);
// Whole hours in `minutes`, halves away from zero.
qint64 heuresEntieres(qint64 minutes);
// Weekly hours (a real: 38.0, 37.5) as whole minutes, halves away from zero, taken from the
// exact value of the double (0 for a value that is not finite).
qint64 minutesHebdo(double heuresHebdo);
// The daily target: a fifth of the weekly hours in whole minutes, halves away from zero.
qint64 minutesJour(double heuresHebdo);

// A fraction of a minute in which a weekly target (38.125 h is 2287.5 min) and its fifth per
// working day are whole, so that a balance is worked out before any rounding.
inline constexpr qint64 partsParMinute = 250000;
// The weekly hours in such parts: taken to the nearest millionth of an hour (from the exact
// value of the double, halves away from zero; 0 for a value that is not finite), which holds
// every weekly figure a user types.
qint64 partsHebdo(double heuresHebdo);

} // namespace HeuresExactes
