#include "services/acces_ecriture.h"

#include "services/auth_service.h"
#include "services/sync_service.h"

QCoro::Task<AccesEcriture> verifierAccesEcriture(QString onglet)
{
    if (!AuthService::instance().canSeeOnglet(onglet))
        co_return AccesEcriture::nonAutorise;
    bool connecte = false;
    {
        SyncService sync;
        connecte = co_await sync.estConnecte();
    }
    if (!connecte)
        co_return AccesEcriture::horsLigne;
    if (!AuthService::instance().canSeeOnglet(onglet))
        co_return AccesEcriture::nonAutorise;
    co_return AccesEcriture::autorise;
}
