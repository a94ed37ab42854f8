#pragma once

#include "database/magasin_conges.h"
#include "models/absence.h"
#include "models/travailleur.h"
#include "services/suite_ecriture.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"
#include "widgets/liste_cartes_peintes.h"
#include "widgets/overlay.h"

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GrilleMois;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// State of "Congés & Absences": the absences of the workers the account may see, the workers
// offered by the filter and the forms, the kind labels, the shown month and the filter.
// Testable without a window; `hote` is where messages and dialogs go (none: nowhere).
class PlanningAbsencesPageState : public QObject
{
    Q_OBJECT

public:
    static inline const QString onglet = QStringLiteral("absences");

    explicit PlanningAbsencesPageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    // Until the first load ends: the reload after a write keeps the lists in sight.
    bool chargement() const { return m_chargement.enCours() && !m_chargeUneFois; }
    const QList<Absence> &absences() const { return m_absences; }
    // Every absence read; until then only the month's (the list waits for the rest).
    bool listeComplete() const { return m_listeComplete; }
    const QList<Travailleur> &travailleurs() const { return m_travailleurs; }
    const QHash<QString, Travailleur> &travailleursParId() const { return m_parId; }
    const QStringList &typesAbsences() const { return m_types; }
    QDate moisAffiche() const { return m_mois; }
    void setMoisAffiche(QDate mois);
    const QStringList &selection() const { return m_selection; }
    // A tap on a worker's tile: added when absent, removed when present; empty = everyone.
    void basculerSelection(const QString &travailleurId);
    void viderSelection();

    void initState();
    // (Re)loads everything in two store jobs; the load started last wins. A failure is shown
    // in red and clears the loading state. Never throws.
    QCoro::Task<void> charger();

    QList<Absence> absencesFiltrees() const;
    // Last day today or later, earliest first; before today, latest first.
    QList<Absence> absencesFutures(const QString &aujourdhui) const;
    QList<Absence> absencesPassees(const QString &aujourdhui) const;
    // The filtered absences touching the month, earliest first.
    QList<Absence> absencesDuMois(QDate mois) const;
    // Day number -> the month's absences covering it, refused requests left out.
    QHash<int, QList<Absence>> carteJours(QDate mois) const;
    static QHash<int, QList<Absence>> carteJours(QDate mois, const QList<Absence> &duMois);
    // Every absence overlapping the period, whatever the filter (refused ones included).
    QList<Absence> absencesSurPeriode(const QString &debut, const QString &fin) const;
    // Workers with no absence (refused ones aside) overlapping the period.
    QList<Travailleur> travailleursDisponibles(const QString &debut, const QString &fin) const;
    // Another absence of the worker (refused ones aside) overlapping the period.
    std::optional<Absence> chevauchement(const QString &travailleurId, const QString &debut, const QString &fin,
                                         const QString &saufId = QString()) const;
    QString nomTravailleur(const QString &travailleurId) const;

    // The list tab's rows: a heading, then its absences, for each of the two sections; and
    // the cards under the calendar. Built again on a load, a filter or a month change; a
    // deletion takes its rows out and sets the headings' counts.
    enum class GenreLigne { EnteteFutures, Future, EntetePassees, Passee };
    struct Ligne
    {
        GenreLigne genre;
        Absence absence;
    };
    ModeleCartes *modeleListe() const { return m_modeleListe; }
    ModeleCartes *modeleMois() const { return m_modeleMois; }
    const QList<Ligne> &lignesListe() const { return m_lignesListe; }
    const QList<Absence> &lignesMois() const { return m_lignesMois; }
    // The card of an absence (`estPassee`: no menu, faded).
    CartePeinte carteAbsence(const Absence &absence, bool estPassee) const;
    // Equal for absences whose cards are as tall (the list measures one card per key).
    static quint64 formeAbsence(const Absence &absence, bool estPassee);

    QString labelPourType(TypeAbsence type) const;
    static QString labelPourType(TypeAbsence type, const QStringList &types);
    static TypeAbsence typeDepuisLabel(const QString &label);
    static int joursOuvres(const QString &debut, const QString &fin);
    static QString texteJoursOuvres(int n);
    static QString questionChevauchement(const QString &nom, const Absence &autre);
    // The pickers' bounds: 2020-01-01 and 2030-01-01, widened to today + 2 years and the day.
    static QDate bornePremiere(QDate jour);
    static QDate borneDerniere(QDate jour);

    // Adds (no `existante`) or rewrites an absence; an edit keeps the status, the stored label
    // and the requester, and a blank comment clears it. An overlap is confirmed first.
    // True when written. Never throws.
    QCoro::Task<bool> enregistrerAbsence(std::optional<Absence> existante, QString travailleurId, TypeAbsence type,
                                         QString debut, QString fin, QString commentaire);
    // The day form's write: one approved absence per worker, all in one transaction. Never throws.
    QCoro::Task<bool> ajouterPourTravailleurs(QStringList travailleurIds, TypeAbsence type, QString debut,
                                              QString fin, QString commentaire);
    QCoro::Task<bool> supprimer(Absence absence);

    // Asked before an overlapping write; the default opens an orange confirmation over `hote`.
    using Confirmation = std::function<QCoro::Task<bool>(QString)>;
    void setConfirmation(Confirmation confirmation) { m_confirmation = std::move(confirmation); }

Q_SIGNALS:
    void changed();
    void filtreChange();

private:
    bool autorise();
    // A write while the others wait, then what follows it; false, the error shown after
    // `echec`, when it failed (or the screen is gone).
    QCoro::Task<bool> ecrire(std::function<QCoro::Task<>()> ecriture, Ecriture quoi, QString echec);
    void message(const QString &texte, int genre);
    QCoro::Task<bool> confirmer(QString question);
    void construireListe();
    // The workers offered and the absences the account may see, from a read; both lists again.
    void appliquer(const MagasinConges::LectureConges &lecture);
    void construireMois();
    CartePeinte carteLigne(int ligne) const;

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    QList<Absence> m_absences;
    QList<Travailleur> m_travailleurs;
    QHash<QString, Travailleur> m_parId;
    QStringList m_types;
    QDate m_mois;
    QStringList m_selection;
    bool m_chargeUneFois = false;
    // False from a load's start until every absence is read (the month's come first).
    bool m_listeComplete = false;
    quint64 m_numeroCharge = 0;
    bool m_ecritureEnCours = false;
    Confirmation m_confirmation;
    QList<Ligne> m_lignesListe;
    QList<Absence> m_lignesMois;
    ModeleCartes *m_modeleListe;
    ModeleCartes *m_modeleMois;
};

// What both absence forms hold: the type, the start and end days with their tiles, the
// comment and the confirming button; the end never before the start.
class FormulaireAbsenceBase : public ModalDialog
{
    Q_OBJECT

public:
    QComboBox *champType() const { return m_type; }
    QPlainTextEdit *champCommentaire() const { return m_commentaire; }
    QPushButton *boutonValider() const { return m_valider; }
    QDate debut() const { return m_debut; }
    QDate fin() const { return m_fin; }
    void setDebut(QDate jour);
    void setFin(QDate jour);

Q_SIGNALS:
    // Confirmed: the answers are read now, before the form goes.
    void valide();

protected:
    FormulaireAbsenceBase(const QString &titre, QWidget *parent) : ModalDialog(titre, parent) {}

    // The type list (`typeChoisi` chosen), the two tiles and the comment, made in `parent` in
    // that order; the form lays them out under their labels.
    void construireChamps(const PlanningAbsencesPageState &etat, const QString &typeChoisi, const QString &commentaire,
                          QWidget *parent);
    // "Annuler" and the confirming button.
    void ajouterBoutons(const QString &texteValider);
    // The tiles' days; a form adds what follows from its answers.
    virtual void actualiser();

    QComboBox *m_type = nullptr;
    QPushButton *m_debutBouton = nullptr;
    QPushButton *m_finBouton = nullptr;
    QPlainTextEdit *m_commentaire = nullptr;
    QPushButton *m_valider = nullptr;
    QDate m_debut;
    QDate m_fin;
};

// The add/edit form of one absence.
class FormulaireAbsence : public FormulaireAbsenceBase
{
    Q_OBJECT

public:
    FormulaireAbsence(const PlanningAbsencesPageState &etat, std::optional<Absence> absence, QWidget *parent = nullptr);

    QComboBox *champTravailleur() const { return m_travailleur; }
    // The chosen worker (the edited one kept while none is chosen).
    QString travailleurId() const;
    TypeAbsence type() const;

private:
    void actualiser() override;

    std::optional<Absence> m_absence;
    QComboBox *m_travailleur;
};

// The day form: one absence for several ticked workers.
class FormulaireJour : public FormulaireAbsenceBase
{
    Q_OBJECT

public:
    FormulaireJour(const PlanningAbsencesPageState &etat, QDate jour, QWidget *parent = nullptr);

    // The box of who is already absent: a heading, then one line per absence (its kind's icon,
    // named "icone_<kind>", and the name).
    QFrame *dejaAbsents() const { return m_dejaAbsents; }
    // The offered workers' boxes, by worker id.
    QCheckBox *caseDe(const QString &travailleurId) const;
    QStringList offerts() const;
    const QStringList &coches() const { return m_coches; }
    void cocher(const QString &travailleurId, bool coche);
    TypeAbsence type() const;

private:
    // Who is already absent is judged over the chosen period: worked out again at each change.
    void actualiser() override;

    const PlanningAbsencesPageState &m_etat;
    QFrame *m_dejaAbsents;
    QVBoxLayout *m_dejaAbsentsLayout;
    QWidget *m_travailleurs;
    QVBoxLayout *m_travailleursLayout;
    QHash<QString, QCheckBox *> m_cases;
    QStringList m_coches;
};

// "Congés & Absences": the month calendar and the list of absences, with the worker filter.
class PlanningAbsencesPage : public QWidget
{
    Q_OBJECT

public:
    explicit PlanningAbsencesPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Congés & Absences"); }
    PlanningAbsencesPageState *state() const { return m_state; }
    // "Calendrier" and "Liste", in the title bar.
    QTabBar *onglets() const { return m_onglets; }
    GrilleMois *grille() const { return m_grille; }
    // The worker strip: "Tous", then one tile per worker by surname.
    VueCartes *filtre() const { return m_filtre; }
    VueCartes *listeMois() const { return m_listeMois; }
    VueCartes *liste() const { return m_liste; }
    // The tile's worker id ("" for "Tous").
    QString idFiltre(int ligne) const;
    // The menu of a card's button: "Modifier" and "Supprimer".
    void ouvrirMenu(VueCartes *vue, const Absence &absence, const QPoint &ou);
    // The forms; they write through the state and reload. Never throw.
    QCoro::Task<void> ouvrirFormulaire(std::optional<Absence> absence = std::nullopt);
    QCoro::Task<void> ouvrirFormulaireJour(QDate jour);
    QCoro::Task<void> confirmerSuppression(Absence absence);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void actualiser();
    void actualiserFiltre();
    void actualiserCalendrier();
    void actualiserListe();

    PlanningAbsencesPageState *m_state;
    QStackedWidget *m_corps;
    QTabBar *m_onglets;
    QStackedWidget *m_pages;
    VueCartes *m_filtre;
    ModeleCartes *m_modeleFiltre;
    QList<Travailleur> m_ordreFiltre;
    GrilleMois *m_grille;
    QStackedWidget *m_pileMois;
    VueCartes *m_listeMois;
    QStackedWidget *m_pileListe;
    VueCartes *m_liste;
    QToolButton *m_ajouter;
    QHash<int, QList<Absence>> m_carteJours;
};
