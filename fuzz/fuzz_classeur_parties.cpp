// The staff workbook reader on its XML parts: the first byte picks the part that the input
// replaces (sheet, shared strings, styles, workbook, relationships), the rest is that part;
// the others are those of a small valid workbook. Zipped here (stored, no compression), so
// the fuzzer spends its time in the XML and the cell rules rather than in inflate.
#include "services/classeur_personnel.h"

#include <zip.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// Joined with a relationship kind ("officeDocument", "worksheet", …) to form each full Type URI in
// the parts below.
const QByteArray relType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Builds the zip in memory and gives its bytes, or an empty array when the archive cannot be
// opened or written.
QByteArray zipper(const std::array<std::pair<const char *, QByteArray>, 6> &entrees)
{
    zip_error_t erreur;
    zip_error_init(&erreur);
    zip_source_t *tampon = zip_source_buffer_create(nullptr, 0, 0, &erreur);
    zip_t *zip = zip_open_from_source(tampon, ZIP_TRUNCATE, &erreur);
    QByteArray octets;
    if (!zip) {
        zip_source_free(tampon);
        zip_error_fini(&erreur);
        return octets;
    }
    // Keeps the buffer alive past zip_close, which would otherwise free it with the archive; the
    // final zip_source_free drops this extra reference.
    zip_source_keep(tampon);
    for (const auto &[nom, contenu] : entrees) {
        // The source points into the QByteArray without copying or freeing it, so `entrees` must
        // stay alive until zip_close writes the archive.
        zip_source_t *source = zip_source_buffer(zip, contenu.constData(), zip_uint64_t(contenu.size()), 0);
        const zip_int64_t index = zip_file_add(zip, nom, source, ZIP_FL_OVERWRITE);
        // A failed add leaves the source unowned by the archive, hence the free in the else
        // branch.
        if (index >= 0)
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        else
            zip_source_free(source);
    }
    // zip_close writes the whole archive into the buffer; on failure zip_discard drops the archive
    // without writing.
    if (zip_close(zip) == 0) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The buffer's size after closing is the archive's length, and the whole archive is read
        // out in one call.
        if (zip_source_stat(tampon, &stat) == 0 && zip_source_open(tampon) == 0) {
            octets.resize(qsizetype(stat.size));
            zip_source_read(tampon, octets.data(), stat.size);
            zip_source_close(tampon);
        }
    } else {
        zip_discard(zip);
    }
    zip_source_free(tampon);
    zip_error_fini(&erreur);
    return octets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *donnees, size_t taille)
{
    // No selector byte, so no part to replace.
    if (taille < 1)
        return 0;
    // Index 3's cell D3 points at shared string 0 and G3 uses style 1 (numFmtId 14), so replacing
    // the shared strings or the styles changes how these cells read.
    std::array<std::pair<const char *, QByteArray>, 6> parties{{
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"" + relType + "officeDocument\" Target=\"xl/workbook.xml\"/>"
                        "</Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                            "<sheets><sheet name=\"Personnel\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + relType + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"" + relType + "sharedStrings\" Target=\"sharedStrings.xml\"/>"
         "<Relationship Id=\"rId3\" Type=\"" + relType + "styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
         "<row r=\"1\"/><row r=\"2\"/><row r=\"3\"><c r=\"D3\" t=\"s\"><v>0</v></c><c r=\"G3\" s=\"1\"><v>45747</v></c>"
         "</row></sheetData></worksheet>"},
        {"xl/sharedStrings.xml", "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                 "<si><t>Dupont</t></si></sst>"},
        {"xl/styles.xml", "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                          "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
    }};
    // Parts in the order of the array above, without the package's own relationships.
    static constexpr std::array<int, 5> remplacables{3, 4, 5, 1, 2};
    // Example: first byte 7 gives 7 % 5 = 2, slot 5, the styles part; byte 0 gives slot 3, the
    // sheet.
    const int choix = remplacables[donnees[0] % remplacables.size()];
    // The remaining bytes, possibly none, become that part's whole content.
    parties[size_t(choix)].second = QByteArray(reinterpret_cast<const char *>(donnees + 1), qsizetype(taille - 1));
    const QByteArray classeur = zipper(parties);
    if (classeur.isEmpty())
        return 0;
    try {
        // Both stages run on each input; ErreurClasseur is the expected refusal, while any other
        // exception escapes and libFuzzer reports it.
        ClasseurPersonnel::lireLignes(ClasseurPersonnel::lireFeuille(classeur));
    } catch (const ErreurClasseur &) {
    }
    return 0;
}
