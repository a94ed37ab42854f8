#pragma once

#include "database/magasin.h"
#include "models/absence.h"
#include "models/travailleur.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The store's leave: absences and requests, their approval and planning, holidays.
class MagasinConges : public Magasin
{
public:
    // The store's one object (DatabaseHelper) seen as this area: what a caller of the area holds.
    static MagasinConges &instance();

    // Live absences covering the day ("yyyy-MM-dd").
    QCoro::Task<QList<Absence>> getAbsencesPourDate(QString jour);
    // Live absences overlapping the days, by first day.
    QCoro::Task<QList<Absence>> getAbsencesParPeriode(QString debut, QString fin);
    QCoro::Task<QList<Absence>> getAbsencesTravailleurComplet(QString travailleurId);
    // Plain insert: an existing id throws.
    QCoro::Task<> insertAbsence(Absence absence);
    QCoro::Task<> supprimerAbsence(QString absenceId);

    // Every row, by date text (recurring "MM-dd" rows first).
    QCoro::Task<QList<QVariantMap>> getJoursFeries();
    QCoro::Task<> insertJourFerie(QString date, QString nom, bool recurrent);
    QCoro::Task<> deleteJourFerie(QString jourFerieId);

    // ---- Holidays screen ----

    // A dated holiday: "yyyy-MM-dd" and its name.
    struct JourFerieDate
    {
        QString date;
        QString nom;
    };
    // One transaction: each day whose date text no row holds yet (of either kind) is stored
    // as a dated holiday; the number stored.
    QCoro::Task<int> ajouterJoursFeriesAbsents(QList<JourFerieDate> jours);

    // ---- Personal space ----

    // Outcome of a worker's own leave request.
    enum class ResultatDemandeConge {
        enregistree,
        // The worker has a live absence or request, not refused, on one of the days.
        chevauchement,
        // No live worker row has the request's worker id.
        travailleurIntrouvable,
    };
    // One job: checks that the worker exists and is not deleted, that none of his live,
    // non-refused absences overlaps the request's days, then inserts the request.
    QCoro::Task<ResultatDemandeConge> insertDemandeConge(Absence demande);

    // ---- Leave approval and absence planning ----
    // Read in one job: every worker but the deleted ones (archived and not-in-order included)
    // by surname then first name, every membership, and the live absences, latest first day
    // first. With demandesSeulement, only the leave requests (pending, refused, and approved
    // ones that carry a requester) of live workers.
    struct LectureConges
    {
        QList<Travailleur> travailleurs;
        QHash<QString, QStringList> groupesParTravailleur;
        QList<Absence> absences;
    };
    QCoro::Task<LectureConges> lireConges(bool demandesSeulement);
    // The same read with only the live absences that overlap the days from `debut` to `fin`
    // ("yyyy-MM-dd", both included), in the same order: what a month shows.
    QCoro::Task<LectureConges> lireCongesChevauchant(QString debut, QString fin);
    // Every live absence, latest first day first: what lireConges(false) reads beside the workers.
    QCoro::Task<QList<Absence>> lireAbsencesVivantes();
    // The home's badge: the pending requests of every live worker, whatever groups the
    // account sees, counted in SQL over the pending rows only, through their partial index.
    QCoro::Task<int> nombreDemandesEnAttente();
    // Decisions on a live row only; false when no row changed (deleted or unknown). A refusal
    // reason is appended to the stored comment in SQL, "Refusé car: " on a line of its own.
    QCoro::Task<bool> approuverAbsence(QString absenceId);
    QCoro::Task<bool> refuserAbsence(QString absenceId, std::optional<QString> motif);
    // Several absences in one transaction: all or none.
    QCoro::Task<> insertAbsences(QList<Absence> absences);
    // Rewrites every column of a live absence; false when it is no longer there.
    QCoro::Task<bool> remplacerAbsence(Absence absence);

protected:
    MagasinConges() = default;
};
