/*
 * Checks how the database helper stores, counts and pages absence notices (notifications_email)
 * and reminders (notifications_visa). Every test slot gets a new temporary store: init builds it
 * and cleanup drops it. Rows are written either through the helper's asynchronous calls, each
 * awaited with test::await, or as raw SQL through test::executer. Raw SQL reaches states the
 * helper does not write itself, such as text flags, offsets and stamps set ahead of the clock.
 * Results are checked against generic reads of the same tables. Inbox tabs are walked page by
 * page, each request resuming after the previous page's last row. Two data-driven slots run
 * EXPLAIN QUERY PLAN on the shared query texts to check which index each read goes through.
 */
#include "database/database_helper.h"
#include "database/sync_lignes.h"
#include "database/requetes_accueil.h"
#include "database/requetes_boites.h"
#include "models/horodatage.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/tables_lues.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Flags and stamps of every kind the inbox may meet.
void insererNoticesDeTousGenres()
{
    // Four rows with flags and stamps of several kinds. 'c' stores envoye as 2, lu as the text
    // 'oui' and an empty updated_at. 'd' stores envoye as the text '1' and dates with a +01:00
    // offset instead of Z. 'a' and 'd' share the same name and absence text. 'b' is the only row
    // read, and its updated_at is later than its creation.
    test::executer("INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, envoye, lu, "
                   "date_creation, updated_at) VALUES "
                   "('a', 'Ana Petrova', '03/02/2025', 'rh@x.be;chef@x.be', 0, 0, '2025-01-04T08:00:00.000Z', "
                   "'2025-01-04T08:00:00.000Z'), "
                   "('b', 'Ben Claes', '03/02/2025', 'rh@x.be;chef@x.be', 1, 1, '2025-01-03T08:00:00.000Z', "
                   "'2025-01-05T09:30:00.000Z'), "
                   "('c', 'Éloïse Müller', 'Contestation du 2025-01-01 — oubli', '', 2, 'oui', "
                   "'2025-01-02T08:00:00.000Z', ''), "
                   "('d', 'Ana Petrova', '03/02/2025', 'rh@x.be', '1', 0, '2025-01-05T08:00:00+01:00', "
                   "'2025-01-05T08:00:00+01:00')");
}

// A row of the generic read as the inbox shows it: flags of an odd kind read as the driver's
// number, texts as they are.
NotificationEmail noticeDe(const QVariantMap &l)
{
    // Flags count as true only when the driver's number is exactly 1. Traced on the rows above:
    // 'oui' gives 0, so false; 2 gives false; the text '1' gives 1, so true. The inbox is expected
    // to read them the same way.
    NotificationEmail::Options options;
    options.envoye = l.value("envoye").toLongLong() == 1;
    options.lu = l.value("lu").toLongLong() == 1;
    options.dateCreation = l.value("date_creation").toString();
    options.updatedAt = l.value("updated_at").toString();
    return NotificationEmail(l.value("id").toString(), l.value("travailleur_nom").toString(),
                             l.value("date_absence").toString(), l.value("destinataires").toString(),
                             std::move(options));
}

// Keeps the rows whose lu reads as 1 (or not, for the unread tab) in the order of `lignes`. A row
// with lu 'oui' therefore falls in the unread tab.
QList<QVariantMap> ongletDe(const QList<QVariantMap> &lignes, bool lues)
{
    QList<QVariantMap> onglet;
    for (const QVariantMap &l : lignes)
        if ((l.value("lu").toLongLong() == 1) == lues)
            onglet.append(l);
    return onglet;
}

} // namespace

// Each private slot below runs between init and cleanup, so no slot sees rows left by another. The
// slots ending in _data only feed rows to the slot of the same name.
class TestStoreNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void countsAreZeroWithoutRows();
    void emailInsertStampsAndRefusesExistingId();
    void unsentNoticesComeOldestFirst();
    void inboxReadGivesTheStoredRowsNewestFirst();
    void markAllReadTouchesOnlyUnreadRows();
    void markAllReadTouchesOnlyUnreadRows_data();
    void reminderInsertedTwiceGivesRowThenZero();
    void remindersOfAPassKeepExistingRows();
    void unsentRemindersComeByDueDayThenName();
    void sentReminderKeepsExactlyTheRecipientsUsed();
    void sentMarkBeatsTheStampItSaw_data();
    void sentMarkBeatsTheStampItSaw();
    void reminderReadFlagTakesTheGivenValue();
    void deletedNoticeIsRemembered();
    void homeReadsGoThroughTheirIndexes_data();
    void homeReadsGoThroughTheirIndexes();
    void homeCountsFollowTheFlags();
    void inboxPagesSplitTheWholeReadByTab();
    void inboxReadsWalkTheirOrderIndex_data();
    void inboxReadsWalkTheirOrderIndex();

private:
    // All helper calls go through the process-wide instance; the temporary store built in init is
    // what the slots rely on for their rows.
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    void lireOnglet(bool lues, int taille, DatabaseHelper::PageBoite &tout);
    // Every reminder built here has the same worker id, document type, period, reminder day and no
    // company. Only the id, due day, name and recipients vary, and those are what the ordering and
    // duplicate checks look at. A nullopt company is stored as SQL NULL, as
    // reminderInsertedTwiceGivesRowThenZero checks.
    static DatabaseHelper::NouvelleNotificationVisa rappel(const QString &id, const QString &echeance,
                                                           const QString &nom, const QString &destinataires)
    {
        return {.id = id,
                .travailleurId = QStringLiteral("t-1"),
                .travailleurNom = nom,
                .societe = std::nullopt,
                .documentType = QStringLiteral("limosa"),
                .dateEcheance = echeance,
                .periodeRappel = QStringLiteral("1_mois"),
                .dateRappel = QStringLiteral("2025-01-01"),
                .destinataires = destinataires};
    }

    // Optional so that init can construct a fresh store in place for each slot, and cleanup can
    // destroy it before the next one.
    std::optional<test::MagasinTemporaire> m_magasin;
};

// One tab of the notices' inbox read by pages of `taille` to its end, the pages end to end
// in `tout`; each page brings the sends of its own rows only, and each row's rowid.
void TestStoreNotifications::lireOnglet(bool lues, int taille, DatabaseHelper::PageBoite &tout)
{
    // The first request has no position and an empty search, so it starts at the top of the tab.
    DatabaseHelper::DemandePageBoite demande{.lues = lues, .apres = std::nullopt, .recherche = {}, .taille = taille};
    for (int pages = 0;; ++pages) {
        // Stops the walk if paging never reports its last page. A QVERIFY failure here only leaves
        // this helper, which is why callers check QTest::currentTestFailed afterwards.
        QVERIFY(pages < 100);
        const DatabaseHelper::PageBoite page = test::await(db().getPageBoite(demande));
        // rowids runs parallel to notifications: entry i is the SQLite rowid of notification i.
        // The next check reads it back from the table by id.
        QCOMPARE(page.rowids.size(), page.notifications.size());
        QVERIFY(page.notifications.size() <= taille);
        for (qsizetype i = 0; i < page.notifications.size(); ++i)
            QCOMPARE(page.rowids.at(i), test::valeur(QStringLiteral("SELECT rowid FROM notifications_email WHERE id = ?"),
                                                     {page.notifications.at(i).id()})
                                            .toLongLong());
        // A page's envois hash may only hold ids of rows on that same page, never sends of rows
        // outside it.
        for (auto it = page.envois.cbegin(); it != page.envois.cend(); ++it)
            QVERIFY(std::any_of(page.notifications.cbegin(), page.notifications.cend(),
                                [&](const NotificationEmail &n) { return n.id() == it.key(); }));
        tout.notifications += page.notifications;
        tout.rowids += page.rowids;
        // Pages never share a row, so merging the per-page hashes loses nothing.
        tout.envois.insert(page.envois);
        if (page.derniere)
            break;
        // Keyset cursor made of the last row's creation stamp and its rowid. The rowid separates
        // rows created at the same moment: with four rows on one stamp and pages of 2, the stamp
        // alone could not say where the next page starts.
        demande.apres = DatabaseHelper::PositionBoite{page.notifications.constLast().dateCreation(),
                                                      page.rowids.constLast()};
    }
    // The accumulated result stands for the whole tab, so it is marked as the last page.
    tout.derniere = true;
}

void TestStoreNotifications::init()
{
    // emplace builds the store; an invalid store fails the slot before its body runs.
    QVERIFY(m_magasin.emplace().isValid());
}

void TestStoreNotifications::cleanup()
{
    // Destroys this slot's store.
    m_magasin.reset();
}

void TestStoreNotifications::countsAreZeroWithoutRows()
{
    // With no rows, both unread counts must come back as 0.
    QCOMPARE(test::await(db().getNombreNotificationsNonLues()), 0);
    QCOMPARE(test::await(db().getNombreNotificationsVisaNonLues()), 0);
}

void TestStoreNotifications::emailInsertStampsAndRefusesExistingId()
{
    // Built once so that the second insert below reuses the same id.
    const DatabaseHelper::NouvelleNotificationEmail notice{.id = QStringLiteral("n-1"),
                                                           .travailleurNom = QStringLiteral("Ana Petrova"),
                                                           .dateAbsence = QStringLiteral("03/02/2025"),
                                                           .destinataires = QStringLiteral("rh@x.be;chef@x.be")};
    test::await(db().insertNotificationEmail(notice));
    const auto rows = test::notificationsEmail();
    QCOMPARE(rows.size(), 1);
    const QVariantMap row = rows.first();
    QCOMPARE(row.value("travailleur_nom").toString(), QStringLiteral("Ana Petrova"));
    QCOMPARE(row.value("date_absence").toString(), QStringLiteral("03/02/2025"));
    QCOMPARE(row.value("destinataires").toString(), QStringLiteral("rh@x.be;chef@x.be"));
    QCOMPARE(row.value("envoye").toLongLong(), 0);
    QCOMPARE(row.value("lu").toLongLong(), 0);
    // The helper stamps creation in UTC; checking the trailing Z is enough to tell it from a local
    // time.
    QVERIFY(row.value("date_creation").toString().endsWith(QLatin1Char('Z')));
    // A new row starts with its update stamp equal to its creation stamp.
    QCOMPARE(row.value("updated_at"), row.value("date_creation"));
    QCOMPARE(test::await(db().getNombreNotificationsNonLues()), 1);

    // Inserting an id that already exists throws DatabaseException instead of replacing the stored
    // row.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, test::await(db().insertNotificationEmail(notice)));
}

void TestStoreNotifications::unsentNoticesComeOldestFirst()
{
    // Creation dates are given out of insert order, and one row is already sent, to check both the
    // ordering and the filter.
    test::executer("INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, envoye, date_creation) "
         "VALUES ('b', 'B', 'x', '', 0, '2025-02-01T00:00:00.000Z'), "
         "('sent', 'S', 'x', '', 1, '2025-01-01T00:00:00.000Z'), "
         "('a', 'A', 'x', '', 0, '2025-01-15T00:00:00.000Z'), "
         "('c', 'C', 'x', '', 0, '2025-03-01T00:00:00.000Z')");
    QStringList ids;
    // The unsent read is sorted oldest first and skips 'sent'. Traced: a (15 Jan), b (1 Feb), c (1
    // Mar).
    for (const auto &row : test::await(db().getNotificationsNonEnvoyees()))
        ids << row.value("id").toString();
    QCOMPARE(ids, (QStringList{"a", "b", "c"}));
    ids.clear();
    for (const auto &row : test::notificationsEmail())
        ids << row.value("id").toString();
    // The generic read gives every row, sent ones too, newest first. Traced: c, b, a, then 'sent'
    // from 1 Jan.
    QCOMPARE(ids, (QStringList{"c", "b", "a", "sent"}));

    // No per-recipient sends and true as the finished flag: this only marks 'a' sent, which leaves
    // b and c unsent.
    test::await(db().noterEnvoi(QStringLiteral("notifications_email"), QStringLiteral("a"), {}, true));
    QCOMPARE(test::await(db().getNotificationsNonEnvoyees()).size(), 2);
}

// The inbox's pages against the generic read: every row of each tab, newest first, with the
// same values, texts shared from row to row or not, flags of an odd kind read as the driver's
// number; the opening gives the recipients setting.
void TestStoreNotifications::inboxReadGivesTheStoredRowsNewestFirst()
{
    // The opening read returns no recipients until the email_destinataires setting exists. Once
    // the setting is stored, it returns that text as it is.
    insererNoticesDeTousGenres();
    QCOMPARE(test::await(db().getOuvertureBoite(QString(), 1)).destinataires, std::nullopt);
    test::await(db().setParametre(QStringLiteral("email_destinataires"), QStringLiteral("rh@x.be;chef@x.be")));
    QCOMPARE(test::await(db().getOuvertureBoite(QString(), 1)).destinataires, QStringLiteral("rh@x.be;chef@x.be"));
    const QList<QVariantMap> lignes = test::notificationsEmail();
    QHash<QString, NotificationEmail> parId;
    QStringList ordre;
    // The unread tab is walked before the read tab, with pages of one row. Every row is then its
    // own page, so every cursor hand-over is exercised.
    for (const bool lues : {false, true}) {
        DatabaseHelper::PageBoite onglet;
        lireOnglet(lues, 1, onglet);
        // Needed because a failed check inside lireOnglet returns from that helper only; going on
        // would compare a partial tab.
        if (QTest::currentTestFailed())
            return;
        // Expected rows of this tab in the generic read's order (newest first). They are matched
        // to the pages position by position.
        const QList<QVariantMap> attendues = ongletDe(lignes, lues);
        QCOMPARE(onglet.notifications.size(), attendues.size());
        for (qsizetype i = 0; i < onglet.notifications.size(); ++i) {
            const NotificationEmail &n = onglet.notifications.at(i);
            const QVariantMap &l = attendues.at(i);
            ordre << n.id();
            parId.insert(n.id(), n);
            QCOMPARE(n.id(), l.value("id").toString());
            QCOMPARE(n.travailleurNom(), l.value("travailleur_nom").toString());
            QCOMPARE(n.dateAbsence(), l.value("date_absence").toString());
            QCOMPARE(n.destinataires(), l.value("destinataires").toString());
            QCOMPARE(n.envoye(), l.value("envoye").toLongLong() == 1);
            QCOMPARE(n.lu(), l.value("lu").toLongLong() == 1);
            QCOMPARE(n.dateCreation(), l.value("date_creation").toString());
            QCOMPARE(n.updatedAt(), l.value("updated_at").toString());
            // Inbox rows carry no worker id.
            QVERIFY(!n.travailleurId());
        }
    }
    // Unread first ("oui" is not 1), then read.
    QCOMPARE(ordre, (QStringList{"d", "a", "c", "b"}));
    // The driver's number decides the flags: 'd' stores the text '1' and reads as sent. 'c' stores
    // 2 and 'oui' and reads as neither sent nor read.
    QVERIFY(parId.value("d").envoye());
    QVERIFY(!parId.value("c").envoye());
    QVERIFY(!parId.value("c").lu());
    // The update stamp comes through as stored, even where it differs from the creation stamp.
    QCOMPARE(parId.value("b").updatedAt(), QStringLiteral("2025-01-05T09:30:00.000Z"));
}

void TestStoreNotifications::markAllReadTouchesOnlyUnreadRows_data()
{
    // One data row per table, because the two mark-all calls are separate methods on separate
    // tables.
    QTest::addColumn<QString>("table");
    QTest::newRow("absence notices") << QStringLiteral("notifications_email");
    QTest::newRow("reminders") << QStringLiteral("notifications_visa");
}

void TestStoreNotifications::markAllReadTouchesOnlyUnreadRows()
{
    QFETCH(QString, table);
    // The placeholder stamps 'old-read' and 'old-unread' make it visible which rows the update
    // touched.
    const bool visa = table == QLatin1String("notifications_visa");
    if (visa) {
        test::executer("INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, document_type, date_echeance, "
             "periode_rappel, date_rappel, lu, date_creation, updated_at) VALUES "
             "('read', 't', 'N', 'limosa', '2025-01-01', '1_mois', '2024-12-01', 1, 'c', 'old-read'), "
             "('unread', 't', 'N', 'limosa', '2025-01-01', '1_mois', '2024-12-01', 0, 'c', 'old-unread')");
        test::await(db().marquerToutesNotificationsVisaLues());
    } else {
        test::executer("INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, lu, date_creation, "
             "updated_at) VALUES ('read', 'N', 'd', '', 1, 'c', 'old-read'), ('unread', 'N', 'd', '', 0, 'c', 'old-unread')");
        test::await(db().marquerToutesNotificationsLues());
    }
    // ORDER BY id puts 'read' before 'unread', so at(0) is the row that was already read.
    const auto rows = test::lignes(QStringLiteral("SELECT id, lu, updated_at FROM %1 ORDER BY id").arg(table));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).value("lu").toLongLong(), 1);
    // A row that was already read keeps its old stamp: mark-all only touches rows that were
    // unread.
    QCOMPARE(rows.at(0).value("updated_at").toString(), QStringLiteral("old-read"));
    QCOMPARE(rows.at(1).value("lu").toLongLong(), 1);
    // The row that was unread is now read and carries a fresh UTC stamp.
    QVERIFY(rows.at(1).value("updated_at").toString().endsWith(QLatin1Char('Z')));
}

void TestStoreNotifications::reminderInsertedTwiceGivesRowThenZero()
{
    // A real insert returns the new row's rowid, always above 0.
    const qint64 first = test::await(db().insertNotificationVisa(rappel("visa-a", "2025-05-01", "Ana", "rh@x.be")));
    QVERIFY(first > 0);
    // Another insert in between moves the connection's last rowid on.
    const qint64 other = test::await(db().insertNotificationVisa(rappel("visa-b", "2025-05-02", "Bob", "")));
    QVERIFY(other > 0);
    QVERIFY(other != first);
    const auto before = test::lignes("SELECT * FROM notifications_visa WHERE id = 'visa-a'");

    // An insert of an existing id returns 0, not the connection's last rowid, which would be the
    // rowid of 'visa-b'. The stored row stays as it was: the new recipients text is not written.
    QCOMPARE(test::await(db().insertNotificationVisa(rappel("visa-a", "2025-05-01", "Ana", "autre@x.be"))), 0);
    QCOMPARE(test::lignes("SELECT * FROM notifications_visa WHERE id = 'visa-a'"), before);
    QCOMPARE(before.first().value("destinataires").toString(), QStringLiteral("rh@x.be"));
    QVERIFY(before.first().value("societe").isNull());
    // Both reminders start unread, and the refused insert adds none.
    QCOMPARE(test::await(db().getNombreNotificationsVisaNonLues()), 2);
}

void TestStoreNotifications::remindersOfAPassKeepExistingRows()
{
    // An empty pass inserts nothing and returns 0.
    QCOMPARE(test::await(db().insertNotificationsVisa({})), 0);
    test::await(db().insertNotificationVisa(rappel("visa-a", "2025-05-01", "Ana", "rh@x.be")));
    // Snapshot of the stored row, compared after the pass to show it was left whole.
    const auto before = test::lignes("SELECT * FROM notifications_visa WHERE id = 'visa-a'");
    // An id already stored, and one twice in the same pass, are each kept once as first written.
    QCOMPARE(test::await(db().insertNotificationsVisa({rappel("visa-b", "2025-05-02", "Bob", "b@x.be"),
                                                       rappel("visa-a", "2025-05-01", "Ana", "autre@x.be"),
                                                       rappel("visa-c", "2025-05-03", "Cléa", ""),
                                                       rappel("visa-b", "2025-05-02", "Bob", "autre@x.be")})),
             2);
    // The pass returned 2, counting only the rows it created: 'visa-b' and 'visa-c'.
    QCOMPARE(test::lignes("SELECT * FROM notifications_visa WHERE id = 'visa-a'"), before);
    // ORDER BY id gives visa-a, visa-b, visa-c, so at(1) is visa-b and at(2) is visa-c.
    const auto rows = test::lignes("SELECT id, travailleur_nom, destinataires, envoye, lu FROM notifications_visa ORDER BY id");
    QCOMPARE(rows.size(), 3);
    // Of the two 'visa-b' entries in the pass, the first one's recipients are kept.
    QCOMPARE(rows.at(1).value("destinataires").toString(), QStringLiteral("b@x.be"));
    QCOMPARE(rows.at(2).value("travailleur_nom").toString(), QStringLiteral("Cléa"));
    // A reminder created by a pass starts unsent and unread.
    QCOMPARE(rows.at(2).value("envoye").toLongLong(), 0);
    QCOMPARE(rows.at(2).value("lu").toLongLong(), 0);
}

void TestStoreNotifications::unsentRemindersComeByDueDayThenName()
{
    test::await(db().insertNotificationVisa(rappel("r1", "2025-06-01", "Zoé", "")));
    test::await(db().insertNotificationVisa(rappel("r2", "2025-05-01", "Marc", "")));
    test::await(db().insertNotificationVisa(rappel("r3", "2025-06-01", "Anne", "")));
    test::await(db().insertNotificationVisa(rappel("r4", "2025-04-01", "Paul", "")));
    // r4 is marked sent, so it leaves the unsent list but stays in the generic read.
    test::await(db().noterEnvoi(QStringLiteral("notifications_visa"), QStringLiteral("r4"), {}, true));
    QStringList ids;
    for (const auto &row : test::await(db().getNotificationsVisaNonEnvoyees()))
        ids << row.value("id").toString();
    // Due day first: r2 (1 May). Then the two reminders due 1 June, ordered by name: Anne (r3)
    // before Zoé (r1).
    QCOMPARE(ids, (QStringList{"r2", "r3", "r1"}));
    ids.clear();
    for (const auto &row : test::notificationsVisa())
        ids << row.value("id").toString();
    // The generic read lists all four in the same order, with r4 first for its earlier due day of
    // 1 April.
    QCOMPARE(ids, (QStringList{"r4", "r2", "r3", "r1"}));
}

void TestStoreNotifications::sentReminderKeepsExactlyTheRecipientsUsed()
{
    test::await(db().insertNotificationVisa(rappel("r", "2025-06-01", "Ana", "ancien@x.be")));
    // The last argument gives the recipients actually used. They replace the stored text as one
    // string, separators included.
    test::await(db().noterEnvoi(QStringLiteral("notifications_visa"), QStringLiteral("r"), {}, true, QStringLiteral("a@x.be;b@x.be")));
    const auto row = test::lignes("SELECT envoye, destinataires FROM notifications_visa").first();
    QCOMPARE(row.value("envoye").toLongLong(), 1);
    QCOMPARE(row.value("destinataires").toString(), QStringLiteral("a@x.be;b@x.be"));
    // An unknown id changes nothing and does not fail.
    test::await(db().noterEnvoi(QStringLiteral("notifications_visa"), QStringLiteral("missing"), {}, true, QStringLiteral("x")));
}

// A row stamped ahead of this clock (by another installation): marking it sent, or its
// recipients, still gives a later stamp, or the merge would bring the unsent copy back.
void TestStoreNotifications::sentMarkBeatsTheStampItSaw_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("termine");
    QTest::addColumn<bool>("destinataires");
    QTest::newRow("notice sent") << "notifications_email" << true << false;
    QTest::newRow("reminder sent, its recipients") << "notifications_visa" << true << true;
    QTest::newRow("reminder left waiting, its recipients") << "notifications_visa" << false << true;
}

void TestStoreNotifications::sentMarkBeatsTheStampItSaw()
{
    QFETCH(QString, table);
    QFETCH(bool, termine);
    QFETCH(bool, destinataires);
    // An hour ahead: a stamp further ahead is refused by every peer and not followed.
    const QString avance = formaterUtcIso(std::chrono::system_clock::now() + std::chrono::hours(1));
    if (table == QLatin1String("notifications_email"))
        test::executer("INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, envoye, "
                       "date_creation, updated_at) VALUES ('r', 'Ana', 'x', 'a@x.be', 0, 'c', ?)", {avance});
    else {
        // The reminder goes through the helper, then has only its stamp moved ahead.
        test::await(db().insertNotificationVisa(rappel("r", "2025-06-01", "Ana", "a@x.be")));
        test::executer("UPDATE notifications_visa SET updated_at = ? WHERE id = 'r'", {avance});
    }
    // The third data row passes false with recipients: the row stays unsent, but the recipients
    // change still has to outrun the stamp that was ahead.
    test::await(db().noterEnvoi(table, QStringLiteral("r"), {}, termine,
                                destinataires ? std::optional<QString>(QStringLiteral("b@x.be")) : std::nullopt));
    const auto row = test::lignes(QStringLiteral("SELECT envoye, updated_at FROM %1 WHERE id = 'r'").arg(table)).first();
    // The sent flag follows `termine` alone, whatever the recipients argument.
    QCOMPARE(row.value("envoye").toInt(), termine ? 1 : 0);
    const QString stamp = row.value("updated_at").toString();
    // The new stamp has to be strictly after the one that was already an hour ahead. The two are
    // compared as text.
    QVERIFY2(stamp > avance, qPrintable(stamp + QStringLiteral(" <= ") + avance));
}

void TestStoreNotifications::reminderReadFlagTakesTheGivenValue()
{
    test::await(db().insertNotificationVisa(rappel("r", "2025-06-01", "Ana", "")));
    // The reminder flag takes the value given; true removes the reminder from the unread count.
    test::await(db().marquerNotificationVisaLue(QStringLiteral("r"), true));
    QCOMPARE(test::await(db().getNombreNotificationsVisaNonLues()), 0);
    test::await(db().marquerNotificationVisaLue(QStringLiteral("r"), false));
    // False sets lu back to 0 in the row itself.
    QCOMPARE(test::lignes("SELECT lu FROM notifications_visa").first().value("lu").toLongLong(), 0);

    test::executer("INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, date_creation) "
         "VALUES ('n', 'N', 'd', '', 'c')");
    // Notices have separate read and unread calls instead of one call with a value.
    test::await(db().marquerNotificationLue(QStringLiteral("n")));
    QCOMPARE(test::await(db().getNombreNotificationsNonLues()), 0);
    test::await(db().marquerNotificationNonLue(QStringLiteral("n")));
    QCOMPARE(test::await(db().getNombreNotificationsNonLues()), 1);
}

void TestStoreNotifications::deletedNoticeIsRemembered()
{
    test::await(db().insertNotificationEmail({.id = QStringLiteral("n-1"),
                                              .travailleurNom = QStringLiteral("Ana"),
                                              .dateAbsence = QStringLiteral("03/02/2025"),
                                              .destinataires = QString()}));
    // The second deletion targets an id that never existed; it must neither throw nor record
    // anything.
    test::await(db().supprimerNotification(QStringLiteral("n-1")));
    test::await(db().supprimerNotification(QStringLiteral("never-there")));
    QVERIFY(test::notificationsEmail().isEmpty());
    // Only the real deletion is recorded, with its table and its id.
    const auto suppressions = test::suppressionsNotees();
    QCOMPARE(suppressions.size(), 1);
    QCOMPARE(suppressions.first().table, QStringLiteral("notifications_email"));
    QCOMPARE(suppressions.first().id, QStringLiteral("n-1"));
}


void TestStoreNotifications::homeReadsGoThroughTheirIndexes_data()
{
    // Each data row gives a home-screen query text, the partial index its plan must name, and the
    // table it must not scan whole.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("table");
    using namespace requetes::accueil;
    QTest::newRow("unread notices") << notificationsNonLues << "idx_notifications_email_non_lues"
                                    << "notifications_email";
    QTest::newRow("unread reminders") << notificationsVisaNonLues << "idx_notifications_visa_non_lues"
                                      << "notifications_visa";
    QTest::newRow("unsent notices") << notificationsNonEnvoyees << "idx_notifications_email_non_envoyees"
                                    << "notifications_email";
    QTest::newRow("unsent reminders") << notificationsVisaNonEnvoyees << "idx_notifications_visa_non_envoyees"
                                      << "notifications_visa";
    QTest::newRow("pending requests") << demandesEnAttente << "idx_absences_en_attente" << "absences";
}

// Each read of the home's load goes through its partial index: no step of its plan walks a
// whole table of notices, reminders or absences, and none sorts (the index gives the order).
void TestStoreNotifications::homeReadsGoThroughTheirIndexes()
{
    QFETCH(QString, sql);
    QFETCH(QString, index);
    QFETCH(QString, table);
    // Enough rows, nearly all read and sent, for the planner to weigh its choices.
    for (int i = 0; i < 300; ++i) {
        const int drapeau = i % 50 == 0 ? 0 : 1;
        test::executer(QStringLiteral("INSERT INTO notifications_email (id, travailleur_nom, date_absence, "
                                      "destinataires, envoye, lu, date_creation) VALUES (?, 'N', 'x', '', ?, ?, ?)"),
                       {QStringLiteral("n%1").arg(i), drapeau, drapeau, QStringLiteral("2025-01-01T00:00:%1").arg(i)});
        test::executer(QStringLiteral("INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, "
                                      "document_type, date_echeance, periode_rappel, date_rappel, envoye, lu, "
                                      "date_creation) VALUES (?, 't', 'N', 'limosa', ?, '1_mois', '2025-01-01', ?, "
                                      "?, '')"),
                       {QStringLiteral("v%1").arg(i), QStringLiteral("2025-%1").arg(i, 3, 10, QLatin1Char('0')),
                        drapeau, drapeau});
    }
    // The absences below refer to worker 't', so the worker row is written first.
    test::executer(QStringLiteral("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id) VALUES ('t', 'N', 'P', 'g')"));
    // Every 50th absence is pending and the rest are approved: the same 6-of-300 split as the
    // flags.
    for (int i = 0; i < 300; ++i)
        test::executer(QStringLiteral("INSERT INTO absences (id, travailleur_id, date_debut, date_fin, statut) "
                                      "VALUES (?, 't', '2025-01-01', '2025-01-02', ?)"),
                       {QStringLiteral("a%1").arg(i), i % 50 == 0 ? QStringLiteral("en_attente") : QStringLiteral("approuve")});

    QStringList etapes;
    // The plan does not depend on the values bound.
    for (const QVariantMap &l : test::lignes(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, QVariantList(sql.count(u'?'))))
        etapes << l.value(QStringLiteral("detail")).toString();
    const QString plan = etapes.join(QStringLiteral(" | "));
    // The expected partial index has to appear somewhere in the joined plan.
    QVERIFY2(plan.contains(index), qPrintable(plan));
    // A scan of the partial index reads its few rows; a scan of the table alone reads them all.
    const QRegularExpression tableEntiere(QStringLiteral("^SCAN (%1|a)$").arg(table));
    for (const QString &etape : std::as_const(etapes))
        QVERIFY2(!tableEntiere.match(etape).hasMatch(), qPrintable(plan));
    // The order has to come from the index; a temporary B-tree for ORDER BY would mean a separate
    // sort.
    QVERIFY2(!plan.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY")), qPrintable(plan));
}

// The counts through the partial indexes follow every change of the flags.
void TestStoreNotifications::homeCountsFollowTheFlags()
{
    // 'a' is read and sent, 'b' is unread and unsent, 'c' is sent but unread. That gives 2 unread
    // notices to start with.
    test::executer("INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, envoye, lu, "
                   "date_creation) VALUES ('a', 'A', 'x', '', 1, 1, '1'), ('b', 'B', 'x', '', 0, 0, '2'), "
                   "('c', 'C', 'x', '', 1, 0, '3')");
    // Three reminders, all unread and unsent.
    for (const char *id : {"r1", "r2", "r3"})
        test::await(db().insertNotificationVisa(rappel(QString::fromLatin1(id), "2025-06-01", "Ana", "")));
    QCOMPARE(test::await(db().getNombreNotificationsNonLues()), 2);
    QCOMPARE(test::await(db().getNombreNotificationsVisaNonLues()), 3);

    // Marking b and r2 read leaves c as the only unread notice and two unread reminders (r1, r3).
    test::await(db().marquerNotificationLue(QStringLiteral("b")));
    test::await(db().marquerNotificationVisaLue(QStringLiteral("r2"), true));
    QCOMPARE(test::await(db().getNombreNotificationsNonLues()), 1);
    QCOMPARE(test::await(db().getNombreNotificationsVisaNonLues()), 2);
    // 'a' becomes unread (a and c), then c is deleted, which brings the count back to 1. Deleting
    // a row must leave the count.
    test::await(db().marquerNotificationNonLue(QStringLiteral("a")));
    test::await(db().supprimerNotification(QStringLiteral("c")));
    QCOMPARE(test::await(db().getNombreNotificationsNonLues()), 1);
    test::await(db().marquerToutesNotificationsVisaLues());
    QCOMPARE(test::await(db().getNombreNotificationsVisaNonLues()), 0);
    // Only r1 is sent; r2 and r3 remain unsent even though all reminders are now read.
    test::await(db().noterEnvoi(QStringLiteral("notifications_visa"), QStringLiteral("r1"), {}, true, QStringLiteral("rh@x.be")));
    QCOMPARE(test::await(db().getNotificationsVisaNonEnvoyees()).size(), 2);
    // This leaves no unread notice: only 'a' was still unread.
    test::await(db().marquerToutesNotificationsLues());
    QCOMPARE(test::await(db().getNombreNotificationsNonLues()), 0);
}

// The inbox's pages against the table: each tab's pages, however small, put end to end give
// the table's rows of that flag newest first, ties by rowid (latest first); each page brings
// the sends of its own rows only, as recorded; the counts are each tab's.
void TestStoreNotifications::inboxPagesSplitTheWholeReadByTab()
{
    insererNoticesDeTousGenres();
    // Ties: three rows created at the same moment in each tab.
    test::executer("INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, envoye, lu, "
                   "date_creation, updated_at) VALUES "
                   "('e', 'E', 'x', '', 0, 0, '2025-01-03T08:00:00.000Z', ''), "
                   "('f', 'F', 'x', '', 0, 1, '2025-01-03T08:00:00.000Z', ''), "
                   "('g', 'G', 'x', '', 0, 0, '2025-01-03T08:00:00.000Z', ''), "
                   "('h', 'H', 'x', '', 0, 1, '2025-01-03T08:00:00.000Z', '')");
    using Envoi = DatabaseHelper::EnvoiDestinataire;
    // Sends are recorded with false as the finished flag: they leave envoye as it was and only add
    // per-recipient results.
    test::await(db().noterEnvoi(QStringLiteral("notifications_email"), QStringLiteral("a"),
                                {{QStringLiteral("rh@x.be"), Envoi::Etat::remis, {}}}, false));
    test::await(db().noterEnvoi(QStringLiteral("notifications_email"), QStringLiteral("b"),
                                {{QStringLiteral("chef@x.be"), Envoi::Etat::refuse, QStringLiteral("550")}}, false));
    const QHash<QString, QList<Envoi>> envois =
        test::await(db().getEnvoisDestinataires(QStringLiteral("notifications_email")));
    // Only 'a' and 'b' have sends, so the hash holds 2 entries.
    QCOMPARE(envois.size(), 2);
    const QList<QVariantMap> lignes = test::notificationsEmail();
    for (const bool lues : {false, true}) {
        QList<NotificationEmail> attendues;
        for (const QVariantMap &l : ongletDe(lignes, lues))
            attendues.append(noticeDe(l));
        DatabaseHelper::PageBoite onglet;
        // Pages of 2: the read tab (h, f, b) takes two pages, and the cursor has to get past tied
        // stamps.
        lireOnglet(lues, 2, onglet);
        if (QTest::currentTestFailed())
            return;
        // Whole objects are compared, so every field has to match the generic read turned into a
        // notice by noticeDe.
        QCOMPARE(onglet.notifications, attendues);
        for (const NotificationEmail &n : std::as_const(onglet.notifications))
            QCOMPARE(onglet.envois.value(n.id()), envois.value(n.id()));
    }
    // Ties by rowid, latest first.
    QStringList liees;
    for (const QVariantMap &l : lignes)
        if (l.value("date_creation").toString() == QLatin1String("2025-01-03T08:00:00.000Z"))
            liees << l.value("id").toString();
    // The generic read lists the tied rows h, g, f, e, b: the latest inserted first, with 'b' last
    // because it was inserted earliest.
    QCOMPARE(liees, (QStringList{"h", "g", "f", "e", "b"}));
    const DatabaseHelper::OuvertureBoite ouverture = test::await(db().getOuvertureBoite(QString(), 2));
    // The unread tab holds a, c, d, e and g, hence 5. The first page, with size 2, is not the
    // last.
    QCOMPARE(ouverture.nombreNonLues, 5);
    QCOMPARE(ouverture.nonLues.notifications.size(), 2);
    QVERIFY(!ouverture.nonLues.derniere);
    // Without case beyond ASCII: "Éloïse Müller" by "MÜLLER".
    const DatabaseHelper::OuvertureBoite cherchee = test::await(db().getOuvertureBoite(QStringLiteral("MÜLLER"), 2));
    QCOMPARE(cherchee.nonLues.notifications.size(), 1);
    QCOMPARE(cherchee.nonLues.notifications.first().id(), QStringLiteral("c"));
    QVERIFY(cherchee.nonLues.derniere);
    QVERIFY(cherchee.lues.notifications.isEmpty());
    // The unread count is the whole tab's and ignores the search text.
    QCOMPARE(cherchee.nombreNonLues, 5);
}

void TestStoreNotifications::inboxReadsWalkTheirOrderIndex_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("index");
    // The reminder queries and their expected index come as single texts.
    QTest::newRow("reminders' page") << requetes::boites::rappelsVisaPage << "idx_notifications_visa_onglet";
    QTest::newRow("reminders held") << requetes::boites::rappelsVisaJusqua << "idx_notifications_visa_onglet";
    // The count checks for "INDEX " before the index name, not just the name.
    QTest::newRow("reminders' count") << requetes::boites::rappelsVisaNombre << "INDEX idx_notifications_visa_onglet";
    // With a set of workers, the count has to look up both columns of the worker-and-read index by
    // equality.
    QTest::newRow("reminders' count, some workers") << requetes::boites::rappelsVisaNombreVisibles
                                                    << "INDEX idx_notifications_visa_travailleur_lu (travailleur_id=? AND <expr>=?)";
    using namespace requetes::boites;
    // The inbox query is built from fragments: the base, an optional after-position clause, an
    // optional search clause, then the order. This matches how the three page variants below are
    // put together.
    const QString page = QString::fromLatin1(pageNotifications);
    const QString ordre = QString::fromLatin1(pageNotificationsOrdre);
    const QString onglet = QStringLiteral("idx_notifications_email_onglet");
    QTest::newRow("inbox first page") << page + ordre << onglet;
    QTest::newRow("inbox next page") << page + QLatin1String(pageNotificationsApres) + ordre << onglet;
    QTest::newRow("inbox search") << page + QLatin1String(pageNotificationsApres)
                                           + QLatin1String(pageNotificationsRecherche) + ordre
                                    << onglet;
    // The unread count of the inbox has to use the same tab index as its pages.
    QTest::newRow("inbox count") << QString::fromLatin1(nombreNonLuesBoite) << onglet;
}

// The inboxes read every row in the order shown from an index: no sort of the whole table
// before the first row comes.
void TestStoreNotifications::inboxReadsWalkTheirOrderIndex()
{
    QFETCH(QString, sql);
    QFETCH(QString, index);
    // Creation minutes repeat every 60 rows, due days every 28 and names every 7. Many rows tie,
    // so the order index has to settle ties without a sort.
    for (int i = 0; i < 300; ++i) {
        test::executer(QStringLiteral("INSERT INTO notifications_email (id, travailleur_nom, date_absence, "
                                      "destinataires, date_creation) VALUES (?, 'N', 'x', '', ?)"),
                       {QStringLiteral("n%1").arg(i), QStringLiteral("2025-01-01T00:%1").arg(i % 60, 2, 10, QLatin1Char('0'))});
        test::await(db().insertNotificationVisa(rappel(QStringLiteral("v%1").arg(i),
                                                       QStringLiteral("2025-06-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                                                       QStringLiteral("N%1").arg(i % 7), "")));
    }
    QStringList etapes;
    // The plan does not depend on the values bound.
    for (const QVariantMap &l : test::lignes(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, QVariantList(sql.count(u'?'))))
        etapes << l.value(QStringLiteral("detail")).toString();
    const QString plan = etapes.join(QStringLiteral(" | "));
    QVERIFY2(plan.contains(index), qPrintable(plan));
    // Stricter than the home check: no temporary B-tree of any kind, whether for ordering,
    // grouping or distinct.
    QVERIFY2(!plan.contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan));
}

// Starts a QCoreApplication and runs every slot of the class, with no GUI.
QTEST_GUILESS_MAIN(TestStoreNotifications)
#include "tst_store_notifications.moc"
