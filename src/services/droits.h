#pragma once

#include <QString>

// What a screen may ask to do on behalf of the signed-in account.
enum class Action {
    GererTravailleurs,     // add, edit, archive, restore a worker
    SupprimerTravailleurs, // delete a worker outright
    GererNonEnOrdre,       // flag a worker not in order, or put one back
    GererGroupes,          // add, edit, reorder groups
    MasquerGroupes,
    SupprimerGroupes,
    AdministrerComptes,    // the accounts of the application
    ImporterPersonnel,     // the staff workbook archives whoever it lacks
    DeciderConges,         // approve or refuse leave
    PlanifierAbsences,     // the absences' planning
};

// The one rights check of the screens. UI thread (it reads AuthService's signed-in account).
namespace Droits {

// False when nobody is signed in.
bool autorise(Action action);

// "Action non autorisée pour ce compte.": the refusal the screens show.
QString refus();

} // namespace Droits
