#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtGlobal>

#include <optional>

// What a list of many workers shows of each: no documents, photo or stamp. Read for lists
// only, never written back: a screen that changes a worker reads his whole row first.
class ResumeTravailleur
{
public:
    ResumeTravailleur() = default;
    ResumeTravailleur(QString id, QString nom, QString prenom, double heuresHebdo, std::optional<QString> societe,
                      std::optional<QString> statutParticulier, bool archive);

    // The same reading rules as Travailleur::fromMap for these columns; throws
    // RecordTypeException for a missing/NULL required text or a value of the wrong kind.
    static ResumeTravailleur fromMap(const QVariantMap &ligne);
    QVariantMap toMap() const;
    // The columns it is read from, in this order.
    static const QStringList &colonnes();

    // As Travailleur::initiales.
    QString initiales() const;

    const QString &id() const { return m_id; }
    const QString &nom() const { return m_nom; }
    const QString &prenom() const { return m_prenom; }
    double heuresHebdo() const { return m_heuresHebdo; }
    const std::optional<QString> &societe() const { return m_societe; }
    const std::optional<QString> &statutParticulier() const { return m_statutParticulier; }
    bool archive() const { return m_archive; }

    bool operator==(const ResumeTravailleur &) const = default;

private:
    QString m_id;
    QString m_nom;
    QString m_prenom;
    double m_heuresHebdo = 38.0;
    std::optional<QString> m_societe;
    std::optional<QString> m_statutParticulier;
    bool m_archive = false;
};

// Texts and optionals of Qt's implicitly shared types: moved in memory as they are.
Q_DECLARE_TYPEINFO(ResumeTravailleur, Q_RELOCATABLE_TYPE);
