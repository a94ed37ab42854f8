#pragma once

#include <QString>
#include <QStringList>

// Starts a downloaded installer as a detached process, without waiting for it.
class InstallerLauncher
{
public:
    virtual ~InstallerLauncher() = default;

    // False when the program could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments);
    // Why the last start failed, for the user; empty when there is no better text.
    virtual QString derniereErreur() const { return m_erreur; }

    // The process-wide launcher (QProcess unless a test installed another).
    static InstallerLauncher &shared();
    // Tests: installs a launcher for the process; nullptr goes back to the platform's.
    static void setShared(InstallerLauncher *launcher);

protected:
    QString m_erreur;
};
