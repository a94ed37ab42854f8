/*
 * Turns each screen id into a builder of its page and lets other code open screens by id, so that
 * only this file includes the pages of every area. `tous` lists the ids, `fabrique` picks the
 * builder, and the `ouvrir` overloads and `ouvrirSeul` push that builder on a ScreenStack, doing
 * nothing without a stack. `installer` hands `fabrique` to HoteEcran; the header runs it during
 * static initialization through `detail::installe`, so page states can open screens through their
 * host before any page exists.
 */
#include "screens/registre_ecrans.h"

#include "screens/clocking/bovins_page.h"
#include "screens/clocking/dashboard_page.h"
#include "screens/clocking/historique_page.h"
#include "screens/clocking/pointage_manuel_page.h"
#include "screens/clocking/travailleurs_page.h"
#include "screens/home/groupes_page.h"
#include "screens/leave/approbation_conges_page.h"
#include "screens/leave/jours_feries_page.h"
#include "screens/leave/mon_espace_personnel_page.h"
#include "screens/leave/notifications_page.h"
#include "screens/leave/planning_absences_page.h"
#include "screens/leave/visa_notifications_page.h"
#include "screens/settings/parametres_page.h"
#include "screens/settings/superadmin_database_page.h"
#include "screens/shell/login_page.h"
#include "screens/staff/admin_utilisateurs_page.h"
#include "screens/staff/gestion_groupes_page.h"
#include "screens/staff/gestion_travailleurs_page.h"
#include "screens/staff/travailleurs_non_en_ordre_page.h"
#include "widgets/hote_page.h"

#include <stdexcept>

namespace RegistreEcrans {

QList<Ecran> tous()
{
    QList<Ecran> ecrans;
    // The range depends on `connexion` being the first enumerator and `pointageManuel` the last.
    // An id added after `pointageManuel` would be left out of the list.
    for (int i = int(Ecran::connexion); i <= int(Ecran::pointageManuel); ++i)
        ecrans.append(Ecran(i));
    return ecrans;
}

bool demandeGroupe(Ecran ecran)
{
    return ecran == Ecran::travailleursDuGroupe || ecran == Ecran::pointageManuel;
}

ScreenStack::Fabrique fabrique(Ecran ecran, std::optional<GroupeFonction> groupe)
{
    // Wraps a lambda that returns a concrete page pointer into a Fabrique that returns `QWidget
    // *`. Nothing is built here: each run of the returned builder creates a fresh page.
    auto simple = [](auto construire) -> ScreenStack::Fabrique {
        return [construire]() -> QWidget * { return construire(); };
    };
    switch (ecran) {
    case Ecran::connexion:
        return simple([] { return new LoginPage; });
    case Ecran::accueil:
        return simple([] { return new GroupesPage; });
    case Ecran::espacePersonnel:
        return simple([] { return new MonEspacePersonnelPage; });
    case Ecran::gestionTravailleurs:
        return simple([] { return new GestionTravaileursPage; });
    case Ecran::gestionGroupes:
        return simple([] { return new GestionGroupesPage; });
    case Ecran::bovins:
        return simple([] { return new BovinsPage; });
    case Ecran::tableauDeBord:
        return simple([] { return new DashboardPage; });
    case Ecran::historique:
        return simple([] { return new HistoriquePage; });
    case Ecran::absences:
        return simple([] { return new PlanningAbsencesPage; });
    case Ecran::notifications:
        return simple([] { return new NotificationsPage; });
    case Ecran::visa:
        return simple([] { return new VisaNotificationsPage; });
    case Ecran::approbationConges:
        return simple([] { return new ApprobationCongesPage; });
    case Ecran::nonEnOrdre:
        return simple([] { return new TravaileursNonEnOrdrePage; });
    case Ecran::parametres:
        return simple([] { return new ParametresPage; });
    case Ecran::gestionUtilisateurs:
        return simple([] { return new AdminUtilisateursPage; });
    case Ecran::baseDeDonnees:
        return simple([] { return new SuperAdminDatabasePage; });
    case Ecran::joursFeries:
        return simple([] { return new JoursFeriesPage; });
    // Both group screens leave the switch so the code below can build them with their group.
    case Ecran::travailleursDuGroupe:
    case Ecran::pointageManuel:
        break;
    }
    // The group is copied into the closure, so the builder stays valid after the caller's optional
    // is gone. A group screen without a group, or a value outside the enum, reaches the throwing
    // builder instead.
    if (demandeGroupe(ecran) && groupe) {
        if (ecran == Ecran::travailleursDuGroupe)
            return [groupe = *groupe]() -> QWidget * { return new TravaileursPage(groupe); };
        return [groupe = *groupe]() -> QWidget * { return new PointageManuelPage(groupe); };
    }
    // A programming slip, shown by the guard rather than ending the process.
    return []() -> QWidget * { throw std::invalid_argument("Écran inconnu ou sans son groupe"); };
}

// Passes no group, so calling this overload with `travailleursDuGroupe` or `pointageManuel` pushes
// the throwing builder.
void ouvrir(ScreenStack *pile, Ecran ecran, ScreenStack::CloseCallback apres)
{
    if (pile)
        pile->push(fabrique(ecran), std::move(apres));
}

void ouvrir(ScreenStack *pile, Ecran ecran, GroupeFonction groupe, ScreenStack::CloseCallback apres)
{
    if (pile)
        pile->push(fabrique(ecran, std::move(groupe)), std::move(apres));
}

// Unlike `ouvrir`, takes no close callback and clears the rest of the stack.
void ouvrirSeul(ScreenStack *pile, Ecran ecran)
{
    if (pile)
        pile->pushAndRemoveAll(fabrique(ecran));
}

// Returns true only so the call can initialize the inline constant `detail::installe` in the
// header.
bool installer()
{
    HoteEcran::installerFabriqueEcrans([](Ecran ecran, std::optional<GroupeFonction> groupe) {
        return fabrique(ecran, std::move(groupe));
    });
    return true;
}

// Forwards to the leave approval state, so that callers get the count without including that page.
QCoro::Task<int> nombreDemandesCongesEnAttente()
{
    co_return co_await ApprobationCongesPageState::nombreDemandesEnAttente();
}

} // namespace RegistreEcrans
