/*
 * Starts the real services under screen tests and offers two widget gestures.
 * ServicesEcrans::demarrer applies the theme, makes a scratch store, resets the configuration,
 * installs fake connectivity and a sync-server factory, and then starts the services. cliquer and
 * toucherCarte find widgets by object name or by the travailleurId property and act on them.
 */
#include "support/ecrans_test.h"

#include "screens/shell/tavelin_app.h"
#include "services/configuration.h"
#include "services/sync_engine.h"
#include "support/await.h"
#include "support/fake_sync_serveur.h"
#include "widgets/card.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

namespace test {

bool ServicesEcrans::demarrer()
{
    Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    // The store is made first, so a failure returns before any shared service has been changed.
    if (!m_magasin.emplace().isValid())
        return false;
    Configuration::resetForTesting();
    ConnectivityService::setShared(&m_reseau);
    // The lambda captures a copy of the shared flag, so every server the engine builds reads the
    // same value, which stays false.
    const auto repond = m_serveurRepond;
    SyncEngine::fabriqueServeur = [repond]() -> std::unique_ptr<SyncEngine::Serveur> {
        return std::make_unique<FakeSyncServeur>(repond);
    };
    await(demarrerServices());
    return true;
}

void cliquer(QWidget &dans, const char *nom)
{
    auto *b = dans.findChild<QAbstractButton *>(QLatin1String(nom));
    QVERIFY2(b, nom);
    b->click();
}

void toucherCarte(QWidget &dans, const QString &travailleurId)
{
    for (Card *carte : dans.findChildren<Card *>())
        if (carte->property("travailleurId").toString() == travailleurId) {
            // The press lands at (20, 20) inside the card rather than at QTest's default centre
            // point.
            QTest::mouseClick(carte, Qt::LeftButton, {}, QPoint(20, 20));
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no card for ") + travailleurId));
}

} // namespace test
