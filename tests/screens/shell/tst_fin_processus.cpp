#include "database/database_helper.h"
#include "database/sql_connection.h"
#include "platform/connectivity.h"
#include "screens/shell/tavelin_app.h"
#include "services/configuration.h"
#include "services/email_service.h"
#include "services/tache_lancee.h"

#include "support/await.h"
#include "support/connectivite_test.h"
#include "support/smtp_test_server.h"
#include "support/tables_lues.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const char *const optionEnfant = "--sortir-base-ouverte";

// The program's own way out: the store opened and used, jobs still running, queued and
// awaited, then the end of main.
int sortirBaseOuverte(int argc, char **argv, const char *dossier)
{
    // As the program: a QApplication, gone before the statics that hold the store.
    QApplication app(argc, argv);
    if (!QDir::setCurrent(QString::fromLocal8Bit(dossier)))
        return 3;
    Database *base = test::await(DatabaseHelper::instance().database());
    test::await(base->execute(QStringLiteral("INSERT INTO parametres (id, cle, valeur) VALUES ('x', 'k', 'v') ON CONFLICT(id) DO NOTHING")));
    // A job still queued when the program leaves.
    // Jobs still running and queued when the program leaves.
    auto lecture = base->run([](SqlConnection &c) {
        return c.select(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                                       "SELECT i, 'ligne ' || i AS t FROM n"));
    });
    auto ecriture = base->run([](SqlConnection &c) {
        c.executeOnce(QStringLiteral("UPDATE parametres SET valeur = 'w' WHERE id = 'x'"));
    });
    (void)lecture;
    (void)ecriture;
    // A coroutine of the program awaiting the store when the window closes (a sync cycle).
    [](Database *b) -> QCoro::Task<> {
        try {
            co_await b->run([](SqlConnection &c) {
                return c.select(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                               "WHERE i < 300000) SELECT count(*) FROM n"));
            });
        } catch (...) {
        }
    }(base);
    // What main does once its loop has returned.
    terminerServices();
    return 0;
}

const char *const optionFermeture = "--fermer-pendant-envoi";
const QString kExpediteur = QStringLiteral("expediteur@tavelin.test");
const QString kMotDePasse = QStringLiteral("abcdwxyzabcdwxyz");

// The program's window, closed while an absence notice waits on a mail server that never
// greets: its deadlines are far longer than the parent waits for the process to end.
//   --fermer-pendant-envoi <store folder> <SMTP port> <CA file>
// The window closes when a line comes on the standard input.
int fermerPendantEnvoi(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[2])))
        return 3;
    Configuration c;
    c.smtp.serveur = QStringLiteral("127.0.0.1");
    c.smtp.port = QString::fromLocal8Bit(argv[3]).toInt();
    c.smtp.certificatsCa = QString::fromLocal8Bit(argv[4]);
    c.smtp.expediteur = kExpediteur;
    c.smtp.motDePasse = kMotDePasse;
    c.smtp.delaiConnexion = 3600;
    c.smtp.delaiTotal = 3600;
    Configuration::installer(c);
    test::ConnectiviteReglable liens;
    ConnectivityService::setShared(&liens);
    test::await(DatabaseHelper::instance().setParametre(QStringLiteral("email_destinataires"),
                                                         QStringLiteral("rh@tavelin.test")));

    TavelinApp fenetre(nullptr);
    fenetre.show();
    app.setQuitOnLastWindowClosed(true);
    lancer(EmailService::instance().notifierAbsence(DateHeure::local(2026, 3, 12, 8, 0), QStringLiteral("Jean Dupont")),
           [](const QString &) {});
    QSocketNotifier entree(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&entree, &QSocketNotifier::activated, &fenetre, [&fenetre, &entree] {
        entree.setEnabled(false);
        fenetre.close();
    });
    std::printf("fenetre\n");
    std::fflush(stdout);
    // What main does.
    const int code = app.exec();
    terminerServices();
    ConnectivityService::setShared(nullptr);
    return code;
}

} // namespace

class TestFinProcessus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The process-wide store lives until the program ends: its thread, its jobs and its
    // SQLite connection must not crash the teardown that follows main (run under
    // AddressSanitizer by .ci/run, which sees a job outliving what it uses).
    void sortieAvecLaBaseOuverte()
    {
        QTemporaryDir dossier;
        QVERIFY(dossier.isValid());
        for (int essai = 0; essai < 5; ++essai) {
            QProcess enfant;
            QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
            environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            enfant.setProcessEnvironment(environnement);
            enfant.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(optionEnfant), dossier.path()});
            QVERIFY(enfant.waitForFinished(30000));
            const QByteArray erreurs = enfant.readAllStandardError();
            QCOMPARE(enfant.exitStatus(), QProcess::NormalExit);
            QVERIFY2(enfant.exitCode() == 0, erreurs.constData());
            // Qt's own complaint when a connection is torn down in the wrong order.
            QVERIFY2(!erreurs.contains("QSqlDatabase"), erreurs.constData());
        }
    }

    // The process ends once its window is closed, even while a notice waits on a mail server
    // that took the link and never greets; the notice stays queued for the next start.
    void fermetureSansAttendreLeServeurSmtp()
    {
        QTemporaryDir dossier;
        QVERIFY(dossier.isValid());
        test::SmtpTestServer::Options options;
        options.holdGreeting = true;
        test::SmtpTestServer serveur(kExpediteur, kMotDePasse, options);
        QVERIFY2(serveur.start(), qPrintable(serveur.errorString()));
        QSignalSpy accueilRetenu(&serveur, &test::SmtpTestServer::greetingHeld);

        QProcess enfant;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        enfant.setProcessEnvironment(environnement);
        enfant.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        enfant.start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(optionFermeture), dossier.path(), QString::number(serveur.port()),
                      test::SmtpTestServer::caCertificatePath()});
        QVERIFY(enfant.waitForStarted(30000));
        // The send is under way: the server holds its link, ungreeted.
        QVERIFY(accueilRetenu.wait(60000));
        QVERIFY(enfant.write("fermer\n") > 0);
        // Far less than the mail deadlines (an hour): only an abandoned send ends it.
        const bool fini = enfant.waitForFinished(20000);
        if (!fini) {
            enfant.kill();
            enfant.waitForFinished(10000);
        }
        QVERIFY2(fini, "the process outlived its window");
        QCOMPARE(enfant.exitStatus(), QProcess::NormalExit);
        QCOMPARE(enfant.exitCode(), 0);
        QVERIFY(enfant.readAllStandardOutput().contains("fenetre"));
        QCOMPARE(serveur.messages().size(), 0);

        // Nothing lost: the notice waits for the next start.
        const QString ancien = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dossier.path()));
        const QList<QVariantMap> notices = test::notificationsEmail();
        DatabaseHelper::resetForTesting();
        QDir::setCurrent(ancien);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().value(QStringLiteral("envoye")).toInt(), 0);
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], optionEnfant) == 0)
        return sortirBaseOuverte(argc, argv, argv[2]);
    if (argc == 5 && std::strcmp(argv[1], optionFermeture) == 0)
        return fermerPendantEnvoi(argc, argv);
    QCoreApplication app(argc, argv);
    TestFinProcessus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fin_processus.moc"
