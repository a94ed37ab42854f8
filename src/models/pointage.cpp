/*
 * Maps the clocking kinds to and from their stored codes and converts a clocking between a row map
 * and the immutable Pointage value. A Pointage keeps both the parsed DateHeure and the clocking
 * time as text. fromMap reads the columns, parses the time, then puts the text it read back in
 * place of the one the constructor derived, so toMap writes the stored text unchanged. A missing
 * updated_at is filled with the current UTC stamp at construction.
 */
#include "models/pointage.h"

#include "models/colonnes.h"
#include "models/record_exception.h"

#include <utility>

namespace {

// The one table of codes: versBd reads it directly and depuisBd by searching it, so both
// directions always agree.
QString codeDe(TypePointage::Valeur valeur)
{
    switch (valeur) {
    case TypePointage::arrivee:
        return QStringLiteral("arrivee");
    case TypePointage::debutPause:
        return QStringLiteral("debut_pause");
    case TypePointage::finPause:
        return QStringLiteral("fin_pause");
    case TypePointage::finJournee:
        return QStringLiteral("fin_journee");
    case TypePointage::chomageTechnique:
        return QStringLiteral("chomage_technique");
    case TypePointage::absent:
        return QStringLiteral("absent");
    }
    return QString();
}

} // namespace

const QList<TypePointage> &TypePointage::valeurs()
{
    // Same order as the enum, which is the order depuisBd tries and the order callers list.
    static const QList<TypePointage> liste = {arrivee, debutPause, finPause,
                                              finJournee, chomageTechnique, absent};
    return liste;
}

TypePointage TypePointage::depuisBd(const QString &code)
{
    // A linear scan over the six kinds comparing codes exactly: "fin_pause" matches the third,
    // while "Fin_Pause" or "" fall through to the throw.
    for (TypePointage type : valeurs()) {
        if (type.versBd() == code)
            return type;
    }
    throw RecordArgumentException(QStringLiteral("Type de pointage inconnu: ") + code);
}

QString TypePointage::versBd() const
{
    return codeDe(m_valeur);
}

Pointage::Pointage(QString id, QString travailleurId, TypePointage type, DateHeure horodatage)
    : Pointage(std::move(id), std::move(travailleurId), type, std::move(horodatage), Options())
{
}

Pointage::Pointage(QString id, QString travailleurId, TypePointage type, DateHeure horodatage,
                   Options options)
    : m_id(std::move(id)),
      m_travailleurId(std::move(travailleurId)),
      m_type(type),
      m_horodatage(std::move(horodatage)),
      m_horodatageTexte(m_horodatage.toIso()),
      m_synced(options.synced),
      m_supprime(options.supprime),
      m_updatedAt(options.updatedAt ? std::move(*options.updatedAt) : maintenantUtcIso())
{
}

const QStringList &Pointage::colonnes()
{
    static const QStringList liste = {
        QStringLiteral("id"),          QStringLiteral("travailleur_id"),
        QStringLiteral("type"),        QStringLiteral("horodatage"),
        QStringLiteral("synced"),      QStringLiteral("supprime"),
        QStringLiteral("updated_at"),
    };
    return liste;
}

Pointage Pointage::fromMap(const QVariantMap &ligne)
{
    using namespace colonnes;
    QString id = texte(ligne, QStringLiteral("id"));
    QString travailleurId = texte(ligne, QStringLiteral("travailleur_id"));
    const TypePointage type = TypePointage::depuisBd(texte(ligne, QStringLiteral("type")));
    QString horodatageTexte = texte(ligne, QStringLiteral("horodatage"));
    // Parsing throws before anything is built, so a bad clocking time yields no partial value.
    DateHeure horodatage = DateHeure::parseOuEchec(horodatageTexte);
    Options options;
    options.synced = drapeau(ligne, QStringLiteral("synced"));
    options.supprime = drapeau(ligne, QStringLiteral("supprime"));
    // A NULL updated_at gives nullopt, which the constructor then replaces with the current UTC
    // stamp.
    options.updatedAt = texteOuNull(ligne, QStringLiteral("updated_at"));
    // The constructor derives the text from toIso(): a stored "2025-03-01 07:30" would become
    // "2025-03-01T07:30:00.000", hence the overwrite just below.
    Pointage pointage(std::move(id), std::move(travailleurId), type, std::move(horodatage),
                      std::move(options));
    // Stamps and clocking times travel as text: what was stored is written back unchanged.
    pointage.m_horodatageTexte = std::move(horodatageTexte);
    return pointage;
}

QVariantMap Pointage::toMap() const
{
    QVariantMap ligne;
    ligne.insert(QStringLiteral("id"), m_id);
    ligne.insert(QStringLiteral("travailleur_id"), m_travailleurId);
    ligne.insert(QStringLiteral("type"), m_type.versBd());
    ligne.insert(QStringLiteral("horodatage"), m_horodatageTexte);
    ligne.insert(QStringLiteral("synced"), colonnes::depuisBooleen(m_synced));
    ligne.insert(QStringLiteral("supprime"), colonnes::depuisBooleen(m_supprime));
    // updated_at is always written, since the constructor never leaves it unset.
    ligne.insert(QStringLiteral("updated_at"), m_updatedAt);
    return ligne;
}
