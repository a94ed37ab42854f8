#pragma once

#include "models/absence.h"
#include "models/groupe_fonction.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QScrollArea;
class FlowLayout;
class TitleBar;
class CarteTravailleur;
class GrilleCartes;
class GrilleClavier;

// State of a group's roster for the current day, and the operations of its clocking sheet.
// Testable without a window: messages for the user go to the host and out through `message`.
class TravaileursPageState : public QObject
{
    Q_OBJECT

public:
    // What one load gives; replaced whole at the end of each load.
    struct Donnees
    {
        QList<Travailleur> travailleurs;
        // Kind of today's last live clocking; nullopt when there is none.
        QHash<QString, std::optional<TypePointage>> derniersTypes;
        QHash<QString, int> nbGroupes;
        // Whole minutes of the week's complete days.
        QHash<QString, qint64> minutesSemaine;
        // Only workers covered by an absence today have an entry.
        QHash<QString, Absence> absencesDuJour;
    };

    struct Filtres
    {
        QString recherche;
        QStringList filtreStatuts;  // in selection order
        QStringList filtreSocietes;
        bool triAlphabetique = false;
    };

    // The weekly hours bar of a card.
    struct BarreHeures
    {
        double fraction = 0;  // 0..1
        bool supp = false;    // overtime
        QString texte;        // "12.5h / 38h"
        QString texteSupp;    // "+2.3h supp", empty without overtime
    };

    // A null host stands for no window.
    explicit TravaileursPageState(GroupeFonction groupe, std::shared_ptr<HotePage> hote = nullptr,
                                  QObject *parent = nullptr);

    const GroupeFonction &groupe() const { return m_groupe; }

    const Donnees &donnees() const { return m_donnees; }
    const QList<Travailleur> &travailleurs() const { return m_donnees.travailleurs; }
    bool chargement() const { return m_chargement.enCours(); }
    const Filtres &filtres() const { return m_filtres; }
    const QString &recherche() const { return m_filtres.recherche; }
    const QStringList &filtreStatuts() const { return m_filtres.filtreStatuts; }
    const QStringList &filtreSocietes() const { return m_filtres.filtreSocietes; }
    bool triAlphabetique() const { return m_filtres.triAlphabetique; }
    int nbColonnes() const { return m_nbColonnes; }
    std::optional<Absence> absenceDuJour(const QString &travailleurId) const;

    void setRecherche(const QString &texte);
    // Adds the label, or removes it when already selected.
    void basculerFiltreStatut(const QString &libelle);
    void viderFiltreStatuts();
    void basculerFiltreSociete(const QString &libelle);
    void basculerTri();
    // One column less / more (1..8), then saved without waiting.
    void moinsColonnes();
    void plusColonnes();

    // Starts chargerColonnes, then chargerTravailleurs, without waiting for either (lancer).
    void initState();
    // Reloads the workers and the four maps. A newer load supersedes a running one; a failure
    // ends the load and is reported ("Erreur : ..."). Never throws.
    QCoro::Task<> chargerTravailleurs();
    // Reads "nb_colonnes_grille" (1..8; a missing or unreadable value keeps the current one).
    QCoro::Task<> chargerColonnes();
    QCoro::Task<> sauverColonnes();

    QList<Travailleur> travailleursFiltres() const;
    QStringList societesDisponibles() const;
    QColor couleurGroupe() const { return QColor::fromRgba(couleurGroupe(m_groupe.couleur())); }

    QString statutEffectif(const Travailleur &travailleur) const;
    QRgb couleurStatut(const Travailleur &travailleur) const;
    int prioriteStatut(const Travailleur &travailleur) const;
    BarreHeures buildHeuresProgress(const Travailleur &travailleur) const;
    // The text shown instead of an empty grid.
    QString texteListeVide() const;

    // ---- Clocking sheet ----

    // Reads the worker's day, opens the sheet over the screen and waits until it closes, then
    // starts a reload. Nothing while a sheet is already opening or open. Never throws.
    QCoro::Task<> afficherPopupPointage(Travailleur travailleur);
    // Records a clocking of that kind now and tells the sync engine. False when the write
    // failed (reported). Never throws.
    QCoro::Task<bool> fairePointage(Travailleur travailleur, TypePointage type);
    // Same with the absent kind, and the absence notice sent.
    QCoro::Task<bool> fairePointageAbsent(Travailleur travailleur);
    // Undoes the latest live clocking of the day of `jour`, then starts a reload.
    QCoro::Task<bool> annulerDernierPointage(Travailleur travailleur, DateHeure jour);
    // Moves the clocking to hh:mm of its own day, then starts a reload.
    QCoro::Task<bool> corrigerHeure(Pointage pointage, QTime heure);
    // The "Modifier l'heure" dialog; nullopt when cancelled.
    QCoro::Task<std::optional<QTime>> afficherSaisieHeure(QTime initiale);
    // The worker dialog (one at a time); a reload follows a save or a deletion.
    QCoro::Task<> afficherDialogueTravailleur(std::optional<Travailleur> travailleur);
    // Whether the signed-in account may add and edit workers here.
    static bool peutGererTravailleurs();

    // ---- Pure rules of the screen ----

    static QList<Travailleur> filtrer(const Donnees &donnees, const Filtres &filtres);
    // Roster form of a worker's day: the absence covering today (never a refused one: the
    // load leaves those out) wins over the clockings.
    static QString statutEffectif(const std::optional<Absence> &absence,
                                  std::optional<TypePointage> dernier);
    static QRgb couleurStatut(const std::optional<Absence> &absence,
                              std::optional<TypePointage> dernier);
    static int prioriteStatut(const std::optional<Absence> &absence,
                              std::optional<TypePointage> dernier);
    // The sheet's status chip.
    static QString statutFeuille(const std::optional<Absence> &absence,
                                 std::optional<TypePointage> dernier);
    static QRgb couleurFeuille(const std::optional<Absence> &absence,
                               std::optional<TypePointage> dernier);
    static QHash<TypePointage, bool> getEtatBoutons(const QList<Pointage> &pointages);
    // GroupeFonction::couleurDepuisHex, the reading shared with the home.
    static QRgb couleurGroupe(const QString &couleur);
    static QString labelSociete(const Travailleur &travailleur);
    // Monday of the date's week, by calendar days.
    static QDate lundi(QDate jour);
    // Sum of the minute form of each complete day.
    static qint64 minutesTravaillees(const QList<Pointage> &pointages);
    static qint64 minutesTravaillees(const QList<JourDePointages> &jours);
    // The week's minutes against the weekly hours, taken in whole minutes.
    static BarreHeures barreHeures(qint64 minutes, double heuresHebdo);
    static QString texteListeVide(const QString &recherche, bool societesChoisies);
    // "HH" and "MM" of the time dialog: 0..23 and 0..59 as integers, else nullopt.
    static std::optional<QTime> validerSaisieHeure(const QString &heures, const QString &minutes);
    // The labels of the status menu, in menu order.
    static const QStringList &statutsFiltrables();

Q_SIGNALS:
    void changed();
    // A loaded set of data replaced the previous one (cards are rebuilt).
    void donneesChanged();
    void colonnesChanged();
    // A message for a snack bar: text, background, duration in ms.
    void message(const QString &texte, QColor couleur, int dureeMs);

private:
    void erreur(const QString &texte);
    // The state's message: to the host, and out through `message`.
    void annoncer(const QString &texte, QColor couleur, int dureeMs);

    GroupeFonction m_groupe;
    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    Donnees m_donnees;
    Filtres m_filtres;
    int m_nbColonnes = 2;
    bool m_feuilleOuverte = false;
    bool m_dialogueOuvert = false;
};

// A group's roster: the workers' cards for today, their filters and the clocking sheet.
class TravaileursPage : public QWidget
{
    Q_OBJECT

public:
    explicit TravaileursPage(GroupeFonction groupe, QWidget *parent = nullptr);

    const GroupeFonction &groupe() const { return m_state->groupe(); }
    TravaileursPageState *state() const { return m_state; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void construireCartes();
    void actualiser();
    void ordonnerTab(const QList<QWidget *> &cartes);
    void actualiserColonnes();
    void actualiserFiltres();
    void placerBoutonAjouter();

    TravaileursPageState *m_state;
    TitleBar *m_barre = nullptr;
    QToolButton *m_filtreStatuts = nullptr;
    QToolButton *m_moins = nullptr;
    QToolButton *m_plus = nullptr;
    QLabel *m_nbColonnes = nullptr;
    QToolButton *m_tri = nullptr;
    QStackedWidget *m_corps = nullptr;
    QLineEdit *m_recherche = nullptr;
    QWidget *m_societes = nullptr;
    FlowLayout *m_societesLayout = nullptr;
    QWidget *m_statuts = nullptr;
    FlowLayout *m_statutsLayout = nullptr;
    QScrollArea *m_defilement = nullptr;
    GrilleCartes *m_grille = nullptr;
    GrilleClavier *m_clavier = nullptr;
    QWidget *m_vide = nullptr;
    QLabel *m_texteVide = nullptr;
    QToolButton *m_ajouter = nullptr;
    QHash<QString, CarteTravailleur *> m_cartes;
    QStringList m_societesAffichees;
    QStringList m_statutsAffiches;
};
