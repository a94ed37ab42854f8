/*
 * Exercises the manual clocking screen for one group, both through its state object alone and
 * through the full page on a screen stack. Each test starts on a fresh temporary store with the
 * clock frozen at a fixed Tuesday 13:42 and an admin account connected. The free helpers seed
 * workers and clockings and turn the live day back into "type@HH:mm" strings, so expected days can
 * be written as short lists. Tests that open the page then drive tiles, sheets, dialogs and the
 * batch flow with the mouse or keyboard. They check the rows written, the sync engine's write
 * count and the messages the state emits. Tests that need no window build the state directly,
 * sometimes with a fake host that records messages, questions and dialogs.
 */
#include "database/database_helper.h"
#include "platform/connectivity.h"
#include "screens/clocking/feuille_pointage_manuel.h"
#include "screens/clocking/pointage_manuel_page.h"
#include "services/configuration.h"
#include "services/dev_mode.h"
#include "services/regles_pointage.h"
#include "services/sync_engine.h"
#include "widgets/badge.h"
#include "widgets/material_icon.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/ordre_focus.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"
#include "support/smtp_test_server.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <ctime>
#include <memory>

namespace {

// Every worker is added to this one group, and the page and state are built on the same group, so
// every seeded worker is listed.
const QString kGroupe = QStringLiteral("g-abattoir");
// A Tuesday, 13:42: the screen opens on that moment.
const DateHeure kMaintenant = DateHeure::local(2025, 6, 10, 13, 42);
// Midnight of the frozen day: the day every live-row query reads, and the "picked date" case in
// which actions default to 00:00.
const DateHeure kJour = DateHeure::local(2025, 6, 10);

// Shortcut to the shared database singleton, which every seed and check goes through.
DatabaseHelper &db() { return DatabaseHelper::instance(); }

// Rebuilt on each call with the same id, so the group inserted in init() and the one the screen is
// built on match.
GroupeFonction groupe() { return GroupeFonction(kGroupe, QStringLiteral("Abattoir"), QStringLiteral("FF2196F3")); }

// Takes first name then last name, but hands them to the constructor as last name then first name,
// which is the order that constructor takes.
void ajouter(const QString &id, const QString &prenom, const QString &nom)
{
    // The trailing group list makes the worker a member of kGroupe, so the screen lists them.
    test::await(db().insertTravailleur(Travailleur(id, nom, prenom, kGroupe, std::nullopt, std::nullopt),
                                       QStringList{kGroupe}));
}

// "type@HH:mm" on 10 June 2025, ids "<worker>-<n>".
void pointer(const QString &travailleurId, const QStringList &jour)
{
    // The index feeds the row id, so ids stay unique within one call; two calls for the same
    // worker would reuse "w-0", "w-1" and so on.
    for (qsizetype i = 0; i < jour.size(); ++i) {
        // Field 0 is the database type string and field 1 the time; for example "fin_pause@10:15"
        // becomes type fin_pause at 10:15 on the fixed day.
        const QStringList champs = jour.at(i).split(QLatin1Char('@'));
        // Seeded rows are marked synced with a fixed update stamp, so a later rewrite can be seen
        // flipping synced to 0 and changing the stamp.
        test::await(db().insertPointage(Pointage(travailleurId + QLatin1Char('-') + QString::number(i), travailleurId,
                                                 TypePointage::depuisBd(champs.at(0)),
                                                 DateHeure::parseOuEchec(QStringLiteral("2025-06-10T") + champs.at(1)),
                                                 {.synced = true, .updatedAt = QStringLiteral("2025-06-10T05:00:00.000Z")})));
    }
}

// Reads only the rows the store still counts as live for kJour; rows soft-deleted by a rewrite are
// left out.
QList<Pointage> vivants(const QString &travailleurId)
{
    return test::await(db().getPointagesDuJour(travailleurId, kJour));
}

// The live day as "type@HH:mm".
QStringList jour(const QString &travailleurId)
{
    // Keeps the store's row order, so a comparison also checks the order in which the day comes
    // back.
    QStringList r;
    for (const Pointage &p : vivants(travailleurId))
        r << p.type().versBd() + QLatin1Char('@') + p.horodatage().heure().toString(QStringLiteral("HH:mm"));
    return r;
}

// An absent time prints as "-" so it can be compared as text with the data columns.
QString texte(std::optional<QTime> t)
{
    return t ? t->toString(QStringLiteral("HH:mm")) : QStringLiteral("-");
}

// Pause lines as "HH:mm-HH:mm" ("-" for no end).
QStringList lignes(const QList<PauseEntry> &pauses)
{
    // A pause without an end prints as "12:00--": the separator followed by the "-" for the
    // missing end.
    QStringList r;
    for (const PauseEntry &p : pauses)
        r << texte(p.debut) + QLatin1Char('-') + texte(p.fin);
    return r;
}

} // namespace

// Each test slot runs between init() and cleanup(), so every test sees a new store, the frozen
// clock and no leftover window.
class TestPointageManuelPage : public QObject
{
    Q_OBJECT

private:
    // Optional so that init() can build a new temporary store for each test and cleanup() can
    // destroy it.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Fake network service installed as the shared one for the whole run, so no test depends on
    // the machine's real network.
    FakeConnectivityService m_reseau;
    // Owns the window and everything pushed on it; only tests that open the screen fill it, and
    // cleanup() drops it.
    std::unique_ptr<ScreenStack> m_pile;

    // Builds a new stack for each call, pushes the page on it, shows it and waits until the first
    // load is over. The caller gets a page whose tiles already exist.
    PointageManuelPage *ouvrirEcran()
    {
        // Replacing the unique pointer destroys any stack left from an earlier call in the same
        // test.
        m_pile = std::make_unique<ScreenStack>();
        m_pile->resize(800, 900);
        // Created without a parent; the push hands it to the stack, which is then responsible for
        // it.
        auto *page = new PointageManuelPage(groupe());
        m_pile->push(page);
        m_pile->show();
        // QTRY macros return from the enclosing function on failure, which cannot compile in a
        // function that returns a pointer, so the wait runs inside a void lambda. On a timeout the
        // test is marked failed and the page is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!page->state()->chargement(), 10000); }();
        return page;
    }

    // A state loaded without a window.
    static void charger(PointageManuelPageState &state)
    {
        // initState() starts the load, and chargement() stays true until it ends, so the wait is
        // needed before any list is read.
        state.initState();
        QTRY_VERIFY_WITH_TIMEOUT(!state.chargement(), 10000);
    }

    // A default Travailleur comes back when the id is not loaded, so a wrong id shows up as a
    // failing comparison instead of a crash here.
    static Travailleur travailleurDe(const PointageManuelPageState &state, const QString &id)
    {
        for (const Travailleur &t : state.travailleurs())
            if (t.id() == id)
                return t;
        return Travailleur();
    }

    // Only a visible tile with a matching id counts, so a hidden copy left from an earlier build
    // of the list is skipped.
    QWidget *tuile(PointageManuelPage *page, const QString &id)
    {
        for (QWidget *w : page->findChildren<QWidget *>(QStringLiteral("tuileTravailleur")))
            if (w->property("travailleurId").toString() == id && w->isVisible())
                return w;
        return nullptr;
    }

    // Returns null when the tile is missing or no sheet overlay opens in time, so callers must
    // check the result.
    FeuillePointageManuel *ouvrirFeuille(PointageManuelPage *page, const QString &id)
    {
        QWidget *t = tuile(page, id);
        if (!t)
            return nullptr;
        QTest::mouseClick(t, Qt::LeftButton);
        FeuillePointageManuel *feuille = nullptr;
        // The assignment inside the condition leaves feuille null when the wait times out, and the
        // lambda keeps the QTRY return out of this pointer function.
        [&] { QTRY_VERIFY((feuille = test::overlayOuvert<FeuillePointageManuel>(*m_pile)) != nullptr); }();
        return feuille;
    }

    // Clicks the button of the topmost open dialog.
    bool cliquerDialogue(const QString &texteBouton)
    {
        // Waits for a modal dialog among the stack's open overlays before looking for the button.
        ModalDialog *dialogue = nullptr;
        [&] { QTRY_VERIFY((dialogue = test::overlayOuvert<ModalDialog>(*m_pile)) != nullptr); }();
        if (!dialogue)
            return false;
        // Finds the button by its text; false tells the caller that the dialog or the button was
        // not found.
        QPushButton *b = test::bouton(dialogue, texteBouton, true);
        if (!b)
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed before anything asks for the shared connectivity service, so the sync engine
        // and the page see the fake.
        ConnectivityService::setShared(&m_reseau);
        // Creates the sync engine up front, so its write counter exists before any test reads it
        // as a baseline.
        SyncEngine::instance();
        // A long default duration keeps a snack bar on screen while a test reads
        // SnackBar::current().
        SnackBar::setDefaultDurationMs(60000);
    }

    void init()
    {
        // emplace() destroys any previous store before building a new one; an invalid store fails
        // the test before any seed runs.
        QVERIFY(m_magasin.emplace().isValid());
        // Freezes "now" for the screen: defaults such as the 13:42 absence and the open time come
        // from it.
        DevMode::instance().fixerMaintenant(kMaintenant);
        test::connecterCompte({.estAdmin = true});
        // The group must exist in the store before workers are added to it and before the screen
        // loads it.
        test::await(db().insertGroupe(groupe()));
    }

    void cleanup()
    {
        // The stack goes first so that the page and its sheets are gone before the clock and the
        // store they read.
        m_pile.reset();
        // Runs deleteLater() requests still queued, so no object torn down by this test is
        // destroyed during the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Lifts the frozen clock; tests such as dernierJour set their own, and init() sets the
        // usual one again.
        DevMode::instance().fixerMaintenant(std::nullopt);
        // The store is removed last, after every widget built on it has gone.
        m_magasin.reset();
    }

    // ---- The sheet's prefill and the day it writes back ----

    void jourReecrit_data()
    {
        // The prefill is checked against "arrivee", "pauses" and "fin", and the live day after an
        // unchanged save against "apres".
        QTest::addColumn<QStringList>("avant");
        QTest::addColumn<QString>("arrivee");
        QTest::addColumn<QStringList>("pauses");
        QTest::addColumn<QString>("fin");
        QTest::addColumn<QStringList>("apres");

        // With no clockings, the prefill proposes 07:00, one 12:00–12:30 pause and no end, and
        // saving it writes those three rows.
        QTest::newRow("jour vide") << QStringList{} << "07:00" << QStringList{"12:00-12:30"} << "-"
                                   << QStringList{"arrivee@07:00", "debut_pause@12:00", "fin_pause@12:30"};
        // Duplicates collapse to the first of each: 06:50 is kept over 07:10 and 16:00 over 16:30,
        // so the rewrite holds four rows instead of six.
        QTest::newRow("deux arrivées")
            << QStringList{"arrivee@06:50", "arrivee@07:10", "debut_pause@12:00", "fin_pause@12:30",
                           "fin_journee@16:00", "fin_journee@16:30"}
            << "06:50" << QStringList{"12:00-12:30"} << "16:00"
            << QStringList{"arrivee@06:50", "debut_pause@12:00", "fin_pause@12:30", "fin_journee@16:00"};
        // A pause start without its end stays as an open line ("12:00--"), and the rewrite keeps
        // that start with no end.
        QTest::newRow("deux débuts, une fin")
            << QStringList{"arrivee@07:00", "debut_pause@10:00", "fin_pause@10:15", "debut_pause@12:00",
                           "fin_journee@16:00"}
            << "07:00" << QStringList{"10:00-10:15", "12:00--"} << "16:00"
            << QStringList{"arrivee@07:00", "debut_pause@10:00", "fin_pause@10:15", "debut_pause@12:00",
                           "fin_journee@16:00"};
        // A day without pauses gives no pause line, and the rewrite keeps it as it was.
        QTest::newRow("sans pause") << QStringList{"arrivee@07:00", "fin_journee@16:00"} << "07:00" << QStringList{}
                                    << "16:00" << QStringList{"arrivee@07:00", "fin_journee@16:00"};
        // Pause ends with no start before them make no line, so the rewrite drops both of them.
        QTest::newRow("fins de pause seules")
            << QStringList{"arrivee@07:00", "fin_pause@10:00", "fin_pause@11:00", "fin_journee@16:00"} << "07:00"
            << QStringList{} << "16:00" << QStringList{"arrivee@07:00", "fin_journee@16:00"};
        // An absence only is not taken as an arrival: the prefill proposes 07:00, but the flag
        // still reports that clockings existed, and the save replaces the absence with that
        // arrival.
        QTest::newRow("seulement absent") << QStringList{"absent@00:00"} << "07:00" << QStringList{} << "-"
                                          << QStringList{"arrivee@07:00"};
    }
    // One run per data row: the prefill is read from the seeded day, then saved unchanged, and the
    // result is checked in the store, in the sync counter and in the message.
    void jourReecrit()
    {
        QFETCH(QStringList, avant);
        QFETCH(QString, arrivee);
        QFETCH(QStringList, pauses);
        QFETCH(QString, fin);
        QFETCH(QStringList, apres);

        ajouter("w", "Jean", "Dupont");
        pointer("w", avant);
        const QList<Pointage> anciens = vivants("w");
        // Taken before the rewrite so it can be compared with the worked time of the rewritten
        // day.
        const auto tempsAvant = ReglesPointage::tempsTravailleDuJour(anciens);

        // Static and fed directly with the live rows, so the prefill is checked without any
        // widget.
        const PointageManuelPageState::Saisie s = PointageManuelPageState::saisieInitiale(anciens);
        QCOMPARE(texte(s.arrivee), arrivee);
        QCOMPARE(lignes(s.pauses), pauses);
        QCOMPARE(texte(s.fin), fin);
        // True for every row with any seeded clocking, including the absence-only day.
        QCOMPARE(s.avaitPointages, !avant.isEmpty());

        // Saved unchanged.
        PointageManuelPageState state(groupe());
        // A separate state without a window; the store is shared, so its save lands in the same
        // rows that jour() reads.
        charger(state);
        QSignalSpy messages(&state, &PointageManuelPageState::message);
        // Baseline for the write counter, because the engine singleton lives across the whole run.
        const int ecritures = SyncEngine::instance().localWrites();
        // The worker object comes from the loaded state, with the prefill passed back untouched.
        QVERIFY(test::await(state.appliquerPointageManuel(travailleurDe(state, "w"), s.arrivee, s.pauses, s.fin)));
        QCOMPARE(jour("w"), apres);
        // A whole-day rewrite tells the engine exactly once, however many rows it deletes and
        // inserts.
        QCOMPARE(SyncEngine::instance().localWrites(), ecritures + 1);
        QCOMPARE(messages.size(), 1);
        // The message names the worker by first name; argument 1 of the signal carries the colour.
        QCOMPARE(messages[0][0].toString(), QStringLiteral("Pointage enregistré pour Jean"));
        QCOMPARE(messages[0][1].value<QColor>(), QColor::fromRgba(0xFF4CAF50));
        // An unchanged save keeps the worked time.
        if (tempsAvant)
            QCOMPARE(ReglesPointage::tempsTravailleDuJour(vivants("w")), tempsAvant);
        // The old rows are kept, deleted, unsynced and stamped anew; the new ones are unsynced.
        for (const Pointage &p : anciens) {
            // Queried by id without a filter on supprime, because soft-deleted rows are still in
            // the table.
            const QVariantMap ligne = test::lignes("SELECT supprime, synced, updated_at FROM pointages WHERE id = ?",
                                                   {p.id()})
                                          .value(0);
            // A rewrite soft-deletes: the row stays with supprime = 1, and being unsynced with a
            // new stamp lets that deletion be sent.
            QCOMPARE(ligne.value("supprime").toInt(), 1);
            QCOMPARE(ligne.value("synced").toInt(), 0);
            QVERIFY(ligne.value("updated_at").toString() != QStringLiteral("2025-06-10T05:00:00.000Z"));
        }
        // Every row the rewrite inserted has yet to be sent.
        for (const Pointage &p : vivants("w"))
            QVERIFY(!p.synced());
    }

    // The sheet as the user sees it: the prefill, the button's label, the pause line that
    // stays and clearing the end of day.
    void feuille_data()
    {
        // "bouton" is the save button's label, and "existants" says whether the block listing
        // existing clockings is shown.
        QTest::addColumn<QStringList>("avant");
        QTest::addColumn<QString>("bouton");
        QTest::addColumn<bool>("existants");
        // With no clockings there is nothing to update: the button reads "Enregistrer" and the
        // existing block is left out.
        QTest::newRow("jour vide") << QStringList{} << "Enregistrer" << false;
        // An absence counts as existing clockings for the label and the block, even though it
        // gives no prefilled arrival.
        QTest::newRow("seulement absent") << QStringList{"absent@00:00"} << "Mettre à jour" << true;
        QTest::newRow("journée") << QStringList{"arrivee@06:50", "arrivee@07:10", "fin_journee@16:00"}
                                 << "Mettre à jour" << true;
    }
    // Drives one sheet from opening to saving, checking the prefill, the single-line pause rule,
    // clearing the end and the status that results.
    void feuille()
    {
        QFETCH(QStringList, avant);
        QFETCH(QString, bouton);
        QFETCH(bool, existants);

        ajouter("w", "Jean", "Dupont");
        pointer("w", avant);
        PointageManuelPage *page = ouvrirEcran();
        FeuillePointageManuel *f = ouvrirFeuille(page, "w");
        QVERIFY(f);
        // The final true asks the helper for a matching button; a null result fails here.
        QVERIFY(test::bouton(f, bouton, true));
        QCOMPARE(f->findChild<QWidget *>("pointagesExistants") != nullptr, existants);
        // The arrival field's text is the prefilled time, used again below to build the expected
        // day.
        const QString arrivee = f->findChild<QPushButton *>("heureArrivee")->text();
        // The earliest arrival wins when two exist (06:50 over 07:10); an empty or absence-only
        // day falls back to 07:00.
        QCOMPARE(arrivee, avant.isEmpty() || avant.first().startsWith("absent") ? QStringLiteral("07:00")
                                                                                   : QStringLiteral("06:50"));

        // The only pause line cannot go (removing it lost the day's pauses); with two lines
        // both can, and one is left. A set end of day can be cleared.
        const auto retiresVisibles = [f]() {
            // Counts only visible remove buttons, because hidden ones are still children of the
            // sheet.
            int n = 0;
            for (QToolButton *b : f->findChildren<QToolButton *>())
                if (b->objectName().startsWith("retirerPause_") && b->isVisible())
                    ++n;
            return n;
        };
        // A visible button with that object name, or null; clicking a null widget would fail the
        // test at that point.
        const auto retirer = [f](const QString &nom) {
            for (QToolButton *b : f->findChildren<QToolButton *>(nom))
                if (b->isVisible())
                    return b;
            return static_cast<QToolButton *>(nullptr);
        };
        // A day of clockings without pause starts with no line; "Ajouter pause" gives one.
        if (f->saisie().pauses.isEmpty())
            QTest::mouseClick(f->findChild<QPushButton *>("ajouterPause"), Qt::LeftButton);
        // After the branch above, every data row has exactly one pause line: the prefilled
        // 12:00–12:30 or the one the add button made.
        const QStringList seule = lignes(f->saisie().pauses);
        QCOMPARE(seule.size(), 1);
        // With a single line its remove button is hidden.
        QCOMPARE(retiresVisibles(), 0);
        // Even a press the user cannot make leaves the line.
        for (QToolButton *b : f->findChildren<QToolButton *>("retirerPause_1"))
            b->click();
        // click() fires even on a hidden button, so the model itself must refuse to drop the last
        // line.
        QCOMPARE(lignes(f->saisie().pauses), seule);
        QTest::mouseClick(f->findChild<QPushButton *>("ajouterPause"), Qt::LeftButton);
        // A second line shows both remove buttons.
        QCOMPARE(retiresVisibles(), 2);
        QTest::mouseClick(retirer("retirerPause_2"), Qt::LeftButton);
        // Back to one line, the remove buttons hide again, and the line left is the first one.
        QCOMPARE(retiresVisibles(), 0);
        QCOMPARE(lignes(f->saisie().pauses), seule);
        if (auto *effacer = f->findChild<QToolButton *>("effacerFin"); effacer && effacer->isVisible())
            QTest::mouseClick(effacer, Qt::LeftButton);
        // With no end, the field shows its placeholder instead of a time, whether or not the cross
        // was there to press.
        QCOMPARE(f->findChild<QPushButton *>("heureFin")->text(), QStringLiteral("Heure de fin (optionnel)"));
        // Same label as checked above, so this is the sheet's save action.
        QTest::mouseClick(test::bouton(f, bouton, true), Qt::LeftButton);
        // "12:00-12:30" splits into its two ends; the expected rows follow.
        const QStringList bornes = seule.first().split('-');
        // The day rewritten from the sheet: the prefilled arrival, the remaining pause and no end
        // of day.
        QTRY_COMPARE(jour("w"), (QStringList{"arrivee@" + arrivee, "debut_pause@" + bornes.at(0),
                                             "fin_pause@" + bornes.at(1)}));
        // A successful save closes the sheet.
        QTRY_VERIFY(!page->state()->feuilleOuverte());
        // An arrival with no end of day reads as at work.
        QTRY_COMPARE(page->state()->statutLabel(travailleurDe(*page->state(), "w")), QStringLiteral("Au travail"));
    }

    // The tiles from the keyboard: Tab reaches the first, Up and Down move between them, the
    // focused one draws its ring, Space or Enter opens its sheet as a tap does.
    void tuilesAuClavier_data()
    {
        // Both keys must open a sheet as a tap does.
        QTest::addColumn<int>("touche");
        QTest::newRow("Espace") << int(Qt::Key_Space);
        QTest::newRow("Entrée") << int(Qt::Key_Enter);
    }
    // Focus is moved only with the keyboard: Tab reaches the list, then the arrows move within it.
    void tuilesAuClavier()
    {
        QFETCH(int, touche);
        ajouter("a", "Anne", "Alpha");
        ajouter("b", "Bruno", "Beta");
        ajouter("c", "Chloé", "Gamma");
        PointageManuelPage *page = ouvrirEcran();
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        // Tiles in list order, so index 0 is the first one a Tab reaches.
        const QList<QWidget *> tuiles{tuile(page, "a"), tuile(page, "b"), tuile(page, "c")};
        QVERIFY(tuiles.at(0) && tuiles.at(1) && tuiles.at(2));
        const auto focus = [] { return QApplication::focusWidget(); };
        // Keys go to the focused widget, or to the window when nothing has focus yet.
        const auto taper = [&](int t) {
            // Qt::Key_Enter is the keypad key, so it is sent with the keypad modifier that a real
            // press of it carries.
            QTest::keyClick(focus() ? focus() : static_cast<QWidget *>(m_pile.get()), Qt::Key(t),
                            t == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        };
        // Up to 40 Tabs to cross the page's other controls; the loop stops as soon as any tile
        // holds the focus.
        for (int i = 0; i < 40 && !tuiles.contains(focus()); ++i)
            taper(Qt::Key_Tab);
        // The first tile reached must be the first in the list, not any other.
        QCOMPARE(focus(), tuiles.at(0));
        // The ring child is shown only for the focused tile, and it may appear after the focus
        // change, so the check waits.
        QTRY_VERIFY(tuiles.at(0)->findChild<QWidget *>("anneauFocus")->isVisible());
        // Two Downs from the first tile reach the third, and one Up goes back to the second.
        taper(Qt::Key_Down);
        taper(Qt::Key_Down);
        QCOMPARE(focus(), tuiles.at(2));
        taper(Qt::Key_Up);
        QCOMPARE(focus(), tuiles.at(1));
        taper(touche);
        FeuillePointageManuel *f = nullptr;
        QTRY_VERIFY((f = test::overlayOuvert<FeuillePointageManuel>(*m_pile)) != nullptr);
        // The sheet that opened is the second tile's: its full name, first name then last name.
        QCOMPARE(f->findChild<QLabel *>("nomTravailleur")->text(), QStringLiteral("Bruno Beta"));
    }

    // From the keyboard alone: the sheet's controls in reading order (a pause line made after
    // its buttons sits above them), and once it is saved the worker's tile, built again, has
    // the focus back: the arrows go on from it.
    void feuilleAuClavier()
    {
        // Three workers, so that after the save Home and End can land on two different tiles.
        ajouter("a", "Anne", "Alpha");
        ajouter("b", "Bruno", "Beta");
        ajouter("c", "Chloé", "Gamma");
        PointageManuelPage *page = ouvrirEcran();
        // Key events need an active window, so the window is activated and the test waits for it.
        m_pile->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        // Focus is set on the tile before the key is sent, so Space is taken as that tile's key
        // press.
        tuile(page, "b")->setFocus();
        QTest::keyClick(tuile(page, "b"), Qt::Key_Space);
        FeuillePointageManuel *f = nullptr;
        QTRY_VERIFY((f = test::overlayOuvert<FeuillePointageManuel>(*m_pile)) != nullptr);
        // A pause line is needed before the Tab order can be checked.
        if (f->saisie().pauses.isEmpty())
            QTest::mouseClick(f->findChild<QPushButton *>("ajouterPause"), Qt::LeftButton);
        // The pause line's start button may appear after the click is processed, so the test waits
        // until it exists and is visible.
        QTRY_VERIFY(f->findChild<QPushButton *>("debutPause_1") && f->findChild<QPushButton *>("debutPause_1")->isVisible());
        // Walks the Tab chain from the arrival field, staying within the sheet's panel.
        const QList<QWidget *> parcours = test::parcoursTab(f->findChild<QPushButton *>("heureArrivee"), f->panel());
        // No step in the walk may go back up the panel; a new pause line that sits after its
        // buttons in the chain would show here.
        QCOMPARE(test::retoursEnArriere(parcours, f->panel()), QStringList());
        const QStringList noms = test::noms(parcours);
        QVERIFY(noms.contains("debutPause_1"));
        // The pause end comes before the save button in the walk.
        QVERIFY(noms.indexOf("finPause_1") < noms.indexOf("valider"));

        auto *valider = f->findChild<QPushButton *>("valider");
        valider->setFocus();
        // Space saves the sheet just as a click would.
        QTest::keyClick(valider, Qt::Key_Space);
        // Waiting for the store keeps the focus check below from running before the save.
        QTRY_VERIFY(!jour("b").isEmpty());
        // Compared with a fresh lookup because the list is built again after the save; the old
        // tile pointer may no longer be the focused one.
        QTRY_COMPARE(QApplication::focusWidget(), tuile(page, "b"));
        // The keys go on from it: Home and End reach both ends of the list.
        const auto idFocalise = [] { return QApplication::focusWidget()->property("travailleurId").toString(); };
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        const QString premier = idFocalise();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        // Home and End must land on two different tiles, which shows the keys act from the
        // restored focus.
        QVERIFY(!premier.isEmpty() && !idFocalise().isEmpty() && premier != idFocalise());
    }

    // Lines follow the pause starts; a line is added, another removed, and the rest follows.
    // The status filter's funnel: outlined while the filter is empty, filled once a status is
    // chosen, outlined again when it is emptied.
    void entonnoirDuFiltre()
    {
        // No workers are needed: only the filter button's icon is checked.
        PointageManuelPage *page = ouvrirEcran();
        QToolButton *filtre = nullptr;
        // Found by its tooltip; if several buttons had it, the last one found would be kept.
        for (QToolButton *b : page->findChildren<QToolButton *>())
            if (b->toolTip() == QStringLiteral("Filtrer par statut"))
                filtre = b;
        QVERIFY(filtre);
        // Draws the reference icon as it is drawn on the page: white, 24 pixels.
        const auto dessin = [](const QString &nom) { return materialPixmap(nom, Qt::white, 24).toImage(); };
        // The button's current icon, rendered at the same size so that the images can be compared.
        const auto icone = [&] { return filtre->icon().pixmap(QSize(24, 24)).toImage(); };
        QCOMPARE(icone(), dessin(QStringLiteral("filter_alt_outlined")));
        // Toggling one status on fills the funnel, and toggling the same one again empties the
        // filter.
        page->state()->basculerFiltreStatut(QStringLiteral("Absent"));
        QTRY_COMPARE(icone(), dessin(QStringLiteral("filter_alt")));
        page->state()->basculerFiltreStatut(QStringLiteral("Absent"));
        QTRY_COMPARE(icone(), dessin(QStringLiteral("filter_alt_outlined")));
        // The outlined and the off funnels draw differently, so the comparisons above can tell
        // them apart.
        QVERIFY(dessin(QStringLiteral("filter_alt_outlined")) != dessin(QStringLiteral("filter_alt_off")));
    }

    // A day with a closed pause and an open one, shown as numbered lines that renumber when one
    // goes.
    void lignesPause()
    {
        ajouter("w", "Jean", "Dupont");
        pointer("w", {"arrivee@07:00", "debut_pause@10:00", "fin_pause@10:15", "debut_pause@12:00"});
        PointageManuelPage *page = ouvrirEcran();
        FeuillePointageManuel *f = ouvrirFeuille(page, "w");
        QVERIFY(f);
        const auto champ = [f](const QString &nom) -> QString {
            for (QPushButton *b : f->findChildren<QPushButton *>(nom))
                if (b->isVisible())
                    return b->text();
            return QString();
        };
        QCOMPARE(champ("debutPause_1"), QStringLiteral("10:00"));
        QCOMPARE(champ("finPause_1"), QStringLiteral("10:15"));
        QCOMPARE(champ("debutPause_2"), QStringLiteral("12:00"));
        // A missing end shows a placeholder made of "Fin" and the line number.
        QCOMPARE(champ("finPause_2"), QStringLiteral("Fin 2"));
        QTest::mouseClick(f->findChild<QPushButton *>("ajouterPause"), Qt::LeftButton);
        // The new line gets 15:00–15:15 as its start and end.
        QCOMPARE(champ("debutPause_3"), QStringLiteral("15:00"));
        QCOMPARE(champ("finPause_3"), QStringLiteral("15:15"));
        for (QToolButton *b : f->findChildren<QToolButton *>("retirerPause_1"))
            if (b->isVisible())
                QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(champ("debutPause_1"), QStringLiteral("12:00"));
        QCOMPARE(champ("finPause_1"), QStringLiteral("Fin 1"));
        QCOMPARE(champ("debutPause_3"), QString());
        // The open 12:00 pause and the added 15:00–15:15 pause are what remain in the sheet's
        // model.
        QCOMPARE(lignes(f->saisie().pauses), (QStringList{"12:00--", "15:00-15:15"}));
        QTest::mouseClick(test::bouton(f, "Mettre à jour", true), Qt::LeftButton);
        // The open pause is saved as a start with no end, and the closed one as both of its rows.
        QTRY_COMPARE(jour("w"), (QStringList{"arrivee@07:00", "debut_pause@12:00", "debut_pause@15:00", "fin_pause@15:15"}));
    }

    // A field's picker opens on 08:00 when empty; a picked time replaces the value.
    void champHeure()
    {
        // A worker without clockings, so the sheet's end field starts empty.
        ajouter("w", "Jean", "Dupont");
        PointageManuelPage *page = ouvrirEcran();
        FeuillePointageManuel *f = ouvrirFeuille(page, "w");
        QVERIFY(f);
        QTest::mouseClick(f->findChild<QPushButton *>("heureFin"), Qt::LeftButton);
        ModalDialog *dialogue = nullptr;
        QTRY_VERIFY((dialogue = test::overlayOuvert<ModalDialog>(*m_pile)) != nullptr);
        auto *edit = dialogue->findChild<QTimeEdit *>();
        // An empty field's picker starts at 08:00.
        QCOMPARE(edit->time(), QTime(8, 0));
        edit->setTime(QTime(15, 45));
        // The field takes the picked time only once the dialog is confirmed with OK.
        QVERIFY(cliquerDialogue("OK"));
        QTRY_COMPARE(f->findChild<QPushButton *>("heureFin")->text(), QStringLiteral("15:45"));
        // The sheet's model holds the same time that the button shows.
        QCOMPARE(f->saisie().fin, std::optional<QTime>(QTime(15, 45)));
    }

    // A store failure in the middle of the rewrite: the day is left as it was, the message is
    // red, the screen reloads and another sheet can be opened.
    void echecEnCoursDEcriture()
    {
        // A two-row day whose rewrite must insert a fin_journee row again.
        ajouter("w", "Jean", "Dupont");
        pointer("w", {"arrivee@07:00", "fin_journee@16:00"});
        const QList<Pointage> avant = vivants("w");
        // The trigger aborts every insert of an end-of-day row, so the rewrite fails partway,
        // after the arrival has been written.
        test::executer("CREATE TRIGGER panne BEFORE INSERT ON pointages WHEN NEW.type = 'fin_journee' "
                       "BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
        PointageManuelPage *page = ouvrirEcran();
        // Spied on before the sheet opens, so the error message is caught.
        QSignalSpy messages(page->state(), &PointageManuelPageState::message);
        FeuillePointageManuel *f = ouvrirFeuille(page, "w");
        QVERIFY(f);
        QTest::mouseClick(test::bouton(f, "Mettre à jour", true), Qt::LeftButton);
        QTRY_COMPARE(messages.size(), 1);
        // The store's error text is passed on within the message.
        QVERIFY(messages[0][0].toString().contains(QStringLiteral("disque plein")));
        // Argument 1 carries the theme's error colour.
        QCOMPARE(messages[0][1].value<QColor>(), QColor::fromRgba(Theme::error));
        // The old rows are still live, so the soft-delete was undone together with the failed
        // insert.
        QCOMPARE(vivants("w"), avant);
        // Two rows in the whole table, deleted ones included: the arrival inserted before the
        // failure is gone too.
        QCOMPARE(test::lignes("SELECT COUNT(*) AS n FROM pointages").value(0).value("n").toInt(), 2);
        // Even on failure the sheet closes and the screen reloads, and only after that can a new
        // sheet be opened.
        QTRY_VERIFY(!page->state()->feuilleOuverte());
        QTRY_VERIFY(!page->state()->chargement());
        QVERIFY(ouvrirFeuille(page, "w"));
    }

    // A double tap opens one sheet.
    void doubleTap()
    {
        // A worker without clockings, so a click opens an empty sheet.
        ajouter("w", "Jean", "Dupont");
        PointageManuelPage *page = ouvrirEcran();
        QWidget *t = tuile(page, "w");
        QVERIFY(t);
        QTest::mouseClick(t, Qt::LeftButton);
        // The second click arrives before the first sheet has finished opening.
        QTest::mouseClick(t, Qt::LeftButton);
        QTRY_VERIFY(test::overlayOuvert<FeuillePointageManuel>(*m_pile));
        // A short wait gives a second sheet time to open if one were going to.
        QTest::qWait(50);
        int ouvertes = 0;
        // Counts only open manual sheets among all the overlays on the stack.
        for (OverlayPanel *o : m_pile->overlays())
            if (qobject_cast<FeuillePointageManuel *>(o) && o->isOpen())
                ++ouvertes;
        QCOMPARE(ouvertes, 1);
    }

    // Absent replaces the day; a day already only absent gets no second notice.
    void absent()
    {
        // Notices need recipients: without this parameter, no notice would be queued.
        test::await(db().setParametre("email_destinataires", "rh@tavelin.test"));
        ajouter("w", "Jean", "Dupont");
        // An arrival the absence must replace.
        pointer("w", {"arrivee@07:00"});
        PointageManuelPageState state(groupe());
        charger(state);
        QSignalSpy messages(&state, &PointageManuelPageState::message);
        const auto avis = [] {
            return test::lignes("SELECT COUNT(*) AS n FROM notifications_email").value(0).value("n").toInt();
        };
        // The state is awaited directly; its result is true on success.
        QVERIFY(test::await(state.appliquerAbsent(travailleurDe(state, "w"))));
        // At the moment the screen was opened; the notice queued, its send's ending after.
        QCOMPARE(jour("w"), QStringList{"absent@13:42"});
        // One queued notice for the first absence of the day.
        QCOMPARE(avis(), 1);
        QVERIFY(!messages.isEmpty());
        QCOMPARE(messages.first()[0].toString(), QStringLiteral("Jean marqué absent"));
        // The first message comes at once, and the notice's state is reported by a later message.
        QTRY_COMPARE(messages.last()[0].toString(), QStringLiteral("Jean marqué absent — email en attente"));
        const qsizetype avant = messages.size();
        // The day is already only absent, so the call rewrites nothing new and queues no notice.
        QVERIFY(test::await(state.appliquerAbsent(travailleurDe(state, "w"))));
        QCOMPARE(jour("w"), QStringList{"absent@13:42"});
        QCOMPARE(avis(), 1);
        // Exactly one message this time, without any notice suffix.
        QCOMPARE(messages.size(), avant + 1);
        QCOMPARE(messages.last()[0].toString(), QStringLiteral("Jean marqué absent"));
        // After a picked date: 00:00 of it; technical unemployment sends nothing.
        test::await(state.setJour(QDate(2025, 6, 10)));
        // Technical unemployment replaces the absence.
        QVERIFY(test::await(state.appliquerChomage(travailleurDe(state, "w"))));
        QCOMPARE(jour("w"), QStringList{"chomage_technique@00:00"});
        QCOMPARE(messages.last()[0].toString(), QStringLiteral("Jean en chômage technique"));
        // No notice is queued for technical unemployment.
        QCOMPARE(avis(), 1);
        QVERIFY(test::await(state.appliquerAbsent(travailleurDe(state, "w"))));
        // The day was no longer absence-only, so a new absence queues a second notice.
        QCOMPARE(avis(), 2);
    }

    // A mail server that takes the link and does not greet: the tile shows the absence and the
    // snack bar comes at once, another worker's sheet opens meanwhile, and the notice's ending
    // comes once the server has answered.
    void absentServeurMuet()
    {
        // A local test mail server set to hold its greeting, so any send waits on it.
        test::SmtpTestServer serveur(QStringLiteral("expediteur@tavelin.test"), QStringLiteral("abcdwxyzabcdwxyz"),
                                     {.holdGreeting = true});
        // Failing to bind shows the server's error text.
        QVERIFY2(serveur.start(), qPrintable(serveur.errorString()));
        // Points the app's mail settings at this server; the last line puts them back.
        serveur.installConfiguration();
        test::await(db().setParametre("email_destinataires", "rh@tavelin.test"));
        ajouter("w", "Jean", "Dupont");
        ajouter("x", "Marie", "Curie");
        PointageManuelPage *page = ouvrirEcran();
        // greetingHeld fires once a client connects and the greeting is held back.
        QSignalSpy accueils(&serveur, &test::SmtpTestServer::greetingHeld);
        QSignalSpy messages(page->state(), &PointageManuelPageState::message);
        FeuillePointageManuel *feuille = ouvrirFeuille(page, "w");
        QVERIFY(feuille);
        // The sheet's own absence button.
        QTest::mouseClick(feuille->findChild<QPushButton *>(QStringLiteral("absent")), Qt::LeftButton);
        // The signal may already have fired before the spy's wait starts, so its count is checked
        // first.
        QVERIFY(accueils.count() > 0 || accueils.wait(30000));
        const auto statut = [&] {
            QWidget *t = tuile(page, "w");
            auto *badge = t ? t->findChild<StatusBadge *>() : nullptr;
            return badge ? badge->text() : QString();
        };
        // The tile's badge shows the absence while the mail send is still blocked.
        QTRY_COMPARE(statut(), QStringLiteral("Absent"));
        // The snack bar appears at once, without waiting for the mail.
        QCOMPARE(SnackBar::current(page)->text(), QStringLiteral("Jean marqué absent"));
        // Only the first message has come; the notice's outcome is still pending.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(jour("w"), QStringList{"absent@13:42"});
        // Another worker is taken while the send waits.
        FeuillePointageManuel *autre = ouvrirFeuille(page, "x");
        QVERIFY(autre);
        QCOMPARE(autre->findChild<QLabel *>(QStringLiteral("nomTravailleur"))->text(), QStringLiteral("Marie Curie"));
        // Exactly one greeting is held, which is the absence notice's connection.
        QCOMPARE(serveur.heldGreetings(), 1);
        // Releasing it lets the send go on; the call returns how many greetings were released.
        QCOMPARE(serveur.releaseGreetings(), 1);
        QSignalSpy recus(&serveur, &test::SmtpTestServer::messageReceived);
        // Waits until the server has received the mail.
        QVERIFY(recus.wait(30000));
        QTRY_COMPARE(messages.size(), 2);
        // The second message reports the notice as sent.
        QCOMPARE(messages[1][0].toString(), QStringLiteral("Jean marqué absent — email envoyé"));
        // Puts back the settings that installConfiguration() changed, so later tests do not use
        // this server.
        Configuration::resetForTesting();
    }

    // ---- Tiles, filter and sort ----

    void liste()
    {
        // Last names run against the ids, so ordering by last name would put b before a.
        ajouter("a", "Anne", "Zola");
        ajouter("b", "Bruno", "Yves");
        ajouter("c", "Chloé", "Xavier");
        ajouter("d", "Denis", "Weber");
        // Two arrivals and an end: "a" is finished for the day.
        pointer("a", {"arrivee@06:50", "arrivee@07:10", "fin_journee@16:00"});
        pointer("b", {"absent@00:00"});
        pointer("c", {"arrivee@07:00"});
        PointageManuelPageState state(groupe());
        charger(state);
        auto ids = [&state] {
            QStringList r;
            for (const Travailleur &t : state.travailleursVisibles())
                r << t.id();
            return r;
        };
        // The default order is not last-name order: d with no clockings, c at work, a finished, b
        // absent.
        QCOMPARE(ids(), (QStringList{"d", "c", "a", "b"}));
        // Earliest arrival to end of day; a day with only an arrival shows that time alone, and a
        // day with no clockings shows nothing.
        QCOMPARE(state.texteHeures(travailleurDe(state, "a")), QStringLiteral("06:50 → 16:00"));
        QCOMPARE(state.texteHeures(travailleurDe(state, "c")), QStringLiteral("07:00"));
        QCOMPARE(state.texteHeures(travailleurDe(state, "d")), QString());
        // Two statuses chosen: the finished and the absent workers remain.
        state.basculerFiltreStatut("Terminé");
        state.basculerFiltreStatut("Absent");
        QCOMPARE(ids(), (QStringList{"a", "b"}));
        // Changing the sort leaves these two in the same order.
        state.basculerTri();
        QCOMPARE(ids(), (QStringList{"a", "b"}));
        // Both statuses toggled off empty the filter; all four come back, now in id order under
        // the changed sort.
        state.basculerFiltreStatut("Terminé");
        state.basculerFiltreStatut("Absent");
        QCOMPARE(ids(), (QStringList{"a", "b", "c", "d"}));
    }

    // Tomorrow by the calendar: 24 hours later would be the day after on the night of a
    // clock change.
    void dernierJour_data()
    {
        // A local time and the latest date the picker must allow.
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QDate>("dernier");
        // On the eve of the spring change, 23:30 plus 24 hours passes a 23-hour day and lands at
        // 00:30 two days on; the calendar gives the next day.
        QTest::newRow("veille du passage à l'heure d'été") << "2025-03-29T23:30:00" << QDate(2025, 3, 30);
        // At 00:30 on the 25-hour day, 24 hours later is still 23:30 of the same day; the calendar
        // gives the next day.
        QTest::newRow("jour du passage à l'heure d'hiver") << "2025-10-26T00:30:00" << QDate(2025, 10, 27);
        // The next day crosses into the following year.
        QTest::newRow("fin d'année") << "2025-12-31T23:59:00" << QDate(2026, 1, 1);
    }
    void dernierJour()
    {
        QFETCH(QString, iso);
        QFETCH(QDate, dernier);
        const DateHeure maintenant = DateHeure::parseOuEchec(iso);
        // Checked as a pure function first, then through the picker built on the page.
        QCOMPARE(PointageManuelPageState::dernierJour(maintenant), dernier);
        // The screen built after this line reads this moment as now.
        DevMode::instance().fixerMaintenant(maintenant);
        PointageManuelPage *page = ouvrirEcran();
        // The date bar opens the date picker dialog.
        QTest::mouseClick(page->findChild<QPushButton *>("barreDate"), Qt::LeftButton);
        ModalDialog *dialogue = nullptr;
        QTRY_VERIFY((dialogue = test::overlayOuvert<ModalDialog>(*m_pile)) != nullptr);
        auto *calendrier = dialogue->findChild<QCalendarWidget *>();
        QCOMPARE(calendrier->maximumDate(), dernier);
        // The lower bound is fixed and does not depend on now.
        QCOMPARE(calendrier->minimumDate(), QDate(2020, 1, 1));
        // Cancel closes the picker without changing the day.
        QVERIFY(cliquerDialogue("Annuler"));
    }

    // ---- Batch ----

    void textesLot_data()
    {
        // The same count is used for the eligible, excluded and ignored numbers.
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("eligibles");
        QTest::addColumn<QString>("exclus");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("resultat");
        // Zero takes the singular, and a result with nothing ignored has no bracketed part.
        QTest::newRow("0") << 0 << "0 travailleur éligible" << "0 exclu (absent/chômage)"
                           << "Appliquer \"Fin pause\" à 09:05 pour 0 travailleur ?"
                           << "Fin pause enregistré pour 0 travailleur";
        QTest::newRow("1") << 1 << "1 travailleur éligible" << "1 exclu (absent/chômage)"
                           << "Appliquer \"Fin pause\" à 09:05 pour 1 travailleur ?"
                           << "Fin pause enregistré pour 1 travailleur (1 ignoré)";
        // Two takes the plural in every text, including "ignorés".
        QTest::newRow("2") << 2 << "2 travailleurs éligibles" << "2 exclus (absent/chômage)"
                           << "Appliquer \"Fin pause\" à 09:05 pour 2 travailleurs ?"
                           << "Fin pause enregistré pour 2 travailleurs (2 ignorés)";
    }
    void textesLot()
    {
        QFETCH(int, n);
        QFETCH(QString, eligibles);
        QFETCH(QString, exclus);
        QFETCH(QString, confirmation);
        QFETCH(QString, resultat);
        // Static text builders, checked without any state.
        QCOMPARE(PointageManuelPageState::texteEligibles(n), eligibles);
        QCOMPARE(PointageManuelPageState::texteExclus(n), exclus);
        // The time is printed as HH:mm, so 9:05 reads "09:05".
        QCOMPARE(PointageManuelPageState::texteConfirmation(TypePointage::finPause, QTime(9, 5), n), confirmation);
        QCOMPARE(PointageManuelPageState::texteResultatLot(TypePointage::finPause, n, n), resultat);
    }

    // The whole flow of the group of three: one without clockings, one at work, one absent.
    void lotExemple()
    {
        // Three workers: none with clockings, one at work and one absent.
        ajouter("a", "Anne", "Martin");
        ajouter("b", "Bruno", "Petit");
        ajouter("c", "Chloé", "Roux");
        pointer("b", {"arrivee@07:00"});
        pointer("c", {"absent@00:00"});
        PointageManuelPage *page = ouvrirEcran();
        QSignalSpy messages(page->state(), &PointageManuelPageState::message);
        // The group action opens the batch sheet.
        QTest::mouseClick(page->findChild<QToolButton *>("pointerGroupe"), Qt::LeftButton);
        FeuilleLot *lot = nullptr;
        QTRY_VERIFY((lot = test::overlayOuvert<FeuilleLot>(*m_pile)) != nullptr);
        QCOMPARE(lot->findChild<QLabel *>("eligibles")->text(), QStringLiteral("2 travailleurs éligibles"));
        // The absent worker is excluded.
        QCOMPARE(lot->findChild<QLabel *>("exclus")->text(), QStringLiteral("1 exclu (absent/chômage)"));
        QTest::mouseClick(lot->findChild<QPushButton *>("lot_arrivee"), Qt::LeftButton);
        ModalDialog *heure = nullptr;
        QTRY_VERIFY((heure = test::overlayOuvert<ModalDialog>(*m_pile)) != nullptr);
        // The arrival's time picker starts at 07:00.
        QCOMPARE(heure->findChild<QTimeEdit *>()->time(), QTime(7, 0));
        QVERIFY(cliquerDialogue("OK"));
        ModalDialog *confirmation = nullptr;
        // The confirmation is a second dialog, told apart from the time picker by its title.
        QTRY_VERIFY((confirmation = test::overlayOuvert<ModalDialog>(*m_pile)) != nullptr
                    && confirmation->title() == QStringLiteral("Confirmer"));
        bool texteVu = false;
        // Any label of the dialog may carry the question.
        for (QLabel *l : confirmation->findChildren<QLabel *>())
            texteVu |= l->text() == QStringLiteral("Appliquer \"Arrivée\" à 07:00 pour 2 travailleurs ?");
        QVERIFY(texteVu);
        // A second press while the flow runs starts nothing.
        page->state()->pointageLot();
        QVERIFY(cliquerDialogue("Confirmer"));
        QTRY_COMPARE(messages.size(), 1);
        // The count is one: "b" already had an arrival at 07:00 and gets no second row, and no
        // ignored count is shown.
        QCOMPARE(messages[0][0].toString(), QStringLiteral("Arrivée enregistré pour 1 travailleur"));
        QCOMPARE(jour("a"), QStringList{"arrivee@07:00"});
        QCOMPARE(jour("b"), QStringList{"arrivee@07:00"});
        // The absent worker's day is left untouched.
        QCOMPARE(jour("c"), QStringList{"absent@00:00"});
        // The running flag drops once the flow ends.
        QTRY_VERIFY(!page->state()->lotEnCours());
        // The worker who had no clockings is now at work.
        QCOMPARE(page->state()->statutLabel(travailleurDe(*page->state(), "a")), QStringLiteral("Au travail"));
    }

    // The batch sheet opens with the focus on its first action, its ring drawn: Enter at once
    // goes on to the time (no Tab first).
    void lotOuvertSurSaPremiereAction()
    {
        // One worker is enough for the batch sheet to open.
        ajouter("a", "Anne", "Martin");
        PointageManuelPage *page = ouvrirEcran();
        m_pile->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        QTest::mouseClick(page->findChild<QToolButton *>("pointerGroupe"), Qt::LeftButton);
        FeuilleLot *lot = nullptr;
        QTRY_VERIFY((lot = test::overlayOuvert<FeuilleLot>(*m_pile)) != nullptr);
        auto *arrivee = lot->findChild<QPushButton *>("lot_arrivee");
        // The first action has the focus as soon as the sheet opens, with no Tab needed.
        QTRY_COMPARE(QApplication::focusWidget(), arrivee);
        // Its focus ring is drawn at once.
        QVERIFY(arrivee->findChild<QWidget *>(QStringLiteral("kitAnneauFocus"))->isVisible());
        // Return on that action opens the time picker.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ModalDialog *heure = nullptr;
        QTRY_VERIFY((heure = test::overlayOuvert<ModalDialog>(*m_pile)) != nullptr);
        QVERIFY(heure->findChild<QTimeEdit *>());
    }

    // The end of day's cross, pressed from the keyboard, clears the time and leaves the focus
    // on the end of day's field (it hides itself; the focus went back to the top).
    void effacerFinGardeLeFocus()
    {
        // A day with an end of day, so the clearing cross is shown.
        ajouter("b", "Bruno", "Petit");
        pointer("b", {"arrivee@07:00", "fin_journee@15:00"});
        PointageManuelPage *page = ouvrirEcran();
        m_pile->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        tuile(page, "b")->setFocus();
        // The sheet is opened from the keyboard, as a user without a mouse would.
        QTest::keyClick(tuile(page, "b"), Qt::Key_Space);
        FeuillePointageManuel *f = nullptr;
        QTRY_VERIFY((f = test::overlayOuvert<FeuillePointageManuel>(*m_pile)) != nullptr);
        auto *effacer = f->findChild<QToolButton *>("effacerFin");
        QTRY_VERIFY(effacer->isVisible());
        // A Tab focus reason, so the button takes the focus as it would from Tab.
        effacer->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(effacer->hasFocus());
        QTest::keyClick(effacer, Qt::Key_Return);
        // Return on the cross clears the end at once.
        QVERIFY(!f->saisie().fin.has_value());
        // The cross hides when there is no end.
        QVERIFY(!effacer->isVisible());
        // The focus moves to the end field instead of leaving with the hidden cross.
        QCOMPARE(QApplication::focusWidget(), f->findChild<QPushButton *>("heureFin"));
    }

    // "Début Pause" offers the opening time, and 00:00 once a date is picked.
    void heureOfferte()
    {
        // Index 1 is the pause start: at the open moment it offers that moment's time, 13:42.
        QCOMPARE(PointageManuelPageState::actionsLot(kMaintenant).at(1).heureParDefaut, QTime(13, 42));
        // At midnight, the case of a picked date, it offers 00:00.
        QCOMPARE(PointageManuelPageState::actionsLot(kJour).at(1).heureParDefaut, QTime(0, 0));
        // Index 0, the arrival, offers 07:00 whatever the moment.
        QCOMPARE(PointageManuelPageState::actionsLot(kMaintenant).at(0).heureParDefaut, QTime(7, 0));
    }

    // A group in which no worker can take a batch clocking.
    void aucunEligible()
    {
        ajouter("a", "Anne", "Martin");
        // Technical unemployment excludes the only worker.
        pointer("a", {"chomage_technique@00:00"});
        PointageManuelPage *page = ouvrirEcran();
        QSignalSpy messages(page->state(), &PointageManuelPageState::message);
        QTest::mouseClick(page->findChild<QToolButton *>("pointerGroupe"), Qt::LeftButton);
        // The press shows a message instead of a sheet.
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages[0][0].toString(), QStringLiteral("Aucun travailleur éligible pour le pointage en lot"));
        // The signal's third argument is the display duration, 4000 here.
        QCOMPARE(messages[0][2].toInt(), 4000);
        QVERIFY(!test::overlayOuvert<FeuilleLot>(*m_pile));
        // The flow never started, so nothing is left running.
        QVERIFY(!page->state()->lotEnCours());
    }

    // Checked against the live rows when it writes, with the batch time against each day's
    // last clocking.
    void lotEcrit_data()
    {
        // The batch type as its database string, and the time applied to every worker.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QTime>("heure");
        QTest::addColumn<QStringList>("jourA");
        // Rows added to B after the state has loaded, so the eligible list is stale when the batch
        // writes.
        QTest::addColumn<QStringList>("ajoutApresChargement"); // to B, after the load
        QTest::addColumn<QStringList>("attenduA");
        QTest::addColumn<QStringList>("attenduB");
        QTest::addColumn<QString>("message");

        // B arrived after the load: the batch arrival is written for A only, and B keeps its 06:55
        // row.
        QTest::newRow("pointage écrit après le chargement")
            << "arrivee" << QTime(7, 0) << QStringList{} << QStringList{"arrivee@06:55"}
            << QStringList{"arrivee@07:00"} << QStringList{"arrivee@06:55"} << "Arrivée enregistré pour 1 travailleur";
        // B became absent after the load and is skipped at write time; the message counts A only.
        QTest::newRow("absent depuis le chargement")
            << "arrivee" << QTime(7, 0) << QStringList{} << QStringList{"absent@00:00"}
            << QStringList{"arrivee@07:00"} << QStringList{"absent@00:00"} << "Arrivée enregistré pour 1 travailleur";
        // 00:00 is before both workers' 07:00 arrival, so both are ignored: 0 written, 2 ignored.
        QTest::newRow("fin de journée avant l'arrivée")
            << "fin_journee" << QTime(0, 0) << QStringList{"arrivee@07:00"} << QStringList{"arrivee@07:00"}
            << QStringList{"arrivee@07:00"} << QStringList{"arrivee@07:00"}
            << "Fin de journée enregistré pour 0 travailleur (2 ignorés)";
        // 06:30 is before A's 07:00 arrival but after B's 06:00, so B gets the end and A is
        // ignored.
        QTest::newRow("l'un avant, l'autre après")
            << "fin_journee" << QTime(6, 30) << QStringList{"arrivee@07:00"} << QStringList{"arrivee@06:00"}
            << QStringList{"arrivee@07:00"} << QStringList{"arrivee@06:00", "fin_journee@06:30"}
            << "Fin de journée enregistré pour 1 travailleur (1 ignoré)";
        // A time equal to the last clocking is accepted for A; B has no clockings and gets no
        // pause start.
        QTest::newRow("même heure que le dernier")
            << "debut_pause" << QTime(7, 0) << QStringList{"arrivee@07:00"} << QStringList{}
            << QStringList{"arrivee@07:00", "debut_pause@07:00"} << QStringList{}
            << "Début pause enregistré pour 1 travailleur";
    }
    // Loads first, records the eligible ids, then changes B's day before the batch writes.
    void lotEcrit()
    {
        QFETCH(QString, type);
        QFETCH(QTime, heure);
        QFETCH(QStringList, jourA);
        QFETCH(QStringList, ajoutApresChargement);
        QFETCH(QStringList, attenduA);
        QFETCH(QStringList, attenduB);
        QFETCH(QString, message);

        ajouter("a", "Anne", "Martin");
        ajouter("b", "Bruno", "Petit");
        pointer("a", jourA);
        PointageManuelPageState state(groupe());
        charger(state);
        QStringList ids;
        for (const Travailleur &t : state.eligiblesLot())
            ids << t.id();
        // Both workers are eligible at load time.
        QCOMPARE(ids, (QStringList{"a", "b"}));
        pointer("b", ajoutApresChargement);
        QSignalSpy messages(&state, &PointageManuelPageState::message);
        const int ecritures = SyncEngine::instance().localWrites();
        // Passing the loaded ids makes the write itself decide against the live rows.
        QVERIFY(test::await(state.appliquerLot(TypePointage::depuisBd(type), heure, ids)));
        QCOMPARE(jour("a"), attenduA);
        QCOMPARE(jour("b"), attenduB);
        // The batch tells the engine once, whatever its size.
        QCOMPARE(SyncEngine::instance().localWrites(), ecritures + 1);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0][0].toString(), message);
        // Argument 1 carries the success colour, the same value jourReecrit checks.
        QCOMPARE(messages[0][1].value<QColor>(), QColor::fromRgba(0xFF4CAF50));
    }

    // A store of several years: the chosen day's clockings alone, whatever lies on the same
    // date of other years or next to it, across the clock changes.
    void jourParmiPlusieursAnnees_data()
    {
        // The day loaded, and the text expected for worker "a".
        QTest::addColumn<QDate>("jourChoisi");
        QTest::addColumn<QString>("heures");
        QTest::newRow("passage à l'heure d'été") << QDate(2025, 3, 30) << "06:00 → 15:30";
        QTest::newRow("retour à l'heure d'hiver") << QDate(2024, 10, 27) << "06:00 → 15:30";
        QTest::newRow("jour ordinaire") << QDate(2025, 6, 10) << "06:00 → 15:30";
        // A date with no seeded rows gives empty hours.
        QTest::newRow("jour sans pointage") << QDate(2025, 6, 13) << "";
    }
    // Ninety rows over several years, only two of them on the chosen day.
    void jourParmiPlusieursAnnees()
    {
        QFETCH(QDate, jourChoisi);
        QFETCH(QString, heures);
        ajouter("a", "Anne", "Martin");
        ajouter("b", "Bruno", "Petit");
        // Five years of the same dates, the day before and the day after each.
        int n = 0;
        // For each year, three base dates and the day either side: 45 days with two rows each,
        // numbered p1 to p90.
        for (int annee = 2021; annee <= 2025; ++annee) {
            for (const QDate base : {QDate(annee, 3, 30), QDate(annee, 10, 27), QDate(annee, 6, 10)}) {
                for (int decalage : {-1, 0, 1}) {
                    const QDate d = base.addDays(decalage);
                    // Only the chosen day gets 06:00–15:30; every other day gets 08:00–17:00, so a
                    // row from the wrong day changes the text.
                    const bool choisi = d == jourChoisi;
                    const QTime arrivee = choisi ? QTime(6, 0) : QTime(8, 0);
                    const QTime fin = choisi ? QTime(15, 30) : QTime(17, 0);
                    for (const auto &[type, h] : {std::pair{TypePointage::arrivee, arrivee},
                                                  std::pair{TypePointage::finJournee, fin}}) {
                        // Built without sync options, unlike the rows from pointer().
                        test::await(db().insertPointage(Pointage(QStringLiteral("p%1").arg(++n), "a", type,
                                                                 DateHeure::local(d.year(), d.month(), d.day(),
                                                                                  h.hour(), h.minute()))));
                    }
                }
            }
        }
        // A fake host that records messages, questions and dialogs, so the state runs with no
        // window.
        auto hote = std::make_shared<test::HoteFactice>();
        PointageManuelPageState state(groupe(), hote);
        // setJour() loads the day and is awaited; chargement() must be false afterwards.
        test::await(state.setJour(jourChoisi));
        QVERIFY(!state.chargement());
        QCOMPARE(state.travailleurs().size(), 2);
        const Travailleur anne = travailleurDe(state, "a");
        QCOMPARE(state.texteHeures(anne), heures);
        // Two rows on the chosen day, and none on a day without clockings.
        QCOMPARE(state.pointagesDe("a").size(), heures.isEmpty() ? 0 : 2);
        // Every row returned falls on the chosen date.
        for (const PointageLu &p : state.pointagesDe("a"))
            QCOMPARE(p.horodatage.date(), jourChoisi);
        // An arrival with an end is finished; no rows is not clocked.
        QCOMPARE(state.statutLabel(anne), heures.isEmpty() ? QStringLiteral("Non pointé") : QStringLiteral("Terminé"));
        QVERIFY(state.pointagesDe("b").isEmpty());
        // A clean load sends nothing to the host.
        QVERIFY(hote->messages.isEmpty());
    }

    // Without a window: a failed load is said on the host, the batch asks nothing without a
    // page to show its sheets on, and a write's result goes to the host.
    void etatAvecHoteFactice()
    {
        // One worker, so the batch has someone eligible once the load works.
        ajouter("a", "Anne", "Martin");
        auto hote = std::make_shared<test::HoteFactice>();
        PointageManuelPageState state(groupe(), hote);
        // Renaming the table makes the load query fail.
        test::executer("ALTER TABLE pointages RENAME TO pointages_ailleurs");
        test::await(state.charger());
        QVERIFY(!state.chargement());
        // One host message, starting with the fixed prefix followed by the error.
        QCOMPARE(hote->messages.size(), 1);
        QVERIFY(hote->messages[0].texte.startsWith(QStringLiteral("Chargement impossible : ")));
        // The table is put back under its own name, so the next load works.
        test::executer("ALTER TABLE pointages_ailleurs RENAME TO pointages");

        test::await(state.charger());
        QCOMPARE(state.travailleurs().size(), 1);
        // With no page, the batch flow asks no question and leaves nothing running.
        test::await(state.pointageLot());
        QVERIFY(hote->questions.isEmpty());
        QVERIFY(!state.lotEnCours());

        // Written directly with an explicit id list, without the sheets.
        QVERIFY(test::await(state.appliquerLot(TypePointage::arrivee, QTime(7, 0), {"a"})));
        // The result reaches the host instead of a snack bar.
        QCOMPARE(hote->textes().last(), QStringLiteral("Arrivée enregistré pour 1 travailleur"));
        QCOMPARE(jour("a"), QStringList{"arrivee@07:00"});
        QCOMPARE(state.statutLabel(travailleurDe(state, "a")), QStringLiteral("Au travail"));
    }

    // A failure on the second insert writes nothing.
    // The date picker and the batch's time picker are run by the host: a day chosen is loaded.
    void choisirDateParLHote()
    {
        // The state is built with a fake host that runs the dialogs itself.
        ajouter("a", "Anne", "Martin");
        auto hote = std::make_shared<test::HoteFactice>();
        PointageManuelPageState state(groupe(), hote);
        test::await(state.setJour(QDate(2025, 3, 10)));
        // The fake host answers the next dialog with this date.
        hote->resultatsDialogues = {QDate(2025, 3, 3)};
        test::await(state.choisirDate());
        // One dialog was asked for, recorded by its type name.
        QCOMPARE(hote->dialogues, QStringList{"ModalDialog"});
        // The answered date becomes the day, and it is loaded.
        QCOMPARE(state.datePointage().date(), QDate(2025, 3, 3));
        QVERIFY(!state.chargement());
        QCOMPARE(state.travailleurs().size(), 1);
        // With no answer left queued, the second call leaves the date as it was.
        test::await(state.choisirDate());
        QCOMPARE(state.datePointage().date(), QDate(2025, 3, 3));
    }

    // A batch failure on one worker writes nothing for any of them.
    void lotEchec()
    {
        ajouter("a", "Anne", "Martin");
        ajouter("b", "Bruno", "Petit");
        ajouter("c", "Chloé", "Roux");
        // The trigger aborts only the insert for "b", the middle id of the batch.
        test::executer("CREATE TRIGGER panne BEFORE INSERT ON pointages WHEN NEW.travailleur_id = 'b' "
                       "BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
        PointageManuelPageState state(groupe());
        charger(state);
        QSignalSpy messages(&state, &PointageManuelPageState::message);
        const int ecritures = SyncEngine::instance().localWrites();
        // The call reports failure.
        QVERIFY(!test::await(state.appliquerLot(TypePointage::arrivee, QTime(7, 0), {"a", "b", "c"})));
        // Zero rows at all, so A's insert before the failure was undone.
        QCOMPARE(test::lignes("SELECT COUNT(*) AS n FROM pointages").value(0).value("n").toInt(), 0);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0][0].toString().contains(QStringLiteral("disque plein")));
        QCOMPARE(messages[0][1].value<QColor>(), QColor::fromRgba(Theme::error));
        // The engine is not told when nothing was written.
        QCOMPARE(SyncEngine::instance().localWrites(), ecritures);
        // The failure does not leave the state marked as loading.
        QVERIFY(!state.chargement());
    }
};

// A custom main, so the time zone can be set before anything reads local time.
int main(int argc, char **argv)
{
    // Dates cross the clock changes of a zone that has them.
    qputenv("TZ", "Europe/Brussels");
    // tzset() makes the C library take the TZ just set, so local dates and times follow a zone
    // with clock changes.
    tzset();
    // Created after the zone is set, so Qt also reads local times in that zone.
    QApplication app(argc, argv);
    // The theme is applied to the whole application before any widget is built.
    Theme::apply(app);
    TestPointageManuelPage test;
    // Records the source path, so QFINDTESTDATA and the test data resolve from this file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pointage_manuel_page.moc"
