#pragma once

#include "database/sql_connection.h"

#include <QDate>
#include <QString>

// Seeded data shared by the benchmarks, written in the caller's transaction.
namespace bench {

inline QString idTravailleur(int i)
{
    return QStringLiteral("travailleur-%1").arg(i, 4, 10, QLatin1Char('0'));
}

enum class Rythme {
    tousLesJours,     // every day, 3 or 4 clockings (about 3.29 on average)
    quatreEnSemaine,  // Monday to Friday, always 4 clockings
};

// Clockings of workers idTravailleur(0 .. travailleurs - 1) from `premier` to `dernier`
// included; ids "p1", "p2", ... Returns how many were written.
inline qlonglong insererPointages(SqlConnection &c, QDate premier, QDate dernier, int travailleurs, Rythme rythme)
{
    static const char *types[] = {"arrivee", "debut_pause", "fin_pause", "fin_journee"};
    static const char *heures[] = {"T07:58:12.345", "T12:01:40.120", "T12:31:05.000", "T16:02:59.999"};
    const QString sql = QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, "
                                       "supprime, updated_at) VALUES (?, ?, ?, ?, 1, 0, '')");
    qlonglong n = 0;
    int jour = 0;
    for (QDate d = premier; d <= dernier; d = d.addDays(1), ++jour) {
        if (rythme == Rythme::quatreEnSemaine && d.dayOfWeek() > 5)
            continue;
        const QString cle = d.toString(QStringLiteral("yyyy-MM-dd"));
        for (int w = 0; w < travailleurs; ++w) {
            const int nombre = rythme == Rythme::quatreEnSemaine || (jour * 7 + w) % 100 < 29 ? 4 : 3;
            for (int k = 0; k < nombre; ++k) {
                const int t = nombre == 3 && k == 2 ? 3 : k; // the short day skips the pause's end
                c.execute(sql, {QStringLiteral("p%1").arg(++n), idTravailleur(w), QString::fromLatin1(types[t]),
                                cle + QString::fromLatin1(heures[t])});
            }
        }
    }
    return n;
}

} // namespace bench
