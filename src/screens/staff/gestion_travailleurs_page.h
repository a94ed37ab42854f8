#pragma once

#include "models/groupe_fonction.h"
#include "models/resume_travailleur.h"
#include "screens/staff/liste_cartes_travailleurs.h"
#include "services/droits.h"
#include "services/suite_ecriture.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QStackedWidget;
class QToolButton;

// State of "Gestion des travailleurs": the workers the account may see, their groups, the
// group filter and the archived toggle. Testable without a window: `hote` is where messages
// and dialogs go (none: nowhere).
class GestionTravaileursPageState : public QObject
{
    Q_OBJECT

public:
    explicit GestionTravaileursPageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    const QList<ResumeTravailleur> &travailleurs() const { return m_travailleurs; }
    const QList<GroupeFonction> &groupes() const { return m_groupes; }
    const QHash<QString, GroupeFonction> &groupesParId() const { return m_groupesParId; }
    // Each worker's group ids by position in travailleurs() (empty for a worker without a
    // loaded membership).
    const QList<QStringList> &groupeIdsParPosition() const { return m_idsParPosition; }
    bool chargement() const { return m_chargeur.enCours(); }
    // Goes up at each load that brings data.
    quint64 versionDonnees() const { return m_version; }
    const std::optional<QString> &groupeFiltre() const { return m_groupeFiltre; }
    // In memory: no reload.
    void setGroupeFiltre(std::optional<QString> groupeId);
    bool afficherArchives() const { return m_afficherArchives; }
    // Flips the toggle and reloads.
    void basculerArchives();

    // The loaded workers after the group filter, in the loaded order.
    QList<ResumeTravailleur> travailleursFiltres() const;
    // The same as positions in travailleurs(): no copy of the workers.
    QList<qsizetype> positionsFiltrees() const;
    // The worker's position in travailleurs(), or -1.
    qsizetype positionDe(const QString &travailleurId) const;
    // The worker's loaded groups, in the order of his group ids.
    QList<GroupeFonction> groupesDe(const ResumeTravailleur &travailleur) const;
    // "0 travailleur", "1 travailleur", "2 travailleurs".
    static QString texteNombre(int nombre);

    // Starts chargerDonnees without waiting.
    void initState();
    // (Re)loads groups, workers and memberships in three statements; the newest load wins.
    // A failure clears the loading state and is shown in red. Never throws.
    QCoro::Task<void> chargerDonnees();
    // The worker form, on the worker's row as stored when it opens; without a worker it
    // creates one. Reloads after a save. Never throws.
    QCoro::Task<void> afficherDialogue(std::optional<QString> travailleurId = std::nullopt);
    // Card actions: the right is asked again when they run, the card's buttons are held
    // meanwhile. Never throw.
    QCoro::Task<void> confirmerArchivage(ResumeTravailleur travailleur);
    QCoro::Task<void> restaurerTravailleur(ResumeTravailleur travailleur);
    QCoro::Task<void> confirmerSuppression(ResumeTravailleur travailleur);
    // Writes the staff workbook and offers to share it. Never throws.
    QCoro::Task<void> exporterPersonnelExcel();
    // The file of the last export that succeeded.
    const QString &dernierExport() const { return m_dernierExport; }

    // An action of this worker's card is running.
    bool actionEnCours(const QString &travailleurId) const { return m_actions.contains(travailleurId); }
    // Writes started by this screen that have not ended yet (their pushes included).
    int travauxEnCours() const { return m_travaux; }

    // What the worker's card shows.
    ApercuTravailleur carteDe(const ResumeTravailleur &travailleur) const;

Q_SIGNALS:
    void changed();
    void filtreChange();
    // The card of this worker must show its buttons held or free again.
    void actionChangee(const QString &travailleurId);
    void travauxTermines();

private:
    void refus(const QString &texte);
    // False, with the refusal shown, when the account may not.
    bool autorise(Action action);
    bool commencerAction(const QString &travailleurId);
    void finirAction(const QString &travailleurId);
    void message(const QString &texte, int genre);
    // The card's question; false (buttons freed) when answered no or the right has gone since.
    QCoro::Task<bool> confirmerPuisVerifier(QString id, QString titre, QString question, QString bouton,
                                            TonConfirmation ton, Action droit);
    // A card's write while its buttons are held, then what follows it and the reload.
    QCoro::Task<void> ecrireCarte(QString id, Ecriture quoi, std::function<QCoro::Task<>()> ecriture, QString succes,
                                  int genre);
    struct Question {
        QString titre, texte, bouton;
        TonConfirmation ton = {};
    };
    // A card's action: the right, the held buttons, its question if it asks one, then the write.
    QCoro::Task<void> actionCarte(QString id, Action droit, std::optional<Question> question, Ecriture quoi,
                                  std::function<QCoro::Task<>()> ecriture, QString succes, int genre);

    QStringList groupeIdsDe(const QString &travailleurId) const;

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargeur;
    QList<ResumeTravailleur> m_travailleurs;
    QList<GroupeFonction> m_groupes;
    QHash<QString, GroupeFonction> m_groupesParId;
    QList<QStringList> m_idsParPosition;
    // Worker id -> position, made at the first look-up by id (the list goes by position).
    mutable std::optional<QHash<QString, qsizetype>> m_positionParId;
    // For the filter: every position, and those of each group's members.
    QList<qsizetype> m_toutes;
    mutable std::optional<QHash<QString, QList<qsizetype>>> m_positionsParGroupe;
    std::optional<QString> m_groupeFiltre;
    bool m_afficherArchives = false;
    bool m_formulaireOuvert = false;
    bool m_exportEnCours = false;
    QSet<QString> m_actions;
    int m_travaux = 0;
    quint64 m_version = 0;
    QString m_dernierExport;
};

// "Gestion des travailleurs": the worker list with its filter bar.
class GestionTravaileursPage : public QWidget
{
    Q_OBJECT

public:
    explicit GestionTravaileursPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Gestion des travailleurs"); }
    GestionTravaileursPageState *state() const { return m_state; }
    ListeCartesTravailleurs *liste() const { return m_liste; }
    QComboBox *filtre() const { return m_filtre; }
    QLabel *compteur() const { return m_compteur; }
    QToolButton *boutonArchives() const { return m_archives; }

private:
    void actualiser();
    void remplirFiltre();
    void afficherListe();
    void actualiserBoutons(const QString &travailleurId);
    void lancerAction(const QString &travailleurId, ActionCarte action);
    // Opens the staff import over this screen.
    void ouvrirImportExcel();

    GestionTravaileursPageState *m_state;
    QStackedWidget *m_corps;
    ListeCartesTravailleurs *m_liste;
    QComboBox *m_filtre;
    QLabel *m_compteur;
    QToolButton *m_archives;
    QToolButton *m_ajouter;
    // The data the list's cards were built from.
    quint64 m_versionCartes = 0;
};
