#include "database/database_helper.h"
#include "screens/home/tutorial_overlay.h"
#include "services/configuration.h"
#include "widgets/screen_stack.h"

#include "support/await.h"
#include "support/environnement_test.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

class TestTutorialOverlay : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;

    static std::optional<QString> vu()
    {
        return test::await(DatabaseHelper::instance().getParametre(TutorialOverlay::cleVue()));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
    }
    void cleanup() { m_magasin.reset(); }

    // Seven pages, only "Terminer" closes, and closing remembers the tour.
    void parcoursComplet()
    {
        ScreenStack pile;
        auto *ecran = new QWidget;
        pile.push(ecran);
        pile.resize(900, 600);
        pile.show();
        auto tache = TutorialOverlay::showIfFirstLaunch(QPointer<QWidget>(ecran));
        QTRY_VERIFY(pile.findChild<TutorialOverlay *>());
        QPointer<TutorialOverlay> tutoriel = pile.findChild<TutorialOverlay *>();
        QVERIFY(tutoriel->isOpen());
        QCOMPARE(TutorialOverlay::nombrePages(), 7);

        auto *precedent = tutoriel->findChild<QPushButton *>("precedent");
        auto *suivant = tutoriel->findChild<QPushButton *>("suivant");
        auto *terminer = tutoriel->findChild<QPushButton *>("terminer");
        QCOMPARE(precedent->text(), QStringLiteral("Précédent"));
        QCOMPARE(suivant->text(), QStringLiteral("Suivant"));
        QCOMPARE(terminer->text(), QStringLiteral("Terminer"));
        QVERIFY(!precedent->isEnabled());
        QCOMPARE(tutoriel->findChild<QLabel *>("position")->text(), QStringLiteral("1 / 7"));

        QStringList titres;
        for (int i = 0; i < 6; ++i) {
            titres << tutoriel->findChild<QLabel *>("titre")->text();
            suivant->click();
        }
        titres << tutoriel->findChild<QLabel *>("titre")->text();
        QCOMPARE(tutoriel->page(), 6);
        QCOMPARE(titres.size(), 7);
        QCOMPARE(int(QSet<QString>(titres.begin(), titres.end()).size()), 7);
        QVERIFY(!suivant->isVisible());
        QVERIFY(precedent->isEnabled());
        precedent->click();
        QCOMPARE(tutoriel->page(), 5);
        QVERIFY(suivant->isVisible());

        // Neither a tap outside nor Escape closes it.
        QTest::mouseClick(tutoriel, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::keyClick(tutoriel, Qt::Key_Escape);
        QVERIFY(tutoriel && tutoriel->isOpen());
        QCOMPARE(vu(), std::nullopt);

        terminer->click();
        test::await(std::move(tache));
        QVERIFY(!tutoriel || !tutoriel->isOpen());
        QCOMPARE(vu(), std::optional<QString>("1"));
    }

    void dejaVu_data()
    {
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("ouvert");
        QTest::newRow("premier lancement") << false << false;
        QTest::newRow("bouton Tutoriel") << true << true;
    }
    void dejaVu()
    {
        QFETCH(bool, force);
        QFETCH(bool, ouvert);
        test::await(DatabaseHelper::instance().setParametre(TutorialOverlay::cleVue(), "1"));
        ScreenStack pile;
        auto *ecran = new QWidget;
        pile.push(ecran);
        pile.show();
        std::optional<QCoro::Task<void>> tache;
        if (force)
            tache.emplace(TutorialOverlay::showForced(QPointer<QWidget>(ecran)));
        else
            tache.emplace(TutorialOverlay::showIfFirstLaunch(QPointer<QWidget>(ecran)));
        if (ouvert) {
            QTRY_VERIFY(pile.findChild<TutorialOverlay *>());
            pile.findChild<TutorialOverlay *>()->terminer();
        }
        test::await(std::move(*tache));
        QCOMPARE(vu(), std::optional<QString>("1"));
        if (!ouvert)
            QVERIFY(!pile.findChild<TutorialOverlay *>());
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
        ScreenStack pile;
        auto *ecran = new QWidget;
        pile.push(ecran);
        QPointer<QWidget> contexte(ecran);
        if (detruit)
            delete ecran;
        // The stack never shown: the screen is not visible.
        test::await(TutorialOverlay::showIfFirstLaunch(contexte));
        test::await(TutorialOverlay::showForced(contexte));
        QVERIFY(!pile.findChild<TutorialOverlay *>());
        QCOMPARE(vu(), std::nullopt);
    }

    // A tour torn down with its window was not seen: it comes back next time.
    void fenetreFermeePendantLeTutoriel()
    {
        auto pile = std::make_unique<ScreenStack>();
        auto *ecran = new QWidget;
        pile->push(ecran);
        pile->show();
        auto tache = TutorialOverlay::showIfFirstLaunch(QPointer<QWidget>(ecran));
        QTRY_VERIFY(pile->findChild<TutorialOverlay *>());
        pile.reset();
        test::await(std::move(tache));
        QCOMPARE(vu(), std::nullopt);
    }
};

QTEST_MAIN(TestTutorialOverlay)
#include "tst_tutorial_overlay.moc"
