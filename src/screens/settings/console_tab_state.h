#pragma once

#include "database/console_lignes.h"
#include "widgets/hote_page.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

class QHBoxLayout;
class QListWidget;
class QVBoxLayout;

// What both tabs of the database console hold and do: the table list, the open table and the
// row actions, each checking the superadmin before and again after its dialog. A tab says
// where the rows are read and written. Testable without a window; `hote` is where dialogs and
// snack bars go. No operation throws.
class ConsoleTabState : public QObject
{
    Q_OBJECT

public:
    explicit ConsoleTabState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    const QStringList &tables() const { return m_tables; }
    const std::optional<QString> &selectedTable() const { return m_selectedTable; }
    // The rows shown and the table they were read from (row actions act on that one).
    const QStringList &columns() const { return m_columns; }
    const QList<QVariantList> &rows() const { return m_rows; }
    const std::optional<QString> &tableChargee() const { return m_tableChargee; }
    bool loading() const { return m_chargementListe || m_chargementTable; }
    const std::optional<QString> &error() const { return m_error; }
    // Changes whenever the rows shown change.
    quint64 version() const { return m_version; }

    QCoro::Task<> chargerTables();
    // Only the open started last sets what is shown.
    QCoro::Task<> ouvrirTable(QString table);
    QCoro::Task<> ajouterLigne(QString table);
    QCoro::Task<> editerLigne(QString table, console::Ligne ligne);
    QCoro::Task<> supprimerLigne(QString table, console::Ligne ligne);
    QCoro::Task<> supprimerTouteLaTable(QString table);

    // A loaded row, as the row actions address it.
    console::Ligne ligne(int index) const;

    // "Confirmer": "Annuler" or a tap outside answers false, the red "Confirmer" true.
    QCoro::Task<bool> confirmer(QString message);
    // A red snack bar over the screen while it is shown.
    void showErreur(const QString &texte);

Q_SIGNALS:
    void changed();

protected:
    virtual QCoro::Task<QStringList> lireTables() = 0;
    virtual QCoro::Task<console::Table> lireTable(QString table) = 0;
    // `colonnes` are the loaded table's (empty when another table is loaded).
    virtual QCoro::Task<> ecrireAjout(QString table, QStringList colonnes, QMap<QString, QString> champs) = 0;
    virtual QCoro::Task<> ecrireModification(QString table, console::Ligne ligne, QMap<QString, QString> champs) = 0;
    virtual QCoro::Task<> ecrireSuppression(QString table, console::Ligne ligne) = 0;
    // `chargee`: the rows of this table loaded when the user asked (empty when another one was).
    virtual QCoro::Task<> ecrireToutSupprimer(QString table, console::Table chargee) = 0;
    virtual QString texteEchec(const std::exception &e) const = 0;
    // Why a row cannot be addressed alone for an edit (`suppression` false) or a delete; asked
    // before the dialog and again before anything is sent. None: it can.
    virtual std::optional<QString> refusAdressage(const QString &table, const console::Ligne &ligne,
                                                  bool suppression) const
    {
        Q_UNUSED(table);
        Q_UNUSED(ligne);
        Q_UNUSED(suppression);
        return std::nullopt;
    }
    // Called as a table starts opening.
    virtual void avantOuverture() {}

    // For a tab's own operations that replace the pane (the local tab's free statement).
    void oublierOuvertureEnCours()
    {
        ++m_derniereOuverture;
        m_chargementTable = false;
    }

    std::shared_ptr<HotePage> m_hote;
    QStringList m_tables;
    std::optional<QString> m_selectedTable;
    QStringList m_columns;
    QList<QVariantList> m_rows;
    std::optional<QString> m_tableChargee;
    bool m_chargementListe = true;
    bool m_chargementTable = false;
    std::optional<QString> m_error;
    quint64 m_version = 0;

private:
    // Runs a write; on failure shows it. True when it went through.
    QCoro::Task<bool> ecrire(QCoro::Task<> ecriture);
    bool refuseSiNonAutorise();
    // Shows why the row cannot be addressed alone, if it cannot.
    bool refuseSiNonAdressable(const QString &table, const console::Ligne &ligne, bool suppression);

    quint64 m_derniereListe = 0;
    quint64 m_derniereOuverture = 0;
};

namespace consoleCommun {

// Fire and forget from a button: the operations catch their own failures (lancer's log
// takes any other).
void lancer(QCoro::Task<> tache);

// The tables column (with its loading wheel), a thin separator and the pane, side by side in
// `corps`; the tiles and the refresh button drive `etat`.
struct Corps
{
    QListWidget *liste = nullptr;
    QWidget *chargementListe = nullptr;
    // The column's own layout: the title row, the wheel, then the tiles.
    QVBoxLayout *colonne = nullptr;
    QVBoxLayout *panneau = nullptr;
};
Corps construireCorps(QHBoxLayout *corps, QWidget *parent, ConsoleTabState *etat);

// The pane for "chargement", "erreur", "aucune" and "table" (the open table with its row
// actions on `etat`).
QWidget *contenuPanneau(const QString &genre, ConsoleTabState *etat, QWidget *parent);

} // namespace consoleCommun
