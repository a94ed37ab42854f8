#pragma once

#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolButton;
class QVBoxLayout;
class QWidget;

// What both tabs of the database console share: the superadmin check, the questions and the
// table list column.
namespace consoleCommun {

// Asked at the start of every operation and again after each dialog.
bool autorise();
QString texteRefus();

QString questionSupprimerLigne();
QString questionToutSupprimer(const QString &table);

// The key column by the console's row rule: "id" when there is one, else the first column.
QString colonneCle(const QStringList &colonnes);

// The left column: "Tables", a refresh button, the list of tiles (monospace).
struct ColonneTables
{
    QWidget *racine = nullptr;
    QToolButton *rafraichir = nullptr;
    QListWidget *liste = nullptr;
    QVBoxLayout *corps = nullptr;
};
ColonneTables construireColonneTables(QWidget *parent);
// Fills the tiles when they changed; highlights the open table's tile.
void remplirTables(QListWidget *liste, const QStringList &tables, const QString &ouverte, const QString &couleur);
// The table a tile of that list stands for (its text is the name as shown).
QString nomTable(const QListWidgetItem *tuile);

QLabel *texteCentre(const QString &texte, QWidget *parent);

} // namespace consoleCommun
