#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// A worker. Immutable value: changes go through copyWith / copyWithDocumentsAdministratifs.
// Required fields are constructor arguments; optional ones come in `Options` (designated
// initialisers in field order: Travailleur(id, nom, prenom, groupe, societe, statut,
// {.heuresHebdo = 40.0, .enOrdre = false})).
class Travailleur
{
public:
    // The eleven administrative-document fields; NULL is std::nullopt.
    struct DocumentsAdministratifs
    {
        std::optional<QString> dateValiditeCarteIdentite;
        std::optional<QString> dateDebutDemandeA1;
        std::optional<QString> dateFinDemandeA1;
        std::optional<QString> dateDebutDocumentA1;
        std::optional<QString> dateFinDocumentA1;
        std::optional<QString> numeroLimosa;
        std::optional<QString> dateDebutLimosa;
        std::optional<QString> dateFinLimosa;
        std::optional<bool> contratSigne; // nullopt: not stated
        std::optional<QString> dateDebutContrat;
        std::optional<QString> dateFinContrat;

        bool operator==(const DocumentsAdministratifs &) const = default;
    };

    struct Options
    {
        std::optional<QString> photoUrl;
        double heuresHebdo = 38.0;
        DocumentsAdministratifs documents;
        bool supprime = false;
        bool archive = false;
        bool enOrdre = true;
        // nullopt: the current UTC time (maintenantUtcIso) at construction.
        std::optional<QString> updatedAt;
    };

    // For copyWith: a field given (not nullopt) replaces the current value; nullopt keeps it.
    struct Modifications
    {
        std::optional<QString> nom;
        std::optional<QString> prenom;
        std::optional<QString> groupeFonctionId;
        std::optional<double> heuresHebdo;
        std::optional<QString> societe;
        std::optional<QString> statutParticulier;
    };

    // Empty texts and the defaults, no stamp: only for containers that need one.
    Travailleur() = default;
    Travailleur(QString id, QString nom, QString prenom, QString groupeFonctionId,
                std::optional<QString> societe, std::optional<QString> statutParticulier);
    Travailleur(QString id, QString nom, QString prenom, QString groupeFonctionId,
                std::optional<QString> societe, std::optional<QString> statutParticulier,
                Options options);

    // Throws RecordTypeException for a missing/NULL required text or a value of the wrong kind.
    static Travailleur fromMap(const QVariantMap &ligne);
    QVariantMap toMap() const;
    // The columns of toMap in table order (QVariantMap itself sorts its keys).
    static const QStringList &colonnes();

    // Not re-stamped: updatedAt is copied.
    Travailleur copyWith(const Modifications &modifications) const;
    // Every document field takes the given value (nullopt clears it); the rest is copied,
    // updatedAt included.
    Travailleur copyWithDocumentsAdministratifs(const DocumentsAdministratifs &documents) const;

    // First character of prenom then of nom, upper-cased; zero to two letters.
    QString initiales() const;
    static QString initialesDe(const QString &prenom, const QString &nom);

    const QString &id() const { return m_id; }
    const QString &nom() const { return m_nom; }
    const QString &prenom() const { return m_prenom; }
    const QString &groupeFonctionId() const { return m_groupeFonctionId; }
    const std::optional<QString> &photoUrl() const { return m_photoUrl; }
    double heuresHebdo() const { return m_heuresHebdo; }
    const std::optional<QString> &societe() const { return m_societe; }
    const std::optional<QString> &statutParticulier() const { return m_statutParticulier; }
    const DocumentsAdministratifs &documentsAdministratifs() const { return m_documents; }
    const std::optional<QString> &dateValiditeCarteIdentite() const { return m_documents.dateValiditeCarteIdentite; }
    const std::optional<QString> &dateDebutDemandeA1() const { return m_documents.dateDebutDemandeA1; }
    const std::optional<QString> &dateFinDemandeA1() const { return m_documents.dateFinDemandeA1; }
    const std::optional<QString> &dateDebutDocumentA1() const { return m_documents.dateDebutDocumentA1; }
    const std::optional<QString> &dateFinDocumentA1() const { return m_documents.dateFinDocumentA1; }
    const std::optional<QString> &numeroLimosa() const { return m_documents.numeroLimosa; }
    const std::optional<QString> &dateDebutLimosa() const { return m_documents.dateDebutLimosa; }
    const std::optional<QString> &dateFinLimosa() const { return m_documents.dateFinLimosa; }
    std::optional<bool> contratSigne() const { return m_documents.contratSigne; }
    const std::optional<QString> &dateDebutContrat() const { return m_documents.dateDebutContrat; }
    const std::optional<QString> &dateFinContrat() const { return m_documents.dateFinContrat; }
    bool supprime() const { return m_supprime; }
    bool archive() const { return m_archive; }
    bool enOrdre() const { return m_enOrdre; }
    const QString &updatedAt() const { return m_updatedAt; }

    bool operator==(const Travailleur &) const = default;

private:
    QString m_id;
    QString m_nom;
    QString m_prenom;
    QString m_groupeFonctionId;
    std::optional<QString> m_photoUrl;
    double m_heuresHebdo = 38.0;
    std::optional<QString> m_societe;
    std::optional<QString> m_statutParticulier;
    DocumentsAdministratifs m_documents;
    bool m_supprime = false;
    bool m_archive = false;
    bool m_enOrdre = true;
    QString m_updatedAt;
};
