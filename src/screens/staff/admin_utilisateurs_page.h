#pragma once

#include "models/groupe_fonction.h"
#include "models/utilisateur_app.h"
#include "widgets/chargement.h"
#include "widgets/focus_garde.h"
#include "widgets/hote_page.h"
#include "widgets/overlay.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

// The visible groups and tabs chosen in the account form, with the rules of its boxes.
struct DroitsCompte
{
    bool tousGroupes = true;
    QStringList groupes;
    bool tousOnglets = true;
    QStringList onglets;

    // From an account's lists (none: every item); a new account sees everything.
    static DroitsCompte depuis(const std::optional<UtilisateurApp> &compte);

    // On: every group, the chosen ids emptied; off: no group chosen.
    void setTousGroupes(bool tous);
    // On appends the id; off removes its first occurrence.
    void setGroupe(const QString &groupeId, bool coche);
    void setTousOnglets(bool tous);
    // Unticking "parametres" also drops its seven section keys.
    void setOnglet(const QString &cle, bool coche);

    // What the account stores: none for an administrator or "every", else the items
    // joined with ";" (the empty text when none is chosen).
    std::optional<QString> groupesVisibles(bool administrateur) const;
    std::optional<QString> ongletsVisibles(bool administrateur) const;
};

// State of "Gestion des utilisateurs": the generic and the worker accounts (the built-in
// superadmin on neither) and the groups the account form offers. Testable without a window:
// `hote` is where messages and dialogs go (none: nowhere).
class AdminUtilisateursPageState : public QObject
{
    Q_OBJECT

public:
    explicit AdminUtilisateursPageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    const QList<UtilisateurApp> &comptesGeneriques() const { return m_generiques; }
    const QList<UtilisateurApp> &comptesTravailleurs() const { return m_travailleurs; }
    const QList<GroupeFonction> &groupesOfferts() const { return m_groupesOfferts; }
    bool chargement() const { return m_chargeur.enCours(); }

    // Starts chargerDonnees without waiting.
    void initState();
    // Only the load started last sets what is shown; a failure is shown in red. Never throws.
    QCoro::Task<void> chargerDonnees();
    // Never the signed-in account; asks first. Never throws.
    QCoro::Task<void> supprimerUtilisateur(UtilisateurApp utilisateur);
    // The account form (a new generic account without one); reloads after a save. One form
    // at a time. Never throws.
    QCoro::Task<void> afficherDialogue(std::optional<UtilisateurApp> utilisateur = std::nullopt);
    // The password form of a worker account. Never throws.
    QCoro::Task<void> afficherDialogueMotDePasseTravailleur(UtilisateurApp utilisateur);

    // The configured password of personal accounts; none when it is not set.
    static std::optional<QString> motDePasseParDefaut();

    // The card's second line and avatar.
    static QString secondeLigne(const UtilisateurApp &utilisateur);
    static QColor couleurRole(const UtilisateurApp &utilisateur);
    static QString iconeRole(const UtilisateurApp &utilisateur);

    // The list of a tab, or its empty text.
    QWidget *buildListeUtilisateurs(const QList<UtilisateurApp> &comptes, bool travailleurs,
                                    QWidget *parent = nullptr);

Q_SIGNALS:
    void changed();

private:
    void refus(const QString &texte);
    // Asked when an action runs: only an administrator manages accounts. False, with the
    // refusal shown, otherwise.
    bool autorise();
    // The form `fabrique` builds, one at a time and with the right checked first; true when it
    // saved and the screen is still there.
    QCoro::Task<bool> executerFormulaire(std::function<ModalDialog *()> fabrique);

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargeur;
    QList<UtilisateurApp> m_generiques;
    QList<UtilisateurApp> m_travailleurs;
    QList<GroupeFonction> m_groupesOfferts;
    bool m_formulaireOuvert = false;
};

// The account form: login, passwords, administrator and approver switches, visible groups
// and tabs. Closes with true once saved.
class FormulaireCompte : public ModalDialog
{
    Q_OBJECT

public:
    FormulaireCompte(std::optional<UtilisateurApp> compte, QList<GroupeFonction> groupesOfferts,
                     QWidget *parent = nullptr);

    bool estNouveau() const { return !m_compte; }
    const DroitsCompte &droits() const { return m_droits; }
    QLineEdit *champLogin() const { return m_login; }
    QLineEdit *champAncien() const { return m_ancien; }
    QLineEdit *champNouveau() const { return m_nouveau; }
    QLineEdit *champConfirmation() const { return m_confirmation; }
    QCheckBox *interrupteurAdmin() const { return m_admin; }
    QCheckBox *interrupteurApprobateur() const { return m_approbateur; }
    // The box of a group id or tab key as shown now (null when not shown), and the two
    // "Tous" boxes.
    QCheckBox *caseGroupe(const QString &groupeId) const;
    QCheckBox *caseOnglet(const QString &cle) const;
    QCheckBox *caseTousGroupes() const;
    QCheckBox *caseTousOnglets() const;

    // "Créer" / "Enregistrer". One save at a time. Never throws.
    QCoro::Task<void> enregistrer();

private:
    void construireDroits();
    void actualiserVisibilite();

    std::optional<UtilisateurApp> m_compte;
    QList<GroupeFonction> m_groupesOfferts;
    DroitsCompte m_droits;
    QLineEdit *m_login;
    QLineEdit *m_ancien = nullptr;
    QLineEdit *m_nouveau;
    QLineEdit *m_confirmation;
    QWidget *m_ligneConfirmation;
    QCheckBox *m_admin;
    QCheckBox *m_approbateur;
    QWidget *m_zoneRestreinte;
    QVBoxLayout *m_zoneLayout;
    FocusReconstruit m_focusDroits;
    // The boxes of the groups and tabs, built anew on every tick.
    QWidget *m_droitsConteneur = nullptr;
    bool m_enCours = false;
};

// The password form of a worker account; "Réinitialiser à ..." fills in the configured
// password of personal accounts. Closes with true once saved.
class FormulaireMotDePasseTravailleur : public ModalDialog
{
    Q_OBJECT

public:
    FormulaireMotDePasseTravailleur(UtilisateurApp compte, std::optional<QString> motDePasseParDefaut,
                                    QWidget *parent = nullptr);

    QLineEdit *champNouveau() const { return m_nouveau; }
    QLineEdit *champConfirmation() const { return m_confirmation; }
    // Null when no default password is configured.
    QPushButton *boutonReinitialiser() const { return m_reinitialiser; }

    QCoro::Task<void> enregistrer();

private:
    UtilisateurApp m_compte;
    QLineEdit *m_nouveau;
    QLineEdit *m_confirmation;
    QPushButton *m_reinitialiser = nullptr;
    bool m_enCours = false;
};

// "Gestion des utilisateurs": two tabs of accounts and the add button.
class AdminUtilisateursPage : public QWidget
{
    Q_OBJECT

public:
    explicit AdminUtilisateursPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Gestion des utilisateurs"); }
    AdminUtilisateursPageState *state() const { return m_state; }
    QTabWidget *onglets() const { return m_onglets; }

private:
    void actualiser();

    AdminUtilisateursPageState *m_state;
    QStackedWidget *m_corps;
    QTabWidget *m_onglets;
    QToolButton *m_ajouter;
};
