#include "services/update_service.h"

#include "platform/app_version.h"
#include "platform/installer_launcher.h"
#include "database/database_helper.h"
#include "services/configuration.h"
#include "services/http_client.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

constexpr int feedTimeoutMs = 6000;

UpdateService::Sortie g_sortie;
std::chrono::milliseconds g_inactivite{30000};
bool g_boucleLocalePermise = false;
// The last feed that offered an update: its "sha256" guards the download of its address.
std::optional<QJsonObject> g_dernierFlux;

const QString adresseRefusee()
{
    return QStringLiteral("Adresse de téléchargement refusée : une adresse https sur le serveur de l'entreprise est requise");
}

[[noreturn]] void echec(const QString &texte)
{
    throw std::runtime_error(texte.toStdString());
}

// System CAs plus the installation's extra ones; peers are always verified.
QNetworkRequest requete(const QUrl &url, int timeoutMs)
{
    QNetworkRequest r(url);
    r.setTransferTimeout(timeoutMs);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> extra =
        Configuration::chargerCertificats(Configuration::instance().serveur.certificatsCa);
    if (!extra.isEmpty())
        ssl.addCaCertificates(extra);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    r.setSslConfiguration(ssl);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return r;
}

bool estBoucleLocale(const QString &host)
{
    const QString h = host.toLower();
    return h == QLatin1String("127.0.0.1") || h == QLatin1String("localhost") || h == QLatin1String("::1");
}

// Owner-only on creation; never removed by the process once the installer runs from it.
QTemporaryDir &dossierPrive()
{
    static QTemporaryDir dossier(QDir(QDir::tempPath()).filePath(QStringLiteral("TavelinUpdate-XXXXXX")));
    return dossier;
}

qlonglong partie(const QStringList &parties, int i)
{
    if (i >= parties.size())
        return 0;
    bool ok = false;
    const qlonglong n = parties.at(i).toLongLong(&ok, 10);
    return ok ? n : 0;
}

} // namespace

bool UpdateService::isNewer(const QString &offerte, const QString &installee)
{
    const QStringList a = offerte.split(QLatin1Char('.'));
    const QStringList b = installee.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        const qlonglong x = partie(a, i);
        const qlonglong y = partie(b, i);
        if (x != y)
            return x > y;
    }
    return false;
}

std::optional<QUrl> UpdateService::adresseFlux()
{
    const Configuration &config = Configuration::instance();
    if (config.miseAJour.flux && !config.miseAJour.flux->isEmpty())
        return QUrl(*config.miseAJour.flux);
    if (!config.serveur.urlBase || config.serveur.urlBase->isEmpty())
        return std::nullopt;
    const QUrl base(*config.serveur.urlBase);
    if (!base.isValid() || base.host().isEmpty())
        return std::nullopt;
    QUrl flux;
    flux.setScheme(base.scheme());
    flux.setHost(base.host());
    flux.setPort(base.port());
    flux.setPath(QStringLiteral("/downloads/latest.json"));
    return flux;
}

bool UpdateService::adresseAutorisee(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    // Only the tests serve installers from this machine (plain http among them).
    if (g_boucleLocalePermise && estBoucleLocale(url.host()))
        return true;
    if (scheme != QLatin1String("https"))
        return false;
    const std::optional<QUrl> flux = adresseFlux();
    const QString hote = flux ? flux->host() : QString();
    return !hote.isEmpty() && hote.compare(url.host(), Qt::CaseInsensitive) == 0;
}

QString UpdateService::adresseInstallateur(const QJsonObject &feed)
{
    const QJsonValue windows = feed.value(QLatin1String("windows"));
    if (windows.isString())
        return windows.toString();
    return windows.toObject().value(QLatin1String("url")).toString();
}

QString UpdateService::empreinteInstallateur(const QJsonObject &feed)
{
    const QJsonValue sha256 = feed.value(QLatin1String("windows")).toObject().value(QLatin1String("sha256"));
    // A digest that is not text matches no file rather than none being checked.
    if (!sha256.isUndefined() && !sha256.isNull() && !sha256.isString())
        return QStringLiteral("-");
    return sha256.toString();
}

QString UpdateService::cheminInstallateur()
{
    QTemporaryDir &dossier = dossierPrive();
    if (!dossier.isValid())
        return QString();
    return QDir(dossier.path()).filePath(QStringLiteral("TavelinUpdate.exe"));
}

void UpdateService::setSortiePourTests(Sortie sortie)
{
    g_sortie = std::move(sortie);
}

void UpdateService::setBoucleLocalePourTests(bool permise)
{
    g_boucleLocalePermise = permise;
}

void UpdateService::setInactivitePourTests(std::chrono::milliseconds duree)
{
    g_inactivite = duree;
}

std::optional<QJsonObject> UpdateService::lireFlux(const QByteArray &corps, const QString &installee)
{
    if (corps.isEmpty())
        return std::nullopt;
    QJsonParseError erreur;
    const QJsonDocument doc = QJsonDocument::fromJson(corps, &erreur);
    if (erreur.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject feed = doc.object();
    const QJsonValue version = feed.value(QLatin1String("version"));
    if (!version.isUndefined() && !version.isString())
        return std::nullopt;
    if (!isNewer(version.toString(), installee))
        return std::nullopt;
    return feed;
}

QCoro::Task<std::optional<QJsonObject>> UpdateService::verifierMiseAJour()
{
    g_dernierFlux.reset();
    try {
        const QString installee = appVersion();
        const std::optional<QUrl> flux = adresseFlux();
        if (!flux)
            co_return std::nullopt;
        const QUrl url = *flux;
        if (!url.isValid() || url.host().isEmpty())
            co_return std::nullopt;

        HttpClient::Options options;
        options.delaiConnexionMs = feedTimeoutMs;
        const HttpClient::Reponse reponse =
            co_await HttpClient::envoyer(QByteArrayLiteral("GET"), requete(url, feedTimeoutMs), QByteArray(), options);
        if (reponse.echecTransport() || reponse.erreur != QNetworkReply::NoError || reponse.statut.value_or(0) != 200)
            co_return std::nullopt;
        std::optional<QJsonObject> feed = lireFlux(reponse.corps, installee);
        if (!feed)
            co_return std::nullopt;
        g_dernierFlux = *feed;
        co_return feed;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> UpdateService::installerWindowsUpdate(QString url, Progression progression)
{
    QString sha256;
    if (g_dernierFlux && adresseInstallateur(*g_dernierFlux) == url)
        sha256 = empreinteInstallateur(*g_dernierFlux);
    co_await installerWindowsUpdate(url, sha256, std::move(progression));
}

QCoro::Task<> UpdateService::installerWindowsUpdate(QString url, QString sha256, Progression progression)
{
    const QUrl adresse(url, QUrl::StrictMode);
    if (!adresseAutorisee(adresse))
        echec(adresseRefusee());

    const QString chemin = cheminInstallateur();
    if (chemin.isEmpty())
        echec(QStringLiteral("Impossible de créer le dossier temporaire de la mise à jour"));
    // A stale installer from an earlier attempt is never started in place of this one.
    if (QFile::exists(chemin) && !QFile::remove(chemin))
        echec(QStringLiteral("Impossible de remplacer le fichier %1").arg(QDir::toNativeSeparators(chemin)));

    // Written beside the final path and renamed only once complete.
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        echec(QStringLiteral("Impossible d'écrire le fichier %1").arg(QDir::toNativeSeparators(chemin)));

    QNetworkRequest demande = requete(adresse, 0);
    // Every hop of a redirect must be an address the installer may come from.
    demande.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    qint64 ecrits = 0;
    bool ecritureOk = true;
    bool redirectionRefusee = false;
    QCryptographicHash empreinte(QCryptographicHash::Sha256);
    auto ecrire = [&](const QByteArray &bloc) {
        if (!ecritureOk || bloc.isEmpty())
            return;
        empreinte.addData(bloc);
        if (fichier.write(bloc) != bloc.size()) {
            ecritureOk = false;
            return;
        }
        ecrits += bloc.size();
    };
    HttpClient::Options options;
    // A server that stops sending would otherwise hold the dialog forever.
    options.delaiInactiviteMs = int(g_inactivite.count());
    const HttpClient::Reponse reponse = co_await HttpClient::envoyer(
        QByteArrayLiteral("GET"), demande, QByteArray(), options, [&](QNetworkReply *r, QObject *contexte) {
            QObject::connect(r, &QNetworkReply::redirected, contexte, [&, r](const QUrl &vers) {
                if (adresseAutorisee(vers)) {
                    Q_EMIT r->redirectAllowed();
                } else {
                    redirectionRefusee = true;
                    r->abort();
                }
            });
            QObject::connect(r, &QNetworkReply::readyRead, contexte, [&, r]() {
                ecrire(r->readAll());
                if (!ecritureOk)
                    r->abort();
            });
            QObject::connect(r, &QNetworkReply::downloadProgress, contexte, [&](qint64 recus, qint64 total) {
                if (progression)
                    progression(recus, total);
            });
        });
    ecrire(reponse.corps);

    if (redirectionRefusee) {
        fichier.cancelWriting();
        echec(adresseRefusee());
    }
    if (reponse.fin == HttpClient::Fin::Inactivite) {
        fichier.cancelWriting();
        echec(QStringLiteral("Échec du téléchargement : le serveur ne répond plus"));
    }
    if (!ecritureOk) {
        fichier.cancelWriting();
        echec(QStringLiteral("Impossible d'écrire le fichier %1").arg(QDir::toNativeSeparators(chemin)));
    }
    if (reponse.erreur != QNetworkReply::NoError) {
        fichier.cancelWriting();
        echec(QStringLiteral("Échec du téléchargement : %1").arg(reponse.texteErreur));
    }
    const int statut = reponse.statut.value_or(0);
    if (statut != 200) {
        fichier.cancelWriting();
        echec(QStringLiteral("Échec du téléchargement : réponse HTTP %1").arg(statut));
    }
    if ((reponse.longueurAnnoncee && *reponse.longueurAnnoncee != ecrits) || ecrits == 0) {
        fichier.cancelWriting();
        echec(QStringLiteral("Téléchargement incomplet"));
    }
    // Never committed on a mismatch: the file does not remain and nothing runs.
    if (!sha256.isEmpty()
        && QString::fromLatin1(empreinte.result().toHex()).compare(sha256.trimmed(), Qt::CaseInsensitive) != 0) {
        fichier.cancelWriting();
        echec(QStringLiteral("Le fichier téléchargé ne correspond pas à l'empreinte annoncée : l'installation est annulée"));
    }
    if (!fichier.commit())
        echec(QStringLiteral("Impossible d'écrire le fichier %1").arg(QDir::toNativeSeparators(chemin)));
    QFile::setPermissions(chemin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QStringList arguments = {QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS"),
                                   QStringLiteral("/NORESTART")};
    InstallerLauncher &lanceur = InstallerLauncher::shared();
    if (!lanceur.startDetached(QDir::toNativeSeparators(chemin), arguments)) {
        const QString raison = lanceur.derniereErreur();
        echec(raison.isEmpty() ? QStringLiteral("Impossible de lancer l'installateur") : raison);
    }

    // Close of the local database before the exit: the worker finishes and the file is released.
    DatabaseHelper::resetForTesting();
    if (g_sortie) {
        g_sortie(0);
        co_return;
    }
    // The installer closes and replaces the application: nothing else of it may run.
    std::fflush(nullptr);
    std::_Exit(0);
}
