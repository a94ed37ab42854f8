#include "screens/shell/tavelin_app.h"

#include "database/magasin_sync.h"
#include "screens/registre_ecrans.h"
#include "screens/shell/connectivity_banner.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/smtp_client.h"
#include "services/sync_engine.h"
#include "services/sync_service.h"
#include "widgets/cadre_ecran.h"
#include "widgets/etiquette.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"

#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QVBoxLayout>

#include <optional>
#include <stdexcept>

namespace {

ErrorView::Mode g_mode = ErrorView::Mode::parDefaut;

// Every error view alive, so that a change of mode redraws the ones already shown.
QList<QPointer<ErrorView>> &vuesErreur()
{
    static QList<QPointer<ErrorView>> vues;
    return vues;
}

std::runtime_error echec(const QString &raison, const std::exception &e)
{
    return std::runtime_error((raison + QStringLiteral(" : ") + QString::fromUtf8(e.what())).toStdString());
}

} // namespace

ErrorView::ErrorView(QString detail, QWidget *parent)
    : QWidget(parent), m_detail(std::move(detail)), m_defilement(new QScrollArea(this)),
      m_texte(new Etiquette(m_detail))
{
    setObjectName(QStringLiteral("errorView"));
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->addWidget(m_defilement);
    // A text that only reads: the area is a stop while it has something to scroll.
    arretSiRienDAutre(m_defilement);

    m_texte->setObjectName(QStringLiteral("texteErreur"));
    m_texte->setWordWrap(true);
    m_texte->setTextFormat(Qt::PlainText);
    m_texte->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_texte->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A family the setup installs first, then whatever the system calls monospaced.
    QFont police = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    police.setFamilies({QStringLiteral("Liberation Mono"), police.family()});
    police.setStyleHint(QFont::Monospace);
    police.setFixedPitch(true);
    police.setPixelSize(12);
    m_texte->setFont(police);
    QPalette palette = m_texte->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(Theme::error));
    m_texte->setPalette(palette);
    m_defilement->setWidget(m_texte);
    m_defilement->setWidgetResizable(true);
    m_defilement->setFrameShape(QFrame::NoFrame);

    auto &vues = vuesErreur();
    vues.removeAll(QPointer<ErrorView>());
    vues.append(this);
    appliquer();
}

QWidget *ErrorView::wrap(const std::function<QWidget *()> &builder)
{
    std::optional<QString> raison;
    // A screen is built inside a click's slot: nothing it throws may reach Qt's event loop.
    try {
        return builder();
    } catch (const std::exception &e) {
        raison = QString::fromUtf8(e.what());
    } catch (...) {
        raison = QStringLiteral("Erreur inconnue");
    }
    qWarning().noquote() << "Écran impossible à construire :" << *raison;
    return new ErrorView(*raison);
}

ErrorView::Mode ErrorView::mode()
{
    return g_mode;
}

void ErrorView::setMode(Mode mode)
{
    g_mode = mode;
    auto &vues = vuesErreur();
    vues.removeAll(QPointer<ErrorView>());
    for (const QPointer<ErrorView> &vue : std::as_const(vues))
        vue->appliquer();
}

void ErrorView::appliquer()
{
    switch (g_mode) {
    case Mode::details:
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setAutoFillBackground(false);
        m_defilement->show();
        break;
    case Mode::vide:
        m_defilement->hide();
        setAutoFillBackground(false);
        setFixedSize(0, 0);
        break;
    case Mode::parDefaut: {
        // The plain area of the toolkit: no details before the mode is known.
        m_defilement->hide();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        QPalette fond = palette();
        fond.setColor(QPalette::Window, QColor(0xBD, 0xBD, 0xBD));
        setPalette(fond);
        setAutoFillBackground(true);
        break;
    }
    }
    updateGeometry();
    update();
}

TavelinAppState::TavelinAppState(QObject *parent) : QObject(parent)
{
    connect(&AuthService::instance(), &AuthService::modeDebugActifChanged, this,
            &TavelinAppState::onDebugModeChanged);
    connect(&AuthService::instance(), &AuthService::deconnecte, this, &TavelinAppState::retourConnexion);
}

TavelinAppState::~TavelinAppState()
{
    disconnect(&AuthService::instance(), &AuthService::modeDebugActifChanged, this,
               &TavelinAppState::onDebugModeChanged);
    disconnect(&AuthService::instance(), &AuthService::deconnecte, this, &TavelinAppState::retourConnexion);
}

void TavelinAppState::onDebugModeChanged()
{
    Q_EMIT reconstruire();
    ErrorView::setMode(AuthService::instance().modeDebugActif() ? ErrorView::Mode::details
                                                                : ErrorView::Mode::vide);
}

QWidget *TavelinAppState::vueErreur(QString detail)
{
    return new ErrorView(std::move(detail));
}

TavelinApp::TavelinApp(FabriqueEcran premierEcran, QWidget *parent)
    : QWidget(parent), m_state(new TavelinAppState(this)), m_stack(new ScreenStack(this)),
      m_banner(new ConnectivityBanner(this))
{
    setWindowTitle(titre());
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    colonne->addWidget(m_stack, 1);
    colonne->addWidget(m_banner, 0);

    // Every screen opened from now on is built through the error view.
    ScreenStack::setGarde([](const ScreenStack::Fabrique &fabrique) { return ErrorView::wrap(fabrique); });
    if (premierEcran)
        m_stack->push(premierEcran);
    else
        m_stack->push(new QWidget);

    connect(m_state, &TavelinAppState::reconstruire, this, [this] { update(); });
    // Through the guard, as every screen: a sign-in that fails to build shows its error view.
    connect(m_state, &TavelinAppState::retourConnexion, this,
            [this] { RegistreEcrans::ouvrirSeul(m_stack, Ecran::connexion); });
}

QRect TavelinApp::geometrieInitiale(const QRect &disponible, const QMargins &cadre)
{
    const QRect place = disponible.marginsRemoved(cadre);
    QRect fenetre(0, 0, qMax(1, qMin(1100, place.width())), qMax(1, qMin(760, place.height())));
    fenetre.moveCenter(place.center());
    return fenetre;
}

void TavelinApp::placerDansEcran()
{
    QScreen *ecran = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!ecran) {
        resize(1100, 760);
        return;
    }
    // Before the first show the frame is not known yet: a usual title bar and border.
    QMargins cadre = windowHandle() && isVisible() ? windowHandle()->frameMargins() : QMargins(8, 32, 8, 8);
    setGeometry(geometrieInitiale(ecran->availableGeometry(), cadre));
}

void terminerServices()
{
    // The window is closed: a mail server that never answers must not keep the process alive
    // (a restart would then find two programs on one store). Unsent notices stay queued.
    SmtpClient::abandonnerEnvois();
    Magasin::fermer();
}

QCoro::Task<> demarrerServices()
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw std::runtime_error("Le pilote SQLite de Qt (QSQLITE) n’est pas installé.");

    const Configuration &configuration = Configuration::instance();
    MagasinSync::setLoginSuperAdmin(configuration.superadminLogin());

    try {
        co_await Magasin::database();
    } catch (const std::exception &e) {
        throw echec(QStringLiteral("Impossible d’ouvrir la base de données locale"), e);
    }

    try {
        co_await AuthService::instance().initialiserAdminParDefaut();
    } catch (const std::exception &e) {
        throw echec(QStringLiteral("Impossible de créer les comptes intégrés"), e);
    }

    co_await SyncService::chargerConfig();
    // Before any call: the downloads a killed run left behind.
    co_await SyncService::nettoyerTelechargements();
    // The first cycle runs in the background: the first screen does not wait for the server.
    SyncEngine::instance().init();
}
