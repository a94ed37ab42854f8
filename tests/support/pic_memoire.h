#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace test {

// How far the process's peak resident memory rises from now on (Linux): the high-water mark
// is brought down to what is resident at the start, so what earlier tests used does not count.
// Skip when isValid() is false (no /proc, or a kernel that refuses the reset).
class PicMemoire
{
public:
    PicMemoire()
    {
        QFile remise(QStringLiteral("/proc/self/clear_refs"));
        if (remise.open(QIODevice::WriteOnly) && remise.write("5") == 1) {
            remise.close();
            m_depart = champKo("VmHWM:");
        }
    }

    bool isValid() const { return m_depart >= 0; }
    // The rise of the high-water mark since the start, in MiB.
    double hausseMio() const { return double(champKo("VmHWM:") - m_depart) / 1024.0; }

private:
    static long champKo(const char *cle)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &ligne : status.readAll().split('\n'))
            if (ligne.startsWith(cle))
                return ligne.mid(qstrlen(cle)).trimmed().split(' ').value(0).toLong();
        return -1;
    }

    long m_depart = -1;
};

} // namespace test
