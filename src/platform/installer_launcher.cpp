/*
 * Starts installer programs as detached processes on Windows and refuses on other systems,
 * recording a French message for the user that derniereErreur returns. shared() returns the
 * launcher a test installed, else one platform launcher.
 */
#include "platform/installer_launcher.h"

#include <QProcess>

namespace {
InstallerLauncher *g_installed = nullptr;
}

bool InstallerLauncher::startDetached(const QString &program, const QStringList &arguments)
{
#ifdef Q_OS_WIN
    // Cleared before each Windows attempt, so the text is empty after it whether or not the start
    // succeeded.
    m_erreur.clear();
    return QProcess::startDetached(program, arguments);
#else
    // Only the Windows build has an installer to run.
    Q_UNUSED(program);
    Q_UNUSED(arguments);
    m_erreur = QStringLiteral("L'installation des mises à jour n'est pas disponible sur ce système.");
    return false;
#endif
}

InstallerLauncher &InstallerLauncher::shared()
{
    static InstallerLauncher platform;
    // An installed launcher takes precedence over the platform one; setShared(nullptr) brings the
    // platform one back.
    return g_installed ? *g_installed : platform;
}

void InstallerLauncher::setShared(InstallerLauncher *launcher)
{
    g_installed = launcher;
}
