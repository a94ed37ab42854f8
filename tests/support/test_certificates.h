#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

namespace test {

// A test CA and a server certificate signed by it for 127.0.0.1 and localhost (subject
// alternative names, server authentication), made with the openssl command in a temporary
// folder. Made at run time so that they never expire under the tests; valid ten years.
class TestCertificates
{
public:
    // Throws std::runtime_error when openssl is missing or fails.
    TestCertificates();
    TestCertificates(const TestCertificates &) = delete;
    TestCertificates &operator=(const TestCertificates &) = delete;

    // One set for the whole process (made on first use).
    static const TestCertificates &shared();

    // PEM files: the CA to trust, the server's certificate and its private key.
    QString caPath() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString certificatePath() const { return m_dir.filePath(QStringLiteral("server.pem")); }
    QString keyPath() const { return m_dir.filePath(QStringLiteral("server.key")); }

    const QSslCertificate &ca() const { return m_ca; }
    const QSslCertificate &certificate() const { return m_certificate; }
    const QSslKey &key() const { return m_key; }

private:
    QTemporaryDir m_dir;
    QSslCertificate m_ca;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace test
