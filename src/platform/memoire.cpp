#include "platform/memoire.h"

#include <cstdlib> // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void reglerMemoire()
{
#if defined(__GLIBC__)
    // Blocks under 32 MiB come from the heap rather than from their own mapping, and up to
    // 256 MiB of free heap is kept for reuse instead of being returned at once.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}
