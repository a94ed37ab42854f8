/*
 * Builds and refreshes the parts both console tabs share around a ConsoleTabState: the tables
 * column, the pane and the error banners. A tab calls construireCorps first, then demarrer; after
 * that each changed signal runs the tab's actualiser, which uses clePanneau and montrerPanneau to
 * rebuild the pane only when its key moves.
 */
#include "screens/settings/console_tab.h"

#include "screens/settings/console_commun.h"
#include "screens/settings/console_table_view.h"
#include "widgets/progress_indicator.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

TableView *ConsoleTab::tableView() const
{
    return qobject_cast<TableView *>(m_contenu);
}

consoleCommun::Corps ConsoleTab::construireCorps(QHBoxLayout *corps, ConsoleTabState *etat)
{
    m_etat = etat;
    const consoleCommun::Corps c = consoleCommun::construireCorps(corps, this, etat);
    m_liste = c.liste;
    m_chargementListe = c.chargementListe;
    m_panneau = c.panneau;
    return c;
}

void ConsoleTab::demarrer()
{
    // Connected before the load starts, since chargerTables emits changed before its first await.
    connect(m_etat, &ConsoleTabState::changed, this, &ConsoleTab::actualiser);
    actualiser();
    consoleCommun::lancer(m_etat->chargerTables());
}

void ConsoleTab::actualiserTables(const QString &couleur)
{
    const ConsoleTabState &s = *m_etat;
    // The wheel shows only for a load with no tiles yet; a refresh keeps the old tiles on screen
    // instead.
    m_chargementListe->setVisible(s.loading() && s.tables().isEmpty());
    consoleCommun::remplirTables(m_liste, s.tables(), s.selectedTable().value_or(QString()), couleur);
}

QString ConsoleTab::clePanneau(bool erreurAuPanneau) const
{
    const ConsoleTabState &s = *m_etat;
    if (s.loading())
        return QStringLiteral("chargement");
    if (s.error() && erreurAuPanneau)
        return QStringLiteral("erreur|") + *s.error();
    if (!s.selectedTable())
        return QStringLiteral("aucune");
    // Loading wins over a failure, and a failure over the prompt. The version makes each read give
    // a new key, e.g. "table|3" then "table|4", so the view is rebuilt with the new rows.
    return QStringLiteral("table|%1").arg(s.version());
}

void ConsoleTab::montrerPanneau(const QString &cle, const std::function<QWidget *(const QString &)> &fabrique)
{
    if (cle == m_clePanneau && m_contenu)
        return;
    m_clePanneau = cle;
    if (m_contenu) {
        m_panneau->removeWidget(m_contenu);
        m_contenu->hide();
        // Deferred to the event loop, so the old content outlives any callback of its own that led
        // here.
        m_contenu->deleteLater();
    }
    const QString genre = contenuPanneau();
    m_contenu = fabrique ? fabrique(genre) : nullptr;
    if (!m_contenu)
        m_contenu = consoleCommun::contenuPanneau(genre, m_etat, this);
    m_panneau->addWidget(m_contenu, 1);
}

void ConsoleTab::montrerBanniere(QVBoxLayout *ou, QString &cle, const std::optional<QString> &texte)
{
    const QString nouvelle = texte.value_or(QString());
    // An empty error has a banner too: an empty key may still have one to take down.
    if (nouvelle == cle && !(nouvelle.isEmpty() && ou->count() > 0))
        return;
    cle = nouvelle;
    while (QLayoutItem *item = ou->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (texte)
        ou->addWidget(new ErrorBanner(*texte, this));
}
