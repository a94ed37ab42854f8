#pragma once

// What the pieces of the sync documents share: how each synchronised table travels, and the
// reading of one snapshot element, for the whole document and the stream alike.

#include "services/sync_document.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <limits>
#include <optional>

namespace synchro::detail {

// How a column travels: its JSON form in the push, and what the snapshot's reading checks and
// gives (the store's form: text, qlonglong, NULL as an empty QVariant).
enum class Genre {
    Id,            // text; an element without one fails the snapshot
    Texte,         // text, NULL sent as ""; missing or null fails unless `parDefaut` or `siEnvoye`
    TexteOuNull,   // text or null
    Multiligne,    // text or null, line breaks allowed
    Entier,        // integer or null; read as a whole number from `min` to `max`, 0 when missing or null
    DrapeauEntier, // stored 0 or 1, sent as an integer; read from 0, 1, true or false, 0 when missing or null
    Drapeau,       // stored 0 or 1, sent as a boolean; set only by JSON true (false, 0, 1 or null leave it unset)
    DrapeauOuNull, // the same, or null for "not stated"; any other JSON type fails
    Heures,        // weekly hours, a real (heuresHebdoAdmises); missing or null reads as NULL
    Stamp,         // "updatedAt", "" when none; read through stampRecu
};

// The longest texts a plant's data holds, generously: past them a row is refused rather than
// stored and shown by every screen. Ids and the ids a row names; names, labels, logins, dates
// and codes (Colonne's default); comments, recipient lists, settings' values and the lists of
// visible groups and tabs.
constexpr qsizetype kLongueurId = 256;
constexpr qsizetype kLongueurCourte = 1000;
constexpr qsizetype kLongueurLongue = 100000;

struct Colonne
{
    QString cle;     // in the JSON element
    QString colonne; // in the store's row
    Genre genre;
    std::optional<QString> parDefaut = std::nullopt; // a text missing or null reads as this
    // Taken only when the element carries it (a text: and not null); the local value stays
    // otherwise.
    bool siEnvoye = false;
    QString autreCle = QString(); // read when `cle` is missing or null
    qlonglong min = std::numeric_limits<qint64>::min();
    qlonglong max = std::numeric_limits<qint64>::max();
    qsizetype longueur = kLongueurCourte; // the longest text taken, in UTF-16 units
};

// A synchronised table: its member in both documents, its name in the store, and its columns
// in the order the reading checks them (the first fault decides whether the element is refused
// or the snapshot fails). A pulled `Ligne` holds its values in that order, the id and stamp
// apart.
struct Table
{
    QString membre;
    QString table;
    QList<Colonne> colonnes;
};


extern const Table kGroupes;
extern const Table kTravailleurs;
extern const Table kBovins;
extern const Table kJoursFeries;
extern const Table kNotifications;
extern const Table kNotificationsVisa;
extern const Table kAbsences;
extern const Table kParametres;
extern const Table kUtilisateurs;
// The absences' values the merge takes; the others are this installation's own.
constexpr qsizetype kValeursAbsence = 6;

// The snapshot fails whole with this French text.
[[noreturn]] void echec(const QString &texte);

// One element refused by the checks: left out, the rest goes on. `raison` goes to the log.
struct LigneRefusee
{
    QString raison;
};

void noterRefus(Snapshot &s, const QString &membre, const QString &id, const QString &raison, bool journal);
QJsonArray liste(const QJsonObject &snapshot, const QString &membre);

// Reads the elements of one member. An element that is not an object, or whose values are of
// the wrong kind, cannot be read or are refused by the checks, is refused alone.
class Membre
{
public:
    Membre(const QJsonObject &snapshot, QString nom, Snapshot &s, InstantUtc maintenant)
        : m_nom(std::move(nom))
        , m_elements(liste(snapshot, m_nom))
        , m_snapshot(&s)
        , m_maintenant(maintenant)
    {
    }

    // A member whose elements come one at a time (read as a stream), through un(); `journal`
    // says whether its refusals are logged (not again by a second reading).
    Membre(QString nom, Snapshot &s, InstantUtc maintenant, bool journal)
        : m_nom(std::move(nom))
        , m_snapshot(&s)
        , m_maintenant(maintenant)
        , m_journal(journal)
    {
    }

    // One element, as pourChaque reads each.
    template<typename F>
    void un(const QJsonValue &v, F f) const
    {
        if (!v.isObject()) {
            noterRefus(*m_snapshot, m_nom, QString(), QStringLiteral("l'élément n'est pas un objet"), m_journal);
            return;
        }
        const QJsonObject o = v.toObject();
        try {
            f(o);
        } catch (const LigneRefusee &r) {
            refus(o.value(QStringLiteral("id")).toString(), r.raison);
        }
    }

    // f reads one element; an element it refuses is noted by its id and left out.
    template<typename F>
    void pourChaque(F f) const
    {
        for (const QJsonValue &v : m_elements)
            un(v, f);
    }

    void refus(const QString &id, const QString &raison) const { noterRefus(*m_snapshot, m_nom, id, raison, m_journal); }

    [[noreturn]] static void refuser(QString raison) { throw LigneRefusee{std::move(raison)}; }

    qsizetype taille() const { return m_elements.size(); }

    // A value missing where one is needed, or of the wrong JSON kind.
    [[noreturn]] static void invalide(const QString &cle) { refuser(QStringLiteral("champ « %1 » invalide").arg(cle)); }

    QString id(const QJsonObject &o) const
    {
        const QJsonValue v = o.value(QStringLiteral("id"));
        if (!v.isString())
            refuser(QStringLiteral("sans identifiant"));
        return admis(v.toString(), QStringLiteral("id"), kLongueurId);
    }

    QString texte(const QJsonObject &o, const QString &cle, qsizetype longueur = kLongueurCourte) const
    {
        const QJsonValue v = o.value(cle);
        if (!v.isString())
            invalide(cle);
        return admis(v.toString(), cle, longueur);
    }

    // Text, or nothing for a missing or null value; any other type is refused.
    std::optional<QString> texteOptionnel(const QJsonObject &o, const QString &cle, bool sautsDeLigne = false,
                                          qsizetype longueur = kLongueurCourte) const
    {
        const QJsonValue v = o.value(cle);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            invalide(cle);
        return admis(v.toString(), cle, longueur, sautsDeLigne);
    }

    // A text with a control character is refused whole rather than cleaned: an id, a login or a
    // hash changed behind the user's back would be worse than the local copy kept. So is one
    // longer than a plant's data can be.
    static QString admis(QString texte, const QString &cle, qsizetype longueur, bool sautsDeLigne = false)
    {
        if (texte.size() > longueur)
            refuser(QStringLiteral("« %1 » de plus de %2 caractères").arg(cle).arg(longueur));
        if (!texteAdmis(texte, sautsDeLigne))
            refuser(QStringLiteral("caractère de contrôle ou texte invalide dans « %1 »").arg(cle));
        return texte;
    }

    // "updatedAt": missing or null is the empty text; any spelling of a UTC time is taken in
    // the store's form.
    QString stamp(const QJsonObject &o) const
    {
        const std::optional<QString> stamp =
            stampRecu(texteOptionnel(o, QStringLiteral("updatedAt")).value_or(QStringLiteral("")), m_maintenant);
        if (!stamp)
            refuser(QStringLiteral("« updatedAt » n'est pas un instant UTC admis"));
        return *stamp;
    }

private:
    QString m_nom;
    QJsonArray m_elements;
    Snapshot *m_snapshot;
    InstantUtc m_maintenant;
    bool m_journal = true;
};

// A flag as JSON gives it: nothing (missing or null), false or true, 0 or 1; any other value
// refuses its row.
enum class DrapeauLu { absent, non, oui, zero, un };

DrapeauLu drapeauLu(const QJsonValue &v, const QString &cle);
QString horodatageRecu(const QString &texte);
QString typeRecu(const QString &code);
void lirePointage(const Membre &m, Snapshot &s, const QJsonObject &e);
// The snapshot's members other than the streamed clockings, by the whole document's rules.
Snapshot convertir(const QJsonObject &o, InstantUtc maintenant);

} // namespace synchro::detail
