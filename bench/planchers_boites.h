#pragma once

#include "database/requetes_boites.h"
#include "screens/leave/notifications_page.h"
#include "screens/leave/visa_notifications_page.h"
#include "sqlite_brut.h"

#include <QByteArrayList>
#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

// The raw floors of the two inboxes' openings: the same statements as the store's, through
// the C library, on the same pages (the pages' own size). Each gives the rows of the pages.
namespace bench {

inline QByteArray enJson(const QByteArrayList &ids)
{
    QJsonArray liste;
    for (const QByteArray &id : ids)
        liste.append(QString::fromUtf8(id));
    return QJsonDocument(liste).toJson(QJsonDocument::Compact);
}

// What the notices' inbox reads at its opening (an administrator: every row): each tab's
// first page, the sends of those rows, the unread count and the recipients.
inline qint64 plancherBoiteNotifications(bench::SqliteBrut &b)
{
    using namespace requetes::boites;
    const QByteArray page = QByteArray(pageNotifications) + pageNotificationsOrdre;
    qint64 lignes = 0;
    QByteArrayList ids;
    for (int onglet = 0; onglet < 2; ++onglet)
        lignes += b.lireValeurs(page.constData(), {onglet, NotificationsPageState::taillePage}, &ids, 1);
    b.lireValeurs(envoisDesLignes, {QByteArray("notifications_email"), enJson(ids)});
    b.lireValeurs(nombreNonLuesBoite, {});
    b.lireValeurs("SELECT valeur FROM parametres WHERE cle = 'email_destinataires' LIMIT 1", {});
    return lignes;
}

// What the reminders' inbox reads at its opening: each tab's first page (one row more, which
// says whether the tab goes on), the count to handle and the sends of those rows.
inline qint64 plancherBoiteVisa(bench::SqliteBrut &b)
{
    using namespace requetes::boites;
    qint64 lignes = 0;
    QByteArrayList ids;
    for (int onglet = 0; onglet < 2; ++onglet)
        lignes += b.lireValeurs(rappelsVisaPage,
                                {onglet, QVariant(), QVariant(), QByteArray(""), QByteArray(""),
                                 std::numeric_limits<qint64>::min(), VisaNotificationsPageState::taillePage + 1},
                                &ids, 1);
    b.lireValeurs(rappelsVisaNombre, {});
    b.lireValeurs(envoisDesLignes, {QByteArray("notifications_visa"), enJson(ids)});
    return lignes;
}

} // namespace bench
