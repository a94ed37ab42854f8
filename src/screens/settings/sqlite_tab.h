#pragma once

#include "screens/settings/console_tab.h"
#include "screens/settings/console_tab_state.h"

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
class QPlainTextEdit;
class QStackedWidget;
class ProgressIndicator;
class QToolButton;
class QVBoxLayout;

// State of the console's local tab: the tables of the local file, the open table (its first
// rows) and the result of the statement typed in the box. Testable without a window; `hote`
// is where dialogs and snack bars go. Every operation checks the superadmin first and never
// throws.
class SqliteTabState : public ConsoleTabState
{
    Q_OBJECT

public:
    explicit SqliteTabState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    QString sql() const { return m_sql; }
    void setSql(const QString &sql) { m_sql = sql; }
    const std::optional<QStringList> &sqlColumns() const { return m_sqlColumns; }
    const QList<QVariantList> &sqlRows() const { return m_sqlRows; }
    // "100 000 premières lignes affichées" when a read was cut; else empty.
    QString sqlNote() const { return m_sqlNote; }
    const std::optional<QString> &sqlError() const { return m_sqlError; }
    bool sqlRunning() const { return m_sqlRunning; }

    QCoro::Task<> executerSql();

    static QString texteResultat(qint64 lignes);
    static QString texteTransactionAnnulee();

protected:
    QCoro::Task<QStringList> lireTables() override;
    QCoro::Task<console::Table> lireTable(QString table) override;
    QCoro::Task<> ecrireAjout(QString table, QStringList colonnes, QMap<QString, QString> champs) override;
    QCoro::Task<> ecrireModification(QString table, console::Ligne ligne, QMap<QString, QString> champs) override;
    QCoro::Task<> ecrireSuppression(QString table, console::Ligne ligne) override;
    QCoro::Task<> ecrireToutSupprimer(QString table, console::Table chargee) override;
    QString texteEchec(const std::exception &e) const override;
    // An open table replaces the statement's result.
    void avantOuverture() override;

private:
    QString m_sql;
    std::optional<QStringList> m_sqlColumns;
    QList<QVariantList> m_sqlRows;
    QString m_sqlNote;
    std::optional<QString> m_sqlError;
    bool m_sqlRunning = false;
};

// "SQLite local": the statement row above the tables column and the table pane.
class SqliteTab : public ConsoleTab
{
    Q_OBJECT

public:
    explicit SqliteTab(QWidget *parent = nullptr);

    SqliteTabState *state() const { return m_state; }
    QPlainTextEdit *boiteSql() const { return m_boite; }
    QToolButton *executer() const { return m_executer; }

private:
    void actualiser() override;

    SqliteTabState *m_state;
    QPlainTextEdit *m_boite;
    QToolButton *m_executer;
    ProgressIndicator *m_anneauExecution;
    QVBoxLayout *m_banniere;
    QString m_cleBanniere;
};
