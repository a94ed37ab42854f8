/*
 * Provides shared pieces for the database console screens: the permission check and fixed prompts,
 * the choice of a key column, a left column of table names, and the marking of the open table.
 * `construireColonneTables` builds a header holding a bold title and a refresh button above a list
 * without selection. `remplirTables` fills that list and then highlights the open table. The real
 * table name is stored on each item under its own role, because the item's visible text is passed
 * through `TexteControle::pourAffichage` and may differ from it.
 */
#include "screens/settings/console_commun.h"

#include "models/texte_controle.h"
#include "services/droits.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sits one above `Qt::UserRole`, which `remplirTables` uses to hold each item's marked flag, so
// the two values never overwrite each other.
constexpr int roleNomTable = Qt::UserRole + 1;

} // namespace

bool consoleCommun::autorise()
{
    return Droits::autorise(Action::ConsoleBase);
}

QString consoleCommun::texteRefus()
{
    return QStringLiteral("Réservé au superadministrateur : rien n'a été exécuté.");
}

QString consoleCommun::questionSupprimerLigne()
{
    return QStringLiteral("Supprimer cette ligne ?");
}

QString consoleCommun::questionToutSupprimer(const QString &table)
{
    return QStringLiteral("Supprimer TOUTES les lignes de \"") + table
        + QStringLiteral("\" ?\nCette action est irréversible.");
}

// Prefers a column named exactly "id"; otherwise the first column. An empty list gives an empty
// string through `value(0)`.
QString consoleCommun::colonneCle(const QStringList &colonnes)
{
    if (colonnes.contains(QStringLiteral("id")))
        return QStringLiteral("id");
    return colonnes.value(0);
}

// The returned struct holds raw pointers whose widgets belong to `racine`, which `parent` owns.
// The caller still has to place `racine` in a layout and connect `rafraichir`.
consoleCommun::ColonneTables consoleCommun::construireColonneTables(QWidget *parent)
{
    ColonneTables c;
    c.racine = new QWidget(parent);
    c.racine->setObjectName(QStringLiteral("colonneTables"));
    c.racine->setFixedWidth(220);
    c.corps = new QVBoxLayout(c.racine);
    c.corps->setContentsMargins(0, 0, 0, 0);
    c.corps->setSpacing(0);
    auto *entete = new QWidget(c.racine);
    entete->setObjectName(QStringLiteral("enteteTables"));
    // A plain QWidget paints a style sheet background only with this attribute set.
    entete->setAttribute(Qt::WA_StyledBackground);
    entete->setStyleSheet(QStringLiteral("#enteteTables { background: " THEME_CSS_GREY200 "; }"));
    auto *ligne = new QHBoxLayout(entete);
    ligne->setContentsMargins(10, 4, 4, 4);
    auto *titre = new Etiquette(QStringLiteral("Tables"), entete);
    QFont gras = titre->font();
    gras.setBold(true);
    titre->setFont(gras);
    ligne->addWidget(titre, 1);
    c.rafraichir = new QToolButton(entete);
    c.rafraichir->setObjectName(QStringLiteral("rafraichir"));
    c.rafraichir->setIcon(materialIcon(QStringLiteral("refresh"), QColor(0x5F, 0x63, 0x68), 18));
    c.rafraichir->setToolTip(QStringLiteral("Rafraîchir"));
    c.rafraichir->setAutoRaise(true);
    ligne->addWidget(c.rafraichir);
    c.corps->addWidget(entete);
    c.liste = new QListWidget(c.racine);
    c.liste->setObjectName(QStringLiteral("listeTables"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    c.liste->setFont(mono);
    c.liste->setFrameShape(QFrame::NoFrame);
    // The open table is shown by the background colour set in `remplirTables`, not by the
    // selection.
    c.liste->setSelectionMode(QAbstractItemView::NoSelection);
    c.corps->addWidget(c.liste, 1);
    return c;
}

// `tuile` must not be null. This reads the stored name, not the displayed text.
QString consoleCommun::nomTable(const QListWidgetItem *tuile)
{
    return tuile->data(roleNomTable).toString();
}

void consoleCommun::remplirTables(QListWidget *liste, const QStringList &tables, const QString &ouverte,
                                  const QString &couleur)
{
    // Compares the stored names in their order with the new list. Items are rebuilt only when the
    // two differ, so the same tables in a new order still trigger a rebuild.
    QStringList actuelles;
    for (int i = 0; i < liste->count(); ++i)
        actuelles.append(nomTable(liste->item(i)));
    if (actuelles != tables) {
        liste->clear();
        // A name the database gives, shown through the display helper; the name itself kept.
        for (const QString &table : tables) {
            auto *tuile = new QListWidgetItem(TexteControle::pourAffichage(table), liste);
            tuile->setData(roleNomTable, table);
        }
    }
    // Runs on every call, even when the items were kept, so moving the highlight needs no rebuild.
    // Exactly the item whose stored name equals `ouverte` is coloured with `couleur`, and every
    // other item has its background cleared.
    for (int i = 0; i < liste->count(); ++i) {
        QListWidgetItem *tuile = liste->item(i);
        const bool marquee = nomTable(tuile) == ouverte;
        tuile->setBackground(marquee ? QBrush(QColor(couleur)) : QBrush());
        tuile->setData(Qt::UserRole, marquee);
    }
}

// Builds a centred, word-wrapped grey label used as the placeholder text of a console area.
QLabel *consoleCommun::texteCentre(const QString &texte, QWidget *parent)
{
    auto *etiquette = new Etiquette(texte, parent);
    etiquette->setAlignment(Qt::AlignCenter);
    etiquette->setWordWrap(true);
    etiquette->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 ";"));
    return etiquette;
}
