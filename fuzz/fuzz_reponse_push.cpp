// The server's answer to a push: taken or refused with a French reason, never a crash.
#include "services/sync_document.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *donnees, size_t taille)
{
    const synchro::ReponsePush r =
        synchro::lireReponsePush(QByteArray(reinterpret_cast<const char *>(donnees), qsizetype(taille)));
    if (r.objet.has_value() == !r.refus.isEmpty())
        std::abort();
    return 0;
}
