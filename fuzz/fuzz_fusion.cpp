// The pull's merge and full replace on a scratch store: a snapshot that passes the check is
// merged (first byte even) or replaces the store (odd); the store lives across inputs.
#include "database/database_helper.h"
#include "services/sync_document.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QDir>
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
    synchro::LectureSnapshot lue =
        synchro::lireSnapshot(QByteArray(reinterpret_cast<const char *>(donnees + 1), qsizetype(taille - 1)));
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
