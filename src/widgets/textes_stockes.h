#pragma once

#include <QString>
#include <QStringList>

class QComboBox;

// Stored texts (companies, statuses, kinds) as a list's entries: each shown through the display
// helper (TexteControle::pourAffichage), as stored in the entry's data, which `texteStocke`
// reads back (else the entry's text).
void ajouterTextesStockes(QComboBox *liste, const QStringList &textes);
QString texteStocke(const QComboBox *liste, int index);
