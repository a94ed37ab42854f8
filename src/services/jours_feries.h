#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// The ten Belgian public holidays of any year, computed, never read from the store: the
// personal space marks and counts holidays with it, whatever the holiday table holds.
class JoursFeries
{
public:
    JoursFeries() = delete;

    // The holiday on the calendar day of `moment` (local), or nothing.
    static std::optional<QString> nomFerie(const QDateTime &moment);
    static std::optional<QString> nomFerie(const QDate &jour);

    // Calendar days from `debut` to `fin`, both included, that are not holidays; weekends
    // count like any day, the time of day is ignored, 0 when `fin` is before `debut`.
    static int compterJoursConge(const QDateTime &debut, const QDateTime &fin);

    // Easter Sunday of the Gregorian year (anonymous Gregorian algorithm).
    static QDate paques(int annee);

    // Day key of the calendar: "yyyy-MM-dd".
    static QString fmt(const QDate &jour);

private:
    // The year's holidays by day key, built once per year for the life of the process.
    static QHash<QString, QString> pourAnnee(int annee);
};
