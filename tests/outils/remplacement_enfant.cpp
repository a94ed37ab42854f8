// A full replace in a process of its own, for the tests that kill it midway:
//   remplacement_enfant <store folder> <API base URL>
// Prints "ecriture" once the store is being written, then "fin" and "ok" or the error.
#include "database/database_helper.h"
#include "services/configuration.h"
#include "services/sync_service.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[1])))
        return 2;
    Configuration::installer(Configuration{});
    SyncService::apiBaseUrl = QString::fromLocal8Bit(argv[2]);
    SyncService::apiToken.clear();
    test::await(DatabaseHelper::instance().database());
    SyncService::Suivi suivi;
    suivi.progression = [](SyncService::Etape etape, qint64) {
        if (etape == SyncService::Etape::Ecriture) {
            std::puts("ecriture");
            std::fflush(stdout);
        }
    };
    const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur(suivi)).toMap();
    const QString erreur = r.value(QStringLiteral("error")).toString();
    std::printf("fin %s\n", erreur.isEmpty() ? "ok" : erreur.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}
