#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The absence kinds, in this order, each stored as its own name. Usable like an enum
// (TypeAbsence::conge, switch, ==).
class TypeAbsence
{
public:
    enum Valeur : int {
        conge,     // "conge"
        maladie,   // "maladie"
        sanssolde, // "sanssolde"
        autre,     // "autre"
    };

    constexpr TypeAbsence() = default; // autre
    constexpr TypeAbsence(Valeur valeur) : m_valeur(valeur) {}
    constexpr operator Valeur() const { return m_valeur; }
    constexpr Valeur valeur() const { return m_valeur; }

    // "conge", "maladie", "sanssolde" give their kinds; every other code gives autre.
    static TypeAbsence depuisBd(const QString &code);
    QString versBd() const;
    static const QList<TypeAbsence> &valeurs();

private:
    Valeur m_valeur = autre;
};

inline size_t qHash(TypeAbsence type, size_t seed = 0) noexcept
{
    return ::qHash(int(type.valeur()), seed);
}

// A leave or absence period of a worker. Immutable value; required fields are constructor
// arguments, optional ones come in `Options` (designated initialisers in field order).
class Absence
{
public:
    static QString statutApprouve() { return QStringLiteral("approuve"); }
    static QString statutEnAttente() { return QStringLiteral("en_attente"); }
    static QString statutRefuse() { return QStringLiteral("refuse"); }

    struct Options
    {
        std::optional<QString> typeLibelle;
        bool supprime = false;
        // nullopt: the current UTC time (maintenantUtcIso) at construction.
        std::optional<QString> updatedAt;
        QString statut = QStringLiteral("approuve");
        std::optional<QString> demandePar;
    };

    // For copyWith: a field given (not nullopt) replaces the current value; nullopt keeps it.
    struct Modifications
    {
        std::optional<QString> travailleurId;
        std::optional<QString> commentaire;
    };

    // Empty texts and the defaults, no stamp: only for containers that need one.
    Absence() = default;
    // `dateDebut`, `dateFin`: "yyyy-MM-dd"; `commentaire` may be null.
    Absence(QString id, QString travailleurId, TypeAbsence type, QString dateDebut,
            QString dateFin, std::optional<QString> commentaire);
    Absence(QString id, QString travailleurId, TypeAbsence type, QString dateDebut,
            QString dateFin, std::optional<QString> commentaire, Options options);

    // Throws RecordTypeException for a missing/NULL required column or a value of the wrong
    // kind; an unknown type code reads as autre.
    static Absence fromMap(const QVariantMap &ligne);
    // The same from the values of colonnes(), in that order (a row read by position).
    static Absence fromValeurs(const QVariantList &valeurs);
    QVariantMap toMap() const;
    static const QStringList &colonnes();

    // type, dateDebut and dateFin replace their fields; travailleurId and commentaire when
    // given. id, typeLibelle, supprime, statut and demandePar are copied; the copy is
    // re-stamped with the current UTC time.
    Absence copyWith(TypeAbsence type, QString dateDebut, QString dateFin,
                     const Modifications &modifications = {}) const;

    const QString &id() const { return m_id; }
    const QString &travailleurId() const { return m_travailleurId; }
    TypeAbsence type() const { return m_type; }
    const std::optional<QString> &typeLibelle() const { return m_typeLibelle; }
    const QString &dateDebut() const { return m_dateDebut; }
    const QString &dateFin() const { return m_dateFin; }
    const std::optional<QString> &commentaire() const { return m_commentaire; }
    bool supprime() const { return m_supprime; }
    const QString &updatedAt() const { return m_updatedAt; }
    const QString &statut() const { return m_statut; }
    const std::optional<QString> &demandePar() const { return m_demandePar; }

    bool operator==(const Absence &) const = default;

private:
    QString m_id;
    QString m_travailleurId;
    TypeAbsence m_type;
    std::optional<QString> m_typeLibelle;
    QString m_dateDebut;
    QString m_dateFin;
    std::optional<QString> m_commentaire;
    bool m_supprime = false;
    QString m_updatedAt;
    QString m_statut = QStringLiteral("approuve");
    std::optional<QString> m_demandePar;
};
