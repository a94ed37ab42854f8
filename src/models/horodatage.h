#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>

// Stamps and clocking times carry microseconds, which QDateTime drops: the instants here are
// std::chrono values with microsecond resolution taken from system_clock.
using InstantUtc = std::chrono::sys_time<std::chrono::microseconds>;

// The current UTC time as an ISO-8601 stamp: "2025-03-01T07:30:12.345Z", or
// "2025-03-01T07:30:12.345678Z" when the microseconds are not zero. This is the form of
// every `updated_at`. It is the server's time (maintenantServeur) once its offset is known,
// so that a desk whose clock is wrong stamps as the others do.
QString maintenantUtcIso();
// This desk's clock corrected by the offset to the sync server, when known (else the clock).
// Stamps are made and judged against it; clocking times keep the desk's own clock.
InstantUtc maintenantServeur();
// The server's time minus this desk's clock, learned by the sync client from the server's
// answers (SyncService::noterHeureServeur); nothing until one has given its time.
std::optional<std::chrono::microseconds> decalageServeur();
void reglerDecalageServeur(std::optional<std::chrono::microseconds> decalage);
// The same form for a given instant (truncated to microseconds).
QString formaterUtcIso(InstantUtc instant);
QString formaterUtcIso(std::chrono::system_clock::time_point instant);
// The stamp of a local write over a row stamped `stocke` ("" when new or never stamped), at
// the time `maintenant` (a stamp text, normally maintenantUtcIso()): the later of the two and
// `stocke` plus one millisecond, so that a change made after seeing a version always beats it,
// whatever the clock of the installation that wrote that version (a hybrid logical clock).
// A stored stamp that does not parse, or lies more than 24 hours ahead (which every peer
// refuses), is not followed. Every local write that stamps `updated_at` goes through it (in
// SQL: stamp_local(updated_at, ?), see Database).
QString stampLocal(QStringView stocke, const QString &maintenant);
// For tests only: this process's clock shifted by `decalage` (an installation whose clock is
// wrong). Every "now" of this file follows it; the offset to the server, learned against the
// former clock, is forgotten.
void reglerDecalageHorloge(std::chrono::microseconds decalage);

// Local wall-clock time of an instant, same form without the "Z" (clocking times).
QString formaterLocalIso(InstantUtc instant);
QString maintenantLocalIso();

// A date-time with microseconds, either local wall-clock time (no zone) or UTC.
// Local values keep their wall-clock fields exactly as given or parsed, so a parsed text
// formats back to the same text when it is in the canonical form.
// Ordering and differences go by the instant (local values are placed with the system's
// time zone); equality compares the kind and the fields.
class DateHeure
{
public:
    // An invalid value (estValide() false).
    DateHeure() = default;

    // `microseconde` is the fraction of the second, 0..999999. Invalid fields give an
    // invalid value.
    static DateHeure local(int annee, int mois, int jour, int heure = 0, int minute = 0,
                           int seconde = 0, int microseconde = 0);
    static DateHeure utc(int annee, int mois, int jour, int heure = 0, int minute = 0,
                         int seconde = 0, int microseconde = 0);
    // Millisecond precision; a local QDateTime stays local, any other zone becomes UTC.
    static DateHeure fromQDateTime(const QDateTime &dateHeure);
    static DateHeure fromInstant(InstantUtc instant); // UTC
    // Now, local wall-clock time / UTC, with microseconds.
    static DateHeure maintenant();
    static DateHeure maintenantUtc();

    // ISO 8601: a date ("yyyy-MM-dd" or "yyyyMMdd"), optionally "T" or a space and a time
    // "HH", "HH:mm" or "HH:mm:ss" with an optional fraction ("." or ",", digits past the
    // sixth dropped), optionally "Z" or an offset "+HH", "+HHmm", "+HH:mm". Without a zone
    // the value is local; with one it is the UTC instant. std::nullopt when it does not parse.
    static std::optional<DateHeure> parse(QStringView texte);
    // Same, throwing RecordFormatException.
    static DateHeure parseOuEchec(QStringView texte);
    // The same two from UTF-8 bytes (a text as SQLite holds it).
    static std::optional<DateHeure> parseUtf8(QByteArrayView texte);
    static DateHeure parseOuEchecUtf8(QByteArrayView texte);

    bool estValide() const { return m_valide; }
    bool estUtc() const { return m_utc; }

    // "yyyy-MM-ddTHH:mm:ss.zzz", three more digits when the microseconds are not zero,
    // then "Z" for a UTC value. Empty for an invalid value.
    QString toIso() const;

    QDate date() const;
    QTime heure() const;             // millisecond precision
    int microseconde() const;        // fraction of the second, 0..999999
    // "yyyy-MM-dd", the first ten characters of toIso().
    QString jour() const;

    InstantUtc instant() const;
    DateHeure toLocal() const;
    DateHeure toUtc() const;
    // Millisecond precision, with Qt::LocalTime or Qt::UTC.
    QDateTime toQDateTime() const;

    // Moves by a duration along the timeline; the kind (local/UTC) is kept.
    DateHeure ajouter(std::chrono::microseconds duree) const;
    // this - autre, along the timeline.
    std::chrono::microseconds difference(const DateHeure &autre) const;

    friend bool operator==(const DateHeure &a, const DateHeure &b)
    {
        return a.m_valide == b.m_valide && a.m_utc == b.m_utc && a.m_champs == b.m_champs;
    }
    friend std::weak_ordering operator<=>(const DateHeure &a, const DateHeure &b);

private:
    static DateHeure depuisChamps(bool utc, int annee, int mois, int jour, int heure,
                                  int minute, int seconde, int microseconde);
    // Wall-clock fields as microseconds since 1970-01-01T00:00 of the same calendar.
    std::int64_t m_champs = 0;
    bool m_utc = false;
    bool m_valide = false;
};
