#pragma once

#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "widgets/chargement.h"
#include "widgets/focus_garde.h"
#include "widgets/hote_page.h"

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QPushButton;
class QVBoxLayout;
class FlowLayout;
class GrilleClavier;
class TitleBar;

// One pause line of the manual sheet.
struct PauseEntry
{
    QTime debut;
    std::optional<QTime> fin;

    bool operator==(const PauseEntry &) const = default;
};

// What the manual sheet gives back: the day to write, or absent, or technical unemployment.
struct PointageManuelResult
{
    std::optional<QTime> arrivee;
    QList<PauseEntry> pauses;
    std::optional<QTime> fin;
    bool absent = false;
    bool chomage = false;
};
Q_DECLARE_METATYPE(PointageManuelResult)

// The batch sheet's choice: the kind, and the time the picker opens on.
struct PointageLotAction
{
    TypePointage type;
    QTime heureParDefaut;
};

// State of the manual clocking screen of one group: the workers' day on a chosen date, the
// sheet that rewrites one worker's day and the batch clocking of the whole group. Testable
// without a window: messages for the user go to the host and out through `message`.
class PointageManuelPageState : public QObject
{
    Q_OBJECT

public:
    // The sheet's fields as they open.
    struct Saisie
    {
        QTime arrivee;
        QList<PauseEntry> pauses;
        std::optional<QTime> fin;
        bool avaitPointages = false;
    };

    // A null host stands for no window.
    explicit PointageManuelPageState(GroupeFonction groupe, std::shared_ptr<HotePage> hote = nullptr,
                                     QObject *parent = nullptr);

    const GroupeFonction &groupe() const { return m_groupe; }
    QColor couleurGroupe() const { return QColor::fromRgba(GroupeFonction::couleurDepuisHex(m_groupe.couleur())); }


    const QList<Travailleur> &travailleurs() const { return m_travailleurs; }
    // The worker's live clockings of the date as last loaded, in time order.
    QList<PointageLu> pointagesDe(const QString &travailleurId) const { return m_pointages.value(travailleurId); }
    bool chargement() const { return m_chargement.enCours(); }
    bool triAlphabetique() const { return m_triAlphabetique; }
    const QStringList &filtreStatuts() const { return m_filtreStatuts; }
    const DateHeure &datePointage() const { return m_datePointage; }
    bool feuilleOuverte() const { return m_feuilleOuverte; }
    bool lotEnCours() const { return m_lotEnCours; }

    // Adds the label, or removes it when already selected.
    void basculerFiltreStatut(const QString &libelle);
    void viderFiltreStatuts();
    void basculerTri();

    // datePointage = now, then a load (not awaited).
    void initState();
    // Reloads the group's workers and their clockings of datePointage: two reads, whatever
    // the number of workers. A newer load supersedes a running one; a failure is reported.
    // Never throws.
    QCoro::Task<> charger();
    // 00:00 of that day, then a load.
    QCoro::Task<> setJour(QDate jour);
    // The date picker between premierJour() and dernierJour(now); a picked day is loaded.
    QCoro::Task<> choisirDate();

    // The workers shown: the status filter, then the sort.
    QList<Travailleur> travailleursVisibles() const;
    QString statutLabel(const Travailleur &travailleur) const;
    QRgb statutCouleur(const Travailleur &travailleur) const;
    QString statutIcone(const Travailleur &travailleur) const;
    // "HH:mm" of the first arrival, " → " and the first end of day when there is one; empty
    // without an arrival.
    QString texteHeures(const Travailleur &travailleur) const;

    // ---- One worker's day ----

    // Reads the worker's day afresh, opens the sheet and applies its result, then reloads.
    // Nothing while a sheet is open or being written. Never throws.
    QCoro::Task<> ouvrirPointageManuel(Travailleur travailleur);
    // Replace the worker's day of datePointage in one transaction; false when the store
    // failed (reported, the day left as it was). None throws.
    QCoro::Task<bool> appliquerPointageManuel(Travailleur travailleur, QTime arrivee, QList<PauseEntry> pauses,
                                              std::optional<QTime> fin);
    QCoro::Task<bool> appliquerAbsent(Travailleur travailleur);
    QCoro::Task<bool> appliquerChomage(Travailleur travailleur);

    // ---- Batch ----

    // Loaded workers whose day does not exclude them, in loaded order (the filter ignored).
    QList<Travailleur> eligiblesLot() const;
    // The batch flow: sheet, time, confirmation, then appliquerLot. One at a time. Never throws.
    QCoro::Task<> pointageLot();
    // One kind at hh:mm of datePointage's day for the listed workers, checked and written in
    // one transaction, then a reload and the result. False when the store failed (nothing
    // written, reported). Never throws.
    QCoro::Task<bool> appliquerLot(TypePointage type, QTime heure, QStringList travailleurIds);

    // ---- Pure rules of the screen ----

    // Prefill of the sheet from the day's clockings: the first arrival and the first end of
    // day (those the tile and the worked time use); one pause line per pause start, paired
    // by order with the pause ends; the line 12:00-12:30 only on an empty day.
    static Saisie saisieInitiale(const QList<Pointage> &pointages);
    // The clockings a sheet result writes on the day: arrival, each pause start and its
    // end, the end of day; new ids, unsynced.
    static QList<Pointage> pointagesDuJour(const QString &travailleurId, QDate jour, QTime arrivee,
                                           const QList<PauseEntry> &pauses, std::optional<QTime> fin);
    static QDate premierJour() { return QDate(2020, 1, 1); }
    // Tomorrow by the calendar (not 24 hours later, which a clock change moves).
    static QDate dernierJour(const DateHeure &maintenant);
    // "mardi 10 juin 2025".
    static QString texteDate(const DateHeure &jour);
    static QString iconeStatut(std::optional<TypePointage> dernier);
    static QString pluriel(int n) { return n >= 2 ? QStringLiteral("s") : QString(); }
    static QString texteEligibles(int n);
    static QString texteExclus(int m);
    static QString texteConfirmation(TypePointage type, QTime heure, int n);
    static QString texteResultatLot(TypePointage type, int ecrits, int ignores);
    // The four batch actions, in the sheet's order.
    static QList<PointageLotAction> actionsLot(const DateHeure &datePointage);
    static QString libelleBoutonLot(TypePointage type);

Q_SIGNALS:
    void changed();
    // A message for a snack bar: text, background, duration in ms (-1: the default).
    void message(const QString &texte, QColor couleur, int dureeMs);

private:
    struct Lu;
    void erreur(const QString &texte);
    // The state's message: to the host, and out through `message`.
    void annoncer(const QString &texte, QColor couleur, int dureeMs);
    QCoro::Task<bool> marquerJour(Travailleur travailleur, TypePointage type);
    std::optional<TypePointage> dernierDe(const QString &travailleurId) const;

    GroupeFonction m_groupe;
    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    QList<Travailleur> m_travailleurs;
    QHash<QString, QList<PointageLu>> m_pointages;
    bool m_triAlphabetique = false;
    QStringList m_filtreStatuts;
    DateHeure m_datePointage;
    bool m_feuilleOuverte = false;
    bool m_lotEnCours = false;
};

// "Pointage manuel" of a group: the workers' day on a chosen date, their sheet, and the
// batch clocking of the whole group.
class PointageManuelPage : public QWidget
{
    Q_OBJECT

public:
    explicit PointageManuelPage(GroupeFonction groupe, QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Pointage manuel"); }
    PointageManuelPageState *state() const { return m_state; }

private:
    void actualiser();
    void construireListe();

    PointageManuelPageState *m_state;
    TitleBar *m_barre = nullptr;
    QToolButton *m_filtre = nullptr;
    QToolButton *m_tri = nullptr;
    QToolButton *m_lot = nullptr;
    QStackedWidget *m_corps = nullptr;
    QPushButton *m_barreDate = nullptr;
    QWidget *m_puces = nullptr;
    FlowLayout *m_pucesLayout = nullptr;
    QScrollArea *m_defilement = nullptr;
    QWidget *m_liste = nullptr;
    QVBoxLayout *m_listeLayout = nullptr;
    GrilleClavier *m_clavier = nullptr;
    FocusReconstruit m_focusTuiles;
    QLabel *m_vide = nullptr;
};
