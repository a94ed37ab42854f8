#include "services/services_sync.h"

#include "services/email_service.h"
#include "services/sync_engine.h"
#include "services/sync_service.h"
#include "services/visa_reminder_service.h"

namespace {

// The engine ignores results; failures inside are already reported as results.
QCoro::Task<> rappels()
{
    co_await VisaReminderService::instance().genererEtEnvoyerRappels();
}

QCoro::Task<> notificationsAbsence()
{
    co_await EmailService::instance().envoyerNotificationsPendantes();
}

QCoro::Task<> rappelsVisa()
{
    co_await EmailService::instance().envoyerRappelsVisaPendantes();
}

} // namespace

void brancherServicesSync()
{
    SyncEngine::fabriqueServeur = [] { return std::make_unique<SyncEngine::ServeurDe<SyncService>>(); };
    SyncEngine::hooksParDefaut.genererEtEnvoyerRappels = &rappels;
    SyncEngine::hooksParDefaut.envoyerNotificationsPendantes = &notificationsAbsence;
    SyncEngine::hooksParDefaut.envoyerRappelsVisaPendantes = &rappelsVisa;
}
