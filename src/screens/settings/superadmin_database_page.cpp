/*
 * Builds the superadmin database screen: a title bar, then either a refusal text or a tab bar over
 * a stacked body that holds one console tab at a time. Tab bar clicks and swipes on the body both
 * go through SuperAdminDatabasePageState::choisir, whose ongletChange signal keeps the bar's index
 * in step and calls afficher. afficher destroys the tab being left and creates the one chosen, so
 * a tab's state lasts only while it is on display.
 */
#include "screens/settings/superadmin_database_page.h"

#include "screens/settings/console_commun.h"
#include "screens/settings/mysql_tab.h"
#include "screens/settings/sqlite_tab.h"
#include "widgets/balayage.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

const QColor rougeFonce(0xB7, 0x1C, 0x1C);

} // namespace

SuperAdminDatabasePageState::SuperAdminDatabasePageState(QObject *parent)
    : QObject(parent)
{
}

void SuperAdminDatabasePageState::choisir(Onglet onglet)
{
    // Choosing the tab already shown emits nothing and rebuilds nothing.
    if (onglet == m_onglet)
        return;
    m_onglet = onglet;
    Q_EMIT ongletChange(onglet);
}

SuperAdminDatabasePage::SuperAdminDatabasePage(QWidget *parent)
    : QWidget(parent)
{
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);

    auto *barre = new TitleBar(titre(), this);
    barre->setColours(rougeFonce, Qt::white);
    barre->setBackButton();
    colonne->addWidget(barre);

    // For any other account the page stops here, so the state, tab bar and body all stay null.
    if (!consoleCommun::autorise()) {
        auto *refus = consoleCommun::texteCentre(QStringLiteral("Cet écran est réservé au superadministrateur."), this);
        refus->setObjectName(QStringLiteral("refus"));
        colonne->addWidget(refus, 1);
        return;
    }

    m_state = new SuperAdminDatabasePageState(this);
    auto *fondOnglets = new QWidget(this);
    fondOnglets->setObjectName(QStringLiteral("fondOnglets"));
    fondOnglets->setAttribute(Qt::WA_StyledBackground);
    fondOnglets->setStyleSheet(QStringLiteral("#fondOnglets { background: " THEME_CSS_RED900 "; }"));
    auto *ligneOnglets = new QVBoxLayout(fondOnglets);
    ligneOnglets->setContentsMargins(0, 0, 0, 0);
    m_onglets = new QTabBar(fondOnglets);
    m_onglets->setObjectName(QStringLiteral("onglets"));
    m_onglets->setExpanding(true);
    m_onglets->setDrawBase(false);
    m_onglets->addTab(materialIcon(QStringLiteral("storage"), Qt::white, 20), QStringLiteral("SQLite local"));
    m_onglets->addTab(materialIcon(QStringLiteral("cloud"), Qt::white, 20), QStringLiteral("MySQL distant"));
    m_onglets->setStyleSheet(QStringLiteral(
        "QTabBar::tab { background: transparent; color: rgba(255, 255, 255, 153); padding: 8px 16px; "
        "border: none; border-bottom: 2px solid transparent; } "
        "QTabBar::tab:selected { color: white; border-bottom: 2px solid white; }"));
    ligneOnglets->addWidget(m_onglets);
    colonne->addWidget(fondOnglets);

    m_corps = new QStackedWidget(this);
    m_corps->setAttribute(Qt::WA_AcceptTouchEvents);
    colonne->addWidget(m_corps, 1);
    // Swiping the body goes to the tab beside, as tapping it does.
    new Balayage(m_corps, [this](int sens) {
        const int cible = m_onglets->currentIndex() + sens;
        if (cible >= 0 && cible < m_onglets->count())
            m_onglets->setCurrentIndex(cible);
    });
    connect(m_onglets, &QTabBar::currentChanged, this, [this](int index) {
        // Index 1 maps to the remote tab and any other index to the local one.
        m_state->choisir(index == 1 ? SuperAdminDatabasePageState::distant : SuperAdminDatabasePageState::local);
    });
    connect(m_state, &SuperAdminDatabasePageState::ongletChange, this, [this](SuperAdminDatabasePageState::Onglet o) {
        // The bar is set only when it differs. The currentChanged this emits calls choisir with
        // the tab already chosen, which returns at once, so there is no loop.
        if (m_onglets->currentIndex() != int(o))
            m_onglets->setCurrentIndex(int(o));
        afficher(o);
    });
    // Called directly because the state already starts on local, so choisir(local) would do
    // nothing.
    afficher(SuperAdminDatabasePageState::local);
}

SqliteTab *SuperAdminDatabasePage::ongletLocal() const
{
    // qobject_cast gives null when the remote tab is shown or when no tab was built.
    return qobject_cast<SqliteTab *>(m_courant);
}

MysqlTab *SuperAdminDatabasePage::ongletDistant() const
{
    return qobject_cast<MysqlTab *>(m_courant);
}

void SuperAdminDatabasePage::afficher(SuperAdminDatabasePageState::Onglet onglet)
{
    // The tab left behind drops its state; the one shown starts afresh.
    if (m_courant) {
        m_corps->removeWidget(m_courant);
        m_courant->hide();
        // The old tab is deleted by the event loop rather than at once.
        m_courant->deleteLater();
    }
    if (onglet == SuperAdminDatabasePageState::local)
        m_courant = new SqliteTab(m_corps);
    else
        m_courant = new MysqlTab(m_corps);
    m_corps->addWidget(m_courant);
    m_corps->setCurrentWidget(m_courant);
}
