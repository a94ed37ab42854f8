/*
 * Gathers what the dashboard needs for one day into a LectureTableauDeBord: the workers shown,
 * every worker's group ids, the absences covering the day, and the public holidays split into
 * recurring and dated sets.
 */
#include "database/magasin_pointages.h"
#include "database/requetes.h"

#include <QSqlQuery>

using namespace requetes;

// The dashboard's reads: everything but the clockings in one job, a few statements whatever
// the number of workers.

QCoro::Task<MagasinPointages::LectureTableauDeBord> MagasinPointages::lireTableauDeBord(QString jour)
{
    co_return co_await handle().run([=](SqlConnection &c) {
        LectureTableauDeBord lecture;
        // Only workers that are not deleted, not archived and marked en_ordre are listed.
        lecture.travailleurs = enregistrements<Travailleur>(
            c.select(QStringLiteral("SELECT * FROM travailleurs WHERE supprime = 0 AND archive = 0 AND en_ordre = 1 "
                                    "ORDER BY nom, prenom")));
        // Memberships are collected for every worker, not only for those kept above.
        c.selectEach(QStringLiteral("SELECT travailleur_id, groupe_id FROM travailleur_groupes "
                                    "ORDER BY travailleur_id, groupe_id"),
                     {}, [&](const QSqlQuery &q) {
                         lecture.groupesParTravailleur[q.value(0).toString()].append(q.value(1).toString());
                     });
        // An absence covers the day when date_debut <= jour <= date_fin, compared as text, and any
        // statut is included.
        lecture.absences = enregistrements<Absence>(
            c.select(QStringLiteral("SELECT * FROM absences WHERE date_debut <= ? AND date_fin >= ? AND supprime = 0 "
                                    "ORDER BY date_debut, id"),
                     {jour, jour}));
        // A recurrent value of 1 files the date among the recurring holidays, and anything else
        // among the dated ones.
        c.selectEach(QStringLiteral("SELECT date, recurrent FROM jours_feries"), {}, [&](const QSqlQuery &q) {
            (q.value(1).toLongLong() == 1 ? lecture.feriesRecurrents : lecture.feriesDates).insert(q.value(0).toString());
        });
        return lecture;
    });
}
