/*
 * Defines the home drawer, the account tool state and dialog, and the home tool functions, whose
 * bodies here do little: methods return an empty value, false, a blank widget or a refusal, and
 * tasks finish at once. SynchronisationForcee is one process-wide flag, created on first use and
 * never deleted, whose setter emits enCoursChanged only when the value actually changes.
 */
#include "screens/accueil_drawer.h"

// The counters argument is unnamed and not kept; only the host widget and the reload function are
// stored.
AccueilDrawer::AccueilDrawer(QWidget *hote, CompteursAccueil, std::function<void()> recharger, QWidget *parent)
    : QWidget(parent), m_hote(hote), m_recharger(std::move(recharger))
{
}

QPushButton *AccueilDrawer::bouton(const QString &cle) const { return m_boutons.value(cle); }
void AccueilDrawer::activer(const EntreeDrawer &) {}
void AccueilDrawer::actualiserSynchronisation() {}

SynchronisationForcee &SynchronisationForcee::instance()
{
    // Allocated once and never deleted, so the flag and its connections last for the whole
    // process.
    static SynchronisationForcee *etat = new SynchronisationForcee;
    return *etat;
}

void SynchronisationForcee::setEnCours(bool enCours)
{
    // Setting the current value again emits nothing, so listeners see only real changes.
    if (m_enCours == enCours)
        return;
    m_enCours = enCours;
    Q_EMIT enCoursChanged(enCours);
}

OutilCompteState::OutilCompteState(Outil outil, QList<UtilisateurApp> comptes, QObject *parent)
    : QObject(parent), m_outil(outil), m_comptes(std::move(comptes))
{
}
void OutilCompteState::choisirCompte(int) {}
void OutilCompteState::setTexte(const QString &) {}
void OutilCompteState::basculerMotDePasseVisible() {}
// peutValider is always false and valider always ends with refuse, so no account change is ever
// accepted here.
bool OutilCompteState::peutValider() const { return false; }
QCoro::Task<OutilCompteState::Issue> OutilCompteState::valider() { co_return Issue::refuse; }
QString OutilCompteState::titre() const { return {}; }
QString OutilCompteState::libelleChamp() const { return {}; }
QString OutilCompteState::libelleBouton() const { return {}; }
QString OutilCompteState::confirmation() const { return {}; }

// The state is parented to the dialog and is deleted with it; the dialog title starts empty.
OutilCompteDialog::OutilCompteDialog(OutilCompteState::Outil outil, QList<UtilisateurApp> comptes, QWidget *parent)
    : ModalDialog(QString(), parent), m_state(new OutilCompteState(outil, std::move(comptes), this))
{
}
void OutilCompteDialog::actualiser() {}
QCoro::Task<> OutilCompteDialog::lancerValidation() { co_return; }

namespace OutilsAccueil {
QList<EntreeDrawer> entreesVisibles(const CompteursAccueil &) { return {}; }
// Both avecBadge overloads ignore their text, colour and count and return an empty widget owned by
// parent.
QWidget *avecBadge(const QString &, int, QWidget *parent) { return new QWidget(parent); }
QWidget *avecBadge(const QString &, QColor, int, QWidget *parent) { return new QWidget(parent); }
MessageSynchronisation messageSynchronisation(const SyncFullReplaceResult &) { return {}; }
QCoro::Task<void> synchroniser(QPointer<QWidget>) { co_return; }
QCoro::Task<QList<UtilisateurApp>> comptesModifiables() { co_return QList<UtilisateurApp>(); }
QCoro::Task<void> resetMotDePasseUtilisateur(QPointer<QWidget>) { co_return; }
QCoro::Task<void> changerPseudoUtilisateur(QPointer<QWidget>) { co_return; }
} // namespace OutilsAccueil
