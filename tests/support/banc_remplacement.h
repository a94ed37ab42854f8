#pragma once

#include "platform/connectivity.h"
#include "services/sync_engine.h"
#include "support/environnement_test.h"
#include "widgets/snack_bar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <optional>

namespace test {

// For the screens that ask the engine for its full replace (the drawer, the sign-in): the
// process's engine is made with a connectivity that has a link and is never started, snack
// bars stay a minute, and each test has a store and the reference server of its own. A test
// ends only once the replace it started has ended, so that none runs into the next store.
class BancRemplacement
{
public:
    // initTestCase(): before the engine instance is first asked for.
    void preparer()
    {
        ConnectivityService::setShared(&m_reseau);
        SnackBar::setDefaultDurationMs(60000);
    }
    // init(): check it with QVERIFY.
    bool demarrer() { return m_magasin.emplace().isValid() && m_serveur.emplace().isListening(); }
    // cleanup()
    void arreter()
    {
        QTRY_VERIFY(!SyncEngine::instance().remplacementEnCours());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_serveur.reset();
        m_magasin.reset();
    }

    ServeurSyncLocal &serveur() { return *m_serveur; }

private:
    std::optional<MagasinTemporaire> m_magasin;
    std::optional<ServeurSyncLocal> m_serveur;
    FakeConnectivityService m_reseau;
};

} // namespace test
