// The tavelin.ini reader: any bytes give a configuration or a French refusal.
#include "services/configuration.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *donnees, size_t taille)
{
    const QByteArray octets(reinterpret_cast<const char *>(donnees), qsizetype(taille));
    try {
        const Configuration c = Configuration::depuisOctets(octets, QStringLiteral("/nulle-part/tavelin.ini"));
        (void)c.adminLogin();
    } catch (const std::runtime_error &) {
    }
    return 0;
}
