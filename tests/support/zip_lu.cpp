/*
 * Reads parts of a zip archive with libzip and uses them to inspect .xlsx files. entreeZip()
 * returns one entry's bytes, or empty on any failure. numeroFormatXlsx() reads the style index of
 * a cell from the first sheet. It then counts the xf elements inside cellXfs in styles.xml up to
 * that index and returns that xf's numFmtId.
 */
#include "support/zip_lu.h"

#include <QFile>
#include <QXmlStreamReader>

#include <zip.h>

namespace test {

QByteArray entreeZip(const QString &archive, const QString &nom)
{
    int erreur = 0;
    // encodeName turns the path into the file system's encoding. If the archive cannot be opened,
    // the result is an empty array.
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &erreur);
    if (!zip)
        return {};
    QByteArray octets;
    const QByteArray nomEntree = nom.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    // The entry is read only when stat succeeds and reports a size, because that size is used for
    // the buffer.
    if (zip_stat(zip, nomEntree.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        if (zip_file_t *f = zip_fopen(zip, nomEntree.constData(), 0)) {
            octets.resize(qsizetype(st.size));
            const zip_int64_t lu = zip_fread(f, octets.data(), st.size);
            // Shrinks the buffer to the bytes actually read; a read error leaves it empty.
            octets.resize(lu < 0 ? 0 : qsizetype(lu));
            zip_fclose(f);
        }
    }
    // zip_discard closes the archive without writing anything back.
    zip_discard(zip);
    return octets;
}

int numeroFormatXlsx(const QString &archive, const QString &reference)
{
    int style = -1;
    QXmlStreamReader feuille(entreeZip(archive, QStringLiteral("xl/worksheets/sheet1.xml")));
    // Stops at the first matching cell. A written cell with no "s" attribute gives toInt() == 0,
    // so it maps to style 0.
    while (!feuille.atEnd() && style < 0) {
        feuille.readNext();
        if (feuille.isStartElement() && feuille.name() == QLatin1String("c")
            && feuille.attributes().value(QLatin1String("r")) == reference)
            style = feuille.attributes().value(QLatin1String("s")).toInt();
    }
    if (style < 0)
        return -1;
    QXmlStreamReader styles(entreeZip(archive, QStringLiteral("xl/styles.xml")));
    bool dansXfs = false;
    int index = 0;
    while (!styles.atEnd()) {
        styles.readNext();
        if (styles.isStartElement() && styles.name() == QLatin1String("cellXfs"))
            dansXfs = true;
        else if (styles.isEndElement() && styles.name() == QLatin1String("cellXfs"))
            dansXfs = false;
        else if (dansXfs && styles.isStartElement() && styles.name() == QLatin1String("xf") && index++ == style)
            return styles.attributes().value(QLatin1String("numFmtId")).toInt();
    }
    return -1;
}

} // namespace test
