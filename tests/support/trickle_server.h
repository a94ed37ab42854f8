#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

namespace test {

// An HTTP server on 127.0.0.1 that answers slowly on purpose: for every path not answered at
// once, it writes a 200 status and headers announcing `taille` bytes, then one byte every
// `intervalleMs`, so that a client never meets an inactivity time-out. Paths given to
// repondre() get their answer at once. Runs on the thread that made it.
class TrickleServer : public QObject
{
    Q_OBJECT
public:
    explicit TrickleServer(int intervalleMs = 1000, int taille = 1000, QObject *parent = nullptr);
    ~TrickleServer() override;

    bool start();
    quint16 port() const { return m_serveur.serverPort(); }
    QString rootUrl() const;

    // The next requests of that path (such as "/api/health") get this status, JSON body and
    // extra header lines ("Location: ...") at once.
    void repondre(const QString &chemin, int status, const QByteArray &corps,
                  const QList<QByteArray> &entetes = {});

    // Paths of the requests received, in order.
    const QStringList &chemins() const { return m_chemins; }
    // Bytes of slow bodies written so far, all connections together.
    int octetsEgrenes() const { return m_octets; }

private:
    struct Reponse
    {
        int status;
        QByteArray corps;
        QList<QByteArray> entetes;
    };
    void lire(QTcpSocket *socket);
    void egrener(QTcpSocket *socket);

    QTcpServer m_serveur;
    int m_intervalleMs;
    int m_taille;
    QHash<QString, Reponse> m_immediates;
    QStringList m_chemins;
    int m_octets = 0;
};

} // namespace test
