#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

namespace test {

// How far the process's peak resident memory rises from now on (Linux): the high-water mark
// is brought down to what is resident at the start, so what earlier tests used does not count.
// Skip when isValid() is false (no /proc, a kernel that refuses the reset, or a build under
// AddressSanitizer).
class PicMemoire
{
public:
    PicMemoire()
    {
        // AddressSanitizer keeps freed blocks in quarantine (256 MiB by default): the peak then
        // says nothing of what the code holds.
        if (sousAddressSanitizer())
            return;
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
    static constexpr bool sousAddressSanitizer()
    {
#if defined(__SANITIZE_ADDRESS__)
        return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        return true;
#else
        return false;
#endif
#else
        return false;
#endif
    }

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

// Whether this process runs one measurement alone (started by relancerSeul).
inline bool mesureSeule()
{
    return qEnvironmentVariableIsSet("TAVELIN_MESURE_SEULE");
}

// Runs the test function `fonction` of this executable again in a process of its own, so that
// what earlier functions left running or allocated (a server's thread still winding down on a
// loaded machine) cannot count in its peak. Empty when it passed, else what it printed.
inline QString relancerSeul(const char *fonction)
{
    QProcess enfant;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVELIN_MESURE_SEULE"), QStringLiteral("1"));
    enfant.setProcessEnvironment(env);
    enfant.setProcessChannelMode(QProcess::MergedChannels);
    enfant.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(fonction)});
    if (!enfant.waitForFinished(10 * 60 * 1000)) {
        enfant.kill();
        enfant.waitForFinished();
        return QStringLiteral("the measuring process did not end: ") + QString::fromLocal8Bit(enfant.readAll());
    }
    const QString sortie = QString::fromLocal8Bit(enfant.readAll());
    if (enfant.exitStatus() != QProcess::NormalExit || enfant.exitCode() != 0)
        return sortie;
    return {};
}

} // namespace test

// First thing in a test function that measures the peak: the measurement runs in a process of
// its own, and this one reports its outcome.
#define TAVELIN_MESURER_SEUL()                                                                   \
    do {                                                                                         \
        if (!test::mesureSeule()) {                                                              \
            const QString echecMesure = test::relancerSeul(QTest::currentTestFunction());        \
            QVERIFY2(echecMesure.isEmpty(), qPrintable(echecMesure));                            \
            return;                                                                              \
        }                                                                                        \
    } while (0)
