#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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

} // namespace bench
