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
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TableView;

// State of the console's server tab: the tables of the server's database and the open
// table, over the "/debugdb" calls. Testable without a window; `hote` is where dialogs and
// snack bars go. Every operation checks the superadmin first and never throws.
class MysqlTabState : public QObject
{
    Q_OBJECT

public:
    explicit MysqlTabState(QWidget *hote = nullptr, QObject *parent = nullptr);

    const QStringList &tables() const { return m_tables; }
    const std::optional<QString> &selectedTable() const { return m_selectedTable; }
    // The rows shown and the table they were read from (row actions act on that one).
    const QStringList &columns() const { return m_columns; }
    const QList<QVariantList> &rows() const { return m_rows; }
    const std::optional<QString> &tableChargee() const { return m_tableChargee; }
    bool loading() const { return m_chargementListe || m_chargementTable; }
    const std::optional<QString> &error() const { return m_error; }
    quint64 version() const { return m_version; }

    QCoro::Task<> chargerTables();
    // Only the open started last sets what is shown.
    QCoro::Task<> ouvrirTable(QString table);
    QCoro::Task<> ajouterLigne(QString table);
    // One PUT per changed field, the key column never sent as a change.
    QCoro::Task<> editerLigne(QString table, console::Ligne ligne);
    QCoro::Task<> supprimerLigne(QString table, console::Ligne ligne);
    // One DELETE per loaded row, in order; the first failure stops it.
    QCoro::Task<> supprimerTouteLaTable(QString table);

    console::Ligne ligne(int index) const;

    QCoro::Task<bool> confirmer(QString message);
    void showErreur(const QString &texte);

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
    quint64 m_version = 0;
    quint64 m_derniereListe = 0;
    quint64 m_derniereOuverture = 0;
};

// "MySQL distant": the tables column and the table pane, without a statement box.
class MysqlTab : public QWidget
{
    Q_OBJECT

public:
    explicit MysqlTab(QWidget *parent = nullptr);

    MysqlTabState *state() const { return m_state; }
    QListWidget *listeTables() const { return m_liste; }
    TableView *tableView() const;
    // "chargement", "erreur", "aucune", "table".
    QString contenuPanneau() const { return m_clePanneau.section(QLatin1Char('|'), 0, 0); }

private:
    void actualiser();

    MysqlTabState *m_state;
    QListWidget *m_liste;
    QWidget *m_chargementListe;
    QVBoxLayout *m_erreurListe;
    QVBoxLayout *m_panneau;
    QWidget *m_contenu = nullptr;
    QString m_clePanneau;
    QString m_cleErreurListe;
};
