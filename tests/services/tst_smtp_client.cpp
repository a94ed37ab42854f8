/*
 * Exercises SmtpClient against an in-process test SMTP server that records commands, received
 * messages, authentication attempts and disconnections. Each test configures server Options for
 * one behaviour, such as auth mechanisms, STARTTLS refusal, recipient rejection, silence, held or
 * custom replies, or implicit TLS. It then starts the server, builds client settings with
 * settingsFor and awaits envoyer. The assertions compare the SmtpSendResult (ok, erreur prefix,
 * echecTransport, and each recipient's delivre, erreur and definitif) with what the server
 * recorded. headerInjectionIsFolded instead calls the static composer with a fixed date and id and
 * no network, and the last test also checks that EmailService takes its TLS mode from the
 * installed Configuration.
 */
#include "services/configuration.h"
#include "services/email_service.h"
#include "services/smtp_client.h"

#include "support/await.h"
#include "support/smtp_test_server.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

namespace {

// The same account is given to every test server and to the client, so a wrong-password case only
// has to change the client side.
const QString kUser = QStringLiteral("expediteur@tavelin.test");
const QString kPassword = QStringLiteral("abcdwxyzabcdwxyz");

// Points the client at the loopback server's port. With trustCa the server's CA file is trusted;
// false leaves certificatsCa unset to reach the untrusted-certificate path. The long connection
// and total delays mean only tests that lower them ever hit a deadline.
SmtpSettings settingsFor(const test::SmtpTestServer &server, bool trustCa = true)
{
    SmtpSettings s;
    s.serveur = QStringLiteral("127.0.0.1");
    s.port = server.port();
    s.expediteur = kUser;
    s.motDePasse = kPassword;
    if (trustCa)
        s.certificatsCa = test::SmtpTestServer::caCertificatePath();
    s.delaiConnexionMs = 10000;
    s.delaiTotalMs = 30000;
    return s;
}

// Builds a minimal message with a fixed subject and body, so tests only vary the recipients.
SmtpMessage simpleMessage(QStringList to)
{
    SmtpMessage m;
    m.destinataires = std::move(to);
    m.sujet = QStringLiteral("Test");
    m.corps = QStringLiteral("Bonjour");
    return m;
}

} // namespace

class TestSmtpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void deliversThroughStartTls_data();
    void deliversThroughStartTls();
    void wrongPasswordFailsWithoutLeakingIt_data();
    void wrongPasswordFailsWithoutLeakingIt();
    void noAuthWithoutTls_data();
    void noAuthWithoutTls();
    void invalidAddressesRefusedOthersDelivered_data();
    void invalidAddressesRefusedOthersDelivered();
    void serverRefusalIsPerRecipient();
    void untrustedCertificateFails();
    void transportFailures_data();
    void transportFailures();
    void headerInjectionIsFolded_data();
    void headerInjectionIsFolded();
    void serverRefusalReadsItsOwnWords_data();
    void serverRefusalReadsItsOwnWords();
    void lateReplyToTheMessageEndsAtTheDeadline();
    void answeredMessageDoesNotWaitForQuit_data();
    void answeredMessageDoesNotWaitForQuit();
    void implicitTlsOnPort465();
    void echoedPasswordNeverShownInPart();
};

// Starts and discards one server up front, so a setup failure is reported once, with the server's
// own error text, instead of in every test.
void TestSmtpClient::initTestCase()
{
    test::SmtpTestServer probe(kUser, kPassword);
    if (!probe.start())
        QFAIL(qPrintable(probe.errorString()));
}

// Covers each mechanism offered alone and both offered together; delivery must succeed in all
// three rows.
void TestSmtpClient::deliversThroughStartTls_data()
{
    QTest::addColumn<QStringList>("mechanisms");
    QTest::newRow("PLAIN") << QStringList{QStringLiteral("PLAIN")};
    QTest::newRow("LOGIN") << QStringList{QStringLiteral("LOGIN")};
    QTest::newRow("both offered") << QStringList{QStringLiteral("PLAIN"), QStringLiteral("LOGIN")};
}

void TestSmtpClient::deliversThroughStartTls()
{
    QFETCH(QStringList, mechanisms);
    test::SmtpTestServer::Options options;
    options.authMechanisms = mechanisms;
    test::SmtpTestServer server(kUser, kPassword, options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    SmtpMessage message;
    message.destinataires = {QStringLiteral("rh@tavelin.test"), QStringLiteral("chef@tavelin.test")};
    message.sujet = QStringLiteral("Absence - Zoé Müller le 05/03/2025");
    // Mixed line ends, a lone dot, a leading dot, a trailing blank and a long line.
    const QString longLine = QString(100, QChar(u'é'));
    message.corps = QStringLiteral("Bonjour,\r\n\nLe travailleur a été signalé absent.\r.\n..point\nfin \n") + longLine;

    const SmtpClient client(settingsFor(server));
    const SmtpSendResult result = test::await(client.envoyer(message));
    QVERIFY2(result.ok, qPrintable(result.erreur));
    QVERIFY(result.erreur.isEmpty());
    QCOMPARE(result.destinataires.size(), 2);
    // Both recipients are reported delivered and, below, share one DATA transaction rather than
    // one message each.
    QVERIFY(result.destinataires[0].delivre && result.destinataires[1].delivre);

    QCOMPARE(server.messages().size(), 1);
    const test::SmtpReceivedMessage &got = server.messages().first();
    QVERIFY(got.overTls);
    QCOMPARE(got.authenticatedUser, kUser);
    // authBeforeTls counts AUTH attempts made on the clear channel and must stay at zero.
    QCOMPARE(server.authBeforeTls(), 0);
    // indexOf gives -1 for a missing command, so this ordering check alone would pass without
    // STARTTLS; the overTls check above covers that case.
    QVERIFY(server.commands().indexOf(QStringLiteral("STARTTLS")) < server.commands().indexOf(QStringLiteral("AUTH")));
    QCOMPARE(got.mailFrom, kUser);
    QCOMPARE(got.rcptTo, message.destinataires);

    // The display name may be sent encoded, so From is compared decoded; To holds plain ASCII
    // addresses and is compared raw.
    QCOMPARE(got.decodedHeader(QStringLiteral("From")), QStringLiteral("\"Tavelin Brelvane\" <%1>").arg(kUser));
    QCOMPARE(got.header(QStringLiteral("To")), QStringLiteral("rh@tavelin.test, chef@tavelin.test"));
    // The subject contains accented characters, so it must travel as a UTF-8 encoded word and
    // decode back to the original.
    QVERIFY(got.header(QStringLiteral("Subject")).startsWith(QStringLiteral("=?UTF-8?")));
    QCOMPARE(got.decodedHeader(QStringLiteral("Subject")), message.sujet);
    // Date must follow the RFC 5322 form, for example "Wed, 5 Mar 2025 08:07:06 +0100".
    QVERIFY(QRegularExpression(QStringLiteral(R"(^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d [+-]\d{4}$)"))
                .match(got.header(QStringLiteral("Date")))
                .hasMatch());
    // Message-ID is a 36-character lowercase UUID at the sender's domain, inside angle brackets.
    QVERIFY(QRegularExpression(QStringLiteral(R"(^<[0-9a-f-]{36}@tavelin\.test>$)"))
                .match(got.header(QStringLiteral("Message-ID")))
                .hasMatch());
    QCOMPARE(got.header(QStringLiteral("MIME-Version")), QStringLiteral("1.0"));
    QCOMPARE(got.header(QStringLiteral("Content-Type")), QStringLiteral("text/plain; charset=UTF-8"));

    // Every line ends with CRLF and stays within the SMTP line limit.
    QVERIFY(got.data.endsWith("\r\n"));
    // After chopping the final CRLF and splitting on LF, each piece must end with CR; the last
    // piece has none because its CRLF was chopped.
    const QList<QByteArray> lines = got.data.chopped(2).split('\n');
    for (const QByteArray &line : lines) {
        QVERIFY2(line.isEmpty() || line.endsWith('\r') || &line == &lines.last(), line.constData());
        // The 100 'é' line is 200 bytes in UTF-8, so it can only pass this 78-byte limit if the
        // body was transfer-encoded and wrapped.
        QVERIFY(line.size() <= 78);
    }
    // Lone CR and lone LF both come back as CRLF, the dot lines survive dot-stuffing unchanged,
    // the trailing space is kept and a final CRLF is added.
    QCOMPARE(got.textBody(),
             QStringLiteral("Bonjour,\r\n\r\nLe travailleur a été signalé absent.\r\n.\r\n..point\r\nfin \r\n") + longLine
                 + QStringLiteral("\r\n"));
}

void TestSmtpClient::wrongPasswordFailsWithoutLeakingIt_data()
{
    QTest::addColumn<QString>("mechanism");
    QTest::addColumn<bool>("refuseAuth");
    QTest::newRow("PLAIN, wrong password") << QStringLiteral("PLAIN") << false;
    QTest::newRow("LOGIN, wrong password") << QStringLiteral("LOGIN") << false;
    // The third row keeps the right password while the server refuses every AUTH, so the no-leak
    // checks also cover the real password.
    QTest::newRow("server refuses every AUTH") << QStringLiteral("PLAIN") << true;
}

void TestSmtpClient::wrongPasswordFailsWithoutLeakingIt()
{
    QFETCH(QString, mechanism);
    QFETCH(bool, refuseAuth);
    test::SmtpTestServer::Options options;
    options.authMechanisms = {mechanism};
    options.refuseAuth = refuseAuth;
    test::SmtpTestServer server(kUser, kPassword, options);
    QVERIFY(server.start());

    SmtpSettings settings = settingsFor(server);
    if (!refuseAuth)
        settings.motDePasse = QStringLiteral("mauvaismotdepasse");
    const SmtpSendResult result = test::await(SmtpClient(settings).envoyer(simpleMessage({QStringLiteral("a@b.test")})));
    QVERIFY(!result.ok);
    QVERIFY(!result.auMoinsUnDelivre());
    QVERIFY2(result.erreur.startsWith(QStringLiteral("Authentification refusée")), qPrintable(result.erreur));
    QVERIFY(!result.echecTransport);
    // PLAIN and LOGIN send credentials in base64, so neither the plain nor the base64 form may
    // appear in the error.
    QVERIFY(!result.erreur.contains(settings.motDePasse));
    QVERIFY(!result.erreur.contains(QString::fromLatin1(settings.motDePasse.toUtf8().toBase64())));
    QCOMPARE(result.destinataires.size(), 1);
    QCOMPARE(result.destinataires[0].erreur, result.erreur);
    // Exactly one failed attempt is recorded: the client does not retry, and no MAIL follows the
    // refusal.
    QCOMPARE(server.failedAuths(), 1);
    QVERIFY(server.messages().isEmpty());
    QVERIFY(!server.commands().contains(QStringLiteral("MAIL")));
}

void TestSmtpClient::noAuthWithoutTls_data()
{
    QTest::addColumn<bool>("offerStartTls");
    QTest::addColumn<bool>("refuseStartTls");
    // In both rows the server would accept AUTH in clear, so only the client's refusal keeps the
    // credentials off the plain channel.
    QTest::newRow("STARTTLS not offered, AUTH offered in clear") << false << false;
    QTest::newRow("STARTTLS offered then refused") << true << true;
}

void TestSmtpClient::noAuthWithoutTls()
{
    QFETCH(bool, offerStartTls);
    QFETCH(bool, refuseStartTls);
    test::SmtpTestServer::Options options;
    options.offerStartTls = offerStartTls;
    options.refuseStartTls = refuseStartTls;
    // Makes the server advertise AUTH before TLS, which means only the client can be what keeps
    // AUTH from being sent.
    options.authWithoutTls = true;
    test::SmtpTestServer server(kUser, kPassword, options);
    QVERIFY(server.start());

    const SmtpSendResult result = test::await(SmtpClient(settingsFor(server)).envoyer(simpleMessage({QStringLiteral("a@b.test")})));
    QVERIFY(!result.ok);
    QVERIFY2(result.erreur.contains(QStringLiteral("STARTTLS")), qPrintable(result.erreur));
    // Missing TLS is reported as a transport failure, not as an authentication refusal.
    QVERIFY(result.echecTransport);
    QCOMPARE(server.authBeforeTls(), 0);
    QVERIFY(!server.commands().contains(QStringLiteral("AUTH")));
    QVERIFY(!server.commands().contains(QStringLiteral("MAIL")));
    QVERIFY(server.messages().isEmpty());
}

// Every row must fail adresseValide, from missing parts to control characters, list separators and
// angle brackets; the last row is the empty string.
void TestSmtpClient::invalidAddressesRefusedOthersDelivered_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("no @") << QStringLiteral("rh.tavelin.test");
    QTest::newRow("nothing before @") << QStringLiteral("@tavelin.test");
    QTest::newRow("nothing after @") << QStringLiteral("rh@");
    QTest::newRow("space") << QStringLiteral("rh @tavelin.test");
    QTest::newRow("CRLF injection") << QStringLiteral("rh@tavelin.test\r\nBcc: x@evil.test");
    QTest::newRow("LF") << QStringLiteral("rh@tavelin.test\nx");
    QTest::newRow("tab") << QStringLiteral("rh@tavelin\t.test");
    QTest::newRow("NUL") << QStringLiteral("rh@tavelin.test") + QChar(u'\0');
    QTest::newRow("semicolon") << QStringLiteral("rh@tavelin.test;x@evil.test");
    QTest::newRow("comma") << QStringLiteral("rh@tavelin.test,x@evil.test");
    QTest::newRow("angle brackets") << QStringLiteral("rh@tavelin.test>SIZE=1<");
    QTest::newRow("less than") << QStringLiteral("<rh@tavelin.test");
    QTest::newRow("empty") << QString();
}

void TestSmtpClient::invalidAddressesRefusedOthersDelivered()
{
    QFETCH(QString, address);
    // Checks the static validator first, then the same address inside a real send.
    QVERIFY(!SmtpClient::adresseValide(address));

    test::SmtpTestServer server(kUser, kPassword);
    QVERIFY(server.start());
    const QString good = QStringLiteral("chef@tavelin.test");
    // The invalid address comes first and the valid one second: the invalid one must be reported
    // and skipped without stopping delivery to the other.
    const SmtpSendResult result = test::await(SmtpClient(settingsFor(server)).envoyer(simpleMessage({address, good})));
    QVERIFY(!result.ok);
    QVERIFY(result.auMoinsUnDelivre());
    QCOMPARE(result.destinataires.size(), 2);
    QCOMPARE(result.destinataires[0].adresse, address);
    QVERIFY(!result.destinataires[0].delivre);
    QVERIFY2(result.destinataires[0].erreur.startsWith(QStringLiteral("Adresse de destinataire invalide")),
             qPrintable(result.destinataires[0].erreur));
    // The refusal text must not carry a line break taken from the address, such as the CRLF row.
    QVERIFY(!result.destinataires[0].erreur.contains(QChar(u'\n')));
    // With no overall success, the top-level error repeats the failing recipient's error.
    QCOMPARE(result.erreur, result.destinataires[0].erreur);
    QVERIFY(result.destinataires[1].delivre);

    QCOMPARE(server.messages().size(), 1);
    QCOMPARE(server.messages()[0].rcptTo, QStringList{good});
    // Only the valid address reaches RCPT and the To header, and no Bcc header gets in through an
    // address.
    QCOMPARE(server.messages()[0].header(QStringLiteral("To")), good);
    QVERIFY(server.messages()[0].header(QStringLiteral("Bcc")).isNull());
}

// The server answers 550 at RCPT for one address. The two sends on the same client separate a
// partial refusal from a full one.
void TestSmtpClient::serverRefusalIsPerRecipient()
{
    test::SmtpTestServer::Options options;
    options.rejectedRecipients = {QStringLiteral("inconnu@tavelin.test")};
    test::SmtpTestServer server(kUser, kPassword, options);
    QVERIFY(server.start());
    const SmtpClient client(settingsFor(server));

    const SmtpSendResult partial = test::await(
        client.envoyer(simpleMessage({QStringLiteral("inconnu@tavelin.test"), QStringLiteral("rh@tavelin.test")})));
    QVERIFY(!partial.ok);
    QVERIFY(partial.auMoinsUnDelivre());
    QVERIFY(!partial.destinataires[0].delivre);
    // The server's 550 code is kept in that recipient's error text.
    QVERIFY2(partial.destinataires[0].erreur.contains(QStringLiteral("550")), qPrintable(partial.destinataires[0].erreur));
    QVERIFY(partial.destinataires[1].delivre);
    QVERIFY(!partial.echecTransport);
    QCOMPARE(server.messages().size(), 1);
    QCOMPARE(server.messages()[0].rcptTo, QStringList{QStringLiteral("rh@tavelin.test")});

    // Second send on the same client, to the refused address only: no message is stored, so the
    // count stays at one.
    const SmtpSendResult none = test::await(client.envoyer(simpleMessage({QStringLiteral("inconnu@tavelin.test")})));
    QVERIFY(!none.ok);
    QVERIFY(!none.auMoinsUnDelivre());
    QVERIFY2(none.erreur.startsWith(QStringLiteral("Destinataire refusé")), qPrintable(none.erreur));
    QVERIFY(!none.echecTransport); // the server answers: the next message may go
    QVERIFY(none.destinataires[0].erreur.contains(QStringLiteral("550")));
    QCOMPARE(server.messages().size(), 1);
}

// settingsFor with false leaves the CA unset, so the handshake fails before any AUTH and counts as
// a transport failure.
void TestSmtpClient::untrustedCertificateFails()
{
    test::SmtpTestServer server(kUser, kPassword);
    QVERIFY(server.start());
    const SmtpSendResult result =
        test::await(SmtpClient(settingsFor(server, false)).envoyer(simpleMessage({QStringLiteral("a@b.test")})));
    QVERIFY(!result.ok);
    QVERIFY2(result.erreur.contains(QStringLiteral("certificat")), qPrintable(result.erreur));
    QVERIFY(result.echecTransport);
    QVERIFY(!server.commands().contains(QStringLiteral("AUTH")));
    QVERIFY(server.messages().isEmpty());
}

// kind selects how the settings or server are broken; expected is the prefix the error must start
// with.
void TestSmtpClient::transportFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nobody listening") << QStringLiteral("closed") << QStringLiteral("Connexion impossible");
    QTest::newRow("server never answers") << QStringLiteral("silent") << QStringLiteral("Délai dépassé");
    QTest::newRow("CA file missing") << QStringLiteral("badca") << QStringLiteral("Fichier de certificats illisible");
    QTest::newRow("invalid server name") << QStringLiteral("badhost") << QStringLiteral("Serveur SMTP invalide");
    QTest::newRow("invalid sender") << QStringLiteral("badsender") << QStringLiteral("Adresse d'expéditeur invalide");
}

void TestSmtpClient::transportFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    test::SmtpTestServer::Options options;
    options.silent = kind == QLatin1String("silent");
    test::SmtpTestServer server(kUser, kPassword, options);
    QVERIFY(server.start());
    SmtpSettings settings = settingsFor(server);
    if (kind == QLatin1String("closed")) {
        // Takes a free port, then closes the listener, so the client connects to a port where
        // nothing listens.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        settings.port = closed.serverPort();
        closed.close();
    } else if (kind == QLatin1String("silent")) {
        // With the silent server, this 300 ms total deadline is what ends the send.
        settings.delaiTotalMs = 300;
    } else if (kind == QLatin1String("badca")) {
        settings.certificatsCa = QStringLiteral("/nonexistent/ca.pem");
    } else if (kind == QLatin1String("badhost")) {
        // The '/' and '?' make the server name invalid before any connection is tried.
        settings.serveur = QStringLiteral("127.0.0.1/x?y");
    } else if (kind == QLatin1String("badsender")) {
        // The CRLF in the sender must be refused rather than written into MAIL FROM or the
        // headers.
        settings.expediteur = QStringLiteral("a@b\r\nBcc: c@d");
    }
    const SmtpSendResult result = test::await(SmtpClient(settings).envoyer(simpleMessage({QStringLiteral("a@b.test")})));
    QVERIFY(!result.ok);
    QVERIFY(result.echecTransport);
    QVERIFY2(result.erreur.startsWith(expected), qPrintable(result.erreur));
    QVERIFY(!result.erreur.contains(kPassword));
    // Even a transport failure reports one entry per recipient, here marked not delivered.
    QCOMPARE(result.destinataires.size(), 1);
    QVERIFY(!result.destinataires[0].delivre);
    QVERIFY(server.messages().isEmpty());
}

// Each row gives a subject, a sender name and the subject expected after decoding; the name rows
// keep the plain subject "Sujet".
void TestSmtpClient::headerInjectionIsFolded_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("decodedSubject");
    QTest::newRow("plain ASCII")
        << QStringLiteral("Test - Tavelin Brelvane") << QStringLiteral("Tavelin Brelvane") << QStringLiteral("Test - Tavelin Brelvane");
    // A removed line break leaves a space: the words stay apart.
    QTest::newRow("CRLF in subject")
        << QStringLiteral("Rappel\r\nBcc: x@evil.test") << QStringLiteral("Tavelin Brelvane") << QStringLiteral("Rappel Bcc: x@evil.test");
    QTest::newRow("LF in subject")
        << QStringLiteral("Absence - Jean\nBcc: x@evil.test") << QStringLiteral("Tavelin Brelvane")
        << QStringLiteral("Absence - Jean Bcc: x@evil.test");
    QTest::newRow("CR in accented subject")
        << QStringLiteral("Absence - Zoé\rBcc: x@evil.test") << QStringLiteral("Tavelin Brelvane")
        << QStringLiteral("Absence - Zoé Bcc: x@evil.test");
    QTest::newRow("CRLF in name")
        << QStringLiteral("Sujet") << QStringLiteral("Nom\r\nBcc: x@evil.test") << QStringLiteral("Sujet");
    QTest::newRow("quote in name") << QStringLiteral("Sujet") << QStringLiteral("Le \"chef\"") << QStringLiteral("Sujet");
    QTest::newRow("accents in name") << QStringLiteral("Sujet") << QStringLiteral("Société Élevage") << QStringLiteral("Sujet");
    // The name rows check quoting, encoding and folding of a long encoded display name.
    QTest::newRow("long accented name")
        << QStringLiteral("Sujet") << QStringLiteral("Société d'élevage ") + QString(30, QChar(u'é')) << QStringLiteral("Sujet");
    // Forty 'ß', a euro sign and an emoji make the encoded subject far longer than one line, so it
    // must fold and still decode to the original.
    QTest::newRow("long accented subject")
        << QStringLiteral("Rappel VISA - Document A1 - ") + QString(40, QChar(u'ß')) + QStringLiteral(" € 😀 fin")
        << QStringLiteral("Tavelin Brelvane")
        << QStringLiteral("Rappel VISA - Document A1 - ") + QString(40, QChar(u'ß')) + QStringLiteral(" € 😀 fin");
    // Text that already looks like an encoded word must come back literally, so the client cannot
    // have passed it through raw for a reader to decode.
    QTest::newRow("encoded-word look-alike")
        << QStringLiteral("=?UTF-8?B?SGk=?=") << QStringLiteral("Tavelin Brelvane") << QStringLiteral("=?UTF-8?B?SGk=?=");
}

void TestSmtpClient::headerInjectionIsFolded()
{
    QFETCH(QString, subject);
    QFETCH(QString, name);
    QFETCH(QString, decodedSubject);
    SmtpSettings settings;
    settings.expediteur = kUser;
    settings.nomExpediteur = name;
    SmtpMessage message;
    message.sujet = subject;
    message.corps = QStringLiteral("x");
    test::SmtpReceivedMessage parsed;
    // composer is called without a network. The fixed time and id make Date and Message-ID exact:
    // an offset of 3600 seconds must appear as +0100.
    parsed.data = SmtpClient::composer(settings, message, {QStringLiteral("rh@tavelin.test")},
                                       QDateTime(QDate(2025, 3, 5), QTime(8, 7, 6), Qt::OffsetFromUTC, 3600),
                                       QStringLiteral("id@tavelin.test"));

    // Exactly the headers written, none smuggled in; folds are CRLF followed by a blank.
    QList<QByteArray> lines = parsed.rawHeaders().split('\n');
    // rawHeaders ends with LF, so splitting leaves one trailing empty element, which is removed
    // here.
    QCOMPARE(lines.takeLast(), QByteArray());
    QStringList names;
    for (const QByteArray &line : lines) {
        QVERIFY(line.endsWith('\r'));
        // A CR may only be the last byte of a line, so no header is split by a bare CR.
        QVERIFY(!line.chopped(1).contains('\r'));
        QVERIFY2(line.size() <= 77, line.constData()); // 76 and the CR
        // Folded continuation lines start with a space, so only header starts are collected; the
        // exact list below proves no extra header slipped in.
        if (!line.startsWith(' '))
            names.append(QString::fromLatin1(line.left(line.indexOf(':'))));
    }
    QCOMPARE(names, (QStringList{QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Subject"),
                                 QStringLiteral("Date"), QStringLiteral("Message-ID"), QStringLiteral("MIME-Version"),
                                 QStringLiteral("Content-Type"), QStringLiteral("Content-Transfer-Encoding")}));
    QCOMPARE(parsed.decodedHeader(QStringLiteral("Subject")), decodedSubject);
    QString expectedName = name;
    // A CRLF in the name is expected to come back as a single space, as it does in subjects.
    expectedName.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    const QString from = parsed.decodedHeader(QStringLiteral("From"));
    QVERIFY2(from.endsWith(QStringLiteral(" <%1>").arg(kUser)), qPrintable(from));
    // Drops " <", the address and ">", which is the address length plus 3 characters.
    QString shownName = from.chopped(kUser.size() + 3);
    // A quoted display name is unquoted and its \" escapes undone before comparing. For example,
    // Le "chef" is sent as "Le \"chef\"".
    if (shownName.startsWith(QChar(u'"')))
        shownName = shownName.mid(1).chopped(1).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    QCOMPARE(shownName, expectedName);
    QCOMPARE(parsed.header(QStringLiteral("Date")), QStringLiteral("Wed, 5 Mar 2025 08:07:06 +0100"));
    QCOMPARE(parsed.header(QStringLiteral("Message-ID")), QStringLiteral("<id@tavelin.test>"));
}

void TestSmtpClient::serverRefusalReadsItsOwnWords_data()
{
    // Exactly one of greeting and dataReply is set per row. The other columns give the error
    // prefix, whether each recipient's refusal is final, and whether it counts as a transport
    // failure.
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArray>("dataReply");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("definitif");
    QTest::addColumn<bool>("transport");
    // A 421 greeting is temporary and ends the connection, so it counts as transport.
    QTest::newRow("421 greeting") << QByteArray("421 4.3.2 Trop de connexions, revenez plus tard") << QByteArray()
                                  << QStringLiteral("Le serveur SMTP refuse la connexion pour le moment") << false << true;
    QTest::newRow("554 greeting") << QByteArray("554 5.7.1 Votre adresse est bannie") << QByteArray()
                                  << QStringLiteral("Le serveur SMTP refuse la connexion (") << false << true;
    // A 5xx answer to the data is final for each recipient but is not a transport failure; the 4xx
    // rows below are temporary.
    QTest::newRow("554 after the data") << QByteArray() << QByteArray("554 5.7.1 Message refuse comme indesirable")
                                        << QStringLiteral("Message refusé par le serveur SMTP (") << true << false;
    QTest::newRow("552 after the data") << QByteArray() << QByteArray("552 5.3.4 Message trop volumineux")
                                        << QStringLiteral("Message refusé par le serveur SMTP (") << true << false;
    QTest::newRow("451 after the data") << QByteArray() << QByteArray("451 4.3.0 Erreur locale, reessayez")
                                        << QStringLiteral("Message refusé pour le moment") << false << false;
    // A 421 after the data is temporary, and because the server closes, it also counts as
    // transport.
    QTest::newRow("421 after the data") << QByteArray() << QByteArray("421 4.4.2 Fermeture du service")
                                        << QStringLiteral("Message refusé pour le moment") << false << true;
}

// Whatever the server turns away, its code and text are shown; a 5xx to the message is final
// for each recipient, as at RCPT.
void TestSmtpClient::serverRefusalReadsItsOwnWords()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, dataReply);
    QFETCH(QString, start);
    QFETCH(bool, definitif);
    QFETCH(bool, transport);
    test::SmtpTestServer::Options options;
    options.greeting = greeting;
    options.dataReply = dataReply;
    test::SmtpTestServer server(kUser, kPassword, options);
    QVERIFY(server.start());

    const SmtpSendResult result = test::await(SmtpClient(settingsFor(server)).envoyer(
        simpleMessage({QStringLiteral("rh@tavelin.test"), QStringLiteral("chef@tavelin.test")})));
    // Whichever reply the row configured is the one whose exact text must appear in the error.
    const QByteArray words = greeting.isEmpty() ? dataReply : greeting;
    QVERIFY(!result.ok);
    QVERIFY(!result.auMoinsUnDelivre());
    QVERIFY2(result.erreur.startsWith(start), qPrintable(result.erreur));
    QVERIFY2(result.erreur.contains(QString::fromLatin1(words)), qPrintable(result.erreur));
    QCOMPARE(result.echecTransport, transport);
    QCOMPARE(result.destinataires.size(), 2);
    // Every recipient carries the same error text and the same finality.
    for (const SmtpRecipientResult &r : result.destinataires) {
        QCOMPARE(r.erreur, result.erreur);
        QCOMPARE(r.definitif, definitif);
    }
    QVERIFY(server.messages().isEmpty());
}

// A server that echoes the password in a long refusal: the text shown is cut, and no part of
// the password survives the cut.
void TestSmtpClient::echoedPasswordNeverShownInPart()
{
    // The prefix is under 200 bytes and the password takes it past 200, so any cut near 200 falls
    // inside the password.
    const QByteArray debut = "554 5.7.1 Refus pour " + QByteArray(160, '.') + " mot de passe ";
    QVERIFY(debut.size() < 200 && debut.size() + kPassword.size() > 200);
    test::SmtpTestServer::Options options;
    options.dataReply = debut + kPassword.toUtf8() + " refuse";
    test::SmtpTestServer server(kUser, kPassword, options);
    QVERIFY(server.start());

    const SmtpSendResult result =
        test::await(SmtpClient(settingsFor(server)).envoyer(simpleMessage({QStringLiteral("rh@tavelin.test")})));
    QVERIFY(!result.ok);
    QVERIFY2(result.erreur.startsWith(QStringLiteral("Message refusé par le serveur SMTP (554 5.7.1 Refus pour")),
             qPrintable(result.erreur));
    // Even the first four characters are absent, and the *** marks where the text was masked.
    QVERIFY2(!result.erreur.contains(kPassword.left(4)), qPrintable(result.erreur));
    QVERIFY(result.erreur.contains(QStringLiteral("***")));
}

// The server takes the data and keeps its reply far past the message's deadline: the send
// gives up at its deadline, never on the server's own time.
void TestSmtpClient::lateReplyToTheMessageEndsAtTheDeadline()
{
    test::SmtpTestServer::Options options;
    // The server receives the data but holds its reply; the 1500 ms total deadline is what ends
    // the send.
    options.holdDataReply = true;
    test::SmtpTestServer server(kUser, kPassword, options);
    QVERIFY(server.start());
    SmtpSettings settings = settingsFor(server);
    settings.delaiTotalMs = 1500;

    QElapsedTimer chrono;
    chrono.start();
    const SmtpSendResult result = test::await(SmtpClient(settings).envoyer(simpleMessage({QStringLiteral("a@b.test")})));
    const qint64 duree = chrono.elapsed();
    // Exactly one reply was held, so the deadline expired while waiting for the answer to the
    // data.
    QCOMPARE(server.heldDataReplies(), 1);
    QVERIFY(!result.ok);
    QVERIFY(!result.auMoinsUnDelivre());
    QVERIFY2(result.erreur.startsWith(QStringLiteral("Délai dépassé")), qPrintable(result.erreur));
    QVERIFY(result.echecTransport);
    // Giving up at the deadline is not a final refusal, so the recipient is not marked definitif.
    QVERIFY(!result.destinataires[0].definitif);
    // Only checks that the deadline is applied: the server would have held it for minutes.
    QVERIFY2(duree < 30000, qPrintable(QString::number(duree)));
    // The client has left: the reply finds no one and the server keeps nothing.
    QTRY_COMPARE_WITH_TIMEOUT(server.disconnections(), 1, 30000);
    // Releasing the held replies now must count zero, matching the disconnection seen above.
    QCOMPARE(server.releaseDataReplies(), 0);
    QVERIFY(server.messages().isEmpty());
}

// A 250 to the message is the outcome: the send is delivered even though QUIT is never
// answered, and the link is closed after a short wait rather than the library's minutes.
void TestSmtpClient::answeredMessageDoesNotWaitForQuit_data()
{
    // The two rows check that the 250 decides the outcome whether or not the total deadline
    // expires during QUIT.
    QTest::addColumn<int>("delaiTotalMs");
    QTest::newRow("deadline far off") << 600000;
    // The deadline passes while QUIT waits: the message was taken all the same.
    QTest::newRow("deadline passes during QUIT") << 1500;
}

void TestSmtpClient::answeredMessageDoesNotWaitForQuit()
{
    test::SmtpTestServer::Options options;
    // The server never answers QUIT, so only the client's own short wait closes the link.
    options.silentQuit = true;
    test::SmtpTestServer server(kUser, kPassword, options);
    QVERIFY(server.start());
    SmtpSettings settings = settingsFor(server);
    QFETCH(int, delaiTotalMs);
    settings.delaiTotalMs = delaiTotalMs;

    QElapsedTimer chrono;
    chrono.start();
    const SmtpSendResult result = test::await(SmtpClient(settings).envoyer(simpleMessage({QStringLiteral("a@b.test")})));
    QVERIFY2(result.ok, qPrintable(result.erreur));
    QVERIFY(result.destinataires[0].delivre);
    QCOMPARE(server.messages().size(), 1);
    // QUIT is still sent even though its reply is never awaited for the result.
    QTRY_VERIFY_WITH_TIMEOUT(server.commands().contains(QStringLiteral("QUIT")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(server.disconnections(), 1, 60000);
    // Far above the client's short wait, far below the library's own two minutes.
    QVERIFY2(chrono.elapsed() < 60000, qPrintable(QString::number(chrono.elapsed())));
}

void TestSmtpClient::implicitTlsOnPort465()
{
    test::SmtpTestServer::Options options;
    // The server speaks TLS from its first byte, so the client must set tlsImplicite to match.
    options.implicitTls = true;
    test::SmtpTestServer server(kUser, kPassword, options);
    QVERIFY(server.start());
    SmtpSettings settings = settingsFor(server);
    settings.tlsImplicite = true;
    const SmtpSendResult result = test::await(SmtpClient(settings).envoyer(simpleMessage({QStringLiteral("a@b.test")})));
    QVERIFY2(result.ok, qPrintable(result.erreur));
    QCOMPARE(server.messages().size(), 1);
    QVERIFY(server.messages()[0].overTls);
    QCOMPARE(server.authBeforeTls(), 0);
    // With implicit TLS there is no STARTTLS upgrade, and still no AUTH on a clear channel.
    QVERIFY(!server.commands().contains(QStringLiteral("STARTTLS")));

    // The installation's port says which: 465 is TLS from the start, any other STARTTLS.
    for (const int port : {465, 587, 25}) {
        // Each pass installs a process-wide configuration that EmailService reads, so it is reset
        // after the loop.
        Configuration c;
        c.smtp.port = port;
        Configuration::installer(c);
        QCOMPARE(EmailService::smtpServer().tlsImplicite, port == 465);
    }
    // Restores the default configuration so later tests do not inherit the last port installed.
    Configuration::resetForTesting();
}

QTEST_GUILESS_MAIN(TestSmtpClient)
#include "tst_smtp_client.moc"
