#include "platform/installer_launcher.h"

#include <QProcess>

namespace {
InstallerLauncher *g_installed = nullptr;
}

bool InstallerLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

InstallerLauncher &InstallerLauncher::shared()
{
    static InstallerLauncher platform;
    return g_installed ? *g_installed : platform;
}

void InstallerLauncher::setShared(InstallerLauncher *launcher)
{
    g_installed = launcher;
}
