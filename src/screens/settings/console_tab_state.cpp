/*
 * Holds the shared console logic: the table list, the open table and the four row actions, reading
 * and writing through the tab's virtual overrides. Each action checks the right, opens its dialog,
 * checks again, writes through ecrire and, once the write went through, reopens the table. Long
 * calls keep a QPointer and a sequence number, so a result arriving after the object is gone or
 * after a newer call is dropped. construireCorps and contenuPanneau wire a tab's widgets to these
 * operations.
 */
#include "screens/settings/console_tab_state.h"

#include "screens/settings/console_commun.h"
#include "screens/settings/console_table_view.h"
#include "screens/settings/dialogue_ligne.h"
#include "services/tache_lancee.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

ConsoleTabState::ConsoleTabState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent)
    , m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr))
{
}

console::Ligne ConsoleTabState::ligne(int index) const
{
    // QList::value gives an empty list for an index out of range, so a stale index yields the
    // current columns with no values.
    return console::Ligne{m_columns, m_rows.value(index)};
}

QCoro::Task<bool> ConsoleTabState::confirmer(QString message)
{
    // The local copy keeps the host alive across the await even if this state is destroyed
    // meanwhile.
    const std::shared_ptr<HotePage> hote = m_hote;
    co_return co_await hote->confirmer(QStringLiteral("Confirmer"), message, QStringLiteral("Confirmer"), true);
}

void ConsoleTabState::showErreur(const QString &texte)
{
    // Only over the screen while it is shown.
    if (!m_hote->present() || (m_hote->page() && !m_hote->page()->isVisible()))
        return;
    m_hote->erreur(texte);
}

bool ConsoleTabState::refuseSiNonAutorise()
{
    if (consoleCommun::autorise())
        return false;
    showErreur(consoleCommun::texteRefus());
    return true;
}

bool ConsoleTabState::refuseSiNonAdressable(const QString &table, const console::Ligne &ligne, bool suppression)
{
    const auto refus = refusAdressage(table, ligne, suppression);
    if (refus)
        showErreur(*refus);
    return refus.has_value();
}

QCoro::Task<> ConsoleTabState::chargerTables()
{
    // Refused: the error goes to the pane and the list's wheel stops, with nothing read.
    if (!consoleCommun::autorise()) {
        m_error = consoleCommun::texteRefus();
        m_chargementListe = false;
        Q_EMIT changed();
        co_return;
    }
    QPointer<ConsoleTabState> self(this);
    // Each load takes a new number. Example: loads 1 and 2 are started and 1 ends last; 1 != 2, so
    // its result is dropped.
    const quint64 numero = ++m_derniereListe;
    m_chargementListe = true;
    m_error.reset();
    Q_EMIT changed();
    std::optional<QStringList> tables;
    QString echec;
    try {
        tables = co_await lireTables();
    } catch (const std::exception &e) {
        // texteEchec is virtual, so it is called only while the object still exists.
        echec = self ? texteEchec(e) : QString();
    }
    if (!self || numero != m_derniereListe)
        co_return;
    // On failure the previous tiles stay and only the error is set.
    if (tables)
        m_tables = *tables;
    else
        m_error = echec;
    m_chargementListe = false;
    Q_EMIT changed();
}

QCoro::Task<> ConsoleTabState::ouvrirTable(QString table)
{
    if (refuseSiNonAutorise())
        co_return;
    QPointer<ConsoleTabState> self(this);
    const quint64 numero = ++m_derniereOuverture;
    m_chargementTable = true;
    // The selection moves at once, so its tile is highlighted while the rows load.
    m_selectedTable = table;
    avantOuverture();
    m_error.reset();
    // The version moves here and again when the read ends, so the table key after a reopen always
    // differs from the one before.
    ++m_version;
    Q_EMIT changed();
    std::optional<console::Table> lue;
    QString echec;
    try {
        lue = co_await lireTable(table);
    } catch (const std::exception &e) {
        echec = self ? texteEchec(e) : QString();
    }
    if (!self || numero != m_derniereOuverture)
        co_return;
    // A failed read keeps the previous rows and tableChargee, so row actions still address the
    // table those rows came from.
    if (lue) {
        m_columns = lue->colonnes;
        m_rows = lue->lignes;
        m_tableChargee = table;
    } else {
        m_error = echec;
    }
    m_chargementTable = false;
    ++m_version;
    Q_EMIT changed();
}

QCoro::Task<bool> ConsoleTabState::ecrire(QCoro::Task<> ecriture)
{
    QPointer<ConsoleTabState> self(this);
    QString echec;
    try {
        co_await std::move(ecriture);
        co_return true;
    } catch (const std::exception &e) {
        echec = self ? texteEchec(e) : QString();
    }
    // Once the state is gone nothing is shown, and the write still reports false.
    if (self)
        showErreur(echec);
    co_return false;
}

QCoro::Task<> ConsoleTabState::ajouterLigne(QString table)
{
    if (refuseSiNonAutorise())
        co_return;
    QPointer<ConsoleTabState> self(this);
    // Columns are passed only when this table's rows are loaded; otherwise the dialog and
    // ecrireAjout get an empty list.
    const QStringList colonnes = m_tableChargee == table ? m_columns : QStringList();
    const auto champs = co_await DialogueLigne::ouvrir(m_hote->page(), colonnes, QStringLiteral("Ajouter une ligne"));
    // While the dialog was open the state may have gone, the user may have cancelled, or the right
    // may have changed.
    if (!self || !champs || refuseSiNonAutorise())
        co_return;
    // The table is read again only after a write went through and while the state still exists.
    if (co_await ecrire(ecrireAjout(table, colonnes, *champs)) && self)
        co_await ouvrirTable(table);
}

QCoro::Task<> ConsoleTabState::editerLigne(QString table, console::Ligne ligne)
{
    if (refuseSiNonAutorise())
        co_return;
    QPointer<ConsoleTabState> self(this);
    if (refuseSiNonAdressable(table, ligne, false))
        co_return;
    const auto champs =
        co_await DialogueLigne::ouvrir(m_hote->page(), ligne.colonnes, QStringLiteral("Éditer la ligne"), ligne.valeurs);
    if (!self || !champs || refuseSiNonAutorise())
        co_return;
    // The rows may have been read again while the dialog was open.
    if (refuseSiNonAdressable(table, ligne, false))
        co_return;
    if (co_await ecrire(ecrireModification(table, ligne, *champs)) && self)
        co_await ouvrirTable(table);
}

QCoro::Task<> ConsoleTabState::supprimerLigne(QString table, console::Ligne ligne)
{
    if (refuseSiNonAutorise())
        co_return;
    QPointer<ConsoleTabState> self(this);
    if (refuseSiNonAdressable(table, ligne, true))
        co_return;
    const bool oui = co_await confirmer(consoleCommun::questionSupprimerLigne());
    if (!self || !oui || refuseSiNonAutorise())
        co_return;
    if (refuseSiNonAdressable(table, ligne, true))
        co_return;
    if (co_await ecrire(ecrireSuppression(table, ligne)) && self)
        co_await ouvrirTable(table);
}

QCoro::Task<> ConsoleTabState::supprimerTouteLaTable(QString table)
{
    if (refuseSiNonAutorise())
        co_return;
    QPointer<ConsoleTabState> self(this);
    // The rows loaded from this table when the user asked.
    console::Table chargee;
    // Taken before the confirmation, since an open finishing meanwhile can replace m_rows.
    if (m_tableChargee == table)
        chargee = console::Table{m_columns, m_rows};
    const bool oui = co_await confirmer(consoleCommun::questionToutSupprimer(table));
    if (!self || !oui || refuseSiNonAutorise())
        co_return;
    if (co_await ecrire(ecrireToutSupprimer(table, chargee)) && self)
        co_await ouvrirTable(table);
}

void consoleCommun::lancer(QCoro::Task<> tache)
{
    ::lancer(std::move(tache));
}

consoleCommun::Corps consoleCommun::construireCorps(QHBoxLayout *corps, QWidget *parent, ConsoleTabState *etat)
{
    Corps c;
    const ColonneTables tables = construireColonneTables(parent);
    c.liste = tables.liste;
    c.colonne = tables.corps;
    // Inserted at index 1, between the title row and the tiles.
    c.chargementListe = new ProgressIndicator(tables.racine, 28);
    tables.corps->insertWidget(1, c.chargementListe, 0, Qt::AlignHCenter);
    // etat is the connections' context, so they end when the state is destroyed.
    QObject::connect(tables.rafraichir, &QToolButton::clicked, etat, [etat] { lancer(etat->chargerTables()); });
    QObject::connect(c.liste, &QListWidget::itemClicked, etat,
                     [etat](QListWidgetItem *tuile) { lancer(etat->ouvrirTable(consoleCommun::nomTable(tuile))); });
    corps->addWidget(tables.racine);
    auto *separateur = new QFrame(parent);
    separateur->setFrameShape(QFrame::VLine);
    separateur->setFixedWidth(1);
    separateur->setStyleSheet(QStringLiteral("background: " THEME_CSS_GREY300 "; border: none;"));
    corps->addWidget(separateur);
    c.panneau = new QVBoxLayout;
    c.panneau->setContentsMargins(0, 0, 0, 0);
    corps->addLayout(c.panneau, 1);
    return c;
}

QWidget *consoleCommun::contenuPanneau(const QString &genre, ConsoleTabState *etat, QWidget *parent)
{
    if (genre == QLatin1String("chargement")) {
        auto *boite = new QWidget(parent);
        auto *l = new QVBoxLayout(boite);
        l->addWidget(new ProgressIndicator(boite), 0, Qt::AlignCenter);
        return boite;
    }
    if (genre == QLatin1String("erreur")) {
        auto *boite = new QWidget(parent);
        auto *l = new QVBoxLayout(boite);
        l->addWidget(new ErrorBanner(etat->error().value_or(QString()), boite));
        l->addStretch(1);
        return boite;
    }
    if (genre == QLatin1String("aucune"))
        return texteCentre(QStringLiteral("Sélectionne une table"), parent);
    // The rows shown belong to tableChargee; the selection stands in only when no table was loaded
    // yet.
    const QString table = etat->tableChargee().value_or(etat->selectedTable().value_or(QString()));
    // The callbacks keep a guarded pointer and the table name fixed now; a row index becomes a row
    // only at click time, through ligne().
    QPointer<ConsoleTabState> e(etat);
    TableView::Rappels rappels;
    rappels.onEdit = [e, table](int ligne) {
        if (e)
            lancer(e->editerLigne(table, e->ligne(ligne)));
    };
    rappels.onDelete = [e, table](int ligne) {
        if (e)
            lancer(e->supprimerLigne(table, e->ligne(ligne)));
    };
    rappels.onAdd = [e, table] {
        if (e)
            lancer(e->ajouterLigne(table));
    };
    rappels.onDeleteAll = [e, table] {
        if (e)
            lancer(e->supprimerTouteLaTable(table));
    };
    return new TableView(etat->columns(), etat->rows(), false, std::move(rappels), {}, parent);
}
