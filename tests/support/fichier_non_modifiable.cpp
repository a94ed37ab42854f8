/*
 * Makes a file unwritable by this process for a scope. As root on Linux it sets the file system's
 * immutable flag through ioctl; otherwise it leaves only the owner read permission. Either way it
 * confirms the result by trying a read-write open, and the destructor undoes whichever method was
 * used.
 */
#include "support/fichier_non_modifiable.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace test {

namespace {

#ifdef Q_OS_LINUX
bool marquerImmuable(const QString &chemin, bool immuable)
{
    // A read-only descriptor is enough for the flag ioctls, and it does not need write access.
    const int fd = ::open(QFile::encodeName(chemin).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int attributs = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &attributs) == 0;
    if (ok) {
        // Read-modify-write keeps the file's other attributes as they were.
        attributs = immuable ? (attributs | FS_IMMUTABLE_FL) : (attributs & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &attributs) == 0;
    }
    ::close(fd);
    return ok;
}
#endif

bool ouvrableEnEcriture(const QString &chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadWrite);
}

} // namespace

FichierNonModifiable::FichierNonModifiable(const QString &chemin) : m_chemin(chemin)
{
#ifdef Q_OS_LINUX
    // Root writes past permission bits, so only the immutable flag stops it.
    if (::geteuid() == 0) {
        m_immuable = marquerImmuable(chemin, true);
        m_actif = m_immuable && !ouvrableEnEcriture(chemin);
        return;
    }
#endif
    m_actif = QFile::setPermissions(chemin, QFileDevice::ReadOwner) && !ouvrableEnEcriture(chemin);
}

FichierNonModifiable::~FichierNonModifiable()
{
#ifdef Q_OS_LINUX
    if (m_immuable) {
        marquerImmuable(m_chemin, false);
        return;
    }
#endif
    // Restores owner read and write rather than the file's earlier mode.
    QFile::setPermissions(m_chemin, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace test
