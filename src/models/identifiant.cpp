/*
 * Makes random identifiers and reads and writes the ";"-joined text that stored lists are kept as,
 * either split raw or with trimmed items.
 */
#include "models/identifiant.h"

#include <QUuid>

QString nouvelIdentifiant()
{
    // QUuid::createUuid draws from the system's random source: a version 4 UUID.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QStringList decouperListe(const QString &texte)
{
    return texte.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QStringList decouperListeNettoyee(const QString &texte)
{
    QStringList elements;
    // Splitting keeps empty parts so that blank items get trimmed and dropped here: " ;b" gives
    // ["b"], where decouperListe gives [" ", "b"].
    for (const QString &element : texte.split(QLatin1Char(';'))) {
        const QString nettoye = element.trimmed();
        if (!nettoye.isEmpty())
            elements.append(nettoye);
    }
    return elements;
}

QString joindreListe(const QStringList &elements)
{
    return elements.join(QLatin1Char(';'));
}
