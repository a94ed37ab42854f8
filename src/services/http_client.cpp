#include "services/http_client.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

struct SuppressionDifferee
{
    void operator()(QObject *objet) const
    {
        if (objet)
            objet->deleteLater();
    }
};

} // namespace

QCoro::Task<HttpClient::Reponse> HttpClient::envoyer(QByteArray methode, QNetworkRequest requete, QByteArray corps,
                                                     Options options, Preparation preparer)
{
    std::unique_ptr<QNetworkAccessManager, SuppressionDifferee> client(new QNetworkAccessManager);
    QNetworkReply *brute = methode == "GET" ? client->get(requete)
                           : methode == "POST" ? client->post(requete, corps)
                                               : client->sendCustomRequest(requete, methode, corps);
    std::unique_ptr<QNetworkReply, SuppressionDifferee> reponse(brute);

    // Receiver of every handler of this call: destroyed at its end, it cuts them all.
    std::unique_ptr<QObject> contexte = std::make_unique<QObject>();
    Fin fin = Fin::Terminee;

    QTimer connexion;
    connexion.setSingleShot(true);
    QTimer inactivite;
    inactivite.setSingleShot(true);
    QTimer total;
    total.setSingleShot(true);
    auto abandonner = [brute, &fin](Fin raison) {
        if (fin == Fin::Terminee && brute->isRunning()) {
            fin = raison;
            brute->abort();
        }
    };
    QObject::connect(&connexion, &QTimer::timeout, contexte.get(), [&] { abandonner(Fin::DelaiConnexion); });
    QObject::connect(&inactivite, &QTimer::timeout, contexte.get(), [&] { abandonner(Fin::Inactivite); });
    QObject::connect(&total, &QTimer::timeout, contexte.get(), [&] { abandonner(Fin::DelaiTotal); });

    auto lien = [&connexion] { connexion.stop(); };
    auto activite = [&inactivite, &options] {
        if (options.delaiInactiviteMs > 0)
            inactivite.start(options.delaiInactiviteMs);
    };
    QObject::connect(brute, &QNetworkReply::requestSent, contexte.get(), lien);
    QObject::connect(brute, &QNetworkReply::metaDataChanged, contexte.get(), lien);
    // A large body may still be uploading when the delay ends: the link is up then.
    QObject::connect(brute, &QNetworkReply::uploadProgress, contexte.get(), [lien, activite](qint64 envoye, qint64) {
        if (envoye > 0)
            lien();
        activite();
    });
    QObject::connect(brute, &QNetworkReply::requestSent, contexte.get(), activite);
    QObject::connect(brute, &QNetworkReply::metaDataChanged, contexte.get(), activite);
    QObject::connect(brute, &QNetworkReply::readyRead, contexte.get(), activite);
    QObject::connect(brute, &QNetworkReply::redirected, contexte.get(), activite);
    QObject::connect(brute, &QNetworkReply::downloadProgress, contexte.get(), activite);

    qint64 recus = 0;
    QObject::connect(brute, &QNetworkReply::downloadProgress, contexte.get(), [&recus](qint64 n, qint64) { recus = n; });

    if (preparer)
        preparer(brute, contexte.get());

    // The caller resumes from its own event, after the reply's finished() has returned.
    QTimer relance;
    relance.setSingleShot(true);
    relance.setInterval(0);
    QObject::connect(brute, &QNetworkReply::finished, &relance, [&relance] { relance.start(); });
    if (brute->isFinished())
        relance.start();
    else {
        if (options.delaiConnexionMs > 0)
            connexion.start(options.delaiConnexionMs);
        activite();
        if (options.delaiTotalMs > 0)
            total.start(options.delaiTotalMs);
    }
    co_await qCoro(&relance, &QTimer::timeout);
    connexion.stop();
    inactivite.stop();
    total.stop();
    contexte.reset();

    Reponse resultat;
    resultat.fin = fin;
    const QVariant statut = brute->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statut.isValid())
        resultat.statut = statut.toInt();
    resultat.erreur = brute->error();
    resultat.texteErreur = brute->errorString();
    bool longueurConnue = false;
    const qint64 longueur = brute->header(QNetworkRequest::ContentLengthHeader).toLongLong(&longueurConnue);
    if (longueurConnue)
        resultat.longueurAnnoncee = longueur;
    // The network library ends a body cut short by the server without an error. Skipped for
    // a compressed body, whose announced length is not the one received.
    if (resultat.erreur == QNetworkReply::NoError && resultat.statut && resultat.longueurAnnoncee
        && recus < *resultat.longueurAnnoncee && !brute->hasRawHeader("Content-Encoding")) {
        resultat.erreur = QNetworkReply::RemoteHostClosedError;
        resultat.texteErreur = QStringLiteral("Connexion fermée par le serveur avant la fin de sa réponse");
    }
    if (brute->isOpen())
        resultat.corps = brute->readAll();
    co_return resultat;
}
