/*
 * Builds each year's holidays from fixed dates and from offsets to Easter Sunday, and caches each
 * year's table of day key to name behind one mutex. nomFerie and compterJoursConge read the tables
 * through pourAnnee, which builds a year on its first request and serves the cached table after
 * that.
 */
#include "services/jours_feries.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

namespace {

// One lock guards the whole cache. Function-local statics are initialised once, even when the
// first calls run at the same time.
QMutex &verrouCache()
{
    static QMutex verrou;
    return verrou;
}

// Never cleared: a year's holidays do not change.
QMap<int, QHash<QString, QString>> &cache()
{
    static QMap<int, QHash<QString, QString>> annees;
    return annees;
}

} // namespace

QString JoursFeries::fmt(const QDate &jour)
{
    return jour.toString(QStringLiteral("yyyy-MM-dd"));
}

QDate JoursFeries::paques(int annee)
{
    // Worked for 2024: a=10, b=20, c=24, h=4, l=5 and m=0, so n=123. That gives month 123/31=3 and
    // day 123%31+1=31, which is 31 March.
    const int a = annee % 19;
    const int b = annee / 100;
    const int c = annee % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int n = h + l - 7 * m + 114;
    return QDate(annee, n / 31, n % 31 + 1);
}

QHash<QString, QString> JoursFeries::pourAnnee(int annee)
{
    // The lock is held through the lookup, the build and the insert, so two threads asking for a
    // new year never build it at the same time.
    QMutexLocker verrou(&verrouCache());
    auto trouve = cache().constFind(annee);
    if (trouve != cache().constEnd())
        return trouve.value();

    const QDate pa = paques(annee);
    // In table order: a later day replaces an earlier one (Ascension on 1 May in 2008).
    const std::pair<QString, QDate> entrees[] = {
        {QStringLiteral("Nouvel An"), QDate(annee, 1, 1)},
        {QStringLiteral("Lundi de Pâques"), pa.addDays(1)},
        {QStringLiteral("Fête du Travail"), QDate(annee, 5, 1)},
        {QStringLiteral("Ascension"), pa.addDays(39)},
        {QStringLiteral("Lundi de Pentecôte"), pa.addDays(50)},
        {QStringLiteral("Fête Nationale"), QDate(annee, 7, 21)},
        {QStringLiteral("Assomption"), QDate(annee, 8, 15)},
        {QStringLiteral("Toussaint"), QDate(annee, 11, 1)},
        {QStringLiteral("Armistice"), QDate(annee, 11, 11)},
        {QStringLiteral("Noël"), QDate(annee, 12, 25)},
    };
    QHash<QString, QString> jours;
    for (const auto &[nom, jour] : entrees)
        jours.insert(fmt(jour), nom);
    cache().insert(annee, jours);
    return jours;
}

std::optional<QString> JoursFeries::nomFerie(const QDate &jour)
{
    if (!jour.isValid())
        return std::nullopt;
    const auto jours = pourAnnee(jour.year());
    auto trouve = jours.constFind(fmt(jour));
    if (trouve == jours.constEnd())
        return std::nullopt;
    return trouve.value();
}

std::optional<QString> JoursFeries::nomFerie(const QDateTime &moment)
{
    return nomFerie(moment.date());
}

int JoursFeries::compterJoursConge(const QDateTime &debut, const QDateTime &fin)
{
    // Calendar dates, not 24-hour steps: a clock-change night is one day like any other.
    const QDate premier = debut.date();
    const QDate dernier = fin.date();
    // If either date is invalid, the count is 0.
    if (!premier.isValid() || !dernier.isValid())
        return 0;
    int compte = 0;
    // When fin's date is before debut's, the loop never runs and 0 is returned. A range across New
    // Year looks up each year's table in turn, because nomFerie keys on the day's own year.
    for (QDate jour = premier; jour <= dernier; jour = jour.addDays(1)) {
        if (!nomFerie(jour))
            ++compte;
    }
    return compte;
}
