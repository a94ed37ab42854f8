/*
 * Stores and reads two kinds of notices: absence notices in notifications_email and document
 * reminders in notifications_visa, with per-address delivery outcomes in envois_destinataires.
 * Each public method is one store job through handle().run or handle().transaction, and most
 * writes stamp updated_at through the SQL function stamp_local with a UTC time taken before the
 * job. Both inboxes are read in pages by keyset: the last row shown (creation date and rowid, or
 * due date, name and rank) is handed back to continue after it. Each page's deliveries are then
 * read for its rows alone, with the ids bound as one JSON array.
 */
#include "database/magasin_notifications.h"
#include "database/requetes_accueil.h"
#include "database/requetes_boites.h"
#include "database/textes_lus.h"

#include "models/colonnes.h"
#include "models/horodatage.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

// Absence notices (notifications_email) and document reminders (notifications_visa).

namespace {

// A null QString binds as SQL NULL; these columns are NOT NULL texts where "" means none.
QString texte(const QString &valeur)
{
    // Used on every optional text bound to these columns so the NOT NULL constraint holds.
    return valeur.isNull() ? QStringLiteral("") : valeur;
}

const QString kTableEnvois = QStringLiteral("envois_destinataires");

using Envoi = MagasinNotifications::EnvoiDestinataire;

// The inverse of etatDe; differe is the fallback code.
QString codeEtat(Envoi::Etat etat)
{
    switch (etat) {
    case Envoi::Etat::remis: return QStringLiteral("remis");
    case Envoi::Etat::refuse: return QStringLiteral("refuse");
    case Envoi::Etat::differe: break;
    }
    return QStringLiteral("differe");
}

// A whitelist: noterEnvoi splices `table` into UPDATE text, so only these two names may reach it.
// It runs before the job, so a wrong name throws in the caller without touching the database.
void verifierTableEnvois(const QString &table)
{
    if (table != QLatin1String("notifications_email") && table != QLatin1String("notifications_visa"))
        throw DatabaseException(QStringLiteral("table sans suivi des envois : %1").arg(table));
}

// A file from a newer build has no such table: nothing recorded there.
QHash<QString, QList<Envoi>> lireEnvois(SqlConnection &c, const QString &table)
{
    // Grouped by ligne_id in rowid order; an ON CONFLICT update keeps a row's rowid, so a re-noted
    // address keeps its place in the list.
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

// Skipped without error when the deliveries table does not exist.
void oublierEnvois(SqlConnection &c, const QString &table, const QString &id)
{
    if (c.tableExists(kTableEnvois))
        c.execute(QStringLiteral("DELETE FROM envois_destinataires WHERE table_nom = ? AND ligne_id = ?"),
                  {table, id});
}

} // namespace

// Any other code, an empty or null one included, reads as differe.
MagasinNotifications::EnvoiDestinataire::Etat MagasinNotifications::EnvoiDestinataire::etatDe(QAnyStringView code)
{
    if (code == QLatin1String("remis"))
        return Etat::remis;
    if (code == QLatin1String("refuse"))
        return Etat::refuse;
    return Etat::differe;
}

// Empty ids or a missing table give an empty hash without a query; results are keyed by ligne_id.
QHash<QString, QList<Envoi>> MagasinNotifications::lireEnvoisDesLignes(SqlConnection &c, const QString &table,
                                                                      const QStringList &ids)
{
    QHash<QString, QList<Envoi>> envois;
    if (ids.isEmpty() || !c.tableExists(kTableEnvois))
        return envois;
    // Example: ids a and b bind as the single text ["a","b"], so one statement serves any number
    // of ids.
    const QString liste = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
    // Text columns are decoded straight from UTF-8; other storage types go through QVariant
    // conversion.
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
    // Every delivery recorded for the whole table, grouped by row id.
    co_return co_await handle().run([table](SqlConnection &c) { return lireEnvois(c, table); });
}

QCoro::Task<void> MagasinNotifications::noterEnvoi(QString table, QString id, QList<EnvoiDestinataire> envois,
                                             bool termine, std::optional<QString> destinataires)
{
    verifierTableEnvois(table);
    // Taken before the job, so every write of this call carries the same timestamp.
    const QString now = maintenantUtcIso();
    // One transaction: an upsert per address keyed by (table, row, address), so a later attempt
    // overwrites the state, reason and time; e.g. an address refused then delivered ends as remis.
    // Then the recipient list is rewritten when given, and the row marked sent when termine.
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
        // The SQL text lives in requetes::accueil; rows come back as column-name maps.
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
        // New notices start with envoye 0 and the same creation and update time; lu is left to its
        // column default.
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
        // Only unread rows change, so rows already read keep their updated_at.
        c.execute(QStringLiteral("UPDATE notifications_email SET lu = 1, updated_at = stamp_local(updated_at, ?) WHERE lu = 0"), {now});
    });
}

QCoro::Task<void> MagasinNotifications::supprimerNotification(QString id)
{
    // The deletion is noted only when a row actually went, while its deliveries are forgotten in
    // every case, in the same transaction.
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
    // Returns the new row's rowid, or 0 when the id already existed: inserting id "x" twice gives
    // a rowid, then 0.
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
    // An empty list returns 0 without starting a job.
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
        // Existing ids are skipped by DO NOTHING and add 0, so the sum counts only new rows; all
        // inserts commit or fail together.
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
        // The flag goes through colonnes::depuisBooleen, the same conversion as the other boolean
        // columns.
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

// ---- Absence notices' inbox, read by tab and by page ----

namespace {

using PageBoite = MagasinNotifications::PageBoite;

// tavelin_minuscules(texte): the text as QString::toLower gives it (SQLite's lower() leaves
// every letter outside ASCII as it is, so "ÉLODIE" would never hold "élodie").
void minusculesSql(sqlite3_context *contexte, int, sqlite3_value **valeurs)
{
    // NULL stays NULL rather than becoming an empty text.
    if (sqlite3_value_type(valeurs[0]) == SQLITE_NULL) {
        sqlite3_result_null(contexte);
        return;
    }
    const auto *octets = reinterpret_cast<const char *>(sqlite3_value_text(valeurs[0]));
    const int taille = sqlite3_value_bytes(valeurs[0]);
    // The byte count is passed, so the text is read exactly as stored without relying on a
    // terminating zero.
    const QByteArray minuscules = QString::fromUtf8(octets, taille).toLower().toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the result, since `minuscules` is destroyed on return.
    sqlite3_result_text(contexte, minuscules.constData(), int(minuscules.size()), SQLITE_TRANSIENT);
}

QString texteDe(const DirectRow &r, int i)
{
    return r.isText(i) ? QString::fromUtf8(r.text(i)) : r.value(i).toString();
}

// Builds the statement from fragments: the tab filter, then the keyset continuation after
// (dateCreation, rowid) when apres is set, then the search, then the order and limit. With taille
// 50 and exactly 50 rows left, this page is not marked last and the next one comes back empty and
// last.
PageBoite lirePage(SqlConnection &c, const MagasinNotifications::DemandePageBoite &demande)
{
    QString sql = QString::fromLatin1(requetes::boites::pageNotifications);
    QVariantList arguments{demande.lues ? 1 : 0};
    if (demande.apres) {
        sql += QLatin1String(requetes::boites::pageNotificationsApres);
        arguments << demande.apres->dateCreation << demande.apres->rowid;
    }
    // Lowercased with QString::toLower, the conversion tavelin_minuscules applies, and bound twice
    // for the search fragment's two placeholders.
    const QString cherche = demande.recherche.toLower();
    if (!cherche.isEmpty()) {
        sql += QLatin1String(requetes::boites::pageNotificationsRecherche);
        arguments << cherche << cherche;
    }
    sql += QLatin1String(requetes::boites::pageNotificationsOrdre);
    // A size below 1 becomes 1, so a page always asks for at least one row.
    const int taille = std::max(1, demande.taille);
    arguments << taille;

    PageBoite page;
    page.notifications.reserve(taille);
    page.rowids.reserve(taille);
    // A plant's few hundred workers come back on every day's notices: one string each.
    TextesPartages noms(4096), dates, destinataires;
    TexteRepete creations;
    // Only the integer 1 counts as true; values stored as another type are converted first.
    const auto drapeau = [](const DirectRow &r, int i) {
        return (r.isInteger(i) ? r.integer(i) : r.value(i).toLongLong()) == 1;
    };
    QStringList ids;
    ids.reserve(taille);
    c.selectEachDirect(sql, arguments, [&](const DirectRow &r) {
        NotificationEmail::Options options;
        options.envoye = drapeau(r, 5);
        options.lu = drapeau(r, 6);
        options.dateCreation = r.isText(7) ? creations.lire(r.text(7)) : r.value(7).toString();
        // Example: a row never modified holds the same bytes in both columns, so updatedAt reuses
        // dateCreation's string.
        options.updatedAt = r.isText(7) && r.isText(8) && r.text(7) == r.text(8) ? options.dateCreation
                                                                                   : texteDe(r, 8);
        const auto partage = [&](TextesPartages &t, int i) { return r.isText(i) ? t.lire(r.text(i)) : texteDe(r, i); };
        // The rowid is kept beside each notice: it is the keyset position the next page starts
        // after.
        page.rowids.append(r.integer(0));
        page.notifications.append(NotificationEmail(texteDe(r, 1), partage(noms, 2), partage(dates, 3),
                                                    partage(destinataires, 4), std::move(options)));
        ids.append(page.notifications.constLast().id());
    });
    page.derniere = page.notifications.size() < taille;
    // Deliveries are read for this page's rows only.
    page.envois = MagasinNotifications::lireEnvoisDesLignes(c, QStringLiteral("notifications_email"), ids);
    return page;
}

} // namespace

void MagasinNotifications::preparerConnexionBoite(SqlConnection &c)
{
    // Registered per connection, so it must run on each connection whose statements call
    // tavelin_minuscules; a failure throws SQLite's reason.
    if (sqlite3_create_function_v2(c.sqlite(), "tavelin_minuscules", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   minusculesSql, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        throw DatabaseException(raisonSqlite(c.sqlite()));
}

QCoro::Task<MagasinNotifications::PageBoite> MagasinNotifications::getPageBoite(DemandePageBoite demande)
{
    co_return co_await handle().run([demande](SqlConnection &c) { return lirePage(c, demande); });
}

QCoro::Task<MagasinNotifications::OuvertureBoite> MagasinNotifications::getOuvertureBoite(QString recherche,
                                                                                          int taille)
{
    // One job: the first page of both tabs with the same search, the unread count, and the
    // recipient setting; destinataires keeps its default when the parameter row is missing or
    // NULL.
    co_return co_await handle().run([recherche, taille](SqlConnection &c) {
        OuvertureBoite ouverture;
        ouverture.nonLues = lirePage(c, {.lues = false, .apres = std::nullopt, .recherche = recherche, .taille = taille});
        ouverture.lues = lirePage(c, {.lues = true, .apres = std::nullopt, .recherche = recherche, .taille = taille});
        ouverture.nombreNonLues = int(c.scalar(QString::fromLatin1(requetes::boites::nombreNonLuesBoite)).toLongLong());
        const QVariant valeur =
            c.scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'email_destinataires' LIMIT 1"));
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
        // No row gives nullopt; otherwise value(id) yields an empty delivery list when none was
        // recorded.
        if (!ligne)
            return std::nullopt;
        return std::make_pair(NotificationEmail::fromMap(*ligne),
                              MagasinNotifications::lireEnvoisDesLignes(c, QStringLiteral("notifications_email"), {id})
                                  .value(id));
    });
}

// ---- Reminders' inbox ----

// Read by pages: a constant number of statements whatever the number of reminders, each
// walking the tab's order in idx_notifications_visa_onglet.

namespace {

using Rappel = MagasinNotifications::RappelVisa;
using Page = MagasinNotifications::PageRappelsVisa;
using Place = MagasinNotifications::PlaceRappelVisa;

// One bound value for the whole list: the statements stay the same whatever its length.
QVariant enJson(const QStringList &ids)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

// nullopt binds NULL, for which compterATraiter uses the statement without a worker list.
QVariant visibles(const std::optional<QStringList> &travailleurs)
{
    return travailleurs ? enJson(*travailleurs) : QVariant();
}

// Rows as the page statements give them (rowid first).
class LecteurRappels
{
public:
    // Appends one RappelVisa per row; the shared-string caches live as long as the reader, so one
    // reader used for both tabs shares repeated texts between them.
    void lire(SqlConnection &c, const char *sql, const QVariantList &args, QList<Rappel> &rappels)
    {
        c.selectEachDirect(QString::fromLatin1(sql), args, [&](const DirectRow &r) {
            Rappel rappel;
            rappel.rang = r.integer(0);
            // Ids are unique per row, so they are decoded without a cache; the cast gives the null
            // argument its pointer type.
            rappel.id = texte(r, 1, static_cast<TextesPartages *>(nullptr));
            rappel.travailleurId = texte(r, 2, &m_travailleurs);
            rappel.travailleurNom = texte(r, 3, &m_noms);
            // A NULL company stays an invalid QVariant instead of an empty text.
            rappel.societe = r.isNull(4) ? QVariant() : QVariant(texte(r, 4, &m_societes));
            rappel.documentType = texte(r, 5, &m_codes);
            rappel.dateEcheance = texte(r, 6, &m_dates);
            rappel.periodeRappel = texte(r, 7, &m_codes);
            rappel.destinataires = texte(r, 8, &m_destinataires);
            rappel.envoye = drapeau(r, 9);
            rappel.lu = drapeau(r, 10);
            rappels.append(std::move(rappel));
        });
    }

private:
    static QString texte(const DirectRow &r, int i, TextesPartages *partages)
    {
        if (!r.isText(i))
            return r.value(i).toString();
        return partages ? partages->lire(r.text(i)) : QString::fromUtf8(r.text(i));
    }
    static bool drapeau(const DirectRow &r, int i)
    {
        return (r.isInteger(i) ? r.integer(i) : r.value(i).toLongLong()) == 1;
    }
    TextesPartages m_travailleurs, m_noms, m_societes, m_codes, m_dates, m_destinataires{4096};
};

// The sends recorded for these rows alone.
QHash<QString, QList<Envoi>> lireEnvois(SqlConnection &c, const QList<Rappel> &rappels)
{
    QStringList ids;
    ids.reserve(rappels.size());
    for (const Rappel &r : rappels)
        ids.append(r.id);
    return MagasinNotifications::lireEnvoisDesLignes(c, QStringLiteral("notifications_visa"), ids);
}

// One more row than asked tells whether the tab goes on.
Page lirePage(SqlConnection &c, LecteurRappels &lecteur, const QVariant &qui, bool lu, const Place &apres, int taille)
{
    Page page;
    lecteur.lire(c, requetes::boites::rappelsVisaPage,
                 {lu ? 1 : 0, qui, qui, apres.dateEcheance.isNull() ? QStringLiteral("") : apres.dateEcheance,
                  apres.travailleurNom.isNull() ? QStringLiteral("") : apres.travailleurNom, apres.rang, taille + 1},
                 page.rappels);
    page.fin = page.rappels.size() <= taille;
    if (!page.fin)
        page.rappels.removeLast();
    return page;
}

int compterATraiter(SqlConnection &c, const QVariant &qui)
{
    qlonglong nombre = 0;
    const auto lire = [&](const DirectRow &r) { nombre = r.integer(0); };
    // Without a list the unfiltered count runs; with one, the statement receives 0 and the JSON
    // list.
    if (qui.isNull())
        c.selectEachDirect(QString::fromLatin1(requetes::boites::rappelsVisaNombre), {}, lire);
    else
        c.selectEachDirect(QString::fromLatin1(requetes::boites::rappelsVisaNombreVisibles), {0, qui}, lire);
    return int(nombre);
}

} // namespace

QCoro::Task<MagasinNotifications::DebutBoiteVisa> MagasinNotifications::getDebutBoiteVisa(
    std::optional<QStringList> travailleurs, int taille)
{
    const QVariant qui = visibles(travailleurs);
    co_return co_await handle().run([qui, taille](SqlConnection &c) {
        DebutBoiteVisa debut;
        LecteurRappels lecteur;
        QList<Rappel> tous;
        // Tab 0 reads unread reminders and tab 1 read ones, both from their start.
        for (int onglet = 0; onglet < 2; ++onglet) {
            debut.onglets[onglet] = lirePage(c, lecteur, qui, onglet == 1, Place{}, taille);
            tous += debut.onglets[onglet].rappels;
        }
        debut.nombreATraiter = compterATraiter(c, qui);
        // One delivery read covers both tabs' rows, then each page keeps only the entries of its
        // own reminders.
        const QHash<QString, QList<Envoi>> envois = lireEnvois(c, tous);
        for (Page &page : debut.onglets)
            for (const Rappel &r : std::as_const(page.rappels))
                if (const auto it = envois.constFind(r.id); it != envois.cend())
                    page.envois.insert(r.id, *it);
        return debut;
    });
}

QCoro::Task<MagasinNotifications::PageRappelsVisa> MagasinNotifications::getPageRappelsVisa(
    std::optional<QStringList> travailleurs, bool lu, PlaceRappelVisa apres, int taille)
{
    const QVariant qui = visibles(travailleurs);
    co_return co_await handle().run([qui, lu, apres, taille](SqlConnection &c) {
        LecteurRappels lecteur;
        // Continues one tab after `apres` and reads the deliveries of that page alone.
        Page page = lirePage(c, lecteur, qui, lu, apres, taille);
        page.envois = lireEnvois(c, page.rappels);
        return page;
    });
}

QCoro::Task<MagasinNotifications::DebutBoiteVisa> MagasinNotifications::relireBoiteVisa(
    std::optional<QStringList> travailleurs, std::array<std::optional<PlaceRappelVisa>, 2> jusqua)
{
    const QVariant qui = visibles(travailleurs);
    co_return co_await handle().run([qui, jusqua](SqlConnection &c) {
        DebutBoiteVisa relu;
        LecteurRappels lecteur;
        for (int onglet = 0; onglet < 2; ++onglet) {
            Page &page = relu.onglets[onglet];
            const QVariant lu = onglet == 1 ? 1 : 0;
            // A tab with a place is reread up to it through rappelsVisaJusqua and marked
            // unfinished, so paging can continue from there.
            if (const std::optional<Place> &fin = jusqua[onglet]) {
                lecteur.lire(c, requetes::boites::rappelsVisaJusqua,
                             {lu, qui, qui, fin->dateEcheance, fin->travailleurNom, fin->rang}, page.rappels);
                page.fin = false;
            } else {
                // Without a place the tab is read from its lowest start values with a limit of -1,
                // which SQLite takes as no limit, so fin is set.
                lecteur.lire(c, requetes::boites::rappelsVisaPage,
                             {lu, qui, qui, QStringLiteral(""), QStringLiteral(""), std::numeric_limits<qint64>::min(), -1},
                             page.rappels);
                page.fin = true;
            }
            page.envois = lireEnvois(c, page.rappels);
        }
        relu.nombreATraiter = compterATraiter(c, qui);
        return relu;
    });
}
