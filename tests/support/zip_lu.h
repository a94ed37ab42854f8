#pragma once

#include <QByteArray>
#include <QString>

namespace test {

// One entry of a zip archive (an .xlsx part), or empty when the archive or entry is missing.
QByteArray entreeZip(const QString &archive, const QString &nom);

} // namespace test
