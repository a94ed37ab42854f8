#pragma once

#include "database/magasin_notifications.h"
#include "models/horodatage.h"
#include "services/smtp_client.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <deque>
#include <optional>

// Sends the system's e-mails: the absence-notice queue, the document-reminder queue and
// the test message. No operation throws to its caller.
class EmailService
{
public:
    static EmailService &instance();

    // Queues one absence notice for the recipients of "email_destinataires" and sends the
    // absence queue; false, with nothing queued, when no recipients are set, and false when
    // the list holds no address (separators only: the notice stays queued, unsent).
    QCoro::Task<bool> notifierAbsence(DateHeure dateAbsence, QString travailleurNom);
    // notifierAbsence's first step: queues the notice. Nothing when none is queued (no
    // recipients set), else whether its list names an address (one that names none is never
    // sent). Never throws: a failure is logged and queues nothing.
    QCoro::Task<std::optional<bool>> mettreAvisAbsenceEnFile(DateHeure dateAbsence, QString travailleurNom);
    // Sends every unsent absence notice; false when offline or when a row failed. A row goes
    // only to the recipients that have not had it yet (a temporary refusal is asked again, a
    // refusal for good is not); it is sent once none is left waiting. A row that fails
    // because the server cannot be reached (SmtpSendResult::echecTransport) ends the run:
    // the rows after it stay queued, untried.
    QCoro::Task<bool> envoyerNotificationsPendantes();
    // Sends every unsent document reminder; false when offline, when a row failed or when a
    // reminder has no recipients. Ends on a transport failure as above.
    QCoro::Task<bool> envoyerRappelsVisaPendantes();
    // "Email de test envoyé avec succès !" or "Erreur : " and the failure's text.
    QCoro::Task<QString> envoyerEmailTest(QString adresse);

    // The submission settings from the installation's configuration, read for every message.
    static SmtpSettings smtpServer();
    static QString libelleDocumentVisa(const QString &code);

    // For the inboxes: whether a recipient of the row was refused for good, and the row's
    // status as shown in its detail ("Envoyé ✓", "Pas encore envoyé", then one line per
    // recipient refused or waiting, with the reason, and who already got it).
    static bool refuseAUnDestinataire(const QList<MagasinNotifications::EnvoiDestinataire> &envois);
    static QString statutEnvoi(bool envoye, const QList<MagasinNotifications::EnvoiDestinataire> &envois);

    // A FIFO lock for coroutines on one thread: a send of a queue waits for the one running,
    // so a row is never mailed twice by overlapping sends.
    class Verrou
    {
    public:
        struct Attente
        {
            Verrou &verrou;
            bool await_ready() const noexcept;
            void await_suspend(std::coroutine_handle<> h);
            void await_resume() const noexcept {}
        };
        struct Garde
        {
            Verrou *verrou;
            Garde(Verrou *v) : verrou(v) {}
            Garde(const Garde &) = delete;
            Garde &operator=(const Garde &) = delete;
            ~Garde() { verrou->liberer(); }
        };
        Attente prendre() { return Attente{*this}; }
        void liberer();

    private:
        bool m_occupe = false;
        std::deque<std::coroutine_handle<>> m_attente;
    };

private:
    EmailService() = default;
    static QCoro::Task<SmtpSendResult> envoyer(SmtpMessage message);
    struct BilanLigne
    {
        bool ok = true;
        bool echecTransport = false;
    };
    static QCoro::Task<BilanLigne> envoyerLigne(QString table, QString id, QStringList saisies,
                                                QList<MagasinNotifications::EnvoiDestinataire> deja, SmtpMessage message);
    QCoro::Task<bool> envoyerNotificationsSansVerrou();
    QCoro::Task<bool> envoyerRappelsSansVerrou();

    Verrou m_verrouNotifications;
    Verrou m_verrouRappels;
};
