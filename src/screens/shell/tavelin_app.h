#pragma once

#include <QCoroTask>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class ConnectivityBanner;
class QLabel;
class QScrollArea;
class ScreenStack;

// Replaces a part of a screen that failed to build. What it shows follows the debug mode of
// the signed-in account: the error's full text (red, monospaced) while the built-in
// superadmin is signed in, nothing at all (zero size) otherwise, and a plain grey area
// without details until the mode has changed once.
class ErrorView : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { parDefaut, details, vide };

    explicit ErrorView(QString detail, QWidget *parent = nullptr);

    // Builds a part of a screen; when the builder throws, an ErrorView with the error's text
    // takes its place. The result has no parent unless the builder gave it one.
    static QWidget *wrap(const std::function<QWidget *()> &builder);

    static Mode mode();

    QString detail() const { return m_detail; }
    // The label with the error's text (shown only in the details mode).
    QLabel *texte() const { return m_texte; }

private:
    friend class TavelinAppState;
    static void setMode(Mode mode);
    void appliquer();

    QString m_detail;
    QScrollArea *m_defilement;
    QLabel *m_texte;
};

// The root window's state: its subscription to the debug mode of AuthService.
class TavelinAppState : public QObject
{
    Q_OBJECT
public:
    explicit TavelinAppState(QObject *parent = nullptr);
    ~TavelinAppState() override;

    // Listener of AuthService::modeDebugActif.
    void onDebugModeChanged();

    // The view that stands for a part that failed to build, as the current mode wants it.
    static QWidget *vueErreur(QString detail);

Q_SIGNALS:
    // The window must be redrawn.
    void reconstruire();
    // The account has signed out (AuthService::deconnecte): the window shows the sign-in alone.
    void retourConnexion();
};

// The window that holds every screen: the screen stack (with its dialogs and sheets) above
// the connectivity strip. Every sign-out, from any screen, lands here: a new sign-in screen
// replaces the whole stack.
class TavelinApp : public QWidget
{
    Q_OBJECT
public:
    using FabriqueEcran = std::function<QWidget *()>;

    // The first screen comes from `premierEcran`; without one, the sign-in screen.
    explicit TavelinApp(FabriqueEcran premierEcran = {}, QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Tavelin Brelvane"); }

    TavelinAppState *state() const { return m_state; }
    ScreenStack *stack() const { return m_stack; }
    ConnectivityBanner *banner() const { return m_banner; }

    // Where the window opens: 1100×760 at most, the whole window (its frame too) inside the
    // screen's available area and centred in it.
    static QRect geometrieInitiale(const QRect &disponible, const QMargins &cadre);
    // Places the window on its screen so; again once shown, when the frame is known.
    void placerDansEcran();

private:
    TavelinAppState *m_state;
    ScreenStack *m_stack;
    ConnectivityBanner *m_banner;
};

// Start-up after the toolkit and its French locale (Theme::apply), in order: the SQLite
// driver, the configuration (tavelin.ini, when there is one), the local store, the built-in accounts, the server configuration and the sync
// engine (its first cycle not awaited). A failing step throws std::runtime_error with a
// French reason and nothing after it runs. The engine's server factory and hooks are set by
// the caller (brancherServicesSync).
QCoro::Task<> demarrerServices();
// The end of the program, once its event loop has returned and its window is gone: the
// e-mail sends under way are abandoned (their rows stay queued), and the store is closed after
// its queued jobs, before the statics that they use are torn down.
void terminerServices();
