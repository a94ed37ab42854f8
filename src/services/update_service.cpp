#include "services/update_service.h"

#include "platform/app_version.h"
#include "platform/installer_launcher.h"
#include "services/configuration.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

constexpr int feedTimeoutMs = 6000;

UpdateService::Sortie g_sortie;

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

bool memeOrigine(const QUrl &a, const QUrl &b)
{
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    const QString scheme = a.scheme().toLower();
    const int defaut = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaut) == b.port(defaut);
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

bool UpdateService::adresseAutorisee(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const Configuration &config = Configuration::instance();
    for (const std::optional<QString> &connue : {config.miseAJour.flux, config.serveur.urlBase}) {
        if (connue && memeOrigine(QUrl(*connue), url))
            return true;
    }
    return false;
}

QString UpdateService::cheminInstallateur()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("TavelinUpdate.exe"));
}

void UpdateService::setSortiePourTests(Sortie sortie)
{
    g_sortie = std::move(sortie);
}

QCoro::Task<std::optional<QJsonObject>> UpdateService::verifierMiseAJour()
{
    try {
        const QString installee = appVersion();
        const std::optional<QString> flux = Configuration::instance().miseAJour.flux;
        if (!flux)
            co_return std::nullopt;
        const QUrl url(*flux);
        if (!url.isValid() || url.host().isEmpty())
            co_return std::nullopt;

        auto client = std::make_unique<QNetworkAccessManager>();
        QNetworkReply *reponse = client->get(requete(url, feedTimeoutMs));
        co_await reponse;
        const int statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reponse->error() != QNetworkReply::NoError || statut != 200)
            co_return std::nullopt;
        const QByteArray corps = reponse->readAll();
        if (corps.isEmpty())
            co_return std::nullopt;
        QJsonParseError erreur;
        const QJsonDocument doc = QJsonDocument::fromJson(corps, &erreur);
        if (erreur.error != QJsonParseError::NoError || !doc.isObject())
            co_return std::nullopt;
        const QJsonObject feed = doc.object();
        const QJsonValue version = feed.value(QLatin1String("version"));
        if (!version.isUndefined() && !version.isString())
            co_return std::nullopt;
        if (!isNewer(version.toString(), installee))
            co_return std::nullopt;
        co_return feed;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> UpdateService::installerWindowsUpdate(QString url, Progression progression)
{
    const QUrl adresse(url, QUrl::StrictMode);
    if (!adresseAutorisee(adresse))
        echec(QStringLiteral("Adresse de téléchargement refusée : une adresse https est requise"));

    const QString chemin = cheminInstallateur();
    // A stale installer from an earlier attempt is never started in place of this one.
    if (QFile::exists(chemin) && !QFile::remove(chemin))
        echec(QStringLiteral("Impossible de remplacer le fichier %1").arg(QDir::toNativeSeparators(chemin)));

    // Written beside the final path and renamed only once complete.
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        echec(QStringLiteral("Impossible d'écrire le fichier %1").arg(QDir::toNativeSeparators(chemin)));

    auto client = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest demande = requete(adresse, 0);
    // Every hop of a redirect must be an address the installer may come from.
    demande.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reponse = client->get(demande);
    qint64 ecrits = 0;
    bool ecritureOk = true;
    bool redirectionRefusee = false;
    QObject::connect(reponse, &QNetworkReply::redirected, reponse, [&](const QUrl &vers) {
        if (adresseAutorisee(vers)) {
            Q_EMIT reponse->redirectAllowed();
        } else {
            redirectionRefusee = true;
            reponse->abort();
        }
    });
    QObject::connect(reponse, &QNetworkReply::readyRead, reponse, [&]() {
        const QByteArray bloc = reponse->readAll();
        if (!ecritureOk)
            return;
        if (fichier.write(bloc) != bloc.size()) {
            ecritureOk = false;
            reponse->abort();
            return;
        }
        ecrits += bloc.size();
    });
    QObject::connect(reponse, &QNetworkReply::downloadProgress, reponse, [&](qint64 recus, qint64 total) {
        if (progression)
            progression(recus, total);
    });
    co_await reponse;

    if (redirectionRefusee) {
        fichier.cancelWriting();
        echec(QStringLiteral("Adresse de téléchargement refusée : une adresse https est requise"));
    }
    if (!ecritureOk) {
        fichier.cancelWriting();
        echec(QStringLiteral("Impossible d'écrire le fichier %1").arg(QDir::toNativeSeparators(chemin)));
    }
    if (reponse->error() != QNetworkReply::NoError) {
        fichier.cancelWriting();
        echec(QStringLiteral("Échec du téléchargement : %1").arg(reponse->errorString()));
    }
    const int statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (statut != 200) {
        fichier.cancelWriting();
        echec(QStringLiteral("Échec du téléchargement : réponse HTTP %1").arg(statut));
    }
    bool longueurConnue = false;
    const qint64 attendus = reponse->header(QNetworkRequest::ContentLengthHeader).toLongLong(&longueurConnue);
    if ((longueurConnue && attendus != ecrits) || ecrits == 0) {
        fichier.cancelWriting();
        echec(QStringLiteral("Téléchargement incomplet"));
    }
    if (!fichier.commit())
        echec(QStringLiteral("Impossible d'écrire le fichier %1").arg(QDir::toNativeSeparators(chemin)));
    QFile::setPermissions(chemin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QStringList arguments = {QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS"),
                                   QStringLiteral("/NORESTART")};
    if (!InstallerLauncher::shared().startDetached(QDir::toNativeSeparators(chemin), arguments))
        echec(QStringLiteral("Impossible de lancer l'installateur"));

    if (g_sortie) {
        g_sortie(0);
        co_return;
    }
    // The installer closes and replaces the application: nothing else of it may run.
    std::fflush(nullptr);
    std::_Exit(0);
}
