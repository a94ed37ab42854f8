#pragma once

#include "screens/settings/console_tab_state.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QListWidget;
class QVBoxLayout;
class TableView;

// What both tabs of the console show the same way: the tables column and the pane, kept in
// step with the tab's state. A tab lays its own parts around them and says what its pane holds.
class ConsoleTab : public QWidget
{
    Q_OBJECT

public:
    QListWidget *listeTables() const { return m_liste; }
    // The table view shown in the pane, or null.
    TableView *tableView() const;
    // The pane's current content: "chargement", "erreur", "aucune", "table" (and the local
    // tab's "resultat").
    QString contenuPanneau() const { return m_clePanneau.section(QLatin1Char('|'), 0, 0); }

protected:
    explicit ConsoleTab(QWidget *parent) : QWidget(parent) {}

    // The tables column and the pane side by side in `corps`, driving `etat`.
    consoleCommun::Corps construireCorps(QHBoxLayout *corps, ConsoleTabState *etat);
    // Follows the state from now on and loads its tables.
    void demarrer();
    virtual void actualiser() = 0;

    // The wheel and the tiles, the open table's tile in `couleur`.
    void actualiserTables(const QString &couleur);
    // The pane's key ("genre|…": a new version builds it again); a failure goes to the pane
    // unless `erreurAuPanneau` is false.
    QString clePanneau(bool erreurAuPanneau) const;
    // Builds the pane again when `cle` changed; `fabrique` gives the tab's own kinds (null for
    // the shared ones).
    void montrerPanneau(const QString &cle, const std::function<QWidget *(const QString &genre)> &fabrique = {});
    // The error banner in `ou`, rebuilt when its text changed.
    void montrerBanniere(QVBoxLayout *ou, QString &cle, const std::optional<QString> &texte);

private:
    ConsoleTabState *m_etat = nullptr;
    QListWidget *m_liste = nullptr;
    QWidget *m_chargementListe = nullptr;
    QVBoxLayout *m_panneau = nullptr;
    QWidget *m_contenu = nullptr;
    QString m_clePanneau;
};
