#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>

// Kinds of network link, as the host reports them.
enum class LinkKind { none, ethernet, wifi, mobile, other };

// The host's network links: the current list of active kinds and a signal carrying each new
// list, emitted only when it differs from the previous one. Any kind other than none counts
// as a link.
class ConnectivityService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<QList<LinkKind>> checkConnectivity() = 0;

    static bool hasLink(const QList<LinkKind> &kinds);

    // The process-wide service (the Qt backend unless a test installed another).
    static ConnectivityService &shared();
    // Tests: installs a service for the process; nullptr goes back to the platform's.
    static void setShared(ConnectivityService *service);

Q_SIGNALS:
    void connectivityChanged(const QList<LinkKind> &kinds);

protected:
    // Emits connectivityChanged when `kinds` differs from the last list published.
    void publish(const QList<LinkKind> &kinds);

private:
    QList<LinkKind> m_last;
    bool m_published = false;
};

// Qt's QNetworkInformation where a backend loads. Without one the link is taken as
// present and the server's "/health" answer decides whether the application is online.
class QtConnectivityService : public ConnectivityService
{
    Q_OBJECT
public:
    explicit QtConnectivityService(QObject *parent = nullptr);
    QCoro::Task<QList<LinkKind>> checkConnectivity() override;

private:
    QList<LinkKind> current() const;
    bool m_backend = false;
};

// Tests: a connectivity whose state is set by hand.
class FakeConnectivityService : public ConnectivityService
{
    Q_OBJECT
public:
    using ConnectivityService::ConnectivityService;
    QCoro::Task<QList<LinkKind>> checkConnectivity() override;
    void setKinds(const QList<LinkKind> &kinds);
    int checks() const { return m_checks; }

private:
    QList<LinkKind> m_kinds{LinkKind::ethernet};
    int m_checks = 0;
};
