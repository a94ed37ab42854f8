/*
 * Runs the sign-in screen. LoginPageState holds the typed credentials, busy flag, error and
 * progress text, and emits changed at each change; LoginPage::actualiser redraws from it.
 * connecter checks the fields, awaits AuthService, then awaits remplacerApresConnexion, which
 * diagnoses the server and asks SyncEngine for a full replace under one deadline while reporting
 * each step. It then emits connexionReussie, and ouvrirEcranSuivant swaps this screen for the next
 * one and shows any warning or reserve as a snack bar. An update check runs once, after the first
 * show, and may open UpdateDialog.
 */
#include "screens/shell/login_page.h"

#include "database/raison_sqlite.h"
#include "image/logo.h"
#include "screens/registre_ecrans.h"
#include "screens/shell/update_dialog.h"
#include "services/auth_service.h"
#include "services/resultat.h"
#include "services/sync_engine.h"
#include "services/sync_service.h"
#include "services/tache_lancee.h"
#include "services/update_service.h"
#include "widgets/cadre_ecran.h"
#include "widgets/champ_libelle.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <memory>

LoginPageState::LoginPageState(QObject *parent) : QObject(parent) {}

void LoginPageState::setLogin(const QString &login)
{
    // An unchanged value emits nothing; setBusy and setError always emit.
    if (m_login == login)
        return;
    m_login = login;
    Q_EMIT changed();
}

void LoginPageState::setMotDePasse(const QString &motDePasse)
{
    if (m_motDePasse == motDePasse)
        return;
    m_motDePasse = motDePasse;
    Q_EMIT changed();
}

void LoginPageState::basculerMotDePasseMasque()
{
    m_motDePasseMasque = !m_motDePasseMasque;
    Q_EMIT changed();
}

void LoginPageState::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT changed();
}

void LoginPageState::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    Q_EMIT changed();
}

void LoginPageState::setProgression(std::optional<QString> progression)
{
    if (m_progression == progression)
        return;
    m_progression = std::move(progression);
    Q_EMIT changed();
}

namespace {

QString texteEtape(SyncService::Etape etape, qint64 octets)
{
    switch (etape) {
    case SyncService::Etape::Verification:
        return QStringLiteral("Vérification du serveur...");
    case SyncService::Etape::Envoi:
        return QStringLiteral("Envoi des données locales...");
    case SyncService::Etape::Reception:
        // Bytes are shown as whole mebibytes by integer division, so 5 000 000 bytes reads "4 Mo".
        return QStringLiteral("Réception des données : %1 Mo").arg(octets / (1024 * 1024));
    case SyncService::Etape::Ecriture:
        return QStringLiteral("Écriture des données...");
    }
    // Reached only for a step the switch does not list; it gives an empty text.
    return QString();
}

} // namespace

QCoro::Task<> LoginPageState::connecter()
{
    // Busy is set before the first suspension, so a second Enter or click finds it.
    if (m_busy)
        co_return;
    // Only the login is trimmed; the password is used exactly as typed.
    const QString login = m_login.trimmed();
    const QString motDePasse = m_motDePasse;
    if (login.isEmpty() || motDePasse.isEmpty()) {
        setError(QStringLiteral("Veuillez remplir tous les champs"));
        co_return;
    }
    // The error is cleared without emitting, so the single changed from setBusy both hides it and
    // shows the spinner.
    m_error.reset();
    setBusy(true);

    QPointer<LoginPageState> self(this);
    const Resultat<bool> connexion = co_await resultatDe(AuthService::instance().connecter(login, motDePasse));
    // After each suspension, a destroyed state ends the coroutine before any member is touched.
    if (!self)
        co_return;
    if (!connexion) {
        // A store failure must not leave the button disabled for ever.
        m_busy = false;
        setError(QStringLiteral("Erreur lors de la connexion : ") + connexion.erreur());
        co_return;
    }
    // A call that succeeds but returns false means the credentials were refused.
    if (!connexion.valeur()) {
        m_busy = false;
        setError(QStringLiteral("Identifiant ou mot de passe incorrect"));
        co_return;
    }

    // Both are cleared so nothing from an earlier attempt reaches the next screen.
    m_avertissement.reset();
    m_reserves.reset();
    const Resultat<> remplacement = co_await resultatDe(remplacerApresConnexion());
    if (!self)
        co_return;
    // An exception from the replace and a reason it set both end up as the warning under the same
    // prefix.
    if (!remplacement)
        m_avertissement = remplacement.erreur();
    if (m_avertissement)
        m_avertissement = QStringLiteral("Impossible de synchroniser: ") + *m_avertissement;
    setProgression(std::nullopt);
    const auto &compte = AuthService::instance().utilisateurCourant();
    // A missing current user counts as not personal, which opens the home screen.
    Q_EMIT connexionReussie(compte && compte->estComptePersonnel());
}

QCoro::Task<> LoginPageState::remplacerApresConnexion()
{
    // The replace runs under the engine's guard, after any cycle under way and never alongside
    // one; an unreachable server is found out first, without waiting for that cycle. One
    // deadline covers it all: past it nothing is replaced and the next screen opens. Why it did
    // not happen is shown there, except for a server simply out of reach.
    QPointer<LoginPageState> self(this);
    // The same deadline is passed to the diagnosis and to the replace, so together they cannot run
    // past one delay.
    const auto echeance =
        SyncService::Horloge::now() + std::chrono::milliseconds(SyncService::delaiRemplacementConnexionMs);
    SyncService sync;
    setProgression(texteEtape(SyncService::Etape::Verification, 0));
    const EchecSync sante = co_await sync.diagnostiquer(echeance);
    if (!self)
        co_return;
    if (!sante.ok()) {
        // An unreachable server leaves no warning; any other failure keeps its reason for the next
        // screen.
        if (sante.panne != PanneSync::Inaccessible)
            m_avertissement = sante.raison;
        co_return;
    }
    SyncService::Suivi suivi;
    suivi.echeance = echeance;
    // The callback captures the QPointer, so a report that arrives after the state is gone is
    // dropped.
    suivi.progression = [self](SyncService::Etape etape, qint64 octets) {
        if (self)
            self->setProgression(texteEtape(etape, octets));
    };
    const std::optional<SyncFullReplaceResult> resultat = co_await SyncEngine::instance().remplacerDepuisServeur(suivi);
    if (!self)
        co_return;
    // No result means the deadline passed before the replace ran.
    if (!resultat) {
        m_avertissement = QStringLiteral("Délai dépassé : la synchronisation a été abandonnée, les données "
                                         "locales sont inchangées");
        co_return;
    }
    if (!resultat->ok()) {
        m_avertissement = resultat->echec.raison;
        co_return;
    }
    const SyncEngine::MessageRemplacement message = SyncEngine::messageRemplacement(*resultat);
    // Only a replace with reserves leaves text; a clean one shows nothing.
    if (message.avecReserves)
        m_reserves = message.texte;
}

QCoro::Task<> LoginPageState::verifierMiseAJour()
{
    QPointer<LoginPageState> self(this);
    const Resultat<std::optional<QJsonObject>> recherche = co_await resultatDe(UpdateService::verifierMiseAJour());
    // A failed check is only logged; the user sees nothing.
    if (!recherche) {
        // Not the user's concern at sign-in: the next start checks again.
        qWarning().noquote() << "Recherche de mise à jour en échec :" << recherche.erreur();
        co_return;
    }
    const std::optional<QJsonObject> &flux = recherche.valeur();
    // No feed means no update to offer.
    if (!flux || !self)
        co_return;
    const QString version = flux->value(QStringLiteral("version")).toString();
    const QString changelog = flux->value(QStringLiteral("changelog")).toString();
    const QJsonValue url = flux->value(QStringLiteral("windows")).toObject().value(QStringLiteral("url"));
    // Without a string at windows.url nothing is offered, even when a version is present.
    if (!url.isString())
        co_return;
    Q_EMIT miseAJourProposee(version, changelog, url.toString());
}

LoginPage::LoginPage(QWidget *parent) : QWidget(parent), m_state(new LoginPageState(this))
{
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    auto *defilement = new QScrollArea(this);
    arretSiRienDAutre(defilement);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    racine->addWidget(defilement);

    auto *fond = new QWidget(defilement);
    auto *centrage = new QHBoxLayout(fond);
    auto *colonneWidget = new QWidget(fond);
    colonneWidget->setMaximumWidth(400);
    centrage->addStretch(1);
    // Stretches of 1 on each side and 100 for the column centre it, and its width is capped at
    // 400.
    centrage->addWidget(colonneWidget, 100, Qt::AlignVCenter);
    centrage->addStretch(1);
    defilement->setWidget(fond);

    auto *colonne = new QVBoxLayout(colonneWidget);
    colonne->setSpacing(12);

    auto *titreRepli = new Etiquette(QStringLiteral("Tavelin Brelvane"));
    colonne->addWidget(logoImage(80, titreRepli), 0, Qt::AlignHCenter);

    auto *titre = new Etiquette(QStringLiteral("Tavelin Brelvane"), colonneWidget);
    titre->setObjectName(QStringLiteral("titre"));
    QFont f = titre->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.6);
    titre->setFont(f);
    titre->setAlignment(Qt::AlignCenter);
    colonne->addWidget(titre);

    auto *sousTitre = new Etiquette(QStringLiteral("Connectez-vous pour continuer"), colonneWidget);
    sousTitre->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 ";"));
    sousTitre->setAlignment(Qt::AlignCenter);
    colonne->addWidget(sousTitre);

    m_login = new QLineEdit(colonneWidget);
    m_login->setObjectName(QStringLiteral("login"));
    m_login->setInputMethodHints(Qt::ImhPreferUppercase);
    m_login->addAction(materialIcon(QStringLiteral("person")),
                       QLineEdit::LeadingPosition);
    ajouterAvecLibelle(colonne, QStringLiteral("Identifiant"), m_login);

    m_motDePasse = new QLineEdit(colonneWidget);
    m_motDePasse->setObjectName(QStringLiteral("motDePasse"));
    // Hidden characters are drawn as "•".
    m_motDePasse->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    m_motDePasse->addAction(materialIcon(QStringLiteral("lock")),
                            QLineEdit::LeadingPosition);
    m_oeil = m_motDePasse->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_oeil->setObjectName(QStringLiteral("oeil"));
    oeilAtteignable(m_motDePasse, m_oeil);
    ajouterAvecLibelle(colonne, QStringLiteral("Mot de passe"), m_motDePasse);

    m_erreur = new Etiquette(colonneWidget);
    m_erreur->setObjectName(QStringLiteral("erreur"));
    m_erreur->setWordWrap(true);
    m_erreur->setStyleSheet(QStringLiteral("color: " THEME_CSS_ERROR "; font-weight: 500;"));
    colonne->addWidget(m_erreur);

    m_bouton = new QPushButton(colonneWidget);
    m_bouton->setObjectName(QStringLiteral("seConnecter"));
    m_bouton->setFixedHeight(50);
    m_bouton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ModalDialog::styleButton(m_bouton, ModalDialog::ButtonStyle::Filled);
    auto *dansBouton = new QHBoxLayout(m_bouton);
    dansBouton->setContentsMargins(16, 0, 16, 0);
    m_attente = new ProgressIndicator(m_bouton, 20);
    m_attente->setColour(Qt::white);
    m_attente->setStrokeWidth(2);
    dansBouton->addWidget(m_attente);
    dansBouton->addStretch(1);
    colonne->addWidget(m_bouton);

    m_progression = new Etiquette(colonneWidget);
    m_progression->setObjectName(QStringLiteral("progression"));
    m_progression->setTextFormat(Qt::PlainText);
    m_progression->setAlignment(Qt::AlignCenter);
    m_progression->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 ";"));
    colonne->addWidget(m_progression);

    // textEdited fires only on user input, so text set by code does not loop back into the state.
    connect(m_login, &QLineEdit::textEdited, m_state, &LoginPageState::setLogin);
    connect(m_motDePasse, &QLineEdit::textEdited, m_state, &LoginPageState::setMotDePasse);
    // Enter in the login field moves the focus on rather than submitting.
    connect(m_login, &QLineEdit::returnPressed, m_motDePasse, [this]() { m_motDePasse->setFocus(); });
    connect(m_motDePasse, &QLineEdit::returnPressed, this, &LoginPage::lancerConnexion);
    connect(m_bouton, &QPushButton::clicked, this, &LoginPage::lancerConnexion);
    // A push button outside a dialog answers Space only.
    m_bouton->installEventFilter(this);
    connect(m_oeil, &QAction::triggered, m_state, &LoginPageState::basculerMotDePasseMasque);
    connect(m_state, &LoginPageState::changed, this, &LoginPage::actualiser);
    connect(m_state, &LoginPageState::connexionReussie, this, &LoginPage::ouvrirEcranSuivant);
    connect(m_state, &LoginPageState::miseAJourProposee, this, &LoginPage::ouvrirMiseAJour);
    actualiser();
    m_login->setFocus();
}

void LoginPage::lancerConnexion()
{
    // The busy check here prevents an extra launch; connecter checks busy again itself.
    if (!m_state->busy())
        lancer(m_state->connecter());
}

void LoginPage::actualiser()
{
    const bool busy = m_state->busy();
    m_bouton->setEnabled(!busy);
    m_bouton->setText(busy ? QStringLiteral("Connexion...") : QStringLiteral("Se connecter"));
    m_bouton->setIcon(busy ? QIcon() : materialIcon(QStringLiteral("login"), Qt::white));
    m_attente->setVisible(busy);
    // The progress line is hidden whenever the state holds no step.
    m_progression->setVisible(m_state->progression().has_value());
    m_progression->setText(m_state->progression().value_or(QString()));
    const auto &erreur = m_state->error();
    m_erreur->setVisible(erreur.has_value());
    m_erreur->setText(erreur.value_or(QString()));
    const bool masque = m_state->motDePasseMasque();
    m_motDePasse->setEchoMode(masque ? QLineEdit::Password : QLineEdit::Normal);
    // Open eye while hidden (tap to show), crossed-out eye while shown.
    m_oeil->setIcon(materialIcon(masque ? QStringLiteral("visibility") : QStringLiteral("visibility_off")));
    m_oeil->setToolTip(masque ? QStringLiteral("Afficher le mot de passe")
                              : QStringLiteral("Masquer le mot de passe"));
}

void LoginPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag makes the focus and the update check happen on the first show only, not on later
    // ones.
    if (m_verificationPlanifiee)
        return;
    m_verificationPlanifiee = true;
    // Once the stack has shown the page (it gives the focus to the screen's frame first).
    QTimer::singleShot(0, m_login, [login = m_login]() { login->setFocus(Qt::OtherFocusReason); });
    // Once per sign-in screen, after its first frame.
    QTimer::singleShot(0, m_state, [state = m_state]() { lancer(state->verifierMiseAJour()); });
}

bool LoginPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bouton && event->type() == QEvent::KeyPress) {
        const int touche = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter on the button sign in when it is enabled. They are consumed even when
        // it is disabled, so they never reach the button.
        if (touche == Qt::Key_Return || touche == Qt::Key_Enter) {
            if (m_bouton->isEnabled())
                lancerConnexion();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LoginPage::ouvrirMiseAJour(const QString &version, const QString &changelog, const QString &url)
{
    // The overlay deletes itself once closed.
    auto *dialogue = new UpdateDialog(version, changelog, url);
    dialogue->open(this);
}

void LoginPage::ouvrirEcranSuivant(bool comptePersonnel)
{
    ScreenStack *pile = ScreenStack::of(this);
    if (!pile)
        return;
    // Both are copied before the stack changes, as this page leaves it.
    const std::optional<QString> avertissement = m_state->avertissement();
    const std::optional<QString> reserves = m_state->reserves();
    QWidget *suivant = ScreenStack::construire(
        RegistreEcrans::fabrique(comptePersonnel ? Ecran::espacePersonnel : Ecran::accueil));
    // The sign-in screen leaves the stack: going back does not return to it.
    QWidget *ecran = pile->screenOf(this);
    // When this screen is on top it is replaced in place; otherwise the next screen is pushed and
    // this one removed from below it.
    if (ecran && pile->top() == ecran) {
        pile->replace(suivant);
    } else {
        pile->push(suivant);
        if (ecran)
            pile->remove(ecran);
    }
    // A warning takes precedence: when there is one, the reserves are not shown.
    if (avertissement) {
        SnackBarOptions options;
        options.durationMs = 8000;
        SnackBar::show(suivant, *avertissement, SnackKind::Error, options);
    } else if (reserves) {
        // As the drawer shows it after its replace, a little longer: the screen is new.
        SnackBarOptions options;
        options.durationMs = 8000;
        SnackBar::show(suivant, *reserves, SnackKind::Success, options);
    }
}
