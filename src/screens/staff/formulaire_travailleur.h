#pragma once

#include "models/groupe_fonction.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "widgets/overlay.h"
#include "widgets/snack_bar.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// State of one opening of the worker form of "Gestion des travailleurs": what is typed and
// ticked, the lists offered and the writes. Testable without a window; it shows nothing itself.
class FormulaireTravailleurState : public QObject
{
    Q_OBJECT

public:
    // The ten document texts, in the form's order.
    enum Document {
        validiteCarteIdentite,
        debutDemandeA1,
        finDemandeA1,
        debutDocumentA1,
        finDocumentA1,
        numeroLimosa,
        debutLimosa,
        finLimosa,
        debutContrat,
        finContrat,
        nombreDocuments
    };

    enum class Resultat {
        Enregistre,       // written (the message, if any, is about the personal account)
        NomsManquants,    // silent refusal: blank nom or prénom
        SocieteManquante,
        GroupeManquant,
        HeuresInvalides,
        Supprime,         // the worker was deleted since the list was loaded
        NonAutorise,
        EnCours,          // a save is already running
        Echec,            // a store write failed
        DateInvalide,     // a document date typed that is no date
    };

    struct Bilan
    {
        Resultat resultat = Resultat::Echec;
        QString message;
        SnackKind genre = SnackKind::Info;
        bool reussi() const { return resultat == Resultat::Enregistre; }
    };

    // `groupes`: the groups the screen offers (those the account may see, in display order);
    // `travailleurId`: the worker to edit, read by charger (nullopt: a new worker).
    FormulaireTravailleurState(QList<GroupeFonction> groupes, std::optional<QString> travailleurId,
                               QObject *parent = nullptr);

    // Reads the settings and, for an existing worker, his row as stored now, his group ids and
    // his personal account; the form is shown and saved only after it. False when the worker
    // is gone or deleted. Store errors reach the caller.
    QCoro::Task<bool> charger();

    bool estNouveau() const { return !m_travailleurId.has_value(); }
    const std::optional<Travailleur> &travailleur() const { return m_travailleur; }
    // "Nouveau travailleur" or "Modifier \"<prenom> <nom>\"".
    QString titre() const;

    QString nom() const { return m_nom; }
    void setNom(const QString &t) { m_nom = t; }
    QString prenom() const { return m_prenom; }
    void setPrenom(const QString &t) { m_prenom = t; }
    QString heures() const { return m_heures; }
    void setHeures(const QString &t) { m_heures = t; }
    QString document(Document d) const { return m_documents.at(d); }
    void setDocument(Document d, const QString &t) { m_documents[d] = t; }
    // A document date as typed ("jj/mm/aaaa", also with "-" or ".", or "aaaa-mm-jj") in the
    // store's form ("aaaa-mm-jj"); "" for a blank text; none when it is no date.
    static std::optional<QString> lireDate(const QString &texte);
    // A stored date as the field shows it ("jj/mm/aaaa"); a text that is no date as it is.
    static QString texteDate(const QString &stockee);
    // "", "oui" or "non".
    QString contratSigne() const { return m_contratSigne; }
    void setContratSigne(const QString &t) { m_contratSigne = t; }

    const QStringList &societes() const { return m_societes; }
    const std::optional<QString> &societe() const { return m_societe; }
    void setSociete(std::optional<QString> s) { m_societe = std::move(s); }
    const QStringList &statuts() const { return m_statuts; }
    // nullopt: "Aucun".
    const std::optional<QString> &statut() const { return m_statut; }
    void setStatut(std::optional<QString> s) { m_statut = std::move(s); }

    const QList<GroupeFonction> &groupes() const { return m_groupes; }
    // In choice order; ids of groups not offered stay in it.
    const QStringList &groupeIdsChoisis() const { return m_groupeIds; }
    bool estChoisi(const QString &groupeId) const { return m_groupeIds.contains(groupeId); }
    void basculerGroupe(const QString &groupeId);

    // The default password of personal accounts, or nullopt when none is configured.
    static std::optional<QString> motDePasseParDefaut();
    const std::optional<UtilisateurApp> &compteLie() const { return m_compte; }
    bool compteSupprime() const { return m_compteSupprime; }
    // The account part offers the creation box (no linked account, or deleted here).
    bool offreCreationCompte() const { return !m_compte || m_compteSupprime; }
    bool creerCompte() const { return m_creerCompte; }
    void setCreerCompte(bool oui) { m_creerCompte = oui; }
    // Subtitle of the creation box.
    QString sousTitreCompte() const;
    // "De smet.J" for nom "de Smet", prénom "Jean"; "?" for an empty prénom.
    static QString loginPour(const QString &nom, const QString &prenom);

    bool occupe() const { return m_occupe; }

    // Validates, writes the worker, pushes, then creates the personal account. Never throws.
    QCoro::Task<Bilan> enregistrer();
    // Deletes the linked account at once (the form's confirmation is the dialog's). Never throws.
    QCoro::Task<Bilan> supprimerCompte();

Q_SIGNALS:
    void changed();

private:
    QList<GroupeFonction> m_groupes;
    std::optional<QString> m_travailleurId;
    // As read by charger, then as last written.
    std::optional<Travailleur> m_travailleur;
    QString m_nom;
    QString m_prenom;
    QString m_heures;
    std::array<QString, nombreDocuments> m_documents;
    // As loaded: a stored value that is no date is saved again as it is, not refused.
    std::array<QString, nombreDocuments> m_documentsLus;
    QString m_contratSigne;
    QStringList m_societes;
    std::optional<QString> m_societe;
    QStringList m_statuts;
    std::optional<QString> m_statut;
    QStringList m_groupeIds;
    std::optional<UtilisateurApp> m_compte;
    bool m_compteSupprime = false;
    bool m_creerCompte = false;
    bool m_occupe = false;
};

// The modal worker form. Closes with true once the worker is written; the account's message
// (orange) is then shown by the caller on the screen.
class FormulaireTravailleur : public ModalDialog
{
    Q_OBJECT

public:
    // Takes ownership of the state (already loaded). `hote`: the screen, for pickers.
    FormulaireTravailleur(QPointer<QWidget> hote, FormulaireTravailleurState *state, QWidget *parent = nullptr);

    FormulaireTravailleurState *state() const { return m_state; }
    // The last outcome of a save (its message goes to the screen after the close).
    const FormulaireTravailleurState::Bilan &dernierBilan() const { return m_bilan; }

    QLineEdit *champDocument(FormulaireTravailleurState::Document d) const { return m_champsDocuments.at(d); }
    QWidget *blocDocuments() const { return m_blocDocuments; }
    QCheckBox *caseCompte() const { return m_caseCompte; }
    QPushButton *boutonValider() const { return m_valider; }

    // The button actions, for the keyboard and tests.
    QCoro::Task<> lancerEnregistrement();
    QCoro::Task<> lancerSuppressionCompte();
    QCoro::Task<> choisirDate(FormulaireTravailleurState::Document d);

Q_SIGNALS:
    // The worker is written; the form closes right after.
    void enregistre(const FormulaireTravailleurState::Bilan &bilan);

private:
    QWidget *champDate(FormulaireTravailleurState::Document d, const QString &libelle, QWidget *parent);
    void construirePartieCompte();
    void actualiserCompte();
    void tenir(bool occupe);

    QPointer<QWidget> m_hote;
    FormulaireTravailleurState *m_state;
    FormulaireTravailleurState::Bilan m_bilan;
    QLineEdit *m_prenom = nullptr;
    QLineEdit *m_nom = nullptr;
    QLineEdit *m_heures = nullptr;
    std::array<QLineEdit *, FormulaireTravailleurState::nombreDocuments> m_champsDocuments{};
    QWidget *m_blocDocuments = nullptr;
    QWidget *m_partieCompte = nullptr;
    QVBoxLayout *m_partieCompteLayout = nullptr;
    QCheckBox *m_caseCompte = nullptr;
    QLabel *m_sousTitreCompte = nullptr;
    QPushButton *m_valider = nullptr;
    QPushButton *m_annuler = nullptr;
};
