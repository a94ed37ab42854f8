#pragma once

#include <QString>
#include <QStringList>

// A new random UUID version 4, 36 lower-case characters ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
QString nouvelIdentifiant();

// Stored lists are one text joined with ";".
// Splits on ";" and drops empty items; items are kept as they are (account lists,
// cattle incident types, export company filter).
QStringList decouperListe(const QString &texte);
// Splits on ";", trims each item and drops the items left empty (settings lists,
// worker dialog, e-mail recipients).
QStringList decouperListeNettoyee(const QString &texte);
// Joins with ";" (the empty text for an empty list).
QString joindreListe(const QStringList &elements);
