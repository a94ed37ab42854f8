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
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// State of the console's server tab: the tables of the server's database and the open
// table, over the "/debugdb" calls.
class MysqlTabState : public ConsoleTabState
{
    Q_OBJECT

public:
    explicit MysqlTabState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

protected:
    QCoro::Task<QStringList> lireTables() override;
    QCoro::Task<console::Table> lireTable(QString table) override;
    // One member per column, in column order, an empty field as an empty text.
    QCoro::Task<> ecrireAjout(QString table, QStringList colonnes, QMap<QString, QString> champs) override;
    // One PUT per changed field, the key column never sent as a change.
    QCoro::Task<> ecrireModification(QString table, console::Ligne ligne, QMap<QString, QString> champs) override;
    QCoro::Task<> ecrireSuppression(QString table, console::Ligne ligne) override;
    // One DELETE per loaded row, in order; the first failure stops it. Nothing is sent when
    // the key column does not tell the loaded rows apart.
    QCoro::Task<> ecrireToutSupprimer(QString table, console::Table chargee) override;
    QString texteEchec(const std::exception &e) const override;
    // The server reaches every row whose key column holds the value: the row must be the
    // only loaded one with it (and not NULL).
    std::optional<QString> refusAdressage(const QString &table, const console::Ligne &ligne,
                                          bool suppression) const override;
};

// "MySQL distant": the tables column and the table pane, without a statement box.
class MysqlTab : public ConsoleTab
{
    Q_OBJECT

public:
    explicit MysqlTab(QWidget *parent = nullptr);

    MysqlTabState *state() const { return m_state; }

private:
    void actualiser() override;

    MysqlTabState *m_state;
    QVBoxLayout *m_erreurListe;
    QString m_cleErreurListe;
};
