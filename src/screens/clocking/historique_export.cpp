// The export menu's flows: preview, company filter, generation and result.
#include "screens/clocking/historique_page.h"

#include "models/texte_controle.h"
#include "database/magasin_parametres.h"
#include "models/horodatage.h"
#include "platform/explorateur.h"
#include "platform/partage.h"
#include "services/export_service.h"
#include "services/resultat.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using Duree = HistoriquePageState::Duree;
using Donnees = HistoriquePageState::Donnees;

// The preview's entries: one per full name, in order of first appearance, collapsed; under
// each, its lines. Texts are made when a row is shown.
class ModeleApercu : public QAbstractItemModel
{
public:
    // One entry per distinct full name: lignes holds indices into the model's lines and total
    // their summed work time.
    struct Groupe
    {
        QString nom;
        QList<int> lignes;
        Duree total{0};
    };

    explicit ModeleApercu(Donnees donnees, QObject *parent)
        : QAbstractItemModel(parent), m_donnees(std::move(donnees))
    {
        QHash<QString, int> index;
        for (int i = 0; i < m_donnees.lignes.size(); ++i) {
            const auto &l = m_donnees.lignes.at(i);
            const QString &nom = m_donnees.travailleurs.at(l.travailleur).nomComplet;
            auto it = index.constFind(nom);
            if (it == index.constEnd()) {
                it = index.insert(nom, int(m_groupes.size()));
                m_groupes.append(Groupe{nom, {}, Duree{0}});
            }
            m_groupes[*it].lignes.append(i);
            m_groupes[*it].total += l.travail;
        }
    }

    // hasIndex checks the row and column against rowCount and columnCount under the same parent,
    // so lines can only come from column 0 of an entry.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (!hasIndex(row, column, parent))
            return {};
        // internalId 0: an entry; n + 1: a line of entry n.
        return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
    }
    // A line's internalId minus one is its entry's row: internalId 3 gives entry row 2. Entries
    // (internalId 0) have no parent.
    QModelIndex parent(const QModelIndex &child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        return createIndex(int(child.internalId() - 1), 0, quintptr(0));
    }
    // Only column 0 of an entry has children; a line (internalId non-zero) has none.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (!parent.isValid())
            return int(m_groupes.size());
        if (parent.internalId() != 0 || parent.column() != 0)
            return 0;
        return int(m_groupes.at(parent.row()).lignes.size());
    }
    int columnCount(const QModelIndex & = {}) const override { return 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        // Entry row: bold name in column 0, then "N jours — total" in column 1, where N is the
        // entry's number of lines. Column 2 stays empty.
        if (index.internalId() == 0) {
            const Groupe &g = m_groupes.at(index.row());
            if (role == Qt::DisplayRole) {
                if (index.column() == 0)
                    return g.nom;
                if (index.column() == 1)
                    return QString::number(g.lignes.size()) + QStringLiteral(" jours — ")
                        + HistoriquePageState::formaterDuree(g.total);
            }
            if (role == Qt::FontRole && index.column() == 0) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        }
        // Line row: the entry comes from internalId minus one, then the line from that entry's
        // index list.
        const Groupe &g = m_groupes.at(int(index.internalId() - 1));
        const auto &l = m_donnees.lignes.at(g.lignes.at(index.row()));
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case 0:
                return l.date.toString(QStringLiteral("dd/MM/yyyy"));
            case 1:
                // A missing time shows as "-", giving for example "08:00→-" for a day with no end.
                return (l.arrivee.isValid() ? l.arrivee.toString(QStringLiteral("HH:mm")) : QStringLiteral("-"))
                    + QStringLiteral("→")
                    + (l.fin.isValid() ? l.fin.toString(QStringLiteral("HH:mm")) : QStringLiteral("-"));
            default:
                return HistoriquePageState::formaterDuree(l.travail);
            }
        }
        if (role == Qt::FontRole && index.column() == 2) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (role == Qt::TextAlignmentRole && index.column() == 2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }

private:
    Donnees m_donnees;
    QList<Groupe> m_groupes;
};

// Awaits the ExportService call for the chosen kind and gives back the file path it returns; a
// value outside the four kinds gives an empty string.
QCoro::Task<QString> generer(HistoriquePageState::SorteExport sorte, DateHeure debut, DateHeure fin,
                             std::optional<QStringList> filtre)
{
    using SorteExport = HistoriquePageState::SorteExport;
    switch (sorte) {
    case SorteExport::excel:
        co_return co_await ExportService::genererExcel(debut, fin, filtre);
    case SorteExport::csv:
        co_return co_await ExportService::genererCsv(debut, fin, filtre);
    case SorteExport::semaine:
        co_return co_await ExportService::genererCsvSemaine(debut, fin, filtre);
    case SorteExport::pdf:
        co_return co_await ExportService::genererPdf(debut, fin, filtre);
    }
    co_return QString();
}

} // namespace

// Ends the running export and lets the page enable its button again.
void HistoriquePageState::finExport()
{
    m_exportEnCours = false;
    Q_EMIT exportEnCoursChanged(false);
}

// Runs one export at a time: preview, company choice, file generation, then the result dialog. If
// the state is destroyed during an await, the flow returns at once without calling finExport.
// Every other exit after the flag is set calls finExport.
QCoro::Task<> HistoriquePageState::exporter(SorteExport sorte)
{
    if (m_exportEnCours)
        co_return;
    const ConstantesExport k = constantes(sorte);
    // The lines shown and their period, fixed for the whole flow: a load that ends meanwhile
    // cannot make the preview and the file disagree.
    const Donnees instantane = m_donnees;
    if (instantane.lignes.isEmpty()) {
        afficherMessage(QStringLiteral("Aucune donnée à exporter"), QColor::fromRgba(Theme::warning));
        co_return;
    }
    m_exportEnCours = true;
    Q_EMIT exportEnCoursChanged(true);
    QPointer<HistoriquePageState> self(this);

    // nullopt means no page or a dismissed dialog; false means Annuler was chosen.
    const std::optional<bool> confirme = co_await showPreviewAndConfirm(k.titrePreview, instantane);
    if (!self)
        co_return;
    if (!confirme || !*confirme) {
        finExport();
        co_return;
    }
    // resultatDe turns a failure of the task into an error value, shown with this export's error
    // prefix.
    const Resultat<std::optional<QStringList>> societes = co_await resultatDe(selectionnerSocietes());
    if (!self)
        co_return;
    if (!societes) {
        afficherMessage(k.prefixeErreur + societes.erreur(), QColor::fromRgba(Theme::error));
        finExport();
        co_return;
    }
    const std::optional<QStringList> &choix = societes.valeur();
    // No choice means the company dialog was cancelled or the page went away; the export ends
    // silently.
    if (!choix || !m_hote->page()) {
        finExport();
        co_return;
    }

    // Progress message with no timeout, hidden below once the generation ends.
    afficherMessage(k.progression, QColor::fromRgba(Theme::seed), true);
    // An empty selection means no filter, so every company is exported; this also covers the case
    // with no company configured.
    const std::optional<QStringList> filtre = choix->isEmpty() ? std::nullopt : choix;
    const DateHeure debut = instantane.periode.debut;
    const DateHeure fin = instantane.periode.fin;
    const Resultat<QString> chemin = co_await resultatDe(generer(sorte, debut, fin, filtre));
    if (!self)
        co_return;
    if (QWidget *page = m_hote->page())
        SnackBar::hideCurrent(page);
    if (chemin) {
        co_await afficherResultatExport(chemin.valeur(), k.typeMime, k.sujet);
        if (!self)
            co_return;
    } else {
        afficherMessage(k.prefixeErreur + chemin.erreur(), QColor::fromRgba(Theme::error));
    }
    finExport();
}

// Shows the snapshot's period, entry count and total above a collapsible tree grouped by name.
// Annuler returns false and Exporter true. No page or a dismissal gives nullopt.
QCoro::Task<std::optional<bool>> HistoriquePageState::showPreviewAndConfirm(QString titre, Donnees donnees)
{
    if (!m_hote->page())
        co_return std::nullopt;
    auto *dialogue = new ModalDialog(QStringLiteral("Prévisualisation — ") + titre);
    dialogue->setObjectName(QStringLiteral("apercuExport"));
    dialogue->setPanelWidth(560);

    Duree total{0};
    for (const LigneResume &l : donnees.lignes)
        total += l.travail;
    auto *bande = new QFrame;
    bande->setObjectName(QStringLiteral("bandeApercu"));
    bande->setStyleSheet(QStringLiteral("QFrame#bandeApercu { background: " THEME_CSS_BLUE50 "; border-radius: 8px; }"));
    auto *rangee = new QHBoxLayout(bande);
    const QString format = QStringLiteral("dd/MM/yyyy");
    auto *periode = new Etiquette(donnees.periode.debut.date().toString(format) + QStringLiteral(" → ")
                               + donnees.periode.fin.date().toString(format));
    periode->setObjectName(QStringLiteral("apercuPeriode"));
    auto *entrees = new Etiquette(QString::number(donnees.lignes.size()) + QStringLiteral(" entrées"));
    entrees->setObjectName(QStringLiteral("apercuEntrees"));
    auto *duree = new Etiquette(formaterDuree(total));
    duree->setObjectName(QStringLiteral("apercuTotal"));
    for (QLabel *l : {periode, duree}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    for (QLabel *l : {periode, entrees, duree}) {
        l->setAlignment(Qt::AlignCenter);
        rangee->addWidget(l, 1);
    }
    dialogue->contentLayout()->addWidget(bande);

    auto *arbre = new QTreeView;
    arbre->setObjectName(QStringLiteral("apercuGroupes"));
    // The model takes the data and is parented to the tree, which frees it.
    arbre->setModel(new ModeleApercu(std::move(donnees), arbre));
    arbre->setHeaderHidden(true);
    arbre->setUniformRowHeights(true);
    arbre->setFixedHeight(400);
    arbre->setEditTriggers(QAbstractItemView::NoEditTriggers);
    arbre->setSelectionMode(QAbstractItemView::NoSelection);
    arbre->header()->setStretchLastSection(false);
    arbre->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    arbre->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    arbre->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    dialogue->contentLayout()->addWidget(arbre);

    dialogue->addButton(QStringLiteral("Annuler"), false);
    QPushButton *exporter = dialogue->addButton(QStringLiteral("Exporter"), true, ModalDialog::ButtonStyle::Filled);
    exporter->setIcon(materialIcon(QStringLiteral("download"), Qt::white, 18));
    // A local copy of the host keeps it alive across the await even if this state is destroyed
    // meanwhile.
    const std::shared_ptr<HotePage> hote = m_hote;
    const QVariant resultat = co_await hote->executer(dialogue);
    if (!resultat.isValid())
        co_return std::nullopt;
    co_return resultat.toBool();
}

// Reads the "societes" setting. With no company it returns an empty list at once, with no dialog,
// which means all companies. Otherwise Continuer returns the checked names, possibly none, and
// Annuler or a dismissal returns nullopt.
QCoro::Task<std::optional<QStringList>> HistoriquePageState::selectionnerSocietes()
{
    QPointer<HistoriquePageState> self(this);
    const std::optional<QString> parametre = co_await MagasinParametres::instance().getParametre(QStringLiteral("societes"));
    const QStringList liste = societes(parametre);
    if (liste.isEmpty())
        co_return QStringList();
    if (!self || !m_hote->page())
        co_return std::nullopt;
    auto *dialogue = new ModalDialog(QStringLiteral("Filtrer par société"));
    dialogue->setObjectName(QStringLiteral("filtreSocietes"));
    auto *aide = new Etiquette(QStringLiteral("Laisser vide pour exporter toutes les sociétés"));
    aide->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 ";"));
    aide->setWordWrap(true);
    dialogue->contentLayout()->addWidget(aide);
    QList<QCheckBox *> cases;
    for (const QString &societe : liste) {
        auto *c = new QCheckBox(TexteControle::pourAffichage(societe));
        // The label shows the display form, while the property keeps the stored name, which is the
        // one returned.
        c->setProperty("societe", societe);
        cases.append(c);
        dialogue->contentLayout()->addWidget(c);
    }
    dialogue->addButton(QStringLiteral("Annuler"), QVariant());
    dialogue->addActionButton(QStringLiteral("Continuer"), [dialogue, cases] {
        QStringList choisies;
        for (QCheckBox *c : cases)
            if (c->isChecked())
                choisies.append(c->property("societe").toString());
        dialogue->done(QVariant::fromValue(choisies));
    }, ModalDialog::ButtonStyle::Filled);
    const std::shared_ptr<HotePage> hote = m_hote;
    const QVariant resultat = co_await hote->executer(dialogue);
    // Only Continuer yields a QStringList; Annuler's empty QVariant and a dismissal fail this
    // check.
    if (resultat.metaType() != QMetaType::fromType<QStringList>())
        co_return std::nullopt;
    co_return resultat.toStringList();
}

// Shown only while the page is visible. The chosen button's key, "dossier" or "partager", opens
// the file's folder or shares the file. A failure of either gives a warning message, and "fermer"
// does nothing.
QCoro::Task<> HistoriquePageState::afficherResultatExport(QString chemin, QString typeMime, QString sujet)
{
    if (!m_hote->page() || !m_hote->page()->isVisible())
        co_return;
    QPointer<HistoriquePageState> self(this);
    auto *dialogue = new ModalDialog(QStringLiteral("Export terminé"));
    dialogue->setObjectName(QStringLiteral("resultatExport"));
    dialogue->setPanelWidth(480);
    auto *tete = new QHBoxLayout;
    auto *coche = new Etiquette;
    coche->setPixmap(materialPixmap(QStringLiteral("check_circle"), QColor::fromRgba(Theme::success), 28));
    tete->addStretch();
    tete->addWidget(coche);
    tete->addStretch();
    dialogue->contentLayout()->addLayout(tete);
    dialogue->contentLayout()->addWidget(new Etiquette(QStringLiteral("Fichier généré :")));
    auto *texteChemin = new Etiquette(chemin);
    texteChemin->setObjectName(QStringLiteral("cheminExport"));
    texteChemin->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texteChemin->setWordWrap(true);
    texteChemin->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    texteChemin->setStyleSheet(QStringLiteral("background: " THEME_CSS_GREY100 "; border-radius: 6px; padding: 8px;"));
    dialogue->contentLayout()->addWidget(texteChemin);
    dialogue->addButton(QStringLiteral("Fermer"), QStringLiteral("fermer"));
    QPushButton *dossier = dialogue->addButton(QStringLiteral("Ouvrir le dossier"), QStringLiteral("dossier"));
    dossier->setIcon(materialIcon(QStringLiteral("folder_open"), Theme::primary(), 18));
    QPushButton *partager = dialogue->addButton(QStringLiteral("Partager"), QStringLiteral("partager"),
                                                ModalDialog::ButtonStyle::Filled);
    partager->setIcon(materialIcon(QStringLiteral("share"), Qt::white, 18));
    const std::shared_ptr<HotePage> hote = m_hote;
    const QString choix = (co_await hote->executer(dialogue)).toString();
    if (!self)
        co_return;
    if (choix == QLatin1String("dossier")) {
        if (!Explorateur::ouvrirDossier(QFileInfo(chemin).absolutePath()))
            afficherMessage(QStringLiteral("Impossible d'ouvrir le dossier"), QColor::fromRgba(Theme::warning));
    } else if (choix == QLatin1String("partager")) {
        if (!Partage::partagerFichier(chemin, typeMime, sujet))
            afficherMessage(QStringLiteral("Impossible de partager le fichier"), QColor::fromRgba(Theme::warning));
    }
}
