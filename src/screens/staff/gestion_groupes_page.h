#pragma once

#include "models/groupe_fonction.h"
#include "services/droits.h"
#include "services/suite_ecriture.h"
#include "widgets/chargement.h"
#include "widgets/focus_garde.h"
#include "widgets/hote_page.h"
#include "widgets/overlay.h"
#include "widgets/pastilles_couleur.h"

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// State of "Gestion des groupes": the live groups the account may see, in display order,
// and their member counts. Testable without a window: `hote` is where messages and dialogs go
// (none: nowhere).
class GestionGroupesPageState : public QObject
{
    Q_OBJECT

public:
    explicit GestionGroupesPageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    const QList<GroupeFonction> &groupes() const { return m_groupes; }
    const QHash<QString, int> &nombreTravailleurs() const { return m_nombreTravailleurs; }
    int nombreTravailleursDe(const QString &groupeId) const { return m_nombreTravailleurs.value(groupeId, 0); }
    bool chargement() const { return m_chargeur.enCours(); }
    // Pushes started by this screen that have not ended yet.
    int synchronisationsEnCours() const { return m_synchronisationsEnCours; }

    // Starts chargerGroupes without waiting.
    void initState();
    // (Re)loads the groups and the counts; only the load started last sets what is shown.
    // A failure clears the loading state and is shown in red. Never throws.
    QCoro::Task<void> chargerGroupes();
    // Moves the group at `ancienne` to `nouvelle` (its place in the new order), shows it at
    // once and stores the whole displayed order. Never throws.
    QCoro::Task<void> onReorder(int ancienne, int nouvelle);
    // The group form; without a group it creates one. Reloads after a save. Never throws.
    QCoro::Task<void> afficherDialogueGroupe(std::optional<GroupeFonction> groupe = std::nullopt);
    // Administrators only, checked when it runs. Never throws.
    QCoro::Task<void> toggleMasque(GroupeFonction groupe);
    // Administrators and the built-in superadmin, checked when it runs. Never throws.
    QCoro::Task<void> confirmerSuppression(GroupeFonction groupe, int nombre);

    static QString couleurVersHex(QColor couleur);
    static QColor couleurDepuisHex(const QString &texte);
    // "Description • 3 travailleurs"; " • 1 travailleur" without description.
    static QString sousTitre(const GroupeFonction &groupe, int nombre);
    static QString questionSuppression(const GroupeFonction &groupe, int nombre);
    // Starts what follows the write (suiteDe); its result and errors are dropped.
    void pousser(Ecriture ecriture);

    // One group card; `position` is its place in the list.
    QWidget *buildGroupeTile(const GroupeFonction &groupe, int position, QWidget *parent = nullptr);

Q_SIGNALS:
    void changed();
    // A push started by this screen has ended.
    void synchronisationTerminee();

private:
    void refus(const QString &texte);
    // False, with the refusal shown, when the account may not. Asked each time an action
    // runs (the card only hides what is refused).
    bool autorise(Action action);

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargeur;
    QList<GroupeFonction> m_groupes;
    QHash<QString, int> m_nombreTravailleurs;
    bool m_formulaireOuvert = false;
    int m_synchronisationsEnCours = 0;
};

// The add/edit form of a group: name, description, twelve colour swatches. Closes with true
// once saved.
class FormulaireGroupe : public ModalDialog
{
    Q_OBJECT

public:
    using Couleur = PastillesCouleur::Couleur;
    // The twelve swatches, in the form's order; the first is the default of a new group.
    static const QList<Couleur> &palette();

    explicit FormulaireGroupe(std::optional<GroupeFonction> groupe, QWidget *parent = nullptr);

    bool estNouveau() const { return !m_groupe; }
    QLineEdit *champNom() const { return m_nom; }
    QLineEdit *champDescription() const { return m_description; }
    // The colour text that the save stores: the group's own until a swatch is tapped.
    QString couleurChoisie() const { return m_couleur; }
    void choisirCouleur(const QString &valeur);
    // The swatch drawn as chosen (same ARGB value as the chosen text), or an empty text.
    QString pastilleMarquee() const;

    // "Créer" / "Enregistrer". One save at a time. Never throws.
    QCoro::Task<void> enregistrer();

Q_SIGNALS:
    // Written to the store (the screen pushes).
    void enregistre();

private:
    void actualiserPastilles();

    std::optional<GroupeFonction> m_groupe;
    QLineEdit *m_nom;
    QLineEdit *m_description;
    QString m_couleur;
    PastillesCouleur *m_pastilles;
    bool m_enCours = false;
};

// "Gestion des groupes": the reorderable list of the groups.
class GestionGroupesPage : public QWidget
{
    Q_OBJECT

public:
    explicit GestionGroupesPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Gestion des groupes"); }
    GestionGroupesPageState *state() const { return m_state; }

    // The list's cards, in display order.
    QList<QWidget *> cartes() const;
    // Drag of a card's handle: where it is now while the drag runs, and the drop.
    void glisser(QWidget *carte, int yDansListe);
    void deposer(QWidget *carte);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void actualiser();
    void construireCartes();
    // Ctrl+Up / Ctrl+Down: the group that holds the focus moves by one place (`sens`).
    void deplacerAuClavier(int sens);
    void allerAuClavier(Qt::Key touche);

    GestionGroupesPageState *m_state;
    QStackedWidget *m_corps;
    QWidget *m_liste;
    QVBoxLayout *m_listeLayout;
    QToolButton *m_ajouter;
    bool m_chargementAffiche = true;
    // Place of the dragged card when the drag started.
    std::optional<int> m_origineGlisse;
    // The control focused in a card keeps the keyboard once the cards are built again.
    FocusReconstruit m_focusCartes;
};
