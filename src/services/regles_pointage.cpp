#include "services/regles_pointage.h"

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

// A refused or deleted absence handed in by a caller does not count either.
bool absenceActive(const std::optional<Absence> &absence)
{
    return absence && !absence->supprime() && absence->statut() != Absence::statutRefuse();
}

} // namespace

bool couvreLeJour(const Absence &absence, const QString &jour)
{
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
        if (!gagnante
            || std::tie(gagnante->dateDebut(), gagnante->id())
                   <= std::tie(absence.dateDebut(), absence.id()))
            gagnante = &absence;
    }
    if (!gagnante)
        return std::nullopt;
    return *gagnante;
}

QHash<QString, Absence> absencesParTravailleur(const QList<Absence> &absences, const QString &jour)
{
    QHash<QString, Absence> resultat;
    for (const Absence &absence : absences) {
        if (!couvreLeJour(absence, jour))
            continue;
        auto it = resultat.find(absence.travailleurId());
        if (it == resultat.end())
            resultat.insert(absence.travailleurId(), absence);
        else if (std::tie(it->dateDebut(), it->id()) <= std::tie(absence.dateDebut(), absence.id()))
            *it = absence;
    }
    return resultat;
}

QString libelleAbsence(TypeAbsence type)
{
    switch (type) {
    case TypeAbsence::conge:
        return QStringLiteral("Congé");
    case TypeAbsence::maladie:
        return QStringLiteral("Maladie");
    case TypeAbsence::sanssolde:
        return QStringLiteral("Sans solde");
    case TypeAbsence::autre:
        break;
    }
    return QStringLiteral("Autre");
}

std::optional<TypePointage> dernierType(const QList<Pointage> &pointages)
{
    if (pointages.isEmpty())
        return std::nullopt;
    return pointages.last().type();
}

// ---- Roster ----

QString statutEffectif(const std::optional<Absence> &absence, std::optional<TypePointage> dernier)
{
    if (absenceActive(absence))
        return libelleAbsence(absence->type());
    // The roster spells out the label that the manual screen shortens.
    if (dernier == TypePointage::chomageTechnique)
        return QStringLiteral("Chômage technique");
    return statutLabel(dernier);
}

int prioriteStatut(const std::optional<Absence> &absence, std::optional<TypePointage> dernier)
{
    if (absenceActive(absence))
        return 4;
    return prioriteStatutPM(dernier);
}

QRgb couleurStatut(const std::optional<Absence> &absence, std::optional<TypePointage> dernier)
{
    if (absenceActive(absence))
        return bleu600;
    if (dernier == TypePointage::finJournee)
        return rouge300;
    return statutCouleur(dernier);
}

// ---- Clocking sheet ----

QString statutBadge(const std::optional<Absence> &absence, std::optional<TypePointage> dernier)
{
    if (absenceActive(absence))
        return libelleAbsence(absence->type());
    if (dernier == TypePointage::finJournee)
        return QStringLiteral("Journée terminée");
    return statutEffectif(std::nullopt, dernier);
}

QRgb couleurBadge(const std::optional<Absence> &absence, std::optional<TypePointage> dernier)
{
    if (absenceActive(absence))
        return bleu600;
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

QHash<TypePointage, bool> getEtatBoutons(std::optional<TypePointage> dernier)
{
    QHash<TypePointage, bool> etat;
    for (const TypePointage type : TypePointage::valeurs())
        etat.insert(type, false);
    if (!dernier) {
        etat[TypePointage::arrivee] = true;
        etat[TypePointage::chomageTechnique] = true;
        etat[TypePointage::absent] = true;
        return etat;
    }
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

QHash<TypePointage, bool> getEtatBoutons(const QList<Pointage> &pointages)
{
    return getEtatBoutons(dernierType(pointages));
}

bool peutAppliquer(TypePointage type, const QList<Pointage> &pointages)
{
    if (type == TypePointage::chomageTechnique || type == TypePointage::absent)
        return false;
    const auto dernier = dernierType(pointages);
    if (!dernier)
        return type == TypePointage::arrivee;
    return getEtatBoutons(dernier).value(type, false);
}

bool estEligibleLot(const QList<Pointage> &pointages)
{
    const auto dernier = dernierType(pointages);
    return dernier != TypePointage::absent && dernier != TypePointage::chomageTechnique;
}

// ---- Worked time ----

Duree pausesDuJour(const QList<Pointage> &pointages)
{
    QList<const Pointage *> debuts;
    QList<const Pointage *> fins;
    for (const Pointage &p : pointages) {
        if (p.type() == TypePointage::debutPause)
            debuts.append(&p);
        else if (p.type() == TypePointage::finPause)
            fins.append(&p);
    }
    Duree total{0};
    const qsizetype n = std::min(debuts.size(), fins.size());
    for (qsizetype i = 0; i < n; ++i)
        total += fins.at(i)->horodatage().difference(debuts.at(i)->horodatage());
    return total;
}

std::optional<Pointage> premier(const QList<Pointage> &pointages, TypePointage type)
{
    for (const Pointage &p : pointages) {
        if (p.type() == type)
            return p;
    }
    return std::nullopt;
}

bool contientType(const QList<Pointage> &pointages, TypePointage type)
{
    return std::any_of(pointages.begin(), pointages.end(),
                       [type](const Pointage &p) { return p.type() == type; });
}

std::optional<Duree> tempsTravailleDuJour(const QList<Pointage> &pointages)
{
    const auto arrivee = premier(pointages, TypePointage::arrivee);
    const auto fin = premier(pointages, TypePointage::finJournee);
    if (!arrivee || !fin)
        return std::nullopt;
    return fin->horodatage().difference(arrivee->horodatage()) - pausesDuJour(pointages);
}

qint64 minutesTronquees(Duree duree)
{
    // duration_cast truncates toward zero, negative values included.
    return std::chrono::duration_cast<std::chrono::minutes>(duree).count();
}

std::optional<qint64> minutesTravailleesDuJour(const QList<Pointage> &pointages)
{
    const auto temps = tempsTravailleDuJour(pointages);
    if (!temps)
        return std::nullopt;
    return minutesTronquees(*temps);
}

std::optional<double> heuresTravailleesDuJour(const QList<Pointage> &pointages)
{
    const auto minutes = minutesTravailleesDuJour(pointages);
    if (!minutes)
        return std::nullopt;
    return double(*minutes) / 60.0;
}

Duree tempsTravailleExact(const QList<Pointage> &pointages)
{
    return tempsTravailleDuJour(pointages).value_or(Duree{0});
}

qint64 pauseMinutes(const QList<Pointage> &pointages)
{
    return minutesTronquees(pausesDuJour(pointages));
}

// ---- Days ----

QList<JourPointages> grouperParJour(const QList<Pointage> &pointages)
{
    QList<JourPointages> jours;
    QHash<QString, qsizetype> index;
    for (const Pointage &p : pointages) {
        const QString jour = p.horodatage().estUtc() ? p.horodatage().toLocal().jour() : p.jour();
        auto it = index.constFind(jour);
        if (it == index.constEnd()) {
            index.insert(jour, jours.size());
            jours.append(JourPointages{jour, {p}});
        } else {
            jours[*it].pointages.append(p);
        }
    }
    return jours;
}

} // namespace ReglesPointage
