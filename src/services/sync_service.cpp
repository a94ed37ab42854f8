#include "services/sync_service.h"

#include "database/database.h"
#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "services/configuration.h"
#include "services/http_client.h"
#include "services/sync_document.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QtConcurrent/QtConcurrentRun>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {


[[noreturn]] void echec(const QString &texte)
{
    throw std::runtime_error(texte.toStdString());
}

QString texteDe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

QCoro::Task<> SyncService::chargerConfig()
{
    const Configuration::Serveur serveur = Configuration::instance().serveur;
    apiBaseUrl = serveur.urlBase;
    apiToken = serveur.jetonApi.value_or(QString());
    certificatsCa = Configuration::chargerCertificats(serveur.certificatsCa);
    delaiSanteMs = serveur.delaiSante ? *serveur.delaiSante * 1000 : delaiSanteParDefautMs;
    delaiSynchronisationMs =
        serveur.delaiSynchronisation ? *serveur.delaiSynchronisation * 1000 : delaiSynchronisationParDefautMs;
    co_return;
}

QString SyncService::baseUrl() const
{
    if (apiBaseUrl && !apiBaseUrl->isEmpty())
        return *apiBaseUrl;
    return QStringLiteral("http://%1:%2/api").arg(serverHost).arg(serverPort);
}

QString SyncService::urlAffichee() const
{
    if (!apiBaseUrl || apiBaseUrl->isEmpty())
        return QStringLiteral("http://%1:%2").arg(serverHost).arg(serverPort);
    const QString url = *apiBaseUrl;
    return url.endsWith(QStringLiteral("/api")) ? url.chopped(4) : url;
}

QList<QPair<QString, QString>> SyncService::defaultHeaders() const
{
    QList<QPair<QString, QString>> entetes;
    entetes.append({QStringLiteral("Content-Type"), QStringLiteral("application/json")});
    if (!apiToken.isEmpty()) {
        entetes.append({QStringLiteral("Authorization"), QStringLiteral("Bearer ") + apiToken});
        entetes.append({QStringLiteral("X-API-Token"), apiToken});
    }
    return entetes;
}

QSslConfiguration SyncService::configurationTls()
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!certificatsCa.isEmpty())
        ssl.addCaCertificates(certificatsCa);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return ssl;
}

bool SyncService::estBoucleLocale(const QString &hote)
{
    if (hote.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress adresse;
    return adresse.setAddress(hote) && adresse.isLoopback();
}

std::optional<QString> SyncService::refusAdresse(const QUrl &url)
{
    const QString schema = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty()
        && (schema == QLatin1String("https") || (schema == QLatin1String("http") && estBoucleLocale(url.host()))))
        return std::nullopt;
    return QStringLiteral("Adresse du serveur de synchronisation refusée : elle doit commencer par https:// "
                          "(le jeton d'accès ne circule jamais en clair vers une autre machine).");
}

QCoro::Task<SyncService::Reponse> SyncService::envoyer(QByteArray methode, QString chemin, QByteArray corps,
                                                       std::optional<int> delaiTotalMs)
{
    const QUrl url(baseUrl() + chemin);
    // Checked before any request exists: nothing, not even the connection, leaves.
    if (const std::optional<QString> refus = refusAdresse(url))
        echec(*refus);

    QNetworkRequest requete(url);
    for (const auto &[nom, valeur] : defaultHeaders())
        requete.setRawHeader(nom.toUtf8(), valeur.toUtf8());
    requete.setTransferTimeout(receiveTimeoutMs);
    requete.setSslConfiguration(configurationTls());
    // A redirect would carry the token to an address that was never checked.
    requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    HttpClient::Options options;
    options.delaiConnexionMs = connectTimeoutMs;
    // The inactivity time-out alone lets a server that trickles its answer hold the call for ever.
    options.delaiTotalMs = qMax(1, delaiTotalMs.value_or(delaiSynchronisationMs));
    const HttpClient::Reponse r = co_await HttpClient::envoyer(methode, requete, corps, options);

    if (r.fin == HttpClient::Fin::DelaiConnexion)
        echec(QStringLiteral("Délai de connexion dépassé"));
    if (r.fin == HttpClient::Fin::DelaiTotal)
        echec(QStringLiteral("Délai dépassé : le serveur n'a pas terminé sa réponse à temps"));
    if (r.erreur == QNetworkReply::OperationCanceledError || r.erreur == QNetworkReply::TimeoutError)
        echec(QStringLiteral("Délai de réponse dépassé"));
    // An answer cut short is no answer, whatever its status line said.
    if (!r.statut || r.echecTransport())
        echec(r.texteErreur);
    Reponse resultat;
    resultat.status = *r.statut;
    resultat.body = r.corps;
    co_return resultat;
}

QCoro::Task<bool> SyncService::estConnecte()
{
    try {
        const Reponse r =
            co_await envoyer(QByteArrayLiteral("GET"), QStringLiteral("/health"), QByteArray(), delaiSanteMs);
        co_return r.status == 200;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<synchro::DonneesPush> SyncService::lireDonneesPush()
{
    const QString premier = QStringLiteral("2020-01-01");
    const QString dernier = DateHeure::maintenant().ajouter(std::chrono::seconds(86400)).jour();
    co_return co_await DatabaseHelper::instance().lireDonneesPush(premier, dernier);
}

QCoro::Task<std::optional<SyncPushResult>> SyncService::synchroniser()
{
    std::optional<Poussee> poussee = co_await pousser();
    if (!poussee)
        co_return std::nullopt;
    SyncPushResult resultat = std::move(poussee->resultat);
    co_return resultat;
}

QCoro::Task<std::optional<SyncService::Poussee>> SyncService::pousser()
{
    try {
        const synchro::DonneesPush donnees = co_await lireDonneesPush();
        // Tens of thousands of rows: the document is built and written off the UI thread.
        const synchro::DocumentPush document = co_await QtConcurrent::run([donnees] { return synchro::preparerPush(donnees); });
        const Reponse r = co_await envoyer(QByteArrayLiteral("POST"), QStringLiteral("/sync/push"), document.corps);
        if (r.status != 200)
            co_return std::nullopt;
        // Only a JSON object is the server's answer: a 200 with a portal's HTML page (or
        // anything else) took nothing, so nothing is marked synced and no deletion forgotten.
        const QByteArray corps = r.body;
        const std::optional<QJsonObject> reponse = co_await QtConcurrent::run([corps]() -> std::optional<QJsonObject> {
            QJsonParseError erreur;
            const QJsonDocument doc = QJsonDocument::fromJson(corps, &erreur);
            if (erreur.error != QJsonParseError::NoError || !doc.isObject())
                return std::nullopt;
            return doc.object();
        });
        if (!reponse)
            co_return std::nullopt;

        if (!donnees.suppressions.isEmpty())
            co_await DatabaseHelper::instance().effacerSuppressions(donnees.suppressions);
        QList<DatabaseHelper::PointageEnvoye> envoyes;
        envoyes.reserve(document.envoyes.size());
        for (const auto &[id, stamp] : document.envoyes)
            envoyes.append({id, stamp});
        if (!envoyes.isEmpty())
            co_await DatabaseHelper::instance().marquerCommeSynce(envoyes);

        SyncPushResult resultat = *reponse;
        const QList<QPair<QString, QString>> comptes = {
            {QStringLiteral("localGroupes"), QStringLiteral("groupes")},
            {QStringLiteral("localTravailleurs"), QStringLiteral("travailleurs")},
            {QStringLiteral("localPointages"), QStringLiteral("pointages")},
            {QStringLiteral("localBovins"), QStringLiteral("bovins")},
            {QStringLiteral("localJoursFeries"), QStringLiteral("joursFeries")},
            {QStringLiteral("localNotifications"), QStringLiteral("notifications")},
            {QStringLiteral("localNotificationsVisa"), QStringLiteral("notificationsVisa")},
            {QStringLiteral("localAbsences"), QStringLiteral("absences")},
            {QStringLiteral("localParametres"), QStringLiteral("parametres")},
            {QStringLiteral("localUtilisateurs"), QStringLiteral("utilisateurs")},
        };
        for (const auto &[cle, membre] : comptes)
            resultat.insert(cle, document.comptes.value(membre));
        Poussee poussee{resultat, document.image};
        co_return poussee;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<synchro::Snapshot> SyncService::telechargerSnapshot()
{
    const Reponse r = co_await envoyer(QByteArrayLiteral("GET"), QStringLiteral("/sync/pull"), QByteArray());
    if (r.status != 200)
        echec(QStringLiteral("HTTP %1").arg(r.status));
    const QByteArray corps = r.body;
    co_return co_await lireSnapshot(corps);
}

QCoro::Task<synchro::Snapshot> SyncService::lireSnapshot(QByteArray corps)
{
    // Parsing and checking a snapshot of several megabytes stays off the UI thread.
    synchro::LectureSnapshot lecture = co_await QtConcurrent::run([corps] { return synchro::lireSnapshot(corps); });
    if (!lecture.snapshot)
        echec(lecture.erreur);
    co_return std::move(*lecture.snapshot);
}

QCoro::Task<SyncPullResult> SyncService::pull(std::optional<SyncPullSnapshot> snapshot)
{
    try {
        synchro::Snapshot lignes;
        if (snapshot) {
            const QJsonObject document = *snapshot;
            synchro::LectureSnapshot lecture = co_await QtConcurrent::run([document] { return synchro::lireSnapshot(document); });
            if (!lecture.snapshot)
                echec(lecture.erreur);
            lignes = std::move(*lecture.snapshot);
        } else {
            lignes = co_await telechargerSnapshot();
        }
        // Every element was checked before the first write: bad input changes nothing.
        co_return co_await DatabaseHelper::instance().fusionnerDepuisSync(std::move(lignes));
    } catch (const std::exception &e) {
        co_return SyncPullResult{{QStringLiteral("error"), texteDe(e)}};
    } catch (...) {
        co_return SyncPullResult{{QStringLiteral("error"), QStringLiteral("Erreur inconnue")}};
    }
}

QCoro::Task<SyncFullReplaceResult> SyncService::synchroniserEtRemplacerLocalDepuisServeur()
{
    try {
        // A refused address says why, rather than "unreachable".
        if (const std::optional<QString> refus = refusAdresse(QUrl(baseUrl())))
            co_return SyncFullReplaceResult{{QStringLiteral("error"), *refus}};
        if (!co_await estConnecte())
            co_return SyncFullReplaceResult{{QStringLiteral("error"), QStringLiteral("Serveur inaccessible")}};
        const std::optional<Poussee> push = co_await pousser();
        if (!push)
            co_return SyncFullReplaceResult{
                {QStringLiteral("error"), QStringLiteral("Échec du push local avant remplacement")}};
        synchro::Snapshot lignes = co_await telechargerSnapshot();
        // The whole snapshot arrived and was checked: the tables are emptied and refilled in
        // one transaction, so that any failure leaves the store as it was.
        // Rows written here since the push read the tables stand over the refill.
        const SyncPullResult resultatPull =
            co_await DatabaseHelper::instance().remplacerDepuisSync(std::move(lignes), push->envoi);
        SyncFullReplaceResult resultat;
        resultat.insert(QStringLiteral("push"), push->resultat.toVariantMap());
        resultat.insert(QStringLiteral("pull"), resultatPull);
        co_return resultat;
    } catch (const std::exception &e) {
        co_return SyncFullReplaceResult{{QStringLiteral("error"), texteDe(e)}};
    } catch (...) {
        co_return SyncFullReplaceResult{{QStringLiteral("error"), QStringLiteral("Erreur inconnue")}};
    }
}
