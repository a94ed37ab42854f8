#pragma once

#include <QByteArray>
#include <QString>

namespace test {

// One entry of a zip archive (an .xlsx part), or empty when the archive or entry is missing.
QByteArray entreeZip(const QString &archive, const QString &nom);

// The number format (numFmtId) of cell `reference` ("F2") of an .xlsx's first sheet, through
// its style in styles.xml; -1 when the cell is not written.
int numeroFormatXlsx(const QString &archive, const QString &reference);

} // namespace test
