#pragma once

#include "models/absence.h"
#include "models/travailleur.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"
#include "widgets/liste_cartes_peintes.h"
#include "widgets/snack_bar.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QTabWidget;

// One row of the approval lists: a request and its worker.
struct AbsenceAvecTravailleur
{
    Absence absence;
    Travailleur travailleur;
};

// State of "Approbation des congés": the leave requests of every live worker, whatever groups
// the account sees (a request nobody is shown would wait for ever), pending (oldest first)
// and processed (newest first). Testable without a window: `hote` is
// where messages and the reason's dialog go (none: nowhere).
class ApprobationCongesPageState : public QObject
{
    Q_OBJECT

public:
    static inline const QString onglet = QStringLiteral("approbation_conges");

    explicit ApprobationCongesPageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    const QList<AbsenceAvecTravailleur> &enAttente() const { return m_enAttente; }
    const QList<AbsenceAvecTravailleur> &traitees() const { return m_traitees; }
    bool chargement() const { return m_chargement.enCours(); }
    // Decisions still running, by absence id.
    bool decisionEnCours(const QString &absenceId) const { return m_enCours.contains(absenceId); }
    // The cards of a tab (0 pending, 1 processed): a decision moves or changes its row alone.
    ModeleCartes *modele(int onglet) const { return m_modeles[onglet]; }
    const AbsenceAvecTravailleur &ligneA(int onglet, int ligne) const
    {
        return (onglet == 0 ? m_enAttente : m_traitees).at(ligne);
    }
    CartePeinte carteDe(const AbsenceAvecTravailleur &ligne, bool enAttente) const;
    // Equal for rows whose cards are as tall (the list measures one card per key).
    static quint64 formeDe(const AbsenceAvecTravailleur &ligne, bool enAttente);

    // Starts chargerDonnees without waiting.
    void initState();
    // (Re)loads both lists; the load started last wins. A failure is shown in red and clears
    // the loading state. Never throws.
    QCoro::Task<void> chargerDonnees();
    // One decision at a time per request; each re-checks the account's right first and
    // reloads after. Never throw.
    QCoro::Task<void> approuver(Absence absence);
    QCoro::Task<void> refuser(Absence absence);
    // Same decision without the reason dialog (the dialog's answer given).
    QCoro::Task<void> refuserAvecMotif(Absence absence, QString motif);
    // The "Congés" workbook of every live worker's live absences in the output folder, offered
    // for sharing. Never throws.
    QCoro::Task<void> exporterExcel();

    // Every live worker's pending requests, as the pending tab counts them (home badge).
    static QCoro::Task<int> nombreDemandesEnAttente();
    // Splits the requests read from the store: those of the workers given, pending ones oldest
    // first, processed ones newest first.
    static void repartir(const QList<Travailleur> &travailleurs, const QList<Absence> &absences,
                         QList<AbsenceAvecTravailleur> &enAttente, QList<AbsenceAvecTravailleur> &traitees);

    static QString labelStatut(const QString &statut);
    static QColor couleurStatut(const QString &statut);
    // The stored label when there is one, else the kind's text.
    static QString texteType(const Absence &absence);
    // Calendar days from first to last, both included; 0 when a day is not a date.
    static int nombreJours(const QString &debut, const QString &fin);
    // "dd/MM/yyyy", or the text as stored when it is not a date.
    static QString jourAffiche(const QString &jour);
    static bool peutDecider();

Q_SIGNALS:
    void changed();
    // A workbook was written: its path and its rows, header included.
    void exporte(const QString &chemin, int lignes);

private:
    QCoro::Task<void> decider(Absence absence, bool approuve, std::optional<QString> motif);
    void message(const QString &texte, SnackKind genre);
    // {tab, row} of the request, or {-1, -1}.
    QPair<int, int> placeDe(const QString &id) const;
    void ligneChangee(const QString &id);
    // The written decision on the rows held: the request moves to the tab it now belongs to.
    void appliquerDecision(const QString &id, bool approuve, const std::optional<QString> &motif);
    void remplirModeles();

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    QList<AbsenceAvecTravailleur> m_enAttente;
    QList<AbsenceAvecTravailleur> m_traitees;
    QSet<QString> m_enCours;
    ModeleCartes *m_modeles[2];
    bool m_exportEnCours = false;
};

// "Approbation des congés": the pending and processed requests, and their export.
class ApprobationCongesPage : public QWidget
{
    Q_OBJECT

public:
    explicit ApprobationCongesPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Approbation des congés"); }
    ApprobationCongesPageState *state() const { return m_state; }
    QTabWidget *onglets() const { return m_onglets; }
    // The cards of a tab (0 pending, 1 processed).
    VueCartes *liste(int onglet) const { return onglet == 0 ? m_listeAttente : m_listeTraitees; }

private:
    void actualiser();

    ApprobationCongesPageState *m_state;
    QStackedWidget *m_corps;
    QTabWidget *m_onglets;
    VueCartes *m_listeAttente;
    VueCartes *m_listeTraitees;
    QLabel *m_videAttente;
    QLabel *m_videTraitees;
    QStackedWidget *m_pileAttente;
    QStackedWidget *m_pileTraitees;
};
