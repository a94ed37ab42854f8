// The pull's merge and full replace on a scratch store: the rest of the input is saved as the
// snapshot's file and read as the program reads it; one that passes the check is merged (first
// byte even) or replaces the store (odd, the clockings read again inside its transaction); the
// store lives across inputs.
#include "database/database_helper.h"
#include "services/sync_document.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    static QTemporaryDir dossier;
    if (!dossier.isValid() || !QDir::setCurrent(dossier.path()))
        std::abort();
    test::await(DatabaseHelper::instance().database());
    // Registered after the store exists, so it runs before the store's static teardown.
    std::atexit([] { DatabaseHelper::fermer(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *donnees, size_t taille)
{
    if (taille < 1)
        return 0;
    const bool remplacer = donnees[0] & 1;
    const QString chemin = QDir::current().filePath(QStringLiteral("snapshot.json"));
    {
        QFile f(chemin);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(donnees + 1), qint64(taille - 1));
    }
    synchro::LectureSnapshot lue =
        remplacer ? synchro::lireSnapshotPourRemplacement(chemin) : synchro::lireSnapshotFichier(chemin);
    if (!lue.snapshot)
        return 0;
    DatabaseHelper &base = DatabaseHelper::instance();
    try {
        if (remplacer)
            test::await(base.remplacerDepuisSync(std::move(*lue.snapshot)));
        else
            test::await(base.fusionnerDepuisSync(std::move(*lue.snapshot)));
    } catch (const std::exception &) {
        // A refusal of the store is an answer; only a crash is a finding.
    }
    return 0;
}
