#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

namespace test {

// A sync server on 127.0.0.1 that answers what it is told, whatever the request: for the
// sync client's tests against a peer that misbehaves on purpose (a 200 whose body is a portal's
// page, a snapshot with members missing, stamps from nowhere). Every path answers 200 {} until
// set otherwise. A path may be held: its requests wait, unanswered, until liberer(), which
// answers them with the answer set at that moment. Runs on the thread that made it.
class ServeurBancal : public QObject
{
    Q_OBJECT
public:
    explicit ServeurBancal(QObject *parent = nullptr);
    ~ServeurBancal() override;

    bool start();
    QString rootUrl() const;
    QString apiBaseUrl() const { return rootUrl() + QStringLiteral("/api"); }

    // The path as requested, such as "/api/sync/pull".
    void repondre(const QString &chemin, int status, const QByteArray &corps,
                  const QByteArray &type = "application/json");
    void retenir(const QString &chemin);
    void liberer();

    // Paths of the requests received, in order, and their bodies.
    const QStringList &chemins() const { return m_chemins; }
    QList<QByteArray> corps(const QString &chemin) const;

Q_SIGNALS:
    // A request of a held path arrived and waits.
    void retenue(const QString &chemin);

private:
    struct Reponse
    {
        int status = 200;
        QByteArray corps = "{}";
        QByteArray type = "application/json";
    };
    void repondreA(QTcpSocket *socket, const QString &chemin);

    QTcpServer m_serveur;
    QHash<QString, Reponse> m_reponses;
    QStringList m_retenus;
    QList<QPair<QPointer<QTcpSocket>, QString>> m_enAttente;
    QStringList m_chemins;
    QList<QByteArray> m_corps;
};

} // namespace test
