#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace test {

// A zip made with libzip from named entries, deflated.
QByteArray archiveZip(const QList<std::pair<QString, QByteArray>> &entrees);

// A one-sheet .xlsx written from hand-made XML: `donnees` is the content of <sheetData>.
struct ClasseurXml
{
    QString donnees;
    // Content of <sst> (the <si> items); none: no shared-strings part.
    QString textesPartages;
    // Content of <styleSheet>; none: no styles part.
    QString styles;
    bool date1904 = false;
    // Where the workbook's relationships put the sheet, under xl/.
    QString cheminFeuille = QStringLiteral("worksheets/sheet1.xml");
    // Written between the sheet's XML declaration and its root (a DOCTYPE).
    QString prologueFeuille;
    // Written after </sheetData> (<mergeCells>).
    QString apresDonnees;

    QByteArray octets() const;
    // Writes the workbook and gives its path.
    QString ecrire(const QString &chemin) const;
};

// A row of inline-string cells A, B, C... from the texts; an empty text writes no cell.
QString ligneTextes(int numero, const QStringList &textes);
// Rows 1 and 2: headers.
QString entetes();

} // namespace test
