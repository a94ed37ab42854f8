#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// The server's database-inspection calls under "/debugdb" of the sync address, for the
// superadmin's console. Each call has its own client, the sync client's headers and TLS
// setup, and fails with a French text (std::runtime_error) on a refused address, a link
// failure, a time-out, a status outside 200-299 or an unexpected reply shape. The token
// never appears in an error.
namespace ConsoleServeur {

// Adjustable for the tests; the console waits this long to connect, and this long for the
// whole call (a server that trickles its answer a byte at a time is cut off all the same).
inline int delaiConnexionMs = 10000;
inline int delaiReponseMs = 15000;
// An answer past this is refused while it arrives (a table of the console is a few MB).
inline qint64 tailleMaxReponse = 32 * 1024 * 1024;

struct Table
{
    QStringList colonnes;
    // By position in `colonnes`: a column missing from a row object reads as NULL.
    QList<QVariantList> lignes;
};

// A path segment or a query value: UTF-8, every character but the letters, the digits and
// - _ . ! ~ * ' ( ) as %XX (a blank as %20).
QByteArray encoder(const QString &texte);

// A table or column name taken from the server: non-empty text other than "." and ".."
// (which would leave their path segment); the French reason otherwise.
std::optional<QString> refusNom(const QString &nom);

// Table and column names are checked (refusNom), and a column named twice is refused.
QCoro::Task<QStringList> lireTables();
QCoro::Task<Table> lireTable(QString table);
// The new row's members in the order given.
QCoro::Task<> ajouterLigne(QString table, QList<QPair<QString, QString>> champs);
QCoro::Task<> modifierCellule(QString table, QString pkColumn, QString pkValue, QString colonne, QString valeur);
QCoro::Task<> supprimerLigne(QString table, QString pkColumn, QString pkValue);

} // namespace ConsoleServeur
