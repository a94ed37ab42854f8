#pragma once

#include "database/sql_connection.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdio>

// Seeded data shared by the benchmarks, written in the caller's transaction. It looks like a
// plant's: every id a version 4 UUID, as the program makes them (random, so that the key's
// index is written in no order), and clocking times that vary from day to day and from worker
// to worker. The same seed gives the same data, so that a floor and the program see the same.
namespace bench {

// The mixer of SplitMix64: a well-spread 64-bit value of any integer.
inline quint64 melanger(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The n-th id of a kind (`espace`: workers, clockings, ...): a version 4 UUID in the form
// QUuid::createUuid() gives (lower case, no braces), drawn from the seed instead of the system.
inline QByteArray uuidOctets(quint32 espace, quint64 n)
{
    const quint64 haut = melanger((quint64(espace) << 48) ^ n);
    const quint64 bas = melanger(haut ^ 0x5bd1e9955bd1e995ULL);
    unsigned char o[16];
    for (int i = 0; i < 8; ++i) {
        o[i] = static_cast<unsigned char>(haut >> (56 - 8 * i));
        o[8 + i] = static_cast<unsigned char>(bas >> (56 - 8 * i));
    }
    o[6] = static_cast<unsigned char>((o[6] & 0x0f) | 0x40); // version 4
    o[8] = static_cast<unsigned char>((o[8] & 0x3f) | 0x80); // RFC 4122 variant
    static const char hex[] = "0123456789abcdef";
    QByteArray s;
    s.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s += '-';
        s += hex[o[i] >> 4];
        s += hex[o[i] & 0x0f];
    }
    return s;
}

inline QString uuid(quint32 espace, quint64 n)
{
    return QString::fromLatin1(uuidOctets(espace, n));
}

// The kinds of ids.
enum Espace : quint32 {
    espaceTravailleurs = 1,
    espaceGroupes,
    espacePointages,
    espaceAbsences,
    espaceAvis,
    espaceRappels,
};

inline QString idTravailleur(int i)
{
    return uuid(espaceTravailleurs, quint64(i));
}

inline QString idGroupe(int g)
{
    return uuid(espaceGroupes, quint64(g));
}

inline QString idPointage(qint64 n)
{
    return uuid(espacePointages, quint64(n));
}

// The time of a worker's clocking `k` of a day (0 arrival, 1 pause, 2 end of pause, 3 end of
// day), "Thh:mm:ss.zzz": arrivals spread from 06:30 to 08:29, a pause of 20 to 44 minutes
// taken between 11:30 and 12:59, an end of day eight to nine hours after the arrival; the
// seconds and milliseconds vary too. `jour` is any number of the day (days since an epoch).
inline QByteArray heurePointage(qint64 jour, int travailleur, int k)
{
    const quint64 h = melanger((quint64(jour) << 20) ^ quint64(travailleur));
    const int arrivee = 6 * 3600 + 1800 + int(h % 7200);                      // 06:30 to 08:29
    const int pause = 11 * 3600 + 1800 + int((h >> 13) % 5400);               // 11:30 to 12:59
    const int finPause = pause + 1200 + int((h >> 26) % 1500);                // 20 to 44 minutes
    const int finJournee = arrivee + 8 * 3600 + int((h >> 37) % 3600);        // 8 to 9 hours
    const int secondes[] = {arrivee, pause, finPause, finJournee};
    const int s = secondes[k];
    const int millis = int((h >> (44 + 4 * k)) % 1000);
    char texte[16];
    std::snprintf(texte, sizeof texte, "T%02d:%02d:%02d.%03d", s / 3600, s / 60 % 60, s % 60, millis);
    return QByteArray(texte);
}

enum class Rythme {
    tousLesJours,     // every day, 3 or 4 clockings (about 3.29 on average)
    quatreEnSemaine,  // Monday to Friday, always 4 clockings
};

// Clockings of workers idTravailleur(0 .. travailleurs - 1) from `premier` to `dernier`
// included; ids idPointage(1), idPointage(2), ... Returns how many were written.
inline qlonglong insererPointages(SqlConnection &c, QDate premier, QDate dernier, int travailleurs, Rythme rythme)
{
    static const char *types[] = {"arrivee", "debut_pause", "fin_pause", "fin_journee"};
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
                c.execute(sql, {idPointage(++n), idTravailleur(w), QString::fromLatin1(types[t]),
                                cle + QString::fromLatin1(heurePointage(d.toJulianDay(), w, t))});
            }
        }
    }
    return n;
}

} // namespace bench
