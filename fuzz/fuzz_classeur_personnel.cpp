// The staff workbook reader on whole archives: any bytes give lines or ErreurClasseur.
#include "services/classeur_personnel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *donnees, size_t taille)
{
    const QByteArray octets(reinterpret_cast<const char *>(donnees), qsizetype(taille));
    try {
        ClasseurPersonnel::lireLignes(ClasseurPersonnel::lireFeuille(octets));
    } catch (const ErreurClasseur &) {
    }
    return 0;
}
