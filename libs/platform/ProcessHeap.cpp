#include "platform/ProcessHeap.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kKeptTrimThreshold = 64 << 20;

} // namespace

void ProcessHeap::keepFreedMemory()
{
#ifdef __GLIBC__
    // Fixed thresholds: the C library's own ones move with the largest block freed so far.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, kKeptTrimThreshold);
#endif
}

void ProcessHeap::returnFreedMemory(const std::function<void()>& frees)
{
#ifdef __GLIBC__
    // A thread's heap shrinks from its end on a free, when that end is longer than this.
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
#endif
    frees();
    returnFreedMemory();
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, kKeptTrimThreshold);
#endif
}

void ProcessHeap::returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
