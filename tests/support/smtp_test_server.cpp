#include "support/smtp_test_server.h"

#include "support/test_certificates.h"

#include "services/configuration.h"

#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStringDecoder>

#include <utility>

namespace test {

// ---- Received message helpers ----

QByteArray SmtpReceivedMessage::rawHeaders() const
{
    // The header block ends at the first empty line. With no such line, the whole data counts as
    // headers. The end + 2 keeps the CRLF that closes the last header line, so "A: 1\r\n\r\nx"
    // gives "A: 1\r\n".
    const qsizetype end = data.indexOf("\r\n\r\n");
    return end < 0 ? data : data.left(end + 2);
}

QByteArray SmtpReceivedMessage::rawBody() const
{
    // Skips the four bytes of the blank line. With no blank line the body is empty, matching
    // rawHeaders taking everything.
    const qsizetype end = data.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : data.mid(end + 4);
}

QString SmtpReceivedMessage::header(const QString &name) const
{
    // Unfolding joins a continuation line to the one before it, so "Subject: a\r\n b" becomes
    // "Subject: a b". A tab fold keeps its tab.
    QByteArray unfolded = rawHeaders();
    unfolded.replace("\r\n ", " ");
    unfolded.replace("\r\n\t", "\t");
    // The colon is part of the match, so asking for "To" does not pick up a "To-Extra:" line.
    // Lowercasing both sides makes the lookup ignore case.
    const QByteArray wanted = name.toLatin1().toLower() + ':';
    // Splitting on LF alone leaves a CR at the end of each line; trimmed() removes it along with
    // the blanks after the colon. Only the first line with that name is returned.
    for (const QByteArray &line : unfolded.split('\n')) {
        if (line.toLower().startsWith(wanted))
            return QString::fromUtf8(line.mid(wanted.size()).trimmed());
    }
    // Null rather than empty, so a caller can tell an absent header from an empty one.
    return {};
}

QString SmtpReceivedMessage::decodedHeader(const QString &name) const
{
    return decodeEncodedWords(header(name));
}

QString SmtpReceivedMessage::textBody() const
{
    // Any other encoding, or none, leaves the bytes as sent. The result is always read as UTF-8,
    // whatever charset the message declares.
    const QString encoding = header(QStringLiteral("Content-Transfer-Encoding")).toLower();
    QByteArray body = rawBody();
    if (encoding == QLatin1String("quoted-printable"))
        body = decodeQuotedPrintable(body);
    else if (encoding == QLatin1String("base64"))
        body = QByteArray::fromBase64(body);
    return QString::fromUtf8(body);
}

QString SmtpReceivedMessage::decodeEncodedWords(const QString &value)
{
    // Captures the charset, the B or Q letter and the encoded text. The charset is not used; the
    // decoded bytes are always taken as UTF-8.
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?]+)\?([bBqQ])\?([^?]*)\?=)"));
    QByteArray out;
    qsizetype position = 0;
    bool lastWasWord = false;
    auto it = word.globalMatch(value);
    while (it.hasNext()) {
        const auto match = it.next();
        // This is the plain text between the previous match, or the start, and this word. It is
        // dropped only when it is all blanks and follows a word, so "=?x?Q?a?= =?x?Q?b?=" yields
        // "ab". Text before the first word always stays.
        const QString between = value.mid(position, match.capturedStart() - position);
        // Blanks between two encoded words are not part of the text.
        if (!(lastWasWord && between.trimmed().isEmpty()))
            out += between.toUtf8();
        const QByteArray text = match.captured(3).toLatin1();
        if (match.captured(2).toUpper() == QLatin1String("B")) {
            out += QByteArray::fromBase64(text);
        } else {
            // Q encoding is quoted-printable in which '_' stands for a space, so "a_b=3F" decodes
            // to "a b?".
            QByteArray q = text;
            q.replace('_', ' ');
            out += decodeQuotedPrintable(q);
        }
        position = match.capturedEnd();
        lastWasWord = true;
    }
    // Adds the text after the last word, or the whole value when no word matched.
    out += value.mid(position).toUtf8();
    return QString::fromUtf8(out);
}

// Decodes "=XY" hex escapes and drops "=CRLF" soft line breaks, so "caf=C3=A9=\r\n!" gives the
// UTF-8 bytes of "café!". A '=' without two characters after it is dropped on its own.
QByteArray SmtpReceivedMessage::decodeQuotedPrintable(const QByteArray &data)
{
    QByteArray out;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] != '=') {
            out += data[i];
        } else if (data.mid(i + 1, 2) == "\r\n") {
            i += 2; // soft line break
        } else if (i + 2 < data.size()) {
            // toInt with base 16 turns the two characters into one byte, "41" giving 'A'. The i +=
            // 2 and the loop's own increment together step past the escape.
            out += char(data.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// ---- Sessions ----

class SmtpTestSession : public QObject
{
public:
    // The Listener creates one session per accepted descriptor, and the server owns it as its
    // QObject parent. The session deletes itself once its socket disconnects, which is why the
    // server keeps QPointers to it.
    SmtpTestSession(SmtpTestServer *server, qintptr descriptor)
        : QObject(server)
        , m_server(server)
        , m_socket(new QSslSocket(this))
    {
        m_socket->setSocketDescriptor(descriptor);
        // The certificate and key are set even on a plain connection, so a later STARTTLS can use
        // them.
        const TestCertificates &certificates = TestCertificates::shared();
        m_socket->setLocalCertificate(certificates.certificate());
        m_socket->setPrivateKey(certificates.key());
        connect(m_socket, &QSslSocket::readyRead, this, &SmtpTestSession::read);
        connect(m_socket, &QSslSocket::disconnected, this, [this] {
            // After counting, the session deletes itself on the next event loop turn; held entries
            // pointing at it then read as null.
            ++m_server->m_disconnections;
            deleteLater();
        });
        // A client refusing the certificate just drops the connection.
        connect(m_socket, &QSslSocket::sslErrors, this, [] {});
        // With implicit TLS nothing is sent until the handshake completes; greet then runs from
        // the encrypted signal.
        if (options().implicitTls) {
            connect(m_socket, &QSslSocket::encrypted, this, &SmtpTestSession::greet);
            m_socket->startServerEncryption();
        } else {
            greet();
        }
    }

    // The held reply to the end of the data, on a link still open: the message is the
    // server's only once it said so.
    bool finishData(const SmtpReceivedMessage &message)
    {
        // A link that closed while the reply was held gets nothing, and its message is not
        // recorded. releaseDataReplies counts only true results.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        // An empty dataReply means the default reply. Only a reply starting with '2' adds the
        // message to messages() and emits messageReceived, so a "452 ..." reply is sent but
        // nothing is kept.
        const QByteArray line = options().dataReply.isEmpty() ? QByteArray("250 2.0.0 OK queued") : options().dataReply;
        reply(line);
        if (line.startsWith('2')) {
            m_server->m_messages.append(message);
            Q_EMIT m_server->messageReceived();
        }
        return true;
    }

    void greet()
    {
        // While holdGreeting is on and this session has not been released, it queues itself on the
        // server instead of writing. releaseGreeting sets m_greetingReleased, so the next call
        // goes through.
        if (options().holdGreeting && !m_greetingReleased) {
            m_server->m_greetingsHeld.append(this);
            Q_EMIT m_server->greetingHeld();
            return;
        }
        // A silent server sends no greeting at all.
        if (!options().silent)
            reply(options().greeting.isEmpty() ? QByteArray("220 127.0.0.1 ESMTP test server") : options().greeting);
    }

    // The held greeting, on a link still open.
    bool releaseGreeting()
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        m_greetingReleased = true;
        greet();
        // read() left any commands that came before the greeting unread in the socket. Reading now
        // handles them after the greeting has gone out.
        read();
        return true;
    }

private:

    enum class State { Command, AuthPlain, AuthLoginUser, AuthLoginPassword, Data };

    // Reads the server's current options on every use, so setOptions takes effect from the next
    // command.
    const SmtpTestServer::Options &options() const { return m_server->m_options; }

    // Every reply is one line with CRLF added. Multi-line replies are built by calling this once
    // per line.
    void reply(const QByteArray &line) { m_socket->write(line + "\r\n"); }

    void read()
    {
        // Whatever comes before the greeting waits for it.
        if (options().holdGreeting && !m_greetingReleased)
            return;
        // Silent mode reads and discards all input, so nothing piles up in the socket.
        if (options().silent) {
            m_socket->readAll();
            return;
        }
        m_buffer += m_socket->readAll();
        qsizetype end;
        // Handles each complete CRLF line in order. A partial line stays in m_buffer until more
        // bytes arrive.
        while ((end = m_buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            handle(line);
            // Checked after each line because handle() only sets the flag after sending 220. The
            // handshake must start before any further line is read.
            if (m_startTls) {
                // Anything sent in clear after STARTTLS is dropped (command injection).
                m_startTls = false;
                m_buffer.clear();
                m_socket->startServerEncryption();
                return;
            }
        }
    }

    // Clears only the envelope. Authentication and the EHLO state survive, which is what RSET and
    // a repeated EHLO rely on.
    void resetTransaction()
    {
        m_mailFrom.clear();
        m_rcpt.clear();
        m_hasMail = false;
    }

    // Takes what lies between '<' and the next '>', so " <a@b> SIZE=10" gives "a@b". Without both
    // brackets, the trimmed argument is used whole.
    static QString address(const QByteArray &argument)
    {
        const qsizetype start = argument.indexOf('<');
        const qsizetype end = argument.indexOf('>', start);
        if (start < 0 || end < 0)
            return QString::fromUtf8(argument.trimmed());
        return QString::fromUtf8(argument.mid(start + 1, end - start - 1));
    }

    void checkCredentials(const QString &user, const QString &password)
    {
        // Every credential check, successful or not, returns the session to command state.
        m_state = State::Command;
        // refuseAuth fails even correct credentials. On success, m_user both blocks a second AUTH
        // and satisfies requireAuth for MAIL.
        if (!options().refuseAuth && user == m_server->m_user && password == m_server->m_password) {
            m_user = user;
            reply("235 2.7.0 Authentication successful");
        } else {
            ++m_server->m_failedAuths;
            reply("535 5.7.8 Authentication credentials invalid");
        }
    }

    void authPlain(const QByteArray &base64)
    {
        // A PLAIN response holds three NUL-separated parts: an authorization identity, the user
        // and the password. Only the last two are checked. Anything other than exactly three
        // parts, including an empty response, gets 501 and counts as a failed authentication.
        const QList<QByteArray> parts = QByteArray::fromBase64(base64).split('\0');
        if (parts.size() != 3) {
            m_state = State::Command;
            ++m_server->m_failedAuths;
            reply("501 5.5.2 Malformed PLAIN response");
            return;
        }
        checkCredentials(QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2]));
    }

    void handle(const QByteArray &line)
    {
        switch (m_state) {
        case State::Data:
            // A line holding only a dot ends the message. The envelope is reset before the reply
            // is sent or held, so the client can start the next transaction at once.
            if (line == ".") {
                m_state = State::Command;
                SmtpReceivedMessage message;
                message.mailFrom = m_mailFrom;
                message.rcptTo = m_rcpt;
                message.data = m_data;
                message.authenticatedUser = m_user;
                message.overTls = m_socket->isEncrypted();
                resetTransaction();
                // A held reply keeps a QPointer to this session together with a copy of the
                // message. releaseDataReplies later calls finishData if the session still exists.
                if (options().holdDataReply) {
                    m_server->m_held.append({QPointer<SmtpTestSession>(this), message});
                    Q_EMIT m_server->dataReplyHeld();
                } else {
                    finishData(message);
                }
            } else {
                // Dot-unstuffing removes a leading dot added by the client, so "..x" is stored as
                // ".x". The CRLF that read() stripped is put back.
                m_data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
            }
            return;
        case State::AuthPlain:
            // A lone '*' cancels the exchange, as it also does in the two LOGIN states below.
            if (line == "*") {
                m_state = State::Command;
                reply("501 5.7.0 Authentication cancelled");
            } else {
                authPlain(line);
            }
            return;
        case State::AuthLoginUser:
            if (line == "*") {
                m_state = State::Command;
                reply("501 5.7.0 Authentication cancelled");
                return;
            }
            // The user from the first LOGIN step is kept until the password line arrives.
            m_loginUser = QString::fromUtf8(QByteArray::fromBase64(line));
            m_state = State::AuthLoginPassword;
            reply("334 UGFzc3dvcmQ6");
            return;
        case State::AuthLoginPassword:
            if (line == "*") {
                m_state = State::Command;
                reply("501 5.7.0 Authentication cancelled");
                return;
            }
            checkCredentials(m_loginUser, QString::fromUtf8(QByteArray::fromBase64(line)));
            return;
        case State::Command:
            break;
        }

        // The verb is everything before the first space, upper-cased, so "mail FROM:<a>" gives
        // verb MAIL and argument "FROM:<a>". Every line that reaches this point is logged as a
        // command, unknown ones included.
        const qsizetype blank = line.indexOf(' ');
        const QByteArray verb = (blank < 0 ? line : line.left(blank)).toUpper();
        const QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1);
        m_server->m_commands.append(QString::fromLatin1(verb));
        const bool tls = m_socket->isEncrypted();
        // AUTH is advertised and accepted only over TLS, unless authWithoutTls allows it, and
        // never when no mechanism is configured.
        const bool authOffered = (tls || options().authWithoutTls) && !options().authMechanisms.isEmpty();

        if (verb == "EHLO") {
            resetTransaction();
            m_helo = true;
            // The last EHLO line starts with "250 " and the others with "250-". On a plain link
            // with default options, this sends the greeting line, STARTTLS, and finally "250 SIZE
            // 10485760".
            QList<QByteArray> lines{"127.0.0.1 greets you"};
            if (!tls && options().offerStartTls && !options().implicitTls)
                lines.append("STARTTLS");
            if (authOffered)
                lines.append("AUTH " + options().authMechanisms.join(QLatin1Char(' ')).toLatin1());
            lines.append("SIZE 10485760");
            for (qsizetype i = 0; i < lines.size(); ++i)
                reply("250" + QByteArray(i + 1 == lines.size() ? " " : "-") + lines[i]);
        } else if (verb == "HELO") {
            resetTransaction();
            m_helo = true;
            reply("250 127.0.0.1");
        } else if (verb == "STARTTLS") {
            // Refused when the link is already encrypted or STARTTLS is not offered. When
            // accepted, the EHLO, the login and the envelope are forgotten, and read() starts the
            // handshake right after this line.
            if (tls || !options().offerStartTls) {
                reply("502 5.5.1 STARTTLS not available");
            } else if (options().refuseStartTls) {
                reply("454 4.7.0 TLS not available due to temporary reason");
            } else {
                reply("220 2.0.0 Ready to start TLS");
                m_helo = false;
                m_user.clear();
                resetTransaction();
                m_startTls = true;
            }
        } else if (verb == "AUTH") {
            // Counted whatever the outcome, so a test can see that a client tried AUTH on a plain
            // link.
            if (!tls)
                ++m_server->m_authBeforeTls;
            const qsizetype space = argument.indexOf(' ');
            const QByteArray mechanism = (space < 0 ? argument : argument.left(space)).toUpper();
            const QByteArray initial = space < 0 ? QByteArray() : argument.mid(space + 1).trimmed();
            if (!authOffered) {
                reply("538 5.7.11 Encryption required for requested authentication mechanism");
            } else if (!m_user.isEmpty()) {
                reply("503 5.5.1 Already authenticated");
            } else if (!options().authMechanisms.contains(QString::fromLatin1(mechanism))) {
                reply("504 5.5.4 Unrecognized authentication type");
            } else if (mechanism == "PLAIN") {
                if (initial.isEmpty()) {
                    m_state = State::AuthPlain;
                    reply("334 ");
                } else {
                    // An initial response of "=" stands for an empty one. The empty data then
                    // fails the three-part check in authPlain.
                    authPlain(initial == "=" ? QByteArray() : initial);
                }
            } else if (mechanism == "LOGIN") {
                if (initial.isEmpty()) {
                    m_state = State::AuthLoginUser;
                    reply("334 VXNlcm5hbWU6");
                } else {
                    // An initial response to LOGIN is the user name, so the exchange skips
                    // straight to the password step.
                    m_loginUser = QString::fromUtf8(QByteArray::fromBase64(initial));
                    m_state = State::AuthLoginPassword;
                    reply("334 UGFzc3dvcmQ6");
                }
            } else {
                reply("504 5.5.4 Unrecognized authentication type");
            }
        } else if (verb == "MAIL") {
            // The checks run in this order: a client without EHLO is told that first, then a plain
            // link that should have used STARTTLS, then missing authentication.
            if (!m_helo)
                reply("503 5.5.1 EHLO first");
            else if (!tls && options().offerStartTls)
                reply("530 5.7.0 Must issue a STARTTLS command first");
            else if (options().requireAuth && m_user.isEmpty())
                reply("530 5.7.0 Authentication required");
            else if (m_hasMail)
                reply("503 5.5.1 Nested MAIL command");
            else if (!argument.toUpper().startsWith("FROM:"))
                reply("501 5.5.4 Syntax: MAIL FROM:<address>");
            else {
                m_hasMail = true;
                m_mailFrom = address(argument.mid(5));
                reply("250 2.1.0 OK");
            }
        } else if (verb == "RCPT") {
            if (!m_hasMail) {
                reply("503 5.5.1 MAIL first");
            } else if (!argument.toUpper().startsWith("TO:")) {
                reply("501 5.5.4 Syntax: RCPT TO:<address>");
            } else {
                const QString to = address(argument.mid(3));
                // Rejection wins when an address is on both lists, and matching ignores case.
                if (options().rejectedRecipients.contains(to, Qt::CaseInsensitive)) {
                    reply("550 5.1.1 Mailbox unavailable");
                } else if (options().deferredRecipients.contains(to, Qt::CaseInsensitive)) {
                    reply("451 4.3.0 Mailbox busy, try again later");
                } else {
                    m_rcpt.append(to);
                    reply("250 2.1.5 OK");
                }
            }
        } else if (verb == "DATA") {
            // DATA needs at least one accepted recipient. Recipients answered with 550 or 451 were
            // never added.
            if (m_rcpt.isEmpty()) {
                reply("554 5.5.1 No valid recipients");
            } else {
                m_data.clear();
                m_state = State::Data;
                reply("354 End data with <CR><LF>.<CR><LF>");
            }
        } else if (verb == "RSET") {
            resetTransaction();
            reply("250 2.0.0 OK");
        } else if (verb == "NOOP") {
            reply("250 2.0.0 OK");
        } else if (verb == "QUIT") {
            // With silentQuit the session neither answers nor closes, so the client must time out
            // or close the link itself.
            if (options().silentQuit)
                return;
            reply("221 2.0.0 Bye");
            m_socket->disconnectFromHost();
        } else {
            reply("500 5.5.2 Command not recognized");
        }
    }

    SmtpTestServer *m_server;
    QSslSocket *m_socket;
    // Holds bytes read that do not yet form a complete line.
    QByteArray m_buffer;
    State m_state = State::Command;
    // Set by STARTTLS handling and consumed by read() right after that line.
    bool m_startTls = false;
    bool m_helo = false;
    bool m_hasMail = false;
    bool m_greetingReleased = false;
    // Empty until authentication succeeds; STARTTLS clears it again.
    QString m_user;
    QString m_loginUser;
    QString m_mailFrom;
    // Recipients accepted in the current transaction, in order.
    QStringList m_rcpt;
    QByteArray m_data;
};

// ---- Server ----

class SmtpTestServer::Listener : public QTcpServer
{
public:
    explicit Listener(SmtpTestServer *server)
        : QTcpServer(server)
        , m_server(server)
    {
    }

protected:
    // Counts the connection and hands the descriptor to a new session, which the server owns
    // through its QObject parent.
    void incomingConnection(qintptr descriptor) override
    {
        ++m_server->m_connections;
        new SmtpTestSession(m_server, descriptor);
    }

private:
    SmtpTestServer *m_server;
};

SmtpTestServer::SmtpTestServer(QString user, QString password, Options options, QObject *parent)
    : QObject(parent)
    , m_user(std::move(user))
    , m_password(std::move(password))
    , m_options(std::move(options))
{
}

SmtpTestServer::SmtpTestServer(QString user, QString password, QObject *parent)
    : SmtpTestServer(std::move(user), std::move(password), Options(), parent)
{
}

SmtpTestServer::~SmtpTestServer() = default;

bool SmtpTestServer::start()
{
    // Fails early without a TLS backend, because every session sets a certificate and key.
    if (!QSslSocket::supportsSsl()) {
        m_error = QStringLiteral("no TLS support in Qt");
        return false;
    }
    // Creating the shared certificates may throw; the exception message becomes errorString().
    try {
        TestCertificates::shared();
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8(e.what());
        return false;
    }
    m_listener = new Listener(this);
    // Port 0 lets the system pick a free port, which port() then reports.
    if (!m_listener->listen(QHostAddress::LocalHost, 0)) {
        m_error = m_listener->errorString();
        return false;
    }
    return true;
}

int SmtpTestServer::releaseDataReplies()
{
    int sent = 0;
    // The held list is emptied first, and the loop works on the taken copy. A session deleted
    // since it was held shows as a null QPointer and is skipped.
    const auto held = std::exchange(m_held, {});
    for (const auto &[session, message] : held)
        if (session && session->finishData(message))
            ++sent;
    return sent;
}

int SmtpTestServer::releaseGreetings()
{
    int sent = 0;
    // Works like releaseDataReplies: only sessions that still exist and whose link is still open
    // count toward the result.
    const auto held = std::exchange(m_greetingsHeld, {});
    for (const auto &session : held)
        if (session && session->releaseGreeting())
            ++sent;
    return sent;
}

quint16 SmtpTestServer::port() const
{
    // Returns 0 before start() and after a failed listen.
    return m_listener ? m_listener->serverPort() : 0;
}

QString SmtpTestServer::errorString() const
{
    return m_error;
}

QString SmtpTestServer::caCertificatePath()
{
    return TestCertificates::shared().caPath();
}

void SmtpTestServer::installConfiguration() const
{
    Configuration c;
    c.smtp.serveur = QStringLiteral("127.0.0.1");
    c.smtp.port = port();
    c.smtp.expediteur = m_user;
    c.smtp.motDePasse = m_password;
    c.smtp.certificatsCa = caCertificatePath();
    Configuration::installer(c);
}

} // namespace test
