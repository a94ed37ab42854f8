/*
 * Widget and state tests for the daily cattle-count screen. Before each test, init builds a fresh
 * temporary store and a screen stack and fixes the clock at 10:00 on 19 June 2025; cleanup undoes
 * all three. ouvrir pushes a page onto the stack, records every message its state emits together
 * with its colour, and waits for the first load. enregistrer clicks save and waits until neither
 * loading nor writing is in progress, so the store can be read right after. Some tests drive
 * BovinsPageState alone against a fake host that records its questions, messages and dialogs.
 */
#include "database/database_helper.h"
#include "screens/clocking/bovins_page.h"
#include "services/dev_mode.h"
#include "services/sync_service.h"
#include "widgets/overlay.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/ordre_focus.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionButton>
#include <QImage>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <ctime>

namespace {

// Shorthand for the shared database helper that every test writes through.
DatabaseHelper &db() { return DatabaseHelper::instance(); }

// Message colours compared by value with those the page state emits: orange for refusals and
// deletions, green for stores, red for load failures.
const QColor kOrange = QColor::fromRgba(Theme::warning);
const QColor kVert = QColor::fromRgba(Theme::success);
const QColor kRouge = QColor::fromRgba(Theme::error);

// The stored incidents of the day, "NULL" for none.
QString incidentsDu(const QString &jour)
{
    const QList<QVariantMap> l = test::lignes("SELECT incidents FROM bovins_journalier WHERE date = ?", {jour});
    // A missing row gets its own marker, so it never compares equal to a NULL incidents column.
    if (l.isEmpty())
        return QStringLiteral("<aucune ligne>");
    const QVariant v = l.first().value("incidents");
    return v.isNull() ? QStringLiteral("NULL") : v.toString();
}

// Box texts in on-screen order; with cochees set, only the ticked ones, still in box order.
QStringList textes(const QList<QCheckBox *> &cases, bool cochees = false)
{
    QStringList l;
    for (QCheckBox *c : cases)
        if (!cochees || c->isChecked())
            l << c->text();
    return l;
}

} // namespace

class TestBovinsPage : public QObject
{
    Q_OBJECT

private:
    // Emplaced in init and reset in cleanup; the stack goes first, so the pages are destroyed
    // while their store still exists.
    std::optional<test::MagasinTemporaire> m_magasin;
    std::optional<ScreenStack> m_pile;
    // Each message from the state of a page opened through ouvrir, in emission order.
    QList<std::pair<QString, QColor>> m_messages;

    BovinsPage *ouvrir()
    {
        auto *page = new BovinsPage;
        connect(page->state(), &BovinsPageState::message, this,
                [this](const QString &t, QColor c) { m_messages.append({t, c}); });
        m_pile->push(page);
        m_pile->resize(600, 900);
        m_pile->show();
        // The wait result is ignored, so a load still running after the default wait does not fail
        // here.
        [[maybe_unused]] const bool fini = QTest::qWaitFor([page] { return !page->state()->chargement(); });
        return page;
    }

    static void attendre(BovinsPage *page)
    {
        // Polls until both flags drop, so the save or reload started by a click has finished
        // before the store is read.
        QTRY_VERIFY(!page->state()->chargement() && !page->state()->ecritureEnCours());
    }

    static void enregistrer(BovinsPage *page)
    {
        QTest::mouseClick(page->boutonEnregistrer(), Qt::LeftButton);
        attendre(page);
    }

    // The first box whose text matches exactly, case included, or null when none does.
    QCheckBox *caseDe(BovinsPage *page, const QString &texte)
    {
        for (QCheckBox *c : page->casesIncidents())
            if (c->text() == texte)
                return c;
        return nullptr;
    }

private Q_SLOTS:
    void init()
    {
        // A store that cannot be created fails the test before any page opens it.
        QVERIFY(m_magasin.emplace().isValid());
        m_pile.emplace();
        m_messages.clear();
        // The fixed clock makes the default day Thursday 19 June 2025, which the expected labels
        // and stored dates rely on.
        DevMode::instance().fixerMaintenant(DateHeure::local(2025, 6, 19, 10, 0));
    }
    void cleanup()
    {
        m_pile.reset();
        DevMode::instance().fixerMaintenant(std::nullopt);
        m_magasin.reset();
    }

    void jourSansLigne()
    {
        BovinsPage *page = ouvrir();
        // The day is spelled in French from the fixed clock.
        QCOMPARE(page->findChild<QLabel *>("jour")->text(), QString("jeudi 19 juin 2025"));
        QCOMPARE(page->champNombre()->text(), QString());
        QCOMPARE(page->champNombre()->placeholderText(), QString("Entrer le nombre"));
        // With no configured types, a label stands in for the boxes; with no rows, a placeholder
        // stands in for the history table.
        QVERIFY(page->findChild<QLabel *>("aucunType")->isVisible());
        QVERIFY(page->casesIncidents().isEmpty());
        QVERIFY(page->findChild<QWidget *>("aucuneDonnee")->isVisible());
        QVERIFY(!page->tableHistorique()->isVisible());
    }

    // Typed text -> stored count, or refused in orange with nothing stored.
    void saisie_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<qlonglong>("stocke"); // -1: refused
        QTest::newRow("vide") << "" << -1LL;
        QTest::newRow("blancs seuls") << "   " << -1LL;
        QTest::newRow("lettres") << "abc" << -1LL;
        QTest::newRow("négatif") << "-1" << -1LL;
        // One past the largest 32-bit signed value, refused even though qlonglong could hold it.
        QTest::newRow("au-delà de l'entier") << "2147483648" << -1LL;
        QTest::newRow("décimal") << "1.5" << -1LL;
        // Surrounding blanks are trimmed before parsing, but trailing letters are refused, as the
        // next row contrasts.
        QTest::newRow("chiffres et lettres") << "12abc" << -1LL;
        QTest::newRow("blancs autour") << " 12 " << 12LL;
        QTest::newRow("zéro") << "0" << 0LL;
        // 2147483647 is the largest count accepted.
        QTest::newRow("le plus grand") << "2147483647" << 2147483647LL;
    }
    void saisie()
    {
        QFETCH(QString, texte);
        QFETCH(qlonglong, stocke);
        BovinsPage *page = ouvrir();
        QTest::keyClicks(page->champNombre(), texte);
        enregistrer(page);
        const QList<QVariantMap> lignes = test::lignes("SELECT date, nombre, incidents FROM bovins_journalier");
        // Every save posts a message, whether it is accepted or refused.
        QVERIFY(!m_messages.isEmpty());
        if (stocke < 0) {
            QVERIFY(lignes.isEmpty());
            QCOMPARE(m_messages.last(), (std::pair<QString, QColor>("Veuillez entrer un nombre valide", kOrange)));
            return;
        }
        // An accepted count is stored as a single row, on the ISO date of the fixed day.
        QCOMPARE(lignes.size(), 1);
        QCOMPARE(lignes.first().value("date").toString(), QString("2025-06-19"));
        QCOMPARE(lignes.first().value("nombre").toLongLong(), stocke);
        // The green message gives the day as dd/MM/yyyy, for example "12 bovins enregistrés pour
        // le 19/06/2025".
        QCOMPARE(m_messages.last(),
                 (std::pair<QString, QColor>(QString::number(stocke) + " bovins enregistrés pour le 19/06/2025", kVert)));
        // The reread shows the stored count.
        QCOMPARE(page->champNombre()->text(), QString::number(stocke));
        // After the reread, the placeholder carries the stored count, for example "Actuel: 0" for
        // the zero row.
        QCOMPARE(page->champNombre()->placeholderText(), "Actuel: " + QString::number(stocke));
        QCOMPARE(page->tableHistorique()->rowCount(), 1);
    }

    // What was stored, the boxes clicked in turn, what the save stores (null: no incidents).
    void incidents_data()
    {
        QTest::addColumn<QString>("avant");
        QTest::addColumn<QStringList>("clics");
        QTest::addColumn<QString>("apres");
        QTest::newRow("rien coché") << "NULL" << QStringList() << "NULL";
        // Unticking every stored box stores NULL, not an empty string.
        QTest::newRow("tout décoché") << "Boiterie;Chute" << QStringList{"Boiterie", "Chute"} << "NULL";
        // The stored order follows the order of the ticks, not the configured order
        // Boiterie;Chute.
        QTest::newRow("ordre des coches") << "NULL" << QStringList{"Chute", "Boiterie"} << "Chute;Boiterie";
        QTest::newRow("gardés") << "Chute;Boiterie" << QStringList() << "Chute;Boiterie";
        // Unticking and then reticking moves an incident to the end, so Boiterie;Chute becomes
        // Chute;Boiterie.
        QTest::newRow("recoché en dernier") << "Boiterie;Chute" << QStringList{"Boiterie", "Boiterie"} << "Chute;Boiterie";
        // A stored incident no longer in the list keeps its own ticked box.
        QTest::newRow("orphelin gardé") << "Boiterie;Ancien" << QStringList() << "Boiterie;Ancien";
        // Once unticked, an orphan is not kept, and only the newly ticked Chute remains.
        QTest::newRow("orphelin décoché") << "Ancien" << QStringList{"Ancien", "Chute"} << "Chute";
    }
    void incidents()
    {
        QFETCH(QString, avant);
        QFETCH(QStringList, clics);
        QFETCH(QString, apres);
        // Empty segments in the stored list are skipped, so this gives exactly the two boxes
        // Boiterie and Chute.
        test::await(db().setParametre("types_incidents_bovins", ";Boiterie;;Chute;"));
        const QStringList stockes = avant == "NULL" ? QStringList() : avant.split(';');
        // A row is written only when incidents were stored; its count of 5 is then replaced by the
        // 7 saved below.
        if (!stockes.isEmpty())
            test::await(db().setBovinsJournalierAvecIncidents(DateHeure::local(2025, 6, 19), 5, avant));
        BovinsPage *page = ouvrir();
        // The expected boxes are the configured types in order, then each stored incident not
        // among them, for example Boiterie;Ancien gives Boiterie, Chute, Ancien.
        QStringList attendues{"Boiterie", "Chute"};
        for (const QString &i : stockes)
            if (!attendues.contains(i))
                attendues << i;
        QCOMPARE(textes(page->casesIncidents()), attendues);
        QStringList cochees = textes(page->casesIncidents(), true);
        // Ticked boxes come in box order, so both lists are sorted before comparing; the state's
        // own list keeps the stored order.
        QStringList triees = stockes;
        cochees.sort();
        triees.sort();
        QCOMPARE(cochees, triees);
        QCOMPARE(page->state()->incidentsCoches(), stockes);
        for (const QString &c : clics) {
            QCheckBox *boite = caseDe(page, c);
            QVERIFY2(boite, qPrintable(c));
            boite->click();
        }
        // The field is cleared first because a day with a row shows its count there, so the typed
        // 7 becomes the whole count.
        page->champNombre()->clear();
        QTest::keyClicks(page->champNombre(), "7");
        enregistrer(page);
        QCOMPARE(incidentsDu("2025-06-19"), apres);
    }

    // A ticked box draws its check mark (light pixels inside the filled box); an empty one
    // has none of the fill.
    void caseCocheeMarquee()
    {
        test::await(DatabaseHelper::instance().setParametre(QStringLiteral("types_incidents_bovins"), QStringLiteral("Boiterie;Chute")));
        BovinsPage *page = ouvrir();
        QCheckBox *cochee = caseDe(page, "Boiterie");
        QCheckBox *vide = caseDe(page, "Chute");
        QVERIFY(cochee && vide);
        cochee->setChecked(true);
        // Counts two kinds of pixel inside the indicator, two pixels in from its top-left edge:
        // light ones (lightness above 200) and brownish ones (red above blue by more than 40,
        // lightness under 150).
        const auto compter = [](QCheckBox *c) {
            QStyleOptionButton option;
            option.initFrom(c);
            const QRect boite = c->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, c);
            const QImage image = c->grab().toImage();
            int clairs = 0;
            int bruns = 0;
            for (int y = boite.top() + 2; y < boite.bottom() - 1; ++y)
                for (int x = boite.left() + 2; x < boite.right() - 1; ++x) {
                    const QColor p = image.pixelColor(x, y);
                    clairs += p.lightness() > 200;
                    bruns += p.red() > p.blue() + 40 && p.lightness() < 150;
                }
            return std::make_pair(clairs, bruns);
        };
        const auto [clairs, bruns] = compter(cochee);
        QVERIFY2(bruns > 0, "la case cochée est remplie");
        QVERIFY2(clairs > 0, "la case cochée montre sa coche");
        // For the empty box only the brownish fill is checked.
        QCOMPARE(compter(vide).second, 0);
    }

    void ajouterType_data()
    {
        QTest::addColumn<QString>("saisi");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("parametre");
        const QString existe = "Ce type d'incident existe déjà";
        // A semicolon is refused because the types are stored as a ;-separated list.
        QTest::newRow("point-virgule") << "a;b" << "Un type d'incident ne peut pas contenir « ; »" << "Boiterie;Chute";
        // Duplicates are judged after trimming and ignoring case, so "  CHUTE " matches Chute.
        QTest::newRow("casse") << "boiterie" << existe << "Boiterie;Chute";
        QTest::newRow("casse et blancs") << "  CHUTE " << existe << "Boiterie;Chute";
        // A new type is appended to the end of the list, trimmed.
        QTest::newRow("nouveau") << "  Blessure " << "Incident \"Blessure\" ajouté" << "Boiterie;Chute;Blessure";
        // Blank input stores nothing and posts no message.
        QTest::newRow("vide") << "   " << "" << "Boiterie;Chute";
    }
    void ajouterType()
    {
        QFETCH(QString, saisi);
        QFETCH(QString, message);
        QFETCH(QString, parametre);
        test::await(db().setParametre("types_incidents_bovins", "Boiterie;Chute"));
        BovinsPage *page = ouvrir();
        // Calls the state directly, without the dialog.
        test::await(page->state()->ajouterType(saisi));
        QCOMPARE(*test::await(db().getParametre("types_incidents_bovins")), parametre);
        if (message.isEmpty()) {
            QVERIFY(m_messages.isEmpty());
            return;
        }
        QCOMPARE(m_messages.last().first, message);
        // Only a successful add leaves three entries, which means two semicolons; that decides
        // between green and orange.
        const bool ajoute = parametre.count(';') == 2;
        QCOMPARE(m_messages.last().second, ajoute ? kVert : kOrange);
        // After any attempt, the boxes match the stored list.
        QCOMPARE(textes(page->casesIncidents()), parametre.split(';'));
        // The new type is ticked, the day not saved.
        QCOMPARE(textes(page->casesIncidents(), true), ajoute ? QStringList{"Blessure"} : QStringList());
        QVERIFY(test::lignes("SELECT * FROM bovins_journalier").isEmpty());
    }

    // A list changed under the screen (a pull) is appended to, and judged, as it is stored.
    void ajoutRelitLeParametre()
    {
        test::await(db().setParametre("types_incidents_bovins", "Boiterie"));
        BovinsPage *page = ouvrir();
        // The store changes after the page has loaded.
        test::await(db().setParametre("types_incidents_bovins", "Boiterie;Fièvre"));
        // The duplicate check reads the store, so "fièvre" is refused against the Fièvre written
        // after the page opened.
        test::await(page->state()->ajouterType("fièvre"));
        QCOMPARE(m_messages.last(), (std::pair<QString, QColor>("Ce type d'incident existe déjà", kOrange)));
        QCOMPARE(*test::await(db().getParametre("types_incidents_bovins")), QString("Boiterie;Fièvre"));
        test::await(page->state()->ajouterType("Blessure"));
        // The add appends to the list as stored, so Fièvre is kept.
        QCOMPARE(*test::await(db().getParametre("types_incidents_bovins")), QString("Boiterie;Fièvre;Blessure"));
        QCOMPARE(textes(page->casesIncidents()), (QStringList{"Boiterie", "Fièvre", "Blessure"}));
    }

    // The dialog closes only with a text; what it gives is trimmed.
    void dialogueAjout()
    {
        BovinsPage *page = ouvrir();
        QTest::mouseClick(page->findChild<QToolButton *>("ajouterType"), Qt::LeftButton);
        auto *dialogue = test::overlayOuvert<DialogueTypeIncident>(*m_pile);
        QVERIFY(dialogue);
        QCOMPARE(dialogue->title(), QString("Ajouter un type d'incident"));
        // Blanks only: pressing Ajouter leaves the dialog open.
        QTest::keyClicks(dialogue->champ(), "  ");
        test::bouton(dialogue, "Ajouter")->click();
        QVERIFY(dialogue->isOpen());
        // The field now holds "  boiterie ", and the type is stored as Boiterie: trimmed, with a
        // capital first letter.
        QTest::keyClicks(dialogue->champ(), "boiterie ");
        test::bouton(dialogue, "Ajouter")->click();
        // Polled, because the add finishes asynchronously after the click.
        QTRY_COMPARE(test::await(db().getParametre("types_incidents_bovins")).value_or(QString()), QString("Boiterie"));
        // The type just added is ticked.
        QTRY_COMPARE(textes(page->casesIncidents(), true), QStringList{"Boiterie"});
    }

    // A type added from the keyboard: its new box sits, for Tab as on the screen, between the
    // "+" above it and "Enregistrer" below, and the page reads in order.
    void nouvelleCaseDansLOrdreDeLecture()
    {
        test::await(db().setParametre("types_incidents_bovins", "Blessure"));
        BovinsPage *page = ouvrir();
        // Keyboard focus checks need the window to be active.
        m_pile->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*m_pile));
        auto *ajouter = page->findChild<QToolButton *>("ajouterType");
        ajouter->setFocus();
        // Space on the focused tool button opens the dialog.
        QTest::keyClick(ajouter, Qt::Key_Space);
        auto *dialogue = test::overlayOuvert<DialogueTypeIncident>(*m_pile);
        QVERIFY(dialogue);
        // Once the dialog is open, its field takes focus.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialogue->champ()));
        QTest::keyClicks(dialogue->champ(), "boiterie");
        QTest::keyClick(dialogue->champ(), Qt::Key_Return);
        // boiterie is new next to Blessure, so a second box appears.
        QTRY_COMPARE(textes(page->casesIncidents(), false).size(), 2);
        // Lets pending events run before focus is read.
        QCoreApplication::processEvents();
        // Focus returns to the "+" button once the dialog has closed.
        QCOMPARE(QApplication::focusWidget(), ajouter);
        QTest::keyClick(ajouter, Qt::Key_Tab);
        // Tab from "+" reaches the first box.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page->casesIncidents().first()));
        auto *racine = page->findChild<QWidget *>("nombre")->parentWidget();
        // Walks the Tab chain from the count field within its parent. The chain must show no
        // backward step, and the new last box must come before Enregistrer.
        const QList<QWidget *> parcours = test::parcoursTab(page->findChild<QWidget *>("nombre"), racine);
        QCOMPARE(test::retoursEnArriere(parcours, racine), QStringList());
        QVERIFY(parcours.indexOf(page->casesIncidents().last()) >= 0);
        QVERIFY(parcours.indexOf(page->casesIncidents().last()) < parcours.indexOf(page->boutonEnregistrer()));
    }

    // Today and the thirty calendar days before it, newest first, over the spring clock
    // change just after midnight.
    void historique()
    {
        // 00:30 on 15 April: thirty calendar days back is 16 March, and the window crosses the
        // late-March clock change.
        DevMode::instance().fixerMaintenant(DateHeure::local(2025, 4, 15, 0, 30));
        // Rows sit on both sides of each bound: 15 March is one day too old, and 16 April is one
        // day in the future.
        for (const QString &jour : {"2025-03-15", "2025-03-16", "2025-04-15", "2025-04-01", "2025-04-16"})
            test::await(db().setBovinsJournalierAvecIncidents(DateHeure::parseOuEchec(jour), 10, std::nullopt));
        // Incidents are set directly in SQL, giving the 1 April row two of them.
        test::executer("UPDATE bovins_journalier SET incidents = 'Boiterie;Chute' WHERE date = '2025-04-01'");
        BovinsPage *page = ouvrir();
        QStringList jours;
        for (const QVariantMap &l : page->state()->historique())
            jours << l.value("date").toString();
        // Newest first: 16 March is kept, while 15 March and 16 April are left out.
        QCOMPARE(jours, (QStringList{"2025-04-15", "2025-04-01", "2025-03-16"}));
        QTableWidget *table = page->tableHistorique();
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->cellWidget(1, 0)->findChild<QLabel *>("date")->text(), QString("2025-04-01"));
        // The stored separator ";" is shown as ", ".
        QCOMPARE(table->cellWidget(1, 0)->findChild<QLabel *>("incidents")->text(), QString("Boiterie, Chute"));
        // A row without incidents has no incidents label at all.
        QVERIFY(!table->cellWidget(0, 0)->findChild<QLabel *>("incidents"));
        // Column 1 holds a button that shows the count.
        QCOMPARE(qobject_cast<QPushButton *>(table->cellWidget(0, 1))->text(), QString("10"));
    }

    void autreJour()
    {
        test::await(db().setBovinsJournalierAvecIncidents(DateHeure::local(2025, 6, 1), 42, QString("Chute")));
        BovinsPage *page = ouvrir();
        // Choosing another day rereads its row into the field, the placeholder and the ticks.
        test::await(page->state()->setDateChoisie(QDate(2025, 6, 1)));
        QCOMPARE(page->findChild<QLabel *>("jour")->text(), QString("dimanche 1 juin 2025"));
        QCOMPARE(page->champNombre()->text(), QString("42"));
        QCOMPARE(page->champNombre()->placeholderText(), QString("Actuel: 42"));
        QCOMPARE(textes(page->casesIncidents(), true), QStringList{"Chute"});
        page->champNombre()->clear();
        QTest::keyClicks(page->champNombre(), "43");
        enregistrer(page);
        // The stored count for 1 June becomes 43.
        QCOMPARE(test::lignes("SELECT nombre FROM bovins_journalier WHERE date = '2025-06-01'").first().value("nombre").toInt(),
                 43);
        QCOMPARE(m_messages.last().first, QString("43 bovins enregistrés pour le 01/06/2025"));
    }

    // The edit dialog stays open on an invalid count and stores a valid one, stamped.
    void modifier()
    {
        test::await(db().setBovinsJournalierAvecIncidents(DateHeure::local(2025, 6, 18), 20, std::nullopt));
        // The stamp is set far in the past so the edit's fresh updated_at is sure to compare
        // greater.
        test::executer("UPDATE bovins_journalier SET updated_at = '2000-01-01T00:00:00.000Z'");
        BovinsPage *page = ouvrir();
        // Row 0 is the only row, 18 June; its count button opens the edit dialog.
        qobject_cast<QPushButton *>(page->tableHistorique()->cellWidget(0, 1))->click();
        auto *dialogue = test::overlayOuvert<DialogueModifierBovin>(*m_pile);
        QVERIFY(dialogue);
        QCOMPARE(dialogue->title(), QString("Modifier bovins (2025-06-18)"));
        QCOMPARE(dialogue->champ()->text(), QString("20"));
        // A negative value, letters, one past the 32-bit maximum and an empty field: each leaves
        // the dialog open.
        for (const QString &faux : {"-3", "abc", "2147483648", ""}) {
            dialogue->champ()->setText(faux);
            test::bouton(dialogue, "Enregistrer")->click();
            QVERIFY2(dialogue->isOpen(), qPrintable(faux));
        }
        // Blanks around a valid count are accepted, as on the page.
        dialogue->champ()->setText(" 55 ");
        test::bouton(dialogue, "Enregistrer")->click();
        QTRY_COMPARE(m_messages.isEmpty() ? QString() : m_messages.last().first, QString("Bovins mis à jour : 55"));
        attendre(page);
        const QVariantMap ligne = test::lignes("SELECT nombre, updated_at FROM bovins_journalier").first();
        QCOMPARE(ligne.value("nombre").toInt(), 55);
        // The stamps are fixed-width ISO strings, so a string greater than the old one is a later
        // stamp.
        QVERIFY(ligne.value("updated_at").toString() > QString("2000-01-01T00:00:00.000Z"));
        QCOMPARE(qobject_cast<QPushButton *>(page->tableHistorique()->cellWidget(0, 1))->text(), QString("55"));
    }

    // Deleted from the history: the server still holds the row, and the pull does not bring
    // it back. Cancelling deletes nothing.
    void supprimerPuisPull()
    {
        // A local sync server; the sync below pushes the row to it.
        test::ServeurSyncLocal serveur;
        QVERIFY(serveur.isListening());
        test::await(db().setBovinsJournalierAvecIncidents(DateHeure::local(2025, 6, 18), 20, std::nullopt));
        QVERIFY(test::await(SyncService().synchroniser()).ok());
        QCOMPARE(serveur.rows("bovins").size(), 1);

        BovinsPage *page = ouvrir();
        // Column 2 holds the delete button.
        auto *corbeille = qobject_cast<QToolButton *>(page->tableHistorique()->cellWidget(0, 2));
        QVERIFY(corbeille);
        corbeille->click();
        auto *confirmation = test::overlayOuvert<ModalDialog>(*m_pile);
        QVERIFY(confirmation);
        test::bouton(confirmation, "Annuler")->click();
        QTRY_VERIFY(!test::overlayOuvert<ModalDialog>(*m_pile));
        // Cancelling leaves the row in place.
        QCOMPARE(test::lignes("SELECT * FROM bovins_journalier").size(), 1);

        qobject_cast<QToolButton *>(page->tableHistorique()->cellWidget(0, 2))->click();
        confirmation = test::overlayOuvert<ModalDialog>(*m_pile);
        QVERIFY(confirmation);
        QStringList textesDialogue;
        for (QLabel *l : confirmation->findChildren<QLabel *>())
            textesDialogue << l->text();
        QVERIFY2(textesDialogue.contains("Supprimer l'entrée du 2025-06-18 ?"), qPrintable(textesDialogue.join('|')));
        test::bouton(confirmation, "Supprimer")->click();
        QTRY_COMPARE(m_messages.isEmpty() ? QString() : m_messages.last().first, QString("Entrée supprimée"));
        attendre(page);
        // The deletion is reported in orange.
        QCOMPARE(m_messages.last().second, kOrange);
        QVERIFY(test::lignes("SELECT * FROM bovins_journalier").isEmpty());
        QVERIFY(page->findChild<QWidget *>("aucuneDonnee")->isVisible());

        // The local delete did not remove the server's copy.
        QCOMPARE(serveur.rows("bovins").size(), 1);
        // The pull reports no error and does not bring the deleted row back.
        const QVariantMap r = test::await(SyncService().pull()).toMap();
        QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
        QVERIFY(test::lignes("SELECT * FROM bovins_journalier").isEmpty());
        // A reload also finds no history.
        test::await(page->state()->chargerDonnees());
        QCOMPARE(page->state()->historique().size(), 0);
    }

    // The state alone, on a fake host: a declined question leaves the row, an accepted one
    // deletes it and says so once, after the reread; a load that fails says it once, in red.
    void sansFenetre()
    {
        test::await(db().setBovinsJournalierAvecIncidents(DateHeure::local(2025, 6, 18), 20, std::nullopt));
        // A fake host in place of the screen. It records questions, messages and dialogs, and
        // answers questions with its reponse field, which declines until set.
        auto hote = std::make_shared<test::HoteFactice>();
        BovinsPageState state(hote);
        test::await(state.chargerDonnees());
        QCOMPARE(state.historique().size(), 1);
        const QString id = state.historique().first().value("id").toString();

        test::await(state.supprimerBovin(id, "2025-06-18"));
        // The question is asked once and flagged as dangerous.
        QCOMPARE(hote->questions.size(), 1);
        QCOMPARE(hote->questions.first().texte, QString("Supprimer l'entrée du 2025-06-18 ?"));
        QVERIFY(hote->questions.first().danger);
        QCOMPARE(test::lignes("SELECT * FROM bovins_journalier").size(), 1);
        // A declined delete posts nothing.
        QVERIFY(hote->messages.isEmpty());

        hote->reponse = true;
        test::await(state.supprimerBovin(id, "2025-06-18"));
        QVERIFY(test::lignes("SELECT * FROM bovins_journalier").isEmpty());
        // A single message after the accepted delete, and the reread history is empty.
        QCOMPARE(hote->textes(), QStringList{"Entrée supprimée"});
        QVERIFY(state.historique().isEmpty());
        QVERIFY(!state.ecritureEnCours());

        // Dropping the table makes the next load fail.
        test::executer("DROP TABLE bovins_journalier");
        test::await(state.chargerDonnees());
        QVERIFY(!state.chargement());
        // The second message is the load error, after "Entrée supprimée".
        QCOMPARE(hote->messages.size(), 2);
        QVERIFY(hote->messages.last().texte.startsWith("Erreur de chargement : "));
    }

    // The date picker is run by the host: the day it closes on is loaded, a dismissal keeps
    // the day shown.
    void choisirDateParLHote()
    {
        test::await(db().setBovinsJournalierAvecIncidents(DateHeure::local(2025, 6, 10), 20, std::nullopt));
        auto hote = std::make_shared<test::HoteFactice>();
        BovinsPageState state(hote);
        test::await(state.setDateChoisie(QDate(2025, 6, 18)));
        // There is no row on 18 June, so no count is stored.
        QCOMPARE(state.nombreStocke(), std::nullopt);
        // The fake host closes its next date dialog on 10 June.
        hote->resultatsDialogues = {QDate(2025, 6, 10)};
        test::await(state.choisirDate());
        // The host opens one modal dialog.
        QCOMPARE(hote->dialogues, QStringList{"ModalDialog"});
        QCOMPARE(state.dateChoisie().date(), QDate(2025, 6, 10));
        QCOMPARE(state.nombreStocke(), std::optional<int>(20));
        // This second dialog is dismissed: the day shown and its count stay those of 10 June.
        test::await(state.choisirDate());
        QCOMPARE(hote->dialogues.size(), 2);
        QCOMPARE(state.dateChoisie().date(), QDate(2025, 6, 10));
        QCOMPARE(state.nombreStocke(), std::optional<int>(20));
    }

    void echecDeChargement()
    {
        BovinsPage *page = ouvrir();
        // Dropping the table under an open page makes its reload fail.
        test::executer("DROP TABLE bovins_journalier");
        test::await(page->state()->chargerDonnees());
        QVERIFY(!page->state()->chargement());
        QVERIFY(m_messages.last().first.startsWith("Erreur de chargement : "));
        // A load failure is reported in red.
        QCOMPARE(m_messages.last().second, kRouge);
        // A save that fails says so and frees the button.
        QTest::keyClicks(page->champNombre(), "3");
        enregistrer(page);
        // The save fails against the dropped table too, with its message starting "Erreur : ".
        QVERIFY(m_messages.last().first.startsWith("Erreur : "));
        QVERIFY(page->boutonEnregistrer()->isEnabled());
    }
};

int main(int argc, char **argv)
{
    // The thirty days of history cross a clock change.
    qputenv("TZ", "Europe/Brussels");
    // tzset makes the C library read the new TZ before the application starts, so local dates
    // follow that zone's rules.
    tzset();
    QApplication app(argc, argv);
    // The theme is applied to the whole application, so the pages are drawn themed and the pixel
    // test reads that look back.
    Theme::apply(app);
    TestBovinsPage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bovins_page.moc"
