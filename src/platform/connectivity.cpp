/*
 * Gives the process one connectivity service and turns Qt's network information into lists of link
 * kinds. shared() returns a service installed by setShared if there is one, else a Qt service
 * created on first use and never deleted. Each subclass reports new lists through publish(), which
 * emits connectivityChanged on its first call and afterwards only when the list differs from the
 * last one. The Qt service reads reachability and transport medium and republishes on either Qt
 * signal. The fake service returns a list set by hand and publishes it when it is set.
 */
#include "platform/connectivity.h"

#include <QNetworkInformation>

#include <algorithm>

bool ConnectivityService::hasLink(const QList<LinkKind> &kinds)
{
    // True when at least one entry is not none; an empty list or a list of only none gives false.
    return std::any_of(kinds.begin(), kinds.end(), [](LinkKind k) { return k != LinkKind::none; });
}

namespace {
ConnectivityService *installed = nullptr;
}

ConnectivityService &ConnectivityService::shared()
{
    if (installed)
        return *installed;
    static QtConnectivityService *platform = new QtConnectivityService();
    return *platform;
}

void ConnectivityService::setShared(ConnectivityService *service)
{
    installed = service;
}

void ConnectivityService::publish(const QList<LinkKind> &kinds)
{
    // m_published makes the very first call emit even when the list equals the default-constructed
    // empty m_last.
    if (m_published && kinds == m_last)
        return;
    m_published = true;
    m_last = kinds;
    Q_EMIT connectivityChanged(kinds);
}

QtConnectivityService::QtConnectivityService(QObject *parent)
    : ConnectivityService(parent)
{
    // Both conditions are needed: a loaded backend without the reachability feature is treated as
    // having no backend, and current() then reports other, which hasLink counts as a link.
    m_backend = QNetworkInformation::loadDefaultBackend()
        && QNetworkInformation::instance()->supports(QNetworkInformation::Feature::Reachability);
    if (m_backend) {
        auto *info = QNetworkInformation::instance();
        // Both signals re-read the whole state, so a medium change while reachability stays the
        // same still publishes a new kind, e.g. wifi to ethernet.
        const auto update = [this] { publish(current()); };
        connect(info, &QNetworkInformation::reachabilityChanged, this, update);
        connect(info, &QNetworkInformation::transportMediumChanged, this, update);
    }
}

QList<LinkKind> QtConnectivityService::current() const
{
    if (!m_backend)
        return {LinkKind::other};
    auto *info = QNetworkInformation::instance();
    // Disconnected gives none and Unknown gives other; every other reachability falls through to
    // the medium check.
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {LinkKind::none};
    case QNetworkInformation::Reachability::Unknown:
        return {LinkKind::other};
    default:
        break;
    }
    // A medium other than the three listed, or a backend without the medium feature, ends in other
    // below.
    if (info->supports(QNetworkInformation::Feature::TransportMedium)) {
        switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {LinkKind::ethernet};
        case QNetworkInformation::TransportMedium::WiFi:
            return {LinkKind::wifi};
        case QNetworkInformation::TransportMedium::Cellular:
            return {LinkKind::mobile};
        default:
            break;
        }
    }
    return {LinkKind::other};
}

QCoro::Task<QList<LinkKind>> QtConnectivityService::checkConnectivity()
{
    co_return current();
}

QCoro::Task<QList<LinkKind>> FakeConnectivityService::checkConnectivity()
{
    // Counts calls so tests can tell how many checks were made.
    ++m_checks;
    // QCoro 0.8 moves from an lvalue given to co_return: hand it a copy, not the member.
    QList<LinkKind> kinds = m_kinds;
    co_return kinds;
}

void FakeConnectivityService::setKinds(const QList<LinkKind> &kinds)
{
    m_kinds = kinds;
    // Publishing goes through the base class, so setting the same list twice emits only once.
    publish(kinds);
}
