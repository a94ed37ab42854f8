/*
 * Drives lireClasseurPersonnel and genererLogin through Qt Test data tables. Each read test builds
 * a workbook, either as sheet XML wrapped by test::ClasseurXml or as a hand-made zip from
 * test::archiveZip. It writes the workbook into a temporary folder with ecrire and reads it back
 * through lire. lire turns any result into one string: seventeen pipe-separated fields per
 * imported line joined by newlines, or the ErreurClasseur message, so successes and refusals are
 * both checked by a single QCOMPARE, often against attendu. main fixes the time zone before any
 * test runs.
 */
#include "services/classeur_personnel.h"

#include "support/classeur_xml.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// Rows of the cell tests use these formats: 1 and 2 built-in date and date-time, 3 a custom
// date, 4 and 5 custom formats that only look like dates (brackets, quotes), 6 text, 7 eleven
// zeros, 8 zeros with decimals; eleven zeros after a quoted prefix (9), grouped by commas (10),
// by escaped spaces (11), in red with a suffix (12); a thousands divisor (13) and a condition
// (14). The cell-style list before cellXfs must not count.
const QString styles = QStringLiteral(
    "<numFmts count=\"11\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"[Red]0.00\"/><numFmt numFmtId=\"166\" formatCode=\"&quot;d&quot;0\"/>"
    "<numFmt numFmtId=\"167\" formatCode=\"00000000000\"/><numFmt numFmtId=\"168\" formatCode=\"0000.00\"/>"
    "<numFmt numFmtId=\"169\" formatCode=\"&quot;BE&quot;00000000000\"/>"
    "<numFmt numFmtId=\"170\" formatCode=\"[$-80C]00,000,000,000\"/>"
    "<numFmt numFmtId=\"171\" formatCode=\"00\\ 000\\ 000\\ 000\"/>"
    "<numFmt numFmtId=\"172\" formatCode=\"[Red]00000000000&quot; L&quot;;-0\"/>"
    "<numFmt numFmtId=\"173\" formatCode=\"000000,\"/><numFmt numFmtId=\"174\" formatCode=\"[>99]00000000000\"/></numFmts>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs count=\"15\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/><xf numFmtId=\"164\"/>"
    "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"49\"/><xf numFmtId=\"167\"/>"
    "<xf numFmtId=\"168\"/><xf numFmtId=\"169\"/><xf numFmtId=\"170\"/><xf numFmtId=\"171\"/>"
    "<xf numFmtId=\"172\"/><xf numFmtId=\"173\"/><xf numFmtId=\"174\"/></cellXfs>");

// 0 a plain text, 1 rich-text runs with a phonetic run, 2 a group list with spaces.
const QString textesPartages = QStringLiteral(
    "<si><t>Dupont</t></si>"
    "<si><r><t>Jean</t></r><r><rPr><b/></rPr><t>-Pierre</t></r><rPh sb=\"0\" eb=\"1\"><t>ジャン</t></rPh></si>"
    "<si><t xml:space=\"preserve\"> Abattoir / Nettoyage </t></si>");

// Builds an inline-string cell at the given reference; xml:space="preserve" keeps the leading and
// trailing spaces that the trimming rows (" x ", " PARTOUT ") depend on. The text goes in
// unescaped, so _xHHHH_ sequences and entity references reach the reader exactly as written.
QString t(const QString &reference, const QString &texte)
{
    // The two-argument arg fills %1 and %2 in one pass, so a '%' inside the text is not taken as a
    // further marker.
    return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%2</t></is></c>").arg(reference, texte);
}

// Builds a numeric cell: with no t attribute the value is a number, and s picks an entry of
// cellXfs in styles, e.g. 1 a built-in date format, 6 text, 7 eleven zeros.
QString n(const QString &reference, const QString &valeur, int style = 0)
{
    // Chained arg replaces the lowest remaining marker each time: reference fills %1, style %2,
    // value %3.
    return QStringLiteral("<c r=\"%1\" s=\"%2\"><v>%3</v></c>").arg(reference).arg(style).arg(valeur);
}

// The name cell of row 3; a line counts as data only with column D filled, so most cell rows add
// it and rows testing nameless lines leave it out.
QString nom()
{
    return t(QStringLiteral("D3"), QStringLiteral("Nom"));
}

// An absent optional reads as "-", so a field set to an empty text and a field never set stay
// apart in the summary.
QString texte(const std::optional<QString> &v)
{
    return v.value_or(QStringLiteral("-"));
}

// Every field of a line, so that a value landing in the wrong field shows.
QString resume(const LigneImport &l)
{
    // Administrative fields are read from their own struct; their order below is the order the
    // Champ enum relies on.
    const Travailleur::DocumentsAdministratifs &d = l.documents;
    // Prenom and groupes are plain strings, so an empty one shows as nothing rather than "-"; the
    // signed contract is three-state: missing "-", true "oui", false "non".
    QStringList champs = {l.nom, l.prenom, texte(l.societe), texte(l.statut), l.groupes.join(QLatin1Char(',')),
                          l.creerCompte ? QStringLiteral("compte") : QStringLiteral("-"),
                          texte(d.dateValiditeCarteIdentite), texte(d.dateDebutDemandeA1), texte(d.dateFinDemandeA1),
                          texte(d.dateDebutDocumentA1), texte(d.dateFinDocumentA1), texte(d.numeroLimosa),
                          texte(d.dateDebutLimosa), texte(d.dateFinLimosa),
                          d.contratSigne ? (*d.contratSigne ? QStringLiteral("oui") : QStringLiteral("non")) : QStringLiteral("-"),
                          texte(d.dateDebutContrat), texte(d.dateFinContrat)};
    // Example: a line with only a name and a LIMOSA number gives
    // "Nom||-|-||-|-|-|-|-|-|42|-|-|-|-|-".
    return champs.join(QLatin1Char('|'));
}

// A line whose fields are "-" but the given ones: {index, value}.
QString attendu(std::initializer_list<std::pair<int, QString>> champs, const QString &nomLigne = QStringLiteral("Nom"))
{
    // The first five defaults mirror resume for a line with nothing but a name: empty prenom and
    // groupes, "-" for the two optionals.
    QStringList liste = {nomLigne, QString(), QStringLiteral("-"), QStringLiteral("-"), QString()};
    // Adds indices 5 to 16, bringing the list to the seventeen fields of Champ.
    for (int i = 5; i < 17; ++i)
        liste << QStringLiteral("-");
    // Indices are Champ values; a later pair for the same index overwrites an earlier one.
    for (const auto &[index, valeur] : champs)
        liste[index] = valeur;
    return liste.join(QLatin1Char('|'));
}

// Field positions in resume().
enum Champ { cNom, cPrenom, cSociete, cStatut, cGroupes, cCompte, cCi, cDda1, cFda1, cDdo, cFdo, cLimosa,
             cDl, cFl, cContrat, cDc, cFc };

// A source of `taille` zero bytes, made while libzip deflates it: no buffer of that size.
struct Zeros
{
    // Total bytes the source reports in its stat and yields across reads.
    zip_uint64_t taille = 0;
    // Bytes handed out since the last open; ZIP_SOURCE_OPEN resets it so a second read pass starts
    // again from zero.
    zip_uint64_t lus = 0;
    // Error returned for unsupported commands; it must be set up with zip_error_init before the
    // source is used and released with zip_error_fini after the archive is closed.
    zip_error_t erreur;
};

// libzip callback for zip_source_function: donnees is the Zeros record, and each command returns a
// byte count, 0 or -1 on failure.
zip_int64_t sourceZeros(void *donnees, void *tampon, zip_uint64_t longueur, zip_source_cmd_t commande)
{
    auto *z = static_cast<Zeros *>(donnees);
    switch (commande) {
    case ZIP_SOURCE_OPEN:
        z->lus = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Hands out at most what remains: once lus reaches taille the result is 0, which ends the
        // data; e.g. with 10 bytes left and a request of 4096, 10 bytes are zeroed and returned.
        const zip_uint64_t n = std::min(longueur, z->taille - z->lus);
        std::memset(tampon, 0, n);
        z->lus += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    // Reports the full uncompressed size up front, so the archive records 300 MB for the entry
    // without that many bytes ever being held.
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(tampon);
        zip_stat_init(stat);
        stat->size = z->taille;
        stat->valid |= ZIP_STAT_SIZE;
        // STAT answers with the size of the structure it filled.
        return sizeof(zip_stat_t);
    }
    // Copies the last stored error into libzip's buffer.
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&z->erreur, tampon, longueur);
    case ZIP_SOURCE_SUPPORTS:
        // Declares which commands this source handles; the list is closed by -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    // Any other command is refused with ZIP_ER_OPNOTSUPP.
    default:
        zip_error_set(&z->erreur, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Peak resident set size of this process, taken in kilobytes as the 100 * 1024 bound assumes; a
// high-water mark never falls, so a difference only shows how far the peak rose.
long memoireMaxKo()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// Qt Test object whose private slots QTest::qExec runs in order; each _data slot fills a table and
// its twin runs once per row. All files of the run share one temporary folder, numbered so no two
// rows write the same path.
class TestClasseurPersonnel : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed; initTestCase checks that it was
    // created.
    QTemporaryDir m_dossier;
    // Pre-incremented in ecrire, so the first file is classeur1.xlsx.
    int m_numero = 0;

    // Writes the bytes and returns the path; a failed open or short write stops the whole run
    // through qFatal instead of failing one row.
    QString ecrire(const QByteArray &octets)
    {
        const QString chemin = m_dossier.filePath(QStringLiteral("classeur%1.xlsx").arg(++m_numero));
        QFile fichier(chemin);
        if (!fichier.open(QIODevice::WriteOnly) || fichier.write(octets) != octets.size())
            qFatal("écriture impossible");
        return chemin;
    }
    // The lines, or the error's text.
    QString lire(const QString &chemin, QList<LigneImport> *lignes = nullptr)
    {
        // Only ErreurClasseur is turned into text; any other exception leaves the test function.
        try {
            const QList<LigneImport> lues = lireClasseurPersonnel(chemin);
            // The parsed lines are copied out only on success and only when a list is given.
            if (lignes)
                *lignes = lues;
            QStringList resumes;
            for (const LigneImport &l : lues)
                resumes << resume(l);
            // An empty result yields an empty string, distinct from any error message.
            return resumes.join(QLatin1Char('\n'));
        } catch (const ErreurClasseur &e) {
            return e.message();
        }
    }
    // Puts the cells in row 3 after the two header rows of test::entetes, with the file's styles
    // and shared strings, so style indexes given to n() and shared-string indexes 0 to 2 resolve;
    // date1904 switches the workbook to the 1904 calendar.
    QString lireLigne3(const QString &cellules, bool date1904 = false)
    {
        test::ClasseurXml classeur;
        classeur.donnees = test::entetes() + QStringLiteral("<row r=\"3\">") + cellules + QStringLiteral("</row>");
        classeur.styles = styles;
        classeur.textesPartages = textesPartages;
        classeur.date1904 = date1904;
        return lire(ecrire(classeur.octets()));
    }

private Q_SLOTS:
    // Every file of the run lives in this folder, so its creation is checked before any test
    // writes there.
    void initTestCase() { QVERIFY(m_dossier.isValid()); }

    void cellules_data()
    {
        QTest::addColumn<QString>("cellules");
        QTest::addColumn<QString>("resultat");
        // Date error for column 7 (G); %1 is the text as the reader saw it, which for a number can
        // already carry format padding, as in the "00000045747" row.
        const QString colonne7 = QStringLiteral("Erreur de lecture: ligne 3 — Date invalide en colonne 7: \"%1\"");

        // D3 takes shared string 0; E3 takes string 1, whose two runs are joined ("Jean" +
        // "-Pierre") while the phonetic run is dropped; B3 takes string 2, split on '/' and
        // trimmed.
        QTest::newRow("textes partagés, runs joints, phonétique sautée")
            << "<c r=\"D3\" t=\"s\"><v>0</v></c><c r=\"E3\" t=\"s\"><v>1</v></c><c r=\"B3\" t=\"s\"><v>2</v></c>"
            << attendu({{cPrenom, "Jean-Pierre"}, {cGroupes, "Abattoir,Nettoyage"}}, "Dupont");
        // A cell without r takes the column after the previous one: the first three land in A, B
        // and C, and the one after D3 lands in E.
        QTest::newRow("cellules sans référence")
            << "<c t=\"inlineStr\"><is><t>ACME</t></is></c><c t=\"inlineStr\"><is><t>Abattoir</t></is></c>"
               "<c t=\"inlineStr\"><is><t>Étudiant</t></is></c>"
               + t("D3", "Martin") + "<c t=\"inlineStr\"><is><t>Paul</t></is></c>"
            << attendu({{cSociete, "ACME"}, {cGroupes, "Abattoir"}, {cStatut, "Étudiant"}, {cPrenom, "Paul"}}, "Martin");
        // Numbers keep their written digits, trailing decimal zeros dropped ("2.50" gives "2.5")
        // and an exponent expanded ("1.2345678901E10" gives "12345678901").
        QTest::newRow("nombres tels qu'écrits")
            << nom() + n("A3", "1") + n("C3", "2.50") + n("L3", "12345678901") + n("E3", "1.2345678901E10")
            << attendu({{cSociete, "1"}, {cStatut, "2.5"}, {cLimosa, "12345678901"}, {cPrenom, "12345678901"}});
        // Style 6 is the built-in text format (49): the value stays "42" and no padding or date
        // reading applies.
        QTest::newRow("nombre au format texte")
            << nom() + n("L3", "42", 6) << attendu({{cLimosa, "42"}});
        // Styles 1 (built-in 14), 3 (custom dd/mm/yyyy) and 2 (built-in 22, date-time) all make
        // dates: 45747 is 2025-03-31, 45748 the next day, and the .5 of noon is dropped.
        QTest::newRow("dates de format intégré et personnalisé")
            << nom() + n("G3", "45747", 1) + n("H3", "45748", 3) + n("I3", "45747.5", 2)
            << attendu({{cCi, "2025-03-31"}, {cDda1, "2025-04-01"}, {cFda1, "2025-03-31"}});
        // A hundred-millionth of a day is about 0.86 ms, so 45747.99999999 rounds to 1 ms before
        // midnight and stays on the 31st; 45747.9999999999 rounds to midnight and moves to 1
        // April.
        QTest::newRow("série arrondie à la milliseconde")
            << nom() + n("G3", "45747.99999999", 2) + n("H3", "45747.9999999999", 2)
            << attendu({{cCi, "2025-03-31"}, {cDda1, "2025-04-01"}});
        // Serial 1 is 1900-01-01 and 59 is 28 February; the serial count holds a 29 February 1900
        // at 60, so 61 is 1 March.
        QTest::newRow("autour du 29 février 1900 fictif")
            << nom() + n("G3", "59", 1) + n("H3", "61", 1) + n("I3", "1", 1)
            << attendu({{cCi, "1900-02-28"}, {cDda1, "1900-03-01"}, {cFda1, "1900-01-01"}});
        // Serial 60 names that nonexistent day, so it is refused rather than moved.
        QTest::newRow("29 février 1900 refusé") << nom() + n("G3", "60", 1) << colonne7.arg("60");
        // Style 0 has no date format, so a plain number in a date column is refused.
        QTest::newRow("nombre sans format de date refusé") << nom() + n("G3", "45747") << colonne7.arg("45747");
        // Style 4 is [Red]0.00: the d inside brackets is a colour name, not a day code.
        QTest::newRow("crochets ne font pas une date") << nom() + n("G3", "45747", 4) << colonne7.arg("45747");
        // Style 5 has a quoted "d": literal text, not a day code.
        QTest::newRow("guillemets ne font pas une date") << nom() + n("G3", "45747", 5) << colonne7.arg("45747");
        // t="d" cells carry ISO text; the time part is dropped, and 23:30 without a zone stays on
        // the same day.
        QTest::newRow("type d, date et date-heure")
            << nom() + "<c r=\"G3\" t=\"d\"><v>2025-03-31T08:00:00</v></c><c r=\"H3\" t=\"d\"><v>2025-03-31T23:30:00</v></c>"
            << attendu({{cCi, "2025-03-31"}, {cDda1, "2025-03-31"}});
        // Only the cached result in v is used; the formula itself is never evaluated.
        QTest::newRow("formules avec valeur calculée")
            << "<c r=\"D3\" t=\"str\"><f>A1</f><v>Dupont</v></c><c r=\"G3\" s=\"1\"><f>TODAY()</f><v>45747</v></c>"
            << attendu({{cCi, "2025-03-31"}}, "Dupont");
        // A formula whose v is empty is refused with its column and row, as is one with no v at
        // all below.
        QTest::newRow("formule sans valeur, v vide")
            << "<c r=\"D3\"><f>B3</f><v></v></c>"
            << "Erreur de lecture: formule sans valeur calculée en colonne 4, ligne 3";
        QTest::newRow("formule sans valeur, sans v")
            << nom() + "<c r=\"G3\" s=\"1\"><f>TODAY()</f></c>"
            << "Erreur de lecture: formule sans valeur calculée en colonne 7, ligne 3";
        // TRUE (VRAI) is a yes wherever a column takes one; FALSE a no.
        QTest::newRow("booléens vrais") << nom() + "<c r=\"F3\" t=\"b\"><v>1</v></c><c r=\"O3\" t=\"b\"><v>1</v></c>"
                                        << attendu({{cCompte, "compte"}, {cContrat, "oui"}});
        // creerCompte is a plain bool, so FALSE in F reads like an empty cell, while O keeps
        // "non".
        QTest::newRow("booléens faux") << nom() + "<c r=\"F3\" t=\"b\"><v>0</v></c><c r=\"O3\" t=\"b\"><v>0</v></c>"
                                       << attendu({{cContrat, "non"}});
        // What the cell shows is an error, not a value: refused with its place.
        QTest::newRow("cellule d'erreur")
            << nom() + "<c r=\"G3\" t=\"e\"><v>#N/A</v></c>"
            << "Erreur de lecture: la cellule de la colonne 7, ligne 3 est une erreur de formule (#N/A).";
        // The error value comes from v even when a formula is present.
        QTest::newRow("formule en erreur")
            << nom() + "<c r=\"A3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
            << "Erreur de lecture: la cellule de la colonne 1, ligne 3 est une erreur de formule (#DIV/0!).";
        // Read as shown: the format's zeros are part of the number's text.
        QTest::newRow("nombre complété de zéros")
            << nom() + n("L3", "1234567890", 7) + n("A3", "42", 7) + n("C3", "12345678901234", 7) + n("E3", "7.5", 7)
            << attendu({{cLimosa, "01234567890"}, {cSociete, "00000000042"}, {cStatut, "12345678901234"},
                        {cPrenom, "7.5"}});
        // Style 8 (0000.00) has decimals, so no padding is applied.
        QTest::newRow("zéros et décimales: nombre tel quel") << nom() + n("L3", "42", 8) << attendu({{cLimosa, "42"}});
        // Text, spaces or a colour around the zeros: the digits shown are kept, not the rest.
        QTest::newRow("zéros après un préfixe")
            << nom() + n("L3", "12345678", 9) + n("A3", "12345678", 10) + n("C3", "12345678", 11)
                   + n("E3", "12345678", 12)
            << attendu({{cLimosa, "00012345678"}, {cSociete, "00012345678"}, {cStatut, "00012345678"},
                        {cPrenom, "00012345678"}});
        // Style 13 ends with a comma (divide by a thousand) and style 14 starts with a condition;
        // both keep the number as written.
        QTest::newRow("diviseur et condition: nombre tel quel")
            << nom() + n("L3", "42", 13) + n("A3", "42", 14) << attendu({{cLimosa, "42"}, {cSociete, "42"}});
        // Padding happens before the date check, so the refused text is the padded "00000045747".
        QTest::newRow("date complétée de zéros refusée") << nom() + n("G3", "45747", 7) << colonne7.arg("00000045747");
        // One-line texts: a line break or a tab in a cell is a space; other control
        // characters are refused with their place.
        QTest::newRow("saut de ligne et tabulation")
            << t("D3", "Du_x0009_pont") + t("E3", "Jean\nPierre") + t("B3", "Abattoir_x000D__x000A_/ Nuit")
            << attendu({{cPrenom, "Jean Pierre"}, {cGroupes, "Abattoir,Nuit"}}, "Du pont");
        // NUL and ESC are refused with their code point and place.
        QTest::newRow("NUL refusé")
            << nom() + t("A3", "AC_x0000_ME")
            << "Erreur de lecture: caractère de contrôle U+0000 en colonne 1, ligne 3 : ce n’est pas un texte saisi.";
        QTest::newRow("caractère d'échappement refusé")
            << nom() + t("L3", "L-_x001B_[2J")
            << "Erreur de lecture: caractère de contrôle U+001B en colonne 12, ligne 3 : ce n’est pas un texte saisi.";
        // The control-character check runs even on a line without a name, which is otherwise
        // skipped.
        QTest::newRow("caractère de contrôle sur une ligne sans nom")
            << t("E3", "_x007F_") << "Erreur de lecture: caractère de contrôle U+007F en colonne 5, ligne 3 : ce n’est "
                                     "pas un texte saisi.";
        // Longer than the column sensibly holds: refused rather than cut in every export.
        QTest::newRow("nom de 200 caractères") << t("D3", QString(200, u'N')) << attendu({}, QString(200, u'N'));
        QTest::newRow("nom de 40 000 caractères")
            << t("D3", QString(40000, u'N'))
            << "Erreur de lecture: texte trop long en colonne 4, ligne 3 : 40000 caractères, 200 au plus.";
        QTest::newRow("groupes de 1 001 caractères")
            << nom() + t("B3", QString(1001, u'G'))
            << "Erreur de lecture: texte trop long en colonne 2, ligne 3 : 1001 caractères, 1000 au plus.";
        QTest::newRow("numéro LIMOSA de 5 000 caractères")
            << nom() + t("L3", QString(5000, u'9'))
            << "Erreur de lecture: texte trop long en colonne 12, ligne 3 : 5000 caractères, 100 au plus.";
        // Groups made only of slashes and spaces give an empty list; " PARTOUT " in A is trimmed
        // like any text.
        QTest::newRow("groupes de barres seules, PARTOUT")
            << nom() + t("B3", " / / ") + t("A3", " PARTOUT ") << attendu({{cSociete, "PARTOUT"}});
        // In B, PARTOUT is kept as an ordinary group name.
        QTest::newRow("groupe PARTOUT") << nom() + t("B3", "PARTOUT") << attendu({{cGroupes, "PARTOUT"}});
        // OUI, x and Y all ask for an account, matched after trimming; "non" and the number 2 do
        // not.
        QTest::newRow("compte OUI") << nom() + t("F3", "OUI") << attendu({{cCompte, "compte"}});
        QTest::newRow("compte x entouré d'espaces") << nom() + t("F3", "  x ") << attendu({{cCompte, "compte"}});
        QTest::newRow("compte Y") << nom() + t("F3", "Y") << attendu({{cCompte, "compte"}});
        QTest::newRow("compte non") << nom() + t("F3", "non") << attendu({});
        QTest::newRow("compte 2") << nom() + n("F3", "2") << attendu({});
        // Contract words map to yes or no; an unknown word is refused and quoted in lower case, as
        // the "peut-être" message shows.
        QTest::newRow("contrat Signé") << nom() + t("O3", "Signé") << attendu({{cContrat, "oui"}});
        QTest::newRow("contrat TRUE") << nom() + t("O3", "TRUE") << attendu({{cContrat, "oui"}});
        QTest::newRow("contrat NO") << nom() + t("O3", "NO") << attendu({{cContrat, "non"}});
        QTest::newRow("contrat Peut-être")
            << nom() + t("O3", "Peut-être")
            << "Erreur de lecture: ligne 3 — Signature invalide en colonne 15: \"peut-être\"";
        // Columns past Q (17) are never checked, even with an impossible date or a formula without
        // a value.
        QTest::newRow("colonnes après la 17e ignorées")
            << nom() + t("R3", "31/02/2025") + "<c r=\"S3\"><f>A1</f></c>" << attendu({});
        // A bad date is refused even on a line without a name.
        QTest::newRow("mauvaise cellule sur une ligne sans nom")
            << t("G3", "31/02/2025") << colonne7.arg("31/02/2025");
        // Errors come in column order, not document order: M (13) is reported though O (15) is
        // written first.
        QTest::newRow("première mauvaise cellule dans l'ordre des colonnes")
            << nom() + t("O3", "peut-être") + t("M3", "hier") + t("Q3", "demain")
            << "Erreur de lecture: ligne 3 — Date invalide en colonne 13: \"hier\"";
        // Checks each of the seventeen columns against its field; the slash dates are day first,
        // so "2/1/2030" is 2 January.
        QTest::newRow("toutes les colonnes à leur place")
            << t("A3", "ACME") + t("B3", "A/B") + t("C3", "Étudiant") + nom() + t("E3", "Éloïse") + t("F3", "oui")
                   + t("G3", "1/1/2030") + t("H3", "2/1/2030") + t("I3", "3/1/2030") + t("J3", "4/1/2030")
                   + t("K3", "5/1/2030") + t("L3", "L-1") + t("M3", "6/1/2030") + t("N3", "7/1/2030") + t("O3", "non")
                   + t("P3", "8/1/2030") + t("Q3", "9/1/2030")
            << "Nom|Éloïse|ACME|Étudiant|A,B|compte|2030-01-01|2030-01-02|2030-01-03|2030-01-04|2030-01-05|L-1|"
               "2030-01-06|2030-01-07|non|2030-01-08|2030-01-09";
    }
    void cellules()
    {
        QFETCH(QString, cellules);
        QFETCH(QString, resultat);
        QCOMPARE(lireLigne3(cellules), resultat);
    }

    void datesTextes_data()
    {
        QTest::addColumn<QString>("texte");
        // Each row writes its text into P3 (column 16, the contract start date).
        QTest::addColumn<QString>("jour"); // empty: refused
        QTest::newRow("dd/MM/yyyy") << "31/03/2025" << "2025-03-31";
        QTest::newRow("d/M/yyyy") << "1/4/2025" << "2025-04-01";
        QTest::newRow("dd-MM-yyyy") << "31-03-2025" << "2025-03-31";
        QTest::newRow("d-M-yyyy") << "1-4-2025" << "2025-04-01";
        QTest::newRow("ISO") << "2025-03-31" << "2025-03-31";
        QTest::newRow("ISO de base") << "20250331" << "2025-03-31";
        QTest::newRow("ISO date-heure") << "2025-03-31T08:00:00" << "2025-03-31";
        QTest::newRow("ISO de base date-heure") << "20250331T0800" << "2025-03-31";
        // An offset is applied and the UTC day kept: 23:30 at -02:00 is 01:30 UTC on 1 April;
        // 00:30 at +02:00 is 22:30 UTC on 30 March.
        QTest::newRow("ISO UTC") << "2025-03-31T23:30:00Z" << "2025-03-31";
        QTest::newRow("ISO décalé, jour UTC suivant") << "2025-03-31T23:30:00-02:00" << "2025-04-01";
        QTest::newRow("ISO décalé, jour UTC précédent") << "2025-03-31T00:30:00+02:00" << "2025-03-30";
        QTest::newRow("29 février bissextile") << "29/02/2024" << "2024-02-29";
        QTest::newRow("ISO jour impossible") << "2025-02-30" << "";
        QTest::newRow("jour impossible") << "31/02/2025" << "";
        QTest::newRow("29 février non bissextile") << "29-02-2025" << "";
        // Years need four digits; a two-digit year is refused rather than given a century.
        QTest::newRow("année à deux chiffres") << "31/03/25" << "";
        QTest::newRow("mois 13") << "2025-13-01" << "";
        QTest::newRow("heure 25") << "2025-03-31T25:00:00" << "";
        QTest::newRow("mot") << "demain" << "";
        // The two separators of a date must match.
        QTest::newRow("mélange de séparateurs") << "31/03-2025" << "";
    }
    void datesTextes()
    {
        QFETCH(QString, texte);
        QFETCH(QString, jour);
        // An empty expected day means the text is refused with column 16 in the message.
        const QString obtenu = lireLigne3(nom() + t("P3", texte));
        if (jour.isEmpty())
            QCOMPARE(obtenu, QStringLiteral("Erreur de lecture: ligne 3 — Date invalide en colonne 16: \"%1\"").arg(texte));
        else
            QCOMPARE(obtenu, attendu({{cDc, jour}}));
    }

    // Under the 1904 calendar, 44285 + 1462 = 45747 gives 2025-03-31, and serial 0 is 1904-01-01.
    void date1904()
    {
        // 1462 days between the two calendars.
        QCOMPARE(lireLigne3(nom() + n("G3", "44285", 1) + n("H3", "0", 1), true),
                 attendu({{cCi, "2025-03-31"}, {cDda1, "1904-01-01"}}));
    }

    void structure_data()
    {
        QTest::addColumn<QString>("donnees");
        QTest::addColumn<QString>("resultat");
        // Wraps cells in a row element with the given r.
        const auto l = [](int r, const QString &cellules) { return QStringLiteral("<row r=\"%1\">%2</row>").arg(r).arg(cellules); };
        // A sheet with headers only gets a message without the "Erreur de lecture:" prefix.
        QTest::newRow("deux lignes d'en-tête seulement")
            << test::entetes() << "Le fichier doit avoir 2 lignes d’en-tête puis les données.";
        QTest::newRow("troisième ligne sans nom")
            << test::entetes() + l(3, t("A3", "ACME") + t("E3", "Jean"))
            << "Aucune ligne de données trouvée (colonne 4 = Nom obligatoire).";
        // A nameless line between named ones is skipped without error.
        QTest::newRow("ligne sans nom entre deux")
            << test::entetes() + l(3, t("D3", "Dupont")) + l(4, t("A4", "ACME")) + l(5, t("D5", "Martin"))
            << attendu({}, "Dupont") + "\n" + attendu({}, "Martin");
        // An empty row element, a row of style-only cells and a gap up to row 9 all produce no
        // line.
        QTest::newRow("ligne vide et trou")
            << test::entetes() + "<row r=\"3\"/>" + l(4, "<c r=\"A4\" s=\"0\"/>") + l(9, t("D9", "Martin"))
            << attendu({}, "Martin");
        // Rows 1 and 2 are never parsed: a formula without a value and bad cells there change
        // nothing.
        QTest::newRow("en-têtes jamais lus")
            << "<row r=\"1\"><c r=\"A1\"><f>X</f></c></row>" + l(2, t("G2", "31/02/2025") + t("O2", "peut-être"))
                   + l(3, t("D3", "Dupont"))
            << attendu({}, "Dupont");
        // Row 50002 is the 50 000th data row and is accepted; the limit applies to row numbers, so
        // row 50003 is refused even with only two rows written.
        QTest::newRow("50 000 lignes de données")
            << test::entetes() + l(50002, t("D50002", "Dernier")) << attendu({}, "Dernier");
        QTest::newRow("plus de 50 000 lignes de données")
            << test::entetes() + l(3, t("D3", "Premier")) + l(50003, t("D50003", "Trop"))
            << "Erreur de lecture: le fichier dépasse 50 000 lignes de données.";
    }
    void structure()
    {
        QFETCH(QString, donnees);
        QFETCH(QString, resultat);
        test::ClasseurXml classeur;
        classeur.donnees = donnees;
        QCOMPARE(lire(ecrire(classeur.octets())), resultat);
    }

    // Each cell of a merged range reads as the range shows it: its first cell's value.
    void cellulesFusionnees_data()
    {
        QTest::addColumn<QString>("donnees");
        QTest::addColumn<QString>("fusions");
        QTest::addColumn<QString>("resultat");
        const auto l = [](int r, const QString &cellules) { return QStringLiteral("<row r=\"%1\">%2</row>").arg(r).arg(cellules); };
        // Rows 4 and 5 holding only a name, so merged ranges have lines to fill.
        const QString troisNoms = l(4, t("D4", "Martin")) + l(5, t("D5", "Petit"));
        // A3:A5 and B3:B5 copy A3 and B3 into rows 4 and 5.
        QTest::newRow("société et groupe sur trois lignes")
            << test::entetes() + l(3, t("A3", "ACME") + t("B3", "Abattoir") + t("D3", "Dupont")) + troisNoms
            << "<mergeCell ref=\"A3:A5\"/><mergeCell ref=\"B3:B5\"/>"
            << attendu({{cSociete, "ACME"}, {cGroupes, "Abattoir"}}, "Dupont") + "\n"
                   + attendu({{cSociete, "ACME"}, {cGroupes, "Abattoir"}}, "Martin") + "\n"
                   + attendu({{cSociete, "ACME"}, {cGroupes, "Abattoir"}}, "Petit");
        // The reversed reference B4:A3 covers A3:B4; B4's own text is replaced by A3's value, and
        // B takes "ACME" too.
        QTest::newRow("plage sur deux colonnes, écrite à l'envers")
            << test::entetes() + l(3, t("A3", "ACME") + t("D3", "Dupont")) + l(4, t("B4", "caché") + t("D4", "Martin"))
            << "<mergeCell ref=\"B4:A3\"/>"
            << attendu({{cSociete, "ACME"}, {cGroupes, "ACME"}}, "Dupont") + "\n"
                   + attendu({{cSociete, "ACME"}, {cGroupes, "ACME"}}, "Martin");
        // Merging D3:D4 gives row 4 a name though row 4 is absent, so a second line appears; E3 is
        // not merged, so that line has no first name.
        QTest::newRow("nom fusionné sur des lignes vides")
            << test::entetes() + l(3, t("D3", "Dupont") + t("E3", "Jean")) << "<mergeCell ref=\"D3:D4\"/>"
            << attendu({{cPrenom, "Jean"}}, "Dupont") + "\n" + attendu({}, "Dupont");
        // A range whose first cell is empty, one over the headers, a single-cell reference, a
        // malformed one and one starting past column Q change nothing.
        QTest::newRow("plage vide, en-têtes et références fausses sans effet")
            << test::entetes() + l(3, t("D3", "Dupont")) + troisNoms
            << "<mergeCell ref=\"A3:A5\"/><mergeCell ref=\"A1:Q2\"/><mergeCell ref=\"D3\"/>"
               "<mergeCell ref=\"3D:5D\"/><mergeCell ref=\"R3:T5\"/>"
            << attendu({}, "Dupont") + "\n" + attendu({}, "Martin") + "\n" + attendu({}, "Petit");
        // A range reaching row 50003 trips the same row limit as data written there.
        QTest::newRow("au-delà de 50 000 lignes")
            << test::entetes() + l(3, t("A3", "ACME") + t("D3", "Dupont")) << "<mergeCell ref=\"A3:A50003\"/>"
            << "Erreur de lecture: le fichier dépasse 50 000 lignes de données.";
        // Twenty copies of one range over every data cell of A to Q.
        QString chevauchees;
        for (int i = 0; i < 20; ++i)
            chevauchees += QStringLiteral("<mergeCell ref=\"A3:Q50002\"/>");
        QTest::newRow("plages qui se chevauchent")
            << test::entetes() + l(3, t("A3", "ACME") + t("D3", "Dupont")) << chevauchees
            << "Erreur de lecture: les cellules fusionnées de la feuille se chevauchent.";
    }
    void cellulesFusionnees()
    {
        QFETCH(QString, donnees);
        QFETCH(QString, fusions);
        QFETCH(QString, resultat);
        test::ClasseurXml classeur;
        classeur.donnees = donnees;
        // The merge list follows the sheet data, where a sheet part places it.
        classeur.apresDonnees = QStringLiteral("<mergeCells>") + fusions + QStringLiteral("</mergeCells>");
        QCOMPARE(lire(ecrire(classeur.octets())), resultat);
    }

    // The first sheet in workbook order, wherever its part is and whatever the zip's order.
    void premiereFeuilleDuClasseur()
    {
        // Relationship type prefix; chopped(1) below drops its final '/' to form the namespace.
        const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        // A sheet whose row 3 holds only the given name in column D.
        const auto feuille = [](const QString &nomLigne) {
            return ("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                    + test::entetes() + test::ligneTextes(3, {"", "", "", nomLigne}) + "</sheetData></worksheet>")
                .toUtf8();
        };
        // sheet1.xml comes first in the zip, but the workbook, found through an absolute target in
        // the root rels and written with an x: prefix, lists Personnel first, whose rId7 leads to
        // data.xml; sheetId order is not used.
        const QByteArray octets = test::archiveZip({
            {"xl/worksheets/sheet1.xml", feuille("Ailleurs")},
            {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"r1\" Type=\"" + rel + "officeDocument\" Target=\"/xl/classeur.xml\"/></Relationships>"},
            {"xl/classeur.xml", "<x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                "xmlns:r=\"" + rel.chopped(1) + "\"><x:sheets>"
                                "<x:sheet name=\"Personnel\" sheetId=\"2\" r:id=\"rId7\"/>"
                                "<x:sheet name=\"Autre\" sheetId=\"1\" r:id=\"rId1\"/></x:sheets></x:workbook>"},
            {"xl/_rels/classeur.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId7\" Type=\"" + rel + "worksheet\" Target=\"worksheets/data.xml\"/></Relationships>"},
            {"xl/worksheets/data.xml", feuille("Dupont")},
        });
        QCOMPARE(lire(ecrire(octets)), attendu({}, "Dupont"));
    }

    // A hidden sheet (a template, a list of values) is passed over: the staff are on the first
    // sheet the user sees.
    void feuillesMasquees_data()
    {
        // States of the two sheets separated by a comma; an empty one writes no state attribute.
        QTest::addColumn<QString>("etats");
        QTest::addColumn<QString>("resultat");
        QTest::newRow("première masquée") << "hidden," << attendu({}, "Dupont");
        QTest::newRow("première très masquée") << "veryHidden,visible" << attendu({}, "Dupont");
        // With both visible the first sheet is read, so "Exemple" wins.
        QTest::newRow("deux visibles") << ",hidden" << attendu({}, "Exemple");
        // The message names the first sheet when all are hidden.
        QTest::newRow("toutes masquées")
            << "hidden,veryHidden"
            << "Erreur de lecture: toutes les feuilles du classeur sont masquées (« Modèle ») : affichez la feuille "
               "du personnel.";
    }
    void feuillesMasquees()
    {
        QFETCH(QString, etats);
        QFETCH(QString, resultat);
        const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        const auto feuille = [](const QString &nomLigne) {
            return ("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                    + test::entetes() + test::ligneTextes(3, {"", "", "", nomLigne}) + "</sheetData></worksheet>")
                .toUtf8();
        };
        const auto etat = [&](int i) {
            // section gives the i-th field, or an empty one when the list is shorter.
            const QString e = etats.section(QLatin1Char(','), i, i);
            return e.isEmpty() ? QByteArray() : " state=\"" + e.toUtf8() + "\"";
        };
        const QByteArray octets = test::archiveZip({
            {"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                "xmlns:r=\"" + rel.chopped(1) + "\"><sheets>"
                                "<sheet name=\"Modèle\" sheetId=\"1\"" + etat(0) + " r:id=\"rId1\"/>"
                                "<sheet name=\"Personnel\" sheetId=\"2\"" + etat(1) + " r:id=\"rId2\"/>"
                                "</sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>"},
            {"xl/worksheets/sheet1.xml", feuille("Exemple")},
            {"xl/worksheets/sheet2.xml", feuille("Dupont")},
        });
        QCOMPARE(lire(ecrire(octets)), resultat);
    }

    void fichiersRefuses_data()
    {
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<QString>("erreur");
        // Eight leading bytes followed by zeros, for which the .xls message without the prefix is
        // expected.
        QByteArray xls("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        xls.append(QByteArray(4096, '\0'));
        QTest::newRow("classeur .xls ou chiffré") << xls
            << "Format .xls non pris en charge : enregistrez le fichier au format .xlsx.";
        QByteArray hasard(4096, Qt::Uninitialized);
        // Fixed seed, so the same random bytes are checked each run.
        QRandomGenerator generateur(21);
        for (char &c : hasard)
            c = char(generateur.bounded(256));
        QTest::newRow("octets au hasard") << hasard << "Erreur de lecture: le fichier n’est pas un classeur .xlsx lisible.";
        QTest::newRow("fichier vide") << QByteArray() << "Erreur de lecture: le fichier est vide.";
        // A valid zip with no workbook in it.
        QTest::newRow("zip sans classeur") << test::archiveZip({{"lisez-moi.txt", "rien"}})
                                           << "Erreur de lecture: le fichier ne contient pas de classeur Excel.";
        test::ClasseurXml petit;
        petit.donnees = test::entetes();
        QByteArray gros = petit.octets();
        // Pads a valid workbook to one byte over tailleMaxFichier, so the size check fires before
        // any parsing.
        gros.append(QByteArray(ClasseurPersonnel::tailleMaxFichier + 1 - gros.size(), '\0'));
        QTest::newRow("plus de 20 Mo") << gros << "Erreur de lecture: le fichier dépasse 20 Mo.";
        test::ClasseurXml dtd;
        // The second entity expands the first four times; a DTD is refused outright, whatever it
        // declares.
        dtd.prologueFeuille = QStringLiteral("<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>");
        dtd.donnees = test::entetes() + test::ligneTextes(3, {"", "", "", "&b;"});
        QTest::newRow("DTD et entités")
            << dtd.octets()
            << "Erreur de lecture: la partie xl/worksheets/sheet1.xml contient une déclaration de type de document (DTD), refusée.";
        test::ClasseurXml entite;
        // ligneTextes escapes '&' as &amp;, so the replace puts back a raw &b; that no DTD
        // declares, making the part invalid XML.
        entite.donnees = test::entetes() + test::ligneTextes(3, {"", "", "", "&b;"}).replace("&amp;b;", "&b;");
        QTest::newRow("entité non déclarée")
            << entite.octets() << "Erreur de lecture: la partie xl/worksheets/sheet1.xml du classeur n’est pas un XML valide.";
    }
    void fichiersRefuses()
    {
        QFETCH(QByteArray, octets);
        QFETCH(QString, erreur);
        QCOMPARE(lire(ecrire(octets)), erreur);
    }

    void fichierAbsent()
    {
        // A path that is never written.
        QCOMPARE(lire(m_dossier.filePath(QStringLiteral("absent.xlsx"))),
                 QStringLiteral("Erreur de lecture: impossible d’ouvrir le fichier."));
    }

    // 300 MB of zeros in a sheet part: refused while inflating, memory bounded.
    void partieQuiGonfle()
    {
        // The archive is built with libzip directly, since the zeros are only generated while
        // deflating.
        const QString chemin = m_dossier.filePath(QStringLiteral("bombe.xlsx"));
        {
            // Starts from a valid workbook so only the sheet part is abnormal.
            test::ClasseurXml modele;
            modele.donnees = test::entetes();
            const QString modeleChemin = modele.ecrire(m_dossier.filePath(QStringLiteral("modele.xlsx")));
            QVERIFY(QFile::copy(modeleChemin, chemin));
            int erreur = 0;
            zip_t *zip = zip_open(chemin.toUtf8().constData(), 0, &erreur);
            QVERIFY(zip);
            Zeros zeros;
            // 300 million zero bytes, far above the decompression cap.
            zeros.taille = 300ull * 1000 * 1000;
            zip_error_init(&zeros.erreur);
            zip_source_t *source = zip_source_function(zip, sourceZeros, &zeros);
            // ZIP_FL_OVERWRITE replaces the existing sheet entry under the same name.
            QVERIFY(zip_file_add(zip, "xl/worksheets/sheet1.xml", source, ZIP_FL_OVERWRITE) >= 0);
            // The zeros are generated and deflated during zip_close.
            QCOMPARE(zip_close(zip), 0);
            // The callback may set its error up to zip_close, so it is released only afterwards.
            zip_error_fini(&zeros.erreur);
        }
        // Zeros deflate to under 2 MiB, so the file passes the size limit and the refusal must
        // come from inflating.
        QVERIFY(QFileInfo(chemin).size() < 2 * 1024 * 1024);
        const long avant = memoireMaxKo();
        // The peak is taken just before reading, so the check below measures only what reading
        // this file added.
        QCOMPARE(lire(chemin),
                 QStringLiteral("Erreur de lecture: la partie xl/worksheets/sheet1.xml du classeur est anormalement "
                                "volumineuse une fois décompressée."));
        // The inflated bytes are capped at 64 MiB whatever the entry holds.
        QVERIFY2(memoireMaxKo() - avant < 100 * 1024, qPrintable(QString::number(memoireMaxKo() - avant)));
    }

    void classeursOpenpyxl_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("resultat");
        QTest::newRow("dates, date-heures, nombres, deuxième feuille ignorée")
            << "personnel_openpyxl.xlsx"
            << "Dupont|Jean|ACME|-|Abattoir,Nettoyage|compte|2027-05-31|2025-03-31|-|-|-|12345678901|-|-|oui|2025-03-31|2025-12-31\n"
               "Müller|Jürgen|-|Intérimaire|PARTOUT|-|2025-03-31|-|-|-|-|-|-|-|non|-|-\n"
               "Núñez||Sous-traitant|-||compte|-|-|-|-|-|-|-|-|-|-|-";
        QTest::newRow("calendrier 1904") << "personnel_1904.xlsx" << attendu({{cPrenom, "Jean"}, {cCi, "2025-03-31"}}, "Dupont");
        QTest::newRow("formule jamais calculée")
            << "formule_sans_valeur.xlsx" << "Erreur de lecture: formule sans valeur calculée en colonne 4, ligne 3";
    }
    void classeursOpenpyxl()
    {
        QFETCH(QString, fichier);
        QFETCH(QString, resultat);
        // From the source tree: a compiler cache may make __FILE__ relative, which misleads QFINDTESTDATA.
        const QString chemin = QStringLiteral(QT_TESTCASE_SOURCEDIR "/services/classeurs_personnel/") + fichier;
        // A missing fixture fails here instead of showing up as a read error.
        QVERIFY(QFileInfo::exists(chemin));
        QCOMPARE(lire(chemin), resultat);
    }

    // Written by LibreOffice Calc: what a cell shows counts, not only what it stores.
    void classeursLibreOffice_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("resultat");
        // A LIMOSA number typed as a number under the format 00000000000; VRAI and FAUX as
        // boolean cells in "Créer un compte" and "Contrat signé".
        QTest::newRow("zéros du format, booléens")
            << "personnel_libreoffice.xlsx"
            << "Dupont|Jean|ACME|-|Abattoir|compte|-|-|-|-|-|01234567890|-|-|oui|-|-\n"
               "Martin|Paul|-|-||-|-|-|-|-|-|00000000042|-|-|non|-|-";
        // 12345678 under "BE"00000000000, grouped zeros, zeros parted by spaces, plain zeros.
        QTest::newRow("zéros autour d'un préfixe ou d'espaces")
            << "limosa_formats_libreoffice.xlsx"
            << "Prefixe||-|-||-|-|-|-|-|-|00012345678|-|-|-|-|-\n"
               "Groupes||-|-||-|-|-|-|-|-|00012345678|-|-|-|-|-\n"
               "Espaces||-|-||-|-|-|-|-|-|00012345678|-|-|-|-|-\n"
               "Zeros||-|-||-|-|-|-|-|-|00012345678|-|-|-|-|-";
        // "ACME" merged over A3:A5, "Abattoir" over B3:B5: the three workers have both.
        QTest::newRow("cellules fusionnées")
            << "cellules_fusionnees_libreoffice.xlsx"
            << "Dupont|Jean|ACME|-|Abattoir|-|-|-|-|-|-|-|-|-|-|-|-\n"
               "Martin|Paul|ACME|-|Abattoir|-|-|-|-|-|-|-|-|-|-|-|-\n"
               "Petit|Anne|ACME|-|Abattoir|-|-|-|-|-|-|-|-|-|-|-|-\n"
               "Leroy|Marc|Bovex|-|Nettoyage|-|-|-|-|-|-|-|-|-|-|-|-";
        QTest::newRow("formule en erreur")
            << "erreur_libreoffice.xlsx"
            << "Erreur de lecture: la cellule de la colonne 1, ligne 3 est une erreur de formule (#DIV/0!).";
    }
    void classeursLibreOffice()
    {
        QFETCH(QString, fichier);
        QFETCH(QString, resultat);
        // Fixtures resolved from TAVELIN_TESTS_DIR.
        const QString chemin = QStringLiteral(TAVELIN_TESTS_DIR "/services/classeurs_personnel/") + fichier;
        QVERIFY(QFileInfo::exists(chemin));
        QCOMPARE(lire(chemin), resultat);
    }

    void login_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("prenom");
        QTest::addColumn<QString>("login");
        // The expected logins: spaces, apostrophes, hyphens and accents dropped from the name,
        // first letter uppercase and the rest lowercase, then a dot and the first name's initial;
        // no first name, no dot.
        QTest::newRow("simple") << "Dupont" << "Jean" << "Dupont.J";
        QTest::newRow("espaces et accent") << "Van der Berg" << "Éloïse" << "Vanderberg.E";
        QTest::newRow("sans prénom") << "Núñez" << "" << "Nunez";
        QTest::newRow("apostrophe et trait d'union") << "O'Brien-Smith" << "Zoë" << "Obriensmith.Z";
        QTest::newRow("umlauts") << "Müller" << "Jürgen" << "Muller.J";
        QTest::newRow("accents en tête") << "Dùval" << "Ýves" << "Duval.Y";
        QTest::newRow("chiffres gardés") << "Dupont2" << "Jean" << "Dupont2.J";
        // Letters with no plain Latin form are removed: the name becomes "Ster", and since Œ is
        // dropped the initial is the D of "dipe".
        QTest::newRow("lettres hors table retirées") << "Østerßðþœ" << "Œdipe" << "Ster.D";
        // A name with no kept letter still leaves the dot and initial; with both parts gone the
        // login is empty.
        QTest::newRow("cyrillique") << "Иванов" << "Jean" << ".J";
        QTest::newRow("tout cyrillique") << "Иванов" << "Пётр" << "";
        QTest::newRow("majuscules accentuées") << "ÉLODIE" << "ÂNNE" << "Elodie.A";
    }
    void login()
    {
        QFETCH(QString, nom);
        QFETCH(QString, prenom);
        QFETCH(QString, login);
        QCOMPARE(genererLogin(nom, prenom), login);
    }
};

int main(int argc, char **argv)
{
    // Serial days and zoned date texts must not depend on the local zone: read them in one
    // that changes its clocks.
    qputenv("TZ", "Europe/Brussels");
    // tzset makes the C library pick up the new TZ before the application and the tests start.
    tzset();
    QCoreApplication app(argc, argv);
    TestClasseurPersonnel test;
    // Records the source path for test data lookups.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_classeur_personnel.moc"
