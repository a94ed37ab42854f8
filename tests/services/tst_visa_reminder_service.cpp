/*
 * Exercises the visa reminder service against a temporary store. It covers the code tables for
 * document types and lead times, reminder-date arithmetic, stored lead-time settings, which end
 * dates fall in the due window, row content and deterministic ids, no duplicates across runs,
 * skipped workers, all-or-nothing passes, and e-mail sending through a local SMTP test server.
 * Before each test, init() builds a fresh store, installs a connectivity stub reporting a link,
 * and creates the no-group record that every test worker points to. Most tests compare the count
 * returned by genererRappels with the rows read back through test::notificationsVisa.
 */
#include "database/database_helper.h"
#include "platform/connectivity.h"
#include "services/configuration.h"
#include "services/visa_reminder_service.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/smtp_test_server.h"
#include "support/tables_lues.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTest>

#include <ctime>
#include <memory>
#include <optional>

namespace {

// Test credentials; the same pair is given to the SMTP test server and to the installed
// configuration, so the login in generateAndSend matches.
const QString kUser = QStringLiteral("expediteur@tavelin.test");
const QString kPassword = QStringLiteral("abcdwxyzabcdwxyz");

DatabaseHelper &db() { return DatabaseHelper::instance(); }

// Connectivity stub that reports a single ethernet link on every call, so code that checks the
// network before sending sees it as up.
class LinkUp : public ConnectivityService
{
public:
    QCoro::Task<QList<LinkKind>> checkConnectivity() override
    {
        QList<LinkKind> kinds{LinkKind::ethernet};
        co_return kinds;
    }
};

// Date relative to today in the yyyy-MM-dd form the tests store as end dates, e.g. jour(-1) is
// yesterday. Because rows are built from the current date, the due-window expectations hold
// whatever day the suite runs.
QString jour(int decalage)
{
    return QDate::currentDate().addDays(decalage).toString(QStringLiteral("yyyy-MM-dd"));
}

// The surname is fixed and the first name is "Jean " plus the id, so id "w1" yields the stored
// name "Jean w1 Dupont". By default the worker is not deleted, not archived and in order, which is
// the case that gets reminders.
Travailleur worker(const QString &id, Travailleur::DocumentsAdministratifs docs, bool supprime = false,
                   bool archive = false, bool enOrdre = true)
{
    Travailleur::Options o;
    o.documents = docs;
    o.supprime = supprime;
    o.archive = archive;
    o.enOrdre = enOrdre;
    return Travailleur(id, QStringLiteral("Dupont"), QStringLiteral("Jean ") + id, DatabaseHelper::idSansGroupe(),
                       QStringLiteral("Agri SA"), std::nullopt, o);
}

// Only the contract end date is set, so at most one reminder, of type contrat, can come from such
// a worker.
Travailleur::DocumentsAdministratifs contratFinissant(const QString &fin)
{
    Travailleur::DocumentsAdministratifs d;
    d.dateFinContrat = fin;
    return d;
}

// Id scheme the tests expect: SHA-256 of "worker|type|end date", hex, first 48 characters,
// prefixed "visa-", giving 53 characters. Equal inputs give equal ids, which is how reruns find
// existing rows; a new end date gives a new id.
QString expectedId(const QString &travailleur, const QString &type, const QString &fin)
{
    const QByteArray h = QCryptographicHash::hash((travailleur + u'|' + type + u'|' + fin).toUtf8(),
                                                  QCryptographicHash::Sha256)
                             .toHex();
    return QStringLiteral("visa-") + QString::fromLatin1(h.left(48));
}

} // namespace

class TestVisaReminderService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void codes();
    void reminderDate_data();
    void reminderDate();
    void leadTimesStored();
    void dueWindow_data();
    void dueWindow();
    void rowContentAndId();
    void createdOnceAcrossRunsAndLeadTimeChanges();
    void skippedWorkers();
    void passIsOneTransaction_data();
    void passIsOneTransaction();
    void generateAndSend();

private:
    // Held in an optional so init() can build a new store and cleanup() destroy it, giving each
    // test an empty database.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Its address is handed to setShared, so it must outlive every test; as a member it lives as
    // long as the test object.
    LinkUp m_link;
};

void TestVisaReminderService::init()
{
    // emplace() constructs a new store in place; the test stops here if the store cannot be
    // opened.
    QVERIFY(m_magasin.emplace().isValid());
    ConnectivityService::setShared(&m_link);
    // Must run after the store exists and before any insert, because worker() references
    // DatabaseHelper::idSansGroupe().
    test::creerSansGroupe();
}

void TestVisaReminderService::cleanup()
{
    // The shared pointer is cleared before the store goes so no later code reaches the stub
    // through a stale registration.
    ConnectivityService::setShared(nullptr);
    m_magasin.reset();
}

// Checks codes, parameter keys and labels in valeurs() order, that depuisCode round-trips each
// value, and how unknown codes fall back.
void TestVisaReminderService::codes()
{
    QStringList codes, cles, libelles;
    for (const TypeDocumentVisa t : TypeDocumentVisa::valeurs()) {
        codes << t.code();
        cles << t.cleParametre();
        libelles << t.libelle();
        QCOMPARE(TypeDocumentVisa::depuisCode(t.code()), t);
    }
    QCOMPARE(codes, (QStringList{"demande_a1", "document_a1", "limosa", "contrat"}));
    QCOMPARE(cles, (QStringList{"visa_rappel_demande_a1", "visa_rappel_document_a1", "visa_rappel_limosa",
                                "visa_rappel_contrat"}));
    QCOMPARE(libelles, (QStringList{"Demande A1", "Document A1", "LIMOSA", "Contrat"}));
    // An unknown type code maps to demandeA1, the first type listed.
    QCOMPARE(TypeDocumentVisa::depuisCode(QStringLiteral("carte")), TypeDocumentVisa(TypeDocumentVisa::demandeA1));

    QStringList pcodes, plibelles;
    for (const PeriodeRappelVisa p : PeriodeRappelVisa::valeurs()) {
        pcodes << p.code();
        plibelles << p.libelle();
        QCOMPARE(PeriodeRappelVisa::depuisCode(p.code()), p);
    }
    QCOMPARE(pcodes, (QStringList{"1_jour", "1_semaine", "2_semaines", "1_mois", "3_mois"}));
    QCOMPARE(plibelles, (QStringList{"1 jour", "1 semaine", "2 semaines", "1 mois", "3 mois"}));
    // Unknown lead-time codes fall back to unMois; the leading space in " 1_jour" shows codes are
    // matched exactly, without trimming.
    QCOMPARE(PeriodeRappelVisa::depuisCode(QStringLiteral("6_mois")), PeriodeRappelVisa(PeriodeRappelVisa::unMois));
    QCOMPARE(PeriodeRappelVisa::depuisCode(QStringLiteral(" 1_jour")), PeriodeRappelVisa(PeriodeRappelVisa::unMois));
}

// Month steps clamp to the last day: 31 March 2024 minus one month gives 29 February (leap year),
// 31 May 2025 minus three months gives 28 February. Week steps cross month and year boundaries.
void TestVisaReminderService::reminderDate_data()
{
    QTest::addColumn<QString>("fin");
    QTest::addColumn<QString>("periode");
    QTest::addColumn<QString>("attendu");

    QTest::newRow("31 March 2024 - 1 month") << "2024-03-31" << "1_mois" << "2024-02-29T00:00:00.000";
    QTest::newRow("31 May 2025 - 1 month") << "2025-05-31" << "1_mois" << "2025-04-30T00:00:00.000";
    QTest::newRow("31 May 2025 - 3 months") << "2025-05-31" << "3_mois" << "2025-02-28T00:00:00.000";
    QTest::newRow("15 January 2025 - 3 months") << "2025-01-15" << "3_mois" << "2024-10-15T00:00:00.000";
    QTest::newRow("1 day") << "2025-01-20" << "1_jour" << "2025-01-19T00:00:00.000";
    QTest::newRow("1 week across a month") << "2025-02-03" << "1_semaine" << "2025-01-27T00:00:00.000";
    QTest::newRow("2 weeks across a year") << "2025-01-05" << "2_semaines" << "2024-12-22T00:00:00.000";
    // Brussels leaves summer time on 26 October 2025 and enters it on 30 March 2025.
    QTest::newRow("1 day across autumn change") << "2025-10-27" << "1_jour" << "2025-10-26T01:00:00.000";
    QTest::newRow("1 day across spring change") << "2025-03-31" << "1_jour" << "2025-03-29T23:00:00.000";
}

void TestVisaReminderService::reminderDate()
{
    QFETCH(QString, fin);
    QFETCH(QString, periode);
    QFETCH(QString, attendu);
    // Every row holds a valid ISO date, so the parse result is dereferenced without a check; the
    // result is compared in local time.
    const DateHeure r = PeriodeRappelVisa::depuisCode(periode).calculerDateRappel(*DateHeure::parse(fin));
    QCOMPARE(r.toLocal().toIso(), attendu);
}

// With nothing stored, all four types load as one month, and an unreadable stored value such as
// "bizarre" also loads as one month.
void TestVisaReminderService::leadTimesStored()
{
    VisaReminderService &s = VisaReminderService::instance();
    QMap<TypeDocumentVisa, PeriodeRappelVisa> p = test::await(s.chargerPeriodes());
    QCOMPARE(p.size(), 4);
    for (const TypeDocumentVisa t : TypeDocumentVisa::valeurs())
        QCOMPARE(p.value(t), PeriodeRappelVisa(PeriodeRappelVisa::unMois));

    test::await(db().setParametre(QStringLiteral("visa_rappel_limosa"), QStringLiteral("bizarre")));
    test::await(db().setParametre(QStringLiteral("visa_rappel_contrat"), QStringLiteral("3_mois")));
    p = test::await(s.chargerPeriodes());
    QCOMPARE(p.value(TypeDocumentVisa::limosa), PeriodeRappelVisa(PeriodeRappelVisa::unMois));
    QCOMPARE(p.value(TypeDocumentVisa::contrat), PeriodeRappelVisa(PeriodeRappelVisa::troisMois));

    QMap<TypeDocumentVisa, PeriodeRappelVisa> partiel;
    partiel.insert(TypeDocumentVisa::documentA1, PeriodeRappelVisa::unJour);
    // Saving a map that holds only documentA1 rewrites all four keys: the missing types are
    // written as "1_mois", so contrat loses its earlier "3_mois" and limosa its bad value.
    test::await(s.enregistrerPeriodes(partiel));
    QCOMPARE(test::await(db().getParametre(QStringLiteral("visa_rappel_document_a1"))), std::optional<QString>("1_jour"));
    QCOMPARE(test::await(db().getParametre(QStringLiteral("visa_rappel_demande_a1"))), std::optional<QString>("1_mois"));
    QCOMPARE(test::await(db().getParametre(QStringLiteral("visa_rappel_limosa"))), std::optional<QString>("1_mois"));
    QCOMPARE(test::await(db().getParametre(QStringLiteral("visa_rappel_contrat"))), std::optional<QString>("1_mois"));
    QCOMPARE(test::await(s.chargerPeriodes()).value(TypeDocumentVisa::documentA1),
             PeriodeRappelVisa(PeriodeRappelVisa::unJour));
}

// A reminder is due when the end date lies between today and today plus the lead time, both ends
// included. Today counts, yesterday does not; 40 days misses the default month but fits three
// months; 120 days misses three months. Text with a time part still counts, while a
// slash-formatted date and empty text produce nothing.
void TestVisaReminderService::dueWindow_data()
{
    QTest::addColumn<QString>("periode");
    QTest::addColumn<QString>("fin");
    QTest::addColumn<int>("nouveaux");

    QTest::newRow("today, 1 day") << "1_jour" << jour(0) << 1;
    QTest::newRow("today, 3 months") << "3_mois" << jour(0) << 1;
    QTest::newRow("yesterday") << "3_mois" << jour(-1) << 0;
    QTest::newRow("in 3 days, 1 day") << "1_jour" << jour(3) << 0;
    QTest::newRow("in 3 days, 1 week") << "1_semaine" << jour(3) << 1;
    QTest::newRow("in 10 days, 1 week") << "1_semaine" << jour(10) << 0;
    QTest::newRow("in 10 days, 2 weeks") << "2_semaines" << jour(10) << 1;
    QTest::newRow("in 40 days, default month") << "" << jour(40) << 0;
    QTest::newRow("in 40 days, 3 months") << "3_mois" << jour(40) << 1;
    QTest::newRow("in 120 days, 3 months") << "3_mois" << jour(120) << 0;
    QTest::newRow("date-time text") << "1_jour" << jour(0) + QStringLiteral("T12:00:00") << 1;
    QTest::newRow("not a date") << "3_mois" << "31/12/2099" << 0;
    QTest::newRow("empty") << "3_mois" << "" << 0;
}

void TestVisaReminderService::dueWindow()
{
    QFETCH(QString, periode);
    QFETCH(QString, fin);
    QFETCH(int, nouveaux);
    // The row with an empty lead time leaves the setting unset, to test the default.
    if (!periode.isEmpty())
        test::await(db().setParametre(QStringLiteral("visa_rappel_contrat"), periode));
    test::await(db().insertTravailleur(worker(QStringLiteral("w1"), contratFinissant(fin))));
    // The returned count must equal the rows actually stored, so nothing is counted without being
    // written.
    QCOMPARE(test::await(VisaReminderService::instance().genererRappels()), nouveaux);
    QCOMPARE(test::notificationsVisa().size(), nouveaux);
}

// Demande A1 ends in 5 days (default month, due), document A1 in 200 days (not due) and LIMOSA in
// 20 days with three months (due), giving two rows.
void TestVisaReminderService::rowContentAndId()
{
    Travailleur::DocumentsAdministratifs d;
    d.dateFinDemandeA1 = jour(5);
    d.dateFinDocumentA1 = jour(200);
    d.dateFinLimosa = jour(20);
    test::await(db().setParametre(QStringLiteral("visa_rappel_limosa"), QStringLiteral("3_mois")));
    test::await(db().insertTravailleur(worker(QStringLiteral("w1"), d)));

    QCOMPARE(test::await(VisaReminderService::instance().genererRappels()), 2);
    const QList<QVariantMap> rows = test::notificationsVisa();
    QCOMPARE(rows.size(), 2);
    const QVariantMap a1 = rows[0];
    QCOMPARE(a1.value("id").toString(), expectedId("w1", "demande_a1", jour(5)));
    QCOMPARE(a1.value("travailleur_id").toString(), QStringLiteral("w1"));
    QCOMPARE(a1.value("travailleur_nom").toString(), QStringLiteral("Jean w1 Dupont"));
    QCOMPARE(a1.value("societe").toString(), QStringLiteral("Agri SA"));
    QCOMPARE(a1.value("document_type").toString(), QStringLiteral("demande_a1"));
    QCOMPARE(a1.value("date_echeance").toString(), jour(5));
    QCOMPARE(a1.value("periode_rappel").toString(), QStringLiteral("1_mois"));
    const QDate fin = QDate::currentDate().addDays(5);
    // addMonths clamps the same way as the service, so this follows the month arithmetic checked
    // in reminderDate.
    const QDate rappel = fin.addMonths(-1);
    QCOMPARE(a1.value("date_rappel").toString(), rappel.toString(QStringLiteral("yyyy-MM-dd")));
    // With no recipients setting, the column holds an empty string rather than NULL.
    QVERIFY(!a1.value("destinataires").isNull());
    QCOMPARE(a1.value("destinataires").toString(), QString());
    QCOMPARE(a1.value("envoye").toInt(), 0);
    QCOMPARE(a1.value("lu").toInt(), 0);
    QCOMPARE(rows[1].value("document_type").toString(), QStringLiteral("limosa"));
    QCOMPARE(rows[1].value("periode_rappel").toString(), QStringLiteral("3_mois"));
    QCOMPARE(rows[1].value("id").toString(), expectedId("w1", "limosa", jour(20)));
}

// Two passes are requested before either is awaited; their counts must add up to one, so
// overlapping passes never create the same row twice.
void TestVisaReminderService::createdOnceAcrossRunsAndLeadTimeChanges()
{
    test::await(db().setParametre(QStringLiteral("visa_email_destinataires"), QStringLiteral("rh@tavelin.test")));
    test::await(db().insertTravailleur(worker(QStringLiteral("w1"), contratFinissant(jour(3)))));
    VisaReminderService &s = VisaReminderService::instance();
    auto first = s.genererRappels();
    auto concurrent = s.genererRappels();
    QCOMPARE(test::await(std::move(first)) + test::await(std::move(concurrent)), 1);
    QCOMPARE(test::await(s.genererRappels()), 0);

    QMap<TypeDocumentVisa, PeriodeRappelVisa> p;
    p.insert(TypeDocumentVisa::contrat, PeriodeRappelVisa::uneSemaine);
    // A contract ending in 3 days is still due under one week, yet no row is added: the lead time
    // is not part of the id, and the stored row keeps the lead time and recipients it was created
    // with.
    test::await(s.enregistrerPeriodes(p));
    QCOMPARE(test::await(s.genererRappels()), 0);
    const QList<QVariantMap> rows = test::notificationsVisa();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("periode_rappel").toString(), QStringLiteral("1_mois"));
    QCOMPARE(rows[0].value("destinataires").toString(), QStringLiteral("rh@tavelin.test"));

    // A changed end date is a new reminder; the former one stays.
    const Travailleur w = *test::await(db().getTravailleur(QStringLiteral("w1")));
    test::await(db().updateTravailleur(w.copyWithDocumentsAdministratifs(contratFinissant(jour(4)))));
    QCOMPARE(test::await(s.genererRappels()), 1);
    QCOMPARE(test::notificationsVisa().size(), 2);
}

// Archived and deleted workers get no reminder, while a worker not in order still does.
void TestVisaReminderService::skippedWorkers()
{
    test::await(db().insertTravailleur(worker(QStringLiteral("archive"), contratFinissant(jour(1)), false, true)));
    test::await(db().insertTravailleur(worker(QStringLiteral("supprime"), contratFinissant(jour(1)), true, false)));
    test::await(db().insertTravailleur(worker(QStringLiteral("pasEnOrdre"), contratFinissant(jour(1)), false, false, false)));
    QCOMPARE(test::await(VisaReminderService::instance().genererRappels()), 1);
    const QList<QVariantMap> rows = test::notificationsVisa();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("travailleur_id").toString(), QStringLiteral("pasEnOrdre"));
}

void TestVisaReminderService::passIsOneTransaction_data()
{
    QTest::addColumn<QString>("enPanne");
    QTest::addColumn<bool>("dejaLa");

    QTest::newRow("first row fails") << "w1" << false;
    QTest::newRow("middle row fails") << "w2" << false;
    QTest::newRow("last row fails") << "w3" << false;
    QTest::newRow("after a row already there") << "w3" << true;
}

// A fault while writing a pass leaves none of its rows: the next pass writes them all.
void TestVisaReminderService::passIsOneTransaction()
{
    QFETCH(QString, enPanne);
    QFETCH(bool, dejaLa);
    VisaReminderService &s = VisaReminderService::instance();
    if (dejaLa) {
        test::await(db().insertTravailleur(worker(QStringLiteral("w0"), contratFinissant(jour(2)))));
        QCOMPARE(test::await(s.genererRappels()), 1);
    }
    for (const char *id : {"w1", "w2", "w3"})
        test::await(db().insertTravailleur(worker(QString::fromLatin1(id), contratFinissant(jour(2)))));
    test::executer(QStringLiteral("CREATE TRIGGER panne BEFORE INSERT ON notifications_visa "
                                  "WHEN NEW.travailleur_id = '%1' BEGIN SELECT RAISE(ABORT, 'disque plein'); END")
                       .arg(enPanne));
    // The abort surfaces as DatabaseException from the pass, and rows already written in that pass
    // are gone; only the row from an earlier pass survives.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, test::await(s.genererRappels()));
    QCOMPARE(test::notificationsVisa().size(), dejaLa ? 1 : 0);

    test::executer(QStringLiteral("DROP TRIGGER panne"));
    // Three, not four: w0's row from the earlier pass already exists.
    QCOMPARE(test::await(s.genererRappels()), 3);
    QStringList ids;
    for (const QVariantMap &r : test::notificationsVisa())
        ids << r.value("id").toString();
    // Both lists are sorted because the tests never fix the order rows are read back in.
    ids.sort();
    QStringList attendus;
    for (const char *id : {"w0", "w1", "w2", "w3"})
        if (dejaLa || qstrcmp(id, "w0") != 0)
            attendus << expectedId(QString::fromLatin1(id), QStringLiteral("contrat"), jour(2));
    attendus.sort();
    QCOMPARE(ids, attendus);
    // A further pass finds every id present and adds nothing.
    QCOMPARE(test::await(s.genererRappels()), 0);
}

void TestVisaReminderService::generateAndSend()
{
    test::SmtpTestServer server(kUser, kPassword);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    Configuration c;
    c.smtp.serveur = QStringLiteral("127.0.0.1");
    c.smtp.port = server.port();
    c.smtp.expediteur = kUser;
    c.smtp.motDePasse = kPassword;
    // The configuration points at the local test server, with the CA certificate path that server
    // provides.
    c.smtp.certificatsCa = test::SmtpTestServer::caCertificatePath();
    Configuration::installer(c);

    Travailleur::DocumentsAdministratifs d;
    d.dateFinContrat = jour(2);
    d.dateFinLimosa = jour(2);
    test::await(db().insertTravailleur(worker(QStringLiteral("w1"), d)));
    // Recipients set after generation: the sender falls back to the setting.
    QCOMPARE(test::await(VisaReminderService::instance().genererRappels()), 2);
    test::await(db().setParametre(QStringLiteral("visa_email_destinataires"), QStringLiteral("rh@tavelin.test")));
    // Zero new rows, since both were generated above; the two existing unsent rows are still
    // mailed, one message each.
    QCOMPARE(test::await(VisaReminderService::instance().genererEtEnvoyerRappels()), 0);
    QCOMPARE(server.messages().size(), 2);
    // Sent rows no longer count as unsent, and each row now holds the recipients used for sending.
    QVERIFY(test::await(db().getNotificationsVisaNonEnvoyees()).isEmpty());
    for (const QVariantMap &r : test::notificationsVisa())
        QCOMPARE(r.value("destinataires").toString(), QStringLiteral("rh@tavelin.test"));

    // Nothing new, nothing sent again.
    QCOMPARE(test::await(VisaReminderService::instance().genererEtEnvoyerRappels()), 0);
    // Still two messages: rows already sent are not mailed again.
    QCOMPARE(server.messages().size(), 2);
}

int main(int argc, char **argv)
{
    // The daylight-saving rows need a zone with known changes.
    qputenv("TZ", "Europe/Brussels");
    // tzset() makes the C runtime reread TZ, and it runs before QCoreApplication is created.
    tzset();
    QCoreApplication app(argc, argv);
    TestVisaReminderService t;
    // qExec runs the private slots in order, calling init() before and cleanup() after each one,
    // once per data row.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_visa_reminder_service.moc"
