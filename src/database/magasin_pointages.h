#pragma once

#include "database/magasin.h"
#include "models/absence.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <span>
#include <vector>

// The live clockings of a period by worker id: his days, ascending.
using PointagesParTravailleur = QHash<QString, QList<JourDePointages>>;

// Takes a period's clockings as they are read, on a thread of the read (never the caller's),
// one call at a time.
class LecteurPointages
{
public:
    virtual ~LecteurPointages() = default;
    // A clocking of the worker at `place` in the list read, on his local calendar day `jour`.
    virtual void pointage(qsizetype place, QDate jour, const PointageLu &pointage) = 0;
    // Drops what was given for the worker at `place`.
    virtual void oublier(qsizetype place) = 0;
    // The read is over: every row was given.
    virtual void terminer() {}
};

// A reader that takes each worker's clockings a whole day at a time: each worker-day once,
// when the worker's next day begins, or when the read is over.
class LecteurJours : public LecteurPointages
{
public:
    explicit LecteurJours(qsizetype travailleurs) : m_enCours(size_t(travailleurs)) {}
    void pointage(qsizetype place, QDate jour, const PointageLu &pointage) final;
    void oublier(qsizetype place) final;
    void terminer() final;

protected:
    // The worker's clockings of one day, in time order.
    virtual void jour(qsizetype place, QDate jour, std::span<const PointageLu> pointages) = 0;
    // Drops every day given for the worker.
    virtual void oublierJours(qsizetype place) = 0;

private:
    struct EnCours
    {
        QDate jour;
        std::vector<PointageLu> pointages;
    };
    void fermer(qsizetype place);
    std::vector<EnCours> m_enCours;
};

// The store's clockings: a worker's day and periods, manual and batch clocking, cattle counts
// and the daily dashboard.
class MagasinPointages : public Magasin
{
public:
    // The store's one object (DatabaseHelper) seen as this area: what a caller of the area holds.
    static MagasinPointages &instance();

    // Operations given a date-time use only its local calendar day.

    // Live clockings of the worker on that day, by horodatage.
    QCoro::Task<QList<Pointage>> getPointagesDuJour(QString travailleurId, DateHeure jour);
    // Live clockings from the first day to the last day, both whole days, by horodatage.
    QCoro::Task<QList<Pointage>> getPointagesTravailleurParPeriode(QString travailleurId,
                                                                  DateHeure debut, DateHeure fin);
    // The same period for every worker, or for the listed ones only, in one statement (a range
    // on the time index): worker id -> his days with clockings, by local calendar day in
    // ascending order, each day once (a time with a zone joins its local day whatever its
    // text's place), each day's rows in the order read. A worker without clockings has no
    // entry; an empty list reads nothing.
    QCoro::Task<PointagesParTravailleur> getPointagesParPeriode(DateHeure debut, DateHeure fin,
                                                                std::optional<QStringList> travailleurIds = std::nullopt);
    // The same read for the listed workers, handed to `lecteur` while SQLite reads on (no day
    // lists are built): each worker's rows by local calendar day in ascending order, each
    // day's in time order, then `terminer`. A worker whose rows come out of day order (a time
    // with a zone on an earlier local day than the text before it) is dropped by `oublier`,
    // then given again whole, in day order, after the others (one more read for all such
    // workers). An empty list reads nothing and calls nothing.
    QCoro::Task<> parcourirPointagesDesTravailleurs(DateHeure debut, DateHeure fin, QStringList travailleurIds,
                                                    std::shared_ptr<LecteurPointages> lecteur);
    // An existing id leaves the table unchanged.
    QCoro::Task<> insertPointage(Pointage pointage);
    // The day's last live clocking is marked deleted and unsynced; nothing on an empty day.
    QCoro::Task<> supprimerDernierPointage(QString travailleurId, DateHeure jour);
    // New local time, unsynced, stamped.
    QCoro::Task<> updatePointageHorodatage(QString pointageId, DateHeure horodatage);

    // ---- Manual and batch clocking ----

    // One transaction: the worker's live clockings of the day of `jour` are marked deleted,
    // unsynced and stamped, then `nouveaux` are inserted (an existing id fails the whole).
    // Gives the clockings replaced, in time order.
    QCoro::Task<QList<Pointage>> remplacerPointagesDuJour(QString travailleurId, DateHeure jour,
                                                          QList<Pointage> nouveaux);
    struct ResultatLot
    {
        int ecrits = 0;
        // Allowed the kind, but their last clocking is later than the batch time.
        int ignores = 0;
    };
    // One transaction, judged on the live clockings of the day of `moment` as they are then:
    // each listed worker still eligible whose last clocking allows the kind next gets one new
    // clocking of the kind at `moment`, unless his last clocking is later than `moment`.
    QCoro::Task<ResultatLot> insererPointagesLot(QStringList travailleurIds, TypePointage type,
                                                 DateHeure moment);

    // Rows from the first day to the last day, both included, latest first.
    QCoro::Task<QList<QVariantMap>> getBovinsParPeriode(DateHeure debut, DateHeure fin);
    // Upsert by day, stamped.
    QCoro::Task<> setBovinsJournalierAvecIncidents(DateHeure jour, int nombre,
                                                   std::optional<QString> incidents);

    // ---- Cattle count screen ----

    // The day's row (id, date, nombre, incidents, updated_at), or nullopt.
    QCoro::Task<std::optional<QVariantMap>> getBovinJour(DateHeure jour);
    // The row's count, stamped now.
    QCoro::Task<> updateBovinNombre(QString id, int nombre);
    // Removes the row and records the id as deleted in the same transaction, so that a pull
    // does not bring it back.
    QCoro::Task<> supprimerBovin(QString id);
    // Appends an incident type to the setting "types_incidents_bovins" as it is stored at
    // that moment, in one transaction, and gives the new list. nullopt, and nothing written,
    // when a stored type equals it without regard to case.
    QCoro::Task<std::optional<QStringList>> ajouterTypeIncidentBovin(QString type);

    // ---- Daily dashboard ----
    // Read in one job: the live workers neither archived nor out of order, by surname then
    // first name; every membership; the live absences covering the day ("yyyy-MM-dd"), of
    // every status; the holidays, dated ones as "yyyy-MM-dd" and recurring ones as "MM-dd".
    struct LectureTableauDeBord
    {
        QList<Travailleur> travailleurs;
        QHash<QString, QStringList> groupesParTravailleur;
        QList<Absence> absences;
        QSet<QString> feriesDates;
        QSet<QString> feriesRecurrents;
    };
    QCoro::Task<LectureTableauDeBord> lireTableauDeBord(QString jour);

protected:
    MagasinPointages() = default;
};
