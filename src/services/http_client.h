#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QString>
#include <QTemporaryFile>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;

// One HTTP call for the sync client, the update service and the contact form. Each call
// has its own manager; the manager and its reply are released from the event loop, and the
// caller resumes from a fresh event once the reply has finished: a reply that finishes
// inside one of its own handlers (abort(), a time-out) is never destroyed under it.
// By default runs on the calling thread; Options::reception moves the call (and its body)
// to a thread of its own. Never throws.
class HttpClient
{
public:
    HttpClient() = delete;

    // How every answer's file (Reception::FilReseauFichier) begins its name.
    static inline const QString prefixeFichier = QStringLiteral("tavelin-http-");

    // Where the call runs and where its body goes.
    enum class Reception {
        // On the calling thread; the body is left in the reply for the caller's handlers,
        // what they leave unread comes back in Reponse::corps.
        FilAppelant,
        // On a thread of its own; the body comes back in Reponse::corps.
        FilReseauMemoire,
        // On a thread of its own; the body is written to a temporary file as it arrives
        // (bounded buffer) and comes back in Reponse::fichier.
        FilReseauFichier,
    };

    struct Options
    {
        // Nothing sent nor received within the delay abandons the call (0: none).
        int delaiConnexionMs = 0;
        // No byte, header or redirect within the delay abandons the call (0: none).
        int delaiInactiviteMs = 0;
        // The whole call, however the server trickles its answer (0: none).
        int delaiTotalMs = 0;
        // With delaiTotalMs: each `debitMinimal` bytes received or sent add a second to it, so
        // that a long body arriving steadily on a slow link is bounded by its silences alone,
        // while a server that trickles a few bytes at a time still meets the bound (0: fixed).
        qint64 debitMinimal = 0;
        // A body announced or received past this many bytes abandons the call (0: none).
        qint64 tailleMaxCorps = 0;
        // A 3xx answer is never followed: the call ends with Fin::Redirection.
        bool refuserRedirections = false;
        Reception reception = Reception::FilAppelant;
        // Folder of the temporary file (FilReseauFichier); empty: the system's.
        QString dossierTemporaire;
        // Bytes received so far and announced (-1: unknown), called on the calling thread,
        // at most every 50 ms and once with the final count.
        std::function<void(qint64 recus, qint64 annonces)> progression;
        // Bytes of the request's body sent so far and in all, same rhythm.
        std::function<void(qint64 envoyes, qint64 total)> progressionEnvoi;
    };

    enum class Fin {
        Terminee,        // the reply finished by itself (see erreur)
        DelaiConnexion,
        Inactivite,
        DelaiTotal,
        TropVolumineux,  // past Options::tailleMaxCorps
        Redirection,     // a 3xx with Options::refuserRedirections (see redirection)
        EcritureFichier, // the temporary file could not be made or written
    };

    struct Reponse
    {
        Fin fin = Fin::Terminee;
        // HTTP status when one came.
        std::optional<int> statut;
        QNetworkReply::NetworkError erreur = QNetworkReply::NoError;
        QString texteErreur;
        // What the caller's handlers left unread (FilAppelant), or the body (FilReseauMemoire).
        QByteArray corps;
        // FilReseauFichier: the whole body, closed (open() it to read); removed with the last copy.
        std::shared_ptr<QTemporaryFile> fichier;
        // Bytes of the body received.
        qint64 tailleCorps = 0;
        // "Content-Length" when the server gave one.
        std::optional<qint64> longueurAnnoncee;
        // The server's "Date" header as sent (empty when none): its time when it answered.
        QByteArray date;
        // Fin::Redirection: where the server sent the call (may be empty or relative).
        QUrl redirection;
        // What the TLS check refused, when it did (the call then failed with SslHandshakeFailedError).
        QList<QSslError> erreursTls;

        // The link failed (refused, cut, TLS, time-out, size, redirect), even after a status
        // came: the body is then not the server's whole answer.
        bool echecTransport() const
        {
            return fin != Fin::Terminee
                || (erreur != QNetworkReply::NoError && erreur < QNetworkReply::ContentAccessDenied);
        }
    };

    // Called once the reply exists, to connect the caller's handlers (progress, streamed
    // body, redirect checks). Connect them with `contexte` as receiver: it goes with the call.
    // With a FilReseau… reception they run on the call's thread and must not read the body.
    using Preparation = std::function<void(QNetworkReply *reponse, QObject *contexte)>;

    // An HTTP date in its preferred form, "Sun, 06 Nov 1994 08:49:37 GMT" (the only one an
    // HTTP/1.1 server sends); nothing for any other text.
    static std::optional<std::chrono::sys_seconds> lireDate(QByteArrayView texte);

    static QCoro::Task<Reponse> envoyer(QByteArray methode, QNetworkRequest requete, QByteArray corps,
                                        Options options, Preparation preparer = {});
};
