/*
 * Reads and writes the store's absences and public holidays for MagasinConges, each call queued as
 * a job on the shared handle through run or transaction and awaited as a coroutine. Arguments are
 * built on the caller's side before queuing, so each job captures only plain values. The simple
 * reads build each Absence from positional values through absencesLues, while the approval and
 * planning reads use absencesDirectes, which reads SQLite values directly, shares repeated strings
 * and falls back to Absence::fromValeurs for a row of unexpected kinds. Absences are deleted
 * softly (supprime = 1), holidays outright with noterSuppression in the same transaction, and
 * checks that must not race with another write run in one transaction with their insert.
 */
#include "database/magasin_conges.h"
#include "database/requetes_accueil.h"
#include "database/textes_lus.h"
#include "database/requetes.h"

#include "models/horodatage.h"
#include "models/identifiant.h"

#include <QSet>
#include <QSqlQuery>

using namespace requetes;

namespace {

// Absences read by position, in the order of Absence::colonnes(): no map per row.
QString selectionAbsences()
{
    // A function-local static, so the column list is joined once; the trailing space lets the
    // caller's conditions follow directly.
    static const QString debut = QStringLiteral("SELECT ") + Absence::colonnes().join(QStringLiteral(", "))
        + QStringLiteral(" FROM absences ");
    return debut;
}

QList<Absence> absencesLues(SqlConnection &c, const QString &conditions, const QVariantList &arguments)
{
    // selectionAbsences lists exactly these columns in this order, so value i of a row is column i
    // of colonnes().
    const qsizetype nombre = Absence::colonnes().size();
    QList<Absence> absences;
    // Reused for every row and cleared each time, so each row does not start a fresh list.
    QVariantList valeurs;
    c.selectEach(selectionAbsences() + conditions, arguments, [&](const QSqlQuery &q) {
        valeurs.clear();
        for (int i = 0; i < nombre; ++i)
            valeurs.append(q.value(i));
        absences.append(Absence::fromValeurs(valeurs));
    });
    return absences;
}

} // namespace

// ---- Absences ----

QCoro::Task<QList<Absence>> MagasinConges::getAbsencesPourDate(QString jour)
{
    // A day is covered when it lies between both ends inclusive: an absence from day 3 to day 7 is
    // returned for days 3 through 7.
    co_return co_await handle().run([=](SqlConnection &c) {
        return absencesLues(c, QStringLiteral("WHERE date_debut <= ? AND date_fin >= ? AND supprime = 0"),
                            {jour, jour});
    });
}

QCoro::Task<QList<Absence>> MagasinConges::getAbsencesParPeriode(QString debut, QString fin)
{
    co_return co_await handle().run([=](SqlConnection &c) {
        // Overlap test: the absence ends on or after the period's start and starts on or before
        // its end, so period 10 to 20 catches an absence 5 to 12 but not 1 to 9.
        return absencesLues(c, QStringLiteral("WHERE date_fin >= ? AND date_debut <= ? AND supprime = 0 "
                                              "ORDER BY date_debut"),
                            {debut, fin});
    });
}

QCoro::Task<QList<Absence>> MagasinConges::getAbsencesTravailleurComplet(QString travailleurId)
{
    co_return co_await handle().run([=](SqlConnection &c) {
        // Reads by column name through enregistrements rather than by position, newest start
        // first.
        return enregistrements<Absence>(
            c.select(QStringLiteral("SELECT * FROM absences WHERE travailleur_id = ? AND supprime = 0 "
                                    "ORDER BY date_debut DESC"),
                     {travailleurId}));
    });
}

QCoro::Task<> MagasinConges::insertAbsence(Absence absence)
{
    // Built before queuing: the job then holds only the bound values, in the order of
    // Absence::colonnes().
    const QVariantList arguments = valeurs(absence.toMap(), Absence::colonnes());
    co_return co_await handle().run([=](SqlConnection &c) {
        c.execute(insertion(QStringLiteral("absences"), Absence::colonnes(), false), arguments);
    });
}

QCoro::Task<> MagasinConges::supprimerAbsence(QString absenceId)
{
    // Taken once at call time and given to stamp_local with the row's old updated_at; the row
    // stays, flagged, so every read filtering supprime = 0 drops it.
    const QString maintenant = maintenantUtcIso();
    co_return co_await handle().run([=](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE absences SET supprime = 1, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {maintenant, absenceId});
    });
}

// ---- Public holidays ----

QCoro::Task<QList<QVariantMap>> MagasinConges::getJoursFeries()
{
    co_return co_await handle().run(
        [=](SqlConnection &c) { return c.select(QStringLiteral("SELECT * FROM jours_feries ORDER BY date")); });
}

QCoro::Task<> MagasinConges::insertJourFerie(QString date, QString nom, bool recurrent)
{
    const QString id = nouvelIdentifiant();
    co_return co_await handle().run([=](SqlConnection &c) {
        // The flag is stored as the integer 1 or 0.
        c.execute(QStringLiteral("INSERT INTO jours_feries (id, date, nom, recurrent) VALUES (?, ?, ?, ?)"),
                  {id, date, nom, qlonglong(recurrent ? 1 : 0)});
    });
}

QCoro::Task<> MagasinConges::deleteJourFerie(QString jourFerieId)
{
    // Remembered so that the next pull does not bring the holiday back.
    co_return co_await handle().transaction([=](SqlConnection &c) {
        // Delete and record share one transaction: should noterSuppression throw, the delete is
        // rolled back too.
        c.execute(QStringLiteral("DELETE FROM jours_feries WHERE id = ?"), {jourFerieId});
        noterSuppression(c, QStringLiteral("jours_feries"), jourFerieId);
    });
}

// Public holidays added in a batch (the Easter-based days of a year).

QCoro::Task<int> MagasinConges::ajouterJoursFeriesAbsents(QList<JourFerieDate> jours)
{
    // One id per input day, made before queuing and also for days later skipped; ids[i] belongs to
    // jours[i].
    QStringList ids;
    for (qsizetype i = 0; i < jours.size(); ++i)
        ids << nouvelIdentifiant();
    // The dates are read inside the inserting transaction: a second batch started meanwhile
    // waits for this one and then sees its rows.
    co_return co_await handle().transaction([jours, ids](SqlConnection &c) {
        // Every date already stored, whatever its name or recurrence, blocks a new row for that
        // date.
        QSet<QString> presentes;
        for (const QVariantMap &l : c.select(QStringLiteral("SELECT date FROM jours_feries")))
            presentes.insert(l.value(QStringLiteral("date")).toString());
        int ajoutes = 0;
        for (qsizetype i = 0; i < jours.size(); ++i) {
            if (presentes.contains(jours[i].date))
                continue;
            c.execute(QStringLiteral("INSERT INTO jours_feries (id, date, nom, recurrent) VALUES (?, ?, ?, 0)"),
                      {ids[i], jours[i].date, jours[i].nom});
            // Adding the inserted date means two entries with the same date in one batch give one
            // row and ajoutes = 1.
            presentes.insert(jours[i].date);
            ++ajoutes;
        }
        // The count of rows actually added: 0 for an empty list or when every date was present.
        return ajoutes;
    });
}

// ---- Personal space ----

QCoro::Task<MagasinConges::ResultatDemandeConge> MagasinConges::insertDemandeConge(Absence demande)
{
    const QVariantList arguments = valeurs(demande.toMap(), Absence::colonnes());
    const QString travailleurId = demande.travailleurId();
    const QString debut = demande.dateDebut();
    const QString fin = demande.dateFin();
    // Check and insert in one transaction: two sends of the same days cannot both pass.
    co_return co_await handle().transaction([=](SqlConnection &c) {
        // An invalid result means no row: the worker is unknown or deleted.
        const QVariant vivant = c.scalar(
            QStringLiteral("SELECT 1 FROM travailleurs WHERE id = ? AND supprime = 0"), {travailleurId});
        if (!vivant.isValid())
            return ResultatDemandeConge::travailleurIntrouvable;
        // Any live absence of the worker not refused, pending ones included, blocks the request
        // when it starts on or before the new end and ends on or after the new start: a request 10
        // to 14 clashes with an existing 14 to 20.
        const QVariant chevauche = c.scalar(
            QStringLiteral("SELECT 1 FROM absences WHERE travailleur_id = ? AND supprime = 0 "
                           "AND statut <> 'refuse' AND date_debut <= ? AND date_fin >= ? LIMIT 1"),
            {travailleurId, fin, debut});
        if (chevauche.isValid())
            return ResultatDemandeConge::chevauchement;
        // Only reached when both checks found nothing, inside the same transaction as they were.
        c.execute(insertion(QStringLiteral("absences"), Absence::colonnes(), false), arguments);
        return ResultatDemandeConge::enregistree;
    });
}

// ---- Leave approval and planning ----

namespace {

// Absences read by position, in the order of Absence::colonnes(), straight from SQLite: each
// record is built from the columns themselves. A row with a value of a kind its column does
// not take goes through Absence::fromValeurs, which reports it as every other read does.
QList<Absence> absencesDirectes(SqlConnection &c, const QString &sql, const QVariantList &parametres = {})
{
    const qsizetype nombre = Absence::colonnes().size();
    QList<Absence> absences;
    QVariantList valeurs;
    // One pool per column whose values repeat across rows, so equal texts are read through the
    // same pool.
    TexteRepete typesLibelles, statuts, demandeurs, stamps;
    // Thousands of absences name a few hundred workers and days: one string each.
    TextesPartages travailleurs, jours;
    // A null column gives nullopt; otherwise the text goes through the given pool, or, with none,
    // becomes a fresh string from UTF-8.
    auto texteOuNull = [](const DirectRow &ligne, int i, TexteRepete *repete) -> std::optional<QString> {
        if (ligne.isNull(i))
            return std::nullopt;
        return repete ? repete->lire(ligne.text(i)) : QString::fromUtf8(ligne.text(i));
    };
    c.selectEachDirect(sql, parametres, [&](const DirectRow &ligne) {
        // Positions follow Absence::colonnes(): 0, 1, 2, 4 and 5 must be text, 3, 6, 8, 9 and 10
        // text or null, 7 null or an integer.
        bool conforme = true;
        for (int i : {0, 1, 2, 4, 5})
            conforme = conforme && ligne.isText(i);
        for (int i : {3, 6, 8, 9, 10})
            conforme = conforme && (ligne.isNull(i) || ligne.isText(i));
        conforme = conforme && (ligne.isNull(7) || ligne.isInteger(7));
        // Any column of another kind sends the whole row through the generic values, which
        // fromValeurs reports.
        if (!conforme) {
            valeurs.clear();
            for (int i = 0; i < nombre; ++i)
                valeurs.append(ligne.value(i));
            absences.append(Absence::fromValeurs(valeurs));
            return;
        }
        const QByteArrayView code = ligne.text(2);
        // A code other than the three known ones becomes autre.
        TypeAbsence type = TypeAbsence::autre;
        if (code == "conge")
            type = TypeAbsence::conge;
        else if (code == "maladie")
            type = TypeAbsence::maladie;
        else if (code == "sanssolde")
            type = TypeAbsence::sanssolde;
        Absence::Options options;
        options.typeLibelle = texteOuNull(ligne, 3, &typesLibelles);
        // Only the integer 1 marks a deleted row; null or any other integer reads as live.
        options.supprime = !ligne.isNull(7) && ligne.integer(7) == 1;
        options.updatedAt = texteOuNull(ligne, 10, &stamps);
        // A null statut reads as approved.
        options.statut = texteOuNull(ligne, 8, &statuts).value_or(Absence::statutApprouve());
        options.demandePar = texteOuNull(ligne, 9, &demandeurs);
        // The worker id and both days, which repeat most, go through the shared pools.
        absences.append(Absence(QString::fromUtf8(ligne.text(0)), travailleurs.lire(ligne.text(1)), type,
                                jours.lire(ligne.text(4)), jours.lire(ligne.text(5)),
                                texteOuNull(ligne, 6, nullptr), std::move(options)));
    });
    return absences;
}

QString colonnesAbsences(const QString &alias)
{
    // Each column is prefixed with the alias, so column x becomes a.x, matching the positions
    // absencesDirectes expects.
    QStringList noms;
    for (const QString &colonne : Absence::colonnes())
        noms << alias + QLatin1Char('.') + colonne;
    return noms.join(QStringLiteral(", "));
}

} // namespace

namespace {

// Shared by lireConges and lireAbsencesVivantes: live absences, newest start first.
constexpr const char *absencesVivantes = "WHERE a.supprime = 0 ORDER BY a.date_debut DESC";

// The workers, their groups and the absences that `absences` (after "FROM absences a ") selects.
MagasinConges::LectureConges lireCongesOu(SqlConnection &c, const QString &absences, const QVariantList &valeurs)
{
    MagasinConges::LectureConges lecture;
    // Workers, group links and absences are read in one job on the same connection, one after
    // another.
    lecture.travailleurs = enregistrements<Travailleur>(
        c.select(QStringLiteral("SELECT * FROM travailleurs WHERE supprime = 0 ORDER BY nom, prenom")));
    c.selectEach(QStringLiteral("SELECT travailleur_id, groupe_id FROM travailleur_groupes "
                                "ORDER BY travailleur_id, groupe_id"),
                 {}, [&](const QSqlQuery &q) {
                     // Ordered by worker then group, so each worker's list of groups comes out
                     // sorted.
                     lecture.groupesParTravailleur[q.value(0).toString()].append(q.value(1).toString());
                 });
    lecture.absences = absencesDirectes(c,
                                        QStringLiteral("SELECT ") + colonnesAbsences(QStringLiteral("a"))
                                            + QStringLiteral(" FROM absences a ") + absences,
                                        valeurs);
    return lecture;
}

} // namespace

// With demandesSeulement, only the absences of live workers that are pending, refused, or approved
// after a request (demande_par set); otherwise every live absence.
QCoro::Task<MagasinConges::LectureConges> MagasinConges::lireConges(bool demandesSeulement)
{
    co_return co_await handle().run([=](SqlConnection &c) {
        return lireCongesOu(c,
                            demandesSeulement
                                ? QStringLiteral("JOIN travailleurs t ON t.id = a.travailleur_id AND t.supprime = 0 "
                                                 "WHERE a.supprime = 0 AND (a.statut IN ('en_attente', 'refuse') "
                                                 "OR (a.statut = 'approuve' AND a.demande_par IS NOT NULL)) "
                                                 "ORDER BY a.date_debut DESC")
                                : QString::fromLatin1(absencesVivantes),
                            {});
    });
}

QCoro::Task<MagasinConges::LectureConges> MagasinConges::lireCongesChevauchant(QString debut, QString fin)
{
    co_return co_await handle().run([=](SqlConnection &c) {
        // Bound as fin then debut to match the placeholders: starts on or before fin, ends on or
        // after debut.
        return lireCongesOu(c,
                            QStringLiteral("WHERE a.supprime = 0 AND a.date_debut <= ? AND a.date_fin >= ? "
                                           "ORDER BY a.date_debut DESC"),
                            {fin, debut});
    });
}

QCoro::Task<QList<Absence>> MagasinConges::lireAbsencesVivantes()
{
    co_return co_await handle().run([](SqlConnection &c) {
        return absencesDirectes(c, QStringLiteral("SELECT ") + colonnesAbsences(QStringLiteral("a"))
                                       + QStringLiteral(" FROM absences a ") + QString::fromLatin1(absencesVivantes));
    });
}

QCoro::Task<int> MagasinConges::nombreDemandesEnAttente()
{
    co_return co_await handle().run([](SqlConnection &c) {
        // With no value, toInt on an invalid QVariant gives 0.
        return c.scalar(QString::fromLatin1(requetes::accueil::demandesEnAttente)).toInt();
    });
}

QCoro::Task<bool> MagasinConges::approuverAbsence(QString absenceId)
{
    const QString maintenant = maintenantUtcIso();
    co_return co_await handle().run([=](SqlConnection &c) {
        // True only when a row changed: an unknown or deleted id gives false.
        return c.execute(QStringLiteral("UPDATE absences SET statut = ?, updated_at = stamp_local(updated_at, ?) WHERE id = ? AND supprime = 0"),
                         {Absence::statutApprouve(), maintenant, absenceId})
               > 0;
    });
}

QCoro::Task<bool> MagasinConges::refuserAbsence(QString absenceId, std::optional<QString> motif)
{
    const QString maintenant = maintenantUtcIso();
    co_return co_await handle().run([=](SqlConnection &c) {
        if (!motif)
            return c.execute(QStringLiteral("UPDATE absences SET statut = ?, updated_at = stamp_local(updated_at, ?) WHERE id = ? AND supprime = 0"),
                             {Absence::statutRefuse(), maintenant, absenceId})
                   > 0;
        // The reason is added to any existing comment on a new line (char(10)), or becomes the
        // comment when it is null or empty; it is bound twice because each placeholder takes one
        // value.
        const QString ajout = QStringLiteral("Refusé car: ") + *motif;
        return c.execute(QStringLiteral("UPDATE absences SET statut = ?, updated_at = stamp_local(updated_at, ?), commentaire = "
                                        "CASE WHEN commentaire IS NULL OR commentaire = '' THEN ? "
                                        "ELSE commentaire || char(10) || ? END "
                                        "WHERE id = ? AND supprime = 0"),
                         {Absence::statutRefuse(), maintenant, ajout, ajout, absenceId})
               > 0;
    });
}

QCoro::Task<> MagasinConges::insertAbsences(QList<Absence> absences)
{
    // Values built before queuing; all rows go in one transaction, so a failing row leaves none of
    // them stored.
    QList<QVariantList> lignes;
    lignes.reserve(absences.size());
    for (const Absence &absence : absences)
        lignes.append(valeurs(absence.toMap(), Absence::colonnes()));
    co_return co_await handle().transaction([=](SqlConnection &c) {
        const QString sql = insertion(QStringLiteral("absences"), Absence::colonnes(), false);
        for (const QVariantList &ligne : lignes)
            c.execute(sql, ligne);
    });
}

QCoro::Task<bool> MagasinConges::remplacerAbsence(Absence absence)
{
    auto [sql, arguments] = miseAJour(QStringLiteral("absences"), Absence::colonnes(), absence.toMap(), true);
    // Keeps the update from rewriting a row already deleted; then the result is false.
    sql += QStringLiteral(" AND supprime = 0");
    co_return co_await handle().run([sql = sql, arguments = arguments](SqlConnection &c) {
        return c.execute(sql, arguments) > 0;
    });
}
