/*
 * Runs the console's local SQLite tab: SqliteTabState forwards table reads and row writes to
 * MagasinConsole and runs the typed statement, and SqliteTab draws that state. A click on the run
 * button starts executerSql, which empties the previous result, emits changed, awaits the store,
 * then fills columns, rows, note or error and emits changed again. Each emission makes
 * SqliteTab::actualiser rebuild the button, banner and pane from the state. m_version rises on
 * both edges of a run, so the result pane gets a new key and is built afresh.
 */
#include "screens/settings/sqlite_tab.h"

#include "database/magasin_console.h"
#include "screens/settings/console_commun.h"
#include "screens/settings/console_table_view.h"
#include "widgets/champ_multiligne.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

SqliteTabState::SqliteTabState(std::shared_ptr<HotePage> hote, QObject *parent)
    : ConsoleTabState(std::move(hote), parent)
{
}

// For example, 3 gives "3 ligne(s) affectée(s)"; it fills the single cell of a write's result.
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

QString SqliteTabState::texteEchec(const std::exception &e) const
{
    // A store error shows its own message under the SQLite prefix; any other exception shows its
    // what() text, read as UTF-8.
    if (const auto *db = dynamic_cast<const DatabaseException *>(&e))
        return QStringLiteral("Erreur SQLite : ") + db->message();
    return QStringLiteral("Erreur : ") + QString::fromUtf8(e.what());
}

// Opening a table empties the statement's columns, rows and note, so actualiser falls back to the
// table pane.
void SqliteTabState::avantOuverture()
{
    m_sqlColumns.reset();
    m_sqlRows.clear();
    m_sqlNote.clear();
}

QCoro::Task<QStringList> SqliteTabState::lireTables()
{
    co_return co_await MagasinConsole::instance().consoleTables();
}

QCoro::Task<console::Table> SqliteTabState::lireTable(QString table)
{
    co_return co_await MagasinConsole::instance().consoleOuvrirTable(table);
}

// The column list is not used: only the field map goes to the store.
QCoro::Task<> SqliteTabState::ecrireAjout(QString table, QStringList, QMap<QString, QString> champs)
{
    co_await MagasinConsole::instance().consoleAjouterLigne(table, champs);
}

QCoro::Task<> SqliteTabState::ecrireModification(QString table, console::Ligne ligne, QMap<QString, QString> champs)
{
    co_await MagasinConsole::instance().consoleModifierLigne(table, ligne, champs);
}

QCoro::Task<> SqliteTabState::ecrireSuppression(QString table, console::Ligne ligne)
{
    co_await MagasinConsole::instance().consoleSupprimerLigne(table, ligne);
}

// The loaded table is ignored; the store clears the table by name alone.
QCoro::Task<> SqliteTabState::ecrireToutSupprimer(QString table, console::Table)
{
    co_await MagasinConsole::instance().consoleSupprimerTout(table);
}

QCoro::Task<> SqliteTabState::executerSql()
{
    const QString texte = m_sql.trimmed();
    // Blank text or a statement already running does nothing, so a second click cannot start a
    // second run.
    if (texte.isEmpty() || m_sqlRunning)
        co_return;
    // A refused account gets the refusal text as the SQL error and no statement runs.
    if (!consoleCommun::autorise()) {
        m_sqlError = consoleCommun::texteRefus();
        Q_EMIT changed();
        co_return;
    }
    // Guards against the state being destroyed while the store call is suspended.
    QPointer<SqliteTabState> self(this);
    m_sqlRunning = true;
    m_sqlError.reset();
    m_sqlColumns.reset();
    m_sqlRows.clear();
    m_sqlNote.clear();
    // The table selection and its error are cleared too, so the pane is free for this statement's
    // result.
    m_selectedTable.reset();
    m_error.reset();
    // A table open still in flight no longer sets the pane.
    oublierOuvertureEnCours();
    // Bumping the version here and again after the run gives the pane a fresh key each time.
    ++m_version;
    Q_EMIT changed();
    std::optional<console::Resultat> resultat;
    QString echec;
    try {
        resultat = co_await MagasinConsole::instance().consoleExecuter(texte);
    } catch (const std::exception &e) {
        // Only a living state formats the message; a destroyed one leaves it empty and returns
        // just below.
        echec = self ? texteEchec(e) : QString();
    }
    // Past this point members are touched, so nothing runs once the state is gone.
    if (!self)
        co_return;
    m_sqlRunning = false;
    if (!resultat) {
        // No result means the call threw, so the formatted failure becomes the error banner.
        m_sqlError = echec;
    } else if (resultat->lecture) {
        m_sqlColumns = resultat->colonnes;
        m_sqlRows = std::move(resultat->lignes);
        // A read cut short keeps its rows and adds the note shown under the table.
        if (resultat->tronque)
            m_sqlNote = QStringLiteral("100 000 premières lignes affichées");
    } else {
        // A write shows a one-column, one-row table, for example "Résultat" over "3 ligne(s)
        // affectée(s)".
        m_sqlColumns = QStringList{QStringLiteral("Résultat")};
        m_sqlRows = {QVariantList{texteResultat(resultat->lignesAffectees)}};
    }
    // The rollback notice takes the error slot even when a result is also shown.
    if (resultat && resultat->transactionAnnulee)
        m_sqlError = texteTransactionAnnulee();
    ++m_version;
    Q_EMIT changed();
}

SqliteTab::SqliteTab(QWidget *parent)
    : ConsoleTab(parent)
    , m_state(new SqliteTabState(HoteEcran::de(this), this))
{
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);

    auto *ligneSql = new QHBoxLayout;
    ligneSql->setContentsMargins(8, 8, 8, 8);
    m_boite = champMultiligne(this);
    m_boite->setObjectName(QStringLiteral("boiteSql"));
    m_boite->setPlaceholderText(QStringLiteral("SQL personnalisé (SELECT, UPDATE, DELETE…)"));
    m_boite->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // One to three lines, then it scrolls.
    const auto hauteur = [boite = m_boite](int lignes) {
        // Height for n lines: n line spacings, both document margins, both frame widths and 18
        // pixels; with spacing 16, margin 4 and frame 1, one line is 16 + 8 + 2 + 18 = 44.
        return lignes * QFontMetrics(boite->font()).lineSpacing() + int(2 * boite->document()->documentMargin())
            + 2 * boite->frameWidth() + 18;
    };
    m_boite->setFixedHeight(hauteur(1));
    connect(m_boite, &QPlainTextEdit::textChanged, this, [this, hauteur] {
        m_state->setSql(m_boite->toPlainText());
        // Each edit copies the text into the state and resizes the box; 5 lines clamp to 3, and
        // the rest scrolls.
        m_boite->setFixedHeight(hauteur(qBound(1, m_boite->document()->lineCount(), 3)));
    });
    ligneSql->addWidget(m_boite, 1);
    m_executer = new QToolButton(this);
    m_executer->setObjectName(QStringLiteral("executer"));
    m_executer->setToolTip(QStringLiteral("Exécuter"));
    m_executer->setIcon(materialIcon(QStringLiteral("play_arrow"), Qt::white, 22));
    m_executer->setFixedSize(40, 40);
    m_executer->setStyleSheet(QStringLiteral("QToolButton { background: " THEME_CSS_INDIGO "; border-radius: 8px; } "
                                             "QToolButton:disabled { background: #9FA8DA; }"));
    // The spinner sits inside the button and is shown only while a statement runs.
    m_anneauExecution = ProgressIndicator::inButton(m_executer, Qt::white);
    // The coroutine is handed to consoleCommun::lancer, which runs it without the slot waiting.
    connect(m_executer, &QToolButton::clicked, this, [this] { consoleCommun::lancer(m_state->executerSql()); });
    ligneSql->addWidget(m_executer, 0, Qt::AlignTop);
    colonne->addLayout(ligneSql);

    m_banniere = new QVBoxLayout;
    m_banniere->setContentsMargins(8, 0, 8, 4);
    colonne->addLayout(m_banniere);

    auto *corps = new QHBoxLayout;
    corps->setSpacing(0);
    construireCorps(corps, m_state);
    colonne->addLayout(corps, 1);
    // demarrer is called only after the body is built.
    demarrer();
}

void SqliteTab::actualiser()
{
    const SqliteTabState &s = *m_state;
    m_executer->setEnabled(!s.sqlRunning());
    // While running, the icon is removed so the spinner is the only thing drawn in the button.
    m_executer->setIcon(s.sqlRunning() ? QIcon() : materialIcon(QStringLiteral("play_arrow"), Qt::white, 22));
    m_anneauExecution->setVisible(s.sqlRunning());
    actualiserTables(QStringLiteral("#C5CAE9"));
    montrerBanniere(m_banniere, m_cleBanniere, s.sqlError());
    // The statement's result takes the pane where a table would.
    const bool resultat = !s.loading() && !s.error() && s.sqlColumns();
    // The key carries the version, so each new run builds a new TableView rather than reusing the
    // last one.
    montrerPanneau(resultat ? QStringLiteral("resultat|%1").arg(s.version()) : clePanneau(true),
                   [this, &s](const QString &genre) {
                       QWidget *contenu = genre == QLatin1String("resultat")
                           ? new TableView(*s.sqlColumns(), s.sqlRows(), true, {}, s.sqlNote(), this)
                           : consoleCommun::contenuPanneau(genre, m_state, this);
                       // Any content without a name is called "panneau".
                       if (contenu->objectName().isEmpty())
                           contenu->setObjectName(QStringLiteral("panneau"));
                       return contenu;
                   });
}
