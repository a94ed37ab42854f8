#pragma once

#include "platform/connectivity.h"
#include "support/environnement_test.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace test {

// What a test that shows the real screens runs them over: the theme, a scratch store, the
// configuration's defaults, the services, offline (a sync server that never answers).
class ServicesEcrans
{
public:
    // False when the store could not be made.
    bool demarrer();
    // The store closed (before the application goes).
    void arreter() { m_magasin.reset(); }

private:
    std::optional<MagasinTemporaire> m_magasin;
    FakeConnectivityService m_reseau;
    std::shared_ptr<bool> m_serveurRepond = std::make_shared<bool>(false);
};

// Clicks the button named `nom` under `dans` (a test failure when there is none).
void cliquer(QWidget &dans, const char *nom);
// Taps the card of the worker `travailleurId` under `dans`, as a mouse does (a test failure when
// there is none).
void toucherCarte(QWidget &dans, const QString &travailleurId);

} // namespace test
