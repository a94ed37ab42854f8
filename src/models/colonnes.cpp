/*
 * Type-checked readers for store rows. Each one checks the QVariant's metatype before converting,
 * so a value of the wrong kind throws RecordTypeException through echec() instead of being
 * coerced, as toString would do with an integer. The map overloads fetch through valeurDe and then
 * call the value overloads, so a missing column and a NULL behave alike.
 */
#include "models/colonnes.h"

#include "models/record_exception.h"

#include <QMetaType>

namespace colonnes {

namespace {

bool estEntier(const QVariant &valeur)
{
    // Only the integral metatypes; Bool and Double are absent, so entierOuNull and drapeau refuse
    // a boolean or a real.
    switch (valeur.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return true;
    default:
        return false;
    }
}

bool estReel(const QVariant &valeur)
{
    const int id = valeur.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool estTexte(const QVariant &valeur)
{
    return valeur.metaType().id() == QMetaType::QString;
}

[[noreturn]] void echec(const QString &colonne, const QString &attendu, const QVariant &valeur)
{
    // The message names the column, the expected kind, and either NULL or the received type name.
    const QString recu = valeur.isNull() ? QStringLiteral("NULL")
                                         : QString::fromLatin1(valeur.typeName());
    throw RecordTypeException(QStringLiteral("Colonne « %1 » : %2 attendu, reçu %3")
                                  .arg(colonne, attendu, recu));
}

// A missing column and SQL NULL read alike.
QVariant valeurDe(const QVariantMap &ligne, const QString &colonne)
{
    return ligne.value(colonne);
}

} // namespace

bool estNull(const QVariantMap &ligne, const QString &colonne)
{
    return valeurDe(ligne, colonne).isNull();
}

QString texte(const QVariant &valeur, const QString &colonne)
{
    // The null test comes first because a typed null QString, as depuisTexte writes it, passes
    // estTexte yet must still fail as required text.
    if (valeur.isNull() || !estTexte(valeur))
        echec(colonne, QStringLiteral("texte"), valeur);
    return valeur.toString();
}

QString texte(const QVariantMap &ligne, const QString &colonne)
{
    return texte(valeurDe(ligne, colonne), colonne);
}

std::optional<QString> texteOuNull(const QVariant &valeur, const QString &colonne)
{
    // A typed null QString reads as nullopt here, not as "", so a value written by depuisTexte
    // round-trips.
    if (valeur.isNull())
        return std::nullopt;
    if (!estTexte(valeur))
        echec(colonne, QStringLiteral("texte ou NULL"), valeur);
    return valeur.toString();
}

std::optional<QString> texteOuNull(const QVariantMap &ligne, const QString &colonne)
{
    return texteOuNull(valeurDe(ligne, colonne), colonne);
}

std::optional<qint64> entierOuNull(const QVariant &valeur, const QString &colonne)
{
    if (valeur.isNull())
        return std::nullopt;
    if (!estEntier(valeur))
        echec(colonne, QStringLiteral("entier ou NULL"), valeur);
    return valeur.toLongLong();
}

std::optional<qint64> entierOuNull(const QVariantMap &ligne, const QString &colonne)
{
    return entierOuNull(valeurDe(ligne, colonne), colonne);
}

std::optional<double> reelOuNull(const QVariantMap &ligne, const QString &colonne)
{
    const QVariant valeur = valeurDe(ligne, colonne);
    if (valeur.isNull())
        return std::nullopt;
    // Reals are taken as they are and integers are widened: qlonglong 3 reads as 3.0.
    if (estReel(valeur))
        return valeur.toDouble();
    if (estEntier(valeur))
        return double(valeur.toLongLong());
    // echec never returns, so no value is needed after it.
    echec(colonne, QStringLiteral("nombre ou NULL"), valeur);
}

bool drapeau(const QVariant &valeur, const QString &colonne)
{
    // Compares the optional to 1: nullopt and 2 give false and 1 gives true, while a text or real
    // throws instead of reading false.
    return entierOuNull(valeur, colonne) == 1;
}

bool drapeau(const QVariantMap &ligne, const QString &colonne)
{
    return drapeau(valeurDe(ligne, colonne), colonne);
}

QVariant depuisTexte(const std::optional<QString> &valeur)
{
    // A typed null so that the SQLite binding writes NULL.
    return valeur ? QVariant(*valeur) : QVariant(QMetaType::fromType<QString>());
}

} // namespace colonnes
