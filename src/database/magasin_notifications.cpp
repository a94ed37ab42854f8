#include "database/magasin_notifications.h"
#include "database/requetes_accueil.h"
#include "database/requetes_boites.h"

#include "models/colonnes.h"
#include "models/horodatage.h"

#include <QJsonArray>
#include <QJsonDocument>

// Absence notices (notifications_email) and document reminders (notifications_visa).

namespace {

// A null QString binds as SQL NULL; these columns are NOT NULL texts where "" means none.
QString texte(const QString &valeur)
{
    return valeur.isNull() ? QStringLiteral("") : valeur;
}

const QString kTableEnvois = QStringLiteral("envois_destinataires");

using Envoi = MagasinNotifications::EnvoiDestinataire;

QString codeEtat(Envoi::Etat etat)
{
    switch (etat) {
    case Envoi::Etat::remis: return QStringLiteral("remis");
    case Envoi::Etat::refuse: return QStringLiteral("refuse");
    case Envoi::Etat::differe: break;
    }
    return QStringLiteral("differe");
}

void verifierTableEnvois(const QString &table)
{
    if (table != QLatin1String("notifications_email") && table != QLatin1String("notifications_visa"))
        throw DatabaseException(QStringLiteral("table sans suivi des envois : %1").arg(table));
}

// A file from a newer build has no such table: nothing recorded there.
QHash<QString, QList<Envoi>> lireEnvois(SqlConnection &c, const QString &table)
{
    QHash<QString, QList<Envoi>> envois;
    if (!c.tableExists(kTableEnvois))
        return envois;
    c.parcourir(QStringLiteral("SELECT ligne_id, adresse, etat, raison FROM envois_destinataires "
                               "WHERE table_nom = ? ORDER BY rowid"),
                {table}, [&](const QSqlQuery &q) {
                    envois[q.value(0).toString()].append(
                        Envoi{q.value(1).toString(), Envoi::etatDe(q.value(2).toString()), q.value(3).toString()});
                });
    return envois;
}

void oublierEnvois(SqlConnection &c, const QString &table, const QString &id)
{
    if (c.tableExists(kTableEnvois))
        c.execute(QStringLiteral("DELETE FROM envois_destinataires WHERE table_nom = ? AND ligne_id = ?"),
                  {table, id});
}

} // namespace

MagasinNotifications::EnvoiDestinataire::Etat MagasinNotifications::EnvoiDestinataire::etatDe(QAnyStringView code)
{
    if (code == QLatin1String("remis"))
        return Etat::remis;
    if (code == QLatin1String("refuse"))
        return Etat::refuse;
    return Etat::differe;
}

QHash<QString, QList<Envoi>> MagasinNotifications::lireEnvoisDesLignes(SqlConnection &c, const QString &table,
                                                                      const QStringList &ids)
{
    QHash<QString, QList<Envoi>> envois;
    if (ids.isEmpty() || !c.tableExists(kTableEnvois))
        return envois;
    const QString liste = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
    const auto texteDe = [](const DirectRow &r, int i) {
        return r.isText(i) ? QString::fromUtf8(r.text(i)) : r.value(i).toString();
    };
    c.selectEachDirect(QString::fromLatin1(requetes::boites::envoisDesLignes), {table, liste}, [&](const DirectRow &r) {
        envois[texteDe(r, 0)].append(
            Envoi{texteDe(r, 1), Envoi::etatDe(r.isText(2) ? QAnyStringView(QUtf8StringView(r.text(2))) : QAnyStringView()),
                  texteDe(r, 3)});
    });
    return envois;
}

QCoro::Task<QHash<QString, QList<MagasinNotifications::EnvoiDestinataire>>> MagasinNotifications::getEnvoisDestinataires(
    QString table)
{
    verifierTableEnvois(table);
    co_return co_await handle().run([table](SqlConnection &c) { return lireEnvois(c, table); });
}

QCoro::Task<void> MagasinNotifications::noterEnvoi(QString table, QString id, QList<EnvoiDestinataire> envois,
                                             bool termine, std::optional<QString> destinataires)
{
    verifierTableEnvois(table);
    const QString now = maintenantUtcIso();
    co_return co_await handle().transaction([=](SqlConnection &c) {
        if (c.tableExists(kTableEnvois)) {
            for (const EnvoiDestinataire &e : envois)
                c.execute(QStringLiteral("INSERT INTO envois_destinataires (table_nom, ligne_id, adresse, etat, raison, le) "
                                         "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(table_nom, ligne_id, adresse) DO UPDATE "
                                         "SET etat = excluded.etat, raison = excluded.raison, le = excluded.le"),
                          {table, id, e.adresse, codeEtat(e.etat), texte(e.raison), now});
        }
        // `table` is one of the two checked above.
        if (destinataires)
            c.execute(QStringLiteral("UPDATE %1 SET destinataires = ?, updated_at = stamp_local(updated_at, ?) WHERE id = ?").arg(table),
                      {texte(*destinataires), now, id});
        if (termine)
            c.execute(QStringLiteral("UPDATE %1 SET envoye = 1, updated_at = stamp_local(updated_at, ?) WHERE id = ?").arg(table),
                      {now, id});
    });
}

QCoro::Task<QList<QVariantMap>> MagasinNotifications::getNotificationsNonEnvoyees()
{
    co_return co_await handle().run([](SqlConnection &c) {
        return c.select(QString::fromLatin1(requetes::accueil::notificationsNonEnvoyees));
    });
}

QCoro::Task<int> MagasinNotifications::getNombreNotificationsNonLues()
{
    co_return co_await handle().run([](SqlConnection &c) {
        return int(c.scalar(QString::fromLatin1(requetes::accueil::notificationsNonLues))
                       .toLongLong());
    });
}

QCoro::Task<void> MagasinNotifications::insertNotificationEmail(NouvelleNotificationEmail notification)
{
    const QString now = maintenantUtcIso();
    co_return co_await handle().run([notification, now](SqlConnection &c) {
        c.execute(QStringLiteral("INSERT INTO notifications_email "
                                 "(id, travailleur_nom, date_absence, destinataires, envoye, date_creation, updated_at) "
                                 "VALUES (?, ?, ?, ?, 0, ?, ?)"),
                  {notification.id, texte(notification.travailleurNom), texte(notification.dateAbsence),
                   texte(notification.destinataires), now, now});
    });
}

QCoro::Task<void> MagasinNotifications::marquerNotificationLue(QString id)
{
    const QString now = maintenantUtcIso();
    co_return co_await handle().run([id, now](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE notifications_email SET lu = 1, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {now, id});
    });
}

QCoro::Task<void> MagasinNotifications::marquerNotificationNonLue(QString id)
{
    const QString now = maintenantUtcIso();
    co_return co_await handle().run([id, now](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE notifications_email SET lu = 0, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {now, id});
    });
}

QCoro::Task<void> MagasinNotifications::marquerToutesNotificationsLues()
{
    const QString now = maintenantUtcIso();
    co_return co_await handle().run([now](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE notifications_email SET lu = 1, updated_at = stamp_local(updated_at, ?) WHERE lu = 0"), {now});
    });
}

QCoro::Task<void> MagasinNotifications::supprimerNotification(QString id)
{
    co_return co_await handle().transaction([id](SqlConnection &c) {
        if (c.execute(QStringLiteral("DELETE FROM notifications_email WHERE id = ?"), {id}) > 0)
            noterSuppression(c, QStringLiteral("notifications_email"), id);
        oublierEnvois(c, QStringLiteral("notifications_email"), id);
    });
}

QCoro::Task<QList<QVariantMap>> MagasinNotifications::getNotificationsVisaNonEnvoyees()
{
    co_return co_await handle().run([](SqlConnection &c) {
        return c.select(QString::fromLatin1(requetes::accueil::notificationsVisaNonEnvoyees));
    });
}

QCoro::Task<int> MagasinNotifications::getNombreNotificationsVisaNonLues()
{
    co_return co_await handle().run([](SqlConnection &c) {
        return int(c.scalar(QString::fromLatin1(requetes::accueil::notificationsVisaNonLues))
                       .toLongLong());
    });
}

QCoro::Task<qint64> MagasinNotifications::insertNotificationVisa(NouvelleNotificationVisa notification)
{
    const QString now = maintenantUtcIso();
    co_return co_await handle().transaction([notification, now](SqlConnection &c) -> qint64 {
        // The change count tells whether the row was added: after an ignored insert the
        // connection's last rowid still names an earlier row.
        const int ajoutees = c.execute(
            QStringLiteral("INSERT INTO notifications_visa "
                           "(id, travailleur_id, travailleur_nom, societe, document_type, date_echeance, "
                           "periode_rappel, date_rappel, destinataires, envoye, lu, date_creation, updated_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?) ON CONFLICT(id) DO NOTHING"),
            {notification.id, texte(notification.travailleurId), texte(notification.travailleurNom),
             colonnes::depuisTexte(notification.societe), texte(notification.documentType),
             texte(notification.dateEcheance), texte(notification.periodeRappel), texte(notification.dateRappel),
             texte(notification.destinataires), now, now});
        if (ajoutees <= 0)
            return 0;
        return c.scalar(QStringLiteral("SELECT rowid FROM notifications_visa WHERE id = ?"), {notification.id})
            .toLongLong();
    });
}

QCoro::Task<int> MagasinNotifications::insertNotificationsVisa(QList<NouvelleNotificationVisa> notifications)
{
    if (notifications.isEmpty())
        co_return 0;
    const QString now = maintenantUtcIso();
    co_return co_await handle().transaction([notifications = std::move(notifications), now](SqlConnection &c) {
        const QString sql = QStringLiteral(
            "INSERT INTO notifications_visa "
            "(id, travailleur_id, travailleur_nom, societe, document_type, date_echeance, "
            "periode_rappel, date_rappel, destinataires, envoye, lu, date_creation, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?) ON CONFLICT(id) DO NOTHING");
        int ajoutees = 0;
        for (const NouvelleNotificationVisa &n : notifications)
            ajoutees += c.execute(sql, {n.id, texte(n.travailleurId), texte(n.travailleurNom),
                                        colonnes::depuisTexte(n.societe), texte(n.documentType),
                                        texte(n.dateEcheance), texte(n.periodeRappel), texte(n.dateRappel),
                                        texte(n.destinataires), now, now});
        return ajoutees;
    });
}

QCoro::Task<void> MagasinNotifications::marquerNotificationVisaLue(QString id, bool lu)
{
    const QString now = maintenantUtcIso();
    co_return co_await handle().run([id, lu, now](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE notifications_visa SET lu = ?, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                  {colonnes::depuisBooleen(lu), now, id});
    });
}

QCoro::Task<void> MagasinNotifications::marquerToutesNotificationsVisaLues()
{
    const QString now = maintenantUtcIso();
    co_return co_await handle().run([now](SqlConnection &c) {
        c.execute(QStringLiteral("UPDATE notifications_visa SET lu = 1, updated_at = stamp_local(updated_at, ?) WHERE lu = 0"), {now});
    });
}
