/*
 * Exercises the workers roster page, its state object and the clocking sheet through Qt Test,
 * against a temporary store and a DevMode clock frozen on Thursday 19 June 2025 at 10:00. The free
 * helpers below seed groups, workers, clockings and absences through the shared DatabaseHelper and
 * await each job, so every test has its day in place before the page or the state reads it. Some
 * slots call TravaileursPageState alone or its static functions (filtering, hours bar, Monday,
 * group colour, time entry); others push a TravaileursPage on a ScreenStack and press keys,
 * buttons and dialogs. init gives each row a fresh store, an admin account and three groups, and
 * cleanup tears the stack down before the store goes.
 */
#include "database/database_helper.h"
#include "models/utilisateur_app.h"
#include "platform/connectivity.h"
#include "screens/clocking/dialogue_travailleur.h"
#include "screens/clocking/feuille_pointage.h"
#include "screens/clocking/historique_travailleur_page.h"
#include "screens/clocking/travailleurs_page.h"
#include "screens/clocking/cartes_travailleurs.h"
#include "widgets/bouton_flottant.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/dev_mode.h"
#include "services/sync_engine.h"
#include "widgets/badge.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/ordre_focus.h"
#include "support/environnement_test.h"
#include "support/dixiemes_attendus.h"
#include "support/hote_factice.h"
#include "support/ids.h"
#include "support/smtp_test_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <ctime>
#include <memory>
#include <tuple>
#include <vector>

using Donnees = TravaileursPageState::Donnees;
using Filtres = TravaileursPageState::Filtres;

namespace {

using test::ids;

// The one group the roster and the state are built for: every worker made by travailleur() is
// filed under it, and groupe() returns it, so loads list exactly the workers ajouter adds with its
// default groups. The two groups init adds only raise a worker's group count.
const QString kGroupe = QStringLiteral("g-abattoir");
// Thursday; the week began on Monday 16 June.
const DateHeure kMaintenant = DateHeure::local(2025, 6, 19, 10, 0);

// Every helper and test goes through this one shared instance; the tests rely on it running its
// jobs in order, which is what lets a later read act as a barrier behind earlier writes.
DatabaseHelper &db() { return DatabaseHelper::instance(); }

// Built anew on each call with the kGroupe id, so a roster or state constructed from it reads the
// same group that init inserted before any worker.
GroupeFonction groupe() { return GroupeFonction(kGroupe, QStringLiteral("Abattoir"), QStringLiteral("FF2196F3")); }

Travailleur travailleur(const QString &id, const QString &prenom, const QString &nom,
                        std::optional<QString> societe = std::nullopt, double heures = 38.0)
{
    // The Travailleur constructor takes the last name before the first name, the reverse of this
    // helper's parameters; the sheet still shows the first name first, and the default sort ties
    // on "prénom nom". The weekly target defaults to 38 h, the figure most hours checks are made
    // against.
    return Travailleur(id, nom, prenom, kGroupe, std::move(societe), std::nullopt, {.heuresHebdo = heures});
}

void ajouter(const Travailleur &t, QStringList groupes = {kGroupe})
{
    // The memberships passed here are what the loads count: a worker given kGroupe, "g2" and "g3"
    // comes back with nbGroupes 3 and a card reading a group count. test::await blocks until the
    // insert has finished, so the next read sees the row.
    test::await(db().insertTravailleur(t, groupes));
}

void pointer(const QString &travailleurId, const QString &code, const QString &iso, const QString &id = {})
{
    // With no id given one is built from worker, code and ISO text, e.g.
    // "w-arrivee-2025-06-19T07:00:00"; tests that later find a clocking's row by id, such as
    // heure_p-arrivee, or that must undo a known row, pass their own.
    const QString identifiant = id.isEmpty() ? travailleurId + QLatin1Char('-') + code + QLatin1Char('-') + iso : id;
    // The kind comes from its stored code and the moment from ISO text without a zone, the way the
    // tests write local times; doubleAppuiUnSeulPointage shows such a local text stored beside a
    // UTC stamp.
    test::await(db().insertPointage(
        Pointage(identifiant, travailleurId, TypePointage::depuisBd(code), DateHeure::parseOuEchec(iso))));
}

void absenter(const QString &id, const QString &travailleurId, const QString &type, const QString &debut,
              const QString &fin, const QString &statut = Absence::statutApprouve(), bool supprimee = false)
{
    // Dates are whole days as "yyyy-MM-dd" and both ends cover their day: a leave from 18 to 19
    // June covers Thursday, one ending on 18 June does not. The comment is always "Vacances",
    // which feuilleSousAbsence reads back on the sheet.
    test::await(db().insertAbsence(Absence(id, travailleurId, TypeAbsence::depuisBd(type), debut, fin,
                                           QStringLiteral("Vacances"), {.statut = statut})));
    // A deleted absence is first inserted and then removed through the store's own deletion, so
    // statut checks that an absence which went through supprimerAbsence no longer covers the day,
    // even over a span of the whole month.
    if (supprimee)
        test::await(db().supprimerAbsence(id));
}

QStringList typesVivants(const QString &travailleurId, const DateHeure &jour)
{
    QStringList r;
    // Any moment of the wanted day selects it; tests pass kMaintenant or noon. The list keeps the
    // store's order and is compared as an ordered list, so an undone clocking shows as missing and
    // a moved one as reordered.
    for (const Pointage &p : test::await(db().getPointagesDuJour(travailleurId, jour)))
        r << p.type().versBd();
    return r;
}

void connecter(bool admin, std::optional<QString> onglets = std::nullopt)
{
    // Replaces the account init connected: admin rights plus an optional list of visible tabs,
    // which boutonAjouter writes as ';'-separated names and maps its "-" row to no restriction at
    // all.
    test::connecterCompte({.estAdmin = admin, .ongletsVisibles = std::move(onglets)});
}

// Two layers of optional: the outer stays empty while the time dialog is open, which lets a test
// check that nothing came back yet, then holds nullopt on a cancel or the chosen QTime on
// validation. Callers keep the returned task in a local for the rest of the test.
QCoro::Task<> demanderHeure(TravaileursPageState *state, QTime initiale, std::optional<std::optional<QTime>> *sortie)
{
    *sortie = co_await state->afficherSaisieHeure(initiale);
}

// The worker's card on the roster.
Card *carte(QWidget *page, const QString &travailleurId)
{
    // Cards carry their worker's id in a dynamic property; findChildren searches every descendant,
    // so a card anywhere in the grid or scroll area is found, and the result is nullptr when no
    // card has the id.
    for (Card *c : page->findChildren<Card *>())
        if (c->property("travailleurId").toString() == travailleurId)
            return c;
    return nullptr;
}

// The dialog button with this text in the topmost open overlay.
QPushButton *boutonDialogue(ScreenStack &pile, const QString &texte)
{
    // Only a ModalDialog counts: with no such overlay on top the result is nullptr, which lets
    // QTRY_VERIFY(boutonDialogue(...)) poll until a confirmation or the worker dialog shows the
    // button.
    auto *dialogue = test::overlayOuvert<ModalDialog>(pile);
    return dialogue ? test::bouton(dialogue, texte) : nullptr;
}

// The account the test SMTP server is started with in absent and absentServeurMuet; both servers
// take this user and the key below.
const QString kUser = QStringLiteral("expediteur@tavelin.test");
const QString kPassword = QStringLiteral("abcdwxyzabcdwxyz");

} // namespace

// Each private slot is one Qt Test case; a slot named X_data adds rows that X reads through
// QFETCH, and init and cleanup run around every row, so rows never share a store or a stack.
class TestTravailleursPage : public QObject
{
    Q_OBJECT

private:
    // Emplaced in init and reset in cleanup, so every row starts from an empty store; the failure
    // tests also take its path to place a file the store cannot open.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Registered as the shared connectivity service once in initTestCase, before SyncEngine is
    // created, and kept for the whole run as a member of the test object.
    FakeConnectivityService m_reseau;
    // Holds the stack and the pages pushed on it; each ouvrirRoster call replaces it, and cleanup
    // resets it before the store is closed.
    std::unique_ptr<ScreenStack> m_pile;

    // A roster shown in a stack, its first load done.
    TravaileursPage *ouvrirRoster()
    {
        // A new stack on each call: opening a second roster in the same row would destroy the
        // first stack with its page.
        m_pile = std::make_unique<ScreenStack>();
        // 900 × 700 is the size grilleAuClavier expects to lay out between two and four columns;
        // colonnesQuiTiennent resizes afterwards.
        m_pile->resize(900, 700);
        auto *page = new TravaileursPage(groupe());
        m_pile->push(page);
        m_pile->show();
        // The QTRY macros return from the enclosing function on failure, a bare return that would
        // not compile in one returning a pointer, so they run inside a lambda returning void; on
        // timeout the failure is recorded and the page is still returned. Up to ten seconds for
        // the first load, after which state() holds its workers.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!page->state()->chargement(), 10000); }();
        return page;
    }

    // The sheet of the worker, opened from the roster.
    FeuillePointage *ouvrirFeuille(TravaileursPage *page, const QString &travailleurId)
    {
        // Calls afficherPopupPointage on the worker whose id matches; with no match nothing opens,
        // the wait below then fails and the caller receives nullptr, which every caller checks or
        // uses at once.
        const auto liste = page->state()->travailleurs();
        for (const Travailleur &t : liste)
            if (t.id() == travailleurId)
                page->state()->afficherPopupPointage(t);
        FeuillePointage *feuille = nullptr;
        // The pointer is assigned inside the condition, so the sheet seen on the successful poll
        // is the one returned; the lambda again keeps the macro's early return out of this
        // function that returns a pointer.
        [&] { QTRY_VERIFY((feuille = test::overlayOuvert<FeuillePointage>(*m_pile)) != nullptr); }();
        return feuille;
    }

    static void attendre(FeuillePointage *feuille)
    {
        // The sheet reports busy while a write, undo or reload it started is running; tests call
        // this after each press so the next check sees the stored row and the refreshed buttons.
        QTRY_VERIFY(!feuille->occupe());
    }

    static QStringList boutonsActifs(FeuillePointage *feuille)
    {
        QStringList actifs;
        // Kinds are walked in TypePointage::valeurs() order, which is why expected lists read
        // arrivee, chomage_technique, absent rather than in click order; a kind whose button was
        // not built, as under an absence, is simply left out.
        for (const TypePointage t : TypePointage::valeurs()) {
            auto *b = feuille->findChild<QPushButton *>(QStringLiteral("pointage_") + t.versBd());
            if (b && b->isEnabled())
                actifs << t.versBd();
        }
        return actifs;
    }

    static QString puce(FeuillePointage *feuille)
    {
        // The status chip is a button named puceStatut; its text is the sheet's wording, which can
        // differ from the roster's: a finished day reads Journée terminée here and Terminé on the
        // card.
        return feuille->findChild<QPushButton *>(QStringLiteral("puceStatut"))->text();
    }

    void avancer(int minutes)
    {
        // Moves the frozen clock forward from wherever it stands, not from kMaintenant; sequences
        // calls it once before each action, so a first press is stamped 10:01 and its notice
        // carries that time.
        DevMode::instance().fixerMaintenant(DevMode::instance().maintenant().ajouter(std::chrono::minutes(minutes)));
    }

private Q_SLOTS:
    // The cards from the keyboard: Tab reaches the first in reading order, the grid being one
    // Tab stop (Tab leaves it, Shift+Tab comes back to the card left), the focused card draws
    // its ring, the arrows, Home and End move in the grid, Enter opens the worker's sheet as a
    // tap does; Ctrl+F goes to the search field.
    void grilleAuClavier()
    {
        // Seven cards against at most four columns give at least two rows, so Down from the first
        // row and End both have a card to reach.
        for (int i = 0; i < 7; ++i)
            ajouter(travailleur(QStringLiteral("w%1").arg(i), QStringLiteral("Prénom"), QStringLiteral("Nom %1").arg(i)));
        TravaileursPage *page = ouvrirRoster();
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        auto *grille = page->findChild<GrilleCartes *>(QStringLiteral("grille"));
        QVERIFY(grille);
        const QList<QWidget *> cartes = grille->cartes();
        QCOMPARE(cartes.size(), 7);
        // The count the grid actually lays out, between two and four at 900 px; the Down step
        // below is checked against it rather than a fixed number.
        const int n = grille->colonnesAffichees();
        QVERIFY(n >= 2 && n <= 4);
        const auto focus = [] { return QApplication::focusWidget(); };
        // Keys go to whatever holds the focus, falling back to the stack while nothing does, as a
        // user's typing would.
        const auto taper = [&](int t) {
            QTest::keyClick(focus() ? focus() : static_cast<QWidget *>(m_pile.get()), Qt::Key(t));
        };
        // Up to 40 Tab presses until a card holds the focus: how many stops come before the grid
        // is left open here; only that the first card reached is card 0 is checked.
        for (int i = 0; i < 40 && !cartes.contains(focus()); ++i)
            taper(Qt::Key_Tab);
        QCOMPARE(focus(), cartes.at(0));
        QTRY_VERIFY(cartes.at(0)->findChild<QWidget *>("anneauFocus")->isVisible());
        taper(Qt::Key_Right);
        QCOMPARE(focus(), cartes.at(1));
        taper(Qt::Key_Tab);
        QVERIFY(!cartes.contains(focus()));
        // Shift+Tab from the stop after the grid comes back to card 1, the card last focused, not
        // to card 0: the grid remembers its current card.
        QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focus(), cartes.at(1));
        taper(Qt::Key_End);
        QCOMPARE(focus(), cartes.at(6));
        taper(Qt::Key_Home);
        QCOMPARE(focus(), cartes.at(0));
        taper(Qt::Key_Right);
        taper(Qt::Key_Right);
        QCOMPARE(focus(), cartes.at(2));
        taper(Qt::Key_Down);
        // From card 2, Down adds one row's worth of columns: with n = 3 it reaches card 5, and for
        // any n from 2 to 4 the index 2 + n stays within the seven cards.
        QCOMPARE(focus(), cartes.at(2 + n));
        taper(Qt::Key_Up);
        taper(Qt::Key_Left);
        QCOMPARE(focus(), cartes.at(1));
        // None of the moves so far opened a sheet; only Enter, at the end, may.
        QVERIFY(!test::overlayOuvert<FeuillePointage>(*m_pile));
        QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(focus(), page->findChild<QWidget *>(QStringLiteral("recherche")));
        // Out of the search field backwards, then Tab forward into the grid again: the focus
        // returns to card 1, the card current before Ctrl+F.
        QTest::keyClick(focus(), Qt::Key_Tab, Qt::ShiftModifier);
        for (int i = 0; i < 40 && !cartes.contains(focus()); ++i)
            taper(Qt::Key_Tab);
        QCOMPARE(focus(), cartes.at(1));
        taper(Qt::Key_Return);
        QTRY_VERIFY(test::overlayOuvert<FeuillePointage>(*m_pile) != nullptr);
    }

    // A reload that re-sorts the focused card to the end (its worker now absent): the cards
    // stay shown meanwhile, the card keeps the focus, the view follows it and the arrows go on
    // from where it now stands.
    void reTriSuitLaCarte()
    {
        // Ids and names padded to two digits so "Nom 00" sorts first among thirty workers who
        // share a first name; thirty cards make the grid taller than the 700 px stack, so
        // following the card means scrolling.
        for (int i = 0; i < 30; ++i)
            ajouter(travailleur(QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Prénom"),
                                QStringLiteral("Nom %1").arg(i, 2, 10, QLatin1Char('0'))));
        TravaileursPage *page = ouvrirRoster();
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        auto *grille = page->findChild<GrilleCartes *>(QStringLiteral("grille"));
        auto *zone = page->findChild<QScrollArea *>();
        QVERIFY(grille && zone);
        // True only when the whole widget lies within the viewport's rectangle, so a card half
        // scrolled out counts as out of view.
        const auto enVue = [zone](QWidget *w) {
            const QRect r(w->mapTo(zone->viewport(), QPoint(0, 0)), w->size());
            return zone->viewport()->rect().contains(r);
        };
        QWidget *premiere = grille->cartes().first();
        premiere->setFocus(Qt::TabFocusReason);
        QVERIFY(enVue(premiere));
        // An absent clocking today gives w00 priority 4, last in the default sort, below the 29
        // unclocked workers at priority 0.
        pointer("w00", "absent", "2025-06-19T07:00:00.000");
        QTest::keyClick(premiere, Qt::Key_F5);
        // Polled, since the reload F5 starts runs after the key press returns; the same widget
        // pointer ending up last shows the card was moved in the grid rather than rebuilt.
        QTRY_COMPARE(grille->cartes().last(), premiere);
        QCOMPARE(QApplication::focusWidget(), premiere);
        QTRY_VERIFY(enVue(premiere));
        // Up from the last position must reach a card of the row above, which proves the grid's
        // current index moved with the card.
        QTest::keyClick(premiere, Qt::Key_Up);
        QWidget *dessus = QApplication::focusWidget();
        QVERIFY(dessus != premiere && grille->cartes().contains(dessus));
        QVERIFY(enVue(dessus));
    }

    // At 1024 px and 8 columns asked, the cards keep room for a name (fewer columns); the
    // last row is not under the add button.
    void colonnesQuiTiennent_data()
    {
        QTest::addColumn<int>("largeur");
        QTest::addColumn<bool>("toutes");
        // At 1024 px, eight columns would leave about 128 px each before any margin, under the 140
        // px every card is checked against below, so fewer show; at 1600 px eight make 200 px,
        // room for all.
        QTest::newRow("1024") << 1024 << false;
        QTest::newRow("1600") << 1600 << true;
    }
    void colonnesQuiTiennent()
    {
        QFETCH(int, largeur);
        QFETCH(bool, toutes);
        // Seventeen cards over eight columns leave a partial third row, the row whose bottom is
        // measured against the floating button.
        for (int i = 0; i < 17; ++i)
            ajouter(travailleur(QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Prénom"),
                                QStringLiteral("Travailleur")));
        // Written before the page opens, so the page's first read of the setting already asks for
        // eight columns.
        test::await(db().setParametre(QStringLiteral("nb_colonnes_grille"), QStringLiteral("8")));
        TravaileursPage *page = ouvrirRoster();
        m_pile->resize(largeur, 700);
        // nbColonnes() reports the count asked for, eight in both rows; colonnesAffichees() below
        // is the count the grid could fit at its width.
        QTRY_COMPARE(page->state()->nbColonnes(), 8);
        auto *grille = page->findChild<GrilleCartes *>(QStringLiteral("grille"));
        QTRY_COMPARE(grille->cartes().size(), 17);
        // Waits for the resize to reach the grid, within 40 px, before the column counts and
        // widths are compared.
        QTRY_VERIFY(grille->width() > largeur - 40);
        QCOMPARE(grille->colonnesAffichees() == 8, toutes);
        for (QWidget *c : grille->cartes())
            QTRY_VERIFY2(c->width() >= 140, qPrintable(QString::number(c->width())));
        int bas = 0;
        for (QWidget *c : grille->cartes())
            bas = qMax(bas, c->geometry().bottom());
        // heightForWidth gives the grid's full height at its width; the space left under the
        // lowest card must be at least the floating button's height, so that button never covers
        // the last row.
        QVERIFY(grille->heightForWidth(grille->width()) - bas >= hauteurBoutonFlottant);
    }

    void initTestCase()
    {
        // Installed before SyncEngine::instance() creates the engine, so the engine exists, with
        // the fake service in place, before any test reads its localWrites.
        ConnectivityService::setShared(&m_reseau);
        SyncEngine::instance();
    }

    void init()
    {
        // emplace builds a fresh temporary store for this row; if it is not valid the row stops
        // before anything is written.
        QVERIFY(m_magasin.emplace().isValid());
        // Every row starts at kMaintenant, even after the previous one moved the clock.
        DevMode::instance().fixerMaintenant(kMaintenant);
        // An admin account, so the add button and the long press are available unless
        // boutonAjouter reconnects with fewer rights.
        connecter(true);
        // kGroupe and two more groups, so workers can be filed under two or three groups; these
        // inserts finish before any test adds its workers.
        test::await(db().insertGroupe(groupe()));
        test::await(db().insertGroupe(GroupeFonction(QStringLiteral("g2"), QStringLiteral("Découpe"), QStringLiteral("FF4CAF50"))));
        test::await(db().insertGroupe(GroupeFonction(QStringLiteral("g3"), QStringLiteral("Nuit"), QStringLiteral("FF9C27B0"))));
    }

    void cleanup()
    {
        // The stack goes first, while the store still exists; posted deferred deletions are then
        // run so that no widget from this row outlives it or touches the next row's store.
        m_pile.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Clears the frozen clock between rows; init sets it again before the next one.
        DevMode::instance().fixerMaintenant(std::nullopt);
        m_magasin.reset();
    }

    // ---- Status and sort ----

    void statut_data()
    {
        QTest::addColumn<QStringList>("types");       // today's clockings, an hour apart from 07:00
        QTest::addColumn<QString>("absence");         // kind, "" for none
        QTest::addColumn<QString>("statutAbsence");
        QTest::addColumn<QString>("libelle");
        QTest::addColumn<uint>("couleur");
        QTest::addColumn<int>("priorite");

        const QString approuve = Absence::statutApprouve();
        QTest::newRow("non pointé") << QStringList{} << "" << approuve << "Non pointé" << 0xFF9E9E9Eu << 0;
        QTest::newRow("arrivée") << QStringList{"arrivee"} << "" << approuve << "Au travail" << 0xFF4CAF50u << 1;
        // Both rows read Au travail: after a completed pause and even for a lone fin_pause, the
        // last kind of the day decides, whatever came before it.
        QTest::newRow("fin de pause") << QStringList{"arrivee", "debut_pause", "fin_pause"} << "" << approuve
                                      << "Au travail" << 0xFF4CAF50u << 1;
        QTest::newRow("fin de pause seule") << QStringList{"fin_pause"} << "" << approuve << "Au travail"
                                            << 0xFF4CAF50u << 1;
        QTest::newRow("en pause") << QStringList{"arrivee", "debut_pause"} << "" << approuve << "En pause"
                                  << 0xFFFF9800u << 2;
        QTest::newRow("terminé") << QStringList{"arrivee", "fin_journee"} << "" << approuve << "Terminé"
                                 << 0xFFE57373u << 3;
        // Chômage technique, Absent and every covering absence share priority 4, the bottom of the
        // default sort.
        QTest::newRow("chômage technique") << QStringList{"chomage_technique"} << "" << approuve
                                           << "Chômage technique" << 0xFF8B0000u << 4;
        QTest::newRow("absent") << QStringList{"absent"} << "" << approuve << "Absent" << 0xFF9C27B0u << 4;
        // An approved leave wins over a clocking of the same day: arrivee is stored, yet the label
        // is the leave's.
        QTest::newRow("congé sur un pointage") << QStringList{"arrivee"} << "conge" << approuve << "Congé"
                                               << 0xFF1E88E5u << 4;
        // A pending sickness absence covers the day just as an approved one does, with no clocking
        // at all.
        QTest::newRow("maladie en attente") << QStringList{} << "maladie" << Absence::statutEnAttente() << "Maladie"
                                            << 0xFF1E88E5u << 4;
        // A refused leave is ignored: the day's clockings decide, here a finished day at priority
        // 3.
        QTest::newRow("congé refusé") << QStringList{"arrivee", "fin_journee"} << "conge" << Absence::statutRefuse()
                                      << "Terminé" << 0xFFE57373u << 3;
        QTest::newRow("sans solde") << QStringList{} << "sanssolde" << approuve << "Sans solde" << 0xFF1E88E5u << 4;
        // An absence code the roster has no wording for reads as Autre, with the absences' colour
        // and priority.
        QTest::newRow("code inconnu") << QStringList{} << "formation" << approuve << "Autre" << 0xFF1E88E5u << 4;
    }
    void statut()
    {
        QFETCH(QStringList, types);
        QFETCH(QString, absence);
        QFETCH(QString, statutAbsence);
        QFETCH(QString, libelle);
        QFETCH(uint, couleur);
        QFETCH(int, priorite);

        ajouter(travailleur("w", "Jean", "Dupont"));
        // Clocking i is stamped at 07 + i hours, on two digits: three kinds give 07:00, 08:00 and
        // 09:00, in order.
        for (int i = 0; i < types.size(); ++i)
            pointer("w", types[i], QStringLiteral("2025-06-19T%1:00:00.000").arg(7 + i, 2, 10, QLatin1Char('0')));
        // Yesterday's clockings and a clocking undone today do not count.
        pointer("w", "absent", "2025-06-18T09:00:00.000");
        pointer("w", "absent", "2025-06-19T23:00:00.000", "annule");
        // supprimerDernierPointage removes the latest clocking of the day, the 23:00 one named
        // "annule", leaving the row's own clockings intact.
        test::await(db().supprimerDernierPointage("w", DateHeure::local(2025, 6, 19)));
        if (!absence.isEmpty())
            absenter("a", "w", absence, "2025-06-18", "2025-06-19", statutAbsence);
        // Neither a deleted absence nor one that ended yesterday covers today.
        absenter("supprimee", "w", "maladie", "2025-06-01", "2025-06-30", Absence::statutApprouve(), true);
        // Ends on 18 June, and the last day covered is the end date itself, so Thursday stays
        // uncovered.
        absenter("passee", "w", "maladie", "2025-06-10", "2025-06-18");

        // A state with no host and no page: chargerTravailleurs fills the workers and the day's
        // data that the three status functions read.
        TravaileursPageState s(groupe());
        test::await(s.chargerTravailleurs());
        QCOMPARE(s.travailleurs().size(), 1);
        const Travailleur t = s.travailleurs().first();
        QCOMPARE(s.statutEffectif(t), libelle);
        QCOMPARE(uint(s.couleurStatut(t)), couleur);
        QCOMPARE(s.prioriteStatut(t), priorite);
    }

    void triParDefautEtAlphabetique()
    {
        // Eight workers across every priority, with b in two groups and g in three, so the group
        // count has ties to break.
        ajouter(travailleur("a", "Zoé", "Alpha"));
        ajouter(travailleur("b", "Marc", "Beta"), {kGroupe, "g2"});
        ajouter(travailleur("c", "Anne", "Gamma"));
        ajouter(travailleur("d", "Luc", "Delta"));
        ajouter(travailleur("e", "Paul", "Eps"));
        ajouter(travailleur("f", "Jean", "Fin"));
        ajouter(travailleur("g", "Eve", "Pause"), {kGroupe, "g2", "g3"});
        ajouter(travailleur("h", "Bob", "Pause"));
        pointer("b", "arrivee", "2025-06-19T07:00:00.000");
        pointer("c", "arrivee", "2025-06-19T07:00:00.000");
        // A refused leave on d's day, stored before his arrival; the arrival alone decides his
        // status.
        absenter("ad", "d", "conge", "2025-06-19", "2025-06-19", Absence::statutRefuse());
        pointer("d", "arrivee", "2025-06-19T07:00:00.000");
        pointer("e", "absent", "2025-06-19T07:00:00.000");
        pointer("f", "arrivee", "2025-06-19T06:00:00.000");
        pointer("f", "fin_journee", "2025-06-19T09:00:00.000");
        pointer("g", "arrivee", "2025-06-19T06:00:00.000");
        pointer("g", "debut_pause", "2025-06-19T09:00:00.000");
        pointer("h", "arrivee", "2025-06-19T06:00:00.000");
        pointer("h", "debut_pause", "2025-06-19T09:00:00.000");

        TravaileursPageState s(groupe());
        test::await(s.chargerTravailleurs());
        // g was filed under kGroupe, g2 and g3, and the load counts all three.
        QCOMPARE(s.donnees().nbGroupes.value("g"), 3);
        // Priority, then fewer groups, then "prénom nom".
        // d's refused leave is no leave: he is at work like c.
        QCOMPARE(ids(s.travailleursFiltres()), (QStringList{"a", "c", "d", "b", "h", "g", "f", "e"}));
        // Alphabetical mode sorts on first name then last name alone: c, h, g, f, d, b, e, a by
        // first names Anne, Bob, Eve, Jean, Luc, Marc, Paul, Zoé; status and group count no longer
        // matter.
        s.basculerTri();
        QCOMPARE(ids(s.travailleursFiltres()), (QStringList{"c", "h", "g", "f", "d", "b", "e", "a"}));
    }

    // A worker without a group count sorts as a member of one group.
    void sansNombreDeGroupesCompteUn()
    {
        Donnees d;
        d.travailleurs = {travailleur("x", "Bernard", "X"), travailleur("y", "Alain", "Y"),
                          travailleur("z", "Aaron", "Z")};
        d.nbGroupes = {{"y", 1}, {"z", 2}};
        // All three are unclocked, priority 0, so group count and then name decide: y and x both
        // count one group, y first by first name, and z with two groups comes last.
        QCOMPARE(ids(TravaileursPageState::filtrer(d, {})), (QStringList{"y", "x", "z"}));
    }

    // ---- Filters ----

    void filtres_data()
    {
        QTest::addColumn<QString>("recherche");
        QTest::addColumn<QStringList>("societes");
        QTest::addColumn<QStringList>("statuts");
        QTest::addColumn<QStringList>("attendus"); // sorted ids

        QTest::newRow("aucun filtre") << "" << QStringList{} << QStringList{}
                                      << QStringList{"w1", "w2", "w3", "w4", "w5"};
        // Search ignores case and looks at first name, last name and company: w5 matches through
        // both its last name and its company.
        QTest::newRow("prénom en capitales") << "JEAN" << QStringList{} << QStringList{} << QStringList{"w1", "w5"};
        // The search text is not trimmed: "jean " needs the space after the first name, which only
        // w1's "jean dupont" has.
        QTest::newRow("espace final") << "jean " << QStringList{} << QStringList{} << QStringList{"w1"};
        // Matched against "prénom nom" in that order, so last name then first name finds no one.
        QTest::newRow("nom puis prénom") << "dupont jean" << QStringList{} << QStringList{} << QStringList{};
        // Part of a company name is enough.
        QTest::newRow("partie de société") << "cm" << QStringList{} << QStringList{} << QStringList{"w1"};
        // Search compares with the company as stored, spaces included; the company filter uses the
        // trimmed name, as the rows below show.
        QTest::newRow("société brute") << "  beta" << QStringList{} << QStringList{} << QStringList{"w2"};
        // w4's company of spaces only counts as none, like w3's missing one.
        QTest::newRow("Sans société") << "" << QStringList{"Sans société"} << QStringList{}
                                      << QStringList{"w3", "w4"};
        QTest::newRow("société rognée") << "" << QStringList{"Beta"} << QStringList{} << QStringList{"w2"};
        QTest::newRow("deux sociétés") << "" << QStringList{"Beta", "Acme"} << QStringList{}
                                       << QStringList{"w1", "w2"};
        QTest::newRow("statut Congé") << "" << QStringList{} << QStringList{"Congé"} << QStringList{"w3"};
        // "Sans solde" and "Autre" have no menu entry: any status filter hides them.
        QTest::newRow("statut Non pointé") << "" << QStringList{} << QStringList{"Non pointé"} << QStringList{"w2"};
        // Several statuses combine with or: either label keeps a worker.
        QTest::newRow("deux statuts") << "" << QStringList{} << QStringList{"Au travail", "Congé"}
                                      << QStringList{"w1", "w3"};
        // A company filter and a status filter combine with and.
        QTest::newRow("société et statut") << "" << QStringList{"Sans société"} << QStringList{"Congé"}
                                           << QStringList{"w3"};
        QTest::newRow("recherche et société") << "a" << QStringList{"Acme"} << QStringList{} << QStringList{"w1"};
    }
    void filtres()
    {
        QFETCH(QString, recherche);
        QFETCH(QStringList, societes);
        QFETCH(QStringList, statuts);
        QFETCH(QStringList, attendus);

        Donnees d;
        d.travailleurs = {travailleur("w1", "Jean", "Dupont", QStringLiteral("Acme")),
                          travailleur("w2", "Marie", "Curie", QStringLiteral("  Beta  ")),
                          travailleur("w3", "Paul", "Martin"),
                          travailleur("w4", "Luc", "Blanc", QStringLiteral("   ")),
                          travailleur("w5", "Anne", "Jeanne", QStringLiteral("Jeanco"))};
        // w1's last kind is an arrival and w2 has an entry with none; w3 to w5 have no entry, so
        // their absences alone set their status.
        d.derniersTypes = {{"w1", TypePointage::arrivee}, {"w2", std::nullopt}};
        // The day's absences, keyed by worker id; the last constructor argument is left unset for
        // all three.
        d.absencesDuJour = {{"w3", Absence("a3", "w3", TypeAbsence::conge, "2025-06-19", "2025-06-19", std::nullopt)},
                            {"w4", Absence("a4", "w4", TypeAbsence::sanssolde, "2025-06-19", "2025-06-19", std::nullopt)},
                            {"w5", Absence("a5", "w5", TypeAbsence::autre, "2025-06-19", "2025-06-19", std::nullopt)}};
        Filtres f;
        f.recherche = recherche;
        f.filtreSocietes = societes;
        f.filtreStatuts = statuts;
        // filtrer is static and works on the data and filters alone, with no store; the ids are
        // sorted so that only membership is compared, not the default order.
        QStringList obtenus = ids(TravaileursPageState::filtrer(d, f));
        obtenus.sort();
        QCOMPARE(obtenus, attendus);
    }

    void societesOffertes()
    {
        // " Beta " here and "Beta" below offer one chip; w3 with no company and w5 with an empty
        // one both fall under Sans société.
        ajouter(travailleur("w1", "Jean", "Dupont", QStringLiteral(" Beta ")));
        ajouter(travailleur("w2", "Marie", "Curie", QStringLiteral("Beta")));
        ajouter(travailleur("w3", "Paul", "Martin"));
        ajouter(travailleur("w4", "Luc", "Blanc", QStringLiteral("Acme")));
        ajouter(travailleur("w5", "Zoé", "Zed", QStringLiteral("")));
        TravaileursPageState s(groupe());
        test::await(s.chargerTravailleurs());
        QCOMPARE(s.societesDisponibles(), (QStringList{"Acme", "Beta", "Sans société"}));
        // basculerFiltreSociete toggles: a name not yet chosen is added, a chosen one removed.
        s.basculerFiltreSociete("Sans société");
        QCOMPARE(ids(s.travailleursFiltres()), (QStringList{"w3", "w5"}));
        // Tapping the chip again removes the filter.
        s.basculerFiltreSociete("Sans société");
        QCOMPARE(s.travailleursFiltres().size(), 5);
    }

    // ---- Weekly hours ----

    void heuresSemaine_data()
    {
        QTest::addColumn<QString>("maintenant");
        QTest::addColumn<QStringList>("pointages"); // "code@iso"
        QTest::addColumn<qint64>("minutes");

        // Thursday of the week running from Monday 16 to Sunday 22 June.
        const QString jeudi = "2025-06-19T10:00:00.000";
        // 07:00 to 16:00 is 540 minutes, less the 30-minute pause from 12:00 to 12:30: 510.
        QTest::newRow("journée avec pause") << jeudi
                                            << QStringList{"arrivee@2025-06-16T07:00:00", "debut_pause@2025-06-16T12:00:00",
                                                           "fin_pause@2025-06-16T12:30:00", "fin_journee@2025-06-16T16:00:00"}
                                            << qint64(510);
        // Monday's arrival has no end and adds nothing; Tuesday's 07:00 to 15:00 gives the 480.
        QTest::newRow("journée incomplète") << jeudi
                                            << QStringList{"arrivee@2025-06-16T07:00:00", "arrivee@2025-06-17T07:00:00",
                                                           "fin_journee@2025-06-17T15:00:00"}
                                            << qint64(480);
        // An end before the arrival on the same day is counted as it stands: 06:00 minus 07:00
        // gives −60.
        QTest::newRow("journée négative") << jeudi
                                          << QStringList{"fin_journee@2025-06-17T06:00:00", "arrivee@2025-06-17T07:00:00"}
                                          << qint64(-60);
        // Seconds are dropped, not rounded: 7 h 59 min 59 s gives 479 minutes, not 480.
        QTest::newRow("7 h 59 min 59 s") << jeudi
                                         << QStringList{"arrivee@2025-06-18T07:00:00", "fin_journee@2025-06-18T14:59:59"}
                                         << qint64(479);
        // 15 June is the Sunday before the week and 23 June the Monday after it, so neither day
        // counts and the total is 0.
        QTest::newRow("dimanche d'avant et lundi suivant") << jeudi
                                                           << QStringList{"arrivee@2025-06-15T07:00:00",
                                                                          "fin_journee@2025-06-15T15:00:00",
                                                                          "arrivee@2025-06-23T07:00:00",
                                                                          "fin_journee@2025-06-23T15:00:00"}
                                                           << qint64(0);
        // Today's completed day counts even at 10:00: 06:00 to 09:30 is 210.
        QTest::newRow("aujourd'hui compte") << jeudi
                                            << QStringList{"arrivee@2025-06-19T06:00:00", "fin_journee@2025-06-19T09:30:00"}
                                            << qint64(210);
        // Sunday night after the autumn clock change: Monday is six calendar days back, and
        // the night of the change counts its real hours (01:00 CEST to 05:00 CET is five).
        QTest::newRow("semaine du changement d'heure")
            << "2025-10-26T23:30:00.000"
            << QStringList{"arrivee@2025-10-20T00:10:00", "fin_journee@2025-10-20T08:10:00",
                           "arrivee@2025-10-26T01:00:00", "fin_journee@2025-10-26T05:00:00"}
            << qint64(780);
    }
    void heuresSemaine()
    {
        QFETCH(QString, maintenant);
        QFETCH(QStringList, pointages);
        QFETCH(qint64, minutes);

        // Each row sets its own now, so the week is found from that moment rather than from
        // kMaintenant.
        DevMode::instance().fixerMaintenant(DateHeure::parseOuEchec(maintenant));
        ajouter(travailleur("w", "Jean", "Dupont"));
        for (const QString &p : pointages) {
            // Each entry splits on '@' into the kind's code and its local ISO time.
            const QStringList parts = p.split('@');
            pointer("w", parts[0], parts[1]);
        }
        TravaileursPageState s(groupe());
        test::await(s.chargerTravailleurs());
        // minutesSemaine holds the worker even when the total is 0, as in the row whose clockings
        // all fall outside the week.
        QVERIFY(s.donnees().minutesSemaine.contains("w"));
        // For the clock-change row: Monday 20 October from 00:10 to 08:10 is 480 minutes, and the
        // five real hours of the 26th add 300, making 780.
        QCOMPARE(s.donnees().minutesSemaine.value("w"), minutes);
    }

    void lundiParJoursCalendaires_data()
    {
        QTest::addColumn<QDate>("jour");
        QTest::addColumn<QDate>("lundi");
        QTest::newRow("lundi") << QDate(2025, 10, 20) << QDate(2025, 10, 20);
        // Sunday 26 October 2025 is the day the clocks go back; the Monday is still the one six
        // calendar days before, whatever the length of the days in between.
        QTest::newRow("dimanche du changement") << QDate(2025, 10, 26) << QDate(2025, 10, 20);
        // Sunday 30 March 2025, the spring change, likewise gives Monday 24.
        QTest::newRow("dimanche de printemps") << QDate(2025, 3, 30) << QDate(2025, 3, 24);
        // The Tuesday after the change week falls in a new week: Monday 27.
        QTest::newRow("mardi suivant") << QDate(2025, 10, 28) << QDate(2025, 10, 27);
    }
    void lundiParJoursCalendaires()
    {
        QFETCH(QDate, jour);
        QFETCH(QDate, lundi);
        // lundi is static and works on the date alone.
        QCOMPARE(TravaileursPageState::lundi(jour), lundi);
    }

    void barreHeures_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<double>("hebdo");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("supp");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("texteSupp");
        // 750 minutes is 12.5 h; the fraction is hours over the weekly target, 12.5 / 38.
        QTest::newRow("en cours") << qint64(750) << 38.0 << 12.5 / 38.0 << false << "12.5h / 38h" << "";
        // 2412 minutes is 40.2 h: the fraction stops at 1 and the overtime is 40.2 − 38, 2.2.
        QTest::newRow("heures supp") << qint64(2412) << 38.0 << 1.0 << true << "40.2h / 38h" << "+2.2h supp";
        // 2415 minutes is 40.25 h, a half that rounds up to 40.3, and the overtime 2.25 likewise
        // to 2.3.
        QTest::newRow("arrondi à la demie") << qint64(2415) << 38.0 << 1.0 << true << "40.3h / 38h" << "+2.3h supp";
        // The target prints rounded to whole hours, 37.5 as 38, while the fraction still divides
        // by 37.5: 10 / 37.5.
        QTest::newRow("hebdo à virgule") << qint64(600) << 37.5 << 10.0 / 37.5 << false << "10.0h / 38h" << "";
        // With a zero target the fraction is 0 rather than a division by zero, and any positive
        // total is overtime: 30 minutes gives +0.5h.
        QTest::newRow("hebdo nul") << qint64(30) << 0.0 << 0.0 << true << "0.5h / 0h" << "+0.5h supp";
        // Nothing worked against no target is no overtime, and no overtime text.
        QTest::newRow("rien et hebdo nul") << qint64(0) << 0.0 << 0.0 << false << "0.0h / 0h" << "";
        // A negative total prints as it is, −1.0h, while the fraction is held at 0.
        QTest::newRow("semaine négative") << qint64(-60) << 38.0 << 0.0 << false << "-1.0h / 38h" << "";
        // h − t in whole minutes: 3 minutes over is 0.05 h, a half that rounds up (38.05 − 38
        // taken in binary is 0.0499…).
        QTest::newRow("38h03 contre 38 h") << qint64(2283) << 38.0 << 1.0 << true << "38.1h / 38h" << "+0.1h supp";
        // 37.5 h is 2250 minutes, so 2253 is 3 minutes over, 0.05 h, which rounds up to 0.1 as in
        // the row above; the total, 37.55 h, prints 37.6.
        QTest::newRow("37h33 contre 37.5 h") << qint64(2253) << 37.5 << 1.0 << true << "37.6h / 38h" << "+0.1h supp";
        // One minute under zero rounds to 0.0, printed with no minus sign.
        QTest::newRow("presque zéro négatif") << qint64(-1) << 38.0 << 0.0 << false << "0.0h / 38h" << "";
        // 38.125 h is 2287.5 min: 2288 minutes are over it, by half a minute.
        QTest::newRow("hebdo en fraction de minute, juste au-dessus") << qint64(2288) << 38.125 << 1.0 << true << "38.1h / 38h"
                                                                      << "+0.0h supp";
        // 2287 minutes is half a minute under 2287.5, so no overtime, and the fraction sits just
        // under 1.
        QTest::newRow("hebdo en fraction de minute, dessous") << qint64(2287) << 38.125 << 2287.0 / 2287.5 << false
                                                              << "38.1h / 38h" << "";
    }
    void barreHeures()
    {
        QFETCH(qint64, minutes);
        QFETCH(double, hebdo);
        QFETCH(double, fraction);
        QFETCH(bool, supp);
        QFETCH(QString, texte);
        QFETCH(QString, texteSupp);
        // barreHeures is static: minutes and weekly target in, the fraction, the overtime flag and
        // both texts out.
        const auto b = TravaileursPageState::barreHeures(minutes, hebdo);
        // QCOMPARE on doubles is a fuzzy comparison, so the fraction is checked to relative
        // precision rather than bit for bit.
        QCOMPARE(b.fraction, fraction);
        QCOMPARE(b.supp, supp);
        QCOMPARE(b.texte, texte);
        QCOMPARE(b.texteSupp, texteSupp);
    }

    // Every minute total of a week against 38 h and 37.5 h: the card's two lines against the
    // same figures worked out by long division on whole minutes.
    void barreHeuresBalayage()
    {
        // dixiemesAttendus gives the tenths text for a minute count, worked on whole minutes; the
        // lambda only shortens the comparisons below.
        const auto dixiemes = [](qint64 minutes) { return test::dixiemesAttendus(minutes); };
        // 38 h is 2280 minutes and 37.5 h is 2250; both targets print as 38.
        for (const auto &[hebdo, objectif, affiche] : {std::tuple{38.0, qint64(2280), "38"}, std::tuple{37.5, qint64(2250), "38"}}) {
            // From −600 to 3600 minutes, −10 h to 60 h, one minute at a time: 4201 totals for each
            // target.
            for (qint64 m = -600; m <= 3600; ++m) {
                const auto b = TravaileursPageState::barreHeures(m, hebdo);
                QCOMPARE(b.texte, dixiemes(m) + QStringLiteral("h / ") + QLatin1String(affiche) + QStringLiteral("h"));
                // Overtime starts one minute past the target: exactly 2280 against 38 h is not
                // over.
                QCOMPARE(b.supp, m > objectif);
                QCOMPARE(b.texteSupp, m > objectif ? QStringLiteral("+") + dixiemes(m - objectif) + QStringLiteral("h supp")
                                                   : QString());
            }
        }
    }

    // 38h03 of complete days this week against 38 h, on the card itself.
    void heuresSuppSurLaCarte()
    {
        DevMode::instance().fixerMaintenant(kMaintenant);
        ajouter(travailleur("w", "Jean", "Dupont"));
        // Monday to Wednesday from 06:00 to 18:40, 760 minutes each, 2280 in all, exactly 38 h;
        // Thursday's three minutes bring the week to 2283.
        for (const char *jour : {"16", "17", "18"}) {
            pointer("w", "arrivee", QStringLiteral("2025-06-%1T06:00:00").arg(QLatin1String(jour)));
            pointer("w", "fin_journee", QStringLiteral("2025-06-%1T18:40:00").arg(QLatin1String(jour)));
        }
        pointer("w", "arrivee", "2025-06-19T06:00:00");
        pointer("w", "fin_journee", "2025-06-19T06:03:00");
        TravaileursPage *page = ouvrirRoster();
        Card *c = carte(page, "w");
        QVERIFY(c);
        // Polled, since the card's labels fill in once the first load has ended.
        QTRY_COMPARE(c->findChild<QLabel *>(QStringLiteral("heures"))->text(), QStringLiteral("38.1h / 38h"));
        QCOMPARE(c->findChild<QLabel *>(QStringLiteral("heuresSupp"))->text(), QStringLiteral("+0.1h supp"));
    }

    // ---- Screen ----

    void couleurGroupe_data()
    {
        QTest::addColumn<QString>("couleur");
        QTest::addColumn<uint>("argb");
        // The reading of the home (GroupeFonction::couleurDepuisHex); junk gives the default blue.
        QTest::newRow("bleu") << "FF2196F3" << 0xFF2196F3u;
        QTest::newRow("minuscules") << "ff4caf50" << 0xFF4CAF50u;
        QTest::newRow("pas hexadécimal") << "vert" << 0xFF2196F3u;
        QTest::newRow("vide") << "" << 0xFF2196F3u;
        // A 0x or # prefix is dropped before the digits are read.
        QTest::newRow("préfixe 0x") << "0xFF4CAF50" << 0xFF4CAF50u;
        QTest::newRow("préfixe #") << "#FF4CAF50" << 0xFF4CAF50u;
        // A sign is not a hex digit, so the default colour comes back.
        QTest::newRow("signe") << "-1" << 0xFF2196F3u;
        // Nine digits give the value of the low eight.
        QTest::newRow("plus de 8 chiffres") << "1FF4CAF50" << 0xFF4CAF50u;
    }
    void couleurGroupe()
    {
        QFETCH(QString, couleur);
        QFETCH(uint, argb);
        QCOMPARE(uint(TravaileursPageState::couleurGroupe(couleur)), argb);
    }

    void texteListeVide_data()
    {
        QTest::addColumn<QString>("recherche");
        QTest::addColumn<QStringList>("societes");
        QTest::addColumn<QStringList>("statuts");
        QTest::addColumn<QString>("texte");
        QTest::newRow("groupe vide") << "" << QStringList{} << QStringList{}
                                     << "Aucun travailleur dans ce groupe.\nAppuyez sur + pour en ajouter.";
        // A status filter alone that hides the only worker still reads as an empty group.
        QTest::newRow("statut seul") << "" << QStringList{} << QStringList{"En pause"}
                                     << "Aucun travailleur dans ce groupe.\nAppuyez sur + pour en ajouter.";
        // The search text is quoted back with its trailing space as typed.
        QTest::newRow("recherche") << "zz " << QStringList{} << QStringList{} << "Aucun résultat pour \"zz \"";
        // A company filter that matches no one names the selection instead.
        QTest::newRow("société") << "" << QStringList{"Acme"} << QStringList{}
                                 << "Aucun travailleur pour la/les société(s) sélectionnée(s).";
    }
    void texteListeVide()
    {
        QFETCH(QString, recherche);
        QFETCH(QStringList, societes);
        QFETCH(QStringList, statuts);
        QFETCH(QString, texte);
        ajouter(travailleur("w", "Jean", "Dupont", QStringLiteral("Beta")));
        pointer("w", "arrivee", "2025-06-19T07:00:00");
        TravaileursPage *page = ouvrirRoster();
        auto *recherche_ = page->findChild<QLineEdit *>("recherche");
        // Typed through the field, so the state's recherche() follows the widget, as checked
        // below.
        QTest::keyClicks(recherche_, recherche);
        for (const QString &s : societes)
            page->state()->basculerFiltreSociete(s);
        for (const QString &s : statuts)
            page->state()->basculerFiltreStatut(s);
        // Only the row without any filter needs a truly empty group: the worker is deleted after
        // the page opened and the list reloaded.
        if (recherche.isEmpty() && societes.isEmpty() && statuts.isEmpty()) {
            // An empty group: reload without the worker.
            test::await(db().deleteTravailleur("w"));
            test::await(page->state()->chargerTravailleurs());
        }
        QCOMPARE(page->state()->recherche(), recherche);
        auto *vide = page->findChild<QLabel *>("texteVide");
        // In every row the filtered list ends empty, so the label is shown with the text for what
        // emptied it.
        QVERIFY(vide->isVisible());
        QCOMPARE(vide->text(), texte);
    }

    void carteAfficheStatutEtHeures()
    {
        // Weekly target 8 h and two groups; Monday's 07:00 to 16:00 is 540 minutes, 9.0 h, one
        // hour over; Thursday's open arrival adds nothing.
        ajouter(travailleur("w", "Jean", "Dupont", std::nullopt, 8.0), {kGroupe, "g2"});
        pointer("w", "arrivee", "2025-06-16T07:00:00");
        pointer("w", "fin_journee", "2025-06-16T16:00:00");
        pointer("w", "arrivee", "2025-06-19T07:00:00");
        TravaileursPage *page = ouvrirRoster();
        Card *c = carte(page, "w");
        QVERIFY(c && c->isVisible());
        QCOMPARE(c->findChild<StatusBadge *>()->text(), QStringLiteral("Au travail"));
        QCOMPARE(c->findChild<QLabel *>("groupes")->text(), QStringLiteral("2 groupes"));
        QCOMPARE(c->findChild<QLabel *>("heures")->text(), QStringLiteral("9.0h / 8h"));
        QCOMPARE(c->findChild<QLabel *>("heuresSupp")->text(), QStringLiteral("+1.0h supp"));
        QVERIFY(page->findChild<QLineEdit *>("recherche")->isVisible());
        // "Sans société" is a company label too.
        QVERIFY(page->findChild<QWidget *>("societes")->isVisible());
    }

    void colonnes_data()
    {
        QTest::addColumn<QString>("stocke"); // "-" for no setting
        QTest::addColumn<int>("affiche");
        QTest::addColumn<bool>("moins");
        QTest::addColumn<bool>("plus");
        // No stored setting gives two columns, with both buttons on.
        QTest::newRow("absent") << "-" << 2 << true << true;
        // Values are held between one and eight: 0 shows 1 and 12 shows 8, and the minus button is
        // off at one, the plus at eight.
        QTest::newRow("zéro") << "0" << 1 << false << true;
        QTest::newRow("douze") << "12" << 8 << true << false;
        // Text that is not a number falls back to two, like no setting.
        QTest::newRow("pas un nombre") << "deux" << 2 << true << true;
        QTest::newRow("cinq") << "5" << 5 << true << true;
        QTest::newRow("un") << "1" << 1 << false << true;
    }
    void colonnes()
    {
        QFETCH(QString, stocke);
        QFETCH(int, affiche);
        QFETCH(bool, moins);
        QFETCH(bool, plus);
        // "-" means the setting is never written; the final check expects it still missing.
        if (stocke != "-")
            test::await(db().setParametre("nb_colonnes_grille", stocke));
        TravaileursPage *page = ouvrirRoster();
        // The setting's read and the load run side by side; either may end first.
        QTRY_COMPARE(page->state()->nbColonnes(), affiche);
        QCOMPARE(page->findChild<QLabel *>("nbColonnes")->text(), QString::number(affiche));
        QCOMPARE(page->findChild<QToolButton *>("moinsColonnes")->isEnabled(), moins);
        QCOMPARE(page->findChild<QToolButton *>("plusColonnes")->isEnabled(), plus);
        // A corrected value is not written back.
        const auto apres = test::await(db().getParametre("nb_colonnes_grille"));
        // value_or("-") turns a missing setting into the same "-" as the row, so one comparison
        // covers both cases.
        QCOMPARE(apres.value_or("-"), stocke);
    }

    void colonnesSauvees()
    {
        test::await(db().setParametre("nb_colonnes_grille", "7"));
        TravaileursPage *page = ouvrirRoster();
        QTRY_COMPARE(page->state()->nbColonnes(), 7);
        auto *plus = page->findChild<QToolButton *>("plusColonnes");
        // Plus from 7 reaches 8, the upper bound, and the plus button turns itself off.
        QTest::mouseClick(plus, Qt::LeftButton);
        QCOMPARE(page->state()->nbColonnes(), 8);
        QVERIFY(!plus->isEnabled());
        // The store runs its jobs in order: this read comes after the write.
        QCOMPARE(test::await(db().getParametre("nb_colonnes_grille")).value_or(""), QStringLiteral("8"));
        // Two presses of minus from 8 store 7 then 6; the read after them sees the second write.
        QTest::mouseClick(page->findChild<QToolButton *>("moinsColonnes"), Qt::LeftButton);
        QTest::mouseClick(page->findChild<QToolButton *>("moinsColonnes"), Qt::LeftButton);
        QCOMPARE(test::await(db().getParametre("nb_colonnes_grille")).value_or(""), QStringLiteral("6"));
    }

    void actualiser_data()
    {
        QTest::addColumn<bool>("clavier");
        QTest::newRow("F5") << true;
        QTest::newRow("bouton Actualiser") << false;
    }
    // Pull-to-refresh stands as F5 and the title bar's refresh button.
    void actualiser()
    {
        QFETCH(bool, clavier);
        TravaileursPage *page = ouvrirRoster();
        // The roster opened on an empty group; the worker is added behind its back, so only a
        // reload can show it.
        QVERIFY(page->state()->travailleurs().isEmpty());
        ajouter(travailleur("w", "Jean", "Dupont"));
        if (clavier) {
            // Window and focus first, so the F5 sent to the search field arrives in an active
            // window.
            page->activateWindow();
            page->setFocus();
            QTest::keyClick(page->findChild<QLineEdit *>("recherche"), Qt::Key_F5);
        } else {
            QToolButton *bouton = nullptr;
            // The refresh button is found by its tooltip; if several matched, the last one would
            // be pressed.
            for (QToolButton *b : page->findChildren<QToolButton *>())
                if (b->toolTip() == QStringLiteral("Actualiser"))
                    bouton = b;
            QVERIFY(bouton);
            QTest::mouseClick(bouton, Qt::LeftButton);
        }
        QTRY_COMPARE(ids(page->state()->travailleurs()), QStringList{"w"});
        QVERIFY(!page->state()->chargement());
    }

    void menuStatutsEtTri()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        TravaileursPage *page = ouvrirRoster();
        auto *menu = page->findChild<QMenu *>("menuStatuts");
        QVERIFY(menu);
        // Emitted before each look at the actions, as the menu would before showing, so the
        // entries and their checked state are current.
        Q_EMIT menu->aboutToShow();
        QStringList libelles;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                libelles << a->text();
        // Exactly these entries in this order; no other status label is offered.
        QCOMPARE(libelles, (QStringList{"Tous", "Non pointé", "Au travail", "En pause", "Terminé", "Absent",
                                        "Congé", "Maladie", "Chômage technique"}));
        auto action = [menu](const QString &texte) {
            for (QAction *a : menu->actions())
                if (a->text() == texte)
                    return a;
            // The explicit cast gives both returns the same type, which lambda return-type
            // deduction requires.
            return static_cast<QAction *>(nullptr);
        };
        action("Congé")->trigger();
        Q_EMIT menu->aboutToShow();
        action("En pause")->trigger();
        // Chosen statuses are kept in the order picked.
        QCOMPARE(page->state()->filtreStatuts(), (QStringList{"Congé", "En pause"}));
        QVERIFY(page->findChild<QWidget *>("statutsChoisis")->isVisible());
        // One chip per chosen status under the search bar, polled while the row is rebuilt.
        QTRY_COMPARE(page->findChildren<Chip *>("statutChoisi").size(), 2);
        Q_EMIT menu->aboutToShow();
        QVERIFY(action("Congé")->isChecked());
        // With statuses chosen, Tous is not drawn in bold.
        QVERIFY(action("Tous")->font().bold() == false);
        action("Congé")->trigger(); // chosen again: removed
        QCOMPARE(page->state()->filtreStatuts(), QStringList{"En pause"});
        Q_EMIT menu->aboutToShow();
        // Tous clears every status filter at once and hides the chip row.
        action("Tous")->trigger();
        QVERIFY(page->state()->filtreStatuts().isEmpty());
        QVERIFY(!page->findChild<QWidget *>("statutsChoisis")->isVisible());

        auto *tri = page->findChild<QToolButton *>("tri");
        // The tooltip names the mode a press switches to, and changes with each press.
        QCOMPARE(tri->toolTip(), QStringLiteral("Tri alphabétique"));
        QTest::mouseClick(tri, Qt::LeftButton);
        QVERIFY(page->state()->triAlphabetique());
        QCOMPARE(tri->toolTip(), QStringLiteral("Tri par défaut"));
    }

    // ---- Loads ----

    void chargementEchoue()
    {
        // The store is made unable to open a file under the temporary directory, so the load below
        // fails.
        QVERIFY(test::empecherOuverture(QDir(m_magasin->path()).filePath("bloque")));

        TravaileursPageState s(groupe());
        QSignalSpy messages(&s, &TravaileursPageState::message);
        test::await(s.chargerTravailleurs());
        QVERIFY(!s.chargement());
        // One message, prefixed with "Erreur : " and in the error colour; chargement() is cleared
        // even on failure.
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0][0].toString().startsWith(QStringLiteral("Erreur : ")));
        QCOMPARE(messages[0][1].value<QColor>(), QColor(0xF4, 0x43, 0x36));
    }

    // A load that ends after a newer one leaves the newer one's data.
    void chargementLePlusRecentGagne()
    {
        for (int i = 0; i < 4; ++i)
            ajouter(travailleur(QStringLiteral("w%1").arg(i), "Jean", QStringLiteral("N%1").arg(i)));
        TravaileursPageState s(groupe());
        // The store runs jobs in order: the first load reads four workers, the deletions
        // follow, and the second load reads none and ends long before the first.
        auto ancien = s.chargerTravailleurs();
        std::vector<QCoro::Task<>> suppressions;
        for (int i = 0; i < 4; ++i)
            suppressions.push_back(db().deleteTravailleur(QStringLiteral("w%1").arg(i)));
        auto recent = s.chargerTravailleurs();
        // Only the newer load is awaited first: it ends with the list empty while the older one is
        // still pending.
        test::await(std::move(recent));
        QVERIFY(!s.chargement());
        QVERIFY(s.travailleurs().isEmpty());
        // When the older load ends with its four workers, its result is dropped because a newer
        // load started after it.
        test::await(std::move(ancien));
        for (auto &t : suppressions)
            test::await(std::move(t));
        QTRY_VERIFY(!s.chargement());
        QVERIFY(s.travailleurs().isEmpty());
    }

    // ---- The state alone, on a fake host ----

    // A write of the sheet on a state with no window: the store, the host's message, the reload.
    void hoteFactice_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("stockes");
        QTest::addColumn<QString>("heureArrivee"); // of the stored arrival, "" without one
        QTest::addColumn<QString>("statut");       // on the roster once the state has reloaded
        QTest::addColumn<bool>("recharge");        // the state reloads by itself

        // At 10:00 the notice names the kind, the worker's first name and the time of the press.
        QTest::newRow("pointage") << "debut_pause" << QStringList{"Début pause enregistré pour Jean à 10:00"}
                                  << QStringList{"arrivee", "debut_pause"} << "07:00" << "En pause" << false;
        // Undo removes the only clocking and the state reloads by itself.
        QTest::newRow("annulation") << "annuler" << QStringList{} << QStringList{} << "" << "Non pointé" << true;
        // Correction moves the 07:00 arrival to 06:30 in place: still one row, no sync asked, and
        // a reload by itself.
        QTest::newRow("correction") << "corriger" << QStringList{} << QStringList{"arrivee"} << "06:30"
                                    << "Au travail" << true;
    }

    void hoteFactice()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, stockes);
        QFETCH(QString, heureArrivee);
        QFETCH(QString, statut);
        QFETCH(bool, recharge);

        const Travailleur jean = travailleur("w", "Jean", "Dupont");
        ajouter(jean);
        pointer("w", "arrivee", "2025-06-19T07:00:00");
        auto hote = std::make_shared<test::HoteFactice>();
        TravaileursPageState s(groupe(), hote);
        test::await(s.chargerTravailleurs());
        QCOMPARE(s.statutEffectif(jean), QStringLiteral("Au travail"));
        // localWrites counts writes that ask for a sync; its value before acting is the baseline
        // for the check below.
        const int ecritures = SyncEngine::instance().localWrites();

        bool ecrit = false;
        if (action == "annuler")
            ecrit = test::await(s.annulerDernierPointage(jean, kMaintenant));
        else if (action == "corriger")
            ecrit = test::await(s.corrigerHeure(test::await(db().getPointagesDuJour("w", kMaintenant)).first(),
                                                QTime(6, 30)));
        else
            ecrit = test::await(s.fairePointage(jean, TypePointage::depuisBd(action)));
        QVERIFY(ecrit);
        QCOMPARE(hote->textes(), messages);
        // The fake host also records questions; none of these actions asks one.
        QVERIFY(hote->questions.isEmpty());
        QCOMPARE(typesVivants("w", kMaintenant), stockes);
        const QList<Pointage> jour = test::await(db().getPointagesDuJour("w", kMaintenant));
        QCOMPARE(jour.isEmpty() ? QString() : jour.first().horodatage().heure().toString("HH:mm"), heureArrivee);
        // Only a new clocking asks for a sync.
        QCOMPARE(SyncEngine::instance().localWrites() - ecritures, action.startsWith("debut") ? 1 : 0);
        // A plain clocking does not reload the state: it still reads Au travail until the explicit
        // load.
        if (recharge) {
            QTRY_COMPARE(s.statutEffectif(jean), statut);
        } else {
            QCOMPARE(s.statutEffectif(jean), QStringLiteral("Au travail"));
            test::await(s.chargerTravailleurs());
            QCOMPARE(s.statutEffectif(jean), statut);
        }
        QCOMPARE(hote->textes(), messages); // a reload that succeeds says nothing
    }

    // A failure reaches the host once, in the roster's own words, and the store keeps its rows.
    void hoteFactice_echec_data()
    {
        QTest::addColumn<bool>("lecture"); // the load fails, else a clocking's write
        QTest::newRow("chargement") << true;
        QTest::newRow("pointage") << false;
    }

    void hoteFactice_echec()
    {
        QFETCH(bool, lecture);

        ajouter(travailleur("w", "Jean", "Dupont"));
        auto hote = std::make_shared<test::HoteFactice>();
        TravaileursPageState s(groupe(), hote);
        QSignalSpy signales(&s, &TravaileursPageState::message);
        const int ecritures = SyncEngine::instance().localWrites();
        if (lecture) {
            QVERIFY(test::empecherOuverture(QDir(m_magasin->path()).filePath("bloque")));
            test::await(s.chargerTravailleurs());
            QVERIFY(!s.chargement());
            QVERIFY(s.travailleurs().isEmpty());
        } else {
            test::await(s.chargerTravailleurs());
            QCOMPARE(s.travailleurs().size(), 1);
            Database *base = test::await(db().database());
            // Renaming the table makes the insert fail without losing any row; the name is
            // restored right after, so the store can be read below.
            test::await(base->execute("ALTER TABLE pointages RENAME TO pointages_cachee"));
            QVERIFY(!test::await(s.fairePointage(s.travailleurs().first(), TypePointage::arrivee)));
            test::await(base->execute("ALTER TABLE pointages_cachee RENAME TO pointages"));
            QVERIFY(typesVivants("w", kMaintenant).isEmpty());
            QCOMPARE(s.travailleurs().size(), 1); // what was shown stays
        }
        QCOMPARE(hote->messages.size(), 1);
        const QString texte = hote->messages.first().texte;
        // Longer than the nine characters of "Erreur : ", so some cause follows the prefix.
        QVERIFY2(texte.startsWith(QStringLiteral("Erreur : ")) && texte.size() > 9, qPrintable(texte));
        QVERIFY(!texte.startsWith(QStringLiteral("Erreur de chargement")));
        // The signal carries the same message, for whoever listens.
        QCOMPARE(signales.size(), 1);
        QCOMPARE(signales.first()[0].toString(), texte);
        // Neither the failed load nor the failed write asks for a sync.
        QCOMPARE(SyncEngine::instance().localWrites(), ecritures);
    }

    // The worker dialog through the host: a reload follows a change, and only a change.
    void dialogueHoteFactice_data()
    {
        QTest::addColumn<QVariant>("fermeture");
        QTest::addColumn<int>("travailleurs"); // on the roster afterwards
        QTest::newRow("enregistré") << QVariant(true) << 2;
        QTest::newRow("annulé") << QVariant(false) << 1;
    }

    void dialogueHoteFactice()
    {
        QFETCH(QVariant, fermeture);
        QFETCH(int, travailleurs);

        ajouter(travailleur("w", "Jean", "Dupont"));
        auto hote = std::make_shared<test::HoteFactice>();
        TravaileursPageState s(groupe(), hote);
        test::await(s.chargerTravailleurs());
        ajouter(travailleur("w2", "Marie", "Durand")); // what the dialog would have written
        // The fake host closes the next dialog with this value: true as saved, false as cancelled.
        hote->resultatsDialogues = {fermeture};
        test::await(s.afficherDialogueTravailleur(std::nullopt));
        QCOMPARE(hote->dialogues, QStringList{"DialogueTravailleur"});
        QVERIFY(hote->messages.isEmpty());
        // A saved dialog starts a reload, awaited here, that picks up w2; a cancelled one starts
        // none, so the list keeps one worker.
        if (fermeture.toBool())
            QTRY_VERIFY(!s.chargement());
        else
            QVERIFY(!s.chargement()); // no reload started
        QCOMPARE(s.travailleurs().size(), travailleurs);
    }

    // ---- Worker management right ----

    // The time dialog is run by the host, which gives the time it closes on.
    void saisieHeureParLHote()
    {
        auto hote = std::make_shared<test::HoteFactice>();
        TravaileursPageState s(groupe(), hote);
        // One result queued: the first call gets 07:05 whatever its initial 08:00; with the queue
        // used up, the second gets nullopt, as for a cancel.
        hote->resultatsDialogues = {QTime(7, 5)};
        QCOMPARE(test::await(s.afficherSaisieHeure(QTime(8, 0))), std::optional<QTime>(QTime(7, 5)));
        QCOMPARE(test::await(s.afficherSaisieHeure(QTime(8, 0))), std::nullopt);
        QCOMPARE(hote->dialogues, (QStringList{"SaisieHeureDialog", "SaisieHeureDialog"}));
    }

    void boutonAjouter_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("onglets"); // "-" for no restriction
        QTest::addColumn<bool>("visible");
        // An admin sees the button whatever the tab list.
        QTest::newRow("administrateur") << true << "dashboard" << true;
        // With no restriction at all, anyone does.
        QTest::newRow("sans restriction") << false << "-" << true;
        // Otherwise gestion_travailleurs must be among the ';'-separated tabs.
        QTest::newRow("avec le droit") << false << "historique;gestion_travailleurs" << true;
        QTest::newRow("sans le droit") << false << "historique;dashboard" << false;
        QTest::newRow("aucun onglet") << false << "" << false;
    }
    void boutonAjouter()
    {
        QFETCH(bool, admin);
        QFETCH(QString, onglets);
        QFETCH(bool, visible);
        // "-" maps to no restriction; connecter replaces the admin account init opened.
        connecter(admin, onglets == "-" ? std::nullopt : std::optional<QString>(onglets));
        ajouter(travailleur("w", "Jean", "Dupont"));
        TravaileursPage *page = ouvrirRoster();
        auto *bouton = page->findChild<QToolButton *>("ajouterTravailleur");
        // A button may exist yet be hidden, so presence and visibility are checked together.
        QCOMPARE(bouton != nullptr && bouton->isVisible(), visible);
        if (bouton)
            QCOMPARE(bouton->toolTip(), QStringLiteral("Ajouter un travailleur"));
        if (!visible) {
            // A long press (right click) opens nothing either.
            Card *c = carte(page, "w");
            // A mouse context-menu event at (5, 5) of the card is what a right click delivers.
            QContextMenuEvent clic(QContextMenuEvent::Mouse, QPoint(5, 5), c->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(c, &clic);
            // A fixed 50 ms: nothing is expected to appear, so there is no condition to poll.
            QTest::qWait(50);
            QVERIFY(m_pile->overlays().isEmpty());
        }
    }

    // The add button and a long press (held, or a right click) open the worker dialog.
    void dialogueTravailleur()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        TravaileursPage *page = ouvrirRoster();
        // Two quick clicks on add; only one dialog may open from them.
        QTest::mouseClick(page->findChild<QToolButton *>("ajouterTravailleur"), Qt::LeftButton);
        QTest::mouseClick(page->findChild<QToolButton *>("ajouterTravailleur"), Qt::LeftButton);
        QTRY_VERIFY(test::overlayOuvert<DialogueTravailleur>(*m_pile));
        // The store answers in order: past this read, a second dialog would be open too.
        test::await(db().getParametre("nb_colonnes_grille"));
        test::await(db().getParametre("nb_colonnes_grille"));
        QCOMPARE(m_pile->findChildren<DialogueTravailleur *>().size(), 1);
        QCOMPARE(test::overlayOuvert<DialogueTravailleur>(*m_pile)->title(), QStringLiteral("Nouveau travailleur"));
        QTest::mouseClick(boutonDialogue(*m_pile, "Annuler"), Qt::LeftButton);
        QTRY_VERIFY(!test::overlayOuvert<DialogueTravailleur>(*m_pile));
        QVERIFY(!page->state()->chargement()); // closed without a change: no reload

        Card *c = carte(page, "w");
        QTRY_VERIFY(c->width() > 100); // grown to its place
        // A press held without release: the dialog must appear while the button is still down.
        QTest::mousePress(c, Qt::LeftButton, {}, c->rect().center());
        QTRY_VERIFY(test::overlayOuvert<DialogueTravailleur>(*m_pile));
        QTest::mouseRelease(c, Qt::LeftButton, {}, c->rect().center());
        // Opened from a card, the dialog is titled with that worker's name for editing.
        QCOMPARE(test::overlayOuvert<DialogueTravailleur>(*m_pile)->title(), QStringLiteral("Modifier \"Jean Dupont\""));
        QVERIFY(!test::overlayOuvert<FeuillePointage>(*m_pile)); // the release after a long press is no tap
        test::overlayOuvert<DialogueTravailleur>(*m_pile)->dismiss();
        QTRY_VERIFY(!test::overlayOuvert<DialogueTravailleur>(*m_pile));

        // A right click, delivered as a context-menu event, opens the same dialog.
        QContextMenuEvent clic(QContextMenuEvent::Mouse, QPoint(5, 5), c->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(c, &clic);
        QTRY_VERIFY(test::overlayOuvert<DialogueTravailleur>(*m_pile));
    }

    // ---- Clocking sheet ----

    void clicSurCarteOuvreLaFeuille()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        TravaileursPage *page = ouvrirRoster();
        Card *c = carte(page, "w");
        QTRY_VERIFY(c->width() > 100); // grown to its place
        QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
        QTRY_VERIFY(test::overlayOuvert<FeuillePointage>(*m_pile));
        FeuillePointage *feuille = test::overlayOuvert<FeuillePointage>(*m_pile);
        QCOMPARE(feuille->findChild<QLabel *>("nomTravailleur")->text(), QStringLiteral("Jean Dupont"));
        // The date comes from the frozen clock, written in French.
        QCOMPARE(feuille->findChild<QLabel *>("jour")->text(), QStringLiteral("jeudi 19 juin 2025"));
        QCOMPARE(puce(feuille), QStringLiteral("Non pointé"));
        // The chip is off while there is nothing to undo.
        QVERIFY(!feuille->findChild<QPushButton *>("puceStatut")->isEnabled());
        // An unclocked day allows only arrival, chômage technique and absent.
        QCOMPARE(boutonsActifs(feuille), (QStringList{"arrivee", "chomage_technique", "absent"}));
        QVERIFY(!feuille->findChild<QPushButton *>("annulerDernier")->isVisible());
    }

    // A kind's button with the focus: Enter, the keypad's Enter and Space each record it.
    void toucheSurLeBoutonDuGenre_data()
    {
        QTest::addColumn<int>("touche");
        QTest::addColumn<bool>("pave");
        QTest::newRow("Entrée") << int(Qt::Key_Return) << false;
        // Keypad Enter arrives with KeypadModifier, as a real keypad sends it.
        QTest::newRow("Entrée du pavé") << int(Qt::Key_Enter) << true;
        QTest::newRow("Espace") << int(Qt::Key_Space) << false;
    }
    void toucheSurLeBoutonDuGenre()
    {
        QFETCH(int, touche);
        QFETCH(bool, pave);
        ajouter(travailleur("w", "Jean", "Dupont"));
        TravaileursPage *page = ouvrirRoster();
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        QVERIFY(feuille);
        auto *arrivee = feuille->findChild<QPushButton *>("pointage_arrivee");
        QVERIFY(arrivee && arrivee->isEnabled());
        arrivee->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(arrivee->hasFocus());
        QTest::keyClick(arrivee, Qt::Key(touche), pave ? Qt::KeypadModifier : Qt::NoModifier);
        // Polled, since the write completes after the key press returns.
        QTRY_COMPARE(typesVivants("w", kMaintenant), QStringList{"arrivee"});
        attendre(feuille);
    }

    // A double tap on a card opens one sheet.
    void uneSeuleFeuille()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        ajouter(travailleur("w2", "Marie", "Curie"));
        TravaileursPage *page = ouvrirRoster();
        const QList<Travailleur> liste = page->state()->travailleurs();
        // Two requests for the first worker and one for the second, back to back: only the first
        // opens a sheet.
        page->state()->afficherPopupPointage(liste.at(0));
        page->state()->afficherPopupPointage(liste.at(0));
        page->state()->afficherPopupPointage(liste.at(1));
        QTRY_VERIFY(test::overlayOuvert<FeuillePointage>(*m_pile));
        // The store answers in order: past this read, any other sheet would be open too.
        test::await(db().getParametre("nb_colonnes_grille"));
        // findChildren counts every sheet under the stack, not only the one on top.
        QCOMPARE(m_pile->findChildren<FeuillePointage *>().size(), 1);
        // Once it is closed, another one can open.
        test::overlayOuvert<FeuillePointage>(*m_pile)->dismiss();
        QTRY_VERIFY(!test::overlayOuvert<FeuillePointage>(*m_pile));
        // ouvrirFeuille waits for the new sheet, which must be the second worker's.
        FeuillePointage *suivante = ouvrirFeuille(page, "w2");
        QVERIFY(suivante);
        QCOMPARE(suivante->findChild<QLabel *>("nomTravailleur")->text(), QStringLiteral("Marie Curie"));
    }

    // The sheet opens with the focus on the first clocking the day allows, its ring drawn:
    // Enter at once records it (no Tab first).
    void feuilleOuverteSurSaPremiereAction_data()
    {
        QTest::addColumn<QStringList>("avant"); // today's clockings, an hour apart from 07:00
        QTest::addColumn<QString>("focus");
        QTest::newRow("non pointé") << QStringList{} << "arrivee";
        QTest::newRow("au travail") << QStringList{"arrivee"} << "debut_pause";
        QTest::newRow("en pause") << QStringList{"arrivee", "debut_pause"} << "fin_pause";
    }
    void feuilleOuverteSurSaPremiereAction()
    {
        QFETCH(QStringList, avant);
        QFETCH(QString, focus);
        ajouter(travailleur("w", "Jean", "Dupont"));
        for (qsizetype i = 0; i < avant.size(); ++i)
            pointer("w", avant.at(i), QStringLiteral("2025-06-19T%1:00:00").arg(7 + i, 2, 10, QLatin1Char('0')));
        TravaileursPage *page = ouvrirRoster();
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        QVERIFY(feuille);
        auto *bouton = feuille->findChild<QPushButton *>(QStringLiteral("pointage_") + focus);
        // Polled: the focus lands once the sheet's buttons are built.
        QTRY_COMPARE(QApplication::focusWidget(), bouton);
        QVERIFY(bouton->findChild<QWidget *>(QStringLiteral("kitAnneauFocus"))->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // QStringList(avant) copies the row's list before << appends the focused kind, leaving
        // avant itself unchanged.
        QTRY_COMPARE(typesVivants("w", kMaintenant), QStringList(avant) << focus);
        attendre(feuille);
    }

    // Tab follows the reading order: the search, the company chips above the cards, the cards,
    // the add button at the bottom right.
    void ordreTabDeLecture()
    {
        ajouter(travailleur("w", "Jean", "Dupont", QStringLiteral("Découpe SA")));
        ajouter(travailleur("w2", "Marie", "Curie", QStringLiteral("Boucherie Nord")));
        // A group of some size: its first card in display order is not the first one made.
        for (int i = 0; i < 60; ++i)
            ajouter(travailleur(QStringLiteral("x%1").arg(i), "Paul", QStringLiteral("Nom%1").arg(i),
                                QStringLiteral("Interim+")));
        TravaileursPage *page = ouvrirRoster();
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        auto *recherche = page->findChild<QWidget *>(QStringLiteral("recherche"));
        // Object names along the Tab path from the search field within the page.
        const QStringList parcours = test::noms(test::parcoursTab(recherche, page));
        const auto rang = [&parcours](const QString &nom) { return parcours.indexOf(nom); };
        // indexOf gives a name's first place on the path and lastIndexOf its last, so each check
        // puts the start of one group after the whole of the one before.
        QVERIFY2(rang("societe") > rang("recherche"), qPrintable(parcours.join(QLatin1Char(','))));
        QVERIFY2(rang("kitCard") > parcours.lastIndexOf("societe"), qPrintable(parcours.join(QLatin1Char(','))));
        QVERIFY2(rang("ajouterTravailleur") > parcours.lastIndexOf("kitCard"), qPrintable(parcours.join(QLatin1Char(','))));
    }

    void sequences_data()
    {
        QTest::addColumn<QStringList>("actions"); // a kind's code, "annuler", "puce_oui", "puce_non"
        QTest::addColumn<QString>("puce");
        QTest::addColumn<QStringList>("actifs");
        QTest::addColumn<QStringList>("stockes");

        QTest::newRow("arrivée") << QStringList{"arrivee"} << "Au travail" << QStringList{"debut_pause", "fin_journee"}
                                 << QStringList{"arrivee"};
        QTest::newRow("pause") << QStringList{"arrivee", "debut_pause"} << "En pause" << QStringList{"fin_pause"}
                               << QStringList{"arrivee", "debut_pause"};
        QTest::newRow("reprise") << QStringList{"arrivee", "debut_pause", "fin_pause"} << "Au travail"
                                 << QStringList{"debut_pause", "fin_journee"}
                                 << QStringList{"arrivee", "debut_pause", "fin_pause"};
        // On the sheet a finished day reads Journée terminée and allows no further kind.
        QTest::newRow("fin de journée") << QStringList{"arrivee", "debut_pause", "fin_pause", "fin_journee"}
                                        << "Journée terminée" << QStringList{}
                                        << QStringList{"arrivee", "debut_pause", "fin_pause", "fin_journee"};
        QTest::newRow("chômage technique") << QStringList{"chomage_technique"} << "Chômage technique" << QStringList{}
                                           << QStringList{"chomage_technique"};
        // The second arrivee and the fin_pause find their buttons off: the clicks store nothing
        // and are not counted as writes.
        QTest::newRow("bouton désactivé sans effet") << QStringList{"arrivee", "arrivee", "fin_pause"} << "Au travail"
                                                     << QStringList{"debut_pause", "fin_journee"}
                                                     << QStringList{"arrivee"};
        // Undo removes fin_journee, the latest, and the day reads at work again.
        QTest::newRow("annuler le dernier") << QStringList{"arrivee", "fin_journee", "annuler"} << "Au travail"
                                            << QStringList{"debut_pause", "fin_journee"} << QStringList{"arrivee"};
        // Undoing the only clocking brings back the buttons of an unclocked day.
        QTest::newRow("tout annuler") << QStringList{"arrivee", "annuler"} << "Non pointé"
                                      << QStringList{"arrivee", "chomage_technique", "absent"} << QStringList{};
        // The chip asks before undoing; yes acts like undo, no changes nothing.
        QTest::newRow("puce, oui") << QStringList{"arrivee", "fin_journee", "puce_oui"} << "Au travail"
                                   << QStringList{"debut_pause", "fin_journee"} << QStringList{"arrivee"};
        QTest::newRow("puce, non") << QStringList{"arrivee", "fin_journee", "puce_non"} << "Journée terminée"
                                   << QStringList{} << QStringList{"arrivee", "fin_journee"};
    }
    void sequences()
    {
        QFETCH(QStringList, actions);
        QFETCH(QString, puce);
        QFETCH(QStringList, actifs);
        QFETCH(QStringList, stockes);

        ajouter(travailleur("w", "Jean", "Dupont"));
        TravaileursPage *page = ouvrirRoster();
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        QVERIFY(feuille);
        const int ecritures = SyncEngine::instance().localWrites();
        // Counts only clicks on buttons that were on, the ones expected to store a clocking and
        // ask for a sync.
        int pointages = 0;
        QSignalSpy messages(page->state(), &TravaileursPageState::message);
        for (const QString &action : actions) {
            avancer(1);
            if (action == "annuler") {
                QTest::mouseClick(feuille->findChild<QPushButton *>("annulerDernier"), Qt::LeftButton);
            } else if (action.startsWith("puce_")) {
                QTest::mouseClick(feuille->findChild<QPushButton *>("puceStatut"), Qt::LeftButton);
                // Polled until the confirmation shows its yes button; its title is checked before
                // the answer.
                QTRY_VERIFY(boutonDialogue(*m_pile, "Oui, annuler"));
                auto *dialogue = test::overlayOuvert<ModalDialog>(*m_pile);
                QCOMPARE(dialogue->title(), QStringLiteral("Annuler le dernier pointage ?"));
                QTest::mouseClick(boutonDialogue(*m_pile, action == "puce_oui" ? "Oui, annuler" : "Non"),
                                  Qt::LeftButton);
            } else {
                auto *b = feuille->findChild<QPushButton *>("pointage_" + action);
                if (b->isEnabled())
                    ++pointages;
                QTest::mouseClick(b, Qt::LeftButton);
            }
            attendre(feuille);
        }
        // Qualified because the local QString puce hides the static member function of the same
        // name.
        QCOMPARE(::TestTravailleursPage::puce(feuille), puce);
        QCOMPARE(boutonsActifs(feuille), actifs);
        QCOMPARE(typesVivants("w", kMaintenant), stockes);
        // The sheet's own list matches the store row for row.
        QCOMPARE(feuille->pointages().size(), stockes.size());
        QCOMPARE(feuille->findChild<QPushButton *>("annulerDernier")->isVisible(), !stockes.isEmpty());
        // Only new clockings ask for a sync.
        QCOMPARE(SyncEngine::instance().localWrites() - ecritures, pointages);
        // After avancer(1) the first press is stamped 10:01; messages.first() holds that press's
        // notice.
        if (actions.first() == "arrivee") {
            // Green for two seconds, with the worker's first name and the time of the press.
            QCOMPARE(messages.first()[0].toString(), QStringLiteral("Arrivée enregistré pour Jean à 10:01"));
            QCOMPARE(messages.first()[1].value<QColor>(), QColor::fromRgba(0xFF4CAF50));
            // The third argument is the notice's duration in milliseconds.
            QCOMPARE(messages.first()[2].toInt(), 2000);
        }
        // Closing the sheet reloads the roster with the new status.
        feuille->dismiss();
        // Closing the sheet starts a reload; chargement() clearing means it ended.
        QTRY_VERIFY(!page->state()->chargement());
        // The static overload, with no absence and the last stored kind, gives the roster's
        // wording for that day: Terminé after fin_journee, Non pointé with nothing stored.
        const QString libelleRoster = TravaileursPageState::statutEffectif(
            std::nullopt, stockes.isEmpty() ? std::optional<TypePointage>() : TypePointage::depuisBd(stockes.last()));
        QCOMPARE(page->state()->statutEffectif(page->state()->travailleurs().first()), libelleRoster);
        // The card kept from the previous load shows the new status.
        QCOMPARE(carte(page, "w")->findChild<StatusBadge *>()->text(), libelleRoster);
    }

    void confirmationAnnulerTexte()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        pointer("w", "arrivee", "2025-06-19T07:00:00");
        pointer("w", "debut_pause", "2025-06-19T09:00:00");
        TravaileursPage *page = ouvrirRoster();
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        QTest::mouseClick(feuille->findChild<QPushButton *>("puceStatut"), Qt::LeftButton);
        QTRY_VERIFY(boutonDialogue(*m_pile, "Non"));
        QStringList textes;
        for (QLabel *l : test::overlayOuvert<ModalDialog>(*m_pile)->findChildren<QLabel *>())
            textes << l->text();
        // The question names the kind about to be undone, the latest: Début pause.
        QVERIFY2(textes.contains(QStringLiteral("Voulez-vous annuler \"Début pause\" ?")), qPrintable(textes.join('|')));
        test::overlayOuvert<ModalDialog>(*m_pile)->dismiss();
        // Dismissing the question returns to the same sheet with nothing removed.
        QTRY_VERIFY(test::overlayOuvert<FeuillePointage>(*m_pile) == feuille);
        QCOMPARE(typesVivants("w", kMaintenant), (QStringList{"arrivee", "debut_pause"}));
    }

    void doubleAppuiUnSeulPointage()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        TravaileursPage *page = ouvrirRoster();
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        const int ecritures = SyncEngine::instance().localWrites();
        auto *arrivee = feuille->findChild<QPushButton *>("pointage_arrivee");
        QTest::mouseClick(arrivee, Qt::LeftButton);
        // The button turns off as soon as it is pressed, so the second click lands on a disabled
        // button.
        QVERIFY(!arrivee->isEnabled());
        QTest::mouseClick(arrivee, Qt::LeftButton);
        feuille->pointer(TypePointage::arrivee); // even a direct call is refused while busy
        attendre(feuille);
        QCOMPARE(typesVivants("w", kMaintenant), QStringList{"arrivee"});
        QCOMPARE(SyncEngine::instance().localWrites() - ecritures, 1);
        // The clocking takes the moment of the press: local time, and its stamp in UTC.
        const Pointage p = test::await(db().getPointagesDuJour("w", kMaintenant)).first();
        QCOMPARE(p.horodatageTexte(), QStringLiteral("2025-06-19T10:00:00.000"));
        // Brussels is two hours ahead of UTC in June, so 10:00 local is stamped 08:00Z.
        QCOMPARE(p.updatedAt(), QStringLiteral("2025-06-19T08:00:00.000Z"));
        // New rows start unsynced.
        QVERIFY(!p.synced());
        QCOMPARE(p.id().size(), 36);
        // 36 characters with '4' at index 14 is the textual form of a version 4 UUID.
        QCOMPARE(p.id().at(14), QLatin1Char('4'));
    }

    // A write that fails is reported in red and leaves the buttons usable again.
    void ecritureEchouee()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        TravaileursPage *page = ouvrirRoster();
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        Database *base = test::await(db().database());
        // Dropping the table after the sheet opened makes the next insert fail.
        test::await(base->execute("DROP TABLE pointages"));
        const int ecritures = SyncEngine::instance().localWrites();
        QSignalSpy messages(page->state(), &TravaileursPageState::message);
        QTest::mouseClick(feuille->findChild<QPushButton *>("pointage_arrivee"), Qt::LeftButton);
        attendre(feuille);
        QVERIFY(!messages.isEmpty());
        QVERIFY2(messages[0][0].toString().startsWith(QStringLiteral("Erreur : ")), qPrintable(messages[0][0].toString()));
        QCOMPARE(messages[0][1].value<QColor>(), QColor(0xF4, 0x43, 0x36));
        QCOMPARE(SyncEngine::instance().localWrites(), ecritures);
        // After the failure the buttons of an unclocked day are on again.
        QCOMPARE(boutonsActifs(feuille), (QStringList{"arrivee", "chomage_technique", "absent"}));
    }

    void absent_data()
    {
        QTest::addColumn<bool>("destinataires");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<int>("courriels");
        QTest::newRow("avis envoyé") << true << QStringLiteral("Absent enregistré pour Jean — email envoyé") << 1;
        QTest::newRow("sans destinataires") << false << QStringLiteral("Absent enregistré pour Jean — email en attente")
                                            << 0;
    }
    void absent()
    {
        QFETCH(bool, destinataires);
        QFETCH(QString, texte);
        QFETCH(int, courriels);

        test::SmtpTestServer serveur(kUser, kPassword);
        QVERIFY2(serveur.start(), qPrintable(serveur.errorString()));
        serveur.installConfiguration();
        // Without recipients the notice stays pending and no mail reaches the server.
        if (destinataires)
            test::await(db().setParametre("email_destinataires", "rh@tavelin.test"));

        ajouter(travailleur("w", "Jean", "Dupont"));
        TravaileursPage *page = ouvrirRoster();
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        QSignalSpy messages(page->state(), &TravaileursPageState::message);
        QTest::mouseClick(feuille->findChild<QPushButton *>("pointage_absent"), Qt::LeftButton);
        attendre(feuille);
        QCOMPARE(typesVivants("w", kMaintenant), QStringList{"absent"});
        // The clocking's outcome at once, the notice's ending once its send is done.
        QVERIFY(!messages.isEmpty());
        // The first message comes at once, without the mail's ending.
        QCOMPARE(messages[0][0].toString(), QStringLiteral("Absent enregistré pour Jean"));
        // Polled for the second message, which waits on the mail's outcome.
        QTRY_COMPARE(messages.size(), 2);
        for (const auto &m : std::as_const(messages)) {
            // Both messages share the absence colour and a 3000 ms duration.
            QCOMPARE(m[1].value<QColor>(), QColor::fromRgba(0xFF9C27B0));
            QCOMPARE(m[2].toInt(), 3000);
        }
        QCOMPARE(messages[1][0].toString(), texte);
        QCOMPARE(serveur.messages().size(), courriels);
        QCOMPARE(puce(feuille), QStringLiteral("Absent"));
        // Absent leaves no kind to press.
        QCOMPARE(boutonsActifs(feuille), QStringList{});
        // The snack bar shows the message on the roster.
        QCOMPARE(SnackBar::current(page)->text(), texte);
    }

    // A mail server that takes the link and does not greet: the sheet shows the absence and
    // stays usable at once, the notice's ending comes once the server has answered.
    void absentServeurMuet()
    {
        // holdGreeting keeps the server silent after it accepts the connection, until
        // releaseGreetings.
        test::SmtpTestServer serveur(kUser, kPassword, {.holdGreeting = true});
        QVERIFY2(serveur.start(), qPrintable(serveur.errorString()));
        serveur.installConfiguration();
        test::await(db().setParametre("email_destinataires", "rh@tavelin.test"));
        ajouter(travailleur("w", "Jean", "Dupont"));
        TravaileursPage *page = ouvrirRoster();
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        QSignalSpy accueils(&serveur, &test::SmtpTestServer::greetingHeld);
        QSignalSpy messages(page->state(), &TravaileursPageState::message);
        QTest::mouseClick(feuille->findChild<QPushButton *>("pointage_absent"), Qt::LeftButton);
        // The count is read first, in case the greeting was held before the spy began to wait.
        QVERIFY(accueils.count() > 0 || accueils.wait(30000));
        attendre(feuille);
        QCOMPARE(puce(feuille), QStringLiteral("Absent"));
        QCOMPARE(SnackBar::current(page)->text(), QStringLiteral("Absent enregistré pour Jean"));
        // While the server is silent only the first message exists: the sheet did not wait for the
        // mail.
        QCOMPARE(messages.size(), 1);
        // Exactly one held greeting is released.
        QCOMPARE(serveur.releaseGreetings(), 1);
        QSignalSpy recus(&serveur, &test::SmtpTestServer::messageReceived);
        QVERIFY(recus.wait(30000));
        QTRY_COMPARE(messages.size(), 2);
        QCOMPARE(messages[1][0].toString(), QStringLiteral("Absent enregistré pour Jean — email envoyé"));
        QCOMPARE(SnackBar::current(page)->text(), QStringLiteral("Absent enregistré pour Jean — email envoyé"));
        // Resets the configuration that installConfiguration changed.
        Configuration::resetForTesting();
    }

    void saisieHeureValidation_data()
    {
        QTest::addColumn<QString>("hh");
        QTest::addColumn<QString>("mm");
        QTest::addColumn<QTime>("heure"); // invalid for a refusal
        // Single digits are accepted: 7 and 5 give 07:05.
        QTest::newRow("7 et 5") << "7" << "5" << QTime(7, 5);
        QTest::newRow("minuit") << "00" << "00" << QTime(0, 0);
        QTest::newRow("23:59") << "23" << "59" << QTime(23, 59);
        // Hours run from 0 to 23 and minutes from 0 to 59; an empty field, letters or a sign are
        // refused.
        QTest::newRow("24") << "24" << "00" << QTime();
        QTest::newRow("60") << "12" << "60" << QTime();
        QTest::newRow("heure vide") << "" << "30" << QTime();
        QTest::newRow("minute vide") << "12" << "" << QTime();
        QTest::newRow("lettres") << "ab" << "10" << QTime();
        QTest::newRow("négatif") << "-1" << "10" << QTime();
    }
    void saisieHeureValidation()
    {
        QFETCH(QString, hh);
        QFETCH(QString, mm);
        QFETCH(QTime, heure);
        const auto r = TravaileursPageState::validerSaisieHeure(hh, mm);
        // has_value must match the expected time's validity; the table writes a refusal as
        // QTime().
        QCOMPARE(r.has_value(), heure.isValid());
        if (r)
            QCOMPARE(*r, heure);
    }

    void dialogueHeure()
    {
        TravaileursPage *page = ouvrirRoster();
        std::optional<std::optional<QTime>> resultat;
        auto tache = demanderHeure(page->state(), QTime(7, 58), &resultat);
        QTRY_VERIFY(test::overlayOuvert<SaisieHeureDialog>(*m_pile));
        auto *dialogue = test::overlayOuvert<SaisieHeureDialog>(*m_pile);
        QCOMPARE(dialogue->title(), QStringLiteral("Modifier l'heure"));
        // The initial 07:58 is prefilled as two-digit texts.
        QCOMPARE(dialogue->champHeures()->text(), QStringLiteral("07"));
        QCOMPARE(dialogue->champMinutes()->text(), QStringLiteral("58"));
        QCOMPARE(dialogue->champHeures()->maxLength(), 2);
        QCOMPARE(dialogue->champMinutes()->maxLength(), 2);
        QTRY_VERIFY(dialogue->champHeures()->hasFocus());
        // Two characters in "HH" move the focus to "MM".
        dialogue->champHeures()->clear();
        // 24 moves the focus even though it is out of range; validation happens at Valider.
        QTest::keyClicks(dialogue->champHeures(), "24");
        QVERIFY(dialogue->champMinutes()->hasFocus());
        auto *valider = dialogue->findChild<QPushButton *>("valider");
        QTest::mouseClick(valider, Qt::LeftButton);
        // Valider on 24:00 leaves the dialog open and the result empty.
        QVERIFY(dialogue->isOpen());
        QVERIFY(!resultat);
        // setText with single digits, which validates as 07:05.
        dialogue->champHeures()->setText("7");
        dialogue->champMinutes()->setText("5");
        QTest::mouseClick(valider, Qt::LeftButton);
        QTRY_VERIFY(resultat.has_value());
        QCOMPARE(*resultat, std::optional<QTime>(QTime(7, 5)));

        resultat.reset();
        auto annulation = demanderHeure(page->state(), QTime(9, 0), &resultat);
        QTRY_VERIFY(boutonDialogue(*m_pile, "Annuler"));
        QTest::mouseClick(boutonDialogue(*m_pile, "Annuler"), Qt::LeftButton);
        QTRY_VERIFY(resultat.has_value());
        // Cancel gives a result that is present and empty.
        QVERIFY(!resultat->has_value());
    }

    // Keys typed in one go replace both old texts: the minutes' text is selected when the
    // focus reaches it, so "0715" over 23:19 reads 07:15, not 07:19.
    void dialogueHeureAuClavier_data()
    {
        QTest::addColumn<QString>("touches");
        QTest::addColumn<QTime>("heure");
        QTest::newRow("0715 sur 23:19") << "0715" << QTime(7, 15);
        QTest::newRow("2359 sur 23:19") << "2359" << QTime(23, 59);
        QTest::newRow("1200 sur 23:19") << "1200" << QTime(12, 0);
    }
    void dialogueHeureAuClavier()
    {
        QFETCH(QString, touches);
        QFETCH(QTime, heure);
        TravaileursPage *page = ouvrirRoster();
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        std::optional<std::optional<QTime>> resultat;
        auto tache = demanderHeure(page->state(), QTime(23, 19), &resultat);
        QTRY_VERIFY(test::overlayOuvert<SaisieHeureDialog>(*m_pile));
        auto *dialogue = test::overlayOuvert<SaisieHeureDialog>(*m_pile);
        QTRY_VERIFY(dialogue->champHeures()->hasFocus());
        // Typed where the focus is, as a user would: the keys go to the focused field.
        for (const QChar c : touches)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        // Each digit goes through toLatin1 as the char keyClick takes; the fields then read hours
        // and minutes exactly as typed.
        QCOMPARE(dialogue->champHeures()->text() + ":" + dialogue->champMinutes()->text(),
                 heure.toString("HH:mm"));
        // Enter validates as "Valider" does.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(resultat.has_value());
        QCOMPARE(*resultat, std::optional<QTime>(heure));
    }

    // Enter on a time that is not valid leaves the dialog open; Escape cancels.
    void dialogueHeureEntreeEtEchap()
    {
        TravaileursPage *page = ouvrirRoster();
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        std::optional<std::optional<QTime>> resultat;
        auto tache = demanderHeure(page->state(), QTime(8, 0), &resultat);
        QTRY_VERIFY(test::overlayOuvert<SaisieHeureDialog>(*m_pile));
        auto *dialogue = test::overlayOuvert<SaisieHeureDialog>(*m_pile);
        QTRY_VERIFY(dialogue->champHeures()->hasFocus());
        // 25 fills HH and moves the focus to MM, though 25 is not a valid hour.
        QTest::keyClicks(QApplication::focusWidget(), "25");
        QCOMPARE(QApplication::focusWidget(), dialogue->champMinutes());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // A short wait: Enter on an invalid time raises nothing to poll for.
        QTest::qWait(20);
        QVERIFY(dialogue->isOpen());
        QVERIFY(!resultat);
        // Shift+Tab goes back to the hours, Tab forward to the minutes then the buttons.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), dialogue->champHeures());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialogue->champMinutes());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), test::bouton(dialogue, "Annuler"));
        // Escape from the Annuler button cancels the whole dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(resultat.has_value());
        QVERIFY(!resultat->has_value());
    }

    // An arrival moved after the end of day becomes the latest clocking.
    void correctionHeureReactiveLesBoutons()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        // Named ids, so the time button heure_p-arrivee can be found.
        pointer("w", "arrivee", "2025-06-19T07:58:00.000", "p-arrivee");
        pointer("w", "fin_journee", "2025-06-19T17:00:00.000", "p-fin");
        TravaileursPage *page = ouvrirRoster();
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        // With fin_journee last, the day is finished and every kind is off.
        QCOMPARE(puce(feuille), QStringLiteral("Journée terminée"));
        QCOMPARE(boutonsActifs(feuille), QStringList{});
        auto *heure = feuille->findChild<QPushButton *>("heure_p-arrivee");
        QCOMPARE(heure->text(), QStringLiteral("07:58"));
        QTest::mouseClick(heure, Qt::LeftButton);
        QTRY_VERIFY(test::overlayOuvert<SaisieHeureDialog>(*m_pile));
        auto *dialogue = test::overlayOuvert<SaisieHeureDialog>(*m_pile);
        // 18:00 puts the arrival after the 17:00 end of day.
        dialogue->champHeures()->setText("18");
        dialogue->champMinutes()->setText("00");
        QTest::mouseClick(dialogue->findChild<QPushButton *>("valider"), Qt::LeftButton);
        QTRY_COMPARE(puce(feuille), QStringLiteral("Au travail"));
        attendre(feuille);
        QCOMPARE(boutonsActifs(feuille), (QStringList{"debut_pause", "fin_journee"}));
        const auto jour = test::await(db().getPointagesDuJour("w", kMaintenant));
        // The list now ends with the moved arrival, id kept: the row was updated in place and
        // marked unsynced.
        QCOMPARE(jour.last().id(), QStringLiteral("p-arrivee"));
        QCOMPARE(jour.last().horodatageTexte(), QStringLiteral("2025-06-19T18:00:00.000"));
        QVERIFY(!jour.last().synced());
        // Undo now removes the moved clocking, the latest by time.
        QTest::mouseClick(feuille->findChild<QPushButton *>("annulerDernier"), Qt::LeftButton);
        attendre(feuille);
        // Undo removed p-arrivee, now latest at 18:00, leaving fin_journee.
        QCOMPARE(typesVivants("w", kMaintenant), QStringList{"fin_journee"});
    }

    // By keyboard: a time corrected through "Modifier l'heure" keeps the focus on that time's
    // row once the rows are built again, where Escape still closes the sheet; Tab follows the
    // reading order, "Annuler le dernier" after the times above it.
    void correctionHeureAuClavier()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        pointer("w", "arrivee", "2025-06-19T07:58:00.000", "p-arrivee");
        pointer("w", "debut_pause", "2025-06-19T10:00:00.000", "p-pause");
        TravaileursPage *page = ouvrirRoster();
        m_pile->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pile.get()));
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        // Lets the sheet finish laying out before its focus chain is walked.
        QCoreApplication::processEvents();
        const QList<QWidget *> parcours =
            test::parcoursTab(feuille->findChild<QPushButton *>("puceStatut"), feuille->panel());
        QCOMPARE(test::retoursEnArriere(parcours, feuille->panel()), QStringList());
        const QStringList noms = test::noms(parcours);
        QVERIFY(noms.indexOf("heure_p-pause") >= 0);
        QVERIFY(noms.indexOf("heure_p-pause") < noms.indexOf("annulerDernier"));

        // A QPointer, so the check further down still works once the old row's button is
        // destroyed.
        QPointer<QPushButton> heure = feuille->findChild<QPushButton *>("heure_p-arrivee");
        heure->setFocus();
        QTest::keyClick(heure, Qt::Key_Space);
        QTRY_VERIFY(test::overlayOuvert<SaisieHeureDialog>(*m_pile));
        auto *dialogue = test::overlayOuvert<SaisieHeureDialog>(*m_pile);
        dialogue->champHeures()->setText("08");
        dialogue->champMinutes()->setText("05");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(test::await(db().getPointagesDuJour("w", kMaintenant)).first().horodatageTexte(),
                     QStringLiteral("2025-06-19T08:05:00.000"));
        attendre(feuille);
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("heure_p-arrivee"));
        // Same object name, another widget: the focus went to the rebuilt row.
        QVERIFY(QApplication::focusWidget() != heure.data());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!test::overlayOuvert<FeuillePointage>(*m_pile));
    }

    void feuilleSousAbsence()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        pointer("w", "arrivee", "2025-06-19T07:00:00.000");
        pointer("w", "debut_pause", "2025-06-19T09:00:00.000");
        // A pending sickness absence from Wednesday to Friday covers the day; the clockings stay
        // stored.
        absenter("a", "w", "maladie", "2025-06-18", "2025-06-20", Absence::statutEnAttente());
        TravaileursPage *page = ouvrirRoster();
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        QVERIFY(feuille->findChild<QWidget *>("boiteConge"));
        QCOMPARE(feuille->findChild<QLabel *>("typeConge")->text(), QStringLiteral("Maladie"));
        QCOMPARE(feuille->findChild<QLabel *>("periodeConge")->text(), QStringLiteral("Du 2025-06-18 au 2025-06-20"));
        QCOMPARE(feuille->findChild<QLabel *>("commentaireConge")->text(), QStringLiteral("Vacances"));
        // Under an absence the kind buttons are not built at all.
        QVERIFY(!feuille->findChild<QPushButton *>("pointage_arrivee"));
        QCOMPARE(puce(feuille), QStringLiteral("Maladie"));
        QVERIFY(!feuille->findChild<QPushButton *>("puceStatut")->isEnabled());
        // The day's clockings can still be undone.
        QTest::mouseClick(feuille->findChild<QPushButton *>("annulerDernier"), Qt::LeftButton);
        attendre(feuille);
        QCOMPARE(typesVivants("w", kMaintenant), QStringList{"arrivee"});
    }

    // A refused request leaves the day open to clocking.
    void feuilleSousCongeRefuse()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        absenter("a", "w", "conge", "2025-06-18", "2025-06-20", Absence::statutRefuse());
        TravaileursPage *page = ouvrirRoster();
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        QVERIFY(!feuille->findChild<QWidget *>("boiteConge"));
        QCOMPARE(puce(feuille), QStringLiteral("Non pointé"));
        QVERIFY(feuille->findChild<QPushButton *>("pointage_arrivee")->isEnabled());
    }

    // Opened at 23:58 and used after midnight: the first press moves the sheet to the new day,
    // where a pause cannot follow nothing, and undo acts on that day only.
    void feuilleOuverteAvantMinuit()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        // The night before the spring clock change.
        const DateHeure veille = DateHeure::local(2025, 3, 29, 23, 58);
        // Four minutes later, Sunday 00:02, before the 02:00 jump.
        const DateHeure lendemain = DateHeure::local(2025, 3, 30, 0, 2);
        DevMode::instance().fixerMaintenant(veille);
        TravaileursPage *page = ouvrirRoster();
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        const int ecritures = SyncEngine::instance().localWrites();
        QTest::mouseClick(feuille->findChild<QPushButton *>("pointage_arrivee"), Qt::LeftButton);
        attendre(feuille);
        QCOMPARE(puce(feuille), QStringLiteral("Au travail"));
        QCOMPARE(feuille->findChild<QLabel *>("jour")->text(), QStringLiteral("samedi 29 mars 2025"));

        DevMode::instance().fixerMaintenant(lendemain);
        // Three presses of pause after midnight: the first moves the sheet to Sunday and is
        // dropped; on Sunday, with no arrival, the button is then off.
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(feuille->findChild<QPushButton *>("pointage_debut_pause"), Qt::LeftButton);
            attendre(feuille);
        }
        feuille->pointer(TypePointage::debutPause); // even a direct call is judged on the new day
        attendre(feuille);
        QCOMPARE(SnackBar::current(feuille)->text(), FeuillePointage::texteMinuitPasse());
        QCOMPARE(typesVivants("w", veille), QStringList{"arrivee"});
        QCOMPARE(typesVivants("w", lendemain), QStringList{});
        // Only Saturday's arrival was written.
        QCOMPARE(SyncEngine::instance().localWrites() - ecritures, 1);
        QCOMPARE(feuille->jour(), QDate(2025, 3, 30));
        QCOMPARE(feuille->findChild<QLabel *>("jour")->text(), QStringLiteral("dimanche 30 mars 2025"));
        QCOMPARE(puce(feuille), QStringLiteral("Non pointé"));
        QCOMPARE(boutonsActifs(feuille), (QStringList{"arrivee", "chomage_technique", "absent"}));
        QVERIFY(feuille->pointages().isEmpty());
        QVERIFY(!feuille->findChild<QPushButton *>("annulerDernier")->isVisible());

        // Undo after midnight leaves the evening's arrival alone.
        feuille->annulerDernier(false);
        attendre(feuille);
        // annulerDernier(false) undoes without asking; on an empty Sunday it removes nothing.
        QCOMPARE(typesVivants("w", veille), QStringList{"arrivee"});

        // The new day is clocked and undone on its own.
        avancer(1);
        QTest::mouseClick(feuille->findChild<QPushButton *>("pointage_arrivee"), Qt::LeftButton);
        attendre(feuille);
        QCOMPARE(puce(feuille), QStringLiteral("Au travail"));
        QCOMPARE(feuille->pointages().size(), 1);
        // The sheet lists only Sunday's arrival, stamped 00:03.
        QCOMPARE(feuille->pointages().first().horodatageTexte(), QStringLiteral("2025-03-30T00:03:00.000"));
        avancer(1);
        QTest::mouseClick(feuille->findChild<QPushButton *>("annulerDernier"), Qt::LeftButton);
        attendre(feuille);
        QCOMPARE(typesVivants("w", lendemain), QStringList{});
        QCOMPARE(typesVivants("w", veille), QStringList{"arrivee"});
        QCOMPARE(puce(feuille), QStringLiteral("Non pointé"));
    }

    // A sheet opened on Saturday 29 March 2025 at 23:58, then pressed at the given moments.
    void appuiApresMinuit_data()
    {
        QTest::addColumn<QStringList>("avant");   // "code@moment" stored before opening
        QTest::addColumn<QStringList>("conge");   // first and last day of a leave, or empty
        QTest::addColumn<QStringList>("actions"); // "moment action": a kind's code, "annuler", "puce", "oui"
        QTest::addColumn<QStringList>("veille");
        QTest::addColumn<QStringList>("lendemain");
        QTest::addColumn<QDate>("jour");
        QTest::addColumn<QString>("puce");
        QTest::addColumn<QStringList>("actifs");
        QTest::addColumn<bool>("ditMinuit"); // the sheet says that the press stored nothing

        const QDate sam(2025, 3, 29);
        const QDate dim(2025, 3, 30);
        const QStringList libres{"arrivee", "chomage_technique", "absent"};
        const QStringList auTravail{"debut_pause", "fin_journee"};
        // Arrival at 22:00 and pause at 23:00 on Saturday, still open at midnight.
        const QStringList enPause{"arrivee@2025-03-29T22:00:00", "debut_pause@2025-03-29T23:00:00"};

        QTest::newRow("même jour") << QStringList{} << QStringList{} << QStringList{"2025-03-29T23:59 arrivee"}
                                   << QStringList{"arrivee"} << QStringList{} << sam << "Au travail" << auTravail
                                   << false;
        QTest::newRow("arrivée après minuit")
            << QStringList{} << QStringList{} << QStringList{"2025-03-30T00:02 arrivee"} << QStringList{}
            << QStringList{"arrivee"} << dim << "Au travail" << auTravail << false;
        // 03:05, after the 02:00 spring jump, is still the new day.
        QTest::newRow("après le passage à l'heure d'été")
            << QStringList{} << QStringList{} << QStringList{"2025-03-30T03:05 absent"} << QStringList{}
            << QStringList{"absent"} << dim << "Absent" << QStringList{} << false;
        // A finish whose arrival is on Saturday is dropped: the sheet moves to Sunday, where it
        // has nothing to close, and says so.
        QTest::newRow("fin de journée d'une arrivée de la veille")
            << QStringList{"arrivee@2025-03-29T22:00:00"} << QStringList{} << QStringList{"2025-03-30T00:02 fin_journee"}
            << QStringList{"arrivee"} << QStringList{} << dim << "Non pointé" << libres << true;
        QTest::newRow("annuler après minuit") << enPause << QStringList{} << QStringList{"2025-03-30T00:02 annuler"}
                                              << QStringList{"arrivee", "debut_pause"} << QStringList{} << dim
                                              << "Non pointé" << libres << false;
        // After midnight the chip moves the sheet instead of asking.
        QTest::newRow("puce après minuit, sans question")
            << enPause << QStringList{} << QStringList{"2025-03-30T00:02 puce"} << QStringList{"arrivee", "debut_pause"}
            << QStringList{} << dim << "Non pointé" << libres << false;
        QTest::newRow("puce confirmée le même jour")
            << enPause << QStringList{} << QStringList{"2025-03-29T23:59 puce", "2025-03-29T23:59 oui"}
            << QStringList{"arrivee"} << QStringList{} << sam << "Au travail" << auTravail << false;
        // A confirmation asked on Saturday and answered on Sunday removes nothing and moves the
        // sheet.
        QTest::newRow("confirmation à cheval sur minuit")
            << enPause << QStringList{} << QStringList{"2025-03-29T23:59 puce", "2025-03-30T00:01 oui"}
            << QStringList{"arrivee", "debut_pause"} << QStringList{} << dim << "Non pointé" << libres << false;
        // A leave starting on Sunday blocks the moved press.
        QTest::newRow("congé qui commence le lendemain")
            << QStringList{} << QStringList{"2025-03-30", "2025-03-31"} << QStringList{"2025-03-30T00:02 arrivee"}
            << QStringList{} << QStringList{} << dim << "Congé" << QStringList{} << true;
        // Undo on Sunday leaves Saturday's arrival, even with a leave that ended Saturday.
        QTest::newRow("congé qui finit la veille")
            << QStringList{"arrivee@2025-03-29T07:00:00"} << QStringList{"2025-03-28", "2025-03-29"}
            << QStringList{"2025-03-30T00:02 annuler"} << QStringList{"arrivee"} << QStringList{} << dim << "Non pointé"
            << libres << false;
    }
    void appuiApresMinuit()
    {
        QFETCH(QStringList, avant);
        QFETCH(QStringList, conge);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, veille);
        QFETCH(QStringList, lendemain);
        QFETCH(QDate, jour);
        QFETCH(QString, puce);
        QFETCH(QStringList, actifs);
        QFETCH(bool, ditMinuit);

        ajouter(travailleur("w", "Jean", "Dupont"));
        // section splits "code@moment" at the first '@'.
        for (const QString &p : avant)
            pointer("w", p.section('@', 0, 0), p.section('@', 1));
        if (!conge.isEmpty())
            absenter("a", "w", "conge", conge.at(0), conge.at(1));
        DevMode::instance().fixerMaintenant(DateHeure::local(2025, 3, 29, 23, 58));
        TravaileursPage *page = ouvrirRoster();
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        for (const QString &a : actions) {
            // Each action first sets the clock to its own moment.
            DevMode::instance().fixerMaintenant(DateHeure::parseOuEchec(a.section(' ', 0, 0)));
            const QString action = a.section(' ', 1);
            if (action == "annuler") {
                feuille->annulerDernier(false);
            } else if (action == "puce") {
                // true goes through the chip, which asks before undoing on the same day.
                feuille->annulerDernier(true);
            } else if (action == "oui") {
                QTRY_VERIFY(boutonDialogue(*m_pile, "Oui, annuler"));
                QTest::mouseClick(boutonDialogue(*m_pile, "Oui, annuler"), Qt::LeftButton);
            } else {
                // Called as the button does, past its enabled state.
                feuille->pointer(TypePointage::depuisBd(action));
            }
            attendre(feuille);
        }
        QVERIFY(!test::overlayOuvert<ModalDialog>(*m_pile));
        // Any moment of a day selects it; noon is used for both.
        QCOMPARE(typesVivants("w", DateHeure::local(2025, 3, 29, 12)), veille);
        QCOMPARE(typesVivants("w", DateHeure::local(2025, 3, 30, 12)), lendemain);
        QCOMPARE(feuille->jour(), jour);
        QCOMPARE(::TestTravailleursPage::puce(feuille), puce);
        QCOMPARE(boutonsActifs(feuille), actifs);
        const bool sousConge = puce == QStringLiteral("Congé");
        QCOMPARE(feuille->findChild<QWidget *>("boiteConge") != nullptr, sousConge);
        QCOMPARE(feuille->findChild<QPushButton *>("pointage_arrivee") != nullptr, !sousConge);
        // The list and undo follow the day shown.
        const QStringList montres = jour == QDate(2025, 3, 29) ? veille : lendemain;
        QCOMPARE(feuille->pointages().size(), montres.size());
        QCOMPARE(feuille->findChild<QPushButton *>("annulerDernier")->isVisible(), !montres.isEmpty());
        // A press dropped by the move says why.
        const QPointer<SnackBar> barre = SnackBar::current(feuille);
        // A QPointer, since a snack bar may be gone by now; ditMinuit rows expect it showing the
        // midnight text.
        QCOMPARE(barre && barre->text() == FeuillePointage::texteMinuitPasse(), ditMinuit);
    }

    void historique()
    {
        ajouter(travailleur("w", "Jean", "Dupont"));
        TravaileursPage *page = ouvrirRoster();
        FeuillePointage *feuille = ouvrirFeuille(page, "w");
        QCOMPARE(feuille->findChild<QToolButton *>("historique")->toolTip(), QStringLiteral("Historique"));
        QTest::mouseClick(feuille->findChild<QToolButton *>("historique"), Qt::LeftButton);
        // The history page is pushed on top of the stack and the sheet closes: two pages deep.
        QTRY_VERIFY(qobject_cast<HistoriqueTravailleurPage *>(m_pile->top()));
        QVERIFY(!test::overlayOuvert<FeuillePointage>(*m_pile));
        QCOMPARE(m_pile->count(), 2);
    }
};

int main(int argc, char **argv)
{
    // The week of the autumn clock change needs a zone that has one.
    qputenv("TZ", "Europe/Brussels");
    // tzset makes the C library read the TZ just set, before QApplication and any local time
    // conversion.
    tzset();
    QApplication app(argc, argv);
    // The theme applied as in the app, so widgets under test carry its styles.
    Theme::apply(app);
    TestTravailleursPage test;
    // Records this source's path for Qt Test's test-data lookups.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_travailleurs_page.moc"
