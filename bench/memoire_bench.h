#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>

namespace bench {

// A field of /proc/self/status in kB ("VmRSS:" resident now, "VmHWM:" its high-water mark),
// -1 when it cannot be read.
inline long statusKo(const char *cle)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &ligne : status.readAll().split('\n'))
        if (ligne.startsWith(cle))
            return ligne.mid(qstrlen(cle)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Brings the resident high-water mark ("VmHWM:") down to what is resident now (Linux).
inline void remettreHauteMarque()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// The heap in use, in MiB: the blocks allocated and not freed, in every arena and in their
// own mappings. Unlike the resident size, it falls when memory is freed and rises when freed
// memory is used again, so that what a screen holds shows even after a first opening.
inline double tasEnUsageMiB()
{
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

} // namespace bench
