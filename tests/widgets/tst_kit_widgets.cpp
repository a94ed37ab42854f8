/*
 * Tests for the widget kit around the screens: badges, flow layouts, chips, buttons, title bars,
 * icons, switch tiles, colour swatches, cards, scroll bars, date and time pickers in modal
 * dialogs, plain-text labels, keyboard grids of cards and scrolled views that follow the focus.
 * Dialogs open on a ScreenStack whose top screen is a plain label, and the picker tests queue
 * their clicks or keys with a zero-delay timer that acts on the open dialog while the picker's
 * result is awaited. ColonneDeCartes builds a shown column of cards driven by GrilleClavier. Most
 * checks read geometry, focus, emitted signals or pixels of a grabbed image.
 */
#include "support/await.h"
#include "support/environnement_test.h"
#include "widgets/badge.h"
#include "widgets/barre_defilement.h"
#include "widgets/bouton_flottant.h"
#include "widgets/card.h"
#include "widgets/cadre_ecran.h"
#include "widgets/champ_multiligne.h"
#include "widgets/chip.h"
#include "widgets/etiquette.h"
#include "widgets/flow_layout.h"
#include "widgets/grille_clavier.h"
#include "widgets/interrupteur.h"
#include "widgets/ligne_detail.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/pastilles_couleur.h"
#include "widgets/pickers.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QRadioButton>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// The last overlay on the stack is taken as the one just opened; null when none is open or the
// last is not a ModalDialog.
ModalDialog *openDialog(ScreenStack &stack)
{
    const QList<OverlayPanel *> open = stack.overlays();
    return open.isEmpty() ? nullptr : qobject_cast<ModalDialog *>(open.last());
}

// A shown stack over a plain home screen, `largeur` pixels wide.
void montrerAccueil(ScreenStack &stack, int largeur)
{
    // The stack needs a top screen for the pickers and dialogs to open on; the label serves as
    // that screen.
    stack.push(new QLabel(QStringLiteral("home")));
    stack.resize(largeur, 600);
    stack.show();
}

} // namespace

// A column of cards of one height in a scrolled view, shown, each card led by the grid's keys.
struct ColonneDeCartes
{
    // Declared first so it is built before zone, which it parents, and destroyed last, taking its
    // child widgets with it.
    QWidget ecran;
    QScrollArea *zone = new QScrollArea(&ecran);
    QVBoxLayout *places = nullptr;
    // Declared before clavier, so the list exists before the GrilleClavier that reads it through
    // the lambda is built.
    QList<QWidget *> cartes;
    // The second lambda gives one column, so Up and Down move one card and Home and End reach the
    // ends of the column.
    GrilleClavier clavier{&ecran, [this] { return cartes; }, [] { return 1; }};

    // The cards get a fixed height so that their place in the scrolled view, and whether one is in
    // sight, follows from their index.
    ColonneDeCartes(int nombre, int hauteur, QSize taille)
    {
        auto *colonne = new QVBoxLayout(&ecran);
        zone->setWidgetResizable(true);
        auto *liste = new QWidget(zone);
        places = new QVBoxLayout(liste);
        for (int i = 0; i < nombre; ++i) {
            auto *carte = new QWidget(liste);
            carte->setObjectName(QStringLiteral("carte%1").arg(i));
            carte->setFixedHeight(hauteur);
            places->addWidget(carte);
            cartes.append(carte);
            // Each card is registered with the grid; activation does nothing here.
            clavier.suivre(carte, [] {});
        }
        zone->setWidget(liste);
        colonne->addWidget(zone);
        // Called once every card is registered, so the grid's order is built from the full list.
        clavier.ordonner();
        ecran.resize(taille);
        ecran.show();
    }
};

class TestKitWidgets : public QObject
{
    Q_OBJECT

private slots:
    void themeIsLightAndFrench()
    {
        // Applied in the first slot, so the later tests run with the theme unless they apply it
        // again themselves.
        Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        QCOMPARE(QLocale().language(), QLocale::French);
        // The theme sets the highlight of the application palette to this ARGB value.
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(0xFF2196F3));
    }

    // Zero or negative hides the badge with no text; from 100 the text is capped at "99+".
    void badgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("negative") << -2 << "" << false;
        QTest::newRow("zero") << 0 << "" << false;
        QTest::newRow("five") << 5 << "5" << true;
        QTest::newRow("ninety-nine") << 99 << "99" << true;
        QTest::newRow("hundred") << 100 << "99+" << true;
        QTest::newRow("thousands") << 4321 << "99+" << true;
    }

    void badgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        QWidget parent;
        auto *badge = new CountBadge(7, &parent);
        // The parent is shown so that isVisible reflects the badge's own state; a child of a
        // hidden parent is never visible.
        parent.show();
        badge->setCount(count);
        QCOMPARE(badge->text(), text);
        QCOMPARE(badge->isVisible(), shown);
        // The static helper gives the same text without a widget.
        QCOMPARE(CountBadge::textFor(count), text);
    }

    void flowLayoutWrapsChipsIntoRows()
    {
        QWidget container;
        // Traced from the geometries below, 8 is the horizontal gap between items and 6 the
        // vertical gap between rows, with no outer margin.
        auto *flow = new FlowLayout(&container, 8, 6);
        QList<QWidget *> items;
        for (int i = 0; i < 5; ++i) {
            auto *w = new QWidget;
            w->setFixedSize(80, 30);
            flow->addWidget(w);
            items << w;
        }
        // 80 + 8 + 80 = 168 fits in 200; a third item would need 256.
        container.resize(200, 200);
        container.show();
        flow->setGeometry(QRect(0, 0, 200, 200));
        QCOMPARE(items[0]->geometry(), QRect(0, 0, 80, 30));
        QCOMPARE(items[1]->geometry(), QRect(88, 0, 80, 30));
        QCOMPARE(items[2]->geometry(), QRect(0, 36, 80, 30));
        QCOMPARE(items[3]->geometry(), QRect(88, 36, 80, 30));
        QCOMPARE(items[4]->geometry(), QRect(0, 72, 80, 30));
        // Three rows of 30 pixels with two gaps of 6: 90 + 12 = 102. At 500 all five fit in one
        // row: 5 × 80 + 4 × 8 = 432.
        QCOMPARE(flow->heightForWidth(200), 102);
        QCOMPARE(flow->heightForWidth(500), 30);
        // An item wider than the row gets a row of its own rather than an empty one.
        QCOMPARE(flow->heightForWidth(50), 5 * 30 + 4 * 6);
    }

    void flowLayoutOfChips()
    {
        QWidget container;
        auto *flow = new FlowLayout(&container);
        QList<Chip *> chips;
        for (const QString &t : {QStringLiteral("Société A"), QStringLiteral("Société B"),
                                 QStringLiteral("Sans société")}) {
            auto *chip = new Chip(t);
            flow->addWidget(chip);
            chips << chip;
        }
        // Four pixels more than the first chip leaves no room for a second chip beside it, so each
        // chip gets its own row.
        const int narrow = chips[0]->sizeHint().width() + 4;
        container.resize(narrow, 300);
        flow->setGeometry(QRect(0, 0, narrow, 300));
        QCOMPARE(chips[0]->y(), 0);
        QVERIFY(chips[1]->y() > chips[0]->y());
        QVERIFY(chips[2]->y() > chips[1]->y());
        flow->setGeometry(QRect(0, 0, 2000, 300));
        // At 2000 pixels all three chips share the first row, left to right.
        QCOMPARE(chips[2]->y(), 0);
        QVERIFY(chips[1]->x() > chips[0]->x());
    }

    void selectableChipToggles()
    {
        Chip chip(QStringLiteral("Absent"));
        chip.setSelectable(true);
        chip.resize(chip.sizeHint());
        chip.show();
        QVERIFY(!chip.isSelected());
        // A point near the left edge, away from the delete icon's area.
        QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(6, chip.height() / 2));
        QVERIFY(chip.isSelected());
        QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(6, chip.height() / 2));
        QVERIFY(!chip.isSelected());
    }

    void deleteIconRequestsDeletionWithoutClick()
    {
        Chip chip(QStringLiteral("Terminé"));
        chip.setDeletable(true);
        chip.resize(chip.sizeHint());
        chip.show();
        QSignalSpy deleted(&chip, &Chip::deleteRequested);
        QSignalSpy clicked(&chip, &Chip::clicked);
        // A click on the delete icon requests deletion and emits no click; a click on the chip's
        // body does the reverse.
        QTest::mouseClick(&chip, Qt::LeftButton, {}, chip.deleteRect().center());
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(clicked.size(), 0);
        QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(6, chip.height() / 2));
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(clicked.size(), 1);
    }

    // The theme's button rule leaves a height set by the code alone: fixed and minimum.
    void hauteursDeBoutonTenues_data()
    {
        QTest::addColumn<int>("fixe");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("attendue"); // 0: the theme's own, at least 32
        // No height set: the button gets the theme's own, at least 32 pixels.
        QTest::newRow("par défaut") << 0 << 0 << 0;
        QTest::newRow("fixe 50") << 50 << 0 << 50;
        // A fixed height below the theme's 32 is still kept.
        QTest::newRow("fixe 28") << 28 << 0 << 28;
        QTest::newRow("minimum 48") << 0 << 48 << 48;
    }
    void hauteursDeBoutonTenues()
    {
        QFETCH(int, fixe);
        QFETCH(int, minimum);
        QFETCH(int, attendue);
        Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        QWidget fenetre;
        auto *colonne = new QVBoxLayout(&fenetre);
        auto *bouton = new QPushButton(QStringLiteral("Se connecter"), &fenetre);
        if (fixe)
            bouton->setFixedHeight(fixe);
        if (minimum)
            bouton->setMinimumHeight(minimum);
        colonne->addWidget(bouton);
        // The stretch takes the spare height, so the layout does not grow the button past its own
        // height.
        colonne->addStretch(1);
        fenetre.resize(300, 300);
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        if (attendue)
            QCOMPARE(bouton->height(), attendue);
        else
            QVERIFY2(bouton->height() >= 32, qPrintable(QString::number(bouton->height())));
    }

    // Colours chosen before the bar is shown must survive the style's polish.
    void titleBarColoursSetBeforeShow()
    {
        Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        TitleBar bar(QStringLiteral("Traite"));
        // The colours are set before the first show, which is when the style polishes the bar.
        bar.setColours(QColor(0xFF4CAF50), Qt::white);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto *titre = bar.findChild<QLabel *>(QStringLiteral("kitTitleText"));
        QVERIFY(titre);
        // The text is drawn in the chosen colour: some pixels of the title are white.
        const QImage image = bar.grab().toImage();
        const QRect zone(titre->mapTo(&bar, QPoint(0, 0)), titre->size());
        bool blanc = false;
        for (int y = zone.top(); y <= zone.bottom() && !blanc; ++y)
            for (int x = zone.left(); x <= zone.right() && !blanc; ++x)
                blanc = image.pixelColor(x, y).lightness() > 240;
        QVERIFY(blanc);
    }

    // The bar's buttons take its colours whenever they are set: a back arrow added before
    // the colours is white on a coloured bar, not black.
    void boutonsAuxCouleursDeLaBarre_data()
    {
        QTest::addColumn<bool>("flecheAvant");
        QTest::newRow("flèche puis couleurs") << true;
        QTest::newRow("couleurs puis flèche") << false;
    }
    void boutonsAuxCouleursDeLaBarre()
    {
        QFETCH(bool, flecheAvant);
        TitleBar bar(QStringLiteral("Approbation"));
        if (flecheAvant)
            bar.setBackButton();
        QToolButton *action = bar.addAction(QStringLiteral("refresh"), QStringLiteral("Actualiser"));
        // In the first row the back arrow exists before the colours are set; in the second it is
        // added after.
        bar.setColours(QColor(0xFF3F51B5), Qt::white);
        if (!flecheAvant)
            bar.setBackButton();
        for (QToolButton *bouton : {bar.backButton(), action}) {
            QVERIFY(bouton);
            const QImage image = bouton->icon().pixmap(24, 24).toImage();
            int encre = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() > 128) {
                        ++encre;
                        // Every clearly inked pixel of each icon must be light; one dark pixel
                        // fails with its colour name.
                        QVERIFY2(c.lightness() > 200, qPrintable(c.name()));
                    }
                }
            QVERIFY(encre > 0);
        }
    }

    void materialIconsByName()
    {
        const QIcon icon = materialIcon(QStringLiteral("home"), Qt::black, 24);
        QVERIFY(!icon.isNull());
        // A name the font lacks still yields a pixmap of the requested size.
        QCOMPARE(materialPixmap(QStringLiteral("nope_not_an_icon"), Qt::black, 24).size(), QSize(24, 24));
        // The checks of the font's own names need the font installed; the two above run without
        // it.
        if (!MaterialIcons::available())
            QSKIP("Material Icons font not installed");
        QVERIFY(MaterialIcons::knows(QStringLiteral("home")));
        QVERIFY(MaterialIcons::knows(QStringLiteral("person_add")));
        QVERIFY(!MaterialIcons::knows(QStringLiteral("nope_not_an_icon")));
    }

    // "<name>_outlined" of a glyph the font has only filled: its edge alone, hollow inside.
    void iconeEnContour()
    {
        if (!MaterialIcons::available())
            QSKIP("Material Icons font not installed");
        const auto encre = [](const QString &nom) {
            const QImage image = materialPixmap(nom, Qt::black, 48).toImage();
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += qAlpha(image.pixel(x, y)) > 128;
            return n;
        };
        const int plein = encre(QStringLiteral("filter_alt"));
        const int contour = encre(QStringLiteral("filter_alt_outlined"));
        // The outline must carry more than a quarter and less than nine tenths of the filled
        // glyph's ink. With 1000 inked pixels filled, the outline must have between 251 and 899.
        QVERIFY2(contour > plein / 4 && contour < plein * 9 / 10, qPrintable(QStringLiteral("%1 / %2").arg(contour).arg(plein)));
        // A letter in a circle would stand for a name the font does not know.
        QVERIFY(materialPixmap(QStringLiteral("filter_alt_outlined"), Qt::black, 48).toImage()
                != materialPixmap(QStringLiteral("nope_outlined"), Qt::black, 48).toImage());
    }

    // The switch tile: a click anywhere on it or Space turns it over; its subtitle is part of
    // its height; its focus is drawn.
    void tuileInterrupteur()
    {
        QWidget fenetre;
        auto *colonne = new QVBoxLayout(&fenetre);
        auto *tuile = new Interrupteur(QStringLiteral("Récurrent (chaque année)"), QStringLiteral("Ex: Noël, 1er mai..."),
                                       &fenetre);
        auto *autre = new QLineEdit(&fenetre);
        colonne->addWidget(tuile);
        colonne->addWidget(autre);
        fenetre.resize(360, 160);
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowActive(&fenetre));
        QSignalSpy bascules(tuile, &QCheckBox::toggled);
        // The tile with a subtitle is taller than the same tile without one.
        QVERIFY(tuile->height() > Interrupteur(QStringLiteral("Récurrent (chaque année)")).sizeHint().height());
        QTest::mouseClick(tuile, Qt::LeftButton, {}, QPoint(12, tuile->height() / 2));
        QVERIFY(tuile->isChecked());
        // A click on the track itself also turns it over, back to off.
        QTest::mouseClick(tuile, Qt::LeftButton, {}, tuile->rectPiste().center());
        QVERIFY(!tuile->isChecked());
        autre->setFocus();
        const QImage sans = tuile->grab().toImage();
        // The grab with the focus differs from the one without, so the focus is drawn.
        tuile->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tuile->hasFocus());
        QVERIFY(tuile->grab().toImage() != sans);
        QTest::keyClick(tuile, Qt::Key_Space);
        QVERIFY(tuile->isChecked());
        // Two clicks and one Space: three toggled signals.
        QCOMPARE(bascules.count(), 3);
        // On and off are drawn apart.
        const QImage allume = tuile->grab().toImage();
        tuile->setChecked(false);
        QVERIFY(tuile->grab().toImage() != allume);
    }

    // A row of swatches is one Tab stop: the arrows, Home and End choose, wrapping round; a
    // value in no swatch gets one of its own, drawn chosen; Enter is not taken.
    void pastillesAuClavier()
    {
        const QList<PastillesCouleur::Couleur> palette{{QStringLiteral("FFFF9800"), QStringLiteral("Orange")},
                                                       {QStringLiteral("FF2196F3"), QStringLiteral("Bleu")},
                                                       {QStringLiteral("FF607D8B"), QStringLiteral("Gris")}};
        QWidget fenetre;
        auto *colonne = new QVBoxLayout(&fenetre);
        auto *avant = new QLineEdit(&fenetre);
        // No swatch is marked at the start, so the first Right picks the first colour.
        auto *rangee = new PastillesCouleur(palette, PastillesCouleur::Marque::Lueur, 0, &fenetre);
        auto *apres = new QLineEdit(&fenetre);
        colonne->addWidget(avant);
        colonne->addWidget(rangee);
        colonne->addWidget(apres);
        // The row only reports the chosen colour; connecting it back to marquer makes each choice
        // show as marked.
        connect(rangee, &PastillesCouleur::touchee, rangee, &PastillesCouleur::marquer);
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowActive(&fenetre));
        avant->setFocus();
        QTRY_VERIFY(avant->hasFocus());
        QTest::keyClick(avant, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), rangee);
        QTest::keyClick(rangee, Qt::Key_Right);
        QCOMPARE(rangee->marquee(), QStringLiteral("FFFF9800"));
        QTest::keyClick(rangee, Qt::Key_Left);
        // Left from the first swatch wraps round to the last.
        QCOMPARE(rangee->marquee(), QStringLiteral("FF607D8B"));
        QTest::keyClick(rangee, Qt::Key_Home);
        QCOMPARE(rangee->marquee(), QStringLiteral("FFFF9800"));
        QTest::keyClick(rangee, Qt::Key_End);
        QCOMPARE(rangee->marquee(), QStringLiteral("FF607D8B"));
        QKeyEvent entree(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(rangee, &entree);
        // Return is left unaccepted, so it can reach the enclosing dialog's default button.
        QVERIFY(!entree.isAccepted());
        QTest::keyClick(rangee, Qt::Key_Tab);
        // One Tab from the row leaves it: all its swatches make a single stop.
        QCOMPARE(QApplication::focusWidget(), apres);

        // A value not in the palette gets a swatch of its own, named after the value, and is drawn
        // chosen.
        rangee->marquer(QStringLiteral("FF123456"));
        auto *sienne = rangee->findChild<QPushButton *>(QStringLiteral("pastille_FF123456"));
        QVERIFY(sienne);
        QVERIFY(sienne->property("choisie").toBool());
        // The three colours of the palette plus the added one.
        QCOMPARE(rangee->findChildren<QPushButton *>().size(), 4);
        rangee->marquer(QStringLiteral("FF2196F3"));
        QVERIFY(!sienne->property("choisie").toBool());
        QTest::mouseClick(sienne, Qt::LeftButton);
        QCOMPARE(rangee->marquee(), QStringLiteral("FF123456"));
        // No swatch button takes the focus; the row as a whole does.
        for (QPushButton *p : rangee->findChildren<QPushButton *>())
            QCOMPARE(p->focusPolicy(), Qt::NoFocus);
    }

    // A card keeps its background once a screen names it, and casts its shadow below it
    // (none at elevation 0); the shadow is drawn on the parent, outside the card.
    void carteFondEtOmbre_data()
    {
        QTest::addColumn<int>("elevation");
        QTest::addColumn<bool>("ombre");
        QTest::newRow("plate") << 0 << false;
        QTest::newRow("élevée") << 2 << true;
    }
    void carteFondEtOmbre()
    {
        QFETCH(int, elevation);
        QFETCH(bool, ombre);
        QWidget fond;
        fond.setAutoFillBackground(true);
        QPalette palette = fond.palette();
        palette.setColor(QPalette::Window, Qt::white);
        fond.setPalette(palette);
        fond.resize(300, 200);
        auto *carte = new Card(&fond, elevation);
        // A named card is checked because a style rule aimed at named widgets could otherwise
        // override the background set in code.
        carte->setObjectName(QStringLiteral("carteNommee"));
        carte->setBackground(QColor(0xFF, 0xEB, 0xEE));
        carte->setGeometry(50, 50, 200, 80);
        fond.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fond));
        const QImage image = fond.grab().toImage();
        QCOMPARE(image.pixelColor(150, 90), QColor(0xFF, 0xEB, 0xEE));
        // The card spans rows 50 to 129, so this pixel is two rows below it: darkened by the
        // shadow when elevated, left white when flat.
        const QColor dessous = image.pixelColor(150, 131);
        QCOMPARE(dessous.red() < 250, ombre);
        // Thirty pixels above the card the window stays white: the shadow falls below.
        QCOMPARE(image.pixelColor(150, 20), QColor(Qt::white));
    }

    // A card inside a widget whose effect draws it straight onto the window (a fade at full
    // opacity, a shadowed card around it) is drawn, by the window's repaint and by a grab: its
    // shadow's effect cannot get a painter of its own there.
    void carteDansUnEffet_data()
    {
        QTest::addColumn<bool>("dansUneCarte");
        QTest::newRow("fondu opaque") << false;
        QTest::newRow("carte dans une carte") << true;
    }
    void carteDansUnEffet()
    {
        QFETCH(bool, dansUneCarte);
        QWidget fond;
        fond.resize(300, 200);
        // Either a plain widget with a fade at full opacity, or a card with elevation 3, which
        // brings an effect of its own.
        QWidget *autour = dansUneCarte ? new Card(&fond, 3) : new QWidget(&fond);
        if (!dansUneCarte) {
            auto *fondu = new QGraphicsOpacityEffect(autour);
            fondu->setOpacity(1.0);
            autour->setGraphicsEffect(fondu);
        }
        autour->setGeometry(20, 20, 260, 160);
        auto *carte = new Card(autour, 2);
        carte->setBackground(QColor(0xFF, 0xEB, 0xEE));
        carte->setGeometry(30, 30, 200, 100);
        fond.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fond));
        // A synchronous repaint draws the window once more before the grab draws it again, so both
        // paths must show the card.
        fond.repaint();
        const QImage image = fond.grab().toImage();
        // The inner card sits at 30, 30 in a parent placed at 20, 20: window pixels 50 to 249
        // across and 50 to 149 down, so 150, 100 falls inside its body.
        QCOMPARE(image.pixelColor(150, 100), QColor(0xFF, 0xEB, 0xEE));
    }

    // The image lists draw in place of a card widget: the same white body, the shadow below
    // it inside margesOmbre, nothing at the outer corners.
    void imageDeCarte()
    {
        const QSize taille(200, 80);
        const QMargins marges = Card::margesOmbre(2);
        QVERIFY(marges.bottom() > 0 && marges.left() > 0);
        QCOMPARE(Card::margesOmbre(0), QMargins());
        // The elevation is 2, as for margesOmbre above; the image is the body size grown by those
        // margins.
        const QImage image = Card::imageFond(taille, 2, 12, Qt::white, 1.0).toImage();
        QCOMPARE(image.size(), taille.grownBy(marges));
        QCOMPARE(image.pixelColor(marges.left() + 100, marges.top() + 40), QColor(Qt::white));
        // One pixel below the body, inside the bottom margin, the shadow leaves some opacity.
        QVERIFY(image.pixelColor(marges.left() + 100, marges.top() + taille.height() + 1).alpha() > 0);
        // The outer corner stays fully transparent.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // Drawn once per size: the same image again.
        QCOMPARE(Card::imageFond(taille, 2, 12, Qt::white, 1.0).cacheKey(),
                 Card::imageFond(taille, 2, 12, Qt::white, 1.0).cacheKey());
    }

    // Icons and chips are rasterised once per look: a caller painting on its copy of an icon
    // leaves the kept one intact, and a chip drawn again after a change of colour or text
    // shows the change.
    void imagesGardees()
    {
        const QImage avant = materialPixmap(QStringLiteral("edit"), Qt::red, 24).toImage();
        QPixmap copie = materialPixmap(QStringLiteral("edit"), Qt::red, 24);
        {
            QPainter p(&copie);
            // Painting on the returned pixmap detaches it from the kept one, since QPixmap copies
            // share data until written.
            p.fillRect(copie.rect(), Qt::blue);
        }
        // The next request for the same name, colour and size gives the unchanged image.
        QCOMPARE(materialPixmap(QStringLiteral("edit"), Qt::red, 24).toImage(), avant);

        Chip chip(QStringLiteral("Abattage"));
        // Always tinted, so the colour shows whether or not the chip is selected.
        chip.setAlwaysTinted(true);
        chip.setColour(Qt::red, 0.5);
        chip.resize(chip.sizeHint());
        const QImage rouge = chip.grab().toImage();
        chip.setColour(Qt::blue, 0.5);
        const QImage bleue = chip.grab().toImage();
        QVERIFY(rouge != bleue);
        chip.setText(QStringLiteral("Découpe"));
        chip.resize(chip.sizeHint());
        QVERIFY(chip.grab().toImage() != bleue);
        chip.setText(QStringLiteral("Abattage"));
        chip.setColour(Qt::red, 0.5);
        chip.resize(chip.sizeHint());
        // Back to the first text and colour, the chip is drawn exactly as at first.
        QCOMPARE(chip.grab().toImage(), rouge);
    }

    // The flat scroll bar draws its handle where the style places the slider, and follows it.
    void barreDefilement()
    {
        BarreDefilement barre(Qt::Vertical);
        barre.resize(16, 300);
        barre.setRange(0, 1000);
        barre.setPageStep(100);
        // Asks the style where it places the slider for the bar's current state, the same
        // rectangle the flat bar must paint its handle in.
        auto poignee = [&] {
            QStyleOptionSlider o;
            o.initFrom(&barre);
            o.orientation = Qt::Vertical;
            o.minimum = barre.minimum();
            o.maximum = barre.maximum();
            o.sliderPosition = barre.sliderPosition();
            o.sliderValue = barre.value();
            o.pageStep = barre.pageStep();
            o.singleStep = barre.singleStep();
            o.subControls = QStyle::SC_All;
            return barre.style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, &barre);
        };
        const QColor fond = barre.palette().color(QPalette::Window);
        // The bottom, middle and top of the range, each checked against the handle the style
        // places.
        for (int valeur : {0, 500, 1000}) {
            barre.setValue(valeur);
            const QRect r = poignee();
            const QImage image = barre.grab().toImage();
            QVERIFY2(image.pixelColor(r.center()) != fond, qPrintable(QString::number(valeur)));
            // Away from the handle: the window's colour.
            const int ailleurs = r.center().y() < 150 ? 260 : 40;
            // When the handle's centre is in the upper half, the point 260 pixels down is away
            // from it, else the point 40 down; either way it shows the window colour.
            QCOMPARE(image.pixelColor(r.center().x(), ailleurs), fond);
        }
        // No range: nothing but the background.
        barre.setRange(0, 0);
        const QImage vide = barre.grab().toImage();
        // With an empty range no handle is drawn.
        QCOMPARE(vide.pixelColor(8, 150), fond);
    }

    void datePickerGivesTheChosenDay()
    {
        ScreenStack stack;
        montrerAccueil(stack, 400);
        // A zero-delay timer fires only once control is back in the event loop, so the lambda
        // finds the dialog that pickDate has opened.
        QTimer::singleShot(0, &stack, [&] {
            ModalDialog *dialog = openDialog(stack);
            QVERIFY(dialog);
            auto *calendar = dialog->findChild<QCalendarWidget *>();
            QCOMPARE(calendar->selectedDate(), QDate(2025, 3, 3));
            QCOMPARE(calendar->firstDayOfWeek(), Qt::Monday);
            QCOMPARE(calendar->locale().language(), QLocale::French);
            calendar->setSelectedDate(QDate(2025, 3, 14));
            QTest::mouseClick(test::bouton(dialog, QStringLiteral("OK")), Qt::LeftButton);
        });
        // The picker opens on 3 March 2025; the lambda picks the 14th and presses OK.
        const std::optional<QDate> date = test::await(pickDate(stack.top(), QDate(2025, 3, 3)));
        QCOMPARE(date, std::optional<QDate>(QDate(2025, 3, 14)));
    }

    void cancelledPickersGiveNothing()
    {
        ScreenStack stack;
        montrerAccueil(stack, 400);
        // Each call queues one click on Annuler, for the next picker to open.
        auto cancel = [&] {
            QTimer::singleShot(0, &stack, [&] {
                ModalDialog *dialog = openDialog(stack);
                QVERIFY(dialog);
                QTest::mouseClick(test::bouton(dialog, QStringLiteral("Annuler")), Qt::LeftButton);
            });
        };
        cancel();
        // A cancelled picker gives an empty optional, for a date, a time and a range alike.
        QVERIFY(!test::await(pickDate(stack.top(), QDate(2025, 3, 3))).has_value());
        cancel();
        QVERIFY(!test::await(pickTime(stack.top(), QTime(8, 0))).has_value());
        cancel();
        QVERIFY(!test::await(pickDateRange(stack.top(), QDate(2025, 3, 3), QDate(2025, 3, 9))).has_value());
    }

    // Enter presses the main action only when it is enabled, the focused button when there is
    // one; a multi-line text keeps Enter for its new line; Escape cancels.
    void enterAndEscapeInDialogs()
    {
        ScreenStack stack;
        montrerAccueil(stack, 500);
        QVERIFY(QTest::qWaitForWindowActive(&stack));
        auto *dialog = new ModalDialog(QStringLiteral("Test"));
        auto *line = new QLineEdit(dialog->panel());
        auto *notes = new QPlainTextEdit(dialog->panel());
        dialog->contentLayout()->addWidget(line);
        dialog->contentLayout()->addWidget(notes);
        dialog->setInitialFocus(line);
        QPushButton *cancel = dialog->addButton(QStringLiteral("Annuler"), QStringLiteral("annule"));
        QPushButton *ok = dialog->addButton(QStringLiteral("OK"), QStringLiteral("ok"), ModalDialog::ButtonStyle::Filled);
        // A filled button becomes the default button even while disabled, but Enter does not press
        // it until it is enabled.
        ok->setEnabled(false);
        QCOMPARE(dialog->defaultButton(), ok);
        QVariant result;
        bool closed = false;
        dialog->open(stack.top(), [&](const QVariant &v) {
            result = v;
            closed = true;
        });
        QTRY_COMPARE(QApplication::focusWidget(), line);
        // The main action is disabled, so Return in the line edit closes nothing.
        QTest::keyClick(line, Qt::Key_Return);
        QVERIFY(!closed);
        QTest::keyClick(line, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), notes);
        // A multi-line text takes Return as a new line rather than closing the dialog.
        QTest::keyClick(notes, Qt::Key_Return);
        QVERIFY(!closed);
        QCOMPARE(notes->toPlainText(), QStringLiteral("\n"));
        ok->setEnabled(true);
        // Tab from the text goes to the buttons (the text takes Ctrl+Tab as a key); Enter on
        // the focused "Annuler" presses it, not the main action.
        cancel->setFocus(Qt::TabFocusReason);
        // With a button focused, Enter presses that button, giving its value "annule" rather than
        // the default's.
        QTest::keyClick(cancel, Qt::Key_Return);
        QTRY_VERIFY(closed);
        QCOMPARE(result.toString(), QStringLiteral("annule"));

        auto *second = new ModalDialog(QStringLiteral("Test"));
        auto *field = new QLineEdit(second->panel());
        second->contentLayout()->addWidget(field);
        second->setInitialFocus(field);
        second->addButton(QStringLiteral("Annuler"), QStringLiteral("annule"));
        second->addButton(QStringLiteral("OK"), QStringLiteral("ok"), ModalDialog::ButtonStyle::Filled);
        closed = false;
        second->open(stack.top(), [&](const QVariant &v) {
            result = v;
            closed = true;
        });
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // Keypad Enter, with its keypad modifier, also presses the default button.
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY(closed);
        QCOMPARE(result.toString(), QStringLiteral("ok"));

        auto *third = new ModalDialog(QStringLiteral("Test"));
        auto *other = new QLineEdit(third->panel());
        third->contentLayout()->addWidget(other);
        third->setInitialFocus(other);
        third->addButton(QStringLiteral("OK"), QStringLiteral("ok"), ModalDialog::ButtonStyle::Filled);
        closed = false;
        third->open(stack.top(), [&](const QVariant &v) {
            result = v;
            closed = true;
        });
        QTRY_COMPARE(QApplication::focusWidget(), other);
        QTest::keyClick(other, Qt::Key_Escape);
        QTRY_VERIFY(closed);
        // Escape closes with no value: the callback receives an invalid QVariant.
        QVERIFY(!result.isValid());
    }

    // Enter on a focused control presses it as Space does, in a dialog whose Enter would
    // otherwise press the main button: the control acts, the dialog stays open.
    void entreeCommeEspace_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<int>("touche");
        QTest::addColumn<bool>("pave");
        // Four kinds of control, each with Return, keypad Enter and Space: twelve rows.
        for (const char *genre : {"QPushButton", "QToolButton", "QCheckBox", "QRadioButton"}) {
            QTest::addRow("%s, Entrée", genre) << QString::fromLatin1(genre) << int(Qt::Key_Return) << false;
            QTest::addRow("%s, Entrée du pavé", genre) << QString::fromLatin1(genre) << int(Qt::Key_Enter) << true;
            QTest::addRow("%s, Espace", genre) << QString::fromLatin1(genre) << int(Qt::Key_Space) << false;
        }
    }
    void entreeCommeEspace()
    {
        QFETCH(QString, genre);
        QFETCH(int, touche);
        QFETCH(bool, pave);
        Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        ScreenStack stack;
        montrerAccueil(stack, 500);
        QVERIFY(QTest::qWaitForWindowActive(&stack));
        auto *dialog = new ModalDialog(QStringLiteral("Test"));
        auto *champ = new QLineEdit(dialog->panel());
        dialog->contentLayout()->addWidget(champ);
        QAbstractButton *controle = nullptr;
        if (genre == QLatin1String("QPushButton"))
            controle = new QPushButton;
        else if (genre == QLatin1String("QToolButton"))
            controle = new QToolButton;
        else if (genre == QLatin1String("QCheckBox"))
            controle = new QCheckBox;
        else
            controle = new QRadioButton;
        controle->setText(QStringLiteral("Contrôle"));
        controle->setFocusPolicy(Qt::StrongFocus);
        dialog->contentLayout()->addWidget(controle);
        dialog->addButton(QStringLiteral("OK"), QStringLiteral("ok"), ModalDialog::ButtonStyle::Filled);
        bool ferme = false;
        dialog->open(stack.top(), [&](const QVariant &) { ferme = true; });
        QTRY_COMPARE(QApplication::focusWidget(), champ);
        QSignalSpy clics(controle, &QAbstractButton::clicked);
        controle->setFocus(Qt::TabFocusReason);
        // The main OK button is the dialog's default, so without this behaviour Enter would close
        // the dialog.
        QTest::keyClick(controle, Qt::Key(touche), pave ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(clics.size(), 1);
        QVERIFY(!ferme);
        QCOMPARE(QApplication::focusWidget(), controle);
        // Auto-repeat presses nothing more.
        QTest::sendKeyEvent(QTest::KeyAction::Press, controle, Qt::Key(touche), QString(),
                            pave ? Qt::KeypadModifier : Qt::NoModifier);
        // A repeated press of the same key between the press and the release adds no click.
        QKeyEvent repetee(QEvent::KeyPress, touche, pave ? Qt::KeypadModifier : Qt::NoModifier, QString(), true);
        QApplication::sendEvent(controle, &repetee);
        QTest::sendKeyEvent(QTest::KeyAction::Release, controle, Qt::Key(touche), QString(),
                            pave ? Qt::KeypadModifier : Qt::NoModifier);
        // One click from keyClick, one from the press and release pair: two.
        QCOMPARE(clics.size(), 2);
        QVERIFY(!ferme);
        // Closes the dialog the test opened, with no value.
        dialog->done({});
    }

    // The pickers by keys, their field focused at once (no Tab first): "0715" then Enter gives
    // 07:15 whatever time it opened on; the arrows move the day, Enter takes it.
    void pickersByKeys_data()
    {
        QTest::addColumn<bool>("heure");
        QTest::addColumn<int>("touche");
        QTest::newRow("heure") << true << int(Qt::Key_Return);
        QTest::newRow("date") << false << int(Qt::Key_Return);
        QTest::newRow("date, espace") << false << int(Qt::Key_Space);
    }
    void pickersByKeys()
    {
        QFETCH(bool, heure);
        QFETCH(int, touche);
        ScreenStack stack;
        montrerAccueil(stack, 400);
        QVERIFY(QTest::qWaitForWindowActive(&stack));
        QTimer::singleShot(0, &stack, [&] {
            ModalDialog *dialog = openDialog(stack);
            QVERIFY(dialog);
            QWidget *champ = heure ? static_cast<QWidget *>(dialog->findChild<QTimeEdit *>())
                                   : static_cast<QWidget *>(dialog->findChild<QCalendarWidget *>());
            QTRY_VERIFY(champ->isAncestorOf(QApplication::focusWidget()));
            if (heure) {
                // The keys go to the focused child of the time edit, with no Tab first; typed over
                // 23:19 they give 07:15.
                QTest::keyClicks(QApplication::focusWidget(), "0715");
            } else {
                // From 3 March 2025, Right gives the 4th and Down a week later the 11th.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(touche));
        });
        if (heure)
            QCOMPARE(test::await(pickTime(stack.top(), QTime(23, 19))), std::optional<QTime>(QTime(7, 15)));
        else
            QCOMPARE(test::await(pickDate(stack.top(), QDate(2025, 3, 3))), std::optional<QDate>(QDate(2025, 3, 11)));
    }

    void timePickerOpensOnTheGivenTime()
    {
        ScreenStack stack;
        montrerAccueil(stack, 400);
        QTimer::singleShot(0, &stack, [&] {
            ModalDialog *dialog = openDialog(stack);
            QVERIFY(dialog);
            auto *edit = dialog->findChild<QTimeEdit *>();
            QCOMPARE(edit->time(), QTime(8, 0));
            edit->setTime(QTime(7, 5));
            QTest::mouseClick(test::bouton(dialog, QStringLiteral("OK")), Qt::LeftButton);
        });
        QCOMPARE(test::await(pickTime(stack.top(), QTime(8, 0))), std::optional<QTime>(QTime(7, 5)));
    }

    void dateRangeFromTwoClicks()
    {
        ScreenStack stack;
        montrerAccueil(stack, 400);
        QTimer::singleShot(0, &stack, [&] {
            ModalDialog *dialog = openDialog(stack);
            QVERIFY(dialog);
            auto *calendar = dialog->findChild<QCalendarWidget *>();
            QPushButton *save = test::bouton(dialog, QStringLiteral("Enregistrer"));
            // The range the picker opened with, 3 to 9 March, is complete, so saving is allowed.
            QVERIFY(save->isEnabled());
            emit calendar->clicked(QDate(2025, 3, 10));
            QVERIFY(!save->isEnabled());  // only the start is chosen
            emit calendar->clicked(QDate(2025, 3, 21));
            QVERIFY(save->isEnabled());
            QTest::mouseClick(save, Qt::LeftButton);
        });
        const auto range = test::await(pickDateRange(stack.top(), QDate(2025, 3, 3), QDate(2025, 3, 9)));
        QVERIFY(range.has_value());
        QCOMPARE(range->first, QDate(2025, 3, 10));
        QCOMPARE(range->second, QDate(2025, 3, 21));
    }

    // The range by keys, as by clicks: Enter or Space takes the day under the keyboard as the
    // start, then as the end; the page keys move a month, with Ctrl a year; digits typed do not
    // open Qt's date editor (it jumped to the year they spelt). The dialog says the keys.
    void dateRangeByKeys_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("touches");
        QTest::addColumn<QDate>("debut");
        QTest::addColumn<QDate>("fin");
        using L = QList<QKeyCombination>;
        // Home goes to 1 March, Return takes it as start; End goes to 31 March, Return takes it as
        // end.
        QTest::newRow("un mois, Entrée")
            << L{Qt::Key_Home, Qt::Key_Return, Qt::Key_End, Qt::Key_Return} << QDate(2025, 3, 1) << QDate(2025, 3, 31);
        // Ctrl+PageUp goes a year back to 3 March 2024, two PageUps to January, Home to the 1st,
        // Space starts; Ctrl+PageDown to January 2025, PageUp to December 2024, End to the 31st,
        // Space ends.
        QTest::newRow("l'année d'avant, Espace")
            << L{Qt::ControlModifier | Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_Space,
                 Qt::ControlModifier | Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Space}
            << QDate(2024, 1, 1) << QDate(2024, 12, 31);
        // The digits are ignored: Return starts on 3 March, the day the picker opened on, and
        // after Right keypad Enter ends on the 4th.
        QTest::newRow("chiffres tapés sans effet")
            << L{Qt::Key_2, Qt::Key_0, Qt::Key_1, Qt::Key_Return, Qt::Key_Right, Qt::Key_Enter}
            << QDate(2025, 3, 3) << QDate(2025, 3, 4);
        // Start on 3 March; Left and Return choose the 2nd, before the start, so it becomes the
        // new start; Down to the 9th ends the range.
        QTest::newRow("une fin avant le début recommence")
            << L{Qt::Key_Return, Qt::Key_Left, Qt::Key_Return, Qt::Key_Down, Qt::Key_Return}
            << QDate(2025, 3, 2) << QDate(2025, 3, 9);
    }
    void dateRangeByKeys()
    {
        QFETCH(QList<QKeyCombination>, touches);
        QFETCH(QDate, debut);
        QFETCH(QDate, fin);
        ScreenStack stack;
        montrerAccueil(stack, 400);
        QVERIFY(QTest::qWaitForWindowActive(&stack));
        QTimer::singleShot(0, &stack, [&] {
            ModalDialog *dialog = openDialog(stack);
            QVERIFY(dialog);
            auto *calendar = dialog->findChild<QCalendarWidget *>();
            // The date editor is off, so typed digits cannot open it.
            QVERIFY(!calendar->isDateEditEnabled());
            auto *aide = dialog->findChild<QLabel *>(QStringLiteral("aideClavier"));
            QVERIFY(aide && aide->text().contains(QStringLiteral("Entrée ou Espace")));
            QTRY_VERIFY(calendar->isAncestorOf(QApplication::focusWidget()));
            for (const QKeyCombination touche : touches)
                QTest::keyClick(QApplication::focusWidget(), touche.key(), touche.keyboardModifiers());
            // After every key the focus is still inside the calendar, none having moved it to the
            // buttons.
            QVERIFY(calendar->isAncestorOf(QApplication::focusWidget()));
            QPushButton *save = test::bouton(dialog, QStringLiteral("Enregistrer"));
            QVERIFY(save->isEnabled());
            save->setFocus(Qt::TabFocusReason);
            QTest::keyClick(save, Qt::Key_Return);
        });
        const auto range = test::await(pickDateRange(stack.top(), QDate(2025, 3, 3), QDate(2025, 3, 9)));
        QVERIFY(range.has_value());
        QCOMPARE(range->first, debut);
        QCOMPARE(range->second, fin);
    }

    void textesEnBrut_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::newRow("titre rouge") << QStringLiteral("<h1><font color=red>GROUPE</font></h1>");
        QTest::newRow("souligné") << QStringLiteral("<u>prenom</u>");
        QTest::newRow("image locale") << QStringLiteral("<img src=file:///etc/passwd>");
        QTest::newRow("entité") << QStringLiteral("Dupont &amp; fils");
    }

    // Every text the kit shows is shown as it is: no kit label takes it for markup.
    void textesEnBrut()
    {
        QFETCH(QString, texte);
        ScreenStack stack;
        auto *ecran = new QWidget;
        auto *colonne = new QVBoxLayout(ecran);
        stack.push(ecran);
        stack.resize(800, 600);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));

        // Every kit surface that shows text receives the same string: title bar, labels, badge,
        // empty state, detail row, snack bar, dialogs and the side drawer.
        colonne->addWidget(new TitleBar(texte, ecran));
        colonne->addWidget(new Etiquette(texte, ecran));
        auto *ensuite = new Etiquette(ecran);
        ensuite->setText(texte);
        colonne->addWidget(ensuite);
        colonne->addWidget(new StatusBadge(texte, Theme::primary(), ecran));
        colonne->addWidget(etatVide(QStringLiteral("inbox"), texte, ecran));
        ligneDetail(QStringLiteral("person"), texte, texte, ecran, colonne, QStringLiteral("valeur"), true);
        SnackBar::show(ecran, texte);
        auto *dialogue = new ModalDialog(texte);
        dialogue->open(ecran);
        auto confirmation = confirmDialog(ecran, texte, texte, QStringLiteral("OK"));
        auto *tiroir = new SideDrawer;
        tiroir->addEntry(QStringLiteral("home"), Theme::primary(), texte, texte);
        tiroir->open(ecran);
        // A short wait lets the overlays appear before their labels are gathered.
        QTest::qWait(50);

        int montres = 0;
        // Only labels holding the exact text are counted; each must show it as plain text, or the
        // failure names the label.
        for (QLabel *l : stack.findChildren<QLabel *>()) {
            if (!l->text().contains(texte))
                continue;
            ++montres;
            QVERIFY2(l->textFormat() == Qt::PlainText, qPrintable(l->objectName() + QStringLiteral(": ") + l->text()));
        }
        // Title bar, two labels, badge, empty state, detail label and value, snack bar, dialog
        // title, confirmation title and text, drawer entry title and subtitle.
        QCOMPARE(montres, 13);
    }

    void infobulleEnBrut_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<bool>("inchangee");
        QTest::newRow("nom") << QStringLiteral("Traite") << true;
        QTest::newRow("comparaison") << QStringLiteral("a < b") << true;
        QTest::newRow("titre rouge") << QStringLiteral("<h1><font color=red>GROUPE</font></h1>") << false;
        QTest::newRow("image locale") << QStringLiteral("<img src=file:///etc/passwd>") << false;
        QTest::newRow("deux lignes") << QStringLiteral("<u>prenom</u>\nboiterie") << false;
    }

    // A tooltip guesses rich text as Qt::mightBeRichText does: what it shows is the text itself.
    void infobulleEnBrut()
    {
        QFETCH(QString, texte);
        QFETCH(bool, inchangee);
        // Etiquette::infobulle returns text Qt would not take as markup unchanged, and otherwise a
        // form whose display is the text itself.
        const QString bulle = Etiquette::infobulle(texte);
        QCOMPARE(bulle == texte, inchangee);
        // If Qt's own guess sees no markup, the tooltip shows the string as is and must equal the
        // text.
        if (!Qt::mightBeRichText(bulle)) {
            QCOMPARE(bulle, texte);
            return;
        }
        QTextDocument rendu;
        // Otherwise the tooltip is shown as rich text, so its rendered plain text must be the
        // original, line break included.
        rendu.setHtml(bulle);
        QCOMPARE(rendu.toPlainText(), texte);
    }

    // Direction controls in a stored text are not honoured: a label, its tooltip and a title
    // show the characters in the order stored; the markup of a rich label is left alone.
    void controlesDeSensIgnores_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("affiche");
        QTest::newRow("inversion") << QStringLiteral("Equipe \u202Etxt.exe\u202C") << QStringLiteral("Equipe txt.exe");
        QTest::newRow("isolats") << QStringLiteral("\u2067Dupont\u2069 \u2066Jean\u2069") << QStringLiteral("Dupont Jean");
        QTest::newRow("enchâssements et marques")
            << QStringLiteral("\u202Aa\u202Bb\u202Cc\u200Fd\u200Ee\u061Cf\u2068g") << QStringLiteral("abcdefg");
        QTest::newRow("arabe sans contrôle") << QStringLiteral("مرحبا Jean") << QStringLiteral("مرحبا Jean");
    }
    void controlesDeSensIgnores()
    {
        QFETCH(QString, texte);
        QFETCH(QString, affiche);
        Etiquette construite(texte);
        // Direction controls are dropped both when the text is given at construction and when set
        // later; letters, including right-to-left ones, stay as stored.
        QCOMPARE(construite.text(), affiche);
        Etiquette changee;
        changee.setText(texte);
        QCOMPARE(changee.text(), affiche);
        QCOMPARE(Etiquette::infobulle(texte), affiche);
        // riche returns a label the caller owns; its markup is kept as given, controls included.
        std::unique_ptr<Etiquette> riche(Etiquette::riche(QStringLiteral("<b>") + texte + QStringLiteral("</b>")));
        QCOMPARE(riche->text(), QStringLiteral("<b>") + texte + QStringLiteral("</b>"));
        // A roster's title is its group's name.
        TitleBar barre;
        barre.setTitle(texte);
        QCOMPARE(barre.findChild<QLabel *>(QStringLiteral("kitTitleText"))->text(), affiche);
    }

    // A card taller than its view (few columns on a short window) shows its top when the focus
    // reaches it, where it says whose it is; not its middle.
    void carteHauteMontreeParLeHaut_data()
    {
        QTest::addColumn<QList<int>>("touches");
        QTest::addColumn<int>("attendue");
        QTest::newRow("flèche bas") << QList<int>{Qt::Key_Down} << 1;
        QTest::newRow("fin") << QList<int>{Qt::Key_End} << 3;
        QTest::newRow("fin puis flèche haut") << QList<int>{Qt::Key_End, Qt::Key_Up} << 2;
    }
    void carteHauteMontreeParLeHaut()
    {
        QFETCH(QList<int>, touches);
        QFETCH(int, attendue);
        // Four cards of 500 pixels in a window 220 pixels high: each card is taller than the view.
        ColonneDeCartes c(4, 500, QSize(300, 220));
        c.ecran.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&c.ecran));
        const QList<QWidget *> &cartes = c.cartes;
        QScrollArea *zone = c.zone;
        cartes.first()->setFocus(Qt::TabFocusReason);
        for (int touche : touches)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(touche));
        // Down from card 0 gives card 1; End gives the last, 3; End then Up gives 2.
        QCOMPARE(QApplication::focusWidget(), cartes.at(attendue));
        // Once the view has followed (it may do so on the next turn of the event loop).
        QTRY_VERIFY2(qAbs(cartes.at(attendue)->mapTo(zone->viewport(), QPoint(0, 0)).y()) <= 12,
                     qPrintable(QString::number(cartes.at(attendue)->mapTo(zone->viewport(), QPoint(0, 0)).y())));
    }

    // A grid of 60 cards is one Tab stop (the card last focused, its view none of its own); the
    // arrows, Home, End and the page keys move inside it, the view following the focus.
    void grilleDeCartesUnSeulArret()
    {
        QWidget ecran;
        auto *colonne = new QVBoxLayout(&ecran);
        auto *avant = new QLineEdit(&ecran);
        avant->setObjectName(QStringLiteral("avant"));
        colonne->addWidget(avant);
        auto *zone = new QScrollArea(&ecran);
        zone->setWidgetResizable(true);
        auto *grille = new QWidget(zone);
        auto *places = new QGridLayout(grille);
        constexpr int colonnes = 3;
        QList<QWidget *> cartes;
        QList<int> activees;
        // Three columns, so Up and Down move by three cards.
        GrilleClavier clavier(&ecran, [&cartes] { return cartes; }, [] { return colonnes; });
        for (int i = 0; i < 60; ++i) {
            auto *carte = new QWidget(grille);
            carte->setObjectName(QStringLiteral("carte%1").arg(i));
            carte->setFixedHeight(60);
            places->addWidget(carte, i / colonnes, i % colonnes);
            cartes.append(carte);
            // Each card records its own index when activated.
            clavier.suivre(carte, [&activees, i] { activees.append(i); });
        }
        zone->setWidget(grille);
        colonne->addWidget(zone, 1);
        auto *apres = new QLineEdit(&ecran);
        apres->setObjectName(QStringLiteral("apres"));
        colonne->addWidget(apres);
        clavier.ordonner();
        ecran.resize(400, 400);
        ecran.show();
        ecran.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&ecran));
        const auto focus = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
        const auto enVue = [zone](QWidget *carte) {
            const QRect r(carte->mapTo(zone->viewport(), QPoint(0, 0)), carte->size());
            return zone->viewport()->rect().contains(r);
        };

        avant->setFocus();
        // Tab from the field before the grid lands on the first card.
        QTest::keyClick(avant, Qt::Key_Tab);
        QCOMPARE(focus(), QStringLiteral("carte0"));
        // One more Tab leaves the grid for the field after it: the 60 cards are one stop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focus(), QStringLiteral("apres"));
        QTest::keyClick(apres, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focus(), QStringLiteral("carte0"));

        struct Pas
        {
            Qt::Key touche;
            int attendue;
        };
        // A page is the number of whole 60-pixel rows the viewport holds, times three columns; a
        // viewport 300 pixels high would give 3 × 5 = 15.
        const int parPage = colonnes * (zone->viewport()->height() / 60);
        QVERIFY(parPage >= colonnes);
        // Down at the last card and Up at the first stay put; each step must also leave its card
        // fully in sight.
        const QList<Pas> pas{{Qt::Key_Right, 1},          {Qt::Key_Down, 1 + colonnes}, {Qt::Key_End, 59},
                             {Qt::Key_Down, 59},          {Qt::Key_Home, 0},            {Qt::Key_Up, 0},
                             {Qt::Key_PageDown, parPage}, {Qt::Key_PageDown, 2 * parPage}, {Qt::Key_PageUp, parPage}};
        for (const Pas &p : pas) {
            QTest::keyClick(QApplication::focusWidget(), p.touche);
            QCOMPARE(focus(), QStringLiteral("carte%1").arg(p.attendue));
            QVERIFY(enVue(cartes.at(p.attendue)));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Return activates the focused card, the one at index parPage.
        QCOMPARE(activees, QList<int>{parPage});
        // Tab away and back: the grid's stop is the card left.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focus(), QStringLiteral("apres"));
        QTest::keyClick(apres, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focus(), QStringLiteral("carte%1").arg(parPage));
        // That card filtered out: the stop goes to the first one shown.
        cartes.removeAt(parPage);
        // Card 0 is hidden and both cards leave the list; ordonner rebuilds the order from what
        // remains.
        cartes.at(0)->hide();
        cartes.removeAt(0);
        clavier.ordonner();
        avant->setFocus();
        QTest::keyClick(avant, Qt::Key_Tab);
        // The card left last is gone, so the stop falls on the first card of the list, card 1.
        QCOMPARE(focus(), QStringLiteral("carte1"));
    }

    // A re-sort that moves the focused card out of sight: the view follows it (on no key), and
    // the arrows go on from where it now stands.
    void grilleSuitLaCarteDeplacee()
    {
        // Thirty cards of 60 pixels in a window 300 pixels high, so the last cards start out of
        // sight.
        ColonneDeCartes c(30, 60, QSize(300, 300));
        QVERIFY(QTest::qWaitForWindowActive(&c.ecran));
        QList<QWidget *> &cartes = c.cartes;
        QScrollArea *zone = c.zone;
        QVBoxLayout *places = c.places;
        GrilleClavier &clavier = c.clavier;
        const auto enVue = [zone](QWidget *carte) {
            const QRect r(carte->mapTo(zone->viewport(), QPoint(0, 0)), carte->size());
            return zone->viewport()->rect().contains(r);
        };
        QWidget *premiere = cartes.first();
        premiere->setFocus(Qt::TabFocusReason);
        QVERIFY(enVue(premiere));
        // The first card sorted last, as a clocking re-sorts the tiles.
        places->removeWidget(premiere);
        places->addWidget(premiere);
        // The list follows the layout, so the grid's order matches the new places.
        cartes.move(0, cartes.size() - 1);
        clavier.ordonner();
        // Laid out at once, as the layout's pass does: the card stands at the end, out of sight.
        places->activate();
        // Once laid out, the moved card stands below the card now before it, at the end of the
        // column.
        QVERIFY(premiere->y() > cartes.at(cartes.size() - 2)->y());
        // The view scrolls to the focused card by itself, with no key pressed, perhaps on a later
        // turn of the event loop.
        QTRY_VERIFY(enVue(premiere));
        QCOMPARE(QApplication::focusWidget(), premiere);
        // Up from the card's new place goes to the card now before it.
        QTest::keyClick(premiere, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), cartes.at(cartes.size() - 2));
        QVERIFY(enVue(cartes.at(cartes.size() - 2)));
    }

    // Whatever brings the focus into a scrolled view but a click (Tab, Shift+Tab from outside
    // it, a list giving the focus back), the view shows the focused control.
    void vueSuitLeFocus_data()
    {
        QTest::addColumn<int>("raison");
        QTest::addColumn<bool>("montre");
        // Tab, Shift+Tab and a focus set by the program scroll the view; a click does not.
        QTest::newRow("Tab") << int(Qt::TabFocusReason) << true;
        QTest::newRow("Maj+Tab") << int(Qt::BacktabFocusReason) << true;
        QTest::newRow("rendu par le programme") << int(Qt::OtherFocusReason) << true;
        QTest::newRow("clic") << int(Qt::MouseFocusReason) << false;
    }
    void vueSuitLeFocus()
    {
        QFETCH(int, raison);
        QFETCH(bool, montre);
        Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        QWidget ecran;
        auto *colonne = new QVBoxLayout(&ecran);
        auto *zone = new QScrollArea(&ecran);
        zone->setWidgetResizable(true);
        auto *corps = new QWidget(zone);
        auto *boutons = new QVBoxLayout(corps);
        QList<QPushButton *> liste;
        // Twenty buttons of 50 pixels in a 300-pixel window: the last button starts out of sight.
        for (int i = 0; i < 20; ++i) {
            liste << new QPushButton(QStringLiteral("Bouton %1").arg(i), corps);
            liste.last()->setFixedHeight(50);
            boutons->addWidget(liste.last());
        }
        zone->setWidget(corps);
        colonne->addWidget(zone);
        ecran.resize(300, 300);
        ecran.show();
        QVERIFY(QTest::qWaitForWindowActive(&ecran));
        QPushButton *dernier = liste.last();
        const auto enVue = [zone](QWidget *w) {
            const QRect r(w->mapTo(zone->viewport(), QPoint(0, 0)), w->size());
            return zone->viewport()->rect().contains(r);
        };
        QVERIFY(!enVue(dernier));
        dernier->setFocus(Qt::FocusReason(raison));
        QVERIFY(dernier->hasFocus());
        // The view shows the focused button fully unless the focus came from a click.
        QCOMPARE(enVue(dernier), montre);
    }

    // Tab leaves a multi-line field instead of typing a tab character.
    void champMultiligneQuitteAvecTab()
    {
        QWidget fenetre;
        auto *colonne = new QVBoxLayout(&fenetre);
        // A field three lines high.
        QPlainTextEdit *champ = champMultiligne(&fenetre, 3);
        auto *bouton = new QPushButton(QStringLiteral("Envoyer"), &fenetre);
        colonne->addWidget(champ);
        colonne->addWidget(bouton);
        fenetre.show();
        fenetre.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fenetre));
        champ->setFocus();
        QTest::keyClicks(champ, QStringLiteral("Oubli"));
        // Tab moves the focus to the next control and leaves the text as typed.
        QTest::keyClick(champ, Qt::Key_Tab);
        QCOMPARE(champ->toPlainText(), QStringLiteral("Oubli"));
        QVERIFY(bouton->hasFocus());
        // The height is three line spacings plus 16 pixels.
        QCOMPARE(champ->height(), champ->fontMetrics().lineSpacing() * 3 + 16);
    }

    // 20 px from the bottom-right corner at the first size and after each resize, over a
    // sibling added later.
    void boutonFlottantSuitLeCoin()
    {
        QWidget ecran;
        QToolButton *bouton = boutonFlottant(&ecran, QStringLiteral("ajouter"), QStringLiteral("Ajouter"),
                                             QStringLiteral("add"), Theme::primary());
        garderBoutonFlottantDansLeCoin(bouton, &ecran);
        ecran.resize(400, 300);
        ecran.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ecran));
        // A 56-pixel button 20 pixels from the corner of 400 by 300: at 324, 224.
        QCOMPARE(bouton->geometry(), QRect(400 - 56 - 20, 300 - 56 - 20, 56, 56));
        auto *dessus = new QLabel(QStringLiteral("contenu"), &ecran);
        dessus->show();
        ecran.resize(520, 410);
        // After the resize to 520 by 410 it moves to 444, 334.
        QCOMPARE(bouton->geometry(), QRect(520 - 56 - 20, 410 - 56 - 20, 56, 56));
        // The button is raised over the label created after it: it is the last child, drawn on
        // top.
        QCOMPARE(ecran.children().last(), bouton);
    }
};

// Builds the application object and runs each private slot of TestKitWidgets as a test.
QTEST_MAIN(TestKitWidgets)
#include "tst_kit_widgets.moc"
