#pragma once

#include <QCoroTask>

// The writes that screens make, by the store's (or service's) operation.
enum class Ecriture {
    // Clockings
    InsertPointage,
    RemplacerPointagesDuJour,
    InsererPointagesLot,
    UpdatePointageHorodatage,
    SupprimerDernierPointage,
    // Workers
    EnregistrerFicheTravailleur,
    ArchiverTravailleur,
    RestaurerTravailleur,
    DeleteTravailleur,
    SetEnOrdre,
    AppliquerImportPersonnel,
    // Groups
    InsertGroupe,
    UpdateGroupe,
    UpdateGroupesOrdre,
    DeleteGroupe,
    // Leave and absences
    InsertAbsence,
    RemplacerAbsence,
    SupprimerAbsence,
    InsertDemandeConge,
    ApprouverAbsence,
    RefuserAbsence,
    // Document reminders and notices
    GenererRappelsVisa,
    MarquerNotificationVisaLue,
    MarquerToutesNotificationsVisaLues,
    EnregistrerPeriodesVisa,
    MarquerNotificationLue,
    SupprimerNotification,
    InsertNotificationEmail,
    // Accounts and settings
    Utilisateur,
    SetParametre,
    JourFerie,
    Bovins,
};

// What follows a write once it is in the store.
enum class Suite {
    Rien,     // it travels with the next cycle
    Notifier, // SyncEngine::notifyLocalWrite: the engine runs a cycle soon
    Pousser,  // a push at once, awaited by the screen
};

// The one table of what each write sets off.
Suite suiteDe(Ecriture ecriture);

// Does what suiteDe says, after a write that went through. Never throws: a push that fails
// leaves the change to a later synchronisation.
QCoro::Task<void> apresEcriture(Ecriture ecriture);
