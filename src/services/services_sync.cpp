#include "services/services_sync.h"

#include "services/email_service.h"
#include "services/sync_engine.h"
#include "services/sync_service.h"
#include "services/tache_lancee.h"
#include "services/visa_reminder_service.h"

namespace {

// The engine ignores results; failures inside are already reported as results. The cycle
// waits for the reminders to be written, not for them to be mailed: a slow mail server never
// holds the next cycle (the queue's own lock keeps two sends of it from overlapping).
QCoro::Task<> rappels()
{
    co_await VisaReminderService::instance().genererRappels();
    lancer(EmailService::instance().envoyerRappelsVisaPendantes());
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
