#pragma once

#include "database/database_helper.h"
#include "donnees_bench.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include "support/await.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

// A plant's store, shared by the benchmarks of the screens, the history, the exports and the
// start-up: 500 workers in 40 groups over `ans` years ending today (Monday to Friday, four
// clockings a day at times that vary), 1,600 absences and leave requests, 20,000 absence
// notices and 20,000 document reminders a year; every id a version 4 UUID. Built once through
// SQLite's own API in the temporary folder's tavelin-bench-usine-<ans>/ and kept.
namespace bench::usine {

constexpr int kTravailleurs = 500;
constexpr int kGroupes = 40;

inline QString dossier(int ans)
{
    return QDir::temp().absoluteFilePath(QStringLiteral("tavelin-bench-usine-%1").arg(ans));
}

inline void verifier(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// One prepared statement stepped once per row of texts and integers.
class Insertion
{
public:
    Insertion(sqlite3 *db, const char *sql) : m_db(db) { verifier(sqlite3_prepare_v2(db, sql, -1, &m_s, nullptr), db); }
    ~Insertion() { sqlite3_finalize(m_s); }
    Insertion(const Insertion &) = delete;
    Insertion &operator=(const Insertion &) = delete;
    Insertion &texte(int i, const QByteArray &t)
    {
        sqlite3_bind_text(m_s, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insertion &nul(int i)
    {
        sqlite3_bind_null(m_s, i);
        return *this;
    }
    Insertion &entier(int i, qint64 v)
    {
        sqlite3_bind_int64(m_s, i, v);
        return *this;
    }
    void executer()
    {
        verifier(sqlite3_step(m_s), m_db);
        sqlite3_reset(m_s);
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_s = nullptr;
};

inline QByteArray jour(QDate d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
}

inline QByteArray octets(const QString &id)
{
    return id.toLatin1();
}

// Writes the plant's data over `ans` years ending today in one transaction; the schema is the
// store's, made by its first open.
inline void remplir(const QString &fichier, int ans)
{
    sqlite3 *db = nullptr;
    verifier(sqlite3_open(QFile::encodeName(fichier).constData(), &db), db);
    // A large cache for the filling alone: the random ids' index is written in no order.
    verifier(sqlite3_exec(db, "PRAGMA cache_size = -1000000", nullptr, nullptr, nullptr), db);
    verifier(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    {
        Insertion groupe(db, "INSERT INTO groupes_fonction (id, nom, couleur, ordre) VALUES (?, ?, 'FF2196F3', ?)");
        for (int g = 0; g < kGroupes; ++g)
            groupe.texte(1, octets(idGroupe(g))).texte(2, "Groupe " + QByteArray::number(g)).entier(3, g).executer();
        Insertion travailleur(db, "INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id, societe, "
                                  "heures_hebdo) VALUES (?, ?, ?, ?, ?, 38.0)");
        Insertion membre(db, "INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, ?)");
        for (int w = 0; w < kTravailleurs; ++w) {
            const QByteArray id = octets(idTravailleur(w));
            const QByteArray g = octets(idGroupe(w % kGroupes));
            travailleur.texte(1, id)
                .texte(2, "Nom" + QByteArray::number(w))
                .texte(3, "Prénom" + QByteArray::number(w))
                .texte(4, g)
                .texte(5, "Société " + QByteArray::number(w % 3))
                .executer();
            membre.texte(1, id).texte(2, g).executer();
        }

        // Monday to Friday, four clockings a day at the times heurePointage gives.
        const QDate aujourdhui = QDate::currentDate();
        const QDate premier = aujourdhui.addYears(-ans);
        Insertion pointage(db, "INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, "
                               "updated_at) VALUES (?, ?, ?, ?, 1, 0, ?)");
        static const char *types[] = {"arrivee", "debut_pause", "fin_pause", "fin_journee"};
        qint64 n = 0;
        for (QDate d = premier; d <= aujourdhui; d = d.addDays(1)) {
            if (d.dayOfWeek() > 5)
                continue;
            const QByteArray cle = jour(d);
            const QByteArray stamp = cle + "T18:00:00.000Z";
            for (int w = 0; w < kTravailleurs; ++w) {
                const QByteArray id = octets(idTravailleur(w));
                for (int k = 0; k < 4; ++k)
                    pointage.texte(1, uuidOctets(espacePointages, quint64(++n)))
                        .texte(2, id)
                        .texte(3, types[k])
                        .texte(4, cle + heurePointage(d.toJulianDay(), w, k))
                        .texte(5, stamp)
                        .executer();
            }
        }

        // 1,600 absences a year: every worker about three times; one in twenty a pending request,
        // one in twenty refused, one in ten an approved request; the last ones cover today.
        Insertion absence(db, "INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin, statut, "
                              "demande_par) VALUES (?, ?, ?, ?, ?, ?, ?)");
        const int absences = 1600 * ans;
        const qint64 jours = premier.daysTo(aujourdhui);
        for (int i = 0; i < absences; ++i) {
            const QDate debut = premier.addDays(qint64(i) * jours / absences);
            const char *statut = i % 20 == 0 ? "en_attente" : i % 20 == 1 ? "refuse" : "approuve";
            absence.texte(1, uuidOctets(espaceAbsences, quint64(i)))
                .texte(2, octets(idTravailleur((i * 7) % kTravailleurs)))
                .texte(3, i % 4 == 0 ? "maladie" : "conge")
                .texte(4, jour(debut))
                .texte(5, jour(debut.addDays(i % 5)));
            absence.texte(6, statut);
            if (i % 10 < 2 || i % 20 == 0)
                absence.texte(7, "demandeur");
            else
                absence.nul(7);
            absence.executer();
        }

        // 20,000 notices and 20,000 reminders a year, all sent; one in a hundred unread.
        const int notices = 20000 * ans;
        Insertion notice(db, "INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, "
                             "envoye, lu, date_creation, updated_at) VALUES (?, ?, ?, 'rh@exemple.be', 1, ?, ?, '')");
        Insertion rappel(db, "INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, societe, "
                             "document_type, date_echeance, periode_rappel, date_rappel, destinataires, envoye, lu, "
                             "date_creation, updated_at) VALUES (?, ?, ?, 'Société 1', 'limosa', ?, '1_mois', ?, "
                             "'rh@exemple.be', 1, ?, ?, '')");
        for (int i = 0; i < notices; ++i) {
            const QDate d = premier.addDays(qint64(i) * jours / notices);
            const int w = i % kTravailleurs;
            const QByteArray nom = "Prénom" + QByteArray::number(w) + " Nom" + QByteArray::number(w);
            const QByteArray creation = jour(d) + heurePointage(d.toJulianDay(), w, 0) + 'Z';
            notice.texte(1, uuidOctets(espaceAvis, quint64(i)))
                .texte(2, nom)
                .texte(3, d.toString(QStringLiteral("dd/MM/yyyy")).toLatin1())
                .entier(4, i % 100 == 0 ? 0 : 1)
                .texte(5, creation)
                .executer();
            rappel.texte(1, uuidOctets(espaceRappels, quint64(i)))
                .texte(2, octets(idTravailleur(w)))
                .texte(3, nom)
                .texte(4, jour(d.addMonths(1)))
                .texte(5, jour(d))
                .entier(6, i % 100 == 0 ? 0 : 1)
                .texte(7, creation)
                .executer();
        }
        Insertion fin(db, "INSERT INTO parametres (id, cle, valeur) VALUES ('bench', 'bench_ecrans_complet', ?)");
        fin.texte(1, QByteArray::number(n)).executer();
        std::fprintf(stderr, "%lld clockings written for %d year(s)\n", n, ans);
    }
    verifier(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// Makes the store of `ans` years the one that DatabaseHelper uses and its folder the current
// one; builds it the first time.
inline Database *ouvrir(int ans)
{
    DatabaseHelper::resetForTesting();
    const QString chemin = dossier(ans);
    QDir().mkpath(chemin);
    QDir::setCurrent(chemin);
    Database *db = test::await(DatabaseHelper::instance().database());
    const bool complet = db->run([](SqlConnection &c) {
                              return c.scalar(QStringLiteral("SELECT COUNT(*) FROM parametres WHERE cle = "
                                                             "'bench_ecrans_complet'"))
                                         .toLongLong()
                                     > 0;
                          }).wait();
    if (!complet) {
        DatabaseHelper::resetForTesting();
        const auto t0 = std::chrono::steady_clock::now();
        remplir(DatabaseHelper::defaultFilePath(), ans);
        std::fprintf(stderr, "store of %d year(s) filled in %.1f s\n", ans,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        // The open makes the indexes that the store adds beside its schema.
        db = test::await(DatabaseHelper::instance().database());
    }
    return db;
}

} // namespace bench::usine
