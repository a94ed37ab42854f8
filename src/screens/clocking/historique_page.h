#pragma once

#include "database/magasin_pointages.h"
#include "models/absence.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/travailleur.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QStackedWidget;
class QTabBar;
class QToolButton;
class HistoriqueModele;

// State of the attendance history of a period, and its four exports. Testable without a
// window: messages for the user also go out through `message`.
class HistoriquePageState : public QObject
{
    Q_OBJECT

public:
    using Duree = std::chrono::microseconds;

    struct Periode
    {
        DateHeure debut;
        DateHeure fin;
    };

    // A worker shown by a load, with his main group (none when it is deleted or unknown).
    struct TravailleurVu
    {
        Travailleur travailleur;
        std::optional<GroupeFonction> groupe;
        QString nomComplet; // prénom, blank, nom
        QRgb couleur;       // the group's colour, grey without group
    };

    // One worker and day with clockings. `travailleur` indexes Donnees::travailleurs; an
    // invalid time stands for "-".
    struct LigneResume
    {
        int travailleur = 0;
        QTime arrivee;
        QDate date;
        QTime fin;
        int pauseMinutes = 0;
        Duree travail{0};
        Duree ecart{0};
    };

    struct StatsTravailleur
    {
        int travailleur = 0;
        int jours = 0; // lines with an arrival
        Duree totalTravail{0};
        Duree totalEcart{0};
        Duree moyenne{0};
    };

    struct AbsenceLigne
    {
        int travailleur = 0;
        Absence absence;
    };

    struct Resume
    {
        int jours = 0;
        int travailleurs = 0;
        Duree total{0};
        Duree moyenneJour{0};
        Duree recup{0};
        int conges = 0;
    };

    // What one load gives; replaced whole at the end of each load.
    struct Donnees
    {
        Periode periode; // the period these lines are of
        QList<TravailleurVu> travailleurs;
        // Newest day first, then nom, prenom, id.
        QList<LigneResume> lignes;
        // Workers with at least one arrival, in worker order.
        QList<StatsTravailleur> stats;
        // Indices into `stats`: most worked first, then nom, prenom, id.
        QList<int> classement;
        // First day ascending; refused requests left out.
        QList<AbsenceLigne> absences;
        Resume resume;
    };

    enum class SorteExport { excel, csv, semaine, pdf };

    // The constants of one export's flow.
    struct ConstantesExport
    {
        SorteExport sorte;
        QString valeur;       // menu value
        QString titreMenu;
        QString sousTitreMenu;
        QString titrePreview;
        QString progression;
        QString typeMime;
        QString sujet;
        QString prefixeErreur;
    };
    static const QList<ConstantesExport> &exports();
    static const ConstantesExport &constantes(SorteExport sorte);

    // Dialogs and snack bars go to the host (the screen's); a null one stands for no window.
    explicit HistoriquePageState(std::shared_ptr<HotePage> hote = nullptr, QObject *parent = nullptr);

    const Periode &periode() const { return m_periode; }
    const Donnees &donnees() const { return m_donnees; }
    const QList<LigneResume> &lignes() const { return m_donnees.lignes; }
    const QList<StatsTravailleur> &stats() const { return m_donnees.stats; }
    const QList<AbsenceLigne> &absences() const { return m_donnees.absences; }
    const TravailleurVu &travailleur(int index) const { return m_donnees.travailleurs.at(index); }
    bool chargement() const { return m_chargement.enCours(); }
    bool exportEnCours() const { return m_exportEnCours; }

    // Sets the default period (the last 30 days up to now) and starts the first load.
    void initState();
    // Loads the period in a constant number of statements. The newest load wins; a failure
    // ends the load and is reported in red. Never throws.
    QCoro::Task<> chargerDonnees();
    // Sets the period (whole days) and reloads.
    void setPeriode(QDate debut, QDate fin);
    // The range picker (2020-01-01 to tomorrow); a chosen range is loaded.
    QCoro::Task<> selectionnerPeriode();

    // ---- Exports ----

    // The flow of one export over the lines shown and their period. Ignored while another
    // export runs. Never throws.
    QCoro::Task<> exporter(SorteExport sorte);
    QCoro::Task<> exporterExcel() { return exporter(SorteExport::excel); }
    QCoro::Task<> exporterCsv() { return exporter(SorteExport::csv); }
    QCoro::Task<> exporterSemaine() { return exporter(SorteExport::semaine); }
    QCoro::Task<> exporterPdf() { return exporter(SorteExport::pdf); }
    // True for "Exporter", false for "Annuler", nullopt when dismissed.
    QCoro::Task<std::optional<bool>> showPreviewAndConfirm(QString titre, Donnees donnees);
    // nullopt when cancelled; an empty list means every company.
    QCoro::Task<std::optional<QStringList>> selectionnerSocietes();
    QCoro::Task<> afficherResultatExport(QString chemin, QString typeMime, QString sujet);

    // ---- Pure rules of the screen ----

    // A fifth of the weekly hours in whole minutes, halves away from zero (exact).
    static qint64 objectifJourMinutes(double heuresHebdo);
    static QString formaterDuree(Duree duree);
    // "-" when negative, else "+", then the absolute value.
    static QString formaterSolde(Duree duree);
    // Calendar days from the first to the last day, both included.
    static int nombreJours(const Absence &absence);
    // "38.0", "37.5".
    static QString texteHeuresHebdo(double heures);
    // Ranking bar: whole minutes of `total` over those of the first one; 0 below one minute.
    static double fractionClassement(Duree total, Duree premier);
    // The "societes" setting: split on ";", empty pieces dropped, kept as they are.
    static QStringList societes(const std::optional<QString> &parametre);

Q_SIGNALS:
    void changed();
    // A load replaced the data.
    void donneesChanged();
    void exportEnCoursChanged(bool enCours);
    // Every message shown: text, background.
    void message(const QString &texte, QColor couleur);

private:
    class CalculLignes;
    // The lines, statistics, ranking, absences and totals of a load. `travailleurs` are the
    // kept ones in order, `calcul` their days as the read worked them out (its lines are taken).
    static Donnees assembler(Periode periode, const QList<Travailleur> &travailleurs,
                             const QList<GroupeFonction> &groupes, CalculLignes &calcul,
                             const QList<Absence> &absences);
    void erreur(const QString &texte);
    void afficherMessage(const QString &texte, QColor couleur, bool progression = false);
    void finExport();

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    Periode m_periode;
    Donnees m_donnees;
    bool m_exportEnCours = false;
    quint64 m_numeroLecture = 0;
};

// "Historique & Export": the attendance of a period, its statistics and the export menu.
class HistoriquePage : public QWidget
{
    Q_OBJECT

public:
    explicit HistoriquePage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Historique & Export"); }
    HistoriquePageState *state() const { return m_state; }

    QListView *listeDetail() const { return m_detail; }
    QListView *listeStats() const { return m_statsVue; }
    HistoriqueModele *modeleDetail() const { return m_modeleDetail; }
    HistoriqueModele *modeleStats() const { return m_modeleStats; }

private:
    void actualiser();
    void construireResume();

    HistoriquePageState *m_state;
    QToolButton *m_menuExport = nullptr;
    // The export was started from the button, which takes the focus back at its end.
    bool m_focusExport = false;
    QTabBar *m_onglets = nullptr;
    QLabel *m_periode = nullptr;
    QWidget *m_resume = nullptr;
    QStackedWidget *m_corps = nullptr;
    QStackedWidget *m_pageDetail = nullptr;
    QStackedWidget *m_pageStats = nullptr;
    QListView *m_detail = nullptr;
    QListView *m_statsVue = nullptr;
    HistoriqueModele *m_modeleDetail = nullptr;
    HistoriqueModele *m_modeleStats = nullptr;
};
