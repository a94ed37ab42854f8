#include "widgets/grille_mois.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <ctime>

namespace {

QImage rendu(GrilleMois &grille)
{
    QImage image(grille.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    grille.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Share of the pixels of a cell's inner part that are close to this colour.
double partCouleur(const QImage &image, QRect cellule, QColor couleur)
{
    const QRect interieur = cellule.adjusted(6, 6, -6, -6);
    int proches = 0;
    int total = 0;
    for (int y = interieur.top(); y <= interieur.bottom(); ++y)
        for (int x = interieur.left(); x <= interieur.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ++total;
            if (qAbs(c.red() - couleur.red()) < 6 && qAbs(c.green() - couleur.green()) < 6
                && qAbs(c.blue() - couleur.blue()) < 6)
                ++proches;
        }
    return total ? double(proches) / total : 0;
}

// A colour at this opacity over white, as the grid paints its tints.
QColor surBlanc(QColor couleur, double opacite)
{
    auto canal = [&](int v) { return int(v * opacite + 255 * (1 - opacite) + 0.5); };
    return QColor(canal(couleur.red()), canal(couleur.green()), canal(couleur.blue()));
}

} // namespace

class TestGrilleMois : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance())); }

    void disposition_data()
    {
        QTest::addColumn<QDate>("mois");
        QTest::addColumn<int>("blancs");
        QTest::addColumn<int>("lignes");
        QTest::newRow("février 2027, lundi, 28 jours") << QDate(2027, 2, 1) << 0 << 4;
        QTest::newRow("mars 2026, dimanche, 31 jours") << QDate(2026, 3, 1) << 6 << 6;
        QTest::newRow("juin 2026, lundi, 30 jours") << QDate(2026, 6, 1) << 0 << 5;
        QTest::newRow("août 2026, samedi, 31 jours") << QDate(2026, 8, 1) << 5 << 6;
        QTest::newRow("février 2024, jeudi, bissextile") << QDate(2024, 2, 1) << 3 << 5;
        QTest::newRow("octobre 2026, jeudi, changement d'heure") << QDate(2026, 10, 1) << 3 << 5;
        QTest::newRow("un jour du mois au lieu du 1er") << QDate(2026, 3, 29) << 6 << 6;
    }

    // Every day of the month is in its weekday's column, once, and found back from its cell;
    // the months of the clock changes included.
    void disposition()
    {
        QFETCH(QDate, mois);
        QFETCH(int, blancs);
        QFETCH(int, lignes);
        QCOMPARE(GrilleMois::blancsAvant(mois), blancs);
        QCOMPARE(GrilleMois::nombreLignes(mois), lignes);

        GrilleMois grille;
        grille.setMois(mois);
        QCOMPARE(grille.mois(), QDate(mois.year(), mois.month(), 1));
        grille.resize(7 * 50, grille.sizeHint().height());
        QSet<QPair<int, int>> vus;
        const QRect premier = grille.rectJour(grille.mois());
        for (int d = 1; d <= mois.daysInMonth(); ++d) {
            const QDate jour(mois.year(), mois.month(), d);
            const QRect r = grille.rectJour(jour);
            QVERIFY(!r.isEmpty());
            QCOMPARE(grille.jourEn(r.center()), jour);
            const int colonne = (r.center().x()) * 7 / grille.width();
            QCOMPARE(colonne, jour.dayOfWeek() - 1);
            const int ligne = (r.top() - premier.top()) / r.height();
            QVERIFY(ligne < lignes);
            QVERIFY(!vus.contains({ligne, colonne}));
            vus.insert({ligne, colonne});
        }
        QVERIFY(grille.rectJour(grille.mois().addMonths(1)).isEmpty());
        QVERIFY(grille.rectJour(grille.mois().addDays(-1)).isEmpty());
        // The cells before the 1st are blank.
        if (blancs > 0)
            QVERIFY(!grille.jourEn(QPoint(premier.left() - 5, premier.center().y())).isValid());
    }

    void navigation_data()
    {
        QTest::addColumn<QDate>("depart");
        QTest::addColumn<QString>("geste");
        QTest::addColumn<QDate>("attendu");
        QTest::addColumn<QString>("titre");
        QTest::newRow("janvier, flèche gauche") << QDate(2026, 1, 1) << "precedent" << QDate(2025, 12, 1) << "Décembre 2025";
        QTest::newRow("décembre, flèche droite") << QDate(2026, 12, 1) << "suivant" << QDate(2027, 1, 1) << "Janvier 2027";
        QTest::newRow("mars, flèche droite") << QDate(2026, 3, 1) << "suivant" << QDate(2026, 4, 1) << "Avril 2026";
        QTest::newRow("titre, retour au mois du jour") << QDate(2024, 2, 1) << "titre" << QDate(2026, 8, 1) << "Août 2026";
    }

    void navigation()
    {
        QFETCH(QDate, depart);
        QFETCH(QString, geste);
        QFETCH(QDate, attendu);
        QFETCH(QString, titre);
        GrilleMois grille;
        grille.setAujourdhui(QDate(2026, 8, 14));
        grille.setMois(depart);
        QSignalSpy changements(&grille, &GrilleMois::moisChange);
        grille.show();
        QAbstractButton *bouton = geste == "precedent" ? static_cast<QAbstractButton *>(grille.boutonPrecedent())
                                  : geste == "suivant" ? static_cast<QAbstractButton *>(grille.boutonSuivant())
                                                       : grille.boutonTitre();
        QTest::mouseClick(bouton, Qt::LeftButton);
        QCOMPARE(grille.mois(), attendu);
        QCOMPARE(grille.boutonTitre()->text(), titre);
        QCOMPARE(changements.size(), 1);
        QCOMPARE(changements.first().first().toDate(), attendu);
        // Coming back to the month already shown is no change.
        grille.setMois(attendu.addDays(9));
        QCOMPARE(changements.size(), 1);
    }

    void toucher_data()
    {
        QTest::addColumn<int>("jour");      // 0: a blank cell before the 1st
        QTest::addColumn<bool>("selectionnable");
        QTest::addColumn<bool>("emis");
        QTest::newRow("jour de semaine") << 12 << true << true;
        QTest::newRow("dimanche du changement d'heure") << 29 << true << true;
        QTest::newRow("jour non sélectionnable") << 12 << false << false;
        QTest::newRow("case vide") << 0 << true << false;
    }

    void toucher()
    {
        QFETCH(int, jour);
        QFETCH(bool, selectionnable);
        QFETCH(bool, emis);
        GrilleMois grille;
        grille.setMois(QDate(2026, 3, 1));
        AspectJour aspect;
        aspect.selectionnable = selectionnable;
        grille.setAspects({{QDate(2026, 3, jour ? jour : 1), aspect}});
        grille.resize(350, grille.sizeHint().height());
        grille.show();
        QSignalSpy touches(&grille, &GrilleMois::jourTouche);
        const QRect premier = grille.rectJour(QDate(2026, 3, 1));
        const QPoint point = jour ? grille.rectJour(QDate(2026, 3, jour)).center()
                                  : QPoint(premier.left() - premier.width() * 3, premier.center().y());
        QTest::mouseClick(&grille, Qt::LeftButton, {}, point);
        QCOMPARE(touches.size(), emis ? 1 : 0);
        if (emis)
            QCOMPARE(touches.first().first().toDate(), QDate(2026, 3, jour));
    }

    // The tint of a day, today's indigo over any tint, the in-range highlight.
    void teintes()
    {
        GrilleMois grille;
        grille.setMois(QDate(2026, 3, 1));
        grille.setAujourdhui(QDate(2026, 3, 10));
        const QColor vert(0x4C, 0xAF, 0x50);
        const QColor indigo(0x3F, 0x51, 0xB5);
        QHash<QDate, AspectJour> aspects;
        aspects[QDate(2026, 3, 9)].fond = Theme::withOpacity(vert, 0.12);
        aspects[QDate(2026, 3, 10)].fond = Theme::withOpacity(vert, 0.12);
        aspects[QDate(2026, 3, 11)].dansPlage = true;
        grille.setAspects(aspects);
        grille.resize(350, grille.sizeHint().height());
        const QImage image = rendu(grille);
        QVERIFY(partCouleur(image, grille.rectJour(QDate(2026, 3, 9)), surBlanc(vert, 0.12)) > 0.5);
        QVERIFY(partCouleur(image, grille.rectJour(QDate(2026, 3, 10)), surBlanc(indigo, 0.15)) > 0.5);
        QVERIFY(partCouleur(image, grille.rectJour(QDate(2026, 3, 10)), surBlanc(vert, 0.12)) < 0.05);
        QVERIFY(partCouleur(image, grille.rectJour(QDate(2026, 3, 11)), surBlanc(Theme::primary(), 0.18)) > 0.5);
        QVERIFY(partCouleur(image, grille.rectJour(QDate(2026, 3, 12)), Qt::white) > 0.9);
    }

    // Dots beyond the third are not drawn; the callback is asked for the shown month only.
    void pointsEtFournisseur()
    {
        GrilleMois grille;
        grille.setMois(QDate(2026, 10, 1));
        grille.setAujourdhui(QDate(2020, 1, 1));
        grille.resize(350, grille.sizeHint().height());
        const QList<QColor> couleurs = {Qt::red, Qt::blue, Qt::darkGreen, Qt::magenta};
        int points = 0;
        QSet<QDate> demandes;
        grille.setFournisseurAspect([&](const QDate &jour) {
            demandes.insert(jour);
            AspectJour a;
            if (jour == QDate(2026, 10, 25))
                a.points = couleurs.mid(0, points);
            return a;
        });
        auto image = [&](int n) {
            points = n;
            return rendu(grille).copy(grille.rectJour(QDate(2026, 10, 25)));
        };
        const QImage deux = image(2);
        const QImage trois = image(3);
        const QImage quatre = image(4);
        QVERIFY(deux != trois);
        QCOMPARE(quatre, trois);
        QCOMPARE(demandes.size(), 31);
        for (const QDate &jour : std::as_const(demandes))
            QCOMPARE(jour.month(), 10);
    }
};

int main(int argc, char **argv)
{
    // The months of the clock changes must be crossed in a zone that has them.
    qputenv("TZ", "Europe/Brussels");
    tzset();
    QApplication app(argc, argv);
    TestGrilleMois test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_grille_mois.moc"
