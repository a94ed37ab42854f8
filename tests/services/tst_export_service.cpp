/*
 * Checks the CSV, weekly CSV, XLSX and PDF exports of ExportService against stores that each test
 * fills itself. Each test inserts groups, workers and clockings through DatabaseHelper, awaits one
 * of the generator calls and reads back the file at the path it returns. The helpers in the
 * anonymous namespace turn each output into something comparable: XLSX cells and styles parsed
 * from the archive's XML parts, raw XML elements as bytes, and PDF text taken from the external
 * pdftotext tool and cut into pages, lines and cells. init gives every test a new
 * test::MagasinTemporaire, an output folder inside it and an admin account, and cleanup clears the
 * folder setting before the magasin goes. main sets TZ before Qt starts so that the
 * daylight-saving cases run in a zone that has clock changes.
 */
#include "services/export_service.h"

#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/environnement_test.h"
#include "support/zip_lu.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>


#include <ctime>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// Returns the file's whole content, or an empty array when it cannot be opened, so a missing file
// fails the byte comparison instead of stopping the run.
QByteArray lire(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A cell as the sheet holds it: its text (shared or inline) and its style index ("" for none).
struct Cellule
{
    // Shared strings are looked up in the shared table, inline strings are the concatenation of
    // their <t> runs, and a cell without a value keeps an empty text.
    QString texte;
    // The raw "s" attribute, compared as a string; callers that turn it into a number get 0 from
    // toInt when it is empty.
    QString style;
    // Equality compares both the text and the style, so two cells match only when they agree on
    // both.
    bool operator==(const Cellule &) const = default;
};

// Cells of a sheet by reference ("A1"), from the sheet's XML and the shared strings' XML.
QMap<QString, Cellule> cellulesDe(const QByteArray &feuille, const QByteArray &chaines)
{
    // The shared strings in table order: a cell of type "s" holds an index into this list.
    QStringList partages;
    QXmlStreamReader ss(chaines);
    // Holds the text of the current <si>; it is cleared at each <si> so that the <t> runs of one
    // rich-text item are joined into one string.
    QString courant;
    while (!ss.atEnd()) {
        ss.readNext();
        if (ss.isStartElement() && ss.name() == QLatin1String("si"))
            courant.clear();
        else if (ss.isStartElement() && ss.name() == QLatin1String("t"))
            courant += ss.readElementText();
        else if (ss.isEndElement() && ss.name() == QLatin1String("si"))
            partages.append(courant);
    }
    QMap<QString, Cellule> cellules;
    // The second pass reads the sheet; ref and type stay set from the last <c> until the next one,
    // so the <v> or <t> that follows lands on that cell.
    QXmlStreamReader x(feuille);
    QString ref;
    QString type;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            type = x.attributes().value(QLatin1String("t")).toString();
            // The cell goes into the map as soon as its <c> starts, so a blank cell with no <v> is
            // still present with empty text, which is how the tests find blank cells.
            cellules.insert(ref, Cellule{QString(), x.attributes().value(QLatin1String("s")).toString()});
        } else if (x.isStartElement() && x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            // For type "s", v is an index, and value() gives an empty string when the index is out
            // of range; for any other type the text of <v> is kept as written.
            cellules[ref].texte = type == QLatin1String("s") ? partages.value(v.toInt()) : v;
        } else if (x.isStartElement() && x.name() == QLatin1String("t") && type == QLatin1String("inlineStr")) {
            // Only inline-string cells take <t> text here, so a <t> in any other place of the
            // sheet is ignored.
            cellules[ref].texte += x.readElementText();
        }
    }
    return cellules;
}

// Always reads the first worksheet together with the shared-strings part of the same archive.
QMap<QString, Cellule> cellulesXlsx(const QString &archive)
{
    return cellulesDe(test::entreeZip(archive, QStringLiteral("xl/worksheets/sheet1.xml")),
                      test::entreeZip(archive, QStringLiteral("xl/sharedStrings.xml")));
}

// What a cell style of styles.xml gives: bold, font colour, fill pattern and colour.
struct StyleXlsx
{
    // Set by a <b> inside a font.
    bool gras = false;
    // The rgb attribute of the font's <color>.
    QString couleurTexte;
    // The patternType of the fill's patternFill, for example "solid".
    QString motif;
    // The rgb attribute of the fill's fgColor.
    QString fond;
};

// Resolves a cellXfs index into its font and fill. Fonts and fills are collected in document order
// and each cellXfs <xf> contributes its (fontId, fillId) pair. For example, index 1 with
// fontId="1" fillId="2" returns the second font merged with the third fill's pattern and colour.
StyleXlsx styleXlsx(const QByteArray &styles, int index)
{
    QList<StyleXlsx> polices;
    QList<StyleXlsx> fonds;
    QList<std::pair<int, int>> formats; // font, fill
    QXmlStreamReader x(styles);
    // The last container element that was opened. It is not reset when the container closes, so
    // the <xf> entries of cellStyleXfs go to that section and are not taken as cell formats.
    QString section;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        const auto nom = x.name();
        const auto a = x.attributes();
        if (nom == QLatin1String("fonts") || nom == QLatin1String("fills") || nom == QLatin1String("cellXfs")
            || nom == QLatin1String("cellStyleXfs"))
            section = nom.toString();
        else if (nom == QLatin1String("font"))
            polices.append(StyleXlsx{});
        else if (nom == QLatin1String("b") && section == QLatin1String("fonts"))
            polices.last().gras = true;
        else if (nom == QLatin1String("color") && section == QLatin1String("fonts"))
            polices.last().couleurTexte = a.value(QLatin1String("rgb")).toString();
        else if (nom == QLatin1String("fill"))
            fonds.append(StyleXlsx{});
        else if (nom == QLatin1String("patternFill"))
            fonds.last().motif = a.value(QLatin1String("patternType")).toString();
        else if (nom == QLatin1String("fgColor"))
            fonds.last().fond = a.value(QLatin1String("rgb")).toString();
        else if (nom == QLatin1String("xf") && section == QLatin1String("cellXfs"))
            formats.append({a.value(QLatin1String("fontId")).toInt(), a.value(QLatin1String("fillId")).toInt()});
    }
    // A negative or too large index, which includes any index into a file with no cellXfs, gives a
    // default style: not bold, with empty colour and pattern.
    if (index < 0 || index >= formats.size())
        return {};
    const auto [police, fond] = formats.at(index);
    // value() gives a default entry when the font or fill id has no match, so a bad id reads as
    // unstyled.
    StyleXlsx style = polices.value(police);
    style.motif = fonds.value(fond).motif;
    style.fond = fonds.value(fond).fond;
    return style;
}

// One element of the sheet's XML, as written ("<cols>...</cols>", "<dimension .../>").
QByteArray elementXml(const QByteArray &xml, const QByteArray &nom)
{
    // Slices the first element whose tag starts with nom from the raw bytes, which keeps every
    // attribute and child byte for exact comparison.
    const qsizetype debut = xml.indexOf("<" + nom);
    if (debut < 0)
        return {};
    qsizetype fin = xml.indexOf("</" + nom + ">", debut);
    // With a closing tag, the slice ends after "</nom>", that is nom.size() + 3 bytes past its
    // start; without one, it ends at the next "/>". For example, in "<a><cols>x</cols>" with nom
    // "cols", debut is 3, the closing tag is at 10, fin is 17 and the slice is "<cols>x</cols>".
    fin = fin < 0 ? xml.indexOf("/>", debut) + 2 : fin + nom.size() + 3;
    return xml.mid(debut, fin - debut);
}

// Returns an empty string when pdftotext is not on the PATH; the PDF tests skip their text checks
// in that case.
QString pdftotext()
{
    return QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
}

// The text of the pages as pdftotext lays them out, pages parted by form feeds.
QString texteDuPdf(const QString &chemin)
{
    QProcess p;
    // "-layout" keeps the table's columns as runs of spaces and "-" sends the text to standard
    // output.
    p.start(pdftotext(), {QStringLiteral("-layout"), chemin, QStringLiteral("-")});
    // A process that fails to start or does not finish within waitForFinished's default timeout
    // gives an empty text, and the page and line checks then fail. The exit code is not checked.
    if (!p.waitForFinished())
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What a page of pdftotext's layout says, without its spacing: each line that holds text, cut
// into its cells at every run of two spaces or more (a cell's words are one space apart), pages
// in order. The spacing itself follows glyph positions that any text of the page may move
// (the generation time at the top): it is not part of what the report says.
QList<QList<QStringList>> cellulesDesPages(const QString &texte)
{
    // Static, so the pattern is compiled once. It also matches tabs and other whitespace, so any
    // gap of two or more whitespace characters separates cells.
    static const QRegularExpression entreCellules(QStringLiteral("\\s{2,}"));
    QList<QList<QStringList>> pages;
    // Splitting on form feeds leaves an empty piece after the last page; it holds no lines, so the
    // isEmpty test below drops it.
    for (const QString &page : texte.split(QLatin1Char('\f'))) {
        QList<QStringList> lignes;
        for (const QString &ligne : page.split(QLatin1Char('\n'))) {
            // Trimming removes the leading indentation that layout mode adds, so the first cell is
            // not an empty string. For example, "  Adam Łukasz   Découpe  03/03/2025" gives ["Adam
            // Łukasz", "Découpe", "03/03/2025"].
            const QString t = ligne.trimmed();
            if (!t.isEmpty())
                lignes.append(t.split(entreCellules));
        }
        if (!lignes.isEmpty())
            pages.append(lignes);
    }
    return pages;
}

// Takes a Latin-1 literal and hands it to DateHeure::parseOuEchec. The tests pass bare dates,
// dates with hh:mm, and timestamps with milliseconds or microseconds.
DateHeure jourHeure(const char *texte)
{
    return DateHeure::parseOuEchec(QString::fromLatin1(texte));
}

} // namespace

// QTest runs the private slots in their declared order and calls init before each test and cleanup
// after it, so every test starts from an empty magasin.
class TestExportService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    // QTest calls formaterDuree_data first and then runs formaterDuree once per row.
    void formaterDuree_data();
    void formaterDuree();
    void csvJournalier();
    void filtresSocietesEtDroits();
    void csvSemaine();
    void aucunTravailleur();
    void excelRelu();
    void pdfStructure();
    void pdfNomEtGroupeLongs();
    void csvSansFormules();
    void celluleTropLongue();
    void sortiesInchangees();
    // Same data-driven pattern: one csvEspacesAvantFormule run per row, each with a new store from
    // init.
    void csvEspacesAvantFormule_data();
    void csvEspacesAvantFormule();
    void controlesDeSensIgnores();
    void pdfNomsLongsDistincts_data();
    void pdfNomsLongsDistincts();
    void pdfEmojiVisible();
    void memesMinutesAutreSigne();

private:
    // Inserts one clocking for a worker id at the given timestamp, using an id taken from m_n.
    void pointer(const QString &travailleur, const char *horodatage, TypePointage type);
    void jeuDeDonnees();
    void jeuDeReference();

    // Optional so that init can build a new one for each test with emplace and cleanup can destroy
    // it with reset.
    std::optional<test::MagasinTemporaire> m_magasin;
    // A counter for clocking ids ("p1", "p2", …). It is never reset, so ids stay distinct across
    // every test of the run.
    int m_n = 0;
};

void TestExportService::init()
{
    // A magasin that is not valid fails init, and QTest then skips the test body.
    QVERIFY(m_magasin.emplace().isValid());
    // A folder that does not exist yet: the export creates it.
    ExportService::setDossierSortie(m_magasin->filePath(QStringLiteral("Documents")));
    // An admin account sees every group. filtresSocietesEtDroits shows that an account limited to
    // some groups narrows what the export holds.
    test::connecterCompte({.estAdmin = true});
}

void TestExportService::cleanup()
{
    // The output folder is cleared before the magasin goes, so the next test does not start with a
    // path inside a removed directory.
    ExportService::setDossierSortie(std::nullopt);
    m_magasin.reset();
}

void TestExportService::pointer(const QString &travailleur, const char *horodatage, TypePointage type)
{
    // Waits until the insert completes, so the export that follows already sees the clocking. The
    // first call of the run gives id "p1".
    test::await(DatabaseHelper::instance().insertPointage(
        Pointage(QStringLiteral("p%1").arg(++m_n), travailleur, type, jourHeure(horodatage))));
}

// A (Alpha, 38 h, group Découpe); B (company "Alpha ", 37.5 h, name with ";" and a quote,
// main group missing); C not in order; D archived; E without clockings.
void TestExportService::jeuDeDonnees()
{
    auto &db = DatabaseHelper::instance();
    // Both groups use the same colour; only their ids and names matter to the exports.
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g1"), QStringLiteral("Découpe"), QStringLiteral("FF2196F3"))));
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g2"), QStringLiteral("Emballage"), QStringLiteral("FF2196F3"))));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("a"), QStringLiteral("Adam"), QStringLiteral("Łukasz"),
                                                 QStringLiteral("g1"), QStringLiteral("Alpha"), std::nullopt),
                                     QStringList{QStringLiteral("g1")}));
    // B's main group "g-absent" is not in the store, so its group column is empty while its group
    // list holds g2. Its company "Alpha " with a trailing space does not match the filter "Alpha".
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("b"), QStringLiteral("Bê;ta \"Junior\""),
                                                 QStringLiteral("Ștefan"), QStringLiteral("g-absent"),
                                                 QStringLiteral("Alpha "), std::nullopt, {.heuresHebdo = 37.5}),
                                     QStringList{QStringLiteral("g2")}));
    // C is not in order. It has a clocking on the 3rd, yet no export row shows it.
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("c"), QStringLiteral("Cé"), QStringLiteral("Non"),
                                                 QStringLiteral("g1"), QStringLiteral("Alpha"), std::nullopt,
                                                 {.enOrdre = false})));
    // D is archived and has a clocking on the 3rd, yet no export row shows it.
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("d"), QStringLiteral("Dé"), QStringLiteral("Archivé"),
                                                 QStringLiteral("g1"), QStringLiteral("Alpha"), std::nullopt,
                                                 {.archive = true})));
    // E has no company and falls under the default 38 h. It shows up only once a test gives it
    // clockings.
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("e"), QStringLiteral("Eé"), QStringLiteral("Rien"),
                                                 QStringLiteral("g1"), std::nullopt, std::nullopt)));
    // A, Monday 3 March: pause 30, worked 8h06.
    pointer("a", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    pointer("a", "2025-03-03T12:00:00.000", TypePointage::debutPause);
    pointer("a", "2025-03-03T12:30:00.000", TypePointage::finPause);
    pointer("a", "2025-03-03T15:36:00.000", TypePointage::finJournee);
    // A, Tuesday: arrival only.
    pointer("a", "2025-03-04T07:02:00.000", TypePointage::arrivee);
    // A, Wednesday: 7 h 35 min 40 s; a second arrival does not count.
    pointer("a", "2025-03-05T07:00:00.000", TypePointage::arrivee);
    // Counted from the first arrival: 07:00 to 14:35:40 is 7h35m40s, 20 s short of 7h36, which
    // prints as "-0h00".
    pointer("a", "2025-03-05T08:00:00.000", TypePointage::arrivee);
    pointer("a", "2025-03-05T14:35:40.000", TypePointage::finJournee);
    // A, Monday 10 March: 8 h.
    pointer("a", "2025-03-10T07:00:00.000", TypePointage::arrivee);
    pointer("a", "2025-03-10T15:00:00.000", TypePointage::finJournee);
    // B: absent on the 3rd, arrival and absent on the 11th.
    pointer("b", "2025-03-03T07:00:00.000", TypePointage::absent);
    pointer("b", "2025-03-11T07:00:00.000", TypePointage::arrivee);
    pointer("b", "2025-03-11T07:05:00.000", TypePointage::absent);
    pointer("c", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    pointer("d", "2025-03-03T07:00:00.000", TypePointage::arrivee);
}

// The fixture above, both clock changes of 2025, microseconds and enough days for three pages.
void TestExportService::jeuDeReference()
{
    // Builds on the basic set, so every worker and clocking above is part of the reference outputs
    // too.
    jeuDeDonnees();
    // Sunday 30 March: the hour from 02:00 is skipped, 01:30 to 04:00 is 1 h 30 min.
    pointer("a", "2025-03-30T01:30:00.000", TypePointage::arrivee);
    pointer("a", "2025-03-30T04:00:00.000", TypePointage::finJournee);
    // Sunday 26 October: the hour from 02:00 comes twice, 01:30 to 04:00 is 3 h 30 min.
    pointer("a", "2025-10-26T01:30:00.000", TypePointage::arrivee);
    pointer("a", "2025-10-26T04:00:00.000", TypePointage::finJournee);
    // Microsecond fractions on both ends of B's day test how the exports parse and truncate
    // sub-second times.
    pointer("b", "2025-03-31T07:00:00.000001", TypePointage::arrivee);
    pointer("b", "2025-03-31T12:00:00.250", TypePointage::debutPause);
    pointer("b", "2025-03-31T12:30:00.500", TypePointage::finPause);
    pointer("b", "2025-03-31T15:36:59.999999", TypePointage::finJournee);
    // A technical-unemployment clocking, a type the basic set does not have.
    pointer("b", "2025-10-27T07:00:00.000", TypePointage::chomageTechnique);
    // An arrival at the last millisecond of 31 October, the day on which the export period ends at
    // 08:00.
    pointer("a", "2025-10-31T23:59:59.999", TypePointage::arrivee);
    // i runs from 1 to 150, which gives 2 January to 30 May 2024 (2024 is a leap year). Every
    // third day also ends at 15:10, so 50 of E's 150 days hold 8h10 of work.
    for (int i = 1; i <= 150; ++i) {
        const QByteArray h = QDate(2024, 1, 1).addDays(i).toString(QStringLiteral("yyyy-MM-ddT07:00:00.000")).toLatin1();
        pointer("e", h.constData(), TypePointage::arrivee);
        if (i % 3 == 0) {
            const QByteArray f = QDate(2024, 1, 1).addDays(i).toString(QStringLiteral("yyyy-MM-ddT15:10:00.000")).toLatin1();
            pointer("e", f.constData(), TypePointage::finJournee);
        }
    }
}

void TestExportService::formaterDuree_data()
{
    QTest::addColumn<qint64>("secondes");
    QTest::addColumn<QString>("texte");
    // Seconds are dropped, not rounded: 7h36m59s prints as "7h36".
    QTest::newRow("secondes tombent") << qint64(7 * 3600 + 36 * 60 + 59) << "7h36";
    // Minutes always have two digits while hours do not: 300 s prints as "0h05".
    QTest::newRow("minutes sur deux chiffres") << qint64(5 * 60) << "0h05";
    // Hours do not wrap at 24.
    QTest::newRow("plus de 24 h") << qint64(41 * 3600 + 30 * 60) << "41h30";
    QTest::newRow("zero") << qint64(0) << "0h00";
    // The sign comes before the magnitude and the seconds of the magnitude are dropped: -3659 s is
    // 1h00m59s, which prints as "-1h00".
    QTest::newRow("negatif") << qint64(-3600 - 59) << "-1h00";
}

void TestExportService::formaterDuree()
{
    QFETCH(qint64, secondes);
    QTEST(ExportService::formaterDuree(std::chrono::seconds(secondes)), "texte");
}

void TestExportService::csvJournalier()
{
    jeuDeDonnees();
    // The file name keeps only the dates of the bounds; the times 10:00 and 08:00 do not appear in
    // it.
    const QString chemin = test::await(ExportService::genererCsv(jourHeure("2025-03-01T10:00"),
                                                                 jourHeure("2025-03-31T08:00")));
    // The path lies in the Documents folder that init set, under the magasin.
    QCOMPARE(chemin, m_magasin->filePath(QStringLiteral("Documents/pointages_20250301_20250331.csv")));
    // UTF-8 with no byte-order mark, ';' as separator and '\n' line ends. B's name is quoted
    // because it holds ';' and '"', and its inner quotes are doubled. C, D and E do not appear,
    // and the weekly hours have one decimal.
    const QByteArray attendu =
        "Nom;Prénom;Groupe;Date;Arrivée;Fin Journée;Temps Pause (min);Heures Travaillées;Heures Récup;Heures Hebdo\n"
        "Adam;Łukasz;Découpe;03/03/2025;07:00;15:36;30;8h06;+0h30;38.0\n"
        "Adam;Łukasz;Découpe;04/03/2025;07:02;;0;0h00;-7h36;38.0\n"
        "Adam;Łukasz;Découpe;05/03/2025;07:00;14:35;0;7h35;-0h00;38.0\n"
        "Adam;Łukasz;Découpe;10/03/2025;07:00;15:00;0;8h00;+0h24;38.0\n"
        "\"Bê;ta \"\"Junior\"\"\";Ștefan;;03/03/2025;;;0;0h00;-7h30;37.5\n"
        "\"Bê;ta \"\"Junior\"\"\";Ștefan;;11/03/2025;07:00;;0;0h00;-7h30;37.5\n";
    QCOMPARE(lire(chemin), attendu);

    // A second export replaces the file.
    test::await(DatabaseHelper::instance().insertPointage(
        Pointage(QStringLiteral("x"), QStringLiteral("e"), TypePointage::absent, jourHeure("2025-03-20T07:00"))));
    // The same range gives the same file name, so the file is overwritten, as the new last row
    // shows.
    test::await(ExportService::genererCsv(jourHeure("2025-03-01T10:00"), jourHeure("2025-03-31T08:00")));
    QVERIFY(lire(chemin).endsWith("Eé;Rien;Découpe;20/03/2025;;;0;0h00;-7h36;38.0\n"));
}

void TestExportService::filtresSocietesEtDroits()
{
    jeuDeDonnees();
    // Lists the distinct first fields of the data lines in order. B's quoted name is cut at its
    // first ';', so it reads as "\"Bê".
    auto noms = [](const QString &chemin) {
        QStringList resultat;
        const QList<QByteArray> lignes = lire(chemin).split('\n');
        // Starts at 1 to skip the header; the empty piece after the final '\n' is skipped by the
        // isEmpty test.
        for (qsizetype i = 1; i < lignes.size(); ++i) {
            const QString nom = QString::fromUtf8(lignes.at(i)).section(QLatin1Char(';'), 0, 0);
            if (!nom.isEmpty() && !resultat.contains(nom))
                resultat.append(nom);
        }
        return resultat;
    };
    const DateHeure debut = jourHeure("2025-03-01");
    const DateHeure fin = jourHeure("2025-03-31");
    // The company filter matches "Alpha" exactly: B's "Alpha " and E, which has no company, are
    // left out.
    QCOMPARE(noms(test::await(ExportService::genererCsv(debut, fin, QStringList{QStringLiteral("Alpha")}))),
             QStringList{QStringLiteral("Adam")});
    // An empty company list filters nothing: A and B, the same as when no list is passed.
    QCOMPARE(noms(test::await(ExportService::genererCsv(debut, fin, QStringList{}))).size(), 2);
    QCOMPARE(noms(test::await(ExportService::genererCsv(debut, fin))).size(), 2);

    // An account restricted to Emballage sees B only.
    AuthService::instance().setUtilisateurCourant(UtilisateurApp(
        QStringLiteral("u2"), QStringLiteral("resp"), QString(), {.groupesVisibles = QStringLiteral("g2")}));
    QCOMPARE(noms(test::await(ExportService::genererCsv(debut, fin))),
             QStringList{QStringLiteral("\"Bê")});
    AuthService::instance().deconnecter();
    // With no user connected, the export still writes its header but no data line.
    QCOMPARE(lire(test::await(ExportService::genererCsv(debut, fin))).count('\n'), 1);
}

void TestExportService::csvSemaine()
{
    jeuDeDonnees();
    // The period starts on a Wednesday and ends on a Tuesday, yet each week row is labelled with
    // its Monday.
    const QString chemin = test::await(ExportService::genererCsvSemaine(jourHeure("2025-03-05T18:00"),
                                                                        jourHeure("2025-03-11T06:00")));
    QCOMPARE(QFileInfo(chemin).fileName(), QStringLiteral("pointages_semaine_20250305_20250311.csv"));
    // B's weeks hold no whole minute: no line.
    const QByteArray attendu =
        "Nom;Prénom;Groupe;Heures Hebdo;Semaine du;Lundi;Mardi;Mercredi;Jeudi;Vendredi;Samedi;Dimanche;Total Semaine;Récup Semaine\n"
        "Adam;Łukasz;Découpe;38.0;03/03/2025;;;7h35;;;;;7h35;-30h24\n"
        "Adam;Łukasz;Découpe;38.0;10/03/2025;8h00;;;;;;;8h00;-30h00\n";
    QCOMPARE(lire(chemin), attendu);

    // A period ending on a Monday lists that Monday's week; weeks over a change of
    // daylight-saving time stay on Mondays, and the night of the change counts its real hours
    // (Brussels: 01:30 to 04:00 is 1 h 30 in March, 3 h 30 in October).
    pointer("a", "2025-10-26T01:30:00.000", TypePointage::arrivee);
    pointer("a", "2025-10-26T04:00:00.000", TypePointage::finJournee);
    pointer("a", "2025-10-27T07:00:00.000", TypePointage::arrivee);
    pointer("a", "2025-10-27T08:00:00.000", TypePointage::finJournee);
    // 26 October is a Sunday, so its 3h30 goes in the Dimanche column: 3h30 - 38h = -34h30. The
    // week of the 27th holds 1h00, which gives -37h00.
    const QString octobre = test::await(ExportService::genererCsvSemaine(jourHeure("2025-10-20"),
                                                                         jourHeure("2025-10-27")));
    // mid(1) drops the header; the final "" is the piece after the last '\n'.
    QCOMPARE(lire(octobre).split('\n').mid(1),
             (QList<QByteArray>{"Adam;Łukasz;Découpe;38.0;20/10/2025;;;;;;;3h30;3h30;-34h30",
                                "Adam;Łukasz;Découpe;38.0;27/10/2025;1h00;;;;;;;1h00;-37h00", ""}));
    pointer("a", "2025-03-30T01:30:00.000", TypePointage::arrivee);
    pointer("a", "2025-03-30T04:00:00.000", TypePointage::finJournee);
    pointer("a", "2025-03-31T07:00:00.000", TypePointage::arrivee);
    pointer("a", "2025-03-31T08:00:00.000", TypePointage::finJournee);
    const QString mars = test::await(ExportService::genererCsvSemaine(jourHeure("2025-03-24"),
                                                                      jourHeure("2025-03-31")));
    QCOMPARE(lire(mars).split('\n').mid(1),
             (QList<QByteArray>{"Adam;Łukasz;Découpe;38.0;24/03/2025;;;;;;;1h30;1h30;-36h30",
                                "Adam;Łukasz;Découpe;38.0;31/03/2025;1h00;;;;;;;1h00;-37h00", ""}));
    // In the daily export the balance is against 7h36: 1h30 - 7h36 = -6h06 and 3h30 - 7h36 =
    // -4h06.
    const QByteArray jours = lire(test::await(ExportService::genererCsv(jourHeure("2025-03-30"), jourHeure("2025-10-26"))));
    QVERIFY(jours.contains("Adam;Łukasz;Découpe;30/03/2025;01:30;04:00;0;1h30;-6h06;38.0\n"));
    QVERIFY(jours.contains("Adam;Łukasz;Découpe;26/10/2025;01:30;04:00;0;3h30;-4h06;38.0\n"));
}

void TestExportService::aucunTravailleur()
{
    // An empty store still gives a CSV that holds only the header line.
    const QString csv = test::await(ExportService::genererCsv(jourHeure("2025-03-01"), jourHeure("2025-03-02")));
    QCOMPARE(lire(csv), QByteArray("Nom;Prénom;Groupe;Date;Arrivée;Fin Journée;Temps Pause (min);Heures Travaillées;Heures Récup;Heures Hebdo\n"));
    const QString xlsx = test::await(ExportService::genererExcel(jourHeure("2025-03-01"), jourHeure("2025-03-02")));
    const auto cellules = cellulesXlsx(xlsx);
    // K is the eleventh and last header column of the workbook.
    QCOMPARE(cellules.value(QStringLiteral("K1")).texte, QStringLiteral("H. hebdo"));
    // No data rows: nothing after row 1.
    QVERIFY(!cellules.contains(QStringLiteral("A2")));
}

void TestExportService::excelRelu()
{
    jeuDeDonnees();
    const QString chemin = test::await(ExportService::genererExcel(jourHeure("2025-03-01"), jourHeure("2025-03-31")));
    QCOMPARE(QFileInfo(chemin).fileName(), QStringLiteral("pointages_20250301_20250331.xlsx"));

    // The workbook declares exactly one sheet, and the checks below read it as sheet1.xml.
    const QByteArray classeur = test::entreeZip(chemin, QStringLiteral("xl/workbook.xml"));
    QXmlStreamReader x(classeur);
    QStringList feuilles;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("sheet"))
            feuilles.append(x.attributes().value(QLatin1String("name")).toString());
    }
    QCOMPARE(feuilles, QStringList{QStringLiteral("Pointages")});

    const auto c = cellulesXlsx(chemin);
    auto texte = [&](const char *ref) { return c.value(QLatin1String(ref)).texte; };
    // Unlike the CSV, the workbook has a Société column between Prénom and Groupe, so every later
    // column moves one letter right.
    const QStringList entetes{"Nom", "Prénom", "Société", "Groupe", "Date", "Arrivée", "Fin journée",
                              "Pause (min)", "Travaillé", "Récup", "H. hebdo"};
    const QStringList ligne2{"Adam", "Łukasz", "Alpha", "Découpe", "03/03/2025", "07:00", "15:36",
                             "30", "8h06", "+0h30", "38.0"};
    const QByteArray styles = test::entreeZip(chemin, QStringLiteral("xl/styles.xml"));
    for (int i = 0; i < entetes.size(); ++i) {
        // 'A' + i gives the column letters A to K for the eleven headers.
        const Cellule entete = c.value(QChar('A' + i) + QStringLiteral("1"));
        QCOMPARE(entete.texte, entetes.at(i));
        // Row 1: bold, white on dark green.
        const StyleXlsx style = styleXlsx(styles, entete.style.toInt());
        QVERIFY2(style.gras, qPrintable(entetes.at(i)));
        QCOMPARE(style.couleurTexte, QStringLiteral("FFFFFFFF"));
        QCOMPARE(style.motif, QStringLiteral("solid"));
        QCOMPARE(style.fond, QStringLiteral("FF1B5E20"));
        // Row 2 on: every cell text, in the default style.
        const Cellule cellule = c.value(QChar('A' + i) + QStringLiteral("2"));
        QCOMPARE(cellule.texte, ligne2.at(i));
        // An empty style attribute reads as index 0, the default style, which must not be bold.
        QVERIFY(!styleXlsx(styles, cellule.style.toInt()).gras);
    }
    const QByteArray feuille = test::entreeZip(chemin, QStringLiteral("xl/worksheets/sheet1.xml"));
    // No numeric-typed cells and no formulas: "30" and "38.0" are stored as text as well.
    QVERIFY(!feuille.contains("t=\"n\"") && !feuille.contains("<f>"));
    // B's absent day: empty arrival and group, the whole target as balance.
    QCOMPARE(texte("A6"), QStringLiteral("Bê;ta \"Junior\""));
    QCOMPARE(texte("C6"), QStringLiteral("Alpha "));
    QCOMPARE(texte("D6"), QString());
    QCOMPARE(texte("F6"), QString());
    // Empty values are cells all the same: blank, in the text format.
    for (const QString &vide : {QStringLiteral("D6"), QStringLiteral("F6"), QStringLiteral("G6")}) {
        QVERIFY2(c.contains(vide), qPrintable(vide));
        // The blank cells carry the built-in number format 49, the text format "@".
        QCOMPARE(test::numeroFormatXlsx(chemin, vide), 49);
    }
    // The date cell keeps format 0, the default General format.
    QCOMPARE(test::numeroFormatXlsx(chemin, QStringLiteral("E6")), 0);
    QCOMPARE(texte("I6"), QStringLiteral("0h00"));
    QCOMPARE(texte("J6"), QStringLiteral("-7h30"));
    QCOMPARE(texte("K6"), QStringLiteral("37.5"));
    // Header plus six data rows fill rows 1 to 7; row 8 does not exist.
    QVERIFY(!c.contains(QStringLiteral("A8")));

    // Widths in characters: the file stores n characters of 7 pixels and 5 pixels of padding,
    // in 1/256 of a character.
    const QList<int> largeurs{16, 16, 18, 20, 13, 9, 10, 10, 10, 10, 10};
    QXmlStreamReader colonnes(elementXml(feuille, "cols"));
    QList<double> lues;
    while (!colonnes.atEnd()) {
        colonnes.readNext();
        if (!colonnes.isStartElement() || colonnes.name() != QLatin1String("col"))
            continue;
        const auto a = colonnes.attributes();
        // Each <col> covers a single column, its 1-based position, in order, so the widths line up
        // with the headers.
        QCOMPARE(a.value(QLatin1String("min")).toInt(), int(lues.size()) + 1);
        QCOMPARE(a.value(QLatin1String("max")).toInt(), int(lues.size()) + 1);
        QCOMPARE(a.value(QLatin1String("customWidth")), QLatin1String("1"));
        lues.append(a.value(QLatin1String("width")).toDouble());
    }
    QCOMPARE(lues.size(), largeurs.size());
    for (int i = 0; i < largeurs.size(); ++i)
        QCOMPARE(lues.at(i), std::trunc((largeurs.at(i) * 7.0 + 5.0) / 7.0 * 256.0) / 256.0);
}

void TestExportService::pdfStructure()
{
    jeuDeDonnees();
    // 120 rows in 2024: three pages.
    for (int i = 1; i <= 120; ++i) {
        const QByteArray h = QDate(2024, 1, 1).addDays(i).toString(QStringLiteral("yyyy-MM-ddT07:00:00.000")).toLatin1();
        pointer("e", h.constData(), TypePointage::arrivee);
    }
    // The March period fits on one page; the 2024 period holds only E's rows.
    const QString court = test::await(ExportService::genererPdf(jourHeure("2025-03-01"), jourHeure("2025-03-31")));
    const QString long_ = test::await(ExportService::genererPdf(jourHeure("2024-01-01"), jourHeure("2024-12-31")));
    QCOMPARE(QFileInfo(court).fileName(), QStringLiteral("pointages_20250301_20250331.pdf"));
    // Counts the page objects: the character after "/Page" must not be 's', so the "/Pages" tree
    // node is left out.
    const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    const QByteArray pdfCourt = lire(court);
    QVERIFY(pdfCourt.startsWith("%PDF-"));
    // Latin-1 maps each byte to one character, so the binary parts of the PDF do not break the
    // count.
    QCOMPARE(QString::fromLatin1(pdfCourt).count(page), 1);
    QCOMPARE(QString::fromLatin1(lire(long_)).count(page), 3);
    // A4 portrait, in the whole points that Qt's writer gives its pages; the fonts travel with
    // the file.
    QVERIFY(pdfCourt.contains("MediaBox [0 0 595.000000 842.000000]"));
    // /FontFile2 is the entry of an embedded TrueType font program.
    QVERIFY(pdfCourt.contains("/FontFile2"));
    QVERIFY(pdfCourt.contains("LiberationSans"));

    if (pdftotext().isEmpty())
        QSKIP("pdftotext is not installed: page texts not checked");
    // SkipEmptyParts drops the piece after the last form feed, so exactly three page texts remain.
    const QStringList parPage = texteDuPdf(long_).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(parPage.size(), 3);
    const QRegularExpression entetes(QStringLiteral(
        "Nom +Groupe +Date +Arrivée +Fin +Pause\\(min\\) +Travaillé +Récup"));
    // One E row per line: the name and first name joined by one space, an arrival with no end,
    // pause 0, 0h00 worked and -7h36.
    const QRegularExpression ligne(QStringLiteral("^ *Eé Rien +Découpe +\\d\\d/\\d\\d/2024 +07:00 +0 +0h00 +-7h36 *$"),
                                   QRegularExpression::MultilineOption);
    int lignes = 0;
    for (int i = 0; i < 3; ++i) {
        const QString &texte = parPage.at(i);
        // Every page repeats the title block, the period, the generation time and its own page
        // counter.
        QVERIFY(texte.contains(QStringLiteral("BRELVANE")));
        QVERIFY(texte.contains(QStringLiteral("Rapport de pointage")));
        QVERIFY(texte.contains(QStringLiteral("Période : 01/01/2024 - 31/12/2024")));
        QVERIFY(texte.contains(QRegularExpression(QStringLiteral("Généré le \\d\\d/\\d\\d/\\d{4} à \\d\\d:\\d\\d"))));
        QVERIFY(texte.contains(QStringLiteral("Tavelin Brelvane")));
        QVERIFY2(texte.contains(QStringLiteral("Page %1/3").arg(i + 1)), qPrintable(texte.right(200)));
        QCOMPARE(texte.count(entetes), 1);
        const int ici = int(texte.count(ligne));
        QVERIFY(ici > 0);
        lignes += ici;
        // The two signature lines appear on the last page only.
        QCOMPARE(texte.contains(QStringLiteral("Signature employeur :")), i == 2);
        QCOMPARE(texte.contains(QStringLiteral("Signature travailleur :")), i == 2);
    }
    // Every one of the 120 rows appears once across the pages, with none lost or repeated at a
    // page break.
    QCOMPARE(lignes, 120);
    const QString mars = texteDuPdf(court);
    QVERIFY(mars.contains(QStringLiteral("Adam Łukasz")));
    QVERIFY(mars.contains(QStringLiteral("Ștefan")));
    // The absent day of B shows the word "Absent".
    QVERIFY(mars.contains(QStringLiteral("Absent")));
}

// 54 characters of name and 37 of group: the day, the times and the durations stay whole;
// the name gives up the width that is missing.
void TestExportService::pdfNomEtGroupeLongs()
{
    auto &db = DatabaseHelper::instance();
    const QString groupe = QStringLiteral("Découpe, désossage et parage (nuit B)");
    const QString nom = QStringLiteral("Vanderstraeten-Delacroix de Montmorency");
    const QString prenom = QStringLiteral("Jean-Sébastien");
    // These lengths are what the test is about; the checks guard against a change to the test
    // strings.
    QCOMPARE(groupe.size(), 37);
    QCOMPARE(nom.size() + 1 + prenom.size(), 54);
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g1"), groupe, QStringLiteral("FF2196F3"))));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("l"), nom, prenom, QStringLiteral("g1"),
                                                 std::nullopt, std::nullopt)));
    pointer("l", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    pointer("l", "2025-03-03T12:00:00.000", TypePointage::debutPause);
    pointer("l", "2025-03-03T12:30:00.000", TypePointage::finPause);
    pointer("l", "2025-03-03T15:36:00.000", TypePointage::finJournee);
    const QString pdf = test::await(ExportService::genererPdf(jourHeure("2025-03-01"), jourHeure("2025-03-31")));
    if (pdftotext().isEmpty())
        QSKIP("pdftotext is not installed: the row is not checked");
    const QString texte = texteDuPdf(pdf);
    // Keeps the lines that hold the surname, which must be exactly one row.
    const QStringList lignes = texte.split(QLatin1Char('\n')).filter(QStringLiteral("Vanderstraeten"));
    QCOMPARE(lignes.size(), 1);
    // The row ends with the date, the times, the pause, the worked time and the balance in full.
    QVERIFY2(lignes.first().contains(QRegularExpression(QStringLiteral(
                 " 03/03/2025 +07:00 +15:36 +30 +8h06 +\\+0h30 *$"))),
             qPrintable(lignes.first()));
    // The name is cut, not the columns after it.
    QVERIFY2(!texte.contains(nom + QLatin1Char(' ') + prenom), qPrintable(lignes.first()));
    // The ellipsis marks where the name was cut.
    QVERIFY(lignes.first().contains(QStringLiteral("…")));
}

// A name, a first name or a group that starts like a formula is written as text; the
// durations and numbers the export writes itself keep their sign.
void TestExportService::csvSansFormules()
{
    auto &db = DatabaseHelper::instance();
    // The group names start with '@' and '-'; "-Jour;B" also holds ';', so it is quoted after its
    // apostrophe.
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g1"), QStringLiteral("@Nuit"), QStringLiteral("FF2196F3"))));
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g2"), QStringLiteral("-Jour;B"), QStringLiteral("FF2196F3"))));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("f"), QStringLiteral("=SOMME(A1:A9)"),
                                                 QStringLiteral("+32 470"), QStringLiteral("g1"),
                                                 QStringLiteral("=Société"), std::nullopt)));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("g"), QStringLiteral("Dupont"),
                                                 QStringLiteral("Ann=e"), QStringLiteral("g2"),
                                                 std::nullopt, std::nullopt)));
    // A leading tab or carriage return is skipped by the spreadsheet before it reads a formula.
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("h"), QStringLiteral("\t=1+2"),
                                                 QStringLiteral("\r=1+3"), QStringLiteral("g1"),
                                                 std::nullopt, std::nullopt)));
    pointer("f", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    pointer("f", "2025-03-03T08:00:00.000", TypePointage::finJournee);
    pointer("g", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    pointer("g", "2025-03-03T15:00:00.000", TypePointage::finJournee);
    pointer("h", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    pointer("h", "2025-03-03T08:00:00.000", TypePointage::finJournee);
    const DateHeure debut = jourHeure("2025-03-03");
    const DateHeure fin = jourHeure("2025-03-09");
    // The guard puts an apostrophe before a leading '=', '+', '@' or '-', and also before a tab or
    // carriage return that precedes one. "\r=1+3" is quoted as well because it holds a carriage
    // return, while "Ann=e" stays as it is because '=' is not first.
    QCOMPARE(lire(test::await(ExportService::genererCsv(debut, fin))).split('\n').mid(1),
             (QList<QByteArray>{"'\t=1+2;\"'\r=1+3\";'@Nuit;03/03/2025;07:00;08:00;0;1h00;-6h36;38.0",
                                "'=SOMME(A1:A9);'+32 470;'@Nuit;03/03/2025;07:00;08:00;0;1h00;-6h36;38.0",
                                "Dupont;Ann=e;\"'-Jour;B\";03/03/2025;07:00;15:00;0;8h00;+0h24;38.0", ""}));
    // The weekly CSV applies the same guard to the name, first name and group.
    QCOMPARE(lire(test::await(ExportService::genererCsvSemaine(debut, fin))).split('\n').mid(1),
             (QList<QByteArray>{"'\t=1+2;\"'\r=1+3\";'@Nuit;38.0;03/03/2025;1h00;;;;;;;1h00;-37h00",
                                "'=SOMME(A1:A9);'+32 470;'@Nuit;38.0;03/03/2025;1h00;;;;;;;1h00;-37h00",
                                "Dupont;Ann=e;\"'-Jour;B\";38.0;03/03/2025;8h00;;;;;;;8h00;-30h00", ""}));
    // The workbook holds text cells, never formulas: its texts stay as they are.
    const auto cellules = cellulesXlsx(test::await(ExportService::genererExcel(debut, fin)));
    // Row 3 is the "=SOMME" worker, the same order as in the CSV; the "=Société" company appears
    // only in the workbook, which has a company column.
    QCOMPARE(cellules.value(QStringLiteral("A3")).texte, QStringLiteral("=SOMME(A1:A9)"));
    QCOMPARE(cellules.value(QStringLiteral("C3")).texte, QStringLiteral("=Société"));
    QCOMPARE(cellules.value(QStringLiteral("D4")).texte, QStringLiteral("-Jour;B"));
}

// One worker's 40,000-character name (taken by an import or a pull) cost everyone the
// workbook: it is cut to what a cell holds, ending with "…", and every other cell stays.
void TestExportService::celluleTropLongue()
{
    auto &db = DatabaseHelper::instance();
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g1"), QStringLiteral("Nuit"), QStringLiteral("FF2196F3"))));
    // The cut falls inside the emoji's surrogate pair: the pair goes whole.
    const QString nom = QString(32765, u'N') + QStringLiteral("😀") + QString(40000 - 32767, u'n');
    QCOMPARE(nom.size(), 40000);
    const QString prenom = QString(32767, u'P');
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("l"), nom, prenom, QStringLiteral("g1"),
                                                 QStringLiteral("Alpha"), std::nullopt)));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("m"), QStringLiteral("Martin"),
                                                 QStringLiteral("Ann"), QStringLiteral("g1"),
                                                 std::nullopt, std::nullopt)));
    pointer("l", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    pointer("l", "2025-03-03T15:36:00.000", TypePointage::finJournee);
    pointer("m", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    const DateHeure debut = jourHeure("2025-03-01");
    const DateHeure fin = jourHeure("2025-03-31");
    const auto cellules = cellulesXlsx(test::await(ExportService::genererExcel(debut, fin)));
    const QString coupe = cellules.value(QStringLiteral("A3")).texte;
    // A cell holds at most 32767 units, so one unit is kept for "…" and 32766 are left for the
    // name. Those 32766 would end with the emoji's first half, so that half is dropped: 32765 'N'
    // plus "…" is 32766 units.
    QCOMPARE(coupe.size(), 32766);
    QCOMPARE(coupe, QString(32765, u'N') + QStringLiteral("…"));
    QCOMPARE(cellules.value(QStringLiteral("B3")).texte, prenom); // exactly a cell's worth: whole
    QCOMPARE(cellules.value(QStringLiteral("C3")).texte, QStringLiteral("Alpha"));
    // 07:00 to 15:36 with no pause is 8h36.
    QCOMPARE(cellules.value(QStringLiteral("I3")).texte, QStringLiteral("8h36"));
    // Martin sorts before the long 'N…' name and takes row 2.
    QCOMPARE(cellules.value(QStringLiteral("A2")).texte, QStringLiteral("Martin"));
    // The other exports take the name too.
    QVERIFY(lire(test::await(ExportService::genererCsv(debut, fin))).contains(nom.toUtf8()));
    // The PDF export also completes with this name and writes a non-empty file.
    QVERIFY(QFileInfo(test::await(ExportService::genererPdf(debut, fin))).size() > 0);
}

// The four files of jeuDeReference() are those that the exports wrote when they read the
// store worker by worker (references_export/, the PDF as pdftotext reads it, generation time
// masked). The PDF is compared by its pages' lines and cells, not by pdftotext's spacing.
void TestExportService::sortiesInchangees()
{
    jeuDeReference();
    const DateHeure debut = jourHeure("2024-01-01T09:00");
    const DateHeure fin = jourHeure("2025-10-31T08:00");
    auto reference = [](const char *nom) {
        // TAVELIN_TESTS_DIR is a string literal that the build defines; the reference files sit
        // under it.
        return lire(QStringLiteral(TAVELIN_TESTS_DIR "/services/references_export/") + QLatin1String(nom));
    };
    QCOMPARE(lire(test::await(ExportService::genererCsv(debut, fin))), reference("pointages.csv"));
    QCOMPARE(lire(test::await(ExportService::genererCsvSemaine(debut, fin))), reference("pointages_semaine.csv"));
    // The workbook now writes each cell's text in the cell itself rather than in the shared
    // table: the same cells, styles, widths and extent.
    const QString xlsx = test::await(ExportService::genererExcel(debut, fin));
    const QByteArray feuille = test::entreeZip(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
    // The expected cells come from the reference sheet and its shared-strings part; the written
    // cells hold their text inline.
    const QMap<QString, Cellule> attendues = cellulesDe(reference("sheet1.xml"), reference("sharedStrings.xml"));
    const QMap<QString, Cellule> ecrites = cellulesXlsx(xlsx);
    // Every reference cell must exist in the new sheet with the same text and the same style
    // index.
    for (auto it = attendues.cbegin(); it != attendues.cend(); ++it) {
        QVERIFY2(ecrites.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(ecrites.value(it.key()).texte, it->texte);
        QCOMPARE(ecrites.value(it.key()).style, it->style);
    }
    // The empty values the reference left out are now cells: blank, in a third style that
    // only adds the text format ("@") to the default one.
    const QByteArray styles = test::entreeZip(xlsx, QStringLiteral("xl/styles.xml"));
    // Any cell beyond the reference set must be blank and use style "2".
    for (auto it = ecrites.cbegin(); it != ecrites.cend(); ++it) {
        if (attendues.contains(it.key()))
            continue;
        QCOMPARE(it->texte, QString());
        QCOMPARE(it->style, QStringLiteral("2"));
    }
    QVERIFY(ecrites.size() > attendues.size());
    // The extent, the view settings and the column widths must match the reference byte for byte.
    for (const QByteArray &element : {QByteArray("dimension"), QByteArray("sheetViews"), QByteArray("cols")})
        QCOMPARE(elementXml(feuille, element), elementXml(reference("sheet1.xml"), element));
    const QByteArray xfsAttendus = elementXml(reference("styles.xml"), "cellXfs");
    QByteArray xfsEcrits = elementXml(styles, "cellXfs");
    // Taking out the one added <xf> and restoring the count to 2 must give the reference cellXfs.
    // The new format is therefore the third, index 2, and the two older ones keep their indexes.
    QVERIFY(xfsEcrits.replace("<cellXfs count=\"3\">", "<cellXfs count=\"2\">")
                .replace("<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>", "")
            == xfsAttendus);
    QByteArray autres = styles;
    // Apart from cellXfs, styles.xml must be identical to the reference.
    QCOMPARE(autres.replace(elementXml(styles, "cellXfs"), xfsAttendus), reference("styles.xml"));
    // And the whole sheet as the exports have written it since then, byte for byte.
    QCOMPARE(feuille, reference("sheet1_textes_en_ligne.xml"));
    if (pdftotext().isEmpty())
        QSKIP("pdftotext is not installed: the PDF is not compared");
    QString texte = texteDuPdf(test::await(ExportService::genererPdf(debut, fin)));
    // The generation time changes on every run, so it is masked with the same placeholder that the
    // reference text uses.
    texte.replace(QRegularExpression(QStringLiteral("Généré le \\d\\d/\\d\\d/\\d{4} à \\d\\d:\\d\\d")),
                  QStringLiteral("Généré le JJ/MM/AAAA à HH:MM"));
    const QList<QList<QStringList>> pages = cellulesDesPages(texte);
    const QList<QList<QStringList>> pagesAttendues = cellulesDesPages(QString::fromUtf8(reference("pointages.pdf.txt")));
    QCOMPARE(pages.size(), pagesAttendues.size());
    for (qsizetype p = 0; p < pagesAttendues.size(); ++p) {
        // The loop goes to the longer of the two pages, and value() gives an empty list for a
        // missing line, so an extra or missing line fails as well.
        for (qsizetype l = 0; l < std::max(pages[p].size(), pagesAttendues[p].size()); ++l) {
            const QStringList lue = pages[p].value(l);
            const QStringList attendue = pagesAttendues[p].value(l);
            QVERIFY2(lue == attendue, qPrintable(QStringLiteral("page %1, line %2: [%3] instead of [%4]")
                                                     .arg(p + 1)
                                                     .arg(l + 1)
                                                     .arg(lue.join(QStringLiteral(" | ")),
                                                          attendue.join(QStringLiteral(" | ")))));
        }
    }
}

// A spreadsheet's import may trim the spaces before it reads a formula: the guard looks past
// them too, and leaves a text whose first visible character is harmless as it is.
void TestExportService::csvEspacesAvantFormule_data()
{
    QTest::addColumn<QString>("prenom");
    QTest::addColumn<QString>("ecrit");
    // Spaces, a no-break space or a tab before '=', '+', '@' or '-' still get the apostrophe. A
    // text whose first visible character is a letter stays as it is, and so does a sign after the
    // first word.
    QTest::newRow("espace puis =") << " =2+3" << "' =2+3";
    QTest::newRow("espaces puis +") << "   +32 470" << "'   +32 470";
    QTest::newRow("espace insécable puis @") << "\u00A0@SOMME(1)" << "'\u00A0@SOMME(1)";
    QTest::newRow("tab et espace puis -") << "\t -1" << "'\t -1";
    QTest::newRow("espace puis nom") << " Jean" << " Jean";
    QTest::newRow("signe après le nom") << "Jean =2" << "Jean =2";
}

void TestExportService::csvEspacesAvantFormule()
{
    QFETCH(QString, prenom);
    QFETCH(QString, ecrit);
    auto &db = DatabaseHelper::instance();
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g1"), QStringLiteral("Nuit"), QStringLiteral("FF2196F3"))));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("f"), QStringLiteral("Dupont"), prenom,
                                                 QStringLiteral("g1"), std::nullopt, std::nullopt)));
    pointer("f", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    pointer("f", "2025-03-03T08:00:00.000", TypePointage::finJournee);
    const DateHeure debut = jourHeure("2025-03-03");
    const DateHeure fin = jourHeure("2025-03-09");
    // Both the daily and the weekly CSV must write the first name the same way.
    for (const QString &chemin : {test::await(ExportService::genererCsv(debut, fin)),
                                  test::await(ExportService::genererCsvSemaine(debut, fin))}) {
        const QList<QByteArray> lignes = lire(chemin).split('\n');
        // Header, one data line, and the empty piece after the final '\n'.
        QCOMPARE(lignes.size(), 3);
        // The first name is the second field in both formats; none of these values holds ';', so
        // none is quoted.
        QCOMPARE(QString::fromUtf8(lignes.at(1).split(';').value(1)), ecrit);
    }
}

// Direction controls stored in a name (an override that shows "txt.exe" as "exe.txt") are
// left out of every export: the texts read in the order stored.
void TestExportService::controlesDeSensIgnores()
{
    auto &db = DatabaseHelper::instance();
    // The group name wraps "txt.exe" in U+202E and U+202C; the worker's names hold U+2067, U+202D
    // and U+2069.
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g1"), QStringLiteral("Equipe \u202Etxt.exe\u202C"),
                                               QStringLiteral("FF2196F3"))));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("f"), QStringLiteral("\u2067Dupont"),
                                                 QStringLiteral("Ann\u202Dfig.jpg\u2069"), QStringLiteral("g1"),
                                                 std::nullopt, std::nullopt),
                                     QStringList{QStringLiteral("g1")}));
    pointer("f", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    pointer("f", "2025-03-03T08:00:00.000", TypePointage::finJournee);
    const DateHeure debut = jourHeure("2025-03-03");
    const DateHeure fin = jourHeure("2025-03-09");
    // The CSV keeps every other character and drops only the direction controls.
    QCOMPARE(QString::fromUtf8(lire(test::await(ExportService::genererCsv(debut, fin))).split('\n').value(1)),
             QStringLiteral("Dupont;Annfig.jpg;Equipe txt.exe;03/03/2025;07:00;08:00;0;1h00;-6h36;38.0"));
    // The workbook drops the same characters from its cells.
    const auto cellules = cellulesXlsx(test::await(ExportService::genererExcel(debut, fin)));
    QCOMPARE(cellules.value(QStringLiteral("A2")).texte, QStringLiteral("Dupont"));
    QCOMPARE(cellules.value(QStringLiteral("B2")).texte, QStringLiteral("Annfig.jpg"));
    QCOMPARE(cellules.value(QStringLiteral("D2")).texte, QStringLiteral("Equipe txt.exe"));
    const QString pdf = test::await(ExportService::genererPdf(debut, fin));
    if (pdftotext().isEmpty())
        QSKIP("pdftotext is not installed: the PDF's text is not checked");
    const QStringList lignes = texteDuPdf(pdf).split(QLatin1Char('\n')).filter(QStringLiteral("Dupont"));
    QCOMPARE(lignes.size(), 1);
    // In the PDF the row starts with the cleaned name and group, in stored order.
    QVERIFY2(lignes.first().contains(
                 QRegularExpression(QStringLiteral("^ *Dupont Annfig\\.jpg +Equipe txt\\.exe +03/03/2025 "))),
             qPrintable(lignes.first()));
}

// Two workers whose long names differ only in a part a cut could drop: their rows still
// differ on the report that is signed, and a first name that fits stays whole.
void TestExportService::pdfNomsLongsDistincts_data()
{
    QTest::addColumn<QStringList>("noms");
    QTest::addColumn<QStringList>("prenoms");
    QTest::addColumn<bool>("prenomsEntiers");
    const QString albuquerque = QStringLiteral("Fernandes Rodrigues da Conceição Albuquerque");
    // Same long surname with first names that differ only at the end: the cut surname must leave
    // both first names whole.
    QTest::newRow("même nom, prénoms différents à la fin")
        << QStringList{albuquerque, albuquerque} << QStringList{"Ana Catarina", "Ana Carolina"} << true;
    // Same start and same end of the surname: a cut that keeps only the ends would make the two
    // rows equal.
    QTest::newRow("même début, même fin, milieu différent")
        << QStringList{"Fernandes Rodrigues da Silva Mendes Albuquerque", "Fernandes Rodrigues da Costa Mendes Albuquerque"}
        << QStringList{"Ana", "Ana"} << false;
    // Short surname but long first names that differ in the middle, so the first names themselves
    // get cut.
    QTest::newRow("longs prénoms différents au milieu")
        << QStringList{"Sousa", "Sousa"}
        << QStringList{"Maria Fernanda Beatriz Conceição Alves Rodrigues da Silva",
                       "Maria Fernanda Luísa Conceição Alves Rodrigues da Silva"}
        << false;
}

void TestExportService::pdfNomsLongsDistincts()
{
    QFETCH(QStringList, noms);
    QFETCH(QStringList, prenoms);
    QFETCH(bool, prenomsEntiers);
    auto &db = DatabaseHelper::instance();
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g1"), QStringLiteral("Découpe, désossage et parage (nuit B)"),
                                               QStringLiteral("FF2196F3"))));
    for (int i = 0; i < 2; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        test::await(db.insertTravailleur(
            Travailleur(id, noms.at(i), prenoms.at(i), QStringLiteral("g1"), std::nullopt, std::nullopt)));
        pointer(id, "2025-03-03T07:00:00.000", TypePointage::arrivee);
        pointer(id, "2025-03-03T15:36:00.000", TypePointage::finJournee);
    }
    const QString pdf = test::await(ExportService::genererPdf(jourHeure("2025-03-01"), jourHeure("2025-03-31")));
    if (pdftotext().isEmpty())
        QSKIP("pdftotext is not installed: the rows are not checked");
    const QString texte = texteDuPdf(pdf);
    QStringList lignes;
    // Keeps each row line and takes the text before its first double space, which is the name
    // cell.
    for (const QString &ligne : texte.split(QLatin1Char('\n')).filter(QStringLiteral("03/03/2025 ")))
        lignes.append(ligne.trimmed().section(QStringLiteral("  "), 0, 0));
    QCOMPARE(lignes.size(), 2);
    // The two cut names must still differ.
    QVERIFY2(lignes.at(0) != lignes.at(1), qPrintable(lignes.join(QLatin1Char('|'))));
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(lignes.at(i).contains(QStringLiteral("…")), qPrintable(lignes.at(i))); // the name was cut
        if (prenomsEntiers)
            QVERIFY2(lignes.filter(QLatin1Char(' ') + prenoms.at(i)).size() == 1, qPrintable(lignes.join(QLatin1Char('|'))));
    }
}

// A name the embedded font has no glyph for prints its characters' codes, never a blank cell.
void TestExportService::pdfEmojiVisible()
{
    // The check depends on the system font file that the report embeds, so it is skipped when that
    // file is missing.
    if (!QFile::exists(QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf")))
        QSKIP("the report's font is not installed");
    auto &db = DatabaseHelper::instance();
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g1"), QStringLiteral("Nuit"), QStringLiteral("FF2196F3"))));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("f"), QStringLiteral("😀"),
                                                 QStringLiteral("🐄\u200D🔥 Zoé"), QStringLiteral("g1"),
                                                 std::nullopt, std::nullopt)));
    pointer("f", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    const QString pdf = test::await(ExportService::genererPdf(jourHeure("2025-03-01"), jourHeure("2025-03-31")));
    if (pdftotext().isEmpty())
        QSKIP("pdftotext is not installed: the row is not checked");
    const QStringList lignes = texteDuPdf(pdf).split(QLatin1Char('\n')).filter(QStringLiteral("03/03/2025"));
    QCOMPARE(lignes.size(), 1);
    // Each glyph-less character prints as "U+" and its code, separated by spaces; the joiner
    // U+200D between the cow and the fire leaves no code, and "Zoé" prints as text.
    QVERIFY2(lignes.first().trimmed().startsWith(QStringLiteral("U+1F600 U+1F404 U+1F525 Zoé ")),
             qPrintable(lignes.first()));
}

// Days whose durations share their whole minutes but not their sign (a balance of +20 s
// and one of -20 s, a pause that ends before it starts): every format prints each day's
// own texts, not those of another day of the same minutes.
void TestExportService::memesMinutesAutreSigne()
{
    auto &db = DatabaseHelper::instance();
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g1"), QStringLiteral("Découpe"), QStringLiteral("FF2196F3"))));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("a"), QStringLiteral("Adam"), QStringLiteral("Łukasz"),
                                                 QStringLiteral("g1"), QStringLiteral("Alpha"), std::nullopt),
                                     QStringList{QStringLiteral("g1")}));
    // 38 h a week: 7h36 a day. Each day's clockings after its arrival at 07:00, and its texts.
    struct Jour
    {
        // Date of the day, "yyyy-MM-dd".
        const char *date;
        // The clockings after the 07:00 arrival, as times of that day with their types.
        QList<std::pair<const char *, TypePointage>> ensuite;
        // The texts expected for the end time, the pause in minutes, the worked time and the
        // balance.
        const char *fin;
        const char *pause;
        const char *travail;
        const char *recup;
    };
    // Monday is +20 s, so "+0h00"; Tuesday -20 s, so "-0h00"; Wednesday exactly 0, so "+0h00". On
    // Thursday the pause ends 20 min before it starts, so the pause is -20 and 07:00 to 13:35:30
    // plus 20 min is 6h55m30s, 40m30s short of 7h36, which gives "-0h40". Friday is 1 ms short, so
    // "-0h00".
    const QList<Jour> jours{
        {"2025-03-03", {{"14:36:20.000", TypePointage::finJournee}}, "14:36", "0", "7h36", "+0h00"},
        {"2025-03-04", {{"14:35:40.000", TypePointage::finJournee}}, "14:35", "0", "7h35", "-0h00"},
        {"2025-03-05", {{"14:36:00.000", TypePointage::finJournee}}, "14:36", "0", "7h36", "+0h00"},
        {"2025-03-06",
         {{"12:10:00.000", TypePointage::finPause}, {"12:30:00.000", TypePointage::debutPause},
          {"13:35:30.000", TypePointage::finJournee}},
         "13:35", "-20", "6h55", "-0h40"},
        {"2025-03-07", {{"14:35:59.999", TypePointage::finJournee}}, "14:35", "0", "7h35", "-0h00"}};
    for (const Jour &j : jours) {
        const QByteArray jour(j.date);
        pointer("a", (jour + "T07:00:00.000").constData(), TypePointage::arrivee);
        for (const auto &[heure, type] : j.ensuite)
            pointer("a", (jour + 'T' + heure).constData(), type);
    }
    // "03/03/2025".
    auto dateFr = [](const Jour &j) { return QDate::fromString(QLatin1String(j.date), Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy")); };
    const DateHeure debut = jourHeure("2025-03-01");
    const DateHeure fin = jourHeure("2025-03-31");

    const QList<QByteArray> lignes = lire(test::await(ExportService::genererCsv(debut, fin))).split('\n');
    // Header, five days and the empty piece after the final '\n'.
    QCOMPARE(lignes.size(), jours.size() + 2);
    const auto c = cellulesXlsx(test::await(ExportService::genererExcel(debut, fin)));
    for (qsizetype i = 0; i < jours.size(); ++i) {
        const Jour &j = jours.at(i);
        // Each line must carry the texts of its own day, whatever other day has the same whole
        // minutes.
        QCOMPARE(lignes.at(i + 1), QByteArray("Adam;Łukasz;Découpe;") + dateFr(j).toLatin1() + ";07:00;" + j.fin + ';'
                                       + j.pause + ';' + j.travail + ';' + j.recup + ";38.0");
        const QString rang = QString::number(i + 2);
        const QStringList attendues{dateFr(j), "07:00", j.fin, j.pause, j.travail, j.recup};
        // In the workbook the date to the balance sit in columns E to J of row i + 2.
        for (int k = 0; k < attendues.size(); ++k)
            QCOMPARE(c.value(QChar('E' + k) + rang).texte, attendues.at(k));
    }
    // 37 h 19 min 29.999 s in the week: 40 min 30.001 s short of 38 h.
    QCOMPARE(lire(test::await(ExportService::genererCsvSemaine(debut, fin))).split('\n').value(1),
             QByteArray("Adam;Łukasz;Découpe;38.0;03/03/2025;7h36;7h35;7h36;6h55;7h35;;;37h19;-0h40"));

    if (pdftotext().isEmpty())
        QSKIP("pdftotext is not installed: the PDF is not compared");
    const QList<QList<QStringList>> pages = cellulesDesPages(texteDuPdf(test::await(ExportService::genererPdf(debut, fin))));
    QVERIFY(!pages.isEmpty());
    QList<QStringList> rangs;
    for (const QStringList &ligne : pages.first()) {
        // Only the first page's rows whose first cell is the worker's name are kept, in page
        // order.
        if (ligne.value(0) == QStringLiteral("Adam Łukasz"))
            rangs.append(ligne);
    }
    QCOMPARE(rangs.size(), jours.size());
    for (qsizetype i = 0; i < jours.size(); ++i) {
        const Jour &j = jours.at(i);
        // Each PDF row must carry the cells of its own day, including the signed zero balances and
        // the negative pause.
        QCOMPARE(rangs.at(i), (QStringList{"Adam Łukasz", "Découpe", dateFr(j), "07:00", j.fin, j.pause, j.travail, j.recup}));
    }
}

int main(int argc, char **argv)
{
    // The clock-change weeks need a zone that has them.
    qputenv("TZ", "Europe/Brussels");
    // tzset makes the C time functions read the new TZ, and it runs before QApplication, so no
    // time conversion happens before the zone is set.
    tzset();
    QApplication app(argc, argv);
    TestExportService test;
    // Records this source's folder for QTest, so that QFINDTESTDATA resolves paths next to the
    // test.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_export_service.moc"
