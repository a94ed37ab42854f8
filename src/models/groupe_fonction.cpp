/*
 * Converts function groups between store rows and the immutable GroupeFonction value, and reads
 * colour texts. fromMap reads by column name, filling defaults for a NULL ordre (0) and a NULL
 * couleur (couleurParDefaut()). toMap writes the same columns, with flags as 1/0 and an empty
 * description as a typed NULL. couleurDepuisHex is the parser behind argb().
 */
#include "models/groupe_fonction.h"

#include "models/colonnes.h"
#include "models/horodatage.h"

#include <algorithm>
#include <utility>

GroupeFonction::GroupeFonction(QString id, QString nom, QString couleur)
    : GroupeFonction(std::move(id), std::move(nom), std::move(couleur), Options())
{
}

GroupeFonction::GroupeFonction(QString id, QString nom, QString couleur, Options options)
    : m_id(std::move(id)),
      m_nom(std::move(nom)),
      m_description(std::move(options.description)),
      m_couleur(std::move(couleur)),
      m_ordre(options.ordre),
      m_supprime(options.supprime),
      m_masque(options.masque),
      m_updatedAt(options.updatedAt ? std::move(*options.updatedAt) : maintenantUtcIso())
{
}

QRgb GroupeFonction::couleurDepuisHex(QStringView texte)
{
    // Surrounding spaces are dropped first, so " #FF0000 " reads like "FF0000".
    QStringView chiffres = texte.trimmed();
    if (chiffres.startsWith(u"0x", Qt::CaseInsensitive))
        chiffres = chiffres.mid(2);
    else if (chiffres.startsWith(u'#'))
        chiffres = chiffres.mid(1);
    // Only ASCII hex digits count; a sign, a space inside or "G" makes the whole text invalid.
    const auto estHex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    // Invalid text recurses on couleurParDefaut(), whose text is valid hex, so the recursion stops
    // after one step. "#12G456" therefore gives 0xFF2196F3.
    if (chiffres.isEmpty() || !std::all_of(chiffres.begin(), chiffres.end(), estHex))
        return couleurDepuisHex(couleurParDefaut());
    // Higher digits fall outside 32 bits.
    return QRgb(chiffres.right(8).toUInt(nullptr, 16));
}

const QStringList &GroupeFonction::colonnes()
{
    static const QStringList liste = {
        QStringLiteral("id"),       QStringLiteral("nom"),      QStringLiteral("description"),
        QStringLiteral("couleur"),  QStringLiteral("ordre"),    QStringLiteral("supprime"),
        QStringLiteral("masque"),   QStringLiteral("updated_at"),
    };
    return liste;
}

GroupeFonction GroupeFonction::fromMap(const QVariantMap &ligne)
{
    using namespace colonnes;
    Options options;
    options.description = texteOuNull(ligne, QStringLiteral("description"));
    // The stored integer is narrowed to int; NULL gives ordre 0.
    options.ordre = int(entierOuNull(ligne, QStringLiteral("ordre")).value_or(0));
    options.supprime = drapeau(ligne, QStringLiteral("supprime"));
    options.masque = drapeau(ligne, QStringLiteral("masque"));
    options.updatedAt = texteOuNull(ligne, QStringLiteral("updated_at"));
    // The id and nom arguments throw for NULL or missing; couleur falls back to the default text,
    // which is stored back as written by toMap.
    return GroupeFonction(texte(ligne, QStringLiteral("id")), texte(ligne, QStringLiteral("nom")),
                          texteOuNull(ligne, QStringLiteral("couleur")).value_or(couleurParDefaut()),
                          std::move(options));
}

QVariantMap GroupeFonction::toMap() const
{
    QVariantMap ligne;
    ligne.insert(QStringLiteral("id"), m_id);
    ligne.insert(QStringLiteral("nom"), m_nom);
    ligne.insert(QStringLiteral("description"), colonnes::depuisTexte(m_description));
    ligne.insert(QStringLiteral("couleur"), m_couleur);
    ligne.insert(QStringLiteral("ordre"), qlonglong(m_ordre));
    ligne.insert(QStringLiteral("supprime"), colonnes::depuisBooleen(m_supprime));
    ligne.insert(QStringLiteral("masque"), colonnes::depuisBooleen(m_masque));
    ligne.insert(QStringLiteral("updated_at"), m_updatedAt);
    return ligne;
}

// supprime and updatedAt are not in Modifications, so they are always copied, and no re-stamp
// happens here.
GroupeFonction GroupeFonction::copyWith(const Modifications &m) const
{
    GroupeFonction copie = *this;
    if (m.nom)
        copie.m_nom = *m.nom;
    // A given description always becomes a value; nullopt keeps the current one, which may be
    // NULL.
    if (m.description)
        copie.m_description = *m.description;
    if (m.couleur)
        copie.m_couleur = *m.couleur;
    if (m.ordre)
        copie.m_ordre = *m.ordre;
    if (m.masque)
        copie.m_masque = *m.masque;
    return copie;
}
