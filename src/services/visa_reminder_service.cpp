/*
 * Turns each worker's document end dates into reminder rows, and keeps each document type's lead
 * time in the settings. genererRappels loads every worker from the sync store, the lead times
 * through chargerPeriodes and the recipient list. For each worker that is neither deleted nor
 * archived, and each document type whose end date parses and has not yet passed, it checks whether
 * today has reached the end date minus the lead time. It builds the due rows and hands them to the
 * notification store in one call. genererEtEnvoyerRappels runs that pass and then asks the email
 * service to send what is pending.
 */
#include "services/visa_reminder_service.h"

#include "database/magasin_notifications.h"
#include "database/magasin_parametres.h"
#include "database/magasin_sync.h"
#include "services/email_service.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include <chrono>

QString TypeDocumentVisa::code() const
{
    switch (m_valeur) {
    case demandeA1: return QStringLiteral("demande_a1");
    case documentA1: return QStringLiteral("document_a1");
    case limosa: return QStringLiteral("limosa");
    case contrat: return QStringLiteral("contrat");
    }
    return QString();
}

QString TypeDocumentVisa::libelle() const
{
    switch (m_valeur) {
    case demandeA1: return QStringLiteral("Demande A1");
    case documentA1: return QStringLiteral("Document A1");
    case limosa: return QStringLiteral("LIMOSA");
    case contrat: return QStringLiteral("Contrat");
    }
    return QString();
}

QString TypeDocumentVisa::cleParametre() const
{
    // For example, the limosa type reads and writes the key "visa_rappel_limosa".
    return QStringLiteral("visa_rappel_") + code();
}

QList<TypeDocumentVisa> TypeDocumentVisa::valeurs()
{
    return {demandeA1, documentA1, limosa, contrat};
}

TypeDocumentVisa TypeDocumentVisa::depuisCode(const QString &code)
{
    // The match is exact. Unknown or empty text falls back to demandeA1.
    for (const TypeDocumentVisa t : valeurs())
        if (t.code() == code)
            return t;
    return demandeA1;
}

QString PeriodeRappelVisa::code() const
{
    switch (m_valeur) {
    case unJour: return QStringLiteral("1_jour");
    case uneSemaine: return QStringLiteral("1_semaine");
    case deuxSemaines: return QStringLiteral("2_semaines");
    case unMois: return QStringLiteral("1_mois");
    case troisMois: return QStringLiteral("3_mois");
    }
    return QString();
}

QString PeriodeRappelVisa::libelle() const
{
    switch (m_valeur) {
    case unJour: return QStringLiteral("1 jour");
    case uneSemaine: return QStringLiteral("1 semaine");
    case deuxSemaines: return QStringLiteral("2 semaines");
    case unMois: return QStringLiteral("1 mois");
    case troisMois: return QStringLiteral("3 mois");
    }
    return QString();
}

QList<PeriodeRappelVisa> PeriodeRappelVisa::valeurs()
{
    return {unJour, uneSemaine, deuxSemaines, unMois, troisMois};
}

PeriodeRappelVisa PeriodeRappelVisa::depuisCode(const QString &code)
{
    // A lead time that is missing from the settings reaches here as an empty string, so it becomes
    // unMois.
    for (const PeriodeRappelVisa p : valeurs())
        if (p.code() == code)
            return p;
    return unMois;
}

DateHeure PeriodeRappelVisa::calculerDateRappel(const DateHeure &dateFin) const
{
    using namespace std::chrono;
    // These are fixed spans of elapsed time, not calendar days, so a clock change between the two
    // dates moves the result away from local midnight.
    const auto jour = duration_cast<microseconds>(seconds(86400));
    switch (m_valeur) {
    case unJour: return dateFin.ajouter(-jour);
    case uneSemaine: return dateFin.ajouter(-7 * jour);
    case deuxSemaines: return dateFin.ajouter(-14 * jour);
    case unMois: return retirerMois(dateFin, 1);
    case troisMois: return retirerMois(dateFin, 3);
    }
    return dateFin;
}

DateHeure PeriodeRappelVisa::retirerMois(const DateHeure &dateFin, int mois)
{
    // Only the local calendar date is used, and the time of day is dropped.
    const QDate fin = dateFin.toLocal().date();
    int annee = fin.year();
    int m = fin.month() - mois;
    // Months wrap into earlier years. For example, 2024-02-15 minus 3 gives m = -1, which becomes
    // 11 in 2023, so the result is 2023-11-15.
    while (m < 1) {
        m += 12;
        --annee;
    }
    // The day is clamped to the target month's length. For example, 2024-03-31 minus 1 month
    // becomes 2024-02-29.
    const int jour = std::min(fin.day(), QDate(annee, m, 1).daysInMonth());
    return DateHeure::local(annee, m, jour);
}

VisaReminderService &VisaReminderService::instance()
{
    // Constructed once, on the first call.
    static VisaReminderService service;
    return service;
}

QString VisaReminderService::identifiantRappel(const QString &travailleurId, const QString &codeType,
                                               const QString &dateFin)
{
    // The id is deterministic: the same worker, type and end-date text always give the same id.
    // The raw text is hashed, not the parsed date, so changing the end date, even to another
    // spelling of the same day, yields a new id.
    const QByteArray texte = (travailleurId + QLatin1Char('|') + codeType + QLatin1Char('|') + dateFin).toUtf8();
    const QByteArray hex = QCryptographicHash::hash(texte, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("visa-") + QString::fromLatin1(hex.left(48));
}

namespace {

// Returns the end date text the worker holds for this document type.
std::optional<QString> dateFinDe(const Travailleur &t, TypeDocumentVisa type)
{
    switch (type.valeur()) {
    case TypeDocumentVisa::demandeA1: return t.dateFinDemandeA1();
    case TypeDocumentVisa::documentA1: return t.dateFinDocumentA1();
    case TypeDocumentVisa::limosa: return t.dateFinLimosa();
    case TypeDocumentVisa::contrat: return t.dateFinContrat();
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<int> VisaReminderService::genererRappels()
{
    const QDate aujourdhuiDate = QDate::currentDate();
    // Today at local midnight, so every comparison below works at the granularity of days.
    const DateHeure aujourdhui =
        DateHeure::local(aujourdhuiDate.year(), aujourdhuiDate.month(), aujourdhuiDate.day());
    const QList<Travailleur> travailleurs = co_await MagasinSync::instance().getAllTravailleursPourSync();
    const QMap<TypeDocumentVisa, PeriodeRappelVisa> periodes = co_await chargerPeriodes();
    const QString destinataires =
        (co_await MagasinParametres::instance().getParametre(QStringLiteral("visa_email_destinataires"))).value_or(QString());

    QList<MagasinNotifications::NouvelleNotificationVisa> dus;
    for (const Travailleur &t : travailleurs) {
        if (t.supprime() || t.archive())
            continue;
        for (const TypeDocumentVisa type : TypeDocumentVisa::valeurs()) {
            const std::optional<QString> texte = dateFinDe(t, type);
            if (!texte || texte->isEmpty())
                continue;
            const std::optional<DateHeure> fin = DateHeure::parse(*texte);
            if (!fin)
                continue;
            // Documents that have already expired get no reminder. An end date of today still
            // passes this test.
            if (*fin < aujourdhui)
                continue;
            // The value unMois is only a fallback for a map lacking this type. chargerPeriodes
            // fills in every type.
            const PeriodeRappelVisa periode = periodes.value(type, PeriodeRappelVisa::unMois);
            const DateHeure rappel = periode.calculerDateRappel(*fin);
            // The reminder is due once today reaches the reminder date. For example, an end date
            // of 2024-06-30 with unMois gives a reminder date of 2024-05-30, and every pass from
            // May 30 through June 30 builds the row.
            if (aujourdhui < rappel)
                continue;
            MagasinNotifications::NouvelleNotificationVisa n;
            n.id = identifiantRappel(t.id(), type.code(), *texte);
            n.travailleurId = t.id();
            n.travailleurNom = t.prenom() + QLatin1Char(' ') + t.nom();
            n.societe = t.societe();
            n.documentType = type.code();
            // Both dates are stored as local yyyy-MM-dd text.
            n.dateEcheance = fin->toLocal().date().toString(dateFormat());
            n.periodeRappel = periode.code();
            n.dateRappel = rappel.toLocal().date().toString(dateFormat());
            n.destinataires = destinataires;
            dus.append(std::move(n));
        }
    }
    // One transaction for the pass: a failure leaves none of its rows, and the next pass writes them all.
    co_return co_await MagasinNotifications::instance().insertNotificationsVisa(std::move(dus));
}

QCoro::Task<int> VisaReminderService::genererEtEnvoyerRappels()
{
    // The insert finishes before the send starts. If genererRappels throws, the send is skipped.
    const int nouveaux = co_await genererRappels();
    co_await EmailService::instance().envoyerRappelsVisaPendantes();
    co_return nouveaux;
}

QCoro::Task<QMap<TypeDocumentVisa, PeriodeRappelVisa>> VisaReminderService::chargerPeriodes()
{
    QMap<TypeDocumentVisa, PeriodeRappelVisa> periodes;
    for (const TypeDocumentVisa type : TypeDocumentVisa::valeurs()) {
        // The settings are read once per type, one after another.
        const std::optional<QString> code = co_await MagasinParametres::instance().getParametre(type.cleParametre());
        periodes.insert(type, PeriodeRappelVisa::depuisCode(code.value_or(QString())));
    }
    co_return periodes;
}

QCoro::Task<> VisaReminderService::enregistrerPeriodes(QMap<TypeDocumentVisa, PeriodeRappelVisa> periodes)
{
    for (const TypeDocumentVisa type : TypeDocumentVisa::valeurs()) {
        // Every type is written, so a type missing from the map is stored as its default.
        const PeriodeRappelVisa p = periodes.value(type, PeriodeRappelVisa::unMois);
        co_await MagasinParametres::instance().setParametre(type.cleParametre(), p.code());
    }
}
