#pragma once

#include <QObject>
#include <QWidget>

class MysqlTab;
class QStackedWidget;
class QTabBar;
class SqliteTab;

// The console's tab controller: which tab is on display. A tab keeps its state only while it
// is shown; coming back to it starts it afresh.
class SuperAdminDatabasePageState : public QObject
{
    Q_OBJECT

public:
    enum Onglet { local = 0, distant = 1 };

    explicit SuperAdminDatabasePageState(QObject *parent = nullptr);

    Onglet onglet() const { return m_onglet; }
    void choisir(Onglet onglet);

Q_SIGNALS:
    void ongletChange(SuperAdminDatabasePageState::Onglet onglet);

private:
    Onglet m_onglet = local;
};

// "Base de données — SUPERADMIN": the database console of the built-in superadmin, with the
// tabs "SQLite local" and "MySQL distant". Built for anyone else, it shows a refusal and
// runs nothing.
class SuperAdminDatabasePage : public QWidget
{
    Q_OBJECT

public:
    explicit SuperAdminDatabasePage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Base de données — SUPERADMIN"); }

    // Null when the page was built for another account.
    SuperAdminDatabasePageState *state() const { return m_state; }
    QTabBar *barreOnglets() const { return m_onglets; }
    // The tab on display (the other one is null).
    SqliteTab *ongletLocal() const;
    MysqlTab *ongletDistant() const;

private:
    void afficher(SuperAdminDatabasePageState::Onglet onglet);

    SuperAdminDatabasePageState *m_state = nullptr;
    QTabBar *m_onglets = nullptr;
    QStackedWidget *m_corps = nullptr;
    QWidget *m_courant = nullptr;
};
