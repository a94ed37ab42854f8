/*
 * Date-times as a count of microseconds of wall-clock fields since 1970-01-01, marked UTC or
 * local. DateHeure keeps m_champs, m_utc and m_valide, and turns local fields into an instant (UTC
 * microseconds) only when asked, through instantDeChampsLocaux. Parsing tries the fixed stored
 * form first and falls back to a regular expression for other ISO 8601 shapes. Two process-wide
 * offsets shift every current time this file produces, a clock offset and a server offset; setting
 * the clock offset clears the server offset. formater always writes milliseconds and adds
 * microseconds only when they are non-zero.
 */
#include "models/horodatage.h"

#include "models/record_exception.h"

#include <QHash>
#include <QRegularExpression>

#include <atomic>
#include <limits>

namespace {

using namespace std::chrono;

constexpr std::int64_t kMicrosParJour = 86'400'000'000LL;

// Floor division: divBas(-1, 1000) is -1 where plain division gives 0, so modBas(-1, 1000) is 999.
// Instants before 1970 thus fall in the previous day with a non-negative remainder.
std::int64_t divBas(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::int64_t modBas(std::int64_t a, std::int64_t b)
{
    return a - divBas(a, b) * b;
}

struct Champs
{
    int annee, mois, jour, heure, minute, seconde, microseconde;
};

Champs decomposer(std::int64_t champs)
{
    // With floor division reste lies in [0, kMicrosParJour): -1 µs decomposes to 1969-12-31
    // 23:59:59.999999.
    const std::int64_t jours = divBas(champs, kMicrosParJour);
    std::int64_t reste = champs - jours * kMicrosParJour;
    const year_month_day ymd{sys_days{days{jours}}};
    Champs c{};
    c.annee = int(ymd.year());
    c.mois = int(unsigned(ymd.month()));
    c.jour = int(unsigned(ymd.day()));
    c.microseconde = int(reste % 1'000'000);
    reste /= 1'000'000;
    c.seconde = int(reste % 60);
    reste /= 60;
    c.minute = int(reste % 60);
    c.heure = int(reste / 60);
    return c;
}

QString formater(std::int64_t champs, bool utc)
{
    const Champs c = decomposer(champs);
    QString texte = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                        .arg(c.annee, 4, 10, QLatin1Char('0'))
                        .arg(c.mois, 2, 10, QLatin1Char('0'))
                        .arg(c.jour, 2, 10, QLatin1Char('0'))
                        .arg(c.heure, 2, 10, QLatin1Char('0'))
                        .arg(c.minute, 2, 10, QLatin1Char('0'))
                        .arg(c.seconde, 2, 10, QLatin1Char('0'))
                        .arg(c.microseconde / 1000, 3, 10, QLatin1Char('0'));
    // 123456 µs writes ".123456" and 123000 µs writes ".123".
    if (c.microseconde % 1000 != 0)
        texte += QStringLiteral("%1").arg(c.microseconde % 1000, 3, 10, QLatin1Char('0'));
    if (utc)
        texte += QLatin1Char('Z');
    return texte;
}

// Local wall-clock fields of an instant, through the system's time zone.
std::int64_t champsLocauxDe(InstantUtc instant)
{
    const std::int64_t us = instant.time_since_epoch().count();
    // Qt converts in milliseconds, so the zone lookup uses the floored millisecond and the
    // sub-millisecond remainder (0..999) is added back afterwards.
    const std::int64_t ms = divBas(us, 1000);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    const QDate d = local.date();
    const QTime t = local.time();
    const std::int64_t jours =
        sys_days{year{d.year()} / month{unsigned(d.month())} / day{unsigned(d.day())}}
            .time_since_epoch()
            .count();
    return jours * kMicrosParJour
           + ((std::int64_t(t.msecsSinceStartOfDay())) * 1000) + modBas(us, 1000);
}

InstantUtc instantParLeSysteme(std::int64_t champs)
{
    const Champs c = decomposer(champs);
    const QDateTime local(QDate(c.annee, c.mois, c.jour),
                          QTime(c.heure, c.minute, c.seconde, c.microseconde / 1000),
                          Qt::LocalTime);
    // The microseconds below the millisecond bypass Qt and are added back unchanged.
    return InstantUtc{microseconds{local.toMSecsSinceEpoch() * 1000 + c.microseconde % 1000}};
}

// The system's conversion is slow (the C library looks at the zone file each time): the
// offset from UTC is looked up once per calendar day and thread, and reused for every time of
// a day that has one offset from its first second to its last. A day with a change of time
// goes through the system for each time.
InstantUtc instantDeChampsLocaux(std::int64_t champs)
{
    // One cache per thread, so no locking is needed. The key is the day number, and nullopt marks
    // a day whose offset differs at its start and end.
    thread_local QHash<std::int64_t, std::optional<std::int64_t>> decalages;
    const std::int64_t jour = divBas(champs, kMicrosParJour);
    auto it = decalages.constFind(jour);
    if (it == decalages.constEnd()) {
        // Bounded by clearing all entries once 4096 days are cached.
        if (decalages.size() >= 4096)
            decalages.clear();
        const std::int64_t debut = jour * kMicrosParJour;
        // The end probe is 23:59:59, one second before the next day.
        const std::int64_t fin = debut + kMicrosParJour - 1'000'000;
        // The offset is the wall fields minus the instant: at UTC+1, wall 00:00 maps to 23:00 UTC
        // of the previous day, giving +3,600,000,000 µs.
        const std::int64_t auDebut = debut - instantParLeSysteme(debut).time_since_epoch().count();
        const std::int64_t aLaFin = fin - instantParLeSysteme(fin).time_since_epoch().count();
        it = decalages.insert(jour, auDebut == aLaFin ? std::optional<std::int64_t>(auDebut) : std::nullopt);
    }
    if (*it)
        return InstantUtc{microseconds{champs - **it}};
    return instantParLeSysteme(champs);
}

} // namespace

QString formaterUtcIso(InstantUtc instant)
{
    return formater(instant.time_since_epoch().count(), true);
}

QString formaterUtcIso(std::chrono::system_clock::time_point instant)
{
    return formaterUtcIso(floor<microseconds>(instant));
}

namespace {

// Microseconds added to system_clock wherever horloge() is read. Relaxed order is enough because
// each atomic is read and written on its own.
std::atomic<std::int64_t> decalageHorloge{0};
// Microseconds; this value when unknown.
constexpr std::int64_t kDecalageInconnu = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> decalageDuServeur{kDecalageInconnu};

system_clock::time_point horloge()
{
    return system_clock::now() + microseconds(decalageHorloge.load(std::memory_order_relaxed));
}

} // namespace

void reglerDecalageHorloge(microseconds decalage)
{
    decalageHorloge.store(decalage.count(), std::memory_order_relaxed);
    // A new clock offset forgets the server offset: decalageServeur() is nullopt until
    // reglerDecalageServeur sets it again.
    decalageDuServeur.store(kDecalageInconnu, std::memory_order_relaxed);
}

std::optional<microseconds> decalageServeur()
{
    const std::int64_t d = decalageDuServeur.load(std::memory_order_relaxed);
    if (d == kDecalageInconnu)
        return std::nullopt;
    return microseconds(d);
}

void reglerDecalageServeur(std::optional<microseconds> decalage)
{
    decalageDuServeur.store(decalage ? decalage->count() : kDecalageInconnu, std::memory_order_relaxed);
}

InstantUtc maintenantServeur()
{
    // While the server offset is unknown, only the clock offset applies.
    return floor<microseconds>(horloge()) + decalageServeur().value_or(microseconds(0));
}

QString maintenantUtcIso()
{
    return formaterUtcIso(maintenantServeur());
}

// Gives a stamp later than the stored one. When stored is a UTC text and stored + 1 ms lies in
// (now, now + 24 h], that value is returned; otherwise now is returned. For stored ".500Z" and now
// ".200Z" the result is ".501Z". An empty, unparsable, local or far-future stored text gives now.
QString stampLocal(QStringView stocke, const QString &maintenant)
{
    if (stocke.isEmpty())
        return maintenant;
    const std::optional<DateHeure> avant = DateHeure::parse(stocke);
    const std::optional<DateHeure> present = DateHeure::parse(maintenant);
    if (!avant || !avant->estUtc() || !present)
        return maintenant;
    const InstantUtc suivant = avant->instant() + milliseconds(1);
    if (suivant <= present->instant() || suivant > present->instant() + hours(24))
        return maintenant;
    return formaterUtcIso(suivant);
}

QString formaterLocalIso(InstantUtc instant)
{
    return formater(champsLocauxDe(instant), false);
}

QString maintenantLocalIso()
{
    // The same clock offset applies, but without the server offset and without "Z".
    return formaterLocalIso(floor<microseconds>(horloge()));
}

DateHeure DateHeure::depuisChamps(bool utc, int annee, int mois, int jour, int heure,
                                  int minute, int seconde, int microseconde)
{
    // mois is cast to unsigned before any check, so a negative month is rejected by the explicit
    // mois < 1 test. ok() rejects days past the month's end, including 2023-02-29.
    const year_month_day ymd{year{annee}, month{unsigned(mois)}, day{unsigned(jour)}};
    // seconde 60 is refused, so a leap second gives an invalid DateHeure.
    if (mois < 1 || jour < 1 || !ymd.ok() || heure < 0 || heure > 23 || minute < 0
        || minute > 59 || seconde < 0 || seconde > 59 || microseconde < 0
        || microseconde > 999'999)
        return DateHeure();
    DateHeure dh;
    dh.m_champs = sys_days{ymd}.time_since_epoch().count() * kMicrosParJour
                  + ((std::int64_t(heure) * 60 + minute) * 60 + seconde) * 1'000'000
                  + microseconde;
    dh.m_utc = utc;
    dh.m_valide = true;
    return dh;
}

DateHeure DateHeure::local(int annee, int mois, int jour, int heure, int minute, int seconde,
                           int microseconde)
{
    return depuisChamps(false, annee, mois, jour, heure, minute, seconde, microseconde);
}

DateHeure DateHeure::utc(int annee, int mois, int jour, int heure, int minute, int seconde,
                         int microseconde)
{
    return depuisChamps(true, annee, mois, jour, heure, minute, seconde, microseconde);
}

DateHeure DateHeure::fromQDateTime(const QDateTime &dateHeure)
{
    if (!dateHeure.isValid())
        return DateHeure();
    // A LocalTime QDateTime keeps its wall fields. Every other spec goes through its instant and
    // becomes UTC, at millisecond precision.
    if (dateHeure.timeSpec() == Qt::LocalTime) {
        const QDate d = dateHeure.date();
        const QTime t = dateHeure.time();
        return local(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                     t.msec() * 1000);
    }
    return fromInstant(InstantUtc{microseconds{dateHeure.toMSecsSinceEpoch() * 1000}});
}

DateHeure DateHeure::fromInstant(InstantUtc instant)
{
    DateHeure dh;
    dh.m_champs = instant.time_since_epoch().count();
    dh.m_utc = true;
    dh.m_valide = true;
    return dh;
}

DateHeure DateHeure::maintenant()
{
    return maintenantUtc().toLocal();
}

DateHeure DateHeure::maintenantUtc()
{
    return fromInstant(floor<microseconds>(horloge()));
}

namespace {

char16_t code(QChar c)
{
    return c.unicode();
}

char16_t code(char c)
{
    return static_cast<unsigned char>(c);
}

template<typename Texte>
bool chiffres(Texte texte, qsizetype debut, qsizetype nombre, int &valeur)
{
    valeur = 0;
    for (qsizetype i = debut; i < debut + nombre; ++i) {
        const char16_t c = code(texte[i]);
        if (c < u'0' || c > u'9')
            return false;
        valeur = valeur * 10 + (c - u'0');
    }
    return true;
}

// The stored form "yyyy-MM-ddTHH:mm:ss[.fraction][Z]", read without the regular expression:
// nearly every clocking and stamp has it. False when the text has another form.
template<typename Texte>
bool parseForme(Texte texte, std::optional<DateHeure> &resultat)
{
    const qsizetype n = texte.size();
    // The date and time may be separated by "T" or by a space.
    if (n < 19 || code(texte[4]) != u'-' || code(texte[7]) != u'-'
        || (code(texte[10]) != u'T' && code(texte[10]) != u' ') || code(texte[13]) != u':'
        || code(texte[16]) != u':')
        return false;
    int annee, mois, jour, heure, minute, seconde;
    if (!chiffres(texte, 0, 4, annee) || !chiffres(texte, 5, 2, mois) || !chiffres(texte, 8, 2, jour)
        || !chiffres(texte, 11, 2, heure) || !chiffres(texte, 14, 2, minute) || !chiffres(texte, 17, 2, seconde))
        return false;
    qsizetype i = 19;
    int microseconde = 0;
    if (i < n && (code(texte[i]) == u'.' || code(texte[i]) == u',')) {
        const qsizetype premier = ++i;
        int rang = 0;
        // Digits past the sixth are dropped, not rounded: ".1234567" gives 123456 µs, and ".5" is
        // scaled to 500000.
        while (i < n && code(texte[i]) >= u'0' && code(texte[i]) <= u'9') {
            if (rang++ < 6)
                microseconde = microseconde * 10 + (code(texte[i]) - u'0');
            ++i;
        }
        // A separator with no digits returns false; the regular expression then needs digits after
        // it too, so parse gives nullopt.
        if (i == premier)
            return false;
        for (; rang < 6; ++rang)
            microseconde *= 10;
    }
    const bool utc = i < n && (code(texte[i]) == u'Z' || code(texte[i]) == u'z');
    if (utc)
        ++i;
    // Any trailing text, such as an offset "+02:00", leaves the text to the regular expression.
    if (i != n)
        return false;
    const DateHeure dh = utc ? DateHeure::utc(annee, mois, jour, heure, minute, seconde, microseconde)
                             : DateHeure::local(annee, mois, jour, heure, minute, seconde, microseconde);
    // Returns true even when the fields are out of range, so "2023-02-30T00:00:00" gives nullopt
    // without trying the regular expression.
    resultat = dh.estValide() ? std::optional<DateHeure>(dh) : std::nullopt;
    return true;
}

} // namespace

std::optional<DateHeure> DateHeure::parse(QStringView texte)
{
    if (std::optional<DateHeure> rapide; parseForme(texte, rapide))
        return rapide;
    // Accepts a signed 4 to 6 digit year, optional separators, an optional time down to a
    // fraction, and a zone given as Z or ±hh[:mm].
    static const QRegularExpression motif(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
        R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = motif.match(texte);
    if (!m.hasMatch())
        return std::nullopt;
    auto nombre = [&](int groupe) {
        const QStringView v = m.capturedView(groupe);
        return v.isEmpty() ? 0 : v.toInt();
    };
    int microseconde = 0;
    const QStringView fraction = m.capturedView(7);
    // As in the fast path, only the first six fraction digits are kept, and shorter fractions are
    // padded with zeros.
    for (int i = 0; i < 6; ++i)
        microseconde = microseconde * 10 + (i < fraction.size() ? fraction[i].digitValue() : 0);

    // Group 8 is the whole zone; when present, the fields are read as UTC and then shifted by the
    // offset of groups 9 to 11.
    const bool avecZone = m.capturedLength(8) > 0;
    DateHeure dh = depuisChamps(avecZone, nombre(1), nombre(2), nombre(3), nombre(4),
                                nombre(5), nombre(6), microseconde);
    if (!dh.estValide())
        return std::nullopt;
    if (m.capturedLength(9) > 0) {
        const int heures = nombre(10);
        const int minutes = nombre(11);
        if (heures > 23 || minutes > 59)
            return std::nullopt;
        // "2024-03-01T12:00+02:00" subtracts 2 h and gives 10:00Z; since m_champs is a plain
        // count, the shift may cross into another day.
        const std::int64_t decalage = (std::int64_t(heures) * 60 + minutes) * 60'000'000LL;
        // UTC = wall clock minus the offset.
        dh.m_champs += (m.capturedView(9) == u"-") ? decalage : -decalage;
    }
    return dh;
}

std::optional<DateHeure> DateHeure::parseUtf8(QByteArrayView texte)
{
    if (std::optional<DateHeure> rapide; parseForme(texte, rapide))
        return rapide;
    return parse(QString::fromUtf8(texte));
}

DateHeure DateHeure::parseOuEchecUtf8(QByteArrayView texte)
{
    if (auto dh = parseUtf8(texte))
        return *dh;
    // The exception text carries the input, decoded as UTF-8.
    throw RecordFormatException(QStringLiteral("Format de date invalide : ") + QString::fromUtf8(texte));
}

DateHeure DateHeure::parseOuEchec(QStringView texte)
{
    if (auto dh = parse(texte))
        return *dh;
    throw RecordFormatException(QStringLiteral("Format de date invalide : ") + texte.toString());
}

QString DateHeure::toIso() const
{
    // An invalid value writes "", so jour() is "" too.
    return m_valide ? formater(m_champs, m_utc) : QString();
}

QDate DateHeure::date() const
{
    if (!m_valide)
        return QDate();
    // Days since 1970-01-01 on the proleptic Gregorian calendar, as QDate counts them.
    constexpr qint64 kJourJulien1970 = 2440588;
    return QDate::fromJulianDay(divBas(m_champs, kMicrosParJour) + kJourJulien1970);
}

QTime DateHeure::heure() const
{
    if (!m_valide)
        return QTime();
    const Champs c = decomposer(m_champs);
    // Sub-millisecond digits are lost, since QTime keeps only milliseconds.
    return QTime(c.heure, c.minute, c.seconde, c.microseconde / 1000);
}

int DateHeure::microseconde() const
{
    return m_valide ? decomposer(m_champs).microseconde : 0;
}

QString DateHeure::jour() const
{
    return toIso().left(10);
}

InstantUtc DateHeure::instant() const
{
    // An invalid value gives the epoch, so difference() and comparisons treat it as
    // 1970-01-01T00:00Z.
    if (!m_valide)
        return InstantUtc{};
    return m_utc ? InstantUtc{microseconds{m_champs}} : instantDeChampsLocaux(m_champs);
}

DateHeure DateHeure::toLocal() const
{
    if (!m_valide || !m_utc)
        return *this;
    DateHeure dh;
    // m_utc stays false by default, so the result is local.
    dh.m_champs = champsLocauxDe(instant());
    dh.m_valide = true;
    return dh;
}

DateHeure DateHeure::toUtc() const
{
    if (!m_valide || m_utc)
        return *this;
    return fromInstant(instant());
}

QDateTime DateHeure::toQDateTime() const
{
    if (!m_valide)
        return QDateTime();
    return QDateTime(date(), heure(), m_utc ? Qt::UTC : Qt::LocalTime);
}

DateHeure DateHeure::ajouter(std::chrono::microseconds duree) const
{
    if (!m_valide)
        return *this;
    // The duration is added to the instant, so for a local value whose span crosses a change of
    // offset, the wall fields move by the duration plus or minus that change.
    const DateHeure deplace = fromInstant(instant() + duree);
    return m_utc ? deplace : deplace.toLocal();
}

std::chrono::microseconds DateHeure::difference(const DateHeure &autre) const
{
    return instant() - autre.instant();
}

std::weak_ordering operator<=>(const DateHeure &a, const DateHeure &b)
{
    // An invalid value sorts below every valid one, and two invalid values are equivalent.
    if (a.m_valide != b.m_valide)
        return a.m_valide ? std::weak_ordering::greater : std::weak_ordering::less;
    if (!a.m_valide)
        return std::weak_ordering::equivalent;
    // Two UTC values compare their counts directly. Any pair involving a local value compares
    // instants, so a local and a UTC value for the same moment are equivalent although they are
    // not equal.
    if (a.m_utc == b.m_utc && a.m_utc)
        return a.m_champs <=> b.m_champs;
    return a.instant() <=> b.instant();
}
