#pragma once

#include "models/horodatage.h"

#include <QDate>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The clocking kinds, in this order. Usable like an enum (TypePointage::arrivee, switch,
// ==), with the stored codes: depuisBd(code) and versBd().
class TypePointage
{
public:
    enum Valeur : int {
        arrivee,          // "arrivee"
        debutPause,       // "debut_pause"
        finPause,         // "fin_pause"
        finJournee,       // "fin_journee"
        chomageTechnique, // "chomage_technique"
        absent,           // "absent"
    };

    constexpr TypePointage() = default; // arrivee
    constexpr TypePointage(Valeur valeur) : m_valeur(valeur) {}
    constexpr operator Valeur() const { return m_valeur; }
    constexpr Valeur valeur() const { return m_valeur; }

    // Exact, case-sensitive match of the six codes; anything else (the empty text included)
    // throws RecordArgumentException "Type de pointage inconnu: <code>".
    static TypePointage depuisBd(const QString &code);
    // The stored code.
    QString versBd() const;
    // The six kinds in order.
    static const QList<TypePointage> &valeurs();

private:
    Valeur m_valeur = arrivee;
};

inline size_t qHash(TypePointage type, size_t seed = 0) noexcept
{
    return ::qHash(int(type.valeur()), seed);
}

// One clocking of a worker. Immutable value; required fields are constructor arguments,
// optional ones come in `Options`.
class Pointage
{
public:
    struct Options
    {
        bool synced = false;
        bool supprime = false;
        // nullopt: the current UTC time (maintenantUtcIso) at construction.
        std::optional<QString> updatedAt;
    };

    // Empty texts and the defaults, no stamp: only for containers that need one.
    Pointage() = default;
    // `horodatage` is normally a local date-time (DateHeure::maintenant() or DateHeure::local).
    Pointage(QString id, QString travailleurId, TypePointage type, DateHeure horodatage);
    Pointage(QString id, QString travailleurId, TypePointage type, DateHeure horodatage,
             Options options);

    // Throws RecordTypeException (missing/NULL/wrong kind), RecordArgumentException
    // (unknown type code) or RecordFormatException (horodatage that does not parse).
    static Pointage fromMap(const QVariantMap &ligne);
    // horodatage as the exact text read by fromMap; for a clocking built here,
    // DateHeure::toIso() (local without zone, a UTC value with its "Z").
    QVariantMap toMap() const;
    static const QStringList &colonnes();

    const QString &id() const { return m_id; }
    const QString &travailleurId() const { return m_travailleurId; }
    TypePointage type() const { return m_type; }
    const DateHeure &horodatage() const { return m_horodatage; }
    // The clocking time as stored or received, unchanged.
    const QString &horodatageTexte() const { return m_horodatageTexte; }
    bool synced() const { return m_synced; }
    bool supprime() const { return m_supprime; }
    const QString &updatedAt() const { return m_updatedAt; }
    // Calendar day of the clocking, "yyyy-MM-dd".
    QString jour() const { return m_horodatage.jour(); }

    bool operator==(const Pointage &) const = default;

private:
    QString m_id;
    QString m_travailleurId;
    TypePointage m_type;
    DateHeure m_horodatage;
    QString m_horodatageTexte;
    bool m_synced = false;
    bool m_supprime = false;
    QString m_updatedAt;
};

// A clocking as the reads of a period over many workers give it: its kind and its time, and
// nothing else (no id, no stamps), so that a year of clockings stays small in memory.
struct PointageLu
{
    TypePointage type;
    DateHeure horodatage;

    bool operator==(const PointageLu &) const = default;
};

// One worker's clockings of one local calendar day, in time order.
struct JourDePointages
{
    QDate jour;
    QList<PointageLu> pointages;

    bool operator==(const JourDePointages &) const = default;
};
