#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace test {

class SmtpTestSession;

// One message taken by the server: the envelope and the DATA as received (dot-unstuffed,
// CRLF line ends, without the final ".").
struct SmtpReceivedMessage
{
    QString mailFrom;
    QStringList rcptTo;
    QByteArray data;
    QString authenticatedUser;
    bool overTls = false;

    // The header block and the body as sent.
    QByteArray rawHeaders() const;
    QByteArray rawBody() const;
    // A header's value with its folds removed (the first of that name); null when absent.
    QString header(const QString &name) const;
    // The same with RFC 2047 encoded words decoded.
    QString decodedHeader(const QString &name) const;
    // The body decoded by its Content-Transfer-Encoding (UTF-8 text).
    QString textBody() const;

    static QString decodeEncodedWords(const QString &value);
    static QByteArray decodeQuotedPrintable(const QByteArray &data);
};

// A real SMTP server on 127.0.0.1 (free port) driven by the calling thread's event loop:
// EHLO/HELO, STARTTLS (Qt TLS with the shared test certificates), AUTH PLAIN and LOGIN,
// MAIL, RCPT, DATA, RSET, NOOP, QUIT. The client may run on another thread.
class SmtpTestServer : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        bool offerStartTls = true;
        // Answer STARTTLS with 454 even though it is offered.
        bool refuseStartTls = false;
        // Advertise (and accept) AUTH before TLS: a trap for a client that would use it.
        bool authWithoutTls = false;
        QStringList authMechanisms{QStringLiteral("PLAIN"), QStringLiteral("LOGIN")};
        // Answer every AUTH with 535, whatever the credentials.
        bool refuseAuth = false;
        // MAIL needs a successful AUTH.
        bool requireAuth = true;
        // RCPT TO of these addresses (compared without case) gets 550.
        QStringList rejectedRecipients;
        // RCPT TO of these addresses gets 451 (try again later).
        QStringList deferredRecipients;
        // Accept connections and never answer.
        bool silent = false;
        // Accept connections and greet only at releaseGreetings(): a server that has not
        // greeted yet, as long as the test wishes.
        bool holdGreeting = false;
        // TLS from the first byte (port 465), the greeting sent once it is up; no STARTTLS.
        bool implicitTls = false;
        // The greeting line; empty: "220 ...". A 4xx or 5xx one turns the client away.
        QByteArray greeting;
        // The reply to the end of the data; empty: "250 2.0.0 OK queued". The message is kept
        // only when the reply is a 2xx.
        QByteArray dataReply;
        // That reply waits for releaseDataReplies(); a message whose client has left by then
        // is dropped, as a server that did not get to say it took it.
        bool holdDataReply = false;
        // QUIT gets no answer and the link stays open.
        bool silentQuit = false;
    };

    SmtpTestServer(QString user, QString password, Options options, QObject *parent = nullptr);
    SmtpTestServer(QString user, QString password, QObject *parent = nullptr);
    ~SmtpTestServer() override;

    // Listens on 127.0.0.1 at a free port; false with errorString() otherwise.
    bool start();
    quint16 port() const;
    QString errorString() const;
    // PEM file of the CA that signed the server's certificate.
    static QString caCertificatePath();
    // Installs a configuration whose SMTP submission goes to this server, as `user`.
    void installConfiguration() const;

    // Applies to the commands that come after (a running session included).
    void setOptions(Options options) { m_options = std::move(options); }

    const QList<SmtpReceivedMessage> &messages() const { return m_messages; }
    // Replies to the end of the data held so far (holdDataReply), not yet released.
    int heldDataReplies() const { return int(m_held.size()); }
    // Sends the held replies on the links still open; gives how many went.
    int releaseDataReplies();
    // Links accepted and not greeted yet (holdGreeting).
    int heldGreetings() const { return int(m_greetingsHeld.size()); }
    // Greets the links held so far, those still open; gives how many.
    int releaseGreetings();
    // Verbs of every command received, in order, upper case ("EHLO", "STARTTLS", "AUTH", ...);
    // AUTH continuation lines are not commands and are not listed.
    const QStringList &commands() const { return m_commands; }
    // AUTH commands received before TLS was up.
    int authBeforeTls() const { return m_authBeforeTls; }
    int failedAuths() const { return m_failedAuths; }
    int connections() const { return m_connections; }
    // Links closed, by either side.
    int disconnections() const { return m_disconnections; }

Q_SIGNALS:
    void messageReceived();
    // A reply to the end of the data is held (holdDataReply).
    void dataReplyHeld();
    // A link is accepted and its greeting held (holdGreeting).
    void greetingHeld();

private:
    friend class SmtpTestSession;
    class Listener;

    QString m_user;
    QString m_password;
    Options m_options;
    Listener *m_listener = nullptr;
    QString m_error;
    QList<SmtpReceivedMessage> m_messages;
    QList<QPair<QPointer<SmtpTestSession>, SmtpReceivedMessage>> m_held;
    QList<QPointer<SmtpTestSession>> m_greetingsHeld;
    QStringList m_commands;
    int m_authBeforeTls = 0;
    int m_failedAuths = 0;
    int m_connections = 0;
    int m_disconnections = 0;
};

} // namespace test
