#include "services/update_service.h"

#include "platform/app_version.h"
#include "platform/installer_launcher.h"
#include "database/magasin.h"
#include "services/configuration.h"
#include "services/http_client.h"
#include "services/sync_service.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QCryptographicHash>
#include <QDebug>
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

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

constexpr int feedTimeoutMs = 6000;
// Far above any real feed (a few kilobytes), low enough to hold in memory and parse at once.
constexpr qint64 tailleMaxFlux = 8 * 1024 * 1024;

UpdateService::Sortie g_sortie;
std::chrono::milliseconds g_inactivite{30000};
std::chrono::milliseconds g_delaiConnexion{15000};
// A few hundred megabytes come well within this on any working link.
std::chrono::milliseconds g_delaiTotal{std::chrono::minutes(30)};
bool g_boucleLocalePermise = false;
// The last feed that offered an update: its "sha256" guards the download of its address.
std::optional<QJsonObject> g_dernierFlux;

const QString adresseRefusee()
{
    return QStringLiteral("Adresse de téléchargement refusée : une adresse https sur le serveur de l'entreprise est requise");
}

// The dialog shows the text; the log keeps it too.
[[noreturn]] void echec(const QString &texte)
{
    qWarning().noquote() << "Installation de la mise à jour impossible :" << texte;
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

bool adresseAutoriseePour(const QUrl &url, const QString &hoteFlux, bool boucleLocale)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    // Only the tests serve installers from this machine (plain http among them).
    if (boucleLocale && estBoucleLocale(url.host()))
        return true;
    if (scheme != QLatin1String("https"))
        return false;
    return !hoteFlux.isEmpty() && hoteFlux.compare(url.host(), Qt::CaseInsensitive) == 0;
}

// What the installer is checked against before it may run: 64 hexadecimal digits.
bool empreinteValide(const QString &sha256)
{
    const QString e = sha256.trimmed();
    if (e.size() != 64)
        return false;
    for (QChar c : e)
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')) && !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    return true;
}

QString raisonStatut(int statut)
{
    switch (statut) {
    case 401:
    case 403:
        return QStringLiteral("%1 (accès refusé)").arg(statut);
    case 404:
    case 410:
        return QStringLiteral("%1 (fichier introuvable)").arg(statut);
    default:
        break;
    }
    if (statut >= 500)
        return QStringLiteral("%1 (erreur du serveur)").arg(statut);
    return QString::number(statut);
}

// A French sentence for the network's failure, Qt's own words after it.
QString raisonReseau(const HttpClient::Reponse &r)
{
    QString raison;
    switch (r.erreur) {
    case QNetworkReply::ConnectionRefusedError:
        raison = QStringLiteral("le serveur refuse la connexion");
        break;
    case QNetworkReply::RemoteHostClosedError:
        raison = QStringLiteral("le serveur a fermé la connexion");
        break;
    case QNetworkReply::HostNotFoundError:
        raison = QStringLiteral("serveur introuvable");
        break;
    case QNetworkReply::TimeoutError:
        raison = QStringLiteral("le serveur ne répond pas");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        raison = QStringLiteral("le certificat du serveur n'est pas reconnu");
        break;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        raison = QStringLiteral("le réseau n'est pas disponible");
        break;
    default:
        raison = QStringLiteral("erreur réseau");
        break;
    }
    if (!r.texteErreur.isEmpty())
        raison += QStringLiteral(" (détail : %1)").arg(r.texteErreur);
    return raison;
}

// Qt's own words may name the whole address, with a user part or a query that may carry a key:
// they name it as the log does, without them.
QString masquerAdresse(QString texte, const QUrl &url)
{
    if (url.isEmpty())
        return texte;
    const QString montree = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return texte.replace(url.toString(), montree)
        .replace(url.toString(QUrl::FullyEncoded), montree)
        .replace(url.toDisplayString(), montree);
}

// Owner-only on creation; never removed by the process once the installer runs from it.
QTemporaryDir &dossierPrive()
{
    static QTemporaryDir dossier(QDir(QDir::tempPath()).filePath(QStringLiteral("TavelinUpdate-XXXXXX")));
    return dossier;
}

// A version part as decimal digits without leading zeros, of any length; "0" for a part
// that is missing or not a whole number.
QString partie(const QStringList &parties, int i)
{
    if (i >= parties.size())
        return QStringLiteral("0");
    const QString &p = parties.at(i);
    if (p.isEmpty())
        return QStringLiteral("0");
    for (QChar c : p)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("0");
    qsizetype debut = 0;
    while (debut < p.size() - 1 && p.at(debut) == QLatin1Char('0'))
        ++debut;
    return p.mid(debut);
}

// Two such parts compared as numbers: the longer is larger, else the digits decide.
int comparerParties(const QString &x, const QString &y)
{
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

} // namespace

bool UpdateService::isNewer(const QString &offerte, const QString &installee)
{
    const QStringList a = offerte.split(QLatin1Char('.'));
    const QStringList b = installee.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        const int c = comparerParties(partie(a, i), partie(b, i));
        if (c != 0)
            return c > 0;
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
    const std::optional<QUrl> flux = adresseFlux();
    return adresseAutoriseePour(url, flux ? flux->host() : QString(), g_boucleLocalePermise);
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

void UpdateService::setDelaiTotalPourTests(std::chrono::milliseconds duree)
{
    g_delaiTotal = duree;
}

void AnnulationTelechargement::demander()
{
    if (m_demandee.exchange(true))
        return;
    Q_EMIT demandee();
}

const char *UpdateService::TelechargementAnnule::what() const noexcept
{
    return "Téléchargement annulé";
}

std::optional<QJsonObject> UpdateService::lireFlux(const QByteArray &corps, const QString &installee, QString *refus)
{
    const auto refuser = [refus](const QString &raison) -> std::optional<QJsonObject> {
        if (refus)
            *refus = raison;
        return std::nullopt;
    };
    if (corps.isEmpty())
        return refuser(QStringLiteral("réponse vide"));
    QJsonParseError erreur;
    const QJsonDocument doc = QJsonDocument::fromJson(corps, &erreur);
    if (erreur.error != QJsonParseError::NoError || !doc.isObject())
        return refuser(QStringLiteral("la réponse n'est pas un objet JSON"));
    const QJsonObject feed = doc.object();
    const QJsonValue version = feed.value(QLatin1String("version"));
    if (!version.isUndefined() && !version.isString())
        return refuser(QStringLiteral("\"version\" n'est pas un texte"));
    if (!isNewer(version.toString(), installee))
        return std::nullopt;
    // A digest the feed gives is checked at the download; one that could match no file is
    // refused here. Without one, the installer is trusted as the feed is: https from its host.
    const QString sha256 = empreinteInstallateur(feed);
    if (!sha256.isEmpty() && !empreinteValide(sha256))
        return refuser(QStringLiteral("\"sha256\" de l'installateur invalide (64 chiffres hexadécimaux attendus)"));
    return feed;
}

QCoro::Task<std::optional<QJsonObject>> UpdateService::verifierMiseAJour()
{
    g_dernierFlux.reset();
    QString adresse;
    QUrl url;
    const auto refuser = [&adresse, &url](const QString &raison) {
        qWarning().noquote()
            << QStringLiteral("Flux de mise à jour refusé (%1) : %2").arg(adresse, masquerAdresse(raison, url));
    };
    try {
        const QString installee = appVersion();
        const std::optional<QUrl> flux = adresseFlux();
        if (!flux)
            co_return std::nullopt;
        url = *flux;
        // What the log names: neither the user part nor the query, which may carry a key.
        adresse = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
        if (!url.isValid() || url.host().isEmpty()) {
            refuser(QStringLiteral("adresse invalide"));
            co_return std::nullopt;
        }
        // The sync's rule: what the feed says (the version, the notes, the installer and its
        // digest) never travels in clear from another machine.
        if (SyncService::refusAdresse(url)) {
            refuser(QStringLiteral("https requis hors de ce poste"));
            co_return std::nullopt;
        }

        HttpClient::Options options;
        options.delaiConnexionMs = feedTimeoutMs;
        // However slowly the server sends it, the feed comes within this time or not at all.
        options.delaiTotalMs = feedTimeoutMs;
        options.tailleMaxCorps = tailleMaxFlux;
        const HttpClient::Reponse reponse =
            co_await HttpClient::envoyer(QByteArrayLiteral("GET"), requete(url, feedTimeoutMs), QByteArray(), options);
        if (reponse.echecTransport() || reponse.erreur != QNetworkReply::NoError || !reponse.statut) {
            const int statut = reponse.statut.value_or(0);
            refuser(statut != 0 && statut != 200 ? QStringLiteral("le serveur a répondu %1").arg(raisonStatut(statut))
                    : reponse.fin == HttpClient::Fin::TropVolumineux
                        ? QStringLiteral("plus de %1 Mo").arg(tailleMaxFlux / (1024 * 1024))
                    : reponse.fin == HttpClient::Fin::DelaiConnexion || reponse.fin == HttpClient::Fin::DelaiTotal
                        ? QStringLiteral("le serveur n'a pas répondu dans les %1 secondes").arg(feedTimeoutMs / 1000)
                        : raisonReseau(reponse));
            co_return std::nullopt;
        }
        if (*reponse.statut != 200) {
            refuser(QStringLiteral("le serveur a répondu %1").arg(raisonStatut(*reponse.statut)));
            co_return std::nullopt;
        }
        const QByteArray corps = reponse.corps;
        if (corps.size() > tailleMaxFlux) {
            refuser(QStringLiteral("plus de %1 Mo").arg(tailleMaxFlux / (1024 * 1024)));
            co_return std::nullopt;
        }
        QString refus;
        std::optional<QJsonObject> feed = lireFlux(corps, installee, &refus);
        if (!feed) {
            if (!refus.isEmpty())
                refuser(refus);
            co_return std::nullopt;
        }
        // An installer that the download would refuse (another host, in clear) could never
        // be installed: offering it would only lead to a failure.
        const QString installateur = adresseInstallateur(*feed);
        if (!installateur.isEmpty() && !adresseAutoriseePour(QUrl(installateur, QUrl::StrictMode), url.host(),
                                                             g_boucleLocalePermise)) {
            const QUrl adresseInstallateur(installateur);
            refuser(QStringLiteral("l'installateur n'est pas en https sur le serveur du flux (%1)")
                        .arg(adresseInstallateur.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery
                                                          | QUrl::RemoveFragment)));
            co_return std::nullopt;
        }
        g_dernierFlux = *feed;
        co_return feed;
    } catch (const std::exception &e) {
        // The configuration that cannot be read, mostly: no update is offered, the log says why.
        qWarning().noquote() << "Recherche de mise à jour impossible :" << QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

std::optional<QJsonObject> UpdateService::fluxPropose()
{
    return g_dernierFlux;
}

QCoro::Task<> UpdateService::installerWindowsUpdate(QString url, Progression progression,
                                                    std::shared_ptr<Annulation> annulation)
{
    // The digest is the offered feed's: once a later check has dropped that feed (or named
    // another installer), the file could no longer be checked against what was offered.
    if (!g_dernierFlux || adresseInstallateur(*g_dernierFlux) != url)
        echec(QStringLiteral("La mise à jour proposée n'est plus annoncée par le serveur : "
                             "fermez cette fenêtre et reconnectez-vous"));
    const QString sha256 = empreinteInstallateur(*g_dernierFlux);
    co_await installerWindowsUpdate(url, sha256, std::move(progression), std::move(annulation));
}

QCoro::Task<> UpdateService::installerWindowsUpdate(QString url, QString sha256, Progression progression)
{
    co_await installerWindowsUpdate(std::move(url), std::move(sha256), std::move(progression), nullptr);
}

QCoro::Task<> UpdateService::installerWindowsUpdate(QString url, QString sha256, Progression progression,
                                                    std::shared_ptr<Annulation> annulation)
{
    const QUrl adresse(url, QUrl::StrictMode);
    if (!adresseAutorisee(adresse))
        echec(adresseRefusee());
    // A digest given is checked on the file; one that could match no file fetches nothing.
    // Without one the file is trusted as its feed is: https from the feed's host (above).
    if (!sha256.trimmed().isEmpty() && !empreinteValide(sha256))
        echec(QStringLiteral("L'empreinte du fichier de mise à jour est invalide : l'installation est annulée"));

    const QString chemin = cheminInstallateur();
    if (chemin.isEmpty())
        echec(QStringLiteral("Impossible de créer le dossier temporaire de la mise à jour"));
    // A stale installer from an earlier attempt is never started in place of this one.
    if (QFile::exists(chemin) && !QFile::remove(chemin))
        echec(QStringLiteral("Impossible de remplacer le fichier %1").arg(QDir::toNativeSeparators(chemin)));

    QNetworkRequest demande = requete(adresse, 0);
    // Every hop of a redirect must be an address the installer may come from. The check runs
    // on the download's thread: it is given what it needs by value.
    demande.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    const std::optional<QUrl> flux = adresseFlux();
    const QString hoteFlux = flux ? flux->host() : QString();
    const bool boucle = g_boucleLocalePermise;
    auto redirectionRefusee = std::make_shared<std::atomic_bool>(false);

    HttpClient::Options options;
    // The body goes to a file in the private folder as it arrives, through a bounded buffer,
    // on a thread of its own: memory stays flat whatever the installer's size.
    options.reception = HttpClient::Reception::FilReseauFichier;
    options.dossierTemporaire = QFileInfo(chemin).absolutePath();
    options.delaiConnexionMs = int(g_delaiConnexion.count());
    // A server that stops sending, or one that trickles, would otherwise hold the dialog.
    options.delaiInactiviteMs = int(g_inactivite.count());
    options.delaiTotalMs = int(g_delaiTotal.count());
    if (progression)
        options.progression = [progression](qint64 recus, qint64 total) { progression(recus, total); };
    const HttpClient::Reponse reponse = co_await HttpClient::envoyer(
        QByteArrayLiteral("GET"), demande, QByteArray(), options,
        [=](QNetworkReply *r, QObject *contexte) {
            QObject::connect(r, &QNetworkReply::redirected, contexte, [=](const QUrl &vers) {
                if (adresseAutoriseePour(vers, hoteFlux, boucle)) {
                    Q_EMIT r->redirectAllowed();
                } else {
                    redirectionRefusee->store(true);
                    r->abort();
                }
            });
            if (annulation) {
                QObject::connect(annulation.get(), &AnnulationTelechargement::demandee, contexte, [r] { r->abort(); });
                if (annulation->estDemandee())
                    r->abort();
            }
        });

    if (annulation && annulation->estDemandee())
        throw TelechargementAnnule();
    if (redirectionRefusee->load())
        echec(adresseRefusee());
    switch (reponse.fin) {
    case HttpClient::Fin::Terminee:
    case HttpClient::Fin::Redirection:
    case HttpClient::Fin::TropVolumineux:
        break;
    case HttpClient::Fin::DelaiConnexion:
        echec(QStringLiteral("Échec du téléchargement : le serveur de mise à jour ne répond pas"));
    case HttpClient::Fin::Inactivite:
        echec(QStringLiteral("Échec du téléchargement : le serveur ne répond plus"));
    case HttpClient::Fin::DelaiTotal:
        echec(QStringLiteral("Échec du téléchargement : il n'était pas terminé après %1 minutes")
                  .arg(qMax<qint64>(1, std::chrono::duration_cast<std::chrono::minutes>(g_delaiTotal).count())));
    case HttpClient::Fin::EcritureFichier:
        echec(QStringLiteral("Impossible d'écrire le fichier %1").arg(QDir::toNativeSeparators(chemin)));
    }
    const int statut = reponse.statut.value_or(0);
    if (statut != 0 && statut != 200)
        echec(QStringLiteral("Échec du téléchargement : le serveur a répondu %1").arg(raisonStatut(statut)));
    if (reponse.erreur != QNetworkReply::NoError)
        echec(QStringLiteral("Échec du téléchargement : %1").arg(masquerAdresse(raisonReseau(reponse), QUrl(url))));
    if (statut != 200 || !reponse.fichier)
        echec(QStringLiteral("Échec du téléchargement : le serveur n'a pas envoyé le fichier"));
    const qint64 ecrits = reponse.tailleCorps;
    if ((reponse.longueurAnnoncee && *reponse.longueurAnnoncee != ecrits) || ecrits == 0)
        echec(QStringLiteral("Téléchargement incomplet"));

    // The digest reads the whole file: off the UI thread.
    std::shared_ptr<QTemporaryFile> fichier = reponse.fichier;
    if (!sha256.trimmed().isEmpty()) {
        const QString lu = co_await QtConcurrent::run([fichier]() -> QString {
            QFile f(fichier->fileName());
            if (!f.open(QIODevice::ReadOnly))
                return QString();
            QCryptographicHash empreinte(QCryptographicHash::Sha256);
            if (!empreinte.addData(&f))
                return QString();
            return QString::fromLatin1(empreinte.result().toHex());
        });
        // Never kept on a mismatch: the temporary file goes with the last copy, nothing runs.
        if (lu.compare(sha256.trimmed(), Qt::CaseInsensitive) != 0) {
            const QString texte =
                QStringLiteral("Le fichier téléchargé ne correspond pas à l'empreinte annoncée : l'installation est annulée");
            qWarning().noquote() << "Installation de la mise à jour impossible :" << texte;
            throw EmpreinteDifferente(texte.toStdString());
        }
    }
    fichier->setAutoRemove(false);
    if (!fichier->rename(chemin)) {
        fichier->setAutoRemove(true);
        echec(QStringLiteral("Impossible d'écrire le fichier %1").arg(QDir::toNativeSeparators(chemin)));
    }
    fichier.reset();
    QFile::setPermissions(chemin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QStringList arguments = {QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS"),
                                   QStringLiteral("/NORESTART")};
    InstallerLauncher &lanceur = InstallerLauncher::shared();
    if (!lanceur.startDetached(QDir::toNativeSeparators(chemin), arguments)) {
        const QString raison = lanceur.derniereErreur();
        echec(raison.isEmpty() ? QStringLiteral("Impossible de lancer l'installateur") : raison);
    }

    // Close of the store before the exit: the worker finishes and the file is released.
    Magasin::resetForTesting();
    if (g_sortie) {
        g_sortie(0);
        co_return;
    }
    // The installer closes and replaces the application: nothing else of it may run.
    std::fflush(nullptr);
    std::_Exit(0);
}
