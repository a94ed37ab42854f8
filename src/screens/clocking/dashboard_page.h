#pragma once

#include "database/magasin_pointages.h"
#include "models/absence.h"
#include "models/horodatage.h"
#include "models/travailleur.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class Card;
class GraphiqueBarres;
class InitialsAvatar;
class Etiquette;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// State of the daily dashboard: today's attendance of the workers the signed-in account may
// see, and the worked hours of the last five working days. Testable without a window (`hote`
// null, or a fake): messages for the user also go out through `message`.
class DashboardPageState : public QObject
{
    Q_OBJECT

public:
    struct JourStats
    {
        DateHeure date;     // midnight of the day
        double heures = 0;  // summed worked hours of the day's complete days
        qint64 minutes = 0; // the same in whole minutes, for its figure
        int presents = 0;   // workers with at least one clocking that day
    };

    struct Retard
    {
        Travailleur travailleur;
        DateHeure heure; // the day's first arrival
    };

    struct Conge
    {
        Travailleur travailleur;
        Absence absence;
    };

    struct Compteurs
    {
        int presents = 0;
        int enPause = 0;
        int termines = 0;
        int absents = 0;
        int chomage = 0;
        int nonPointes = 0;
        int enConge = 0;

        bool operator==(const Compteurs &) const = default;
    };

    // What one load gives; replaced whole at the end of each load.
    struct Donnees
    {
        QDate jour;
        int visibles = 0;
        Compteurs compteurs;
        // In visible-worker order.
        QList<Retard> retards;
        QList<Conge> conges;
        // Oldest first; fewer than five only when the walk back reached its first day.
        QList<JourStats> tendance;
        // Mean worked hours of today's complete days; 0 when there is none.
        double moyenneHeures = 0;
        // Its figure's terms: the whole minutes of those days and their count.
        qint64 minutesTermines = 0;
        int joursTermines = 0;
    };

    // Days shown by the trend.
    static constexpr int joursTendance = 5;
    // The walk back over weekends and holidays goes no further than this day.
    static QDate premierJourTendance() { return QDate(2020, 1, 1); }

    // Snack bars go to `hote` (the screen's host); none without one.
    explicit DashboardPageState(std::shared_ptr<HotePage> hote = nullptr, QObject *parent = nullptr);

    bool chargement() const { return m_chargement.enCours(); }
    // The text of the last load's failure; nullopt after a load that succeeded.
    const std::optional<QString> &erreur() const { return m_erreur; }
    // False until a load has succeeded.
    bool charge() const { return m_charge; }
    const Donnees &donnees() const { return m_donnees; }
    const Compteurs &compteurs() const { return m_donnees.compteurs; }
    const QList<Retard> &retards() const { return m_donnees.retards; }
    const QList<Conge> &conges() const { return m_donnees.conges; }
    const QList<JourStats> &tendance() const { return m_donnees.tendance; }
    double moyenneHeures() const { return m_donnees.moyenneHeures; }
    int visibles() const { return m_donnees.visibles; }

    // Starts the first load.
    void initState();
    // Recomputes everything in a constant number of statements. The newest load wins; a
    // failure ends the load and is reported in red. Never throws.
    QCoro::Task<> charger();

    // ---- Pure rules of the screen ----

    // The working days of the trend, oldest first: from `aujourdhui` back, weekends and
    // holidays skipped (dated "yyyy-MM-dd", recurring "MM-dd"), not before
    // premierJourTendance().
    static QList<QDate> joursDeTendance(QDate aujourdhui, const QSet<QString> &feriesDates,
                                        const QSet<QString> &feriesRecurrents);
    // Everything shown, from what a load read. `travailleurs` are the visible ones in order;
    // `pointages` holds at least the days of `jours` and today.
    static Donnees calculer(QDate aujourdhui, const QList<Travailleur> &travailleurs,
                            const QList<Absence> &absences, const PointagesParTravailleur &pointages,
                            const QList<QDate> &jours);
    // A first arrival after 07:30 (seconds ignored), in local time.
    static bool estEnRetard(const DateHeure &arrivee);
    // Present, on a pause and finished over the visible count, "80%"; "—" without workers.
    static QString texteTaux(const Compteurs &compteurs, int visibles);
    static double fractionPresence(const Compteurs &compteurs, int visibles);
    // `minutes` / `jours` in hours with one decimal, halves away from zero, then "h": "7.6h".
    static QString texteHeures(qint64 minutes, qint64 jours = 1);
    // "lundi 3 mars 2025".
    static QString texteDate(QDate jour);
    // "lun.".
    static QString texteJourCourt(QDate jour);

Q_SIGNALS:
    void changed();
    // A load replaced the data.
    void donneesChanged();
    // Every message shown: text, background.
    void message(const QString &texte, QColor couleur);

private:
    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    Donnees m_donnees;
    std::optional<QString> m_erreur;
    bool m_charge = false;
};

// "Tableau de bord": today's attendance at a glance, refreshed by F5 or its button. Its
// widgets are made once; each load only sets their values (the rows of the late and leave
// lists are kept and reused, one more made only when a list grows).
class DashboardPage : public QWidget
{
    Q_OBJECT

public:
    explicit DashboardPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Tableau de bord"); }
    DashboardPageState *state() const { return m_state; }
    GraphiqueBarres *graphique() const { return m_graphique; }
    // The column of the trend's count row under bar `index` ("presents_<index>" and "prés.").
    QWidget *colonnePresents(int index) const { return m_colonnesPresents.value(index); }

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;

private:
    struct LigneTravailleur
    {
        QWidget *ligne = nullptr;
        InitialsAvatar *avatar = nullptr;
        Etiquette *nom = nullptr;
        QLabel *droite = nullptr;
    };
    struct Liste
    {
        Card *carte = nullptr;
        QLabel *titre = nullptr;
        QVBoxLayout *colonne = nullptr;
        QList<LigneTravailleur> lignes;
    };

    void construire();
    void actualiser();
    void placerPresents();
    QWidget *statCard(const QString &libelle, QRgb couleur, const QString &icone, QWidget *parent, QLabel **valeur);
    Liste liste(const QString &nom, const QString &icone, QRgb couleur, QWidget *parent);
    // The list's row `index`, made when the list has fewer.
    LigneTravailleur &ligne(Liste &l, int index, QColor fondAvatar, const QString &styleDroite);

    DashboardPageState *m_state;
    QStackedWidget *m_corps = nullptr;
    QLabel *m_erreur = nullptr;
    QScrollArea *m_defilement = nullptr;
    QLabel *m_date = nullptr;
    QList<QLabel *> m_compteurs;
    QLabel *m_taux = nullptr;
    QProgressBar *m_barreTaux = nullptr;
    QLabel *m_moyenne = nullptr;
    GraphiqueBarres *m_graphique = nullptr;
    QWidget *m_rangeePresents = nullptr;
    QList<QWidget *> m_colonnesPresents;
    QList<QLabel *> m_presents;
    Liste m_retards;
    Liste m_conges;
};
