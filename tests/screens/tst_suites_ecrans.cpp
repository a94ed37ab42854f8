/*
 * Checks what follows each write that a screen's state object makes, with no window shown. Each
 * Geste builds one screen state over a fresh fake host, loads what that screen needs, and triggers
 * one write. jouer runs the gesture against a local sync server and counts four things: pushes the
 * server receives, the growth of the engine's local-write counter, all write announcements, and
 * announcements of the expected Ecriture. The test slots compare those counts with the Suite each
 * row expects. Before every test, init rebuilds a temporary store and fills it with remplir, which
 * gives the gestures their fixture data.
 */
#include "database/database_helper.h"
#include "screens/clocking/bovins_page.h"
#include "screens/clocking/dialogue_travailleur.h"
#include "screens/clocking/pointage_manuel_page.h"
#include "screens/clocking/travailleurs_page.h"
#include "screens/home/accueil_drawer.h"
#include "screens/home/groupes_page.h"
#include "screens/home/tutorial_overlay.h"
#include "screens/leave/approbation_conges_page.h"
#include "screens/leave/changement_mdp_tab.h"
#include "screens/leave/demander_conge_tab.h"
#include "screens/leave/jours_feries_page.h"
#include "screens/leave/mon_agenda_tab.h"
#include "screens/leave/notifications_page.h"
#include "screens/leave/planning_absences_page.h"
#include "screens/leave/visa_notifications_page.h"
#include "screens/settings/parametres_page.h"
#include "screens/staff/admin_utilisateurs_page.h"
#include "screens/staff/formulaire_travailleur.h"
#include "screens/staff/gestion_groupes_page.h"
#include "screens/staff/gestion_travailleurs_page.h"
#include "screens/staff/travailleurs_non_en_ordre_page.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/dev_mode.h"
#include "services/suite_ecriture.h"
#include "services/sync_engine.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"
#include "support/resume_travailleur_test.h"

#include <QCoroSignal>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>

namespace {

using Hote = std::shared_ptr<test::HoteFactice>;
// What the user does on one screen, through its state (no window).
using Geste = std::function<QCoro::Task<void>(Hote)>;

// Id of the one group remplir inserts; every worker added by ajouter gets it both as main group
// and as sole entry of its group list.
const QString kGroupe = QStringLiteral("g1");
// Fixed "now" installed through DevMode for the whole run; it is the same day as pointageDuMatin
// and as the contested day "2026-03-02", and the day after the cattle count.
const DateHeure kMaintenant = DateHeure::local(2026, 3, 2, 13, 42);
// Id of the personal account registered in remplir, linked to t1; it is also who asked for leave
// request d1 and whose password motDePasseEspace changes.
const QString kCompte = QStringLiteral("u-perso");

// Every helper reaches the store through this singleton.
DatabaseHelper &db() { return DatabaseHelper::instance(); }

// Rebuilt on each call with the same id, name and colour as the group remplir inserts, so screens
// receive a value equal to the stored one.
GroupeFonction groupe() { return GroupeFonction(kGroupe, QStringLiteral("Abattoir"), QStringLiteral("FF2196F3")); }

// Reads the worker back from the store rather than building one, so a gesture sees earlier
// changes; the id must exist, since value() is taken unchecked. Defaults to t1.
Travailleur travailleur(const QString &id = QStringLiteral("t1"))
{
    return test::await(db().getTravailleur(id)).value();
}

// Equal to the clocking remplir inserts, so corrigerHeure edits the stored row. With TZ set to
// Europe/Brussels, 07:00 local on 2 March is UTC+1, which is 06:00Z, matching updatedAt.
Pointage pointageDuMatin()
{
    return Pointage(QStringLiteral("p1"), QStringLiteral("t1"), TypePointage::arrivee, DateHeure::local(2026, 3, 2, 7, 0),
                    {.synced = true, .updatedAt = QStringLiteral("2026-03-02T06:00:00.000Z")});
}

// Scans all of t1's absences for the id; returns a default Absence when none matches. Used to
// fetch a1 and d1 in their stored form.
Absence absence(const QString &id)
{
    for (const Absence &a : test::await(db().getAbsencesTravailleurComplet(QStringLiteral("t1"))))
        if (a.id() == id)
            return a;
    return {};
}

// Inserts a worker in kGroupe, with both optional fields empty and kGroupe as the only group.
void ajouter(const QString &id, const QString &nom, const QString &prenom)
{
    test::await(db().insertTravailleur(Travailleur(id, nom, prenom, kGroupe, std::nullopt, std::nullopt),
                                       QStringList{kGroupe}));
}

// A worker at work this morning, another archived, one not in order; an approved absence and
// a leave request; a holiday, a cattle count, an unread absence notice, a document reminder
// already sent; a personal account whose password is "ancien".
void remplir()
{
    // The group goes in first, since every worker added below refers to it.
    test::await(db().insertGroupe(groupe()));
    ajouter(QStringLiteral("t1"), QStringLiteral("Dupont"), QStringLiteral("Jean"));
    ajouter(QStringLiteral("t2"), QStringLiteral("Martin"), QStringLiteral("Anne"));
    // t2 is archived so the staff screen has a worker to restore.
    test::await(db().archiverTravailleur(QStringLiteral("t2")));
    ajouter(QStringLiteral("t3"), QStringLiteral("Petit"), QStringLiteral("Léa"));
    // t3 is the worker the not-in-order screen sets back in order, and the target of the group
    // clocking.
    test::await(db().setEnOrdre(QStringLiteral("t3"), false));
    test::await(db().insertPointage(pointageDuMatin()));
    // a1, 2 to 3 February, is what the planning gestures modify and delete.
    test::await(db().insertAbsence(Absence(QStringLiteral("a1"), QStringLiteral("t1"), TypeAbsence::maladie,
                                           QStringLiteral("2026-02-02"), QStringLiteral("2026-02-03"), {})));
    // d1 is pending and was requested by kCompte; the approval screen approves or refuses it.
    test::await(db().insertAbsence(Absence(QStringLiteral("d1"), QStringLiteral("t1"), TypeAbsence::conge,
                                           QStringLiteral("2026-04-06"), QStringLiteral("2026-04-10"), {},
                                           {.statut = Absence::statutEnAttente(), .demandePar = kCompte})));
    // Recurring holiday keyed by month-day; its generated id is read back by idJourFerie.
    test::await(db().insertJourFerie(QStringLiteral("07-21"), QStringLiteral("Fête nationale"), true));
    // Count of 40 for 1 March with no incidents; corrigerBovins and supprimerBovins act on it
    // through idBovins.
    test::await(db().setBovinsJournalierAvecIncidents(DateHeure::local(2026, 3, 1), 40, std::nullopt));
    // n1 is the only email notice; the notification gestures find it by position in the screen's
    // lists.
    test::await(db().insertNotificationEmail({QStringLiteral("n1"), QStringLiteral("Jean Dupont"),
                                              QStringLiteral("02/03/2026"), QStringLiteral("rh@exemple.be")}));
    // The insert must report a positive result; a failure is recorded against the running test and
    // ends remplir early.
    QVERIFY(test::await(db().insertNotificationVisa({QStringLiteral("v1"), QStringLiteral("t1"),
                                                     QStringLiteral("Jean Dupont"), std::nullopt,
                                                     QStringLiteral("limosa"), QStringLiteral("2030-06-30"),
                                                     QStringLiteral("1_mois"), QStringLiteral("2030-05-30"),
                                                     QString()}))
            > 0);
    // Marks every visa reminder as sent directly in SQL, so v1 counts as a reminder already
    // delivered.
    test::executer(QStringLiteral("UPDATE notifications_visa SET envoye = 1"));
    // Login "jean" is what motDePasseParametres looks up; "ancien" is the old password both
    // password gestures supply.
    test::enregistrerCompte(kCompte, QStringLiteral("jean"), QStringLiteral("ancien"),
                            {.estComptePersonnel = true, .travailleurId = QStringLiteral("t1")});
}

// Holiday ids are generated by the store, so the first holiday's id is read back; QList::value(0)
// yields an empty map when none exists.
QString idJourFerie() { return test::await(db().getJoursFeries()).value(0).value(QStringLiteral("id")).toString(); }
// The count for 1 March must exist, since value() is taken unchecked.
QString idBovins()
{
    return test::await(db().getBovinJour(DateHeure::local(2026, 3, 1))).value().value(QStringLiteral("id")).toString();
}

// ---- What each screen does ----

QCoro::Task<void> pointer(Hote hote)
{
    TravaileursPageState etat(groupe(), hote);
    // t1 arrived at 07:00, so the new clocking is a break start after that arrival.
    co_await etat.fairePointage(travailleur(), TypePointage::debutPause);
}
QCoro::Task<void> annulerPointage(Hote hote)
{
    TravaileursPageState etat(groupe(), hote);
    // Removes t1's latest clocking as of kMaintenant, which is p1.
    co_await etat.annulerDernierPointage(travailleur(), kMaintenant);
}
QCoro::Task<void> corrigerHeure(Hote hote)
{
    TravaileursPageState etat(groupe(), hote);
    // Moves the morning arrival from 07:00 to 07:15.
    co_await etat.corrigerHeure(pointageDuMatin(), QTime(7, 15));
}
QCoro::Task<void> colonnesRoster(Hote hote)
{
    TravaileursPageState etat(groupe(), hote);
    // The roster's column choice is stored as a setting, announced as SetParametre.
    co_await etat.sauverColonnes();
}
QCoro::Task<void> pointageManuel(Hote hote)
{
    PointageManuelPageState etat(groupe(), hote);
    co_await etat.charger();
    // Replaces t1's clockings for the day with an arrival at 07:00 and a departure at 16:00,
    // giving no value for the middle time.
    co_await etat.appliquerPointageManuel(travailleur(), QTime(7, 0), {}, QTime(16, 0));
}
QCoro::Task<void> absentDuJour(Hote hote)
{
    PointageManuelPageState etat(groupe(), hote);
    co_await etat.charger();
    // Marking t1 absent is announced under the same Ecriture as a manual clocking:
    // RemplacerPointagesDuJour.
    co_await etat.appliquerAbsent(travailleur());
}
QCoro::Task<void> pointageLot(Hote hote)
{
    PointageManuelPageState etat(groupe(), hote);
    co_await etat.charger();
    // One write clocks in every listed worker at 07:00; only t3 is listed here.
    co_await etat.appliquerLot(TypePointage::arrivee, QTime(7, 0), {QStringLiteral("t3")});
}
QCoro::Task<void> compterBovins(Hote hote)
{
    BovinsPageState etat(hote);
    co_await etat.chargerDonnees();
    // The count is entered as text, as it would be typed, before saving.
    etat.setTexteNombre(QStringLiteral("42"));
    co_await etat.enregistrer();
}
QCoro::Task<void> corrigerBovins(Hote hote)
{
    BovinsPageState etat(hote);
    co_await etat.chargerDonnees();
    // Changes the 1 March count from 40 to 38.
    co_await etat.appliquerModification(idBovins(), 38);
}
QCoro::Task<void> supprimerBovins(Hote hote)
{
    BovinsPageState etat(hote);
    co_await etat.chargerDonnees();
    co_await etat.appliquerSuppression(idBovins());
}
QCoro::Task<void> ajouterIncident(Hote hote)
{
    BovinsPageState etat(hote);
    co_await etat.chargerDonnees();
    // Adds a new incident type, a write of its own separate from any count.
    co_await etat.ajouterType(QStringLiteral("Boiterie"));
}
QCoro::Task<void> travailleurDuPointage(Hote)
{
    // This dialog takes no host; the hote parameter is left unused.
    DialogueTravailleurState etat(groupe(), travailleur());
    co_await etat.chargerListes();
    etat.setNom(QStringLiteral("Dupont-Leroy"));
    // Renaming through the roster's dialog is announced as TravailleurDepuisPointage.
    co_await etat.enregistrer();
}
QCoro::Task<void> travailleurSupprimeDuPointage(Hote)
{
    DialogueTravailleurState etat(groupe(), travailleur());
    co_await etat.chargerListes();
    // Deleting through the same dialog is announced under that same name.
    co_await etat.supprimer();
}
QCoro::Task<void> ficheTravailleur(Hote)
{
    // An existing id, t1, opens the form on that worker; saving is announced as
    // EnregistrerFicheTravailleur.
    FormulaireTravailleurState etat({groupe()}, QStringLiteral("t1"));
    co_await etat.charger();
    etat.setPrenom(QStringLiteral("Jean-Marc"));
    co_await etat.enregistrer();
}
QCoro::Task<void> nouveauTravailleur(Hote)
{
    // With no id the form creates a worker, announced as InsertTravailleur.
    FormulaireTravailleurState etat({groupe()}, std::nullopt);
    co_await etat.charger();
    etat.setNom(QStringLiteral("Lambert"));
    etat.setPrenom(QStringLiteral("Marc"));
    co_await etat.enregistrer();
}
QCoro::Task<void> groupeMasque(Hote hote)
{
    GestionGroupesPageState etat(hote);
    co_await etat.chargerGroupes();
    // The push runs on after the click; the screen says when it has ended.
    QSignalSpy fin(&etat, &GestionGroupesPageState::synchronisationTerminee);
    // The spy is set up before the toggle so that a completion signal emitted during the call is
    // still recorded.
    co_await etat.toggleMasque(groupe());
    // If the signal already fired, waiting for it again would never return, so the gesture only
    // waits when the spy is empty.
    if (fin.isEmpty())
        co_await qCoro(&etat, &GestionGroupesPageState::synchronisationTerminee);
}
QCoro::Task<void> rappelsDeLAccueil(Hote hote)
{
    // A LIMOSA ending within the month: the home's load writes its reminder.
    test::await(db().updateTravailleur(travailleur().copyWithDocumentsAdministratifs(
        {.dateFinLimosa = QDate::currentDate().addDays(10).toString(Qt::ISODate)})));
    // Loading the home's groups is what writes the reminder, announced as GenererRappelsVisa.
    GroupesPageState etat(hote);
    co_await etat.chargerGroupes();
}
QCoro::Task<void> colonnesAccueil(Hote hote)
{
    GroupesPageState etat(hote);
    // Three columns on the home screen, stored as a setting.
    co_await etat.setNbColonnes(3);
}
QCoro::Task<void> outilSuperadmin(Hote)
{
    // The tool acts as the built-in superadmin, so that user is made current before the tool is
    // built.
    AuthService::instance().setUtilisateurCourant(
        UtilisateurApp(QStringLiteral("superadmin-builtin"), QStringLiteral("superadmin"), QString(), {}));
    // The tool is given every stored account; the first one is chosen and receives the temporary
    // password "provisoire".
    OutilCompteState etat(OutilCompteState::Outil::motDePasse, test::await(db().getAllUtilisateurs()));
    etat.choisirCompte(0);
    etat.setTexte(QStringLiteral("provisoire"));
    co_await etat.valider();
}
QCoro::Task<void> compteApplication(Hote)
{
    // A widget form rather than a state object; nullopt opens it on a new account, and the fields
    // are filled through its line edits.
    auto *formulaire = new FormulaireCompte(std::nullopt, {groupe()});
    formulaire->champLogin()->setText(QStringLiteral("mdurand"));
    formulaire->champNouveau()->setText(QStringLiteral("secret"));
    formulaire->champConfirmation()->setText(QStringLiteral("secret"));
    co_await formulaire->enregistrer();
    // Deleted through the event loop once the save has ended.
    formulaire->deleteLater();
}
QCoro::Task<void> restaurerTravailleur(Hote hote)
{
    GestionTravaileursPageState etat(hote);
    co_await etat.chargerDonnees();
    // Restores archived t2, passing the summary the list screen would hold.
    co_await etat.restaurerTravailleur(test::resumeDe(travailleur(QStringLiteral("t2"))));
}
QCoro::Task<void> archiverTravailleur(Hote hote)
{
    // Set before the screen is built, as the answer to the confirmation the archive path asks the
    // host for.
    hote->reponse = true;
    GestionTravaileursPageState etat(hote);
    co_await etat.chargerDonnees();
    co_await etat.confirmerArchivage(test::resumeDe(travailleur()));
}
QCoro::Task<void> remettreEnOrdre(Hote hote)
{
    hote->reponse = true;
    TravaileursNonEnOrdrePageState etat(hote);
    co_await etat.chargerDonnees();
    // Sets t3 back in order; the host's answer is set to true for the question asked along the
    // way.
    co_await etat.mettreEnOrdre(travailleur(QStringLiteral("t3")));
}
QCoro::Task<void> nouvelleAbsence(Hote hote)
{
    PlanningAbsencesPageState etat(hote);
    co_await etat.charger();
    // With no existing absence the planning inserts a new one-day absence on 4 May.
    co_await etat.enregistrerAbsence(std::nullopt, QStringLiteral("t1"), TypeAbsence::autre,
                                     QStringLiteral("2026-05-04"), QStringLiteral("2026-05-04"), QString());
}
QCoro::Task<void> modifierAbsence(Hote hote)
{
    PlanningAbsencesPageState etat(hote);
    co_await etat.charger();
    // Passing a1 as the existing absence makes the save a replacement; the end moves from 3 to 4
    // February.
    co_await etat.enregistrerAbsence(absence(QStringLiteral("a1")), QStringLiteral("t1"), TypeAbsence::maladie,
                                     QStringLiteral("2026-02-02"), QStringLiteral("2026-02-04"), QString());
}
QCoro::Task<void> absencesDuGroupe(Hote hote)
{
    PlanningAbsencesPageState etat(hote);
    co_await etat.charger();
    // One write covers both t1 and t3, announced as InsertAbsences.
    co_await etat.ajouterPourTravailleurs({QStringLiteral("t1"), QStringLiteral("t3")}, TypeAbsence::conge,
                                          QStringLiteral("2026-08-03"), QStringLiteral("2026-08-07"), QString());
}
QCoro::Task<void> supprimerAbsence(Hote hote)
{
    PlanningAbsencesPageState etat(hote);
    co_await etat.charger();
    // Deletes a1 in its stored form.
    co_await etat.supprimer(absence(QStringLiteral("a1")));
}
QCoro::Task<void> nouveauJourFerie(Hote hote)
{
    JoursFeriesPageState etat(hote);
    co_await etat.charger();
    // The row is given as a map of date, name and recurrence flag, as the edit dialog would return
    // it.
    co_await etat.enregistrer({{QStringLiteral("date"), QStringLiteral("2026-11-15")},
                               {QStringLiteral("nom"), QStringLiteral("Fête du Roi")},
                               {QStringLiteral("recurrent"), false}});
}
QCoro::Task<void> supprimerJourFerie(Hote hote)
{
    hote->reponse = true;
    JoursFeriesPageState etat(hote);
    co_await etat.charger();
    // Deletes the 21 July holiday by its stored id; the name goes with it for the confirmation.
    co_await etat.supprimerJourFerie(idJourFerie(), QStringLiteral("Fête nationale"));
}
QCoro::Task<void> joursFeriesDeLAnnee(Hote hote)
{
    JoursFeriesPageState etat(hote);
    co_await etat.charger();
    // Adds the missing holidays for 2031.
    co_await etat.genererAnnee(2031);
}
QCoro::Task<void> demanderConge(Hote hote)
{
    // t1 asks for leave through the personal area, with no existing request.
    DemanderCongeTabState etat(travailleur(), std::nullopt, hote);
    co_await etat.chargerTypes();
    const QDate debut = QDate::currentDate().addDays(20);
    // The first tap starts the range and the second ends it: here three days, starting 20 days
    // after the real current date.
    etat.onDayTapped(debut);
    etat.onDayTapped(debut.addDays(2));
    etat.setTypeChoisi(QStringLiteral("Congé"));
    co_await etat.soumettre();
}
QCoro::Task<void> approuverConge(Hote hote)
{
    ApprobationCongesPageState etat(hote);
    co_await etat.chargerDonnees();
    // Approves pending request d1.
    co_await etat.approuver(absence(QStringLiteral("d1")));
}
QCoro::Task<void> refuserConge(Hote hote)
{
    ApprobationCongesPageState etat(hote);
    co_await etat.chargerDonnees();
    // Refuses d1 with a reason.
    co_await etat.refuserAvecMotif(absence(QStringLiteral("d1")), QStringLiteral("Période chargée"));
}
QCoro::Task<void> contesterJour(Hote hote)
{
    MonAgendaTabState etat(travailleur(), {}, hote);
    // A contest of 2 March is written as an email notice, announced as InsertNotificationEmail.
    co_await etat.enregistrerContestation(QStringLiteral("2026-03-02"), QStringLiteral("Oubli de la pause"));
}
QCoro::Task<void> avisLu(Hote hote)
{
    NotificationsPageState etat(hote);
    co_await etat.charger();
    // n1 is unread and sits at (0, 0), so toggling marks it read.
    co_await etat.basculerLu(etat.notificationA(0, 0));
}
QCoro::Task<void> avisNonLu(Hote hote)
{
    test::await(db().marquerNotificationLue(QStringLiteral("n1")));
    NotificationsPageState etat(hote);
    co_await etat.charger();
    // Once read, n1 is found at (1, 0) instead, and toggling marks it unread again.
    co_await etat.basculerLu(etat.notificationA(1, 0));
}
QCoro::Task<void> avisOuvert(Hote hote)
{
    NotificationsPageState etat(hote);
    co_await etat.charger();
    // Opening the detail of unread n1 is announced as MarquerNotificationLue, like the toggle.
    co_await etat.ouvrirDetailNotification(etat.notificationA(0, 0));
}
QCoro::Task<void> avisTousLus(Hote hote)
{
    NotificationsPageState etat(hote);
    co_await etat.charger();
    // Marks every notice read in one write.
    co_await etat.toutMarquerCommeLu();
}
QCoro::Task<void> avisSupprime(Hote hote)
{
    hote->reponse = true;
    NotificationsPageState etat(hote);
    co_await etat.charger();
    // Deletes n1; the host's answer is set to true for the question asked first.
    co_await etat.supprimer(etat.notificationA(0, 0));
}
QCoro::Task<void> destinatairesAvis(Hote hote)
{
    NotificationsPageState etat(hote);
    co_await etat.charger();
    // The recipient list is stored as a setting, announced as SetParametre.
    co_await etat.ajouterAdresse(QStringLiteral("direction@exemple.be"));
}
QCoro::Task<void> rappelTraite(Hote hote)
{
    VisaNotificationsPageState etat(hote);
    // Marks reminder v1 read.
    co_await etat.marquerLue(QStringLiteral("v1"), true);
}
QCoro::Task<void> rappelsTousTraites(Hote hote)
{
    VisaNotificationsPageState etat(hote);
    co_await etat.toutMarquerCommeLu();
}
QCoro::Task<void> delaisRappels(Hote hote)
{
    VisaNotificationsPageState etat(hote);
    // Sets the LIMOSA reminder delay to two weeks.
    co_await etat.enregistrerPeriodes({{TypeDocumentVisa::limosa, PeriodeRappelVisa::deuxSemaines}});
}
QCoro::Task<void> listeParametres(Hote hote)
{
    ParametresPageState etat(hote);
    co_await etat.chargerParametres();
    // Saves the company list; jouer later reads this same setting.
    co_await etat.sauvegarder(ParametresPageState::Liste::societes);
}
QCoro::Task<void> motDePasseParametres(Hote hote)
{
    // The account must exist; it is the one remplir registered under login "jean".
    const UtilisateurApp compte = test::await(db().getUtilisateurParLogin(QStringLiteral("jean"))).value();
    ParametresPageState etat(hote);
    // The old password must be "ancien", and the new one is typed twice.
    co_await etat.enregistrerMotDePasse(compte, QStringLiteral("ancien"), QStringLiteral("nouveau"),
                                        QStringLiteral("nouveau"));
}
QCoro::Task<void> motDePasseEspace(Hote hote)
{
    ChangementMdpTabState etat(kCompte, hote);
    // Each field of the tab is filled by its key.
    etat.setTexte(ChangementMdpTabState::ancien, QStringLiteral("ancien"));
    etat.setTexte(ChangementMdpTabState::nouveau, QStringLiteral("nouveau"));
    etat.setTexte(ChangementMdpTabState::confirmation, QStringLiteral("nouveau"));
    co_await etat.changerMotDePasse();
}
QCoro::Task<void> tutorielVu(Hote)
{
    TutorialOverlayState etat;
    // Finishing the tutorial records that it was seen, as a setting.
    co_await etat.finish();
}

} // namespace

// These declarations let QTest data columns and QFETCH carry the Ecriture, Suite and Geste values.
Q_DECLARE_METATYPE(Ecriture)
Q_DECLARE_METATYPE(Suite)
Q_DECLARE_METATYPE(Geste)

// What follows each write a screen makes, seen from outside: the reference server on 127.0.0.1
// gets a push, the engine is asked for a cycle, or neither; and the screen announced that write,
// once, under its own name (even where nothing follows).
class TestSuitesEcrans : public QObject
{
    Q_OBJECT

private:
    // Held in an optional so that init can build a fresh temporary store for each test function
    // and cleanup can discard it.
    std::optional<test::MagasinTemporaire> m_magasin;

    // Counts observed over one gesture: pushes received by the server, growth of the engine's
    // local-write counter, all announcements, and announcements of the expected write.
    struct Observe
    {
        int pousses = 0;
        int cycles = 0;
        int annonces = 0;
        int annoncesDe = 0;
    };

    // Takes baselines, runs the gesture to its end, waits for any write it left running, then
    // returns differences. Example: a gesture announcing one InsertTravailleur and one
    // Utilisateur, with InsertTravailleur expected, gives annonces 2 and annoncesDe 1.
    static Observe jouer(const Geste &geste, Ecriture ecriture)
    {
        test::ServeurSyncLocal serveur;
        // Every field is -1 when the server could not listen, so each comparison in the callers
        // fails rather than passing on zero.
        if (!serveur.isListening())
            return {-1, -1, -1, -1};
        const int cycles = SyncEngine::instance().localWrites();
        const int annonces = nombreAnnonces();
        const int annoncesDe = nombreAnnonces(ecriture);
        // Each gesture gets its own fake host, so any answer it sets does not carry over.
        test::await(geste(std::make_shared<test::HoteFactice>()));
        // A write a screen leaves running ends before a read queued after it.
        test::await(db().getParametre(QStringLiteral("societes")));
        // The server lives only for this call, so its push count needs no baseline.
        return {int(serveur.requests(QStringLiteral("/api/sync/push")).size()),
                SyncEngine::instance().localWrites() - cycles, nombreAnnonces() - annonces,
                nombreAnnonces(ecriture) - annoncesDe};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Local dates such as 07:00 on 2 March must map to fixed UTC times; tzset applies the new
        // TZ to the C time functions.
        qputenv("TZ", "Europe/Brussels");
        tzset();
        // Every date computed from "now" in the screens resolves to kMaintenant.
        DevMode::instance().fixerMaintenant(kMaintenant);
    }
    // Clears the fixed "now" once every test has run.
    void cleanupTestCase() { DevMode::instance().fixerMaintenant(std::nullopt); }
    void init()
    {
        // A store that fails to open fails the test before any data is inserted.
        QVERIFY(m_magasin.emplace().isValid());
        remplir();
        // The connected account is an admin and a leave approver, so the admin and approval
        // screens accept the gestures.
        test::connecterCompte({.estAdmin = true, .estApprobateurConges = true});
    }
    // Dropping the store also drops the triggers installed by ecritureRefusee.
    void cleanup() { m_magasin.reset(); }

    void ecritureSuivie_data()
    {
        // Each row pairs a gesture with the write it must announce and what must follow: Pousser
        // expects one push, Notifier one cycle request, Rien neither.
        QTest::addColumn<Geste>("geste");
        QTest::addColumn<Ecriture>("ecriture");
        QTest::addColumn<Suite>("suite");
        // Clockings ask the engine for a cycle; their corrections wait for the timed one.
        QTest::newRow("feuille : pointage") << Geste(pointer) << Ecriture::InsertPointage << Suite::Notifier;
        // Undoing a clocking and correcting its time announce their write but ask for nothing.
        QTest::newRow("feuille : annulation") << Geste(annulerPointage) << Ecriture::SupprimerDernierPointage
                                              << Suite::Rien;
        QTest::newRow("feuille : heure corrigée") << Geste(corrigerHeure) << Ecriture::UpdatePointageHorodatage
                                                  << Suite::Rien;
        QTest::newRow("pointage manuel") << Geste(pointageManuel) << Ecriture::RemplacerPointagesDuJour
                                         << Suite::Notifier;
        QTest::newRow("pointage manuel : absent") << Geste(absentDuJour) << Ecriture::RemplacerPointagesDuJour
                                                  << Suite::Notifier;
        QTest::newRow("pointage d'un groupe") << Geste(pointageLot) << Ecriture::InsererPointagesLot
                                              << Suite::Notifier;
        QTest::newRow("colonnes du pointage") << Geste(colonnesRoster) << Ecriture::SetParametre << Suite::Rien;
        // Cattle counts wait for the timed cycle.
        QTest::newRow("bovins du jour") << Geste(compterBovins) << Ecriture::SetBovinsJournalierAvecIncidents
                                        << Suite::Rien;
        QTest::newRow("bovins corrigés") << Geste(corrigerBovins) << Ecriture::UpdateBovinNombre << Suite::Rien;
        QTest::newRow("bovins supprimés") << Geste(supprimerBovins) << Ecriture::SupprimerBovin << Suite::Rien;
        QTest::newRow("type d'incident") << Geste(ajouterIncident) << Ecriture::AjouterTypeIncidentBovin
                                         << Suite::Rien;
        // The staff management pushes at once; the roster's dialog and the in-order mark do not.
        QTest::newRow("fiche de travailleur") << Geste(ficheTravailleur) << Ecriture::EnregistrerFicheTravailleur
                                              << Suite::Pousser;
        QTest::newRow("nouveau travailleur") << Geste(nouveauTravailleur) << Ecriture::InsertTravailleur
                                             << Suite::Pousser;
        QTest::newRow("groupe masqué") << Geste(groupeMasque) << Ecriture::UpdateGroupe << Suite::Pousser;
        QTest::newRow("travailleur depuis le pointage") << Geste(travailleurDuPointage)
                                                        << Ecriture::TravailleurDepuisPointage << Suite::Rien;
        QTest::newRow("travailleur supprimé depuis le pointage")
            << Geste(travailleurSupprimeDuPointage) << Ecriture::TravailleurDepuisPointage << Suite::Rien;
        QTest::newRow("travailleur restauré") << Geste(restaurerTravailleur) << Ecriture::RestaurerTravailleur
                                              << Suite::Pousser;
        QTest::newRow("travailleur archivé") << Geste(archiverTravailleur) << Ecriture::ArchiverTravailleur
                                             << Suite::Pousser;
        QTest::newRow("remis en ordre") << Geste(remettreEnOrdre) << Ecriture::SetEnOrdre << Suite::Rien;
        // Absences, leave and holidays wait for the timed cycle.
        QTest::newRow("planning : absence") << Geste(nouvelleAbsence) << Ecriture::InsertAbsence << Suite::Rien;
        QTest::newRow("planning : modification") << Geste(modifierAbsence) << Ecriture::RemplacerAbsence
                                                 << Suite::Rien;
        QTest::newRow("planning : plusieurs travailleurs") << Geste(absencesDuGroupe) << Ecriture::InsertAbsences
                                                           << Suite::Rien;
        QTest::newRow("planning : suppression") << Geste(supprimerAbsence) << Ecriture::SupprimerAbsence
                                                << Suite::Rien;
        QTest::newRow("jour férié ajouté") << Geste(nouveauJourFerie) << Ecriture::InsertJourFerie << Suite::Rien;
        QTest::newRow("jour férié supprimé") << Geste(supprimerJourFerie) << Ecriture::DeleteJourFerie
                                             << Suite::Rien;
        QTest::newRow("jours fériés d'une année") << Geste(joursFeriesDeLAnnee) << Ecriture::AjouterJoursFeriesAbsents
                                                  << Suite::Rien;
        QTest::newRow("demande de congé") << Geste(demanderConge) << Ecriture::InsertDemandeConge << Suite::Rien;
        QTest::newRow("congé approuvé") << Geste(approuverConge) << Ecriture::ApprouverAbsence << Suite::Rien;
        QTest::newRow("congé refusé") << Geste(refuserConge) << Ecriture::RefuserAbsence << Suite::Rien;
        // Absence notices wait too; document reminders ask for a cycle.
        QTest::newRow("contestation") << Geste(contesterJour) << Ecriture::InsertNotificationEmail << Suite::Rien;
        QTest::newRow("avis lu") << Geste(avisLu) << Ecriture::MarquerNotificationLue << Suite::Rien;
        QTest::newRow("avis non lu") << Geste(avisNonLu) << Ecriture::MarquerNotificationNonLue << Suite::Rien;
        QTest::newRow("avis ouvert") << Geste(avisOuvert) << Ecriture::MarquerNotificationLue << Suite::Rien;
        QTest::newRow("avis tous lus") << Geste(avisTousLus) << Ecriture::MarquerToutesNotificationsLues
                                       << Suite::Rien;
        QTest::newRow("avis supprimé") << Geste(avisSupprime) << Ecriture::SupprimerNotification << Suite::Rien;
        QTest::newRow("destinataires des avis") << Geste(destinatairesAvis) << Ecriture::SetParametre
                                                << Suite::Rien;
        QTest::newRow("rappel traité") << Geste(rappelTraite) << Ecriture::MarquerNotificationVisaLue
                                       << Suite::Notifier;
        QTest::newRow("rappels tous traités") << Geste(rappelsTousTraites)
                                              << Ecriture::MarquerToutesNotificationsVisaLues << Suite::Notifier;
        QTest::newRow("délais des rappels") << Geste(delaisRappels) << Ecriture::EnregistrerPeriodesVisa
                                            << Suite::Notifier;
        QTest::newRow("rappels de l'accueil") << Geste(rappelsDeLAccueil) << Ecriture::GenererRappelsVisa
                                              << Suite::Notifier;
        // Settings and passwords wait for the timed cycle.
        QTest::newRow("colonnes de l'accueil") << Geste(colonnesAccueil) << Ecriture::SetParametre << Suite::Rien;
        QTest::newRow("compte de l'application") << Geste(compteApplication) << Ecriture::Utilisateur
                                                 << Suite::Rien;
        QTest::newRow("outil du superadmin") << Geste(outilSuperadmin) << Ecriture::Utilisateur << Suite::Rien;
        QTest::newRow("liste des paramètres") << Geste(listeParametres) << Ecriture::SetParametre << Suite::Rien;
        QTest::newRow("mot de passe (paramètres)") << Geste(motDePasseParametres) << Ecriture::Utilisateur
                                                   << Suite::Rien;
        QTest::newRow("mot de passe (espace personnel)") << Geste(motDePasseEspace) << Ecriture::Utilisateur
                                                         << Suite::Rien;
        QTest::newRow("tutoriel vu") << Geste(tutorielVu) << Ecriture::SetParametre << Suite::Rien;
    }
    void ecritureSuivie()
    {
        QFETCH(Geste, geste);
        QFETCH(Ecriture, ecriture);
        QFETCH(Suite, suite);
        // Every row must announce exactly one write, under the expected name.
        const Observe o = jouer(geste, ecriture);
        QCOMPARE(o.annoncesDe, 1);
        // A total of 1 also rules out a second, different announcement from the same gesture.
        QCOMPARE(o.annonces, 1);
        // Example: "groupe masqué" is Pousser, so one push and no cycle are expected; "rappel
        // traité" is Notifier, so no push and one cycle.
        QCOMPARE(o.pousses, suite == Suite::Pousser ? 1 : 0);
        QCOMPARE(o.cycles, suite == Suite::Notifier ? 1 : 0);
    }

    // A new worker with his personal account: the worker is pushed, the account written after
    // the push waits for the timed cycle.
    void travailleurAvecCompte()
    {
        // Installs a configuration that sets the personal-account password before the form is
        // built.
        Configuration config;
        config.comptes.motDePasseComptePersonnel = QStringLiteral("bienvenue");
        Configuration::installer(config);
        // Baselines are taken outside jouer, which only follows InsertTravailleur, so that the
        // account's Utilisateur announcement can be checked too.
        const int travailleurs = nombreAnnonces(Ecriture::InsertTravailleur);
        const int comptes = nombreAnnonces(Ecriture::Utilisateur);
        const qsizetype comptesAvant = test::await(db().getAllUtilisateurs()).size();
        const Observe o = jouer(
            [](Hote) -> QCoro::Task<void> {
                FormulaireTravailleurState etat({groupe()}, std::nullopt);
                co_await etat.charger();
                etat.setNom(QStringLiteral("Lambert"));
                etat.setPrenom(QStringLiteral("Marc"));
                // Asks the form to create the worker's personal account in the same save.
                etat.setCreerCompte(true);
                co_await etat.enregistrer();
            },
            Ecriture::InsertTravailleur);
        // Exactly one account more than before.
        QCOMPARE(test::await(db().getAllUtilisateurs()).size(), comptesAvant + 1);
        QCOMPARE(nombreAnnonces(Ecriture::InsertTravailleur) - travailleurs, 1);
        QCOMPARE(nombreAnnonces(Ecriture::Utilisateur) - comptes, 1);
        // Two announcements in total: the worker and its account.
        QCOMPARE(o.annonces, 2);
        // The worker's push is the only one; the account waits, so no cycle is asked for either.
        QCOMPARE(o.pousses, 1);
        QCOMPARE(o.cycles, 0);
    }

    // A write the store refuses is announced nowhere, and nothing follows it.
    void ecritureRefusee_data()
    {
        // Each row names the table whose writes are refused for that gesture.
        QTest::addColumn<Geste>("geste");
        QTest::addColumn<Ecriture>("ecriture");
        QTest::addColumn<QString>("table");
        QTest::newRow("pointage") << Geste(pointer) << Ecriture::InsertPointage << "pointages";
        QTest::newRow("bovins corrigés") << Geste(corrigerBovins) << Ecriture::UpdateBovinNombre
                                         << "bovins_journalier";
        QTest::newRow("travailleur restauré") << Geste(restaurerTravailleur) << Ecriture::RestaurerTravailleur
                                              << "travailleurs";
        QTest::newRow("planning : suppression") << Geste(supprimerAbsence) << Ecriture::SupprimerAbsence
                                                << "absences";
        QTest::newRow("jour férié ajouté") << Geste(nouveauJourFerie) << Ecriture::InsertJourFerie
                                           << "jours_feries";
        QTest::newRow("avis lu") << Geste(avisLu) << Ecriture::MarquerNotificationLue << "notifications_email";
        QTest::newRow("destinataires des avis") << Geste(destinatairesAvis) << Ecriture::SetParametre
                                                << "parametres";
    }
    void ecritureRefusee()
    {
        QFETCH(Geste, geste);
        QFETCH(Ecriture, ecriture);
        QFETCH(QString, table);
        // Installs three triggers on the table, one per verb, each aborting the statement, for
        // example refus_pointages_INSERT; they live in this test's store only.
        for (const QString &quand : {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")})
            test::executer(QStringLiteral("CREATE TRIGGER refus_%1_%2 BEFORE %2 ON %1 BEGIN "
                                          "SELECT RAISE(ABORT, 'refusé'); END")
                               .arg(table, quand));
        const Observe o = jouer(geste, ecriture);
        // A total of zero also covers the expected Ecriture, so annoncesDe is not compared.
        QCOMPARE(o.annonces, 0);
        QCOMPARE(o.pousses, 0);
        QCOMPARE(o.cycles, 0);
    }
};

// Creates the application object and runs every private slot, data rows included.
QTEST_MAIN(TestSuitesEcrans)
#include "tst_suites_ecrans.moc"
