#pragma once

#include "models/travailleur.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>
#include <stdexcept>

// A data row of the staff workbook, as the import compares and applies it.
struct LigneImport
{
    QString nom;                     // never empty
    QString prenom;                  // may be empty
    std::optional<QString> societe;
    std::optional<QString> statut;   // feeds Travailleur::statutParticulier
    QStringList groupes;             // as written, in cell order
    bool creerCompte = false;
    // Day texts "yyyy-MM-dd"; contratSigne nullopt: not stated.
    Travailleur::DocumentsAdministratifs documents;
};

// A workbook that is not taken. `message()` is the whole text shown to the user.
class ErreurClasseur : public std::runtime_error
{
public:
    explicit ErreurClasseur(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// One cell as the workbook stores it.
struct CelluleXlsx
{
    enum class Type { texte, nombre, booleen, date, dateHeure, heure, erreur, formuleSansValeur };
    Type type = Type::texte;
    // Text, error code, or a number in plain decimal form.
    QString texte;
    bool booleen = false;
    QDate jour;
    QTime heure;
};

// Columns 1 to 17 of a sheet row; an absent cell is nullopt, and the list may be shorter.
using LigneXlsx = QList<std::optional<CelluleXlsx>>;

// The first visible sheet of a workbook: entry i is the sheet's row i + 1, empty rows
// included, up to the last row that holds a value; every cell of a merged range holds the
// range's value.
struct FeuilleXlsx
{
    QList<LigneXlsx> lignes;
};

namespace ClasseurPersonnel {

inline constexpr int nombreColonnes = 17;
inline constexpr qint64 tailleMaxFichier = 20 * 1024 * 1024;
inline constexpr qint64 tailleMaxPartie = 64 * 1024 * 1024;
inline constexpr int rapportMaxCompression = 100;
inline constexpr int lignesMaxDonnees = 50000;

// The longest text a column takes, in characters: a name, a company or a status of 200, a
// groups cell of 1,000, 100 for the other columns (dates, words, the LIMOSA number). Past it
// the row is refused rather than stored (it would be cut in every export).
int longueurMaxColonne(int colonne);

// The first visible sheet in workbook order of an .xlsx held in memory (hidden sheets are
// passed over). Throws ErreurClasseur.
FeuilleXlsx lireFeuille(const QByteArray &octets);

// The cell rules; `colonne` counts from 0.
// The cell's text, trimmed; an absent cell gives "". Never throws.
QString cellValue(const LigneXlsx &ligne, int colonne);
// The day "yyyy-MM-dd" of a date cell or date text, or none; an impossible or unknown
// date throws ErreurClasseur with the column's message (without the row).
std::optional<QString> dateCellValue(const LigneXlsx &ligne, int colonne);
// Column 15: yes, no, or not stated; another word throws ErreurClasseur.
std::optional<bool> boolCellValue(const LigneXlsx &ligne);
// A date text read strictly: ISO 8601 day or date-time (extended or basic; a zone gives
// the day in UTC), d/M/yyyy or d-M-yyyy. An impossible day gives none.
std::optional<QDate> lireDateTexte(const QString &texte);
// Rows 3 onwards into import lines; rows without surname are read, then skipped.
QList<LigneImport> lireLignes(const FeuilleXlsx &feuille);

} // namespace ClasseurPersonnel

// Reads the staff workbook at `chemin` into import lines. Blocking and without Widgets:
// run it on a worker thread. Throws ErreurClasseur (text ready for the screen).
QList<LigneImport> lireClasseurPersonnel(const QString &chemin);

// The login of a worker's personal account: cleaned surname with its first letter upper-case,
// then "." and the first-name initial upper-case when the cleaned first name is not empty.
QString genererLogin(const QString &nom, const QString &prenom);
