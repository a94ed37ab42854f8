#include "screens/settings/mysql_tab.h"

#include "screens/settings/console_commun.h"
#include "screens/settings/console_table_view.h"
#include "screens/settings/dialogue_ligne.h"
#include "services/console_serveur.h"
#include "widgets/progress_indicator.h"

#include <QFrame>
#include <QLabel>
#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

QString texteEchec(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

void lancer(QCoro::Task<> tache)
{
    [](QCoro::Task<> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(tache));
}

} // namespace

MysqlTabState::MysqlTabState(QWidget *hote, QObject *parent)
    : QObject(parent)
    , m_hote(hote)
{
}

console::Ligne MysqlTabState::ligne(int index) const
{
    return console::Ligne{m_columns, m_rows.value(index)};
}

QCoro::Task<bool> MysqlTabState::confirmer(QString message)
{
    co_return co_await consoleCommun::confirmer(m_hote.data(), message);
}

void MysqlTabState::showErreur(const QString &texte)
{
    consoleCommun::showErreur(m_hote.data(), texte);
}

QCoro::Task<> MysqlTabState::chargerTables()
{
    if (!consoleCommun::autorise()) {
        m_error = consoleCommun::texteRefus();
        m_chargementListe = false;
        Q_EMIT changed();
        co_return;
    }
    QPointer<MysqlTabState> self(this);
    const quint64 numero = ++m_derniereListe;
    m_chargementListe = true;
    m_error.reset();
    Q_EMIT changed();
    std::optional<QStringList> tables;
    QString echec;
    try {
        tables = co_await ConsoleServeur::lireTables();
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

QCoro::Task<> MysqlTabState::ouvrirTable(QString table)
{
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    QPointer<MysqlTabState> self(this);
    const quint64 numero = ++m_derniereOuverture;
    m_chargementTable = true;
    m_selectedTable = table;
    m_error.reset();
    ++m_version;
    Q_EMIT changed();
    std::optional<ConsoleServeur::Table> lue;
    QString echec;
    try {
        lue = co_await ConsoleServeur::lireTable(table);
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

QCoro::Task<> MysqlTabState::ajouterLigne(QString table)
{
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    QPointer<MysqlTabState> self(this);
    const QStringList colonnes = m_tableChargee == table ? m_columns : QStringList();
    const auto champs = co_await DialogueLigne::ouvrir(m_hote.data(), colonnes, QStringLiteral("Ajouter une ligne"));
    if (!self || !champs)
        co_return;
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    // Empty fields are left out: the server's defaults apply.
    QList<QPair<QString, QString>> membres;
    for (const QString &colonne : colonnes)
        if (const QString texte = champs->value(colonne); !texte.isEmpty())
            membres.append({colonne, texte});
    try {
        co_await ConsoleServeur::ajouterLigne(table, membres);
    } catch (const std::exception &e) {
        if (self)
            showErreur(texteEchec(e));
        co_return;
    }
    if (self)
        co_await ouvrirTable(table);
}

QCoro::Task<> MysqlTabState::editerLigne(QString table, console::Ligne ligne)
{
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    QPointer<MysqlTabState> self(this);
    const auto champs =
        co_await DialogueLigne::ouvrir(m_hote.data(), ligne.colonnes, QStringLiteral("Éditer la ligne"), ligne.valeurs);
    if (!self || !champs)
        co_return;
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    const QString cle = consoleCommun::colonneCle(ligne.colonnes);
    const QString valeurCle = console::texte(ligne.valeurs.value(ligne.colonnes.indexOf(cle)));
    try {
        for (int i = 0; i < ligne.colonnes.size(); ++i) {
            const QString &colonne = ligne.colonnes.at(i);
            const QString texte = champs->value(colonne);
            if (colonne == cle || texte == console::texte(ligne.valeurs.value(i)))
                continue;
            co_await ConsoleServeur::modifierCellule(table, cle, valeurCle, colonne, texte);
        }
    } catch (const std::exception &e) {
        if (self)
            showErreur(texteEchec(e));
        co_return;
    }
    if (self)
        co_await ouvrirTable(table);
}

QCoro::Task<> MysqlTabState::supprimerLigne(QString table, console::Ligne ligne)
{
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    QPointer<MysqlTabState> self(this);
    const bool oui = co_await confirmer(consoleCommun::questionSupprimerLigne());
    if (!self || !oui)
        co_return;
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    const QString cle = consoleCommun::colonneCle(ligne.colonnes);
    try {
        co_await ConsoleServeur::supprimerLigne(table, cle,
                                                console::texte(ligne.valeurs.value(ligne.colonnes.indexOf(cle))));
    } catch (const std::exception &e) {
        if (self)
            showErreur(texteEchec(e));
        co_return;
    }
    if (self)
        co_await ouvrirTable(table);
}

QCoro::Task<> MysqlTabState::supprimerTouteLaTable(QString table)
{
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    QPointer<MysqlTabState> self(this);
    // The rows loaded from this table when the user asked.
    const QStringList colonnes = m_tableChargee == table ? m_columns : QStringList();
    const QList<QVariantList> lignes = m_tableChargee == table ? m_rows : QList<QVariantList>();
    const bool oui = co_await confirmer(consoleCommun::questionToutSupprimer(table));
    if (!self || !oui)
        co_return;
    if (!consoleCommun::autorise()) {
        showErreur(consoleCommun::texteRefus());
        co_return;
    }
    const QString cle = consoleCommun::colonneCle(colonnes);
    const qsizetype position = colonnes.indexOf(cle);
    try {
        for (const QVariantList &valeurs : lignes)
            co_await ConsoleServeur::supprimerLigne(table, cle, console::texte(valeurs.value(position)));
    } catch (const std::exception &e) {
        if (self)
            showErreur(texteEchec(e));
        co_return;
    }
    if (self)
        co_await ouvrirTable(table);
}

MysqlTab::MysqlTab(QWidget *parent)
    : QWidget(parent)
    , m_state(new MysqlTabState(this, this))
{
    auto *corps = new QHBoxLayout(this);
    corps->setContentsMargins(0, 0, 0, 0);
    corps->setSpacing(0);
    const consoleCommun::ColonneTables tables = consoleCommun::construireColonneTables(this);
    m_liste = tables.liste;
    m_chargementListe = new ProgressIndicator(tables.racine, 28);
    tables.corps->insertWidget(1, m_chargementListe, 0, Qt::AlignHCenter);
    m_erreurListe = new QVBoxLayout;
    m_erreurListe->setContentsMargins(6, 6, 6, 0);
    tables.corps->insertLayout(2, m_erreurListe);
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

    connect(m_state, &MysqlTabState::changed, this, &MysqlTab::actualiser);
    actualiser();
    lancer(m_state->chargerTables());
}

TableView *MysqlTab::tableView() const
{
    return qobject_cast<TableView *>(m_contenu);
}

void MysqlTab::actualiser()
{
    const MysqlTabState &s = *m_state;
    m_chargementListe->setVisible(s.loading() && s.tables().isEmpty());
    consoleCommun::remplirTables(m_liste, s.tables(), s.selectedTable().value_or(QString()),
                                 QStringLiteral("#FFE0B2"));

    const QString erreurListe = s.error() && s.tables().isEmpty() && !s.loading() ? *s.error() : QString();
    if (erreurListe != m_cleErreurListe) {
        m_cleErreurListe = erreurListe;
        while (QLayoutItem *item = m_erreurListe->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (!erreurListe.isEmpty())
            m_erreurListe->addWidget(new ErrorBanner(erreurListe, this));
    }

    QString cle;
    if (s.loading())
        cle = QStringLiteral("chargement");
    else if (s.error() && s.selectedTable())
        cle = QStringLiteral("erreur|") + *s.error();
    else if (!s.selectedTable())
        cle = QStringLiteral("aucune");
    else
        cle = QStringLiteral("table|%1").arg(s.version());
    if (cle == m_clePanneau && m_contenu)
        return;
    m_clePanneau = cle;
    if (m_contenu) {
        m_panneau->removeWidget(m_contenu);
        m_contenu->hide();
        m_contenu->deleteLater();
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
    } else if (genre == QLatin1String("aucune")) {
        m_contenu = consoleCommun::texteCentre(QStringLiteral("Sélectionne une table"), this);
    } else {
        const QString table = s.tableChargee().value_or(*s.selectedTable());
        QPointer<MysqlTabState> etat(m_state);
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
    m_panneau->addWidget(m_contenu, 1);
}
