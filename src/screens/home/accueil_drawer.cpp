/*
 * Builds the home screen's side drawer and runs its entries. OutilsAccueil::entreesVisibles picks
 * the entries from the account's rights and the counters, and the constructor turns each one into
 * a section header or a button. A click closes the drawer and then, working from copies of the
 * host and the reload callback, signs out, forces a full sync, opens a screen through the host or
 * starts a superadmin account tool. An account tool shows an OutilCompteDialog over an
 * OutilCompteState: the state holds the chosen account and the text, writes the change through
 * MagasinPersonnel and returns a Bilan, which the dialog turns into closing or a snack bar.
 */
#include "screens/home/accueil_drawer.h"

#include "models/texte_controle.h"
#include "database/magasin_personnel.h"
#include "image/logo.h"
#include "screens/registre_ecrans.h"
#include "services/auth_service.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/sync_engine.h"
#include "services/tache_lancee.h"
#include "widgets/saisie_en_cours.h"
#include "widgets/badge.h"
#include "widgets/champ_libelle.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

// Local names for the theme colours used by the entries.
constexpr QRgb indigo = Theme::indigo;
constexpr QRgb teal = Theme::teal;
constexpr QRgb orangeFonce = Theme::deepOrange;
constexpr QRgb violet = Theme::purple;
constexpr QRgb orange = Theme::warning;
constexpr QRgb rouge = Theme::error;
constexpr QRgb rougeFonce = Theme::red900;
// How long the confirmation and "pseudo déjà utilisé" snack bars stay up.
constexpr int dureeConfirmationMs = 4000;

QColor couleurParDefaut()
{
    return QColor::fromRgba(Theme::onSurfaceVariant);
}

// An invalid colour (the default) falls back to couleurParDefaut. A badge of 0 or less shows the
// plain icon, and rechargeApres asks for a reload when the opened screen returns.
EntreeDrawer entree(QString cle, QString titre, QString sousTitre, QString icone, QColor couleur = {},
                    int badge = 0, bool rechargeApres = false)
{
    EntreeDrawer e;
    e.cle = std::move(cle);
    e.titre = std::move(titre);
    e.sousTitre = std::move(sousTitre);
    e.icone = std::move(icone);
    e.couleur = couleur.isValid() ? couleur : couleurParDefaut();
    e.badge = badge;
    e.rechargeApres = rechargeApres;
    return e;
}

// A section is a header line, not a button, and carries no subtitle, icon or badge.
EntreeDrawer section(QString cle, QString titre, QColor couleur = QColor(Theme::grey600))
{
    EntreeDrawer e;
    e.genre = EntreeDrawer::Genre::section;
    e.cle = std::move(cle);
    e.titre = std::move(titre);
    e.couleur = couleur;
    return e;
}

// The screen a drawer entry opens (none for an entry that opens no screen).
std::optional<Ecran> ecranPour(const QString &cle)
{
    // Keys absent from the map (accueil, deconnexion, synchronisation, reset_mot_de_passe,
    // changer_pseudo) give nullopt, and activer deals with each of them before it calls this.
    static const QHash<QString, Ecran> ecrans = {
        {QStringLiteral("gestion_travailleurs"), Ecran::gestionTravailleurs},
        {QStringLiteral("gestion_groupes"), Ecran::gestionGroupes},
        {QStringLiteral("bovins"), Ecran::bovins},
        {QStringLiteral("dashboard"), Ecran::tableauDeBord},
        {QStringLiteral("historique"), Ecran::historique},
        {QStringLiteral("absences"), Ecran::absences},
        {QStringLiteral("notifications"), Ecran::notifications},
        {QStringLiteral("visa"), Ecran::visa},
        {QStringLiteral("approbation_conges"), Ecran::approbationConges},
        {QStringLiteral("non_en_ordre"), Ecran::nonEnOrdre},
        {QStringLiteral("parametres"), Ecran::parametres},
        {QStringLiteral("gestion_utilisateurs"), Ecran::gestionUtilisateurs},
        {QStringLiteral("base_de_donnees"), Ecran::baseDeDonnees},
    };
    const auto trouve = ecrans.constFind(cle);
    if (trouve == ecrans.cend())
        return std::nullopt;
    return *trouve;
}

// Scales the default point size by echelle. An empty colour leaves the style alone. The label lets
// mouse events through, so a click on a title reaches the button underneath.
QLabel *texte(const QString &contenu, QWidget *parent, qreal echelle, bool gras, const QString &couleur)
{
    auto *l = new Etiquette(contenu, parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * echelle);
    f.setBold(gras);
    l->setFont(f);
    if (!couleur.isEmpty())
        l->setStyleSheet(QStringLiteral("color: %1;").arg(couleur));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QWidget *enTete(QWidget *parent)
{
    auto *cadre = new QFrame(parent);
    cadre->setObjectName(QStringLiteral("enTeteDrawer"));
    // The id selector limits the primary background to this frame.
    cadre->setStyleSheet(QStringLiteral("#enTeteDrawer { background: %1; }").arg(Theme::primary().name()));
    auto *colonne = new QVBoxLayout(cadre);
    colonne->setContentsMargins(16, 24, 16, 16);
    colonne->setSpacing(6);
    colonne->addWidget(logoImageSurFonce(56, texte(QStringLiteral("Tavelin Brelvane"), nullptr, 1.0, true, QStringLiteral("white"))),
                       0, Qt::AlignLeft);
    auto *titre = texte(QStringLiteral("Tavelin Brelvane"), cadre, 1.5, true, QStringLiteral("white"));
    titre->setObjectName(QStringLiteral("titreDrawer"));
    colonne->addWidget(titre);
    // Shows the signed-in login, or "Gestion de présence" when no account is signed in.
    const auto &compte = AuthService::instance().utilisateurCourant();
    auto *sousTitre = texte(compte ? compte->login() : QStringLiteral("Gestion de présence"), cadre, 1.0, false,
                            QStringLiteral("rgba(255,255,255,0.8)"));
    sousTitre->setObjectName(QStringLiteral("compteDrawer"));
    colonne->addWidget(sousTitre);
    return cadre;
}

QFrame *trait(QWidget *parent)
{
    // A 1 px grey horizontal rule.
    auto *ligne = new QFrame(parent);
    ligne->setFrameShape(QFrame::HLine);
    ligne->setFixedHeight(1);
    ligne->setStyleSheet(QStringLiteral("background: " THEME_CSS_GREY300 "; border: none;"));
    return ligne;
}

QWidget *enTeteSection(const EntreeDrawer &e, QWidget *parent)
{
    auto *ligne = new QWidget(parent);
    ligne->setObjectName(e.cle);
    auto *rangee = new QHBoxLayout(ligne);
    rangee->setContentsMargins(16, 8, 16, 4);
    rangee->setSpacing(8);
    // Both rules take stretch 1, so the section name sits centred between them.
    rangee->addWidget(trait(ligne), 1, Qt::AlignVCenter);
    auto *nom = texte(e.titre, ligne, 0.85, false, e.couleur.name());
    QFont f = nom->font();
    f.setWeight(QFont::DemiBold);
    nom->setFont(f);
    rangee->addWidget(nom);
    rangee->addWidget(trait(ligne), 1, Qt::AlignVCenter);
    return ligne;
}

QPushButton *boutonEntree(const EntreeDrawer &e, QWidget *parent)
{
    auto *bouton = new QPushButton(parent);
    // The button's object name is the entry key, the same key that m_boutons uses.
    bouton->setObjectName(e.cle);
    bouton->setAccessibleName(e.titre);
    bouton->setCursor(Qt::PointingHandCursor);
    // The theme gives push buttons a small minimum height: the line's own replaces it.
    const int hauteur = e.sousTitre.isEmpty() ? 44 : 56;
    bouton->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; border: none; border-radius: 0; text-align: left; padding: 0;"
        " min-height: %1px; }"
        "QPushButton:hover { background: rgba(0,0,0,0.05); }").arg(hauteur));
    auto *rangee = new QHBoxLayout(bouton);
    rangee->setContentsMargins(16, 8, 16, 8);
    rangee->setSpacing(10);
    // One width for every icon, badge or not, so that the titles line up.
    auto *place = new QWidget(bouton);
    place->setFixedWidth(30);
    place->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *dansPlace = new QHBoxLayout(place);
    dansPlace->setContentsMargins(0, 0, 0, 0);
    QWidget *icone = OutilsAccueil::avecBadge(e.icone, e.couleur, e.badge, place);
    icone->setAttribute(Qt::WA_TransparentForMouseEvents);
    dansPlace->addWidget(icone, 0, Qt::AlignLeft | Qt::AlignVCenter);
    rangee->addWidget(place);
    auto *textes = new QVBoxLayout;
    textes->setSpacing(0);
    auto *titre = texte(e.titre, bouton, 1.0, false, {});
    // The disabled colour shows while the button is disabled, as the sync button is during a full
    // replacement.
    titre->setStyleSheet(QStringLiteral("QLabel { color: " THEME_CSS_GREY900 "; } QLabel:disabled { color: " THEME_CSS_GREY500 "; }"));
    textes->addWidget(titre);
    if (!e.sousTitre.isEmpty())
        textes->addWidget(texte(e.sousTitre, bouton, 0.8, false, QStringLiteral(THEME_CSS_ON_SURFACE_VARIANT)));
    rangee->addLayout(textes, 1);
    return bouton;
}

// The account tools' common run: superadmin check, account list, dialog, confirmation.
QCoro::Task<void> ouvrirOutil(std::shared_ptr<HotePage> hote, OutilCompteState::Outil outil)
{
    if (!hote || !hote->present() || !AuthService::instance().estSuperAdmin())
        co_return;
    const Resultat<QList<UtilisateurApp>> comptes = co_await resultatDe(OutilsAccueil::comptesModifiables());
    if (!comptes) {
        hote->erreur(QStringLiteral("Erreur : ") + comptes.erreur());
        co_return;
    }
    if (!hote->present())
        co_return;
    auto *dialogue = new OutilCompteDialog(outil, comptes.valeur());
    // Read before the dialog runs; nothing of the dialog is used after the await.
    const QString confirmation = dialogue->state()->confirmation();
    const QVariant resultat = co_await hote->executer(dialogue);
    // Only a true result, the done(true) of a completed write, shows the confirmation. Annuler
    // gives an empty QVariant, which reads as false.
    if (hote->present() && resultat.toBool()) {
        SnackBarOptions options;
        options.durationMs = dureeConfirmationMs;
        hote->message(confirmation, SnackKind::Success, options);
    }
}

} // namespace

// ---- drawer ----

AccueilDrawer::AccueilDrawer(std::shared_ptr<HotePage> hote, CompteursAccueil compteurs,
                             std::function<void()> recharger, QWidget *parent)
    : QWidget(parent), m_hote(std::move(hote)), m_recharger(std::move(recharger))
{
    // m_cles keeps every key in order, sections included, while m_boutons holds only the buttons.
    setObjectName(QStringLiteral("accueilDrawer"));
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    colonne->addWidget(enTete(this));
    colonne->addSpacing(8);

    QList<EntreeDrawer> entrees = OutilsAccueil::entreesVisibles(compteurs);
    for (const EntreeDrawer &e : entrees) {
        m_cles.append(e.cle);
        if (e.genre == EntreeDrawer::Genre::section) {
            colonne->addWidget(enTeteSection(e, this));
            continue;
        }
        // Sign-out is set apart by a rule with 4 px above and below.
        if (e.cle == QLatin1String("deconnexion")) {
            colonne->addSpacing(4);
            colonne->addWidget(trait(this));
            colonne->addSpacing(4);
        }
        QPushButton *bouton = boutonEntree(e, this);
        m_boutons.insert(e.cle, bouton);
        colonne->addWidget(bouton);
        // The entry is copied into the lambda, so the click does not depend on the loop's list.
        connect(bouton, &QPushButton::clicked, this, [this, e]() { activer(e); });
    }
    colonne->addStretch(1);

    // Keeps the sync button disabled while a full replacement runs: updated on each change signal
    // and once here.
    connect(&SyncEngine::instance(), &SyncEngine::remplacementEnCoursChanged, this,
            &AccueilDrawer::actualiserSynchronisation);
    actualiserSynchronisation();
}

QPushButton *AccueilDrawer::bouton(const QString &cle) const
{
    return m_boutons.value(cle);
}

void AccueilDrawer::actualiserSynchronisation()
{
    if (QPushButton *b = m_boutons.value(QStringLiteral("synchronisation")))
        b->setEnabled(!SyncEngine::instance().remplacementEnCours());
}

void AccueilDrawer::activer(const EntreeDrawer &entree)
{
    // Closing the drawer may delete this widget: keep what the action needs.
    const QString cle = entree.cle;
    const bool rechargeApres = entree.rechargeApres;
    const std::shared_ptr<HotePage> hote = m_hote;
    const std::function<void()> recharger = m_recharger;

    // After this signal only the local copies are used. "accueil" does nothing but close the
    // drawer.
    Q_EMIT fermer();
    if (cle == QLatin1String("accueil") || !hote || !hote->present())
        return;

    if (cle == QLatin1String("deconnexion")) {
        // The root window answers the sign-out with the sign-in screen alone; text typed on a
        // screen of the stack is not lost without a question.
        lancer([](std::shared_ptr<HotePage> hote) -> QCoro::Task<> {
            if (co_await quitterLesEcrans(hote))
                AuthService::instance().deconnecter();
        }(hote));
        return;
    }
    if (cle == QLatin1String("synchronisation")) {
        // A tap during a running replacement does nothing; synchroniser checks the same thing
        // again.
        if (SyncEngine::instance().remplacementEnCours())
            return;
        lancer([](std::shared_ptr<HotePage> hote, std::function<void()> recharger) -> QCoro::Task<> {
            co_await OutilsAccueil::synchroniser(hote);
            // The reload runs only if the page is still there after the sync.
            if (hote->present() && recharger)
                recharger();
        }(hote, recharger));
        return;
    }
    if (cle == QLatin1String("reset_mot_de_passe")) {
        lancer(OutilsAccueil::resetMotDePasseUtilisateur(hote));
        return;
    }
    if (cle == QLatin1String("changer_pseudo")) {
        lancer(OutilsAccueil::changerPseudoUtilisateur(hote));
        return;
    }

    const std::optional<Ecran> ecran = ecranPour(cle);
    if (!ecran)
        return;
    // Left empty unless the entry asks for it, as gestion_groupes, visa and approbation_conges do.
    // Those screens reload the home when they return.
    HotePage::Apres apres;
    if (rechargeApres)
        apres = [hote, recharger](const QVariant &) {
            if (hote->present() && recharger)
                recharger();
        };
    hote->ouvrir(*ecran, std::nullopt, apres);
}

// ---- account tools ----

OutilCompteState::OutilCompteState(Outil outil, QList<UtilisateurApp> comptes, QObject *parent)
    : QObject(parent), m_outil(outil), m_comptes(std::move(comptes))
{
}

// An index out of range, such as the -1 of a cleared combo, means that no account is chosen. The
// pseudo tool then fills the text with the chosen account's login, while the password tool keeps
// what was typed.
void OutilCompteState::choisirCompte(int index)
{
    if (index < 0 || index >= m_comptes.size())
        index = -1;
    m_compteChoisi = index;
    if (m_outil == Outil::pseudo && index >= 0)
        m_texte = m_comptes.at(index).login();
    Q_EMIT changed();
}

void OutilCompteState::setTexte(const QString &texte)
{
    // Setting the same text emits nothing.
    if (m_texte == texte)
        return;
    m_texte = texte;
    Q_EMIT changed();
}

void OutilCompteState::basculerMotDePasseVisible()
{
    m_motDePasseVisible = !m_motDePasseVisible;
    Q_EMIT changed();
}

bool OutilCompteState::peutValider() const
{
    if (m_compteChoisi < 0)
        return false;
    // A password is taken as typed; a login is trimmed.
    return m_outil == Outil::motDePasse ? !m_texte.isEmpty() : !m_texte.trimmed().isEmpty();
}

// Takes everything by value, so it works the same after the state is gone. A login held by another
// account gives pseudoDejaUtilise, while an account keeping its own login goes on. The password is
// stored only as AuthService's hash.
QCoro::Task<OutilCompteState::Bilan> OutilCompteState::ecrireCompte(Outil outil, UtilisateurApp compte, QString saisie)
{
    UtilisateurApp::Modifications modifications;
    if (outil == Outil::motDePasse) {
        modifications.motDePasseHash = AuthService::hashMotDePasse(saisie);
    } else {
        const QString login = saisie.trimmed();
        const std::optional<UtilisateurApp> existant = co_await MagasinPersonnel::instance().getUtilisateurParLogin(login);
        if (existant && existant->id() != compte.id())
            co_return Bilan::pseudoDejaUtilise;
        modifications.login = login;
    }
    co_await MagasinPersonnel::instance().updateUtilisateur(compte.copyWith(modifications));
    co_return Bilan::fait;
}

QCoro::Task<OutilCompteState::Bilan> OutilCompteState::valider()
{
    // A second call while one is running, an invalid entry or a signed-in account that is no
    // longer the superadmin gives refuse, with no change to the state.
    if (m_enCours || !peutValider() || !AuthService::instance().estSuperAdmin())
        co_return Bilan::refuse;
    // Copied before the await, so later edits do not change what gets written.
    const UtilisateurApp compte = m_comptes.at(m_compteChoisi);
    const Outil outil = m_outil;
    const QString saisie = m_texte;
    m_enCours = true;
    m_erreur.reset();
    Q_EMIT changed();

    // If the state is destroyed during the awaits, the result is returned without touching any
    // member.
    QPointer<OutilCompteState> self(this);
    // An exception thrown by the write becomes an error result, which is read as echec with its
    // message.
    const Resultat<Bilan> ecrit = co_await resultatDe(ecrireCompte(outil, compte, saisie));
    const Bilan bilan = ecrit ? ecrit.valeur() : Bilan::echec;
    const std::optional<QString> panne = ecrit ? std::nullopt : std::optional<QString>(ecrit.erreur());
    // The follow-up of a user write runs only after a success, and before the state's own check.
    if (bilan == Bilan::fait)
        co_await apresEcriture(Ecriture::Utilisateur);
    if (!self)
        co_return bilan;
    m_enCours = false;
    if (bilan == Bilan::fait)
        m_fait = true;
    // Cleared on success or a refusal; set only when the write failed.
    m_erreur = panne;
    Q_EMIT changed();
    co_return bilan;
}

QString OutilCompteState::titre() const
{
    return m_outil == Outil::motDePasse ? QStringLiteral("Réinitialiser un mot de passe")
                                        : QStringLiteral("Changer le pseudo d'un compte");
}

QString OutilCompteState::libelleChamp() const
{
    return m_outil == Outil::motDePasse ? QStringLiteral("Nouveau mot de passe") : QStringLiteral("Nouveau pseudo");
}

QString OutilCompteState::libelleBouton() const
{
    return m_outil == Outil::motDePasse ? QStringLiteral("Réinitialiser") : QStringLiteral("Changer");
}

QString OutilCompteState::confirmation() const
{
    return m_outil == Outil::motDePasse ? QStringLiteral("Mot de passe réinitialisé avec succès")
                                        : QStringLiteral("Pseudo modifié avec succès");
}

OutilCompteDialog::OutilCompteDialog(OutilCompteState::Outil outil, QList<UtilisateurApp> comptes, QWidget *parent)
    : ModalDialog(QString(), parent), m_state(new OutilCompteState(outil, std::move(comptes), this))
{
    setTitle(m_state->titre());
    auto *colonneWidget = new QWidget(panel());
    colonneWidget->setFixedWidth(360);
    auto *colonne = new QVBoxLayout(colonneWidget);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(4);

    const auto legende = [colonne](const QString &texte, QWidget *champ) {
        ajouterAvecLibelle(colonne, texte, champ)
            ->setStyleSheet(QStringLiteral("color: " THEME_CSS_ON_SURFACE_VARIANT "; font-size: 12px;"));
    };
    m_comptes = new QComboBox(colonneWidget);
    m_comptes->setObjectName(QStringLiteral("compteUtilisateur"));
    // Each item shows the login in display form and carries the account id as data.
    for (const UtilisateurApp &u : m_state->comptes())
        m_comptes->addItem(TexteControle::pourAffichage(u.login()), u.id());
    // No account is chosen at first, so Valider stays disabled until one is picked.
    m_comptes->setCurrentIndex(-1);
    legende(QStringLiteral("Compte utilisateur"), m_comptes);

    colonne->addSpacing(4);
    m_champ = new QLineEdit(colonneWidget);
    m_champ->setObjectName(QStringLiteral("champ"));
    if (outil == OutilCompteState::Outil::motDePasse) {
        // The eye exists only for the password tool; m_oeil stays null for the pseudo tool, and
        // actualiser checks for that.
        m_oeil = m_champ->addAction(QIcon(), QLineEdit::TrailingPosition);
        m_oeil->setObjectName(QStringLiteral("oeil"));
        oeilAtteignable(m_champ, m_oeil);
        connect(m_oeil, &QAction::triggered, m_state, &OutilCompteState::basculerMotDePasseVisible);
    }
    legende(m_state->libelleChamp(), m_champ);
    contentLayout()->addWidget(colonneWidget);

    m_annuler = addButton(QStringLiteral("Annuler"), QVariant());
    m_annuler->setObjectName(QStringLiteral("annuler"));
    const bool motDePasse = outil == OutilCompteState::Outil::motDePasse;
    // The password reset gets the danger style; the pseudo change gets the orange fill below
    // instead.
    m_valider = addActionButton(m_state->libelleBouton(), [this]() { lancerValidation(); },
                                motDePasse ? ButtonStyle::DangerFilled : ButtonStyle::Filled);
    m_valider->setObjectName(QStringLiteral("valider"));
    if (!motDePasse)
        m_valider->setStyleSheet(QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; padding: 8px 18px; }"
            "QPushButton:disabled { background: " THEME_CSS_GREY300 "; color: " THEME_CSS_GREY500 "; }").arg(QColor(orange).name()));

    connect(m_comptes, &QComboBox::currentIndexChanged, m_state, &OutilCompteState::choisirCompte);
    // textEdited fires only on the user's typing, so the setText in actualiser does not feed back
    // into the state.
    connect(m_champ, &QLineEdit::textEdited, m_state, &OutilCompteState::setTexte);
    connect(m_state, &OutilCompteState::changed, this, &OutilCompteDialog::actualiser);
    actualiser();
}

void OutilCompteDialog::actualiser()
{
    // This is how the login filled in by choisirCompte reaches the field.
    if (m_champ->text() != m_state->texte())
        m_champ->setText(m_state->texte());
    const bool enCours = m_state->enCours();
    // Everything but the eye is locked while the write runs.
    m_valider->setEnabled(m_state->peutValider() && !enCours);
    m_annuler->setEnabled(!enCours);
    m_comptes->setEnabled(!enCours);
    // No tap outside while the account is being written.
    setBarrierDismissible(!enCours);
    if (m_oeil) {
        const bool visible = m_state->motDePasseVisible();
        m_champ->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
        // Open eye while hidden, crossed eye while shown.
        m_oeil->setIcon(materialIcon(visible ? QStringLiteral("visibility_off") : QStringLiteral("visibility")));
        m_oeil->setToolTip(visible ? QStringLiteral("Masquer le mot de passe") : QStringLiteral("Afficher le mot de passe"));
    }
}

QCoro::Task<> OutilCompteDialog::lancerValidation()
{
    // The dialog may be closed during the await; in that case nothing of it is touched.
    QPointer<OutilCompteDialog> self(this);
    const OutilCompteState::Bilan bilan = co_await m_state->valider();
    if (!self)
        co_return;
    switch (bilan) {
    case OutilCompteState::Bilan::fait:
        done(true);
        break;
    case OutilCompteState::Bilan::pseudoDejaUtilise:
        SnackBar::show(this, QStringLiteral("Ce pseudo est déjà utilisé"), SnackBar::colourFor(SnackKind::Error),
                       dureeConfirmationMs);
        break;
    case OutilCompteState::Bilan::echec:
        // The message may be empty when the state holds no text for the error.
        SnackBar::show(this, QStringLiteral("Erreur : ") + m_state->erreur().value_or(QString()), SnackKind::Error);
        break;
    // A refusal while the account is still the superadmin (a write running or an invalid entry)
    // leaves the dialog open.
    case OutilCompteState::Bilan::refuse:
        // The signed-in account is no longer the superadmin: nothing was written.
        if (!AuthService::instance().estSuperAdmin())
            done();
        break;
    }
}

// ---- tools ----

namespace OutilsAccueil {

// Accueil comes first and Déconnexion last, always. A section is added only when at least one of
// its entries will show, except Paramètres, which always has its two entries; RH also shows for a
// leave approver with none of its tabs.
QList<EntreeDrawer> entreesVisibles(const CompteursAccueil &compteurs)
{
    const AuthService &auth = AuthService::instance();
    const auto &compte = auth.utilisateurCourant();
    const bool admin = compte && compte->estAdmin();
    const bool approbateur = compte && compte->estApprobateurConges();
    const bool superAdmin = auth.estSuperAdmin();
    // Visibility of a tab, by its key, as the signed-in account's rights give it.
    auto voit = [&auth](const char *cle) { return auth.canSeeOnglet(QString::fromLatin1(cle)); };

    QList<EntreeDrawer> l;
    l.append(entree(QStringLiteral("accueil"), QStringLiteral("Accueil"), {}, QStringLiteral("home")));
    if (voit("gestion_travailleurs"))
        l.append(entree(QStringLiteral("gestion_travailleurs"), QStringLiteral("Gestion des travailleurs"), {},
                        QStringLiteral("people")));
    if (voit("gestion_groupes"))
        l.append(entree(QStringLiteral("gestion_groupes"), QStringLiteral("Gestion des groupes"), {},
                        QStringLiteral("folder_special"), {}, 0, true));
    if (voit("bovins"))
        l.append(entree(QStringLiteral("bovins"), QStringLiteral("Bovins journalier"), QStringLiteral("Comptage quotidien"),
                        QStringLiteral("pets")));
    if (voit("dashboard") || voit("historique"))
        l.append(section(QStringLiteral("section_resume"), QStringLiteral("Résumé")));
    if (voit("dashboard"))
        l.append(entree(QStringLiteral("dashboard"), QStringLiteral("Tableau de bord"), QStringLiteral("Stats temps réel"),
                        QStringLiteral("dashboard"), QColor(indigo)));
    if (voit("historique"))
        l.append(entree(QStringLiteral("historique"), QStringLiteral("Historique & Export"), {}, QStringLiteral("history")));
    if (voit("absences") || voit("notifications") || voit("visa") || voit("non_en_ordre") || approbateur)
        l.append(section(QStringLiteral("section_rh"), QStringLiteral("RH")));
    if (voit("absences"))
        l.append(entree(QStringLiteral("absences"), QStringLiteral("Congés & Absences"), QStringLiteral("Planifier les absences"),
                        QStringLiteral("event_busy"), QColor(indigo)));
    if (voit("notifications"))
        l.append(entree(QStringLiteral("notifications"), QStringLiteral("Notifications"), QStringLiteral("Envoyées & en attente"),
                        QStringLiteral("notifications"), QColor(teal), compteurs.nbNotificationsNonLues));
    if (voit("visa"))
        // The icon font has no outlined variants: its "badge" stands for the outlined badge.
        l.append(entree(QStringLiteral("visa"), QStringLiteral("VISA"), QStringLiteral("A1, LIMOSA et contrats"),
                        QStringLiteral("badge"), QColor(orangeFonce), compteurs.nbNotificationsVisaNonLues, true));
    if (approbateur)
        l.append(entree(QStringLiteral("approbation_conges"), QStringLiteral("Approbation des congés"),
                        QStringLiteral("Valider les demandes"), QStringLiteral("approval"), QColor(violet),
                        compteurs.nbCongesEnAttente, true));
    if (voit("non_en_ordre"))
        l.append(entree(QStringLiteral("non_en_ordre"), QStringLiteral("Travailleurs non en ordre"),
                        QStringLiteral("Gérer la conformité"), QStringLiteral("warning_amber"), QColor(orange)));
    l.append(section(QStringLiteral("section_parametres"), QStringLiteral("Paramètres")));
    // Data of a newer server left aside here: the plant must know, not only the log.
    l.append(entree(QStringLiteral("synchronisation"), QStringLiteral("Forcer la synchronisation"),
                    SyncEngine::avisLignesRefusees(compteurs.lignesServeurRefusees), QStringLiteral("sync"), {}, 0, true));
    l.append(entree(QStringLiteral("parametres"), QStringLiteral("Paramètres"), QStringLiteral("Emails, jours fériés & notifications"),
                    QStringLiteral("settings")));
    if (admin) {
        l.append(section(QStringLiteral("section_administration"), QStringLiteral("Administration")));
        // Accounts of the server left out by the sync stay named here until they are renamed.
        const QStringList &conflits = compteurs.comptesEnConflit;
        // With two accounts in conflict, A and B, the subtitle reads "2 comptes du serveur non
        // repris (A, B) : identifiant égal à un autre aux majuscules près, à renommer", and the
        // badge shows 2.
        const QString sousTitre =
            conflits.isEmpty()
                ? QStringLiteral("Comptes & permissions")
                : QStringLiteral("%1 (%2) : identifiant égal à un autre aux majuscules près, à renommer")
                      .arg(conflits.size() == 1 ? QStringLiteral("1 compte du serveur non repris")
                                                : QStringLiteral("%1 comptes du serveur non repris").arg(conflits.size()),
                           conflits.join(QStringLiteral(", ")));
        l.append(entree(QStringLiteral("gestion_utilisateurs"), QStringLiteral("Gestion des utilisateurs"), sousTitre,
                        QStringLiteral("admin_panel_settings"), QColor(orangeFonce), int(conflits.size())));
    }
    if (superAdmin) {
        l.append(section(QStringLiteral("section_superadmin"), QStringLiteral("SUPERADMIN"), QColor(rougeFonce)));
        l.append(entree(QStringLiteral("base_de_donnees"), QStringLiteral("Base de données"),
                        QStringLiteral("SQLite local + MySQL distant"), QStringLiteral("dataset"), QColor(rouge)));
        l.append(entree(QStringLiteral("reset_mot_de_passe"), QStringLiteral("Réinitialiser un mot de passe"),
                        QStringLiteral("Sans connaître l'ancien"), QStringLiteral("lock_reset"), QColor(rouge)));
        l.append(entree(QStringLiteral("changer_pseudo"), QStringLiteral("Changer le pseudo d'un compte"),
                        QStringLiteral("Modifier le nom de connexion"), QStringLiteral("manage_accounts"), QColor(rouge)));
    }
    l.append(entree(QStringLiteral("deconnexion"), QStringLiteral("Déconnexion"), {}, QStringLiteral("logout"), QColor(rouge)));
    return l;
}

QWidget *avecBadge(const QString &icone, int nombre, QWidget *parent)
{
    return avecBadge(icone, couleurParDefaut(), nombre, parent);
}

// A count above 0 gives a 24 px icon with its badge; 0 or less gives a plain 24×24 pixmap at the
// label's device pixel ratio.
QWidget *avecBadge(const QString &icone, QColor couleur, int nombre, QWidget *parent)
{
    if (nombre > 0)
        return new BadgedIcon(icone, couleur, nombre, 24, parent);
    auto *seule = new Etiquette(parent);
    seule->setPixmap(materialPixmap(icone, couleur, 24, seule->devicePixelRatioF()));
    seule->setFixedSize(24, 24);
    return seule;
}

QCoro::Task<void> synchroniser(std::shared_ptr<HotePage> hote)
{
    SyncEngine &moteur = SyncEngine::instance();
    // Nothing happens while a replacement is already running; activer checks the same before it
    // starts this.
    if (!hote || !hote->present() || moteur.remplacementEnCours())
        co_return;
    SnackBarOptions attente;
    attente.durationMs = 30000;
    attente.progress = true;
    // Held in a QPointer because the bar may already be gone after its 30 s when the sync ends.
    const QPointer<SnackBar> barre = hote->messageTenu(QStringLiteral("Synchronisation en cours..."), SnackKind::Info, attente);

    // No deadline: the drawer waits for a cycle under way, as long as it takes.
    const std::optional<SyncFullReplaceResult> resultat = co_await moteur.remplacerDepuisServeur();
    if (!hote->present())
        co_return;
    if (barre)
        barre->close();
    // A missing result is read as a default SyncFullReplaceResult, and the message decides success
    // or error.
    const MessageSynchronisation message = messageSynchronisation(resultat.value_or(SyncFullReplaceResult()));
    hote->message(message.texte, message.succes ? SnackKind::Success : SnackKind::Error);
}

// Lists every account except the superadmin's own id, so neither tool can change that account.
QCoro::Task<QList<UtilisateurApp>> comptesModifiables()
{
    const QList<UtilisateurApp> tous = co_await MagasinPersonnel::instance().getAllUtilisateurs();
    QList<UtilisateurApp> comptes;
    for (const UtilisateurApp &u : tous)
        if (u.id() != AuthService::idSuperAdmin)
            comptes.append(u);
    co_return comptes;
}

QCoro::Task<void> resetMotDePasseUtilisateur(std::shared_ptr<HotePage> hote)
{
    co_await ouvrirOutil(hote, OutilCompteState::Outil::motDePasse);
}

QCoro::Task<void> changerPseudoUtilisateur(std::shared_ptr<HotePage> hote)
{
    co_await ouvrirOutil(hote, OutilCompteState::Outil::pseudo);
}

} // namespace OutilsAccueil
