#include "services/sync_service.h"

#include "database/database.h"
#include "database/magasin_sync.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "services/configuration.h"
#include "services/http_client.h"
#include "services/resultat.h"
#include "services/sync_document.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {


[[noreturn]] void echec(PanneSync panne, const QString &texte)
{
    throw ErreurSync(panne, texte);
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
    delaiRemplacementConnexionMs = serveur.delaiRemplacementConnexion ? *serveur.delaiRemplacementConnexion * 1000
                                                                      : delaiRemplacementConnexionParDefautMs;
    tailleMaxReponse =
        serveur.tailleMaxReponseMo ? qint64(*serveur.tailleMaxReponseMo) * 1024 * 1024 : tailleMaxReponseParDefaut;
    co_return;
}

QString SyncService::dossierTelechargements()
{
    return QFileInfo(Magasin::defaultFilePath()).absoluteDir().absoluteFilePath(QStringLiteral("tavelin-telechargements"));
}

QCoro::Task<> SyncService::nettoyerTelechargements()
{
    const QString dossier = dossierTelechargements();
    // A five-year snapshot weighs hundreds of megabytes: removed off the UI thread.
    co_await QtConcurrent::run([dossier] {
        const QDir d(dossier);
        for (const QString &nom : d.entryList({HttpClient::prefixeFichier + QStringLiteral("*")}, QDir::Files | QDir::Hidden))
            QFile::remove(d.filePath(nom));
    });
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

namespace {

QString raisonTls(const QList<QSslError> &erreurs)
{
    if (erreurs.isEmpty())
        return QStringLiteral("la vérification TLS a échoué");
    switch (erreurs.first().error()) {
    case QSslError::SelfSignedCertificate:
        return QStringLiteral("certificat auto-signé, émis par aucune autorité de confiance");
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
        return QStringLiteral("émis par une autorité de certification inconnue de ce poste");
    case QSslError::CertificateExpired:
        return QStringLiteral("certificat expiré");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("certificat pas encore valide");
    case QSslError::HostNameMismatch:
        return QStringLiteral("le certificat ne correspond pas à l'adresse du serveur");
    case QSslError::CertificateRevoked:
        return QStringLiteral("certificat révoqué");
    case QSslError::CertificateBlacklisted:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
        return QStringLiteral("certificat non fiable");
    default:
        return QStringLiteral("certificat invalide");
    }
}

QString texteMo(qint64 octets)
{
    return QString::number((octets + 1024 * 1024 - 1) / (1024 * 1024));
}

const QString kAbandon = QStringLiteral("Délai dépassé : la synchronisation a été abandonnée, les données locales "
                                        "sont inchangées");

// What kind of failure a call that got no answer is.
PanneSync panneDe(const HttpClient::Reponse &r)
{
    switch (r.fin) {
    case HttpClient::Fin::TropVolumineux:
        return PanneSync::ReponseInvalide;
    case HttpClient::Fin::Redirection:
        return PanneSync::AppelRefuse;
    case HttpClient::Fin::EcritureFichier:
        return PanneSync::Locale;
    case HttpClient::Fin::DelaiConnexion:
    case HttpClient::Fin::DelaiTotal:
    case HttpClient::Fin::Inactivite:
        return PanneSync::Inaccessible;
    case HttpClient::Fin::Terminee:
        break;
    }
    return r.erreur == QNetworkReply::SslHandshakeFailedError ? PanneSync::AppelRefuse : PanneSync::Inaccessible;
}

// What the user reads when a call failed, in French; never the address nor the token.
QString texteEchec(const HttpClient::Reponse &r, qint64 tailleMax)
{
    switch (r.fin) {
    case HttpClient::Fin::DelaiConnexion:
        return QStringLiteral("Délai de connexion dépassé");
    case HttpClient::Fin::DelaiTotal:
        return QStringLiteral("Délai dépassé : le serveur n'a pas terminé sa réponse à temps");
    case HttpClient::Fin::Inactivite:
        return QStringLiteral("Délai de réponse dépassé");
    case HttpClient::Fin::TropVolumineux:
        if (tailleMax != SyncService::tailleMaxReponse)
            return QStringLiteral("Réponse du serveur trop volumineuse : plus de %1 Mo").arg(texteMo(tailleMax));
        return QStringLiteral("Réponse du serveur trop volumineuse : plus de %1 Mo (limite « taille_max_reponse » "
                              "de tavelin.ini). Rien n'a été modifié.")
            .arg(texteMo(SyncService::tailleMaxReponse));
    case HttpClient::Fin::Redirection:
        return QStringLiteral("Redirection refusée : le serveur de synchronisation doit répondre lui-même (le jeton "
                              "d'accès ne suit jamais une redirection).");
    case HttpClient::Fin::EcritureFichier:
        return QStringLiteral("Impossible d'écrire la réponse du serveur dans le dossier temporaire");
    case HttpClient::Fin::Terminee:
        break;
    }
    switch (r.erreur) {
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Certificat du serveur refusé : ") + raisonTls(r.erreursTls);
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Délai de réponse dépassé");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connexion refusée par le serveur");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Serveur introuvable");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Connexion fermée par le serveur avant la fin de sa réponse");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("Réseau indisponible");
    default:
        return QStringLiteral("Erreur réseau : ") + r.texteErreur;
    }
}

// What is left of the echeance, at least 1 ms; the call's own delay when shorter.
int delaiRestant(int propre, std::optional<SyncService::Horloge::time_point> echeance)
{
    if (!echeance)
        return propre;
    // Rounded up: a call bounded by the echeance never ends before it.
    const auto reste = std::chrono::ceil<std::chrono::milliseconds>(*echeance - SyncService::Horloge::now()).count();
    return int(std::clamp<qint64>(reste, 1, propre));
}

bool echeancePassee(std::optional<SyncService::Horloge::time_point> echeance)
{
    return echeance && SyncService::Horloge::now() >= *echeance;
}

} // namespace

QCoro::Task<SyncService::Reponse> SyncService::envoyer(QByteArray methode, QString chemin, QByteArray corps, Appel appel)
{
    const QUrl url(baseUrl() + chemin);
    // Checked before any request exists: nothing, not even the connection, leaves.
    if (const std::optional<QString> refus = refusAdresse(url))
        echec(PanneSync::AppelRefuse, *refus);
    if (echeancePassee(appel.echeance))
        echec(PanneSync::Delai, kAbandon);

    QNetworkRequest requete(url);
    for (const auto &[nom, valeur] : defaultHeaders())
        requete.setRawHeader(nom.toUtf8(), valeur.toUtf8());
    requete.setTransferTimeout(receiveTimeoutMs);
    requete.setSslConfiguration(configurationTls());

    HttpClient::Options options;
    options.delaiConnexionMs = delaiRestant(connectTimeoutMs, appel.echeance);
    // A download is bounded by its silences, not its length.
    options.delaiInactiviteMs = receiveTimeoutMs;
    // The inactivity time-out alone lets a server that trickles its answer hold the call for ever.
    const int delaiPropre = qMax(1, appel.delaiTotalMs.value_or(delaiSynchronisationMs));
    options.delaiTotalMs = delaiRestant(delaiPropre, appel.echeance);
    const bool borneParEcheance = options.delaiTotalMs < delaiPropre;
    // The caller's echeance is a promise to the user: a call bounded by one does not grow.
    if (!appel.echeance)
        options.debitMinimal = debitMinimal;
    // A redirect would carry the token to an address that was never checked.
    options.refuserRedirections = true;
    options.tailleMaxCorps = appel.tailleMax.value_or(tailleMaxReponse);
    // The body never passes through the UI thread; a snapshot goes to disk as it arrives.
    options.reception =
        appel.versFichier ? HttpClient::Reception::FilReseauFichier : HttpClient::Reception::FilReseauMemoire;
    if (appel.versFichier) {
        // Not the system's temporary folder: what a killed run leaves there is found again.
        const QString dossier = dossierTelechargements();
        if (QDir().mkpath(dossier))
            QFile::setPermissions(dossier, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        options.dossierTemporaire = dossier;
    }
    if (appel.recu)
        options.progression = [recu = appel.recu](qint64 n, qint64) { recu(n); };
    HttpClient::Reponse r = co_await HttpClient::envoyer(methode, requete, corps, options);
    if (r.statut)
        noterHeureServeur(r.date);

    // An answer cut short is no answer, whatever its status line said.
    if (!r.statut || r.echecTransport()) {
        if ((r.fin == HttpClient::Fin::DelaiTotal && borneParEcheance)
            || (r.fin == HttpClient::Fin::DelaiConnexion && echeancePassee(appel.echeance)))
            echec(PanneSync::Delai, kAbandon);
        echec(panneDe(r), texteEchec(r, options.tailleMaxCorps));
    }
    Reponse resultat;
    resultat.status = *r.statut;
    // Moved, not shared: whoever reads the body last frees it, off the UI thread.
    resultat.body = std::move(r.corps);
    resultat.fichier = r.fichier;
    co_return resultat;
}

void SyncService::noterHeureServeur(QByteArrayView date)
{
    const std::optional<std::chrono::sys_seconds> heure = HttpClient::lireDate(date);
    if (!heure)
        return;
    using namespace std::chrono;
    // The server gave the second it answered in: its time was within the next half second,
    // on average.
    const InstantUtc serveur = InstantUtc{*heure} + milliseconds(500);
    microseconds decalage = serveur - DateHeure::maintenantUtc().instant();
    if (abs(decalage) <= toleranceHorloge)
        decalage = microseconds(0);
    const std::optional<microseconds> avant = decalageServeur();
    if (avant && abs(decalage - *avant) <= toleranceHorloge)
        return;
    reglerDecalageServeur(decalage);
}

QCoro::Task<EchecSync> SyncService::diagnostiquer(std::optional<Horloge::time_point> echeance)
{
    std::optional<EchecSync> panne;
    try {
        Appel appel;
        appel.delaiTotalMs = delaiSanteMs;
        appel.echeance = echeance;
        const Reponse r = co_await envoyer(QByteArrayLiteral("GET"), QStringLiteral("/health"), QByteArray(), appel);
        if (r.status == 200)
            co_return EchecSync{};
    } catch (...) {
        panne = echecDe(std::current_exception());
    }
    // What the user can act on (the address, the certificate, a redirect) or the sign-in's
    // deadline; anything else is an unreachable server as far as they can tell.
    if (panne && (panne->panne == PanneSync::AppelRefuse || panne->panne == PanneSync::Delai))
        co_return *panne;
    if (panne && panne->panne == PanneSync::Locale)
        qWarning().noquote() << "Test de santé du serveur en échec :" << panne->raison;
    co_return EchecSync{PanneSync::Inaccessible, QStringLiteral("Serveur inaccessible")};
}

QCoro::Task<bool> SyncService::estConnecte()
{
    co_return (co_await diagnostiquer()).ok();
}

QCoro::Task<synchro::DonneesPush> SyncService::lireDonneesPush()
{
    const QString premier = QStringLiteral("2020-01-01");
    const QString dernier = DateHeure::maintenant().ajouter(std::chrono::seconds(86400)).jour();
    co_return co_await MagasinSync::instance().lireDonneesPush(premier, dernier);
}

QCoro::Task<SyncPushResult> SyncService::synchroniser()
{
    Poussee poussee = co_await pousser({});
    SyncPushResult resultat = std::move(poussee.resultat);
    co_return resultat;
}

QCoro::Task<SyncService::Poussee> SyncService::pousser(Suivi suivi)
{
    Poussee poussee;
    try {
        // Rows written before the server's time was known carry this desk's clock: those past
        // what any peer admits are stamped again with the server's time before they leave (a
        // cycle, the sign-in and the drawer's replace ask for the health test first, whose
        // answer gives that time).
        if (decalageServeur()) {
            const InstantUtc maintenant = maintenantServeur();
            co_await MagasinSync::instance().ramenerStampsEnAvance(formaterUtcIso(maintenant + std::chrono::hours(24)),
                                                                   formaterUtcIso(maintenant));
        }
        const synchro::DonneesPush donnees = co_await lireDonneesPush();
        // Tens of thousands of rows: the document is built and written off the UI thread.
        const synchro::DocumentPush document = co_await QtConcurrent::run([donnees] { return synchro::preparerPush(donnees); });
        Appel appel;
        appel.echeance = suivi.echeance;
        appel.tailleMax = std::min(tailleMaxReponsePush, tailleMaxReponse);
        Reponse r = co_await envoyer(QByteArrayLiteral("POST"), QStringLiteral("/sync/push"), document.corps, appel);
        if (r.status != 200) {
            poussee.resultat.echec = {PanneSync::RefusServeur, QString()};
            co_return poussee;
        }
        // Only a JSON object that does not say it failed is the server's answer: a 200 with a
        // portal's HTML page, or {"ok": false, "error": ...}, took nothing, so nothing is marked
        // synced and no deletion forgotten. Read, and freed, off the UI thread.
        synchro::ReponsePush reponse = co_await QtConcurrent::run(
            [corps = std::move(r.body)]() mutable { return synchro::lireReponsePush(std::move(corps)); });
        if (!reponse.objet) {
            poussee.resultat.echec = {PanneSync::RefusServeur, reponse.refus};
            co_return poussee;
        }

        if (!donnees.suppressions.isEmpty())
            co_await MagasinSync::instance().effacerSuppressions(donnees.suppressions);
        QList<MagasinSync::PointageEnvoye> envoyes;
        envoyes.reserve(document.envoyes.size());
        for (const auto &[id, stamp] : document.envoyes)
            envoyes.append({id, stamp});
        if (!envoyes.isEmpty())
            co_await MagasinSync::instance().marquerCommeSynce(envoyes);

        poussee.resultat.reponse = std::move(*reponse.objet);
        for (MembreSync m : membresSync)
            poussee.resultat.envoyes[std::size_t(m)] = document.comptes.value(nomMembre(m));
        poussee.envoi = document.image;
        co_return poussee;
    } catch (...) {
        poussee.resultat.echec = echecDe(std::current_exception());
    }
    co_return poussee;
}

QCoro::Task<std::shared_ptr<QTemporaryFile>> SyncService::telechargerSnapshot(const Suivi &suivi)
{
    Appel appel;
    appel.echeance = suivi.echeance;
    appel.versFichier = true;
    if (suivi.progression)
        appel.recu = [progression = suivi.progression](qint64 n) { progression(Etape::Reception, n); };
    const Reponse r = co_await envoyer(QByteArrayLiteral("GET"), QStringLiteral("/sync/pull"), QByteArray(), appel);
    if (r.status != 200)
        echec(PanneSync::RefusServeur, QStringLiteral("HTTP %1").arg(r.status));
    if (!r.fichier)
        echec(PanneSync::ReponseInvalide, QStringLiteral("Réponse du serveur invalide"));
    co_return r.fichier;
}

namespace {

// A snapshot's file may weigh hundreds of megabytes: removing it stays off the UI thread.
QCoro::Task<> effacer(std::shared_ptr<QTemporaryFile> fichier)
{
    if (!fichier)
        co_return;
    fichier->setAutoRemove(false);
    const QString chemin = fichier->fileName();
    fichier.reset();
    co_await QtConcurrent::run([chemin] { QFile::remove(chemin); });
}

} // namespace

QCoro::Task<SyncPullResult> SyncService::pull(std::optional<SyncPullSnapshot> snapshot)
{
    std::optional<EchecSync> panne;
    try {
        if (snapshot) {
            const QJsonObject document = *snapshot;
            synchro::LectureSnapshot lecture = co_await QtConcurrent::run([document] { return synchro::lireSnapshot(document); });
            if (!lecture.snapshot)
                echec(PanneSync::ReponseInvalide, lecture.erreur);
            // Every element was checked before the first write: bad input changes nothing.
            co_return SyncPullResult::depuisCompteurs(
                co_await MagasinSync::instance().fusionnerDepuisSync(std::move(*lecture.snapshot)));
        }
        // Read as a stream from the file, off the UI thread, every element checked; as in the
        // full replace, the clockings stay in the file and are read again by the merge, which
        // compares each with the local stamps and writes only the newer ones. The file goes
        // once the merge has ended.
        std::shared_ptr<QTemporaryFile> fichier = co_await telechargerSnapshot({});
        const QString chemin = fichier->fileName();
        synchro::LectureSnapshot lecture =
            co_await QtConcurrent::run([chemin] { return synchro::lireSnapshotPourRemplacement(chemin); });
        if (!lecture.snapshot) {
            co_await effacer(std::move(fichier));
            echec(PanneSync::ReponseInvalide, lecture.erreur);
        }
        // The file goes first, then the store's failure is told.
        Resultat<QVariantMap> fusion =
            co_await resultatDe(MagasinSync::instance().fusionnerDepuisSync(std::move(*lecture.snapshot)));
        lecture.snapshot.reset();
        co_await effacer(std::move(fichier));
        if (!fusion)
            co_return SyncPullResult{.echec = {PanneSync::Locale, fusion.erreur()}};
        co_return SyncPullResult::depuisCompteurs(fusion.valeur());
    } catch (...) {
        panne = echecDe(std::current_exception());
    }
    co_return SyncPullResult{.echec = *panne};
}

QCoro::Task<SyncFullReplaceResult> SyncService::synchroniserEtRemplacerLocalDepuisServeur()
{
    co_return co_await synchroniserEtRemplacerLocalDepuisServeur(Suivi{});
}

QCoro::Task<SyncFullReplaceResult> SyncService::synchroniserEtRemplacerLocalDepuisServeur(Suivi suivi)
{
    const auto etape = [&suivi](Etape e, qint64 octets = 0) {
        if (suivi.progression)
            suivi.progression(e, octets);
    };
    const SyncFullReplaceResult abandon{.echec = {PanneSync::Delai, kAbandon}};
    std::optional<EchecSync> panne;
    try {
        // A refused address, a certificate or the deadline say why, rather than "unreachable".
        if (const std::optional<QString> refus = refusAdresse(QUrl(baseUrl())))
            co_return SyncFullReplaceResult{.echec = {PanneSync::AppelRefuse, *refus}};
        etape(Etape::Verification);
        if (const EchecSync sante = co_await diagnostiquer(suivi.echeance); !sante.ok())
            co_return SyncFullReplaceResult{.echec = sante};
        etape(Etape::Envoi);
        const Poussee push = co_await pousser(suivi);
        if (echeancePassee(suivi.echeance))
            co_return abandon;
        if (!push.resultat.ok()) {
            EchecSync echecPush = push.resultat.echec;
            QString texte = QStringLiteral("Échec du push local avant remplacement");
            if (!echecPush.raison.isEmpty())
                texte += QStringLiteral(" : ") + echecPush.raison;
            echecPush.raison = texte;
            co_return SyncFullReplaceResult{.echec = echecPush};
        }
        etape(Etape::Reception, 0);
        std::shared_ptr<QTemporaryFile> fichier = co_await telechargerSnapshot(suivi);
        // Read as a stream from the file, off the UI thread, every element checked; the
        // clockings stay in the file and are read again inside the store's transaction, so
        // that memory does not grow with them. The file goes once the replace has ended.
        const QString chemin = fichier->fileName();
        synchro::LectureSnapshot lecture =
            co_await QtConcurrent::run([chemin] { return synchro::lireSnapshotPourRemplacement(chemin); });
        if (!lecture.snapshot) {
            co_await effacer(std::move(fichier));
            echec(PanneSync::ReponseInvalide, lecture.erreur);
        }
        if (echeancePassee(suivi.echeance)) {
            co_await effacer(std::move(fichier));
            co_return abandon;
        }
        etape(Etape::Ecriture);
        // The tables are emptied and refilled in one transaction, so that any failure leaves
        // the store as it was. Rows written here since the push read the tables stand over the
        // refill.
        // The deadline holds inside the write too: past it, SQLite interrupts the statement
        // under way and the whole replace is rolled back.
        std::optional<MagasinSync::Echeance> echeanceEcriture;
        if (suivi.echeance)
            echeanceEcriture = MagasinSync::Echeance{*suivi.echeance, suivi.horloge};
        // The file goes first, then the store's failure is told.
        Resultat<QVariantMap> fusion = co_await resultatDe(
            MagasinSync::instance().remplacerDepuisSync(std::move(*lecture.snapshot), push.envoi, echeanceEcriture));
        lecture.snapshot.reset();
        co_await effacer(std::move(fichier));
        if (!fusion && echeanceEcriture) {
            const auto maintenant = suivi.horloge ? suivi.horloge() : Horloge::now();
            if (maintenant >= echeanceEcriture->quand)
                co_return abandon;
        }
        if (!fusion)
            co_return SyncFullReplaceResult{.echec = {PanneSync::Locale, fusion.erreur()}};
        SyncFullReplaceResult resultat;
        resultat.push = push.resultat;
        resultat.pull = SyncPullResult::depuisCompteurs(fusion.valeur());
        co_return resultat;
    } catch (...) {
        panne = echecDe(std::current_exception());
    }
    co_return SyncFullReplaceResult{.echec = *panne};
}
