// Every screen of the registry opened from the home as a user opens it (the drawer, a group's
// card, else the home's host), on a seeded store, in the root window: drawn while it enters,
// closed, and the home drawn again while its cards enter; several rounds.
#include "platform/connectivity.h"
#include "screens/home/accueil_drawer.h"
#include "screens/registre_ecrans.h"
#include "screens/shell/tavelin_app.h"
#include "widgets/hote_page.h"
#include "widgets/screen_stack.h"

#include "support/ecrans_racine.h"
#include "support/await.h"
#include "support/environnement_test.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(Ecran)

namespace {

// How the home opens a screen.
enum class Depuis { tiroir, carte, pointageCarte, hote };

} // namespace

Q_DECLARE_METATYPE(Depuis)

namespace {

// The window drawn whole the two ways a frame reaches the screen (the window's own repaint,
// through the backing store, and a grab into a pixmap) at the start, the quarters and the end of
// every animation running in it: each stage of a screen's entry is drawn, however fast or loaded
// the machine. Every widget is marked changed first, so that no stage is drawn from what an
// effect kept of the one before: each is drawn as a first frame would be. Animations without an
// end (spinners) keep running.
void dessinerAuFilDesAnimations(QWidget &fenetre)
{
    QList<QPointer<QAbstractAnimation>> tenues;
    for (QAbstractAnimation *a : fenetre.findChildren<QAbstractAnimation *>())
        if (a->state() == QAbstractAnimation::Running && a->totalDuration() > 0) {
            a->pause();
            tenues.append(a);
        }
    constexpr int pas = 4;
    for (int i = 0; i <= pas; ++i) {
        for (const QPointer<QAbstractAnimation> &a : std::as_const(tenues))
            if (a && a->state() == QAbstractAnimation::Paused)
                a->setCurrentTime(a->totalDuration() * i / pas);
        for (QWidget *w : fenetre.findChildren<QWidget *>())
            w->update();
        fenetre.repaint();
        for (QWidget *w : fenetre.findChildren<QWidget *>())
            w->update();
        QVERIFY(!fenetre.grab().isNull());
    }
    for (const QPointer<QAbstractAnimation> &a : std::as_const(tenues))
        if (a && a->state() == QAbstractAnimation::Paused)
            a->resume();
}

} // namespace

class TestParcoursEcrans : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;
    FakeConnectivityService m_reseau;
    std::unique_ptr<TavelinApp> m_fenetre;

    QWidget *accueil() const { return m_fenetre->stack()->screenAt(0); }

    void ouvrir(Ecran ecran, Depuis depuis, const QString &cle)
    {
        QWidget *page = accueil();
        switch (depuis) {
        case Depuis::tiroir: {
            auto *menu = page->findChild<QAbstractButton *>(QStringLiteral("menu"));
            QVERIFY(menu);
            menu->click();
            // The drawer of this click (one left closing from the last round may still be there).
            AccueilDrawer *tiroir = nullptr;
            for (AccueilDrawer *d : m_fenetre->findChildren<AccueilDrawer *>())
                if (d->isVisible() || !tiroir)
                    tiroir = d;
            QVERIFY(tiroir);
            dessinerAuFilDesAnimations(*m_fenetre);
            QPushButton *entree = tiroir->bouton(cle);
            QVERIFY2(entree, qPrintable(cle));
            entree->click();
            break;
        }
        case Depuis::carte:
        case Depuis::pointageCarte: {
            auto *carte = page->findChild<QWidget *>(QStringLiteral("carteGroupe"));
            QVERIFY(carte);
            if (depuis == Depuis::carte) {
                QTest::mouseClick(carte, Qt::LeftButton, {}, QPoint(20, 20));
            } else {
                auto *pointage = carte->findChild<QAbstractButton *>(QStringLiteral("pointageManuel"));
                QVERIFY(pointage);
                pointage->click();
            }
            break;
        }
        case Depuis::hote:
            HoteEcran::de(page)->ouvrir(ecran, std::nullopt, {});
            break;
        }
    }

    // A painter that Qt could not open is a frame drawn in part, and a crash where it is used.
    static void refuserPeintreInactif() { QTest::failOnWarning(QRegularExpression(QStringLiteral("^QPainter::"))); }

private Q_SLOTS:
    void init() { refuserPeintreInactif(); }

    void initTestCase()
    {
        refuserPeintreInactif();
        QVERIFY(m_magasin.emplace().isValid());
        test::demarrerCommeLeProgramme(&m_reseau);

        m_fenetre = std::make_unique<TavelinApp>(RegistreEcrans::fabrique(Ecran::accueil));
        m_fenetre->resize(1280, 800);
        m_fenetre->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fenetre.get()));
        test::laisserCharger(*m_fenetre);
        dessinerAuFilDesAnimations(*m_fenetre);
    }

    void cleanupTestCase()
    {
        m_fenetre.reset();
        m_magasin.reset();
    }

    void ouvrirPuisRevenir_data()
    {
        QTest::addColumn<Ecran>("ecran");
        QTest::addColumn<Depuis>("depuis");
        QTest::addColumn<QString>("cle"); // the drawer's entry
        struct Cas
        {
            const char *nom;
            Ecran ecran;
            Depuis depuis;
            const char *cle = "";
        };
        const QList<Cas> cas{
            {"connexion", Ecran::connexion, Depuis::hote},
            {"accueil", Ecran::accueil, Depuis::hote},
            {"espace personnel", Ecran::espacePersonnel, Depuis::hote},
            {"gestion des travailleurs", Ecran::gestionTravailleurs, Depuis::tiroir, "gestion_travailleurs"},
            {"gestion des groupes", Ecran::gestionGroupes, Depuis::tiroir, "gestion_groupes"},
            {"bovins", Ecran::bovins, Depuis::tiroir, "bovins"},
            {"tableau de bord", Ecran::tableauDeBord, Depuis::tiroir, "dashboard"},
            {"historique", Ecran::historique, Depuis::tiroir, "historique"},
            {"absences", Ecran::absences, Depuis::tiroir, "absences"},
            {"notifications", Ecran::notifications, Depuis::tiroir, "notifications"},
            {"visa", Ecran::visa, Depuis::tiroir, "visa"},
            {"approbation des congés", Ecran::approbationConges, Depuis::tiroir, "approbation_conges"},
            {"non en ordre", Ecran::nonEnOrdre, Depuis::tiroir, "non_en_ordre"},
            {"paramètres", Ecran::parametres, Depuis::tiroir, "parametres"},
            {"gestion des utilisateurs", Ecran::gestionUtilisateurs, Depuis::tiroir, "gestion_utilisateurs"},
            {"base de données", Ecran::baseDeDonnees, Depuis::tiroir, "base_de_donnees"},
            {"jours fériés", Ecran::joursFeries, Depuis::hote},
            {"travailleurs du groupe", Ecran::travailleursDuGroupe, Depuis::carte},
            {"pointage manuel", Ecran::pointageManuel, Depuis::pointageCarte},
        };
        QSet<Ecran> couverts;
        for (const Cas &c : cas) {
            couverts.insert(c.ecran);
            QTest::newRow(c.nom) << c.ecran << c.depuis << QString::fromLatin1(c.cle);
        }
        const QList<Ecran> tous = RegistreEcrans::tous();
        QCOMPARE(couverts, QSet<Ecran>(tous.cbegin(), tous.cend()));
    }
    void ouvrirPuisRevenir()
    {
        QFETCH(Ecran, ecran);
        QFETCH(Depuis, depuis);
        QFETCH(QString, cle);
        ScreenStack *pile = m_fenetre->stack();
        QCOMPARE(pile->count(), 1);
        for (int tour = 0; tour < 3; ++tour) {
            ouvrir(ecran, depuis, cle);
            if (QTest::currentTestFailed())
                return;
            QTRY_COMPARE(pile->count(), 2);
            test::laisserCharger(*m_fenetre);
            dessinerAuFilDesAnimations(*m_fenetre);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(pile->pop());
            test::laisserCharger(*m_fenetre);
            dessinerAuFilDesAnimations(*m_fenetre);
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_MAIN(TestParcoursEcrans)
#include "tst_parcours_ecrans.moc"
