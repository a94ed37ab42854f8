/*
 * Runs one HTTP request through a private Appel object that owns its manager, reply, optional
 * temporary file and four single-shot timers, on the caller's thread or on a thread made for it.
 * envoyer builds the Appel around a shared Reponse, connects its fini and progress signals to a
 * local timer on the caller's thread, starts it, then awaits that timer. Appel fills the Reponse
 * in terminer, emits fini and deletes itself later. Deadlines, the size cap and refused redirects
 * all go through abandonner, which records the first reason and aborts the reply. lireDate parses
 * the fixed-form HTTP date.
 */
#include "services/http_client.h"

#include <QCoroSignal>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

using Fin = HttpClient::Fin;
using Reception = HttpClient::Reception;

// What the network layer may hold unread when the body is ours to drain (a thread of its own).
constexpr qint64 kTamponLecture = 256 * 1024;
// Minimum gap between two progress reports; only the final report ignores it.
constexpr qint64 kRythmeProgressionMs = 50;

// One call, on the thread it lives on. Gives its result through `resultat`, then emits
// fini() and deletes itself (with its manager and reply) from the event loop.
class Appel : public QObject
{
    Q_OBJECT
public:
    Appel(QByteArray methode, QNetworkRequest requete, QByteArray corps, HttpClient::Options options,
          HttpClient::Preparation preparer, QThread *filAppelant, std::shared_ptr<HttpClient::Reponse> resultat)
        : m_methode(std::move(methode)), m_requete(std::move(requete)), m_corpsEnvoye(std::move(corps)),
          m_options(std::move(options)), m_preparer(std::move(preparer)), m_filAppelant(filAppelant),
          m_resultat(std::move(resultat))
    {
    }

    // Runs on the Appel's own thread: envoyer calls it directly for FilAppelant, otherwise from
    // the new thread's started signal.
    void lancer();

Q_SIGNALS:
    void recu(qint64 recus, qint64 annonces);
    void envoye(qint64 envoyes, qint64 total);
    void fini();

private:
    // Memory and file receptions drain the body here; FilAppelant leaves it in the reply for the
    // caller's handlers.
    bool corpsANous() const { return m_options.reception != Reception::FilAppelant; }
    void abandonner(Fin raison);
    void activite();
    // Something went or came, so the link is up and the connection deadline no longer applies.
    void lien() { m_connexion.stop(); }
    void delaiTotalEcoule();
    void entetes();
    void lireCorps();
    void progression(bool derniere);
    void terminer();

    QByteArray m_methode;
    QNetworkRequest m_requete;
    QByteArray m_corpsEnvoye;
    HttpClient::Options m_options;
    HttpClient::Preparation m_preparer;
    QThread *m_filAppelant;
    std::shared_ptr<HttpClient::Reponse> m_resultat;

    QNetworkAccessManager *m_client = nullptr;
    QNetworkReply *m_reponse = nullptr;
    // Receiver of the caller's handlers: destroyed at the end, it cuts them all.
    QObject *m_contexte = nullptr;
    std::shared_ptr<QTemporaryFile> m_fichier;
    QByteArray m_corps;
    // The reason the call ended. It stays Terminee unless abandonner or a file failure sets it,
    // and abandonner acts only while it is still Terminee, so the first reason is kept.
    Fin m_fin = Fin::Terminee;
    QUrl m_redirection;
    QList<QSslError> m_erreursTls;
    qint64 m_recus = 0;
    // Stays -1 until downloadProgress reports an announced total.
    qint64 m_annonces = -1;
    qint64 m_envoyes = 0;
    qint64 m_aEnvoyer = 0;
    qint64 m_lus = 0;
    // Set by terminer, so that a late signal no longer restarts the inactivity timer.
    bool m_termine = false;
    QElapsedTimer m_depuisProgression;
    QElapsedTimer m_depuisDebut;

    // Children, so that they move with the call to its thread.
    QTimer m_connexion{this};
    QTimer m_inactivite{this};
    QTimer m_total{this};
    // Zero-delay single shot: terminer always runs from a fresh event, never inside one of the
    // reply's own handlers.
    QTimer m_relance{this};
};

void Appel::lancer()
{
    for (QTimer *minuteur : {&m_connexion, &m_inactivite, &m_total, &m_relance})
        minuteur->setSingleShot(true);
    m_relance.setInterval(0);
    // Deadlines are promises to the user: a coarse timer may fire a little early or late.
    m_connexion.setTimerType(Qt::PreciseTimer);
    m_total.setTimerType(Qt::PreciseTimer);
    connect(&m_connexion, &QTimer::timeout, this, [this] { abandonner(Fin::DelaiConnexion); });
    connect(&m_inactivite, &QTimer::timeout, this, [this] { abandonner(Fin::Inactivite); });
    connect(&m_total, &QTimer::timeout, this, &Appel::delaiTotalEcoule);
    connect(&m_relance, &QTimer::timeout, this, &Appel::terminer);

    if (m_options.reception == Reception::FilReseauFichier) {
        const QString dossier =
            m_options.dossierTemporaire.isEmpty() ? QDir::tempPath() : m_options.dossierTemporaire;
        m_fichier = std::make_shared<QTemporaryFile>(QDir(dossier).filePath(HttpClient::prefixeFichier + QStringLiteral("XXXXXX")));
        // Without a file no request is sent: m_reponse stays null, so terminer reports
        // UnknownContentError with fin EcritureFichier, from its own event after lancer has
        // returned.
        if (!m_fichier->open()) {
            m_fin = Fin::EcritureFichier;
            m_fichier.reset();
            m_relance.start();
            return;
        }
    }
    if (m_options.refuserRedirections)
        m_requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    m_client = new QNetworkAccessManager(this);
    // GET and POST use their own calls; any other verb goes through sendCustomRequest with the
    // body.
    m_reponse = m_methode == "GET"    ? m_client->get(m_requete)
                : m_methode == "POST" ? m_client->post(m_requete, m_corpsEnvoye)
                                      : m_client->sendCustomRequest(m_requete, m_methode, m_corpsEnvoye);
    QNetworkReply *r = m_reponse;
    if (corpsANous())
        r->setReadBufferSize(kTamponLecture);
    else if (m_options.tailleMaxCorps > 0)
        // The network thread stops reading a body that waits unread well past the cap, however
        // late this thread sees it (the library pauses a little before a full buffer).
        r->setReadBufferSize(m_options.tailleMaxCorps + std::max(m_options.tailleMaxCorps, qint64(1024 * 1024)));
    // Deleting this object in terminer disconnects every handler the caller connected to it.
    m_contexte = new QObject(this);

    connect(r, &QNetworkReply::requestSent, this, [this] {
        lien();
        activite();
    });
    connect(r, &QNetworkReply::metaDataChanged, this, [this] {
        lien();
        activite();
        entetes();
    });
    // A large body may still be uploading when the delay ends: the link is up then.
    connect(r, &QNetworkReply::uploadProgress, this, [this](qint64 envoyes, qint64 total) {
        // Only a positive count proves the link is up; an initial report of 0 leaves the
        // connection timer running.
        if (envoyes > 0)
            lien();
        activite();
        m_envoyes = envoyes;
        m_aEnvoyer = total;
        progression(false);
    });
    connect(r, &QNetworkReply::readyRead, this, [this] {
        activite();
        if (corpsANous())
            lireCorps();
        // The progress signal is spaced out: a held body past the cap is seen here at once.
        else if (m_options.tailleMaxCorps > 0 && m_reponse->bytesAvailable() > m_options.tailleMaxCorps)
            abandonner(Fin::TropVolumineux);
    });
    connect(r, &QNetworkReply::redirected, this, [this](const QUrl &vers) {
        activite();
        if (m_options.refuserRedirections) {
            m_redirection = vers;
            abandonner(Fin::Redirection);
        }
    });
    connect(r, &QNetworkReply::downloadProgress, this, [this](qint64 recus, qint64 annonces) {
        activite();
        m_recus = recus;
        m_annonces = annonces;
        if (m_options.tailleMaxCorps > 0 && recus > m_options.tailleMaxCorps)
            abandonner(Fin::TropVolumineux);
        progression(false);
    });
    // The errors are only recorded here, for Reponse::erreursTls.
    connect(r, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &erreurs) { m_erreursTls = erreurs; });

    // The caller's handlers are connected before finished, so they see the body before termination
    // is scheduled.
    if (m_preparer)
        m_preparer(r, m_contexte);

    // Terminated from its own event, after the reply's finished() has returned.
    connect(r, &QNetworkReply::finished, this, [this] { m_relance.start(); });
    // A reply already finished at this point skips every deadline; termination is still deferred
    // to its own event.
    if (r->isFinished()) {
        m_relance.start();
        return;
    }
    if (m_options.delaiConnexionMs > 0)
        m_connexion.start(m_options.delaiConnexionMs);
    activite();
    // The reference for delaiTotalEcoule's extension by debitMinimal.
    m_depuisDebut.start();
    if (m_options.delaiTotalMs > 0)
        m_total.start(m_options.delaiTotalMs);
    m_depuisProgression.start();
}

void Appel::delaiTotalEcoule()
{
    // Example: delaiTotalMs 30000, debitMinimal 10000 and 500000 bytes moved give accorde = 30000
    // + 50000 = 80000 ms. At 30 s the timer is restarted for the 50000 ms left, and the sum is
    // worked out again when that runs out.
    if (m_options.debitMinimal > 0) {
        // Looked at only when the bound falls due: nothing to keep up while bytes flow.
        const qint64 octets = std::max(m_recus, m_lus) + m_envoyes;
        const qint64 accorde = qint64(m_options.delaiTotalMs) + octets * 1000 / m_options.debitMinimal;
        const qint64 reste = accorde - m_depuisDebut.elapsed();
        if (reste > 0) {
            // QTimer takes an int, so the wait is capped at its maximum.
            m_total.start(int(std::min<qint64>(reste, std::numeric_limits<int>::max())));
            return;
        }
    }
    abandonner(Fin::DelaiTotal);
}

void Appel::abandonner(Fin raison)
{
    // A time-out that fires after the reply has finished leaves fin at Terminee.
    if (m_fin == Fin::Terminee && m_reponse && m_reponse->isRunning()) {
        m_fin = raison;
        m_reponse->abort();
    }
}

void Appel::activite()
{
    // Each byte, header or redirect restarts the inactivity timer; after terminer it stays
    // stopped.
    if (m_options.delaiInactiviteMs > 0 && !m_termine)
        m_inactivite.start(m_options.delaiInactiviteMs);
}

void Appel::entetes()
{
    const QVariant statut = m_reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // With the manual policy set in lancer, a 3xx comes back as an ordinary answer, so its
    // Location is taken here.
    if (m_options.refuserRedirections && statut.isValid() && statut.toInt() >= 300 && statut.toInt() < 400) {
        m_redirection = m_reponse->header(QNetworkRequest::LocationHeader).toUrl();
        abandonner(Fin::Redirection);
        return;
    }
    bool connue = false;
    const qint64 longueur = m_reponse->header(QNetworkRequest::ContentLengthHeader).toLongLong(&connue);
    // A Content-Length above the cap abandons the call before any body byte is read; when no
    // length is given, the byte counts are checked instead.
    if (connue && m_options.tailleMaxCorps > 0 && longueur > m_options.tailleMaxCorps)
        abandonner(Fin::TropVolumineux);
}

void Appel::lireCorps()
{
    // Once the call is abandoned or the reply closed, nothing more is read: an abandoned body is
    // not kept.
    if (m_fin != Fin::Terminee || !m_reponse->isOpen())
        return;
    while (m_reponse->bytesAvailable() > 0) {
        const QByteArray bloc = m_reponse->read(kTamponLecture);
        if (bloc.isEmpty())
            break;
        m_lus += bloc.size();
        // The cap is checked before storing. Example: with a cap of 100, blocks of 80 and then 30
        // bytes make m_lus 110, so the call is abandoned with only the first 80 bytes stored.
        if (m_options.tailleMaxCorps > 0 && m_lus > m_options.tailleMaxCorps) {
            abandonner(Fin::TropVolumineux);
            return;
        }
        if (m_fichier) {
            if (m_fichier->write(bloc) != bloc.size()) {
                abandonner(Fin::EcritureFichier);
                return;
            }
        } else {
            m_corps += bloc;
        }
    }
}

void Appel::progression(bool derniere)
{
    // Non-final reports within 50 ms of the previous one are dropped; the final one always goes
    // out.
    if (!derniere && m_depuisProgression.isValid() && m_depuisProgression.elapsed() < kRythmeProgressionMs)
        return;
    m_depuisProgression.start();
    if (m_options.progression)
        Q_EMIT recu(m_recus, m_annonces);
    // Upload progress is reported only once the total to send is known and positive.
    if (m_options.progressionEnvoi && m_aEnvoyer > 0)
        Q_EMIT envoye(m_envoyes, m_aEnvoyer);
}

void Appel::terminer()
{
    m_termine = true;
    m_connexion.stop();
    m_inactivite.stop();
    m_total.stop();
    // The caller's handlers are cut before the last drain, so none of them sees the final reads.
    delete m_contexte;
    m_contexte = nullptr;

    HttpClient::Reponse &resultat = *m_resultat;
    resultat.fin = m_fin;
    // m_reponse is null only when the temporary file could not be opened in lancer.
    if (QNetworkReply *r = m_reponse) {
        // Draining what is left can still hit the cap or a write failure, so fin is copied again
        // below.
        if (corpsANous())
            lireCorps();
        resultat.fin = m_fin;
        const QVariant statut = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (statut.isValid())
            resultat.statut = statut.toInt();
        resultat.erreur = r->error();
        resultat.texteErreur = r->errorString();
        resultat.date = r->rawHeader("Date");
        bool longueurConnue = false;
        const qint64 longueur = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&longueurConnue);
        if (longueurConnue)
            resultat.longueurAnnoncee = longueur;
        // The network library ends a body cut short by the server without an error. Skipped for
        // a compressed body, whose announced length is not the one received.
        if (resultat.erreur == QNetworkReply::NoError && resultat.statut && resultat.longueurAnnoncee
            && m_recus < *resultat.longueurAnnoncee && !r->hasRawHeader("Content-Encoding")) {
            resultat.erreur = QNetworkReply::RemoteHostClosedError;
            resultat.texteErreur = QStringLiteral("Connexion fermée par le serveur avant la fin de sa réponse");
        }
        // For FilAppelant, whatever the caller's handlers left unread is returned.
        if (corpsANous())
            resultat.corps = std::move(m_corps);
        else if (r->isOpen())
            resultat.corps = r->readAll();
        // The count is our own bytes read when we drained the body, and the library's received
        // count otherwise.
        resultat.tailleCorps = corpsANous() ? m_lus : m_recus;
        // A body that ended before its progress was seen here is still held to the cap.
        if (m_fin == Fin::Terminee && m_options.tailleMaxCorps > 0
            && std::max(resultat.tailleCorps, qint64(resultat.corps.size())) > m_options.tailleMaxCorps) {
            m_fin = resultat.fin = Fin::TropVolumineux;
            resultat.corps.clear();
        }
    } else {
        resultat.erreur = QNetworkReply::UnknownContentError;
        resultat.texteErreur = QStringLiteral("Impossible de créer le fichier temporaire de la réponse");
    }
    resultat.redirection = m_redirection;
    resultat.erreursTls = m_erreursTls;
    if (m_fichier) {
        if (!m_fichier->flush()) {
            // A failed flush overrides the fin found so far.
            resultat.fin = Fin::EcritureFichier;
            resultat.texteErreur = QStringLiteral("Impossible d'écrire le fichier temporaire de la réponse");
        }
        m_fichier->close();
        // The file is handed over only after a successful transport; otherwise reset releases it
        // here.
        if (!resultat.echecTransport()) {
            // The caller's thread deletes it with its last copy.
            m_fichier->moveToThread(m_filAppelant);
            resultat.fichier = std::move(m_fichier);
        }
        m_fichier.reset();
    }
    // An answer came: the whole request body went, whatever progress the library reported.
    if (resultat.statut && !m_corpsEnvoye.isEmpty()) {
        // The final report then shows the full size sent, e.g. 2048 of 2048.
        m_envoyes = m_aEnvoyer = m_corpsEnvoye.size();
    }
    progression(true);
    Q_EMIT fini();
    // When the Appel runs on its own thread, its destruction quits that thread through the
    // connection made in envoyer.
    deleteLater();
}

} // namespace

std::optional<std::chrono::sys_seconds> HttpClient::lireDate(QByteArrayView texte)
{
    using namespace std::chrono;
    // "Sun, 06 Nov 1994 08:49:37 GMT": 29 characters at fixed places.
    static constexpr const char *kJours[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char *kMois[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Checks the fixed separators before any field is read; anything that is not exactly 29 bytes
    // is refused.
    if (texte.size() != 29 || texte.sliced(3, 2) != ", " || texte[7] != ' ' || texte[11] != ' ' || texte[16] != ' '
        || texte[19] != ':' || texte[22] != ':' || texte.sliced(25) != " GMT")
        return std::nullopt;
    // Returns -1 on any non-digit, which the range checks below refuse.
    const auto nombre = [&](qsizetype debut, qsizetype longueur) {
        int n = 0;
        for (qsizetype i = debut; i < debut + longueur; ++i) {
            if (texte[i] < '0' || texte[i] > '9')
                return -1;
            n = n * 10 + (texte[i] - '0');
        }
        return n;
    };
    const auto indice = [&](const char *const *noms, int nombreNoms, qsizetype debut) {
        for (int i = 0; i < nombreNoms; ++i)
            if (texte.sliced(debut, 3) == QByteArrayView(noms[i], 3))
                return i;
        return -1;
    };
    const int jourSemaine = indice(kJours, 7, 0);
    const int jour = nombre(5, 2);
    const int mois = indice(kMois, 12, 8);
    const int annee = nombre(12, 4);
    const int heure = nombre(17, 2);
    const int minute = nombre(20, 2);
    const int seconde = nombre(23, 2);
    // Day upper bounds are left to date.ok(), which refuses e.g. 31 Feb; a seconds value of 60 is
    // accepted.
    if (jourSemaine < 0 || jour < 1 || mois < 0 || annee < 0 || heure < 0 || heure > 23 || minute < 0 || minute > 59
        || seconde < 0 || seconde > 60)
        return std::nullopt;
    const year_month_day date{year{annee}, month{unsigned(mois + 1)}, day{unsigned(jour)}};
    if (!date.ok())
        return std::nullopt;
    const sys_days jours{date};
    // A date whose day of the week is wrong is not one a server wrote.
    if (weekday{jours}.iso_encoding() != unsigned(jourSemaine + 1))
        return std::nullopt;
    // A leap second counts as the next second.
    return sys_seconds{jours} + hours(heure) + minutes(minute) + seconds(seconde);
}

QCoro::Task<HttpClient::Reponse> HttpClient::envoyer(QByteArray methode, QNetworkRequest requete, QByteArray corps,
                                                     Options options, Preparation preparer)
{
    // Shared, so the result outlives the Appel, which deletes itself before the caller resumes.
    auto resultat = std::make_shared<Reponse>();
    const Reception reception = options.reception;
    // Copied before options is moved into the Appel.
    auto progression = options.progression;
    auto progressionEnvoi = options.progressionEnvoi;
    auto *appel = new Appel(std::move(methode), std::move(requete), std::move(corps), std::move(options),
                            std::move(preparer), QThread::currentThread(), resultat);

    // The caller resumes from its own event; its progress handlers run on its thread.
    QTimer relance;
    relance.setSingleShot(true);
    relance.setInterval(0);
    // Capturing relance by reference holds because it lives until the await below completes.
    QObject::connect(appel, &Appel::fini, &relance, [&relance] { relance.start(); });
    if (progression)
        QObject::connect(appel, &Appel::recu, &relance, [progression](qint64 n, qint64 total) { progression(n, total); });
    if (progressionEnvoi)
        QObject::connect(appel, &Appel::envoye, &relance,
                         [progressionEnvoi](qint64 n, qint64 total) { progressionEnvoi(n, total); });

    if (reception == Reception::FilAppelant) {
        appel->lancer();
    } else {
        // The thread quits once the Appel is destroyed, and is then deleted from its creator's
        // event loop.
        auto *fil = new QThread;
        fil->setObjectName(QStringLiteral("HttpClient"));
        appel->moveToThread(fil);
        QObject::connect(fil, &QThread::started, appel, &Appel::lancer);
        // A direct connection, because the thread's loop is the one ending.
        QObject::connect(appel, &QObject::destroyed, fil, &QThread::quit, Qt::DirectConnection);
        QObject::connect(fil, &QThread::finished, fil, &QObject::deleteLater);
        fil->start();
    }
    co_await qCoro(&relance, &QTimer::timeout);
    // Moving out is allowed because the Appel has already finished writing the Reponse.
    co_return std::move(*resultat);
}

#include "http_client.moc"
