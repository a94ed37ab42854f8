#include "database/magasin_pointages.h"
#include "database/requetes.h"

#include "models/colonnes.h"
#include "models/horodatage.h"
#include "models/identifiant.h"
#include "models/regles_enchainement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSqlQuery>
#include <QWaitCondition>

#include <optional>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <stdexcept>
#include <cstring>
#include <string>
#include <thread>
#include <string_view>
#include <vector>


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

// The day of a clocking within its worker's days, kept in ascending order whatever the rows'
// order: a time with a zone may fall on an earlier local day than the text before it, and
// its day must be the one the later rows of that day join, not a second entry.
JourDePointages &jourDans(QList<JourDePointages> &jours, QDate jour)
{
    if (!jours.isEmpty() && jours.last().jour == jour)
        return jours.last();
    if (jours.isEmpty() || jours.last().jour < jour)
        return jours.emplace_back(JourDePointages{jour, {}});
    const auto place = std::lower_bound(jours.begin(), jours.end(), jour,
                                        [](const JourDePointages &j, QDate d) { return j.jour < d; });
    if (place != jours.end() && place->jour == jour)
        return *place;
    return *jours.insert(place, JourDePointages{jour, {}});
}

} // namespace

// ---- Readers of long periods ----

void LecteurJours::pointage(qsizetype place, QDate jour, const PointageLu &pointage)
{
    EnCours &e = m_enCours[size_t(place)];
    if (jour != e.jour) {
        fermer(place);
        e.jour = jour;
    }
    e.pointages.push_back(pointage);
}

void LecteurJours::oublier(qsizetype place)
{
    EnCours &e = m_enCours[size_t(place)];
    e.pointages.clear();
    e.jour = QDate();
    oublierJours(place);
}

void LecteurJours::terminer()
{
    for (qsizetype place = 0; place < qsizetype(m_enCours.size()); ++place)
        fermer(place);
}

void LecteurJours::fermer(qsizetype place)
{
    EnCours &e = m_enCours[size_t(place)];
    if (e.pointages.empty())
        return;
    jour(place, e.jour, e.pointages);
    e.pointages.clear();
}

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

namespace {

// Workers by the bytes of their id, to their place in what a read gives: looked up once a row
// (half a million a year), so by open addressing over a table at most half full, the hash
// taken eight bytes at a time.
class PlacesParId
{
public:
    qsizetype trouver(std::string_view id) const
    {
        if (m_cases.empty())
            return -1;
        for (size_t i = hacher(id) & m_masque;; i = (i + 1) & m_masque) {
            const qsizetype entree = m_cases[i];
            if (entree < 0)
                return -1;
            if (m_entrees[size_t(entree)].first == id)
                return m_entrees[size_t(entree)].second;
        }
    }

    // The place of an id not yet listed.
    void ajouter(std::string_view id, qsizetype place)
    {
        if ((m_entrees.size() + 1) * 2 > m_cases.size())
            agrandir();
        m_entrees.emplace_back(std::string(id), place);
        placer(qsizetype(m_entrees.size() - 1));
    }

private:
    static size_t hacher(std::string_view texte)
    {
        std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ texte.size();
        size_t i = 0;
        for (; i + 8 <= texte.size(); i += 8) {
            std::uint64_t mot;
            std::memcpy(&mot, texte.data() + i, 8);
            h = (h ^ mot) * 0xC2B2AE3D27D4EB4FULL;
            h ^= h >> 29;
        }
        for (; i < texte.size(); ++i)
            h = (h ^ std::uint8_t(texte[i])) * 0x100000001B3ULL;
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ULL;
        h ^= h >> 32;
        return size_t(h);
    }

    void placer(qsizetype entree)
    {
        size_t i = hacher(m_entrees[size_t(entree)].first) & m_masque;
        while (m_cases[i] >= 0)
            i = (i + 1) & m_masque;
        m_cases[i] = entree;
    }

    void agrandir()
    {
        m_cases.assign(std::max<size_t>(16, m_cases.size() * 2), -1);
        m_masque = m_cases.size() - 1;
        for (qsizetype e = 0; e < qsizetype(m_entrees.size()); ++e)
            placer(e);
    }

    std::vector<std::pair<std::string, qsizetype>> m_entrees;
    std::vector<qsizetype> m_cases;
    size_t m_masque = 0;
};

QString listeJson(const QStringList &ids)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

// The live clockings from `bornes` (first day, day after the last) of the workers in `places`,
// or of every worker when `tous` (a new id then gets the place `nouvelle(id)` gives): f(place,
// type, horodatage) for each, a worker's rows in time order (as the texts sort, equal times in
// row order). A row no clocking can be made of throws.
struct Requete
{
    QString sql;
    QVariantList arguments;
};

// The statement of a period's live clockings of the listed workers, or of all.
Requete requetePeriode(SqlConnection &c, const QVariantList &bornes, bool tous, const QStringList &ids)
{
    // A few of the workers: one range of the (worker, time) index each. Most of them (a
    // manager's plant) or all: the time index's range in its order, which meets the table's
    // pages in the order they were written, where a worker's rows of a year lie on thousands of
    // pages that a range per worker reads nearly once a row. The workers are then kept by the
    // reader, not by SQLite, which would probe a temporary index for each row.
    const bool parTravailleur =
        !tous && qint64(ids.size()) * 2 < c.scalar(QStringLiteral("SELECT COUNT(*) FROM travailleurs")).toLongLong()
        && c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                   "AND name = 'idx_pointages_travailleur_horodatage'"))
                   .toInt()
               > 0;
    if (parTravailleur)
        return {QStringLiteral("SELECT travailleur_id, type, horodatage FROM pointages WHERE travailleur_id IN "
                               "(SELECT value FROM json_each(?)) AND horodatage >= ? AND horodatage < ? "
                               "AND supprime = 0 ORDER BY travailleur_id, horodatage, rowid"),
                {listeJson(ids), bornes.at(0), bornes.at(1)}};
    return {QStringLiteral("SELECT travailleur_id, type, horodatage FROM pointages "
                           "WHERE horodatage >= ? AND horodatage < ? AND supprime = 0 ORDER BY horodatage, rowid"),
            bornes};
}

template<typename Nouvelle, typename F>
void lirePeriode(SqlConnection &c, const QVariantList &bornes, PlacesParId &places, bool tous,
                 const QStringList &ids, Nouvelle &&nouvelle, F &&f)
{
    const auto [sql, arguments] = requetePeriode(c, bornes, tous, ids);
    c.selectEachDirect(sql, arguments, [&](const DirectRow &ligne) {
        const QByteArrayView id = texteRequis(ligne, 0, "travailleur_id");
        const std::string_view cle(id.data(), size_t(id.size()));
        qsizetype place = places.trouver(cle);
        if (place < 0) {
            if (!tous)
                return;
            place = nouvelle(cle);
            places.ajouter(cle, place);
        }
        f(place, typeDepuis(texteRequis(ligne, 1, "type")),
          DateHeure::parseOuEchecUtf8(texteRequis(ligne, 2, "horodatage")));
    });
}

// The rows of a long read go in batches from the store's thread, which steps SQLite, to a
// thread of its own, which works each row out: a year's rows are read and worked out side by
// side. A few batches are in flight at most, and each is used again, so that the memory of a
// read stays that of those few batches.
class Relais
{
public:
    struct Lot
    {
        // Per row: the worker's id, the kind and the time, each as its length and its bytes;
        // a kind or a time that is not a text has the length kPasUnTexte, its error beside.
        QByteArray octets;
        std::vector<std::exception_ptr> erreurs;
        // Keeps its memory: a batch's pages are touched once for the whole read.
        void vider()
        {
            octets.resize(0);
            erreurs.clear();
        }
    };
    static constexpr std::uint32_t kPasUnTexte = 0xFFFFFFFF;

    Relais()
    {
        for (Lot &lot : m_lots) {
            lot.octets.reserve(kRangees * 80); // a UUID, a kind and a time
            m_libres.push_back(&lot);
        }
    }

    // The store's thread: an empty batch to fill; nullptr once the other side stopped.
    Lot *aRemplir()
    {
        QMutexLocker verrou(&m_mutex);
        while (m_libres.empty() && !m_arret)
            m_libere.wait(&m_mutex);
        if (m_arret)
            return nullptr;
        Lot *lot = m_libres.back();
        m_libres.pop_back();
        lot->vider();
        return lot;
    }
    // nullptr ends the read.
    void envoyer(Lot *lot)
    {
        QMutexLocker verrou(&m_mutex);
        m_pleins.push_back(lot);
        m_envoye.wakeOne();
    }
    // The other side.
    Lot *recevoir()
    {
        QMutexLocker verrou(&m_mutex);
        while (m_pleins.empty())
            m_envoye.wait(&m_mutex);
        Lot *lot = m_pleins.front();
        m_pleins.pop_front();
        return lot;
    }
    void rendre(Lot *lot)
    {
        QMutexLocker verrou(&m_mutex);
        m_libres.push_back(lot);
        m_libere.wakeOne();
    }
    // It failed: the store's thread stops reading.
    void arreter()
    {
        QMutexLocker verrou(&m_mutex);
        m_arret = true;
        m_libere.wakeAll();
    }

    static constexpr qsizetype kRangees = 4096;

private:
    QMutex m_mutex;
    QWaitCondition m_envoye;
    QWaitCondition m_libere;
    Lot m_lots[4];
    std::vector<Lot *> m_libres;
    std::deque<Lot *> m_pleins;
    bool m_arret = false;
};

void ajouterTaille(QByteArray &octets, std::uint32_t taille)
{
    octets.append(reinterpret_cast<const char *>(&taille), sizeof taille);
}

void ajouterTexte(QByteArray &octets, QByteArrayView texte)
{
    ajouterTaille(octets, std::uint32_t(texte.size()));
    octets.append(texte);
}

// A required text column of a row read for a listed worker: its error is kept for the other
// side, which tells it only if the worker is listed (the others' rows are passed over).
void ajouterRequis(Relais::Lot &lot, const DirectRow &ligne, int colonne, const char *nom)
{
    try {
        ajouterTexte(lot.octets, texteRequis(ligne, colonne, nom));
    } catch (...) {
        lot.erreurs.push_back(std::current_exception());
        ajouterTaille(lot.octets, Relais::kPasUnTexte);
    }
}

// nullopt for a column that was not a text.
std::optional<QByteArrayView> lireTexte(const char *&curseur)
{
    std::uint32_t taille;
    std::memcpy(&taille, curseur, sizeof taille);
    curseur += sizeof taille;
    if (taille == Relais::kPasUnTexte)
        return std::nullopt;
    const QByteArrayView texte(curseur, qsizetype(taille));
    curseur += taille;
    return texte;
}

// Steps the statement on the store's thread while `f(place, type, horodatage)` takes each
// row of a listed worker on a thread of its own, in the rows' order. The first row that no
// clocking can be made of throws, whichever side finds it.
template<typename F>
void lireEnRelais(SqlConnection &c, const Requete &requete, const PlacesParId &places, F &&f)
{
    Relais relais;
    std::exception_ptr erreurAutre;
    std::thread autre([&] {
        bool enErreur = false;
        while (Relais::Lot *lot = relais.recevoir()) {
            if (!enErreur) {
                try {
                    const char *curseur = lot->octets.constData();
                    const char *bout = curseur + lot->octets.size();
                    size_t erreur = 0;
                    while (curseur < bout) {
                        const QByteArrayView id = *lireTexte(curseur);
                        const std::optional<QByteArrayView> type = lireTexte(curseur);
                        const std::optional<QByteArrayView> horodatage = lireTexte(curseur);
                        const size_t erreurs = size_t(!type) + size_t(!horodatage);
                        const qsizetype place = places.trouver(std::string_view(id.data(), size_t(id.size())));
                        if (place >= 0 && erreurs > 0)
                            std::rethrow_exception(lot->erreurs.at(erreur));
                        erreur += erreurs;
                        if (place >= 0)
                            f(place, typeDepuis(*type), DateHeure::parseOuEchecUtf8(*horodatage));
                    }
                } catch (...) {
                    erreurAutre = std::current_exception();
                    enErreur = true;
                    relais.arreter();
                }
            }
            relais.rendre(lot);
        }
    });
    Relais::Lot *lot = relais.aRemplir();
    std::exception_ptr erreurLecture;
    try {
        qsizetype rangees = 0;
        c.selectEachDirect(requete.sql, requete.arguments, [&](const DirectRow &ligne) {
            if (!lot)
                throw std::runtime_error("arrêt"); // the other side failed: its error is told
            // An id that is not a text is none of the listed workers'.
            if (!ligne.isText(0))
                return;
            ajouterTexte(lot->octets, ligne.text(0));
            ajouterRequis(*lot, ligne, 1, "type");
            ajouterRequis(*lot, ligne, 2, "horodatage");
            if (++rangees == Relais::kRangees) {
                relais.envoyer(lot);
                lot = relais.aRemplir();
                rangees = 0;
            }
        });
    } catch (...) {
        erreurLecture = std::current_exception();
    }
    // The rows read before a bad one are worked out first: the first bad row is the one told.
    if (lot)
        relais.envoyer(lot);
    relais.envoyer(nullptr);
    autre.join();
    if (erreurAutre)
        std::rethrow_exception(erreurAutre);
    if (erreurLecture)
        std::rethrow_exception(erreurLecture);
}

// The first place of each id.
PlacesParId placesDe(const QStringList &ids)
{
    PlacesParId places;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const std::string id = ids.at(i).toStdString();
        if (places.trouver(id) < 0)
            places.ajouter(id, i);
    }
    return places;
}

} // namespace

QCoro::Task<PointagesParTravailleur> MagasinPointages::getPointagesParPeriode(DateHeure debut, DateHeure fin,
                                                                            std::optional<QStringList> travailleurIds)
{
    const QVariantList bornes{texteJour(jourLocal(debut)), texteJour(jourLocal(fin).addDays(1))};
    if (travailleurIds && travailleurIds->isEmpty())
        co_return PointagesParTravailleur();
    const QStringList ids = travailleurIds.value_or(QStringList());
    co_return co_await handle().run([bornes, ids, tous = !travailleurIds](SqlConnection &c) {
        PlacesParId places = placesDe(ids);
        QList<QString> nouveaux;
        std::vector<QList<JourDePointages>> jours(size_t(ids.size()));
        const auto ajouter = [&](qsizetype place, TypePointage type, const DateHeure &horodatage) {
            const QDate jour = jourLocal(horodatage);
            jourDans(jours[size_t(place)], jour).pointages.append(PointageLu{type, horodatage});
        };
        // A list of workers (the exports' year): the days are built beside SQLite's reading.
        if (!tous) {
            lireEnRelais(c, requetePeriode(c, bornes, false, ids), places, ajouter);
        } else {
            lirePeriode(
                c, bornes, places, tous, ids,
                [&](std::string_view id) {
                    nouveaux.append(QString::fromUtf8(id.data(), qsizetype(id.size())));
                    jours.emplace_back();
                    return qsizetype(jours.size() - 1);
                },
                ajouter);
        }
        PointagesParTravailleur resultat;
        resultat.reserve(qsizetype(jours.size()));
        for (size_t i = 0; i < jours.size(); ++i) {
            if (!jours[i].isEmpty())
                resultat.insert(i < size_t(ids.size()) ? ids.at(qsizetype(i)) : nouveaux.at(qsizetype(i) - ids.size()),
                                std::move(jours[i]));
        }
        return resultat;
    });
}

QCoro::Task<> MagasinPointages::parcourirPointagesDesTravailleurs(DateHeure debut, DateHeure fin,
                                                                QStringList travailleurIds,
                                                                std::shared_ptr<LecteurPointages> lecteur)
{
    const QVariantList bornes{texteJour(jourLocal(debut)), texteJour(jourLocal(fin).addDays(1))};
    if (travailleurIds.isEmpty())
        co_return;
    co_await handle().run([bornes, travailleurIds, lecteur](SqlConnection &c) {
        PlacesParId places = placesDe(travailleurIds);
        // The day of each worker's last row; a worker met out of day order is read again.
        std::vector<QDate> dernierJour(size_t(travailleurIds.size()));
        std::vector<bool> aRelire(size_t(travailleurIds.size()), false);
        QStringList relus;
        const auto pasDeNouveau = [](std::string_view) { return qsizetype(-1); };
        lireEnRelais(c, requetePeriode(c, bornes, false, travailleurIds), places,
                    [&](qsizetype place, TypePointage type, const DateHeure &horodatage) {
                        const size_t i = size_t(place);
                        if (aRelire[i])
                            return;
                        const QDate jour = jourLocal(horodatage);
                        if (jour < dernierJour[i]) {
                            aRelire[i] = true;
                            relus.append(travailleurIds.at(place));
                            lecteur->oublier(place);
                            return;
                        }
                        dernierJour[i] = jour;
                        lecteur->pointage(place, jour, PointageLu{type, horodatage});
                    });
        if (relus.isEmpty()) {
            lecteur->terminer();
            return;
        }
        // Their rows in time order, then put in day order (each day's keep theirs).
        PlacesParId placesRelues = placesDe(relus);
        std::vector<std::vector<std::pair<QDate, PointageLu>>> lignes(size_t(relus.size()));
        lirePeriode(c, bornes, placesRelues, false, relus, pasDeNouveau,
                    [&](qsizetype place, TypePointage type, const DateHeure &horodatage) {
                        const QDate jour = jourLocal(horodatage);
                        lignes[size_t(place)].emplace_back(jour, PointageLu{type, horodatage});
                    });
        for (qsizetype r = 0; r < relus.size(); ++r) {
            auto &rangees = lignes[size_t(r)];
            std::stable_sort(rangees.begin(), rangees.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            const qsizetype place = places.trouver(relus.at(r).toStdString());
            for (const auto &[jour, pointage] : rangees)
                lecteur->pointage(place, jour, pointage);
        }
        lecteur->terminer();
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
    const QString ids = listeJson(travailleurIds);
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
