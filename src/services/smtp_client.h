#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where and as whom a message is submitted. Filled by the caller from the installation's
// configuration; the password is never written to any text this client produces.
struct SmtpSettings
{
    QString serveur = QStringLiteral("smtp.gmail.com");
    int port = 587;
    // The sender mailbox: envelope sender, "From" address and login.
    QString expediteur;
    QString motDePasse;
    QString nomExpediteur = QStringLiteral("Tavelin Brelvane");
    // Optional PEM file of extra trusted certificates, added to the system ones.
    QString certificatsCa;
    // TLS from the first byte (port 465), instead of a plain greeting upgraded by STARTTLS.
    bool tlsImplicite = false;
    int delaiConnexionMs = 15000;
    // The whole message, every reply included: past it the message counts as not sent.
    int delaiTotalMs = 60000;
};

// One plain-text message; every recipient is in "To".
struct SmtpMessage
{
    QStringList destinataires;
    QString sujet;
    QString corps;
};

struct SmtpRecipientResult
{
    QString adresse;
    bool delivre = false;
    QString erreur; // French, empty when delivered
    // Refused for good (a 5xx answer to RCPT or to the message, or an address that cannot be
    // sent to): trying again would meet the same answer. Otherwise an undelivered recipient
    // may be retried.
    bool definitif = false;
};

struct SmtpSendResult
{
    // True only when every recipient got the message.
    bool ok = false;
    // French text of the first failure; empty when ok.
    QString erreur;
    // One entry per recipient given, in the order given (invalid addresses included).
    QList<SmtpRecipientResult> destinataires;
    // Nothing could go to the server for a reason that has nothing to do with this message:
    // unreachable, no greeting, TLS, a time-out, a link cut, or settings that cannot work. The
    // next message would meet the same fate now. A refusal of this message by a server that
    // answers (sender, recipient, content, authentication) is not one.
    bool echecTransport = false;

    // The server took the message for at least one recipient.
    bool auMoinsUnDelivre() const;
};

// Submits messages over SMTP with TLS required (STARTTLS, or from the start on port 465),
// PLAIN or LOGIN authentication and the server's certificate always verified. The transfer
// blocks a worker thread, never the caller's. The server's reply to the message decides: once
// it has come, the outcome is known and given, whatever happens to the link afterwards (QUIT
// is sent, and waited for a short while only).
class SmtpClient
{
public:
    explicit SmtpClient(SmtpSettings settings);

    const SmtpSettings &settings() const { return m_settings; }

    // Never throws: every failure comes back in the result, given as soon as the server has
    // replied to the message (the closing of the link goes on behind). The client may be
    // destroyed while the send runs.
    QCoro::Task<SmtpSendResult> envoyer(SmtpMessage message) const;

    // The same, on the calling thread (blocking), closing included. `siConnu`, when given, is
    // called on that thread with the outcome as soon as it is known.
    using SiConnu = std::function<void(const SmtpSendResult &)>;
    static SmtpSendResult envoyerBloquant(const SmtpSettings &settings, const SmtpMessage &message,
                                          const SiConnu &siConnu = {});

    // The program is ending: the sends under way stop at once and none starts from now on,
    // each ending as a transport failure unless its server had already answered the message
    // (so what was queued stays queued). Thread-safe; for good in this process.
    static void abandonnerEnvois();

    // How long QUIT is waited for once the message has been answered.
    static constexpr int delaiFermetureMs = 2000;

    // An address that can go into the envelope and the headers as it is: no blanks,
    // control characters, ';', ',', '<' or '>', and text on both sides of an '@'.
    static bool adresseValide(const QString &adresse);
    // The address a recipient item stands for: the item itself when valid, or the address
    // of a "Name <address>" form (the name may hold quotes, commas or blanks); none otherwise.
    static std::optional<QString> adresseDe(const QString &saisie);

    // The full message (headers, empty line, body) with CRLF line ends, for the given
    // recipients, which must be valid addresses.
    static QByteArray composer(const SmtpSettings &settings, const SmtpMessage &message,
                               const QStringList &destinataires, const QDateTime &date,
                               const QString &messageId);

    // Header helpers: a header value (display name or subject) as RFC 2047 encoded words
    // when it is not plain printable ASCII; CR and LF are dropped first.
    static QByteArray encoderSujet(const QString &texte);
    static QByteArray encoderNom(const QString &nom);
    // "Tue, 15 Dec 2026 05:39:20 +0100".
    static QByteArray dateRfc5322(const QDateTime &date);

private:
    static QCoro::Task<SmtpSendResult> envoyerAvec(SmtpSettings settings, SmtpMessage message);

    SmtpSettings m_settings;
};
