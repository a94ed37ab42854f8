/*
 * Fills the open store with a small plant through DatabaseHelper, waiting on each call in turn.
 * Each call depends on the earlier ones: a group before its workers, a worker before its clockings
 * and absences. The Usine flags add a second account and worker, or add extra rows and non-default
 * values to more tables.
 */
#include "support/usine_complete.h"

#include "database/database_helper.h"
#include "models/absence.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "support/await.h"
#include "support/environnement_test.h"

#include <QStringList>

namespace test {

void remplirUsine(const Usine &usine)
{
    DatabaseHelper &db = DatabaseHelper::instance();
    // The administrator account is created in every case; the "chef" account only when a second
    // worker is asked for.
    enregistrerCompte("admin-default", "admin", "Motdepasse-1", {.estAdmin = true});
    if (usine.deuxiemeTravailleur)
        enregistrerCompte("u-chef", "chef", "Motdepasse-2");
    await(db.insertGroupe(GroupeFonction("g1", "Abattage", "FF00FF00")));
    if (usine.toutesLesTables) {
        await(db.insertGroupe(GroupeFonction("g2", "Découpe", "FF0000FF")));
        // ordre and masque are set by plain SQL right after the insert.
        executer("UPDATE groupes_fonction SET ordre = 7, masque = 1 WHERE id = 'g1'");
    }
    // With toutesLesTables, t1 is linked to both g1 and g2; otherwise the group list is left as
    // nullopt.
    await(db.insertTravailleur(Travailleur("t1", "Dupont", "Marie", "g1", std::nullopt, std::nullopt),
                               usine.toutesLesTables ? std::optional(QStringList{"g1", "g2"}) : std::nullopt));
    if (usine.deuxiemeTravailleur)
        await(db.insertTravailleur(Travailleur("t2", "Martin", "Luc", "g1", std::nullopt, std::nullopt)));
    if (usine.toutesLesTables)
        await(db.setEnOrdre("t1", false));
    await(db.insertPointage(Pointage("p1", "t1", TypePointage::arrivee, DateHeure::local(2025, 3, 4, 7, 30))));
    if (usine.deuxiemeTravailleur)
        await(db.insertPointage(Pointage("p2", "t2", TypePointage::arrivee, DateHeure::local(2025, 3, 4, 7, 45))));
    Absence::Options conge;
    if (usine.toutesLesTables)
        conge = {.typeLibelle = QString("Congé"), .statut = Absence::statutEnAttente(), .demandePar = QString("u-perso")};
    await(db.insertAbsence(Absence("a1", "t1", TypeAbsence::conge, "2025-07-01", "2025-07-04", std::nullopt, conge)));
    // The count is dated 4 March 2025 at 12:00 local time. The incidents are one
    // semicolon-separated string: two incidents in the full plant, one in the plain plant.
    await(db.setBovinsJournalierAvecIncidents(DateHeure::local(2025, 3, 4, 12), 140,
                                              QString(usine.toutesLesTables ? "Boiterie;Chute" : "Boiterie")));
    if (usine.toutesLesTables) {
        await(db.insertNotificationEmail({"n1", "Marie Dupont", "04/03/2025", "rh@example.com"}));
        await(db.marquerNotificationLue("n1"));
    }
    await(db.setParametre("societes", usine.toutesLesTables ? "ACME;Viandes SA" : "ACME"));
    if (usine.toutesLesTables)
        await(db.insertJourFerie("2025-05-01", "Fête du travail", false));
}

} // namespace test
