#pragma once

#include "models/groupe_fonction.h"
#include "widgets/screen_stack.h"

#include <QCoroTask>
#include <QList>

#include <optional>

// Every screen that one area opens in another. Screens ask the registry to open them, so that
// only the registry includes the screens of every area.
enum class Ecran {
    connexion,           // LoginPage
    accueil,             // GroupesPage
    espacePersonnel,     // MonEspacePersonnelPage
    gestionTravailleurs, // GestionTravaileursPage
    gestionGroupes,      // GestionGroupesPage
    bovins,              // BovinsPage
    tableauDeBord,       // DashboardPage
    historique,          // HistoriquePage
    absences,            // PlanningAbsencesPage
    notifications,       // NotificationsPage
    visa,                // VisaNotificationsPage
    approbationConges,   // ApprobationCongesPage
    nonEnOrdre,          // TravaileursNonEnOrdrePage
    parametres,          // ParametresPage
    gestionUtilisateurs, // AdminUtilisateursPage
    baseDeDonnees,       // SuperAdminDatabasePage
    joursFeries,         // JoursFeriesPage
    travailleursDuGroupe, // TravaileursPage (a group)
    pointageManuel,       // PointageManuelPage (a group)
};

namespace RegistreEcrans {

// Every id, in the enum's order.
QList<Ecran> tous();
// The screens of one group: they are built only with a group.
bool demandeGroupe(Ecran ecran);

// The builder of the screen (for ScreenStack, which runs it through its guard). A screen of a
// group without a group, or an unknown id, gives a builder that throws (the guard shows it).
ScreenStack::Fabrique fabrique(Ecran ecran, std::optional<GroupeFonction> groupe = std::nullopt);

// Pushes the screen on the stack; `apres` runs when it closes. Nothing without a stack.
void ouvrir(ScreenStack *pile, Ecran ecran, ScreenStack::CloseCallback apres = {});
void ouvrir(ScreenStack *pile, Ecran ecran, GroupeFonction groupe, ScreenStack::CloseCallback apres = {});
// The screen alone on the stack: every other one is removed (the sign-in after a sign-out).
void ouvrirSeul(ScreenStack *pile, Ecran ecran);

// Gives the pages' hosts (HoteEcran) the registry's builder, so that a state opens a screen
// by id through its host. Runs at start in every program that names a screen (below).
bool installer();
namespace detail {
inline const bool installe = installer();
} // namespace detail

// The home's badge on the leave approval: the pending requests that the account may see.
QCoro::Task<int> nombreDemandesCongesEnAttente();

} // namespace RegistreEcrans
