#pragma once

#include "models/horodatage.h"

#include <QDate>

#include <optional>

// The clock of the time-clock screens: they take "now" and "today" from here so that
// tests can fix the moment. Local wall-clock time with microseconds, like clocking times.
class DevMode
{
public:
    static DevMode &instance();

    // The current local date-time, or the fixed one while a test has set it.
    DateHeure maintenant() const;
    // The date of maintenant().
    QDate aujourdhui() const { return maintenant().date(); }

    // Tests: fixes "now" (a UTC value is turned to local time); std::nullopt goes back to
    // the system clock.
    void fixerMaintenant(std::optional<DateHeure> instant);

private:
    DevMode() = default;
    std::optional<DateHeure> m_fixe;
};
