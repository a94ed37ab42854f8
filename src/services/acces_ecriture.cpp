/*
 * Checks the action's right, then whether the server is reachable, then the right again, and
 * returns the first outcome that fails.
 */
#include "services/acces_ecriture.h"

#include "services/sync_service.h"

QCoro::Task<AccesEcriture> verifierAccesEcriture(Action action)
{
    if (!Droits::autorise(action))
        co_return AccesEcriture::nonAutorise;
    bool connecte = false;
    {
        SyncService sync;
        connecte = co_await sync.estConnecte();
    }
    if (!connecte)
        co_return AccesEcriture::horsLigne;
    if (!Droits::autorise(action))
        co_return AccesEcriture::nonAutorise;
    co_return AccesEcriture::autorise;
}
