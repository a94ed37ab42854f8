#include "models/heures_exactes.h"

#include <cmath>
#include <limits>

namespace HeuresExactes {

namespace {

// n / d for n of any sign and d > 0, halves away from zero.
qint64 quotientArrondi(qint64 n, qint64 d)
{
    const qint64 q = (2 * (n < 0 ? -n : n) + d) / (2 * d);
    return n < 0 ? -q : q;
}

// heures × facteur rounded to whole minutes, halves away from zero, as if the product were
// exact: fma gives the product's rounding error, which decides a product that lands on a half.
qint64 produitArrondi(double heures, double facteur)
{
    const double p = heures * facteur;
    if (!std::isfinite(p) || std::abs(p) >= double(std::numeric_limits<qint64>::max() / 2))
        return 0;
    const double erreur = std::fma(heures, facteur, -p);
    double r = std::round(p);
    if (std::abs(p - r) == 0.5 && erreur != 0.0 && (erreur < 0) != (p < 0))
        r -= p < 0 ? -1.0 : 1.0;
    return qint64(r);
}

} // namespace

qint64 dixiemes(qint64 minutes, qint64 parts)
{
    return quotientArrondi(minutes, 6 * parts);
}

QString texteDixiemes(qint64 dixiemes)
{
    const qint64 absolu = dixiemes < 0 ? -dixiemes : dixiemes;
    return (dixiemes < 0 ? QStringLiteral("-") : QString()) + QString::number(absolu / 10) + QLatin1Char('.')
           + QLatin1Char(char('0' + absolu % 10));
}

QString uneDecimale(qint64 minutes, qint64 parts)
{
    return texteDixiemes(dixiemes(minutes, parts));
}

qint64 heuresEntieres(qint64 minutes)
{
    return quotientArrondi(minutes, 60);
}

qint64 minutesHebdo(double heuresHebdo)
{
    return produitArrondi(heuresHebdo, 60.0);
}

qint64 minutesJour(double heuresHebdo)
{
    return produitArrondi(heuresHebdo, 12.0);
}

// n millionths of an hour are 60 n / 10^6 minutes, 15 n parts of 1/250,000.
static_assert(partsParMinute * 60 == 15 * 1000000);

qint64 partsHebdo(double heuresHebdo)
{
    return 15 * produitArrondi(heuresHebdo, 1e6);
}

} // namespace HeuresExactes
