#pragma once

#include "models/heures_exactes.h"

#include "models/pointage.h"
#include "models/travailleur.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QPushButton;
class GraphiqueBarres;

// State of one worker's hours against his contract, by week (the last eight) or by month
// (the last six). Testable without a window (`hote` null, or a fake); messages also go out
// through `message`.
class HistoriqueTravailleurPageState : public QObject
{
    Q_OBJECT

public:
    struct BarreData
    {
        QString label;
        QString sousLabel;
        double heures = 0;
        double objectif = 0;
        // The same in whole minutes and, for the target, in HeuresExactes::partsParMinute (a
        // weekly target of 38.125 h and a month's fifth of it per working day are exact there):
        // what the figures and the colour are taken from.
        qint64 minutes = 0;
        qint64 objectifParts = 0;

        bool depasse() const { return minutes * HeuresExactes::partsParMinute > objectifParts; }
    };

    // What one load gives, replaced whole.
    struct Resultat
    {
        QList<BarreData> barres; // oldest first
        double total = 0;
        double moyenne = 0;
        double solde = 0;
        int joursTravailles = 0;
        // The figures' terms: total minutes, the mean's divisor (bars above zero, 1..999) and
        // the balance in HeuresExactes::partsParMinute.
        qint64 minutesTotal = 0;
        qint64 diviseurMoyenne = 1;
        qint64 soldeParts = 0;
    };

    explicit HistoriqueTravailleurPageState(Travailleur travailleur, std::shared_ptr<HotePage> hote = nullptr,
                                            QObject *parent = nullptr);

    const Travailleur &travailleur() const { return m_travailleur; }
    bool chargement() const { return m_chargement.enCours(); }
    bool modeSemaines() const { return m_modeSemaines; }
    const QList<BarreData> &barres() const { return m_resultat.barres; }
    double total() const { return m_resultat.total; }
    double moyenne() const { return m_resultat.moyenne; }
    double solde() const { return m_resultat.solde; }
    int joursTravailles() const { return m_resultat.joursTravailles; }
    const Resultat &resultat() const { return m_resultat; }

    void initState();
    // Reads the worker's clockings of the whole span in one statement. Only the load started
    // last sets what is shown; a failure is said in red and ends the loading. Never throws.
    QCoro::Task<> charger();
    // Stores the mode and loads again (a load already running is overtaken).
    void setModeSemaines(bool semaines);

    // The eight weeks (Monday to Sunday) ending with the week of `aujourdhui`, from the
    // worker's days with clockings (any order; days outside the weeks are ignored).
    static Resultat calculerSemaines(QDate aujourdhui, double heuresHebdo, const QList<JourDePointages> &jours);
    // The six calendar months ending with the month of `aujourdhui`.
    static Resultat calculerMois(QDate aujourdhui, double heuresHebdo, const QList<JourDePointages> &jours);
    // First and last day read for the mode.
    static std::pair<QDate, QDate> etendue(QDate aujourdhui, bool semaines);

    // Monday-to-Friday days from the first to the last day, both included.
    static int compterJoursOuvres(QDate premier, QDate dernier);
    // The Monday-to-Sunday row of the month's calendar that holds the date, from 1.
    static int semaineDuMois(QDate date);

    // `minutes` / `parts` in hours with one decimal and a point, halves away from zero:
    // 2115 minutes -> "35.3".
    static QString uneDecimale(qint64 minutes, qint64 parts = 1);
    static QString texteTotal(const Resultat &resultat);
    static QString texteMoyenne(const Resultat &resultat, bool semaines);
    static QString texteRecup(const Resultat &resultat);
    static QRgb couleurRecup(const Resultat &resultat);
    // "38.0", "37.5": at least one decimal.
    static QString texteHeuresHebdo(double heures);

Q_SIGNALS:
    void changed();
    void message(const QString &texte, QColor couleur);

private:
    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    Travailleur m_travailleur;
    Resultat m_resultat;
    bool m_modeSemaines = true;
};

// "Historique - <prénom>": the worker's bars against his target, totals, mean and balance.
class HistoriqueTravailleurPage : public QWidget
{
    Q_OBJECT

public:
    explicit HistoriqueTravailleurPage(Travailleur travailleur, QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Historique du travailleur"); }
    HistoriqueTravailleurPageState *state() const { return m_state; }
    const Travailleur &travailleur() const { return m_state->travailleur(); }

    GraphiqueBarres *graphique() const { return m_graphique; }
    QPushButton *boutonSemaines() const { return m_semaines; }
    QPushButton *boutonMois() const { return m_mois; }

private:
    void actualiser();
    void redessinerGraphique();
    QWidget *miniCard(const QString &nom, const QString &label, QWidget *parent, QLabel **valeur);
    QWidget *legendItem(const QString &texte, QColor couleur, QWidget *parent, bool dashed = false);

    HistoriqueTravailleurPageState *m_state;
    QStackedWidget *m_corps;
    QPushButton *m_semaines;
    QPushButton *m_mois;
    QLabel *m_total = nullptr;
    QLabel *m_moyenne = nullptr;
    QLabel *m_recup = nullptr;
    QLabel *m_jours = nullptr;
    QLabel *m_objectif = nullptr;
    QLabel *m_titreGraphique = nullptr;
    QWidget *m_legendeObjectif = nullptr;
    GraphiqueBarres *m_graphique = nullptr;
};
