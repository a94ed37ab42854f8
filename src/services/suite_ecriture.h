#pragma once

#include "models/horodatage.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

// The writes that screens make, by the store's (or service's) operation. Each screen announces
// its write here once it is committed; suiteDe alone decides what follows. Where two screens
// follow the same operation differently, each has its entry (…Depuis…).
enum class Ecriture {
    // Clockings
    InsertPointage,
    RemplacerPointagesDuJour,
    InsererPointagesLot,
    UpdatePointageHorodatage,
    SupprimerDernierPointage,
    // Workers
    InsertTravailleur,
    EnregistrerFicheTravailleur,
    ArchiverTravailleur,
    RestaurerTravailleur,
    DeleteTravailleur,
    SetEnOrdre,
    TravailleurDepuisPointage, // the roster's worker dialog: a new worker or an edit
    AppliquerImportPersonnel,
    // Groups
    InsertGroupe,
    UpdateGroupe,
    UpdateGroupesOrdre,
    DeleteGroupe,
    GroupeDepuisAccueil, // the home's group dialog: an edit or a deletion
    // Cattle counts
    SetBovinsJournalierAvecIncidents,
    UpdateBovinNombre,
    SupprimerBovin,
    AjouterTypeIncidentBovin,
    // Absences, leave and public holidays
    InsertAbsence,
    InsertAbsences,
    RemplacerAbsence,
    SupprimerAbsence,
    InsertDemandeConge,
    ApprouverAbsence,
    RefuserAbsence,
    InsertJourFerie,
    DeleteJourFerie,
    AjouterJoursFeriesAbsents,
    // Absence notices
    InsertNotificationEmail,
    MarquerNotificationLue,
    MarquerNotificationNonLue,
    MarquerToutesNotificationsLues,
    SupprimerNotification,
    // Document reminders and their notices
    GenererRappelsVisa,
    MarquerNotificationVisaLue,
    MarquerToutesNotificationsVisaLues,
    EnregistrerPeriodesVisa,
    // Accounts and settings
    Utilisateur,
    SetParametre,
};

// What follows a write once it is in the store.
enum class Suite {
    Rien,     // it travels with the next cycle
    Notifier, // SyncEngine::notifyLocalWrite: the engine runs a cycle soon
    Pousser,  // a push at once, awaited by the screen
};

// The one table of what each write sets off.
Suite suiteDe(Ecriture ecriture);

// Does what suiteDe says, after a write that went through. Never throws: a push that fails is
// logged and leaves the change to a later synchronisation.
QCoro::Task<void> apresEcriture(Ecriture ecriture);

// How many writes of that kind, or of any, apresEcriture has been told of in this process: what
// a screen announced shows even where nothing follows.
int nombreAnnonces(Ecriture ecriture);
int nombreAnnonces();

// After an absent clocking is in the store (the roster's sheet, manual clocking): queues the
// day's absence notice, awaited, then sends the queue without holding the screen, which shows
// the clocking's outcome at once. `fin` is given, once the send has ended and only while
// `contexte` lives, the end of the outcome's text: " — email envoyé" when the notice went,
// " — email en attente" when it waits in the queue or has no recipients. Never throws.
QCoro::Task<void> avertirAbsence(DateHeure jour, QString travailleurNom, QObject *contexte,
                                 std::function<void(const QString &suite)> fin);
