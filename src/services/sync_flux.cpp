// The snapshot read as a stream.

#include "services/sync_document_interne.h"

#include "models/horodatage.h"
#include "models/pointage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonValue>
#include <QSet>

#include <rapidjson/reader.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define TAVELIN_SSE2 1
#endif

namespace synchro {

using namespace detail;

namespace {

// The snapshot, a member's list, an element, and a field's value: deeper than that a peer has
// no reason to go, and a few levels are left for a field this program does not read.
constexpr int kProfondeurMax = 8;

// What a text that is not valid Unicode becomes: a control character, which every text the
// program reads refuses (texteAdmis), so that its element is refused and the rest goes on.
const QString kTexteInvalide = QString(QChar(u'\0'));

// Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool utf8Valide(const unsigned char *t, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = t[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t suite = 0;
        unsigned char bas = 0x80, haut = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            suite = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            suite = 2;
            if (c == 0xE0)
                bas = 0xA0;
            else if (c == 0xED)
                haut = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            suite = 3;
            if (c == 0xF0)
                bas = 0x90;
            else if (c == 0xF4)
                haut = 0x8F;
        } else {
            return false;
        }
        if (n - i <= suite)
            return false;
        if (t[i + 1] < bas || t[i + 1] > haut)
            return false;
        for (std::size_t k = 2; k <= suite; ++k)
            if ((t[i + k] & 0xC0) != 0x80)
                return false;
        i += suite + 1;
    }
    return true;
}

QString texteLu(const char *texte, rapidjson::SizeType longueur)
{
    if (!utf8Valide(reinterpret_cast<const unsigned char *>(texte), longueur))
        return kTexteInvalide;
    return QString::fromUtf8(texte, qsizetype(longueur));
}

// A number past what a double holds: infinite when its magnitude is, zero when it is too small.
double horsLimites(std::string_view t)
{
    const bool negatif = !t.empty() && t.front() == '-';
    std::size_t i = negatif ? 1 : 0;
    qint64 ordre = 0; // where the first significant digit stands, as a power of ten
    bool significatif = false;
    bool apresVirgule = false;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        if (t[i] == '.') {
            apresVirgule = true;
        } else if (!significatif && t[i] == '0') {
            if (apresVirgule)
                --ordre;
        } else {
            significatif = true;
            if (!apresVirgule)
                ++ordre;
        }
    }
    qint64 exposant = 0;
    if (i < t.size()) {
        ++i;
        const bool exposantNegatif = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '-' || t[i] == '+'))
            ++i;
        for (; i < t.size(); ++i)
            exposant = std::min<qint64>(exposant * 10 + (t[i] - '0'), qint64(1) << 40);
        if (exposantNegatif)
            exposant = -exposant;
    }
    const double valeur = significatif && ordre + exposant > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negatif ? -valeur : valeur;
}

// A JSON number as the nearest double (or exactly, as an integer, when it is one that fits):
// std::from_chars rounds correctly and does not follow the locale.
QJsonValue nombreLu(std::string_view t)
{
    if (t.find_first_of(".eE") == std::string_view::npos) {
        qint64 entier = 0;
        const auto [fin, erreur] = std::from_chars(t.data(), t.data() + t.size(), entier);
        if (erreur == std::errc() && fin == t.data() + t.size())
            return QJsonValue(entier);
    }
    double d = 0;
    const auto [fin, erreur] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (erreur == std::errc::result_out_of_range)
        d = horsLimites(t);
    return QJsonValue(d);
}

class LecteurFlux;

std::atomic<bool> &lectureDirecte()
{
    static std::atomic<bool> active{true};
    return active;
}

// The bytes of the file as RapidJSON takes them, read a large block at a time, with one change
// inside texts: an escaped UTF-16 surrogate that is not half of a pair becomes "\u0000", the
// same length, so that its text is refused with its element instead of the whole snapshot.
// The change is made on each block as it is read (a backslash outside a text already makes
// the body invalid at that point, so the bytes past it do not matter), never byte by byte.
// Inside the clockings' list, the elements written plainly (see LecteurFlux::prendre) are taken
// straight from the block, a run of them at a time, and RapidJSON never sees them: a list with
// some whole elements and their commas cut out is still a valid list. A number is given to
// RapidJSON as "0" and spaces (see nombre), its own text kept for the reader. Both need to know
// where a value may begin, which the reader's events tell (RapidJSON's iterative parser calls
// them before it takes a bracket or brace itself, after it took a key or a scalar).
class FluxFichier
{
public:
    using Ch = char;
    explicit FluxFichier(std::FILE *fichier, LecteurFlux *preneur = nullptr)
        : m_fichier(fichier)
        , m_preneur(preneur)
        , m_tampon(kBloc + 1)
        , m_courant(m_tampon.data())
        , m_fin(m_tampon.data())
    {
        lire();
    }

    // A list begins: its '[' is the next byte taken. `pointages`: the clockings' list.
    void listeOuverte(bool pointages)
    {
        m_etat = Etat::crochet;
        m_pointages = pointages;
    }
    // A key was taken: its value follows the ':'.
    void cleLue()
    {
        m_etat = Etat::deuxPoints;
        m_pointages = false;
    }
    // An element of a list ends: with `fermeture`, its '}' or ']' is the next byte taken,
    // otherwise it was the last one taken.
    void elementFini(bool fermeture, bool pointages)
    {
        m_etat = fermeture ? Etat::fermeture : Etat::apresElement;
        m_pointages = pointages;
    }
    // The text of the number just given to RapidJSON as "0" (once), or `rapidjson`'s own.
    std::string_view texteDuNombre(std::string_view rapidjson)
    {
        if (!m_nombreRemplace)
            return rapidjson;
        m_nombreRemplace = false;
        return m_nombre;
    }

    Ch Peek()
    {
        if (m_etat == Etat::valeur)
            valeur();
        return *m_courant;
    }
    Ch Take()
    {
        const Ch c = *m_courant;
        if (m_etat != Etat::dehors)
            suivre(c);
        if (m_courant + 1 < m_fin)
            ++m_courant;
        else if (!m_finFichier)
            lire();
        return c;
    }
    std::size_t Tell() const { return m_avant + std::size_t(m_courant - m_tampon.data()); }

    // Never written to.
    Ch *PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch *) { return 0; }

private:
    static constexpr std::size_t kBloc = std::size_t(1) << 20;
    // Where RapidJSON stands; the last one expects a value.
    enum class Etat : unsigned char { dehors, crochet, deuxPoints, fermeture, apresElement, valeur };

    void suivre(Ch c)
    {
        switch (m_etat) {
        case Etat::crochet:
            m_etat = Etat::valeur;
            return;
        case Etat::fermeture:
            m_etat = Etat::apresElement;
            return;
        default:
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
                return;
            const bool ouvre = (m_etat == Etat::apresElement && c == ',') || (m_etat == Etat::deuxPoints && c == ':');
            m_etat = ouvre ? Etat::valeur : Etat::dehors;
        }
    }
    // At a value's first byte.
    void valeur()
    {
        const char c = *m_courant;
        if (c == '{') {
            if (m_pointages && m_preneur)
                prendre();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            nombre();
        }
    }
    // At an element's '{': the plain elements from here are taken; RapidJSON reads the next one.
    void prendre();

    static bool caractereDeNombre(char c)
    {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }
    // JSON's number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, the whole of t.
    static bool nombreJson(std::string_view t)
    {
        std::size_t i = 0;
        const auto chiffres = [&] {
            const std::size_t debut = i;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9')
                ++i;
            return i > debut;
        };
        if (i < t.size() && t[i] == '-')
            ++i;
        if (i < t.size() && t[i] == '0')
            ++i;
        else if (!(i < t.size() && t[i] >= '1' && t[i] <= '9') || !chiffres())
            return false;
        if (i < t.size() && t[i] == '.' && (++i, !chiffres()))
            return false;
        if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
            ++i;
            if (i < t.size() && (t[i] == '+' || t[i] == '-'))
                ++i;
            if (!chiffres())
                return false;
        }
        return i == t.size();
    }
    // At a number where a value begins. RapidJSON fails the whole body on one past what a
    // double holds (1e999, or 400 digits), wherever it stands; this program passes it over
    // where it reads nothing and refuses its row where it reads it. So a number in JSON's
    // grammar is given to RapidJSON as "0" and spaces, of the same length, and its own text is
    // kept for the reader (texteDuNombre); anything else (not a number, or one longer than a block)
    // is left as it is, for RapidJSON to judge.
    void nombre()
    {
        m_etat = Etat::dehors;
        const auto longueur = [this] {
            const char *p = m_courant;
            while (p != m_fin && caractereDeNombre(*p))
                ++p;
            return std::size_t(p - m_courant);
        };
        std::size_t n = longueur();
        if (m_courant + n == m_fin && !m_finFichier && m_courant != m_tampon.data()) {
            // Cut by the block's end: the block starts again from the number.
            m_fin = m_courant;
            lire();
            n = longueur();
        }
        if ((m_courant + n == m_fin && !m_finFichier) || !nombreJson(std::string_view(m_courant, n)))
            return;
        m_nombre.assign(m_courant, n);
        m_nombreRemplace = true;
        m_courant[0] = '0';
        std::memset(m_courant + 1, ' ', n - 1);
    }

    // The most an escape is looked at: a pair, "\uD83D\uDE00".
    static constexpr std::size_t kPaire = 12;

    // The next block, after the bytes held back from the last one (an escape cut by its end).
    void lire()
    {
        char *t = m_tampon.data();
        const std::size_t retenus = m_lus - std::size_t(m_fin - t);
        m_avant += std::size_t(m_fin - t);
        std::memmove(t, m_fin, retenus);
        std::size_t n = retenus;
        if (!m_finFichier) {
            const std::size_t lus = std::fread(t + n, 1, kBloc - n, m_fichier);
            n += lus;
            m_finFichier = lus < kBloc - retenus;
        }
        m_lus = n;
        m_fin = t + corriger(t, n, m_finFichier);
        if (m_finFichier) {
            // RapidJSON reads '\0' as the end, as from its own file stream.
            t[n] = '\0';
            m_fin = t + n + 1;
        }
        m_courant = t;
    }

    // Mends the lone surrogates of t[0, n) and says where the bytes given to the reader end:
    // n, or the backslash of an escape whose end is in the next block.
    static std::size_t corriger(char *t, std::size_t n, bool dernier)
    {
        std::size_t i = 0;
        while (i < n) {
            const void *b = std::memchr(t + i, '\\', n - i);
            if (!b)
                return n;
            i = std::size_t(static_cast<const char *>(b) - t);
            if (!dernier && n - i < kPaire)
                return i;
            i += echappement(t + i, n - i);
        }
        return n;
    }
    // At a backslash with n bytes from it: how many bytes the escape takes.
    static std::size_t echappement(char *t, std::size_t n)
    {
        if (n < 2 || t[1] != 'u')
            return n < 2 ? 1 : 2;
        const int code = n >= 6 ? hexa(t + 2) : -1;
        if (code < 0xD800 || code > 0xDFFF)
            return 2; // the four digits are plain characters
        if (code <= 0xDBFF && n >= kPaire && t[6] == '\\' && t[7] == 'u') {
            const int second = hexa(t + 8);
            if (second >= 0xDC00 && second <= 0xDFFF)
                return kPaire; // a pair, passed as it is
        }
        std::memset(t + 2, '0', 4);
        return 6;
    }
    static int hexa(const char *t)
    {
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = t[k];
            const int chiffre = c >= '0' && c <= '9'   ? c - '0'
                                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                       : -1;
            if (chiffre < 0)
                return -1;
            v = v * 16 + chiffre;
        }
        return v;
    }

    std::FILE *m_fichier;
    LecteurFlux *m_preneur;
    Etat m_etat = Etat::dehors;
    bool m_pointages = false; // the list RapidJSON stands in is the clockings'
    std::string m_nombre;
    bool m_nombreRemplace = false;
    std::vector<char> m_tampon;
    char *m_courant;
    char *m_fin; // the end of what the reader may take
    std::size_t m_lus = 0;   // bytes in the block, those held back included
    std::size_t m_avant = 0; // bytes of the file before the block
    bool m_finFichier = false;
};

bool membreLu(const QString &membre)
{
    static const QSet<QString> lus = {QStringLiteral("groupes"),       QStringLiteral("travailleurs"),
                                      QStringLiteral("pointages"),     QStringLiteral("bovins"),
                                      QStringLiteral("joursFeries"),   QStringLiteral("notifications"),
                                      QStringLiteral("notificationsVisa"), QStringLiteral("absences"),
                                      QStringLiteral("parametres"),    QStringLiteral("utilisateurs"),
                                      QStringLiteral("suppressions")};
    return lus.contains(membre);
}

// An accepted clocking as the file spells it: its id.
using NoterBrut = std::function<void(std::string_view id)>;

bool asciiImprimable(std::string_view t)
{
    for (const char c : t)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// "yyyy-MM-ddTHH:mm:ss.zzz[uuu]", then "Z" when `utc`, digits where digits stand and the
// microseconds not all zero: the form toIso writes, the same text once parsed and written.
bool formeIso(std::string_view t, bool utc)
{
    if (utc && (t.empty() || t.back() != 'Z'))
        return false;
    const std::size_t n = t.size() - (utc ? 1 : 0);
    if (n != 23 && n != 26)
        return false;
    const char *s = t.data();
    if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != '.')
        return false;
    static constexpr unsigned char chiffres[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22, 23, 24, 25};
    unsigned horsChiffres = 0;
    for (std::size_t k = 0; k < (n == 23 ? 17 : 20); ++k)
        horsChiffres |= unsigned(static_cast<unsigned char>(s[chiffres[k]] - '0') > 9);
    return horsChiffres == 0 && (n == 23 || t.substr(23, 3) != "000");
}

// The fields of a time in formeIso: a real day of the calendar, from 00:00:00 to 23:59:59.
bool champsValides(std::string_view t)
{
    const auto nombre = [t](std::size_t debut, std::size_t n) {
        int v = 0;
        for (std::size_t i = debut; i < debut + n; ++i)
            v = v * 10 + (t[i] - '0');
        return v;
    };
    const std::chrono::year_month_day jour{std::chrono::year{nombre(0, 4)}, std::chrono::month{unsigned(nombre(5, 2))},
                                           std::chrono::day{unsigned(nombre(8, 2))}};
    return jour.ok() && nombre(11, 2) <= 23 && nombre(14, 2) <= 59 && nombre(17, 2) <= 59;
}

// An instant as "yyyy-MM-ddTHH:mm:ss.zzzuuu", to which a stamp in formeIso compares as text
// over its digits; empty past the years of four digits.
std::string limiteTexte(InstantUtc instant)
{
    std::string t = formaterUtcIso(instant).toStdString();
    if (t.size() == 24)
        t.insert(23, "000");
    if (t.size() != 27 || t[0] < '0' || t[0] > '9' || t[4] != '-')
        return {};
    t.pop_back();
    return t;
}

// A clocking type in its stored code, which converting leaves as it is.
bool typeConnu(std::string_view code)
{
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> r;
        for (const TypePointage type : TypePointage::valeurs())
            r.push_back(type.versBd().toStdString());
        return r;
    }();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Builds the snapshot's members from RapidJSON's events: each clocking is checked and
// converted as it ends (the one large member), the other members (a plant's few thousand rows)
// are kept as JSON values and converted at the end by the same rules as a whole document; a
// member no one reads is only counted through.
class LecteurFlux : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LecteurFlux>
{
public:
    // With `sortie`, each clocking accepted goes to it instead of the list, and `recommencer`
    // is called when a later copy of "pointages" replaces what went before. With
    // `seulementPointages` the other members are passed over (the second reading of the full
    // replace), and only the copy of "pointages" numbered `copie` is read.
    // With `noter`, a clocking accepted as its bytes stand goes to it, unbuilt, instead of
    // `sortie` (the first reading of the full replace needs only its id and worker). With
    // `refusesAvant` (a second reading: the ids the first one refused), a clocking refused
    // under another id says the file changed since, and fails the reading.
    LecteurFlux(InstantUtc maintenant, const std::function<void(const PointageLigne &)> *sortie = nullptr,
                const std::function<void()> *recommencer = nullptr, bool seulementPointages = false, int copie = -1,
                const FluxPointages::Passer *passer = nullptr, const NoterBrut *noter = nullptr,
                const QSet<QString> *refusesAvant = nullptr)
        : m_maintenant(maintenant)
        , m_refusesAvant(refusesAvant)
        , m_limiteTexte(limiteTexte(maintenant + std::chrono::hours(24)))
        , m_noter(noter)
        , m_pointages(QStringLiteral("pointages"), m_flux, maintenant, !seulementPointages)
        , m_passerPointage(passer)
        , m_sortie(sortie)
        , m_recommencer(recommencer)
        , m_seulementPointages(seulementPointages)
        , m_copie(copie)
    {
    }

    bool StartObject()
    {
        if (!entrer())
            return false;
        m_liste[m_profondeur] = false;
        if (m_profondeur == 1) {
            m_racine = true;
            return true;
        }
        if (m_rapide)
            return imbrique();
        if (m_passer)
            return true;
        if (m_fluxPointages && m_profondeur == 3 && m_pile.empty()) {
            // A clocking: its few fields are taken as they come, no JSON object is built.
            m_rapide = true;
            for (Champ &c : m_champs)
                c.genre = Champ::absent;
            m_champ = -1;
            return true;
        }
        m_pile.push_back({true, {}, {}, {}});
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        --m_profondeur;
        elementFini(true);
        if (m_rapide) {
            if (m_profondeur == 2) {
                m_rapide = false;
                pointageLu();
            }
            return true;
        }
        if (m_profondeur == 0 || m_passer)
            return true;
        Cadre cadre = std::move(m_pile.back());
        m_pile.pop_back();
        return valeur(QJsonValue(std::move(cadre.objet)));
    }
    bool StartArray()
    {
        if (!entrer())
            return false;
        if (m_profondeur == 1)
            return false; // the snapshot is an object
        m_liste[m_profondeur] = true;
        const bool pointages = !m_rapide && !m_passer && m_profondeur == 2 && m_membre == QLatin1String("pointages");
        if (m_fichier)
            m_fichier->listeOuverte(pointages);
        if (m_rapide)
            return imbrique();
        if (m_passer)
            return true;
        if (pointages) {
            m_fluxPointages = true;
            m_vuPointages = true;
            return true;
        }
        m_pile.push_back({false, {}, {}, {}});
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        --m_profondeur;
        elementFini(true);
        if (m_rapide || m_passer)
            return true;
        if (m_fluxPointages && m_profondeur == 1) {
            m_fluxPointages = false;
            return true;
        }
        Cadre cadre = std::move(m_pile.back());
        m_pile.pop_back();
        return valeur(QJsonValue(std::move(cadre.tableau)));
    }
    bool Key(const char *texte, rapidjson::SizeType longueur, bool)
    {
        if (m_fichier)
            m_fichier->cleLue();
        if (m_rapide) {
            if (m_profondeur == 3)
                m_champ = champDe(QByteArrayView(texte, qsizetype(longueur)));
            return true;
        }
        if (m_profondeur == 1) {
            nouveauMembre(texteLu(texte, longueur));
            return true;
        }
        if (!m_passer)
            m_pile.back().cle = texteLu(texte, longueur);
        return true;
    }
    bool Null()
    {
        elementFini(false);
        return m_rapide ? scalaire(Champ::nul) : valeur(QJsonValue(QJsonValue::Null));
    }
    bool Bool(bool b)
    {
        elementFini(false);
        return m_rapide ? scalaire(b ? Champ::vrai : Champ::faux) : valeur(QJsonValue(b));
    }
    // Numbers come as their text (kParseNumbersAsStringsFlag; FluxFichier keeps the text of
    // one it gave RapidJSON as "0"), read here.
    bool RawNumber(const char *texte, rapidjson::SizeType longueur, bool)
    {
        elementFini(false);
        if (m_passer && !m_rapide) {
            if (m_fichier)
                m_fichier->texteDuNombre({});
            return true;
        }
        const std::string_view t = m_fichier ? m_fichier->texteDuNombre(std::string_view(texte, longueur))
                                             : std::string_view(texte, longueur);
        if (m_rapide) {
            if (m_profondeur != 3 || m_champ != cSupprime)
                return scalaire(Champ::autre);
            const double d = nombreLu(t).toDouble();
            return scalaire(d == 0.0 ? Champ::zero : d == 1.0 ? Champ::un : Champ::autre);
        }
        return valeur(nombreLu(t));
    }
    bool String(const char *texte, rapidjson::SizeType longueur, bool)
    {
        elementFini(false);
        if (m_rapide) {
            if (m_profondeur == 3 && m_champ >= 0) {
                Champ &c = m_champs[m_champ];
                c.genre = Champ::texte;
                c.brut.assign(texte, longueur);
                c.vue = c.brut;
                c.ascii = asciiImprimable(c.vue);
            }
            return true;
        }
        if (m_passer)
            return true;
        return valeur(QJsonValue(texteLu(texte, longueur)));
    }

    // The stream, which hands over the plain clockings (prendre) and the numbers' texts.
    void lier(FluxFichier *fichier) { m_fichier = fichier; }

    // At the '{' of an element of the clockings' list, with the block's bytes up to `fin`: the
    // elements that follow one another in the plainest JSON (texts without escapes or control
    // characters, true, false or null, no nesting, no number), each followed by its comma and
    // the next element's '{' inside the block, are read here as RapidJSON would have given
    // them; says where the first element left to RapidJSON begins. What RapidJSON still reads
    // is what it would read of the whole list, less those elements: the same events, the same
    // errors.
    const char *prendre(const char *p, const char *fin)
    {
        for (;;) {
            const char *q = pointageBrut(p, fin);
            if (!q)
                return p;
            q = blancs(q, fin);
            if (q == fin || *q != ',')
                return p;
            q = blancs(q + 1, fin);
            if (q == fin || *q != '{')
                return p;
            pointageLu();
            p = q;
        }
    }

    bool racineObjet() const { return m_racine; }
    int copiesPointages() const { return m_copiesPointages; }

    Snapshot resultat()
    {
        Snapshot s = m_seulementPointages ? Snapshot() : convertir(m_reste, m_maintenant);
        if (m_vuPointages) {
            // A "pointages" that is no list went to convertir, which judged it.
            s.membres.insert(QStringLiteral("pointages"));
            s.pointages = std::move(m_flux.pointages);
            if (m_flux.refuses.contains(QStringLiteral("pointages")))
                s.refuses.insert(QStringLiteral("pointages"), m_flux.refuses.value(QStringLiteral("pointages")));
        }
        return s;
    }

private:
    // A field of the clocking being read: what a JSON object would have held under its key
    // (the last copy of a key wins, as in an object).
    struct Champ
    {
        enum Genre { absent, texte, nul, vrai, faux, zero, un, autre } genre = absent; // zero, un: numbers
        // A text's bytes as read, made a QString only when the element is built: in the block
        // for an element taken from it (which is read before the block moves on), else in
        // `brut`.
        std::string_view vue;
        bool ascii = false; // every byte printable ASCII
        std::string brut;
        QString chaine;
    };
    enum { cId, cTravailleur, cType, cHorodatage, cSupprime, cStamp, nChamps };

    static const char *blancs(const char *p, const char *fin)
    {
        while (p != fin && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
        return p;
    }
    // After a text's opening quote: its closing quote, or nothing when the text holds an escape
    // or a control character (RapidJSON's to read or to refuse) or does not end in the block.
    // `ascii` says whether every byte is printable ASCII.
    static const char *finTexte(const char *p, const char *fin, bool &ascii)
    {
#ifdef TAVELIN_SSE2
        // Sixteen bytes at a time while they are all printable ASCII other than '"' and '\\'.
        const __m128i guillemet = _mm_set1_epi8('"');
        const __m128i barre = _mm_set1_epi8('\\');
        const __m128i controle = _mm_set1_epi8(0x1f);
        const __m128i del = _mm_set1_epi8(0x7f);
        while (fin - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, guillemet), _mm_cmpeq_epi8(v, barre)),
                             _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, controle), v), _mm_cmpeq_epi8(_mm_max_epu8(v, del), v)));
            const unsigned masque = unsigned(_mm_movemask_epi8(special));
            if (masque != 0) {
                p += std::countr_zero(masque);
                break;
            }
            p += 16;
        }
#endif
        ascii = true;
        for (; p != fin; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"')
                return p;
            if (c == '\\' || c < 0x20)
                return nullptr;
            if (c >= 0x7f)
                ascii = false;
        }
        return nullptr;
    }
    // One element at its '{' in the plainest JSON, its fields set as the events would set them:
    // past its '}', or nothing.
    const char *pointageBrut(const char *p, const char *fin)
    {
        for (Champ &c : m_champs)
            c.genre = Champ::absent;
        p = blancs(p + 1, fin);
        if (p == fin || *p == '}')
            return nullptr;
        for (;;) {
            if (p == fin || *p != '"')
                return nullptr;
            const char *cle = p + 1;
            bool ascii = false;
            p = finTexte(cle, fin, ascii);
            if (!p)
                return nullptr;
            const int champ = champDe(QByteArrayView(cle, p - cle));
            p = blancs(p + 1, fin);
            if (p == fin || *p != ':')
                return nullptr;
            p = blancs(p + 1, fin);
            if (p == fin)
                return nullptr;
            Champ::Genre genre;
            if (*p == '"') {
                const char *texte = p + 1;
                p = finTexte(texte, fin, ascii);
                if (!p)
                    return nullptr;
                if (champ >= 0) {
                    m_champs[champ].vue = std::string_view(texte, std::size_t(p - texte));
                    m_champs[champ].ascii = ascii;
                }
                ++p;
                genre = Champ::texte;
            } else {
                const auto mot = [&](std::string_view m) {
                    if (std::size_t(fin - p) < m.size() || std::memcmp(p, m.data(), m.size()) != 0)
                        return false;
                    p += m.size();
                    return true;
                };
                if (mot("true"))
                    genre = Champ::vrai;
                else if (mot("false"))
                    genre = Champ::faux;
                else if (mot("null"))
                    genre = Champ::nul;
                else
                    return nullptr;
            }
            if (champ >= 0)
                m_champs[champ].genre = genre;
            p = blancs(p, fin);
            if (p == fin)
                return nullptr;
            if (*p == '}')
                return p + 1;
            if (*p != ',')
                return nullptr;
            p = blancs(p + 1, fin);
        }
    }

    static int champDe(QByteArrayView cle)
    {
        // The six names differ in length.
        const auto est = [&](std::string_view nom, int champ) {
            return std::memcmp(cle.data(), nom.data(), nom.size()) == 0 ? champ : -1;
        };
        switch (cle.size()) {
        case 2:
            return est("id", cId);
        case 14:
            return est("travailleur_id", cTravailleur);
        case 4:
            return est("type", cType);
        case 10:
            return est("horodatage", cHorodatage);
        case 8:
            return est("supprime", cSupprime);
        case 9:
            return est("updatedAt", cStamp);
        default:
            return -1;
        }
    }

    // One more level; past the most a snapshot needs, the reading stops there.
    bool entrer() { return ++m_profondeur <= kProfondeurMax; }

    // A value ended (a closing one: before RapidJSON takes its '}' or ']'): when it is an
    // element of a list, the stream looks for the next one.
    void elementFini(bool fermeture)
    {
        if (m_fichier && m_profondeur >= 1 && m_liste[m_profondeur])
            m_fichier->elementFini(fermeture, m_fluxPointages && m_profondeur == 2);
    }

    // A member begins. One no one reads is passed over; a later copy of a member stands for
    // the earlier ones, as the last copy of a key does inside an element.
    void nouveauMembre(QString nom)
    {
        m_membre = std::move(nom);
        m_reste.remove(m_membre);
        m_passer = !membreLu(m_membre) || (m_seulementPointages && m_membre != QLatin1String("pointages"));
        if (m_membre != QLatin1String("pointages"))
            return;
        const int copie = m_copiesPointages++;
        m_vuPointages = false;
        m_flux.pointages.clear();
        m_flux.refuses.remove(m_membre);
        if (m_seulementPointages)
            m_passer = m_copie >= 0 && copie != m_copie;
        else if (m_recommencer && copie > 0)
            (*m_recommencer)();
    }

    bool scalaire(Champ::Genre genre)
    {
        if (m_profondeur == 3 && m_champ >= 0)
            m_champs[m_champ].genre = genre;
        return true;
    }

    // An object or a list inside a clocking (already counted): a value that is no text,
    // whatever it holds.
    bool imbrique()
    {
        if (m_profondeur == 4 && m_champ >= 0)
            m_champs[m_champ].genre = Champ::autre;
        return true;
    }

    // A clocking whose fields already have the form the checks below would give them: texts of
    // printable ASCII (valid UTF-8 without control characters, the same in Latin-1) within
    // their lengths, a known type, the time and the stamp in their stored forms, the stamp not
    // ahead of the limit, a flag. It is accepted as its bytes stand; anything else takes the
    // whole path.
    bool pointageSimple() const
    {
        for (const int champ : {cId, cTravailleur, cType, cHorodatage, cStamp})
            if (m_champs[champ].genre != Champ::texte)
                return false;
        if (!m_champs[cId].ascii || !m_champs[cTravailleur].ascii || !typeConnu(m_champs[cType].vue)
            || m_champs[cId].vue.size() > std::size_t(kLongueurId) || m_champs[cTravailleur].vue.size() > std::size_t(kLongueurId)
            || !drapeauAdmis(m_champs[cSupprime].genre))
            return false;
        const std::string_view horodatage = m_champs[cHorodatage].vue;
        const std::string_view stamp = m_champs[cStamp].vue;
        if (m_limiteTexte.empty() || !formeIso(horodatage, false) || !formeIso(stamp, true) || !champsValides(horodatage)
            || !champsValides(stamp))
            return false;
        // Both in the stored form: as texts they compare as their instants do.
        const std::size_t chiffres = stamp.size() - 1;
        return stamp.substr(0, chiffres).compare(std::string_view(m_limiteTexte).substr(0, chiffres)) <= 0;
    }

    // The checks of lirePointage, in its order, on the fields taken.
    void pointageLu()
    {
        const auto vue = [&](int champ) {
            return m_champs[champ].genre == Champ::texte ? m_champs[champ].vue : std::string_view();
        };
        if (m_passerPointage && m_champs[cId].genre == Champ::texte && m_champs[cTravailleur].genre == Champ::texte
            && m_champs[cStamp].genre == Champ::texte
            && (*m_passerPointage)({m_champs[cId].vue, m_champs[cTravailleur].vue, m_champs[cStamp].vue, vue(cType),
                                    vue(cHorodatage), m_champs[cSupprime].genre == Champ::vrai}))
            return;
        if (pointageSimple()) {
            if (m_noter) {
                (*m_noter)(m_champs[cId].vue);
                return;
            }
            const auto texte = [&](int champ) {
                return QString::fromLatin1(m_champs[champ].vue.data(), qsizetype(m_champs[champ].vue.size()));
            };
            PointageLigne p{texte(cId), texte(cTravailleur), texte(cType), texte(cHorodatage),
                            m_champs[cSupprime].genre == Champ::vrai, texte(cStamp)};
            if (m_sortie)
                (*m_sortie)(p);
            else
                m_flux.pointages.append(std::move(p));
            return;
        }
        for (Champ &c : m_champs)
            c.chaine = c.genre == Champ::texte ? texteLu(c.vue.data(), rapidjson::SizeType(c.vue.size())) : QString();
        try {
            const auto texte = [&](int champ, const char *cle, qsizetype longueur = kLongueurCourte) {
                const Champ &c = m_champs[champ];
                if (c.genre != Champ::texte)
                    Membre::invalide(QLatin1String(cle));
                return Membre::admis(c.chaine, QLatin1String(cle), longueur);
            };
            if (m_champs[cId].genre != Champ::texte)
                Membre::refuser(QStringLiteral("sans identifiant"));
            PointageLigne p;
            p.id = texte(cId, "id", kLongueurId);
            p.travailleurId = texte(cTravailleur, "travailleur_id", kLongueurId);
            p.type = typeRecu(texte(cType, "type"));
            p.horodatage = horodatageRecu(texte(cHorodatage, "horodatage"));
            if (!drapeauAdmis(m_champs[cSupprime].genre))
                Membre::invalide(QStringLiteral("supprime"));
            p.supprime = m_champs[cSupprime].genre == Champ::vrai;
            const Champ &stamp = m_champs[cStamp];
            QString lu;
            if (stamp.genre == Champ::texte)
                lu = texte(cStamp, "updatedAt");
            else if (stamp.genre != Champ::absent && stamp.genre != Champ::nul)
                Membre::invalide(QStringLiteral("updatedAt"));
            std::optional<QString> recu = stampRecu(lu, m_maintenant);
            if (!recu)
                Membre::refuser(QStringLiteral("« updatedAt » n'est pas un instant UTC admis"));
            p.stamp = std::move(*recu);
            if (m_sortie)
                (*m_sortie)(p);
            else
                m_flux.pointages.append(std::move(p));
        } catch (const LigneRefusee &r) {
            refusPointage(m_champs[cId].chaine, r.raison);
        }
    }

    void refusPointage(const QString &id, const QString &raison)
    {
        if (m_refusesAvant && !m_refusesAvant->contains(id))
            echec(QStringLiteral("Réponse du serveur modifiée pendant sa lecture"));
        m_pointages.refus(id, raison);
    }

    // What drapeauLu takes: nothing, false, true, 0 or 1.
    static bool drapeauAdmis(Champ::Genre genre) { return genre != Champ::texte && genre != Champ::autre; }

    struct Cadre
    {
        bool estObjet;
        QJsonObject objet;
        QJsonArray tableau;
        QString cle;
    };

    bool valeur(QJsonValue v)
    {
        if (m_passer)
            return true;
        if (!m_pile.empty()) {
            Cadre &haut = m_pile.back();
            if (haut.estObjet)
                haut.objet.insert(haut.cle, std::move(v));
            else
                haut.tableau.append(std::move(v));
            return true;
        }
        if (m_fluxPointages) {
            // Objects are read by pointageLu: this is an element of another kind.
            refusPointage(QString(), QStringLiteral("l'élément n'est pas un objet"));
            return true;
        }
        if (m_profondeur == 1 && !m_seulementPointages)
            m_reste.insert(m_membre, std::move(v));
        return true;
    }

    FluxFichier *m_fichier = nullptr;
    InstantUtc m_maintenant;
    const QSet<QString> *m_refusesAvant;
    std::string m_limiteTexte; // the latest stamp taken, a day ahead of the clock (see limiteTexte)
    const NoterBrut *m_noter;
    Snapshot m_flux; // the clockings read so far and their refusals
    const Membre m_pointages;
    const FluxPointages::Passer *m_passerPointage;
    const std::function<void(const PointageLigne &)> *m_sortie;
    const std::function<void()> *m_recommencer;
    bool m_seulementPointages;
    int m_copie;
    bool m_rapide = false; // inside a clocking's object
    bool m_passer = false; // inside a member passed over
    Champ m_champs[nChamps];
    int m_champ = -1;
    int m_profondeur = 0;
    bool m_liste[kProfondeurMax + 1] = {}; // by level: a list (or an object)
    int m_copiesPointages = 0;
    bool m_racine = false;
    bool m_fluxPointages = false;
    bool m_vuPointages = false;
    QString m_membre;
    std::vector<Cadre> m_pile;
    QJsonObject m_reste;
};

void FluxFichier::prendre()
{
    m_courant = const_cast<char *>(m_preneur->prendre(m_courant, m_fin));
    m_etat = Etat::dehors;
}

// Iterative: RapidJSON keeps the nesting on a heap stack of its own, never on the thread's
// (and FluxFichier follows the events in the order this parser calls them).
// Numbers are read by nombreLu, texts checked by texteLu (so encoding is not validated here).
constexpr unsigned kDrapeaux = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

struct Lecture
{
    LectureSnapshot resultat;
    int copiesPointages = 0;
};

Lecture lireFichier(const QString &chemin, InstantUtc maintenant, const std::function<void(const PointageLigne &)> *sortie,
                    const std::function<void()> *recommencer, bool seulementPointages, int copie,
                    const FluxPointages::Passer *passer = nullptr, const NoterBrut *noter = nullptr,
                    const QSet<QString> *refusesAvant = nullptr)
{
    std::unique_ptr<FILE, int (*)(FILE *)> fichier(std::fopen(QFile::encodeName(chemin).constData(), "rb"), &std::fclose);
    if (!fichier)
        return {{std::nullopt, QStringLiteral("Réponse du serveur illisible")}};
    unsigned char bom[3] = {};
    if (std::fread(bom, 1, 3, fichier.get()) != 3 || bom[0] != 0xEF || bom[1] != 0xBB || bom[2] != 0xBF)
        std::rewind(fichier.get());
    Lecture r;
    try {
        LecteurFlux lecteur(maintenant, sortie, recommencer, seulementPointages, copie, passer, noter, refusesAvant);
        const bool directe = lectureDirecte().load();
        FluxFichier flux(fichier.get(), directe ? &lecteur : nullptr);
        lecteur.lier(&flux);
        rapidjson::Reader reader;
        const rapidjson::ParseResult ok = reader.Parse<kDrapeaux>(flux, lecteur);
        if (!ok || !lecteur.racineObjet())
            return {{std::nullopt, QStringLiteral("Réponse du serveur invalide")}};
        r.resultat.snapshot = lecteur.resultat();
        r.copiesPointages = lecteur.copiesPointages();
    } catch (const std::exception &e) {
        r.resultat.snapshot.reset();
        r.resultat.erreur = QString::fromUtf8(e.what());
    }
    return r;
}

// The hashes seen more than once. They are spread evenly: one pass puts them in buckets by
// their top bits, each then sorted while it stays in the cache, where one sort of millions
// would not.
QSet<quint64> enDouble(std::vector<quint64> empreintes)
{
    constexpr int kBits = 16;
    std::vector<std::size_t> debuts((std::size_t(1) << kBits) + 1, 0);
    for (const quint64 e : empreintes)
        ++debuts[std::size_t(e >> (64 - kBits)) + 1];
    for (std::size_t b = 1; b < debuts.size(); ++b)
        debuts[b] += debuts[b - 1];
    std::vector<quint64> ranges(empreintes.size());
    {
        std::vector<std::size_t> places(debuts.begin(), debuts.end() - 1);
        for (const quint64 e : empreintes)
            ranges[places[std::size_t(e >> (64 - kBits))]++] = e;
    }
    empreintes = {};
    QSet<quint64> r;
    for (std::size_t b = 0; b + 1 < debuts.size(); ++b) {
        if (debuts[b + 1] - debuts[b] < 2)
            continue;
        const auto debut = ranges.begin() + std::ptrdiff_t(debuts[b]);
        const auto fin = ranges.begin() + std::ptrdiff_t(debuts[b + 1]);
        std::sort(debut, fin);
        for (auto it = debut + 1; it != fin; ++it)
            if (*it == *(it - 1))
                r.insert(*it);
    }
    return r;
}

} // namespace

void reglerLectureDirecte(bool active)
{
    lectureDirecte().store(active);
}

LectureSnapshot lireSnapshotFichier(const QString &chemin)
{
    return lireFichier(chemin, maintenantServeur(), nullptr, nullptr, false, -1).resultat;
}

LectureSnapshot lireSnapshotPourRemplacement(const QString &chemin)
{
    // The second reading judges the stamps against the same clock as the first, so that both
    // accept the same elements.
    const InstantUtc maintenant = maintenantServeur();
    auto flux = std::make_shared<FluxPointages>();
    std::vector<quint64> empreintes;
    const std::function<void(const PointageLigne &)> noter = [&](const PointageLigne &p) {
        empreintes.push_back(empreinteId(p.id));
    };
    const NoterBrut noterBrut = [&](std::string_view id) { empreintes.push_back(empreinteId(id)); };
    const std::function<void()> recommencer = [&] {
        empreintes.clear();
    };
    Lecture lue = lireFichier(chemin, maintenant, &noter, &recommencer, false, -1, nullptr, &noterBrut);
    LectureSnapshot &r = lue.resultat;
    if (!r.snapshot)
        return r;
    flux->nombre = qint64(empreintes.size());
    flux->hashesEnDouble = enDouble(std::move(empreintes));
    // Only the last copy of "pointages" stands, as in the first reading, which refused these.
    const int copie = lue.copiesPointages - 1;
    const QStringList refusLus = r.snapshot->refuses.value(QStringLiteral("pointages"));
    const auto refuses = std::make_shared<const QSet<QString>>(refusLus.cbegin(), refusLus.cend());
    flux->relireEnPassant = [chemin, maintenant, copie, refuses](const std::function<void(const PointageLigne &)> &ligne,
                                                                 const FluxPointages::Passer *passer) {
        const LectureSnapshot relu =
            lireFichier(chemin, maintenant, &ligne, nullptr, true, copie, passer, nullptr, refuses.get()).resultat;
        if (!relu.snapshot)
            throw std::runtime_error(relu.erreur.toStdString());
    };
    flux->relire = [relire = flux->relireEnPassant](const std::function<void(const PointageLigne &)> &ligne) {
        relire(ligne, nullptr);
    };
    r.snapshot->fluxPointages = std::move(flux);
    return std::move(r);
}

} // namespace synchro
