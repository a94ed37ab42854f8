#pragma once

#include "database/console_lignes.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TableView;

// State of the console's local tab: the tables of the local file, the open table (its first
// rows) and the result of the statement typed in the box. Testable without a window; `hote`
// is where dialogs and snack bars go. Every operation checks the superadmin first and never
// throws.
class SqliteTabState : public QObject
{
    Q_OBJECT

public:
    explicit SqliteTabState(QWidget *hote = nullptr, QObject *parent = nullptr);

    const QStringList &tables() const { return m_tables; }
    const std::optional<QString> &selectedTable() const { return m_selectedTable; }
    // The rows shown and the table they were read from (row actions act on that one).
    const QStringList &columns() const { return m_columns; }
    const QList<QVariantList> &rows() const { return m_rows; }
    const std::optional<QString> &tableChargee() const { return m_tableChargee; }
    bool loading() const { return m_chargementListe || m_chargementTable; }
    const std::optional<QString> &error() const { return m_error; }

    QString sql() const { return m_sql; }
    void setSql(const QString &sql) { m_sql = sql; }
    const std::optional<QStringList> &sqlColumns() const { return m_sqlColumns; }
    const QList<QVariantList> &sqlRows() const { return m_sqlRows; }
    // "100 000 premières lignes affichées" when a read was cut; else empty.
    QString sqlNote() const { return m_sqlNote; }
    const std::optional<QString> &sqlError() const { return m_sqlError; }
    bool sqlRunning() const { return m_sqlRunning; }
    // Changes whenever the rows or the result shown change.
    quint64 version() const { return m_version; }

    QCoro::Task<> chargerTables();
    // Only the open started last sets what is shown.
    QCoro::Task<> ouvrirTable(QString table);
    QCoro::Task<> executerSql();
    QCoro::Task<> ajouterLigne(QString table);
    QCoro::Task<> editerLigne(QString table, console::Ligne ligne);
    QCoro::Task<> supprimerLigne(QString table, console::Ligne ligne);
    QCoro::Task<> supprimerTouteLaTable(QString table);

    // A loaded row, as the row actions address it.
    console::Ligne ligne(int index) const;

    QCoro::Task<bool> confirmer(QString message);
    void showErreur(const QString &texte);

    static QString texteResultat(qint64 lignes);
    static QString texteTransactionAnnulee();

Q_SIGNALS:
    void changed();

private:
    QPointer<QWidget> m_hote;
    QStringList m_tables;
    std::optional<QString> m_selectedTable;
    QStringList m_columns;
    QList<QVariantList> m_rows;
    std::optional<QString> m_tableChargee;
    bool m_chargementListe = true;
    bool m_chargementTable = false;
    std::optional<QString> m_error;
    QString m_sql;
    std::optional<QStringList> m_sqlColumns;
    QList<QVariantList> m_sqlRows;
    QString m_sqlNote;
    std::optional<QString> m_sqlError;
    bool m_sqlRunning = false;
    quint64 m_version = 0;
    quint64 m_derniereListe = 0;
    quint64 m_derniereOuverture = 0;
};

// "SQLite local": the statement row above the tables column and the table pane.
class SqliteTab : public QWidget
{
    Q_OBJECT

public:
    explicit SqliteTab(QWidget *parent = nullptr);

    SqliteTabState *state() const { return m_state; }
    QPlainTextEdit *boiteSql() const { return m_boite; }
    QToolButton *executer() const { return m_executer; }
    QListWidget *listeTables() const { return m_liste; }
    // The table view shown in the pane, or null.
    TableView *tableView() const;
    // The pane's current content: "chargement", "erreur", "resultat", "aucune", "table".
    QString contenuPanneau() const { return m_clePanneau.section(QLatin1Char('|'), 0, 0); }

private:
    void actualiser();

    SqliteTabState *m_state;
    QPlainTextEdit *m_boite;
    QToolButton *m_executer;
    QVBoxLayout *m_banniere;
    QListWidget *m_liste;
    QWidget *m_chargementListe;
    QVBoxLayout *m_panneau;
    QWidget *m_contenu = nullptr;
    QString m_clePanneau;
    QString m_cleBanniere;
};
