/*
 * Parses and formats weekly hours, toggles group ids and tests the company rule for the worker
 * forms.
 */
#include "models/saisie_travailleur.h"

#include <QLocale>

#include <cmath>

namespace SaisieTravailleur {

std::optional<double> lireHeures(const QString &texte)
{
    QString t = texte.trimmed();
    if (t.isEmpty())
        return 38.0;
    // The comma becomes a point so the C locale reads either: "37,5" gives 37.5.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double valeur = QLocale::c().toDouble(t, &ok);
    // The C locale also reads "nan" and "inf".
    if (!ok || !std::isfinite(valeur) || valeur < 0.0 || valeur > 168.0)
        return std::nullopt;
    return valeur + 0.0; // "-0" is stored as 0
}

QString texteHeures(double heures)
{
    // Shortest round-trip text: 38 gives "38", then ".0" is added for "38.0"; 37.5 stays "37.5";
    // an exponent form or inf/nan gets nothing added.
    QString texte = QString::number(heures, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(heures) && !texte.contains(QLatin1Char('.')) && !texte.contains(QLatin1Char('e')))
        texte += QStringLiteral(".0");
    return texte;
}

QString messageHeuresInvalides()
{
    return QStringLiteral("Heures/semaine invalides : entrez un nombre entre 0 et 168.");
}

void basculerGroupe(QStringList &groupeIds, const QString &groupeId)
{
    // Order matters: unticking then reticking the main group moves it to the end, so it is no
    // longer main.
    if (groupeIds.contains(groupeId))
        groupeIds.removeAll(groupeId);
    else
        groupeIds.append(groupeId);
}

bool societeManquante(const QStringList &societes, const std::optional<QString> &societe)
{
    // With no company configured, none can be required.
    return !societes.isEmpty() && !societe;
}

QString messageSocieteManquante()
{
    return QStringLiteral("Sélectionnez une société.");
}

QString messageGroupeManquant()
{
    return QStringLiteral("Sélectionnez au moins un groupe.");
}

} // namespace SaisieTravailleur
