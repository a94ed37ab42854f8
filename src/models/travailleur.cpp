/*
 * Converts a worker between his immutable value and a table row, keyed by the column names
 * colonnes lists, and builds changed copies. fromMap reads every column through the shared column
 * helpers, packs the document columns and the optional fields into DocumentsAdministratifs and
 * Options, and hands them to the full constructor, which stamps updatedAt with the current UTC
 * time only when the row had none. toMap writes the same keys back; copyWith and
 * copyWithDocumentsAdministratifs start from a copy of the whole value and replace only what they
 * are given.
 */
#include "models/travailleur.h"

#include "models/colonnes.h"
#include "models/horodatage.h"

#include <utility>

// Delegates with default Options: 38 hours, no documents, in order, not deleted or archived, and a
// fresh stamp.
Travailleur::Travailleur(QString id, QString nom, QString prenom, QString groupeFonctionId,
                         std::optional<QString> societe,
                         std::optional<QString> statutParticulier)
    : Travailleur(std::move(id), std::move(nom), std::move(prenom), std::move(groupeFonctionId),
                  std::move(societe), std::move(statutParticulier), Options())
{
}

// The stamp is taken only when Options carries none, so a row read back keeps its own.
Travailleur::Travailleur(QString id, QString nom, QString prenom, QString groupeFonctionId,
                         std::optional<QString> societe,
                         std::optional<QString> statutParticulier, Options options)
    : m_id(std::move(id)),
      m_nom(std::move(nom)),
      m_prenom(std::move(prenom)),
      m_groupeFonctionId(std::move(groupeFonctionId)),
      m_photoUrl(std::move(options.photoUrl)),
      m_heuresHebdo(options.heuresHebdo),
      m_societe(std::move(societe)),
      m_statutParticulier(std::move(statutParticulier)),
      m_documents(std::move(options.documents)),
      m_supprime(options.supprime),
      m_archive(options.archive),
      m_enOrdre(options.enOrdre),
      m_updatedAt(options.updatedAt ? std::move(*options.updatedAt) : maintenantUtcIso())
{
}

const QStringList &Travailleur::colonnes()
{
    // Built once on first call and returned by reference; twenty-three names, one per key toMap
    // writes.
    static const QStringList liste = {
        QStringLiteral("id"),
        QStringLiteral("nom"),
        QStringLiteral("prenom"),
        QStringLiteral("groupe_fonction_id"),
        QStringLiteral("photo_url"),
        QStringLiteral("heures_hebdo"),
        QStringLiteral("societe"),
        QStringLiteral("statut_particulier"),
        QStringLiteral("date_validite_carte_identite"),
        QStringLiteral("date_debut_demande_a1"),
        QStringLiteral("date_fin_demande_a1"),
        QStringLiteral("date_debut_document_a1"),
        QStringLiteral("date_fin_document_a1"),
        QStringLiteral("numero_limosa"),
        QStringLiteral("date_debut_limosa"),
        QStringLiteral("date_fin_limosa"),
        QStringLiteral("contrat_signe"),
        QStringLiteral("date_debut_contrat"),
        QStringLiteral("date_fin_contrat"),
        QStringLiteral("supprime"),
        QStringLiteral("archive"),
        QStringLiteral("en_ordre"),
        QStringLiteral("updated_at"),
    };
    return liste;
}

Travailleur Travailleur::fromMap(const QVariantMap &ligne)
{
    using namespace colonnes;
    // Documents are filled first, then moved into Options, so the constructor receives them whole.
    DocumentsAdministratifs documents;
    documents.dateValiditeCarteIdentite = texteOuNull(ligne, QStringLiteral("date_validite_carte_identite"));
    documents.dateDebutDemandeA1 = texteOuNull(ligne, QStringLiteral("date_debut_demande_a1"));
    documents.dateFinDemandeA1 = texteOuNull(ligne, QStringLiteral("date_fin_demande_a1"));
    documents.dateDebutDocumentA1 = texteOuNull(ligne, QStringLiteral("date_debut_document_a1"));
    documents.dateFinDocumentA1 = texteOuNull(ligne, QStringLiteral("date_fin_document_a1"));
    documents.numeroLimosa = texteOuNull(ligne, QStringLiteral("numero_limosa"));
    documents.dateDebutLimosa = texteOuNull(ligne, QStringLiteral("date_debut_limosa"));
    documents.dateFinLimosa = texteOuNull(ligne, QStringLiteral("date_fin_limosa"));
    // Three states: NULL not stated, 1 yes, any other integer no.
    if (const auto contrat = entierOuNull(ligne, QStringLiteral("contrat_signe")))
        documents.contratSigne = (*contrat == 1);
    documents.dateDebutContrat = texteOuNull(ligne, QStringLiteral("date_debut_contrat"));
    documents.dateFinContrat = texteOuNull(ligne, QStringLiteral("date_fin_contrat"));

    Options options;
    options.photoUrl = texteOuNull(ligne, QStringLiteral("photo_url"));
    // A NULL heures_hebdo falls back to 38.0, the same default as Options and ResumeTravailleur.
    options.heuresHebdo = reelOuNull(ligne, QStringLiteral("heures_hebdo")).value_or(38.0);
    options.documents = std::move(documents);
    options.supprime = drapeau(ligne, QStringLiteral("supprime"));
    options.archive = drapeau(ligne, QStringLiteral("archive"));
    // In order unless explicitly 0.
    options.enOrdre = entierOuNull(ligne, QStringLiteral("en_ordre")) != 0;
    // A NULL updated_at leaves nullopt, and the constructor then stamps the current time instead.
    options.updatedAt = texteOuNull(ligne, QStringLiteral("updated_at"));

    // id, nom, prenom and groupe_fonction_id are the required texts the header's
    // RecordTypeException refers to.
    return Travailleur(texte(ligne, QStringLiteral("id")), texte(ligne, QStringLiteral("nom")),
                       texte(ligne, QStringLiteral("prenom")),
                       texte(ligne, QStringLiteral("groupe_fonction_id")),
                       texteOuNull(ligne, QStringLiteral("societe")),
                       texteOuNull(ligne, QStringLiteral("statut_particulier")),
                       std::move(options));
}

QVariantMap Travailleur::toMap() const
{
    using colonnes::depuisBooleen;
    using colonnes::depuisTexte;
    // Writes all twenty-three keys of colonnes; optional texts and flags go through the shared
    // column converters.
    QVariantMap ligne;
    ligne.insert(QStringLiteral("id"), m_id);
    ligne.insert(QStringLiteral("nom"), m_nom);
    ligne.insert(QStringLiteral("prenom"), m_prenom);
    ligne.insert(QStringLiteral("groupe_fonction_id"), m_groupeFonctionId);
    ligne.insert(QStringLiteral("photo_url"), depuisTexte(m_photoUrl));
    ligne.insert(QStringLiteral("heures_hebdo"), m_heuresHebdo);
    ligne.insert(QStringLiteral("societe"), depuisTexte(m_societe));
    ligne.insert(QStringLiteral("statut_particulier"), depuisTexte(m_statutParticulier));
    ligne.insert(QStringLiteral("date_validite_carte_identite"), depuisTexte(m_documents.dateValiditeCarteIdentite));
    ligne.insert(QStringLiteral("date_debut_demande_a1"), depuisTexte(m_documents.dateDebutDemandeA1));
    ligne.insert(QStringLiteral("date_fin_demande_a1"), depuisTexte(m_documents.dateFinDemandeA1));
    ligne.insert(QStringLiteral("date_debut_document_a1"), depuisTexte(m_documents.dateDebutDocumentA1));
    ligne.insert(QStringLiteral("date_fin_document_a1"), depuisTexte(m_documents.dateFinDocumentA1));
    ligne.insert(QStringLiteral("numero_limosa"), depuisTexte(m_documents.numeroLimosa));
    ligne.insert(QStringLiteral("date_debut_limosa"), depuisTexte(m_documents.dateDebutLimosa));
    ligne.insert(QStringLiteral("date_fin_limosa"), depuisTexte(m_documents.dateFinLimosa));
    // An unstated contract becomes a null QVariant typed as qlonglong, so the column keeps its
    // integer kind even when empty.
    ligne.insert(QStringLiteral("contrat_signe"),
                 m_documents.contratSigne ? depuisBooleen(*m_documents.contratSigne)
                                          : QVariant(QMetaType::fromType<qlonglong>()));
    ligne.insert(QStringLiteral("date_debut_contrat"), depuisTexte(m_documents.dateDebutContrat));
    ligne.insert(QStringLiteral("date_fin_contrat"), depuisTexte(m_documents.dateFinContrat));
    ligne.insert(QStringLiteral("supprime"), depuisBooleen(m_supprime));
    ligne.insert(QStringLiteral("archive"), depuisBooleen(m_archive));
    ligne.insert(QStringLiteral("en_ordre"), depuisBooleen(m_enOrdre));
    // The stamp is written exactly as held; no new one is taken on write.
    ligne.insert(QStringLiteral("updated_at"), m_updatedAt);
    return ligne;
}

// Unchanged fields, id, photo, documents, flags and updatedAt included, come from the copy. Since
// nullopt means keep, societe and statutParticulier cannot be cleared to none through this.
Travailleur Travailleur::copyWith(const Modifications &m) const
{
    Travailleur copie = *this;
    if (m.nom)
        copie.m_nom = *m.nom;
    if (m.prenom)
        copie.m_prenom = *m.prenom;
    if (m.groupeFonctionId)
        copie.m_groupeFonctionId = *m.groupeFonctionId;
    if (m.heuresHebdo)
        copie.m_heuresHebdo = *m.heuresHebdo;
    if (m.societe)
        copie.m_societe = *m.societe;
    if (m.statutParticulier)
        copie.m_statutParticulier = *m.statutParticulier;
    return copie;
}

Travailleur Travailleur::copyWithDocumentsAdministratifs(const DocumentsAdministratifs &documents) const
{
    Travailleur copie = *this;
    copie.m_documents = documents;
    return copie;
}

QString Travailleur::initiales() const
{
    return initialesDe(m_prenom, m_nom);
}

QString Travailleur::initialesDe(const QString &prenom, const QString &nom)
{
    // First code point, so that a letter outside the BMP is not cut in half.
    auto premier = [](const QString &texte) {
        // An empty name contributes nothing: an empty prenom and "Dupont" give "D".
        if (texte.isEmpty())
            return QString();
        // A high surrogate followed by a low one is one code point, so two UTF-16 units are kept;
        // a lone surrogate keeps one.
        const int longueur = (texte.size() > 1 && texte.at(0).isHighSurrogate()
                              && texte.at(1).isLowSurrogate()) ? 2 : 1;
        return texte.left(longueur);
    };
    // Upper-cases the joined pair: "émile" and "dupont" give "ÉD".
    return (premier(prenom) + premier(nom)).toUpper();
}
