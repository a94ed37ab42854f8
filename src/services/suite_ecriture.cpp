#include "services/suite_ecriture.h"

#include "services/email_service.h"
#include "services/resultat.h"
#include "services/sync_engine.h"
#include "services/sync_service.h"
#include "services/tache_lancee.h"

#include <QDebug>
#include <QPointer>

#include <map>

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
    // The staff and their groups, from their management screens: other installations need
    // them at once.
    case Ecriture::InsertTravailleur:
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
    // The rest leaves with the engine's next timed cycle.
    case Ecriture::UpdatePointageHorodatage:
    case Ecriture::SupprimerDernierPointage:
    case Ecriture::SetEnOrdre:
    case Ecriture::TravailleurDepuisPointage:
    case Ecriture::GroupeDepuisAccueil:
    case Ecriture::SetBovinsJournalierAvecIncidents:
    case Ecriture::UpdateBovinNombre:
    case Ecriture::SupprimerBovin:
    case Ecriture::AjouterTypeIncidentBovin:
    case Ecriture::InsertAbsence:
    case Ecriture::InsertAbsences:
    case Ecriture::RemplacerAbsence:
    case Ecriture::SupprimerAbsence:
    case Ecriture::InsertDemandeConge:
    case Ecriture::ApprouverAbsence:
    case Ecriture::RefuserAbsence:
    case Ecriture::InsertJourFerie:
    case Ecriture::DeleteJourFerie:
    case Ecriture::AjouterJoursFeriesAbsents:
    case Ecriture::InsertNotificationEmail:
    case Ecriture::MarquerNotificationLue:
    case Ecriture::MarquerNotificationNonLue:
    case Ecriture::MarquerToutesNotificationsLues:
    case Ecriture::SupprimerNotification:
    case Ecriture::Utilisateur:
    case Ecriture::SetParametre:
        return Suite::Rien;
    }
    return Suite::Rien;
}

namespace {

// Touched on the UI thread only, as every screen's write ends there.
std::map<Ecriture, int> &annonces()
{
    static std::map<Ecriture, int> parEcriture;
    return parEcriture;
}

} // namespace

int nombreAnnonces(Ecriture ecriture)
{
    const auto it = annonces().find(ecriture);
    return it == annonces().end() ? 0 : it->second;
}

int nombreAnnonces()
{
    int total = 0;
    for (const auto &[ecriture, nombre] : annonces())
        total += nombre;
    return total;
}

QCoro::Task<void> apresEcriture(Ecriture ecriture)
{
    ++annonces()[ecriture];
    switch (suiteDe(ecriture)) {
    case Suite::Rien:
        co_return;
    case Suite::Notifier:
        SyncEngine::instance().notifyLocalWrite();
        co_return;
    case Suite::Pousser: {
        // A failed push is not the write's failure: the change travels with a later cycle.
        SyncService service;
        const Resultat<SyncPushResult> pousse = co_await resultatDe(service.synchroniser());
        if (!pousse)
            qWarning().noquote() << "Envoi au serveur après écriture en échec :" << pousse.erreur();
        else if (!pousse->ok())
            qWarning().noquote() << QStringLiteral("Envoi au serveur après écriture non reçu")
                                        + (pousse->echec.raison.isEmpty() ? QString() : QStringLiteral(" : ") + pousse->echec.raison);
        co_return;
    }
    }
}

namespace {

QCoro::Task<void> envoyerAvis(std::optional<bool> enFile, QPointer<QObject> contexte,
                              std::function<void(const QString &)> fin)
{
    bool envoye = false;
    if (enFile) {
        const bool parti = co_await EmailService::instance().envoyerNotificationsPendantes();
        envoye = parti && *enFile;
    }
    if (contexte && fin)
        fin(envoye ? QStringLiteral(" — email envoyé") : QStringLiteral(" — email en attente"));
}

} // namespace

QCoro::Task<void> avertirAbsence(DateHeure jour, QString travailleurNom, QObject *contexte,
                                 std::function<void(const QString &suite)> fin)
{
    QPointer<QObject> garde(contexte);
    const std::optional<bool> enFile =
        co_await EmailService::instance().mettreAvisAbsenceEnFile(jour, std::move(travailleurNom));
    // A mail server that never answers holds this send alone, not the screen.
    lancer(envoyerAvis(enFile, garde, std::move(fin)));
}
