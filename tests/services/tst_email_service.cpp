/*
 * Exercises EmailService's sending of absence notices and visa reminders against a local SMTP test
 * server, then checks both what the server received and what the queue tables recorded. init gives
 * each test a fresh temporary store, a Wi-Fi link through a settable shared connectivity service,
 * and a started server that Configuration points at; cleanup takes them down again. Tests queue
 * rows directly through DatabaseHelper, await the send coroutines with test::await, then compare
 * received messages, connection counts, sent flags and per-recipient states. Some tests restart
 * the server with refusal, silence or held-reply options. A few drive SyncEngine cycles or a child
 * process to check timing and delivery that happens once only.
 */
#include "database/database_helper.h"
#include "platform/connectivity.h"
#include "services/configuration.h"
#include "services/email_service.h"
#include "services/services_sync.h"
#include "services/sync_engine.h"
#include "services/visa_reminder_service.h"

#include "support/await.h"
#include "support/connectivite_test.h"
#include "support/environnement_test.h"
#include "support/fake_sync_serveur.h"
#include "support/smtp_test_server.h"
#include "support/tables_lues.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <optional>

#include <signal.h>
#include <sqlite3.h>

namespace {

// Credentials the test server is started with and that Configuration hands to the client.
// testMessageFailureHidesPassword searches error texts for the password, both plain and
// base64-encoded.
const QString kUser = QStringLiteral("expediteur@tavelin.test");
const QString kPassword = QStringLiteral("abcdwxyzabcdwxyz");

// Installs a whole Configuration in which only SMTP is set. When delaiConnexion is nullopt, the
// client's default connect time-out applies; tests pass 1 to bound a wait on a server that never
// answers.
void pointSmtpAt(quint16 port, std::optional<int> delaiConnexion = std::nullopt)
{
    Configuration c;
    c.smtp.serveur = QStringLiteral("127.0.0.1");
    c.smtp.port = port;
    c.smtp.expediteur = kUser;
    c.smtp.motDePasse = kPassword;
    // Points the client at the test server's CA file, so a TLS session with that server can be set
    // up; testMessage checks that the message came over TLS.
    c.smtp.certificatsCa = test::SmtpTestServer::caCertificatePath();
    c.smtp.delaiConnexion = delaiConnexion;
    Configuration::installer(c);
}

// Adapts the reminder service to the parameterless coroutine shape of
// SyncEngine::Hooks::genererEtEnvoyerRappels, for use in silentServerHoldsACycleOneTimeOut.
QCoro::Task<> rappelsDuCycle()
{
    co_await VisaReminderService::instance().genererEtEnvoyerRappels();
}

// A port on which nothing listens.
quint16 closedPort()
{
    QTcpServer s;
    // Listening without a port lets the system pick a free one. Closing right away leaves that
    // port with no listener, so a connection to it is refused instead of hanging.
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

DatabaseHelper &db() { return DatabaseHelper::instance(); }

// Hands out a copy on every check: QCoro 0.8 moves from an lvalue given to co_return, which
// empties the stored list of FakeConnectivityService after its first check.
QVariantMap rowById(const QList<QVariantMap> &rows, const QString &id)
{
    // Returns the first row with a matching id, or an empty map. An empty map reads envoye as 0
    // through toInt, so a missing row looks like an unsent one.
    for (const QVariantMap &r : rows)
        if (r.value(QStringLiteral("id")).toString() == id)
            return r;
    return {};
}

// Queues a notice straight into the table without going through notifierAbsence, so the test
// controls the exact recipient string. The worker name and date are fixed.
void queueNotice(const QString &id, const QString &destinataires)
{
    DatabaseHelper::NouvelleNotificationEmail n;
    n.id = id;
    n.travailleurNom = QStringLiteral("Jean Dupont");
    n.dateAbsence = QStringLiteral("05/03/2025");
    n.destinataires = destinataires;
    test::await(db().insertNotificationEmail(n));
}

// Queues a reminder directly. The worker id is derived as "t-" plus the row id, and echeance has a
// default. societe distinguishes nullopt from an empty string, which the reminder body renders
// differently.
void queueReminder(const QString &id, const QString &destinataires, const QString &type,
                   std::optional<QString> societe, const QString &echeance = QStringLiteral("2025-05-31"))
{
    DatabaseHelper::NouvelleNotificationVisa n;
    n.id = id;
    n.travailleurId = QStringLiteral("t-") + id;
    n.travailleurNom = QStringLiteral("Zoé Müller");
    n.societe = societe;
    n.documentType = type;
    n.dateEcheance = echeance;
    n.periodeRappel = QStringLiteral("1_mois");
    n.dateRappel = QStringLiteral("2025-04-30");
    n.destinataires = destinataires;
    test::await(db().insertNotificationVisa(n));
}

} // namespace

class TestEmailService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void absenceNoticeQueuedAndSent();
    void absenceWithoutRecipientsQueuesNothing_data();
    void absenceWithoutRecipientsQueuesNothing();
    void absenceWithoutUsableAddressIsNotSent_data();
    void absenceWithoutUsableAddressIsNotSent();
    void serverDownLeavesRowQueued();
    void offlineTouchesNothing();
    void emptyQueuesNeedNoConnection();
    void noticeRecipientRules_data();
    void noticeRecipientRules();
    void reminderQueueSentAndMarked();
    void reminderWithoutRecipientsStaysQueued();
    void concurrentSendsMailEachRowOnce();
    void unreachableServerEndsTheRun_data();
    void unreachableServerEndsTheRun();
    void refusedMessageDoesNotEndTheRun();
    void silentServerHoldsACycleOneTimeOut();
    void cycleDoesNotWaitForTheMailServer();
    void messageRefusedAfterItsData_data();
    void messageRefusedAfterItsData();
    void answeredNoticeSentOnceThroughAKill();
    void testMessage();
    void testMessageFailureHidesPassword_data();
    void testMessageFailureHidesPassword();
    void documentLabels();
    void oneRecipientRefused_data();
    void oneRecipientRefused();
    void refusedForGoodNeverAskedAgain_data();
    void refusedForGoodNeverAskedAgain();
    void namedRecipientTakenAsItsAddress();
    void cutLinkReadsInFrench();
    void statusKeepsOneLinePerAddress();

private:
    // Optional so that init can build a fresh temporary store for each test and cleanup can
    // destroy it before the next test.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Replaced by every startServer call. Message, command and connection counts therefore restart
    // from zero at each restart.
    std::unique_ptr<test::SmtpTestServer> m_server;
    // Installed as the shared connectivity service for the length of the test; setKinds with
    // LinkKind::none makes the service see no link.
    test::ConnectiviteReglable m_connectivity;
    void startServer(test::SmtpTestServer::Options options = {});
};

void TestEmailService::init()
{
    // emplace destroys any previous store before building the new one; QVERIFY stops the test if
    // the store cannot be set up.
    QVERIFY(m_magasin.emplace().isValid());
    m_connectivity.setKinds({LinkKind::wifi});
    ConnectivityService::setShared(&m_connectivity);
    startServer();
}

void TestEmailService::cleanup()
{
    // The server goes first while connectivity and store still exist; the shared pointer is
    // cleared before the object it points at is reused by the next init.
    m_server.reset();
    ConnectivityService::setShared(nullptr);
    m_magasin.reset();
}

void TestEmailService::startServer(test::SmtpTestServer::Options options)
{
    // Assigning destroys the previous server. pointSmtpAt then re-installs the configuration,
    // because each new server listens on a new port.
    m_server = std::make_unique<test::SmtpTestServer>(kUser, kPassword, options);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    pointSmtpAt(m_server->port());
}

void TestEmailService::absenceNoticeQueuedAndSent()
{
    // Items are split on ';', trimmed and emptied out. This setting therefore yields two
    // recipients, rh then chef, in that order, as checked below; the stored row keeps the raw
    // string unchanged.
    test::await(db().setParametre(QStringLiteral("email_destinataires"),
                                  QStringLiteral("  rh@tavelin.test ; ;chef@tavelin.test  ")));
    // Only the day reaches the subject, body and date_absence column; the time of day does not
    // appear in any of them.
    const bool ok = test::await(EmailService::instance().notifierAbsence(DateHeure::local(2025, 3, 5, 8, 30),
                                                                         QStringLiteral("Jean Dupont")));
    QVERIFY(ok);

    QCOMPARE(m_server->messages().size(), 1);
    const test::SmtpReceivedMessage &got = m_server->messages().first();
    QCOMPARE(got.rcptTo, (QStringList{QStringLiteral("rh@tavelin.test"), QStringLiteral("chef@tavelin.test")}));
    QCOMPARE(got.decodedHeader(QStringLiteral("Subject")), QStringLiteral("Absence - Jean Dupont le 05/03/2025"));
    QCOMPARE(got.textBody(),
             QStringLiteral("Bonjour,\r\n\r\nLe travailleur Jean Dupont a été signalé absent le 05/03/2025.\r\n\r\n"
                            "Ce message a été envoyé automatiquement par l'application Tavelin Brelvane.\r\n"));

    const QList<QVariantMap> rows = test::notificationsEmail();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("envoye")).toInt(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("date_absence")).toString(), QStringLiteral("05/03/2025"));
    QCOMPARE(rows[0].value(QStringLiteral("destinataires")).toString(),
             QStringLiteral("  rh@tavelin.test ; ;chef@tavelin.test  "));
    // The generated row id is 36 characters long.
    QCOMPARE(rows[0].value(QStringLiteral("id")).toString().size(), 36);
    // An empty pending list confirms the sent row is no longer picked up by the next send.
    QVERIFY(test::await(db().getNotificationsNonEnvoyees()).isEmpty());
}

void TestEmailService::absenceWithoutRecipientsQueuesNothing_data()
{
    // Three ways of having no recipients: the setting was never written, or it holds an empty or
    // an all-blank string.
    QTest::addColumn<std::optional<QString>>("setting");
    QTest::newRow("missing") << std::optional<QString>();
    QTest::newRow("empty") << std::optional<QString>(QStringLiteral(""));
    QTest::newRow("blank") << std::optional<QString>(QStringLiteral("   "));
}

void TestEmailService::absenceWithoutRecipientsQueuesNothing()
{
    QFETCH(std::optional<QString>, setting);
    // A missing setting is left unwritten, so the service reads an absent parameter rather than an
    // empty one.
    if (setting)
        test::await(db().setParametre(QStringLiteral("email_destinataires"), *setting));
    QVERIFY(!test::await(EmailService::instance().notifierAbsence(DateHeure::local(2025, 3, 5),
                                                                  QStringLiteral("Jean Dupont"))));
    // Unlike a non-blank but unusable list, a blank setting queues no row and opens no connection.
    QVERIFY(test::notificationsEmail().isEmpty());
    QCOMPARE(m_server->connections(), 0);
}

// A list that is not blank but gives no address to send to: the notice is queued, nobody gets
// it, and the answer says it was not sent.
void TestEmailService::absenceWithoutUsableAddressIsNotSent_data()
{
    QTest::addColumn<QString>("setting");
    QTest::newRow("separators only") << QStringLiteral(" ; ;");
    QTest::newRow("one separator") << QStringLiteral(";");
    QTest::newRow("not an address") << QStringLiteral("rh-tavelin");
}

void TestEmailService::absenceWithoutUsableAddressIsNotSent()
{
    QFETCH(QString, setting);
    test::await(db().setParametre(QStringLiteral("email_destinataires"), setting));
    QVERIFY(!test::await(EmailService::instance().notifierAbsence(DateHeure::local(2025, 3, 5),
                                                                  QStringLiteral("Jean Dupont"))));
    QVERIFY(m_server->messages().isEmpty());
    const QList<QVariantMap> rows = test::notificationsEmail();
    QCOMPARE(rows.size(), 1);
    // The row stays with envoye 0, yet the next tests show such a row is skipped rather than
    // mailed.
    QCOMPARE(rows[0].value(QStringLiteral("envoye")).toInt(), 0);
}

void TestEmailService::serverDownLeavesRowQueued()
{
    // A refused connection makes notifierAbsence return false, but the notice stays queued instead
    // of being dropped.
    pointSmtpAt(closedPort());
    test::await(db().setParametre(QStringLiteral("email_destinataires"), QStringLiteral("rh@tavelin.test")));
    QVERIFY(!test::await(EmailService::instance().notifierAbsence(DateHeure::local(2025, 3, 5),
                                                                  QStringLiteral("Jean Dupont"))));
    QCOMPARE(test::await(db().getNotificationsNonEnvoyees()).size(), 1);

    // Retried by the next send once the server is back.
    pointSmtpAt(m_server->port());
    // A later pending-notices send picks up the row left by notifierAbsence and marks it sent.
    QVERIFY(test::await(EmailService::instance().envoyerNotificationsPendantes()));
    QCOMPARE(m_server->messages().size(), 1);
    QVERIFY(test::await(db().getNotificationsNonEnvoyees()).isEmpty());
}

void TestEmailService::offlineTouchesNothing()
{
    queueNotice(QStringLiteral("n1"), QStringLiteral("rh@tavelin.test"));
    queueReminder(QStringLiteral("v1"), QStringLiteral("rh@tavelin.test"), QStringLiteral("contrat"), std::nullopt);
    // With no link, both senders return false before connecting: zero connections, and both rows
    // still pending.
    m_connectivity.setKinds({LinkKind::none});
    QVERIFY(!test::await(EmailService::instance().envoyerNotificationsPendantes()));
    QVERIFY(!test::await(EmailService::instance().envoyerRappelsVisaPendantes()));
    QCOMPARE(m_server->connections(), 0);
    QCOMPARE(test::await(db().getNotificationsNonEnvoyees()).size(), 1);
    QCOMPARE(test::await(db().getNotificationsVisaNonEnvoyees()).size(), 1);
}

void TestEmailService::emptyQueuesNeedNoConnection()
{
    // With nothing queued, both senders return true without even checking the server: no
    // connection is made.
    QVERIFY(test::await(EmailService::instance().envoyerNotificationsPendantes()));
    QVERIFY(test::await(EmailService::instance().envoyerRappelsVisaPendantes()));
    QCOMPARE(m_server->connections(), 0);
}

// Columns: the row's recipient string, the addresses the server rejects at RCPT, the expected RCPT
// list of the one message, the sender's return value, and the row's final sent flag.
void TestEmailService::noticeRecipientRules_data()
{
    QTest::addColumn<QString>("destinataires");
    QTest::addColumn<QStringList>("rejetes");
    QTest::addColumn<QStringList>("recus");
    QTest::addColumn<bool>("resultat");
    QTest::addColumn<bool>("envoye");

    // An all-separator list sends nothing and leaves the row unsent, yet the run still returns
    // true.
    QTest::newRow("no address: skipped, result unchanged")
        << QStringLiteral(" ; ;") << QStringList() << QStringList() << true << false;
    QTest::newRow("trimmed items")
        << QStringLiteral(" a@tavelin.test;b@tavelin.test ") << QStringList()
        << QStringList{QStringLiteral("a@tavelin.test"), QStringLiteral("b@tavelin.test")} << true << true;
    // The unparseable item is dropped, so a and b still get the message and the row is marked
    // sent, but the run returns false.
    QTest::newRow("bad address among good ones")
        << QStringLiteral("a@tavelin.test;pas une adresse;b@tavelin.test") << QStringList()
        << QStringList{QStringLiteral("a@tavelin.test"), QStringLiteral("b@tavelin.test")} << false << true;
    QTest::newRow("one refused by the server")
        << QStringLiteral("a@tavelin.test;b@tavelin.test") << QStringList{QStringLiteral("b@tavelin.test")}
        << QStringList{QStringLiteral("a@tavelin.test")} << false << true;
    // With its only address refused, no message is accepted and the row stays unsent.
    QTest::newRow("every address refused")
        << QStringLiteral("a@tavelin.test") << QStringList{QStringLiteral("a@tavelin.test")}
        << QStringList() << false << false;
}

void TestEmailService::noticeRecipientRules()
{
    QFETCH(QString, destinataires);
    QFETCH(QStringList, rejetes);
    QFETCH(QStringList, recus);
    QFETCH(bool, resultat);
    QFETCH(bool, envoye);

    test::SmtpTestServer::Options options;
    options.rejectedRecipients = rejetes;
    // Restarts the server so the rejection list applies from the first connection.
    startServer(options);

    queueNotice(QStringLiteral("n1"), destinataires);
    QCOMPARE(test::await(EmailService::instance().envoyerNotificationsPendantes()), resultat);
    // Either one message or none: all accepted recipients share a single message.
    QCOMPARE(m_server->messages().size(), recus.isEmpty() ? 0 : 1);
    if (!recus.isEmpty())
        QCOMPARE(m_server->messages().first().rcptTo, recus);
    const QVariantMap row = rowById(test::notificationsEmail(), QStringLiteral("n1"));
    QCOMPARE(row.value(QStringLiteral("envoye")).toInt(), envoye ? 1 : 0);
}

void TestEmailService::reminderQueueSentAndMarked()
{
    // The visa reminders have their own setting, used as a fallback for reminders whose recipient
    // list is blank.
    test::await(db().setParametre(QStringLiteral("visa_email_destinataires"),
                                  QStringLiteral(" rh@tavelin.test ;; visa@tavelin.test")));
    // The recipient string is blank, so v1 goes to the setting's two addresses. After sending, its
    // destinataires column is rewritten to the normalised "rh;visa" form checked below.
    queueReminder(QStringLiteral("v1"), QStringLiteral("  "), QStringLiteral("contrat"), std::nullopt,
                  QStringLiteral("2025-05-31"));
    // v2 has its own recipient, so the setting does not apply. Its empty societe prints as an
    // empty value, while v1's nullopt prints "Non renseignée".
    queueReminder(QStringLiteral("v2"), QStringLiteral("chef@tavelin.test"), QStringLiteral("limosa"),
                  QStringLiteral(""), QStringLiteral("2025-06-30"));

    QVERIFY(test::await(EmailService::instance().envoyerRappelsVisaPendantes()));
    QCOMPARE(m_server->messages().size(), 2);

    const test::SmtpReceivedMessage &first = m_server->messages()[0];
    QCOMPARE(first.rcptTo, (QStringList{QStringLiteral("rh@tavelin.test"), QStringLiteral("visa@tavelin.test")}));
    QCOMPARE(first.decodedHeader(QStringLiteral("Subject")), QStringLiteral("Rappel VISA - Contrat - Zoé Müller"));
    QCOMPARE(first.textBody(),
             QStringLiteral("Bonjour,\r\n\r\nUn document arrive à échéance.\r\n\r\nDocument : Contrat\r\n"
                            "Date concernée : 2025-05-31\r\nTravailleur : Zoé Müller\r\nSociété : Non renseignée\r\n\r\n"
                            "Ce message a été envoyé automatiquement par l’application Tavelin Brelvane.\r\n"));
    const test::SmtpReceivedMessage &second = m_server->messages()[1];
    QCOMPARE(second.rcptTo, QStringList{QStringLiteral("chef@tavelin.test")});
    QCOMPARE(second.decodedHeader(QStringLiteral("Subject")), QStringLiteral("Rappel VISA - LIMOSA - Zoé Müller"));
    // Printing the body on failure shows the whole text, since contains gives no diff.
    QVERIFY2(second.textBody().contains(QStringLiteral("\r\nSociété : \r\n")), qPrintable(second.textBody()));

    const QList<QVariantMap> rows = test::notificationsVisa();
    QCOMPARE(rowById(rows, QStringLiteral("v1")).value(QStringLiteral("envoye")).toInt(), 1);
    QCOMPARE(rowById(rows, QStringLiteral("v1")).value(QStringLiteral("destinataires")).toString(),
             QStringLiteral("rh@tavelin.test;visa@tavelin.test"));
    QCOMPARE(rowById(rows, QStringLiteral("v2")).value(QStringLiteral("envoye")).toInt(), 1);
    QVERIFY(test::await(db().getNotificationsVisaNonEnvoyees()).isEmpty());
}

void TestEmailService::reminderWithoutRecipientsStaysQueued()
{
    // With no row recipients and no visa setting, v1 has nowhere to go. The run returns false, v2
    // is still mailed, and only v1 stays pending.
    queueReminder(QStringLiteral("v1"), QString(), QStringLiteral("demande_a1"), std::nullopt);
    queueReminder(QStringLiteral("v2"), QStringLiteral("rh@tavelin.test"), QStringLiteral("document_a1"),
                  std::nullopt, QStringLiteral("2025-07-01"));
    QVERIFY(!test::await(EmailService::instance().envoyerRappelsVisaPendantes()));
    QCOMPARE(m_server->messages().size(), 1);
    const QList<QVariantMap> pending = test::await(db().getNotificationsVisaNonEnvoyees());
    QCOMPARE(pending.size(), 1);
    QCOMPARE(pending[0].value(QStringLiteral("id")).toString(), QStringLiteral("v1"));
}

void TestEmailService::concurrentSendsMailEachRowOnce()
{
    for (int i = 0; i < 3; ++i) {
        queueNotice(QStringLiteral("n%1").arg(i), QStringLiteral("rh@tavelin.test"));
        // Distinct due dates (10, 11, 12) give three different reminders.
        queueReminder(QStringLiteral("v%1").arg(i), QStringLiteral("rh@tavelin.test"), QStringLiteral("contrat"),
                      std::nullopt, QStringLiteral("2025-05-1%1").arg(i));
    }
    EmailService &s = EmailService::instance();
    // All four sends start before any is awaited, two per queue. Exactly six messages overall
    // shows each row was mailed by only one of the overlapping runs.
    auto n1 = s.envoyerNotificationsPendantes();
    auto n2 = s.envoyerNotificationsPendantes();
    auto v1 = s.envoyerRappelsVisaPendantes();
    auto v2 = s.envoyerRappelsVisaPendantes();
    // Awaiting in an order other than the start order checks that the result does not depend on
    // which run finishes first.
    QVERIFY(test::await(std::move(n2)));
    QVERIFY(test::await(std::move(n1)));
    QVERIFY(test::await(std::move(v1)));
    QVERIFY(test::await(std::move(v2)));
    QCOMPARE(m_server->messages().size(), 6);
    QVERIFY(test::await(db().getNotificationsNonEnvoyees()).isEmpty());
    QVERIFY(test::await(db().getNotificationsVisaNonEnvoyees()).isEmpty());
}

void TestEmailService::unreachableServerEndsTheRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("accepts and never greets") << QStringLiteral("silent");
    QTest::newRow("STARTTLS refused") << QStringLiteral("starttls");
}

// A transport failure on the first row ends each queue's run: one attempt, every row still
// queued for the next send, about one time-out spent.
void TestEmailService::unreachableServerEndsTheRun()
{
    QFETCH(QString, kind);
    test::SmtpTestServer::Options options;
    // silent accepts the connection but never greets; refuseStartTls greets and then refuses TLS.
    // Both are transport failures, not refusals of one message.
    options.silent = kind == QLatin1String("silent");
    options.refuseStartTls = kind == QLatin1String("starttls");
    startServer(options);
    // A one-second connect time-out keeps the silent case short.
    pointSmtpAt(m_server->port(), 1);
    for (int i = 0; i < 3; ++i) {
        queueNotice(QStringLiteral("n%1").arg(i), QStringLiteral("rh@tavelin.test"));
        queueReminder(QStringLiteral("v%1").arg(i), QStringLiteral("rh@tavelin.test"), QStringLiteral("contrat"),
                      std::nullopt, QStringLiteral("2025-05-1%1").arg(i));
    }

    QElapsedTimer chrono;
    chrono.start();
    QVERIFY(!test::await(EmailService::instance().envoyerNotificationsPendantes()));
    QVERIFY(!test::await(EmailService::instance().envoyerRappelsVisaPendantes()));
    const qint64 duree = chrono.elapsed();
    // Two connections in all, one per queue: the first row's failure stopped each run, so the
    // other rows were never tried.
    QCOMPARE(m_server->connections(), 2);
    // Each attempt ended at the 1 s set, not at the 15 s default: a bound far above any load.
    QVERIFY2(duree < 14000, qPrintable(QString::number(duree)));
    QCOMPARE(test::await(db().getNotificationsNonEnvoyees()).size(), 3);
    QCOMPARE(test::await(db().getNotificationsVisaNonEnvoyees()).size(), 3);
    QVERIFY(m_server->messages().isEmpty());
}

// A server that answers but refuses one message (its only recipient): the next rows still go.
void TestEmailService::refusedMessageDoesNotEndTheRun()
{
    test::SmtpTestServer::Options options;
    options.rejectedRecipients = {QStringLiteral("inconnu@tavelin.test")};
    startServer(options);
    queueNotice(QStringLiteral("n1"), QStringLiteral("inconnu@tavelin.test"));
    queueNotice(QStringLiteral("n2"), QStringLiteral("rh@tavelin.test"));
    queueReminder(QStringLiteral("v1"), QStringLiteral("inconnu@tavelin.test"), QStringLiteral("contrat"),
                  std::nullopt, QStringLiteral("2025-05-10"));
    queueReminder(QStringLiteral("v2"), QStringLiteral("rh@tavelin.test"), QStringLiteral("contrat"),
                  std::nullopt, QStringLiteral("2025-05-11"));

    // Both runs return false because one row each was refused, yet the second row of each queue
    // still went.
    QVERIFY(!test::await(EmailService::instance().envoyerNotificationsPendantes()));
    QVERIFY(!test::await(EmailService::instance().envoyerRappelsVisaPendantes()));
    QCOMPARE(m_server->messages().size(), 2);
    // Four connections for four rows shows each message is sent over its own connection, not one
    // per run.
    QCOMPARE(m_server->connections(), 4);
    const QList<QVariantMap> avis = test::await(db().getNotificationsNonEnvoyees());
    QCOMPARE(avis.size(), 1);
    QCOMPARE(avis[0].value(QStringLiteral("id")).toString(), QStringLiteral("n1"));
    const QList<QVariantMap> rappels = test::await(db().getNotificationsVisaNonEnvoyees());
    QCOMPARE(rappels.size(), 1);
    QCOMPARE(rappels[0].value(QStringLiteral("id")).toString(), QStringLiteral("v1"));
}

// The engine's cycle sends the reminder queue at its end: a mail server that never greets
// holds it for one connect time-out, not one per queued reminder.
void TestEmailService::silentServerHoldsACycleOneTimeOut()
{
    test::SmtpTestServer::Options options;
    options.silent = true;
    startServer(options);
    pointSmtpAt(m_server->port(), 1);
    for (int i = 0; i < 4; ++i)
        queueReminder(QStringLiteral("v%1").arg(i), QStringLiteral("rh@tavelin.test"), QStringLiteral("limosa"),
                      std::nullopt, QStringLiteral("2025-05-1%1").arg(i));
    // The cycle runs against a fake sync server and fake links; only the reminder hook does real
    // work here.
    FakeConnectivityService liens;
    SyncEngine::Hooks hooks;
    // Replaces the default hook, so the cycle awaits the reminder send itself and the time spent
    // there counts toward duree.
    hooks.genererEtEnvoyerRappels = &rappelsDuCycle;
    SyncEngine moteur(std::make_unique<test::FakeSyncServeur>(std::make_shared<bool>(true)), &liens, hooks);

    QElapsedTimer chrono;
    chrono.start();
    test::await(moteur.syncNow());
    const qint64 duree = chrono.elapsed();
    QVERIFY(!moteur.isSyncing());
    // One connection for four reminders: the first time-out ended the whole queue.
    QCOMPARE(m_server->connections(), 1);
    // The 1 s set ended it, not the 15 s default: a bound far above any load.
    QVERIFY2(duree < 14000, qPrintable(QString::number(duree)));
    QCOMPARE(test::await(db().getNotificationsVisaNonEnvoyees()).size(), 4);
}

// The cycle writes the due reminders and leaves their mailing to run on its own: a mail server
// that holds its reply to the message does not hold the cycle, and the reminder still goes.
void TestEmailService::cycleDoesNotWaitForTheMailServer()
{
    test::SmtpTestServer::Options options;
    options.holdDataReply = true;
    startServer(options);
    queueReminder(QStringLiteral("v1"), QStringLiteral("rh@tavelin.test"), QStringLiteral("limosa"), std::nullopt);
    // Wires the default sync services, which hooksParDefaut then uses to write the due reminders
    // and start their sending.
    brancherServicesSync();
    FakeConnectivityService liens;
    SyncEngine moteur(std::make_unique<test::FakeSyncServeur>(std::make_shared<bool>(true)), &liens,
                      SyncEngine::hooksParDefaut);

    auto cycle = moteur.syncNow();
    // One held reply shows the message data reached the server and the client is now waiting for
    // its answer.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldDataReplies(), 1, 30000);
    // The reply is held for as long as the test wants: the cycle must end without it.
    QTRY_VERIFY_WITH_TIMEOUT(!moteur.isSyncing(), 30000);
    test::await(std::move(cycle));
    // The row is still pending while the reply is held: it is marked only once the server accepts.
    QCOMPARE(test::await(db().getNotificationsVisaNonEnvoyees()).size(), 1);

    // Releasing the held reply lets the detached send finish, and the row then leaves the pending
    // list.
    QCOMPARE(m_server->releaseDataReplies(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(test::await(db().getNotificationsVisaNonEnvoyees()).isEmpty(), 30000);
    QCOMPARE(m_server->messages().size(), 1);
}

void TestEmailService::messageRefusedAfterItsData_data()
{
    QTest::addColumn<QByteArray>("reponse");
    QTest::addColumn<bool>("definitif");
    // A 5xx reply to the data is final for the recipient; a 4xx leaves the recipient deferred for
    // a later attempt.
    QTest::newRow("554: refused for good") << QByteArray("554 5.7.1 Contenu refuse") << true;
    QTest::newRow("451: tried again") << QByteArray("451 4.3.0 Reessayez plus tard") << false;
}

// A refusal of the message after its data is kept per recipient with the server's words:
// a 5xx is final, as at RCPT (never mailed again), a 4xx asks again at the next send.
void TestEmailService::messageRefusedAfterItsData()
{
    QFETCH(QByteArray, reponse);
    QFETCH(bool, definitif);
    test::SmtpTestServer::Options options;
    options.dataReply = reponse;
    startServer(options);
    queueNotice(QStringLiteral("n1"), QStringLiteral("rh@tavelin.test"));

    QVERIFY(!test::await(EmailService::instance().envoyerNotificationsPendantes()));
    const QList<DatabaseHelper::EnvoiDestinataire> etats =
        test::await(db().getEnvoisDestinataires(QStringLiteral("notifications_email"))).value(QStringLiteral("n1"));
    QCOMPARE(etats.size(), 1);
    using Etat = DatabaseHelper::EnvoiDestinataire::Etat;
    QCOMPARE(etats[0].etat, definitif ? Etat::refuse : Etat::differe);
    // The stored reason holds the server's reply line verbatim.
    QVERIFY2(etats[0].raison.contains(QString::fromLatin1(reponse)), qPrintable(etats[0].raison));
    // In both cases envoye stays 0, so the sent flag alone does not show whether the row is
    // retried.
    QCOMPARE(rowById(test::notificationsEmail(), QStringLiteral("n1")).value(QStringLiteral("envoye")).toInt(), 0);

    // A fresh server with no refusals. A final refusal means no connection at all; a deferred one
    // is retried and delivered once.
    startServer();
    test::await(EmailService::instance().envoyerNotificationsPendantes());
    QCOMPARE(m_server->connections(), definitif ? 0 : 1);
    QCOMPARE(m_server->messages().size(), definitif ? 0 : 1);
}

namespace {

// The row's sent flag as the file holds it, read beside the process that writes it.
bool envoyeDansLeFichier(const QString &fichier, const QString &id)
{
    // Opens the file on its own connection, outside DatabaseHelper, so the check sees what the
    // child process committed.
    sqlite3 *base = nullptr;
    bool envoye = false;
    if (sqlite3_open_v2(fichier.toUtf8().constData(), &base, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to a second on a lock held by the writer instead of failing at once.
        sqlite3_busy_timeout(base, 1000);
        sqlite3_stmt *requete = nullptr;
        if (sqlite3_prepare_v2(base, "SELECT envoye FROM notifications_email WHERE id = ?", -1, &requete, nullptr)
            == SQLITE_OK) {
            const QByteArray cle = id.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary QByteArray may go
            // away before the step runs.
            sqlite3_bind_text(requete, 1, cle.constData(), int(cle.size()), SQLITE_TRANSIENT);
            // Any failure to open, prepare or find the row reads as not sent; only a stored 1
            // counts.
            envoye = sqlite3_step(requete) == SQLITE_ROW && sqlite3_column_int(requete, 0) == 1;
        }
        // Finalize and close also run when a previous step failed and the handle is null; SQLite
        // treats a null handle there as a no-op.
        sqlite3_finalize(requete);
    }
    sqlite3_close(base);
    return envoye;
}

} // namespace

// The server takes the notice and never answers QUIT; the process is killed once the notice
// is recorded, then started again: the recipient holds one copy. The notice is recorded as
// soon as the 250 is in, so the wait below is short; were it recorded only after QUIT, it
// would run out and the second start would mail the notice again.
void TestEmailService::answeredNoticeSentOnceThroughAKill()
{
    test::SmtpTestServer::Options options;
    // The server never answers QUIT, so the child's session cannot end cleanly and the child stays
    // alive until killed.
    options.silentQuit = true;
    startServer(options);
    queueNotice(QStringLiteral("n1"), QStringLiteral("rh@tavelin.test"));
    const QString dossier = QDir::currentPath();
    const QString fichier = QDir(dossier).filePath(QStringLiteral("databases/tavelin.db"));
    // The in-process helper is reset before the child works on the same database file; the send at
    // the end goes through the helper again.
    DatabaseHelper::resetForTesting();

    QProcess enfant;
    enfant.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child program's path comes from a build definition. It receives the data folder, the
    // port, the CA file and the credentials, so it sends to this test's server.
    enfant.start(QString::fromUtf8(TAVELIN_ENVOI_ENFANT),
                 {dossier, QString::number(m_server->port()), test::SmtpTestServer::caCertificatePath(), kUser, kPassword});
    QVERIFY(enfant.waitForStarted(10000));
    // The server answers from this thread's event loop.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->messages().size(), 1, 60000);
    // Running out is not the failure: the second start's copy count below tells it.
    (void)QTest::qWaitFor([&] { return envoyeDansLeFichier(fichier, QStringLiteral("n1")); }, 30000);
    if (enfant.state() == QProcess::Running)
        ::kill(pid_t(enfant.processId()), SIGKILL);
    QVERIFY(enfant.waitForFinished(10000));

    // The next start sends the queue again.
    const int copies = int(m_server->messages().size());
    startServer();
    test::await(EmailService::instance().envoyerNotificationsPendantes());
    // Exactly one copy across both processes. If the child delivered (1), the second start must
    // send 0; if it did not (0), the second start must send 1.
    QCOMPARE(copies + int(m_server->messages().size()), 1);
    QCOMPARE(rowById(test::notificationsEmail(), QStringLiteral("n1")).value(QStringLiteral("envoye")).toInt(), 1);
}

void TestEmailService::testMessage()
{
    const QString r = test::await(EmailService::instance().envoyerEmailTest(QStringLiteral("rh@tavelin.test")));
    // A successful test send returns a fixed French sentence rather than a boolean.
    QCOMPARE(r, QStringLiteral("Email de test envoyé avec succès !"));
    QCOMPARE(m_server->messages().size(), 1);
    const test::SmtpReceivedMessage &got = m_server->messages().first();
    QVERIFY(got.overTls);
    QCOMPARE(got.rcptTo, QStringList{QStringLiteral("rh@tavelin.test")});
    // The sender address is the configured user, with a fixed display name in front.
    QCOMPARE(got.decodedHeader(QStringLiteral("From")), QStringLiteral("\"Tavelin Brelvane\" <%1>").arg(kUser));
    QCOMPARE(got.decodedHeader(QStringLiteral("Subject")), QStringLiteral("Test - Tavelin Brelvane"));
    QCOMPARE(got.textBody(), QStringLiteral("Ceci est un email de test envoyé depuis l'application Tavelin Brelvane."
                                            "\r\n\r\nSi vous recevez ce message, la configuration est correcte.\r\n"));
}

void TestEmailService::testMessageFailureHidesPassword_data()
{
    // 0 points at a closed port, 1 refuses AUTH, 2 offers AUTH before TLS but refuses STARTTLS,
    // and 3 gives an address with a line break followed by an extra header line.
    QTest::addColumn<int>("cas");
    QTest::newRow("server down") << 0;
    QTest::newRow("authentication refused") << 1;
    QTest::newRow("AUTH offered without TLS, STARTTLS refused") << 2;
    QTest::newRow("bad address") << 3;
}

void TestEmailService::testMessageFailureHidesPassword()
{
    QFETCH(int, cas);
    test::SmtpTestServer::Options options;
    QString adresse = QStringLiteral("rh@tavelin.test");
    if (cas == 1)
        options.refuseAuth = true;
    if (cas == 2) {
        options.authWithoutTls = true;
        options.refuseStartTls = true;
    }
    if (cas == 3)
        adresse = QStringLiteral("rh@tavelin.test\r\nBcc: x@y.test");
    startServer(options);
    if (cas == 0)
        pointSmtpAt(closedPort());

    const QString r = test::await(EmailService::instance().envoyerEmailTest(adresse));
    QVERIFY2(r.startsWith(QStringLiteral("Erreur : ")), qPrintable(r));
    // "Erreur : " is 9 characters, so a longer result carries an actual reason after the prefix.
    QVERIFY(r.size() > 9);
    QVERIFY(!r.contains(kPassword));
    // AUTH carries credentials base64-encoded, so the encoded form is searched too.
    QVERIFY(!r.contains(QString::fromLatin1(kPassword.toUtf8().toBase64())));
    // Zero AUTH commands before TLS in every case, including case 2, where the server offers AUTH
    // in clear.
    QCOMPARE(m_server->authBeforeTls(), 0);
    QVERIFY(m_server->messages().isEmpty());
}

void TestEmailService::documentLabels()
{
    QCOMPARE(EmailService::libelleDocumentVisa(QStringLiteral("demande_a1")), QStringLiteral("Demande A1"));
    QCOMPARE(EmailService::libelleDocumentVisa(QStringLiteral("document_a1")), QStringLiteral("Document A1"));
    QCOMPARE(EmailService::libelleDocumentVisa(QStringLiteral("limosa")), QStringLiteral("LIMOSA"));
    QCOMPARE(EmailService::libelleDocumentVisa(QStringLiteral("contrat")), QStringLiteral("Contrat"));
    // An unknown type is returned unchanged.
    QCOMPARE(EmailService::libelleDocumentVisa(QStringLiteral("carte")), QStringLiteral("carte"));
}

void TestEmailService::oneRecipientRefused_data()
{
    QTest::addColumn<bool>("rappel");
    QTest::addColumn<bool>("temporaire");
    QTest::newRow("notice, 451") << false << true;
    QTest::newRow("notice, 550") << false << false;
    QTest::newRow("reminder, 451") << true << true;
    QTest::newRow("reminder, 550") << true << false;
}

// a;b;c with b refused at RCPT: a and c get it once; b is asked again at the next send after
// a 451, and after a 550 the row stays refused for b with the server's reason.
void TestEmailService::oneRecipientRefused()
{
    QFETCH(bool, rappel);
    QFETCH(bool, temporaire);
    const QString a = QStringLiteral("a@tavelin.test");
    const QString b = QStringLiteral("b@tavelin.test");
    const QString c = QStringLiteral("c@tavelin.test");
    test::SmtpTestServer::Options refus;
    (temporaire ? refus.deferredRecipients : refus.rejectedRecipients) = QStringList{b};
    startServer(refus);
    const QString table = rappel ? QStringLiteral("notifications_visa") : QStringLiteral("notifications_email");
    const auto envoyer = [rappel] {
        return rappel ? test::await(EmailService::instance().envoyerRappelsVisaPendantes())
                      : test::await(EmailService::instance().envoyerNotificationsPendantes());
    };
    const auto ligne = [&]() {
        return rappel ? rowById(test::notificationsVisa(), QStringLiteral("r1"))
                      : rowById(test::notificationsEmail(), QStringLiteral("r1"));
    };
    const QString liste = a + QStringLiteral(";") + b + QStringLiteral(";") + c;
    if (rappel)
        queueReminder(QStringLiteral("r1"), liste, QStringLiteral("contrat"), std::nullopt);
    else
        queueNotice(QStringLiteral("r1"), liste);

    QVERIFY(!envoyer());
    QCOMPARE(m_server->messages().size(), 1);
    QCOMPARE(m_server->messages()[0].rcptTo, (QStringList{a, c}));
    // After a 451, b is still owed the message, so the row stays unsent. After a 550, nobody is
    // left to try and the row is marked sent.
    QCOMPARE(ligne().value(QStringLiteral("envoye")).toInt(), temporaire ? 0 : 1);
    // A row left partly sent names only the recipients still waiting: an installation that
    // pulls it sends it to them alone.
    if (temporaire)
        QCOMPARE(ligne().value(QStringLiteral("destinataires")).toString(), b);
    const QList<DatabaseHelper::EnvoiDestinataire> etats =
        test::await(db().getEnvoisDestinataires(table)).value(QStringLiteral("r1"));
    // One state per address, in three kinds: remis for a and c, and differe or refuse for b.
    QCOMPARE(etats.size(), 3);
    using Etat = DatabaseHelper::EnvoiDestinataire::Etat;
    for (const DatabaseHelper::EnvoiDestinataire &e : etats) {
        if (e.adresse != b) {
            QCOMPARE(e.etat, Etat::remis);
            continue;
        }
        QCOMPARE(e.etat, temporaire ? Etat::differe : Etat::refuse);
        QVERIFY2(e.raison.startsWith(QStringLiteral("Destinataire refusé")), qPrintable(e.raison));
        QVERIFY2(e.raison.contains(temporaire ? QStringLiteral("451 4.3.0") : QStringLiteral("550 5.1.1")),
                 qPrintable(e.raison));
    }
    // The inbox reads the same outcome at its opening (the row is still unread), and the
    // notices' detail in its own read.
    if (rappel) {
        const DatabaseHelper::DebutBoiteVisa boite = test::await(db().getDebutBoiteVisa(std::nullopt, 200));
        // The reminder inbox opening returns the same per-recipient states as
        // getEnvoisDestinataires.
        QCOMPARE(boite.onglets[0].envois.value(QStringLiteral("r1")), etats);
    } else {
        const DatabaseHelper::OuvertureBoite boite = test::await(db().getOuvertureBoite(QString(), 200));
        QCOMPARE(boite.nonLues.envois.value(QStringLiteral("r1")), etats);
        const auto detail = test::await(db().getNotificationEmail(QStringLiteral("r1")));
        QVERIFY(detail);
        QCOMPARE(detail->second, etats);
    }

    // The server takes b now: only a 451 is asked again, and to b alone.
    startServer();
    QVERIFY(envoyer());
    QCOMPARE(m_server->messages().size(), temporaire ? 1 : 0);
    if (temporaire)
        QCOMPARE(m_server->messages()[0].rcptTo, QStringList{b});
    QCOMPARE(ligne().value(QStringLiteral("envoye")).toInt(), 1);
    // Trace: a notice deferred for b reads b after the first send and the full list after the
    // second. A reminder refused for b keeps only "a;c".
    QCOMPARE(ligne().value(QStringLiteral("destinataires")).toString(),
             temporaire || !rappel ? liste : QStringLiteral("a@tavelin.test;c@tavelin.test"));

    // Nothing more on a third send.
    QVERIFY(envoyer());
    QCOMPARE(m_server->messages().size(), temporaire ? 1 : 0);
}

void TestEmailService::refusedForGoodNeverAskedAgain_data()
{
    QTest::addColumn<bool>("rappel");
    QTest::newRow("notice") << false;
    QTest::newRow("reminder") << true;
}

// a gets 451 and b 550 at RCPT, so nobody has the row and its list stays "a;b": once the
// server takes everyone, the next send goes to a alone and b is never asked again.
void TestEmailService::refusedForGoodNeverAskedAgain()
{
    QFETCH(bool, rappel);
    const QString a = QStringLiteral("a@tavelin.test");
    const QString b = QStringLiteral("b@tavelin.test");
    test::SmtpTestServer::Options refus;
    refus.deferredRecipients = QStringList{a};
    refus.rejectedRecipients = QStringList{b};
    startServer(refus);
    const auto envoyer = [rappel] {
        return rappel ? test::await(EmailService::instance().envoyerRappelsVisaPendantes())
                      : test::await(EmailService::instance().envoyerNotificationsPendantes());
    };
    const QString liste = a + QStringLiteral(";") + b;
    if (rappel)
        queueReminder(QStringLiteral("r1"), liste, QStringLiteral("contrat"), std::nullopt);
    else
        queueNotice(QStringLiteral("r1"), liste);

    QVERIFY(!envoyer());
    QVERIFY(m_server->messages().isEmpty());
    // Two RCPT commands and no DATA: with both recipients turned away, no message was sent.
    QCOMPARE(m_server->commands().count(QStringLiteral("RCPT")), 2);

    startServer();
    // Returns false because b's refusal still stands.
    envoyer(); // false: b stays refused
    QCOMPARE(m_server->messages().size(), 1);
    QCOMPARE(m_server->messages()[0].rcptTo, QStringList{a});
    const QVariantMap ligne = rappel ? rowById(test::notificationsVisa(), QStringLiteral("r1"))
                                     : rowById(test::notificationsEmail(), QStringLiteral("r1"));
    QCOMPARE(ligne.value(QStringLiteral("envoye")).toInt(), 1);
    // Only one RCPT on the new server: b, refused for good, is not offered again.
    QCOMPARE(m_server->commands().count(QStringLiteral("RCPT")), 1);
    const QString table = rappel ? QStringLiteral("notifications_visa") : QStringLiteral("notifications_email");
    using Etat = DatabaseHelper::EnvoiDestinataire::Etat;
    for (const DatabaseHelper::EnvoiDestinataire &e :
         test::await(db().getEnvoisDestinataires(table)).value(QStringLiteral("r1"))) {
        // a ends delivered; b keeps its refusal with the 550 reason.
        QCOMPARE(e.etat, e.adresse == a ? Etat::remis : Etat::refuse);
        if (e.adresse == b)
            QVERIFY2(e.raison.contains(QStringLiteral("550")), qPrintable(e.raison));
    }

    // Nothing more on a third send.
    envoyer();
    QCOMPARE(m_server->messages().size(), 1);
    // The third send adds no RCPT, so the row is settled for good.
    QCOMPARE(m_server->commands().count(QStringLiteral("RCPT")), 1);
}

void TestEmailService::namedRecipientTakenAsItsAddress()
{
    // The comma sits inside the quoted name, so splitting on ';' keeps the named recipient as a
    // single item.
    queueNotice(QStringLiteral("n1"), QStringLiteral("\"Dupont, Jean\" <jean@tavelin.test>; rh@tavelin.test"));
    QVERIFY(test::await(EmailService::instance().envoyerNotificationsPendantes()));
    QCOMPARE(m_server->messages().size(), 1);
    QCOMPARE(m_server->messages()[0].rcptTo,
             (QStringList{QStringLiteral("jean@tavelin.test"), QStringLiteral("rh@tavelin.test")}));
    // The To header names addresses only; the display name from the list is not carried into it.
    QVERIFY(!m_server->messages()[0].header(QStringLiteral("To")).contains(QStringLiteral("Dupont")));
    QCOMPARE(rowById(test::notificationsEmail(), QStringLiteral("n1")).value(QStringLiteral("envoye")).toInt(),
             1);

    QCOMPARE(SmtpClient::adresseDe(QStringLiteral(" Jean <jean@tavelin.test> ")), QStringLiteral("jean@tavelin.test"));
    QCOMPARE(SmtpClient::adresseDe(QStringLiteral("jean@tavelin.test")), QStringLiteral("jean@tavelin.test"));
    // An unusable address inside the angle brackets gives nullopt rather than falling back to the
    // whole text.
    QCOMPARE(SmtpClient::adresseDe(QStringLiteral("Jean <pas une adresse>")), std::nullopt);
    // A line break anywhere in the item rejects it, even when the bracketed part is valid.
    QCOMPARE(SmtpClient::adresseDe(QStringLiteral("Jean\r\nBcc: x@y.test <jean@tavelin.test>")), std::nullopt);
    // Without brackets, the whole text must be an address; a comma-separated name is not one.
    QCOMPARE(SmtpClient::adresseDe(QStringLiteral("Jean, Dupont")), std::nullopt);
}

// A server that greets and then drops the link: a French sentence, not the library's English.
void TestEmailService::cutLinkReadsInFrench()
{
    QTcpServer coupe;
    QVERIFY(coupe.listen(QHostAddress::LocalHost));
    // Greets, then on the client's first command reads it and aborts the socket, so the client
    // sees the link drop mid-session.
    connect(&coupe, &QTcpServer::newConnection, &coupe, [&coupe] {
        QTcpSocket *s = coupe.nextPendingConnection();
        s->write("220 coupe.test ESMTP\r\n");
        connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            s->abort();
        });
    });
    pointSmtpAt(coupe.serverPort());
    const QString r = test::await(EmailService::instance().envoyerEmailTest(QStringLiteral("rh@tavelin.test")));
    QVERIFY2(r.startsWith(QStringLiteral("Erreur : ")), qPrintable(r));
    QVERIFY2(r.contains(QStringLiteral("serveur SMTP")), qPrintable(r));
    // "Failure" would show that the library's English error text reached the result unchanged.
    QVERIFY2(!r.contains(QStringLiteral("Failure")), qPrintable(r));
}

// A refused item keeps the line break that refused it: the status still shows one line per
// address, the break as a space.
void TestEmailService::statusKeepsOneLinePerAddress()
{
    using Envoi = MagasinNotifications::EnvoiDestinataire;
    // The three states use one recipient each. The first two carry line breaks in the address or
    // the reason; the third has none.
    const QList<Envoi> envois{
        {QStringLiteral("rh@tavelin.test\r\nBcc: x@evil.test"), Envoi::Etat::refuse,
         QStringLiteral("Adresse de destinataire invalide : rh@tavelin.test  Bcc: x@evil.test")},
        {QStringLiteral("chef@tavelin.test\n"), Envoi::Etat::differe, QStringLiteral("Serveur\ninaccessible")},
        {QStringLiteral("paie@tavelin.test"), Envoi::Etat::remis, QString()}};
    // CRLF turns into two spaces and a lone LF into one. The second address's trailing LF
    // therefore leaves a space before " : ", and each recipient stays on its own line, in input
    // order.
    QCOMPARE(EmailService::statutEnvoi(false, envois).split(QLatin1Char('\n')),
             (QStringList{QStringLiteral("Refusé pour rh@tavelin.test  Bcc: x@evil.test : Adresse de destinataire "
                                         "invalide : rh@tavelin.test  Bcc: x@evil.test"),
                          QStringLiteral("En attente pour chef@tavelin.test  : Serveur inaccessible"),
                          QStringLiteral("Envoyé à paie@tavelin.test")}));
}

// A core application with no GUI runs the event loop that both the await helper and the test
// server depend on.
QTEST_GUILESS_MAIN(TestEmailService)
#include "tst_email_service.moc"
