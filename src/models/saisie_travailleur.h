#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The input rules of a worker's form, shared by the roster's dialog and the worker form of the
// management screen: one reading of the hours, one way to tick groups, one company rule.
namespace SaisieTravailleur {

// Weekly hours typed: decimal comma or point; empty (or blanks) gives 38; nullopt for
// anything that is not a finite number from 0 to 168.
std::optional<double> lireHeures(const QString &texte);
// Hours as a field first shows them: shortest text, ".0" added to whole numbers.
QString texteHeures(double heures);
// The refusal of lireHeures, in red.
QString messageHeuresInvalides();

// Ticking appends the id at the end, unticking removes it; the first id is the main group.
void basculerGroupe(QStringList &groupeIds, const QString &groupeId);

// Companies configured and none chosen.
bool societeManquante(const QStringList &societes, const std::optional<QString> &societe);
QString messageSocieteManquante();
QString messageGroupeManquant();

} // namespace SaisieTravailleur
