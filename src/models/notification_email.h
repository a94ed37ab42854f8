#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// An absence notice of the inbox (notifications_email). Immutable value; the texts stay as
// stored. `travailleurId` is only known for a notice that names its worker.
class NotificationEmail
{
public:
    struct Options
    {
        bool envoye = false;
        bool lu = false;
        QString dateCreation;
        QString updatedAt;
        std::optional<QString> travailleurId;
    };

    // For copyWith: a field given (not nullopt) replaces the current value.
    struct Modifications
    {
        std::optional<bool> envoye;
        std::optional<bool> lu;
        std::optional<QString> destinataires;
        std::optional<QString> updatedAt;
    };

    NotificationEmail() = default;
    NotificationEmail(QString id, QString travailleurNom, QString dateAbsence, QString destinataires,
                      Options options);

    // A missing text reads as empty; a value of the wrong kind throws RecordTypeException.
    static NotificationEmail fromMap(const QVariantMap &ligne);
    QVariantMap toMap() const;
    NotificationEmail copyWith(const Modifications &modifications) const;

    const QString &id() const { return m_id; }
    const QString &travailleurNom() const { return m_travailleurNom; }
    // As written: dd/MM/yyyy, ISO, or a contest's "Contestation du yyyy-MM-dd …".
    const QString &dateAbsence() const { return m_dateAbsence; }
    // ";"-separated addresses, as stored.
    const QString &destinataires() const { return m_destinataires; }
    bool envoye() const { return m_envoye; }
    bool lu() const { return m_lu; }
    const QString &dateCreation() const { return m_dateCreation; }
    const QString &updatedAt() const { return m_updatedAt; }
    const std::optional<QString> &travailleurId() const { return m_travailleurId; }

    bool operator==(const NotificationEmail &) const = default;

private:
    QString m_id;
    QString m_travailleurNom;
    QString m_dateAbsence;
    QString m_destinataires;
    bool m_envoye = false;
    bool m_lu = false;
    QString m_dateCreation;
    QString m_updatedAt;
    std::optional<QString> m_travailleurId;
};

// Its members move as plain bytes: a list of many notices grows without a copy per notice.
Q_DECLARE_TYPEINFO(NotificationEmail, Q_RELOCATABLE_TYPE);
