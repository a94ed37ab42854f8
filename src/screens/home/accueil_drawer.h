#pragma once

#include "models/utilisateur_app.h"
#include "services/sync_engine.h"
#include "widgets/hote_page.h"
#include "widgets/overlay.h"

#include <QCoroTask>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QAction;

// The home's counters at the end of its last load (badges of three entries).
struct CompteursAccueil
{
    int nbCongesEnAttente = 0;
    int nbNotificationsNonLues = 0;
    int nbNotificationsVisaNonLues = 0;
    // Logins of the server's accounts the last sync set aside (equal to another's without
    // case), read for an administrator only.
    QStringList comptesEnConflit;
    // Rows of the server the last sync could not read (SyncEngine::lignesRefusees).
    int lignesServeurRefusees = 0;
};

// One line of the drawer between its header and the sign-out: an entry or a section header.
struct EntreeDrawer
{
    enum class Genre { entree, section };

    Genre genre = Genre::entree;
    // Entries: "accueil", "gestion_travailleurs", "gestion_groupes", "bovins", "dashboard",
    // "historique", "absences", "notifications", "visa", "approbation_conges", "non_en_ordre",
    // "synchronisation", "parametres", "gestion_utilisateurs", "base_de_donnees",
    // "reset_mot_de_passe", "changer_pseudo", "deconnexion". Sections: "section_resume",
    // "section_rh", "section_parametres", "section_administration", "section_superadmin".
    QString cle;
    QString titre;
    QString sousTitre;
    QString icone;    // Material name; empty for a section
    QColor couleur;   // icon colour (section: text colour)
    int badge = 0;    // count shown on the icon; 0 = none
    // The home runs its load again when the opened screen closes.
    bool rechargeApres = false;
};

// The drawer's content (header, entries, sign-out); the home puts it in the kit's SideDrawer
// and closes that drawer on fermer().
class AccueilDrawer : public QWidget
{
    Q_OBJECT

public:
    // hote: the home screen's host (screens open over it); recharger: runs the home's load
    // again (after the screens that change its counts, after a forced sync).
    AccueilDrawer(std::shared_ptr<HotePage> hote, CompteursAccueil compteurs, std::function<void()> recharger,
                  QWidget *parent = nullptr);

    // The button of an entry by its key (see EntreeDrawer), null when not shown.
    QPushButton *bouton(const QString &cle) const;
    // The keys shown, entries and sections, in order (sign-out last).
    QStringList cles() const { return m_cles; }

Q_SIGNALS:
    // The entry asked the drawer to close (emitted before it acts).
    void fermer();

private:
    void activer(const EntreeDrawer &entree);
    void actualiserSynchronisation();

    std::shared_ptr<HotePage> m_hote;
    std::function<void()> m_recharger;
    QHash<QString, QPushButton *> m_boutons;
    QStringList m_cles;
};

// State of one of the superadmin's two account dialogs; testable without a window.
class OutilCompteState : public QObject
{
    Q_OBJECT

public:
    enum class Outil { motDePasse, pseudo };
    enum class Bilan {
        fait,              // written; the dialog closes and confirms
        pseudoDejaUtilise, // the login belongs to another account; the dialog stays
        refuse,            // not possible now (nothing chosen, already writing, no longer superadmin)
        echec,             // the store failed (erreur()); the dialog stays
    };

    OutilCompteState(Outil outil, QList<UtilisateurApp> comptes, QObject *parent = nullptr);

    Outil outil() const { return m_outil; }
    const QList<UtilisateurApp> &comptes() const { return m_comptes; }
    // Index in comptes(), -1 while none is chosen.
    int compteChoisi() const { return m_compteChoisi; }
    // The login tool also puts the account's login into the field.
    void choisirCompte(int index);
    QString texte() const { return m_texte; }
    void setTexte(const QString &texte);
    bool motDePasseVisible() const { return m_motDePasseVisible; }
    void basculerMotDePasseVisible();

    bool peutValider() const;
    bool enCours() const { return m_enCours; }
    bool fait() const { return m_fait; }
    const std::optional<QString> &erreur() const { return m_erreur; }

    // Writes the chosen account; never throws.
    QCoro::Task<Bilan> valider();

    // Texts of the tool: dialog title, field label, button, confirmation.
    QString titre() const;
    QString libelleChamp() const;
    QString libelleBouton() const;
    QString confirmation() const;

Q_SIGNALS:
    void changed();

private:
    // The store's write of one tool; throws what the store throws.
    static QCoro::Task<Bilan> ecrireCompte(Outil outil, UtilisateurApp compte, QString saisie);

    Outil m_outil;
    QList<UtilisateurApp> m_comptes;
    int m_compteChoisi = -1;
    QString m_texte;
    bool m_motDePasseVisible = false;
    bool m_enCours = false;
    bool m_fait = false;
    std::optional<QString> m_erreur;
};

// The dialog of an account tool over its state: account drop-down, one field, "Annuler" and
// the tool's button. Closes itself once the write is done.
class OutilCompteDialog : public ModalDialog
{
    Q_OBJECT

public:
    OutilCompteDialog(OutilCompteState::Outil outil, QList<UtilisateurApp> comptes,
                      QWidget *parent = nullptr);

    OutilCompteState *state() const { return m_state; }
    QComboBox *comptesListe() const { return m_comptes; }
    QLineEdit *champ() const { return m_champ; }
    QPushButton *boutonValider() const { return m_valider; }

private:
    void actualiser();
    QCoro::Task<> lancerValidation();

    OutilCompteState *m_state;
    QComboBox *m_comptes = nullptr;
    QLineEdit *m_champ = nullptr;
    QAction *m_oeil = nullptr;
    QPushButton *m_annuler = nullptr;
    QPushButton *m_valider = nullptr;
};

namespace OutilsAccueil {

// The entries and sections that the signed-in account sees, in the drawer's order, with the
// given counters as badges ("deconnexion" last).
QList<EntreeDrawer> entreesVisibles(const CompteursAccueil &compteurs = {});

// The icon alone for a count of 0 or less, else with its red count ("99+" from 100).
QWidget *avecBadge(const QString &icone, int nombre, QWidget *parent = nullptr);
QWidget *avecBadge(const QString &icone, QColor couleur, int nombre, QWidget *parent = nullptr);

// What a full-replace result tells the user (the engine words it for the sign-in too).
using MessageSynchronisation = SyncEngine::MessageRemplacement;
inline MessageSynchronisation messageSynchronisation(const SyncFullReplaceResult &resultat)
{
    return SyncEngine::messageRemplacement(resultat);
}

// Forced full replace from the server (the engine's one operation) with its snack bars; does
// nothing while a replace runs (SyncEngine::remplacementEnCours) or once the home is gone.
// Never throws. The caller reloads the home after it.
QCoro::Task<void> synchroniser(std::shared_ptr<HotePage> hote);

// The accounts both tools offer: every account by login, without the built-in superadmin.
QCoro::Task<QList<UtilisateurApp>> comptesModifiables();

// The superadmin's dialogs (nothing for any other account). Never throw: failures show in a
// red snack bar.
QCoro::Task<void> resetMotDePasseUtilisateur(std::shared_ptr<HotePage> hote);
QCoro::Task<void> changerPseudoUtilisateur(std::shared_ptr<HotePage> hote);

} // namespace OutilsAccueil
