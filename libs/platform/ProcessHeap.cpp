#include "platform/ProcessHeap.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void ProcessHeap::keepFreedMemory()
{
#ifdef __GLIBC__
    // Fixed thresholds: the C library's own ones move with the largest block freed so far.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void ProcessHeap::returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
