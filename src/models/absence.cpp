/*
 * Converts absence records between the store's row form and the immutable Absence value. lire()
 * reads every column through the colonnes readers, by name for fromMap and by position for
 * fromValeurs, so both depend on the one order of colonnes(). toMap writes the same names back,
 * with empty optionals as typed NULLs and the flag as 1 or 0. TypeAbsence maps each kind to its
 * stored code and back, and any unknown code falls to autre.
 */
#include "models/absence.h"

#include "models/colonnes.h"
#include "models/horodatage.h"

#include <utility>

const QList<TypeAbsence> &TypeAbsence::valeurs()
{
    // Built once, in enum order; depuisBd walks it in this order.
    static const QList<TypeAbsence> liste = {conge, maladie, sanssolde, autre};
    return liste;
}

TypeAbsence TypeAbsence::depuisBd(const QString &code)
{
    // The match is exact: "maladie" gives maladie, while "Maladie" or "" matches nothing and falls
    // to autre.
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
    // Reached only when m_valeur holds none of the four enumerators, for example an int cast into
    // Valeur.
    return QStringLiteral("autre");
}

Absence::Absence(QString id, QString travailleurId, TypeAbsence type, QString dateDebut,
                 QString dateFin, std::optional<QString> commentaire)
    : Absence(std::move(id), std::move(travailleurId), type, std::move(dateDebut),
              std::move(dateFin), std::move(commentaire), Options())
{
}

// When options.updatedAt is nullopt, the stamp is taken here from maintenantUtcIso(). Two values
// built from the same arguments at different moments therefore differ under the defaulted
// operator==, which compares m_updatedAt.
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
    // The positions in this list are the indices lire() hard-codes: type_libelle 3, commentaire 6,
    // supprime 7, statut 8, demande_par 9, updated_at 10. Reordering it changes what fromValeurs
    // reads.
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

namespace {

// The row through valeur(i), the value of column i of Absence::colonnes().
template<typename Valeur>
Absence lire(const Valeur &valeur)
{
    using namespace colonnes;
    const QStringList &noms = Absence::colonnes();
    auto champ = [&](int i) { return valeur(i); };
    QString id = texte(champ(0), noms.at(0));
    QString travailleurId = texte(champ(1), noms.at(1));
    // An unknown code reads as autre, but a NULL or non-text type still throws through texte().
    const TypeAbsence type = TypeAbsence::depuisBd(texte(champ(2), noms.at(2)));
    QString dateDebut = texte(champ(4), noms.at(4));
    QString dateFin = texte(champ(5), noms.at(5));
    std::optional<QString> commentaire = texteOuNull(champ(6), noms.at(6));
    Absence::Options options;
    options.typeLibelle = texteOuNull(champ(3), noms.at(3));
    options.supprime = drapeau(champ(7), noms.at(7));
    // A NULL updated_at stays nullopt, so the constructor stamps the row with the current time.
    options.updatedAt = texteOuNull(champ(10), noms.at(10));
    // A NULL statut reads as statutApprouve(). A non-text value still throws.
    options.statut = texteOuNull(champ(8), noms.at(8)).value_or(Absence::statutApprouve());
    options.demandePar = texteOuNull(champ(9), noms.at(9));
    return Absence(std::move(id), std::move(travailleurId), type, std::move(dateDebut),
                   std::move(dateFin), std::move(commentaire), std::move(options));
}

} // namespace

Absence Absence::fromMap(const QVariantMap &ligne)
{
    const QStringList &noms = colonnes();
    // A column absent from the map gives a null QVariant. Required columns then throw, and
    // optional ones read as NULL.
    return lire([&](int i) { return ligne.value(noms.at(i)); });
}

Absence Absence::fromValeurs(const QVariantList &valeurs)
{
    // QVariantList::value returns a null QVariant past the end, so trailing columns missing from a
    // short list read as NULL. A ten-value list, for example, leaves updated_at nullopt and it is
    // stamped now.
    return lire([&](int i) { return valeurs.value(i); });
}

QVariantMap Absence::toMap() const
{
    QVariantMap ligne;
    ligne.insert(QStringLiteral("id"), m_id);
    ligne.insert(QStringLiteral("travailleur_id"), m_travailleurId);
    ligne.insert(QStringLiteral("type"), m_type.versBd());
    // A typed null QString, so that the binding writes NULL rather than an empty text.
    ligne.insert(QStringLiteral("type_libelle"), colonnes::depuisTexte(m_typeLibelle));
    ligne.insert(QStringLiteral("date_debut"), m_dateDebut);
    ligne.insert(QStringLiteral("date_fin"), m_dateFin);
    ligne.insert(QStringLiteral("commentaire"), colonnes::depuisTexte(m_commentaire));
    // Stored as qlonglong 1 or 0, the only integers drapeau() reads back as true and false.
    ligne.insert(QStringLiteral("supprime"), colonnes::depuisBooleen(m_supprime));
    ligne.insert(QStringLiteral("statut"), m_statut);
    ligne.insert(QStringLiteral("demande_par"), colonnes::depuisTexte(m_demandePar));
    ligne.insert(QStringLiteral("updated_at"), m_updatedAt);
    return ligne;
}

Absence Absence::copyWith(TypeAbsence type, QString dateDebut, QString dateFin,
                          const Modifications &m) const
{
    // Starting from a full copy keeps id, typeLibelle, supprime, statut and demandePar untouched.
    Absence copie = *this;
    copie.m_type = type;
    copie.m_dateDebut = std::move(dateDebut);
    copie.m_dateFin = std::move(dateFin);
    if (m.travailleurId)
        copie.m_travailleurId = *m.travailleurId;
    // A given commentaire always becomes a value; nullopt in Modifications keeps whatever was
    // there, including a NULL.
    if (m.commentaire)
        copie.m_commentaire = *m.commentaire;
    // Re-stamped even when nothing changed, so the copy never equals the original once the clock
    // has moved.
    copie.m_updatedAt = maintenantUtcIso();
    return copie;
}
