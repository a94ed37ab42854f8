/*
 * Drives the console's remote-server tab: reads table names and table contents through
 * ConsoleServeur, and turns add, edit, delete and delete-all into its calls. The server picks out
 * a row by one key column's value, chosen by consoleCommun::colonneCle. refusAdressage and
 * ecrireToutSupprimer therefore first check with raisonCle that the value is present, not NULL,
 * and held by exactly one loaded row. A refusal is returned as a message for a single row; for
 * delete-all it is thrown before any request. MysqlTab builds the shared console body and adds an
 * error area for the case where the table list could not be read.
 */
#include "screens/settings/mysql_tab.h"

#include "screens/settings/console_commun.h"
#include "screens/settings/console_table_view.h"
#include "services/console_serveur.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

QString texteCle(const QVariant &valeur)
{
    return console::texte(valeur);
}

// Why the key value of `valeurs` does not single out one of `lignes` (column `position`).
std::optional<QString> raisonCle(const QString &cle, qsizetype position, const QList<QVariantList> &lignes,
                                 const QVariant &valeur)
{
    // Each refusal starts from this phrase and adds the reason, so all of them name the key
    // column.
    const QString debut = QStringLiteral("la colonne « %1 », par laquelle le serveur désigne une ligne, ").arg(cle);
    if (position < 0)
        return debut + QStringLiteral("manque à cette ligne.");
    if (valeur.isNull())
        return debut + QStringLiteral("est vide (NULL) : elle ne désigne aucune ligne avec certitude.");
    const QString texte = texteCle(valeur);
    // The loaded rows are compared as texts, the way the value is sent. NULL cells never count as
    // a match.
    qsizetype memes = 0;
    for (const QVariantList &l : lignes) {
        const QVariant v = l.value(position);
        if (!v.isNull() && texteCle(v) == texte)
            ++memes;
    }
    // For example, key values 1, 2, 2: the value 1 gives one match and passes; the value 2 gives
    // two matches and is refused; the value 3 gives none and is refused.
    if (memes == 0)
        return debut + QStringLiteral("vaut « %1 », qui n’est plus dans les lignes chargées : rouvrez la table.").arg(texte);
    if (memes > 1)
        return debut
               + QStringLiteral("vaut « %1 » dans %2 lignes chargées : le serveur les toucherait toutes.").arg(texte).arg(memes);
    return std::nullopt;
}

} // namespace

MysqlTabState::MysqlTabState(std::shared_ptr<HotePage> hote, QObject *parent)
    : ConsoleTabState(std::move(hote), parent)
{
}

QString MysqlTabState::texteEchec(const std::exception &e) const
{
    // The delete-all refusal is thrown as UTF-8 bytes from toStdString, and fromUtf8 turns them
    // back into the same French text.
    return QString::fromUtf8(e.what());
}

QCoro::Task<QStringList> MysqlTabState::lireTables()
{
    co_return co_await ConsoleServeur::lireTables();
}

QCoro::Task<console::Table> MysqlTabState::lireTable(QString table)
{
    ConsoleServeur::Table lue = co_await ConsoleServeur::lireTable(table);
    co_return console::Table{lue.colonnes, lue.lignes};
}

QCoro::Task<> MysqlTabState::ecrireAjout(QString table, QStringList colonnes, QMap<QString, QString> champs)
{
    // One member per column of the open table, in its order, an empty field as an empty
    // text: what the server does with it is its own choice.
    QList<QPair<QString, QString>> membres;
    membres.reserve(colonnes.size());
    for (const QString &colonne : colonnes)
        membres.append({colonne, champs.value(colonne)});
    co_await ConsoleServeur::ajouterLigne(table, membres);
}

std::optional<QString> MysqlTabState::refusAdressage(const QString &table, const console::Ligne &ligne,
                                                     bool suppression) const
{
    const QString action = suppression ? QStringLiteral("Ligne non supprimée : ") : QStringLiteral("Ligne non modifiée : ");
    // A row from a table that is no longer the loaded one cannot be checked against m_rows, so it
    // is refused.
    if (m_tableChargee != table)
        return action + QStringLiteral("la table « %1 » n’est plus celle qui est affichée : rouvrez-la.").arg(table);
    const QString cle = consoleCommun::colonneCle(ligne.colonnes);
    const qsizetype position = m_columns.indexOf(cle);
    // The key must be both among the loaded columns, which gives its position in m_rows, and in
    // the row itself, which gives the value to look up.
    if (position < 0 || ligne.colonnes.indexOf(cle) < 0)
        return action + QStringLiteral("aucune colonne ne désigne la ligne.");
    if (const auto raison = raisonCle(cle, position, m_rows, ligne.valeurs.value(ligne.colonnes.indexOf(cle))))
        return action + *raison;
    return std::nullopt;
}

QCoro::Task<> MysqlTabState::ecrireModification(QString table, console::Ligne ligne, QMap<QString, QString> champs)
{
    const QString cle = consoleCommun::colonneCle(ligne.colonnes);
    // The key value is taken from the row as it was loaded, before the edit, so the server finds
    // the row it held.
    const QString valeurCle = console::texte(ligne.valeurs.value(ligne.colonnes.indexOf(cle)));
    for (int i = 0; i < ligne.colonnes.size(); ++i) {
        const QString &colonne = ligne.colonnes.at(i);
        const QString texte = champs.value(colonne);
        // Unchanged columns are skipped by comparing texts. The key column is never sent as a
        // change, so its field's edit is dropped.
        if (colonne == cle || texte == console::texte(ligne.valeurs.value(i)))
            continue;
        // One request per changed column, in column order. An exception from one of them ends the
        // loop, and the later columns are not sent.
        co_await ConsoleServeur::modifierCellule(table, cle, valeurCle, colonne, texte);
    }
}

QCoro::Task<> MysqlTabState::ecrireSuppression(QString table, console::Ligne ligne)
{
    const QString cle = consoleCommun::colonneCle(ligne.colonnes);
    co_await ConsoleServeur::supprimerLigne(table, cle, console::texte(ligne.valeurs.value(ligne.colonnes.indexOf(cle))));
}

QCoro::Task<> MysqlTabState::ecrireToutSupprimer(QString table, console::Table chargee)
{
    const QString cle = consoleCommun::colonneCle(chargee.colonnes);
    const qsizetype position = chargee.colonnes.indexOf(cle);
    // Every row checked before the first DELETE: a repeated key would reach rows twice, and
    // rows the table's read did not return.
    for (const QVariantList &valeurs : chargee.lignes) {
        // If any row fails the check, nothing is deleted. For example, with keys 4, 4, 7, the
        // first row already throws.
        if (const auto raison = raisonCle(cle, position, chargee.lignes, valeurs.value(position)))
            throw std::runtime_error(
                (QStringLiteral("Rien n’a été supprimé : ") + *raison).toStdString());
    }
    for (const QVariantList &valeurs : chargee.lignes)
        co_await ConsoleServeur::supprimerLigne(table, cle, console::texte(valeurs.value(position)));
}

MysqlTab::MysqlTab(QWidget *parent)
    : ConsoleTab(parent)
    , m_state(new MysqlTabState(HoteEcran::de(this), this))
{
    auto *corps = new QHBoxLayout(this);
    corps->setContentsMargins(0, 0, 0, 0);
    corps->setSpacing(0);
    // construireCorps builds the tables column and the pane inside `corps`, sharing the state with
    // them.
    const consoleCommun::Corps c = construireCorps(corps, m_state);
    m_erreurListe = new QVBoxLayout;
    m_erreurListe->setContentsMargins(6, 6, 6, 0);
    // The error list goes at position 2 in the tables column, so its banner sits among the
    // column's first items.
    c.colonne->insertLayout(2, m_erreurListe);
    demarrer();
}

void MysqlTab::actualiser()
{
    const MysqlTabState &s = *m_state;
    actualiserTables(QStringLiteral(THEME_CSS_ORANGE100));
    // The tables that could not be listed: said under the column, the pane left empty.
    const bool erreurListe = s.error() && s.tables().isEmpty() && !s.loading() && !s.error()->isEmpty();
    montrerBanniere(m_erreurListe, m_cleErreurListe, erreurListe ? s.error() : std::nullopt);
    // The pane shown depends only on whether a table is selected.
    montrerPanneau(clePanneau(s.selectedTable().has_value()));
}
