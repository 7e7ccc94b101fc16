#include "MemoryReuse.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // 32 MiB is the largest mapping threshold glibc takes on 64-bit systems: a frame's blocks
    // (3.7 MB for a 640 × 480 cloud) then come from the heap, and the heap is not trimmed while
    // less than 1 GiB of it is free.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
}
