#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <optional>

// A function group. Immutable value; required fields are constructor arguments, optional
// ones come in `Options` (designated initialisers in field order).
class GroupeFonction
{
public:
    // Colour of a row whose couleur is NULL.
    static QString couleurParDefaut() { return QStringLiteral("FF2196F3"); }

    // The one reading of a colour text, for every screen: hex digits, optionally after "0x"
    // or "#", read as an integer whose last eight digits are alpha, red, green, blue (six
    // digits thus give alpha 0). Spaces around are ignored. Any other text (empty, a sign,
    // a letter past F) gives the colour of couleurParDefaut().
    static QRgb couleurDepuisHex(QStringView texte);

    struct Options
    {
        std::optional<QString> description;
        int ordre = 0;
        bool supprime = false;
        bool masque = false;
        // nullopt: the current UTC time (maintenantUtcIso) at construction.
        std::optional<QString> updatedAt;
    };

    // For copyWith: a field given (not nullopt) replaces the current value; nullopt keeps it.
    struct Modifications
    {
        std::optional<QString> nom;
        std::optional<QString> description;
        std::optional<QString> couleur;
        std::optional<int> ordre;
        std::optional<bool> masque;
    };

    // Empty texts and the defaults, no stamp: only for containers that need one.
    GroupeFonction() = default;
    // `couleur`: 8 hex digits, alpha first (ARGB), no prefix.
    GroupeFonction(QString id, QString nom, QString couleur);
    GroupeFonction(QString id, QString nom, QString couleur, Options options);

    // Throws RecordTypeException for a missing/NULL id or nom or a value of the wrong kind.
    static GroupeFonction fromMap(const QVariantMap &ligne);
    QVariantMap toMap() const;
    static const QStringList &colonnes();

    // id, supprime and updatedAt are copied (not re-stamped).
    GroupeFonction copyWith(const Modifications &modifications) const;

    const QString &id() const { return m_id; }
    const QString &nom() const { return m_nom; }
    const std::optional<QString> &description() const { return m_description; }
    const QString &couleur() const { return m_couleur; }
    // couleurDepuisHex(couleur()).
    QRgb argb() const { return couleurDepuisHex(m_couleur); }
    int ordre() const { return m_ordre; }
    bool supprime() const { return m_supprime; }
    bool masque() const { return m_masque; }
    const QString &updatedAt() const { return m_updatedAt; }

    bool operator==(const GroupeFonction &) const = default;

private:
    QString m_id;
    QString m_nom;
    std::optional<QString> m_description;
    QString m_couleur;
    int m_ordre = 0;
    bool m_supprime = false;
    bool m_masque = false;
    QString m_updatedAt;
};
