/*
 * Holds the one process-wide clock: maintenant returns the fixed instant once set, and otherwise
 * the system's local time.
 */
#include "services/dev_mode.h"

DevMode &DevMode::instance()
{
    static DevMode devMode;
    return devMode;
}

DateHeure DevMode::maintenant() const
{
    if (m_fixe)
        return *m_fixe;
    return DateHeure::maintenant();
}

void DevMode::fixerMaintenant(std::optional<DateHeure> instant)
{
    if (instant && instant->estUtc())
        instant = instant->toLocal();
    m_fixe = std::move(instant);
}
