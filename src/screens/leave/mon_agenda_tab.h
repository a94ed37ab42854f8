#pragma once

#include "models/absence.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "screens/leave/espace_commun.h"
#include "widgets/chargement.h"
#include "widgets/grille_mois.h"
#include "widgets/hote_page.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// State of "Mon agenda": the displayed month, the worker's clockings of that month and all
// his absences. Testable without a window: `hote` is where the contest dialog and messages go
// (none: nowhere), and its page is where the day sheet sits.
class MonAgendaTabState : public QObject
{
    Q_OBJECT

public:
    using Duree = std::chrono::microseconds;

    MonAgendaTabState(std::optional<Travailleur> travailleur, std::function<void(QDate)> onDemanderConge,
                      std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    // Worked time of a day by the agenda's own sequential rule: the last arrival before the
    // end of day starts it, closed pauses are taken off, the first end of day after an
    // arrival ends it; zero without one. Not the clocking rules of the other screens.
    static Duree dureeJournee(QList<Pointage> pointages);
    // "7h05"; empty under one minute.
    static QString texteDuree(Duree duree);
    // The label when there is one, else the kind's name.
    static QString nomAbsence(const Absence &absence);
    static QString libelleStatut(const QString &statut);

    const std::optional<Travailleur> &travailleur() const { return m_travailleur; }
    QDate moisAffiche() const { return m_mois; }
    bool chargement() const { return m_chargement.enCours(); }
    // The last load's failure, shown in red in place of the views.
    const std::optional<QString> &erreur() const { return m_erreur; }
    const QList<Pointage> &pointages() const { return m_pointages; }
    const QList<Absence> &absences() const { return m_absences; }
    const std::optional<Espace::Message> &dernierMessage() const { return m_message; }

    // Reads the month's clockings and the worker's absences. Never throws.
    QCoro::Task<void> charger();
    // One calendar month back (-1) or forward (+1), then the load.
    QCoro::Task<void> changerMois(int sens);

    // The month's clockings by day key, each day in the loaded order.
    const QHash<QString, QList<Pointage>> &parJour() const { return m_parJour; }
    // The first live absence of the loaded list (latest first day first) that covers the day.
    std::optional<Absence> absenceDuJour(const QString &jour) const;

    // The calendar cell of a day of the grid, against `aujourdhui`.
    AspectJour caseCalendrier(QDate jour, QDate aujourdhui) const;
    enum class Toucher { rien, fiche, demande };
    Toucher actionPour(QDate jour, QDate aujourdhui) const;
    // A tap on a calendar cell (today from the system clock).
    void toucher(QDate jour);

    // One card of the list view.
    struct Ligne
    {
        QString icone;
        QString texte;
        QString heure; // "HH:mm", empty for an absence line
    };
    struct CarteJour
    {
        QDate jour;
        QString titre;      // "lundi 3 juin"
        QString sousTitre;
        QColor couleur;
        QString icone;
        std::optional<QString> ferie;
        bool contestable = false;
        QList<Ligne> lignes;
    };
    // The active days of the month, 1st to last.
    QList<CarteJour> cartes() const;

    // The day sheet.
    void showDayDetails(QDate jour);
    // The dialog, then the queued notice. Never throws.
    QCoro::Task<void> contester(QString jour);
    // The notice of a contested day with its message (the dialog's outcome). True when queued.
    QCoro::Task<bool> enregistrerContestation(QString jour, QString message);

Q_SIGNALS:
    void changed();

private:
    void signaler(const QString &texte, SnackKind genre);

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    std::optional<Travailleur> m_travailleur;
    std::function<void(QDate)> m_onDemanderConge;
    QDate m_mois;
    QList<Pointage> m_pointages;
    QList<Absence> m_absences;
    QHash<QString, QList<Pointage>> m_parJour;
    std::optional<QString> m_erreur;
    std::optional<Espace::Message> m_message;
};

// "Mon agenda": the month as a calendar or as a list of active days.
class MonAgendaTab : public QWidget
{
    Q_OBJECT

public:
    MonAgendaTab(std::optional<Travailleur> travailleur, std::function<void(QDate)> onDemanderConge,
                 QWidget *parent = nullptr);
    MonAgendaTabState *state() const { return m_state; }
    // 0 calendar, 1 list.
    QTabBar *sousOnglets() const { return m_sousOnglets; }
    GrilleMois *grille() const { return m_grille; }
    QWidget *liste() const { return m_liste; }

    // Gives the keyboard to the month grid (or the day list, whichever is shown).
    void prendreFocus();

private:
    void actualiser();
    QWidget *construireCalendrier();
    QWidget *construireListe();

    MonAgendaTabState *m_state;
    QToolButton *m_precedent;
    QToolButton *m_suivant;
    QLabel *m_titreMois;
    QTabBar *m_sousOnglets;
    QStackedWidget *m_corps;
    QPointer<GrilleMois> m_grille;
    // The shown view held the focus when it was rebuilt: the new one takes it (the day kept).
    bool m_focusVue = false;
    int m_jourFocus = 0;
    QPointer<QWidget> m_flecheFocus;
    QPointer<QWidget> m_liste;
};
