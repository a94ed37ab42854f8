#include "models/absence.h"

#include "models/colonnes.h"
#include "models/horodatage.h"

#include <utility>

const QList<TypeAbsence> &TypeAbsence::valeurs()
{
    static const QList<TypeAbsence> liste = {conge, maladie, sanssolde, autre};
    return liste;
}

TypeAbsence TypeAbsence::depuisBd(const QString &code)
{
    for (TypeAbsence type : valeurs()) {
        if (type.versBd() == code)
            return type;
    }
    return autre;
}

QString TypeAbsence::versBd() const
{
    switch (m_valeur) {
    case conge:
        return QStringLiteral("conge");
    case maladie:
        return QStringLiteral("maladie");
    case sanssolde:
        return QStringLiteral("sanssolde");
    case autre:
        return QStringLiteral("autre");
    }
    return QStringLiteral("autre");
}

Absence::Absence(QString id, QString travailleurId, TypeAbsence type, QString dateDebut,
                 QString dateFin, std::optional<QString> commentaire)
    : Absence(std::move(id), std::move(travailleurId), type, std::move(dateDebut),
              std::move(dateFin), std::move(commentaire), Options())
{
}

Absence::Absence(QString id, QString travailleurId, TypeAbsence type, QString dateDebut,
                 QString dateFin, std::optional<QString> commentaire, Options options)
    : m_id(std::move(id)),
      m_travailleurId(std::move(travailleurId)),
      m_type(type),
      m_typeLibelle(std::move(options.typeLibelle)),
      m_dateDebut(std::move(dateDebut)),
      m_dateFin(std::move(dateFin)),
      m_commentaire(std::move(commentaire)),
      m_supprime(options.supprime),
      m_updatedAt(options.updatedAt ? std::move(*options.updatedAt) : maintenantUtcIso()),
      m_statut(std::move(options.statut)),
      m_demandePar(std::move(options.demandePar))
{
}

const QStringList &Absence::colonnes()
{
    static const QStringList liste = {
        QStringLiteral("id"),          QStringLiteral("travailleur_id"),
        QStringLiteral("type"),        QStringLiteral("type_libelle"),
        QStringLiteral("date_debut"),  QStringLiteral("date_fin"),
        QStringLiteral("commentaire"), QStringLiteral("supprime"),
        QStringLiteral("statut"),      QStringLiteral("demande_par"),
        QStringLiteral("updated_at"),
    };
    return liste;
}

Absence Absence::fromMap(const QVariantMap &ligne)
{
    using namespace colonnes;
    QString id = texte(ligne, QStringLiteral("id"));
    QString travailleurId = texte(ligne, QStringLiteral("travailleur_id"));
    const TypeAbsence type = TypeAbsence::depuisBd(texte(ligne, QStringLiteral("type")));
    QString dateDebut = texte(ligne, QStringLiteral("date_debut"));
    QString dateFin = texte(ligne, QStringLiteral("date_fin"));
    std::optional<QString> commentaire = texteOuNull(ligne, QStringLiteral("commentaire"));
    Options options;
    options.typeLibelle = texteOuNull(ligne, QStringLiteral("type_libelle"));
    options.supprime = drapeau(ligne, QStringLiteral("supprime"));
    options.updatedAt = texteOuNull(ligne, QStringLiteral("updated_at"));
    options.statut = texteOuNull(ligne, QStringLiteral("statut")).value_or(statutApprouve());
    options.demandePar = texteOuNull(ligne, QStringLiteral("demande_par"));
    return Absence(std::move(id), std::move(travailleurId), type, std::move(dateDebut),
                   std::move(dateFin), std::move(commentaire), std::move(options));
}

QVariantMap Absence::toMap() const
{
    QVariantMap ligne;
    ligne.insert(QStringLiteral("id"), m_id);
    ligne.insert(QStringLiteral("travailleur_id"), m_travailleurId);
    ligne.insert(QStringLiteral("type"), m_type.versBd());
    ligne.insert(QStringLiteral("type_libelle"), colonnes::depuisTexte(m_typeLibelle));
    ligne.insert(QStringLiteral("date_debut"), m_dateDebut);
    ligne.insert(QStringLiteral("date_fin"), m_dateFin);
    ligne.insert(QStringLiteral("commentaire"), colonnes::depuisTexte(m_commentaire));
    ligne.insert(QStringLiteral("supprime"), colonnes::depuisBooleen(m_supprime));
    ligne.insert(QStringLiteral("statut"), m_statut);
    ligne.insert(QStringLiteral("demande_par"), colonnes::depuisTexte(m_demandePar));
    ligne.insert(QStringLiteral("updated_at"), m_updatedAt);
    return ligne;
}

Absence Absence::copyWith(TypeAbsence type, QString dateDebut, QString dateFin,
                          const Modifications &m) const
{
    Absence copie = *this;
    copie.m_type = type;
    copie.m_dateDebut = std::move(dateDebut);
    copie.m_dateFin = std::move(dateFin);
    if (m.travailleurId)
        copie.m_travailleurId = *m.travailleurId;
    if (m.commentaire)
        copie.m_commentaire = *m.commentaire;
    copie.m_updatedAt = maintenantUtcIso();
    return copie;
}
