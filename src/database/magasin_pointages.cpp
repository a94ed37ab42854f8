#include "database/magasin_pointages.h"
#include "database/requetes.h"

#include "models/colonnes.h"
#include "models/horodatage.h"
#include "models/identifiant.h"
#include "models/regles_enchainement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>


using namespace requetes;

namespace {

QString texteJour(QDate jour)
{
    return jour.toString(QStringLiteral("yyyy-MM-dd"));
}

// Clocking times are local: a UTC value is placed on the local calendar first.
QDate jourLocal(const DateHeure &dateHeure)
{
    if (!dateHeure.estValide())
        throw DatabaseException(QStringLiteral("Date invalide"));
    return dateHeure.estUtc() ? dateHeure.toLocal().date() : dateHeure.date();
}

// The day's clockings lie in [day key, next day's key): the range keeps to the index, and
// everything of the day, down to its last microsecond, is inside.
QVariantList bornesJour(const QString &travailleurId, QDate debut, QDate fin)
{
    return {travailleurId, texteJour(debut), texteJour(fin.addDays(1))};
}

// Lookups by the bytes of an id, without a copy of them.
struct HachageTexte
{
    using is_transparent = void;
    size_t operator()(std::string_view texte) const { return std::hash<std::string_view>()(texte); }
};

// A required text column, as Pointage::fromMap reads it: NULL or another kind throws.
QByteArrayView texteRequis(const DirectRow &ligne, int colonne, const char *nom)
{
    if (!ligne.isText(colonne))
        colonnes::texte(ligne.value(colonne), QString::fromLatin1(nom));
    return ligne.text(colonne);
}

TypePointage typeDepuis(QByteArrayView code)
{
    static const QList<std::pair<QByteArray, TypePointage>> codes = [] {
        QList<std::pair<QByteArray, TypePointage>> liste;
        for (TypePointage type : TypePointage::valeurs())
            liste.append({type.versBd().toUtf8(), type});
        return liste;
    }();
    for (const auto &[texte, type] : codes) {
        if (texte == code)
            return type;
    }
    return TypePointage::depuisBd(QString::fromUtf8(code)); // throws with the code
}

// The day of a clocking within its worker's days, which come in order of first appearance
// (ascending, as the rows come by time).
JourDePointages &jourDans(QList<JourDePointages> &jours, QDate jour)
{
    if (!jours.isEmpty() && jours.last().jour == jour)
        return jours.last();
    if (jours.isEmpty() || jours.last().jour < jour)
        return jours.emplace_back(JourDePointages{jour, {}});
    // A time with a zone may fall on an earlier local day than the text before it.
    for (qsizetype i = jours.size() - 1; i >= 0; --i) {
        if (jours.at(i).jour == jour)
            return jours[i];
    }
    return jours.emplace_back(JourDePointages{jour, {}});
}

} // namespace

// ---- Clockings ----

QCoro::Task<QList<Pointage>> MagasinPointages::getPointagesDuJour(QString travailleurId, DateHeure jour)
{
    const QDate date = jourLocal(jour);
    QVariantList arguments = bornesJour(travailleurId, date, date);
    arguments << texteJour(date);
    co_return co_await handle().run([=](SqlConnection &c) {
        return enregistrements<Pointage>(
            c.select(QStringLiteral("SELECT * FROM pointages WHERE travailleur_id = ? AND horodatage >= ? "
                                    "AND horodatage < ? AND substr(horodatage, 1, 10) = ? AND supprime = 0 "
                                    "ORDER BY horodatage"),
                     arguments));
    });
}

QCoro::Task<QList<Pointage>> MagasinPointages::getPointagesTravailleurParPeriode(QString travailleurId,
                                                                               DateHeure debut, DateHeure fin)
{
    const QVariantList arguments = bornesJour(travailleurId, jourLocal(debut), jourLocal(fin));
    co_return co_await handle().run([=](SqlConnection &c) {
        return enregistrements<Pointage>(
            c.select(QStringLiteral("SELECT * FROM pointages WHERE travailleur_id = ? AND horodatage >= ? "
                                    "AND horodatage < ? AND supprime = 0 ORDER BY horodatage"),
                     arguments));
    });
}

QCoro::Task<PointagesParTravailleur> MagasinPointages::getPointagesParPeriode(DateHeure debut, DateHeure fin,
                                                                            std::optional<QStringList> travailleurIds)
{
    const QVariantList arguments{texteJour(jourLocal(debut)), texteJour(jourLocal(fin).addDays(1))};
    if (travailleurIds && travailleurIds->isEmpty())
        co_return PointagesParTravailleur();
    // The workers' days, by the bytes of the id (no text made per row).
    std::unordered_map<std::string, QList<JourDePointages>, HachageTexte, std::equal_to<>> parId;
    if (travailleurIds) {
        parId.reserve(size_t(travailleurIds->size()));
        for (const QString &id : std::as_const(*travailleurIds))
            parId.emplace(id.toStdString(), QList<JourDePointages>());
    }
    QString liste;
    if (travailleurIds)
        liste = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(*travailleurIds)).toJson(QJsonDocument::Compact));
    const qsizetype nombre = travailleurIds ? travailleurIds->size() : 0;
    co_return co_await handle().run([arguments, liste, nombre, parId = std::move(parId)](SqlConnection &c) mutable {
        // A few of the workers: one range of the (worker, time) index each. Most of them (a
        // manager's plant) or all: the time index's range in its order, which meets the
        // table's pages in the order they were written, where a worker's rows of a year lie
        // on thousands of pages that one range per worker reads nearly once a row. The
        // workers are then kept here, not by SQLite, which would probe a temporary index for
        // each row.
        const bool parTravailleur =
            !liste.isEmpty()
            && nombre * 2 < c.scalar(QStringLiteral("SELECT COUNT(*) FROM travailleurs")).toLongLong()
            && c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                       "AND name = 'idx_pointages_travailleur_horodatage'"))
                       .toInt()
                   > 0;
        const QString sql = parTravailleur
            ? QStringLiteral("SELECT travailleur_id, type, horodatage FROM pointages WHERE travailleur_id IN "
                             "(SELECT value FROM json_each(?)) AND horodatage >= ? AND horodatage < ? "
                             "AND supprime = 0 ORDER BY travailleur_id, horodatage, rowid")
            : QStringLiteral("SELECT travailleur_id, type, horodatage FROM pointages "
                             "WHERE horodatage >= ? AND horodatage < ? AND supprime = 0 ORDER BY horodatage, rowid");
        const bool tous = liste.isEmpty();
        // The last row's worker: rows of one worker come together in the first order.
        std::string_view dernierId;
        QList<JourDePointages> *jours = nullptr;
        c.selectEachDirect(sql, parTravailleur ? QVariantList{liste, arguments.at(0), arguments.at(1)} : arguments,
                           [&](const DirectRow &ligne) {
            const QByteArrayView id = texteRequis(ligne, 0, "travailleur_id");
            const std::string_view cle(id.data(), size_t(id.size()));
            if (!jours || cle != dernierId) {
                auto it = parId.find(cle);
                if (it == parId.end()) {
                    if (!tous)
                        return;
                    it = parId.emplace(std::string(cle), QList<JourDePointages>()).first;
                }
                jours = &it->second;
                dernierId = it->first;
            }
            const TypePointage type = typeDepuis(texteRequis(ligne, 1, "type"));
            const DateHeure horodatage = DateHeure::parseOuEchecUtf8(texteRequis(ligne, 2, "horodatage"));
            const QDate jour = horodatage.estUtc() ? horodatage.toLocal().date() : horodatage.date();
            jourDans(*jours, jour).pointages.append(PointageLu{type, horodatage});
        });
        PointagesParTravailleur resultat;
        resultat.reserve(qsizetype(parId.size()));
        for (auto &[id, joursDe] : parId)
            if (!joursDe.isEmpty())
                resultat.insert(QString::fromStdString(id), std::move(joursDe));
        return resultat;
    });
}

QCoro::Task<> MagasinPointages::insertPointage(Pointage pointage)
{
    const QVariantList arguments = valeurs(pointage.toMap(), Pointage::colonnes());
    co_return co_await handle().run([=](SqlConnection &c) {
        c.execute(insertion(QStringLiteral("pointages"), Pointage::colonnes(), true), arguments);
    });
}

QCoro::Task<> MagasinPointages::supprimerDernierPointage(QString travailleurId, DateHeure jour)
{
    const QString maintenant = maintenantUtcIso();
    const QDate date = jourLocal(jour);
    QVariantList arguments = bornesJour(travailleurId, date, date);
    arguments << texteJour(date);
    // Read and write in one job: a clocking added meanwhile cannot be skipped.
    co_return co_await handle().transaction([=](SqlConnection &c) {
        const QVariant id = c.scalar(
            QStringLiteral("SELECT id FROM pointages WHERE travailleur_id = ? AND horodatage >= ? "
                           "AND horodatage < ? AND substr(horodatage, 1, 10) = ? AND supprime = 0 "
                           "ORDER BY horodatage DESC, rowid DESC LIMIT 1"),
            arguments);
        if (!id.isValid())
            return;
        c.execute(QStringLiteral("UPDATE pointages SET supprime = 1, synced = 0, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {maintenant, id});
    });
}

QCoro::Task<> MagasinPointages::updatePointageHorodatage(QString pointageId, DateHeure horodatage)
{
    if (!horodatage.estValide())
        throw DatabaseException(QStringLiteral("Date invalide"));
    const QString texte = (horodatage.estUtc() ? horodatage.toLocal() : horodatage).toIso();
    const QString maintenant = maintenantUtcIso();
    co_return co_await handle().run([=](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE pointages SET horodatage = ?, synced = 0, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {texte, maintenant, pointageId});
    });
}

// ---- Manual and batch clocking ----

namespace {

// The day's live rows of one worker, as getPointagesDuJour selects them.
const QString &conditionsJour()
{
    static const QString texte = QStringLiteral(
        "travailleur_id = ? AND horodatage >= ? AND horodatage < ? AND substr(horodatage, 1, 10) = ? "
        "AND supprime = 0");
    return texte;
}

} // namespace

QCoro::Task<QList<Pointage>> MagasinPointages::remplacerPointagesDuJour(QString travailleurId, DateHeure jour,
                                                                      QList<Pointage> nouveaux)
{
    const QDate date = jourLocal(jour);
    const QVariantList arguments{travailleurId, texteJour(date), texteJour(date.addDays(1)), texteJour(date)};
    const QString maintenant = maintenantUtcIso();
    QList<QVariantList> lignes;
    lignes.reserve(nouveaux.size());
    for (const Pointage &p : std::as_const(nouveaux))
        lignes.append(valeurs(p.toMap(), Pointage::colonnes()));
    co_return co_await handle().transaction([=](SqlConnection &c) {
        const QList<Pointage> anciens = enregistrements<Pointage>(
            c.select(QStringLiteral("SELECT * FROM pointages WHERE ") + conditionsJour()
                         + QStringLiteral(" ORDER BY horodatage, rowid"),
                     arguments));
        c.execute(QStringLiteral("UPDATE pointages SET supprime = 1, synced = 0, updated_at = stamp_local(updated_at, ?) WHERE ")
                      + conditionsJour(),
                  QVariantList{maintenant} + arguments);
        const QString sql = insertion(QStringLiteral("pointages"), Pointage::colonnes(), false);
        for (const QVariantList &ligne : lignes)
            c.execute(sql, ligne);
        return anciens;
    });
}

QCoro::Task<MagasinPointages::ResultatLot> MagasinPointages::insererPointagesLot(QStringList travailleurIds,
                                                                             TypePointage type, DateHeure moment)
{
    const QDate date = jourLocal(moment);
    if (travailleurIds.isEmpty())
        co_return ResultatLot();
    const QString ids = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(travailleurIds))
                                              .toJson(QJsonDocument::Compact));
    const QVariantList arguments{texteJour(date), texteJour(date.addDays(1)), texteJour(date), ids};
    const QString maintenant = maintenantUtcIso();
    const QString horodatage = moment.toIso();
    const QString code = type.versBd();
    co_return co_await handle().transaction([=](SqlConnection &c) {
        // Each worker's last live clocking of the day, read now and not at the screen's load.
        struct Dernier
        {
            TypePointage type;
            DateHeure horodatage;
        };
        QHash<QString, Dernier> derniers;
        {
            SqlLot lecture(c, QStringLiteral("SELECT travailleur_id, type, horodatage FROM pointages "
                                             "WHERE horodatage >= ? AND horodatage < ? "
                                             "AND substr(horodatage, 1, 10) = ? AND supprime = 0 "
                                             "AND +travailleur_id IN (SELECT value FROM json_each(?)) "
                                             "ORDER BY horodatage, rowid"));
            for (int i = 0; i < arguments.size(); ++i)
                lecture.texte(i + 1, arguments.at(i).toString());
            while (lecture.suivante())
                derniers.insert(lecture.texteColonne(0),
                                Dernier{TypePointage::depuisBd(lecture.texteColonne(1)),
                                        DateHeure::parseOuEchec(lecture.texteColonne(2))});
        }
        ResultatLot resultat;
        SqlLot insertionLot(c, QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, "
                                              "supprime, updated_at) VALUES (?, ?, ?, ?, 0, 0, ?)"));
        for (const QString &id : travailleurIds) {
            const auto it = derniers.constFind(id);
            const std::optional<TypePointage> dernier =
                it == derniers.constEnd() ? std::nullopt : std::optional<TypePointage>(it->type);
            if (!ReglesPointage::estEligibleLotSelonDernier(dernier) || !ReglesPointage::peutAppliquerSelonDernier(type, dernier))
                continue;
            // A time before the day's last clocking would put the new one in the middle of it.
            if (it != derniers.constEnd() && moment < it->horodatage) {
                ++resultat.ignores;
                continue;
            }
            insertionLot.texte(1, nouvelIdentifiant())
                .texte(2, id)
                .texte(3, code)
                .texte(4, horodatage)
                .texte(5, maintenant);
            insertionLot.executer();
            ++resultat.ecrits;
        }
        return resultat;
    });
}

// ---- Cattle counts ----

QCoro::Task<QList<QVariantMap>> MagasinPointages::getBovinsParPeriode(DateHeure debut, DateHeure fin)
{
    const QString premier = texteJour(jourLocal(debut));
    const QString dernier = texteJour(jourLocal(fin));
    co_return co_await handle().run([=](SqlConnection &c) {
        return c.select(QStringLiteral("SELECT * FROM bovins_journalier WHERE date >= ? AND date <= ? "
                                       "ORDER BY date DESC"),
                        {premier, dernier});
    });
}

QCoro::Task<> MagasinPointages::setBovinsJournalierAvecIncidents(DateHeure jour, int nombre,
                                                               std::optional<QString> incidents)
{
    const QString maintenant = maintenantUtcIso();
    const QString date = texteJour(jourLocal(jour));
    const QString id = nouvelIdentifiant();
    const QVariant texteIncidents = colonnes::depuisTexte(incidents);
    // One statement: a row stored for the same day meanwhile is updated, not collided with.
    co_return co_await handle().run([=](SqlConnection &c) {
        c.execute(QStringLiteral("INSERT INTO bovins_journalier (id, date, nombre, incidents, updated_at) "
                                 "VALUES (?, ?, ?, ?, ?) ON CONFLICT(date) DO UPDATE SET "
                                 "nombre = excluded.nombre, incidents = excluded.incidents, "
                                 "updated_at = stamp_local(bovins_journalier.updated_at, excluded.updated_at)"),
                  {id, date, qlonglong(nombre), texteIncidents, maintenant});
    });
}

// ---- Cattle count screen ----

QCoro::Task<std::optional<QVariantMap>> MagasinPointages::getBovinJour(DateHeure jour)
{
    const DateHeure local = jour.estUtc() ? jour.toLocal() : jour;
    const QString date = local.date().toString(QStringLiteral("yyyy-MM-dd"));
    co_return co_await handle().run([=](SqlConnection &c) -> std::optional<QVariantMap> {
        const QList<QVariantMap> lignes = c.select(
            QStringLiteral("SELECT id, date, nombre, incidents, updated_at FROM bovins_journalier WHERE date = ?"), {date});
        if (lignes.isEmpty())
            return std::nullopt;
        return lignes.first();
    });
}

QCoro::Task<> MagasinPointages::updateBovinNombre(QString id, int nombre)
{
    const QString maintenant = maintenantUtcIso();
    co_return co_await handle().run([=](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE bovins_journalier SET nombre = ?, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {qlonglong(nombre), maintenant, id});
    });
}

QCoro::Task<> MagasinPointages::supprimerBovin(QString id)
{
    co_return co_await handle().transaction([=](SqlConnection &c) {
        c.execute(QStringLiteral("DELETE FROM bovins_journalier WHERE id = ?"), {id});
        noterSuppression(c, QStringLiteral("bovins_journalier"), id);
    });
}

QCoro::Task<std::optional<QStringList>> MagasinPointages::ajouterTypeIncidentBovin(QString type)
{
    const QString maintenant = maintenantUtcIso();
    const QString id = nouvelIdentifiant();
    // Read and write in one transaction: a list pulled meanwhile is appended to, not overwritten.
    co_return co_await handle().transaction([=](SqlConnection &c) -> std::optional<QStringList> {
        const QString cle = QStringLiteral("types_incidents_bovins");
        const QVariant valeur = c.scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ? LIMIT 1"), {cle});
        QStringList types;
        if (valeur.isValid() && !valeur.isNull())
            types = valeur.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &t : types)
            if (t.compare(type, Qt::CaseInsensitive) == 0)
                return std::nullopt;
        types.append(type);
        c.execute(QStringLiteral("INSERT INTO parametres (id, cle, valeur, updated_at) VALUES (?, ?, ?, ?) "
                                 "ON CONFLICT(cle) DO UPDATE SET valeur = excluded.valeur, "
                                 "updated_at = stamp_local(parametres.updated_at, excluded.updated_at)"),
                  {id, cle, types.join(QLatin1Char(';')), maintenant});
        return types;
    });
}

// ---- Daily dashboard ----

// The dashboard's reads: everything but the clockings in one job, a few statements whatever
// the number of workers.

QCoro::Task<MagasinPointages::LectureTableauDeBord> MagasinPointages::lireTableauDeBord(QString jour)
{
    co_return co_await handle().run([=](SqlConnection &c) {
        LectureTableauDeBord lecture;
        lecture.travailleurs = enregistrements<Travailleur>(
            c.select(QStringLiteral("SELECT * FROM travailleurs WHERE supprime = 0 AND archive = 0 AND en_ordre = 1 "
                                    "ORDER BY nom, prenom")));
        c.selectEach(QStringLiteral("SELECT travailleur_id, groupe_id FROM travailleur_groupes "
                                    "ORDER BY travailleur_id, groupe_id"),
                     {}, [&](const QSqlQuery &q) {
                         lecture.groupesParTravailleur[q.value(0).toString()].append(q.value(1).toString());
                     });
        lecture.absences = enregistrements<Absence>(
            c.select(QStringLiteral("SELECT * FROM absences WHERE date_debut <= ? AND date_fin >= ? AND supprime = 0 "
                                    "ORDER BY date_debut, id"),
                     {jour, jour}));
        c.selectEach(QStringLiteral("SELECT date, recurrent FROM jours_feries"), {}, [&](const QSqlQuery &q) {
            (q.value(1).toLongLong() == 1 ? lecture.feriesRecurrents : lecture.feriesDates).insert(q.value(0).toString());
        });
        return lecture;
    });
}
