/*
 * Test gestures on real widgets. cliquer clicks the button with a given object name under a parent
 * and fails the test if there is none. toucherCarte sends a mouse click to the first Card whose
 * travailleurId property matches.
 */
#include "support/gestes_ecran.h"

#include "widgets/card.h"

#include <QAbstractButton>
#include <QTest>

namespace test {

void cliquer(QWidget &dans, const char *nom)
{
    auto *b = dans.findChild<QAbstractButton *>(QLatin1String(nom));
    // On failure QVERIFY2 returns from the function, so click is never reached with a null button.
    QVERIFY2(b, nom);
    b->click();
}

void toucherCarte(QWidget &dans, const QString &travailleurId)
{
    for (Card *carte : dans.findChildren<Card *>())
        if (carte->property("travailleurId").toString() == travailleurId) {
            QTest::mouseClick(carte, Qt::LeftButton, {}, QPoint(20, 20));
            return;
        }
    // This line is reached only when no card's travailleurId matched.
    QFAIL(qPrintable(QStringLiteral("no card for ") + travailleurId));
}

} // namespace test
