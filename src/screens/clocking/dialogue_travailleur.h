#pragma once

#include "models/groupe_fonction.h"
#include "models/travailleur.h"
#include "widgets/hote_page.h"
#include "widgets/overlay.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// State of the roster's worker dialog: the input, the lists offered and the two writes.
// Testable without a window; it shows nothing itself (the dialog turns results into snack bars).
class DialogueTravailleurState : public QObject
{
    Q_OBJECT

public:
    // What a save or a deletion came to.
    enum class Resultat {
        Enregistre,       // saved (new or existing worker)
        Supprime,         // deleted
        NomsManquants,    // silent refusal: blank nom or prénom
        SocieteManquante, // companies configured, none chosen
        GroupeManquant,   // no group ticked
        HeuresInvalides,  // weekly hours not a number from 0 to 168
        HorsLigne,        // the server did not answer
        NonAutorise,      // the account may no longer manage workers
        EnCours,          // a save or deletion is already running
        Echec,            // a store write failed
    };

    struct Bilan
    {
        Resultat resultat = Resultat::Echec;
        // The snack bar's text; empty for a silent refusal or a success.
        QString message;
        // Red snack bar (the others use the default colour).
        bool erreur = false;
        bool reussi() const { return resultat == Resultat::Enregistre || resultat == Resultat::Supprime; }
    };

    // `groupe`: the roster's group (the first chosen group of a new worker).
    DialogueTravailleurState(GroupeFonction groupe, std::optional<Travailleur> travailleur,
                             QObject *parent = nullptr);

    bool estNouveau() const { return !m_travailleur.has_value(); }
    const std::optional<Travailleur> &travailleur() const { return m_travailleur; }
    const GroupeFonction &groupe() const { return m_groupe; }

    // "Nouveau travailleur" or "Modifier \"<prenom nom>\"".
    QString titre() const;
    // "<prenom> <nom>" of the worker being edited (empty for a new one).
    QString nomComplet() const;

    QString nom() const { return m_nom; }
    void setNom(const QString &nom) { m_nom = nom; }
    QString prenom() const { return m_prenom; }
    void setPrenom(const QString &prenom) { m_prenom = prenom; }
    QString regime() const { return m_regime; }
    void setRegime(const QString &regime) { m_regime = regime; }
    QString heures() const { return m_heures; }
    void setHeures(const QString &heures) { m_heures = heures; }

    const QList<GroupeFonction> &groupes() const { return m_groupes; }
    const QStringList &societes() const { return m_societes; }
    const std::optional<QString> &societe() const { return m_societe; }
    void setSociete(std::optional<QString> societe) { m_societe = std::move(societe); }
    // In choice order; the first is the main group.
    const QStringList &groupeIdsChoisis() const { return m_groupeIds; }
    bool estChoisi(const QString &groupeId) const { return m_groupeIds.contains(groupeId); }
    // Ticking appends the id at the end, unticking removes it.
    void basculerGroupe(const QString &groupeId);

    bool occupe() const { return m_occupe; }

    // Reads the groups, the companies and, for an existing worker, his group ids.
    // Store errors reach the caller.
    QCoro::Task<> chargerListes();
    // Checks the input, the right and the server, then writes. Never throws.
    QCoro::Task<Bilan> enregistrer();
    // Checks the right and the server, then deletes the worker and his clockings (the
    // confirmation is the dialog's). Never throws.
    QCoro::Task<Bilan> supprimer();

    // Weekly hours typed: decimal comma or point; empty (or blanks) gives 38; nullopt for
    // anything that is not a finite number from 0 to 168.
    static std::optional<double> lireHeures(const QString &texte);
    // Hours as the field first shows them: shortest text, ".0" added to whole numbers.
    static QString texteHeures(double heures);
    // Upper-cases the first letter of each word (words split by blanks); the rest is kept.
    static QString majusculesMots(const QString &texte);

private:
    std::optional<Bilan> verifierDroit() const;
    Bilan refusDroit() const;
    // Holds the buttons, then asks whether the account may write now; when not, the answer to
    // give (buttons freed; `horsLigne` when the server cannot be reached).
    QCoro::Task<std::optional<Bilan>> occuper(QString horsLigne);

    GroupeFonction m_groupe;
    std::optional<Travailleur> m_travailleur;
    QString m_nom;
    QString m_prenom;
    QString m_regime;
    QString m_heures;
    QList<GroupeFonction> m_groupes;
    QStringList m_societes;
    std::optional<QString> m_societe;
    QStringList m_groupeIds;
    bool m_occupe = false;
};

// The modal worker dialog over the roster. Snack bars go to the host (the roster), under the
// dialog; the dialog stays open after each of them. Closes with true after a save or a
// deletion, false on "Annuler", null on a tap outside.
class DialogueTravailleur : public ModalDialog
{
    Q_OBJECT

public:
    // Takes ownership of the state (its lists already loaded). A null host stands for no window.
    DialogueTravailleur(std::shared_ptr<HotePage> hote, DialogueTravailleurState *state,
                        QWidget *parent = nullptr);
    // Over that page (the roster), through its host.
    DialogueTravailleur(QWidget *page, DialogueTravailleurState *state, QWidget *parent = nullptr);

    // Opens the worker dialog through `hote` (the roster's); true after a save or a deletion.
    // A failed read of the lists shows a red snack bar and gives false; so does a null host.
    static QCoro::Task<bool> ouvrir(std::shared_ptr<HotePage> hote, GroupeFonction groupe,
                                    std::optional<Travailleur> travailleur);
    // The same over that page (null: no window).
    static QCoro::Task<bool> ouvrir(QWidget *page, GroupeFonction groupe, std::optional<Travailleur> travailleur);

    DialogueTravailleurState *state() const { return m_state; }
    const std::shared_ptr<HotePage> &hote() const { return m_hote; }

    // Opens over the host with the focus in "Prénom *"; completes with the close result.
    QCoro::Task<QVariant> executer();

    // The button actions (what the buttons run), for the keyboard and tests.
    QCoro::Task<> lancerEnregistrement();
    QCoro::Task<> lancerSuppression();

private:
    // Closes on success, else says why and stays open.
    void conclure(const DialogueTravailleurState::Bilan &bilan);
    void afficher(const DialogueTravailleurState::Bilan &bilan);

    std::shared_ptr<HotePage> m_hote;
    DialogueTravailleurState *m_state;
    QLineEdit *m_prenom = nullptr;
    QLineEdit *m_nom = nullptr;
    QComboBox *m_societe = nullptr;
    QLineEdit *m_regime = nullptr;
    QLineEdit *m_heures = nullptr;
    QPushButton *m_supprimer = nullptr;
    QPushButton *m_valider = nullptr;
};
