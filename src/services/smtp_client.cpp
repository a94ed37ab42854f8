#include "services/smtp_client.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QGlobalStatic>
#include <QPromise>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QUuid>

#include <curl/curl.h>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Transfers block their thread up to the overall time-out: keep them off the global pool.
Q_GLOBAL_STATIC(QThreadPool, smtpPool)

void initialiserCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool asciiImprimable(const QString &texte)
{
    for (QChar c : texte) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7e)
            return false;
    }
    return true;
}

// A line break (CRLF, CR or LF) stood between words: one space keeps them apart.
QString sansRetours(QString texte)
{
    texte.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    texte.replace(QChar(u'\r'), QChar(u' '));
    texte.replace(QChar(u'\n'), QChar(u' '));
    return texte;
}

// Encoded words never splitting a UTF-8 sequence, folded with CRLF SP so that every line stays
// within 76 characters (RFC 2047); the first line already holds `prefixe` characters.
QByteArray motsEncodes(const QString &texte, int prefixe)
{
    const QByteArray utf8 = texte.toUtf8();
    QByteArray resultat;
    int debut = 0;
    while (debut < utf8.size()) {
        const int place = (resultat.isEmpty() ? 76 - prefixe : 75) - 12; // 12: "=?UTF-8?B?" and "?="
        const int maxOctets = qMax(3, place / 4 * 3);
        int fin = qMin<int>(debut + maxOctets, utf8.size());
        while (fin < utf8.size() && fin > debut && (static_cast<unsigned char>(utf8[fin]) & 0xc0) == 0x80)
            --fin;
        if (!resultat.isEmpty())
            resultat += "\r\n ";
        resultat += "=?UTF-8?B?" + utf8.mid(debut, fin - debut).toBase64() + "?=";
        debut = fin;
    }
    return resultat;
}

// Body lines as quoted-printable, hard breaks as CRLF, soft breaks keeping lines within 76.
QByteArray quotedPrintable(const QList<QByteArray> &lignes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray resultat;
    for (const QByteArray &ligne : lignes) {
        QByteArray courante;
        for (int i = 0; i < ligne.size(); ++i) {
            const auto octet = static_cast<unsigned char>(ligne[i]);
            const bool dernier = i == ligne.size() - 1;
            QByteArray jeton;
            if ((octet >= 33 && octet <= 126 && octet != '=') || ((octet == ' ' || octet == '\t') && !dernier))
                jeton = QByteArray(1, char(octet));
            else
                jeton = QByteArray("=") + hex[octet >> 4] + hex[octet & 0x0f];
            if (courante.size() + jeton.size() > 75) {
                resultat += courante + "=\r\n";
                courante.clear();
            }
            courante += jeton;
        }
        resultat += courante + "\r\n";
    }
    return resultat;
}

QList<QByteArray> lignesCorps(const QString &corps)
{
    QString texte = corps;
    texte.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texte.replace(QChar(u'\r'), QChar(u'\n'));
    if (texte.endsWith(QChar(u'\n')))
        texte.chop(1);
    QList<QByteArray> lignes;
    for (const QString &ligne : texte.split(QChar(u'\n')))
        lignes.append(ligne.toUtf8());
    return lignes;
}

bool corpsSeptBits(const QList<QByteArray> &lignes)
{
    for (const QByteArray &ligne : lignes) {
        if (ligne.size() > 998)
            return false;
        for (char c : ligne) {
            const auto octet = static_cast<unsigned char>(c);
            if (octet > 126 || (octet < 32 && octet != '\t'))
                return false;
        }
    }
    return true;
}

QString domaineDe(const QString &adresse)
{
    return adresse.mid(adresse.lastIndexOf(QChar(u'@')) + 1);
}

bool serveurValide(const QString &serveur)
{
    if (serveur.isEmpty())
        return false;
    for (QChar c : serveur) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                        || u == '.' || u == '-' || u == ':' || u == '[' || u == ']';
        if (!ok)
            return false;
    }
    return true;
}

// What the server answered, followed from curl's protocol trace. Only command verbs and
// envelope addresses are kept from what the client sends: the AUTH lines carry credentials.
struct Trace
{
    enum class Etape { Aucune, Connexion, Auth, Mail, Rcpt, Data, Corps, Autre };

    Etape etape = Etape::Connexion;
    // The envelope was started: the server had greeted, spoken TLS and let us in.
    bool mailEnvoye = false;
    QList<QByteArray> rcptEnvoyes;
    QList<QByteArray> rcptReponses;
    // The last refusal (4xx or 5xx) and the command it answered.
    int codeEchec = 0;
    QByteArray reponseEchec;
    Etape etapeEchec = Etape::Aucune;
    // The server's reply to the message itself (after its final "."), and when it came: from
    // then on the outcome is known, whatever the link does next.
    QByteArray reponseMessage;
    std::chrono::steady_clock::time_point instantReponse;
    bool reponseAnnoncee = false;
    std::function<void()> siReponseMessage;

    void commande(const QByteArray &ligne)
    {
        const qsizetype blanc = ligne.indexOf(' ');
        const QByteArray verbe = (blanc < 0 ? ligne : ligne.left(blanc)).trimmed().toUpper();
        if (verbe == "." && etape == Etape::Corps) {
            // The end of the data, which curl traces as it sends it: the reply follows.
        } else if (verbe == "AUTH") {
            etape = Etape::Auth;
        } else if (etape == Etape::Auth && verbe != "MAIL" && verbe != "QUIT" && verbe != "EHLO") {
            // SASL continuation: stays in AUTH, nothing kept
        } else if (verbe == "MAIL") {
            etape = Etape::Mail;
            mailEnvoye = true;
        } else if (verbe == "RCPT") {
            etape = Etape::Rcpt;
            const int debut = ligne.indexOf('<');
            const int fin = ligne.lastIndexOf('>');
            rcptEnvoyes.append(debut >= 0 && fin > debut ? ligne.mid(debut + 1, fin - debut - 1) : QByteArray());
        } else if (verbe == "DATA") {
            etape = Etape::Data;
        } else {
            etape = Etape::Autre;
        }
    }

    void reponse(const QByteArray &ligne)
    {
        // Multi-line replies: only the last line ("250 ...", not "250-...") closes them.
        if (ligne.size() >= 4 && ligne[3] == '-')
            return;
        const int code = ligne.left(3).toInt();
        if (code >= 400) {
            codeEchec = code;
            etapeEchec = etape;
            reponseEchec = etape == Etape::Auth ? QByteArray::number(code) : ligne.trimmed();
        }
        if (etape == Etape::Rcpt && rcptReponses.size() < rcptEnvoyes.size())
            rcptReponses.append(ligne.trimmed());
        if (etape == Etape::Corps && reponseMessage.isEmpty()) {
            reponseMessage = ligne.trimmed();
            if (reponseMessage.isEmpty())
                reponseMessage = "000";
            instantReponse = std::chrono::steady_clock::now();
        }
        if (etape == Etape::Data && code == 354)
            etape = Etape::Corps;
    }
};

// Set once the program is ending: no send starts, those under way stop.
std::atomic_bool g_abandon{false};

QString abandon()
{
    return QStringLiteral("Envoi abandonné : l'application se ferme");
}

// The sockets of the sends under way, so that an abandon wakes a transfer that waits on its
// server (a greeting that never comes) at once rather than at curl's next check.
struct Prises
{
    std::mutex verrou;
    std::vector<curl_socket_t> ouvertes;
};

// Never destroyed: a send still running while the statics are torn down (the pool waits
// for it) closes its socket through it.
Prises &prises()
{
    static Prises *p = new Prises;
    return *p;
}

curl_socket_t ouvrirPrise(void *, curlsocktype, struct curl_sockaddr *adresse)
{
    Prises &p = prises();
    const std::lock_guard garde(p.verrou);
    if (g_abandon.load())
        return CURL_SOCKET_BAD;
    int type = adresse->socktype;
#ifdef SOCK_CLOEXEC
    type |= SOCK_CLOEXEC;
#endif
    const curl_socket_t prise = ::socket(adresse->family, type, adresse->protocol);
    if (prise != CURL_SOCKET_BAD)
        p.ouvertes.push_back(prise);
    return prise;
}

// Forgotten before it is closed, under the lock: an abandon never reaches a number that the
// system has given to another file since.
int fermerPrise(void *, curl_socket_t prise)
{
    Prises &p = prises();
    const std::lock_guard garde(p.verrou);
    p.ouvertes.erase(std::remove(p.ouvertes.begin(), p.ouvertes.end(), prise), p.ouvertes.end());
#ifdef Q_OS_WIN
    return closesocket(prise);
#else
    return ::close(prise);
#endif
}

// Called by curl at least once a second whatever it waits for (a reply read in a blocking
// loop included): the message's one deadline, no long wait for QUIT once it is answered, and
// the program's end.
struct Controle
{
    std::chrono::steady_clock::time_point echeance;
    const Trace *trace = nullptr;
    bool delaiDepasse = false;
    bool abandonne = false;
};

int controlerDelais(void *utilisateur, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *controle = static_cast<Controle *>(utilisateur);
    if (g_abandon.load()) {
        controle->abandonne = true;
        return 1;
    }
    const auto maintenant = std::chrono::steady_clock::now();
    if (!controle->trace->reponseMessage.isEmpty())
        return maintenant - controle->trace->instantReponse >= std::chrono::milliseconds(SmtpClient::delaiFermetureMs);
    if (maintenant < controle->echeance)
        return 0;
    controle->delaiDepasse = true;
    return 1;
}

int traceCurl(CURL *, curl_infotype type, char *data, size_t taille, void *utilisateur)
{
    auto *trace = static_cast<Trace *>(utilisateur);
    const QByteArray texte(data, qsizetype(taille));
    if (type == CURLINFO_HEADER_OUT) {
        for (const QByteArray &ligne : texte.split('\n'))
            if (!ligne.trimmed().isEmpty())
                trace->commande(ligne);
    } else if (type == CURLINFO_HEADER_IN) {
        for (const QByteArray &ligne : texte.split('\n'))
            if (!ligne.trimmed().isEmpty())
                trace->reponse(ligne);
        if (!trace->reponseMessage.isEmpty() && !trace->reponseAnnoncee) {
            trace->reponseAnnoncee = true;
            if (trace->siReponseMessage)
                trace->siReponseMessage();
        }
    }
    return 0;
}

struct Lecture
{
    QByteArray donnees;
    qsizetype position = 0;
};

size_t lireMessage(char *tampon, size_t taille, size_t nombre, void *utilisateur)
{
    auto *lecture = static_cast<Lecture *>(utilisateur);
    const qsizetype n = qMin<qsizetype>(qsizetype(taille * nombre), lecture->donnees.size() - lecture->position);
    memcpy(tampon, lecture->donnees.constData() + lecture->position, size_t(n));
    lecture->position += n;
    return size_t(n);
}

// A server reply as it may be shown: printable, short, and without the password even if a
// server were to echo it.
QString texteReponse(const QByteArray &reponse, const QString &motDePasse)
{
    QString texte = QString::fromUtf8(reponse);
    // Masked before the cut, which could otherwise leave the password's first letters whole.
    if (!motDePasse.isEmpty())
        texte.replace(motDePasse, QStringLiteral("***"));
    texte.truncate(200);
    for (QChar &c : texte)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QChar(u' ');
    return texte.trimmed();
}

// A refusal at RCPT: a temporary one (4xx) says that it will be tried again.
QString refusDestinataire(const QByteArray &reponse, const QString &motDePasse)
{
    const QString texte = texteReponse(reponse, motDePasse);
    if (reponse.startsWith('4'))
        return QStringLiteral("Destinataire refusé pour le moment par le serveur SMTP, nouvel essai au prochain envoi (%1)")
            .arg(texte);
    if (texte.isEmpty())
        return QStringLiteral("Destinataire refusé par le serveur SMTP");
    return QStringLiteral("Destinataire refusé par le serveur SMTP (%1)").arg(texte);
}

// The server's refusal of the message itself, after its data: a 4xx says that it will be
// tried again, a 5xx is for good.
QString refusMessage(const QByteArray &reponse, const QString &motDePasse)
{
    const QString texte = texteReponse(reponse, motDePasse);
    if (reponse.startsWith('4'))
        return QStringLiteral("Message refusé pour le moment par le serveur SMTP, nouvel essai au prochain envoi (%1)")
            .arg(texte);
    if (reponse.startsWith('5'))
        return QStringLiteral("Message refusé par le serveur SMTP (%1)").arg(texte);
    return QStringLiteral("Le serveur SMTP a donné une réponse incompréhensible au message (%1)").arg(texte);
}

QString messageErreur(CURLcode code, const Trace &trace, const SmtpSettings &settings)
{
    const QString reponse = texteReponse(trace.reponseEchec, settings.motDePasse);
    const QString suffixe = reponse.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reponse);
    // A greeting that turns us away (421 when busy): the server's own words.
    if (trace.etapeEchec == Trace::Etape::Connexion && trace.codeEchec >= 400) {
        if (trace.codeEchec < 500)
            return QStringLiteral("Le serveur SMTP refuse la connexion pour le moment, nouvel essai au prochain envoi%1")
                .arg(suffixe);
        return QStringLiteral("Le serveur SMTP refuse la connexion%1").arg(suffixe);
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Serveur SMTP introuvable : %1").arg(settings.serveur);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Connexion impossible au serveur SMTP %1:%2").arg(settings.serveur).arg(settings.port);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Délai dépassé en attendant le serveur SMTP");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("Le serveur SMTP n'accepte pas de connexion chiffrée (STARTTLS) : envoi annulé");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("Le certificat du serveur SMTP n'est pas reconnu");
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("Fichier de certificats illisible : %1").arg(settings.certificatsCa);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Échec de l'établissement de la connexion chiffrée avec le serveur SMTP");
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return QStringLiteral("Authentification refusée par le serveur SMTP%1").arg(suffixe);
    case CURLE_GOT_NOTHING:
        return QStringLiteral("Le serveur SMTP a fermé la connexion sans répondre");
    case CURLE_RECV_ERROR:
        return QStringLiteral("La connexion avec le serveur SMTP a été coupée pendant la réception");
    case CURLE_WEIRD_SERVER_REPLY:
        if (trace.codeEchec >= 400 && trace.etapeEchec == Trace::Etape::Autre)
            return QStringLiteral("Le serveur SMTP a refusé l'échange%1").arg(suffixe);
        return QStringLiteral("Le serveur SMTP a donné une réponse incompréhensible");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("Mémoire insuffisante pour envoyer le message");
    default:
        break;
    }
    switch (trace.etapeEchec) {
    case Trace::Etape::Mail:
        return QStringLiteral("Expéditeur refusé par le serveur SMTP%1").arg(suffixe);
    case Trace::Etape::Rcpt:
        return QStringLiteral("Destinataire refusé par le serveur SMTP%1").arg(suffixe);
    case Trace::Etape::Data:
    case Trace::Etape::Corps:
        return QStringLiteral("Message refusé par le serveur SMTP%1").arg(suffixe);
    default:
        break;
    }
    if (code == CURLE_SEND_ERROR)
        return QStringLiteral("La connexion avec le serveur SMTP a été coupée pendant l'envoi");
    // A case not named above: a French sentence, the library's own words after it.
    return QStringLiteral("L'envoi au serveur SMTP a échoué (détail de libcurl : %1, code %2)")
        .arg(QString::fromUtf8(curl_easy_strerror(code)))
        .arg(int(code));
}

bool echecDeTransport(CURLcode code, const Trace &trace)
{
    switch (code) {
    case CURLE_OK:
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return false;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
        return true;
    case CURLE_SEND_ERROR:
        // Also what curl gives when the server refused every recipient.
        return trace.codeEchec == 0;
    default:
        // Anything else before the envelope: a greeting or an EHLO answer we cannot use.
        return !trace.mailEnvoye;
    }
}

// System certificates plus the extra file, so that adding one does not drop the others. The
// system list takes far longer to read than a message to send: it is read once, and the joined
// list is kept for as long as the extra file holds the same bytes. Null when the file cannot be
// read or holds no certificate.
std::shared_ptr<const QByteArray> certificatsDeConfiance(const QString &chemin)
{
    static std::mutex verrou;
    static std::optional<QByteArray> systeme;
    static QString dernierChemin;
    static QByteArray dernierFichier;
    static std::shared_ptr<const QByteArray> derniers;

    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray supplementaires = fichier.readAll();
    const std::lock_guard<std::mutex> garde(verrou);
    if (derniers && dernierChemin == chemin && dernierFichier == supplementaires)
        return derniers;
    if (QSslCertificate::fromData(supplementaires, QSsl::Pem).isEmpty())
        return nullptr;
    if (!systeme) {
        QByteArray pem;
        for (const QSslCertificate &certificat : QSslConfiguration::systemCaCertificates())
            pem += certificat.toPem();
        systeme = pem;
    }
    auto pem = std::make_shared<QByteArray>(*systeme);
    *pem += '\n';
    *pem += supplementaires;
    dernierChemin = chemin;
    dernierFichier = supplementaires;
    derniers = std::move(pem);
    return derniers;
}

// The envelope holds each address once, in the order of `valides`.
qsizetype rangEnveloppe(const QStringList &valides, const QString &adresse)
{
    for (qsizetype i = 0; i < valides.size(); ++i)
        if (valides[i].compare(adresse, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The outcome once the server has replied to the message: each recipient it took at RCPT got
// it when the reply is a 2xx, else shares the message's refusal.
SmtpSendResult resultatSelonReponse(const Trace &trace, QList<SmtpRecipientResult> resultats,
                                    const QStringList &valides, const SmtpSettings &settings)
{
    const QByteArray &reponse = trace.reponseMessage;
    const bool accepte = reponse.startsWith('2');
    const QString refus = accepte ? QString() : refusMessage(reponse, settings.motDePasse);
    SmtpSendResult resultat;
    resultat.ok = true;
    for (SmtpRecipientResult &r : resultats) {
        if (!r.erreur.isEmpty()) {
            resultat.ok = false;
            continue;
        }
        const qsizetype i = rangEnveloppe(valides, r.adresse);
        const QByteArray rcpt = i >= 0 && i < trace.rcptReponses.size() ? trace.rcptReponses[i] : QByteArray();
        if (!rcpt.startsWith('2')) {
            resultat.ok = false;
            r.erreur = refusDestinataire(rcpt, settings.motDePasse);
            r.definitif = rcpt.startsWith('5');
        } else if (accepte) {
            r.delivre = true;
        } else {
            resultat.ok = false;
            r.erreur = refus;
            r.definitif = reponse.startsWith('5');
        }
    }
    resultat.destinataires = std::move(resultats);
    if (!accepte) {
        resultat.erreur = refus;
        // The server closes the link: the next message would meet the same.
        resultat.echecTransport = reponse.startsWith("421");
    } else if (!resultat.ok) {
        for (const SmtpRecipientResult &r : resultat.destinataires) {
            if (!r.delivre) {
                resultat.erreur = r.erreur;
                break;
            }
        }
    }
    return resultat;
}

SmtpSendResult echecGlobal(QList<SmtpRecipientResult> destinataires, const QString &erreur)
{
    SmtpSendResult resultat;
    resultat.erreur = erreur;
    for (SmtpRecipientResult &r : destinataires) {
        if (r.erreur.isEmpty()) {
            r.delivre = false;
            r.erreur = erreur;
        }
    }
    resultat.destinataires = std::move(destinataires);
    return resultat;
}

struct Curl
{
    CURL *easy = curl_easy_init();
    curl_slist *rcpt = nullptr;
    ~Curl()
    {
        curl_slist_free_all(rcpt);
        if (easy)
            curl_easy_cleanup(easy);
    }
};

} // namespace

bool SmtpSendResult::auMoinsUnDelivre() const
{
    for (const SmtpRecipientResult &r : destinataires)
        if (r.delivre)
            return true;
    return false;
}

void SmtpClient::abandonnerEnvois()
{
    Prises &p = prises();
    const std::lock_guard garde(p.verrou);
    g_abandon.store(true);
    for (const curl_socket_t prise : p.ouvertes) {
#ifdef Q_OS_WIN
        ::shutdown(prise, SD_BOTH);
#else
        ::shutdown(prise, SHUT_RDWR);
#endif
    }
}

SmtpClient::SmtpClient(SmtpSettings settings)
    : m_settings(std::move(settings))
{
}

QCoro::Task<SmtpSendResult> SmtpClient::envoyer(SmtpMessage message) const
{
    return envoyerAvec(m_settings, std::move(message));
}

QCoro::Task<SmtpSendResult> SmtpClient::envoyerAvec(SmtpSettings settings, SmtpMessage message)
{
    initialiserCurl();
    // Resolved as soon as the outcome is known: the caller records it while the link closes.
    auto promesse = std::make_shared<QPromise<SmtpSendResult>>();
    QFuture<SmtpSendResult> bilan = promesse->future();
    promesse->start();
    smtpPool()->start([promesse, settings, message] {
        bool donne = false;
        const SiConnu donner = [&donne, &promesse](const SmtpSendResult &r) {
            if (donne)
                return;
            donne = true;
            promesse->addResult(r);
            promesse->finish();
        };
        donner(envoyerBloquant(settings, message, donner));
    });
    co_return co_await bilan;
}

std::optional<QString> SmtpClient::adresseDe(const QString &saisie)
{
    const QString t = saisie.trimmed();
    if (adresseValide(t))
        return t;
    if (!t.endsWith(QChar(u'>')))
        return std::nullopt;
    const qsizetype ouvrant = t.lastIndexOf(QChar(u'<'));
    if (ouvrant < 0)
        return std::nullopt;
    // The name is never written anywhere: only its line breaks would matter, and they refuse it.
    const QString nom = t.left(ouvrant);
    if (nom.contains(QChar(u'\r')) || nom.contains(QChar(u'\n')))
        return std::nullopt;
    const QString adresse = t.mid(ouvrant + 1, t.size() - ouvrant - 2).trimmed();
    if (!adresseValide(adresse))
        return std::nullopt;
    return adresse;
}

bool SmtpClient::adresseValide(const QString &adresse)
{
    const qsizetype arobase = adresse.lastIndexOf(QChar(u'@'));
    if (arobase <= 0 || arobase == adresse.size() - 1)
        return false;
    for (QChar c : adresse) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || c.isSpace() || u == ';' || u == ',' || u == '<' || u == '>'
            || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

QByteArray SmtpClient::encoderSujet(const QString &texte)
{
    const QString propre = sansRetours(texte);
    if (asciiImprimable(propre) && !propre.contains(QStringLiteral("=?")) && propre.size() <= 900)
        return propre.toLatin1();
    return motsEncodes(propre, 9); // "Subject: "
}

QByteArray SmtpClient::encoderNom(const QString &nom)
{
    const QString propre = sansRetours(nom);
    if (asciiImprimable(propre) && !propre.contains(QStringLiteral("=?")) && propre.size() <= 200) {
        QByteArray cite = propre.toLatin1();
        cite.replace('\\', "\\\\");
        cite.replace('"', "\\\"");
        return '"' + cite + '"';
    }
    return motsEncodes(propre, 6); // "From: "
}

QByteArray SmtpClient::dateRfc5322(const QDateTime &date)
{
    static const char *const jours[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const mois[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = date.date();
    const QTime t = date.time();
    const int decalage = date.offsetFromUtc() / 60;
    const int absolu = qAbs(decalage);
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1String(jours[d.dayOfWeek() - 1]))
        .arg(d.day())
        .arg(QLatin1String(mois[d.month() - 1]))
        .arg(d.year())
        .arg(t.hour(), 2, 10, QChar(u'0'))
        .arg(t.minute(), 2, 10, QChar(u'0'))
        .arg(t.second(), 2, 10, QChar(u'0'))
        .arg(decalage < 0 ? QChar(u'-') : QChar(u'+'))
        .arg(absolu / 60, 2, 10, QChar(u'0'))
        .arg(absolu % 60, 2, 10, QChar(u'0'))
        .toLatin1();
}

QByteArray SmtpClient::composer(const SmtpSettings &settings, const SmtpMessage &message,
                                const QStringList &destinataires, const QDateTime &date,
                                const QString &messageId)
{
    const QList<QByteArray> lignes = lignesCorps(message.corps);
    const bool septBits = corpsSeptBits(lignes);

    QByteArray a;
    for (const QString &d : destinataires) {
        if (!a.isEmpty())
            a += ",\r\n ";
        a += d.toUtf8();
    }

    QByteArray m;
    const QByteArray nom = encoderNom(settings.nomExpediteur);
    const QByteArray adresse = "<" + settings.expediteur.toUtf8() + ">";
    const qsizetype finNom = 6 + nom.size() - (nom.lastIndexOf('\n') + 1);
    m += "From: " + nom + (finNom + 1 + adresse.size() > 76 ? "\r\n " : " ") + adresse + "\r\n";
    m += "To: " + a + "\r\n";
    m += "Subject: " + encoderSujet(message.sujet) + "\r\n";
    m += "Date: " + dateRfc5322(date) + "\r\n";
    m += "Message-ID: <" + sansRetours(messageId).toUtf8() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += QByteArray("Content-Transfer-Encoding: ") + (septBits ? "7bit" : "quoted-printable") + "\r\n";
    m += "\r\n";
    if (septBits) {
        for (const QByteArray &ligne : lignes)
            m += ligne + "\r\n";
    } else {
        m += quotedPrintable(lignes);
    }
    return m;
}

SmtpSendResult SmtpClient::envoyerBloquant(const SmtpSettings &settings, const SmtpMessage &message,
                                           const SiConnu &siConnu)
{
    bool annonce = false;
    const auto annoncer = [&annonce, &siConnu](SmtpSendResult r) {
        if (siConnu && !annonce) {
            annonce = true;
            siConnu(r);
        }
        return r;
    };
    try {
        initialiserCurl();

        QList<SmtpRecipientResult> resultats;
        QStringList valides;
        for (const QString &brut : message.destinataires) {
            SmtpRecipientResult r;
            r.adresse = brut;
            if (const std::optional<QString> adresse = adresseDe(brut)) {
                r.adresse = *adresse;
                if (!valides.contains(*adresse, Qt::CaseInsensitive))
                    valides.append(*adresse);
            } else {
                r.erreur = QStringLiteral("Adresse de destinataire invalide : %1").arg(texteReponse(brut.toUtf8(), {}));
                r.definitif = true;
            }
            resultats.append(r);
        }

        // Failures that no other message would escape either.
        const auto echecDesReglages = [&resultats](const QString &erreur) {
            SmtpSendResult r = echecGlobal(resultats, erreur);
            r.echecTransport = true;
            return r;
        };
        if (g_abandon.load())
            return echecDesReglages(abandon());
        if (!adresseValide(settings.expediteur))
            return echecDesReglages(QStringLiteral("Adresse d'expéditeur invalide"));
        if (!serveurValide(settings.serveur) || settings.port < 1 || settings.port > 65535)
            return echecDesReglages(QStringLiteral("Serveur SMTP invalide"));
        if (valides.isEmpty()) {
            SmtpSendResult r = echecGlobal(resultats, QStringLiteral("Aucune adresse de destinataire valide"));
            return r;
        }

        // Outlives the handle, which reads it in place.
        std::shared_ptr<const QByteArray> confiance;
        if (!settings.certificatsCa.isEmpty()) {
            confiance = certificatsDeConfiance(settings.certificatsCa);
            if (!confiance)
                return echecDesReglages(QStringLiteral("Fichier de certificats illisible : %1").arg(settings.certificatsCa));
        }

        Curl curl;
        if (!curl.easy)
            return echecDesReglages(QStringLiteral("Initialisation de l'envoi SMTP impossible"));
        CURL *h = curl.easy;

        QString hote = settings.serveur;
        if (hote.contains(QChar(u':')) && !hote.startsWith(QChar(u'[')))
            hote = QStringLiteral("[%1]").arg(hote);
        const char *protocole = settings.tlsImplicite ? "smtps" : "smtp";
        const QByteArray url = QStringLiteral("%1://%2:%3").arg(QLatin1String(protocole), hote).arg(settings.port).toUtf8();
        const QByteArray utilisateur = settings.expediteur.toUtf8();
        const QByteArray motDePasse = settings.motDePasse.toUtf8();
        const QByteArray expediteur = "<" + utilisateur + ">";

        const QDateTime maintenant = QDateTime::currentDateTime();
        const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces) + QChar(u'@')
                                  + domaineDe(settings.expediteur);
        Lecture lecture;
        lecture.donnees = composer(settings, message, valides, maintenant, messageId);

        for (const QString &d : valides)
            curl.rcpt = curl_slist_append(curl.rcpt, ("<" + d.toUtf8() + ">").constData());

        Trace trace;
        trace.siReponseMessage = [&] { annoncer(resultatSelonReponse(trace, resultats, valides, settings)); };
        Controle controle;
        controle.trace = &trace;
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocole);
#endif
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_USERNAME, utilisateur.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, motDePasse.constData());
        curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
        curl_easy_setopt(h, CURLOPT_MAIL_FROM, expediteur.constData());
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, curl.rcpt);
        // One refused recipient must not stop the others.
#if LIBCURL_VERSION_NUM >= 0x080200
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L);
#else
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
#endif
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, lireMessage);
        curl_easy_setopt(h, CURLOPT_READDATA, &lecture);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(lecture.donnees.size()));
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, settings.delaiConnexionMs)));
        const int delaiTotalMs = qMax(1, settings.delaiTotalMs);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(delaiTotalMs));
        // curl leaves the reply to the message and QUIT out of its overall time-out, with two
        // minutes each of their own: our check holds both, curl's own bound is only a backstop.
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((delaiTotalMs + 999) / 1000));
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, controlerDelais);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &controle);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, ouvrirPrise);
        curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, fermerPrise);
        // The link closes within the transfer, on this handle and under the check above
        // (left to the handle's clean-up, QUIT would be waited for two minutes).
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        // The trace goes to our callback only (never stderr) and keeps no credentials.
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, traceCurl);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, &trace);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
#ifdef Q_OS_WIN
        curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
#endif
        const QByteArray caFichier = settings.certificatsCa.toLocal8Bit();
        if (confiance) {
            curl_blob blob{const_cast<char *>(confiance->constData()), size_t(confiance->size()), CURL_BLOB_NOCOPY};
            if (curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob) != CURLE_OK)
                curl_easy_setopt(h, CURLOPT_CAINFO, caFichier.constData());
        }

        controle.echeance = std::chrono::steady_clock::now() + std::chrono::milliseconds(delaiTotalMs);
        CURLcode code = curl_easy_perform(h);
        if (code == CURLE_ABORTED_BY_CALLBACK && controle.delaiDepasse)
            code = CURLE_OPERATION_TIMEDOUT;
        // A reply to the message that curl read without our trace seeing it (never expected).
        if (code == CURLE_OK && trace.reponseMessage.isEmpty())
            trace.reponseMessage = "250";

        // Once the server has replied to the message, that reply decides.
        if (!trace.reponseMessage.isEmpty())
            return annoncer(resultatSelonReponse(trace, resultats, valides, settings));
        // Given up unsent: every recipient still waits, as after a lost link.
        if (controle.abandonne || g_abandon.load())
            return annoncer(echecDesReglages(abandon()));

        SmtpSendResult resultat = echecGlobal(resultats, messageErreur(code, trace, settings));
        resultat.echecTransport = echecDeTransport(code, trace);
        // Recipients refused at RCPT keep the server's own reason.
        for (SmtpRecipientResult &r : resultat.destinataires) {
            const qsizetype i = r.definitif ? -1 : rangEnveloppe(valides, r.adresse);
            if (i >= 0 && i < trace.rcptReponses.size() && !trace.rcptReponses[i].startsWith('2')) {
                r.erreur = refusDestinataire(trace.rcptReponses[i], settings.motDePasse);
                r.definitif = trace.rcptReponses[i].startsWith('5');
            }
        }
        return annoncer(resultat);
    } catch (const std::exception &e) {
        // On a pool thread: what is thrown here (memory, a container's bound) ends as a failed send.
        qWarning().noquote() << "Envoi SMTP interrompu :" << QString::fromUtf8(e.what());
        SmtpSendResult resultat;
        resultat.erreur = QStringLiteral("Échec de l'envoi SMTP : erreur interne");
        for (const QString &d : message.destinataires)
            resultat.destinataires.append({d, false, resultat.erreur});
        return resultat;
    }
}
