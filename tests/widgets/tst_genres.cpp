/*
 * Checks that the display helpers in Genres give each clocking and absence kind, parsed from its
 * stored code, the expected label, colour and icons, and that no two kinds of one family share any
 * of these. Each data function feeds rows that its slot reads back with QFETCH; the slot parses
 * the code with depuisBd, then queries Genres. A last table checks each Theme colour constant
 * against the colour Qt parses from the matching style-sheet text macro, and requires it to be
 * fully opaque.
 */
#include "widgets/genres.h"
#include "widgets/theme.h"

#include <QColor>
#include <QSet>
#include <QtTest>

class TestGenres : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every code the store accepts for a clocking reads as its kind's label, icon and colour.
    void genresDePointage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("libelle");
        QTest::addColumn<QRgb>("couleur");
        QTest::addColumn<QString>("iconeAgenda");
        // Colours are written as 0xAARRGGBB, so the leading FF is alpha 255: 0xFF4CAF50 is opaque
        // with red 0x4C, green 0xAF and blue 0x50.
        QTest::newRow("arrivee") << "arrivee" << "Arrivée" << QRgb(0xFF4CAF50) << "login";
        QTest::newRow("debut_pause") << "debut_pause" << "Début pause" << QRgb(0xFFFF9800) << "pause_circle";
        QTest::newRow("fin_pause") << "fin_pause" << "Fin pause" << QRgb(0xFF2196F3) << "play_circle";
        QTest::newRow("fin_journee") << "fin_journee" << "Fin de journée" << QRgb(0xFFF44336) << "logout";
        QTest::newRow("chomage_technique") << "chomage_technique" << "Chômage technique" << QRgb(0xFF8B0000)
                                           << "work_off";
        QTest::newRow("absent") << "absent" << "Absent" << QRgb(0xFF9C27B0) << "person_off";
    }
    // Going through depuisBd means a wrong mapping from stored code to kind fails here as well as
    // a wrong label or colour.
    void genresDePointage()
    {
        QFETCH(QString, code);
        QFETCH(QString, libelle);
        QFETCH(QRgb, couleur);
        QFETCH(QString, iconeAgenda);
        const TypePointage type = TypePointage::depuisBd(code);
        QCOMPARE(Genres::libelle(type), libelle);
        // Both sides are wrapped the same way with fromRgba, so the alpha byte takes part in the
        // comparison.
        QCOMPARE(QColor::fromRgba(Genres::couleur(type)), QColor::fromRgba(couleur));
        // Only the agenda icon's name is pinned; for the other icon the test just requires one to
        // exist.
        QVERIFY(!Genres::icone(type).isEmpty());
        QCOMPARE(Genres::iconeAgenda(type), iconeAgenda);
        // The roster, the sheets and the agenda draw the same icon except for technical unemployment.
        QCOMPARE(Genres::iconeAgenda(type) == Genres::icone(type), type != TypePointage::chomageTechnique);
    }

    void genresDAbsence_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("libelle");
        QTest::addColumn<QRgb>("couleur");
        QTest::newRow("conge") << "conge" << "Congé" << QRgb(0xFF2196F3);
        QTest::newRow("maladie") << "maladie" << "Maladie" << QRgb(0xFFF44336);
        QTest::newRow("sanssolde") << "sanssolde" << "Sans solde" << QRgb(0xFFFF9800);
        QTest::newRow("autre") << "autre" << "Autre" << QRgb(0xFF9E9E9E);
        // Any other stored code is read as "autre".
        QTest::newRow("inconnu") << "teletravail" << "Autre" << QRgb(0xFF9E9E9E);
    }
    void genresDAbsence()
    {
        QFETCH(QString, code);
        QFETCH(QString, libelle);
        QFETCH(QRgb, couleur);
        const TypeAbsence type = TypeAbsence::depuisBd(code);
        QCOMPARE(Genres::libelle(type), libelle);
        QCOMPARE(QColor::fromRgba(Genres::couleur(type)), QColor::fromRgba(couleur));
        // No icon name is pinned for absences; chaqueGenreSeDistingue checks that the four differ.
        QVERIFY(!Genres::icone(type).isEmpty());
    }

    // A kind added to the records without a row above, or two kinds that look alike: the
    // roster's chips and snack bars tell the kinds apart by label, icon and colour.
    void chaqueGenreSeDistingue()
    {
        // These counts fix the size of each enumeration: a kind added to valeurs() fails here
        // until these figures and the data tables above are updated.
        QCOMPARE(TypePointage::valeurs().size(), 6);
        QCOMPARE(TypeAbsence::valeurs().size(), 4);
        QSet<QString> libelles, icones;
        QSet<QRgb> couleurs;
        // A set keeps one copy of equal values, so a size below the count of kinds means two kinds
        // share a label, icon or colour.
        for (TypePointage type : TypePointage::valeurs()) {
            libelles.insert(Genres::libelle(type));
            icones.insert(Genres::icone(type));
            couleurs.insert(Genres::couleur(type));
        }
        QCOMPARE(libelles.size(), 6);
        QCOMPARE(icones.size(), 6);
        QCOMPARE(couleurs.size(), 6);
        // The sets are emptied before the absence kinds, because values left from the clocking
        // kinds would be counted with them.
        libelles.clear();
        icones.clear();
        couleurs.clear();
        for (TypeAbsence type : TypeAbsence::valeurs()) {
            libelles.insert(Genres::libelle(type));
            icones.insert(Genres::icone(type));
            couleurs.insert(Genres::couleur(type));
        }
        QCOMPARE(libelles.size(), 4);
        QCOMPARE(icones.size(), 4);
        QCOMPARE(couleurs.size(), 4);
    }

    // The theme's constants are read from the style sheets' texts at compile time: each must
    // be the colour Qt reads from the same text.
    void feuillesDeStyleEtConstantes_data()
    {
        QTest::addColumn<QString>("css");
        QTest::addColumn<QRgb>("constante");
        QTest::newRow("seed") << THEME_CSS_SEED << Theme::seed;
        QTest::newRow("success") << THEME_CSS_SUCCESS << Theme::success;
        QTest::newRow("error") << THEME_CSS_ERROR << Theme::error;
        QTest::newRow("warning") << THEME_CSS_WARNING << Theme::warning;
        QTest::newRow("onSurfaceVariant") << THEME_CSS_ON_SURFACE_VARIANT << Theme::onSurfaceVariant;
        QTest::newRow("grey100") << THEME_CSS_GREY100 << Theme::grey100;
        QTest::newRow("grey200") << THEME_CSS_GREY200 << Theme::grey200;
        QTest::newRow("grey300") << THEME_CSS_GREY300 << Theme::grey300;
        QTest::newRow("grey400") << THEME_CSS_GREY400 << Theme::grey400;
        QTest::newRow("grey500") << THEME_CSS_GREY500 << Theme::grey500;
        QTest::newRow("grey600") << THEME_CSS_GREY600 << Theme::grey600;
        QTest::newRow("grey700") << THEME_CSS_GREY700 << Theme::grey700;
        QTest::newRow("grey900") << THEME_CSS_GREY900 << Theme::grey900;
        QTest::newRow("blue50") << THEME_CSS_BLUE50 << Theme::blue50;
        QTest::newRow("blue600") << THEME_CSS_BLUE600 << Theme::blue600;
        QTest::newRow("blue800") << THEME_CSS_BLUE800 << Theme::blue800;
        QTest::newRow("red50") << THEME_CSS_RED50 << Theme::red50;
        QTest::newRow("red900") << THEME_CSS_RED900 << Theme::red900;
        QTest::newRow("green50") << THEME_CSS_GREEN50 << Theme::green50;
        QTest::newRow("green200") << THEME_CSS_GREEN200 << Theme::green200;
        QTest::newRow("orange100") << THEME_CSS_ORANGE100 << Theme::orange100;
        QTest::newRow("orange900") << THEME_CSS_ORANGE900 << Theme::orange900;
        QTest::newRow("indigo") << THEME_CSS_INDIGO << Theme::indigo;
        QTest::newRow("teal") << THEME_CSS_TEAL << Theme::teal;
        QTest::newRow("purple") << THEME_CSS_PURPLE << Theme::purple;
        QTest::newRow("darkRed") << THEME_CSS_DARK_RED << Theme::darkRed;
    }
    void feuillesDeStyleEtConstantes()
    {
        QFETCH(QString, css);
        QFETCH(QRgb, constante);
        // QColor::fromString reads the text, such as the "#RRGGBB" form, which gives alpha 255;
        // isValid stops text Qt cannot read before it is compared as an invalid colour.
        const QColor lue = QColor::fromString(css);
        QVERIFY(lue.isValid());
        QCOMPARE(QColor::fromRgba(constante), lue);
        // The alpha byte is checked apart from the comparison: every theme constant must be
        // opaque, alpha 255.
        QCOMPARE(qAlpha(constante), 255);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestGenres)
#include "tst_genres.moc"
