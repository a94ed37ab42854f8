#pragma once

#include "database/magasin.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

namespace console {

// A table opens on its first rows; a free read stops at the cap.
inline constexpr int lignesParTable = 500;
inline constexpr int plafondLecture = 100000;

// Rows as the console reads and writes them (database/console_lignes.h).
struct Table;
struct Resultat;
struct Ligne;

} // namespace console

// The store's database console (built-in superadmin).
class MagasinConsole : public Magasin
{
public:
    // The store's one object (DatabaseHelper) seen as this area: what a caller of the area holds.
    static MagasinConsole &instance();

    // Names are checked against sqlite_master and the table's columns, then quoted; values
    // are bound. Rows are addressed by their whole key: the declared primary key, else "id",
    // else every loaded column (refused when several rows match). Writes stamp nothing.

    // Table names, by name.
    QCoro::Task<QStringList> consoleTables();
    // Every column in declared order, at most `limite` rows, no ordering.
    QCoro::Task<console::Table> consoleOuvrirTable(QString table, int limite = console::lignesParTable);
    // One statement as typed, kept out of the prepared-statement cache: a statement that
    // yields columns is a read (at most `plafond` rows), any other a write with its own change
    // count. A transaction it leaves open is rolled back in the same job.
    QCoro::Task<console::Resultat> consoleExecuter(QString sql, int plafond = console::plafondLecture);
    // Every field given, an empty one as an empty text (no column default applies).
    QCoro::Task<> consoleAjouterLigne(QString table, QMap<QString, QString> champs);
    // Writes the fields whose text differs from the loaded one; an emptied field becomes NULL
    // where the column allows it. Nothing to write does nothing.
    QCoro::Task<> consoleModifierLigne(QString table, console::Ligne ligne, QMap<QString, QString> champs);
    QCoro::Task<> consoleSupprimerLigne(QString table, console::Ligne ligne);
    // Gives the count of deleted rows.
    QCoro::Task<int> consoleSupprimerTout(QString table);

protected:
    MagasinConsole() = default;
};
