/*
 * Implements the clocking rules as free functions over one worker's day of clockings. Small
 * templates read the kind and the time of either a Pointage or a PointageLu and scan a list or a
 * span by index. Each public overload forwards to them, so both forms give the same result. Status
 * functions first check for an active absence, then fall back to the last clocking's kind; the
 * roster and sheet variants reuse the manual screen's label, colour and priority mappings with a
 * few overrides. Nothing here keeps state between calls.
 */
#include "services/regles_pointage.h"

#include "models/libelles_genres.h"

#include <algorithm>
#include <tuple>

namespace ReglesPointage {

namespace {

constexpr QRgb gris = 0xFF9E9E9E;
constexpr QRgb vert = 0xFF4CAF50;
constexpr QRgb orange = 0xFFFF9800;
constexpr QRgb rouge = 0xFFF44336;
constexpr QRgb rouge300 = 0xFFE57373;
constexpr QRgb rougeFonce = 0xFF8B0000;
constexpr QRgb violet = 0xFF9C27B0;
constexpr QRgb bleu600 = 0xFF1E88E5;

// These overload pairs let the templates read a Pointage through its accessors and a PointageLu
// through its fields with the same call.
TypePointage typeDe(const Pointage &p)
{
    return p.type();
}

TypePointage typeDe(const PointageLu &p)
{
    return p.type;
}

const DateHeure &heureDe(const Pointage &p)
{
    return p.horodatage();
}

const DateHeure &heureDe(const PointageLu &p)
{
    return p.horodatage;
}

// The rules below take a list or a span of a day's clockings alike.
template<typename L>
qsizetype taille(const L &pointages)
{
    // std::size serves both QList and std::span, so one template body covers every container form.
    return qsizetype(std::size(pointages));
}

// Index of the first clocking of the kind from `depuis` on; the list's size when there is none.
template<typename L>
qsizetype suivant(const L &pointages, qsizetype depuis, TypePointage type)
{
    // This is a linear scan. Returning the size for "not found" lets callers compare against
    // taille instead of unwrapping an optional.
    while (depuis < taille(pointages) && typeDe(pointages[depuis]) != type)
        ++depuis;
    return depuis;
}

template<typename L>
std::optional<TypePointage> dernierDe(const L &pointages)
{
    if (taille(pointages) == 0)
        return std::nullopt;
    return typeDe(pointages[taille(pointages) - 1]);
}

// The i-th start is paired with the i-th end.
template<typename L>
Duree pausesDe(const L &pointages)
{
    Duree total{0};
    qsizetype debut = suivant(pointages, 0, TypePointage::debutPause);
    qsizetype fin = suivant(pointages, 0, TypePointage::finPause);
    // Starts and ends advance independently, so pairing goes by rank, not by adjacency. With
    // starts at 10:00 and 12:00 and ends at 10:15 and 12:30, the total is 15 + 30 = 45 min. A
    // third start with no end is dropped once fin reaches the size.
    while (debut < taille(pointages) && fin < taille(pointages)) {
        total += heureDe(pointages[fin]).difference(heureDe(pointages[debut]));
        debut = suivant(pointages, debut + 1, TypePointage::debutPause);
        fin = suivant(pointages, fin + 1, TypePointage::finPause);
    }
    return total;
}

template<typename L>
auto premierDe(const L &pointages, TypePointage type) -> std::optional<std::decay_t<decltype(pointages[0])>>
{
    const qsizetype i = suivant(pointages, 0, type);
    if (i == taille(pointages))
        return std::nullopt;
    return pointages[i];
}

template<typename L>
std::optional<Duree> tempsDe(const L &pointages)
{
    // Arrival at 08:00, end of day at 16:30 and 45 min of pauses give 8h30 - 45 min = 7h45. Any
    // later arrival or end of day is ignored.
    const qsizetype arrivee = suivant(pointages, 0, TypePointage::arrivee);
    const qsizetype fin = suivant(pointages, 0, TypePointage::finJournee);
    if (arrivee == taille(pointages) || fin == taille(pointages))
        return std::nullopt;
    return heureDe(pointages[fin]).difference(heureDe(pointages[arrivee])) - pausesDe(pointages);
}

// A refused or deleted absence handed in by a caller does not count either.
bool absenceActive(const std::optional<Absence> &absence)
{
    return absence && !absence->supprime() && absence->statut() != Absence::statutRefuse();
}

} // namespace

bool couvreLeJour(const Absence &absence, const QString &jour)
{
    // The bounds are compared as QString, which follows calendar order only while both sides use
    // the same zero-padded yyyy-MM-dd form. Both ends are inclusive, so a one-day absence has
    // equal dates.
    return !absence.supprime() && absence.statut() != Absence::statutRefuse()
        && absence.dateDebut() <= jour && absence.dateFin() >= jour;
}

std::optional<Absence> absenceDuJour(const QList<Absence> &absences, const QString &travailleurId,
                                     const QString &jour)
{
    const Absence *gagnante = nullptr;
    for (const Absence &absence : absences) {
        if (absence.travailleurId() != travailleurId || !couvreLeJour(absence, jour))
            continue;
        // Because of the <=, a later start always wins, and a later element with the same
        // (dateDebut, id) replaces an earlier one. For example, starts on 2024-03-01 and
        // 2024-03-04 leave the second; equal starts leave the greater id.
        if (!gagnante
            || std::tie(gagnante->dateDebut(), gagnante->id())
                   <= std::tie(absence.dateDebut(), absence.id()))
            gagnante = &absence;
    }
    if (!gagnante)
        return std::nullopt;
    // The pointer stays valid because the list is not modified during the scan, and the winner is
    // returned by value.
    return *gagnante;
}

QHash<QString, Absence> absencesParTravailleur(const QList<Absence> &absences, const QString &jour)
{
    QHash<QString, Absence> resultat;
    for (const Absence &absence : absences) {
        if (!couvreLeJour(absence, jour))
            continue;
        // Applies the same ordering rule as absenceDuJour, per worker, keeping one hash entry for
        // each.
        auto it = resultat.find(absence.travailleurId());
        if (it == resultat.end())
            resultat.insert(absence.travailleurId(), absence);
        else if (std::tie(it->dateDebut(), it->id()) <= std::tie(absence.dateDebut(), absence.id()))
            *it = absence;
    }
    return resultat;
}

std::optional<TypePointage> dernierType(const QList<Pointage> &pointages)
{
    return dernierDe(pointages);
}

std::optional<TypePointage> dernierType(const QList<PointageLu> &pointages)
{
    return dernierDe(pointages);
}

// ---- Roster ----

QString statutEffectif(const std::optional<Absence> &absence, std::optional<TypePointage> dernier)
{
    if (absenceActive(absence))
        return Genres::libelle(absence->type());
    // The roster spells out the label that the manual screen shortens.
    if (dernier == TypePointage::chomageTechnique)
        return QStringLiteral("Chômage technique");
    // Every other case, including a day without clockings, reads as it does on the manual screen.
    return statutLabel(dernier);
}

int prioriteStatut(const std::optional<Absence> &absence, std::optional<TypePointage> dernier)
{
    // An active absence ranks at 4, with technical unemployment and absent.
    if (absenceActive(absence))
        return 4;
    return prioriteStatutPM(dernier);
}

QRgb couleurStatut(const std::optional<Absence> &absence, std::optional<TypePointage> dernier)
{
    if (absenceActive(absence))
        return bleu600;
    // Only the roster turns a finished day red 300; every other kind keeps the manual screen's
    // colour.
    if (dernier == TypePointage::finJournee)
        return rouge300;
    return statutCouleur(dernier);
}

// ---- Clocking sheet ----

QString statutBadge(const std::optional<Absence> &absence, std::optional<TypePointage> dernier)
{
    if (absenceActive(absence))
        return Genres::libelle(absence->type());
    if (dernier == TypePointage::finJournee)
        return QStringLiteral("Journée terminée");
    // Going through statutEffectif rather than statutLabel gives the sheet the spelled-out
    // technical unemployment label too.
    return statutEffectif(std::nullopt, dernier);
}

QRgb couleurBadge(const std::optional<Absence> &absence, std::optional<TypePointage> dernier)
{
    if (absenceActive(absence))
        return bleu600;
    // Unlike couleurStatut, this keeps the plain red for a finished day.
    return statutCouleur(dernier);
}

bool boutonsVisibles(const std::optional<Absence> &absence)
{
    return !absenceActive(absence);
}

// ---- Manual clocking screen ----

QString statutLabel(std::optional<TypePointage> dernier)
{
    if (!dernier)
        return QStringLiteral("Non pointé");
    switch (dernier->valeur()) {
    case TypePointage::arrivee:
    case TypePointage::finPause:
        return QStringLiteral("Au travail");
    case TypePointage::debutPause:
        return QStringLiteral("En pause");
    case TypePointage::finJournee:
        return QStringLiteral("Terminé");
    case TypePointage::chomageTechnique:
        return QStringLiteral("Chômage tech.");
    case TypePointage::absent:
        return QStringLiteral("Absent");
    }
    // This is reached only for a value that none of the cases names. The same fallback closes the
    // icon, colour and priority switches.
    return QStringLiteral("Non pointé");
}

IconeStatut statutIcone(std::optional<TypePointage> dernier)
{
    if (!dernier)
        return IconeStatut::cercleVide;
    switch (dernier->valeur()) {
    case TypePointage::arrivee:
    case TypePointage::finPause:
        return IconeStatut::cercleCoche;
    case TypePointage::debutPause:
        return IconeStatut::pauseCercle;
    case TypePointage::finJournee:
        return IconeStatut::stopCercle;
    case TypePointage::chomageTechnique:
        return IconeStatut::sensInterdit;
    case TypePointage::absent:
        return IconeStatut::personneBarree;
    }
    return IconeStatut::cercleVide;
}

QRgb statutCouleur(std::optional<TypePointage> dernier)
{
    if (!dernier)
        return gris;
    switch (dernier->valeur()) {
    case TypePointage::arrivee:
    case TypePointage::finPause:
        return vert;
    case TypePointage::debutPause:
        return orange;
    case TypePointage::finJournee:
        return rouge;
    case TypePointage::chomageTechnique:
        return rougeFonce;
    case TypePointage::absent:
        return violet;
    }
    return gris;
}

int prioriteStatutPM(std::optional<TypePointage> dernier)
{
    if (!dernier)
        return 0;
    switch (dernier->valeur()) {
    case TypePointage::arrivee:
    case TypePointage::finPause:
        return 1;
    case TypePointage::debutPause:
        return 2;
    case TypePointage::finJournee:
        return 3;
    case TypePointage::chomageTechnique:
    case TypePointage::absent:
        return 4;
    }
    return 0;
}

QString statutLabel(const QList<Pointage> &pointages)
{
    return statutLabel(dernierType(pointages));
}

IconeStatut statutIcone(const QList<Pointage> &pointages)
{
    return statutIcone(dernierType(pointages));
}

QRgb statutCouleur(const QList<Pointage> &pointages)
{
    return statutCouleur(dernierType(pointages));
}

int prioriteStatutPM(const QList<Pointage> &pointages)
{
    return prioriteStatutPM(dernierType(pointages));
}

// ---- Kinds allowed next ----

QHash<TypePointage, bool> getEtatBoutons(const QList<Pointage> &pointages)
{
    // All three allowed-kind rules look only at the last clocking's kind, so they forward to the
    // last-kind versions in models/regles_enchainement.h.
    return getEtatBoutons(dernierType(pointages));
}

bool peutAppliquer(TypePointage type, const QList<Pointage> &pointages)
{
    return peutAppliquerSelonDernier(type, dernierType(pointages));
}

bool estEligibleLot(const QList<Pointage> &pointages)
{
    return estEligibleLotSelonDernier(dernierType(pointages));
}

// ---- Worked time ----

Duree pausesDuJour(const QList<Pointage> &pointages)
{
    return pausesDe(pointages);
}

Duree pausesDuJour(const QList<PointageLu> &pointages)
{
    return pausesDe(pointages);
}

Duree pausesDuJour(std::span<const PointageLu> pointages)
{
    return pausesDe(pointages);
}

std::optional<Pointage> premier(const QList<Pointage> &pointages, TypePointage type)
{
    return premierDe(pointages, type);
}

std::optional<PointageLu> premier(const QList<PointageLu> &pointages, TypePointage type)
{
    return premierDe(pointages, type);
}

std::optional<PointageLu> premier(std::span<const PointageLu> pointages, TypePointage type)
{
    return premierDe(pointages, type);
}

bool contientType(const QList<Pointage> &pointages, TypePointage type)
{
    // suivant returns the size when the kind is not found, so a smaller index means the kind is
    // present.
    return suivant(pointages, 0, type) < pointages.size();
}

bool contientType(const QList<PointageLu> &pointages, TypePointage type)
{
    return suivant(pointages, 0, type) < pointages.size();
}

bool contientType(std::span<const PointageLu> pointages, TypePointage type)
{
    return suivant(pointages, 0, type) < taille(pointages);
}

std::optional<Duree> tempsTravailleDuJour(const QList<Pointage> &pointages)
{
    return tempsDe(pointages);
}

std::optional<Duree> tempsTravailleDuJour(const QList<PointageLu> &pointages)
{
    return tempsDe(pointages);
}

qint64 minutesTronquees(Duree duree)
{
    // duration_cast truncates toward zero, negative values included.
    return std::chrono::duration_cast<std::chrono::minutes>(duree).count();
}

QString formaterDuree(Duree duree)
{
    // Working on the absolute value keeps minutes / 60 and minutes % 60 non-negative, so the
    // digits built from them stay within '0'..'9'. For example, 125 min 59 s truncates to 125 min
    // and prints "2h05".
    const bool negatif = duree < Duree{0};
    const qint64 minutes = minutesTronquees(negatif ? -duree : duree);
    QString texte;
    texte.reserve(8);
    if (negatif)
        texte += QLatin1Char('-');
    texte += QString::number(minutes / 60);
    texte += QLatin1Char('h');
    texte += QLatin1Char(char('0' + minutes % 60 / 10));
    texte += QLatin1Char(char('0' + minutes % 10));
    return texte;
}

std::optional<qint64> minutesTravailleesDuJour(const QList<Pointage> &pointages)
{
    const auto temps = tempsDe(pointages);
    if (!temps)
        return std::nullopt;
    return minutesTronquees(*temps);
}

std::optional<qint64> minutesTravailleesDuJour(const QList<PointageLu> &pointages)
{
    const auto temps = tempsDe(pointages);
    if (!temps)
        return std::nullopt;
    return minutesTronquees(*temps);
}

std::optional<double> heuresTravailleesDuJour(const QList<Pointage> &pointages)
{
    // Hours come from the truncated minutes, so 7 h 36 min 50 s gives 456 min and 7.6 hours, not
    // the exact fraction.
    const auto minutes = minutesTravailleesDuJour(pointages);
    if (!minutes)
        return std::nullopt;
    return double(*minutes) / 60.0;
}

Duree tempsTravailleExact(const QList<Pointage> &pointages)
{
    // value_or turns an incomplete day into zero, so an incomplete day looks the same as a
    // complete day worth exactly nothing.
    return tempsDe(pointages).value_or(Duree{0});
}

Duree tempsTravailleExact(const QList<PointageLu> &pointages)
{
    return tempsDe(pointages).value_or(Duree{0});
}

Duree tempsTravailleExact(std::span<const PointageLu> pointages)
{
    return tempsDe(pointages).value_or(Duree{0});
}

qint64 pauseMinutes(const QList<Pointage> &pointages)
{
    // The summed pauses are truncated once, not pair by pair: 10 min 40 s plus 20 min 40 s is 31
    // min 20 s, which gives 31, not 30.
    return minutesTronquees(pausesDuJour(pointages));
}

// ---- Days ----

QList<JourPointages> grouperParJour(const QList<Pointage> &pointages)
{
    QList<JourPointages> jours;
    QHash<QString, qsizetype> index;
    for (const Pointage &p : pointages) {
        // A UTC timestamp is grouped by its local day, so a clocking late in the UTC day can land
        // on the next local day in a zone ahead of UTC. Every other clocking uses its stored day
        // as it is.
        const QString jour = p.horodatage().estUtc() ? p.horodatage().toLocal().jour() : p.jour();
        auto it = index.constFind(jour);
        if (it == index.constEnd()) {
            // index maps each day key to its position in jours, which keeps days in order of first
            // appearance without a second scan.
            index.insert(jour, jours.size());
            jours.append(JourPointages{jour, {p}});
        } else {
            jours[*it].pointages.append(p);
        }
    }
    return jours;
}

} // namespace ReglesPointage
