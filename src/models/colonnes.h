#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Reading the columns of a store row (QVariantMap as SqlConnection returns it: NULL is a
// null QVariant, integers qlonglong, reals double). A missing column reads as NULL.
// Every reader throws RecordTypeException when the value is of a kind the column does not
// accept; integers are the integral kinds only (no bool, no double, no numeric text).
namespace colonnes {

// True when the column is missing or NULL.
bool estNull(const QVariantMap &ligne, const QString &colonne);

// Required text: NULL, missing or a non-text value throws.
QString texte(const QVariantMap &ligne, const QString &colonne);
// Text or NULL ("" and NULL stay apart).
std::optional<QString> texteOuNull(const QVariantMap &ligne, const QString &colonne);
// Integer or NULL.
std::optional<qint64> entierOuNull(const QVariantMap &ligne, const QString &colonne);
// Integer, real or NULL, as a real.
std::optional<double> reelOuNull(const QVariantMap &ligne, const QString &colonne);
// Stored flag: true only for the integer 1; NULL and any other integer are false.
bool drapeau(const QVariantMap &ligne, const QString &colonne);

// The same readers on a value already taken from its row (by position); `colonne` names it
// in the error.
QString texte(const QVariant &valeur, const QString &colonne);
std::optional<QString> texteOuNull(const QVariant &valeur, const QString &colonne);
std::optional<qint64> entierOuNull(const QVariant &valeur, const QString &colonne);
bool drapeau(const QVariant &valeur, const QString &colonne);

// Writing side: 1 or 0, and NULL for an empty optional.
inline QVariant depuisBooleen(bool valeur) { return QVariant(qlonglong(valeur ? 1 : 0)); }
QVariant depuisTexte(const std::optional<QString> &valeur);

} // namespace colonnes
