// The installer download's resident memory against the installer's size: 64 MiB and 512 MiB
// served as fast as the client reads them by a server on a thread of its own, fetched by
// UpdateService::installerWindowsUpdate to its file (the launch and the exit replaced).
// Printed as the growth of the process's resident high-water mark over the case, beside the
// raw floor: a bare QNetworkAccessManager GET on the calling thread writing each read to a
// file through a 256 KiB buffer, in the same run (`ratio_vs_raw`).
#include "platform/installer_launcher.h"
#include "platform/memoire.h"
#include "services/update_service.h"
#include "fichier_bench.h"
#include "memoire_bench.h"
#include "support/await.h"
#include "support/serveur_capricieux.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

double statusMiB(const char *cle)
{
    const long ko = bench::statusKo(cle);
    return ko < 0 ? 0 : double(ko) / 1024.0;
}

// Resident now, with the high-water mark brought down to it (Linux).
double remettrePic()
{
    bench::remettreHauteMarque();
    return statusMiB("VmRSS:");
}

// The server lives on its own thread: its writes are not the client's memory or time.
class ServeurDansFil
{
public:
    explicit ServeurDansFil(qint64 taille)
    {
        m_fil.start();
        QMetaObject::invokeMethod(
            &m_contexte,
            [this, taille] {
                m_serveur = std::make_unique<test::ServeurCapricieux>();
                m_serveur->start();
                m_serveur->volumineux(QStringLiteral("/TavelinUpdate.exe"), taille, true,
                                      QByteArray(4096, 'T'));
                m_racine = m_serveur->rootUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServeurDansFil()
    {
        QMetaObject::invokeMethod(&m_contexte, [this] { m_serveur.reset(); }, Qt::BlockingQueuedConnection);
        m_fil.quit();
        m_fil.wait();
    }
    QString adresse() const { return m_racine + QStringLiteral("/TavelinUpdate.exe"); }

private:
    QThread m_fil;
    QObject m_contexte;
    std::unique_ptr<test::ServeurCapricieux> m_serveur;
    QString m_racine;

public:
    // Moves the context to the thread before the first call.
    struct Placement
    {
        Placement(QObject &o, QThread &t) { o.moveToThread(&t); }
    } m_placement{m_contexte, m_fil};
};

class LanceurMuet : public InstallerLauncher
{
public:
    bool startDetached(const QString &, const QStringList &) override { return true; }
};

// The floor: the same body read by hand into a file, nothing else.
double pointeBrute(const QString &adresse, qint64 taille)
{
    QTemporaryDir dossier;
    QFile fichier(dossier.filePath(QStringLiteral("brut.bin")));
    fichier.open(QIODevice::WriteOnly);
    const double avant = remettrePic();
    {
        QNetworkAccessManager reseau;
        QNetworkRequest requete{QUrl(adresse)};
        QNetworkReply *r = reseau.get(requete);
        r->setReadBufferSize(256 * 1024);
        QEventLoop boucle;
        QObject::connect(r, &QNetworkReply::readyRead, [&] { fichier.write(r->readAll()); });
        QObject::connect(r, &QNetworkReply::finished, &boucle, &QEventLoop::quit);
        boucle.exec();
        fichier.write(r->readAll());
        delete r;
    }
    const double pic = statusMiB("VmHWM:") - avant;
    if (fichier.size() != taille)
        std::fprintf(stderr, "téléchargement brut incomplet : %lld\n", static_cast<long long>(fichier.size()));
    return pic;
}

void BM_TelechargementInstallateur(benchmark::State &state)
{
    const qint64 taille = state.range(0) * kMiB;
    ServeurDansFil serveur(taille);
    UpdateService::setBoucleLocalePourTests(true);
    LanceurMuet lanceur;
    InstallerLauncher::setShared(&lanceur);
    int sorties = 0;
    UpdateService::setSortiePourTests([&](int) { ++sorties; });
    double croissance = 0;
    double brut = 0;
    for (auto _ : state) {
        brut = pointeBrute(serveur.adresse(), taille);
        const double avant = remettrePic();
        test::await(UpdateService::installerWindowsUpdate(serveur.adresse(), QString(), nullptr, nullptr));
        croissance = statusMiB("VmHWM:") - avant;
        QFile::remove(UpdateService::cheminInstallateur());
    }
    InstallerLauncher::setShared(nullptr);
    UpdateService::setSortiePourTests(nullptr);
    if (sorties != 1)
        state.SkipWithError("installateur non lancé");
    state.counters["installer_MiB"] = double(state.range(0));
    state.counters["resident_growth_MiB"] = croissance;
    state.counters["raw_growth_MiB"] = brut;
    bench::Cibles(state).sansCible("ratio_vs_raw", brut > 0 ? croissance / brut : 0);
}
BENCHMARK(BM_TelechargementInstallateur)->Arg(64)->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    reglerMemoire();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    return bench::lancer(argc, argv);
}
