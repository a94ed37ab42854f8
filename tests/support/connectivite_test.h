#pragma once

#include "platform/connectivity.h"

#include <QCoroTask>
#include <QList>

namespace test {

// A link state a test sets (Wi-Fi until told otherwise); install it with
// ConnectivityService::setShared and take it back in cleanup().
class ConnectiviteReglable : public ConnectivityService
{
public:
    QCoro::Task<QList<LinkKind>> checkConnectivity() override
    {
        // A copy on every check: QCoro 0.8 moves from a returned lvalue.
        QList<LinkKind> kinds = m_kinds;
        co_return kinds;
    }
    void setKinds(const QList<LinkKind> &kinds) { m_kinds = kinds; }

private:
    QList<LinkKind> m_kinds{LinkKind::wifi};
};

} // namespace test
