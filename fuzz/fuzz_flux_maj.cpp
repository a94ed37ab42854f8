// The update feed: any body gives an offer or none, and an offer's installer fields read.
#include "services/update_service.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *donnees, size_t taille)
{
    const QByteArray corps(reinterpret_cast<const char *>(donnees), qsizetype(taille));
    if (const std::optional<QJsonObject> flux = UpdateService::lireFlux(corps, QStringLiteral("1.0.0"))) {
        (void)UpdateService::adresseInstallateur(*flux);
        (void)UpdateService::empreinteInstallateur(*flux);
    }
    return 0;
}
