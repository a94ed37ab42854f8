#pragma once

#include "services/sync_engine.h"

#include <memory>

namespace test {

// A sync server for engine tests: its health answer is set by hand; push and pull do nothing.
class FakeSyncServeur : public SyncEngine::Serveur
{
public:
    explicit FakeSyncServeur(std::shared_ptr<bool> healthy) : m_healthy(std::move(healthy)) {}
    QCoro::Task<bool> estConnecte() override
    {
        const bool healthy = *m_healthy;
        co_return healthy;
    }
    QCoro::Task<> synchroniser() override { co_return; }
    QCoro::Task<SyncPullResult> pull() override { co_return SyncPullResult(); }

private:
    std::shared_ptr<bool> m_healthy;
};

} // namespace test
