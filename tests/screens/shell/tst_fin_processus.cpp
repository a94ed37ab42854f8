#include "database/database_helper.h"
#include "database/sql_connection.h"
#include "screens/shell/tavelin_app.h"

#include "support/await.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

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
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], optionEnfant) == 0)
        return sortirBaseOuverte(argc, argv, argv[2]);
    QCoreApplication app(argc, argv);
    TestFinProcessus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fin_processus.moc"
