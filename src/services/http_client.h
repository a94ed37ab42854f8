#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// One HTTP call for the sync client, the update service and the contact form. Each call
// has its own manager; the manager and its reply are released from the event loop, and the
// caller resumes from a fresh event once the reply has finished: a reply that finishes
// inside one of its own handlers (abort(), a time-out) is never destroyed under it.
// Runs on the calling thread. Never throws.
class HttpClient
{
public:
    HttpClient() = delete;

    struct Options
    {
        // Nothing sent nor received within the delay abandons the call (0: none).
        int delaiConnexionMs = 0;
        // No byte, header or redirect within the delay abandons the call (0: none).
        int delaiInactiviteMs = 0;
        // The whole call, however the server trickles its answer (0: none).
        int delaiTotalMs = 0;
    };

    enum class Fin {
        Terminee,        // the reply finished by itself (see erreur)
        DelaiConnexion,
        Inactivite,
        DelaiTotal,
    };

    struct Reponse
    {
        Fin fin = Fin::Terminee;
        // HTTP status when one came.
        std::optional<int> statut;
        QNetworkReply::NetworkError erreur = QNetworkReply::NoError;
        QString texteErreur;
        // What the caller's handlers left unread.
        QByteArray corps;
        // "Content-Length" when the server gave one.
        std::optional<qint64> longueurAnnoncee;

        // The link failed (refused, cut, TLS, time-out), even after a status came: the
        // body is then not the server's whole answer.
        bool echecTransport() const
        {
            return fin != Fin::Terminee
                || (erreur != QNetworkReply::NoError && erreur < QNetworkReply::ContentAccessDenied);
        }
    };

    // Called once the reply exists, to connect the caller's handlers (progress, streamed
    // body, redirect checks). Connect them with `contexte` as receiver: it goes with the call.
    using Preparation = std::function<void(QNetworkReply *reponse, QObject *contexte)>;

    static QCoro::Task<Reponse> envoyer(QByteArray methode, QNetworkRequest requete, QByteArray corps,
                                        Options options, Preparation preparer = {});
};
