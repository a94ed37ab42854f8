// 300 notices submitted one after the other to a local SMTP server (STARTTLS, AUTH) on a
// thread of its own, by SmtpClient with `certificats_ca` set: the system's trusted
// certificates joined with the extra file. Printed beside the raw floor, libcurl alone sending
// the same message over the same steps with a bundle file that already holds both (what the
// installation's CA in the system store costs), in the same run (`ratio_vs_raw`).
#include "platform/memoire.h"
#include "services/smtp_client.h"
#include "fichier_bench.h"
#include "support/await.h"
#include "support/smtp_test_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>

namespace {

constexpr int kNotices = 300;
const QString kUser = QStringLiteral("expediteur@tavelin.test");
const QString kPassword = QStringLiteral("abcdwxyzabcdwxyz");

// The server lives on its own thread: its handshakes are not the client's time.
class ServeurDansFil
{
public:
    ServeurDansFil()
    {
        m_contexte.moveToThread(&m_fil);
        m_fil.start();
        QMetaObject::invokeMethod(
            &m_contexte,
            [this] {
                m_serveur = std::make_unique<test::SmtpTestServer>(kUser, kPassword);
                m_serveur->start();
                m_port = m_serveur->port();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServeurDansFil()
    {
        QMetaObject::invokeMethod(&m_contexte, [this] { m_serveur.reset(); }, Qt::BlockingQueuedConnection);
        m_fil.quit();
        m_fil.wait();
    }
    quint16 port() const { return m_port; }
    int recus()
    {
        int n = 0;
        QMetaObject::invokeMethod(&m_contexte, [&] { n = int(m_serveur->messages().size()); },
                                  Qt::BlockingQueuedConnection);
        return n;
    }

private:
    QThread m_fil;
    QObject m_contexte;
    std::unique_ptr<test::SmtpTestServer> m_serveur;
    quint16 m_port = 0;
};

struct Lecture
{
    QByteArray donnees;
    qsizetype position = 0;
};

size_t lire(char *tampon, size_t taille, size_t nombre, void *utilisateur)
{
    auto *l = static_cast<Lecture *>(utilisateur);
    const qsizetype n = qMin<qsizetype>(qsizetype(taille * nombre), l->donnees.size() - l->position);
    memcpy(tampon, l->donnees.constData() + l->position, size_t(n));
    l->position += n;
    return size_t(n);
}

// One message the way the library's own example does it, the trust store read from a file.
bool envoyerBrut(quint16 port, const QByteArray &bundle, const QByteArray &message)
{
    CURL *h = curl_easy_init();
    const QByteArray url = "smtp://127.0.0.1:" + QByteArray::number(port);
    const QByteArray de = "<" + kUser.toUtf8() + ">";
    const QByteArray utilisateur = kUser.toUtf8();
    const QByteArray motDePasse = kPassword.toUtf8();
    curl_slist *rcpt = curl_slist_append(nullptr, "<rh@tavelin.test>");
    Lecture lecture{message, 0};
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_CAINFO, bundle.constData());
    curl_easy_setopt(h, CURLOPT_USERNAME, utilisateur.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, motDePasse.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, de.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, lire);
    curl_easy_setopt(h, CURLOPT_READDATA, &lecture);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    const CURLcode code = curl_easy_perform(h);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(h);
    return code == CURLE_OK;
}

double cpuSecondes()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_Avis300AvecCertificatsCa(benchmark::State &state)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ServeurDansFil serveur;
    QTemporaryDir dossier;
    // The floor's bundle: the system's certificates and the test CA, in one file.
    const QString bundle = dossier.filePath(QStringLiteral("bundle.pem"));
    {
        QFile f(bundle);
        f.open(QIODevice::WriteOnly);
        for (const QSslCertificate &c : QSslConfiguration::systemCaCertificates())
            f.write(c.toPem());
        QFile ca(test::SmtpTestServer::caCertificatePath());
        ca.open(QIODevice::ReadOnly);
        f.write(ca.readAll());
    }
    SmtpSettings reglages;
    reglages.serveur = QStringLiteral("127.0.0.1");
    reglages.port = serveur.port();
    reglages.expediteur = kUser;
    reglages.motDePasse = kPassword;
    reglages.certificatsCa = test::SmtpTestServer::caCertificatePath();
    SmtpMessage message;
    message.destinataires = {QStringLiteral("rh@tavelin.test")};
    message.sujet = QStringLiteral("Absence - Jean Dupont le 05/03/2025");
    message.corps = QStringLiteral("Bonjour,\n\nLe travailleur Jean Dupont a été signalé absent le 05/03/2025.\n\n"
                                   "Ce message a été envoyé automatiquement par l'application Tavelin Brelvane.");
    const QByteArray brut = SmtpClient::composer(reglages, message, message.destinataires,
                                                 QDateTime::currentDateTime(), QStringLiteral("id@tavelin.test"));
    double ms = 0, cpu = 0, msBrut = 0, cpuBrut = 0;
    int echecs = 0;
    for (auto _ : state) {
        const SmtpClient client(reglages);
        QElapsedTimer chrono;
        chrono.start();
        double debut = cpuSecondes();
        for (int i = 0; i < kNotices; ++i)
            if (!test::await(client.envoyer(message)).ok)
                ++echecs;
        ms = double(chrono.elapsed());
        cpu = cpuSecondes() - debut;

        chrono.start();
        debut = cpuSecondes();
        for (int i = 0; i < kNotices; ++i)
            if (!envoyerBrut(serveur.port(), bundle.toLocal8Bit(), brut))
                ++echecs;
        msBrut = double(chrono.elapsed());
        cpuBrut = cpuSecondes() - debut;
    }
    if (echecs > 0 || serveur.recus() != 2 * kNotices)
        state.SkipWithError("envoi refusé");
    state.counters["ms_per_notice"] = ms / kNotices;
    state.counters["raw_ms_per_notice"] = msBrut / kNotices;
    // CPU of the whole process, the server's thread included, for both.
    state.counters["cpu_s"] = cpu;
    state.counters["raw_cpu_s"] = cpuBrut;
    state.counters["ratio_vs_raw"] = msBrut > 0 ? ms / msBrut : 0;
}
BENCHMARK(BM_Avis300AvecCertificatsCa)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    reglerMemoire();
    QCoreApplication app(argc, argv);
    return bench::lancer(argc, argv);
}
