/*
 * Builds a throwaway test CA and a server certificate signed by it, using the openssl command-line
 * tool inside a QTemporaryDir that the object owns. The constructor first writes its own
 * openssl.cnf. It then runs three commands in order: a self-signed CA, a certificate request for
 * the server, and the CA signing that request with the server_ext extensions. Finally it loads the
 * three PEM files into Qt objects. The temporary folder is a member, so the files last as long as
 * the object. shared() keeps one instance for the whole process.
 */
#include "support/test_certificates.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <stdexcept>

namespace test {

namespace {

// Our own configuration, so that the system's openssl.cnf adds nothing.
constexpr char kConfig[] = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid,issuer
)";

// 3650 days is about ten years, passed to both the CA and the server certificate.
const QString kDays = QStringLiteral("3650");

// Runs openssl with the folder as its working directory, so the bare file names in the arguments
// resolve there. Output and errors are merged so that a failure message carries openssl's own
// text. The process gets 10 s to start and 60 s to finish. Any abnormal exit or non-zero code
// throws.
void openssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(10000))
        throw std::runtime_error("openssl cannot be started: " + process.errorString().toStdString());
    process.waitForFinished(60000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(QLatin1Char(' ')).toStdString() + " failed: "
                                 + process.readAll().toStdString());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

QStringList newKey(const QString &keyFile)
{
    // Asks for an EC key on the P-256 curve. -nodes writes the key without a pass phrase, so
    // QSslKey can read it as it is.
    return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), keyFile};
}

} // namespace

TestCertificates::TestCertificates()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for the test certificates");
    const QString folder = m_dir.path();
    {
        QFile config(m_dir.filePath(QStringLiteral("openssl.cnf")));
        if (!config.open(QIODevice::WriteOnly) || config.write(kConfig) < 0)
            throw std::runtime_error("cannot write the openssl configuration");
    }
    const QString config = QStringLiteral("openssl.cnf");
    // req -x509 makes the self-signed CA in one step, applying the CA-only constraints from the
    // ca_ext section. -subj replaces the unused CN set in the configuration.
    openssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"), config}
                        + newKey(QStringLiteral("ca.key"))
                        + QStringList{QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-days"), kDays,
                                      QStringLiteral("-subj"), QStringLiteral("/CN=Tavelin Test CA"),
                                      QStringLiteral("-extensions"), QStringLiteral("ca_ext")});
    // Without -x509, req writes only a certificate request (server.csr) along with the server's
    // key.
    openssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-config"), config}
                        + newKey(QStringLiteral("server.key"))
                        + QStringList{QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                      QStringLiteral("/CN=127.0.0.1")});
    // A random 64-bit serial written as sixteen zero-padded hex digits. For example, a value of
    // 255 gives 0x00000000000000ff.
    const QString serial = QStringLiteral("0x%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    openssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                     QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                     QStringLiteral("-set_serial"), serial, QStringLiteral("-days"), kDays, QStringLiteral("-out"),
                     QStringLiteral("server.pem"), QStringLiteral("-extfile"), config, QStringLiteral("-extensions"),
                     QStringLiteral("server_ext")});

    m_ca = QSslCertificate(readFile(caPath()), QSsl::Pem);
    m_certificate = QSslCertificate(readFile(certificatePath()), QSsl::Pem);
    // QSsl::Ec has to match the EC key that newKey() asked for. A null key here means loading
    // failed.
    m_key = QSslKey(readFile(keyPath()), QSsl::Ec, QSsl::Pem);
    if (m_ca.isNull() || m_certificate.isNull() || m_key.isNull())
        throw std::runtime_error("the test certificates made by openssl cannot be read");
}

const TestCertificates &TestCertificates::shared()
{
    // Built on the first call; C++ makes this static's initialization run once, even with several
    // threads. A failure throws from this call.
    static const TestCertificates certificates;
    return certificates;
}

} // namespace test
