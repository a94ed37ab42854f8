/*
 * Runs the update service against local HTTP and HTTPS servers to check version comparison, feed
 * fetching and validation, which installer addresses are allowed, and the download, digest check
 * and launch of the installer. Before each test a FakeLauncher is made the shared launcher, so it
 * records what would be started instead of running it. The exit hook set in initTestCase collects
 * exit codes in m_exits instead of ending the process. Each test installs a Configuration, drives
 * UpdateService through test::await, then checks the launcher's record, the exit codes and the
 * files left in the installer's folder. cleanup restores the launcher, the configuration and both
 * time limits, so no test leaks state into the next.
 */
#include "platform/installer_launcher.h"
#include "services/configuration.h"
#include "services/update_service.h"
#include "support/await.h"
#include "support/pic_memoire.h"
#include "support/sync_server.h"
#include "support/serveur_capricieux.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <QCryptographicHash>

#include <chrono>
#include <stdexcept>

namespace {

// Replaces the platform launcher. startDetached records the call and what the file held at that
// moment, and returns succeed so a test can make the launch fail.
class FakeLauncher : public InstallerLauncher
{
public:
    // Counts the call and keeps the program path, the arguments, the file's size and, unless
    // disabled, its bytes, all taken at the moment of launch.
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        ++calls;
        this->program = program;
        this->arguments = arguments;
        // What the installer would find: the whole file, already in place.
        taille = QFileInfo(program).size();
        // The two 300 MB tests set lireContenu to false, so this check never loads the installer
        // into memory; those tests compare only taille.
        if (lireContenu)
            content = QFile::exists(program) ? readAll(program) : QByteArray();
        return succeed;
    }
    // Returns the file's bytes, or an empty array when the file cannot be opened for reading.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Number of startDetached calls. Tests expect 0 after any failure or cancellation and exactly
    // 1 after a successful install or a failed launch.
    int calls = 0;
    QString program;
    QStringList arguments;
    QByteArray content;
    // Stays -1 until a launch happens, so comparing it with an expected size also fails when
    // nothing was started.
    qint64 taille = -1;
    bool lireContenu = true;
    // When false, startDetached still records everything but reports failure;
    // installLauncherFailureReachesCaller uses this.
    bool succeed = true;
};

// The files left in the installer's private folder.
QStringList restes()
{
    // Lists regular files, hidden ones included, in the directory of cheminInstallateur(). After
    // success the tests expect the installer alone, and after an abandoned download nothing at
    // all, so partial or temporary files would show here.
    return QDir(QFileInfo(UpdateService::cheminInstallateur()).absolutePath())
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Answers every connection with a Content-Length larger than the body, then closes.
class TruncatingServer : public QTcpServer
{
public:
    // For each accepted socket, the first readable data is discarded and answered with a header
    // announcing 100000 bytes, followed by only 1000 'x' bytes and a disconnect. The client
    // therefore sees a body that ends 99000 bytes early.
    TruncatingServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            // Loops over every pending connection, because one newConnection signal can stand for
            // several sockets.
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s]() {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Length: 100000\r\nConnection: close\r\n\r\n");
                    s->write(QByteArray(1000, 'x'));
                    s->flush();
                    s->disconnectFromHost();
                });
                // Each socket deletes itself once disconnected, so finished connections do not
                // pile up while the server runs.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
};

// Answers every request with a redirect to the given address.
class RedirectingServer : public QTcpServer
{
public:
    // Keeps the target address. Every request, whatever its path, gets a 302 whose Location is
    // that address, with an empty body and the connection closed. This lets a local origin point
    // the download at an allowed or a refused destination.
    explicit RedirectingServer(QByteArray target) : m_target(std::move(target))
    {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = nextPendingConnection()) {
                // The handler captures this to read m_target, so the server object must outlive
                // its sockets; each test keeps it on the stack for its whole body.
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

// Builds a fixed 300000-byte payload where byte i is 'A' + i % 26, so byte 0 is 'A' and byte 27 is
// 'B'. Because it is deterministic, empreinte(installerBytes()) always matches what the test
// servers send.
QByteArray installerBytes()
{
    QByteArray b;
    for (int i = 0; i < 300000; ++i)
        b.append(char('A' + i % 26));
    return b;
}

// Lowercase hexadecimal SHA-256 of the bytes, 64 characters long. This is the form the tests put
// in the feed's "sha256" field and pass as the expected digest.
QString empreinte(const QByteArray &octets)
{
    return QString::fromLatin1(QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex());
}

} // namespace

// Registers test::Reply with the meta-type system so that it can be a QTest data column in the
// _data functions.
Q_DECLARE_METATYPE(test::Reply)

class TestUpdateService : public QObject
{
    Q_OBJECT

private:
    // Temporary folder exported as TMPDIR for the whole run. initTestCase checks that the
    // installer's folder sits directly inside it, and it is removed when the test object is
    // destroyed.
    QTemporaryDir m_tmp;
    // Owned by the test: created in init, unregistered from the shared slot and deleted in
    // cleanup.
    FakeLauncher *m_launcher = nullptr;
    // Exit codes passed to the exit hook. A successful install must record exactly one 0; any
    // failure must record nothing.
    QList<int> m_exits;

    // Installs a fresh Configuration with only the feed address, an optional CA certificate path
    // and an optional sync server base. Each call replaces the whole configuration, so calling it
    // again without caPath drops a CA set earlier; checkOverHttpsVerifiesCertificate relies on
    // this.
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

    // Runs an install that must fail and checks every effect of a failure. It expects a
    // std::runtime_error with a non-empty message (containing texte when given), no file at
    // cheminInstallateur(), no launch and no exit. The default digest is the right one for
    // installerBytes(), so the failure must come from the address, transport or response, not from
    // the digest.
    void expectFailure(const QString &url, const QString &texte = QString(),
                       const QString &sha256 = empreinte(installerBytes()))
    {
        bool threw = false;
        try {
            test::await(UpdateService::installerWindowsUpdate(url, sha256, nullptr));
        } catch (const std::runtime_error &e) {
            threw = true;
            const QString message = QString::fromUtf8(e.what());
            QVERIFY(!message.isEmpty());
            if (!texte.isEmpty())
                QVERIFY2(message.contains(texte), qPrintable(message));
        }
        // An install that completes leaves threw false and fails the test here.
        QVERIFY(threw);
        // Covers stale files too: installFailedDownloadStartsNothing writes an earlier file first,
        // and a failed download must not leave it behind.
        QVERIFY(!QFile::exists(UpdateService::cheminInstallateur()));
        QCOMPARE(m_launcher->calls, 0);
        QVERIFY(m_exits.isEmpty());
    }

private Q_SLOTS:
    void initTestCase()
    {
        UpdateService::setBoucleLocalePourTests(true);
        QVERIFY(m_tmp.isValid());
        // Set before the first call to cheminInstallateur(), so the folder checked below is under
        // m_tmp and not the user's real temporary folder.
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        // A private folder of its own under the temporary folder, closed to other users.
        const QFileInfo dossier(QFileInfo(UpdateService::cheminInstallateur()).absolutePath());
        // Compares the parent of the installer's folder with m_tmp, both as absolute paths, so the
        // folder must be a direct child of the temporary folder.
        QCOMPARE(QFileInfo(dossier.absolutePath()).absoluteFilePath(), QFileInfo(m_tmp.path()).absoluteFilePath());
        QVERIFY(dossier.isDir());
        // Masks every group and other permission bit. The result must be empty, which leaves
        // access to the owner only.
        QCOMPARE(dossier.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        // Replaces the process exit with a recorder, so an install that would end the application
        // with code 0 only appends 0 to m_exits.
        UpdateService::setSortiePourTests([this](int code) { m_exits.append(code); });
    }
    // Runs before each test. A new FakeLauncher becomes the shared launcher, recorded exits are
    // cleared and any installer file is deleted, so every test starts with no file in place.
    void init()
    {
        m_launcher = new FakeLauncher;
        InstallerLauncher::setShared(m_launcher);
        m_exits.clear();
        QFile::remove(UpdateService::cheminInstallateur());
    }
    // The launcher is unregistered before it is deleted, so the shared slot never points at a
    // freed object. The configuration is reset, and both limits go back to 30 s of inactivity and
    // 30 min in total, since some tests shorten them.
    void cleanup()
    {
        InstallerLauncher::setShared(nullptr);
        delete m_launcher;
        m_launcher = nullptr;
        Configuration::resetForTesting();
        UpdateService::setInactivitePourTests(std::chrono::seconds(30));
        UpdateService::setDelaiTotalPourTests(std::chrono::minutes(30));
    }
    // Removes the exit hook once every test has run.
    void cleanupTestCase() { UpdateService::setSortiePourTests(nullptr); }

    // The rows show the rules. Parts compare as whole numbers of any length. A missing part counts
    // as 0, and only the first three parts matter. A part that is not all digits counts as 0.
    // Leading zeros do not count.
    void comparesVersions_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");
        QTest::newRow("numeric not text") << "1.4.10" << "1.4.9" << true;
        QTest::newRow("missing part is 0") << "1.5" << "1.5.0" << false;
        QTest::newRow("fourth part ignored, major") << "2.0.0" << "1.9.9.9" << true;
        QTest::newRow("fourth part ignored") << "1.9.9.9" << "1.9.9" << false;
        // "1.3b.1" reads as 1.0.1, which is below 1.2.5, so it is not newer even though 3 is
        // greater than 2.
        QTest::newRow("non-numeric offered part is 0") << "1.3b.1" << "1.2.5" << false;
        QTest::newRow("non-numeric installed part is 0") << "1.0.1" << "1.0x.0" << true;
        QTest::newRow("equal") << "1.4.2" << "1.4.2" << false;
        QTest::newRow("older") << "1.4.1" << "1.4.2" << false;
        QTest::newRow("empty offered") << "" << "0.0.1" << false;
        // A single 20-digit part, past 64 bits, still compares as a number:
        // 99999999999999999999.0.0 against 1.0.0.
        QTest::newRow("part past 64 bits") << "99999999999999999999" << "1.0.0" << true;
        QTest::newRow("long parts, digits decide") << "1.99999999999999999998" << "1.99999999999999999999" << false;
        // A 21-digit part against a 20-digit one: the longer digit string is the larger number.
        QTest::newRow("longer part larger") << "1.100000000000000000000" << "1.99999999999999999999" << true;
        // "1.0010" reads as 1.10, which is newer than 1.9 because 10 is greater than 9.
        QTest::newRow("leading zeros") << "1.0010" << "1.9" << true;
        QTest::newRow("leading zeros, equal") << "01.002.3" << "1.2.3" << false;
        // "+5" is not all digits, so it counts as 0, and 1.0 is not newer than 1.4.
        QTest::newRow("sign is not a whole number") << "1.+5" << "1.4" << false;
    }
    void comparesVersions()
    {
        QFETCH(QString, offered);
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        QCOMPARE(isNewer(offered, installed), newer);
    }

    // An installer of a few hundred megabytes goes to its file as it arrives and is started
    // whole (its digest checked on the file).
    void largeInstallerWrittenWhole()
    {
        // 300 MiB is 314572800 bytes. That is 76856 full copies of the 4093-byte pattern plus 1192
        // bytes, so the file does not end on a pattern boundary.
        constexpr qint64 taille = 300LL * 1024 * 1024;
        QByteArray motif;
        // Byte i of the pattern is i*7 mod 251. The values vary, so a block written at a wrong
        // offset changes the digest.
        for (int i = 0; i < 4093; ++i)
            motif.append(char(i * 7 % 251));
        QCryptographicHash attendu(QCryptographicHash::Sha256);
        // Hashes the pattern repeated up to taille. The last pass takes motif.left(1192), since
        // qMin of 4093 and the 1192 bytes remaining is 1192.
        for (qint64 fait = 0; fait < taille; fait += motif.size())
            attendu.addData(motif.left(int(qMin<qint64>(motif.size(), taille - fait))));
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        serveur.volumineux(QStringLiteral("/TavelinUpdate.exe"), taille, true, motif);
        // The 300 MiB file is not read back; only its size is compared.
        m_launcher->lireContenu = false;
        // Keeps the last received count reported by progress. It must equal taille, which shows
        // progress is reported through the final byte.
        qint64 dernier = 0;
        test::await(UpdateService::installerWindowsUpdate(serveur.rootUrl() + QStringLiteral("/TavelinUpdate.exe"),
                                                          QString::fromLatin1(attendu.result().toHex()),
                                                          [&](qint64 recus, qint64) { dernier = recus; }));
        QCOMPARE(m_launcher->calls, 1);
        QCOMPARE(m_launcher->taille, taille);
        QCOMPARE(dernier, taille);
        QCOMPARE(m_exits, QList<int>{0});
        // Only the installer remains in its folder, so a successful download leaves no partial or
        // temporary file.
        QCOMPARE(restes(), QStringList{QStringLiteral("TavelinUpdate.exe")});
    }

    // The installer is never held in memory, neither as it arrives nor for its digest: 300 MB
    // raise the peak resident memory by a small part of it.
    void largeInstallerLeavesMemoryFlat()
    {
        TAVELIN_MESURER_SEUL();
        constexpr qint64 taille = 300LL * 1024 * 1024;
        // A uniform 4096-byte pattern: 76800 copies fill 300 MiB exactly, so every addData below
        // takes a full copy.
        const QByteArray motif(4096, 'x');
        QCryptographicHash attendu(QCryptographicHash::Sha256);
        for (qint64 fait = 0; fait < taille; fait += motif.size())
            attendu.addData(motif);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        serveur.volumineux(QStringLiteral("/TavelinUpdate.exe"), taille, true, motif);
        m_launcher->lireContenu = false;
        // The peak is measured from here, after the server and the expected digest are ready, so
        // only the download and its checks count. A platform that cannot reset the peak skips the
        // test.
        const test::PicMemoire pic;
        if (!pic.isValid())
            QSKIP("the peak resident memory cannot be reset here");
        test::await(UpdateService::installerWindowsUpdate(serveur.rootUrl() + QStringLiteral("/TavelinUpdate.exe"),
                                                          QString::fromLatin1(attendu.result().toHex()), {}));
        const double hausse = pic.hausseMio();
        QCOMPARE(m_launcher->calls, 1);
        QCOMPARE(m_launcher->taille, taille);
        // The limit of 64 is about a fifth of the 300 MiB file, so holding the file, or a copy of
        // it, in memory would exceed it.
        QVERIFY2(hausse < 64, qPrintable(QString::number(hausse)));
    }

    // A trickled installer: given up at the overall time limit, or at once on "Annuler";
    // nothing is left behind in either case and nothing runs.
    void trickledInstallerStops_data()
    {
        QTest::addColumn<bool>("annuler");
        QTest::newRow("time limit") << false;
        QTest::newRow("cancelled") << true;
    }
    void trickledInstallerStops()
    {
        QFETCH(bool, annuler);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        serveur.egrener(QStringLiteral("/TavelinUpdate.exe"), 1000000, 20);
        // With cancellation the total limit is 60 s, so the cancel ends the download, not the
        // clock. Without it, 1.5 s forces the time-limit path.
        UpdateService::setDelaiTotalPourTests(std::chrono::milliseconds(annuler ? 60000 : 1500));
        // Shared between the progress callback, which requests the cancel, and the service, which
        // receives it as its last argument.
        auto annulation = std::make_shared<UpdateService::Annulation>();
        QString message;
        bool annule = false;
        try {
            test::await(UpdateService::installerWindowsUpdate(
                serveur.rootUrl() + QStringLiteral("/TavelinUpdate.exe"), QString(64, QLatin1Char('0')),
                [&](qint64 recus, qint64) {
                    // Cancels from inside the progress callback once more than 10 bytes have
                    // arrived, so the stop happens mid-download.
                    if (annuler && recus > 10)
                        annulation->demander();
                },
                annulation));
        } catch (const UpdateService::TelechargementAnnule &) {
            // A cancel is caught as TelechargementAnnule and counted apart. The time-limit row
            // must instead end in a runtime_error whose message starts with the French time-out
            // text.
            annule = true;
        } catch (const std::runtime_error &e) {
            message = QString::fromUtf8(e.what());
        }
        QCOMPARE(annule, annuler);
        if (!annuler)
            QVERIFY2(message.startsWith(QStringLiteral("Échec du téléchargement : il n'était pas terminé après")),
                     qPrintable(message));
        // The server did write bytes, so the download was stopped after data began to flow, not
        // before the request.
        QVERIFY(serveur.octetsEcrits() > 0);
        QVERIFY2(restes().isEmpty(), qPrintable(restes().join(QLatin1Char(' '))));
        QCOMPARE(m_launcher->calls, 0);
        QVERIFY(m_exits.isEmpty());
    }

    // Each status maps to a French message naming both the code and a French description of it.
    void failuresReadInFrench_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("404") << 404 << "Échec du téléchargement : le serveur a répondu 404 (fichier introuvable)";
        QTest::newRow("403") << 403 << "Échec du téléchargement : le serveur a répondu 403 (accès refusé)";
        QTest::newRow("503") << 503 << "Échec du téléchargement : le serveur a répondu 503 (erreur du serveur)";
    }
    void failuresReadInFrench()
    {
        QFETCH(int, status);
        QFETCH(QString, attendu);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        // The reason phrase sent is "Not Found" for all three statuses, so the French wording must
        // come from the status code alone.
        serveur.repondre(QStringLiteral("/TavelinUpdate.exe"), status, "Not Found");
        expectFailure(serveur.rootUrl() + QStringLiteral("/TavelinUpdate.exe"), attendu);
    }

    // A feed sent a byte at a time is given up once its 6 seconds are spent.
    void trickledFeedGivenUpInTime()
    {
        test::ServeurCapricieux lent;
        lent.egrenerParDefaut(100000, 100); // whole in about three hours
        QVERIFY(lent.start());
        configure(lent.rootUrl() + QStringLiteral("/downloads/latest.json"));
        QElapsedTimer chrono;
        chrono.start();
        // A feed that is given up yields no offer; verifierMiseAJour does not throw.
        QVERIFY(!test::await(UpdateService::verifierMiseAJour()));
        const qint64 duree = chrono.elapsed();
        QVERIFY(lent.octetsEgrenes() > 0);
        // Not before its time-out, and long before the trickle's end whatever the load.
        QVERIFY2(duree >= 5000 && duree < 60000, qPrintable(QString::number(duree)));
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
        // The rows are written against version 1.0.0; this check fails clearly if the build's
        // version changes.
        QCOMPARE(QStringLiteral(TAVELIN_VERSION), QStringLiteral("1.0.0"));
        test::SyncTestServer server;
        QVERIFY(server.start());
        QJsonObject feed;
        feed.insert("version", version);
        feed.insert("changelog", "Corrections");
        feed.insert("windows", QJsonObject{{"url", server.url("/downloads/TavelinUpdate.exe")},
                                           {"sha256", empreinte(installerBytes())}});
        server.setLatestJson(feed);
        configure(server.url("/downloads/latest.json"));

        const std::optional<QJsonObject> got = test::await(UpdateService::verifierMiseAJour());
        QCOMPARE(got.has_value(), offered);
        if (offered)
            QCOMPARE(*got, feed);
        const auto requests = server.requests("/downloads/latest.json");
        // Exactly one request for the feed, and it carries neither an Authorization nor an
        // X-API-Token header.
        QCOMPARE(requests.size(), 1);
        QVERIFY(!requests.first().hasHeader("Authorization"));
        QVERIFY(!requests.first().hasHeader("X-API-Token"));
    }

    void checkGivesNoneOnBadFeed_data()
    {
        QTest::addColumn<test::Reply>("reply");
        // A well-formed feed, used to show that 404 and 500 are refused whatever the body holds.
        const QByteArray feed = R"({"version":"9.9.9","windows":{"url":"https://x/y"}})";
        QTest::newRow("not json") << test::Reply::notJson();
        QTest::newRow("array") << test::Reply::answer(200, "[1,2]");
        QTest::newRow("empty body") << test::Reply::answer(200, "");
        QTest::newRow("404") << test::Reply::answer(404, feed);
        QTest::newRow("500") << test::Reply::answer(500, feed);
        // "version" must be present and must be a JSON string; the number 9 is refused.
        QTest::newRow("version not text") << test::Reply::answer(200, R"({"version":9})");
        QTest::newRow("version missing") << test::Reply::answer(200, R"({"changelog":"x"})");
        // The server closes the connection without a reply.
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

    // A feed in clear from another machine is never asked for: anyone on the way could
    // change the version, the notes and the installer's address and digest. A proxy on this
    // machine stands for the other one, and would serve a feed that passes every other check.
    void checkRefusesFeedInClearFromAnotherMachine_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("serverBase");
        // Two ways to name a remote feed in clear text: directly, or through a sync server base
        // from which the feed address is derived.
        QTest::newRow("configured feed") << "http://maj.example/downloads/latest.json" << "";
        QTest::newRow("derived from the sync server") << "" << "http://tavelin.example/api";
    }
    void checkRefusesFeedInClearFromAnotherMachine()
    {
        QFETCH(QString, feed);
        QFETCH(QString, serverBase);
        test::ServeurCapricieux proxy;
        QVERIFY(proxy.start());
        const QJsonObject offert{{"version", "9.0.0"},
                                 {"windows", QJsonObject{{"url", "https://maj.example/TavelinUpdate.exe"},
                                                         {"sha256", empreinte(installerBytes())}}}};
        // The proxy answers every path with a valid feed offering 9.0.0, newer than the installed
        // version.
        proxy.repondreParDefaut(200, QJsonDocument(offert).toJson());
        // Routes the application's traffic through the local proxy, so any request for the
        // .example hosts would reach it and get the feed above.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        Configuration c;
        if (!feed.isEmpty())
            c.miseAJour.flux = feed;
        if (!serverBase.isEmpty())
            c.serveur.urlBase = serverBase;
        Configuration::installer(c);
        const bool offered = test::await(UpdateService::verifierMiseAJour()).has_value();
        // The proxy is cleared before the checks, because a failing QVERIFY returns at once and
        // would otherwise leave it set for later tests.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(!offered);
        // The proxy must have seen no path at all: the feed is refused before any request is sent,
        // not after its answer is read.
        QVERIFY2(proxy.chemins().isEmpty(), qPrintable(proxy.chemins().join(QLatin1Char(' '))));
    }

    void checkWithMissingOptionalKeysStillOffers()
    {
        test::SyncTestServer server;
        QVERIFY(server.start());
        // Only "version" is present, and "3" reads as 3.0.0, newer than 1.0.0.
        server.setLatestJson(QJsonObject{{"version", "3"}});
        configure(server.url("/downloads/latest.json"));
        const auto got = test::await(UpdateService::verifierMiseAJour());
        QVERIFY(got.has_value());
        // The offer is returned without a "windows" entry; no installer details are added.
        QVERIFY(!got->contains("windows"));
    }

    void checkGivesNoneWithoutFeedOrServer()
    {
        // An empty configuration has no feed and no server to derive one from, so there is no
        // offer.
        Configuration::installer(Configuration());
        QVERIFY(!test::await(UpdateService::verifierMiseAJour()).has_value());
        test::SyncTestServer server;
        QVERIFY(server.start());
        // Takes a real address and then stops the server, so the second check meets a closed port.
        const QString url = server.url("/downloads/latest.json");
        server.stop();
        configure(url);
        QVERIFY(!test::await(UpdateService::verifierMiseAJour()).has_value());
    }

    // A configuration file that cannot be read offers no update, and the log says why.
    void checkWithUnreadableConfigurationLogsWhy()
    {
        QTemporaryDir dossier;
        QVERIFY(dossier.isValid());
        // Creates a directory named after the configuration file in the new current folder, so the
        // file cannot be read. resetForTesting drops the installed configuration so that it is
        // loaded again from there.
        QVERIFY(QDir(dossier.path()).mkdir(QStringLiteral("tavelin.ini")));
        const QString avant = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dossier.path()));
        Configuration::resetForTesting();
        // The warning must be emitted: QTest fails the test if the ignored message never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Recherche de mise à jour impossible : Impossible de lire le "
                                               "fichier de configuration .* : c’est un dossier$")));
        const bool offerte = test::await(UpdateService::verifierMiseAJour()).has_value();
        // The current folder is restored before the QVERIFY, so a failure does not leave later
        // tests in the temporary folder.
        QDir::setCurrent(avant);
        QVERIFY(!offerte);
    }

    void checkOverHttpsVerifiesCertificate()
    {
        test::SyncTestServer server(test::SyncTestServer::Transport::Https);
        QVERIFY(server.start());
        server.setLatestJson(QJsonObject{{"version", "2.0.0"}});
        // The CA of the test server's certificate is configured, so verification succeeds and
        // 2.0.0 is offered.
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
            // Writes a 3-byte stale file where the installer goes. The launch must then see the
            // 300000 new bytes instead.
            QFile old(UpdateService::cheminInstallateur());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }

        QList<QPair<qint64, qint64>> reports;
        test::await(UpdateService::installerWindowsUpdate(
            server.url("/downloads/TavelinUpdate.exe"), empreinte(bytes),
            [&](qint64 received, qint64 total) { reports.append({received, total}); }));

        QVERIFY(!reports.isEmpty());
        // The last report is (300000, 300000): the total is known and the received count reaches
        // it.
        QCOMPARE(reports.last().first, qint64(bytes.size()));
        QCOMPARE(reports.last().second, qint64(bytes.size()));
        // The received count never goes down from one report to the next.
        for (int i = 1; i < reports.size(); ++i)
            QVERIFY(reports.at(i).first >= reports.at(i - 1).first);
        QCOMPARE(m_launcher->calls, 1);
        // The launcher gets the installer path with native separators.
        QCOMPARE(m_launcher->program, QDir::toNativeSeparators(UpdateService::cheminInstallateur()));
        // The arguments must be exactly these three, in this order.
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
        // The scripted reply overrides the download, so the real bytes set above are never served.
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
        // Only 1000 of the 100000 announced bytes arrive, so the install must fail and leave no
        // file.
        expectFailure(root + "/downloads/TavelinUpdate.exe");
    }

    void installRefusesUnsafeAddress_data()
    {
        QTest::addColumn<QString>("url");
        // %1 is replaced with the running server's port, so the address differs from an accepted
        // one only by its host.
        QTest::newRow("http off this machine") << "http://tavelin.example:%1/downloads/TavelinUpdate.exe";
        QTest::newRow("http on 127.0.0.2") << "http://127.0.0.2:%1/downloads/TavelinUpdate.exe";
        QTest::newRow("https on another host") << "https://autre.example/downloads/TavelinUpdate.exe";
        QTest::newRow("file") << "file:///bin/true";
        QTest::newRow("not an address") << "TavelinUpdate.exe";
    }
    void installRefusesUnsafeAddress()
    {
        QFETCH(QString, url);
        test::SyncTestServer server;
        QVERIFY(server.start());
        server.setDownload("TavelinUpdate.exe", installerBytes());
        // The sync server base is https on another host, which allows https there but not the
        // addresses in these rows.
        configure(server.url("/downloads/latest.json"), std::nullopt, QStringLiteral("https://tavelin.example/api"));
        expectFailure(url.contains("%1") ? url.arg(server.port()) : url, QStringLiteral("Adresse de téléchargement refusée"));
        // No request reaches the server, so the address is refused before any connection is made.
        QCOMPARE(server.requests("/downloads/TavelinUpdate.exe").size(), 0);
    }

    void installFollowsOnlyAllowedRedirects_data()
    {
        QTest::addColumn<bool>("https");
        QTest::addColumn<bool>("followed");
        QTest::addColumn<QString>("elsewhere");
        // Followed rows redirect to the local target, over https or over http on 127.0.0.1.
        // Refused rows redirect to a clear-text or foreign host instead.
        QTest::newRow("to https") << true << true << QString();
        QTest::newRow("to http on this machine") << false << true << QString();
        QTest::newRow("to http off this machine") << false << false << "http://tavelin.example/downloads/TavelinUpdate.exe";
        QTest::newRow("to https on another host") << true << false << "https://autre.example/downloads/TavelinUpdate.exe";
    }
    void installFollowsOnlyAllowedRedirects()
    {
        QFETCH(bool, https);
        QFETCH(bool, followed);
        QFETCH(QString, elsewhere);
        test::SyncTestServer target(https ? test::SyncTestServer::Transport::Https
                                          : test::SyncTestServer::Transport::Http);
        QVERIFY(target.start());
        const QByteArray bytes = installerBytes();
        target.setDownload("TavelinUpdate.exe", bytes);
        // The origin redirects to the target's download address unless the row gives another
        // destination.
        RedirectingServer origin((elsewhere.isEmpty() ? target.url("/downloads/TavelinUpdate.exe") : elsewhere).toUtf8());
        QVERIFY(origin.listen(QHostAddress::LocalHost));
        const QString root = QStringLiteral("http://127.0.0.1:%1").arg(origin.serverPort());
        configure(root + "/downloads/latest.json",
                  https ? std::optional<QString>(target.caCertificatePath()) : std::nullopt,
                  QStringLiteral("https://tavelin.example/api"));
        if (!followed) {
            // A refused redirect fails with the refused-address message, and the target gets no
            // request.
            expectFailure(root + "/downloads/TavelinUpdate.exe", QStringLiteral("Adresse de téléchargement refusée"));
            QCOMPARE(target.requests("/downloads/TavelinUpdate.exe").size(), 0);
            return;
        }
        // The installer reached through the redirect is the one started, byte for byte, and the
        // application exits with 0.
        test::await(UpdateService::installerWindowsUpdate(root + "/downloads/TavelinUpdate.exe", empreinte(bytes), nullptr));
        QCOMPARE(m_launcher->content, bytes);
        QCOMPARE(m_exits, QList<int>{0});
    }

    void installUntrustedCertificateStartsNothing()
    {
        test::SyncTestServer server(test::SyncTestServer::Transport::Https);
        QVERIFY(server.start());
        server.setDownload("TavelinUpdate.exe", installerBytes());
        // No CA is configured, so the HTTPS server's certificate is not trusted and the download
        // fails before anything is written or started.
        configure(server.url("/downloads/latest.json"));
        expectFailure(server.url("/downloads/TavelinUpdate.exe"));
    }

    // The platform launcher off Windows: the download succeeds, nothing runs and the dialog
    // gets the reason.
    void realLauncherReportsUnavailableHere()
    {
#ifdef Q_OS_WIN
        QSKIP("the installer runs on Windows");
#else
        // Clears the shared launcher, so the platform's own launcher is used.
        InstallerLauncher::setShared(nullptr);
        test::SyncTestServer server;
        QVERIFY(server.start());
        server.setDownload("TavelinUpdate.exe", installerBytes());
        configure(server.url("/downloads/latest.json"));
        QString message;
        try {
            test::await(UpdateService::installerWindowsUpdate(server.url("/downloads/TavelinUpdate.exe"),
                                                              empreinte(installerBytes()), nullptr));
        } catch (const std::runtime_error &e) {
            message = QString::fromUtf8(e.what());
        }
        // The download itself succeeded; the exact message comes from the launcher being
        // unavailable on this system.
        QCOMPARE(message, QStringLiteral("L'installation des mises à jour n'est pas disponible sur ce système."));
        // No exit is recorded, so the application keeps running after the refusal.
        QVERIFY(m_exits.isEmpty());
#endif
    }

    void installLauncherFailureReachesCaller()
    {
        test::SyncTestServer server;
        QVERIFY(server.start());
        server.setDownload("TavelinUpdate.exe", installerBytes());
        configure(server.url("/downloads/latest.json"));
        // The launch reports failure, so the install must throw after exactly one launch attempt
        // and without exiting.
        m_launcher->succeed = false;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 test::await(UpdateService::installerWindowsUpdate(
                                     server.url("/downloads/TavelinUpdate.exe"), empreinte(installerBytes()), nullptr)));
        QCOMPARE(m_launcher->calls, 1);
        QVERIFY(m_exits.isEmpty());
    }

    void allowsInstallerAddresses_data()
    {
        QTest::addColumn<QString>("serverBase");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // The sync server base is https with port 8443; the rows below test host, scheme and port
        // against it.
        const QString base = "https://tavelin.example:8443/api";
        QTest::newRow("https on the server's host") << base << "" << "https://tavelin.example/f.exe" << true;
        // The host is compared without regard to case, and the port is not compared.
        QTest::newRow("host without case, any port") << base << "" << "https://TAVELIN.example:9000/f.exe" << true;
        // The right host over http is refused.
        QTest::newRow("http on the server's host") << base << "" << "http://tavelin.example:8443/f.exe" << false;
        QTest::newRow("https on another host") << base << "" << "https://autre.example/f.exe" << false;
        // The host must match whole; the configured name as a prefix of a longer host is refused.
        QTest::newRow("host as a prefix") << base << "" << "https://tavelin.example.autre.example/f.exe" << false;
        // The feed's own host is allowed over https as well as the sync server's.
        QTest::newRow("https on the feed's host") << base << "https://maj.example/latest.json" << "https://maj.example/f.exe" << true;
        // With nothing configured, only loopback hosts are allowed.
        QTest::newRow("nothing configured") << "" << "" << "https://tavelin.example/f.exe" << false;
        QTest::newRow("http on 127.0.0.1") << "" << "" << "http://127.0.0.1:8080/f.exe" << true;
        QTest::newRow("http on localhost") << "" << "" << "http://localhost:8080/f.exe" << true;
        QTest::newRow("https on ::1") << "" << "" << "https://[::1]:8080/f.exe" << true;
        QTest::newRow("http on 127.0.0.2") << "" << "" << "http://127.0.0.2/f.exe" << false;
        // ftp is refused even on 127.0.0.1.
        QTest::newRow("ftp on 127.0.0.1") << "" << "" << "ftp://127.0.0.1/f.exe" << false;
        // An address carrying user information is refused even on the server's host.
        QTest::newRow("user info") << base << "" << "https://x@tavelin.example/f.exe" << false;
    }
    void allowsInstallerAddresses()
    {
        QFETCH(QString, serverBase);
        QFETCH(QString, feed);
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        Configuration c;
        if (!serverBase.isEmpty())
            c.serveur.urlBase = serverBase;
        if (!feed.isEmpty())
            c.miseAJour.flux = feed;
        Configuration::installer(c);
        QCOMPARE(UpdateService::adresseAutorisee(QUrl(url)), allowed);
    }

    // Outside the tests only https on the feed's host: not the sync server's once a feed is
    // configured, and never this machine.
    void adressesHorsTests_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https on the feed's host") << "https://maj.example/f.exe" << true;
        QTest::newRow("https on the server's host") << "https://tavelin.example/f.exe" << false;
        QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:8080/f.exe" << false;
        QTest::newRow("https on localhost") << "https://localhost:8080/f.exe" << false;
    }
    void adressesHorsTests()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        Configuration c;
        c.serveur.urlBase = QStringLiteral("https://tavelin.example:8443/api");
        c.miseAJour.flux = QStringLiteral("https://maj.example/latest.json");
        Configuration::installer(c);
        // Turns the loopback allowance off for this one call only, and back on before QCOMPARE so
        // that a failing row does not leave it off.
        UpdateService::setBoucleLocalePourTests(false);
        const bool resultat = UpdateService::adresseAutorisee(QUrl(url));
        UpdateService::setBoucleLocalePourTests(true);
        QCOMPARE(resultat, allowed);
    }

    void checkDefaultsToServerOrigin_data()
    {
        QTest::addColumn<QString>("suffix");
        // Whatever path, query or fragment the server base has, the feed is fetched from
        // /downloads/latest.json at the server's origin.
        QTest::newRow("api path") << "/api";
        QTest::newRow("deeper path, query") << "/api/v1?x=1#f";
        QTest::newRow("no path") << "";
    }
    void checkDefaultsToServerOrigin()
    {
        QFETCH(QString, suffix);
        test::SyncTestServer server;
        QVERIFY(server.start());
        server.setLatestJson(QJsonObject{{"version", "2.0.0"}});
        Configuration c;
        c.serveur.urlBase = server.rootUrl() + suffix;
        Configuration::installer(c);
        QVERIFY(test::await(UpdateService::verifierMiseAJour()).has_value());
        // Exactly one feed request reached the server at that derived path.
        QCOMPARE(server.requests("/downloads/latest.json").size(), 1);
    }

    // A feed as the server writes it ("version", "changelog", "windows" with its "url"), over
    // verified https: offered, and its installer downloaded and started. A "sha256" given is
    // checked on the file: the right one starts it, a wrong one starts nothing; each refusal is
    // in the log.
    void feedOverHttpsWithOrWithoutDigest_data()
    {
        QTest::addColumn<QString>("digest"); // "none", "right", "wrong"
        QTest::addColumn<bool>("started");
        QTest::newRow("without sha256") << "none" << true;
        QTest::newRow("right sha256") << "right" << true;
        QTest::newRow("wrong sha256") << "wrong" << false;
    }
    void feedOverHttpsWithOrWithoutDigest()
    {
        QFETCH(QString, digest);
        QFETCH(bool, started);
        test::SyncTestServer server(test::SyncTestServer::Transport::Https);
        QVERIFY(server.start());
        const QByteArray bytes = installerBytes();
        server.setDownload("TavelinUpdate.exe", bytes);
        QJsonObject windows{{"url", server.url("/downloads/TavelinUpdate.exe")}};
        // The "right" row uses the digest of the served bytes; the "wrong" row uses the digest of
        // the bytes with "x" appended.
        if (digest == "right")
            windows.insert("sha256", empreinte(bytes));
        else if (digest == "wrong")
            windows.insert("sha256", empreinte(bytes + "x"));
        const QJsonObject feed{{"version", "2.0.0"}, {"changelog", "Corrections"}, {"windows", windows}};
        server.setLatestJson(feed);
        configure(server.url("/downloads/latest.json"), server.caCertificatePath());

        const std::optional<QJsonObject> got = test::await(UpdateService::verifierMiseAJour());
        QVERIFY(got.has_value());
        QCOMPARE(*got, feed);
        // The installer's address is taken from the offered feed.
        const QString url = UpdateService::adresseInstallateur(*got);
        if (!started) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "^Installation de la mise à jour impossible : Le fichier téléchargé ne "
                                                   "correspond pas à l'empreinte annoncée")));
            // The call passes no digest, so a wrong one can only come from the offered feed: the
            // file is downloaded, checked and refused, as the warning and the single request show.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::await(UpdateService::installerWindowsUpdate(url, nullptr)));
            QCOMPARE(m_launcher->calls, 0);
            QVERIFY(!QFile::exists(UpdateService::cheminInstallateur()));
            // One request shows the refusal came after downloading, from the check on the file.
            QCOMPARE(server.requests("/downloads/TavelinUpdate.exe").size(), 1);
            return;
        }
        test::await(UpdateService::installerWindowsUpdate(url, nullptr));
        QCOMPARE(m_launcher->content, bytes);
        QCOMPARE(m_exits, QList<int>{0});
    }

    // The installer offered is checked against the digest of the feed that offered it: a later
    // check that drops that feed leaves nothing to install unchecked.
    void offeredDigestOutlivesNoLaterCheck()
    {
        test::SyncTestServer server(test::SyncTestServer::Transport::Https);
        QVERIFY(server.start());
        const QByteArray bytes = installerBytes();
        server.setDownload("TavelinUpdate.exe", bytes);
        const QJsonObject windows{{"url", server.url("/downloads/TavelinUpdate.exe")},
                                  {"sha256", empreinte(bytes + "x")}};
        server.setLatestJson(QJsonObject{{"version", "2.0.0"}, {"windows", windows}});
        configure(server.url("/downloads/latest.json"), server.caCertificatePath());
        const std::optional<QJsonObject> offert = test::await(UpdateService::verifierMiseAJour());
        QVERIFY(offert.has_value());
        // The later feed offers 0.0.1, older than the installed version, so the second check
        // offers nothing.
        server.setLatestJson(QJsonObject{{"version", "0.0.1"}});
        QVERIFY(!test::await(UpdateService::verifierMiseAJour()).has_value());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Installation de la mise à jour impossible : La mise à jour proposée "
                                               "n'est plus annoncée")));
        // Installing the earlier offer's address now fails with the no-longer-announced message,
        // and nothing is downloaded.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::await(UpdateService::installerWindowsUpdate(
                                                         UpdateService::adresseInstallateur(*offert), nullptr)));
        QCOMPARE(m_launcher->calls, 0);
        QCOMPARE(server.requests("/downloads/TavelinUpdate.exe").size(), 0);
    }

    // Every feed refused says why in the log, naming the feed's address without its query.
    void refusedFeedLogsWhy_data()
    {
        QTest::addColumn<test::Reply>("reply");
        QTest::addColumn<QString>("raison");
        // Each reason is a regular expression fragment, with parentheses and dots escaped.
        QTest::newRow("404") << test::Reply::answer(404, "{}") << "le serveur a répondu 404 \\(fichier introuvable\\)";
        QTest::newRow("503") << test::Reply::answer(503, "{}") << "le serveur a répondu 503 \\(erreur du serveur\\)";
        QTest::newRow("not json") << test::Reply::notJson() << "la réponse n'est pas un objet JSON";
        QTest::newRow("empty body") << test::Reply::answer(200, "") << "réponse vide";
        // corps serialises a feed object, and avecEmpreinte builds a 9.0.0 feed whose installer
        // carries the given "sha256" value.
        const auto corps = [](const QJsonObject &o) { return QJsonDocument(o).toJson(); };
        const auto avecEmpreinte = [&](const QJsonValue &sha256) {
            return corps({{"version", "9.0.0"}, {"windows", QJsonObject{{"url", "https://x/y"}, {"sha256", sha256}}}});
        };
        QTest::newRow("version not text") << test::Reply::answer(200, corps({{"version", 9}}))
                                          << "\"version\" n'est pas un texte";
        QTest::newRow("sha256 not hexadecimal") << test::Reply::answer(200, avecEmpreinte("abc"))
                                                << "\"sha256\" de l'installateur invalide";
        QTest::newRow("sha256 not text") << test::Reply::answer(200, avecEmpreinte(7))
                                         << "\"sha256\" de l'installateur invalide";
        QTest::newRow("connection closed") << test::Reply::closeConnection() << "le serveur a fermé la connexion";
        // Offered, it would fail at every "Mettre à jour".
        const QString autreHote = QStringLiteral("l'installateur n'est pas en https sur le serveur du flux \\(%1\\)");
        // The installer's query "?cle=secret" must not reach the log; the logged address stops at
        // the path.
        QTest::newRow("installer on another host")
            << test::Reply::answer(200, corps({{"version", "9.0.0"},
                                               {"windows", QJsonObject{{"url", "https://autre.example/TavelinUpdate.exe?cle=secret"}}}}))
            << autreHote.arg("https://autre\\.example/TavelinUpdate\\.exe");
        // "windows" given as an address string in clear text is refused for the same reason.
        QTest::newRow("installer in clear from another host, address alone")
            << test::Reply::answer(200, corps({{"version", "9.0.0"}, {"windows", "http://autre.example/TavelinUpdate.exe"}}))
            << autreHote.arg("http://autre\\.example/TavelinUpdate\\.exe");
    }
    void refusedFeedLogsWhy()
    {
        QFETCH(test::Reply, reply);
        QFETCH(QString, raison);
        test::SyncTestServer server(test::SyncTestServer::Transport::Https);
        QVERIFY(server.start());
        server.script("/downloads/latest.json", reply);
        // The feed address carries a query, and the log line must name it without that query.
        configure(server.url("/downloads/latest.json") + QStringLiteral("?cle=secret"), server.caCertificatePath());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^(?!.*secret)Flux de mise à jour refusé \\(https://127\\.0\\.0\\.1:%1"
                                                               "/downloads/latest\\.json\\) : %2")
                                                    .arg(server.port())
                                                    .arg(raison)));
        // Every refused feed yields no offer, and the matching warning must have been logged.
        QVERIFY(!test::await(UpdateService::verifierMiseAJour()).has_value());
    }

    // A feed in clear from another machine is not asked for, and the log says so.
    void clearFeedFromAnotherMachineLogsWhy()
    {
        configure(QStringLiteral("http://maj.example/downloads/latest.json"));
        // The whole message must match exactly.
        QTest::ignoreMessage(QtWarningMsg, "Flux de mise à jour refusé (http://maj.example/downloads/latest.json) : "
                                           "https requis hors de ce poste");
        QVERIFY(!test::await(UpdateService::verifierMiseAJour()).has_value());
    }

    // A "sha256" given must be 64 hexadecimal digits, else the feed is refused at the check and
    // nothing is downloaded; without one the installer is offered and started as it comes.
    void installChecksAnnouncedDigest_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("started");
        QTest::newRow("match") << "match" << true << true;
        QTest::newRow("match, upper case") << "upper" << true << true;
        QTest::newRow("mismatch") << "mismatch" << true << false;
        QTest::newRow("digest not text") << "number" << false << false;
        QTest::newRow("absent") << "absent" << true << true;
        QTest::newRow("short") << "abc" << false << false;
        QTest::newRow("63 digits") << "63" << false << false;
        QTest::newRow("64 characters, not hexadecimal") << "nothex" << false << false;
        QTest::newRow("windows as the address itself") << "text" << true << true;
    }
    void installChecksAnnouncedDigest()
    {
        QFETCH(QString, form);
        QFETCH(bool, offered);
        QFETCH(bool, started);
        test::SyncTestServer server;
        QVERIFY(server.start());
        const QByteArray bytes = installerBytes();
        server.setDownload("TavelinUpdate.exe", bytes);
        const QString url = server.url("/downloads/TavelinUpdate.exe");
        // The same value empreinte(bytes) would give: lowercase hexadecimal, 64 characters.
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        QJsonObject windows{{"url", url}};
        // "mismatch" changes the first digit to 1 if it was 0 and to 0 otherwise, so it always
        // differs while staying hexadecimal. "nothex" puts a 'g' at index 10, keeping 64
        // characters. "63" drops the last digit.
        if (form == "match")
            windows.insert("sha256", digest);
        else if (form == "upper")
            windows.insert("sha256", digest.toUpper());
        else if (form == "number")
            windows.insert("sha256", 12345);
        else if (form == "mismatch")
            windows.insert("sha256", QString(digest).replace(0, 1, digest.startsWith('0') ? "1" : "0"));
        else if (form == "abc")
            windows.insert("sha256", "abc");
        else if (form == "63")
            windows.insert("sha256", digest.left(63));
        else if (form == "nothex")
            windows.insert("sha256", QString(digest).replace(10, 1, "g"));
        QJsonObject feed{{"version", "2.0.0"}};
        // In the "text" row, "windows" is the address string itself, with no digest.
        if (form == "text")
            feed.insert("windows", url);
        else
            feed.insert("windows", windows);
        server.setLatestJson(feed);
        configure(server.url("/downloads/latest.json"));

        const auto got = test::await(UpdateService::verifierMiseAJour());
        QCOMPARE(got.has_value(), offered);
        if (!offered) {
            // Nor may the same address be installed with that digest.
            expectFailure(url, QStringLiteral("empreinte"), UpdateService::empreinteInstallateur(feed));
            QCOMPARE(server.requests("/downloads/TavelinUpdate.exe").size(), 0);
            return;
        }
        // The address comes out the same whether "windows" is an object or a string.
        QCOMPARE(UpdateService::adresseInstallateur(*got), url);
        if (!started) {
            // A well-formed but wrong digest lets the feed be offered; the install then downloads,
            // refuses and removes the file.
            expectFailure(UpdateService::adresseInstallateur(*got), QStringLiteral("empreinte"),
                          UpdateService::empreinteInstallateur(*got));
            return;
        }
        // Without a digest, and with an upper-case one, the installer is downloaded and started.
        test::await(UpdateService::installerWindowsUpdate(UpdateService::adresseInstallateur(*got), nullptr));
        QCOMPARE(m_launcher->content, bytes);
        QCOMPARE(m_exits, QList<int>{0});
    }

    void installWithExplicitDigestMismatchStartsNothing()
    {
        test::SyncTestServer server;
        QVERIFY(server.start());
        server.setDownload("TavelinUpdate.exe", installerBytes());
        configure(server.url("/downloads/latest.json"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 test::await(UpdateService::installerWindowsUpdate(
                                     server.url("/downloads/TavelinUpdate.exe"), QString(64, '0'), nullptr)));
        // The downloaded file does not survive the refused check.
        QVERIFY(!QFile::exists(UpdateService::cheminInstallateur()));
        QCOMPARE(m_launcher->calls, 0);
    }

    void installAbandonsSilentServer_data()
    {
        QTest::addColumn<test::Reply>("reply");
        QTest::newRow("never answers") << test::Reply::silence();
        // A full reply delayed by after(20000), set against an inactivity limit of 300 ms.
        QTest::newRow("answers too late") << test::Reply::answer(200, installerBytes(), "application/octet-stream").after(20000);
    }
    void installAbandonsSilentServer()
    {
        QFETCH(test::Reply, reply);
        // Shortens the inactivity limit for this test; cleanup puts it back to 30 s.
        UpdateService::setInactivitePourTests(std::chrono::milliseconds(300));
        test::SyncTestServer server;
        QVERIFY(server.start());
        server.setDownload("TavelinUpdate.exe", installerBytes());
        server.script("/downloads/TavelinUpdate.exe", reply);
        configure(server.url("/downloads/latest.json"));
        // Both rows must fail with a message containing "ne répond plus", leaving no file and
        // starting nothing.
        expectFailure(server.url("/downloads/TavelinUpdate.exe"), QStringLiteral("ne répond plus"));
    }
};


// Creates a QCoreApplication instead of a GUI application, then runs every private slot as a test.
QTEST_GUILESS_MAIN(TestUpdateService)
#include "tst_update_service.moc"
