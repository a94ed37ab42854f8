// Every screen of the registry opened from the home in the root window, on a store with lists
// longer than the window, and used from the keyboard: closing it gives the focus back to the
// control that opened it, Tab leaves each multi-line field, a grid of cards is one Tab stop,
// and a list under a floating button ends with room for it.
#include "database/database_helper.h"
#include "platform/connectivity.h"
#include "screens/registre_ecrans.h"
#include "screens/shell/tavelin_app.h"
#include "screens/staff/liste_cartes_travailleurs.h"
#include "widgets/hote_page.h"
#include "widgets/screen_stack.h"
#include "widgets/title_bar.h"

#include "support/ecrans_racine.h"
#include "support/await.h"
#include "support/environnement_test.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(Ecran)

namespace {

const QString kGroupe = QStringLiteral("groupe-long");

// Longer than a window: 120 workers in one group (some not in order, some sick), 16 groups, 20
// holidays, 20 accounts.
void remplirListesLongues()
{
    auto &db = DatabaseHelper::instance();
    test::await(db.insertGroupe(GroupeFonction(kGroupe, QStringLiteral("Découpe"), QStringLiteral("FF9C27B0"))));
    for (int g = 0; g < 15; ++g)
        test::await(db.insertGroupe(GroupeFonction(QStringLiteral("groupe-x%1").arg(g), QStringLiteral("Équipe %1").arg(g),
                                                   QStringLiteral("FF607D8B"))));
    const QDate aujourdhui = QDate::currentDate();
    for (int w = 0; w < 120; ++w) {
        const QString id = QStringLiteral("long-%1").arg(w);
        test::await(db.insertTravailleur(Travailleur(id, QStringLiteral("Nom%1").arg(w, 2, 10, QLatin1Char('0')),
                                                     QStringLiteral("Prénom"), kGroupe, std::nullopt, std::nullopt),
                                         QStringList{kGroupe}));
        if (w % 2 == 0)
            test::await(db.setEnOrdre(id, false));
        if (w < 20)
            test::await(db.insertAbsence(Absence(QStringLiteral("abs-long-%1").arg(w), id, TypeAbsence::maladie,
                                                 aujourdhui.toString(Qt::ISODate),
                                                 aujourdhui.addDays(2).toString(Qt::ISODate), std::nullopt)));
    }
    for (int j = 1; j <= 20; ++j)
        test::await(db.insertJourFerie(QStringLiteral("01-%1").arg(j, 2, 10, QLatin1Char('0')),
                                       QStringLiteral("Fête %1").arg(j), true));
    for (int c = 0; c < 20; ++c)
        test::enregistrerCompte(QStringLiteral("compte-long-%1").arg(c), QStringLiteral("login%1").arg(c),
                                QStringLiteral("secret"));
}

// The bottom of the last row a scrolling list shows, in `ecran`'s coordinates, once scrolled
// to its end; none for a list with no row.
std::optional<int> basDuDernier(QAbstractScrollArea *zone, const QWidget *ecran)
{
    zone->verticalScrollBar()->setValue(zone->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const auto versEcran = [&](const QRect &dansVue) {
        return zone->viewport()->mapTo(ecran, dansVue.bottomLeft()).y();
    };
    if (auto *vue = qobject_cast<QAbstractItemView *>(zone)) {
        const int n = vue->model() ? vue->model()->rowCount(vue->rootIndex()) : 0;
        if (n == 0)
            return std::nullopt;
        return versEcran(vue->visualRect(vue->model()->index(n - 1, 0, vue->rootIndex())));
    }
    if (auto *cartes = qobject_cast<ListeCartesTravailleurs *>(zone))
        return cartes->nombre() > 0 ? std::optional<int>(versEcran(cartes->rectCarte(cartes->nombre() - 1)))
                                    : std::nullopt;
    auto *defilante = qobject_cast<QScrollArea *>(zone);
    if (!defilante || !defilante->widget())
        return std::nullopt;
    // The lowest control or card of the content.
    std::optional<int> bas;
    for (QWidget *w : defilante->widget()->findChildren<QWidget *>()) {
        if (!w->isVisible() || (w->focusPolicy() == Qt::NoFocus && !w->inherits("Card")))
            continue;
        const int y = w->mapTo(ecran, QPoint(0, w->height() - 1)).y();
        bas = std::max(bas.value_or(y), y);
    }
    return bas;
}

} // namespace

class TestClavierEcrans : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;
    FakeConnectivityService m_reseau;
    std::unique_ptr<TavelinApp> m_fenetre;

    ScreenStack *pile() const { return m_fenetre->stack(); }
    QWidget *accueil() const { return pile()->screenAt(0); }

    // Opens the screen from the home's menu button, which has the focus.
    QWidget *ouvrir(Ecran ecran)
    {
        auto *menu = accueil()->findChild<QAbstractButton *>(QStringLiteral("menu"));
        if (!menu)
            return nullptr;
        menu->setFocus();
        std::optional<GroupeFonction> groupe;
        if (RegistreEcrans::demandeGroupe(ecran))
            for (const GroupeFonction &g : test::await(DatabaseHelper::instance().getGroupes()))
                if (g.id() == kGroupe)
                    groupe = g;
        HoteEcran::de(accueil())->ouvrir(ecran, groupe, {});
        if (pile()->count() != 2)
            return nullptr;
        test::laisserCharger(*m_fenetre);
        return pile()->top();
    }

    void fermer()
    {
        while (pile()->count() > 1)
            pile()->pop();
        test::laisserCharger(*m_fenetre);
    }

    static void tousLesEcrans()
    {
        QTest::addColumn<Ecran>("ecran");
        for (const Ecran e : RegistreEcrans::tous())
            QTest::newRow(qPrintable(QString::number(int(e)))) << e;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Brussels");
        QVERIFY(m_magasin.emplace().isValid());
        test::demarrerCommeLeProgramme(&m_reseau);
        remplirListesLongues();
        m_fenetre = std::make_unique<TavelinApp>(RegistreEcrans::fabrique(Ecran::accueil));
        m_fenetre->resize(1024, 768);
        m_fenetre->show();
        m_fenetre->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_fenetre.get()));
        test::laisserCharger(*m_fenetre);
    }

    void cleanup() { fermer(); }

    void cleanupTestCase()
    {
        m_fenetre.reset();
        m_magasin.reset();
    }

    // Escape (or the stack, for a screen without a back arrow) closes it; the focus is back on
    // the home's control that opened it. Meanwhile the keys reach the screen.
    void fermerRendLeFocus_data() { tousLesEcrans(); }
    void fermerRendLeFocus()
    {
        QFETCH(Ecran, ecran);
        auto *menu = accueil()->findChild<QAbstractButton *>(QStringLiteral("menu"));
        QVERIFY(menu);
        QWidget *page = ouvrir(ecran);
        QVERIFY(page);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY(focus == pile() || pile()->isAncestorOf(focus));
        QToolButton *retour = nullptr;
        for (TitleBar *barre : page->findChildren<TitleBar *>())
            if (barre->backButton() && barre->backButton()->isVisibleTo(page))
                retour = barre->backButton();
        if (retour)
            QTest::keyClick(focus, Qt::Key_Escape);
        else
            pile()->pop();
        QTRY_COMPARE(pile()->count(), 1);
        QCOMPARE(QApplication::focusWidget(), menu);
    }

    // Tab leaves every multi-line field of the screen instead of typing a tab character.
    void tabQuitteLesChampsMultilignes_data() { tousLesEcrans(); }
    void tabQuitteLesChampsMultilignes()
    {
        QFETCH(Ecran, ecran);
        QWidget *page = ouvrir(ecran);
        QVERIFY(page);
        QList<QAbstractScrollArea *> champs;
        for (auto *c : page->findChildren<QPlainTextEdit *>())
            if (!c->isReadOnly())
                champs.append(c);
        for (auto *c : page->findChildren<QTextEdit *>())
            if (!c->isReadOnly())
                champs.append(c);
        for (QAbstractScrollArea *champ : std::as_const(champs)) {
            const auto *texte = qobject_cast<QPlainTextEdit *>(champ);
            QVERIFY2(texte ? texte->tabChangesFocus() : qobject_cast<QTextEdit *>(champ)->tabChangesFocus(),
                     qPrintable(champ->objectName()));
            if (!champ->isVisible())
                continue;
            champ->setFocus();
            QTest::keyClick(champ, Qt::Key_Tab);
            QVERIFY(!champ->hasFocus());
            const QString contenu = texte ? texte->toPlainText() : qobject_cast<QTextEdit *>(champ)->toPlainText();
            QVERIFY(!contenu.contains(QLatin1Char('\t')));
        }
    }

    // Every grid of cards (the cards that draw the focus ring) is one Tab stop.
    void grillesUnSeulArret_data() { tousLesEcrans(); }
    void grillesUnSeulArret()
    {
        QFETCH(Ecran, ecran);
        QWidget *page = ouvrir(ecran);
        QVERIFY(page);
        QHash<QWidget *, int> arrets;
        QHash<QWidget *, int> cartes;
        for (QWidget *anneau : page->findChildren<QWidget *>(QStringLiteral("anneauFocus"))) {
            QWidget *carte = anneau->parentWidget();
            if (!carte->isVisible())
                continue;
            ++cartes[carte->parentWidget()];
            if ((carte->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
                ++arrets[carte->parentWidget()];
        }
        for (auto it = cartes.cbegin(); it != cartes.cend(); ++it)
            QVERIFY2(arrets.value(it.key()) == 1,
                     qPrintable(QStringLiteral("%1 cartes, %2 arrêts").arg(it.value()).arg(arrets.value(it.key()))));
    }

    // Scrolled to its end, a list under a floating button shows its last row above it.
    void placeSousLeBoutonFlottant_data() { tousLesEcrans(); }
    void placeSousLeBoutonFlottant()
    {
        QFETCH(Ecran, ecran);
        QWidget *page = ouvrir(ecran);
        QVERIFY(page);
        for (QToolButton *bouton : page->findChildren<QToolButton *>()) {
            if (!bouton->property("boutonFlottant").toBool() || !bouton->isVisible())
                continue;
            const QRect rectBouton(bouton->mapTo(page, QPoint(0, 0)), bouton->size());
            for (QAbstractScrollArea *zone : page->findChildren<QAbstractScrollArea *>()) {
                if (!zone->isVisible() || qobject_cast<QPlainTextEdit *>(zone) || qobject_cast<QTextEdit *>(zone))
                    continue;
                const QRect vue(zone->viewport()->mapTo(page, QPoint(0, 0)), zone->viewport()->size());
                if (!vue.intersects(rectBouton))
                    continue;
                const std::optional<int> bas = basDuDernier(zone, page);
                if (!bas)
                    continue;
                QVERIFY2(*bas < rectBouton.top(),
                         qPrintable(QStringLiteral("%1 : dernière ligne à %2, bouton à %3")
                                        .arg(zone->objectName())
                                        .arg(*bas)
                                        .arg(rectBouton.top())));
            }
        }
    }
};

QTEST_MAIN(TestClavierEcrans)
#include "tst_clavier_ecrans.moc"
