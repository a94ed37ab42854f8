#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// An application account. Immutable value; required fields are constructor arguments,
// optional ones come in `Options` (designated initialisers in field order).
class UtilisateurApp
{
public:
    struct Options
    {
        bool estAdmin = false;
        bool estApprobateurConges = false;
        bool estComptePersonnel = false;
        std::optional<QString> travailleurId;
        // ";"-joined lists; nullopt means no restriction, "" means nothing visible.
        std::optional<QString> groupesVisibles;
        std::optional<QString> ongletsVisibles;
        // nullopt: the current UTC time (maintenantUtcIso) at construction.
        std::optional<QString> updatedAt;
    };

    // For copyWith: a field given (not nullopt) replaces the current value; nullopt keeps it.
    struct Modifications
    {
        std::optional<QString> login;
        std::optional<QString> motDePasseHash;
    };

    // Empty texts and the defaults, no stamp: only for containers that need one.
    UtilisateurApp() = default;
    UtilisateurApp(QString id, QString login, QString motDePasseHash);
    UtilisateurApp(QString id, QString login, QString motDePasseHash, Options options);

    // Throws RecordTypeException for a missing/NULL required text or a value of the wrong kind.
    static UtilisateurApp fromMap(const QVariantMap &ligne);
    QVariantMap toMap() const;
    static const QStringList &colonnes();

    // Every other field, updatedAt included, is copied.
    UtilisateurApp copyWith(const Modifications &modifications) const;

    const QString &id() const { return m_id; }
    const QString &login() const { return m_login; }
    const QString &motDePasseHash() const { return m_motDePasseHash; }
    bool estAdmin() const { return m_estAdmin; }
    bool estApprobateurConges() const { return m_estApprobateurConges; }
    bool estComptePersonnel() const { return m_estComptePersonnel; }
    const std::optional<QString> &travailleurId() const { return m_travailleurId; }
    const std::optional<QString> &groupesVisibles() const { return m_groupesVisibles; }
    const std::optional<QString> &ongletsVisibles() const { return m_ongletsVisibles; }
    const QString &updatedAt() const { return m_updatedAt; }

    bool operator==(const UtilisateurApp &) const = default;

    // Logins are equal when their case-folded forms are (every letter, not ASCII alone): the
    // one rule of the store's uniqueness, the sign-in and the sync (SQL: tavelin_pliage(login)).
    static QString loginPlie(const QString &login) { return login.toCaseFolded(); }

    // The stamp of a built-in account created by an installation: below any stamp a write
    // gives, so that the plant's copy on the server wins over it everywhere, and a local copy
    // still carrying it gives way even to an equal one.
    static inline const QString stampIntegre = QStringLiteral("1970-01-01T00:00:00.000Z");

private:
    QString m_id;
    QString m_login;
    QString m_motDePasseHash;
    bool m_estAdmin = false;
    bool m_estApprobateurConges = false;
    bool m_estComptePersonnel = false;
    std::optional<QString> m_travailleurId;
    std::optional<QString> m_groupesVisibles;
    std::optional<QString> m_ongletsVisibles;
    QString m_updatedAt;
};
