#pragma once

#include "models/absence.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "widgets/focus_garde.h"
#include "widgets/hote_page.h"
#include "widgets/overlay.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TravaileursPageState;

// The clocking sheet of one worker over the roster. Its day is the day it was opened on,
// until a press falls on another day: the sheet then moves to that day (its clockings and
// absence read again) before the press is judged, so that buttons, list and undo always act
// on the day shown; a press that the new day does not allow stores nothing and says so. The day is read again after every action. The buttons stay disabled from
// a press until the day has been read again, so a double press records one clocking.
class FeuillePointage : public BottomSheet
{
    Q_OBJECT

public:
    // Result of a close by the "Historique" button.
    static QString resultatHistorique() { return QStringLiteral("historique"); }
    // A press that moved the sheet to a new day and that this day does not allow: nothing
    // was stored.
    static QString texteMinuitPasse()
    {
        return QStringLiteral("Minuit est passé : la fiche a été actualisée, pointez à nouveau");
    }

    FeuillePointage(TravaileursPageState *roster, Travailleur travailleur, DateHeure ouverture,
                    QList<Pointage> pointages, std::optional<Absence> absence,
                    QWidget *parent = nullptr);

    const QList<Pointage> &pointages() const { return m_pointages; }
    // The sheet's day.
    QDate jour() const { return dateLocale(m_jour); }
    bool occupe() const { return m_occupe; }

    // What the buttons, the chip and the list do; none throws.
    QCoro::Task<> pointer(TypePointage type);
    QCoro::Task<> annulerDernier(bool confirmer);
    QCoro::Task<> corriger(Pointage pointage);

protected:
    // The first clocking the day allows (the chip and the history come after, for Tab).
    QWidget *premiereAction() const override;

private:
    static QDate dateLocale(const DateHeure &moment);
    bool autreJour(const DateHeure &moment) const { return dateLocale(moment) != jour(); }
    // Reads the clockings of the day of `moment`; when that is another day than the sheet's,
    // its absence too, and the sheet moves to it. False when a read failed (reported; the
    // sheet keeps its day).
    QCoro::Task<bool> relire(DateHeure moment);
    // Undo names the latest clocking shown: when the press falls on another day, the sheet
    // moves there and true says that nothing is to be removed (the user has not seen that day).
    QCoro::Task<bool> suivreLAppui();
    // The sheet held while `ecriture` runs, then the day read again.
    QCoro::Task<> occuperPuisRelire(std::function<QCoro::Task<bool>()> ecriture);
    // The leave box or the clocking buttons, as the day's absence wants.
    void construireJour();
    void actualiser();

    QPointer<TravaileursPageState> m_roster;
    Travailleur m_travailleur;
    // A moment of the sheet's day: the opening, or the press that moved the sheet.
    DateHeure m_jour;
    QList<Pointage> m_pointages;
    std::optional<Absence> m_absence;
    bool m_occupe = false;

    QLabel *m_date = nullptr;
    QPushButton *m_puce = nullptr;
    QVBoxLayout *m_zoneJour = nullptr;
    QWidget *m_conge = nullptr;
    QWidget *m_boutons = nullptr;
    QHash<TypePointage, QPushButton *> m_boutonsType;
    QWidget *m_liste = nullptr;
    QVBoxLayout *m_listeLayout = nullptr;
    QPushButton *m_annulerDernier = nullptr;
    // The time row focused before the list is built again.
    FocusReconstruit m_focusListe;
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
    // Run by the page's host, which takes the dialog.
    QCoro::Task<std::optional<QTime>> demander(std::shared_ptr<HotePage> hote);

private:
    QLineEdit *m_heures = nullptr;
    QLineEdit *m_minutes = nullptr;
};
