#pragma once

#include "database/magasin_parametres.h"
#include "platform/connectivity.h"
#include "screens/shell/tavelin_app.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/sync_engine.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/fake_sync_serveur.h"
#include "support/magasin_exemple.h"

#include <QApplication>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace test {

// The services started as the program starts them, on the open store filled with the sample
// plant, a sync server that never answers, the built-in superadmin signed in (approver too:
// every entry of the drawer is shown): the root window may then be built.
inline void demarrerCommeLeProgramme(ConnectivityService *reseau)
{
    Theme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    Configuration::resetForTesting();
    ConnectivityService::setShared(reseau);
    const auto repond = std::make_shared<bool>(false);
    SyncEngine::fabriqueServeur = [repond]() -> std::unique_ptr<SyncEngine::Serveur> {
        return std::make_unique<test::FakeSyncServeur>(repond);
    };
    test::await(demarrerServices());
    test::remplirMagasinExemple();
    AuthService::instance().setUtilisateurCourant(UtilisateurApp(
        AuthService::idSuperAdmin, QStringLiteral("superadmin"), QString(), {.estAdmin = true, .estApprobateurConges = true}));
}

inline bool chargeEnCours(const QWidget &fenetre)
{
    const QList<ProgressIndicator *> indicateurs = fenetre.findChildren<ProgressIndicator *>();
    return std::any_of(indicateurs.cbegin(), indicateurs.cend(), [](const ProgressIndicator *p) { return p->isVisible(); });
}

// Until the loads that the last action started are shown: the store answers jobs in order, so
// once an empty read has come back the jobs queued before it are done; a screen that still
// shows its progress indicator is still reading (a bound far above any slowness).
inline void laisserCharger(const QWidget &fenetre)
{
    for (int i = 0; i < 2; ++i) {
        test::await(MagasinParametres::instance().getParametre(QStringLiteral("tutorial_seen_v1")));
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!chargeEnCours(fenetre), 60000);
    }
}

} // namespace test
