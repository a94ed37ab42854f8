/*
 * Sends the application's e-mail over SMTP using the configured settings. Queued absence notices
 * and document reminders are read from MagasinNotifications and handed to envoyerLigne one row at
 * a time. envoyerLigne merges the stored per-recipient states with this attempt's results and
 * records the changes with noterEnvoi. Each queue runs under its own Verrou, a first-come
 * coroutine lock, so two passes over one queue never interleave. A pass stops after a transport
 * failure and leaves the later rows queued.
 */
#include "services/email_service.h"

#include "database/magasin_parametres.h"
#include "models/identifiant.h"
#include "models/texte_controle.h"
#include "platform/connectivity.h"
#include "services/configuration.h"
#include "services/resultat.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcEmail, "tavelin.email")

namespace {

QString texteChamp(const QVariantMap &ligne, const char *colonne)
{
    return ligne.value(QString::fromLatin1(colonne)).toString();
}

// The queued notice's subject and body. A contest row ("Contestation du yyyy-MM-dd — message")
// has its own text: it is not an absence.
void redigerAvis(SmtpMessage &message, const QString &nom, const QString &date)
{
    const QString prefixe = QStringLiteral("Contestation du ");
    const QString signature = QStringLiteral("Ce message a été envoyé automatiquement par l'application Tavelin Brelvane.");
    // A row that is not a contest is a plain absence, and its stored date is used as written in
    // the subject and the body.
    if (!date.startsWith(prefixe)) {
        message.sujet = QStringLiteral("Absence - ") + nom + QStringLiteral(" le ") + date;
        message.corps = QStringLiteral("Bonjour,\n\nLe travailleur ") + nom
                        + QStringLiteral(" a été signalé absent le ") + date
                        + QStringLiteral(".\n\n") + signature;
        return;
    }
    const QString reste = date.mid(prefixe.size());
    const QString separateur = QStringLiteral(" — ");
    // The day is the text before the first " — ". Without that separator, the whole rest is the
    // day and the contest message is empty. A day in yyyy-MM-dd form is shown as dd/MM/yyyy; any
    // other text is kept as it stands.
    const qsizetype coupure = reste.indexOf(separateur);
    QString jour = coupure < 0 ? reste : reste.left(coupure);
    const QString texte = coupure < 0 ? QString() : reste.mid(coupure + separateur.size());
    const QDate lu = QDate::fromString(jour, QStringLiteral("yyyy-MM-dd"));
    if (lu.isValid())
        jour = lu.toString(QStringLiteral("dd/MM/yyyy"));
    message.sujet = prefixe + jour + separateur + nom;
    message.corps = QStringLiteral("Bonjour,\n\n") + nom + QStringLiteral(" conteste sa prestation du ") + jour
                    + QStringLiteral(" :\n\n") + texte + QStringLiteral("\n\n") + signature;
}

using Envoi = MagasinNotifications::EnvoiDestinataire;

// The entry of `etats` for `adresse` (compared without case), appended when missing.
Envoi &etatDe(QList<Envoi> &etats, const QString &adresse)
{
    // Addresses differing only in case share one state. A new entry starts as differe with no
    // reason, meaning it is still to be tried.
    for (Envoi &e : etats)
        if (e.adresse.compare(adresse, Qt::CaseInsensitive) == 0)
            return e;
    etats.append(Envoi{adresse, Envoi::Etat::differe, {}});
    return etats.last();
}

// The recipients of the queued notice; none, with nothing queued, when none are set.
QCoro::Task<std::optional<QString>> mettreAvisEnFile(DateHeure dateAbsence, QString travailleurNom)
{
    const std::optional<QString> destinataires =
        co_await MagasinParametres::instance().getParametre(QStringLiteral("email_destinataires"));
    // An unset or blank setting queues nothing and gives nullopt. Otherwise the raw list is stored
    // as written and also returned.
    if (!destinataires || destinataires->trimmed().isEmpty())
        co_return std::nullopt;
    const QDate jour = dateAbsence.toLocal().date();
    MagasinNotifications::NouvelleNotificationEmail n;
    n.id = nouvelIdentifiant();
    n.travailleurNom = travailleurNom;
    // The local day is written zero-padded as day/month/year, so day 3 of month 4 becomes "03/04/"
    // followed by the year.
    n.dateAbsence = QStringLiteral("%1/%2/%3")
                        .arg(jour.day(), 2, 10, QLatin1Char('0'))
                        .arg(jour.month(), 2, 10, QLatin1Char('0'))
                        .arg(jour.year());
    n.destinataires = *destinataires;
    co_await MagasinNotifications::instance().insertNotificationEmail(n);
    co_return destinataires;
}

QCoro::Task<bool> enLigne()
{
    const QList<LinkKind> liens = co_await ConnectivityService::shared().checkConnectivity();
    // True when the platform reports any usable link.
    co_return ConnectivityService::hasLink(liens);
}

} // namespace

bool EmailService::Verrou::Attente::await_ready() const noexcept
{
    // Takes the lock at once, without suspending, when it is free; otherwise the coroutine
    // suspends and is queued in arrival order.
    if (verrou.m_occupe)
        return false;
    verrou.m_occupe = true;
    return true;
}

void EmailService::Verrou::Attente::await_suspend(std::coroutine_handle<> h)
{
    verrou.m_attente.push_back(h);
}

void EmailService::Verrou::liberer()
{
    // With no waiter the lock becomes free. Otherwise m_occupe stays true and ownership passes to
    // the oldest waiter.
    if (m_attente.empty()) {
        m_occupe = false;
        return;
    }
    // The lock passes straight to the next waiter, resumed from the event loop rather than
    // inside the finishing coroutine.
    const std::coroutine_handle<> suivant = m_attente.front();
    m_attente.pop_front();
    // The zero-delay timer lets the releasing coroutine finish before the waiter runs. This needs
    // a running event loop.
    QTimer::singleShot(0, QCoreApplication::instance(), [suivant] { suivant.resume(); });
}

EmailService &EmailService::instance()
{
    static EmailService service;
    return service;
}

SmtpSettings EmailService::smtpServer()
{
    // The configuration is read on every call. Unset keys keep SmtpSettings' own defaults, and
    // seconds become milliseconds, so 30 gives 30000.
    const Configuration::Smtp &smtp = Configuration::instance().smtp;
    SmtpSettings s;
    if (smtp.serveur)
        s.serveur = *smtp.serveur;
    if (smtp.port)
        s.port = *smtp.port;
    // 465 is the port of TLS from the first byte; any other port speaks STARTTLS.
    s.tlsImplicite = s.port == 465;
    s.expediteur = smtp.expediteur.value_or(QString());
    s.motDePasse = smtp.motDePasse.value_or(QString());
    s.certificatsCa = smtp.certificatsCa.value_or(QString());
    if (smtp.delaiConnexion)
        s.delaiConnexionMs = *smtp.delaiConnexion * 1000;
    if (smtp.delaiTotal)
        s.delaiTotalMs = *smtp.delaiTotal * 1000;
    return s;
}

QString EmailService::libelleDocumentVisa(const QString &code)
{
    if (code == QLatin1String("demande_a1"))
        return QStringLiteral("Demande A1");
    if (code == QLatin1String("document_a1"))
        return QStringLiteral("Document A1");
    if (code == QLatin1String("limosa"))
        return QStringLiteral("LIMOSA");
    if (code == QLatin1String("contrat"))
        return QStringLiteral("Contrat");
    // An unknown code is shown as the code itself.
    return code;
}

bool EmailService::refuseAUnDestinataire(const QList<MagasinNotifications::EnvoiDestinataire> &envois)
{
    return std::any_of(envois.cbegin(), envois.cend(),
                       [](const Envoi &e) { return e.etat == Envoi::Etat::refuse; });
}

QString EmailService::statutEnvoi(bool envoye, const QList<MagasinNotifications::EnvoiDestinataire> &envois)
{
    // Delivered addresses are gathered into one line. Each refused address gets a line with its
    // reason, and a pending address gets one only while the row is unsent. For example, an unsent
    // row with A refused and B delivered gives "Refusé pour A : …" then "Envoyé à B". There is no
    // leading "Pas encore envoyé" because a refusal exists.
    QStringList remis;
    QStringList lignes;
    for (const Envoi &e : envois) {
        // One line per address: a refused item may hold the line break that refused it.
        const QString adresse = TexteControle::surUneLigne(e.adresse);
        if (e.etat == Envoi::Etat::remis)
            remis.append(adresse);
        else if (e.etat == Envoi::Etat::refuse)
            lignes.append(QStringLiteral("Refusé pour %1 : %2").arg(adresse, TexteControle::surUneLigne(e.raison)));
        else if (!envoye)
            lignes.append(QStringLiteral("En attente pour %1 : %2").arg(adresse, TexteControle::surUneLigne(e.raison)));
    }
    if (lignes.isEmpty())
        return envoye ? QStringLiteral("Envoyé ✓") : QStringLiteral("Pas encore envoyé");
    if (!remis.isEmpty())
        lignes.append(QStringLiteral("Envoyé à ") + remis.join(QStringLiteral(", ")));
    if (!envoye && !refuseAUnDestinataire(envois))
        lignes.prepend(QStringLiteral("Pas encore envoyé"));
    return lignes.join(QChar(u'\n'));
}

QCoro::Task<SmtpSendResult> EmailService::envoyer(SmtpMessage message)
{
    const SmtpSettings settings = smtpServer();
    // Without a sender and a password nothing is attempted. Every recipient is reported
    // undelivered with the same reason, and echecTransport stops the queue passes.
    if (settings.expediteur.isEmpty() || settings.motDePasse.isEmpty()) {
        SmtpSendResult r;
        r.erreur = QStringLiteral("La messagerie n'est pas configurée sur cette installation");
        r.echecTransport = true;
        for (const QString &a : message.destinataires)
            r.destinataires.append(SmtpRecipientResult{a, false, r.erreur});
        co_return r;
    }
    SmtpClient client(settings);
    co_return co_await client.envoyer(std::move(message));
}

// One queued row: sent to those of its recipients who have not had it yet and were not
// refused for good. The row is sent once every recipient got it or was refused for good,
// at least one of them having got it; a row nobody could get stays queued.
QCoro::Task<EmailService::BilanLigne> EmailService::envoyerLigne(QString table, QString id, QStringList saisies,
                                                                 QList<MagasinNotifications::EnvoiDestinataire> deja,
                                                                 SmtpMessage message)
{
    // etats starts from the stored states and gains an entry for each current address. nouveaux
    // collects only the states this call changes, and those are all that noterEnvoi writes.
    QList<Envoi> etats = deja;
    QList<Envoi> nouveaux;
    QStringList aEnvoyer;
    QStringList actuelles;
    for (const QString &saisie : saisies) {
        const std::optional<QString> adresse = SmtpClient::adresseDe(saisie);
        // The key is the parsed address, or the trimmed entry when it does not parse, so an
        // unreadable entry still gets a state of its own: refused.
        const QString cle = adresse ? *adresse : saisie.trimmed();
        actuelles.append(cle);
        Envoi &e = etatDe(etats, cle);
        // Only addresses still differe are tried; remis and refuse are final.
        if (e.etat != Envoi::Etat::differe)
            continue;
        if (!adresse) {
            e.etat = Envoi::Etat::refuse;
            e.raison = QStringLiteral("Adresse de destinataire invalide : %1").arg(cle);
            nouveaux.append(e);
        } else if (!aEnvoyer.contains(*adresse, Qt::CaseInsensitive)) {
            aEnvoyer.append(*adresse);
        }
    }

    BilanLigne bilan;
    bool envoiOk = true;
    if (!aEnvoyer.isEmpty()) {
        message.destinataires = aEnvoyer;
        const SmtpSendResult r = co_await envoyer(message);
        envoiOk = r.ok;
        bilan.echecTransport = r.echecTransport;
        if (!r.ok)
            qCWarning(lcEmail) << "Envoi" << id << "incomplet :" << r.erreur;
        // Each reported recipient becomes remis, refuse when its failure is final, or stays
        // differe with its reason for a later pass.
        for (const SmtpRecipientResult &d : r.destinataires) {
            Envoi &e = etatDe(etats, d.adresse);
            e.etat = d.delivre ? Envoi::Etat::remis : d.definitif ? Envoi::Etat::refuse : Envoi::Etat::differe;
            e.raison = d.delivre ? QString() : d.erreur;
            nouveaux.append(e);
        }
    }

    bool enAttente = false;
    bool refus = false;
    QStringList remis;
    // Stored addresses that are no longer in the row still count as delivered, but never as
    // pending or refused.
    for (const Envoi &e : etats) {
        const bool actuelle = actuelles.contains(e.adresse, Qt::CaseInsensitive);
        if (e.etat == Envoi::Etat::remis)
            remis.append(e.adresse);
        else if (actuelle && e.etat == Envoi::Etat::refuse)
            refus = true;
        else if (actuelle)
            enAttente = true;
    }
    // A row is done only once at least one address got it. With A delivered and B refused the row
    // is done; with only A, refused, it stays queued.
    const bool termine = !enAttente && !remis.isEmpty();
    // With nothing to send in this pass, ok tells whether the row is already done. Otherwise the
    // SMTP result decides, and any current refusal makes it false.
    bilan.ok = aEnvoyer.isEmpty() ? termine : envoiOk && !refus;
    // The row's own list follows what is left to do, so that an installation that pulls a
    // partly sent row sends it to the others only. A reminder, once sent, keeps the
    // addresses that got it; a notice sent in one go keeps its list as written.
    std::optional<QString> liste;
    const bool visa = table == QLatin1String("notifications_visa");
    // For a partly sent row, the list keeps only the current addresses still pending: with A
    // delivered and B pending it names B alone.
    if (!termine && !remis.isEmpty()) {
        QStringList attente;
        for (const Envoi &e : etats)
            if (e.etat == Envoi::Etat::differe && actuelles.contains(e.adresse, Qt::CaseInsensitive))
                attente.append(e.adresse);
        liste = joindreListe(attente);
    } else if (termine && visa) {
        liste = joindreListe(remis);
    } else if (termine && !deja.isEmpty()) {
        QStringList essayees;
        for (const Envoi &e : etats)
            if (e.etat != Envoi::Etat::differe)
                essayees.append(e.adresse);
        liste = joindreListe(essayees);
    }
    // Nothing is written when no state changed and the row is not done.
    if (!nouveaux.isEmpty() || termine)
        co_await MagasinNotifications::instance().noterEnvoi(table, id, nouveaux, termine, liste);
    co_return bilan;
}

QCoro::Task<std::optional<bool>> EmailService::mettreAvisAbsenceEnFile(DateHeure dateAbsence, QString travailleurNom)
{
    const Resultat<std::optional<QString>> enFile =
        co_await resultatDe(mettreAvisEnFile(dateAbsence, std::move(travailleurNom)));
    // A storage failure is logged and, like a missing recipients setting, gives nullopt. Otherwise
    // the result is true when the queued list holds at least one entry after cleaning.
    if (!enFile) {
        qCWarning(lcEmail) << "Mise en file de l'avis d'absence impossible :" << enFile.erreur();
        co_return std::nullopt;
    }
    if (!enFile.valeur())
        co_return std::nullopt;
    co_return !decouperListeNettoyee(*enFile.valeur()).isEmpty();
}

QCoro::Task<bool> EmailService::notifierAbsence(DateHeure dateAbsence, QString travailleurNom)
{
    const std::optional<bool> enFile = co_await mettreAvisAbsenceEnFile(dateAbsence, std::move(travailleurNom));
    if (!enFile)
        co_return false;
    // Sends the whole queue, not only the notice just queued.
    const bool envoye = co_await envoyerNotificationsPendantes();
    // The queue passes over a notice without a usable address and stays true: this one is not sent.
    co_return envoye && *enFile;
}

QCoro::Task<bool> EmailService::envoyerNotificationsPendantes()
{
    // Serialises the passes: a second call waits here until the first one releases the lock. A
    // failed pass is logged and reported as false.
    co_await m_verrouNotifications.prendre();
    Verrou::Garde garde(&m_verrouNotifications);
    const Resultat<bool> envoi = co_await resultatDe(envoyerNotificationsSansVerrou());
    if (!envoi)
        qCWarning(lcEmail) << "Envoi des avis d'absence interrompu :" << envoi.erreur();
    co_return envoi && envoi.valeur();
}

QCoro::Task<bool> EmailService::envoyerNotificationsSansVerrou()
{
    // When offline, returns false without reading the queue; an empty queue counts as success.
    const bool lien = co_await enLigne();
    if (!lien)
        co_return false;
    const QList<QVariantMap> lignes = co_await MagasinNotifications::instance().getNotificationsNonEnvoyees();
    if (lignes.isEmpty())
        co_return true;
    const QString table = QStringLiteral("notifications_email");
    // The stored per-recipient states of every row are read once, keyed by row id, and handed to
    // envoyerLigne.
    const QHash<QString, QList<Envoi>> envois = co_await MagasinNotifications::instance().getEnvoisDestinataires(table);
    bool resultat = true;
    for (const QVariantMap &ligne : lignes) {
        const QString id = texteChamp(ligne, "id");
        const QStringList adresses = decouperListeNettoyee(texteChamp(ligne, "destinataires"));
        if (adresses.isEmpty())
            continue;
        SmtpMessage message;
        redigerAvis(message, texteChamp(ligne, "travailleur_nom"), texteChamp(ligne, "date_absence"));
        const Resultat<BilanLigne> bilan =
            co_await resultatDe(envoyerLigne(table, id, adresses, envois.value(id), message));
        // A failed row is logged and the pass moves on; only a transport failure stops it.
        if (!bilan) {
            resultat = false;
            qCWarning(lcEmail) << "Avis d'absence" << id << ":" << bilan.erreur();
            continue;
        }
        if (!bilan->ok)
            resultat = false;
        // The server cannot be reached now: every further row would wait out the same
        // time-out. They stay queued for the next send.
        if (bilan->echecTransport)
            break;
    }
    co_return resultat;
}

QCoro::Task<bool> EmailService::envoyerRappelsVisaPendantes()
{
    co_await m_verrouRappels.prendre();
    Verrou::Garde garde(&m_verrouRappels);
    const Resultat<bool> envoi = co_await resultatDe(envoyerRappelsSansVerrou());
    if (!envoi)
        qCWarning(lcEmail) << "Envoi des rappels de documents interrompu :" << envoi.erreur();
    co_return envoi && envoi.valeur();
}

QCoro::Task<bool> EmailService::envoyerRappelsSansVerrou()
{
    const bool lien = co_await enLigne();
    if (!lien)
        co_return false;
    const QList<QVariantMap> lignes = co_await MagasinNotifications::instance().getNotificationsVisaNonEnvoyees();
    if (lignes.isEmpty())
        co_return true;
    // Default recipients for rows that name none. Unset reads as empty, and such rows then count
    // as a failure without being sent.
    const QString parDefaut =
        (co_await MagasinParametres::instance().getParametre(QStringLiteral("visa_email_destinataires")))
            .value_or(QString());
    const QString table = QStringLiteral("notifications_visa");
    const QHash<QString, QList<Envoi>> envois = co_await MagasinNotifications::instance().getEnvoisDestinataires(table);
    bool resultat = true;
    for (const QVariantMap &ligne : lignes) {
        const QString id = texteChamp(ligne, "id");
        const QString propres = texteChamp(ligne, "destinataires");
        const QStringList adresses =
            decouperListeNettoyee(propres.trimmed().isEmpty() ? parDefaut : propres);
        if (adresses.isEmpty()) {
            resultat = false;
            continue;
        }
        const QString libelle = libelleDocumentVisa(texteChamp(ligne, "document_type"));
        const QString nom = texteChamp(ligne, "travailleur_nom");
        const QVariant societe = ligne.value(QStringLiteral("societe"));
        SmtpMessage message;
        message.sujet = QStringLiteral("Rappel VISA - ") + libelle + QStringLiteral(" - ") + nom;
        message.corps = QStringLiteral("Bonjour,\n\nUn document arrive à échéance.\n\nDocument : ") + libelle
                        + QStringLiteral("\nDate concernée : ") + texteChamp(ligne, "date_echeance")
                        + QStringLiteral("\nTravailleur : ") + nom
                        + QStringLiteral("\nSociété : ")
                        + (societe.isNull() ? QStringLiteral("Non renseignée") : societe.toString())
                        + QStringLiteral("\n\nCe message a été envoyé automatiquement par l’application Tavelin Brelvane.");
        // Once sent, the row keeps the addresses that received it.
        const Resultat<BilanLigne> bilan =
            co_await resultatDe(envoyerLigne(table, id, adresses, envois.value(id), message));
        if (!bilan) {
            resultat = false;
            qCWarning(lcEmail) << "Rappel" << id << ":" << bilan.erreur();
            continue;
        }
        if (!bilan->ok)
            resultat = false;
        if (bilan->echecTransport)
            break; // as for the absence queue: the rows stay queued
    }
    co_return resultat;
}

// Returns a French status line rather than throwing: the success text, the thrown error, or the
// error the SMTP send reported.
QCoro::Task<QString> EmailService::envoyerEmailTest(QString adresse)
{
    SmtpMessage message;
    message.destinataires = QStringList{adresse};
    message.sujet = QStringLiteral("Test - Tavelin Brelvane");
    message.corps = QStringLiteral("Ceci est un email de test envoyé depuis l'application Tavelin Brelvane.\n\n"
                                   "Si vous recevez ce message, la configuration est correcte.");
    const Resultat<SmtpSendResult> r = co_await resultatDe(envoyer(std::move(message)));
    if (!r)
        co_return QStringLiteral("Erreur : ") + r.erreur();
    if (r->ok)
        co_return QStringLiteral("Email de test envoyé avec succès !");
    co_return QStringLiteral("Erreur : ") + r->erreur;
}
