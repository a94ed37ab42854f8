/*
 * Runs HttpClient::envoyer against a local test::ServeurCapricieux whose routes answer with large,
 * slow, redirecting or TLS-only responses, and checks the Reponse each call resolves to. The
 * checks cover how the call ended (fin), the network error, the status, the body kept in memory or
 * in a temporary file, and the TLS errors. Each test sets the server's routes, fills a
 * HttpClient::Options, then waits for the result through test::await, mostly via the obtenir
 * helper. Rows from receptions() rerun several tests for each Reception mode, since the body can
 * be read on the caller's thread or on a network thread. One case checks the static parser
 * lireDate alone.
 */
#include "services/http_client.h"

#include "support/await.h"
#include "support/pic_memoire.h"
#include "support/serveur_capricieux.h"
#include "support/test_certificates.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

using Reception = HttpClient::Reception;
using Fin = HttpClient::Fin;

// Sends a GET with an empty body and waits through test::await for the Reponse of envoyer. The tls
// default is Qt's default configuration; only certificatRefuse passes its own, to demand peer
// verification and then to trust the test CA.
HttpClient::Reponse obtenir(const QString &url, HttpClient::Options options, HttpClient::Preparation preparer = {},
                            const QSslConfiguration &tls = QSslConfiguration::defaultConfiguration())
{
    QNetworkRequest requete{QUrl(url)};
    requete.setSslConfiguration(tls);
    return test::await(HttpClient::envoyer(QByteArrayLiteral("GET"), requete, QByteArray(), options, preparer));
}

// Shared _data function with one row per Reception mode, so each test that uses it runs three
// times.
void receptions()
{
    QTest::addColumn<Reception>("reception");
    QTest::newRow("fil appelant") << Reception::FilAppelant;
    QTest::newRow("fil réseau, mémoire") << Reception::FilReseauMemoire;
    QTest::newRow("fil réseau, fichier") << Reception::FilReseauFichier;
}

// Gives the body whichever way it was received: corps when no file is attached, otherwise the
// whole file reread by its name. An unreadable file yields the text "<illisible>", which no
// expected body here equals.
QByteArray corpsDe(const HttpClient::Reponse &r)
{
    if (!r.fichier)
        return r.corps;
    QFile f(r.fichier->fileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<illisible>");
}

} // namespace

// The per-call limits of the HTTP helper against servers that misbehave on purpose: one
// overall deadline, a body size cap, redirects refused, the body received on a thread of its
// own (in memory or in a temporary file) with its progress, and the TLS check's reasons.
class TestHttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Loopback only, whatever the machine's proxy settings.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void corpsRecuEnEntier_data() { receptions(); }
    // The cap equals the body size exactly, and the call must still end Terminee: a body of
    // tailleMaxCorps bytes is within the limit.
    void corpsRecuEnEntier()
    {
        QFETCH(Reception, reception);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        // Larger than every buffer on the way, a pattern whose order shows.
        const QByteArray motif = "0123456789abcdef";
        // 3 MiB + 7 bytes: 3 MiB is a multiple of the 16-byte pattern, so the last 7 bytes must be
        // the pattern's first 7, and offset 1 MiB starts a fresh copy of it; a lost or reordered
        // chunk shifts those bytes.
        const qint64 taille = 3 * 1024 * 1024 + 7;
        serveur.volumineux(QStringLiteral("/gros"), taille, true, motif);

        HttpClient::Options options;
        options.reception = reception;
        options.tailleMaxCorps = taille;
        QList<qint64> etapes;
        bool horsFilAppelant = false;
        // Records each received count and notes whether any call came from a thread other than the
        // test object's.
        options.progression = [&](qint64 recus, qint64) {
            etapes.append(recus);
            horsFilAppelant = horsFilAppelant || QThread::currentThread() != thread();
        };
        QThread *filDeLaRequete = nullptr;
        // The Preparation callback gets the reply and a context object; here it only records the
        // thread it runs on, which must be the test's thread in the FilAppelant mode alone.
        const HttpClient::Reponse r = obtenir(serveur.rootUrl() + QStringLiteral("/gros"), options,
                                              [&](QNetworkReply *, QObject *) { filDeLaRequete = QThread::currentThread(); });

        QCOMPARE(r.fin, Fin::Terminee);
        QCOMPARE(r.erreur, QNetworkReply::NoError);
        QCOMPARE(r.statut, std::optional<int>(200));
        QCOMPARE(r.tailleCorps, taille);
        // A file exists only in the FilReseauFichier mode, and then corps stays empty: the body is
        // not held twice.
        QCOMPARE(bool(r.fichier), reception == Reception::FilReseauFichier);
        if (r.fichier)
            QVERIFY(r.corps.isEmpty());
        const QByteArray corps = corpsDe(r);
        QCOMPARE(corps.size(), taille);
        QVERIFY(corps.startsWith(motif));
        QCOMPARE(corps.mid(taille - 7), motif.left(7));
        QCOMPARE(corps.mid(1024 * 1024, motif.size()), motif);
        // Progress comes on the caller's thread, growing, ending with the whole body.
        QVERIFY(!etapes.isEmpty());
        QVERIFY(!horsFilAppelant);
        QCOMPARE(etapes.last(), taille);
        // is_sorted accepts equal neighbours, so progress may repeat a count but never go back.
        QVERIFY(std::is_sorted(etapes.cbegin(), etapes.cend()));
        QCOMPARE(filDeLaRequete == thread(), reception == Reception::FilAppelant);
    }

    // Checks the temporary file's lifetime: it is created inside dossierTemporaire and stays on
    // disk while any Reponse sharing it exists.
    void fichierTemporaireEfface()
    {
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        serveur.repondre(QStringLiteral("/petit"), 200, R"({"ok":true})");
        QTemporaryDir dossier;
        HttpClient::Options options;
        options.reception = Reception::FilReseauFichier;
        options.dossierTemporaire = dossier.path();
        QString chemin;
        {
            HttpClient::Reponse r = obtenir(serveur.rootUrl() + QStringLiteral("/petit"), options);
            QVERIFY(r.fichier);
            chemin = r.fichier->fileName();
            QVERIFY(chemin.startsWith(dossier.path()));
            QCOMPARE(corpsDe(r), QByteArray(R"({"ok":true})"));
            // The copy shares the file: clearing r leaves it on disk, and only when copie also
            // leaves the scope is it removed.
            const HttpClient::Reponse copie = r;
            r = {};
            QVERIFY(QFile::exists(chemin));
        }
        QVERIFY(!QFile::exists(chemin));

        // No folder to write in: a failure of its own, nothing sent.
        options.dossierTemporaire = dossier.filePath(QStringLiteral("absent"));
        const HttpClient::Reponse r = obtenir(serveur.rootUrl() + QStringLiteral("/petit"), options);
        QCOMPARE(r.fin, Fin::EcritureFichier);
        QVERIFY(r.echecTransport());
        QVERIFY(!r.fichier);
        QCOMPARE(serveur.chemins().size(), 1);
    }

    void tailleMaximale_data()
    {
        // Six rows: each Reception mode, with and without the body length announced by the server.
        QTest::addColumn<Reception>("reception");
        QTest::addColumn<bool>("longueurAnnoncee");
        for (const bool annoncee : {true, false}) {
            const char *quoi = annoncee ? "annoncée" : "non annoncée";
            QTest::addRow("fil appelant, longueur %s", quoi) << Reception::FilAppelant << annoncee;
            QTest::addRow("mémoire, longueur %s", quoi) << Reception::FilReseauMemoire << annoncee;
            QTest::addRow("fichier, longueur %s", quoi) << Reception::FilReseauFichier << annoncee;
        }
    }
    void tailleMaximale()
    {
        QFETCH(Reception, reception);
        QFETCH(bool, longueurAnnoncee);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        const qint64 plafond = 1024 * 1024;
        // qint64(4) comes first so the product is computed in 64 bits; 4 * 1024 * 1024 * 1024 in
        // int would overflow.
        const qint64 enorme = qint64(4) * 1024 * 1024 * 1024;
        serveur.volumineux(QStringLiteral("/enorme"), enorme, longueurAnnoncee);
        serveur.volumineux(QStringLiteral("/juste"), plafond, longueurAnnoncee);

        HttpClient::Options options;
        options.reception = reception;
        options.tailleMaxCorps = plafond;
        // The 4 GiB body must end TropVolumineux as a transport failure, with no file and at most
        // plafond bytes kept in corps.
        const HttpClient::Reponse trop = obtenir(serveur.rootUrl() + QStringLiteral("/enorme"), options);
        QCOMPARE(trop.fin, Fin::TropVolumineux);
        QVERIFY(trop.echecTransport());
        QVERIFY(!trop.fichier);
        QVERIFY(trop.corps.size() <= plafond);
        // Abandoned at the cap, not after 4 GiB.
        QVERIFY2(serveur.octetsEcrits() < 64 * plafond, qPrintable(QString::number(serveur.octetsEcrits())));

        // The same cap on a body of exactly plafond bytes ends Terminee, whether or not its length
        // was announced.
        const HttpClient::Reponse juste = obtenir(serveur.rootUrl() + QStringLiteral("/juste"), options);
        QCOMPARE(juste.fin, Fin::Terminee);
        QCOMPARE(juste.erreur, QNetworkReply::NoError);
        QCOMPARE(corpsDe(juste).size(), plafond);
    }

    // The caller's thread held up (a loaded machine) while a server on a thread of its own
    // sends an unannounced body far past the cap: the network layer stops reading soon after
    // the cap, and the call ends too large rather than with the whole body.
    void plafondTenuQuandLeFilAppelantTarde()
    {
        // The server runs on filServeur so it keeps writing while the test thread sleeps; after
        // the move, every use of it goes through a blocking queued call on that thread.
        QThread filServeur;
        filServeur.start();
        auto *serveur = new test::ServeurCapricieux;
        serveur->moveToThread(&filServeur);
        // Runs on every exit, including an early return from a failed QVERIFY: the server is
        // deleted on its own thread first, then the thread is stopped and joined.
        const auto fin = qScopeGuard([&] {
            QMetaObject::invokeMethod(serveur, [serveur] { delete serveur; }, Qt::BlockingQueuedConnection);
            filServeur.quit();
            filServeur.wait();
        });
        const qint64 plafond = 1024 * 1024;
        bool demarre = false;
        QString racine;
        QMetaObject::invokeMethod(
            serveur,
            [&] {
                demarre = serveur->start();
                // 200 MiB with no announced length, two hundred times the cap.
                serveur->volumineux(QStringLiteral("/gros"), 200LL * 1024 * 1024, false);
                racine = serveur->rootUrl();
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(demarre);

        HttpClient::Options options;
        options.tailleMaxCorps = plafond;
        bool retenu = false;
        const HttpClient::Reponse r =
            obtenir(racine + QStringLiteral("/gros"), options, [&retenu](QNetworkReply *reponse, QObject *contexte) {
                QObject::connect(reponse, &QNetworkReply::readyRead, contexte, [&retenu] {
                    if (!retenu) {
                        retenu = true;
                        QThread::msleep(1500);
                    }
                });
            });
        qint64 ecrits = 0;
        // The server's byte count is read on its own thread, once the call has ended.
        QMetaObject::invokeMethod(serveur, [&] { ecrits = serveur->octetsEcrits(); }, Qt::BlockingQueuedConnection);
        QVERIFY(retenu);
        QCOMPARE(r.fin, Fin::TropVolumineux);
        QVERIFY(r.corps.size() <= plafond);
        QVERIFY2(ecrits < 64 * plafond, qPrintable(QString::number(ecrits)));
    }

    // A body streamed to its file is never held whole: 300 MB raise the peak resident memory by
    // a small part of it (the buffers on the way), whatever its size.
    void corpsEnFichierSansLeGarder()
    {
        TAVELIN_MESURER_SEUL();
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        const qint64 taille = 300LL * 1024 * 1024;
        serveur.volumineux(QStringLiteral("/gros"), taille, true, QByteArray("0123456789abcdef"));
        QTemporaryDir dossier;
        HttpClient::Options options;
        options.reception = Reception::FilReseauFichier;
        options.dossierTemporaire = dossier.path();
        // The peak is taken after the server and temporary folder are set up, so only the transfer
        // counts; where the peak cannot be reset the test is skipped.
        const test::PicMemoire pic;
        if (!pic.isValid())
            QSKIP("the peak resident memory cannot be reset here");
        const HttpClient::Reponse r = obtenir(serveur.rootUrl() + QStringLiteral("/gros"), options);
        const double hausse = pic.hausseMio();
        QCOMPARE(r.fin, Fin::Terminee);
        QVERIFY(r.fichier);
        // The file on disk holds all 300 MiB while the peak rise must stay under 64.
        QCOMPARE(QFileInfo(r.fichier->fileName()).size(), taille);
        QVERIFY2(hausse < 64, qPrintable(QString::number(hausse)));
    }

    // A server that trickles a byte every 50 ms never meets the inactivity time-out; the
    // overall deadline ends the call all the same.
    void delaiTotal_data() { receptions(); }
    void delaiTotal()
    {
        QFETCH(Reception, reception);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        // 10000 bytes at one per 50 ms: each byte comes long before the 2000 ms inactivity
        // time-out runs out, so only the 700 ms deadline can end the call.
        serveur.egrener(QStringLiteral("/lent"), 10000, 50);
        HttpClient::Options options;
        options.reception = reception;
        options.delaiInactiviteMs = 2000;
        options.delaiTotalMs = 700;
        QElapsedTimer chrono;
        chrono.start();
        const HttpClient::Reponse r = obtenir(serveur.rootUrl() + QStringLiteral("/lent"), options);
        QCOMPARE(r.fin, Fin::DelaiTotal);
        QVERIFY(r.echecTransport());
        QVERIFY(!r.fichier);
        // Bytes were sent, so the call ended while the body was flowing.
        QVERIFY(serveur.octetsEcrits() > 0);
        // The trickle lasts 500 s: only the deadline ends the call this soon, whatever the load.
        QVERIFY2(chrono.elapsed() < 30000, qPrintable(QString::number(chrono.elapsed())));
    }

    // With a minimal rate the overall bound grows with what arrives: a body that comes steadily
    // for longer than the bound ends whole, a byte trickle is still cut.
    void delaiQuiCroit_data()
    {
        QTest::addColumn<int>("bloc");
        QTest::addColumn<int>("fin");
        QTest::newRow("1 Ko toutes les 50 ms, une seconde en tout") << 1024 << int(Fin::Terminee);
        QTest::newRow("un octet toutes les 50 ms") << 1 << int(Fin::DelaiTotal);
    }
    // Both rows send a 20 KiB body every 50 ms in blocks of bloc bytes under a 300 ms deadline.
    // With 1024-byte blocks that is 20 blocks, about one second, yet the call ends Terminee with
    // the whole body: the bound grew with the data against debitMinimal 1024. With 1-byte blocks
    // the body would take about 1024 s; the call ends DelaiTotal and the server has sent fewer
    // than 20480 bytes.
    void delaiQuiCroit()
    {
        QFETCH(int, bloc);
        QFETCH(int, fin);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        const QByteArray corps(20 * 1024, 'x');
        serveur.egrenerCorps(QStringLiteral("/regulier"), corps, bloc, 50);
        HttpClient::Options options;
        options.reception = Reception::FilReseauMemoire;
        options.delaiInactiviteMs = 2000;
        options.delaiTotalMs = 300;
        options.debitMinimal = 1024;
        const HttpClient::Reponse r = obtenir(serveur.rootUrl() + QStringLiteral("/regulier"), options);
        QCOMPARE(int(r.fin), fin);
        if (r.fin == Fin::Terminee)
            QCOMPARE(r.corps, corps);
        else
            QVERIFY(serveur.octetsEgrenes() < corps.size());
    }

    // The server's "Date": its preferred form only, every field checked.
    void lireDate_data()
    {
        QTest::addColumn<QByteArray>("texte");
        QTest::addColumn<qint64>("secondes"); // since 1970; -1: refused
        QTest::newRow("RFC 9110") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << qint64(784111777);
        QTest::newRow("29 février") << QByteArray("Thu, 29 Feb 2024 23:59:59 GMT") << qint64(1709251199);
        // A leap second is accepted and read as the following midnight: 23:59:59 on 31 Dec 2016 is
        // 1483228799, one more gives 1483228800.
        QTest::newRow("seconde intercalaire") << QByteArray("Sat, 31 Dec 2016 23:59:60 GMT") << qint64(1483228800);
        // The weekday must match the date: the first row shows 6 Nov 1994 is a Sunday.
        QTest::newRow("jour de la semaine faux") << QByteArray("Mon, 06 Nov 1994 08:49:37 GMT") << qint64(-1);
        QTest::newRow("29 février d'une année commune") << QByteArray("Thu, 29 Feb 2023 10:00:00 GMT") << qint64(-1);
        QTest::newRow("mois inconnu") << QByteArray("Sun, 06 Noe 1994 08:49:37 GMT") << qint64(-1);
        QTest::newRow("heure 24") << QByteArray("Sun, 06 Nov 1994 24:00:00 GMT") << qint64(-1);
        QTest::newRow("autre zone") << QByteArray("Sun, 06 Nov 1994 08:49:37 CET") << qint64(-1);
        // The other two date forms, a trailing space and a one-digit day are all refused.
        QTest::newRow("RFC 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << qint64(-1);
        QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << qint64(-1);
        QTest::newRow("espace en trop") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT ") << qint64(-1);
        QTest::newRow("chiffre manquant") << QByteArray("Sun, 6 Nov 1994 08:49:37 GMT") << qint64(-1);
        QTest::newRow("vide") << QByteArray() << qint64(-1);
    }
    void lireDate()
    {
        QFETCH(QByteArray, texte);
        QFETCH(qint64, secondes);
        const std::optional<std::chrono::sys_seconds> lu = HttpClient::lireDate(texte);
        QCOMPARE(lu.has_value(), secondes >= 0);
        if (lu)
            QCOMPARE(qint64(lu->time_since_epoch().count()), secondes);
    }

    void redirectionRefusee_data()
    {
        QTest::addColumn<Reception>("reception");
        QTest::addColumn<int>("status");
        for (const int status : {301, 302, 307, 308}) {
            QTest::addRow("fil appelant, %d", status) << Reception::FilAppelant << status;
            QTest::addRow("fichier, %d", status) << Reception::FilReseauFichier << status;
        }
    }
    // Each of the four redirect codes, for the caller's thread and the file mode: the call ends
    // Redirection as a transport failure and reports the target in r.redirection, while the server
    // sees /ici only, so the target was never requested; no file is left.
    void redirectionRefusee()
    {
        QFETCH(Reception, reception);
        QFETCH(int, status);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        serveur.rediriger(QStringLiteral("/ici"), serveur.rootUrl() + QStringLiteral("/ailleurs"), status);
        serveur.repondre(QStringLiteral("/ailleurs"), 200, R"({"suivi":true})");
        HttpClient::Options options;
        options.reception = reception;
        options.refuserRedirections = true;
        const HttpClient::Reponse r = obtenir(serveur.rootUrl() + QStringLiteral("/ici"), options);
        QCOMPARE(r.fin, Fin::Redirection);
        QVERIFY(r.echecTransport());
        QCOMPARE(r.redirection, QUrl(serveur.rootUrl() + QStringLiteral("/ailleurs")));
        QCOMPARE(serveur.chemins(), QStringList{QStringLiteral("/ici")});
        QVERIFY(!r.fichier);
    }

    // A certificate nothing trusts fails the handshake with its reasons; once its CA is
    // trusted the same server answers.
    void certificatRefuse_data() { receptions(); }
    // start(true) serves over TLS with a certificate from the test CA; with VerifyPeer and only
    // the default CAs the handshake fails before any request reaches the server (empty chemins),
    // with no status and a non-empty erreursTls.
    void certificatRefuse()
    {
        QFETCH(Reception, reception);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start(true));
        serveur.repondre(QStringLiteral("/sante"), 200, R"({"ok":true})");
        HttpClient::Options options;
        options.reception = reception;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        const HttpClient::Reponse refuse = obtenir(serveur.rootUrl() + QStringLiteral("/sante"), options, {}, tls);
        QCOMPARE(refuse.erreur, QNetworkReply::SslHandshakeFailedError);
        QVERIFY(refuse.echecTransport());
        QVERIFY(!refuse.statut);
        QVERIFY(!refuse.erreursTls.isEmpty());
        QVERIFY(serveur.chemins().isEmpty());

        // Trusting the shared test CA in the same configuration is enough for the second call to
        // succeed with no TLS errors.
        tls.addCaCertificate(test::TestCertificates::shared().ca());
        const HttpClient::Reponse accepte = obtenir(serveur.rootUrl() + QStringLiteral("/sante"), options, {}, tls);
        QCOMPARE(accepte.erreur, QNetworkReply::NoError);
        QVERIFY(accepte.erreursTls.isEmpty());
        QCOMPARE(corpsDe(accepte), QByteArray(R"({"ok":true})"));
    }

    // The request's body leaves from the call's thread too, with its progress.
    void envoiDepuisLeFil()
    {
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        serveur.repondre(QStringLiteral("/push"), 200, R"({"recu":true})");
        HttpClient::Options options;
        options.reception = Reception::FilReseauMemoire;
        qint64 envoyes = 0;
        // Keeps the last sent count, which must reach the full 2 MiB.
        options.progressionEnvoi = [&](qint64 n, qint64) { envoyes = n; };
        const QByteArray corps(2 * 1024 * 1024, 'x');
        QNetworkRequest requete{QUrl(serveur.rootUrl() + QStringLiteral("/push"))};
        requete.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Called directly because obtenir only sends a GET with no body.
        const HttpClient::Reponse r =
            test::await(HttpClient::envoyer(QByteArrayLiteral("POST"), requete, corps, options));
        QCOMPARE(r.erreur, QNetworkReply::NoError);
        QCOMPARE(r.corps, QByteArray(R"({"recu":true})"));
        QCOMPARE(envoyes, corps.size());
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
