/*
 * Home screen listing the function groups as cards in a grid, with a menu drawer, the tutorial,
 * the help form and a choice of column count. GroupesPageState loads the visible groups, their
 * worker counts and the drawer's counters into a Lu snapshot, applies it, and emits changed.
 * GroupesPage::actualiser answers each changed signal by rebuilding the column list, laying out
 * the grid and, once per finished load, rebuilding the cards through construireCartes. A card
 * whose group and count are unchanged is reused. Taps, long presses and the manual-clocking button
 * go back to the state, which opens another screen or dialog and reloads on return. m_groupeFocus
 * follows the focused card's group id so that the focus can come back to that group after a
 * rebuild.
 */
#include "screens/home/groupes_page.h"

#include "database/magasin_notifications.h"
#include "database/magasin_parametres.h"
#include "database/magasin_personnel.h"
#include "database/magasin_sync.h"
#include "database/raison_sqlite.h"
#include "image/logo.h"
#include "models/texte_controle.h"
#include "screens/home/accueil_drawer.h"
#include "screens/home/formulaire_contact.h"
#include "screens/registre_ecrans.h"
#include "screens/home/tutorial_overlay.h"
#include "services/acces_ecriture.h"
#include "services/auth_service.h"
#include "services/droits.h"
#include "services/email_service.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/sync_engine.h"
#include "services/tache_lancee.h"
#include "services/visa_reminder_service.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/etiquette.h"
#include "widgets/focus_theme.h"
#include "widgets/grille_clavier.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QStyledItemDelegate>
#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <array>
#include <exception>
#include <functional>
#include <utility>

namespace {

// The tutorial started from the home, its failure shown rather than lost.
QCoro::Task<void> lancerTutoriel(QPointer<QWidget> page, bool force)
{
    // resultatDe turns a failure of either call into an error result instead of letting it escape
    // the launched task.
    const Resultat<> montre =
        co_await resultatDe(force ? TutorialOverlay::showForced(page) : TutorialOverlay::showIfFirstLaunch(page));
    // The page may be gone by the time the tutorial ends; the error snack needs it still alive.
    if (!montre && page)
        SnackBar::show(page, QStringLiteral("Erreur : ") + montre.erreur(), SnackKind::Error);
}

// The groups' grid: a fixed number of columns, 12 between cells and around them, each cell
// 1.1 times as wide as it is high.
constexpr int espaceGrille = 12;
// With a width of 110 px a cell is 100 px high.
constexpr double rapportCellule = 1.1;

} // namespace

// Lays out cards in a fixed number of equal cells filled row by row in insertion order. The height
// follows the width, so the enclosing scroll area can size the grid.
class GrilleGroupesLayout : public QLayout
{
public:
    explicit GrilleGroupesLayout(QWidget *parent) : QLayout(parent)
    {
        // Margins equal the spacing, so the outer gaps match the gaps between cards.
        setContentsMargins(espaceGrille, espaceGrille, espaceGrille, espaceGrille);
        setSpacing(espaceGrille);
    }
    // Destroying the layout also deletes every widget still in it, through vider.
    ~GrilleGroupesLayout() override { vider(); }

    // The equality test runs before the clamp, so 0 is stored as 1 and redone each time it is
    // passed.
    void setColonnes(int colonnes)
    {
        if (colonnes == m_colonnes)
            return;
        m_colonnes = qMax(1, colonnes);
        invalidate();
    }
    // Deletes the widgets as well as their items. construireCartes deletes only the items, because
    // it keeps cards for reuse.
    void vider()
    {
        while (QLayoutItem *item = takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // QList::value gives nullptr out of range, which is what QLayout expects from itemAt.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // The rows are the ceiling of count/columns. With 5 cards in 2 columns at width 480: 3 rows,
    // each cell (480−24−12)/2 = 222 wide and int(222/1.1) = 201 high, so the height is 24 + 3·201
    // + 2·12 = 651.
    int heightForWidth(int width) const override
    {
        const int lignes = (count() + m_colonnes - 1) / m_colonnes;
        // An empty grid keeps only its two margins, 24 px.
        if (lignes == 0)
            return 2 * espaceGrille;
        return 2 * espaceGrille + lignes * hauteurCellule(width) + (lignes - 1) * espaceGrille;
    }
    // The preferred size is reported for an arbitrary width of 480; the real height comes from
    // heightForWidth.
    QSize sizeHint() const override { return QSize(480, heightForWidth(480)); }
    QSize minimumSize() const override { return QSize(2 * espaceGrille, 2 * espaceGrille); }
    // Cells stretch to the full width given. Item i sits in row i / columns and column i %
    // columns, so index 3 in 2 columns lands at row 1, column 1.
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        const int largeur = largeurCellule(rect.width());
        const int hauteur = hauteurCellule(rect.width());
        for (int i = 0; i < count(); ++i) {
            const int ligne = i / m_colonnes;
            const int colonne = i % m_colonnes;
            m_items[i]->setGeometry(QRect(rect.x() + espaceGrille + colonne * (largeur + espaceGrille),
                                          rect.y() + espaceGrille + ligne * (hauteur + espaceGrille),
                                          largeur, hauteur));
        }
    }

private:
    int largeurCellule(int width) const
    {
        // With width 480 and 3 columns: (480 − 24 − 24) / 3 = 144. The qMax keeps a cell at least
        // 1 px wide when the grid is very narrow.
        return qMax(1, (width - 2 * espaceGrille - (m_colonnes - 1) * espaceGrille) / m_colonnes);
    }
    int hauteurCellule(int width) const { return qMax(1, int(largeurCellule(width) / rapportCellule)); }

    QList<QLayoutItem *> m_items;
    int m_colonnes = GroupesPageState::colonnesMin;
};

namespace {

// One line of bold text cut with an ellipsis when it does not fit.
class LibelleElide : public QWidget
{
public:
    // The text is prepared once by TexteControle::pourAffichage. The Ignored horizontal policy
    // lets the layout shrink the label below its text width, which is what makes the eliding
    // happen.
    LibelleElide(const QString &texte, QWidget *parent)
        : QWidget(parent), m_texte(TexteControle::pourAffichage(texte))
    {
        QFont f = font();
        f.setBold(true);
        setFont(f);
        setToolTip(Etiquette::infobulle(m_texte));
        setAccessibleName(m_texte);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        return QSize(fontMetrics().horizontalAdvance(m_texte), fontMetrics().height());
    }
    // A zero minimum width, so a long group name never widens the card.
    QSize minimumSizeHint() const override { return QSize(0, fontMetrics().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QColor(Theme::grey900));
        // The ellipsis is recomputed on each paint from the current width.
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(m_texte, Qt::ElideRight, width()));
    }

private:
    QString m_texte;
};

// A group's card: tap, press-and-hold (or right click) and its "Pointage manuel" button.
class CarteGroupe : public QWidget
{
public:
    // Set by buildGroupeCard. Each one is tested before it is called, so an unset callback does
    // nothing.
    std::function<void()> onTap;
    std::function<void()> onAppuiLong;
    std::function<void()> onPointageManuel;

    CarteGroupe(const GroupeFonction &groupe, int nombre, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("carteGroupe"));
        // The group's id is also kept as a property of the card widget.
        setProperty("groupeId", groupe.id());
        setCursor(Qt::PointingHandCursor);
        const QColor couleur = GroupesPageState::couleurGroupe(groupe);

        auto *racine = new QVBoxLayout(this);
        racine->setContentsMargins(2, 2, 2, 4); // room for the shadow
        auto *carte = new Card(this, 3);
        carte->setRadius(Theme::cardRadius);
        racine->addWidget(carte);
        auto *colonne = carte->contentLayout();
        colonne->setContentsMargins(0, 0, 0, 0);
        colonne->setSpacing(0);

        auto *haut = new QFrame(carte);
        haut->setObjectName(QStringLiteral("carteHaut"));
        // The top band takes the group's colour, with its upper corners rounded like the card
        // itself; %2 fills both radii.
        haut->setStyleSheet(QStringLiteral("#carteHaut { background: %1; border-top-left-radius: %2px;"
                                           " border-top-right-radius: %2px; }")
                                .arg(couleur.name(QColor::HexArgb))
                                .arg(Theme::cardRadius));
        auto *dansHaut = new QVBoxLayout(haut);
        dansHaut->setSpacing(6);
        dansHaut->addStretch(1);
        auto *icone = new Etiquette(haut);
        icone->setObjectName(QStringLiteral("iconeGroupe"));
        icone->setProperty("icone", GroupesPageState::iconePourGroupe(groupe.nom()));
        icone->setPixmap(materialPixmap(GroupesPageState::iconePourGroupe(groupe.nom()), Qt::white, 44,
                                        devicePixelRatioF()));
        icone->setAlignment(Qt::AlignCenter);
        dansHaut->addWidget(icone);
        // The badge shows the raw worker count; the label below gives the same count with its
        // noun.
        auto *pastille = new Etiquette(QString::number(nombre), haut);
        pastille->setObjectName(QStringLiteral("pastilleNombre"));
        pastille->setStyleSheet(QStringLiteral("color: white; font-weight: bold; background: rgba(0,0,0,51);"
                                               " border-radius: 9px; padding: 1px 10px;"));
        dansHaut->addWidget(pastille, 0, Qt::AlignHCenter);
        dansHaut->addStretch(1);
        // Stretch factors 3 and 2: the coloured band takes three fifths of the card's height and
        // the text row two fifths.
        colonne->addWidget(haut, 3);

        auto *bas = new QWidget(carte);
        auto *dansBas = new QHBoxLayout(bas);
        dansBas->setContentsMargins(12, 6, 8, 6);
        auto *textes = new QVBoxLayout;
        textes->setSpacing(2);
        textes->addStretch(1);
        auto *nom = new LibelleElide(groupe.nom(), bas);
        nom->setObjectName(QStringLiteral("nomGroupe"));
        textes->addWidget(nom);
        auto *libelle = new Etiquette(GroupesPageState::libelleTravailleurs(nombre), bas);
        libelle->setObjectName(QStringLiteral("libelleMembres"));
        libelle->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 "; font-size: 11px;"));
        textes->addWidget(libelle);
        textes->addStretch(1);
        dansBas->addLayout(textes, 1);
        auto *pointage = new QToolButton(bas);
        pointage->setObjectName(QStringLiteral("pointageManuel"));
        pointage->setToolTip(QStringLiteral("Pointage manuel"));
        pointage->setAccessibleName(QStringLiteral("Pointage manuel"));
        pointage->setIcon(materialIcon(QStringLiteral("edit_note"), couleur, 22));
        pointage->setIconSize(QSize(22, 22));
        pointage->setFixedSize(38, 38);
        // The button's background is the group colour at 12 % opacity, behind an icon in full
        // colour.
        pointage->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 8px; }")
                                    .arg(Theme::withOpacity(couleur, 0.12).name(QColor::HexArgb)));
        dansBas->addWidget(pointage, 0, Qt::AlignVCenter);
        colonne->addWidget(bas, 2);

        // The tool button handles its own clicks, so pressing it starts neither the card's tap nor
        // its long press.
        connect(pointage, &QToolButton::clicked, this, [this] {
            if (onPointageManuel)
                onPointageManuel();
        });

        m_maintien.setSingleShot(true);
        // A hold of 500 ms without moving past the drag distance counts as a long press.
        m_maintien.setInterval(500);
        m_maintien.setObjectName(QStringLiteral("appuiLong"));
        m_maintien.setParent(this);
        connect(&m_maintien, &QTimer::timeout, this, [this] {
            // Marked first, so the release that ends this press is not taken for a tap.
            m_appuiLongFait = true;
            if (onAppuiLong)
                onAppuiLong();
        });
    }

    // Fades in over 350 ms plus 100 ms per position, with a slight overshoot.
    void animerEntree(int position)
    {
        // A card kept from the last load may still be entering: that entry stops here.
        if (m_entree)
            m_entree->stop();
        // Setting a new effect makes Qt delete any previous effect still on the card.
        auto *effet = new QGraphicsOpacityEffect(this);
        effet->setOpacity(0.0);
        setGraphicsEffect(effet);
        auto *animation = new QVariantAnimation(this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // The card at position 3 takes 350 + 300 = 650 ms.
        animation->setDuration(350 + 100 * position);
        // OutBack goes past 1 before settling, hence the clamp below.
        animation->setEasingCurve(QEasingCurve::OutBack);
        // Off as soon as the card is opaque: at full opacity the fade draws the card straight
        // onto the window, and the card's own shadow effect cannot draw inside it.
        connect(animation, &QVariantAnimation::valueChanged, effet, [this, effet](const QVariant &v) {
            const qreal opacite = qBound(0.0, v.toDouble(), 1.0);
            // Removing the effect deletes effet, and since effet is the connection's context, the
            // values on the way back from the overshoot are no longer delivered.
            if (qFuzzyCompare(opacite, 1.0))
                setGraphicsEffect(nullptr);
            else
                effet->setOpacity(opacite);
        });
        // Drawn without the effect once in place. A focus ring matched its colours against the
        // card while it was fading in (the focus comes back to it as the home reloads): matched
        // again against the card as it now stands.
        connect(animation, &QVariantAnimation::finished, this, [this, animation] {
            // Only the card's current entry acts; an entry that was replaced leaves the effect
            // alone.
            if (m_entree != animation)
                return;
            setGraphicsEffect(nullptr);
            // Only the card's direct children are searched, and only the visible rings are
            // adjusted.
            for (auto *anneau : findChildren<FocusTheme::AnneauFocus *>(Qt::FindDirectChildrenOnly))
                if (anneau->isVisible())
                    anneau->accorder();
        });
        // A QPointer, because with DeleteWhenStopped the animation deletes itself when it ends or
        // is stopped.
        m_entree = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // The press position is kept for the tap test on release and for the drag test while
        // moving.
        m_appui = event->position().toPoint();
        m_appuiLongFait = false;
        m_maintien.start();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Manhattan length against the platform drag distance: a small jitter still counts as a
        // tap.
        if (m_appui && (event->position().toPoint() - *m_appui).manhattanLength()
                           > QApplication::startDragDistance()) {
            // A drag (the grid pulled down) is neither a tap nor a long press.
            m_appui.reset();
            m_maintien.stop();
        }
        QWidget::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseReleaseEvent(event);
        // Stopped first, so a long press cannot fire after the finger is lifted.
        m_maintien.stop();
        // A release away from the press (a drag) is not a tap.
        const bool tap = m_appui && !m_appuiLongFait
                         && (event->position().toPoint() - *m_appui).manhattanLength()
                                <= QApplication::startDragDistance();
        // The state is reset before onTap runs, because the callback opens another screen.
        m_appui.reset();
        event->accept();
        if (tap && onTap)
            onTap();
    }
    // A right click or the context-menu key gives the long press straight away, without the timer.
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        event->accept();
        if (onAppuiLong)
            onAppuiLong();
    }

private:
    QTimer m_maintien;
    QPointer<QVariantAnimation> m_entree;
    // Empty when no left press is under way or when a drag has cancelled it.
    std::optional<QPoint> m_appui;
    bool m_appuiLongFait = false;
};

} // namespace

// ---- State ----

GroupesPageState::GroupesPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargementGroupes(this, [this] { Q_EMIT changed(); })
{
    // A background cycle may set accounts of the server aside: the drawer names them at once.
    connect(&SyncEngine::instance(), &SyncEngine::libere, this, [this] {
        // Relaunched on every libere signal; relireComptesEnConflit emits changed only when the
        // list differs.
        lancer(relireComptesEnConflit());
        // So do the rows of the server the cycle or the replace could not read.
        if (const int n = SyncEngine::instance().lignesRefusees(); n != m_lignesServeurRefusees) {
            m_lignesServeurRefusees = n;
            Q_EMIT changed();
        }
    });
    // Read once at construction, so the first drawer has the count before any cycle ends.
    m_lignesServeurRefusees = SyncEngine::instance().lignesRefusees();
}

QCoro::Task<void> GroupesPageState::relireComptesEnConflit()
{
    const auto &compte = AuthService::instance().utilisateurCourant();
    // Non-admin accounts never read the list; it stays as it was.
    if (!compte || !compte->estAdmin())
        co_return;
    QPointer<GroupesPageState> self(this);
    QStringList logins = co_await MagasinSync::instance().getComptesEnConflit();
    // An unchanged list emits nothing.
    if (!self || logins == m_comptesEnConflit)
        co_return;
    m_comptesEnConflit = std::move(logins);
    Q_EMIT changed();
}

QString GroupesPageState::iconePourGroupe(QString nom)
{
    // The first keyword found in the lowercased name wins, in table order. "Peintres de nuit" gets
    // nightlight_round, because "nuit" comes before "peint". Matching is by substring, so "pat"
    // also matches inside longer words.
    static const std::array<std::pair<const char *, const char *>, 14> motsCles{{
        {"abattoir", "factory"},
        {"pat", "restaurant"},
        {"admin", "admin_panel_settings"},
        {"nuit", "nightlight_round"},
        {"horeca", "local_bar"},
        {"chauffeur", "local_shipping"},
        {"maçon", "construction"},
        {"construction", "construction"},
        {"élect", "electrical_services"},
        {"plomb", "plumbing"},
        {"sanit", "plumbing"},
        {"peint", "format_paint"},
        {"menuise", "carpenter"},
        {"bois", "carpenter"},
    }};
    const QString minuscules = nom.toLower();
    for (const auto &[motCle, icone] : motsCles) {
        // Keywords are read as UTF-8, so the accented ones compare as text with the lowercased
        // name.
        if (minuscules.contains(QString::fromUtf8(motCle)))
            return QString::fromLatin1(icone);
    }
    return QStringLiteral("group");
}

QColor GroupesPageState::couleurGroupe(const GroupeFonction &groupe)
{
    return QColor::fromRgba(groupe.argb());
}

QString GroupesPageState::libelleTravailleurs(int nombre)
{
    // 0 and 1 take the singular ("0 travailleur"), 2 and above the plural.
    return QString::number(nombre) + (nombre >= 2 ? QStringLiteral(" travailleurs") : QStringLiteral(" travailleur"));
}

// Everything a load reads, gathered outside the state and then applied in one step.
struct GroupesPageState::Lu
{
    QList<GroupeFonction> groupes;
    QHash<QString, int> nombres;
    int conges = 0;
    int nonLues = 0;
    int visaNonLues = 0;
    QStringList comptesEnConflit;
};

QCoro::Task<void> GroupesPageState::chargerGroupes()
{
    co_await m_chargementGroupes.charger<Lu>(
        [self = QPointer<GroupesPageState>(this)]() -> QCoro::Task<Lu> {
            const AuthService &auth = AuthService::instance();
            const std::optional<UtilisateurApp> compte = auth.utilisateurCourant();
            const bool admin = compte && compte->estAdmin();
            // Admins count pending leave requests even if they do not approve them.
            const bool compterConges = compte && (compte->estApprobateurConges() || admin);
            Lu lu;
            // The reads before the reminders' generation are independent: queued at once, they
            // run back to back on the store's thread.
            auto lectureGroupes = MagasinPersonnel::instance().getGroupes();
            auto lectureNombres = MagasinPersonnel::instance().getNombreTravailleursParGroupe();
            std::optional<QCoro::Task<int>> lectureConges;
            if (compterConges)
                lectureConges.emplace(RegistreEcrans::nombreDemandesCongesEnAttente());
            const QList<GroupeFonction> tous = co_await std::move(lectureGroupes);
            const QHash<QString, int> parGroupe = co_await std::move(lectureNombres);
            // Every group gets a count, even one filtered out below; a group missing from the
            // counts gets 0 through value().
            for (const GroupeFonction &g : tous)
                lu.nombres.insert(g.id(), parGroupe.value(g.id()));
            for (const GroupeFonction &g : tous) {
                // A group is shown when the account may see it and it is not hidden; admins also
                // see hidden groups.
                if (auth.canSeeGroupe(g.id()) && (!g.masque() || admin))
                    lu.groupes.append(g);
            }
            if (lectureConges)
                lu.conges = co_await std::move(*lectureConges);
            // A home gone meanwhile generates nothing more.
            if (!self)
                co_return lu;
            // Only new reminders lead to the follow-up work after a write.
            const int nouveaux = co_await VisaReminderService::instance().genererRappels();
            if (!self)
                co_return lu;
            if (nouveaux > 0)
                co_await apresEcriture(Ecriture::GenererRappelsVisa);
            // The emails are not awaited, so the home does not wait on the network.
            lancer(envoyerRappelsVisaEnArrierePlan());

            // Read after the reminders are generated, so the unread counts include the new ones.
            auto lectureNonLues = MagasinNotifications::instance().getNombreNotificationsNonLues();
            auto lectureVisaNonLues = MagasinNotifications::instance().getNombreNotificationsVisaNonLues();
            lu.nonLues = co_await std::move(lectureNonLues);
            lu.visaNonLues = co_await std::move(lectureVisaNonLues);
            // Non-admins keep an empty conflict list.
            if (admin)
                lu.comptesEnConflit = co_await MagasinSync::instance().getComptesEnConflit();
            co_return lu;
        },
        [this](Lu lu) {
            // Applied only when the reader has returned a Lu; the fields change together.
            m_groupes = std::move(lu.groupes);
            m_nombreTravailleurs = std::move(lu.nombres);
            m_nbCongesEnAttente = lu.conges;
            m_nbNotificationsNonLues = lu.nonLues;
            m_nbNotificationsVisaNonLues = lu.visaNonLues;
            m_comptesEnConflit = std::move(lu.comptesEnConflit);
        },
        Chargement::enRouge(m_hote));
}

// Keeps the largest n up to colonnesMax whose cell is at least largeurMinCarte wide. colonnesMin
// is always allowed, even when it does not fit. At width 500, 3 columns give (500 − 24 − 24) / 3 =
// 149.
int GroupesPageState::colonnesQuiTiennent(int largeur)
{
    int colonnes = colonnesMin;
    for (int n = colonnesMin + 1; n <= colonnesMax; ++n) {
        if ((largeur - 2 * espaceGrille - (n - 1) * espaceGrille) / n >= largeurMinCarte)
            colonnes = n;
    }
    return colonnes;
}

void GroupesPageState::setLargeurGrille(int largeur)
{
    const int possibles = colonnesQuiTiennent(largeur);
    // A width that allows the same count emits nothing, so most resizes cost no redraw.
    if (possibles == m_colonnesPossibles)
        return;
    m_colonnesPossibles = possibles;
    Q_EMIT changed();
}

QCoro::Task<void> GroupesPageState::chargerColonnes()
{
    QPointer<GroupesPageState> self(this);
    const Resultat<std::optional<QString>> lu =
        co_await resultatDe(MagasinParametres::instance().getParametre(cleColonnes()));
    // Unreadable: the grid keeps its columns, as with a missing value.
    if (!lu)
        qWarning().noquote() << "Colonnes de l'accueil illisibles :" << lu.erreur();
    // A read error is logged and then handled like an absent parameter.
    const std::optional<QString> valeur = lu ? lu.valeur() : std::nullopt;
    // A choice made meanwhile on this screen wins over the stored one.
    if (!self || !valeur || m_colonnesChoisies)
        co_return;
    bool ok = false;
    const int nombre = valeur->toInt(&ok);
    // A value that is not a number, is out of range or is already shown is ignored.
    if (!ok || nombre < colonnesMin || nombre > colonnesMax || nombre == m_nbColonnes)
        co_return;
    m_nbColonnes = nombre;
    Q_EMIT changed();
}

QCoro::Task<void> GroupesPageState::setNbColonnes(int nombre)
{
    // Out-of-range counts are dropped before anything is marked or written.
    if (nombre < colonnesMin || nombre > colonnesMax)
        co_return;
    // Marked before the write, so a chargerColonnes still pending cannot overwrite the user's
    // choice.
    m_colonnesChoisies = true;
    // The grid changes at once. A failed write below leaves the chosen count shown and reports the
    // error.
    if (nombre != m_nbColonnes) {
        m_nbColonnes = nombre;
        Q_EMIT changed();
    }
    QPointer<GroupesPageState> self(this);
    std::optional<QString> panne;
    try {
        co_await MagasinParametres::instance().setParametre(cleColonnes(), QString::number(nombre));
        co_await apresEcriture(Ecriture::SetParametre);
    } catch (const std::exception &e) {
        panne = texteErreur(e);
    }
    // The error goes through the host only while the state still exists.
    if (panne && self)
        m_hote->erreur(QStringLiteral("Erreur : ") + *panne);
}

QCoro::Task<void> GroupesPageState::envoyerRappelsVisaEnArrierePlan()
{
    // Started through lancer(): a failure goes to the log, the next load tries again.
    co_await EmailService::instance().envoyerRappelsVisaPendantes();
}

QCoro::Task<void> GroupesPageState::afficherDialogueGroupe(GroupeFonction groupe)
{
    QPointer<GroupesPageState> self(this);
    // A local copy of the host, so it outlives the state if the page is destroyed during the
    // dialog.
    const std::shared_ptr<HotePage> hote = m_hote;
    const QVariant resultat = co_await hote->executer(new DialogueGroupe(std::move(groupe)));
    // The dialog closes with true only after a successful save or delete; any other result leaves
    // the grid as it is.
    if (!self || !resultat.toBool())
        co_return;
    co_await chargerGroupes();
}

void GroupesPageState::appuiLong(GroupeFonction groupe)
{
    // Without the right to manage groups, a long press does nothing and shows no message.
    if (!Droits::autorise(Action::GererGroupes))
        return;
    lancer(afficherDialogueGroupe(std::move(groupe)));
}

void GroupesPageState::ouvrirGroupe(GroupeFonction groupe)
{
    QPointer<GroupesPageState> self(this);
    // Whatever the roster screen returns, coming back reloads the groups, if the state is still
    // alive.
    m_hote->ouvrir(Ecran::travailleursDuGroupe, groupe, [self](const QVariant &) {
        if (self)
            lancer(self->chargerGroupes());
    });
}

void GroupesPageState::ouvrirPointageManuel(GroupeFonction groupe)
{
    QPointer<GroupesPageState> self(this);
    // Same as for the roster: the return from manual clocking reloads the groups.
    m_hote->ouvrir(Ecran::pointageManuel, groupe, [self](const QVariant &) {
        if (self)
            lancer(self->chargerGroupes());
    });
}

QWidget *GroupesPageState::buildGroupeCard(GroupeFonction groupe, int position, QWidget *parent)
{
    // The count is read from the last applied load.
    auto *carte = new CarteGroupe(groupe, nombreTravailleursDe(groupe.id()), parent);
    QPointer<GroupesPageState> self(this);
    // Each callback holds its own copy of the group and a QPointer to the state, so a card that
    // outlives the state does nothing.
    carte->onTap = [self, groupe] {
        if (self)
            self->ouvrirGroupe(groupe);
    };
    carte->onAppuiLong = [self, groupe] {
        if (self)
            self->appuiLong(groupe);
    };
    carte->onPointageManuel = [self, groupe] {
        if (self)
            self->ouvrirPointageManuel(groupe);
    };
    // Started at once; position i lengthens the fade by 100 ms per card.
    carte->animerEntree(position);
    return carte;
}

void GroupesPageState::rejouerEntree(QWidget *carte, int position)
{
    // Widgets that are not cards are ignored.
    if (auto *c = dynamic_cast<CarteGroupe *>(carte))
        c->animerEntree(position);
}

SideDrawer *GroupesPageState::buildDrawer()
{
    auto *tiroir = new SideDrawer;
    // The counters are copied when the drawer is built; they do not update while it is open.
    CompteursAccueil compteurs;
    compteurs.nbCongesEnAttente = m_nbCongesEnAttente;
    compteurs.nbNotificationsNonLues = m_nbNotificationsNonLues;
    compteurs.nbNotificationsVisaNonLues = m_nbNotificationsVisaNonLues;
    compteurs.comptesEnConflit = m_comptesEnConflit;
    compteurs.lignesServeurRefusees = m_lignesServeurRefusees;
    QPointer<GroupesPageState> self(this);
    // The drawer's reload request goes back to chargerGroupes.
    auto *contenu = new AccueilDrawer(m_hote, compteurs, [self]() {
        if (self)
            lancer(self->chargerGroupes());
    });
    tiroir->addWidget(contenu);
    QPointer<SideDrawer> garde(tiroir);
    // The close request closes the drawer only while it still exists.
    connect(contenu, &AccueilDrawer::fermer, tiroir, [garde]() {
        if (garde)
            garde->done();
    });
    return tiroir;
}

QWidget *GroupesPageState::avecBadge(const QString &icone, int nombre, QWidget *parent)
{
    return OutilsAccueil::avecBadge(icone, nombre, parent);
}

QCoro::Task<void> GroupesPageState::synchroniser()
{
    QPointer<GroupesPageState> self(this);
    // Once the sync is over, the groups are reloaded only if the state still exists and its host
    // is still present.
    co_await OutilsAccueil::synchroniser(m_hote);
    if (!self || !m_hote->present())
        co_return;
    co_await chargerGroupes();
}

QCoro::Task<void> GroupesPageState::resetMotDePasseUtilisateur()
{
    co_await OutilsAccueil::resetMotDePasseUtilisateur(m_hote);
}

QCoro::Task<void> GroupesPageState::changerPseudoUtilisateur()
{
    co_await OutilsAccueil::changerPseudoUtilisateur(m_hote);
}

QCoro::Task<void> GroupesPageState::ouvrirFormulaireContact()
{
    // A host that is no longer present opens nothing.
    if (!m_hote->present())
        co_return;
    // Copied so the host lives until the form closes, even if the state is gone.
    const std::shared_ptr<HotePage> hote = m_hote;
    // The form deletes itself once closed; its values go with it.
    co_await hote->executer(new FormulaireContactDialog);
}

// ---- Screen ----

GroupesPage::GroupesPage(QWidget *parent)
    : QWidget(parent), m_state(new GroupesPageState(HoteEcran::de(this), this))
{
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);

    auto *barre = new TitleBar(QString(), this);
    // Polished first: a colour set on a bar not yet polished is not drawn.
    barre->ensurePolished();
    barre->setColours(Theme::primary(), Qt::white);
    // The menu button on the left of the bar opens the drawer.
    QToolButton *menu = barre->setLeadingButton(QStringLiteral("menu"), QStringLiteral("Menu"));
    menu->setObjectName(QStringLiteral("menu"));
    auto *titre = new QWidget;
    auto *ligneTitre = new QHBoxLayout(titre);
    ligneTitre->setContentsMargins(0, 0, 0, 0);
    ligneTitre->setSpacing(10);
    ligneTitre->addStretch(1);
    ligneTitre->addWidget(logoImageSurFonce(30));
    auto *texteTitre = new Etiquette(QStringLiteral("Tavelin Brelvane"), titre);
    texteTitre->setObjectName(QStringLiteral("titre"));
    texteTitre->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 17px;"));
    ligneTitre->addWidget(texteTitre);
    ligneTitre->addStretch(1);
    barre->setTitleWidget(titre);
    QToolButton *tutoriel = barre->addAction(QStringLiteral("menu_book"), QStringLiteral("Tutoriel"));
    tutoriel->setObjectName(QStringLiteral("tutoriel"));
    QToolButton *aide = barre->addAction(QStringLiteral("help"), QStringLiteral("Aide & contact"));
    aide->setObjectName(QStringLiteral("aide"));
    // The column choice sits at the right end of the title bar.
    m_colonnes = new QComboBox(barre);
    m_colonnes->setObjectName(QStringLiteral("colonnes"));
    m_colonnes->setStyleSheet(QStringLiteral("QComboBox { color: white; background: transparent; border: none;"
                                             " padding: 4px 8px; }"
                                             "QComboBox QAbstractItemView { background: %1; color: white;"
                                             " selection-background-color: rgba(255,255,255,60); outline: none; }"
                                             "QComboBox QAbstractItemView::item { padding: 4px 8px; }"
                                             "QComboBox QAbstractItemView::item:selected { background: white; color: %1; }")
                                  .arg(Theme::primary().name()));
    // Items drawn by the view, so that the entry the arrows are on shows (the menu-like
    // drawing of the style ignored the colours above).
    m_colonnes->setItemDelegate(new QStyledItemDelegate(m_colonnes));
    barre->addTrailingWidget(m_colonnes);
    racine->addWidget(barre);

    // The body's pages are switched by index in actualiser: 0 is the wait, 1 is the grid and 2 is
    // the empty text.
    m_corps = corpsAvecChargement(this);

    m_defilement = zoneDefilante(m_corps);
    m_defilement->setObjectName(QStringLiteral("grille"));
    m_grille = new QWidget(m_defilement);
    m_grilleLayout = new GrilleGroupesLayout(m_grille);
    m_defilement->setWidget(m_grille);
    // The viewport's filter receives its resizes, which set the grid width, and its mouse presses
    // for pull-to-refresh.
    m_defilement->viewport()->installEventFilter(this);
    m_corps->addWidget(m_defilement);

    auto *vide = new QWidget(m_corps);
    vide->setObjectName(QStringLiteral("vide"));
    auto *colonneVide = new QVBoxLayout(vide);
    colonneVide->addStretch(1);
    auto *iconeVide = new Etiquette(vide);
    iconeVide->setPixmap(materialPixmap(QStringLiteral("groups"), QColor(Theme::grey500), 80, devicePixelRatioF()));
    iconeVide->setAlignment(Qt::AlignCenter);
    colonneVide->addWidget(iconeVide);
    auto *texteVide = new Etiquette(QStringLiteral("Aucun groupe de fonction.\nAllez dans Gestion des groupes pour en ajouter."),
                                 vide);
    texteVide->setObjectName(QStringLiteral("texteVide"));
    texteVide->setAlignment(Qt::AlignCenter);
    texteVide->setWordWrap(true);
    texteVide->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 "; font-size: 15px;"));
    colonneVide->addWidget(texteVide);
    colonneVide->addStretch(1);
    m_corps->addWidget(vide);
    racine->addWidget(m_corps, 1);

    connect(menu, &QToolButton::clicked, this, &GroupesPage::ouvrirTiroir);
    // The toolbar button forces the tutorial, unlike the automatic one after the first show.
    connect(tutoriel, &QToolButton::clicked, this, [this] { lancerTutoriel(QPointer<QWidget>(this), true); });
    connect(aide, &QToolButton::clicked, m_state, [state = m_state] { lancer(state->ouvrirFormulaireContact()); });
    // activated comes only from the user, not from the programmatic index changes in actualiser.
    connect(m_colonnes, &QComboBox::activated, m_state, [this](int index) {
        lancer(m_state->setNbColonnes(m_colonnes->itemData(index).toInt()));
    });
    connect(m_state, &GroupesPageState::changed, this, &GroupesPage::actualiser);
    // The keyboard grid gets the cards in layout order and the number of columns shown.
    m_clavier = new GrilleClavier(
        this,
        [this] {
            QList<QWidget *> cartes;
            for (int i = 0; i < m_grilleLayout->count(); ++i)
                if (QWidget *w = m_grilleLayout->itemAt(i)->widget())
                    cartes.append(w);
            return cartes;
        },
        [this] { return m_state->nbColonnesAffichees(); });

    // Drawn once before any data, then the groups and the stored column count load side by side.
    actualiser();
    lancer(m_state->chargerGroupes());
    lancer(m_state->chargerColonnes());
}

void GroupesPage::actualiser()
{
    {
        // Signals are blocked while the list is rebuilt and its index set, so nothing is taken for
        // a user choice.
        const QSignalBlocker bloque(m_colonnes);
        // Only the counts that fit the width are offered.
        if (m_colonnes->count() != m_state->colonnesPossibles() - GroupesPageState::colonnesMin + 1) {
            m_colonnes->clear();
            for (int n = GroupesPageState::colonnesMin; n <= m_state->colonnesPossibles(); ++n)
                m_colonnes->addItem(QString::number(n) + QStringLiteral(" col."), n);
        }
        m_colonnes->setCurrentIndex(m_colonnes->findData(m_state->nbColonnesAffichees()));
    }
    // A change of columns only lays the existing cards out again.
    m_grilleLayout->setColonnes(m_state->nbColonnesAffichees());
    if (m_state->chargement()) {
        // Remembers that a load was seen, so the cards are rebuilt once when it ends and not on
        // every later signal.
        m_chargementAffiche = true;
        // A reload keeps the cards shown (and the focused one focused) until the new ones are
        // ready; only a home with nothing to show yet shows the wait.
        if (m_cartes.isEmpty())
            m_corps->setCurrentIndex(0);
        return;
    }
    // Each load shows the cards anew (with their entry); a column change only lays them out.
    if (m_chargementAffiche) {
        m_chargementAffiche = false;
        construireCartes();
    }
    // Index 2, the empty text, when no group is visible; otherwise index 1, the grid.
    m_corps->setCurrentIndex(m_state->groupes().isEmpty() ? 2 : 1);
}

void GroupesPage::construireCartes()
{
    // A card whose group and count are as before is kept and only enters again: a return to
    // the home rebuilds only what changed.
    QWidget *focus = QApplication::focusWidget();
    // Only focus inside the grid is remembered and restored.
    const bool focusDansLaGrille = focus && m_grille->isAncestorOf(focus);
    if (focusDansLaGrille) {
        // The group id is kept, not the widget, which may be deleted below.
        m_groupeFocus = groupeDe(focus);
        // Deleting or hiding the focused card would send the focus on along the chain.
        m_grille->setFocus(Qt::OtherFocusReason);
    }
    QHash<QString, CarteConnue> anciennes;
    // Every card from the last build becomes a candidate for reuse; whatever is not taken is
    // deleted at the end.
    anciennes.swap(m_cartes);
    // Only the layout items are deleted here; the cards themselves are kept.
    while (QLayoutItem *item = m_grilleLayout->takeAt(0))
        delete item;
    const QList<GroupeFonction> groupes = m_state->groupes();
    for (int i = 0; i < groupes.size(); ++i) {
        const GroupeFonction &groupe = groupes.at(i);
        const int nombre = m_state->nombreTravailleursDe(groupe.id());
        QWidget *carte = nullptr;
        const auto it = anciennes.find(groupe.id());
        // Reused only if the widget still exists and both the group and its count are equal.
        if (it != anciennes.end() && it->carte && it->groupe == groupe && it->nombre == nombre) {
            carte = it->carte;
            // Removed from the candidates, so it is not deleted below.
            anciennes.erase(it);
            GroupesPageState::rejouerEntree(carte, i);
        } else {
            carte = m_state->buildGroupeCard(groupe, i, m_grille);
            // The filter lets construireCartes see FocusIn on new cards and lets a press on a card
            // start pull-to-refresh.
            carte->installEventFilter(this);
            if (auto *c = dynamic_cast<CarteGroupe *>(carte))
                m_clavier->suivre(carte, [c] {
                    if (c->onTap)
                        c->onTap();
                });
        }
        m_cartes.insert(groupe.id(), CarteConnue{groupe, nombre, carte});
        m_grilleLayout->addWidget(carte);
        carte->show();
    }
    for (const CarteConnue &reste : std::as_const(anciennes))
        delete reste.carte.data();
    m_grilleLayout->invalidate();
    // The keyboard order is rebuilt after the cards change.
    m_clavier->ordonner();
    // Also runs when the focus was parked on the grid before this rebuild.
    if (focusDansLaGrille || QApplication::focusWidget() == m_grille)
        rendreFocusCarte();
}

// A linear search over the cards: it finds the card itself or any of its descendants, and gives an
// empty id otherwise.
QString GroupesPage::groupeDe(const QWidget *w) const
{
    for (auto it = m_cartes.cbegin(); it != m_cartes.cend(); ++it)
        if (it->carte && (it->carte == w || it->carte->isAncestorOf(w)))
            return it.key();
    return {};
}

void GroupesPage::rendreFocusCarte()
{
    // Does nothing without a remembered group or while the page is hidden.
    if (m_groupeFocus.isEmpty() || !isVisible())
        return;
    QWidget *focus = QApplication::focusWidget();
    ScreenStack *pile = ScreenStack::enclosing(this);
    // Only focus that is nowhere useful is moved; a field or another widget keeps it.
    const bool perdu = !focus || focus == window() || focus == pile || focus == m_grille || focus == this;
    if (!perdu)
        return;
    // Another screen on top of the stack, or any overlay, keeps its focus.
    if (pile && (pile->top() != this || !pile->overlays().isEmpty()))
        return;
    const auto it = m_cartes.constFind(m_groupeFocus);
    QWidget *carte = it != m_cartes.cend() ? it->carte.data() : nullptr;
    // The group gone: the first card, so that the arrows still work.
    if (!carte && m_grilleLayout->count() > 0)
        carte = m_grilleLayout->itemAt(0)->widget();
    if (!carte)
        return;
    // Laid out first, so that the view scrolls to where the card now stands.
    m_grilleLayout->activate();
    carte->setFocus(Qt::OtherFocusReason);
    // Margins of 0 and 12 px: the card comes fully into view with 12 px above and below it.
    m_defilement->ensureWidgetVisible(carte, 0, 12);
}

void GroupesPage::ouvrirTiroir()
{
    // Opens only when buildDrawer returns a drawer.
    if (SideDrawer *tiroir = m_state->buildDrawer())
        tiroir->open(this);
}

void GroupesPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back in front after another screen (worker management, the import, the groups, the
    // accounts...): what they wrote is shown, the cards that did not change kept.
    if (m_dejaMontre && !event->spontaneous()) {
        // Back from the roster or the manual clocking a card opened: once the stack has given
        // its focus back (to a card rebuilt meanwhile, that is nothing), the card has it.
        QTimer::singleShot(0, this, [this] { rendreFocusCarte(); });
        lancer(m_state->chargerGroupes());
    }
    // Set after the test, so the first show never reloads; chargerGroupes is already launched by
    // the constructor.
    m_dejaMontre = true;
    if (m_tutorielPlanifie)
        return;
    // Scheduled only once for the life of the page, even if later shows happen.
    m_tutorielPlanifie = true;
    // Once, after the first frame, while the screen is still shown.
    QTimer::singleShot(0, this, [this] {
        // Skipped if the page was hidden before the queued call ran.
        if (isVisible())
            lancerTutoriel(QPointer<QWidget>(this), false);
    });
}

bool GroupesPage::eventFilter(QObject *watched, QEvent *event)
{
    // Pull-to-refresh: a drag of 80 px down that starts with the grid at its top.
    switch (event->type()) {
    case QEvent::FocusIn:
        // Watched cards and their children report focus, so m_groupeFocus follows the last focused
        // card.
        if (const QString groupe = groupeDe(static_cast<QWidget *>(watched)); !groupe.isEmpty())
            m_groupeFocus = groupe;
        break;
    case QEvent::Resize:
        // Only the viewport's resizes give the grid width.
        if (watched == m_defilement->viewport())
            m_state->setLargeurGrille(static_cast<QResizeEvent *>(event)->size().width());
        break;
    case QEvent::MouseButtonPress: {
        auto *souris = static_cast<QMouseEvent *>(event);
        // A press counts only while the grid is scrolled to the top. The global y is used, so a
        // scroll or move of the widget between press and release does not change the distance.
        if (souris->button() == Qt::LeftButton && m_defilement->verticalScrollBar()->value() == 0)
            m_tirage = int(souris->globalPosition().y());
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *souris = static_cast<QMouseEvent *>(event);
        if (m_tirage && souris->button() == Qt::LeftButton) {
            // A positive value means the pointer moved down since the press.
            const int descente = int(souris->globalPosition().y()) - *m_tirage;
            m_tirage.reset();
            // Queued: the load may end at once and rebuild the card this event is going to.
            if (descente > 80)
                QTimer::singleShot(0, m_state, [state = m_state] { lancer(state->chargerGroupes()); });
        }
        break;
    }
    default:
        break;
    }
    // The event always goes on to its target; nothing is consumed here.
    return QWidget::eventFilter(watched, event);
}
