// The absence queue sent in a process of its own, for the tests that kill it midway:
//   envoi_enfant <store folder> <SMTP port> <CA file> <sender> <password>
// Prints "fin" and "ok" or "echec" once the send has ended.
#include "database/database_helper.h"
#include "platform/connectivity.h"
#include "services/configuration.h"
#include "services/email_service.h"
#include "support/await.h"
#include "support/connectivite_test.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 6)
        return 2;
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[1])))
        return 2;
    Configuration c;
    c.smtp.serveur = QStringLiteral("127.0.0.1");
    c.smtp.port = QString::fromLocal8Bit(argv[2]).toInt();
    c.smtp.certificatsCa = QString::fromLocal8Bit(argv[3]);
    c.smtp.expediteur = QString::fromLocal8Bit(argv[4]);
    c.smtp.motDePasse = QString::fromLocal8Bit(argv[5]);
    Configuration::installer(c);
    test::ConnectiviteReglable liens;
    ConnectivityService::setShared(&liens);
    test::await(DatabaseHelper::instance().database());
    const bool ok = test::await(EmailService::instance().envoyerNotificationsPendantes());
    std::printf("fin %s\n", ok ? "ok" : "echec");
    std::fflush(stdout);
    DatabaseHelper::resetForTesting();
    ConnectivityService::setShared(nullptr);
    return 0;
}
