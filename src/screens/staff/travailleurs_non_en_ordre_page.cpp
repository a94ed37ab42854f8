/*
 * Shows the workers flagged as not in order, and lets a user with the right put one back in order
 * from its card or flag another from a searchable dialog. The state object loads workers, groups
 * and group memberships together, keeps the search text and group filter, and filters by what the
 * signed-in user may see. The page listens to the state's changed and filtreChange signals to
 * rebuild the group combo and the card list. Both writes go through ecrireEnOrdre, which stores
 * the flag, reloads the data and shows a snack bar. Rights are checked before, and again after,
 * each question put to the user.
 */
#include "screens/staff/travailleurs_non_en_ordre_page.h"

#include "models/texte_controle.h"
#include "database/magasin_personnel.h"
#include "database/raison_sqlite.h"
#include "widgets/liste_progressive.h"
#include "services/auth_service.h"
#include "services/droits.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "widgets/bouton_flottant.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/etiquette.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr QRgb orangeFonce = Theme::orange900;
// Item data roles read by DelegueCandidat and by the dialog's click handler; each sits at or above
// Qt::UserRole, so none clashes with the display role that holds the item text.
constexpr int roleId = Qt::UserRole;
constexpr int roleSociete = Qt::UserRole + 1;
constexpr int roleInitiales = Qt::UserRole + 2;

// Error and result snack bars on this screen stay for 4000 ms.
SnackBarOptions quatreSecondes()
{
    SnackBarOptions options;
    options.durationMs = 4000;
    return options;
}

// A 12 by 12 antialiased disc in the group's colour, used as the icon of each entry of the group
// filter; the pixmap is filled transparent first so only the disc shows.
QIcon pastille(QRgb couleur)
{
    QPixmap p(12, 12);
    p.fill(Qt::transparent);
    QPainter peintre(&p);
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setPen(Qt::NoPen);
    peintre.setBrush(QColor::fromRgba(couleur));
    peintre.drawEllipse(0, 0, 12, 12);
    return QIcon(p);
}

// A candidate row: initials badge, display name, company in small text. Painted: the dialog
// may list the whole staff.
class DelegueCandidat : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every row is 48 pixels high, which the list relies on since it is set to uniform item sizes;
    // the width of 200 is only a hint.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(200, 48); }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The render hint, pens, brushes and fonts set below are undone by the matching restore,
        // so the view's painter is left as it was for the next row.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, QColor(Theme::grey100));
        // The 36 pixel badge starts 6 pixels below the top of the 48 pixel row, leaving 6 below
        // it, so it is centred vertically.
        const QRect badge(option.rect.left() + 8, option.rect.top() + 6, 36, 36);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(Theme::orange100));
        p->drawEllipse(badge);
        QFont gras = option.font;
        gras.setBold(true);
        p->setFont(gras);
        p->setPen(QColor(orangeFonce));
        p->drawText(badge, Qt::AlignCenter, index.data(roleInitiales).toString());
        // Text starts 12 pixels right of the badge: the name in a 22 pixel band from top+4, then
        // the company at 0.85 of the font size in a 20 pixel band from top+24.
        const int x = badge.right() + 12;
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(QRect(x, option.rect.top() + 4, option.rect.width() - x, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    TexteControle::pourAffichage(index.data(Qt::DisplayRole).toString()));
        QFont petit = option.font;
        petit.setPointSizeF(petit.pointSizeF() * 0.85);
        p->setFont(petit);
        p->setPen(QColor(Theme::grey600));
        p->drawText(QRect(x, option.rect.top() + 24, option.rect.width() - x, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    TexteControle::pourAffichage(index.data(roleSociete).toString()));
        p->restore();
    }
};

} // namespace

// ---- State ----

struct TravaileursNonEnOrdrePageState::Lu
{
    // One load's result, filled by the three reads and handed over whole to the apply step.
    QList<Travailleur> travailleurs;
    QList<GroupeFonction> groupes;
    QHash<QString, QStringList> groupeIds;
};

// A null host falls back to HoteEcran::de(nullptr), so m_hote is not left empty for the members
// that use it; each change of the loading helper is forwarded as changed.
TravaileursNonEnOrdrePageState::TravaileursNonEnOrdrePageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargement(this, [this] { Q_EMIT changed(); })
{
}

QString TravaileursNonEnOrdrePageState::nomAffiche(const Travailleur &travailleur)
{
    return travailleur.prenom() + QLatin1Char(' ') + travailleur.nom();
}

// Case-insensitive substring match on first name, a space, then last name; an empty search matches
// everyone. Example: "dup" matches "Marie Dupont", and so does "e d", across the space.
bool TravaileursNonEnOrdrePageState::correspond(const Travailleur &travailleur, const QString &recherche)
{
    return recherche.isEmpty() || nomAffiche(travailleur).toLower().contains(recherche.toLower());
}

void TravaileursNonEnOrdrePageState::setRecherche(const QString &texte)
{
    // Emitting only on a real change keeps the page from rebuilding its cards for a repeated
    // value.
    if (texte == m_recherche)
        return;
    m_recherche = texte;
    Q_EMIT filtreChange();
}

void TravaileursNonEnOrdrePageState::setGroupeFiltre(std::optional<QString> groupeId)
{
    if (groupeId == m_groupeFiltre)
        return;
    m_groupeFiltre = std::move(groupeId);
    Q_EMIT filtreChange();
}

// Keeps, in load order, the workers the signed-in user may see from their group ids, then those in
// the chosen group, then those whose name contains the search. Example: with the filter on g1, a
// worker only in g2 is dropped, and so is a worker with no group, since an empty id list never
// contains g1.
QList<Travailleur> TravaileursNonEnOrdrePageState::travailleursFiltres() const
{
    const AuthService &auth = AuthService::instance();
    // The search is lowered once here rather than once per worker.
    const QString recherche = m_recherche.toLower();
    QList<Travailleur> liste;
    for (const Travailleur &t : m_travailleurs) {
        const QStringList ids = m_groupesParTravailleur.value(t.id());
        if (!auth.canSeeTravailleur(ids))
            continue;
        if (m_groupeFiltre && !ids.contains(*m_groupeFiltre))
            continue;
        if (!recherche.isEmpty() && !nomAffiche(t).toLower().contains(recherche))
            continue;
        liste.append(t);
    }
    return liste;
}

void TravaileursNonEnOrdrePageState::refus(const QString &texte)
{
    m_hote->erreur(texte, quatreSecondes());
}

// Shows the refusal text as an error snack bar when the GererNonEnOrdre right is missing, so
// callers only need to return.
bool TravaileursNonEnOrdrePageState::autorise()
{
    if (Droits::autorise(Action::GererNonEnOrdre))
        return true;
    refus(Droits::refus());
    return false;
}

QCoro::Task<void> TravaileursNonEnOrdrePageState::chargerDonnees()
{
    // The three reads run one after another within the same task.
    co_await m_chargement.charger<Lu>(
        []() -> QCoro::Task<Lu> {
            MagasinPersonnel &db = MagasinPersonnel::instance();
            Lu lu;
            lu.travailleurs = co_await db.getTravaileursNonEnOrdre();
            lu.groupes = co_await db.getGroupes();
            lu.groupeIds = co_await db.getGroupeIdsParTravailleur();
            co_return lu;
        },
        [this](Lu lu) {
            // Groups are indexed by id so buildCarte can find each chip's name and colour;
            // memberships are kept only for workers in this load.
            QHash<QString, GroupeFonction> parId;
            for (const GroupeFonction &g : std::as_const(lu.groupes))
                parId.insert(g.id(), g);
            QHash<QString, QStringList> parTravailleur;
            for (const Travailleur &t : std::as_const(lu.travailleurs)) {
                if (const auto it = lu.groupeIds.constFind(t.id()); it != lu.groupeIds.cend())
                    parTravailleur.insert(t.id(), *it);
            }
            // The members are replaced only here, after every map is built, so the page never sees
            // workers from one load with groups from another.
            m_travailleurs = std::move(lu.travailleurs);
            m_groupes = std::move(lu.groupes);
            m_groupesParId = std::move(parId);
            m_groupesParTravailleur = std::move(parTravailleur);
        },
        Chargement::enRouge(m_hote, quatreSecondes()));
}

QCoro::Task<void> TravaileursNonEnOrdrePageState::mettreEnOrdre(Travailleur travailleur)
{
    if (!autorise())
        co_return;
    const QString id = travailleur.id();
    // An id already in m_actions has its question or write under way, so a second click does
    // nothing; buildCarte reads the same set through actionEnCours.
    if (m_actions.contains(id))
        co_return;
    m_actions.insert(id);
    // The page may be destroyed while the question is open: self tracks this object, and the local
    // shared_ptr copy keeps the host alive across the await.
    QPointer<TravaileursNonEnOrdrePageState> self(this);
    const std::shared_ptr<HotePage> hote = m_hote;
    const QString nom = nomAffiche(travailleur);
    const bool confirme = co_await hote->confirmer(
        QStringLiteral("Remettre en ordre"),
        QStringLiteral("Remettre \"") + nom
            + QStringLiteral("\" en ordre ?\n\nIl réapparaîtra dans les listes et le pointage."),
        QStringLiteral("Remettre en ordre"));
    // If this object is gone, nothing more is touched.
    if (!self)
        co_return;
    if (!confirme) {
        m_actions.remove(id);
        co_return;
    }
    // Rights are checked again because the answer may come long after the first check; on each
    // early return the id leaves m_actions, so the card's action can be tried again.
    if (!autorise()) {
        m_actions.remove(id);
        co_return;
    }
    // carteTenue is true, so the write releases the id from m_actions when it ends.
    co_await ecrireEnOrdre(id, true, true, nom + QStringLiteral(" remis en ordre"), SnackKind::Success);
}

QCoro::Task<void> TravaileursNonEnOrdrePageState::marquerNonEnOrdreDialog()
{
    // m_dialogueOuvert keeps a second click of the floating button from opening another dialog
    // while the first is loading or shown.
    if (m_dialogueOuvert)
        co_return;
    if (!autorise())
        co_return;
    m_dialogueOuvert = true;
    QPointer<TravaileursNonEnOrdrePageState> self(this);
    const std::shared_ptr<HotePage> hote = m_hote;
    // Candidates are every worker the user may see, flagged or not; a failed read is reported
    // through the Resultat, not returned as a list.
    const Resultat<QList<Travailleur>> candidats = co_await resultatDe([]() -> QCoro::Task<QList<Travailleur>> {
        MagasinPersonnel &db = MagasinPersonnel::instance();
        const QList<Travailleur> tous = co_await db.getAllTravailleurs();
        const QHash<QString, QStringList> groupeIds = co_await db.getGroupeIdsParTravailleur();
        const AuthService &auth = AuthService::instance();
        QList<Travailleur> visibles;
        for (const Travailleur &t : tous) {
            if (auth.canSeeTravailleur(groupeIds.value(t.id())))
                visibles.append(t);
        }
        co_return visibles;
    }());
    if (!self)
        co_return;
    // The flag is cleared both when the read failed and when the host is no longer present, but
    // only a failed read is reported.
    if (!candidats || !hote->present()) {
        m_dialogueOuvert = false;
        if (!candidats)
            refus(Chargement::texteErreur(candidats.erreur()));
        co_return;
    }
    QHash<QString, Travailleur> parId;
    for (const Travailleur &t : candidats.valeur())
        parId.insert(t.id(), t);
    // Cancelling resolves with the empty QVariant given to the cancel button, which yields an
    // empty id below.
    const QVariant resultat = co_await hote->executer(new DialogueNonEnOrdre(candidats.valeur()));
    if (!self)
        co_return;
    m_dialogueOuvert = false;
    // Anything but a non-empty string naming one of the candidates just offered ends here, so no
    // write is made for an id the user was not shown.
    const QString id = resultat.typeId() == QMetaType::QString ? resultat.toString() : QString();
    if (id.isEmpty() || !parId.contains(id))
        co_return;
    if (!autorise())
        co_return;
    // carteTenue is false because this path never put the id in m_actions.
    co_await ecrireEnOrdre(id, false, false, nomAffiche(parId.value(id)) + QStringLiteral(" marqué non en ordre"),
                           SnackKind::Warning);
}

// Shared end of both actions: writes the flag, then, on a live object, releases the card's id when
// asked, reports a failure, or reloads and shows the success text with the given kind.
QCoro::Task<void> TravaileursNonEnOrdrePageState::ecrireEnOrdre(QString id, bool enOrdre, bool carteTenue,
                                                                QString succes, SnackKind genre)
{
    QPointer<TravaileursNonEnOrdrePageState> self(this);
    const Resultat<> ecrit = co_await resultatDe(MagasinPersonnel::instance().setEnOrdre(id, enOrdre));
    // apresEcriture runs only after a successful write, and before the self check.
    if (ecrit)
        co_await apresEcriture(Ecriture::SetEnOrdre);
    if (!self)
        co_return;
    if (carteTenue)
        m_actions.remove(id);
    if (!ecrit) {
        refus(QStringLiteral("Erreur : ") + ecrit.erreur());
        co_return;
    }
    // The reload is started and not awaited, so the success message shows at once; the list
    // changes when the load applies its result.
    lancer(chargerDonnees());
    m_hote->message(succes, genre, quatreSecondes());
}

QWidget *TravaileursNonEnOrdrePageState::buildCarte(const Travailleur &travailleur, QWidget *parent)
{
    // Each card carries the worker id as its travailleurId property, with named children (nom,
    // groupes, puceGroupe, societe, remettre) that findChild can look up.
    auto *carte = new Card(parent, 1);
    carte->setObjectName(QStringLiteral("carteNonEnOrdre"));
    carte->setProperty("travailleurId", travailleur.id());
    auto *ligne = new QHBoxLayout;
    ligne->setContentsMargins(12, 10, 12, 10);
    ligne->setSpacing(12);
    carte->contentLayout()->setContentsMargins(0, 0, 0, 0);
    carte->contentLayout()->addLayout(ligne);

    auto *badge = new Etiquette(carte);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: " THEME_CSS_ORANGE100 "; border-radius: 20px;"));
    badge->setPixmap(materialPixmap(QStringLiteral("warning"), QColor(Theme::warning), 22));
    ligne->addWidget(badge, 0, Qt::AlignTop);

    auto *textes = new QVBoxLayout;
    textes->setSpacing(4);
    auto *nom = new Etiquette(nomAffiche(travailleur), carte);
    nom->setObjectName(QStringLiteral("nom"));
    // Names and companies are set as plain text, so markup in a name is shown as typed.
    nom->setTextFormat(Qt::PlainText);
    nom->setStyleSheet(QStringLiteral("font-weight: bold;"));
    textes->addWidget(nom);
    auto *puces = new QWidget(carte);
    puces->setObjectName(QStringLiteral("groupes"));
    auto *flux = new FlowLayout(puces, 6, 4);
    // Group ids with no loaded group are skipped; the company label joins the same flow, after the
    // chips.
    for (const QString &id : m_groupesParTravailleur.value(travailleur.id())) {
        const auto it = m_groupesParId.constFind(id);
        if (it == m_groupesParId.cend())
            continue;
        auto *puce = new Chip(it->nom(), puces);
        puce->setObjectName(QStringLiteral("puceGroupe"));
        puce->setColour(QColor::fromRgba(it->argb()), 0.2);
        puce->setAlwaysTinted(true);
        puce->setFocusPolicy(Qt::NoFocus);
        flux->addWidget(puce);
    }
    if (travailleur.societe()) {
        auto *societe = new Etiquette(*travailleur.societe(), puces);
        societe->setObjectName(QStringLiteral("societe"));
        societe->setTextFormat(Qt::PlainText);
        societe->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 "; font-size: 12px;"));
        flux->addWidget(societe);
    }
    textes->addWidget(puces);
    ligne->addLayout(textes, 1);

    auto *remettre = new QPushButton(materialIcon(QStringLiteral("check"), Qt::white, 18),
                                     QStringLiteral("Remettre en ordre"), carte);
    remettre->setObjectName(QStringLiteral("remettre"));
    remettre->setStyleSheet(QStringLiteral("QPushButton { background: " THEME_CSS_SUCCESS "; color: white; border-radius: 8px; "
                                           "padding: 6px 12px; } QPushButton:disabled { background: " THEME_CSS_GREEN200 "; }"));
    // A card built while its worker's action runs starts disabled. This matters because the list
    // builds cards lazily and rebuilds them on every filter change.
    remettre->setEnabled(!actionEnCours(travailleur.id()));
    QPointer<TravaileursNonEnOrdrePageState> self(this);
    QPointer<QPushButton> bouton(remettre);
    // The handler holds guarded pointers and its own copy of the worker, and it checks the state
    // before use.
    connect(remettre, &QPushButton::clicked, this, [self, bouton, travailleur]() -> void {
        if (!self)
            return;
        // Held while its question and write run.
        if (bouton)
            bouton->setEnabled(false);
        // The coroutine takes its values as parameters instead of captures. Parameters are copied
        // into the coroutine frame, while captures would live in a lambda object destroyed at the
        // end of this statement, before the await resumes. The button is enabled again once the
        // question and write are over, whatever their outcome.
        [](QPointer<TravaileursNonEnOrdrePageState> s, QPointer<QPushButton> b, Travailleur t) -> QCoro::Task<void> {
            co_await s->mettreEnOrdre(t);
            if (b)
                b->setEnabled(true);
        }(self, bouton, travailleur);
    });
    ligne->addWidget(remettre, 0, Qt::AlignVCenter);
    return carte;
}

// ---- Flag dialog ----

DialogueNonEnOrdre::DialogueNonEnOrdre(QList<Travailleur> candidats, QWidget *parent)
    : ModalDialog(QStringLiteral("Marquer non en ordre"), parent), m_candidats(std::move(candidats))
{
    // The fixed 360 pixel list is painted by DelegueCandidat; the search field hides rows, and a
    // label replaces the list when none remain.
    setObjectName(QStringLiteral("dialogueNonEnOrdre"));
    setPanelWidth(420);
    m_recherche = new QLineEdit(panel());
    m_recherche->setObjectName(QStringLiteral("recherche"));
    m_recherche->setPlaceholderText(QStringLiteral("Rechercher..."));
    m_recherche->addAction(materialIcon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    contentLayout()->addWidget(m_recherche);

    m_liste = new QListWidget(panel());
    m_liste->setObjectName(QStringLiteral("candidats"));
    m_liste->setFixedHeight(360);
    m_liste->setFrameShape(QFrame::NoFrame);
    m_liste->setUniformItemSizes(true);
    m_liste->setMouseTracking(true);
    m_liste->setItemDelegate(new DelegueCandidat(m_liste));
    // Items are added in the order of m_candidats and never reordered or removed, which filtrer
    // relies on to pair item i with candidate i.
    for (const Travailleur &t : std::as_const(m_candidats)) {
        auto *item = new QListWidgetItem(TexteControle::pourAffichage(TravaileursNonEnOrdrePageState::nomAffiche(t)), m_liste);
        item->setData(roleId, t.id());
        // A worker without a company stores an empty string, so the delegate's second line stays
        // blank.
        item->setData(roleSociete, t.societe().value_or(QString()));
        item->setData(roleInitiales, t.initiales());
    }
    contentLayout()->addWidget(m_liste);
    m_aucun = new Etiquette(QStringLiteral("Aucun travailleur trouvé"), panel());
    m_aucun->setObjectName(QStringLiteral("aucun"));
    m_aucun->setAlignment(Qt::AlignCenter);
    m_aucun->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 ";"));
    contentLayout()->addWidget(m_aucun);
    connect(m_recherche, &QLineEdit::textChanged, this, &DialogueNonEnOrdre::filtrer);
    connect(m_liste, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { choisir(item->data(roleId).toString()); });
    addButton(QStringLiteral("Annuler"), QVariant())->setObjectName(QStringLiteral("annuler"));
    // Run once with empty text so that, before any typing, either the list or the no-result label
    // shows, depending on whether there are candidates.
    filtrer(QString());
}

void DialogueNonEnOrdre::filtrer(const QString &texte)
{
    int visibles = 0;
    for (int i = 0; i < m_liste->count(); ++i) {
        // Matches the raw display name through correspond, the same rule as the page's own search.
        const bool montre = TravaileursNonEnOrdrePageState::correspond(m_candidats.at(i), texte);
        m_liste->item(i)->setHidden(!montre);
        visibles += montre ? 1 : 0;
    }
    // When every row is hidden, the list itself is hidden and the label takes its place.
    m_liste->setVisible(visibles > 0);
    m_aucun->setVisible(visibles == 0);
}

// Ids of the rows left visible by the current search, in list order.
QStringList DialogueNonEnOrdre::idsAffiches() const
{
    QStringList ids;
    for (int i = 0; i < m_liste->count(); ++i) {
        if (!m_liste->item(i)->isHidden())
            ids << m_liste->item(i)->data(roleId).toString();
    }
    return ids;
}

// ---- Screen ----

TravaileursNonEnOrdrePage::TravaileursNonEnOrdrePage(QWidget *parent)
    : QWidget(parent), m_state(new TravaileursNonEnOrdrePageState(HoteEcran::de(this), this))
{
    // The root column receives the filter band first, then the body.
    const auto [racine, barre] = cadreEcran(this, titre(), QColor(orangeFonce));

    auto *bande = new QWidget(this);
    bande->setObjectName(QStringLiteral("bandeFiltre"));
    bande->setStyleSheet(QStringLiteral("#bandeFiltre { background: " THEME_CSS_GREY100 "; }"));
    auto *ligne = new QHBoxLayout(bande);
    ligne->setContentsMargins(12, 6, 12, 6);
    m_recherche = new QLineEdit(bande);
    m_recherche->setObjectName(QStringLiteral("recherche"));
    m_recherche->setPlaceholderText(QStringLiteral("Rechercher..."));
    m_recherche->addAction(materialIcon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    ligne->addWidget(m_recherche, 2);
    m_filtre = new QComboBox(bande);
    m_filtre->setObjectName(QStringLiteral("filtreGroupe"));
    // A filter beside the search field, as compact: its hint stays, its name is said.
    m_filtre->setPlaceholderText(QStringLiteral("Groupe"));
    m_filtre->setAccessibleName(QStringLiteral("Groupe"));
    ligne->addWidget(m_filtre, 1);
    racine->addWidget(bande);
    connect(m_recherche, &QLineEdit::textChanged, m_state, &TravaileursNonEnOrdrePageState::setRecherche);
    // activated fires only on a user's choice, not on the clear and addItem calls in actualiser,
    // so rebuilding the combo does not reset the filter. The Tous entry holds an empty id, which
    // maps to no group filter.
    connect(m_filtre, &QComboBox::activated, this, [this](int index) {
        const QString id = m_filtre->itemData(index).toString();
        m_state->setGroupeFiltre(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });

    // The body is a stack: page 0 is the loading view, page 1 the card list and page 2 the
    // all-in-order message. actualiser and afficherListe switch between them by these indexes.
    m_corps = corpsAvecChargement(this);
    m_liste = new ListeProgressive(m_corps);
    m_liste->setObjectName(QStringLiteral("liste"));
    m_corps->addWidget(m_liste);
    auto *vide = new QWidget(m_corps);
    vide->setObjectName(QStringLiteral("vide"));
    auto *colonne = new QVBoxLayout(vide);
    colonne->addStretch(1);
    auto *coche = new Etiquette(vide);
    coche->setPixmap(materialPixmap(QStringLiteral("check_circle"), QColor(Theme::green200), 80));
    coche->setAlignment(Qt::AlignCenter);
    colonne->addWidget(coche);
    auto *texte = new Etiquette(QStringLiteral("Tous les travailleurs sont en ordre !"), vide);
    texte->setObjectName(QStringLiteral("texteVide"));
    texte->setAlignment(Qt::AlignCenter);
    texte->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 "; font-size: 15px;"));
    colonne->addWidget(texte);
    colonne->addStretch(1);
    m_corps->addWidget(vide);
    racine->addWidget(m_corps, 1);

    m_marquer = boutonFlottant(this, QStringLiteral("marquer"), QStringLiteral("Marquer un travailleur non en ordre"),
                               QStringLiteral("person_remove"), QColor(Theme::warning));
    garderBoutonFlottantDansLeCoin(m_marquer, this);
    connect(m_marquer, &QToolButton::clicked, m_state, [this] { lancer(m_state->marquerNonEnOrdreDialog()); });

    connect(m_state, &TravaileursNonEnOrdrePageState::changed, this, &TravaileursNonEnOrdrePage::actualiser);
    connect(m_state, &TravaileursNonEnOrdrePageState::filtreChange, this, &TravaileursNonEnOrdrePage::afficherListe);
    // Sets the body and combo once from the state as it stands, before the first load is started.
    actualiser();
    lancer(m_state->chargerDonnees());
}

void TravaileursNonEnOrdrePage::actualiser()
{
    // While loading, only the body page changes; the combo and list keep their contents.
    if (m_state->loading()) {
        m_corps->setCurrentIndex(0);
        return;
    }
    m_filtre->clear();
    m_filtre->addItem(QStringLiteral("Tous"), QString());
    for (const GroupeFonction &g : m_state->groupes())
        m_filtre->addItem(pastille(g.argb()), TexteControle::pourAffichage(g.nom()), g.id());
    const std::optional<QString> choisi = m_state->groupeFiltre();
    // With no group chosen the index is -1, so the combo shows its Groupe placeholder rather than
    // Tous; findData also gives -1 when the chosen group is no longer among those loaded.
    m_filtre->setCurrentIndex(choisi ? m_filtre->findData(*choisi) : -1);
    afficherListe();
    placerBoutonFlottant(m_marquer, this);
}

void TravaileursNonEnOrdrePage::afficherListe()
{
    if (m_state->loading())
        return;
    // The filtered list is kept as a member because ListeProgressive calls the constructor later,
    // as cards scroll into view; the lambda reads m_affiches at that time, so the list must not
    // change until the next remplacer.
    m_affiches = m_state->travailleursFiltres();
    // remplacer drops every previous card, so each filter change or reload rebuilds the shown
    // cards from scratch.
    m_liste->remplacer(int(m_affiches.size()), [this](int index, QWidget *parent) {
        return m_state->buildCarte(m_affiches.at(index), parent);
    });
    // Index 2 shows the all-in-order message even when it is only the search or the group filter
    // that leaves no worker.
    m_corps->setCurrentIndex(m_affiches.isEmpty() ? 2 : 1);
}
