/*
 * Lists the function groups the account may see as cards, and lets the user reorder them (by
 * dragging a card's handle or with Ctrl+Up/Down), hide or show them, edit or create them in a
 * modal form, and delete them after a confirmation. GestionGroupesPageState holds the loaded
 * groups and their worker counts, checks rights before each action and writes to MagasinPersonnel;
 * every write that succeeds is followed by pousser, which starts a sync and counts the ones still
 * running. The state's loader emits changed, and GestionGroupesPage answers it by rebuilding all
 * the cards. FormulaireGroupe checks that the name is not a duplicate and inserts or updates the
 * group, then emits enregistre so that the state pushes the write and reloads.
 */
#include "screens/staff/gestion_groupes_page.h"

#include "database/magasin_personnel.h"
#include "database/raison_sqlite.h"
#include "models/identifiant.h"
#include "services/auth_service.h"
#include "services/droits.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "widgets/card.h"
#include "widgets/bouton_flottant.h"
#include "widgets/cadre_ecran.h"
#include "widgets/champ_libelle.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QEvent>
#include <QShortcut>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

// Grey used for a hidden group's avatar, the drag handle and the "hide" button's icon.
constexpr QRgb gris = Theme::grey500;

// Shared by every refusal, error and message on this page, so they all stay on screen for four
// seconds.
SnackBarOptions quatreSecondes()
{
    SnackBarOptions options;
    options.durationMs = 4000;
    return options;
}

// Wraps a name in straight double quotes for titles and messages, e.g. Sud gives "Sud".
QString guillemets(const QString &texte)
{
    return QLatin1Char('"') + texte + QLatin1Char('"');
}

// The drag handle of a card: the page follows its mouse events.
class PoigneeGlisser : public Etiquette
{
public:
    // The object name "poignee" is how construireCartes finds the handle to put the page's event
    // filter on it.
    explicit PoigneeGlisser(QWidget *parent) : Etiquette(parent)
    {
        setObjectName(QStringLiteral("poignee"));
        setToolTip(QStringLiteral("Glisser pour déplacer (ou Ctrl+Haut / Ctrl+Bas)"));
        setPixmap(materialPixmap(QStringLiteral("drag_handle"), QColor(gris), 24, devicePixelRatioF()));
        setCursor(Qt::SizeVerCursor);
        setFixedSize(32, 32);
        setAlignment(Qt::AlignCenter);
    }
};

} // namespace

// ---- State ----

GestionGroupesPageState::GestionGroupesPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargeur(this, [this] { Q_EMIT changed(); })
{
}

// Only starts the first load; the page calls this after connecting to changed, so the result
// reaches actualiser.
void GestionGroupesPageState::initState()
{
    lancer(chargerGroupes());
}

// Returns false and shows Droits::refus() as a four-second error when the account lacks the right;
// every caller stops on false.
bool GestionGroupesPageState::autorise(Action action)
{
    if (Droits::autorise(action))
        return true;
    refus(Droits::refus());
    return false;
}

// Formats the colour as eight uppercase hex digits, ARGB, zero-padded and without '#'; e.g. opaque
// red, rgba 0xFFFF0000, gives "FFFF0000".
QString GestionGroupesPageState::couleurVersHex(QColor couleur)
{
    return QStringLiteral("%1").arg(couleur.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

// Parsing goes through GroupeFonction, so the page and the model read a stored colour the same
// way.
QColor GestionGroupesPageState::couleurDepuisHex(const QString &texte)
{
    return QColor::fromRgba(GroupeFonction::couleurDepuisHex(texte));
}

// Blank when there is no description, and plural only from 2; e.g. no description and 1 worker
// gives " • 1 travailleur", while 0 workers also gives the singular " • 0 travailleur".
QString GestionGroupesPageState::sousTitre(const GroupeFonction &groupe, int nombre)
{
    return groupe.description().value_or(QString()) + QStringLiteral(" • ") + QString::number(nombre)
           + (nombre >= 2 ? QStringLiteral(" travailleurs") : QStringLiteral(" travailleur"));
}

// The sentence about moved workers is added only when the group has at least one; e.g. "Sud" with
// 3 gives: Supprimer le groupe "Sud" ? Ses 3 travailleurs seront déplacés dans "Sans groupe".
QString GestionGroupesPageState::questionSuppression(const GroupeFonction &groupe, int nombre)
{
    QString texte = QStringLiteral("Supprimer le groupe ") + guillemets(groupe.nom()) + QStringLiteral(" ?");
    if (nombre >= 1)
        texte += QStringLiteral(" Ses ") + QString::number(nombre)
                 + (nombre >= 2 ? QStringLiteral(" travailleurs") : QStringLiteral(" travailleur"))
                 + QStringLiteral(" seront déplacés dans ") + guillemets(QStringLiteral("Sans groupe"))
                 + QLatin1Char('.');
    return texte;
}

void GestionGroupesPageState::refus(const QString &texte)
{
    m_hote->erreur(texte, quatreSecondes());
}

// The counter goes up before the task starts. It goes down, and synchronisationTerminee is
// emitted, only if this state still exists when apresEcriture ends; otherwise the task touches
// nothing.
void GestionGroupesPageState::pousser(Ecriture ecriture)
{
    ++m_synchronisationsEnCours;
    // Not awaited: the screen goes on while the server answers (or times out).
    lancer([](QPointer<GestionGroupesPageState> self, Ecriture ecriture) -> QCoro::Task<void> {
        co_await apresEcriture(ecriture);
        if (self) {
            --self->m_synchronisationsEnCours;
            Q_EMIT self->synchronisationTerminee();
        }
    }(QPointer<GestionGroupesPageState>(this), ecriture));
}

// The reader reads the groups and then the worker counts per group. The applier keeps only the
// groups AuthService lets this account see, in store order, with a count of 0 for a group that has
// no entry. Load errors are handled by Chargement::enRouge with the four-second options, and the
// loader's callback emits changed.
QCoro::Task<void> GestionGroupesPageState::chargerGroupes()
{
    struct Lu
    {
        QList<GroupeFonction> groupes;
        QHash<QString, int> comptes;
    };
    co_await m_chargeur.charger<Lu>(
        []() -> QCoro::Task<Lu> {
            MagasinPersonnel &db = MagasinPersonnel::instance();
            Lu lu;
            lu.groupes = co_await db.getGroupes();
            lu.comptes = co_await db.getNombreTravailleursParGroupe();
            co_return lu;
        },
        [this](Lu lu) {
            const AuthService &auth = AuthService::instance();
            QList<GroupeFonction> visibles;
            QHash<QString, int> nombres;
            for (const GroupeFonction &g : std::as_const(lu.groupes)) {
                if (!auth.canSeeGroupe(g.id()))
                    continue;
                visibles.append(g);
                nombres.insert(g.id(), lu.comptes.value(g.id(), 0));
            }
            m_groupes = visibles;
            m_nombreTravailleurs = nombres;
        },
        Chargement::enRouge(m_hote, quatreSecondes()));
}

// Invalid or equal indices return silently, before the right is checked. The local list is moved
// and changed emitted before the write, so the cards show the new order at once; e.g. move(0, 2)
// turns [A, B, C] into [B, C, A].
QCoro::Task<void> GestionGroupesPageState::onReorder(int ancienne, int nouvelle)
{
    if (ancienne < 0 || ancienne >= m_groupes.size() || nouvelle < 0 || nouvelle >= m_groupes.size()
        || ancienne == nouvelle)
        co_return;
    if (!autorise(Action::GererGroupes))
        co_return;
    m_groupes.move(ancienne, nouvelle);
    Q_EMIT changed();
    // A copy: the order written is the one shown now, even if m_groupes is replaced during the
    // await.
    const QList<GroupeFonction> affiches = m_groupes;
    QPointer<GestionGroupesPageState> self(this);
    const Resultat<> ecrit = co_await resultatDe(MagasinPersonnel::instance().updateGroupesOrdre(affiches));
    // The state may be destroyed while the write runs; nothing of it may be touched then.
    if (!self)
        co_return;
    if (!ecrit) {
        refus(QStringLiteral("Erreur : ") + ecrit.erreur());
        // Back to the stored order.
        lancer(chargerGroupes());
        co_return;
    }
    pousser(Ecriture::UpdateGroupesOrdre);
}

// m_formulaireOuvert keeps a second click from opening a second form while one is showing. The
// kind of write to push is fixed from estNouveau before the form runs.
QCoro::Task<void> GestionGroupesPageState::afficherDialogueGroupe(std::optional<GroupeFonction> groupe)
{
    if (m_formulaireOuvert)
        co_return;
    if (!autorise(Action::GererGroupes))
        co_return;
    m_formulaireOuvert = true;
    QPointer<GestionGroupesPageState> self(this);
    // The shared_ptr copy keeps the host alive across the await, even if the state is destroyed
    // meanwhile.
    const std::shared_ptr<HotePage> hote = m_hote;
    auto *formulaire = new FormulaireGroupe(std::move(groupe));
    const Ecriture quoi = formulaire->estNouveau() ? Ecriture::InsertGroupe : Ecriture::UpdateGroupe;
    bool ecrit = false;
    // ecrit lives in this coroutine's frame and is captured by reference, which is why the
    // connection is cut below before the frame can end.
    connect(formulaire, &FormulaireGroupe::enregistre, this, [this, &ecrit, quoi] {
        ecrit = true;
        pousser(quoi);
    });
    QPointer<FormulaireGroupe> garde(formulaire);
    co_await hote->executer(formulaire);
    if (!self)
        co_return;
    // The form goes later: the flag it set must not outlive this frame.
    if (garde)
        disconnect(garde, nullptr, this, nullptr);
    m_formulaireOuvert = false;
    // Reload only when the form saved something; a cancelled form leaves the list as it is.
    if (ecrit)
        lancer(chargerGroupes());
}

// Writes the group as captured when its card was built, with masque flipped; on success it pushes
// and reloads, and on failure it only shows the error.
QCoro::Task<void> GestionGroupesPageState::toggleMasque(GroupeFonction groupe)
{
    if (!autorise(Action::MasquerGroupes))
        co_return;
    QPointer<GestionGroupesPageState> self(this);
    const Resultat<> ecrit =
        co_await resultatDe(MagasinPersonnel::instance().updateGroupe(groupe.copyWith({.masque = !groupe.masque()})));
    if (!self)
        co_return;
    if (!ecrit) {
        refus(QStringLiteral("Erreur : ") + ecrit.erreur());
        co_return;
    }
    pousser(Ecriture::UpdateGroupe);
    lancer(chargerGroupes());
}

// The right is checked both before and after the question. A failed delete shows the store's text
// without the "Erreur : " prefix used elsewhere. On success: push, reload, then an info message
// naming the group.
QCoro::Task<void> GestionGroupesPageState::confirmerSuppression(GroupeFonction groupe, int nombre)
{
    if (!autorise(Action::SupprimerGroupes))
        co_return;
    QPointer<GestionGroupesPageState> self(this);
    const std::shared_ptr<HotePage> hote = m_hote;
    const bool confirme = co_await hote->confirmer(QStringLiteral("Confirmer la suppression"),
                                                   questionSuppression(groupe, nombre), QStringLiteral("Supprimer"),
                                                   true);
    if (!self || !confirme)
        co_return;
    // The account may have changed while the question was open.
    if (!autorise(Action::SupprimerGroupes))
        co_return;
    const Resultat<> ecrit = co_await resultatDe(MagasinPersonnel::instance().deleteGroupe(groupe.id()));
    if (!self)
        co_return;
    if (!ecrit) {
        refus(ecrit.erreur());
        co_return;
    }
    pousser(Ecriture::DeleteGroupe);
    lancer(chargerGroupes());
    m_hote->message(QStringLiteral("Groupe ") + guillemets(groupe.nom()) + QStringLiteral(" supprimé"), SnackKind::Info,
                    quatreSecondes());
}

// Builds one card. The groupeId property is the key FocusReconstruit uses to give focus back to
// the same group after a rebuild. A hidden group gets a grey background, a grey avatar with a
// crossed-eye icon, a grey name and a "masqué" badge.
QWidget *GestionGroupesPageState::buildGroupeTile(const GroupeFonction &groupe, int position, QWidget *parent)
{
    const bool masque = groupe.masque();
    const int nombre = nombreTravailleursDe(groupe.id());
    auto *carte = new Card(parent, 1);
    carte->setObjectName(QStringLiteral("carteGroupe"));
    carte->setProperty("groupeId", groupe.id());
    carte->setProperty("position", position);
    if (masque)
        carte->setBackground(QColor(Theme::grey100));
    auto *ligne = new QHBoxLayout;
    ligne->setContentsMargins(12, 8, 8, 8);
    ligne->setSpacing(10);
    carte->contentLayout()->addLayout(ligne);

    auto *avatar = new Etiquette(carte);
    avatar->setObjectName(QStringLiteral("avatar"));
    const QColor fond = masque ? QColor(gris) : couleurDepuisHex(groupe.couleur());
    avatar->setProperty("couleur", fond.rgba());
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(fond.name(QColor::HexArgb)));
    avatar->setPixmap(materialPixmap(masque ? QStringLiteral("visibility_off") : QStringLiteral("group"), Qt::white,
                                     22, avatar->devicePixelRatioF()));
    ligne->addWidget(avatar);

    auto *textes = new QVBoxLayout;
    textes->setSpacing(2);
    auto *ligneTitre = new QHBoxLayout;
    ligneTitre->setSpacing(6);
    auto *nom = new Etiquette(groupe.nom(), carte);
    nom->setObjectName(QStringLiteral("nomGroupe"));
    nom->setStyleSheet(masque ? QStringLiteral("font-weight: bold; color: " THEME_CSS_GREY500 ";")
                              : QStringLiteral("font-weight: bold;"));
    ligneTitre->addWidget(nom);
    if (masque) {
        auto *badge = new Etiquette(QStringLiteral("masqué"), carte);
        badge->setObjectName(QStringLiteral("badgeMasque"));
        badge->setStyleSheet(QStringLiteral("color: white; background: " THEME_CSS_GREY500 "; border-radius: 4px;"
                                            " padding: 0px 6px; font-size: 10px;"));
        ligneTitre->addWidget(badge);
    }
    ligneTitre->addStretch(1);
    textes->addLayout(ligneTitre);
    auto *sous = new Etiquette(sousTitre(groupe, nombre), carte);
    sous->setObjectName(QStringLiteral("sousTitre"));
    if (masque)
        sous->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 ";"));
    textes->addWidget(sous);
    ligne->addLayout(textes, 1);

    QPointer<GestionGroupesPageState> self(this);
    // Makes an auto-raised tool button whose tooltip and accessible name are both the help text,
    // and adds it to the row, so buttons appear in call order.
    const auto bouton = [carte, ligne](const QString &objet, const QString &icone, QColor couleur,
                                       const QString &aide) {
        auto *b = new QToolButton(carte);
        b->setObjectName(objet);
        b->setToolTip(aide);
        b->setAccessibleName(aide);
        b->setIcon(materialIcon(icone, couleur, 22));
        b->setIconSize(QSize(22, 22));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        ligne->addWidget(b);
        return b;
    };
    // Hide/show appears only with MasquerGroupes; the edit button is always shown, its right being
    // checked when clicked.
    if (Droits::autorise(Action::MasquerGroupes)) {
        QToolButton *b = masque ? bouton(QStringLiteral("masquer"), QStringLiteral("visibility"),
                                         QColor(Theme::success), QStringLiteral("Rendre visible"))
                                : bouton(QStringLiteral("masquer"), QStringLiteral("visibility_off"), QColor(gris),
                                         QStringLiteral("Masquer aux utilisateurs"));
        // The group is captured by value: a click acts on the group as it was when the card was
        // built.
        connect(b, &QToolButton::clicked, this, [self, groupe] {
            if (self)
                lancer(self->toggleMasque(groupe));
        });
    }
    QToolButton *modifier = bouton(QStringLiteral("modifier"), QStringLiteral("edit"), Theme::primary(),
                                   QStringLiteral("Modifier"));
    connect(modifier, &QToolButton::clicked, this, [self, groupe] {
        if (self)
            lancer(self->afficherDialogueGroupe(groupe));
    });
    // The fallback group stays: its members would be left without any group.
    if (Droits::autorise(Action::SupprimerGroupes) && groupe.id() != Magasin::idSansGroupe()) {
        QToolButton *supprimer = bouton(QStringLiteral("supprimer"), QStringLiteral("delete"),
                                        QColor(Theme::error), QStringLiteral("Supprimer"));
        // The worker count in the question is the one from the last load.
        connect(supprimer, &QToolButton::clicked, this, [self, groupe, nombre] {
            if (self)
                lancer(self->confirmerSuppression(groupe, nombre));
        });
    }
    ligne->addWidget(new PoigneeGlisser(carte));
    return carte;
}

// ---- Group form ----

const QList<FormulaireGroupe::Couleur> &FormulaireGroupe::palette()
{
    // The same palette PastillesCouleur offers for groups, so swatches and stored values match.
    return PastillesCouleur::paletteGroupes();
}

// The title names the edited group. The starting colour is the group's own, or the palette's first
// swatch for a new group.
FormulaireGroupe::FormulaireGroupe(std::optional<GroupeFonction> groupe, QWidget *parent)
    : ModalDialog(groupe ? QStringLiteral("Modifier ") + guillemets(groupe->nom()) : QStringLiteral("Nouveau groupe"),
                  parent),
      m_groupe(std::move(groupe)),
      m_couleur(m_groupe ? m_groupe->couleur() : palette().first().valeur)
{
    setObjectName(QStringLiteral("formulaireGroupe"));
    setPanelWidth(400);

    // Short enough to show whole: all twelve swatches in sight, no scrolling box.
    auto *contenu = new QWidget(panel());
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(8);

    // Focus starts on the name, the only required field.
    m_nom = champLibelle(QStringLiteral("Nom du groupe *"), m_groupe ? m_groupe->nom() : QString(), QStringLiteral("nom"),
                         QStringLiteral("group"), contenu, colonne);
    setInitialFocus(m_nom);
    m_description = champLibelle(QStringLiteral("Description"), m_groupe ? m_groupe->description().value_or(QString()) : QString(),
                                 QStringLiteral("description"), QStringLiteral("description"), contenu, colonne);

    auto *titreCouleur = new Etiquette(QStringLiteral("Couleur :"), contenu);
    titreCouleur->setStyleSheet(QStringLiteral("font-weight: bold;"));
    colonne->addWidget(titreCouleur);
    m_pastilles = new PastillesCouleur(palette(), PastillesCouleur::Marque::Coche, 4, contenu);
    // Each touch of a swatch stores its value and marks it again.
    connect(m_pastilles, &PastillesCouleur::touchee, this, &FormulaireGroupe::choisirCouleur);
    colonne->addWidget(m_pastilles);
    contenu->setObjectName(QStringLiteral("contenuFormulaireGroupe"));
    contentLayout()->addWidget(contenu);

    addButton(QStringLiteral("Annuler"), false)->setObjectName(QStringLiteral("annuler"));
    // The action button only launches enregistrer; the form closes through done(true) and only
    // after a successful write.
    addActionButton(estNouveau() ? QStringLiteral("Créer") : QStringLiteral("Enregistrer"),
                    [this] { lancer(enregistrer()); }, ButtonStyle::Filled)
        ->setObjectName(QStringLiteral("enregistrer"));
    actualiserPastilles();
}

void FormulaireGroupe::choisirCouleur(const QString &valeur)
{
    m_couleur = valeur;
    actualiserPastilles();
}

// Compares parsed RGBA values, not texts, so another spelling of a palette colour still marks that
// swatch, and its palette value is returned.
QString FormulaireGroupe::pastilleMarquee() const
{
    const QRgb choisie = GroupeFonction::couleurDepuisHex(m_couleur);
    for (const Couleur &c : palette()) {
        if (GroupeFonction::couleurDepuisHex(c.valeur) == choisie)
            return c.valeur;
    }
    // In no swatch: the row shows it as one of its own.
    return m_couleur;
}

void FormulaireGroupe::actualiserPastilles()
{
    m_pastilles->marquer(pastilleMarquee());
}

// A blank name, or a save already running, returns without a message. m_enCours blocks a double
// click and stays set on success, since the form then closes.
QCoro::Task<void> FormulaireGroupe::enregistrer()
{
    const QString nom = m_nom->text().trimmed();
    if (m_enCours || nom.isEmpty())
        co_return;
    if (!Droits::autorise(Action::GererGroupes)) {
        SnackBar::show(this, Droits::refus(), SnackKind::Error, quatreSecondes());
        co_return;
    }
    m_enCours = true;
    QPointer<FormulaireGroupe> self(this);
    const QString description = m_description->text().trimmed();
    const std::optional<QString> descriptionStockee =
        description.isEmpty() ? std::nullopt : std::optional<QString>(description);
    // Copied before the awaits, so later edits in the form do not change what is written.
    const QString couleur = m_couleur;
    const std::optional<GroupeFonction> origine = m_groupe;
    std::optional<QString> panne;
    std::optional<QString> doublon;
    try {
        MagasinPersonnel &db = MagasinPersonnel::instance();
        // A name already borne (without case) by another live group is refused.
        if (!origine || origine->nom() != nom) {
            const QList<GroupeFonction> existants = co_await db.getGroupes();
            for (const GroupeFonction &g : existants) {
                if ((!origine || g.id() != origine->id()) && g.nom().compare(nom, Qt::CaseInsensitive) == 0) {
                    doublon = g.nom();
                    break;
                }
            }
        }
        if (!doublon) {
            if (!origine) {
                co_await db.insertGroupe(
                    GroupeFonction(nouvelIdentifiant(), nom, couleur, {.description = descriptionStockee}));
            } else {
                // Built afresh: a copy would keep the old description when the field is blank.
                co_await db.updateGroupe(GroupeFonction(origine->id(), nom, couleur,
                                                        {.description = descriptionStockee,
                                                         .ordre = origine->ordre(),
                                                         .supprime = origine->supprime(),
                                                         .masque = origine->masque(),
                                                         .updatedAt = origine->updatedAt()}));
            }
        }
    } catch (const std::exception &e) {
        // Any std::exception from the store becomes the message; after a duplicate no write is
        // attempted.
        panne = texteErreur(e);
    }
    // The form may be gone once the awaits end.
    if (!self)
        co_return;
    // m_enCours is reset so the user can correct and retry; a duplicate is reported as a warning,
    // a store error as an error.
    if (doublon || panne) {
        m_enCours = false;
        if (doublon)
            SnackBar::show(this, QStringLiteral("Un groupe « ") + *doublon + QStringLiteral(" » existe déjà."),
                           SnackKind::Warning, quatreSecondes());
        else
            SnackBar::show(this, QStringLiteral("Erreur : ") + *panne, SnackKind::Error, quatreSecondes());
        co_return;
    }
    // Emitted before done(true), so the page's handler pushes the write while the form still
    // exists.
    Q_EMIT enregistre();
    done(true);
}

// ---- Screen ----

GestionGroupesPage::GestionGroupesPage(QWidget *parent)
    : QWidget(parent), m_state(new GestionGroupesPageState(HoteEcran::de(this), this))
{
    // cadreEcran returns the root layout and the title bar; only the root is used here.
    const auto [racine, barre] = cadreEcran(this, titre(), Theme::primary());

    // Index 0 of this stack is shown while loading; the list added below becomes index 1 and the
    // empty text index 2, as actualiser expects.
    m_corps = corpsAvecChargement(this);

    auto *defilement = zoneDefilante(m_corps);
    defilement->setObjectName(QStringLiteral("liste"));
    m_liste = new QWidget(defilement);
    auto *colonne = new QVBoxLayout(m_liste);
    colonne->setContentsMargins(12, 12, 12, 88); // room for the add button
    colonne->setSpacing(8);
    m_listeLayout = new QVBoxLayout;
    m_listeLayout->setSpacing(8);
    // Focus is noted and given back by each card's groupeId, so it follows the group rather than
    // its position.
    m_focusCartes = FocusReconstruit(m_liste, nullptr,
                                     [](const QWidget *w) { return w->property("groupeId").toString(); });
    colonne->addLayout(m_listeLayout);
    colonne->addStretch(1);
    defilement->setWidget(m_liste);
    m_corps->addWidget(defilement);

    auto *vide = new Etiquette(QStringLiteral("Aucun groupe.\nAppuyez sur + pour en ajouter."), m_corps);
    vide->setObjectName(QStringLiteral("vide"));
    vide->setAlignment(Qt::AlignCenter);
    vide->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 "; font-size: 15px;"));
    m_corps->addWidget(vide);
    racine->addWidget(m_corps, 1);

    m_ajouter = boutonFlottant(this, QStringLiteral("ajouterGroupe"), QStringLiteral("Ajouter un groupe"), QStringLiteral("add"),
                               Theme::primary());
    garderBoutonFlottantDansLeCoin(m_ajouter, this);
    // No group given: the form opens to create one.
    connect(m_ajouter, &QToolButton::clicked, m_state, [this] { lancer(m_state->afficherDialogueGroupe()); });

    // The group that holds the focus moves up or down, stored as a drop stores it; shortcuts,
    // since a focused button takes the arrows for itself.
    for (const auto &[touche, sens] : {std::pair{Qt::Key_Up, -1}, std::pair{Qt::Key_Down, 1}}) {
        auto *raccourci = new QShortcut(QKeySequence(Qt::CTRL | touche), this);
        // The shortcuts fire only while the focus is inside this page.
        raccourci->setContext(Qt::WidgetWithChildrenShortcut);
        connect(raccourci, &QShortcut::activated, this, [this, sens = sens] { deplacerAuClavier(sens); });
    }
    // Home, End and the page keys move the focus along the list, the view following it.
    for (const Qt::Key touche : {Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown}) {
        auto *raccourci = new QShortcut(QKeySequence(touche), this);
        raccourci->setContext(Qt::WidgetWithChildrenShortcut);
        connect(raccourci, &QShortcut::activated, this, [this, touche] { allerAuClavier(touche); });
    }

    // Connected before initState, so the first load's changed is not missed.
    connect(m_state, &GestionGroupesPageState::changed, this, &GestionGroupesPage::actualiser);
    actualiser();
    m_state->initState();
}

// While loading only the loading view shows; otherwise the cards are rebuilt, the list or the
// empty text is shown, and the add button is placed again.
void GestionGroupesPage::actualiser()
{
    if (m_state->chargement()) {
        m_corps->setCurrentIndex(0);
        return;
    }
    construireCartes();
    m_corps->setCurrentIndex(m_state->groupes().isEmpty() ? 2 : 1);
    placerBoutonFlottant(m_ajouter, this);
}

// Only the layout items that hold a widget count as cards.
QList<QWidget *> GestionGroupesPage::cartes() const
{
    QList<QWidget *> liste;
    for (int i = 0; i < m_listeLayout->count(); ++i) {
        if (QWidget *w = m_listeLayout->itemAt(i)->widget())
            liste << w;
    }
    return liste;
}

// Focus is noted before the old cards go and given back after the new ones exist. The drag origin
// is cleared because its index referred to the old cards.
void GestionGroupesPage::construireCartes()
{
    m_focusCartes.noter();
    m_origineGlisse.reset();
    // Later: the event that led here may still be going to one of these cards.
    viderPlusTard(m_listeLayout);
    const QList<GroupeFonction> groupes = m_state->groupes();
    for (int i = 0; i < groupes.size(); ++i) {
        QWidget *carte = m_state->buildGroupeTile(groupes[i], i, m_liste);
        if (QWidget *poignee = carte->findChild<QWidget *>(QStringLiteral("poignee")))
            poignee->installEventFilter(this);
        m_listeLayout->addWidget(carte);
        // Cards added to a parent that is already shown stay hidden until shown.
        carte->show();
    }
    m_focusCartes.rendre();
}

// Climbs from the focused widget to the card that holds it. At the ends onReorder ignores the
// move; e.g. Ctrl+Up on the first card asks for index -1 and nothing happens.
void GestionGroupesPage::deplacerAuClavier(int sens)
{
    QWidget *carte = QApplication::focusWidget();
    while (carte && carte->parentWidget() != m_liste)
        carte = carte->parentWidget();
    const int i = carte ? m_listeLayout->indexOf(carte) : -1;
    if (i >= 0)
        lancer(m_state->onReorder(i, i + sens));
}

// Home leaves j at 0 and End takes the last card. A page is the viewport height divided by one
// card plus the 8-pixel spacing, at least 1; e.g. 600 / (64 + 8) gives 8 cards. With no focused
// card, i is -1 and both page keys land on the first card.
void GestionGroupesPage::allerAuClavier(Qt::Key touche)
{
    const QList<QWidget *> liste = cartes();
    if (liste.isEmpty())
        return;
    QWidget *focus = QApplication::focusWidget();
    QWidget *carte = focus;
    while (carte && carte->parentWidget() != m_liste)
        carte = carte->parentWidget();
    const qsizetype i = carte ? liste.indexOf(carte) : -1;
    auto *zone = qobject_cast<QScrollArea *>(m_corps->widget(1));
    const int parPage = zone ? qMax(1, zone->viewport()->height() / qMax(1, liste.first()->height() + 8)) : 1;
    qsizetype j = 0;
    switch (touche) {
    case Qt::Key_End:
        j = liste.size() - 1;
        break;
    case Qt::Key_PageUp:
        j = qMax<qsizetype>(0, i - parPage);
        break;
    case Qt::Key_PageDown:
        j = i < 0 ? 0 : qMin<qsizetype>(liste.size() - 1, i + parPage);
        break;
    default:
        break;
    }
    // The same control on the other card (the focused one's name), else its first.
    QWidget *cible = nullptr;
    // E.g. focus on the edit button of one card goes to the edit button of the target card; a
    // control that is hidden or not tab-focusable falls back to the card's first control in
    // reading order.
    if (focus && focus != carte && !focus->objectName().isEmpty())
        cible = liste.at(j)->findChild<QWidget *>(focus->objectName());
    if (!cible || !cible->isVisibleTo(liste.at(j)) || !(cible->focusPolicy() & Qt::TabFocus))
        cible = ordreDeLecture(liste.at(j)).value(0);
    if (!cible)
        return;
    cible->setFocus(Qt::TabFocusReason);
    // Scrolls just enough to show the target, with a 12-pixel margin above and below it.
    if (zone)
        zone->ensureWidgetVisible(cible, 0, 12);
}

// The origin is noted once per drag. The new index counts the other cards whose middle is above
// the pointer; e.g. with middles at 30, 100 and 170, dragging the first card to y = 120 gives 1.
// Only the layout moves here; the store is written on the drop.
void GestionGroupesPage::glisser(QWidget *carte, int yDansListe)
{
    const int actuelle = m_listeLayout->indexOf(carte);
    if (actuelle < 0)
        return;
    if (!m_origineGlisse)
        m_origineGlisse = actuelle;
    // The new place: after every other card whose middle is above the pointer.
    int cible = 0;
    for (QWidget *autre : cartes()) {
        if (autre != carte && autre->geometry().center().y() < yDansListe)
            ++cible;
    }
    if (cible != actuelle) {
        m_listeLayout->removeWidget(carte);
        m_listeLayout->insertWidget(cible, carte);
        // Applied at once so that the next move measures the cards' updated middles.
        m_listeLayout->activate();
    }
}

// The origin is cleared whatever happens; a drop back at its starting place writes nothing.
void GestionGroupesPage::deposer(QWidget *carte)
{
    const std::optional<int> origine = std::exchange(m_origineGlisse, std::nullopt);
    const int finale = m_listeLayout->indexOf(carte);
    if (!origine || finale < 0 || finale == *origine)
        return;
    lancer(m_state->onReorder(*origine, finale));
}

// Only events on a widget inside a card are handled. A left press notes the drag origin, a move
// with the left button held drags, and the release drops; these three are consumed, all others
// pass on.
bool GestionGroupesPage::eventFilter(QObject *watched, QEvent *event)
{
    auto *poignee = qobject_cast<QWidget *>(watched);
    QWidget *carte = poignee ? poignee->parentWidget() : nullptr;
    while (carte && carte->parentWidget() != m_liste)
        carte = carte->parentWidget();
    if (!carte)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *souris = static_cast<QMouseEvent *>(event);
        if (souris->button() == Qt::LeftButton) {
            m_origineGlisse = m_listeLayout->indexOf(carte);
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *souris = static_cast<QMouseEvent *>(event);
        if (m_origineGlisse && (souris->buttons() & Qt::LeftButton)) {
            // The pointer is mapped from the handle to the list, the space card geometry uses.
            glisser(carte, poignee->mapTo(m_liste, souris->position().toPoint()).y());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *souris = static_cast<QMouseEvent *>(event);
        if (m_origineGlisse && souris->button() == Qt::LeftButton) {
            deposer(carte);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
