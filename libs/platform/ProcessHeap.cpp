#include "platform/ProcessHeap.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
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

void ProcessHeap::mapPagesForWriting(const void* address, qsizetype bytes)
{
    if (!address || bytes <= 0)
        return;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = std::uintptr_t(address) & ~(page - 1);
    const auto end = std::uintptr_t(address) + std::uintptr_t(bytes);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}
