#include "services/suite_ecriture.h"

#include "services/sync_engine.h"
#include "services/sync_service.h"

Suite suiteDe(Ecriture ecriture)
{
    switch (ecriture) {
    // Clockings made at the roster, by hand or for a group; document reminders and their
    // notices: the engine runs a cycle soon.
    case Ecriture::InsertPointage:
    case Ecriture::RemplacerPointagesDuJour:
    case Ecriture::InsererPointagesLot:
    case Ecriture::GenererRappelsVisa:
    case Ecriture::MarquerNotificationVisaLue:
    case Ecriture::MarquerToutesNotificationsVisaLues:
    case Ecriture::EnregistrerPeriodesVisa:
        return Suite::Notifier;
    // The staff and their groups: other installations need them at once.
    case Ecriture::EnregistrerFicheTravailleur:
    case Ecriture::ArchiverTravailleur:
    case Ecriture::RestaurerTravailleur:
    case Ecriture::DeleteTravailleur:
    case Ecriture::AppliquerImportPersonnel:
    case Ecriture::InsertGroupe:
    case Ecriture::UpdateGroupe:
    case Ecriture::UpdateGroupesOrdre:
    case Ecriture::DeleteGroupe:
        return Suite::Pousser;
    case Ecriture::UpdatePointageHorodatage:
    case Ecriture::SupprimerDernierPointage:
    case Ecriture::SetEnOrdre:
    case Ecriture::InsertAbsence:
    case Ecriture::RemplacerAbsence:
    case Ecriture::SupprimerAbsence:
    case Ecriture::InsertDemandeConge:
    case Ecriture::ApprouverAbsence:
    case Ecriture::RefuserAbsence:
    case Ecriture::MarquerNotificationLue:
    case Ecriture::SupprimerNotification:
    case Ecriture::InsertNotificationEmail:
    case Ecriture::Utilisateur:
    case Ecriture::SetParametre:
    case Ecriture::JourFerie:
    case Ecriture::Bovins:
        return Suite::Rien;
    }
    return Suite::Rien;
}

QCoro::Task<void> apresEcriture(Ecriture ecriture)
{
    switch (suiteDe(ecriture)) {
    case Suite::Rien:
        co_return;
    case Suite::Notifier:
        SyncEngine::instance().notifyLocalWrite();
        co_return;
    case Suite::Pousser:
        try {
            SyncService service;
            co_await service.synchroniser();
        } catch (...) {
            // The change travels with a later synchronisation.
        }
        co_return;
    }
}
