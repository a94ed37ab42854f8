/*
 * Shows a loaded table in a QTableView. ConsoleTableModel turns the column names and rows into
 * cells, cutting long values and marking NULLs, and adds one actions column unless read-only.
 * DelegueActions paints that column's edit and delete icons and sends clicks to TableView::editer
 * and supprimer, which check the row and call the owner's Rappels. TableView also draws the count
 * bar with its optional Tout supprimer and Ajouter buttons, sizes columns from a sample of rows,
 * and copies a cell's full text on a right click or a long left press. ErrorBanner is the red
 * message box the console panes use.
 */
#include "screens/settings/console_table_view.h"
#include "models/texte_controle.h"

#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int hauteurLigne = 26;
// Width of the actions column: two halves of 36 pixels, one per icon.
constexpr int largeurActions = 72;

// The system fixed-width font at a fraction of the application's point size, e.g. a 10 pt
// application font at 0.9 gives 9 pt.
QFont policeMono(qreal echelle = 0.9, bool gras = false)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(QApplication::font().pointSizeF() * echelle);
    f.setBold(gras);
    return f;
}

// The actions cell: the edit icon on the left half, the delete icon on the right half.
class DelegueActions : public QStyledItemDelegate
{
public:
    DelegueActions(TableView *table, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_table(table)
        , m_editer(materialIcon(QStringLiteral("edit"), QColor(0x1E, 0x88, 0xE5), 18))
        , m_supprimer(materialIcon(QStringLiteral("delete"), QColor(Theme::error), 18))
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        auto *model = static_cast<const ConsoleTableModel *>(index.model());
        // Data cells are drawn by the base delegate; only the actions column gets the two icons,
        // inset 8 pixels sideways and 3 up and down.
        if (!model->estColonneActions(index.column())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const auto [gauche, droite] = moities(option.rect);
        m_editer.paint(painter, gauche.adjusted(8, 3, -8, -3));
        m_supprimer.paint(painter, droite.adjusted(8, 3, -8, -3));
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        auto *console = static_cast<ConsoleTableModel *>(model);
        // Only a release in the actions column acts, so a press alone does nothing there.
        if (!console->estColonneActions(index.column()) || event->type() != QEvent::MouseButtonRelease)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        auto *souris = static_cast<QMouseEvent *>(event);
        // Other buttons are not consumed.
        if (souris->button() != Qt::LeftButton)
            return false;
        const auto [gauche, droite] = moities(option.rect);
        if (gauche.contains(souris->position().toPoint()))
            m_table->editer(index.row());
        else if (droite.contains(souris->position().toPoint()))
            m_table->supprimer(index.row());
        return true;
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        auto *model = static_cast<const ConsoleTableModel *>(index.model());
        if (!model->estColonneActions(index.column())) {
            if (!event || event->type() != QEvent::ToolTip)
                return QStyledItemDelegate::helpEvent(event, view, option, index);
            // A long cell's whole stored text, shown as it is.
            const QString bulle = index.data(Qt::ToolTipRole).toString();
            QToolTip::showText(event->globalPos(), Etiquette::infobulle(bulle), view, view->visualRect(index));
            // A short cell has no ToolTipRole text; showText with an empty text hides any bubble,
            // and false tells the view the event was not handled.
            event->setAccepted(!bulle.isEmpty());
            return !bulle.isEmpty();
        }
        const auto [gauche, droite] = moities(option.rect);
        // The half under the pointer picks the label.
        QToolTip::showText(event->globalPos(),
                           gauche.contains(event->pos()) ? QStringLiteral("Éditer") : QStringLiteral("Supprimer"), view);
        return true;
    }

    static std::pair<QRect, QRect> moities(const QRect &r)
    {
        // Example: a 72-wide cell at x 0 gives halves at 0 width 36 and at 36 width 36; a 73-wide
        // one gives 36 and 37, the right half taking the odd pixel.
        const int milieu = r.left() + r.width() / 2;
        return {QRect(r.left(), r.top(), milieu - r.left(), r.height()),
                QRect(milieu, r.top(), r.right() - milieu + 1, r.height())};
    }

private:
    TableView *m_table;
    QIcon m_editer;
    QIcon m_supprimer;
};

} // namespace

ConsoleTableModel::ConsoleTableModel(QStringList colonnes, QList<QVariantList> lignes, bool lectureSeule,
                                     QObject *parent)
    : QAbstractTableModel(parent)
    , m_colonnes(std::move(colonnes))
    , m_lignes(std::move(lignes))
    , m_lectureSeule(lectureSeule)
{
}

int ConsoleTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lignes.size());
}

int ConsoleTableModel::columnCount(const QModelIndex &parent) const
{
    // One column more than the names, for the actions, except when read-only.
    return parent.isValid() ? 0 : int(m_colonnes.size()) + (m_lectureSeule ? 0 : 1);
}

QString ConsoleTableModel::texteAffiche(const QVariant &valeur)
{
    // A null value reads as the word NULL; data also sets it in grey italics, so it differs from a
    // stored text NULL.
    if (valeur.isNull())
        return QStringLiteral("NULL");
    // What the database holds, shown through the display helper; the copy takes it as it is.
    const QString texte = valeur.toString();
    // Example: with a limit of n, a value of n + 5 characters shows its first n followed by an
    // ellipsis; shorter values pass whole.
    const QString coupe = texte.size() > longueurAffichee ? texte.left(longueurAffichee) + QStringLiteral("…") : texte;
    return TexteControle::pourAffichage(coupe);
}

QString ConsoleTableModel::infoBulle(const QVariant &valeur)
{
    if (valeur.isNull())
        return QString();
    const QString texte = valeur.toString();
    // Only cut values get a bubble, holding the whole raw text.
    return texte.size() > longueurAffichee ? texte : QString();
}

QVariant ConsoleTableModel::data(const QModelIndex &index, int role) const
{
    // The actions column lies past m_colonnes and so has no data; the delegate only paints its
    // cells.
    if (!index.isValid() || index.row() >= m_lignes.size() || index.column() >= m_colonnes.size())
        return {};
    const QVariantList &ligne = m_lignes.at(index.row());
    // A row shorter than the columns gives null for the missing cells, shown as NULL.
    const QVariant valeur = index.column() < ligne.size() ? ligne.at(index.column()) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return texteAffiche(valeur);
    case Qt::ToolTipRole: {
        const QString bulle = infoBulle(valeur);
        return bulle.isEmpty() ? QVariant() : QVariant(bulle);
    }
    case TexteCompletRole:
        // The copy takes this role: the whole value, neither cut nor passed through the display
        // helper.
        return valeur.isNull() ? QStringLiteral("NULL") : valeur.toString();
    case Qt::FontRole: {
        // Built once on the first call and then shared by every model.
        static const QFont normale = policeMono();
        static const QFont italique = [] {
            QFont f = policeMono();
            f.setItalic(true);
            return f;
        }();
        return valeur.isNull() ? italique : normale;
    }
    case Qt::ForegroundRole:
        return valeur.isNull() ? QVariant(QColor(Qt::gray)) : QVariant();
    default:
        return {};
    }
}

QVariant ConsoleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section < m_colonnes.size() ? TexteControle::pourAffichage(m_colonnes.at(section))
                                           : QStringLiteral("Actions");
    if (role == Qt::FontRole) {
        static const QFont grasse = policeMono(0.9, true);
        return grasse;
    }
    return {};
}

ErrorBanner::ErrorBanner(const QString &message, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
{
    setObjectName(QStringLiteral("errorBanner"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#errorBanner { background: " THEME_CSS_RED50 "; border: 1px solid #EF9A9A; border-radius: 6px; }"));
    auto *ligne = new QHBoxLayout(this);
    ligne->setContentsMargins(10, 8, 10, 8);
    auto *icone = new Etiquette(this);
    icone->setPixmap(materialIcon(QStringLiteral("error"), QColor(Theme::error), 20).pixmap(20, 20));
    ligne->addWidget(icone, 0, Qt::AlignTop);
    auto *texte = new Etiquette(message, this);
    texte->setObjectName(QStringLiteral("message"));
    texte->setWordWrap(true);
    // The message can be selected with the mouse, e.g. to copy it.
    texte->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texte->setStyleSheet(QStringLiteral("color: " THEME_CSS_RED900 ";"));
    ligne->addWidget(texte, 1);
}

TableView::TableView(QStringList colonnes, QList<QVariantList> lignes, bool lectureSeule, Rappels rappels,
                     const QString &note, QWidget *parent)
    : QWidget(parent)
    , m_model(new ConsoleTableModel(std::move(colonnes), std::move(lignes), lectureSeule, this))
    , m_rappels(std::move(rappels))
{
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);

    auto *barre = new QWidget(this);
    barre->setObjectName(QStringLiteral("barreCompte"));
    barre->setAttribute(Qt::WA_StyledBackground);
    barre->setStyleSheet(QStringLiteral("#barreCompte { background: " THEME_CSS_GREY100 "; }"));
    auto *ligneBarre = new QHBoxLayout(barre);
    ligneBarre->setContentsMargins(12, 6, 12, 6);
    // Counts every row of the model, not only those measured for the widths.
    m_compte = new Etiquette(QString::number(m_model->rowCount()) + QStringLiteral(" ligne(s)"), barre);
    m_compte->setObjectName(QStringLiteral("compte"));
    m_compte->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 "; font-size: 12px;"));
    ligneBarre->addWidget(m_compte);
    if (!note.isEmpty()) {
        auto *etiquette = new Etiquette(note, barre);
        etiquette->setObjectName(QStringLiteral("note"));
        etiquette->setStyleSheet(QStringLiteral("color: " THEME_CSS_ORANGE900 "; font-size: 12px;"));
        ligneBarre->addWidget(etiquette);
    }
    ligneBarre->addStretch(1);
    // The button exists only when rows can be written and the owner gave a callback.
    if (!lectureSeule && m_rappels.onDeleteAll) {
        auto *toutSupprimer = new QPushButton(materialIcon(QStringLiteral("delete_forever"), QColor(Theme::error), 18),
                                              QStringLiteral("Tout supprimer"), barre);
        toutSupprimer->setObjectName(QStringLiteral("toutSupprimer"));
        toutSupprimer->setStyleSheet(QStringLiteral("QPushButton { color: " THEME_CSS_ERROR "; border: 1px solid " THEME_CSS_ERROR "; "
                                                    "border-radius: 16px; padding: 4px 12px; background: white; }"));
        connect(toutSupprimer, &QPushButton::clicked, this, [this] { m_rappels.onDeleteAll(); });
        ligneBarre->addWidget(toutSupprimer);
    }
    if (!lectureSeule && m_rappels.onAdd) {
        auto *ajouter = new QPushButton(materialIcon(QStringLiteral("add"), Qt::white, 18), QStringLiteral("Ajouter"), barre);
        ajouter->setObjectName(QStringLiteral("ajouter"));
        ajouter->setStyleSheet(QStringLiteral("QPushButton { color: white; background: " THEME_CSS_SUCCESS "; border: none; "
                                              "border-radius: 16px; padding: 5px 14px; }"));
        connect(ajouter, &QPushButton::clicked, this, [this] { m_rappels.onAdd(); });
        ligneBarre->addWidget(ajouter);
    }
    colonne->addWidget(barre);

    // With no rows the view is never built: m_vue stays null, which eventFilter checks, and the
    // long-press timer is not set up.
    if (m_model->rowCount() == 0) {
        auto *vide = new Etiquette(QStringLiteral("Aucune donnée"), this);
        vide->setObjectName(QStringLiteral("aucuneDonnee"));
        vide->setAlignment(Qt::AlignCenter);
        vide->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 ";"));
        colonne->addWidget(vide, 1);
        return;
    }

    m_vue = new QTableView(this);
    m_vue->setObjectName(QStringLiteral("vueTable"));
    m_vue->setModel(m_model);
    // Parented to the view, so the delegate goes when the view does.
    m_vue->setItemDelegate(new DelegueActions(this, m_vue));
    // No editing and no selection: clicks only reach the delegate and the event filter.
    m_vue->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_vue->setSelectionMode(QAbstractItemView::NoSelection);
    m_vue->setWordWrap(false);
    m_vue->setTextElideMode(Qt::ElideNone);
    m_vue->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_vue->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_vue->verticalHeader()->hide();
    // Fixed heights and widths: nothing is measured over every row.
    m_vue->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_vue->verticalHeader()->setDefaultSectionSize(hauteurLigne);
    m_vue->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_vue->horizontalHeader()->setStretchLastSection(false);
    m_vue->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background: " THEME_CSS_GREY200 "; padding: 4px; }"));
    const QFontMetrics mesureEntete(policeMono(0.9, true));
    const QFontMetrics mesureCellule(policeMono());
    // Widths come from the header and at most the first 50 rows' display text, plus 24 of padding,
    // kept within 60..420; e.g. a 500-pixel value gives 420, a 20-pixel name gives 60.
    const int echantillon = qMin(m_model->rowCount(), 50);
    for (int c = 0; c < m_model->colonnes().size(); ++c) {
        int largeur = mesureEntete.horizontalAdvance(m_model->colonnes().at(c));
        for (int r = 0; r < echantillon; ++r)
            largeur = qMax(largeur, mesureCellule.horizontalAdvance(m_model->data(m_model->index(r, c)).toString()));
        m_vue->setColumnWidth(c, qBound(60, largeur + 24, 420));
    }
    if (!lectureSeule)
        m_vue->setColumnWidth(int(m_model->colonnes().size()), largeurActions);
    m_vue->viewport()->installEventFilter(this);
    // Without mouse tracking, move events reach the filter only while a button is held, so any
    // drag cancels a long press.
    m_vue->viewport()->setMouseTracking(false);
    colonne->addWidget(m_vue, 1);

    m_appuiLong.setSingleShot(true);
    m_appuiLong.setInterval(delaiAppuiLongMs);
    // Fires once after delaiAppuiLongMs with no release, move or leave; the persistent index turns
    // invalid if its row went away meanwhile, and then nothing is copied.
    connect(&m_appuiLong, &QTimer::timeout, this, [this] {
        if (m_appui.isValid())
            copier(m_appui);
        // Cleared either way, so the next copy needs a new press.
        m_appui = QPersistentModelIndex();
    });
}

void TableView::editer(int ligne)
{
    // Skips a missing callback and a row index outside the model.
    if (m_rappels.onEdit && ligne >= 0 && ligne < m_model->rowCount())
        m_rappels.onEdit(ligne);
}

void TableView::supprimer(int ligne)
{
    if (m_rappels.onDelete && ligne >= 0 && ligne < m_model->rowCount())
        m_rappels.onDelete(ligne);
}

void TableView::copier(const QModelIndex &index)
{
    // Invalid positions and the actions column copy nothing.
    if (!index.isValid() || m_model->estColonneActions(index.column()))
        return;
    QApplication::clipboard()->setText(m_model->data(index, ConsoleTableModel::TexteCompletRole).toString());
}

bool TableView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_vue && watched == m_vue->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *souris = static_cast<QMouseEvent *>(event);
            const QModelIndex index = m_vue->indexAt(souris->position().toPoint());
            // A right press copies at once and is consumed, so the view does not see it.
            if (souris->button() == Qt::RightButton) {
                copier(index);
                return true;
            }
            // Only a left press on a data cell starts the long-press timer.
            if (souris->button() == Qt::LeftButton && index.isValid() && !m_model->estColonneActions(index.column())) {
                m_appui = index;
                m_appuiLong.start();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Leave:
            // Any of these ends the press before the delay runs out, so nothing is copied.
            m_appuiLong.stop();
            m_appui = QPersistentModelIndex();
            break;
        default:
            break;
        }
    }
    // Events go on to the base handler, so the view still handles them.
    return QWidget::eventFilter(watched, event);
}
