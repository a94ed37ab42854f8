/*
 * Tests for the tutorial overlay: when it opens on a start, what each of its seven pages shows,
 * how pages turn by button, swipe and arrow keys, that only its own buttons close it, and how the
 * seen flag is written and how a failed write is handled. Each test gets a fresh temporary store
 * from init() and drops it in cleanup(), so no flag carries over between tests. The tour is
 * started with showIfFirstLaunch or showForced, each returning a task that the tests await before
 * checking that the tour is closed and what the flag holds. The helpers in the anonymous namespace
 * find the overlay's parts by object name and wait for the view to settle.
 */
#include "database/database.h"
#include "database/database_helper.h"
#include "screens/home/tutorial_overlay.h"
#include "widgets/material_icon.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"

#include "support/await.h"
#include "support/environnement_test.h"

#include <QImage>
#include <QKeyEvent>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <semaphore>
#include <optional>

namespace {

// A screen shown in a stack, as the home is when it asks for the tour.
struct Ecran
{
    // The stack the overlay is opened in; tutoriel() looks for it here.
    ScreenStack pile;
    // The screen passed as context to the show calls, pushed onto the stack by the constructor.
    QWidget *page = new QWidget;

    // Showing the stack matters: contexteAbsentOuCache shows that a screen that is not visible
    // gets no tour.
    Ecran()
    {
        pile.push(page);
        pile.resize(1000, 700);
        pile.show();
    }
    // Null when no overlay is open, which is what the tests check after the tour closes.
    TutorialOverlay *tutoriel() const { return test::overlayOuvert<TutorialOverlay>(pile); }
};

// Reads the page counter, such as "3 / 7"; it assumes the label exists.
QString compteur(TutorialOverlay *t) { return t->findChild<QLabel *>("compteur")->text(); }
QPushButton *principal(TutorialOverlay *t) { return t->findChild<QPushButton *>("principal"); }
QPushButton *passer(TutorialOverlay *t) { return t->findChild<QPushButton *>("passer"); }

// The card of the page the view has come to rest on.
StepCard *carteAffichee(TutorialOverlay *t)
{
    // A card counts as shown when it is visible and its centre is within 1 px of the middle of its
    // parent: with a parent 800 px wide, a centre at 401 counts and one at 402 does not.
    StepCard *trouvee = nullptr;
    for (StepCard *carte : t->findChildren<StepCard *>()) {
        const QWidget *vue = carte->parentWidget();
        if (carte->isVisible() && qAbs(carte->geometry().center().x() - vue->width() / 2) <= 1) {
            // Two matching cards give null, so a view caught between pages fails the check instead
            // of one card being picked.
            if (trouvee)
                return nullptr;
            trouvee = carte;
        }
    }
    return trouvee;
}

// Waits until the view and the dots have settled on page `index`.
bool arreteSur(TutorialOverlay *t, int index)
{
    // Used inside QTRY_VERIFY to wait for the page turn to finish.
    auto *points = t->findChild<PagePoints *>();
    // The position must equal the index exactly, so a view still animating fails. The width is
    // compared with dot 1 on the first page and with dot 0 otherwise, so the reference is always a
    // dot that is not current.
    return t->state()->currentPage() == index && t->position() == qreal(index) && points->current() == index
           && points->dotWidth(index) == 3 * points->dotWidth(index == 0 ? 1 : 0);
}

void glisser(QWidget *vue, int dx)
{
    // The drag starts at the centre of the view; a negative dx drags to the left.
    const QPoint depart(vue->width() / 2, vue->height() / 2);
    QTest::mousePress(vue, Qt::LeftButton, {}, depart);
    // The halfway move gives the view a move event before the final position.
    QTest::mouseMove(vue, depart + QPoint(dx / 2, 0));
    QTest::mouseMove(vue, depart + QPoint(dx, 0));
    QTest::mouseRelease(vue, Qt::LeftButton, {}, depart + QPoint(dx, 0));
}

} // namespace

class TestTutorialOverlay : public QObject
{
    Q_OBJECT

private:
    // Emplaced in init() and reset in cleanup(), so each test runs against its own store file.
    std::optional<test::MagasinTemporaire> m_magasin;

    static std::optional<QString> vu()
    {
        // Read through the store's helper; nullopt means no row, which tests expect when nothing
        // was written.
        return test::await(DatabaseHelper::instance().getParametre(TutorialOverlay::cleVue()));
    }

    // The flag as the file holds it, read apart from the store's own connection.
    std::optional<QString> vuDansLeFichier() const
    {
        // Stays nullopt if the file cannot be opened, the query fails or no row matches.
        std::optional<QString> valeur;
        {
            // A separate connection named "lecture", so the read does not go through the store's
            // own connection.
            QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lecture"));
            base.setDatabaseName(m_magasin->filePath(QStringLiteral("databases/tavelin.db")));
            if (base.open()) {
                QSqlQuery q(base);
                q.prepare(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ?"));
                q.addBindValue(TutorialOverlay::cleVue());
                if (q.exec() && q.next())
                    valeur = q.value(0).toString();
            }
            // The inner block ends the QSqlDatabase handle before removeDatabase, since Qt warns
            // when a connection is removed while a handle to it is still alive.
            base.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("lecture"));
        return valeur;
    }

    static void refuserLesEcritures()
    {
        // Every insert and update on the settings table aborts with the message 'refus'.
        // ecritureRefusee looks for that text in the snack bar and drops both triggers before
        // retrying.
        test::executer("CREATE TRIGGER refus_i BEFORE INSERT ON parametres BEGIN SELECT RAISE(ABORT, 'refus'); END");
        test::executer("CREATE TRIGGER refus_u BEFORE UPDATE ON parametres BEGIN SELECT RAISE(ABORT, 'refus'); END");
    }

private Q_SLOTS:
    void init()
    {
        // isValid() must hold, or every later store call would fail for reasons unrelated to the
        // overlay.
        QVERIFY(m_magasin.emplace().isValid());
        // No row until a test stores one.
        test::executer("DELETE FROM parametres WHERE cle = 'tutorial_seen_v1'");
    }
    // Releases the temporary store, so the next init() starts from an empty one.
    void cleanup() { m_magasin.reset(); }

    // First launch: opened once; "Passer" on page 3 stores the flag before the tour closes;
    // the next home start does not open it.
    void premierLancement()
    {
        {
            Ecran ecran;
            auto tache = TutorialOverlay::showIfFirstLaunch(QPointer<QWidget>(ecran.page));
            QTRY_VERIFY(ecran.tutoriel());
            // Exactly one overlay, so a single call does not open two.
            QCOMPARE(int(ecran.pile.findChildren<TutorialOverlay *>().size()), 1);
            QPointer<TutorialOverlay> t = ecran.tutoriel();
            // Two clicks take the tour from 1 / 7 to 3 / 7.
            principal(t)->click();
            principal(t)->click();
            QCOMPARE(compteur(t), QStringLiteral("3 / 7"));

            // The outer optional stays empty if closed is never emitted. The inner one is what the
            // file held at that moment.
            std::optional<std::optional<QString>> auMomentDeFermer;
            // Reading the file from the closed signal proves the flag was on disk before the tour
            // closed.
            connect(t, &OverlayPanel::closed, this, [&] { auMomentDeFermer = vuDansLeFichier(); });
            // The store's thread is held, so the write is still under way when the click returns
            // (a write that ends first would close the tour before it is looked at).
            std::binary_semaphore relache(0);
            // This job blocks the store's thread on the semaphore, so the write queued by "Passer"
            // cannot finish until release().
            Database *base = test::await(DatabaseHelper::instance().database());
            auto tenue = base->run([&relache](SqlConnection &) {
                relache.acquire();
                return 0;
            });
            passer(t)->click();
            // Still shown while the write runs, its buttons held.
            const bool ouvertPendantLEcriture = t && t->isOpen();
            const bool boutonsTenus = t && !passer(t)->isEnabled() && !principal(t)->isEnabled();
            // Lets the blocking job end; the queued write then runs.
            relache.release();
            test::await(std::move(tenue));
            QVERIFY(ouvertPendantLEcriture);
            QVERIFY(boutonsTenus);
            test::await(std::move(tache));
            QVERIFY(!t || !t->isOpen());
            // Closed was emitted, and at that moment the file already held "1".
            QCOMPARE(auMomentDeFermer, std::optional<std::optional<QString>>(QStringLiteral("1")));
            // A successful write shows no snack bar.
            QVERIFY(test::texteSnack(&ecran.pile).isEmpty());
        }
        // A second start with "1" stored opens nothing, and the flag stays "1".
        Ecran suivant;
        test::await(TutorialOverlay::showIfFirstLaunch(QPointer<QWidget>(suivant.page)));
        QVERIFY(!suivant.pile.findChild<TutorialOverlay *>());
        QCOMPARE(vu(), std::optional<QString>("1"));
    }

    void valeurStockee_data()
    {
        // The value stored before the start, whether showForced is used instead, and whether the
        // tour is expected to open.
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("ouvert");
        // Only the exact string "1" keeps showIfFirstLaunch from opening; "0", "true", " 1" and ""
        // all open it. showForced opens even over "1".
        QTest::newRow("0") << "0" << false << true;
        QTest::newRow("true") << "true" << false << true;
        QTest::newRow("espace avant 1") << " 1" << false << true;
        QTest::newRow("vide") << "" << false << true;
        QTest::newRow("1") << "1" << false << false;
        QTest::newRow("Tutoriel avec 1") << "1" << true << true;
    }
    void valeurStockee()
    {
        QFETCH(QString, valeur);
        QFETCH(bool, force);
        QFETCH(bool, ouvert);
        test::await(DatabaseHelper::instance().setParametre(TutorialOverlay::cleVue(), valeur));
        Ecran ecran;
        auto tache = force ? TutorialOverlay::showForced(QPointer<QWidget>(ecran.page))
                           : TutorialOverlay::showIfFirstLaunch(QPointer<QWidget>(ecran.page));
        if (ouvert) {
            QTRY_VERIFY(ecran.tutoriel());
            QCOMPARE(compteur(ecran.tutoriel()), QStringLiteral("1 / 7"));
            // Skipping from the first page is enough to write the flag.
            passer(ecran.tutoriel())->click();
        }
        test::await(std::move(tache));
        QVERIFY(!ecran.tutoriel());
        // An opened and skipped tour stores "1"; a tour that never opened leaves the stored value
        // as it was, spaces included.
        QCOMPARE(vu(), std::optional<QString>(ouvert ? QStringLiteral("1") : valeur));
    }

    // Each page as reached with the main button: counter, card, dots and button text.
    void pages_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("icone");
        // The step's colour as an ARGB value, compared with QRgb.
        QTest::addColumn<uint>("couleur");
        QTest::addColumn<QString>("titre");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("bouton");
        // The title, text and button label must match the card's labels character for character.
        QTest::newRow("1") << 1 << "waving_hand" << 0xFFFF8800u << "Bienvenue sur Tavelin !"
                           << "Cette application gère le pointage, les présences, les absences et le planning de "
                              "tous les travailleurs Brelvane.\n\nVoici un mini-tour pour t'aider à démarrer."
                           << "Suivant";
        QTest::newRow("2") << 2 << "touch_app" << 0xFF22C55Eu << "Pointer un travailleur"
                           << "Depuis l'accueil (Groupes), tape sur un groupe puis sur la photo d'un travailleur pour "
                              "le pointer.\n\nTape une 2e fois pour terminer son service. Long-appui = pointage manuel "
                              "détaillé."
                           << "Suivant";
        QTest::newRow("3") << 3 << "menu" << 0xFF6366F1u << "Le menu latéral"
                           << "Le bouton ☰ en haut à gauche ouvre le menu principal :\n\n• Tableau de bord (stats du "
                              "jour)\n• Historique (toutes les fiches de paie)\n• Planning des absences / congés\n"
                              "• Bovins journalier\n• Paramètres"
                           << "Suivant";
        QTest::newRow("4") << 4 << "dashboard" << 0xFFFF8800u << "Tableau de bord"
                           << "Vue temps réel de la journée : présents, en pause, retards, congés, tendance hebdo.\n\n"
                              "Les graphiques se mettent à jour automatiquement."
                           << "Suivant";
        QTest::newRow("5") << 5 << "calendar_month" << 0xFF22C55Eu << "Planning & absences"
                           << "Déclare congés, maladies, jours fériés et autres absences.\n\nElles sont "
                              "automatiquement décomptées des heures mensuelles."
                           << "Suivant";
        QTest::newRow("6") << 6 << "cloud_sync" << 0xFF6366F1u << "Synchronisation"
                           << "Tes données sont sauvegardées automatiquement sur le serveur Brelvane.\n\nTu peux aussi "
                              "exporter en Excel depuis l'Historique."
                           << "Suivant";
        QTest::newRow("7") << 7 << "celebration" << 0xFFFF8800u << "C'est parti !" << "Bon pointage ! 🎉"
                           << "Commencer";
    }
    void pages()
    {
        QFETCH(int, page);
        QFETCH(QString, icone);
        QFETCH(uint, couleur);
        QFETCH(QString, titre);
        QFETCH(QString, texte);
        QFETCH(QString, bouton);
        // With "1" stored, showForced is the only way the tour opens here.
        test::await(DatabaseHelper::instance().setParametre(TutorialOverlay::cleVue(), "1"));
        Ecran ecran;
        auto tache = TutorialOverlay::showForced(QPointer<QWidget>(ecran.page));
        QTRY_VERIFY(ecran.tutoriel());
        QPointer<TutorialOverlay> t = ecran.tutoriel();
        // Reaching page N takes N-1 clicks, and the button must read "Suivant" before each one.
        for (int i = 1; i < page; ++i) {
            QCOMPARE(principal(t)->text(), QStringLiteral("Suivant"));
            principal(t)->click();
        }
        // The card is read only once the view has settled, so carteAffichee finds exactly one
        // card.
        QTRY_VERIFY(arreteSur(t, page - 1));
        QCOMPARE(compteur(t), QStringLiteral("%1 / 7").arg(page));
        QCOMPARE(principal(t)->text(), bouton);
        // The tour has no back button and no separate finish button; the main button's text
        // changes instead.
        QVERIFY(!test::bouton(t, QStringLiteral("Précédent")));
        QVERIFY(!test::bouton(t, QStringLiteral("Terminer")));

        StepCard *carte = carteAffichee(t);
        QVERIFY(carte);
        QCOMPARE(carte->findChild<QLabel *>("titre")->text(), titre);
        QCOMPARE(carte->findChild<QLabel *>("texte")->text(), texte);
        // Every line of the text has room in the card.
        for (const char *nom : {"titre", "texte"}) {
            const QLabel *l = carte->findChild<QLabel *>(nom);
            // A label at least as tall as its heightForWidth shows every wrapped line without
            // clipping.
            QVERIFY2(l->height() >= l->heightForWidth(l->width()), nom);
        }
        QCOMPARE(carte->step().icon, icone);
        QCOMPARE(carte->step().color, QRgb(couleur));
        // The icon name is checked against the font only when the icon font has loaded.
        if (MaterialIcons::available())
            QVERIFY2(MaterialIcons::knows(icone), qPrintable(icone));
        // The disc, near its rim: the step's colour at 15 % over the white card.
        QWidget *disque = carte->findChild<QWidget *>("disque");
        const QImage image = carte->grab().toImage();
        // Widget coordinates are scaled by the device pixel ratio to index the grabbed image on
        // high-DPI screens.
        const qreal echelle = image.devicePixelRatio();
        // A point at the disc's horizontal centre, 6 px below its top edge.
        const QPoint point = disque->geometry().topLeft() + QPoint(disque->width() / 2, 6);
        const QColor lu = image.pixelColor(qRound(point.x() * echelle), qRound(point.y() * echelle));
        const QColor c = QColor::fromRgba(couleur);
        // Blending over white at 15 %: a component of 0 gives round(216.75) = 217, and 255 gives
        // 255. Each channel may be off by 3.
        const auto attendu = [](int composante) { return qRound(composante * 0.15 + 255 * 0.85); };
        QVERIFY2(qAbs(lu.red() - attendu(c.red())) <= 3 && qAbs(lu.green() - attendu(c.green())) <= 3
                     && qAbs(lu.blue() - attendu(c.blue())) <= 3,
                 qPrintable(lu.name()));

        // The dots: the current one three times as wide and white, the others translucent.
        auto *points = t->findChild<PagePoints *>();
        for (int i = 0; i < TutorialOverlay::nombrePages(); ++i) {
            const bool courant = i == page - 1;
            // Every dot is compared with a non-current reference dot: the current one is three
            // times its width, all the others the same width.
            QCOMPARE(points->dotWidth(i), courant ? 3 * points->dotWidth(page == 1 ? 1 : 0)
                                                  : points->dotWidth(page == 1 ? 1 : 0));
            // All dots are white in RGB; only the current one has alpha 255.
            QCOMPARE(points->dotColour(i).rgb(), QColor(Qt::white).rgb());
            QCOMPARE(points->dotColour(i).alpha() == 255, courant);
        }

        // On the last page the main button ends the tour and stores the flag; on every other page
        // the tour stays open.
        if (page == 7) {
            principal(t)->click();
            test::await(std::move(tache));
            QVERIFY(!t || !t->isOpen());
            QCOMPARE(vu(), std::optional<QString>("1"));
        } else {
            QVERIFY(t->isOpen());
        }
    }

    // Swipes and the arrow keys move between pages, never past either end, and never close.
    void balayage_data()
    {
        QTest::addColumn<int>("depart");
        // A value of 0 for the swipe means the row tests the key in the next column instead.
        QTest::addColumn<int>("glisse");  // pixels, 0 for a key
        QTest::addColumn<int>("touche");
        QTest::addColumn<int>("arrivee");
        QTest::newRow("vers la gauche") << 1 << -300 << 0 << 2;
        QTest::newRow("vers la droite") << 3 << 300 << 0 << 2;
        // A 90 px swipe turns the page while a 20 px one does not; the rows at pages 1 and 7 check
        // that neither end can be passed.
        QTest::newRow("court, au-delà du seuil") << 3 << -90 << 0 << 4;
        QTest::newRow("à peine") << 3 << -20 << 0 << 3;
        QTest::newRow("retour depuis la 7") << 7 << 300 << 0 << 6;
        QTest::newRow("avant la 1") << 1 << 300 << 0 << 1;
        QTest::newRow("après la 7") << 7 << -300 << 0 << 7;
        QTest::newRow("flèche droite") << 1 << 0 << int(Qt::Key_Right) << 2;
        QTest::newRow("flèche gauche depuis la 7") << 7 << 0 << int(Qt::Key_Left) << 6;
        QTest::newRow("flèche droite sur la 7") << 7 << 0 << int(Qt::Key_Right) << 7;
        QTest::newRow("flèche gauche sur la 1") << 1 << 0 << int(Qt::Key_Left) << 1;
    }
    void balayage()
    {
        QFETCH(int, depart);
        QFETCH(int, glisse);
        QFETCH(int, touche);
        QFETCH(int, arrivee);
        Ecran ecran;
        auto tache = TutorialOverlay::showForced(QPointer<QWidget>(ecran.page));
        QTRY_VERIFY(ecran.tutoriel());
        QPointer<TutorialOverlay> t = ecran.tutoriel();
        for (int i = 1; i < depart; ++i)
            principal(t)->click();
        QTRY_VERIFY(arreteSur(t, depart - 1));

        if (touche) {
            // From the main button too: the arrows turn pages wherever the focus is.
            principal(t)->setFocus();
            // The key goes to the focused main button, to show the arrows turn pages even with
            // focus there.
            QTest::keyClick(principal(t), Qt::Key(touche));
        } else {
            // Swipes act on the "pages" widget, which holds the cards.
            glisser(t->findChild<QWidget *>("pages"), glisse);
        }
        QTRY_VERIFY(arreteSur(t, arrivee - 1));
        QVERIFY(t && t->isOpen());
        QCOMPARE(compteur(t), QStringLiteral("%1 / 7").arg(arrivee));
        QCOMPARE(principal(t)->text(), arrivee == 7 ? QStringLiteral("Commencer") : QStringLiteral("Suivant"));
        // The settled card must be the step for the page reached, not just any page with the right
        // counter.
        QCOMPARE(carteAffichee(t)->step().title, TutorialOverlayState::steps()[arrivee - 1].title);
        // Moving between pages writes no flag.
        QCOMPARE(vu(), std::nullopt);
    }

    // Only its buttons close it.
    void resteOuvert_data()
    {
        QTest::addColumn<QString>("geste");
        // A click on the barrier, Escape on the overlay, and Escape with the main button focused.
        QTest::newRow("tape sur la barrière") << "barriere";
        QTest::newRow("Échap") << "echap";
        QTest::newRow("Échap depuis le bouton") << "echapBouton";
    }
    void resteOuvert()
    {
        QFETCH(QString, geste);
        Ecran ecran;
        auto tache = TutorialOverlay::showForced(QPointer<QWidget>(ecran.page));
        QTRY_VERIFY(ecran.tutoriel());
        QPointer<TutorialOverlay> t = ecran.tutoriel();
        // Moving to page 2 first also shows that these gestures do not reset the tour.
        principal(t)->click();
        if (geste == QStringLiteral("barriere")) {
            // Near the top-left corner, on the barrier outside the card.
            QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(2, 2));
        } else if (geste == QStringLiteral("echap")) {
            QTest::keyClick(t, Qt::Key_Escape);
        } else {
            principal(t)->setFocus();
            QTest::keyClick(principal(t), Qt::Key_Escape);
        }
        // Lets any queued close run before the checks.
        QCoreApplication::processEvents();
        QVERIFY(t && t->isOpen());
        // Still the same overlay, not a new one opened in its place.
        QCOMPARE(ecran.tutoriel(), t.data());
        QCOMPARE(compteur(t), QStringLiteral("2 / 7"));
        QCOMPARE(vu(), std::nullopt);
    }

    // Each opening is a new tour, on its first page.
    // The tour starts on "Suivant": Enter turns the page, and on the last one starts.
    void suivantAuClavier()
    {
        test::await(DatabaseHelper::instance().setParametre(TutorialOverlay::cleVue(), "1"));
        Ecran ecran;
        // The window must be active for focus to land on the main button.
        QVERIFY(QTest::qWaitForWindowActive(&ecran.pile));
        auto tache = TutorialOverlay::showForced(QPointer<QWidget>(ecran.page));
        QTRY_VERIFY(ecran.tutoriel());
        QPointer<TutorialOverlay> t = ecran.tutoriel();
        // Opening gives focus to the main button, so Enter acts on it.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(principal(t)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Return moves from index 0 to index 1.
        QCOMPARE(t->state()->currentPage(), 1);
        // Five keypad Enters take index 1 to index 6, the last page.
        for (int i = 1; i < 6; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(principal(t)->text(), QStringLiteral("Commencer"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Return on the last page closes the tour, and the QPointer going null shows the overlay
        // is destroyed.
        QTRY_VERIFY(!t);
    }

    void nouvelleOuverture()
    {
        Ecran ecran;
        // Twice on the same screen: the second tour starts at 1 / 7 even though the first was left
        // at 4 / 7.
        for (int fois = 0; fois < 2; ++fois) {
            auto tache = TutorialOverlay::showForced(QPointer<QWidget>(ecran.page));
            QTRY_VERIFY(ecran.tutoriel());
            TutorialOverlay *t = ecran.tutoriel();
            QVERIFY(arreteSur(t, 0));
            QCOMPARE(compteur(t), QStringLiteral("1 / 7"));
            QCOMPARE(principal(t)->text(), QStringLiteral("Suivant"));
            for (int i = 0; i < 3; ++i)
                principal(t)->click();
            QCOMPARE(compteur(t), QStringLiteral("4 / 7"));
            passer(t)->click();
            test::await(std::move(tache));
            QVERIFY(!ecran.tutoriel());
        }
    }

    // A write that fails still closes the tour (nothing else could), shows the error in red,
    // and leaves the flag unset: the tour comes back on the next start.
    void ecritureRefusee_data()
    {
        QTest::addColumn<bool>("commencer");
        QTest::newRow("Passer") << false;
        QTest::newRow("Commencer") << true;
    }
    void ecritureRefusee()
    {
        QFETCH(bool, commencer);
        // Both insert and update now fail, whichever the flag write uses.
        refuserLesEcritures();
        Ecran ecran;
        auto tache = TutorialOverlay::showIfFirstLaunch(QPointer<QWidget>(ecran.page));
        QTRY_VERIFY(ecran.tutoriel());
        QPointer<TutorialOverlay> t = ecran.tutoriel();
        if (commencer) {
            // Six clicks reach page 7, where the main button reads "Commencer".
            for (int i = 0; i < 6; ++i)
                principal(t)->click();
            QCOMPARE(principal(t)->text(), QStringLiteral("Commencer"));
            principal(t)->click();
        } else {
            passer(t)->click();
        }
        test::await(std::move(tache));
        QVERIFY(!t || !t->isOpen());
        // The snack bar carries the database's error text, and its style uses the error colour in
        // ARGB hex.
        QVERIFY(test::texteSnack(&ecran.pile).contains(QStringLiteral("refus")));
        QVERIFY(SnackBar::current(&ecran.pile)->styleSheet().contains(
            SnackBar::colourFor(SnackKind::Error).name(QColor::HexArgb)));
        QCOMPARE(vu(), std::nullopt);

        // With the triggers gone, showIfFirstLaunch opens again because no flag was stored, and
        // this time skipping stores it.
        test::executer("DROP TRIGGER refus_i");
        test::executer("DROP TRIGGER refus_u");
        auto encore = TutorialOverlay::showIfFirstLaunch(QPointer<QWidget>(ecran.page));
        QTRY_VERIFY(ecran.tutoriel());
        passer(ecran.tutoriel())->click();
        test::await(std::move(encore));
        QCOMPARE(vu(), std::optional<QString>("1"));
    }

    void contexteAbsentOuCache_data()
    {
        QTest::addColumn<bool>("detruit");
        QTest::newRow("écran détruit") << true;
        QTest::newRow("écran caché") << false;
    }
    void contexteAbsentOuCache()
    {
        QFETCH(bool, detruit);
        // The stack is never shown, so its screen is not visible.
        ScreenStack pile;
        auto *ecran = new QWidget;
        pile.push(ecran);
        QPointer<QWidget> contexte(ecran);
        // Deleting the screen nulls the QPointer, so both entry points get a null context.
        if (detruit)
            delete ecran;
        // The stack never shown: the screen is not visible.
        test::await(TutorialOverlay::showIfFirstLaunch(contexte));
        test::await(TutorialOverlay::showForced(contexte));
        // Neither entry point opens a tour or writes the flag for a missing or hidden screen.
        QVERIFY(!pile.findChild<TutorialOverlay *>());
        QCOMPARE(vu(), std::nullopt);
    }

    // A tour torn down with its window was not seen: it comes back next time.
    void fenetreFermeePendantLeTutoriel()
    {
        // Held by unique_ptr so reset() destroys the stack, and the open overlay with it.
        auto pile = std::make_unique<ScreenStack>();
        auto *ecran = new QWidget;
        pile->push(ecran);
        pile->show();
        auto tache = TutorialOverlay::showIfFirstLaunch(QPointer<QWidget>(ecran));
        QTRY_VERIFY(pile->findChild<TutorialOverlay *>());
        pile.reset();
        // The task still completes after its overlay is destroyed.
        test::await(std::move(tache));
        QCOMPARE(vu(), std::nullopt);
    }

    // The window goes while the flag is being written: the write ends, nothing is left to close.
    void fenetreFermeePendantLEcriture()
    {
        auto ecran = std::make_unique<Ecran>();
        auto tache = TutorialOverlay::showIfFirstLaunch(QPointer<QWidget>(ecran->page));
        QTRY_VERIFY(ecran->tutoriel());
        // The click starts the flag write, and the screen is destroyed straight after.
        passer(ecran->tutoriel())->click();
        ecran.reset();
        test::await(std::move(tache));
        // The write still completes and stores "1".
        QCOMPARE(vu(), std::optional<QString>("1"));
    }
};

// Creates the application and runs each private slot as a test, with init() and cleanup() around
// each one and the _data slots feeding rows.
QTEST_MAIN(TestTutorialOverlay)
#include "tst_tutorial_overlay.moc"
