#pragma once

#include "models/absence.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "widgets/overlay.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTime>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TravaileursPageState;

// The clocking sheet of one worker over the roster. Its day is the day it was opened on;
// it is read again after every action. The clocking buttons stay disabled from a press until
// the day has been read again, so a double press records one clocking.
class FeuillePointage : public BottomSheet
{
    Q_OBJECT

public:
    // Result of a close by the "Historique" button.
    static QString resultatHistorique() { return QStringLiteral("historique"); }

    FeuillePointage(TravaileursPageState *roster, Travailleur travailleur, DateHeure ouverture,
                    QList<Pointage> pointages, std::optional<Absence> absence,
                    QWidget *parent = nullptr);

    const QList<Pointage> &pointages() const { return m_pointages; }
    bool occupe() const { return m_occupe; }

    // What the buttons, the chip and the list do; none throws.
    QCoro::Task<> pointer(TypePointage type);
    QCoro::Task<> annulerDernier(bool confirmer);
    QCoro::Task<> corriger(Pointage pointage);

private:
    QCoro::Task<> relire();
    void actualiser();

    QPointer<TravaileursPageState> m_roster;
    Travailleur m_travailleur;
    DateHeure m_ouverture;
    QList<Pointage> m_pointages;
    std::optional<Absence> m_absence;
    bool m_occupe = false;

    QPushButton *m_puce = nullptr;
    QWidget *m_boutons = nullptr;
    QHash<TypePointage, QPushButton *> m_boutonsType;
    QWidget *m_liste = nullptr;
    QVBoxLayout *m_listeLayout = nullptr;
    QPushButton *m_annulerDernier = nullptr;
    QWidget *m_separateur = nullptr;
};

// "Modifier l'heure": hour and minute fields; "Valider" closes only on a valid time.
class SaisieHeureDialog : public ModalDialog
{
    Q_OBJECT

public:
    explicit SaisieHeureDialog(QTime initiale, QWidget *parent = nullptr);
    QLineEdit *champHeures() const { return m_heures; }
    QLineEdit *champMinutes() const { return m_minutes; }
    // The chosen time, or nullopt when cancelled or dismissed.
    QCoro::Task<std::optional<QTime>> demander(QWidget *hote);

private:
    QLineEdit *m_heures = nullptr;
    QLineEdit *m_minutes = nullptr;
};
