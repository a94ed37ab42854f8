#pragma once

#include "models/utilisateur_app.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"
#include "widgets/overlay.h"
#include "widgets/snack_bar.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QAction;
class DialogueMotDePasse;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// State of "Paramètres": the five list settings as loaded, the tools (test e-mails, server
// test) and the password change. Testable without a window: `hote` is where messages and
// dialogs go (none: nowhere). No operation throws.
class ParametresPageState : public QObject
{
    Q_OBJECT

public:
    // The five list settings, in the order they are read.
    enum class Liste { societes, typesIncidents, typesAbsences, emails, emailsVisa };
    static constexpr std::array<Liste, 5> listes{Liste::societes, Liste::typesIncidents, Liste::typesAbsences,
                                                 Liste::emails, Liste::emailsVisa};
    // The eight sections, in screen order.
    enum class Section { monCompte, societes, incidents, absences, feries, emails, visa, db };
    static constexpr std::array<Section, 8> sections{Section::monCompte, Section::societes, Section::incidents,
                                                     Section::absences, Section::feries, Section::emails,
                                                     Section::visa, Section::db};

    explicit ParametresPageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    bool loading() const { return m_chargeur.enCours(); }
    // False after a failed load: the lists are then not editable (a save would overwrite the
    // stored values with empty lists).
    bool charge() const { return m_charge; }
    const QStringList &societes() const { return m_listes[int(Liste::societes)]; }
    const QStringList &typesIncidents() const { return m_listes[int(Liste::typesIncidents)]; }
    const QStringList &typesAbsences() const { return m_listes[int(Liste::typesAbsences)]; }
    const QStringList &emails() const { return m_listes[int(Liste::emails)]; }
    const QStringList &emailsVisa() const { return m_listes[int(Liste::emailsVisa)]; }
    const QStringList &liste(Liste liste) const { return m_listes[int(liste)]; }

    static QString cle(Liste liste);
    // The value used when the key's row is missing.
    static QString valeurParDefaut(Liste liste);
    // The add button's text (also the add dialog's title).
    static QString texteAjout(Liste liste);
    // Whether the signed-in account sees the section: "Mon compte" always; the others for an
    // administrator or when canSeeOnglet grants the section's key. Asked at every build.
    static bool sectionVisible(Section section);
    static QString cleSection(Section section);
    static QString titreSection(Section section);
    static QString iconeSection(Section section);
    // "Envoi depuis " and the configured sender.
    static QString texteExpediteur();
    // The address without user name or password, for display.
    static QString adresseSansIdentifiants(const QString &adresse);

    void initState();
    QCoro::Task<void> chargerParametres();

    // The input dialog: the trimmed text, or nothing when cancelled. The e-mail keyboard
    // ("email") also refuses an address that the sender would not take.
    QCoro::Task<std::optional<QString>> showInputDialog(QString titre, QString libelle,
                                                        std::optional<QString> initialValue = std::nullopt,
                                                        QString keyboardType = QStringLiteral("text"));

    QCoro::Task<void> ajouterSociete() { return ajouter(Liste::societes); }
    QCoro::Task<void> modifierSociete(int index) { return modifier(Liste::societes, index); }
    QCoro::Task<void> supprimerSociete(int index) { return supprimer(Liste::societes, index); }
    QCoro::Task<void> ajouterIncident() { return ajouter(Liste::typesIncidents); }
    QCoro::Task<void> modifierIncident(int index) { return modifier(Liste::typesIncidents, index); }
    QCoro::Task<void> supprimerIncident(int index) { return supprimer(Liste::typesIncidents, index); }
    QCoro::Task<void> ajouterTypeAbsence() { return ajouter(Liste::typesAbsences); }
    QCoro::Task<void> modifierTypeAbsence(int index) { return modifier(Liste::typesAbsences, index); }
    QCoro::Task<void> supprimerTypeAbsence(int index) { return supprimer(Liste::typesAbsences, index); }
    QCoro::Task<void> ajouterEmail() { return ajouter(Liste::emails); }
    QCoro::Task<void> modifierEmail(int index) { return modifier(Liste::emails, index); }
    QCoro::Task<void> supprimerEmail(int index) { return supprimer(Liste::emails, index); }
    QCoro::Task<void> ajouterEmailVisa() { return ajouter(Liste::emailsVisa); }
    QCoro::Task<void> modifierEmailVisa(int index) { return modifier(Liste::emailsVisa, index); }
    QCoro::Task<void> supprimerEmailVisa(int index) { return supprimer(Liste::emailsVisa, index); }

    QCoro::Task<void> ajouter(Liste liste);
    QCoro::Task<void> modifier(Liste liste, int index);
    QCoro::Task<void> supprimer(Liste liste, int index);
    // Writes this list's key only: a value of another key pulled meanwhile is not overwritten.
    QCoro::Task<void> sauvegarder(Liste liste);

    QCoro::Task<void> envoyerEmailTest();
    QCoro::Task<void> envoyerEmailTestVisa();
    QCoro::Task<void> testerAccesDb();
    // The password dialog for the account held by AuthService.
    QCoro::Task<void> changerMotDePasse();
    // What "Enregistrer" does: true once the new hash is stored. Failures are shown in red.
    QCoro::Task<bool> enregistrerMotDePasse(UtilisateurApp compte, QString ancien, QString nouveau,
                                            QString confirmation);

Q_SIGNALS:
    void changed();

private:
    struct Textes
    {
        QString titreAjout;
        QString libelleAjout;
        QString titreModification;
        QString libelleModification;
        QString question;
    };
    static Textes textes(Liste liste);
    static bool estAdresse(Liste liste);
    // The input dialog for an item of `liste`: the text, or nothing when cancelled, refused (an
    // address the sender would not take) or when the state is gone.
    QCoro::Task<std::optional<QString>> saisir(Liste liste, QString titre, QString libelle,
                                               std::optional<QString> initial);
    QCoro::Task<void> soumettreMotDePasse(QPointer<DialogueMotDePasse> dialogue, UtilisateurApp compte);
    void message(const QString &texte, SnackKind genre, int dureeMs = -1,
                 SnackPlacement placement = SnackPlacement::Floating);

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargeur;
    std::array<QStringList, 5> m_listes;
    bool m_charge = false;
};

// The input dialog of the list editors: one field, "Annuler" and "OK". OK closes with the
// trimmed text when it is not empty (and, for an address, when the sender takes it).
class DialogueSaisie : public ModalDialog
{
    Q_OBJECT

public:
    DialogueSaisie(const QString &titre, const QString &libelle, const QString &initial, bool adresse,
                   QWidget *parent = nullptr);
    QLineEdit *champ() const { return m_champ; }
    QLabel *erreur() const { return m_erreur; }
    void valider();

private:
    QLineEdit *m_champ;
    QLabel *m_erreur;
    bool m_adresse;
};

// "Changer le mot de passe": three masked fields with an eye button each.
class DialogueMotDePasse : public ModalDialog
{
    Q_OBJECT

public:
    enum Champ { ancien = 0, nouveau = 1, confirmation = 2 };

    explicit DialogueMotDePasse(QWidget *parent = nullptr);
    QLineEdit *champ(Champ c) const { return m_champs[c]; }
    QAction *oeil(Champ c) const { return m_yeux[c]; }
    void basculer(Champ c);

Q_SIGNALS:
    void enregistrer();

private:
    std::array<QLineEdit *, 3> m_champs{};
    std::array<QAction *, 3> m_yeux{};
    std::array<bool, 3> m_visibles{false, false, false};
};

// "Paramètres": the sections the account may use.
class ParametresPage : public QWidget
{
    Q_OBJECT

public:
    explicit ParametresPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Paramètres"); }
    ParametresPageState *state() const { return m_state; }
    // Headings of the sections shown, in order.
    QStringList titresSections() const;
    // The item cards of a list editor, in order (empty when its section is hidden).
    QList<QWidget *> cartes(ParametresPageState::Liste liste) const;

private:
    void build();
    QWidget *buildSectionTitle(const QString &icone, const QString &titre, QWidget *parent);
    void editeur(ParametresPageState::Liste liste, QWidget *parent, QVBoxLayout *colonne);

    ParametresPageState *m_state;
    QStackedWidget *m_corps;
    QScrollArea *m_defilement;
    QPointer<QWidget> m_contenu;
};
