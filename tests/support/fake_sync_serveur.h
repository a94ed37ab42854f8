#pragma once

#include "services/sync_engine.h"

#include <QString>

#include <memory>

namespace test {

// A sync server for engine tests: its health answer is set by hand; push and pull do nothing,
// the pull failing with the reason `echecPull` holds when it holds one.
class FakeSyncServeur : public SyncEngine::Serveur
{
public:
    explicit FakeSyncServeur(std::shared_ptr<bool> healthy, std::shared_ptr<QString> echecPull = {})
        : m_healthy(std::move(healthy)), m_echecPull(std::move(echecPull))
    {
    }
    QCoro::Task<bool> estConnecte() override
    {
        const bool healthy = *m_healthy;
        co_return healthy;
    }
    QCoro::Task<> synchroniser() override { co_return; }
    QCoro::Task<SyncPullResult> pull() override
    {
        if (m_echecPull && !m_echecPull->isEmpty())
            noterEchec(QStringLiteral("réception"), EchecSync{PanneSync::Inaccessible, *m_echecPull});
        co_return SyncPullResult();
    }

private:
    std::shared_ptr<bool> m_healthy;
    std::shared_ptr<QString> m_echecPull;
};

} // namespace test
