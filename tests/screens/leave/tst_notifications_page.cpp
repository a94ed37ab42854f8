/*
 * Qt Test suite for the notifications screen: the NotificationsPage widget pushed on a
 * ScreenStack, and its NotificationsPageState, either behind that page or alone over a
 * test::HoteFactice host. init gives every test a fresh temporary store, an adjustable
 * connectivity service installed as the shared one and starting on wifi, and a new stack; cleanup
 * tears these down in reverse order. Tests seed rows through DatabaseHelper or raw SQL
 * (insererSerie), open the page with ouvrir, which waits for the first load and a connectivity
 * check, then drive the state or the views and compare lists, badge, snack texts, dialogs and
 * stored columns. Paging tests size their data from taillePage and scroll with toutDefiler; main
 * sets the time zone before QApplication so date formatting has a known zone.
 */
#include "database/database_helper.h"
#include "database/sync_lignes.h"
#include "models/groupe_fonction.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "platform/connectivity.h"
#include "screens/leave/notifications_page.h"
#include "services/configuration.h"
#include "widgets/badge.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/cartes_test.h"
#include "support/connectivite_test.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"
#include "support/smtp_test_server.h"
#include "support/tables_lues.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Credentials the SMTP test server is started with; envoi installs the same pair as sender and
// password so the server accepts the login.
const QString kUser = QStringLiteral("expediteur@tavelin.test");
const QString kPassword = QStringLiteral("abcdwxyzabcdwxyz");

// Shared helper through which tests seed and read back rows; raw SQL goes through test::executer
// and test::lignes instead.
DatabaseHelper &db() { return DatabaseHelper::instance(); }

// Only the fields fromMap needs here: every notice built this way starts unread and unsent, and
// prestation adds travailleur_id to the map before converting.
QVariantMap ligneNotice(const QString &id, const QString &nom, const QString &date)
{
    return {{"id", id}, {"travailleur_nom", nom}, {"date_absence", date}, {"lu", 0}, {"envoye", 0}};
}

// Builds the notice in memory only; nothing reaches the store, so it suits the static filter test.
NotificationEmail notice(const QString &id, const QString &nom, const QString &date)
{
    return NotificationEmail::fromMap(ligneNotice(id, nom, date));
}

// Keeps list order, so every comparison on ids checks order as well as membership.
QStringList ids(const QList<NotificationEmail> &l)
{
    QStringList r;
    for (const NotificationEmail &n : l)
        r << n.id();
    return r;
}

// Tests size their series from the state's page size, so their expectations hold whatever its
// value.
constexpr int kPage = NotificationsPageState::taillePage;

// Notices "<prefixe><i>" for i in [debut, fin], rowids in that order; seven share each creation
// stamp (`jour` then the group's number), so that ties cross the pages' boundaries and the
// newest first is i from the highest down. `nom` is an SQL expression of i.
void insererSerie(const QString &prefixe, int debut, int fin, const QString &jour, int lu,
                  const QString &nom = QStringLiteral("'Nom'"))
{
    // The number `i / 7`, zero-padded to five digits, closes the stamp: with debut 1 and fin 10,
    // u1 to u6 get "<jour>T00000" and u7 to u10 "<jour>T00001". `nom` is spliced into the SQL as
    // is, so callers pass a quoted literal or an expression such as a CASE; updated_at is left
    // empty and every row gets the same recipient.
    test::executer(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT ") + QString::number(debut)
                   + QStringLiteral(" UNION ALL SELECT i + 1 FROM n WHERE i < ") + QString::number(fin)
                   + QStringLiteral(") INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, "
                                    "envoye, lu, date_creation, updated_at) SELECT '")
                   + prefixe + QStringLiteral("' || i, ") + nom + QStringLiteral(", '12/03/2024', 'x@y.be', 0, ")
                   + QString::number(lu) + QStringLiteral(", '") + jour
                   + QStringLiteral("T' || printf('%05d', i / 7), '' FROM n"));
}

// Expected ids newest first: from fin down to debut, keeping only multiples of pas; serie("u", 1,
// 7, 3) gives u6 then u3, matching the rows whose name the CASE in pagesDansLOrdre sets by i % 3.
QStringList serie(const QString &prefixe, int debut, int fin, int pas = 1)
{
    QStringList r;
    for (int i = fin; i >= debut; --i)
        if (i % pas == 0)
            r << prefixe + QString::number(i);
    return r;
}

// Scrolls the tab's list to its end until the store has nothing more for it.
bool toutDefiler(NotificationsPage *page, int onglet)
{
    // Each poll scrolls to the bottom again, because every page appended moves the end further;
    // the wait ends when complet reports the tab fully read, or after 30 s, and the result tells
    // which.
    page->onglets()->setCurrentIndex(onglet);
    VueCartes *vue = page->vue(onglet);
    return QTest::qWaitFor([&] {
        vue->scrollToBottom();
        return page->state()->complet(onglet);
    }, 30000);
}

} // namespace

class TestNotificationsPage : public QObject
{
    Q_OBJECT

private:
    // Held in optionals so init can build a fresh store and stack for each test and cleanup can
    // destroy them in a chosen order.
    std::optional<test::MagasinTemporaire> m_magasin;
    std::optional<ScreenStack> m_pile;
    // Connectivity whose link kinds a test changes to go offline; it outlives each test, and only
    // its installation as the shared service is undone in cleanup.
    test::ConnectiviteReglable m_liens;

    // Sizes the stack to 800 by 700; feuilleDestinataires relies on that height for its 60 %, 30 %
    // and 90 % figures. The wait for the end of loading ignores a timeout, leaving later checks to
    // fail, and the awaited connectivity check lets the state know the link before any send is
    // tried.
    NotificationsPage *ouvrir()
    {
        auto *page = new NotificationsPage;
        m_pile->push(page);
        m_pile->resize(800, 700);
        m_pile->show();
        (void)QTest::qWaitFor([page] { return !page->state()->chargement(); });
        test::await(page->state()->checkConnectivity());
        return page;
    }
    void ajouter(const QString &id, const QString &nom, const QString &date, const QString &destinataires)
    {
        // An empty destinataires string gives a notice with no recipient, which envoi uses for its
        // warning case.
        test::await(db().insertNotificationEmail({id, nom, date, destinataires}));
    }

private Q_SLOTS:
    void init()
    {
        // The temporary store must be valid before anything reads the helper; QVERIFY aborts the
        // test otherwise.
        QVERIFY(m_magasin.emplace().isValid());
        // Every test starts online over wifi; the kinds are set before the service is shared so
        // the page sees them from its first check.
        m_liens.setKinds({LinkKind::wifi});
        ConnectivityService::setShared(&m_liens);
        m_pile.emplace();
    }
    void cleanup()
    {
        // Pages go with the stack first, while store and connectivity are still installed; the
        // store is dropped last.
        m_pile.reset();
        ConnectivityService::setShared(nullptr);
        m_magasin.reset();
    }

    void recherche_data()
    {
        // Each row gives a search text and the ids expected in order: "03/2024" keeps the notices
        // dated in March (a and c) and drops b's April date; "DUPONT" matches both Dupont names
        // whatever their case.
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QStringList>("attendus");
        QTest::newRow("vide") << "" << QStringList{"a", "b", "c"};
        QTest::newRow("mois") << "03/2024" << QStringList{"a", "c"};
        QTest::newRow("nom sans casse") << "DUPONT" << QStringList{"a", "b"};
        QTest::newRow("aucune") << "zzz" << QStringList{};
    }
    void recherche()
    {
        QFETCH(QString, texte);
        QFETCH(QStringList, attendus);
        const QList<NotificationEmail> toutes{notice("a", "Marie Dupont", "12/03/2024"),
                                        notice("b", "Luc dupont", "02/04/2024"),
                                        notice("c", "Ali Martin", "31/03/2024")};
        // filtrer is static and runs without a page or a store.
        QCOMPARE(ids(NotificationsPageState::filtrer(toutes, texte)), attendus);
    }

    void rechercheEtBadge()
    {
        ajouter("a", "Marie Dupont", "12/03/2024", "x@y.be");
        ajouter("b", "Ali Martin", "13/03/2024", "x@y.be");
        NotificationsPage *page = ouvrir();
        // Search mode is switched on before the text is typed, so the text is taken as a search.
        page->state()->setModeRecherche(true);
        page->champRecherche()->setText("martin");
        // The store filters: the rows come with its answer.
        QTRY_COMPARE(page->vue(0)->nombre(), 1);
        // The badge counts every unread notice, whatever the search.
        QCOMPARE(page->badge()->count(), 2);
        page->state()->setModeRecherche(false);
        // Leaving search mode brings back both rows, the search text notwithstanding.
        QTRY_COMPARE(page->vue(0)->nombre(), 2);
    }

    void formatDate_data()
    {
        // Each row maps a stored date text to what formatDate shows, under the zone main installs.
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("vide") << "" << "-";
        // Brussels is one hour ahead in winter, two in summer.
        QTest::newRow("UTC hiver") << "2024-01-15T08:15:00.000Z" << "15/01/2024 09:15";
        QTest::newRow("UTC été") << "2024-07-15T08:15:00Z" << "15/07/2024 10:15";
        // Summer time has begun by the last day of March, so 23:30 UTC becomes 01:30 on the next
        // day.
        QTest::newRow("UTC veille") << "2024-03-31T23:30:00Z" << "01/04/2024 01:30";
        // An explicit offset is honoured: 08:15 at +03:00 is 05:15 UTC, shown as 06:15.
        QTest::newRow("décalage") << "2024-01-15T08:15:00+03:00" << "15/01/2024 06:15";
        // Without a zone the time is taken as local and shown unchanged; an unreadable text comes
        // back as given and an empty one as a dash.
        QTest::newRow("sans zone") << "2024-01-15T08:15:00" << "15/01/2024 08:15";
        QTest::newRow("illisible") << "hier" << "hier";
    }
    void formatDate()
    {
        QFETCH(QString, texte);
        QFETCH(QString, attendu);
        QCOMPARE(NotificationsPageState::formatDate(texte), attendu);
    }

    // One notice with recipients goes out; one without stays pending and is said so.
    void envoi()
    {
        test::SmtpTestServer serveur(kUser, kPassword);
        QVERIFY(serveur.start());
        // Points the mail settings at the local server's port and at its CA certificate file, then
        // installs them so the send path reaches that server.
        Configuration c;
        c.smtp.serveur = QStringLiteral("127.0.0.1");
        c.smtp.port = serveur.port();
        c.smtp.expediteur = kUser;
        c.smtp.motDePasse = kPassword;
        c.smtp.certificatsCa = test::SmtpTestServer::caCertificatePath();
        Configuration::installer(c);

        ajouter("avec", "Marie Dupont", "12/03/2024", "rh@tavelin.test");
        ajouter("sans", "Ali Martin", "13/03/2024", "");
        NotificationsPage *page = ouvrir();
        // Both notices are unread, so tab 0 holds them both.
        QCOMPARE(page->vue(0)->nombre(), 2);

        test::await(page->state()->envoyerUneNotification("avec"));
        // One message reached the server, addressed to the notice's sole recipient, and envoye was
        // set to 1 in the store.
        QCOMPARE(serveur.messages().size(), 1);
        QCOMPARE(serveur.messages().first().rcptTo, QStringList{"rh@tavelin.test"});
        QCOMPARE(test::texteSnack(page, SnackKind::Success), QString("Notification envoyée"));
        QCOMPARE(test::lignes("SELECT envoye FROM notifications_email WHERE id = 'avec'").value(0).value("envoye").toInt(), 1);

        test::await(page->state()->envoyerUneNotification("sans"));
        // The notice with no recipient makes no SMTP exchange, and its envoye stays 0.
        QCOMPARE(serveur.messages().size(), 1);
        QCOMPARE(test::texteSnack(page, SnackKind::Warning), QString("Notification non envoyée : aucun destinataire"));
        QCOMPARE(test::lignes("SELECT envoye FROM notifications_email WHERE id = 'sans'").value(0).value("envoye").toInt(), 0);

        // Offline: nothing is tried.
        m_liens.setKinds({LinkKind::none});
        // The state reads the link again after the kinds change; without this it would still hold
        // the online result from ouvrir.
        test::await(page->state()->checkConnectivity());
        ajouter("hors", "Luc Petit", "14/03/2024", "rh@tavelin.test");
        test::await(page->state()->envoyerUneNotification("hors"));
        QCOMPARE(test::texteSnack(page, SnackKind::Warning), QString("Pas de connexion internet"));
        // Still one message: offline, the send gives up before connecting.
        QCOMPARE(serveur.messages().size(), 1);
        // Puts back a default configuration so later tests do not aim at a server that no longer
        // runs.
        Configuration::installer(Configuration());
    }

    // A notice beyond the pages read (the send reloads only the first ones) is read alone to
    // say what became of it.
    void envoiAuDelaDesPremieresPages()
    {
        // kPage + 20 unread rows; u1 is the oldest, so it falls outside the first page, which is
        // what 241 checks.
        insererSerie("u", 1, kPage + 20, "2024-01-01", 0);
        // Clears every recipient so the send ends on the no-recipient warning without reaching any
        // server.
        test::executer(QStringLiteral("UPDATE notifications_email SET destinataires = ''"));
        NotificationsPage *page = ouvrir();
        QVERIFY(!ids(page->state()->nonLues()).contains("u1"));
        test::await(page->state()->envoyerUneNotification("u1"));
        QCOMPARE(test::texteSnack(page, SnackKind::Warning), QString("Notification non envoyée : aucun destinataire"));
    }

    // Adds (valid or refused) then removals; what the setting holds after each step.
    void destinataires_data()
    {
        // Each row lists addresses passed to ajouterAdresse and the setting expected afterwards,
        // entries joined by ';'. Surrounding spaces are trimmed and duplicates kept; an entry
        // holding ';', a space, no '@' or angle brackets is refused, and the setting then reads as
        // empty (value_or covers an absent one).
        QTest::addColumn<QStringList>("ajouts");
        QTest::addColumn<QString>("stocke");
        QTest::newRow("deux") << QStringList{"a@x.be", " b@x.be "} << "a@x.be;b@x.be";
        QTest::newRow("doublon gardé") << QStringList{"a@x.be", "a@x.be"} << "a@x.be;a@x.be";
        QTest::newRow("point-virgule refusé") << QStringList{"a@x.be;b@x.be"} << "";
        QTest::newRow("espace refusé") << QStringList{"a b@x.be"} << "";
        QTest::newRow("sans arobase") << QStringList{"ax.be"} << "";
        QTest::newRow("chevrons") << QStringList{"<a@x.be>"} << "";
    }
    void destinataires()
    {
        QFETCH(QStringList, ajouts);
        QFETCH(QString, stocke);
        NotificationsPage *page = ouvrir();
        for (const QString &a : ajouts)
            test::await(page->state()->ajouterAdresse(a));
        const auto valeur = test::await(db().getParametre("email_destinataires"));
        QCOMPARE(valeur.value_or(QString()), stocke);
        // Only "deux" and "doublon gardé" run this part. supprimerEmail(0) removes the first
        // entry, so the expected setting is what follows the first ';': the second address for
        // "deux", the one remaining copy for the doubled address.
        if (ajouts.size() == 2 && !stocke.isEmpty()) {
            // Removing one entry of a doubled address removes only that one.
            auto tache = page->state()->supprimerEmail(0);
            ModalDialog *d = test::overlayOuvert<ModalDialog>(*m_pile);
            QVERIFY(d);
            test::bouton(d, "Supprimer")->click();
            test::await(std::move(tache));
            QCOMPARE(test::await(db().getParametre("email_destinataires")).value_or(QString()),
                     stocke.section(QLatin1Char(';'), 1));
        }
    }

    // The recipients sheet opens at 60 % of the window, is dragged between 30 % and 90 %, and
    // its lines keep their height however many there are: the list scrolls. The link's state
    // carries its (crossed) wifi icon.
    void feuilleDestinataires_data()
    {
        // Each row gives how many recipients fill the setting and whether the link is up; 40 rows
        // make the list overflow the sheet.
        QTest::addColumn<int>("nombre");
        QTest::addColumn<bool>("enLigne");
        QTest::newRow("3, en ligne") << 3 << true;
        QTest::newRow("18") << 18 << false;
        QTest::newRow("40") << 40 << true;
    }
    void feuilleDestinataires()
    {
        QFETCH(int, nombre);
        QFETCH(bool, enLigne);
        QStringList adresses;
        for (int i = 0; i < nombre; ++i)
            adresses << QStringLiteral("rh%1@brelvane.be").arg(i);
        test::await(db().setParametre("email_destinataires", adresses.join(QLatin1Char(';'))));
        // An empty kinds list means no link, which the sheet shows as "Hors ligne" with the
        // crossed icon.
        if (!enLigne)
            m_liens.setKinds({});
        NotificationsPage *page = ouvrir();
        // Every height below is a share of 700: 60 % is 420, 90 % is 630, 30 % is 210.
        QCOMPARE(m_pile->height(), 700);
        // The sheet stays open until dragged shut at the end, so its task is kept and only awaited
        // after the closing drag.
        std::optional<QCoro::Task<void>> tache(page->state()->ouvrirConfiguration());
        BottomSheet *feuille = test::overlayOuvert<BottomSheet>(*m_pile);
        QVERIFY(feuille);
        // Lets the sheet lay itself out before its height and the lines' heights are read.
        QCoreApplication::processEvents();
        QCOMPARE(feuille->panel()->height(), 420);
        const QList<QWidget *> lignes = feuille->findChildren<QWidget *>("destinataire");
        QCOMPARE(lignes.size(), nombre);
        for (QWidget *ligne : lignes)
            QVERIFY2(ligne->height() >= ligne->sizeHint().height(), qPrintable(QString::number(ligne->height())));
        auto *defilement = feuille->findChild<QScrollArea *>("kitSheetScroll");
        QVERIFY(defilement);
        // The last line can be brought into sight, its delete button with it.
        defilement->ensureWidgetVisible(lignes.last());
        QCoreApplication::processEvents();
        auto *supprimer = lignes.last()->findChild<QWidget *>("supprimerDestinataire");
        // The delete button's rectangle in viewport coordinates, to check it lies wholly inside
        // what is shown.
        const QRect vu(supprimer->mapTo(defilement->viewport(), QPoint(0, 0)), supprimer->size());
        QVERIFY(defilement->viewport()->rect().contains(vu));
        QCOMPARE(feuille->findChild<QLabel *>("etatLien")->text(), enLigne ? QString("En ligne") : QString("Hors ligne"));
        QCOMPARE(feuille->findChild<QLabel *>("iconeLien")->property("icone").toString(),
                 enLigne ? QString("wifi") : QString("wifi_off"));
        // The icon is really drawn, not only named through its property.
        QVERIFY(!feuille->findChild<QLabel *>("iconeLien")->pixmap().isNull());

        // Dragged by its handle: up to 90 % at most, down to 30 % before it goes.
        QWidget *poignee = feuille->findChild<QWidget *>("kitGrabHandle");
        const QPoint depart = poignee->mapTo(feuille, poignee->rect().center());
        QTest::mousePress(feuille, Qt::LeftButton, {}, depart);
        // A 600 px drag up would pass 90 %; the panel stops at 630 while moving and keeps it after
        // release.
        QTest::mouseMove(feuille, depart - QPoint(0, 600));
        QCOMPARE(feuille->panel()->height(), 630);
        QTest::mouseRelease(feuille, Qt::LeftButton, {}, depart - QPoint(0, 600));
        QCOMPARE(feuille->panel()->height(), 630);
        QVERIFY(feuille->isOpen());
        const QPoint haut = poignee->mapTo(feuille, poignee->rect().center());
        QTest::mousePress(feuille, Qt::LeftButton, {}, haut);
        // 420 px down from 630 reaches 210, the lowest height, and the sheet stays open.
        QTest::mouseMove(feuille, haut + QPoint(0, 420));
        QCOMPARE(feuille->panel()->height(), 210);
        QTest::mouseRelease(feuille, Qt::LeftButton, {}, haut + QPoint(0, 420));
        QVERIFY(feuille->isOpen());
        QCOMPARE(feuille->panel()->height(), 210);
        // Further down than its lowest height by more than 100 px: it closes.
        const QPoint bas = poignee->mapTo(feuille, poignee->rect().center());
        QTest::mousePress(feuille, Qt::LeftButton, {}, bas);
        // A press and release 150 px below the handle, with no move between them, is enough to
        // close the sheet, which lets ouvrirConfiguration finish.
        QTest::mouseRelease(feuille, Qt::LeftButton, {}, bas + QPoint(0, 150));
        test::await(std::move(*tache));
    }

    // The dialog keeps a refused address and says why.
    void dialogueAdresse()
    {
        NotificationsPage *page = ouvrir();
        auto tache = page->state()->ajouterEmail();
        ModalDialog *d = test::overlayOuvert<ModalDialog>(*m_pile);
        QVERIFY(d);
        auto *champ = d->findChild<QLineEdit *>("adresse");
        // Two addresses joined by ';' are refused: the dialog stays open and shows its error
        // label.
        champ->setText("a@x.be; b@x.be");
        test::bouton(d, "Ajouter")->click();
        QVERIFY(d->isOpen());
        QVERIFY(d->findChild<QLabel *>("erreurAdresse")->isVisible());
        // Spaces around the address are trimmed; only the bare address is stored, as 362 checks.
        champ->setText("  rh@x.be ");
        test::bouton(d, "Ajouter")->click();
        test::await(std::move(tache));
        QCOMPARE(page->state()->destinataires(), QStringList{"rh@x.be"});
    }

    // Homonyms: the notice's worker id decides; without one, nobody's clockings are shown.
    void prestation_data()
    {
        // Each row gives the notice's name, its date text, an optional worker id, the warning
        // expected (empty when the sheet opens) and how many clockings the sheet lists. t1 and t2
        // are homonyms, t3 is unique and t4 archived; the "contestation" row hides its date inside
        // a longer text.
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("travailleurId");
        QTest::addColumn<QString>("avertissement"); // empty: the sheet opens
        QTest::addColumn<int>("pointages");
        QTest::newRow("homonymes sans id") << "Jean Dupont" << "12/03/2024" << ""
                                           << "Plusieurs travailleurs nommés \"Jean Dupont\" : impossible de savoir lequel"
                                           << 0;
        QTest::newRow("homonymes avec id") << "Jean Dupont" << "12/03/2024" << "t2" << "" << 2;
        QTest::newRow("unique") << "Ali Martin" << "2024-03-12" << "" << "" << 0;
        QTest::newRow("contestation") << "Jean Dupont" << "Contestation du 2024-03-12 — oubli" << "t2" << "" << 2;
        QTest::newRow("date illisible") << "Ali Martin" << "hier" << "" << "Date invalide : hier" << 0;
        QTest::newRow("archivé") << "Paul Archive" << "12/03/2024" << "" << "Travailleur \"Paul Archive\" introuvable"
                                 << 0;
    }
    void prestation()
    {
        QFETCH(QString, nom);
        QFETCH(QString, date);
        QFETCH(QString, travailleurId);
        QFETCH(QString, avertissement);
        QFETCH(int, pointages);
        // Seeds one group, four workers and three clockings on 12 March: one for t1 at 07:00 and
        // two for t2, so the lines shown tell whose clockings were taken.
        test::await(db().insertGroupe(GroupeFonction("g1", "Abattage", "FF00FF00")));
        test::await(db().insertTravailleur(Travailleur("t1", "Dupont", "Jean", "g1", std::nullopt, std::nullopt)));
        test::await(db().insertTravailleur(Travailleur("t2", "Dupont", "Jean", "g1", std::nullopt, std::nullopt)));
        test::await(db().insertTravailleur(Travailleur("t3", "Martin", "Ali", "g1", std::nullopt, std::nullopt)));
        test::await(db().insertTravailleur(
            Travailleur("t4", "Archive", "Paul", "g1", std::nullopt, std::nullopt, {.archive = true})));
        test::await(db().insertPointage(Pointage("p1", "t1", TypePointage::arrivee, DateHeure::local(2024, 3, 12, 7, 0))));
        test::await(db().insertPointage(Pointage("p2", "t2", TypePointage::arrivee, DateHeure::local(2024, 3, 12, 8, 0))));
        test::await(db().insertPointage(Pointage("p3", "t2", TypePointage::finJournee, DateHeure::local(2024, 3, 12, 16, 30))));
        NotificationsPage *page = ouvrir();
        QVariantMap n = ligneNotice("n", nom, date);
        // The worker id enters the map only when the row gives one, so the other rows test the
        // search by name.
        if (!travailleurId.isEmpty())
            n.insert("travailleur_id", travailleurId);
        test::await(page->state()->voirPrestation(NotificationEmail::fromMap(n)));
        BottomSheet *feuille = test::overlayOuvert<BottomSheet>(*m_pile);
        if (!avertissement.isEmpty()) {
            // In warning cases no sheet opens and the warning snack carries the row's text.
            QVERIFY(!feuille);
            QCOMPARE(test::texteSnack(page, SnackKind::Warning), avertissement);
            return;
        }
        QVERIFY(feuille);
        // Every accepted date form, ISO or inside a sentence, ends up titled as 12/03/2024.
        QCOMPARE(feuille->findChild<QLabel *>("titrePrestation")->text(), nom + QString(" — 12/03/2024"));
        const QList<QWidget *> lignes = feuille->findChildren<QWidget *>("lignePointage");
        QCOMPARE(lignes.size(), pointages);
        if (pointages == 2) {
            // t2's clockings, not t1's 07:00.
            QCOMPARE(lignes[0]->findChild<QLabel *>("heure")->text(), QString("08:00"));
            QCOMPARE(lignes[1]->findChild<QLabel *>("libelle")->text(), QString("Fin de journée"));
        } else {
            // With no clocking the sheet shows a placeholder label instead of lines.
            QVERIFY(feuille->findChild<QLabel *>("aucunPointage"));
        }
    }

    // Read marks, delete with its question; a deletion is remembered for the sync.
    void lectureEtSuppression()
    {
        ajouter("a", "Marie Dupont", "12/03/2024", "x@y.be");
        ajouter("b", "Ali Martin", "13/03/2024", "x@y.be");
        NotificationsPage *page = ouvrir();
        // Marking the first unread notice read leaves one unread, and tab 1 shows the moved row.
        test::await(page->state()->basculerLu(page->state()->nonLues().first()));
        QCOMPARE(page->state()->nonLues().size(), 1);
        QCOMPARE(page->vue(1)->nombre(), 1);
        // After marking all read the badge drops to 0 and tab 0 empties.
        test::await(page->state()->toutMarquerCommeLu());
        QCOMPARE(page->badge()->count(), 0);
        QCOMPARE(page->vue(0)->nombre(), 0);

        // The task starts first so that its question dialog is open; cancelling leaves both rows
        // stored.
        auto annulee = page->state()->supprimer(page->state()->lues().first());
        test::bouton(test::overlayOuvert<ModalDialog>(*m_pile), "Annuler")->click();
        test::await(std::move(annulee));
        QCOMPARE(test::lignes("SELECT id FROM notifications_email").size(), 2);
        auto confirmee = page->state()->supprimer(page->state()->lues().first());
        test::bouton(test::overlayOuvert<ModalDialog>(*m_pile), "Supprimer")->click();
        test::await(std::move(confirmee));
        // Confirming removes one row, tab 1 keeps the other, and exactly one deletion is noted for
        // the sync.
        QCOMPARE(test::lignes("SELECT id FROM notifications_email").size(), 1);
        QCOMPARE(page->vue(1)->nombre(), 1);
        QCOMPARE(test::suppressionsNotees().size(), 1);
    }

    // Without a window: each delete asks once; a declined question leaves the store as it was,
    // an accepted one writes and the list follows.
    void sansFenetreSuppressions_data()
    {
        // adresse picks between deleting a recipient and deleting a notice; oui is the answer the
        // host gives to the question.
        QTest::addColumn<bool>("adresse");
        QTest::addColumn<bool>("oui");
        QTest::newRow("notification refusée") << false << false;
        QTest::newRow("notification acceptée") << false << true;
        QTest::newRow("destinataire refusé") << true << false;
        QTest::newRow("destinataire accepté") << true << true;
    }
    void sansFenetreSuppressions()
    {
        QFETCH(bool, adresse);
        QFETCH(bool, oui);
        test::await(db().setParametre(QStringLiteral("email_destinataires"), QStringLiteral("a@b.be;c@d.be")));
        ajouter("a", "Marie Dupont", "12/03/2024", "x@y.be");
        ajouter("b", "Ali Martin", "13/03/2024", "x@y.be");
        auto hote = std::make_shared<test::HoteFactice>();
        // The host answers every question with this value and records the questions and messages
        // it receives.
        hote->reponse = oui;
        NotificationsPageState etat(hote);
        // With no page, the test loads the state itself and awaits it.
        test::await(etat.charger());
        QVERIFY(!etat.chargement());
        QCOMPARE(etat.destinataires().size(), 2);
        if (adresse) {
            test::await(etat.supprimerEmail(0));
            QCOMPARE(hote->questions.size(), 1);
            // The question quotes the address being removed, here the first entry.
            QCOMPARE(hote->questions.first().texte, QStringLiteral("Supprimer l'email \"a@b.be\" ?"));
            const QString attendu = oui ? QStringLiteral("c@d.be") : QStringLiteral("a@b.be;c@d.be");
            QCOMPARE(test::await(db().getParametre(QStringLiteral("email_destinataires"))).value_or(QString()),
                     attendu);
            QCOMPARE(etat.destinataires().size(), oui ? 1 : 2);
        } else {
            test::await(etat.supprimer(etat.nonLues().first()));
            QCOMPARE(hote->questions.size(), 1);
            // Deleting a notice is asked as a danger question.
            QVERIFY(hote->questions.first().danger);
            QCOMPARE(test::lignes("SELECT id FROM notifications_email").size(), oui ? 1 : 2);
            QCOMPARE(etat.modele(0)->nombre(), oui ? 1 : 2);
        }
        // Neither path raises a message, whatever the answer.
        QVERIFY(hote->messages.isEmpty());
    }

    // A load that fails says so once, in red, with this screen's text, and ends the wait.
    void sansFenetreChargementEnEchec()
    {
        // Without the table every read fails, which drives the error path of the load.
        test::executer(QStringLiteral("DROP TABLE notifications_email"));
        auto hote = std::make_shared<test::HoteFactice>();
        NotificationsPageState etat(hote);
        test::await(etat.charger());
        // Loading is over even though it failed, so nothing waits for it forever.
        QVERIFY(!etat.chargement());
        QCOMPARE(hote->messages.size(), 1);
        QCOMPARE(hote->messages.first().genre, SnackKind::Error);
        QVERIFY2(hote->messages.first().texte.startsWith(QStringLiteral("Erreur : ")),
                 qPrintable(hote->messages.first().texte));
    }

    // The row's buttons act on that row alone: it moves to the other tab at its place by date
    // (under the search too), or leaves; neither list is rebuilt and the badge follows.
    void actionSurUneLigne()
    {
        // Writes rows with explicit creation stamps so their order by date is known; updated_at
        // takes the same stamp.
        const auto inserer = [](const QString &id, const QString &nom, const QString &creee, int lu) {
            test::executer(QStringLiteral("INSERT INTO notifications_email (id, travailleur_nom, date_absence, "
                                          "destinataires, envoye, lu, date_creation, updated_at) "
                                          "VALUES (?, ?, '12/03/2024', 'x@y.be', 0, ?, ?, ?)"),
                           {id, nom, lu, creee, creee});
        };
        // Unread by date: a (14th), b (13th 10:00), c (12th); read: d (13th 12:00), e (11th). b's
        // stamp falls between d's and e's, so once read it lands at row 1 of the read list.
        inserer("a", "Marie Dupont", "2024-03-14T10:00:00Z", 0);
        inserer("b", "Luc Dupont", "2024-03-13T10:00:00Z", 0);
        inserer("c", "Ali Martin", "2024-03-12T10:00:00Z", 0);
        inserer("d", "Eva Dupont", "2024-03-13T12:00:00Z", 1);
        inserer("e", "Jan Peeters", "2024-03-11T10:00:00Z", 1);
        NotificationsPage *page = ouvrir();
        QCOMPARE(page->vue(0)->nombre(), 3);
        QCOMPARE(page->badge()->count(), 3);
        // Counting resets shows whether a list was rebuilt rather than changed row by row;
        // rowsInserted on tab 1 shows where the moved row went.
        QSignalSpy remises0(page->state()->modele(0), &QAbstractItemModel::modelReset);
        QSignalSpy remises1(page->state()->modele(1), &QAbstractItemModel::modelReset);
        QSignalSpy ajoutees(page->state()->modele(1), &QAbstractItemModel::rowsInserted);

        VueCartes *vue = page->vue(0);
        QCOMPARE(vue->carte(1).titre.texte, QString("Luc Dupont"));
        // Unread titles are bold; once read the same title is not, as 534 checks.
        QVERIFY(vue->carte(1).titre.gras);
        // Clicks the toggle button drawn inside row 1's card, as a user would.
        QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, vue->rectBouton(1, "basculerLu").center());
        QTRY_COMPARE(page->vue(0)->nombre(), 2);
        QCOMPARE(ids(page->state()->nonLues()), (QStringList{"a", "c"}));
        QCOMPARE(ids(page->state()->lues()), (QStringList{"d", "b", "e"}));
        QCOMPARE(page->vue(1)->carte(1).titre.texte, QString("Luc Dupont"));
        QVERIFY(!page->vue(1)->carte(1).titre.gras);
        QCOMPARE(page->vue(1)->carte(1).boutons.value(0).infobulle, QString("Marquer non lu"));
        QCOMPARE(page->badge()->count(), 2);
        QCOMPARE(ajoutees.count(), 1);
        // The inserted row index is 1, between d and e, matching the order checked at 532.
        QCOMPARE(ajoutees.first().at(1).toInt(), 1);
        // No card keeps a stale height in either view after the move.
        QCOMPARE(test::hauteursFausses(page->vue(0)), QStringList{});
        QCOMPARE(test::hauteursFausses(page->vue(1)), QStringList{});
        QCOMPARE(test::lignes("SELECT lu FROM notifications_email WHERE id = 'b'").value(0).value("lu").toInt(), 1);

        // Under a search, a row that leaves the search's rows stays out of the other tab's.
        page->state()->setModeRecherche(true);
        // Under "dupont" the unread tab holds only a, and the read tab holds d and b; e does not
        // match.
        page->champRecherche()->setText("dupont");
        QTRY_COMPARE(page->vue(0)->nombre(), 1);
        QTRY_COMPARE(page->vue(1)->nombre(), 2);
        // Baseline taken after the search applied, since changing the search may itself reset the
        // lists.
        const int remises = remises0.count() + remises1.count();
        // a is newer than every read row, so it enters the read tab at row 0.
        test::await(page->state()->basculerLu(page->state()->notificationA(0, 0)));
        QCOMPARE(page->vue(0)->nombre(), 0);
        QCOMPARE(page->vue(1)->nombre(), 3);
        QCOMPARE(page->vue(1)->carte(0).titre.texte, QString("Marie Dupont"));
        // Row 2 of the read tab under the search is b (after a and d); marking it unread sends it
        // back to tab 0.
        test::await(page->state()->basculerLu(page->state()->notificationA(1, 2)));
        QCOMPARE(page->vue(1)->nombre(), 2);
        QCOMPARE(page->vue(0)->nombre(), 1);
        page->state()->setModeRecherche(false);
        // Off the search, unread holds b and c, since a is now read.
        QTRY_COMPARE(ids(page->state()->nonLues()), (QStringList{"b", "c"}));

        // Delete from its button, after the question.
        const int avant = remises0.count() + remises1.count();
        vue = page->vue(1);
        QCOMPARE(vue->carte(0).titre.texte, QString("Marie Dupont"));
        // Deletes a from its card's delete button; the row goes only after the question is
        // answered.
        QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, vue->rectBouton(0, "supprimer").center());
        QTRY_VERIFY(test::overlayOuvert<ModalDialog>(*m_pile));
        test::bouton(test::overlayOuvert<ModalDialog>(*m_pile), "Supprimer")->click();
        QTRY_COMPARE(page->vue(1)->nombre(), 2);
        QCOMPARE(ids(page->state()->lues()), (QStringList{"d", "e"}));
        // Deleting changed no reset count, while 569 shows the spies did catch the resets caused
        // by searching, so this equality is not vacuous.
        QCOMPARE(remises0.count() + remises1.count(), avant);
        QVERIFY(remises > 0);
        QCOMPARE(test::lignes("SELECT id FROM notifications_email WHERE id = 'a'").size(), 0);
    }

    // A year of notices opens with a page per tab and the full counts; scrolling brings the
    // rest; one row marked read moves alone.
    void vingtMilleNotifications()
    {
        // 20000 rows: lu is i % 2, so the 10000 even i are unread. The creation stamp ends with
        // 20000 - i, zero-padded, so a higher i is older; the newest unread is i = 2 and the
        // oldest i = 20000, at row 9999.
        test::executer(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, envoye, lu, "
            "date_creation, updated_at) "
            "SELECT 'n' || i, printf('Nom %05d', i), '12/03/2024', 'x@y.be', 1, i % 2, "
            "printf('2024-01-01T00:00:%05dZ', 20000 - i), '' FROM n"));
        NotificationsPage *page = ouvrir();
        // Each tab opens with a single page, while the badge already has the full unread count.
        QCOMPARE(page->vue(0)->nombre(), NotificationsPageState::taillePage);
        QCOMPARE(page->vue(1)->nombre(), NotificationsPageState::taillePage);
        QCOMPARE(page->badge()->count(), 10000);
        VueCartes *vue = page->vue(0);
        // The first card's centre maps back to row 0, so the view's geometry and its model agree.
        QCOMPARE(vue->indexAt(vue->rectCarte(0).center()).row(), 0);
        QCOMPARE(vue->carte(0).titre.texte, QString("Nom 00002"));
        // The comma expression scrolls again on every retry until the whole tab is read, allowing
        // up to a minute.
        QTRY_VERIFY_WITH_TIMEOUT((vue->scrollToBottom(), page->state()->complet(0)), 60000);
        QCOMPARE(vue->nombre(), 10000);
        vue->scrollToBottom();
        QTRY_VERIFY(vue->viewport()->rect().intersects(vue->rectCarte(9999)));
        QCOMPARE(vue->carte(9999).titre.texte, QString("Nom 20000"));

        // Reading the newest unread row (i = 2) puts it at row 1 of the read tab, after i = 1,
        // whose stamp is newer.
        test::await(page->state()->basculerLu(page->state()->notificationA(0, 0)));
        QCOMPARE(page->vue(0)->nombre(), 9999);
        QCOMPARE(page->vue(1)->carte(1).titre.texte, QString("Nom 00002"));
        QCOMPARE(page->badge()->count(), 9999);
        delete page;
    }

    // Pages by scrolling, under a search too (a name outside ASCII found without case): every
    // row once, in order, across ties at the pages' ends; the counts are the store's at once.
    void pagesDansLOrdre_data()
    {
        // Each row gives a search text and the step of the expected ids: only rows with i
        // divisible by 3 carry the name with a non-ASCII capital, so a search in either case must
        // find exactly those.
        QTest::addColumn<QString>("recherche");
        QTest::addColumn<int>("pas");
        QTest::newRow("tout") << "" << 1;
        QTest::newRow("minuscules") << "élodie" << 3;
        QTest::newRow("majuscules") << "ÉLODIE" << 3;
    }
    void pagesDansLOrdre()
    {
        QFETCH(QString, recherche);
        QFETCH(int, pas);
        // 6 * kPage + 45 rows; with step 3 that is 2 * kPage + 15 expected, still more than two
        // pages, which 621 checks.
        const int fin = 6 * kPage + 45;
        insererSerie("u", 1, fin, "2024-01-01", 0, "CASE WHEN i % 3 = 0 THEN 'ÉLODIE Dubois' ELSE 'Marc Peeters' END");
        // Twenty read rows that the unread tab must never show.
        insererSerie("l", 1, 20, "2024-01-01", 1);
        const QStringList attendus = serie("u", 1, fin, pas);
        QVERIFY(attendus.size() > 2 * kPage);
        NotificationsPage *page = ouvrir();
        // The unread count is the store's total before any scrolling, and 631 shows it stays so
        // under a search.
        QCOMPARE(page->state()->nombreNonLues(), fin);
        QCOMPARE(page->badge()->count(), fin);
        if (!recherche.isEmpty()) {
            page->state()->setModeRecherche(true);
            page->champRecherche()->setText(recherche);
        }
        QTRY_COMPARE(ids(page->state()->nonLues()), attendus.mid(0, kPage));
        QCOMPARE(page->vue(0)->nombre(), kPage);
        QCOMPARE(page->state()->nombreNonLues(), fin);
        QVERIFY(toutDefiler(page, 0));
        QCOMPARE(ids(page->state()->nonLues()), attendus);
        // Once every row is read, the model stops offering more.
        QVERIFY(!page->state()->modele(0)->canFetchMore({}));
        QCOMPARE(test::hauteursFausses(page->vue(0)), QStringList{});
    }

    // Actions on rows while the tabs hold only their first pages: a row moved into the other
    // tab shows there only inside its loaded part; the rest of the pages bring every row once.
    void actionsAuFilDesPages()
    {
        // n unread rows in January, n read rows in February and one unread row in March, the
        // newest of all.
        const int n = kPage + 30;
        insererSerie("u", 1, n, "2024-01-01", 0);
        insererSerie("l", 1001, 1000 + n, "2024-02-01", 1);
        insererSerie("neuve", 1, 1, "2024-03-01", 0);
        NotificationsPage *page = ouvrir();
        NotificationsPageState *etat = page->state();
        QCOMPARE(etat->nombreNonLues(), n + 1);
        QCOMPARE(etat->notificationA(0, 0).id(), QString("neuve1"));

        // Newer than every read row: inserted at the top of "Lu".
        test::await(etat->basculerLu(etat->notificationA(0, 0)));
        QCOMPARE(etat->lues().first().id(), QString("neuve1"));
        QCOMPARE(page->vue(1)->nombre(), kPage + 1);
        QCOMPARE(etat->nombreNonLues(), n);
        QCOMPARE(page->badge()->count(), n);

        // Older than the read rows loaded: only the count changes.
        QCOMPARE(etat->notificationA(0, 0).id(), QString("u%1").arg(n));
        test::await(etat->basculerLu(etat->notificationA(0, 0)));
        QCOMPARE(page->vue(1)->nombre(), kPage + 1);
        QVERIFY(!ids(etat->lues()).contains(QString("u%1").arg(n)));
        QCOMPARE(etat->nombreNonLues(), n - 1);

        // Back to unread, newer than the unread rows: at the top there.
        QCOMPARE(etat->notificationA(1, 1).id(), QString("l%1").arg(1000 + n));
        test::await(etat->basculerLu(etat->notificationA(1, 1)));
        // Its February stamp beats every January unread row, so it becomes row 0 of the unread
        // tab.
        QCOMPARE(etat->notificationA(0, 0).id(), QString("l%1").arg(1000 + n));
        QCOMPARE(etat->nombreNonLues(), n);

        // Row 1 is the January row with i = n - 1, since row n went to "Lu".
        auto suppression = etat->supprimer(etat->notificationA(0, 1));
        test::bouton(test::overlayOuvert<ModalDialog>(*m_pile), "Supprimer")->click();
        test::await(std::move(suppression));
        QCOMPARE(etat->nombreNonLues(), n - 1);
        QCOMPARE(page->badge()->count(), n - 1);

        QVERIFY(toutDefiler(page, 0));
        QVERIFY(toutDefiler(page, 1));
        // Unread after all pages: the moved February row, then the January series down from n - 2,
        // without the deleted or read rows and without repeats.
        QCOMPARE(ids(etat->nonLues()), QStringList{QString("l%1").arg(1000 + n)} + serie("u", 1, n - 2));
        // Read after all pages: neuve1, the rest of the February series, and the January row at
        // the very end, being the oldest.
        QCOMPARE(ids(etat->lues()),
                 QStringList{"neuve1"} + serie("l", 1001, 1000 + n - 1) + QStringList{QString("u%1").arg(n)});
        // The loaded list and the store's count agree once everything is read.
        QCOMPARE(etat->nonLues().size(), etat->nombreNonLues());
        QCOMPARE(test::hauteursFausses(page->vue(0)), QStringList{});
        QCOMPARE(test::hauteursFausses(page->vue(1)), QStringList{});
    }

    // A reload while a page is on its way: the reload's first page stands, whichever the store
    // answers first; then a page whose read fails says so once and is not asked again.
    void pageEnVolEtEchec_data()
    {
        QTest::addColumn<bool>("pageDabord");
        QTest::newRow("page puis rechargement") << true;
        QTest::newRow("rechargement puis page") << false;
    }
    void pageEnVolEtEchec()
    {
        QFETCH(bool, pageDabord);
        // Three pages of unread rows, so more than one page can be asked after the first load.
        insererSerie("u", 1, 3 * kPage, "2024-01-01", 0);
        auto hote = std::make_shared<test::HoteFactice>();
        NotificationsPageState etat(hote);
        test::await(etat.charger());
        QCOMPARE(etat.nonLues().size(), kPage);
        // A row newer than every other, which only a reload shows.
        insererSerie("neuve", 1, 1, "2024-03-01", 0);
        // The store is held busy meanwhile, so that neither read ends before both are asked
        // (a read already done would resume at once, inside the call) and they run in turn.
        Database *base = test::await(DatabaseHelper::instance().database());
        auto libre = std::make_shared<QSemaphore>();
        // This job blocks the store on the semaphore until both calls below have been made.
        auto retenue = base->run([libre](SqlConnection &) {
            libre->acquire();
            return 0;
        });
        // Both tasks live in optionals so they can be created in either order.
        std::optional<QCoro::Task<void>> page, recharge;
        if (pageDabord) {
            page.emplace(etat.chargerSuite(0));
            recharge.emplace(etat.charger());
        } else {
            recharge.emplace(etat.charger());
            page.emplace(etat.chargerSuite(0));
        }
        libre->release();
        test::await(std::move(retenue));
        test::await(std::move(*page));
        test::await(std::move(*recharge));
        // Only the reload's first page stands: neuve1 then the first kPage - 1 rows of the series,
        // kPage rows in all, whichever read ended first; the count includes neuve1.
        QCOMPARE(ids(etat.nonLues()), QStringList{"neuve1"} + serie("u", 1, 3 * kPage).mid(0, kPage - 1));
        QCOMPARE(etat.nombreNonLues(), 3 * kPage + 1);
        QVERIFY(etat.modele(0)->canFetchMore({}));
        test::await(etat.chargerSuite(0));
        // The next page follows on without gaps or repeats: 2 * kPage rows in all.
        QCOMPARE(ids(etat.nonLues()), QStringList{"neuve1"} + serie("u", 1, 3 * kPage).mid(0, 2 * kPage - 1));
        QVERIFY(hote->messages.isEmpty());

        test::executer(QStringLiteral("DROP TABLE notifications_email"));
        // With the table gone the next page fails: one error message, the rows kept, and no more
        // pages offered.
        test::await(etat.chargerSuite(0));
        QCOMPARE(hote->messages.size(), 1);
        QCOMPARE(hote->messages.first().genre, SnackKind::Error);
        QVERIFY2(hote->messages.first().texte.startsWith(QStringLiteral("Erreur : ")),
                 qPrintable(hote->messages.first().texte));
        QCOMPARE(etat.nonLues().size(), 2 * kPage);
        QVERIFY(!etat.modele(0)->canFetchMore({}));
        test::await(etat.chargerSuite(0));
        // Calling again asks nothing and raises no second message.
        QCOMPARE(hote->messages.size(), 1);
    }

    void detailSansEnvoyerQuandEnvoyee()
    {
        ajouter("a", "Marie Dupont", "12/03/2024", "x@y.be");
        // An empty list of deliveries with the last flag set records the notice as sent.
        test::await(db().noterEnvoi(QStringLiteral("notifications_email"), QStringLiteral("a"), {}, true));
        NotificationsPage *page = ouvrir();
        auto tache = page->state()->ouvrirDetailNotification(page->state()->nonLues().first());
        ModalDialog *d = test::overlayOuvert<ModalDialog>(*m_pile);
        QVERIFY(d);
        // A sent notice offers no "Envoyer" button, but its clockings can still be viewed.
        QVERIFY(!test::bouton(d, "Envoyer"));
        QVERIFY(test::bouton(d, "Voir prestation"));
        // Opening it marks it read.
        QTRY_COMPARE(page->state()->lues().size(), 1);
        test::bouton(d, "Fermer")->click();
        test::await(std::move(tache));
    }

    // A recipient refused for good: never "Envoyé ✓"; the detail gives the address and the
    // server's reason. A recipient waiting after a 451 leaves the notice to send.
    void refusAffiche_data()
    {
        // definitif chooses a permanent refusal (550) or a deferral (451) for the second
        // recipient; etiquette is the card's first tag and statut the detail's status text.
        QTest::addColumn<bool>("definitif");
        QTest::addColumn<QString>("etiquette");
        QTest::addColumn<QString>("statut");
        QTest::newRow("550") << true << "Refusé"
                             << "Refusé pour b@y.be : Destinataire refusé par le serveur SMTP (550 5.1.1 Inconnu)\n"
                                "Envoyé à a@y.be";
        QTest::newRow("451") << false << "À envoyer"
                             << "Pas encore envoyé\nEn attente pour b@y.be : Destinataire refusé pour le moment (451)\n"
                                "Envoyé à a@y.be";
    }
    void refusAffiche()
    {
        QFETCH(bool, definitif);
        QFETCH(QString, etiquette);
        QFETCH(QString, statut);
        using Envoi = DatabaseHelper::EnvoiDestinataire;
        ajouter("a", "Marie Dupont", "12/03/2024", "a@y.be;b@y.be");
        // The first recipient was delivered; the second was refused or deferred with the server's
        // reason.
        const QList<Envoi> envois{
            {QStringLiteral("a@y.be"), Envoi::Etat::remis, {}},
            definitif ? Envoi{QStringLiteral("b@y.be"), Envoi::Etat::refuse,
                              QStringLiteral("Destinataire refusé par le serveur SMTP (550 5.1.1 Inconnu)")}
                      : Envoi{QStringLiteral("b@y.be"), Envoi::Etat::differe,
                              QStringLiteral("Destinataire refusé pour le moment (451)")}};
        // The final flag follows definitif: a deferral leaves the notice still to send.
        test::await(db().noterEnvoi(QStringLiteral("notifications_email"), "a", envois, definitif));
        NotificationsPage *page = ouvrir();
        VueCartes *vue = page->vue(0);
        QCOMPARE(vue->model()->rowCount(), 1);
        QCOMPARE(vue->carte(0).etiquettes.value(0).texte, etiquette);

        auto tache = page->state()->ouvrirDetailNotification(page->state()->nonLues().first());
        ModalDialog *d = test::overlayOuvert<ModalDialog>(*m_pile);
        QVERIFY(d);
        auto *ligne = d->findChild<QLabel *>("statut");
        QCOMPARE(ligne->text(), statut);
        // Plain text, so the server's reason is shown exactly as received and never as rich text.
        QCOMPARE(ligne->textFormat(), Qt::PlainText);
        test::bouton(d, "Fermer")->click();
        test::await(std::move(tache));
    }
};

int main(int argc, char **argv)
{
    // The zone is set and applied before QApplication exists, so local time in formatDate and
    // DateHeure::local follows it for the whole run.
    qputenv("TZ", "Europe/Brussels");
    tzset();
    QApplication app(argc, argv);
    Theme::apply(app);
    TestNotificationsPage test;
    // Lets Qt Test resolve test data paths from this source file's directory.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_notifications_page.moc"
