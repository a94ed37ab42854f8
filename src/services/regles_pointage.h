#pragma once

#include "models/absence.h"
#include "models/pointage.h"
#include "models/regles_enchainement.h"

#include <QHash>
#include <QList>
#include <QRgb>
#include <QString>

#include <chrono>
#include <optional>
#include <span>

// The clocking rules shared by the roster, the clocking sheet, manual and batch clocking, the
// dashboard, the histories and the exports. Pure functions: they read and write nothing.
//
// "The day's clockings" is always one worker's live clockings of one calendar day in
// ascending time order, as the store returns them; first and last mean first and last in
// that list. The operations on worked time and the last kind also take the clockings as the
// reads of a period give them (PointageLu), with the same results. The personal agenda
// computes worked time by its own rule, not this one.
namespace ReglesPointage {

using Duree = std::chrono::microseconds;

// ---- Absences ----

// Whether the absence covers the day ("yyyy-MM-dd"): live, not refused, first day not after
// the day and last day not before it (text comparison). A refused leave request is not
// leave; approved and pending ones count.
bool couvreLeJour(const Absence &absence, const QString &jour);

// The absence of the worker that covers the day, among `absences` (any order, any worker).
// With several, they are ordered by dateDebut then id and the last one wins, so the answer
// does not depend on the order in which the store returned them.
std::optional<Absence> absenceDuJour(const QList<Absence> &absences, const QString &travailleurId,
                                     const QString &jour);

// The covering absence of every worker who has one (same choice as absenceDuJour).
QHash<QString, Absence> absencesParTravailleur(const QList<Absence> &absences, const QString &jour);

// ---- Status of a day ----

// Kind of the day's last clocking; nullopt on a day without clockings.
std::optional<TypePointage> dernierType(const QList<Pointage> &pointages);
std::optional<TypePointage> dernierType(const QList<PointageLu> &pointages);

// Roster form (absence first). `absence` is the absence covering today, if any; a refused
// or deleted one is ignored.
QString statutEffectif(const std::optional<Absence> &absence, std::optional<TypePointage> dernier);
// Roster sort priority, 0 (not clocked) to 4 (off for the day).
int prioriteStatut(const std::optional<Absence> &absence, std::optional<TypePointage> dernier);
// Roster card colour (the roster's own palette: "Terminé" is red 300).
QRgb couleurStatut(const std::optional<Absence> &absence, std::optional<TypePointage> dernier);

// Clocking sheet status chip: label and colour (absence first).
QString statutBadge(const std::optional<Absence> &absence, std::optional<TypePointage> dernier);
QRgb couleurBadge(const std::optional<Absence> &absence, std::optional<TypePointage> dernier);
// The sheet shows its clocking buttons only when no absence covers the day.
bool boutonsVisibles(const std::optional<Absence> &absence);

// Manual clocking screen (absences are not consulted there).
enum class IconeStatut {
    cercleVide,     // not clocked
    cercleCoche,    // at work
    pauseCercle,    // on break
    stopCercle,     // finished
    sensInterdit,   // technical unemployment
    personneBarree, // absent
};
QString statutLabel(const QList<Pointage> &pointages);
IconeStatut statutIcone(const QList<Pointage> &pointages);
QRgb statutCouleur(const QList<Pointage> &pointages);
int prioriteStatutPM(const QList<Pointage> &pointages);
// The same, from the last kind alone.
QString statutLabel(std::optional<TypePointage> dernier);
IconeStatut statutIcone(std::optional<TypePointage> dernier);
QRgb statutCouleur(std::optional<TypePointage> dernier);
int prioriteStatutPM(std::optional<TypePointage> dernier);

// ---- Kinds allowed next ----

// Clocking sheet: each of the six kinds mapped to whether it may be recorded next.
QHash<TypePointage, bool> getEtatBoutons(const QList<Pointage> &pointages);

// Batch clocking: whether the kind may follow the worker's clockings of the date. Never
// chomageTechnique or absent; only an arrival on a day without clockings.
bool peutAppliquer(TypePointage type, const QList<Pointage> &pointages);
// Batch eligibility, tested before the kind is chosen: excluded only when the last
// clocking is absent or chomageTechnique.
bool estEligibleLot(const QList<Pointage> &pointages);
// From the last kind alone: getEtatBoutons, peutAppliquerSelonDernier and
// estEligibleLotSelonDernier (models/regles_enchainement.h).

// ---- Worked time ----

// Sum of (F[i] - D[i]) over the day's pause starts D and pause ends F, paired by order up
// to the smaller count; a pair whose end precedes its start adds a negative amount.
Duree pausesDuJour(const QList<Pointage> &pointages);
Duree pausesDuJour(const QList<PointageLu> &pointages);
Duree pausesDuJour(std::span<const PointageLu> pointages);

// First finJournee minus first arrivee minus pausesDuJour, exact and signed; nullopt when the
// day has no arrival or no end of day (incomplete).
std::optional<Duree> tempsTravailleDuJour(const QList<Pointage> &pointages);
std::optional<Duree> tempsTravailleDuJour(const QList<PointageLu> &pointages);

// Minute form (roster, dashboard, per-worker history): whole minutes truncated toward zero,
// nullopt for an incomplete day.
std::optional<qint64> minutesTravailleesDuJour(const QList<Pointage> &pointages);
std::optional<qint64> minutesTravailleesDuJour(const QList<PointageLu> &pointages);
// The minute form as hours: whole minutes / 60.
std::optional<double> heuresTravailleesDuJour(const QList<Pointage> &pointages);

// Exact form (attendance history, exports): an incomplete day counts as zero.
Duree tempsTravailleExact(const QList<Pointage> &pointages);
Duree tempsTravailleExact(const QList<PointageLu> &pointages);
Duree tempsTravailleExact(std::span<const PointageLu> pointages);
// pausesDuJour in whole minutes, truncated toward zero.
qint64 pauseMinutes(const QList<Pointage> &pointages);

// Whole minutes of a duration, truncated toward zero.
qint64 minutesTronquees(Duree duree);

// "7h36": whole hours (not folded into days), "h", the minutes on two digits; seconds
// dropped. A negative duration keeps its sign: -30 min gives "-0h30". The screens and the
// exports print durations with this one.
QString formaterDuree(Duree duree);

// First clocking of the kind in the day's order, if any.
std::optional<Pointage> premier(const QList<Pointage> &pointages, TypePointage type);
std::optional<PointageLu> premier(const QList<PointageLu> &pointages, TypePointage type);
std::optional<PointageLu> premier(std::span<const PointageLu> pointages, TypePointage type);
bool contientType(const QList<Pointage> &pointages, TypePointage type);
bool contientType(const QList<PointageLu> &pointages, TypePointage type);
bool contientType(std::span<const PointageLu> pointages, TypePointage type);

// ---- Days ----

struct JourPointages
{
    QString jour; // "yyyy-MM-dd", local calendar day
    QList<Pointage> pointages;
};

// Groups clockings (in time order) by local calendar day, in order of first appearance;
// each day keeps the order of its clockings.
QList<JourPointages> grouperParJour(const QList<Pointage> &pointages);

} // namespace ReglesPointage
