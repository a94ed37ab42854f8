/*
 * Builds small .xlsx workbooks for tests from hand-written XML fragments. ClasseurXml::octets
 * assembles the package parts (content types, root relationships, workbook, workbook
 * relationships, the sheet, and optionally shared strings and styles), and archiveZip writes them
 * into an in-memory zip with libzip. ecrire saves those bytes to a file. ligneTextes and entetes
 * produce <sheetData> rows of inline strings, meant for ClasseurXml::donnees.
 */
#include "support/classeur_xml.h"

#include <QFile>

#include <zip.h>

#include <stdexcept>

namespace test {

QByteArray archiveZip(const QList<std::pair<QString, QByteArray>> &entrees)
{
    zip_error_t erreur;
    zip_error_init(&erreur);
    // The archive is written into a growable memory buffer opened with ZIP_TRUNCATE, so nothing is
    // written to disk until ecrire.
    zip_source_t *tampon = zip_source_buffer_create(nullptr, 0, 0, &erreur);
    zip_t *zip = zip_open_from_source(tampon, ZIP_TRUNCATE, &erreur);
    if (!zip)
        throw std::runtime_error("zip_open_from_source");
    // zip_close frees the source the archive was opened on; this extra reference keeps tampon
    // alive past the close so the finished bytes can be read back from it.
    zip_source_keep(tampon);
    for (const auto &[nom, contenu] : entrees) {
        // libzip copies nothing: the bytes live until zip_close.
        zip_source_t *source = zip_source_buffer(zip, contenu.constData(), zip_uint64_t(contenu.size()), 0);
        // With ZIP_FL_OVERWRITE, a repeated entry name replaces the earlier entry instead of
        // failing.
        if (zip_file_add(zip, nom.toUtf8().constData(), source, ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("zip_file_add");
    }
    if (zip_close(zip) < 0)
        throw std::runtime_error("zip_close");
    QByteArray octets;
    zip_stat_t stat;
    // After the close the buffer holds the whole archive; its size from zip_source_stat sizes the
    // array before a single read copies it out.
    zip_source_stat(tampon, &stat);
    octets.resize(qsizetype(stat.size));
    zip_source_open(tampon);
    zip_source_read(tampon, octets.data(), stat.size);
    zip_source_close(tampon);
    // Drops the reference taken by zip_source_keep, so the buffer is freed here.
    zip_source_free(tampon);
    zip_error_fini(&erreur);
    return octets;
}

QByteArray ClasseurXml::octets() const
{
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray nsR = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QByteArray relType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    QList<std::pair<QString, QByteArray>> entrees;
    // The Types element is empty: the package declares no defaults or overrides.
    entrees.append({QStringLiteral("[Content_Types].xml"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"});
    entrees.append({QStringLiteral("_rels/.rels"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"" + relType + "officeDocument\" Target=\"xl/workbook.xml\"/>"
                    "</Relationships>"});
    // date1904 adds workbookPr so that serial dates in the sheet count from the 1904 epoch instead
    // of 1900.
    entrees.append({QStringLiteral("xl/workbook.xml"),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook " + ns + " " + nsR + ">"
                    + (date1904 ? QByteArray("<workbookPr date1904=\"1\"/>") : QByteArray())
                    + "<sheets><sheet name=\"Personnel\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
    // rId1 is the id the workbook's <sheet> names with r:id, and its Target, relative to xl/, is
    // cheminFeuille; the sheet entry added below uses the same path.
    QByteArray relations = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"" + relType + "worksheet\" Target=\""
                           + cheminFeuille.toUtf8() + "\"/>";
    // The test is isNull, not isEmpty: an empty but non-null string still adds a part with an
    // empty <sst>, while a default QString leaves the part and its relationship out.
    if (!textesPartages.isNull()) {
        relations += "<Relationship Id=\"rId2\" Type=\"" + relType + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
        entrees.append({QStringLiteral("xl/sharedStrings.xml"),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst " + ns + ">" + textesPartages.toUtf8() + "</sst>"});
    }
    if (!styles.isNull()) {
        relations += "<Relationship Id=\"rId3\" Type=\"" + relType + "styles\" Target=\"styles.xml\"/>";
        entrees.append({QStringLiteral("xl/styles.xml"),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet " + ns + ">" + styles.toUtf8()
                            + "</styleSheet>"});
    }
    relations += "</Relationships>";
    entrees.append({QStringLiteral("xl/_rels/workbook.xml.rels"), relations});
    entrees.append({QStringLiteral("xl/") + cheminFeuille,
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prologueFeuille.toUtf8() + "<worksheet " + ns + " " + nsR + "><sheetData>"
                    + donnees.toUtf8() + "</sheetData>" + apresDonnees.toUtf8() + "</worksheet>"});
    return archiveZip(entrees);
}

QString ClasseurXml::ecrire(const QString &chemin) const
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate) || fichier.write(octets()) < 0)
        throw std::runtime_error("écriture du classeur");
    return chemin;
}

QString ligneTextes(int numero, const QStringList &textes)
{
    // Each cell reference is 'A' plus the text's index, then the row number: index 2 on row 3
    // gives C3.
    QString xml = QStringLiteral("<row r=\"%1\">").arg(numero);
    for (qsizetype i = 0; i < textes.size(); ++i) {
        // The index still advances past an empty text, so later cells keep their column: {"x", "",
        // "y"} writes A and C only.
        if (textes.at(i).isEmpty())
            continue;
        QString texte = textes.at(i);
        // '&' is replaced first so the "&lt;" entities added next are not escaped a second time.
        texte.replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"));
        xml += QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%3</t></is></c>")
                   .arg(QChar(char16_t('A' + i)))
                   .arg(numero)
                   .arg(texte);
    }
    return xml + QStringLiteral("</row>");
}

QString entetes()
{
    // Row 1 holds the title alone in A1; row 2 holds the five headers in A2 to E2.
    return ligneTextes(1, {QStringLiteral("Liste du personnel")})
           + ligneTextes(2, {QStringLiteral("Société"), QStringLiteral("Groupes"), QStringLiteral("Statut"),
                             QStringLiteral("Nom"), QStringLiteral("Prénom")});
}

} // namespace test
