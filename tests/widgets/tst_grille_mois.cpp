/*
 * Tests for the month grid widget GrilleMois: where each day sits, month navigation, taps, tints,
 * dots, neighbour days, cell look, weekday names, tooltips and keyboard focus. The helpers in the
 * anonymous namespace render the grid to an image and measure how much of a cell's inside matches
 * a colour, so each look is checked by pixels. Each test builds its own grid, sets the month and
 * today before sizing or showing it, and reads cells back through rectJour and jourEn. main sets a
 * time zone with clock changes before the application exists, so the clock-change rows run on real
 * transitions.
 */
#include "widgets/grille_mois.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <ctime>

namespace {

// Paints the grid off screen at its current size, children included, so the header buttons are
// drawn as well as the cells.
QImage rendu(GrilleMois &grille)
{
    // The image takes the widget's size, so the grid must be resized before this call for rectJour
    // to match the pixels.
    QImage image(grille.size(), QImage::Format_ARGB32);
    // White first, so every part the grid leaves transparent reads as white and a tint at some
    // opacity matches surBlanc's result.
    image.fill(Qt::white);
    grille.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Share of the pixels of a cell's inner part that are close to this colour.
double partCouleur(const QImage &image, QRect cellule, QColor couleur)
{
    // Six pixels off each side skip the outline, the anti-aliased edge and the day number's
    // margin. For a 50-pixel cell that leaves 38 columns; a cell under 12 pixels wide leaves no
    // pixels and the share is 0.
    const QRect interieur = cellule.adjusted(6, 6, -6, -6);
    int proches = 0;
    int total = 0;
    for (int y = interieur.top(); y <= interieur.bottom(); ++y)
        for (int x = interieur.left(); x <= interieur.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ++total;
            // A pixel counts when each channel is within 5 of the target, which absorbs rounding
            // in the blend without accepting a neighbouring shade.
            if (qAbs(c.red() - couleur.red()) < 6 && qAbs(c.green() - couleur.green()) < 6
                && qAbs(c.blue() - couleur.blue()) < 6)
                ++proches;
        }
    // Guards against dividing by zero when the inset rectangle is empty.
    return total ? double(proches) / total : 0;
}

// A colour at this opacity over white, as the grid paints its tints.
QColor surBlanc(QColor couleur, double opacite)
{
    // Standard alpha blend over white, rounded. For red 0x4C at 0.12: 76 × 0.12 + 255 × 0.88 =
    // 233.52, plus 0.5 gives 234.
    auto canal = [&](int v) { return int(v * opacite + 255 * (1 - opacite) + 0.5); };
    return QColor(canal(couleur.red()), canal(couleur.green()), canal(couleur.blue()));
}

} // namespace

// Qt Test runs each private slot as one test, in declaration order; a slot named X_data gives the
// rows that slot X runs once per row.
class TestGrilleMois : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other slot; main has already built a QApplication, so the cast cannot
    // give null and the theme is in place for every pixel check.
    void initTestCase() { Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance())); }

    // blancs is the number of empty cells before the 1st in a week starting on Monday, the 1st's
    // dayOfWeek minus one; lignes is (blancs + days in the month) rounded up to whole weeks.
    void disposition_data()
    {
        QTest::addColumn<QDate>("mois");
        QTest::addColumn<int>("blancs");
        QTest::addColumn<int>("lignes");
        QTest::newRow("février 2027, lundi, 28 jours") << QDate(2027, 2, 1) << 0 << 4;
        // The 1st falls on a Sunday, so 6 blanks; 6 + 31 = 37 cells need 6 rows. February 2027
        // above starts on a Monday with 28 days: exactly 4 rows.
        QTest::newRow("mars 2026, dimanche, 31 jours") << QDate(2026, 3, 1) << 6 << 6;
        QTest::newRow("juin 2026, lundi, 30 jours") << QDate(2026, 6, 1) << 0 << 5;
        QTest::newRow("août 2026, samedi, 31 jours") << QDate(2026, 8, 1) << 5 << 6;
        QTest::newRow("février 2024, jeudi, bissextile") << QDate(2024, 2, 1) << 3 << 5;
        QTest::newRow("octobre 2026, jeudi, changement d'heure") << QDate(2026, 10, 1) << 3 << 5;
        // Any day of the month gives the same layout as its 1st: 29 March still yields 6 blanks
        // and 6 rows.
        QTest::newRow("un jour du mois au lieu du 1er") << QDate(2026, 3, 29) << 6 << 6;
    }

    // Every day of the month is in its weekday's column, once, and found back from its cell;
    // the months of the clock changes included.
    void disposition()
    {
        QFETCH(QDate, mois);
        QFETCH(int, blancs);
        QFETCH(int, lignes);
        // Static helpers, checked without a widget, before the same layout is checked through cell
        // rectangles.
        QCOMPARE(GrilleMois::blancsAvant(mois), blancs);
        QCOMPARE(GrilleMois::nombreLignes(mois), lignes);

        GrilleMois grille;
        grille.setMois(mois);
        // setMois keeps only the month: any day passed is stored as the 1st.
        QCOMPARE(grille.mois(), QDate(mois.year(), mois.month(), 1));
        // Seven columns of 50 pixels, so a cell's column is its centre x times 7 divided by the
        // width.
        grille.resize(7 * 50, grille.sizeHint().height());
        QSet<QPair<int, int>> vus;
        const QRect premier = grille.rectJour(grille.mois());
        for (int d = 1; d <= mois.daysInMonth(); ++d) {
            const QDate jour(mois.year(), mois.month(), d);
            const QRect r = grille.rectJour(jour);
            QVERIFY(!r.isEmpty());
            QCOMPARE(grille.jourEn(r.center()), jour);
            // 1 March 2026 is a Sunday: its centre near x = 325 gives 325 × 7 / 350 = 6, matching
            // dayOfWeek 7 minus 1.
            const int colonne = (r.center().x()) * 7 / grille.width();
            QCOMPARE(colonne, jour.dayOfWeek() - 1);
            // Rows counted from the row of the 1st, assuming rows of equal height; the set of
            // (row, column) pairs catches two days drawn in one cell.
            const int ligne = (r.top() - premier.top()) / r.height();
            QVERIFY(ligne < lignes);
            QVERIFY(!vus.contains({ligne, colonne}));
            vus.insert({ligne, colonne});
        }
        // With neighbour days hidden by default, days of the next and previous months have no
        // cell.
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
        // The title button goes back to the month of today, 14 August 2026 as set in the test,
        // whatever month was shown.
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
        // The spy is created after the starting month is set, so only the click's change is
        // counted.
        QSignalSpy changements(&grille, &GrilleMois::moisChange);
        grille.show();
        // The casts give the nested conditional one pointer type for the three buttons.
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
        // 29 March 2026 is the last Sunday of March, the day the clocks change in the zone main
        // sets.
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
        // A blank cell has no date, so the aspect goes to the 1st instead; QDate(2026, 3, 0) would
        // be invalid.
        grille.setAspects({{QDate(2026, 3, jour ? jour : 1), aspect}});
        grille.resize(350, grille.sizeHint().height());
        grille.show();
        QSignalSpy touches(&grille, &GrilleMois::jourTouche);
        const QRect premier = grille.rectJour(QDate(2026, 3, 1));
        // March 2026 starts on a Sunday, in column 6; three cell widths to the left lands in
        // column 3, one of the six blanks.
        const QPoint point = jour ? grille.rectJour(QDate(2026, 3, jour)).center()
                                  : QPoint(premier.left() - premier.width() * 3, premier.center().y());
        QTest::mouseClick(&grille, Qt::LeftButton, {}, point);
        // A tap on a day marked not selectable, or on a blank cell, emits nothing.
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
        // The tints are stored with their opacity; the grid paints them over white, so the
        // expected pixel is surBlanc of the same colour and opacity.
        aspects[QDate(2026, 3, 9)].fond = Theme::withOpacity(vert, 0.12);
        aspects[QDate(2026, 3, 10)].fond = Theme::withOpacity(vert, 0.12);
        aspects[QDate(2026, 3, 11)].dansPlage = true;
        grille.setAspects(aspects);
        grille.resize(350, grille.sizeHint().height());
        const QImage image = rendu(grille);
        QVERIFY(partCouleur(image, grille.rectJour(QDate(2026, 3, 9)), surBlanc(vert, 0.12)) > 0.5);
        // The 10th is today: more than half its inside is indigo at 0.15 over white, not the day's
        // tint.
        QVERIFY(partCouleur(image, grille.rectJour(QDate(2026, 3, 10)), surBlanc(indigo, 0.15)) > 0.5);
        // Under 5% of the day's own tint shows through, so today's mark replaces the tint rather
        // than blending with it.
        QVERIFY(partCouleur(image, grille.rectJour(QDate(2026, 3, 10)), surBlanc(vert, 0.12)) < 0.05);
        // A day inside a range is drawn in the theme's primary colour at 0.18.
        QVERIFY(partCouleur(image, grille.rectJour(QDate(2026, 3, 11)), surBlanc(Theme::primary(), 0.18)) > 0.5);
        // A day with no aspect stays almost all white: 90% allows for its number.
        QVERIFY(partCouleur(image, grille.rectJour(QDate(2026, 3, 12)), Qt::white) > 0.9);
    }

    // Dots beyond the third are not drawn; the callback is asked for the shown month only.
    void pointsEtFournisseur()
    {
        GrilleMois grille;
        grille.setMois(QDate(2026, 10, 1));
        // Today is set far outside October 2026 so no cell carries the indigo mark that would
        // change the compared images.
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
            // Each render calls the provider again, so the new dot count is read; only the 25th's
            // cell is cut out for comparison.
            return rendu(grille).copy(grille.rectJour(QDate(2026, 10, 25)));
        };
        const QImage deux = image(2);
        const QImage trois = image(3);
        const QImage quatre = image(4);
        QVERIFY(deux != trois);
        // A fourth dot leaves the cell identical to three dots.
        QCOMPARE(quatre, trois);
        // Three renders, but the set keeps each date once: 31 distinct days, none from September
        // or November, since neighbour days are hidden.
        QCOMPARE(demandes.size(), 31);
        for (const QDate &jour : std::as_const(demandes))
            QCOMPARE(jour.month(), 10);
    }

    // With the neighbour months' days: every cell holds a day, consecutive from the Monday on
    // or before the 1st, each in its weekday's column and found back from its cell; a tap on
    // a neighbour day gives that day, the appearance is asked for it like for the others.
    void joursVoisins_data()
    {
        QTest::addColumn<QDate>("mois");
        QTest::addColumn<QDate>("premier");
        QTest::addColumn<QDate>("dernier");
        // 1 March is a Sunday, so the grid opens on Monday 23 February; 6 rows of 7 cells end 41
        // days later, on 5 April.
        QTest::newRow("mars 2026, six lignes") << QDate(2026, 3, 1) << QDate(2026, 2, 23) << QDate(2026, 4, 5);
        QTest::newRow("février 2027, aucun voisin") << QDate(2027, 2, 1) << QDate(2027, 2, 1) << QDate(2027, 2, 28);
        QTest::newRow("octobre 2026, changement d'heure") << QDate(2026, 10, 1) << QDate(2026, 9, 28) << QDate(2026, 11, 1);
        // 1 December 2026 is a Tuesday, so the grid opens on Monday 30 November; 1 blank plus 31
        // days need 5 rows, ending on 3 January 2027.
        QTest::newRow("décembre 2026, vers janvier") << QDate(2026, 12, 1) << QDate(2026, 11, 30) << QDate(2027, 1, 3);
    }

    void joursVoisins()
    {
        QFETCH(QDate, mois);
        QFETCH(QDate, premier);
        QFETCH(QDate, dernier);
        GrilleMois grille;
        grille.setMois(mois);
        // Before neighbours are turned on, only the month's own days are listed.
        QCOMPARE(grille.joursAffiches().size(), mois.daysInMonth());
        grille.setJoursVoisinsVisibles(true);
        grille.resize(7 * 50, grille.sizeHint().height());
        QSet<QDate> demandes;
        grille.setFournisseurAspect([&demandes](const QDate &jour) {
            demandes.insert(jour);
            return AspectJour();
        });
        const QList<QDate> jours = grille.joursAffiches();
        // With neighbours, every cell holds a date: rows times 7.
        QCOMPARE(jours.size(), GrilleMois::nombreLignes(mois) * 7);
        QCOMPARE(jours.first(), premier);
        QCOMPARE(jours.last(), dernier);
        for (int i = 0; i < jours.size(); ++i) {
            if (i > 0)
                QCOMPARE(jours.at(i - 1).daysTo(jours.at(i)), 1);
            const QRect r = grille.rectJour(jours.at(i));
            QVERIFY(!r.isEmpty());
            QCOMPARE(r.center().x() * 7 / grille.width(), jours.at(i).dayOfWeek() - 1);
            QCOMPARE(grille.jourEn(r.center()), jours.at(i));
        }
        // The days just outside the displayed span still get no cell.
        QVERIFY(grille.rectJour(premier.addDays(-1)).isEmpty());
        QVERIFY(grille.rectJour(dernier.addDays(1)).isEmpty());
        rendu(grille);
        // One render asks the provider once per displayed date, neighbour days included.
        QCOMPARE(demandes.size(), jours.size());

        QSignalSpy touches(&grille, &GrilleMois::jourTouche);
        grille.show();
        // Tapping the first and last cells emits those neighbour dates, just as days of the month
        // would.
        QTest::mouseClick(&grille, Qt::LeftButton, {}, grille.rectJour(premier).center());
        QTest::mouseClick(&grille, Qt::LeftButton, {}, grille.rectJour(dernier).center());
        QCOMPARE(touches.size(), 2);
        QCOMPARE(touches.at(0).first().toDate(), premier);
        QCOMPARE(touches.at(1).first().toDate(), dernier);
    }

    // What a cell may carry beyond its tint: an outline, its own number colour (not faded when
    // the day cannot be tapped, unlike the default one), the star and the "+", today left as
    // its appearance says when the indigo mark is off.
    void apparence()
    {
        GrilleMois grille;
        grille.setMois(QDate(2026, 3, 1));
        grille.setAujourdhui(QDate(2026, 3, 10));
        grille.resize(350, grille.sizeHint().height());
        const QDate jour(2026, 3, 12);
        auto image = [&](const AspectJour &a) {
            grille.setAspects({{jour, a}});
            return rendu(grille).copy(grille.rectJour(jour));
        };
        // A looser match than partCouleur (within 23 per channel) over the whole cell, to catch
        // thin anti-aliased outline strokes.
        auto proches = [](const QImage &img, QColor couleur) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (qAbs(c.red() - couleur.red()) < 24 && qAbs(c.green() - couleur.green()) < 24
                        && qAbs(c.blue() - couleur.blue()) < 24)
                        ++n;
                }
            return n;
        };
        // Pixels clearly red, or clearly blue (anti-aliased small marks included).
        auto rouges = [](const QImage &img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    // Red beats both other channels by more than 60. The test's green, 0x4C 0xAF
                    // 0x50, fails both this and the blue test, so an outline in it counts as
                    // neither.
                    n += c.red() - qMax(c.green(), c.blue()) > 60;
                }
            return n;
        };
        auto bleus = [](const QImage &img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    n += c.blue() - c.red() > 60;
                }
            return n;
        };
        const QColor vert(0x4C, 0xAF, 0x50);

        AspectJour simple;
        const QImage nu = image(simple);
        // The plain cell has no strongly red or blue pixel, so any found later comes from the mark
        // under test.
        QCOMPARE(rouges(nu), 0);
        QCOMPARE(bleus(nu), 0);

        AspectJour bordee;
        bordee.bordure = vert;
        bordee.largeurBordure = 2;
        const QImage avecBordure = image(bordee);
        // More near-green pixels than the cell is tall: at least a full side of the 2-pixel
        // outline is drawn.
        QVERIFY(proches(avecBordure, vert) > avecBordure.height());
        // The outline only: the inside stays white.
        QVERIFY(partCouleur(avecBordure, avecBordure.rect(), Qt::white) > 0.8);
        bordee.largeurBordure = 0;
        // An outline of width 0 is not drawn at all: the cell matches the plain one pixel for
        // pixel.
        QCOMPARE(image(bordee), nu);

        AspectJour etoile;
        etoile.etoile = true;
        const QImage avecEtoile = image(etoile);
        // The star is drawn in red and adds no blue; the "+" below is the reverse.
        QVERIFY(rouges(avecEtoile) > 0);
        QCOMPARE(bleus(avecEtoile), 0);
        AspectJour plus;
        plus.plus = true;
        const QImage avecPlus = image(plus);
        QVERIFY(bleus(avecPlus) > 0);
        QCOMPARE(rouges(avecPlus), 0);

        AspectJour propre;
        propre.texte = vert;
        const QImage propreTouchable = image(propre);
        propre.selectionnable = false;
        // With its own number colour, a day not selectable looks exactly like a selectable one.
        QCOMPARE(image(propre), propreTouchable);
        AspectJour defaut;
        defaut.selectionnable = false;
        // With the default number colour, not selectable changes the look, as the number is faded.
        QVERIFY(image(defaut) != nu);

        AspectJour gras;
        gras.gras = true;
        QVERIFY(image(gras) != nu);

        // Today: indigo by default, over the day's own tint; its own look when the mark is off.
        const QDate aujourdhui(2026, 3, 10);
        const QColor indigo(0x3F, 0x51, 0xB5);
        AspectJour teinte;
        teinte.fond = vert;
        grille.setAspects({{aujourdhui, teinte}});
        // The day's own tint is fully opaque here, yet today's indigo at 0.15 still covers more
        // than half the cell.
        QVERIFY(partCouleur(rendu(grille), grille.rectJour(aujourdhui), surBlanc(indigo, 0.15)) > 0.5);
        grille.setAujourdhuiMarque(false);
        const QImage sansMarque = rendu(grille);
        // With the mark off, today shows its tint alone and no trace of indigo.
        QVERIFY(partCouleur(sansMarque, grille.rectJour(aujourdhui), vert) > 0.5);
        QVERIFY(partCouleur(sansMarque, grille.rectJour(aujourdhui), surBlanc(indigo, 0.15)) < 0.05);
    }

    // The weekday names: the default ones with the weekend in grey, or the caller's, all in
    // its colour.
    void nomsJours()
    {
        GrilleMois grille;
        grille.setMois(QDate(2026, 3, 1));
        // The header hidden, the top of the widget starts with the weekday names row.
        grille.setEnTeteVisible(false);
        grille.resize(350, grille.sizeHint().height());
        const QColor gris(0x61, 0x61, 0x61);
        // Pixels of the names' row darker than that grey, and pixels of that grey.
        auto pixels = [&](bool sombres) {
            // The band runs from the top down to the row holding Monday 2 March, so it holds the
            // names row and the first week's row, where the 1st, a Sunday, stands alone.
            const QImage bande = rendu(grille).copy(0, 0, grille.width(), grille.rectJour(QDate(2026, 3, 2)).top());
            int n = 0;
            for (int y = 0; y < bande.height(); ++y)
                for (int x = 0; x < bande.width(); ++x) {
                    const QColor c = bande.pixelColor(x, y);
                    // sombres counts pixels whose brightest channel is under 0x48; otherwise
                    // counts pixels within 7 of the grey 0x61 on each channel.
                    n += sombres ? qMax(c.red(), qMax(c.green(), c.blue())) < 0x48
                                 : qAbs(c.red() - 0x61) < 8 && qAbs(c.green() - 0x61) < 8 && qAbs(c.blue() - 0x61) < 8;
                }
            return n;
        };
        // The default names are abbreviations, starting on Monday.
        QCOMPARE(grille.nomsJours().first(), QStringLiteral("Lun"));
        QVERIFY(pixels(true) > 0);
        const QImage avant = rendu(grille);
        const QStringList initiales{"L", "M", "M", "J", "V", "S", "D"};
        grille.setNomsJours(initiales, gris);
        QCOMPARE(grille.nomsJours(), initiales);
        QVERIFY(rendu(grille) != avant);
        // The caller's names are all drawn in the given grey, so nothing in the band is darker
        // than it.
        QCOMPARE(pixels(true), 0);
        QVERIFY(pixels(false) > 0);
        // Not seven names: the ones shown stay.
        grille.setNomsJours({"L", "M"}, gris);
        // A list that is not seven names long is ignored, leaving the previous names.
        QCOMPARE(grille.nomsJours(), initiales);
    }

    // A cell's tooltip is its appearance's; a day without one, or a blank cell, shows none.
    void infobulles_data()
    {
        QTest::addColumn<int>("jour"); // 0: a blank cell before the 1st
        QTest::addColumn<QString>("texte");
        QTest::newRow("férié") << 6 << "Jour férié";
        QTest::newRow("jour sans infobulle") << 7 << "";
        QTest::newRow("case vide") << 0 << "";
    }

    void infobulles()
    {
        QFETCH(int, jour);
        QFETCH(QString, texte);
        GrilleMois grille;
        grille.setMois(QDate(2026, 3, 1));
        AspectJour ferie;
        ferie.infobulle = QStringLiteral("Jour férié");
        grille.setAspects({{QDate(2026, 3, 6), ferie}});
        grille.resize(350, grille.sizeHint().height());
        grille.show();
        // The window must be exposed before a tooltip can be shown over it.
        QVERIFY(QTest::qWaitForWindowExposed(&grille));
        const QRect premier = grille.rectJour(QDate(2026, 3, 1));
        const QPoint point = jour ? grille.rectJour(QDate(2026, 3, jour)).center()
                                  : QPoint(premier.left() - premier.width() * 3, premier.center().y());
        QToolTip::hideText();
        // Starts from no tooltip, so a leftover one from an earlier row cannot pass the check.
        QTRY_VERIFY(!QToolTip::isVisible());
        // The help event is sent straight to the grid at the cell's point, without waiting for the
        // hover delay.
        QHelpEvent aide(QEvent::ToolTip, point, grille.mapToGlobal(point));
        QApplication::sendEvent(&grille, &aide);
        if (texte.isEmpty()) {
            // A cell with no tooltip text leaves the event unaccepted, so it can propagate like
            // any unhandled help event.
            QVERIFY(!aide.isAccepted());
            QVERIFY(!QToolTip::isVisible());
        } else {
            QVERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), texte);
        }
        QToolTip::hideText();
    }

    // The keyboard on an interactive grid: the arrows move the focused day over the shown days
    // only, Space and Enter tap it when it can be tapped.
    void clavier_data()
    {
        QTest::addColumn<bool>("voisins");
        QTest::addColumn<QList<int>>("touches");
        QTest::addColumn<QDate>("focus");
        QTest::addColumn<QList<QDate>>("emis");
        // Today (10 March 2026) has the focus first; 13 March cannot be tapped.
        using L = QList<int>;
        // From today, Tuesday 10 March: Right gives 11, Down a week later gives 18, Space taps it.
        QTest::newRow("droite puis bas, espace") << false << L{Qt::Key_Right, Qt::Key_Down, Qt::Key_Space}
                                                 << QDate(2026, 3, 18) << QList<QDate>{QDate(2026, 3, 18)};
        QTest::newRow("gauche, entrée") << false << L{Qt::Key_Left, Qt::Key_Return} << QDate(2026, 3, 9)
                                        << QList<QDate>{QDate(2026, 3, 9)};
        // Three Rights reach the 13th, which is not selectable; Space then emits nothing, though
        // the focus stays there.
        QTest::newRow("jour non sélectionnable") << false << L{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Space}
                                                 << QDate(2026, 3, 13) << QList<QDate>{};
        // Up from 10 gives 3; a second Up would reach 24 February, not shown with neighbours
        // hidden, so the focus stays on 3 and Space taps it.
        QTest::newRow("haut, hors du mois, reste") << false << L{Qt::Key_Up, Qt::Key_Up, Qt::Key_Space}
                                                   << QDate(2026, 3, 3) << QList<QDate>{QDate(2026, 3, 3)};
        // With neighbours shown, the second Up does reach 24 February, and keypad Enter taps it.
        QTest::newRow("haut, vers le mois voisin") << true << L{Qt::Key_Up, Qt::Key_Up, Qt::Key_Enter}
                                                   << QDate(2026, 2, 24) << QList<QDate>{QDate(2026, 2, 24)};
        // Down from 10 gives 17, 24, 31; 31 March is in the last row, ending 5 April, so the
        // fourth Down stays and nothing is tapped.
        QTest::newRow("bas, reste sur la dernière ligne") << true << L{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}
                                                          << QDate(2026, 3, 31) << QList<QDate>{};
    }

    void clavier()
    {
        QFETCH(bool, voisins);
        QFETCH(QList<int>, touches);
        QFETCH(QDate, focus);
        QFETCH(QList<QDate>, emis);
        GrilleMois grille;
        // A grid takes no focus until setJoursInteractifs turns keyboard use on.
        QCOMPARE(grille.focusPolicy(), Qt::NoFocus);
        grille.setMois(QDate(2026, 3, 1));
        grille.setAujourdhui(QDate(2026, 3, 10));
        grille.setJoursVoisinsVisibles(voisins);
        grille.setJoursInteractifs(true);
        AspectJour bloque;
        bloque.selectionnable = false;
        grille.setAspects({{QDate(2026, 3, 13), bloque}});
        grille.resize(350, grille.sizeHint().height());
        grille.show();
        QVERIFY(QTest::qWaitForWindowActive(&grille));
        grille.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(grille.hasFocus());
        // The focus enters on today's cell, drawn as focused when entered by Tab.
        QCOMPARE(grille.jourFocus(), QDate(2026, 3, 10));
        QVERIFY(grille.focusVisible());
        QSignalSpy touchesEmises(&grille, &GrilleMois::jourTouche);
        for (int touche : touches)
            QTest::keyClick(&grille, Qt::Key(touche));
        QCOMPARE(grille.jourFocus(), focus);
        QList<QDate> recus;
        for (const QList<QVariant> &arguments : touchesEmises)
            recus << arguments.first().toDate();
        QCOMPARE(recus, emis);
        // A click moves the focus to the clicked day without outlining it; a key shows it again.
        QTest::mouseClick(&grille, Qt::LeftButton, {}, grille.rectJour(QDate(2026, 3, 20)).center());
        // A click moves the keyboard focus to the clicked day but hides its outline until the next
        // key.
        QCOMPARE(grille.jourFocus(), QDate(2026, 3, 20));
        QVERIFY(!grille.focusVisible());
        QTest::keyClick(&grille, Qt::Key_Left);
        QCOMPARE(grille.jourFocus(), QDate(2026, 3, 19));
        QVERIFY(grille.focusVisible());
    }
};

int main(int argc, char **argv)
{
    // The months of the clock changes must be crossed in a zone that has them.
    qputenv("TZ", "Europe/Brussels");
    tzset();
    QApplication app(argc, argv);
    TestGrilleMois test;
    // Sets the source directory that QFINDTESTDATA searches, then runs every slot of the test
    // object.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_grille_mois.moc"
