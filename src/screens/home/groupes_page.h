#pragma once

#include "models/groupe_fonction.h"
#include "services/acces_ecriture.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"
#include "widgets/overlay.h"
#include "widgets/pastilles_couleur.h"

#include <QCoroTask>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class SideDrawer;
class GrilleGroupesLayout;
class GrilleClavier;

// State of the home screen: the groups the account may see, their member counts, the
// drawer's counters and the grid's column count. Testable without a window; `hote` (the
// screen's host, or null for none) is where dialogs, snack bars and opened screens go.
class GroupesPageState : public QObject
{
    Q_OBJECT

public:
    explicit GroupesPageState(std::shared_ptr<HotePage> hote = nullptr, QObject *parent = nullptr);

    static QString cleColonnes() { return QStringLiteral("windows_colonnes_accueil"); }
    static constexpr int colonnesMin = 2;
    static constexpr int colonnesMax = 8;
    // Narrowest card that shows its icon, count and button whole.
    static constexpr int largeurMinCarte = 170;
    // The most columns (2..8) whose cards are at least largeurMinCarte wide in a grid this
    // wide; never fewer than colonnesMin.
    static int colonnesQuiTiennent(int largeur);

    const QList<GroupeFonction> &groupes() const { return m_groupes; }
    // Member count of each group read by the last load.
    const QHash<QString, int> &nombreTravailleurs() const { return m_nombreTravailleurs; }
    // 0 for a group the map does not hold.
    int nombreTravailleursDe(const QString &groupeId) const { return m_nombreTravailleurs.value(groupeId, 0); }
    bool chargement() const { return m_chargementGroupes.enCours(); }
    // The chosen (or stored) count, and what the grid shows: the chosen count when it fits
    // the width, else the most that fit (the choice is kept for a wider window).
    int nbColonnes() const { return m_nbColonnes; }
    int nbColonnesAffichees() const { return qMin(m_nbColonnes, m_colonnesPossibles); }
    // The counts offered: colonnesMin up to this.
    int colonnesPossibles() const { return m_colonnesPossibles; }
    // The grid's width changed.
    void setLargeurGrille(int largeur);
    int nbCongesEnAttente() const { return m_nbCongesEnAttente; }
    int nbNotificationsNonLues() const { return m_nbNotificationsNonLues; }
    int nbNotificationsVisaNonLues() const { return m_nbNotificationsVisaNonLues; }
    // Logins of the server's accounts the last sync set aside, for an administrator (read by
    // the load and again after each cycle).
    const QStringList &comptesEnConflit() const { return m_comptesEnConflit; }
    // Rows of the server the last sync could not read, as the drawer tells them.
    int lignesServeurRefusees() const { return m_lignesServeurRefusees; }
    QCoro::Task<void> relireComptesEnConflit();

    // The full load: groups, counts, due reminders, badge counters. Only the load started
    // last sets what is shown; a failure clears the loading state and shows its error.
    // Never throws.
    QCoro::Task<void> chargerGroupes();
    // Reads the stored column count; a missing or unusable value leaves the current one.
    // Never throws.
    QCoro::Task<void> chargerColonnes();
    // Shows the count at once, then stores it. Outside 2..8 nothing changes. Never throws.
    QCoro::Task<void> setNbColonnes(int nombre);
    // Sends the queued reminder e-mails; every error is swallowed.
    static QCoro::Task<void> envoyerRappelsVisaEnArrierePlan();

    // Material icon name for a group, from keywords of its name.
    static QString iconePourGroupe(QString nom);
    // GroupeFonction::couleurDepuisHex of the group, the reading shared with the roster.
    static QColor couleurGroupe(const GroupeFonction &groupe);
    // "0 travailleur", "1 travailleur", "2 travailleurs".
    static QString libelleTravailleurs(int nombre);

    // The card of a group; its entry takes longer the further it is in the grid.
    QWidget *buildGroupeCard(GroupeFonction groupe, int position, QWidget *parent = nullptr);
    // The entry of a card that buildGroupeCard made, played again at a new position.
    static void rejouerEntree(QWidget *carte, int position);
    // The group dialog; the home reloads when it closes after a save or a deletion.
    QCoro::Task<void> afficherDialogueGroupe(GroupeFonction groupe);
    // Long press (or right click) on a card: the group dialog for accounts that may manage
    // groups, nothing for the others.
    void appuiLong(GroupeFonction groupe);
    // Tap on a card: the group's roster; the home reloads when it closes.
    void ouvrirGroupe(GroupeFonction groupe);
    // The card's "Pointage manuel" button; the home reloads when it closes.
    void ouvrirPointageManuel(GroupeFonction groupe);

    // The navigation drawer with the counters of the last load (opened by the caller).
    SideDrawer *buildDrawer();
    static QWidget *avecBadge(const QString &icone, int nombre, QWidget *parent = nullptr);
    // Forced full synchronisation, then a reload while the home is still there.
    QCoro::Task<void> synchroniser();
    QCoro::Task<void> resetMotDePasseUtilisateur();
    QCoro::Task<void> changerPseudoUtilisateur();
    QCoro::Task<void> ouvrirFormulaireContact();

Q_SIGNALS:
    void changed();

private:
    struct Lu;
    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargementGroupes;
    QList<GroupeFonction> m_groupes;
    QHash<QString, int> m_nombreTravailleurs;
    int m_nbColonnes = colonnesMin;
    int m_colonnesPossibles = colonnesMax;
    int m_nbCongesEnAttente = 0;
    int m_nbNotificationsNonLues = 0;
    int m_nbNotificationsVisaNonLues = 0;
    QStringList m_comptesEnConflit;
    int m_lignesServeurRefusees = 0;
    // The user chose a column count on this screen (a stored value read later loses).
    bool m_colonnesChoisies = false;
};

// The group dialog: name, description, colour; save and delete ask the server first.
// Closes with true after a save or a deletion.
class DialogueGroupe : public ModalDialog
{
    Q_OBJECT

public:
    using Couleur = PastillesCouleur::Couleur;
    static const QList<Couleur> &palette();

    explicit DialogueGroupe(GroupeFonction groupe, QWidget *parent = nullptr);

    const GroupeFonction &groupe() const { return m_groupe; }
    QLineEdit *champNom() const { return m_nom; }
    QLineEdit *champDescription() const { return m_description; }
    QString couleurChoisie() const { return m_couleur; }
    void choisirCouleur(const QString &valeur);

    // "Enregistrer". Never throws.
    QCoro::Task<void> enregistrer();
    // "Supprimer ce groupe", with its confirmation. Never throws.
    QCoro::Task<void> supprimer();

    // The group as the fields would save it: trimmed name, blank description as none.
    GroupeFonction groupeModifie() const;

private:
    void actualiserPastilles();
    // A write not allowed now: says why (offline: `texteHorsLigne`), frees the dialog, true.
    bool refuse(AccesEcriture acces, const QString &texteHorsLigne);
    // Awaits the write: closes with true, or stays open saying in red what failed.
    QCoro::Task<void> ecrireEtFermer(QCoro::Task<void> ecriture);

    GroupeFonction m_groupe;
    QLineEdit *m_nom;
    QLineEdit *m_description;
    QString m_couleur;
    PastillesCouleur *m_pastilles;
    bool m_enCours = false;
};

// The home screen: the grid of the groups the account may see.
class GroupesPage : public QWidget
{
    Q_OBJECT

public:
    explicit GroupesPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Accueil"); }
    GroupesPageState *state() const { return m_state; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void actualiser();
    void construireCartes();
    void ouvrirTiroir();

    GroupesPageState *m_state;
    QComboBox *m_colonnes;
    QStackedWidget *m_corps;
    QScrollArea *m_defilement;
    QWidget *m_grille;
    GrilleGroupesLayout *m_grilleLayout;
    GrilleClavier *m_clavier = nullptr;
    // The cards shown, by group id, with what each was built from.
    struct CarteConnue
    {
        GroupeFonction groupe;
        int nombre = 0;
        QPointer<QWidget> carte;
    };
    QHash<QString, CarteConnue> m_cartes;
    // The group of the card that last had the focus: a rebuilt grid, or a return from the
    // screen it opened, gives the focus back to that group's card.
    QString m_groupeFocus;
    QString groupeDe(const QWidget *w) const;
    // The focus lost (on nothing, or parked on the stack or the grid): the card gets it back.
    void rendreFocusCarte();
    bool m_chargementAffiche = false;
    bool m_tutorielPlanifie = false;
    bool m_dejaMontre = false;
    // Pull-to-refresh: where the drag started, when it started at the top.
    std::optional<int> m_tirage;
};
