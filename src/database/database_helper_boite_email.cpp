/*
 * Each page is read with a single SELECT assembled from fragments in requetes::boites: the read
 * state, an optional cursor after a creation date and rowid, an optional search, then the order
 * and limit. Rows are streamed through selectEachDirect, with repeated strings shared across the
 * page. One more call then fetches the sends of the page's ids. getOuvertureBoite reads both tabs,
 * the unread count and the recipients setting in one job, so no other job runs between those
 * reads. preparerConnexionBoite registers the lower-casing SQL function on a given connection.
 */
#include "database/magasin_notifications.h"
#include "database/requetes_boites.h"
#include "database/textes_lus.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

// The absence notices' inbox, read by tab and by page.

namespace {

using Envoi = MagasinNotifications::EnvoiDestinataire;
using PageBoite = MagasinNotifications::PageBoite;

// tavelin_minuscules(texte): the text as QString::toLower gives it (SQLite's lower() leaves
// every letter outside ASCII as it is, so "ÉLODIE" would never hold "élodie").
void minusculesSql(sqlite3_context *contexte, int, sqlite3_value **valeurs)
{
    // NULL in gives NULL out.
    if (sqlite3_value_type(valeurs[0]) == SQLITE_NULL) {
        sqlite3_result_null(contexte);
        return;
    }
    const auto *octets = reinterpret_cast<const char *>(sqlite3_value_text(valeurs[0]));
    const int taille = sqlite3_value_bytes(valeurs[0]);
    const QByteArray minuscules = QString::fromUtf8(octets, taille).toLower().toUtf8();
    sqlite3_result_text(contexte, minuscules.constData(), int(minuscules.size()), SQLITE_TRANSIENT);
}

QString texteDe(const DirectRow &r, int i)
{
    // Text is decoded straight from its UTF-8 bytes. Other storage classes go through QVariant:
    // integer 42 becomes "42", and NULL becomes an empty string.
    return r.isText(i) ? QString::fromUtf8(r.text(i)) : r.value(i).toString();
}

PageBoite lirePage(SqlConnection &c, const MagasinNotifications::DemandePageBoite &demande)
{
    QString sql = QString::fromLatin1(requetes::boites::pageNotifications);
    QVariantList arguments{demande.lues ? 1 : 0};
    // Arguments are appended in the same order as the fragments, because the placeholders are
    // positional.
    if (demande.apres) {
        sql += QLatin1String(requetes::boites::pageNotificationsApres);
        arguments << demande.apres->dateCreation << demande.apres->rowid;
    }
    // The search is lower-cased with Qt's rules, matching tavelin_minuscules, and is bound twice,
    // once for each of the fragment's placeholders. An empty search adds no filter.
    const QString cherche = demande.recherche.toLower();
    if (!cherche.isEmpty()) {
        sql += QLatin1String(requetes::boites::pageNotificationsRecherche);
        arguments << cherche << cherche;
    }
    sql += QLatin1String(requetes::boites::pageNotificationsOrdre);
    // A size of 0 or less is clamped to 1, and derniere below compares against this clamped value.
    const int taille = std::max(1, demande.taille);
    arguments << taille;

    PageBoite page;
    page.notifications.reserve(taille);
    page.rowids.reserve(taille);
    // A plant's few hundred workers come back on every day's notices: one string each.
    TextesPartages noms(4096), dates, destinataires;
    TexteRepete creations;
    const auto drapeau = [](const DirectRow &r, int i) {
        // Only the value 1 counts as set: the text "1" converts to 1 and is true, while 2 is
        // false.
        return (r.isInteger(i) ? r.integer(i) : r.value(i).toLongLong()) == 1;
    };
    QStringList ids;
    ids.reserve(taille);
    c.selectEachDirect(sql, arguments, [&](const DirectRow &r) {
        NotificationEmail::Options options;
        options.envoye = drapeau(r, 5);
        options.lu = drapeau(r, 6);
        options.dateCreation = r.isText(7) ? creations.lire(r.text(7)) : r.value(7).toString();
        // When the two stored texts are byte-equal, the creation string is reused instead of
        // building a second one.
        options.updatedAt = r.isText(7) && r.isText(8) && r.text(7) == r.text(8) ? options.dateCreation
                                                                                   : texteDe(r, 8);
        const auto partage = [&](TextesPartages &t, int i) { return r.isText(i) ? t.lire(r.text(i)) : texteDe(r, i); };
        // rowids stay parallel to notifications, one entry per row at the same index.
        page.rowids.append(r.integer(0));
        page.notifications.append(NotificationEmail(texteDe(r, 1), partage(noms, 2), partage(dates, 3),
                                                    partage(destinataires, 4), std::move(options)));
        ids.append(page.notifications.constLast().id());
    });
    // A short page is the last one. With a size of 20, 13 rows give true, but exactly 20 rows give
    // false even if no row follows.
    page.derniere = page.notifications.size() < taille;
    page.envois = MagasinNotifications::lireEnvoisDesLignes(c, QStringLiteral("notifications_email"), ids);
    return page;
}

} // namespace

void MagasinNotifications::preparerConnexionBoite(SqlConnection &c)
{
    // Fails with SQLite's own message if registration is refused.
    if (sqlite3_create_function_v2(c.sqlite(), "tavelin_minuscules", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   minusculesSql, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        throw DatabaseException(QString::fromUtf8(sqlite3_errmsg(c.sqlite())));
}

QCoro::Task<MagasinNotifications::PageBoite> MagasinNotifications::getPageBoite(DemandePageBoite demande)
{
    co_return co_await handle().run([demande](SqlConnection &c) { return lirePage(c, demande); });
}

QCoro::Task<MagasinNotifications::OuvertureBoite> MagasinNotifications::getOuvertureBoite(QString recherche,
                                                                                          int taille)
{
    co_return co_await handle().run([recherche, taille](SqlConnection &c) {
        OuvertureBoite ouverture;
        ouverture.nonLues = lirePage(c, {.lues = false, .apres = std::nullopt, .recherche = recherche, .taille = taille});
        ouverture.lues = lirePage(c, {.lues = true, .apres = std::nullopt, .recherche = recherche, .taille = taille});
        ouverture.nombreNonLues = int(c.scalar(QString::fromLatin1(requetes::boites::nombreNonLuesBoite)).toLongLong());
        const QVariant valeur =
            c.scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'email_destinataires' LIMIT 1"));
        // A missing row gives an invalid QVariant and a NULL value a null one; either leaves
        // destinataires as default-constructed.
        if (valeur.isValid() && !valeur.isNull())
            ouverture.destinataires = valeur.toString();
        return ouverture;
    });
}

QCoro::Task<std::optional<std::pair<NotificationEmail, QList<MagasinNotifications::EnvoiDestinataire>>>>
MagasinNotifications::getNotificationEmail(QString id)
{
    using Lu = std::optional<std::pair<NotificationEmail, QList<EnvoiDestinataire>>>;
    co_return co_await handle().run([id](SqlConnection &c) -> Lu {
        const std::optional<QVariantMap> ligne = c.selectOne(
            QStringLiteral("SELECT id, travailleur_nom, date_absence, destinataires, envoye, lu, date_creation, "
                           "updated_at FROM notifications_email WHERE id = ?"),
            {id});
        // An unknown id gives nullopt. For a known id without sends, .value(id) yields an empty
        // list.
        if (!ligne)
            return std::nullopt;
        return std::make_pair(NotificationEmail::fromMap(*ligne),
                              MagasinNotifications::lireEnvoisDesLignes(c, QStringLiteral("notifications_email"), {id})
                                  .value(id));
    });
}
