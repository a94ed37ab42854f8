#include "platform/installer_launcher.h"
#include "services/configuration.h"
#include "services/update_service.h"
#include "support/await.h"
#include "support/sync_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

class FakeLauncher : public InstallerLauncher
{
public:
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        ++calls;
        this->program = program;
        this->arguments = arguments;
        // What the installer would find: the whole file, already in place.
        content = QFile::exists(program) ? readAll(program) : QByteArray();
        return succeed;
    }
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int calls = 0;
    QString program;
    QStringList arguments;
    QByteArray content;
    bool succeed = true;
};

// Answers every connection with a Content-Length larger than the body, then closes.
class TruncatingServer : public QTcpServer
{
public:
    TruncatingServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s]() {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Length: 100000\r\nConnection: close\r\n\r\n");
                    s->write(QByteArray(1000, 'x'));
                    s->flush();
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
};

// Answers every request with a redirect to the given address.
class RedirectingServer : public QTcpServer
{
public:
    explicit RedirectingServer(QByteArray target) : m_target(std::move(target))
    {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s]() {
                    s->readAll();
                    s->write("HTTP/1.1 302 Found\r\nLocation: " + m_target
                             + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    s->flush();
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_target;
};

QByteArray installerBytes()
{
    QByteArray b;
    for (int i = 0; i < 300000; ++i)
        b.append(char('A' + i % 26));
    return b;
}

} // namespace

Q_DECLARE_METATYPE(test::Reply)

class TestUpdateService : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    FakeLauncher *m_launcher = nullptr;
    QList<int> m_exits;

    static void configure(const QString &feed, const std::optional<QString> &caPath = std::nullopt,
                          const std::optional<QString> &serverBase = std::nullopt)
    {
        Configuration c;
        c.miseAJour.flux = feed;
        c.serveur.certificatsCa = caPath;
        c.serveur.urlBase = serverBase;
        Configuration::installer(c);
    }
    static bool isNewer(const QString &a, const QString &b) { return UpdateService::isNewer(a, b); }

    void expectFailure(const QString &url)
    {
        bool threw = false;
        try {
            test::await(UpdateService::installerWindowsUpdate(url, nullptr));
        } catch (const std::runtime_error &e) {
            threw = true;
            QVERIFY(!QString::fromUtf8(e.what()).isEmpty());
        }
        QVERIFY(threw);
        QVERIFY(!QFile::exists(UpdateService::cheminInstallateur()));
        QCOMPARE(m_launcher->calls, 0);
        QVERIFY(m_exits.isEmpty());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        QCOMPARE(QFileInfo(UpdateService::cheminInstallateur()).absolutePath(), QFileInfo(m_tmp.path()).absoluteFilePath());
        UpdateService::setSortiePourTests([this](int code) { m_exits.append(code); });
    }
    void init()
    {
        m_launcher = new FakeLauncher;
        InstallerLauncher::setShared(m_launcher);
        m_exits.clear();
        QFile::remove(UpdateService::cheminInstallateur());
    }
    void cleanup()
    {
        InstallerLauncher::setShared(nullptr);
        delete m_launcher;
        m_launcher = nullptr;
        Configuration::resetForTesting();
    }
    void cleanupTestCase() { UpdateService::setSortiePourTests(nullptr); }

    void comparesVersions_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");
        QTest::newRow("numeric not text") << "1.4.10" << "1.4.9" << true;
        QTest::newRow("missing part is 0") << "1.5" << "1.5.0" << false;
        QTest::newRow("fourth part ignored, major") << "2.0.0" << "1.9.9.9" << true;
        QTest::newRow("fourth part ignored") << "1.9.9.9" << "1.9.9" << false;
        QTest::newRow("non-numeric offered part is 0") << "1.3b.1" << "1.2.5" << false;
        QTest::newRow("non-numeric installed part is 0") << "1.0.1" << "1.0x.0" << true;
        QTest::newRow("equal") << "1.4.2" << "1.4.2" << false;
        QTest::newRow("older") << "1.4.1" << "1.4.2" << false;
        QTest::newRow("empty offered") << "" << "0.0.1" << false;
    }
    void comparesVersions()
    {
        QFETCH(QString, offered);
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        QCOMPARE(isNewer(offered, installed), newer);
    }

    void checkGivesFeedOnlyWhenNewer_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("offered");
        QTest::newRow("newer") << "1.0.1" << true;
        QTest::newRow("same") << TAVELIN_VERSION << false;
        QTest::newRow("older") << "0.9.9" << false;
    }
    void checkGivesFeedOnlyWhenNewer()
    {
        QFETCH(QString, version);
        QFETCH(bool, offered);
        QCOMPARE(QStringLiteral(TAVELIN_VERSION), QStringLiteral("1.0.0"));
        test::SyncTestServer server;
        QVERIFY(server.start());
        QJsonObject feed;
        feed.insert("version", version);
        feed.insert("changelog", "Corrections");
        feed.insert("windows", QJsonObject{{"url", server.url("/downloads/TavelinUpdate.exe")}});
        server.setLatestJson(feed);
        configure(server.url("/downloads/latest.json"));

        const std::optional<QJsonObject> got = test::await(UpdateService::verifierMiseAJour());
        QCOMPARE(got.has_value(), offered);
        if (offered)
            QCOMPARE(*got, feed);
        const auto requests = server.requests("/downloads/latest.json");
        QCOMPARE(requests.size(), 1);
        QVERIFY(!requests.first().hasHeader("Authorization"));
        QVERIFY(!requests.first().hasHeader("X-API-Token"));
    }

    void checkGivesNoneOnBadFeed_data()
    {
        QTest::addColumn<test::Reply>("reply");
        const QByteArray feed = R"({"version":"9.9.9","windows":{"url":"https://x/y"}})";
        QTest::newRow("not json") << test::Reply::notJson();
        QTest::newRow("array") << test::Reply::answer(200, "[1,2]");
        QTest::newRow("empty body") << test::Reply::answer(200, "");
        QTest::newRow("404") << test::Reply::answer(404, feed);
        QTest::newRow("500") << test::Reply::answer(500, feed);
        QTest::newRow("version not text") << test::Reply::answer(200, R"({"version":9})");
        QTest::newRow("version missing") << test::Reply::answer(200, R"({"changelog":"x"})");
        QTest::newRow("connection closed") << test::Reply::closeConnection();
    }
    void checkGivesNoneOnBadFeed()
    {
        QFETCH(test::Reply, reply);
        test::SyncTestServer server;
        QVERIFY(server.start());
        server.script("/downloads/latest.json", reply);
        configure(server.url("/downloads/latest.json"));
        QVERIFY(!test::await(UpdateService::verifierMiseAJour()).has_value());
    }

    void checkWithMissingOptionalKeysStillOffers()
    {
        test::SyncTestServer server;
        QVERIFY(server.start());
        server.setLatestJson(QJsonObject{{"version", "3"}});
        configure(server.url("/downloads/latest.json"));
        const auto got = test::await(UpdateService::verifierMiseAJour());
        QVERIFY(got.has_value());
        QVERIFY(!got->contains("windows"));
    }

    void checkGivesNoneWithoutFeedOrServer()
    {
        Configuration::installer(Configuration());
        QVERIFY(!test::await(UpdateService::verifierMiseAJour()).has_value());
        test::SyncTestServer server;
        QVERIFY(server.start());
        const QString url = server.url("/downloads/latest.json");
        server.stop();
        configure(url);
        QVERIFY(!test::await(UpdateService::verifierMiseAJour()).has_value());
    }

    void checkOverHttpsVerifiesCertificate()
    {
        test::SyncTestServer server(test::SyncTestServer::Transport::Https);
        QVERIFY(server.start());
        server.setLatestJson(QJsonObject{{"version", "2.0.0"}});
        configure(server.url("/downloads/latest.json"), server.caCertificatePath());
        QVERIFY(test::await(UpdateService::verifierMiseAJour()).has_value());
        // Without the installation's CA the server's certificate is not trusted.
        configure(server.url("/downloads/latest.json"));
        QVERIFY(!test::await(UpdateService::verifierMiseAJour()).has_value());
    }

    void installDownloadsStartsAndExits_data()
    {
        QTest::addColumn<bool>("https");
        QTest::newRow("http, same server as feed") << false;
        QTest::newRow("https") << true;
    }
    void installDownloadsStartsAndExits()
    {
        QFETCH(bool, https);
        test::SyncTestServer server(https ? test::SyncTestServer::Transport::Https
                                          : test::SyncTestServer::Transport::Http);
        QVERIFY(server.start());
        const QByteArray bytes = installerBytes();
        server.setDownload("TavelinUpdate.exe", bytes);
        configure(server.url("/downloads/latest.json"),
                  https ? std::optional<QString>(server.caCertificatePath()) : std::nullopt);
        // An earlier download is replaced.
        {
            QFile old(UpdateService::cheminInstallateur());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }

        QList<QPair<qint64, qint64>> reports;
        test::await(UpdateService::installerWindowsUpdate(
            server.url("/downloads/TavelinUpdate.exe"),
            [&](qint64 received, qint64 total) { reports.append({received, total}); }));

        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last().first, qint64(bytes.size()));
        QCOMPARE(reports.last().second, qint64(bytes.size()));
        for (int i = 1; i < reports.size(); ++i)
            QVERIFY(reports.at(i).first >= reports.at(i - 1).first);
        QCOMPARE(m_launcher->calls, 1);
        QCOMPARE(m_launcher->program, QDir::toNativeSeparators(UpdateService::cheminInstallateur()));
        QCOMPARE(m_launcher->arguments, (QStringList{"/SILENT", "/CLOSEAPPLICATIONS", "/NORESTART"}));
        QCOMPARE(m_launcher->content, bytes);
        QCOMPARE(m_exits, QList<int>{0});
    }

    void installFailedDownloadStartsNothing_data()
    {
        QTest::addColumn<test::Reply>("reply");
        QTest::newRow("404") << test::Reply::answer(404, "absent");
        QTest::newRow("500") << test::Reply::answer(500, "erreur");
        QTest::newRow("connection closed") << test::Reply::closeConnection();
    }
    void installFailedDownloadStartsNothing()
    {
        QFETCH(test::Reply, reply);
        test::SyncTestServer server;
        QVERIFY(server.start());
        server.setDownload("TavelinUpdate.exe", installerBytes());
        server.script("/downloads/TavelinUpdate.exe", reply);
        configure(server.url("/downloads/latest.json"));
        {
            QFile old(UpdateService::cheminInstallateur());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        expectFailure(server.url("/downloads/TavelinUpdate.exe"));
    }

    void installTruncatedDownloadStartsNothing()
    {
        TruncatingServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString root = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
        configure(root + "/downloads/latest.json");
        expectFailure(root + "/downloads/TavelinUpdate.exe");
    }

    void installRefusesUnsafeAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("http on another host") << "http://127.0.0.2:%1/downloads/TavelinUpdate.exe";
        QTest::newRow("http on another port") << "http://127.0.0.1:1/downloads/TavelinUpdate.exe";
        QTest::newRow("file") << "file:///bin/true";
        QTest::newRow("not an address") << "TavelinUpdate.exe";
    }
    void installRefusesUnsafeAddress()
    {
        QFETCH(QString, url);
        test::SyncTestServer server;
        QVERIFY(server.start());
        server.setDownload("TavelinUpdate.exe", installerBytes());
        configure(server.url("/downloads/latest.json"));
        expectFailure(url.contains("%1") ? url.arg(server.port()) : url);
        QCOMPARE(server.requests("/downloads/TavelinUpdate.exe").size(), 0);
    }

    void installFollowsOnlyAllowedRedirects_data()
    {
        QTest::addColumn<bool>("https");
        QTest::addColumn<bool>("followed");
        QTest::newRow("to https") << true << true;
        QTest::newRow("to http on another server") << false << false;
    }
    void installFollowsOnlyAllowedRedirects()
    {
        QFETCH(bool, https);
        QFETCH(bool, followed);
        test::SyncTestServer target(https ? test::SyncTestServer::Transport::Https
                                          : test::SyncTestServer::Transport::Http);
        QVERIFY(target.start());
        const QByteArray bytes = installerBytes();
        target.setDownload("TavelinUpdate.exe", bytes);
        RedirectingServer origin(target.url("/downloads/TavelinUpdate.exe").toUtf8());
        QVERIFY(origin.listen(QHostAddress::LocalHost));
        const QString root = QStringLiteral("http://127.0.0.1:%1").arg(origin.serverPort());
        configure(root + "/downloads/latest.json",
                  https ? std::optional<QString>(target.caCertificatePath()) : std::nullopt);
        if (!followed) {
            expectFailure(root + "/downloads/TavelinUpdate.exe");
            QCOMPARE(target.requests("/downloads/TavelinUpdate.exe").size(), 0);
            return;
        }
        test::await(UpdateService::installerWindowsUpdate(root + "/downloads/TavelinUpdate.exe", nullptr));
        QCOMPARE(m_launcher->content, bytes);
        QCOMPARE(m_exits, QList<int>{0});
    }

    void installUntrustedCertificateStartsNothing()
    {
        test::SyncTestServer server(test::SyncTestServer::Transport::Https);
        QVERIFY(server.start());
        server.setDownload("TavelinUpdate.exe", installerBytes());
        configure(server.url("/downloads/latest.json"));
        expectFailure(server.url("/downloads/TavelinUpdate.exe"));
    }

    // The platform launcher on this machine: the downloaded file runs, detached, with the
    // three switches (it must be executable once written).
    void realLauncherRunsDownloadedFile()
    {
        InstallerLauncher::setShared(nullptr);
        const QString marker = m_tmp.filePath("arguments.txt");
        QFile::remove(marker);
        test::SyncTestServer server;
        QVERIFY(server.start());
        server.setDownload("TavelinUpdate.exe",
                           QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(marker).toUtf8());
        configure(server.url("/downloads/latest.json"));
        test::await(UpdateService::installerWindowsUpdate(server.url("/downloads/TavelinUpdate.exe"), nullptr));
        QCOMPARE(m_exits, QList<int>{0});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
        QFile f(marker);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("/SILENT /CLOSEAPPLICATIONS /NORESTART\n"));
    }

    void installLauncherFailureReachesCaller()
    {
        test::SyncTestServer server;
        QVERIFY(server.start());
        server.setDownload("TavelinUpdate.exe", installerBytes());
        configure(server.url("/downloads/latest.json"));
        m_launcher->succeed = false;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::await(UpdateService::installerWindowsUpdate(
                                                         server.url("/downloads/TavelinUpdate.exe"), nullptr)));
        QCOMPARE(m_launcher->calls, 1);
        QVERIFY(m_exits.isEmpty());
    }
};


QTEST_GUILESS_MAIN(TestUpdateService)
#include "tst_update_service.moc"
