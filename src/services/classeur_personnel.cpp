/*
 * Reads a staff workbook (.xlsx) from its bytes into import rows. Archive inflates each part under
 * size and ratio limits, and LecteurXml walks the part and refuses document type declarations.
 * lireFeuille follows the package relationships to the workbook, to the first visible sheet, and
 * to the shared strings and styles. lireDonnees then builds a grid of typed cells, and
 * etendreFusions copies merged values into it. lireLignes checks every cell of rows three onward
 * and converts each row into a LigneImport. Failures are thrown as ErreurClasseur, mostly through
 * refuser.
 */
#include "services/classeur_personnel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "models/texte_controle.h"

#include <zip.h>

#include <cmath>
#include <memory>

namespace {

// refuser puts this prefix on every message. Messages thrown straight as ErreurClasseur go without
// it, apart from those that lireLignes catches and passes on through refuser.
const QString prefixeLecture = QStringLiteral("Erreur de lecture: ");

[[noreturn]] void refuser(const QString &description)
{
    throw ErreurClasseur(prefixeLecture + description);
}

// ---- Archive ----

// The zip held in memory. Entries are inflated into memory only, counting the bytes that
// actually come out: the sizes that the archive declares are not trusted.
class Archive
{
public:
    // The bytes are kept in m_octets so that the memory the zip source reads stays alive as long
    // as the Archive. The source is created with freep 0, so libzip never frees that memory.
    explicit Archive(const QByteArray &octets) : m_octets(octets)
    {
        zip_error_t erreur;
        zip_error_init(&erreur);
        zip_source_t *source = zip_source_buffer_create(m_octets.constData(), zip_uint64_t(m_octets.size()), 0, &erreur);
        if (source)
            m_zip = zip_open_from_source(source, ZIP_RDONLY, &erreur);
        // When opening fails, the source still belongs to the caller and is freed here. On success
        // the zip owns it, and zip_discard releases it.
        if (source && !m_zip)
            zip_source_free(source);
        zip_error_fini(&erreur);
        if (!m_zip)
            refuser(QStringLiteral("le fichier n’est pas un classeur .xlsx lisible."));
    }
    // zip_discard closes the read-only archive without writing anything back.
    ~Archive() { zip_discard(m_zip); }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    // nullopt when the archive has no such entry.
    std::optional<QByteArray> entree(const QString &nom)
    {
        const QByteArray utf8 = nom.toUtf8();
        // Names match without case, so "XL/Workbook.xml" finds "xl/workbook.xml". A missing entry
        // gives nullopt rather than a refusal, so each caller decides whether the part is
        // required.
        const zip_int64_t index = zip_name_locate(m_zip, utf8.constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return std::nullopt;
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_uint64_t compresse = 0;
        // When the compressed size is unknown, compresse stays 0 and the ratio limit is worked out
        // from 1 byte. Any part beyond 1 MiB is then held to rapportMaxCompression bytes in total.
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_SIZE))
            compresse = stat.comp_size;
        // Small parts may compress well; the ratio only counts once the part is large.
        const qint64 seuilRapport = 1024 * 1024;
        // Example: a part stored in 10 000 compressed bytes is refused once its output passes both
        // 1 MiB and 10 000 × rapportMaxCompression bytes.
        const qint64 maxRapport = qint64(std::max<zip_uint64_t>(compresse, 1)) * ClasseurPersonnel::rapportMaxCompression;
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> fichier(zip_fopen_index(m_zip, zip_uint64_t(index), 0),
                                                                 &zip_fclose);
        if (!fichier)
            refuser(QStringLiteral("la partie %1 du classeur ne peut pas être lue (classeur chiffré ou abîmé).").arg(nom));
        QByteArray contenu;
        // Reads go through a 64 KiB stack buffer, and each chunk is checked before it is appended,
        // so a part over the limit is never held in full.
        char tampon[64 * 1024];
        for (;;) {
            const zip_int64_t lus = zip_fread(fichier.get(), tampon, sizeof tampon);
            if (lus < 0)
                refuser(QStringLiteral("la partie %1 du classeur est abîmée.").arg(nom));
            if (lus == 0)
                break;
            const qint64 total = contenu.size() + lus;
            // The total size limit applies at any size, but the ratio limit only starts above
            // seuilRapport.
            if (total > ClasseurPersonnel::tailleMaxPartie || (total > seuilRapport && total > maxRapport))
                refuser(QStringLiteral("la partie %1 du classeur est anormalement volumineuse une fois décompressée.")
                            .arg(nom));
            contenu.append(tampon, qsizetype(lus));
        }
        // An entry that exists but is empty returns an empty array, not nullopt.
        return contenu;
    }

private:
    QByteArray m_octets;
    zip_t *m_zip = nullptr;
};

// ---- XML ----

// A reader over one part that refuses any document type declaration (no entity of the
// file is ever expanded).
class LecteurXml
{
public:
    // The part's name is kept only for error messages, so a refusal says which part was bad.
    LecteurXml(const QByteArray &contenu, QString partie) : m_xml(contenu), m_partie(std::move(partie)) {}

    // The next start element (false at the end of the part).
    bool elementSuivant()
    {
        while (!m_xml.atEnd()) {
            const auto jeton = m_xml.readNext();
            // A DTD token at any point stops the read. Its entities are never reached, because
            // nothing after it is read.
            if (jeton == QXmlStreamReader::DTD)
                refuser(QStringLiteral("la partie %1 contient une déclaration de type de document (DTD), refusée.")
                            .arg(m_partie));
            if (jeton == QXmlStreamReader::StartElement)
                return true;
        }
        // Reaching the end with a parse error (truncated or badly formed XML) becomes a refusal
        // instead of a short, silent read.
        verifier();
        return false;
    }
    // Text of the current element's text children, sub-elements skipped.
    QString texte()
    {
        QString resultat;
        // The depth starts at 1 for the element the reader stands on, and only characters read at
        // depth 1 are kept: <t>a<b>x</b>c</t> gives "ac". The loop stops right after the element's
        // own end tag.
        int profondeur = 1;
        while (profondeur > 0 && !m_xml.atEnd()) {
            const auto jeton = m_xml.readNext();
            if (jeton == QXmlStreamReader::StartElement)
                ++profondeur;
            else if (jeton == QXmlStreamReader::EndElement)
                --profondeur;
            else if (jeton == QXmlStreamReader::Characters && profondeur == 1)
                resultat += m_xml.text();
        }
        verifier();
        return resultat;
    }
    void sauter()
    {
        // skipCurrentElement reads through the matching end tag, children included, so the next
        // dansElement call sees the following sibling.
        m_xml.skipCurrentElement();
        verifier();
    }
    // The next child of the element `nom` (false at its end): for loops over children, each
    // child read to its end (texte, sauter) before the next. A declaration can only come
    // before the first element, which elementSuivant has passed.
    bool dansElement(QStringView nom)
    {
        // Tokens between children (text, comments) are skipped. The loop ends at an end tag with
        // the given name, which is the element's own end only if every earlier child was read to
        // its end.
        while (!m_xml.atEnd()) {
            const auto jeton = m_xml.readNext();
            if (jeton == QXmlStreamReader::StartElement)
                return true;
            if (jeton == QXmlStreamReader::EndElement && m_xml.name() == nom)
                return false;
        }
        verifier();
        return false;
    }
    QStringView nom() const { return m_xml.name(); }
    // A missing attribute gives a null QString. Callers either compare it or call toInt, which
    // turns it into 0.
    QString attribut(QStringView nom) const
    {
        // Local names: writers use whatever prefixes they like.
        for (const QXmlStreamAttribute &a : m_xml.attributes()) {
            if (a.name() == nom)
                return a.value().toString();
        }
        return QString();
    }
    bool aAttribut(QStringView nom) const
    {
        for (const QXmlStreamAttribute &a : m_xml.attributes()) {
            if (a.name() == nom)
                return true;
        }
        return false;
    }

private:
    void verifier()
    {
        // Every public step ends with this check, so a parse error turns into a refusal at the
        // first read that meets it.
        if (m_xml.hasError())
            refuser(QStringLiteral("la partie %1 du classeur n’est pas un XML valide.").arg(m_partie));
    }

    QXmlStreamReader m_xml;
    QString m_partie;
};

// "_x000D_" and the like: characters that the format escapes in texts.
QString decoderEchappements(const QString &texte)
{
    // Text with no "_x" is returned as is, which spares a regex pass on most cells.
    if (!texte.contains(QLatin1String("_x")))
        return texte;
    // Exactly four hex digits between underscores are taken as one UTF-16 unit, so "_x0041_"
    // becomes "A". Anything that does not fit this shape stays untouched.
    static const QRegularExpression motif(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString resultat;
    qsizetype depuis = 0;
    auto it = motif.globalMatch(texte);
    while (it.hasNext()) {
        const auto m = it.next();
        // The text between two escapes is copied unchanged, and the tail after the last match is
        // added after the loop.
        resultat += QStringView(texte).mid(depuis, m.capturedStart() - depuis);
        resultat += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        depuis = m.capturedEnd();
    }
    resultat += QStringView(texte).mid(depuis);
    return resultat;
}

// The text of a string item (<si> or <is>): its <t>, or its runs' <t> joined; phonetic
// runs skipped. The reader stands on the item's start.
QString texteRiche(LecteurXml &xml, QStringView element)
{
    QString resultat;
    while (xml.dansElement(element)) {
        // A plain <t> and rich runs may appear together; their texts are joined in document order.
        if (xml.nom() == QLatin1String("t")) {
            resultat += xml.texte();
        } else if (xml.nom() == QLatin1String("r")) {
            while (xml.dansElement(u"r")) {
                if (xml.nom() == QLatin1String("t"))
                    resultat += xml.texte();
                else
                    xml.sauter();
            }
        } else {
            xml.sauter(); // rPh, phoneticPr
        }
    }
    // Escapes are decoded once, over the joined text.
    return decoderEchappements(resultat);
}

struct Relation
{
    QString type;
    QString cible;
};

// Relationship id -> type and resolved part name.
QHash<QString, Relation> lireRelations(const QByteArray &contenu, const QString &partie, const QString &dossierSource)
{
    QHash<QString, Relation> relations;
    LecteurXml xml(contenu, partie);
    while (xml.elementSuivant()) {
        // External targets point outside the package and have no part to open, so they are left
        // out. The root <Relationships> element is skipped too, by this name test.
        if (xml.nom() != QLatin1String("Relationship") || xml.attribut(u"TargetMode") == QLatin1String("External"))
            continue;
        QString cible = xml.attribut(u"Target");
        // An absolute target drops its slash: "/xl/workbook.xml" becomes "xl/workbook.xml". A
        // relative target is joined to the folder of the source part: "worksheets/sheet1.xml" from
        // "xl/" becomes "xl/worksheets/sheet1.xml". cleanPath then resolves "../".
        cible = cible.startsWith(QLatin1Char('/')) ? cible.mid(1) : dossierSource + cible;
        cible = QDir::cleanPath(cible);
        // QHash::insert replaces, so when an Id appears twice the last one wins.
        relations.insert(xml.attribut(u"Id"), {xml.attribut(u"Type"), cible});
    }
    return relations;
}

QString dossierDe(const QString &partie)
{
    // "xl/workbook.xml" gives "xl/", and a name with no slash gives the empty folder.
    const qsizetype barre = partie.lastIndexOf(QLatin1Char('/'));
    return barre < 0 ? QString() : partie.left(barre + 1);
}

QString relsDe(const QString &partie)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". With no slash, lastIndexOf returns -1,
    // so left(0) is empty and mid(0) is the whole name: "book.xml" gives "_rels/book.xml.rels".
    const qsizetype barre = partie.lastIndexOf(QLatin1Char('/'));
    return partie.left(barre + 1) + QStringLiteral("_rels/") + partie.mid(barre + 1) + QStringLiteral(".rels");
}

// A format code that shows a date or a time: d, m, y, h or s outside quotes, brackets and
// escaped characters.
bool formatDeDate(const QString &code)
{
    // Examples: "dd/mm/yyyy" is a date at its first d, and so is "[h]:mm" at its m once the
    // bracket is skipped. "0.00" and "\"kg\"0" are not dates. The test is done on lower case, so
    // "D" counts as well.
    bool guillemets = false;
    bool crochets = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (guillemets) {
            // Inside quotes every character is passed over until the closing quote, and that quote
            // ends the quoted text.
            guillemets = c != QLatin1Char('"');
            continue;
        }
        if (crochets) {
            crochets = c != QLatin1Char(']');
            continue;
        }
        switch (c.toLower().unicode()) {
        case '"':
            guillemets = true;
            break;
        case '[':
            crochets = true;
            break;
        case '\\':
        case '_':
        case '*':
            // Together with the loop's own ++i this skips the escaped character, so "\d" does not
            // make a date.
            ++i; // the next character is shown as is
            break;
        case 'd':
        case 'm':
        case 'y':
        case 'h':
        case 's':
            return true;
        default:
            break;
        }
    }
    return false;
}

bool formatIntegreDeDate(int id)
{
    // Built-in format ids read as date or time formats when the styles part gives no custom code
    // for the id.
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

// The digits a format always shows: "00000000000" pads a number to eleven digits (a LIMOSA
// or register number typed as a number keeps its leading zeros on screen), and so do
// "BE"00000000000 and 00 000 000 000, whose letters and spaces stand around the digits.
// Counted in the first section, on a format of whole numbers: digit placeholders (0 counts,
// # and ? do not), grouping commas, quoted or escaped text, colours in brackets and plain
// punctuation. 0 for any other format (decimals, percent, fraction, exponent, text).
int chiffresImposes(const QString &code)
{
    // Only the first section counts, the one for positive numbers. Examples: "00000000000" gives
    // 11, "\"BE\"00000000000" gives 11 once the quoted text is skipped, "#,##0" gives 0 because it
    // holds a single zero, and "0.00" gives 0 because '.' reaches the default case.
    const QString section = code.section(QLatin1Char(';'), 0, 0);
    int zeros = 0;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        switch (c.unicode()) {
        case '0':
            ++zeros;
            break;
        case '#':
        case '?':
        case ' ':
        case '-':
        case '+':
        case '(':
        case ')':
        case ':':
        case '$':
            break;
        case ',': {
            // A comma after the last placeholder divides by a thousand: not the digits stored.
            static const QRegularExpression placeholder(QStringLiteral("[0#?]"));
            // "000," gives 0 because no placeholder follows the comma, while "0,000" gives 4.
            if (section.indexOf(placeholder, i + 1) < 0)
                return 0;
            break;
        }
        case '"': {
            const qsizetype fin = section.indexOf(QLatin1Char('"'), i + 1);
            if (fin < 0)
                return 0;
            i = fin;
            break;
        }
        case '\\':
        case '_':
        case '*':
            ++i; // the next character is shown as is (or as a space)
            break;
        case '[': {
            // A colour or a locale ([$-80C], which LibreOffice writes); a condition ([>100])
            // changes what the section applies to.
            const qsizetype fin = section.indexOf(QLatin1Char(']'), i + 1);
            // When '[' is the last character, fin is negative, so the test stops before at(i + 1)
            // is read. "[Red]000" gives 3, and "[>100]000" gives 0.
            if (fin < 0 || QStringView(u"<>=").contains(section.at(i + 1)))
                return 0;
            i = fin;
            break;
        }
        default:
            return 0;
        }
    }
    // At least two zeros are needed, so a plain "0" format pads nothing.
    return zeros >= 2 ? zeros : 0;
}

struct StyleCellule
{
    // Numbers under this style are read as serial days.
    bool date = false;
    // The digit count a whole number is padded to, with leading zeros; 0 means no padding.
    int chiffres = 0;
};

// Per cell style index: whether its number format shows a date or a time, and the digits
// it pads a number to.
QList<StyleCellule> lireStyles(const QByteArray &contenu, const QString &partie)
{
    // Custom codes are looked up while cellXfs is read, so only numFmt elements that come before
    // it in the part are used.
    QHash<int, QString> formats;
    QList<StyleCellule> styles;
    LecteurXml xml(contenu, partie);
    while (xml.elementSuivant()) {
        if (xml.nom() == QLatin1String("numFmt")) {
            formats.insert(xml.attribut(u"numFmtId").toInt(), xml.attribut(u"formatCode"));
        } else if (xml.nom() == QLatin1String("cellStyleXfs") || xml.nom() == QLatin1String("dxfs")) {
            // These sections hold xf elements too. They are skipped so that the list's index
            // follows cellXfs alone, which is what a cell's s attribute points to.
            xml.sauter();
        } else if (xml.nom() == QLatin1String("cellXfs")) {
            while (xml.dansElement(u"cellXfs")) {
                if (xml.nom() == QLatin1String("xf")) {
                    const int id = xml.attribut(u"numFmtId").toInt();
                    const auto code = formats.constFind(id);
                    // The position in styles matches the xf's position in cellXfs. A custom code
                    // is analysed for both fields; a built-in id is checked for dates only, and
                    // never pads.
                    styles << (code != formats.cend() ? StyleCellule{formatDeDate(*code), chiffresImposes(*code)}
                                                      : StyleCellule{formatIntegreDeDate(id), 0});
                }
                // Each xf is read to its end, children included, so the loop stays on cellXfs's
                // direct children.
                xml.sauter();
            }
        }
    }
    return styles;
}

QStringList lireTextesPartages(const QByteArray &contenu, const QString &partie)
{
    // The list index matches the order of <si> items, which is what a cell of type "s" points to.
    QStringList textes;
    LecteurXml xml(contenu, partie);
    while (xml.elementSuivant()) {
        if (xml.nom() == QLatin1String("si"))
            textes << texteRiche(xml, u"si");
    }
    return textes;
}

// Shortest decimal form without exponent: 1 reads "1", 12345678901 keeps its digits.
QString nombreEnTexte(double valeur)
{
    // 'f' with the shortest precision writes no exponent: 0.1 reads "0.1", and a 20-digit number
    // is written out in full.
    QString texte = QString::number(valeur, 'f', QLocale::FloatingPointShortest);
    // Negative zero would otherwise show a minus sign.
    if (texte == QLatin1String("-0"))
        texte = QStringLiteral("0");
    return texte;
}

// A serial day number as a date, date-time or time; nullopt for a day that does not exist
// (Excel's 29 February 1900, a negative or huge serial).
std::optional<CelluleXlsx> depuisSerie(double serie, bool date1904)
{
    if (!std::isfinite(serie) || serie < 0 || serie > 2958465.0)
        return std::nullopt;
    // To the millisecond first: 45747.99999999 is the end of 31 March, not 1 April.
    const qint64 ms = std::llround(serie * 86400000.0);
    // 45747.5 splits into day 45747 and 43 200 000 ms, that is 12:00.
    const qint64 jours = ms / 86400000;
    const int resteMs = int(ms % 86400000);
    CelluleXlsx cellule;
    cellule.heure = QTime::fromMSecsSinceStartOfDay(resteMs);
    // In the 1900 system a serial below 1 holds no day and is a pure time. In the 1904 system day
    // 0 is a real day.
    if (!date1904 && jours == 0) {
        cellule.type = CelluleXlsx::Type::heure;
        return cellule;
    }
    QDate jour;
    if (date1904) {
        jour = QDate(1904, 1, 1).addDays(jours);
    } else {
        // Excel counts a 29 February 1900 that never was: serial 60 is that day.
        if (jours == 60)
            return std::nullopt;
        // Below 60 the base is one day earlier, so serial 1 is the first day of 1900. From 61 on
        // the later base absorbs the skipped day: serials 59 and 61 are the days on either side of
        // serial 60.
        jour = (jours < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30)).addDays(jours);
    }
    // A value exactly at midnight is a plain date; any other time of day gives a date-time.
    cellule.type = resteMs == 0 ? CelluleXlsx::Type::date : CelluleXlsx::Type::dateHeure;
    cellule.jour = jour;
    return cellule;
}

// "A1" -> column 1; 0 when the reference has no letters.
int colonneDeReference(const QString &reference)
{
    // "AB12" gives 1 × 26 + 2 = 28, and lower case gives the same. Counting stops at the first
    // non-letter, and "12" gives 0 so that the caller moves on to the next column.
    int colonne = 0;
    for (const QChar c : reference) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            colonne = colonne * 26 + (c.unicode() - 'A' + 1);
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            colonne = colonne * 26 + (c.unicode() - 'a' + 1);
        else
            break;
        // Once past 16384 the result is held at 16385, so a long run of letters cannot overflow
        // and the column still falls beyond the ones kept.
        if (colonne > 16384)
            return 16385;
    }
    return colonne;
}

// A cell with an ISO 8601 value (type "d").
std::optional<CelluleXlsx> depuisIso(const QString &valeur)
{
    CelluleXlsx cellule;
    // A value starting with "T" has an empty day part and is read as a time only.
    const qsizetype t = valeur.indexOf(QLatin1Char('T'));
    const QString partieJour = t < 0 ? valeur : valeur.left(t);
    const QString partieHeure = t < 0 ? QString() : valeur.mid(t + 1);
    if (!partieJour.isEmpty()) {
        cellule.jour = QDate::fromString(partieJour, QStringLiteral("yyyy-MM-dd"));
        if (!cellule.jour.isValid())
            return std::nullopt;
    }
    if (!partieHeure.isEmpty()) {
        // Only the first 8 or 5 characters are read, so fractions and zones after the seconds are
        // ignored. "08:30" fails the seconds form and is then read as HH:mm.
        cellule.heure = QTime::fromString(partieHeure.left(8), QStringLiteral("HH:mm:ss"));
        if (!cellule.heure.isValid())
            cellule.heure = QTime::fromString(partieHeure.left(5), QStringLiteral("HH:mm"));
        if (!cellule.heure.isValid())
            return std::nullopt;
    }
    if (partieJour.isEmpty())
        cellule.type = CelluleXlsx::Type::heure;
    else
        cellule.type = cellule.heure.isValid() && cellule.heure != QTime(0, 0) ? CelluleXlsx::Type::dateHeure
                                                                              : CelluleXlsx::Type::date;
    return cellule;
}

struct Contexte
{
    QStringList textesPartages;
    QList<StyleCellule> styles;
    bool date1904 = false;
};

// One <c>; the reader stands on its start.
std::optional<CelluleXlsx> lireCellule(LecteurXml &xml, const Contexte &contexte)
{
    // Attributes are read before the children, because dansElement moves the reader off the <c>
    // start.
    const QString type = xml.attribut(u"t");
    // A missing s attribute becomes 0, the first cell style.
    const int style = xml.attribut(u"s").toInt();
    std::optional<QString> valeur;
    bool formule = false;
    std::optional<QString> enLigne;
    while (xml.dansElement(u"c")) {
        if (xml.nom() == QLatin1String("v")) {
            valeur = xml.texte();
        } else if (xml.nom() == QLatin1String("f")) {
            formule = true;
            xml.sauter();
        } else if (xml.nom() == QLatin1String("is")) {
            enLigne = texteRiche(xml, u"is");
        } else {
            xml.sauter();
        }
    }
    CelluleXlsx cellule;
    if (type == QLatin1String("inlineStr")) {
        if (!enLigne)
            return std::nullopt;
        cellule.texte = *enLigne;
        return cellule;
    }
    // A formula whose result was never computed (written by a program, not by Excel).
    if (formule && (!valeur || (valeur->isEmpty() && type != QLatin1String("str")))) {
        cellule.type = CelluleXlsx::Type::formuleSansValeur;
        return cellule;
    }
    // A cell with no value and no formula is empty. The caller still moves its column counter on.
    if (!valeur)
        return std::nullopt;
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = valeur->trimmed().toInt(&ok);
        // A single bad index refuses the whole workbook, rather than reading a wrong name.
        if (!ok || index < 0 || index >= contexte.textesPartages.size())
            refuser(QStringLiteral("le classeur renvoie à un texte partagé qui n’existe pas."));
        cellule.texte = contexte.textesPartages.at(index);
        return cellule;
    }
    if (type == QLatin1String("str")) {
        cellule.texte = decoderEchappements(*valeur);
        return cellule;
    }
    if (type == QLatin1String("b")) {
        cellule.type = CelluleXlsx::Type::booleen;
        // Only "1" and "true" are true; any other value, "0" included, is false.
        cellule.booleen = valeur->trimmed() == QLatin1String("1") || valeur->trimmed() == QLatin1String("true");
        return cellule;
    }
    if (type == QLatin1String("e")) {
        cellule.type = CelluleXlsx::Type::erreur;
        // The error text is kept, for example "#N/A", so that lireLignes can quote it.
        cellule.texte = *valeur;
        return cellule;
    }
    // A value that cannot be read as ISO stays text, so dateCellValue can still try its other
    // forms on it.
    if (type == QLatin1String("d")) {
        if (auto date = depuisIso(valeur->trimmed()))
            return date;
        cellule.texte = *valeur;
        return cellule;
    }
    // A blank value under a numeric or missing type makes an empty cell.
    if (valeur->trimmed().isEmpty())
        return std::nullopt;
    bool ok = false;
    const double nombre = valeur->trimmed().toDouble(&ok);
    // A value that does not parse as a number is kept as its raw text.
    if (!ok) {
        cellule.texte = *valeur;
        return cellule;
    }
    // A style index outside the list is treated as general: no date, no padding.
    const StyleCellule format = style >= 0 && style < contexte.styles.size() ? contexte.styles.at(style) : StyleCellule{};
    if (format.date) {
        // A date style over an impossible serial (negative, or serial 60 in the 1900 system) falls
        // back to a plain number.
        if (auto date = depuisSerie(nombre, contexte.date1904))
            return date;
    }
    cellule.type = CelluleXlsx::Type::nombre;
    cellule.texte = nombreEnTexte(nombre);
    // Read as the sheet shows it: 1234567890 under "00000000000" is 01234567890.
    if (format.chiffres > 0 && std::isfinite(nombre) && nombre == std::trunc(nombre) && std::abs(nombre) < 1e15) {
        const bool negatif = cellule.texte.startsWith(QLatin1Char('-'));
        const QString chiffres = negatif ? cellule.texte.mid(1) : cellule.texte;
        cellule.texte = (negatif ? QStringLiteral("-") : QString()) + chiffres.rightJustified(format.chiffres, u'0');
    }
    return cellule;
}

void lireDonnees(LecteurXml &xml, const Contexte &contexte, FeuilleXlsx &feuille)
{
    // The two added rows are the headers, which come before the data rows.
    const int ligneMax = ClasseurPersonnel::lignesMaxDonnees + 2;
    int numeroLigne = 0;
    while (xml.dansElement(u"sheetData")) {
        if (xml.nom() != QLatin1String("row")) {
            xml.sauter();
            continue;
        }
        bool ok = false;
        const int r = xml.attribut(u"r").toInt(&ok);
        // The r attribute is used only when it moves forward. When it is missing or moves back,
        // the row counts as previous + 1: r=5 followed by a row without r gives 6.
        numeroLigne = ok && r > numeroLigne ? r : numeroLigne + 1;
        LigneXlsx ligne;
        int colonne = 0;
        bool valeur = false;
        while (xml.dansElement(u"row")) {
            if (xml.nom() != QLatin1String("c")) {
                xml.sauter();
                continue;
            }
            const QString reference = xml.attribut(u"r");
            const int lue = colonneDeReference(reference);
            // Cells follow the same rule: a missing or letterless reference takes the previous
            // column + 1.
            colonne = lue > 0 ? lue : colonne + 1;
            std::optional<CelluleXlsx> cellule = lireCellule(xml, contexte);
            if (!cellule)
                continue;
            valeur = true;
            // A cell past the last kept column still marks the row as having a value, so the row
            // is stored and counted toward the limit.
            if (colonne > ClasseurPersonnel::nombreColonnes)
                continue;
            // The row is padded with empty cells so that index colonne - 1 exists; gaps between
            // cells stay empty.
            while (ligne.size() < colonne)
                ligne.append(std::nullopt);
            ligne[colonne - 1] = std::move(cellule);
        }
        // A row whose cells are all empty is neither stored nor checked against the limit.
        if (!valeur)
            continue;
        // The limit is checked on the row number, so a single value placed far down the sheet
        // refuses the file.
        if (numeroLigne > ligneMax)
            refuser(QStringLiteral("le fichier dépasse 50 000 lignes de données."));
        // Missing rows are filled in so that the index is the row number - 1. A row number seen
        // again replaces the earlier row.
        while (feuille.lignes.size() < numeroLigne)
            feuille.lignes.append(LigneXlsx());
        feuille.lignes[numeroLigne - 1] = std::move(ligne);
    }
}

// Declared here because etendreFusions, just below, reads cells with it.
const std::optional<CelluleXlsx> &celluleA(const LigneXlsx &ligne, int colonne);

// "B12" -> column 2, row 12; nullopt for anything else.
std::optional<std::pair<int, int>> colonneEtLigne(QStringView reference)
{
    qsizetype i = 0;
    int colonne = 0;
    // Only ASCII letters count, so "$B$12" gives column 0 and is rejected.
    while (i < reference.size() && reference.at(i).isLetter() && reference.at(i).unicode() < 128) {
        colonne = colonne * 26 + (reference.at(i).toUpper().unicode() - 'A' + 1);
        if (colonne > 16384)
            return std::nullopt;
        ++i;
    }
    bool ok = false;
    const int ligne = reference.mid(i).toInt(&ok);
    // The digit test rejects "B" alone and "B+1", which toInt would take; the row must lie between
    // 1 and 1048576.
    if (colonne == 0 || i == reference.size() || !reference.at(i).isDigit() || !ok || ligne < 1 || ligne > 1048576)
        return std::nullopt;
    return std::pair{colonne, ligne};
}

// A merged range shows its first cell's value in every cell: each takes it, so that a
// company merged over three workers' rows is read for the three.
void etendreFusions(const QStringList &fusions, FeuilleXlsx &feuille)
{
    const int ligneMax = ClasseurPersonnel::lignesMaxDonnees + 2;
    // Ranges of a sound sheet do not overlap, so they cover the grid once at most.
    qint64 couvertes = 0;
    // Ranges that do not overlap can cover each cell of the allowed grid at most once. A total
    // above that can only come from overlapping or repeated ranges.
    const qint64 couverturesMax = qint64(ClasseurPersonnel::nombreColonnes) * ligneMax;
    for (const QString &fusion : fusions) {
        const qsizetype deuxPoints = fusion.indexOf(QLatin1Char(':'));
        if (deuxPoints < 0)
            continue;
        const auto debut = colonneEtLigne(QStringView(fusion).left(deuxPoints));
        const auto fin = colonneEtLigne(QStringView(fusion).mid(deuxPoints + 1));
        if (!debut || !fin)
            continue;
        const int c1 = std::min(debut->first, fin->first);
        // The right edge is cut to the kept columns. A range that starts past them is skipped on
        // the next test.
        const int c2 = std::min(std::max(debut->first, fin->first), ClasseurPersonnel::nombreColonnes);
        const int l1 = std::min(debut->second, fin->second);
        const int l2 = std::max(debut->second, fin->second);
        // A range whose first row lies past the stored rows has no value to copy.
        if (c1 > ClasseurPersonnel::nombreColonnes || l1 > feuille.lignes.size())
            continue;
        // Columns are 1-based here and 0-based in rows, hence c1 - 1. A range whose first cell is
        // empty copies nothing.
        const std::optional<CelluleXlsx> valeur = celluleA(feuille.lignes.at(l1 - 1), c1 - 1);
        if (!valeur)
            continue;
        // The row limit is checked before any row is added, so a range reaching far down cannot
        // grow the sheet.
        if (l2 > ligneMax)
            refuser(QStringLiteral("le fichier dépasse 50 000 lignes de données."));
        // Cells are counted on the cut width, the same cells the loop below writes.
        couvertes += qint64(c2 - c1 + 1) * (l2 - l1 + 1);
        if (couvertes > couverturesMax)
            refuser(QStringLiteral("les cellules fusionnées de la feuille se chevauchent."));
        while (feuille.lignes.size() < l2)
            feuille.lignes.append(LigneXlsx());
        // Every cell in the range gets the first cell's value, including cells that already held
        // their own.
        for (int l = l1; l <= l2; ++l) {
            LigneXlsx &ligne = feuille.lignes[l - 1];
            while (ligne.size() < c2)
                ligne.append(std::nullopt);
            for (int c = c1; c <= c2; ++c)
                ligne[c - 1] = valeur;
        }
    }
}

// ---- Cell rules ----

const std::optional<CelluleXlsx> &celluleA(const LigneXlsx &ligne, int colonne)
{
    // A static empty value lets the function return a reference for columns the row does not
    // reach.
    static const std::optional<CelluleXlsx> absente;
    if (colonne < 0 || colonne >= ligne.size())
        return absente;
    return ligne.at(colonne);
}

std::optional<QString> texteOuRien(const QString &texte)
{
    // Empty text becomes nullopt, so optional fields are absent rather than "".
    if (texte.isEmpty())
        return std::nullopt;
    return texte;
}

bool motCompte(const QString &texte)
{
    // Matched after lower-casing, so "OUI", "X" and "1" all ask for an account.
    static const QStringList oui = {QStringLiteral("oui"), QStringLiteral("o"), QStringLiteral("x"),
                                    QStringLiteral("1"), QStringLiteral("yes"), QStringLiteral("y")};
    return oui.contains(texte.toLower());
}

QString nettoyer(const QString &texte)
{
    // The table is built once. It maps each listed accented lower-case letter to its plain letter,
    // and æ to a single 'a'.
    static const QHash<QChar, QChar> accents = [] {
        QHash<QChar, QChar> table;
        const auto ajouter = [&](const QString &lettres, char simple) {
            for (const QChar c : lettres)
                table.insert(c, QLatin1Char(simple));
        };
        ajouter(QStringLiteral("àáâãäåæ"), 'a');
        ajouter(QStringLiteral("ç"), 'c');
        ajouter(QStringLiteral("èéêë"), 'e');
        ajouter(QStringLiteral("ìíîï"), 'i');
        ajouter(QStringLiteral("ñ"), 'n');
        ajouter(QStringLiteral("òóôõö"), 'o');
        ajouter(QStringLiteral("ùúûü"), 'u');
        ajouter(QStringLiteral("ýÿ"), 'y');
        return table;
    }();
    QString resultat;
    // Lower-casing comes first so that capital accented letters map too. Anything still outside
    // a–z and 0–9 is dropped, so "Dé-jà 2" gives "deja2".
    for (QChar c : texte.toLower()) {
        c = accents.value(c, c);
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            resultat += c;
    }
    return resultat;
}

} // namespace

// ---- Workbook ----

FeuilleXlsx ClasseurPersonnel::lireFeuille(const QByteArray &octets)
{
    Archive archive(octets);

    // The workbook part: named by the package's relationships, else the usual place.
    QString partieClasseur = QStringLiteral("xl/workbook.xml");
    // Targets in the root relationships are relative to the package root, hence the empty source
    // folder. Without this part, or without an officeDocument entry, the usual path is kept.
    if (const auto racine = archive.entree(QStringLiteral("_rels/.rels"))) {
        for (const Relation &r : lireRelations(*racine, QStringLiteral("_rels/.rels"), QString())) {
            if (r.type.endsWith(QLatin1String("/officeDocument"))) {
                partieClasseur = r.cible;
                break;
            }
        }
    }
    const auto classeur = archive.entree(partieClasseur);
    if (!classeur)
        refuser(QStringLiteral("le fichier ne contient pas de classeur Excel."));

    Contexte contexte;
    // The first sheet the user sees: a hidden one (a template, a list of values) comes first
    // in the workbook's order but is not the staff.
    QString idPremiereFeuille;
    QStringList feuillesMasquees;
    {
        LecteurXml xml(*classeur, partieClasseur);
        while (xml.elementSuivant()) {
            if (xml.nom() == QLatin1String("workbookPr")) {
                const QString valeur = xml.attribut(u"date1904");
                contexte.date1904 = valeur == QLatin1String("1") || valeur == QLatin1String("true");
            } else if (xml.nom() == QLatin1String("sheet") && idPremiereFeuille.isNull()) {
                const QString etat = xml.attribut(u"state");
                if (etat == QLatin1String("hidden") || etat == QLatin1String("veryHidden")) {
                    feuillesMasquees << xml.attribut(u"name");
                    continue;
                }
                idPremiereFeuille = xml.attribut(u"id");
                // A visible sheet with no id gets the empty, non-null text, so it counts as found.
                // The relations lookup below then refuses it as missing.
                if (idPremiereFeuille.isNull())
                    idPremiereFeuille = QStringLiteral("");
            }
        }
    }
    // When every sheet is hidden, the refusal names the first one, on one line and cut to 40
    // characters.
    if (idPremiereFeuille.isNull() && !feuillesMasquees.isEmpty())
        refuser(QStringLiteral("toutes les feuilles du classeur sont masquées (« %1 ») : affichez la feuille du "
                               "personnel.")
                    .arg(TexteControle::surUneLigne(feuillesMasquees.first()).left(40)));
    if (idPremiereFeuille.isNull())
        refuser(QStringLiteral("le classeur ne contient aucune feuille."));

    const QString partieRelations = relsDe(partieClasseur);
    const auto relationsClasseur = archive.entree(partieRelations);
    if (!relationsClasseur)
        refuser(QStringLiteral("le classeur ne dit pas où se trouvent ses feuilles."));
    const QHash<QString, Relation> relations =
        lireRelations(*relationsClasseur, partieRelations, dossierDe(partieClasseur));
    if (!relations.contains(idPremiereFeuille))
        refuser(QStringLiteral("la première feuille du classeur est introuvable."));
    // Shared strings and styles are optional. Without them a cell of type "s" refuses at the index
    // check, and no number is read as a date.
    for (const Relation &r : relations) {
        if (r.type.endsWith(QLatin1String("/sharedStrings"))) {
            if (const auto contenu = archive.entree(r.cible))
                contexte.textesPartages = lireTextesPartages(*contenu, r.cible);
        } else if (r.type.endsWith(QLatin1String("/styles"))) {
            if (const auto contenu = archive.entree(r.cible))
                contexte.styles = lireStyles(*contenu, r.cible);
        }
    }

    const QString partieFeuille = relations.value(idPremiereFeuille).cible;
    const auto feuilleXml = archive.entree(partieFeuille);
    if (!feuilleXml)
        refuser(QStringLiteral("la première feuille du classeur est introuvable."));
    FeuilleXlsx feuille;
    QStringList fusions;
    LecteurXml xml(*feuilleXml, partieFeuille);
    // mergeCell elements come after sheetData, and they are applied only once every row is read.
    while (xml.elementSuivant()) {
        if (xml.nom() == QLatin1String("sheetData"))
            lireDonnees(xml, contexte, feuille);
        else if (xml.nom() == QLatin1String("mergeCell"))
            fusions << xml.attribut(u"ref");
    }
    etendreFusions(fusions, feuille);
    return feuille;
}

// ---- Cell rules ----

int ClasseurPersonnel::longueurMaxColonne(int colonne)
{
    // Columns are 0-based. Every column not listed here gets 100 characters.
    switch (colonne) {
    case 0: // company
    case 2: // status
    case 3: // surname
    case 4: // first name
        return 200;
    case 1: // groups, several names
        return 1000;
    default:
        return 100;
    }
}

// Dates become "yyyy-MM-dd", date-times "yyyy-MM-ddTHH:mm:ss" and times "HH:mm:ss". A formula
// without a value reads as empty. Texts, numbers and errors take the default branch.
QString ClasseurPersonnel::cellValue(const LigneXlsx &ligne, int colonne)
{
    const auto &cellule = celluleA(ligne, colonne);
    if (!cellule)
        return QString();
    switch (cellule->type) {
    case CelluleXlsx::Type::booleen:
        return cellule->booleen ? QStringLiteral("true") : QStringLiteral("false");
    case CelluleXlsx::Type::date:
        return cellule->jour.toString(QStringLiteral("yyyy-MM-dd"));
    case CelluleXlsx::Type::dateHeure:
        return cellule->jour.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
               + cellule->heure.toString(QStringLiteral("HH:mm:ss"));
    case CelluleXlsx::Type::heure:
        return cellule->heure.toString(QStringLiteral("HH:mm:ss"));
    case CelluleXlsx::Type::formuleSansValeur:
        return QString();
    default:
        // A line break (Alt+Entrée) or a tab in a cell stands between words; every column
        // holds one-line texts. Other control characters are refused by lireLignes.
        return TexteControle::surUneLigne(cellule->texte).trimmed();
    }
}

std::optional<QDate> ClasseurPersonnel::lireDateTexte(const QString &texte)
{
    // Three shapes are accepted: ISO extended (with an optional time and zone), ISO basic, and
    // day/month/year with the same separator twice, which is the \2 backreference.
    static const QRegularExpression isoEtendu(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,]\\d+)?)?(Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    static const QRegularExpression isoBase(QStringLiteral(
        "^(\\d{4})(\\d{2})(\\d{2})(?:T(\\d{2})(\\d{2})(?:(\\d{2})(?:[.,]\\d+)?)?(Z|[+-]\\d{2}(?:\\d{2})?)?)?$"));
    static const QRegularExpression jourMoisAn(QStringLiteral("^(\\d{1,2})([/-])(\\d{1,2})\\2(\\d{4})$"));

    for (const QRegularExpression *motif : {&isoEtendu, &isoBase}) {
        const QRegularExpressionMatch m = motif->match(texte);
        if (!m.hasMatch())
            continue;
        // An impossible day, such as month 13, gives nullopt at once; the later patterns are not
        // tried.
        const QDate jour(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!jour.isValid())
            return std::nullopt;
        if (m.captured(4).isEmpty())
            return jour;
        const QTime heure(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (!heure.isValid())
            return std::nullopt;
        const QString zone = m.captured(7);
        // Without a zone the written day is kept. With a zone the time is moved to UTC first:
        // 01:00 at +02:00 is 23:00 UTC, so the day returned is one earlier.
        if (zone.isEmpty())
            return jour;
        int decalage = 0;
        if (zone != QLatin1String("Z")) {
            // "+05:30" and "+0530" both give "0530", that is 5 h 30; "+05" gives 0 minutes.
            const QString chiffres = zone.mid(1).remove(QLatin1Char(':'));
            const int heures = chiffres.left(2).toInt();
            const int minutes = chiffres.size() > 2 ? chiffres.mid(2).toInt() : 0;
            if (heures > 23 || minutes > 59)
                return std::nullopt;
            decalage = (heures * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
        }
        return QDateTime(jour, heure, Qt::UTC).addSecs(-decalage).date();
    }
    const QRegularExpressionMatch m = jourMoisAn.match(texte);
    if (!m.hasMatch())
        return std::nullopt;
    // The day comes first: "3/4/yyyy" is the 3rd of April.
    const QDate jour(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(1).toInt());
    if (!jour.isValid())
        return std::nullopt;
    return jour;
}

std::optional<QString> ClasseurPersonnel::dateCellValue(const LigneXlsx &ligne, int colonne)
{
    const auto &cellule = celluleA(ligne, colonne);
    if (!cellule)
        return std::nullopt;
    // Date and date-time cells give their day directly. A time-only cell falls through to its
    // "HH:mm:ss" text, which no pattern accepts, so it is refused as an invalid date.
    if (cellule->type == CelluleXlsx::Type::date || cellule->type == CelluleXlsx::Type::dateHeure)
        return cellule->jour.toString(QStringLiteral("yyyy-MM-dd"));
    const QString texte = cellValue(ligne, colonne);
    if (texte.isEmpty())
        return std::nullopt;
    if (const auto jour = lireDateTexte(texte))
        return jour->toString(QStringLiteral("yyyy-MM-dd"));
    // The 1-based column goes in the message. lireLignes catches the error and adds the row
    // number.
    throw ErreurClasseur(QStringLiteral("Date invalide en colonne %1: \"%2\"").arg(colonne + 1).arg(texte));
}

std::optional<bool> ClasseurPersonnel::boolCellValue(const LigneXlsx &ligne)
{
    // The contract column is always the 15th (index 14). A boolean cell reads "true" or "false",
    // and both are in the lists below.
    const QString texte = cellValue(ligne, 14).toLower();
    if (texte.isEmpty())
        return std::nullopt;
    static const QStringList oui = {QStringLiteral("oui"), QStringLiteral("o"), QStringLiteral("x"),
                                    QStringLiteral("1"), QStringLiteral("yes"), QStringLiteral("y"),
                                    QStringLiteral("true"), QStringLiteral("signé"), QStringLiteral("signe")};
    static const QStringList non = {QStringLiteral("non"), QStringLiteral("n"), QStringLiteral("0"),
                                    QStringLiteral("no"), QStringLiteral("false")};
    if (oui.contains(texte))
        return true;
    if (non.contains(texte))
        return false;
    throw ErreurClasseur(QStringLiteral("Signature invalide en colonne 15: \"%1\"").arg(texte));
}

QList<LigneImport> ClasseurPersonnel::lireLignes(const FeuilleXlsx &feuille)
{
    using namespace ClasseurPersonnel;
    // Two header rows and at least one more are required. Empty rows count, since rows are stored
    // up to the last one with a value.
    if (feuille.lignes.size() < 3)
        throw ErreurClasseur(QStringLiteral("Le fichier doit avoir 2 lignes d’en-tête puis les données."));
    QList<LigneImport> lignes;
    // The first two rows are skipped as headers. numero is the sheet's row number, because each
    // row is stored at its number - 1.
    for (qsizetype i = 2; i < feuille.lignes.size(); ++i) {
        const LigneXlsx &ligne = feuille.lignes.at(i);
        const int numero = int(i + 1);
        // Every cell is checked before any value is read, columns not imported included: a formula
        // without a value, a formula error, control characters and the length limit.
        for (int colonne = 0; colonne < nombreColonnes && colonne < ligne.size(); ++colonne) {
            const auto &cellule = ligne.at(colonne);
            if (!cellule)
                continue;
            if (cellule->type == CelluleXlsx::Type::formuleSansValeur)
                refuser(QStringLiteral("formule sans valeur calculée en colonne %1, ligne %2").arg(colonne + 1).arg(numero));
            // What the cell shows is an error (#DIV/0!, #N/A, #REF!): it is no company name.
            if (cellule->type == CelluleXlsx::Type::erreur)
                refuser(QStringLiteral("la cellule de la colonne %1, ligne %2 est une erreur de formule (%3).")
                            .arg(colonne + 1)
                            .arg(numero)
                            .arg(cellule->texte.trimmed().left(20)));
            // Booleans and dates have fixed text forms, so only texts and numbers go through the
            // character and length checks.
            if (cellule->type != CelluleXlsx::Type::texte && cellule->type != CelluleXlsx::Type::nombre)
                continue;
            if (const qsizetype position = TexteControle::premierControle(cellule->texte); position >= 0)
                refuser(QStringLiteral("caractère de contrôle U+%1 en colonne %2, ligne %3 : ce n’est pas un texte "
                                       "saisi.")
                            .arg(QString::number(cellule->texte.at(position).unicode(), 16).toUpper().rightJustified(4, u'0'))
                            .arg(colonne + 1)
                            .arg(numero));
            // Length is measured on cellValue (one line, trimmed), so surrounding spaces do not
            // count.
            const qsizetype longueur = cellValue(ligne, colonne).size();
            if (longueur > longueurMaxColonne(colonne))
                refuser(QStringLiteral("texte trop long en colonne %1, ligne %2 : %3 caractères, %4 au plus.")
                            .arg(colonne + 1)
                            .arg(numero)
                            .arg(longueur)
                            .arg(longueurMaxColonne(colonne)));
        }
        LigneImport lu;
        Travailleur::DocumentsAdministratifs &d = lu.documents;
        try {
            lu.societe = texteOuRien(cellValue(ligne, 0));
            // Groups are split on '/' and trimmed, and empty pieces are dropped: "A / B //" gives
            // A and B.
            for (const QString &nom : cellValue(ligne, 1).split(QLatin1Char('/'))) {
                if (!nom.trimmed().isEmpty())
                    lu.groupes << nom.trimmed();
            }
            lu.statut = texteOuRien(cellValue(ligne, 2));
            lu.nom = cellValue(ligne, 3);
            lu.prenom = cellValue(ligne, 4);
            // Stored as NOT NULL texts: an absent first name is "", never a null text.
            if (lu.prenom.isNull())
                lu.prenom = QStringLiteral("");
            // A boolean cell (TRUE, VRAI) is a yes here as in the contract column.
            const auto &compte = celluleA(ligne, 5);
            lu.creerCompte = compte && compte->type == CelluleXlsx::Type::booleen ? compte->booleen
                                                                                    : motCompte(cellValue(ligne, 5));
            d.dateValiditeCarteIdentite = dateCellValue(ligne, 6);
            d.dateDebutDemandeA1 = dateCellValue(ligne, 7);
            d.dateFinDemandeA1 = dateCellValue(ligne, 8);
            d.dateDebutDocumentA1 = dateCellValue(ligne, 9);
            d.dateFinDocumentA1 = dateCellValue(ligne, 10);
            d.numeroLimosa = texteOuRien(cellValue(ligne, 11));
            d.dateDebutLimosa = dateCellValue(ligne, 12);
            d.dateFinLimosa = dateCellValue(ligne, 13);
            d.contratSigne = boolCellValue(ligne);
            d.dateDebutContrat = dateCellValue(ligne, 15);
            d.dateFinContrat = dateCellValue(ligne, 16);
        } catch (const ErreurClasseur &e) {
            refuser(QStringLiteral("ligne %1 — %2").arg(numero).arg(e.message()));
        }
        // A row without a surname is skipped without a message, but only after its cells passed
        // the checks above.
        if (lu.nom.isEmpty())
            continue;
        lignes << lu;
    }
    if (lignes.isEmpty())
        throw ErreurClasseur(QStringLiteral("Aucune ligne de données trouvée (colonne 4 = Nom obligatoire)."));
    return lignes;
}

QList<LigneImport> lireClasseurPersonnel(const QString &chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        refuser(QStringLiteral("impossible d’ouvrir le fichier."));
    // The size the file system reports is checked before reading, so a large file is refused
    // without being loaded.
    if (fichier.size() > ClasseurPersonnel::tailleMaxFichier)
        refuser(QStringLiteral("le fichier dépasse 20 Mo."));
    // Read one byte past the limit: the size told by the file system may be wrong.
    const QByteArray octets = fichier.read(ClasseurPersonnel::tailleMaxFichier + 1);
    if (octets.size() > ClasseurPersonnel::tailleMaxFichier)
        refuser(QStringLiteral("le fichier dépasse 20 Mo."));
    // An empty file is refused here, before the compound-file test.
    if (octets.isEmpty())
        refuser(QStringLiteral("le fichier est vide."));
    // The compound-file form: an .xls workbook, or an .xlsx protected by a password.
    if (octets.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0")))
        throw ErreurClasseur(QStringLiteral("Format .xls non pris en charge : enregistrez le fichier au format .xlsx."));
    // Bytes that are not a zip are refused by Archive with its own message.
    return ClasseurPersonnel::lireLignes(ClasseurPersonnel::lireFeuille(octets));
}

QString genererLogin(const QString &nom, const QString &prenom)
{
    const QString n = nettoyer(nom);
    const QString p = nettoyer(prenom);
    // The surname is cleaned and gets a capital first letter, then a dot and the first name's
    // initial: "Du-Pré" and "Ève" give "Dupre.E". An empty surname gives ".E", and two empty names
    // give a null text.
    QString login = n.isEmpty() ? QString() : n.left(1).toUpper() + n.mid(1);
    if (!p.isEmpty())
        login += QLatin1Char('.') + p.left(1).toUpper();
    return login;
}
