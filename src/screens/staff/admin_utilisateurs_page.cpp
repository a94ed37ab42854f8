/*
 * Runs the staff account administration screen and its two account forms.
 * `AdminUtilisateursPageState` loads every account and every function group, drops the super
 * administrator and hidden groups, and keeps generic and worker accounts apart; the page rebuilds
 * its two tabs from these lists on each `changed` signal. Generic accounts are created and edited
 * in `FormulaireCompte`, whose `DroitsCompte` turns the ticked groups and tabs into stored text
 * where no value means every item. Worker accounts only get a new password, through
 * `FormulaireMotDePasseTravailleur`. The administration right is checked before each write and
 * again after each wait, and a successful write awaits `apresEcriture(Ecriture::Utilisateur)`
 * before the lists are reloaded.
 */
#include "screens/staff/admin_utilisateurs_page.h"

#include "models/texte_controle.h"
#include "database/magasin_personnel.h"
#include "database/raison_sqlite.h"
#include "models/identifiant.h"
#include "services/auth_service.h"
#include "services/droits.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "services/configuration.h"
#include "widgets/champ_libelle.h"
#include "widgets/card.h"
#include "widgets/bouton_flottant.h"
#include "widgets/cadre_ecran.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Key of the settings tab: the sub-settings tabs are listed only while it is ticked, and unticking
// it also unticks them (`setOnglet`).
const QString ongletParametres = QStringLiteral("parametres");
constexpr QRgb ambre700 = Theme::amber700;
// Role colour of worker accounts in the list avatars; administrators and other accounts take theme
// colours.
constexpr QRgb vert400 = 0xFF66BB6A;
constexpr QRgb bleu400 = Theme::blue400;
constexpr QRgb gris = Theme::grey500;

// The same refusal text is used whenever `Action::AdministrerComptes` is missing, by the state and
// by both forms.
QString refusDroits()
{
    return QStringLiteral("Action non autorisée : la gestion des utilisateurs est réservée aux administrateurs.");
}

// Every snack bar and host error in this file lasts 4000 ms.
SnackBarOptions quatreSecondes()
{
    SnackBarOptions options;
    options.durationMs = 4000;
    return options;
}

QString guillemets(const QString &texte)
{
    return QLatin1Char('"') + texte + QLatin1Char('"');
}

// Removes only the first occurrence; an element not in the list leaves it unchanged.
void retirerPremier(QStringList &liste, const QString &element)
{
    const qsizetype i = liste.indexOf(element);
    if (i >= 0)
        liste.removeAt(i);
}

// Never a null text: it would be stored as NULL ("every item") instead of "nothing".
QString joindre(const QStringList &liste)
{
    const QString texte = joindreListe(liste);
    return texte.isNull() ? QString(u""_s) : texte;
}

// Text for the list's second line: the item count of a stored restriction, or "Tous" when the
// field holds no value (no restriction).
QString resume(const std::optional<QString> &liste)
{
    return liste ? QString::number(decouperListe(*liste).size()) : QStringLiteral("Tous");
}

// A masked password field with its eye button.
QLineEdit *champMotDePasse(const QString &libelle, const QString &icone, QWidget *parent)
{
    // The accessible name also serves as the visible label: callers pass `accessibleName()` to
    // `ajouterAvecLibelle`.
    auto *champ = new QLineEdit(parent);
    champ->setAccessibleName(libelle);
    champ->setEchoMode(QLineEdit::Password);
    champ->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    champ->addAction(materialIcon(icone), QLineEdit::LeadingPosition);
    QAction *oeil = champ->addAction(materialIcon(QStringLiteral("visibility")), QLineEdit::TrailingPosition);
    oeil->setObjectName(QStringLiteral("oeil"));
    oeil->setToolTip(QStringLiteral("Afficher le mot de passe"));
    oeilAtteignable(champ, oeil);
    // `montre` is true when the field is masked at the tap, so this tap reveals it and the icon
    // and tooltip then offer to hide it again.
    QObject::connect(oeil, &QAction::triggered, champ, [champ, oeil] {
        const bool montre = champ->echoMode() == QLineEdit::Password;
        champ->setEchoMode(montre ? QLineEdit::Normal : QLineEdit::Password);
        oeil->setIcon(materialIcon(montre ? QStringLiteral("visibility_off") : QStringLiteral("visibility")));
        oeil->setToolTip(montre ? QStringLiteral("Masquer le mot de passe") : QStringLiteral("Afficher le mot de passe"));
    });
    return champ;
}

// A switch line: bold title and grey subtitle.
QCheckBox *interrupteur(const QString &titre, const QString &sousTitre, QVBoxLayout *dans, QWidget *parent)
{
    // Only the box is returned; the subtitle and the row widget live under `parent` and are placed
    // in `dans` here.
    auto *ligne = new QWidget(parent);
    auto *colonne = new QVBoxLayout(ligne);
    colonne->setContentsMargins(0, 4, 0, 4);
    colonne->setSpacing(0);
    auto *boite = new QCheckBox(titre, ligne);
    colonne->addWidget(boite);
    auto *sous = new Etiquette(sousTitre, ligne);
    sous->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 "; font-size: 11px; margin-left: 24px;"));
    colonne->addWidget(sous);
    dans->addWidget(ligne);
    return boite;
}

QFrame *separateur(QWidget *parent)
{
    auto *trait = new QFrame(parent);
    trait->setFrameShape(QFrame::HLine);
    trait->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY300 ";"));
    return trait;
}

QLabel *entete(const QString &texte, QWidget *parent)
{
    auto *l = new Etiquette(texte, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

// Names the area and its content so the id selectors make both transparent: with `nom`
// "listeGeneriques" the sheet targets "#listeGeneriques, #listeGeneriquesContenu". The viewport
// stops filling its background for the same reason.
QScrollArea *defilant(QWidget *contenu, QWidget *parent, const QString &nom)
{
    auto *defilement = zoneDefilante(parent);
    defilement->setObjectName(nom);
    contenu->setObjectName(nom + QStringLiteral("Contenu"));
    defilement->setStyleSheet(QStringLiteral("#%1, #%1Contenu { background: transparent; }").arg(nom));
    defilement->setWidget(contenu);
    defilement->viewport()->setAutoFillBackground(false);
    return defilement;
}

} // namespace

// ---- Rights of the form ----

DroitsCompte DroitsCompte::depuis(const std::optional<UtilisateurApp> &compte)
{
    // Without an account (a new one) the defaults of `DroitsCompte` are returned unchanged.
    DroitsCompte droits;
    if (!compte)
        return droits;
    // A stored value of no text means every group; a present text is split into the ticked group
    // ids, even when empty.
    droits.tousGroupes = !compte->groupesVisibles();
    if (compte->groupesVisibles())
        droits.groupes = decouperListe(*compte->groupesVisibles());
    droits.tousOnglets = !compte->ongletsVisibles();
    if (compte->ongletsVisibles())
        droits.onglets = decouperListe(*compte->ongletsVisibles());
    return droits;
}

// The individual choices are cleared in both directions, so unticking "all" again starts with no
// group ticked.
void DroitsCompte::setTousGroupes(bool tous)
{
    tousGroupes = tous;
    groupes.clear();
}

// Ticking appends without checking for the id; unticking removes its first occurrence.
void DroitsCompte::setGroupe(const QString &groupeId, bool coche)
{
    if (coche)
        groupes.append(groupeId);
    else
        retirerPremier(groupes, groupeId);
}

void DroitsCompte::setTousOnglets(bool tous)
{
    tousOnglets = tous;
    onglets.clear();
}

// Unticking settings also drops each sub-settings tab: their boxes are no longer shown then, and
// they would otherwise stay stored without being visible.
void DroitsCompte::setOnglet(const QString &cle, bool coche)
{
    if (coche) {
        onglets.append(cle);
        return;
    }
    retirerPremier(onglets, cle);
    if (cle == ongletParametres) {
        for (const AuthService::Onglet &o : AuthService::ongletsDisponibles())
            if (o.sousParametres)
                retirerPremier(onglets, o.cle);
    }
}

// Administrators and "all groups" store no value (every group); otherwise the joined ids, where an
// empty list gives an empty text meaning no group.
std::optional<QString> DroitsCompte::groupesVisibles(bool administrateur) const
{
    if (administrateur || tousGroupes)
        return std::nullopt;
    return joindre(groupes);
}

// Same rule as `groupesVisibles`, for the tab keys.
std::optional<QString> DroitsCompte::ongletsVisibles(bool administrateur) const
{
    if (administrateur || tousOnglets)
        return std::nullopt;
    return joindre(onglets);
}

// ---- State ----

AdminUtilisateursPageState::AdminUtilisateursPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargeur(this, [this] { Q_EMIT changed(); })
{
}

// Starts the first load without waiting; the page calls this only after connecting `changed`, so
// the end of the load reaches `actualiser`.
void AdminUtilisateursPageState::initState()
{
    lancer(chargerDonnees());
}

// On a missing right the refusal is also shown through the host, so callers only have to return.
bool AdminUtilisateursPageState::autorise()
{
    if (Droits::autorise(Action::AdministrerComptes))
        return true;
    refus(refusDroits());
    return false;
}

// An empty configured password counts as none, so the worker form offers no reset button for it.
std::optional<QString> AdminUtilisateursPageState::motDePasseParDefaut()
{
    const std::optional<QString> &valeur = Configuration::instance().comptes.motDePasseComptePersonnel;
    if (!valeur || valeur->isEmpty())
        return std::nullopt;
    return valeur;
}

// The checks run in this order, so an administrator never shows the worker text. For a restricted
// account with no group restriction, three tabs and the approver flag the line reads "Groupes:
// Tous · Onglets: 3 · Approbateur congés".
QString AdminUtilisateursPageState::secondeLigne(const UtilisateurApp &u)
{
    if (u.estAdmin())
        return QStringLiteral("Administrateur — Accès complet");
    if (u.estComptePersonnel())
        return QStringLiteral("Compte personnel travailleur");
    QString texte = QStringLiteral("Groupes: ") + resume(u.groupesVisibles()) + QStringLiteral(" · Onglets: ")
                    + resume(u.ongletsVisibles());
    if (u.estApprobateurConges())
        texte += QStringLiteral(" · Approbateur congés");
    return texte;
}

// Same precedence as `secondeLigne` and `iconeRole`: administrator first, then worker account,
// then any other account.
QColor AdminUtilisateursPageState::couleurRole(const UtilisateurApp &u)
{
    if (u.estAdmin())
        return QColor(ambre700);
    if (u.estComptePersonnel())
        return QColor(vert400);
    return QColor(bleu400);
}

QString AdminUtilisateursPageState::iconeRole(const UtilisateurApp &u)
{
    if (u.estAdmin())
        return QStringLiteral("admin_panel_settings");
    if (u.estComptePersonnel())
        return QStringLiteral("badge");
    return QStringLiteral("person");
}

void AdminUtilisateursPageState::refus(const QString &texte)
{
    m_hote->erreur(texte, quatreSecondes());
}

// Accounts are read first, then groups, inside the loader; its second callback replaces the three
// lists together, and a failed read is reported in red for four seconds through the host.
QCoro::Task<void> AdminUtilisateursPageState::chargerDonnees()
{
    struct Lu
    {
        QList<UtilisateurApp> comptes;
        QList<GroupeFonction> groupes;
    };
    co_await m_chargeur.charger<Lu>(
        []() -> QCoro::Task<Lu> {
            MagasinPersonnel &db = MagasinPersonnel::instance();
            Lu lu;
            lu.comptes = co_await db.getAllUtilisateurs();
            lu.groupes = co_await db.getGroupes();
            co_return lu;
        },
        [this](Lu lu) {
            QList<UtilisateurApp> generiques;
            QList<UtilisateurApp> travailleurs;
            for (const UtilisateurApp &u : std::as_const(lu.comptes)) {
                // The super administrator is never listed, so it can be neither edited nor deleted
                // from here.
                if (u.id() == AuthService::idSuperAdmin)
                    continue;
                (u.estComptePersonnel() ? travailleurs : generiques).append(u);
            }
            QList<GroupeFonction> offerts;
            // Hidden groups are never offered in the account form, so they cannot be ticked there.
            for (const GroupeFonction &g : std::as_const(lu.groupes))
                if (!g.masque())
                    offerts.append(g);
            m_generiques = generiques;
            m_travailleurs = travailleurs;
            m_groupesOfferts = offerts;
        },
        Chargement::enRouge(m_hote, quatreSecondes()));
}

// The right is checked before asking and again after the confirmation, because it can be lost
// while the question is open.
QCoro::Task<void> AdminUtilisateursPageState::supprimerUtilisateur(UtilisateurApp utilisateur)
{
    if (!autorise())
        co_return;
    const auto &courant = AuthService::instance().utilisateurCourant();
    // Deleting the account currently signed in is refused before any question is asked.
    if (courant && courant->id() == utilisateur.id()) {
        refus(QStringLiteral("Vous ne pouvez pas supprimer votre propre compte"));
        co_return;
    }
    // The page can be destroyed while the confirmation is open; `self` detects it, and the host
    // pointer is copied so the question stays usable meanwhile.
    QPointer<AdminUtilisateursPageState> self(this);
    const std::shared_ptr<HotePage> hote = m_hote;
    const bool confirme = co_await hote->confirmer(
        QStringLiteral("Supprimer l'utilisateur"),
        QStringLiteral("Supprimer le compte ") + guillemets(utilisateur.login()) + QStringLiteral(" ?"),
        QStringLiteral("Supprimer"), true);
    if (!self || !confirme)
        co_return;
    if (!autorise())
        co_return;
    // Store exceptions become a `Resultat`; the after-write step runs only when the deletion
    // succeeded.
    const Resultat<> ecrit = co_await resultatDe(MagasinPersonnel::instance().deleteUtilisateur(utilisateur.id()));
    if (ecrit)
        co_await apresEcriture(Ecriture::Utilisateur);
    if (!self)
        co_return;
    if (!ecrit) {
        refus(QStringLiteral("Erreur : ") + ecrit.erreur());
        co_return;
    }
    // The reload is started, not awaited, so the warning shows at once while the list refreshes.
    lancer(chargerDonnees());
    m_hote->message(QStringLiteral("Utilisateur ") + guillemets(utilisateur.login()) + QStringLiteral(" supprimé"),
                    SnackKind::Warning, quatreSecondes());
}

// `m_formulaireOuvert` turns a second tap into `false` while a form is open. The result is `false`
// too when the right is missing or the state is gone, and otherwise it is the dialog's result as a
// bool (`done(true)` gives true).
QCoro::Task<bool> AdminUtilisateursPageState::executerFormulaire(std::function<ModalDialog *()> fabrique)
{
    if (m_formulaireOuvert)
        co_return false;
    if (!autorise())
        co_return false;
    m_formulaireOuvert = true;
    QPointer<AdminUtilisateursPageState> self(this);
    const QVariant resultat = co_await m_hote->executer(fabrique());
    if (!self)
        co_return false;
    m_formulaireOuvert = false;
    co_return resultat.toBool();
}

QCoro::Task<void> AdminUtilisateursPageState::afficherDialogue(std::optional<UtilisateurApp> utilisateur)
{
    // The factory runs once, inside `executerFormulaire` and before its first wait, while this
    // coroutine's parameter is alive, so the reference holds and the account is moved out only
    // once. Without an account the form creates one.
    const bool enregistre = co_await executerFormulaire(
        [this, &utilisateur] { return new FormulaireCompte(std::move(utilisateur), m_groupesOfferts); });
    if (enregistre)
        lancer(chargerDonnees());
}

QCoro::Task<void> AdminUtilisateursPageState::afficherDialogueMotDePasseTravailleur(UtilisateurApp utilisateur)
{
    // Only the worker form knows the configured password, read when the form is built.
    const bool enregistre = co_await executerFormulaire(
        [&utilisateur] { return new FormulaireMotDePasseTravailleur(utilisateur, motDePasseParDefaut()); });
    if (!enregistre)
        co_return;
    lancer(chargerDonnees());
    m_hote->message(QStringLiteral("Mot de passe mis à jour pour ") + utilisateur.login(), SnackKind::Success,
                    quatreSecondes());
}

QWidget *AdminUtilisateursPageState::buildListeUtilisateurs(const QList<UtilisateurApp> &comptes, bool travailleurs,
                                                            QWidget *parent)
{
    // An empty list gives a centred label instead of a scroll area; its name "vide" tells it apart
    // from a list.
    if (comptes.isEmpty()) {
        auto *vide = new Etiquette(travailleurs ? QStringLiteral("Aucun compte travailleur.")
                                             : QStringLiteral("Aucun compte générique configuré."),
                                parent);
        vide->setObjectName(QStringLiteral("vide"));
        vide->setAlignment(Qt::AlignCenter);
        vide->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 "; font-size: 15px;"));
        return vide;
    }
    // The content has no parent until `defilant` puts it in the scroll area.
    auto *contenu = new QWidget;
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(12, 12, 12, 88); // room for the add button
    colonne->setSpacing(8);
    QPointer<AdminUtilisateursPageState> self(this);
    for (const UtilisateurApp &u : comptes) {
        auto *carte = new Card(contenu, 1);
        carte->setObjectName(QStringLiteral("carteCompte"));
        // The account id and, on the avatar, the role icon and colour are kept as properties so
        // each card can be found and checked from outside.
        carte->setProperty("compteId", u.id());
        auto *ligne = new QHBoxLayout;
        ligne->setContentsMargins(12, 8, 8, 8);
        ligne->setSpacing(10);
        carte->contentLayout()->addLayout(ligne);
        auto *avatar = new Etiquette(carte);
        avatar->setObjectName(QStringLiteral("avatar"));
        avatar->setProperty("icone", iconeRole(u));
        avatar->setProperty("couleur", couleurRole(u).rgba());
        avatar->setFixedSize(40, 40);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(couleurRole(u).name()));
        avatar->setPixmap(materialPixmap(iconeRole(u), Qt::white, 22, avatar->devicePixelRatioF()));
        ligne->addWidget(avatar);
        auto *textes = new QVBoxLayout;
        textes->setSpacing(2);
        auto *login = new Etiquette(u.login(), carte);
        login->setObjectName(QStringLiteral("login"));
        login->setStyleSheet(QStringLiteral("font-weight: bold;"));
        textes->addWidget(login);
        auto *seconde = new Etiquette(secondeLigne(u), carte);
        seconde->setObjectName(QStringLiteral("secondeLigne"));
        seconde->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 ";"));
        seconde->setWordWrap(true);
        textes->addWidget(seconde);
        ligne->addLayout(textes, 1);

        auto *modifier = new QToolButton(carte);
        modifier->setObjectName(QStringLiteral("modifier"));
        modifier->setToolTip(QStringLiteral("Modifier"));
        modifier->setIcon(materialIcon(QStringLiteral("edit"), Theme::primary(), 22));
        modifier->setAutoRaise(true);
        ligne->addWidget(modifier);
        auto *supprimer = new QToolButton(carte);
        supprimer->setObjectName(QStringLiteral("supprimer"));
        supprimer->setToolTip(QStringLiteral("Supprimer"));
        supprimer->setIcon(materialIcon(QStringLiteral("delete"), QColor(Theme::error), 22));
        supprimer->setAutoRaise(true);
        ligne->addWidget(supprimer);
        // Each button keeps a copy of its account and a guarded pointer to the state, so a click
        // after the state is gone does nothing. Worker accounts open the password form, any other
        // account the full form.
        connect(modifier, &QToolButton::clicked, this, [self, u] {
            if (!self)
                return;
            if (u.estComptePersonnel())
                lancer(self->afficherDialogueMotDePasseTravailleur(u));
            else
                lancer(self->afficherDialogue(u));
        });
        connect(supprimer, &QToolButton::clicked, this, [self, u] {
            if (self)
                lancer(self->supprimerUtilisateur(u));
        });
        colonne->addWidget(carte);
    }
    colonne->addStretch(1);
    // The two lists take different names, so their styles and lookups do not clash.
    return defilant(contenu, parent, travailleurs ? QStringLiteral("listeTravailleurs")
                                                  : QStringLiteral("listeGeneriques"));
}

// ---- Account form ----

FormulaireCompte::FormulaireCompte(std::optional<UtilisateurApp> compte, QList<GroupeFonction> groupesOfferts,
                                   QWidget *parent)
    : ModalDialog(compte ? QStringLiteral("Modifier ") + guillemets(compte->login())
                         : QStringLiteral("Nouvel utilisateur"),
                  parent),
      m_compte(std::move(compte)),
      m_groupesOfferts(std::move(groupesOfferts)),
      m_droits(DroitsCompte::depuis(m_compte))
{
    // The title, the old-password field and the button text depend on whether an account was
    // given; `m_droits` starts from that account's stored restrictions.
    setObjectName(QStringLiteral("formulaireCompte"));
    setPanelWidth(440);
    auto *contenu = new QWidget;
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(8);

    // The input hint only suggests upper case; `enregistrer` trims and upper-cases the login in
    // any case.
    m_login = new QLineEdit(m_compte ? m_compte->login() : QString(), contenu);
    m_login->setObjectName(QStringLiteral("login"));
    m_login->setInputMethodHints(Qt::ImhUppercaseOnly);
    m_login->addAction(materialIcon(QStringLiteral("person")), QLineEdit::LeadingPosition);
    ajouterAvecLibelle(colonne, QStringLiteral("Identifiant *"), m_login);
    // The old-password field exists only when editing; `enregistrer` reads it only when `m_compte`
    // is set.
    if (m_compte) {
        m_ancien = champMotDePasse(QStringLiteral("Ancien mot de passe *"), QStringLiteral("lock_open"), contenu);
        m_ancien->setObjectName(QStringLiteral("ancien"));
        ajouterAvecLibelle(colonne, m_ancien->accessibleName(), m_ancien);
    }
    m_nouveau = champMotDePasse(m_compte ? QStringLiteral("Nouveau mot de passe (laisser vide pour garder)")
                                         : QStringLiteral("Mot de passe *"),
                                QStringLiteral("lock"), contenu);
    m_nouveau->setObjectName(QStringLiteral("nouveau"));
    ajouterAvecLibelle(colonne, m_nouveau->accessibleName(), m_nouveau);
    // The confirmation has its own row widget so `actualiserVisibilite` can hide its label and
    // field together.
    m_ligneConfirmation = new QWidget(contenu);
    auto *dansConfirmation = new QVBoxLayout(m_ligneConfirmation);
    dansConfirmation->setContentsMargins(0, 0, 0, 0);
    m_confirmation = champMotDePasse(QStringLiteral("Confirmer le mot de passe *"), QStringLiteral("lock_clock"),
                                     m_ligneConfirmation);
    m_confirmation->setObjectName(QStringLiteral("confirmation"));
    ajouterAvecLibelle(dansConfirmation, m_confirmation->accessibleName(), m_confirmation);
    colonne->addWidget(m_ligneConfirmation);
    // Typing into the new password can show or hide the confirmation row of an edited account.
    connect(m_nouveau, &QLineEdit::textChanged, this, [this] { actualiserVisibilite(); });

    m_admin = interrupteur(QStringLiteral("Administrateur"), QStringLiteral("Accès complet + gestion des utilisateurs"),
                           colonne, contenu);
    m_admin->setObjectName(QStringLiteral("administrateur"));
    m_admin->setChecked(m_compte && m_compte->estAdmin());
    connect(m_admin, &QCheckBox::toggled, this, [this] { actualiserVisibilite(); });

    m_zoneRestreinte = new QWidget(contenu);
    // Notes and gives back the keyboard focus inside the restricted zone across each rebuild of
    // the rights boxes.
    m_focusDroits = FocusReconstruit(m_zoneRestreinte);
    m_zoneLayout = new QVBoxLayout(m_zoneRestreinte);
    m_zoneLayout->setContentsMargins(0, 0, 0, 0);
    m_approbateur = interrupteur(QStringLiteral("Approbateur de congés"),
                                 QStringLiteral("Reçoit et valide les demandes de congés"), m_zoneLayout,
                                 m_zoneRestreinte);
    m_approbateur->setObjectName(QStringLiteral("approbateur"));
    // The approver box sits inside the restricted zone, so it is hidden for administrators;
    // `enregistrer` also stores false for them.
    m_approbateur->setChecked(m_compte && m_compte->estApprobateurConges());
    colonne->addWidget(m_zoneRestreinte);
    colonne->addStretch(1);
    // Rights boxes are built before visibility is set, so the first display already matches the
    // administrator switch.
    construireDroits();
    actualiserVisibilite();

    contentLayout()->addWidget(defilant(contenu, panel(), QStringLiteral("defilementCompte")));
    addButton(QStringLiteral("Annuler"), false)->setObjectName(QStringLiteral("annuler"));
    // The action launches `enregistrer`; the dialog stays open until that coroutine calls
    // `done(true)`.
    addActionButton(estNouveau() ? QStringLiteral("Créer") : QStringLiteral("Enregistrer"),
                    [this] { lancer(enregistrer()); }, ButtonStyle::Filled)
        ->setObjectName(QStringLiteral("enregistrer"));
}

void FormulaireCompte::actualiserVisibilite()
{
    // The confirmation of an edited account only while a new password is typed.
    m_ligneConfirmation->setVisible(estNouveau() || !m_nouveau->text().isEmpty());
    // Hidden, not reset: switching it off again shows the choices as they were.
    m_zoneRestreinte->setVisible(!m_admin->isChecked());
}

// Looks up the box by object name in the current container only; it gives null when that box is
// not shown, for example while "all groups" is ticked.
QCheckBox *FormulaireCompte::caseGroupe(const QString &groupeId) const
{
    return m_droitsConteneur->findChild<QCheckBox *>(QStringLiteral("groupe_") + groupeId);
}

QCheckBox *FormulaireCompte::caseOnglet(const QString &cle) const
{
    return m_droitsConteneur->findChild<QCheckBox *>(QStringLiteral("onglet_") + cle);
}

QCheckBox *FormulaireCompte::caseTousGroupes() const
{
    return m_droitsConteneur->findChild<QCheckBox *>(QStringLiteral("tousGroupes"));
}

QCheckBox *FormulaireCompte::caseTousOnglets() const
{
    return m_droitsConteneur->findChild<QCheckBox *>(QStringLiteral("tousOnglets"));
}

void FormulaireCompte::construireDroits()
{
    // The box just ticked keeps the keyboard in the boxes built again.
    m_focusDroits.noter();
    // The old container is hidden and taken out of the layout now, so it neither shows nor takes
    // room until its deferred deletion.
    if (m_droitsConteneur) {
        m_droitsConteneur->hide();
        m_zoneLayout->removeWidget(m_droitsConteneur);
        m_droitsConteneur->deleteLater();
    }
    m_droitsConteneur = new QWidget(m_zoneRestreinte);
    auto *colonne = new QVBoxLayout(m_droitsConteneur);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(4);
    // A box of the rights: ticking it changes them, then the boxes are built again; the old
    // ones go later (deleteLater above): the one being ticked is still in its signal.
    const auto boite = [this, colonne](const QString &texte, const QString &nom, bool coche,
                                       std::function<void(bool)> regler) {
        auto *b = new QCheckBox(texte, m_droitsConteneur);
        b->setObjectName(nom);
        b->setChecked(coche);
        colonne->addWidget(b);
        connect(b, &QCheckBox::toggled, this, [this, regler](bool c) {
            regler(c);
            construireDroits();
        });
        return b;
    };
    // Each section opens with a separator line and a bold heading.
    const auto section = [this, colonne](const QString &titre) {
        colonne->addWidget(separateur(m_droitsConteneur));
        colonne->addWidget(entete(titre, m_droitsConteneur));
    };

    section(QStringLiteral("Groupes visibles"));
    boite(QStringLiteral("Tous les groupes"), QStringLiteral("tousGroupes"), m_droits.tousGroupes,
          [this](bool c) { m_droits.setTousGroupes(c); });
    // Single group boxes appear only while "all groups" is unticked; each carries its group's
    // colour as a dot.
    if (!m_droits.tousGroupes) {
        for (const GroupeFonction &g : std::as_const(m_groupesOfferts)) {
            const QString id = g.id();
            boite(TexteControle::pourAffichage(g.nom()), QStringLiteral("groupe_") + id, m_droits.groupes.contains(id),
                  [this, id](bool c) { m_droits.setGroupe(id, c); })
                ->setIcon(materialIcon(QStringLiteral("circle"), QColor::fromRgba(g.argb()), 12));
        }
    }

    section(QStringLiteral("Onglets visibles"));
    boite(QStringLiteral("Tous les onglets"), QStringLiteral("tousOnglets"), m_droits.tousOnglets,
          [this](bool c) { m_droits.setTousOnglets(c); });
    if (!m_droits.tousOnglets) {
        // Sub-settings tabs are listed only when settings is ticked, and shown indented under it
        // with an arrow icon.
        const bool parametres = m_droits.onglets.contains(ongletParametres);
        for (const AuthService::Onglet &o : AuthService::ongletsDisponibles()) {
            if (o.sousParametres && !parametres)
                continue;
            const QString cle = o.cle;
            QCheckBox *b = boite(o.libelle, QStringLiteral("onglet_") + cle, m_droits.onglets.contains(cle),
                                 [this, cle](bool c) { m_droits.setOnglet(cle, c); });
            if (o.sousParametres) {
                b->setIcon(materialIcon(QStringLiteral("subdirectory_arrow_right"), QColor(gris), 16));
                b->setStyleSheet(QStringLiteral("margin-left: 28px;"));
            }
        }
    }
    // The new boxes are shown before the focus is given back, so it can land on a visible box.
    m_zoneLayout->addWidget(m_droitsConteneur);
    m_droitsConteneur->show();
    m_focusDroits.rendre();
}

QCoro::Task<void> FormulaireCompte::enregistrer()
{
    // `m_enCours` ignores a second tap while a save is under way.
    if (m_enCours)
        co_return;
    // The login is trimmed and upper-cased: " abc " is saved as "ABC".
    const QString login = m_login->text().trimmed().toUpper();
    const QString nouveau = m_nouveau->text();
    // An empty login, or a new account without a password, returns without any message.
    if (login.isEmpty() || (estNouveau() && nouveau.isEmpty()))
        co_return;
    const auto refuser = [this](const QString &texte) {
        SnackBar::show(this, texte, SnackKind::Error, quatreSecondes());
    };
    if (!nouveau.isEmpty() && nouveau != m_confirmation->text()) {
        refuser(QStringLiteral("Les mots de passe ne correspondent pas"));
        co_return;
    }
    // The old password is needed only to change the password of an existing account; its hash is
    // compared with the stored one.
    if (m_compte && !nouveau.isEmpty()) {
        if (m_ancien->text().isEmpty()) {
            refuser(QStringLiteral("L'ancien mot de passe est requis"));
            co_return;
        }
        if (AuthService::hashMotDePasse(m_ancien->text()) != m_compte->motDePasseHash()) {
            refuser(QStringLiteral("Ancien mot de passe incorrect"));
            co_return;
        }
    }
    // The right is checked again here, since it may have been lost while the form was open.
    if (!Droits::autorise(Action::AdministrerComptes)) {
        refuser(refusDroits());
        co_return;
    }
    m_enCours = true;
    QPointer<FormulaireCompte> self(this);
    const bool admin = m_admin->isChecked();
    const QString id = m_compte ? m_compte->id() : nouvelIdentifiant();
    // With an empty new password the account exists (a new one needs a password above), so the
    // stored hash is kept. The approver flag is forced false for administrators, and their rights
    // are stored as no value.
    const UtilisateurApp record(id, login,
                                nouveau.isEmpty() ? m_compte->motDePasseHash() : AuthService::hashMotDePasse(nouveau),
                                {.estAdmin = admin,
                                 .estApprobateurConges = !admin && m_approbateur->isChecked(),
                                 .groupesVisibles = m_droits.groupesVisibles(admin),
                                 .ongletsVisibles = m_droits.ongletsVisibles(admin)});
    // The login is looked up only for a new account or a changed login, so saving an unchanged
    // login never reports itself as a duplicate.
    const bool verifierLogin = !m_compte || login != m_compte->login();
    const std::optional<UtilisateurApp> origine = m_compte;
    bool doublon = false;
    std::optional<QString> panne;
    MagasinPersonnel &db = MagasinPersonnel::instance();
    // A failure of the lookup or of the write is kept in `panne`; the lookup's match counts as a
    // duplicate only when it is another account.
    try {
        if (verifierLogin) {
            const std::optional<UtilisateurApp> existant = co_await db.getUtilisateurParLogin(login);
            doublon = existant && existant->id() != id;
        }
        if (!doublon) {
            if (origine)
                co_await db.updateUtilisateur(record);
            else
                co_await db.insertUtilisateur(record);
        }
    } catch (const std::exception &e) {
        panne = texteErreur(e);
    }
    // The after-write step runs only once a write has succeeded.
    if (!doublon && !panne)
        co_await apresEcriture(Ecriture::Utilisateur);
    if (!self)
        co_return;
    if (panne) {
        // The store refuses a login that another account holds in any case, which the lookup
        // above does not always find (it gives one match only).
        const Resultat<QList<UtilisateurApp>> comptes = co_await resultatDe(db.getAllUtilisateurs());
        if (!self)
            co_return;
        // When the list cannot be read either, the write's own failure is the one shown.
        if (!comptes)
            qWarning().noquote() << "Comptes illisibles après un enregistrement refusé :" << comptes.erreur();
        else
            for (const UtilisateurApp &u : comptes.valeur())
                if (u.id() != id && UtilisateurApp::loginPlie(u.login()) == UtilisateurApp::loginPlie(login))
                    doublon = true;
    }
    // Reset before the messages, so the form can be submitted again after any refusal.
    m_enCours = false;
    if (doublon) {
        refuser(QStringLiteral("Cet identifiant existe déjà"));
        co_return;
    }
    if (panne) {
        refuser(QStringLiteral("Erreur : ") + *panne);
        co_return;
    }
    // Closing with true makes `executerFormulaire` return true, and the state then reloads the
    // lists.
    done(true);
}

// ---- Worker password form ----

FormulaireMotDePasseTravailleur::FormulaireMotDePasseTravailleur(UtilisateurApp compte,
                                                                 std::optional<QString> motDePasseParDefaut,
                                                                 QWidget *parent)
    : ModalDialog(QStringLiteral("Mot de passe — ") + compte.login(), parent), m_compte(std::move(compte))
{
    // Only the password of a worker account is changed here: the stored account is copied with the
    // new hash, and its other fields are kept as read.
    setObjectName(QStringLiteral("formulaireMotDePasseTravailleur"));
    setPanelWidth(420);
    auto *note = new Etiquette(QStringLiteral("Pour un compte travailleur, seul le mot de passe peut être modifié ici."),
                            panel());
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 ";"));
    contentLayout()->addWidget(note);
    m_nouveau = champMotDePasse(QStringLiteral("Nouveau mot de passe *"), QStringLiteral("lock"), panel());
    m_nouveau->setObjectName(QStringLiteral("nouveau"));
    ajouterAvecLibelle(contentLayout(), m_nouveau->accessibleName(), m_nouveau);
    m_confirmation = champMotDePasse(QStringLiteral("Confirmer le mot de passe *"), QStringLiteral("lock_clock"),
                                     panel());
    m_confirmation->setObjectName(QStringLiteral("confirmation"));
    ajouterAvecLibelle(contentLayout(), m_confirmation->accessibleName(), m_confirmation);

    addButton(QStringLiteral("Annuler"), false)->setObjectName(QStringLiteral("annuler"));
    // Without a configured password there is nothing to reset to.
    if (motDePasseParDefaut) {
        const QString valeur = *motDePasseParDefaut;
        // The reset only fills both fields with the configured password; nothing is stored until
        // "Enregistrer".
        m_reinitialiser = addActionButton(QStringLiteral("Réinitialiser à ") + valeur, [this, valeur] {
            m_nouveau->setText(valeur);
            m_confirmation->setText(valeur);
        });
        m_reinitialiser->setObjectName(QStringLiteral("reinitialiser"));
    }
    addActionButton(QStringLiteral("Enregistrer"), [this] { lancer(enregistrer()); }, ButtonStyle::Filled)
        ->setObjectName(QStringLiteral("enregistrer"));
}

QCoro::Task<void> FormulaireMotDePasseTravailleur::enregistrer()
{
    const QString nouveau = m_nouveau->text();
    // An empty password, or a save already under way, returns without any message.
    if (m_enCours || nouveau.isEmpty())
        co_return;
    if (nouveau != m_confirmation->text()) {
        SnackBar::show(this, QStringLiteral("Les mots de passe ne correspondent pas"), SnackKind::Error,
                       quatreSecondes());
        co_return;
    }
    // The right is checked before the write, as in the account form.
    if (!Droits::autorise(Action::AdministrerComptes)) {
        SnackBar::show(this, refusDroits(), SnackKind::Error, quatreSecondes());
        co_return;
    }
    m_enCours = true;
    QPointer<FormulaireMotDePasseTravailleur> self(this);
    // Store exceptions become a `Resultat`; a failure is shown inside the form, which stays open.
    const Resultat<> ecrit = co_await resultatDe(MagasinPersonnel::instance().updateUtilisateur(
        m_compte.copyWith({.motDePasseHash = AuthService::hashMotDePasse(nouveau)})));
    if (ecrit)
        co_await apresEcriture(Ecriture::Utilisateur);
    if (!self)
        co_return;
    m_enCours = false;
    if (!ecrit) {
        SnackBar::show(this, QStringLiteral("Erreur : ") + ecrit.erreur(), SnackKind::Error, quatreSecondes());
        co_return;
    }
    done(true);
}

// ---- Screen ----

AdminUtilisateursPage::AdminUtilisateursPage(QWidget *parent)
    : QWidget(parent), m_state(new AdminUtilisateursPageState(HoteEcran::de(this), this))
{
    // The frame gives the root layout and the title bar; the page's title comes from `titre()`.
    const auto [racine, barre] = cadreEcran(this, titre(), Theme::primary());

    // Page 0 of this stack is the loading view, page 1 the tabs (see `actualiser`).
    m_corps = corpsAvecChargement(this);
    m_onglets = new QTabWidget(m_corps);
    m_onglets->setObjectName(QStringLiteral("onglets"));
    m_corps->addWidget(m_onglets);
    racine->addWidget(m_corps, 1);

    m_ajouter = boutonFlottant(this, QStringLiteral("ajouterUtilisateur"), QStringLiteral("Ajouter un utilisateur"), QStringLiteral("person_add"),
                               Theme::primary());
    garderBoutonFlottantDansLeCoin(m_ajouter, this);
    // Opens the form with no account, that is a new one; the connection is tied to the state's
    // lifetime.
    connect(m_ajouter, &QToolButton::clicked, m_state, [this] { lancer(m_state->afficherDialogue()); });

    // Connected before `initState`, so the end of the first load is not missed; `actualiser` first
    // shows the loading page.
    connect(m_state, &AdminUtilisateursPageState::changed, this, &AdminUtilisateursPage::actualiser);
    actualiser();
    m_state->initState();
}

void AdminUtilisateursPage::actualiser()
{
    // While loading, the tabs are left as they are and only the loading page is shown.
    if (m_state->chargement()) {
        m_corps->setCurrentIndex(0);
        return;
    }
    // Tabs are rebuilt on each change; the current index is kept so the user stays on the tab they
    // were viewing, and it is -1 on the first build, when there are no tabs yet.
    const int courant = m_onglets->currentIndex();
    while (m_onglets->count() > 0) {
        QWidget *ancien = m_onglets->widget(0);
        m_onglets->removeTab(0);
        // The old lists are hidden now and deleted later rather than at once.
        ancien->hide();
        ancien->deleteLater();
    }
    m_onglets->addTab(m_state->buildListeUtilisateurs(m_state->comptesGeneriques(), false, m_onglets),
                      materialIcon(QStringLiteral("admin_panel_settings")), QStringLiteral("Comptes génériques"));
    m_onglets->addTab(m_state->buildListeUtilisateurs(m_state->comptesTravailleurs(), true, m_onglets),
                      materialIcon(QStringLiteral("badge")), QStringLiteral("Comptes travailleurs"));
    if (courant >= 0)
        m_onglets->setCurrentIndex(courant);
    m_corps->setCurrentIndex(1);
    // The floating button is placed again after the tabs are rebuilt.
    placerBoutonFlottant(m_ajouter, this);
}
