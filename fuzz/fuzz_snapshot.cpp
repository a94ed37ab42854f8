// The pull's snapshot check: any body gives rows or a French refusal, never a crash.
#include "services/sync_document.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *donnees, size_t taille)
{
    const QByteArray corps(reinterpret_cast<const char *>(donnees), qsizetype(taille));
    const synchro::LectureSnapshot lue = synchro::lireSnapshot(corps);
    (void)lue;
    return 0;
}
