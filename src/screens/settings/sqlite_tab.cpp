#include "screens/settings/sqlite_tab.h"

#include "database/database_helper.h"
#include "screens/settings/console_commun.h"
#include "screens/settings/console_table_view.h"
#include "screens/settings/dialogue_ligne.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString texteEchec(const DatabaseException &e)
{
    return QStringLiteral("Erreur SQLite : ") + e.message();
}

QString texteEchec(const std::exception &e)
{
    return QStringLiteral("Erreur : ") + QString::fromUtf8(e.what());
}

} // namespace

SqliteTabState::SqliteTabState(QWidget *hote, QObject *parent)
    : QObject(parent)
    , m_hote(hote)
{
}

QString SqliteTabState::texteResultat(qint64 lignes)
{
    return QString::number(lignes) + QStringLiteral(" ligne(s) affectée(s)");
}

QString SqliteTabState::texteTransactionAnnulee()
{
    return QStringLiteral("La transaction ouverte par cette instruction a été annulée (ROLLBACK) : laissée ouverte, "
                          "elle aurait bloqué toutes les écritures de l'application. La console exécute une "
                          "instruction à la fois, hors transaction.");
}

console::Ligne SqliteTabState::ligne(int index) const
{
    return console::Ligne{m_columns, m_rows.value(index)};
}

QCoro::Task<bool> SqliteTabState::confirmer(QString message)
{
    co_return co_await consoleCommun::confirmer(m_hote.data(), message);
}

void SqliteTabState::showErreur(const QString &texte)
{
    consoleCommun::showErreur(m_hote.data(), texte);
}

QCoro::Task<> SqliteTabState::chargerTables()
{
    if (!consoleCommun::autorise()) {
        m_error = consoleCommun::texteRefus();
        m_chargementListe = false;
        Q_EMIT changed();
        co_return;
    }
    QPointer<SqliteTabState> self(this);
    const quint64 numero = ++m_derniereListe;
    m_chargementListe = true;
    m_error.reset();
    Q_EMIT changed();
    std::optional<QStringList> tables;
    QString echec;
    try {
        tables = co_await DatabaseHelper::instance().consoleTables();
    } catch (const DatabaseException &e) {
        echec = texteEchec(e);
    } catch (const std::exception &e) {
        echec = texteEchec(e);
    }
    if (!self || numero != m_derniereListe)
        co_return;
    if (tables)
        m_tables = *tables;
    else
        m_error = echec;
    m_chargementListe = false;
    Q_EMIT changed();
}

QCoro::Task<> SqliteTabState::ouvrirTable(QString table)
{
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    QPointer<SqliteTabState> self(this);
    const quint64 numero = ++m_derniereOuverture;
    m_chargementTable = true;
    m_selectedTable = table;
    m_sqlColumns.reset();
    m_sqlRows.clear();
    m_sqlNote.clear();
    m_error.reset();
    ++m_version;
    Q_EMIT changed();
    std::optional<console::Table> lue;
    QString echec;
    try {
        lue = co_await DatabaseHelper::instance().consoleOuvrirTable(table);
    } catch (const DatabaseException &e) {
        echec = texteEchec(e);
    } catch (const std::exception &e) {
        echec = texteEchec(e);
    }
    if (!self || numero != m_derniereOuverture)
        co_return;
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

QCoro::Task<> SqliteTabState::executerSql()
{
    const QString texte = m_sql.trimmed();
    if (texte.isEmpty() || m_sqlRunning)
        co_return;
    if (!consoleCommun::autorise()) {
        m_sqlError = consoleCommun::texteRefus();
        Q_EMIT changed();
        co_return;
    }
    QPointer<SqliteTabState> self(this);
    m_sqlRunning = true;
    m_sqlError.reset();
    m_sqlColumns.reset();
    m_sqlRows.clear();
    m_sqlNote.clear();
    m_selectedTable.reset();
    m_error.reset();
    // A table open still in flight no longer sets the pane.
    ++m_derniereOuverture;
    m_chargementTable = false;
    ++m_version;
    Q_EMIT changed();
    std::optional<console::Resultat> resultat;
    QString echec;
    try {
        resultat = co_await DatabaseHelper::instance().consoleExecuter(texte);
    } catch (const DatabaseException &e) {
        echec = texteEchec(e);
    } catch (const std::exception &e) {
        echec = texteEchec(e);
    }
    if (!self)
        co_return;
    m_sqlRunning = false;
    if (!resultat) {
        m_sqlError = echec;
    } else if (resultat->lecture) {
        m_sqlColumns = resultat->colonnes;
        m_sqlRows = std::move(resultat->lignes);
        if (resultat->tronque)
            m_sqlNote = QStringLiteral("100 000 premières lignes affichées");
    } else {
        m_sqlColumns = QStringList{QStringLiteral("Résultat")};
        m_sqlRows = {QVariantList{texteResultat(resultat->lignesAffectees)}};
    }
    if (resultat && resultat->transactionAnnulee)
        m_sqlError = texteTransactionAnnulee();
    ++m_version;
    Q_EMIT changed();
}

QCoro::Task<> SqliteTabState::ajouterLigne(QString table)
{
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    QPointer<SqliteTabState> self(this);
    const QStringList colonnes = m_tableChargee == table ? m_columns : QStringList();
    const auto champs =
        co_await DialogueLigne::ouvrir(m_hote.data(), colonnes, QStringLiteral("Ajouter une ligne"));
    if (!self || !champs)
        co_return;
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    try {
        co_await DatabaseHelper::instance().consoleAjouterLigne(table, *champs);
    } catch (const DatabaseException &e) {
        if (self)
            showErreur(texteEchec(e));
        co_return;
    } catch (const std::exception &e) {
        if (self)
            showErreur(texteEchec(e));
        co_return;
    }
    if (self)
        co_await ouvrirTable(table);
}

QCoro::Task<> SqliteTabState::editerLigne(QString table, console::Ligne ligne)
{
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    QPointer<SqliteTabState> self(this);
    const auto champs =
        co_await DialogueLigne::ouvrir(m_hote.data(), ligne.colonnes, QStringLiteral("Éditer la ligne"), ligne.valeurs);
    if (!self || !champs)
        co_return;
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    try {
        co_await DatabaseHelper::instance().consoleModifierLigne(table, ligne, *champs);
    } catch (const DatabaseException &e) {
        if (self)
            showErreur(texteEchec(e));
        co_return;
    } catch (const std::exception &e) {
        if (self)
            showErreur(texteEchec(e));
        co_return;
    }
    if (self)
        co_await ouvrirTable(table);
}

QCoro::Task<> SqliteTabState::supprimerLigne(QString table, console::Ligne ligne)
{
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    QPointer<SqliteTabState> self(this);
    const bool oui = co_await confirmer(consoleCommun::questionSupprimerLigne());
    if (!self || !oui)
        co_return;
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    try {
        co_await DatabaseHelper::instance().consoleSupprimerLigne(table, ligne);
    } catch (const DatabaseException &e) {
        if (self)
            showErreur(texteEchec(e));
        co_return;
    } catch (const std::exception &e) {
        if (self)
            showErreur(texteEchec(e));
        co_return;
    }
    if (self)
        co_await ouvrirTable(table);
}

QCoro::Task<> SqliteTabState::supprimerTouteLaTable(QString table)
{
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    QPointer<SqliteTabState> self(this);
    const bool oui = co_await confirmer(consoleCommun::questionToutSupprimer(table));
    if (!self || !oui)
        co_return;
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    try {
        co_await DatabaseHelper::instance().consoleSupprimerTout(table);
    } catch (const DatabaseException &e) {
        if (self)
            showErreur(texteEchec(e));
        co_return;
    } catch (const std::exception &e) {
        if (self)
            showErreur(texteEchec(e));
        co_return;
    }
    if (self)
        co_await ouvrirTable(table);
}

namespace {

// Fire and forget from a button: the operations catch their own failures.
void lancer(QCoro::Task<> tache)
{
    [](QCoro::Task<> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(tache));
}

} // namespace

SqliteTab::SqliteTab(QWidget *parent)
    : QWidget(parent)
    , m_state(new SqliteTabState(this, this))
{
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);

    auto *ligneSql = new QHBoxLayout;
    ligneSql->setContentsMargins(8, 8, 8, 8);
    m_boite = new QPlainTextEdit(this);
    m_boite->setObjectName(QStringLiteral("boiteSql"));
    m_boite->setPlaceholderText(QStringLiteral("SQL personnalisé (SELECT, UPDATE, DELETE…)"));
    m_boite->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_boite->setTabChangesFocus(true);
    // One to three lines, then it scrolls.
    const auto hauteur = [boite = m_boite](int lignes) {
        return lignes * QFontMetrics(boite->font()).lineSpacing() + int(2 * boite->document()->documentMargin())
            + 2 * boite->frameWidth() + 18;
    };
    m_boite->setFixedHeight(hauteur(1));
    connect(m_boite, &QPlainTextEdit::textChanged, this, [this, hauteur] {
        m_state->setSql(m_boite->toPlainText());
        m_boite->setFixedHeight(hauteur(qBound(1, m_boite->document()->lineCount(), 3)));
    });
    ligneSql->addWidget(m_boite, 1);
    m_executer = new QToolButton(this);
    m_executer->setObjectName(QStringLiteral("executer"));
    m_executer->setToolTip(QStringLiteral("Exécuter"));
    m_executer->setIcon(materialIcon(QStringLiteral("play_arrow"), Qt::white, 22));
    m_executer->setFixedSize(40, 40);
    m_executer->setStyleSheet(QStringLiteral("QToolButton { background: #3F51B5; border-radius: 8px; } "
                                             "QToolButton:disabled { background: #9FA8DA; }"));
    connect(m_executer, &QToolButton::clicked, this, [this] { lancer(m_state->executerSql()); });
    ligneSql->addWidget(m_executer, 0, Qt::AlignTop);
    colonne->addLayout(ligneSql);

    m_banniere = new QVBoxLayout;
    m_banniere->setContentsMargins(8, 0, 8, 4);
    colonne->addLayout(m_banniere);

    auto *corps = new QHBoxLayout;
    corps->setSpacing(0);
    const consoleCommun::ColonneTables tables = consoleCommun::construireColonneTables(this);
    m_liste = tables.liste;
    m_chargementListe = new ProgressIndicator(tables.racine, 28);
    tables.corps->insertWidget(1, m_chargementListe, 0, Qt::AlignHCenter);
    connect(tables.rafraichir, &QToolButton::clicked, this, [this] { lancer(m_state->chargerTables()); });
    connect(m_liste, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *tuile) { lancer(m_state->ouvrirTable(tuile->text())); });
    corps->addWidget(tables.racine);
    auto *separateur = new QFrame(this);
    separateur->setFrameShape(QFrame::VLine);
    separateur->setFixedWidth(1);
    separateur->setStyleSheet(QStringLiteral("background: #E0E0E0; border: none;"));
    corps->addWidget(separateur);
    m_panneau = new QVBoxLayout;
    m_panneau->setContentsMargins(0, 0, 0, 0);
    corps->addLayout(m_panneau, 1);
    colonne->addLayout(corps, 1);

    connect(m_state, &SqliteTabState::changed, this, &SqliteTab::actualiser);
    actualiser();
    lancer(m_state->chargerTables());
}

TableView *SqliteTab::tableView() const
{
    return qobject_cast<TableView *>(m_contenu);
}

void SqliteTab::actualiser()
{
    const SqliteTabState &s = *m_state;
    m_executer->setEnabled(!s.sqlRunning());
    m_executer->setIcon(s.sqlRunning() ? QIcon() : materialIcon(QStringLiteral("play_arrow"), Qt::white, 22));
    m_chargementListe->setVisible(s.loading() && s.tables().isEmpty());
    consoleCommun::remplirTables(m_liste, s.tables(), s.selectedTable().value_or(QString()),
                                 QStringLiteral("#C5CAE9"));

    const QString cleBanniere = s.sqlError().value_or(QString());
    if (cleBanniere != m_cleBanniere || (cleBanniere.isEmpty() && m_banniere->count() > 0)) {
        m_cleBanniere = cleBanniere;
        while (QLayoutItem *item = m_banniere->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (s.sqlError())
            m_banniere->addWidget(new ErrorBanner(*s.sqlError(), this));
    }

    QString cle;
    if (s.loading())
        cle = QStringLiteral("chargement");
    else if (s.error())
        cle = QStringLiteral("erreur|") + *s.error();
    else if (s.sqlColumns())
        cle = QStringLiteral("resultat|%1").arg(s.version());
    else if (!s.selectedTable())
        cle = QStringLiteral("aucune");
    else
        cle = QStringLiteral("table|%1").arg(s.version());
    if (cle == m_clePanneau && m_contenu)
        return;
    m_clePanneau = cle;
    if (m_contenu) {
        m_panneau->removeWidget(m_contenu);
        m_contenu->deleteLater();
        m_contenu->hide();
    }
    const QString genre = contenuPanneau();
    if (genre == QLatin1String("chargement")) {
        auto *boite = new QWidget(this);
        auto *l = new QVBoxLayout(boite);
        l->addWidget(new ProgressIndicator(boite), 0, Qt::AlignCenter);
        m_contenu = boite;
    } else if (genre == QLatin1String("erreur")) {
        auto *boite = new QWidget(this);
        auto *l = new QVBoxLayout(boite);
        l->addWidget(new ErrorBanner(*s.error(), boite));
        l->addStretch(1);
        m_contenu = boite;
    } else if (genre == QLatin1String("resultat")) {
        m_contenu = new TableView(*s.sqlColumns(), s.sqlRows(), true, {}, s.sqlNote(), this);
    } else if (genre == QLatin1String("aucune")) {
        m_contenu = consoleCommun::texteCentre(QStringLiteral("Sélectionne une table"), this);
    } else {
        const QString table = s.tableChargee().value_or(*s.selectedTable());
        QPointer<SqliteTabState> etat(m_state);
        TableView::Rappels rappels;
        rappels.onEdit = [etat, table](int ligne) {
            if (etat)
                lancer(etat->editerLigne(table, etat->ligne(ligne)));
        };
        rappels.onDelete = [etat, table](int ligne) {
            if (etat)
                lancer(etat->supprimerLigne(table, etat->ligne(ligne)));
        };
        rappels.onAdd = [etat, table] {
            if (etat)
                lancer(etat->ajouterLigne(table));
        };
        rappels.onDeleteAll = [etat, table] {
            if (etat)
                lancer(etat->supprimerTouteLaTable(table));
        };
        m_contenu = new TableView(s.columns(), s.rows(), false, std::move(rappels), {}, this);
    }
    m_contenu->setObjectName(m_contenu->objectName().isEmpty() ? QStringLiteral("panneau") : m_contenu->objectName());
    m_panneau->addWidget(m_contenu, 1);
}
