#include "platform/ProcessHeap.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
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
    // Threads share two heaps instead of one each (up to eight per core). The end of a thread's
    // own heap goes back only when that thread frees, never by a trim: after a whole-screen
    // recognition each of its worker threads kept a few MB for good.
    mallopt(M_ARENA_MAX, 2);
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

void ProcessHeap::mapPagesForWriting(const void* address, qsizetype bytes)
{
    if (!address || bytes <= 0)
        return;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = std::uintptr_t(address) & ~(page - 1);
    const auto end = std::uintptr_t(address) + std::uintptr_t(bytes);
    // A full-screen buffer in a few parts side by side: the kernel maps the parts in parallel.
    constexpr std::uintptr_t kPartBytes = std::uintptr_t(2) << 20;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto parts = unsigned(std::clamp<std::uintptr_t>((end - begin) / kPartBytes, 1, std::min(4u, cores)));
    const std::uintptr_t partBytes = ((end - begin) / parts + page - 1) & ~(page - 1);
    const auto mapPart = [begin, end, partBytes](unsigned part) {
        const std::uintptr_t from = begin + part * partBytes;
        if (from < end)
            madvise(reinterpret_cast<void*>(from), std::min(end, from + partBytes) - from, MADV_POPULATE_WRITE);
    };
    std::vector<std::thread> helpers;
    for (unsigned part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(mapPart, part);
        } catch (const std::system_error&) {
            // No thread to be had: this part is mapped here, after the others.
            mapPart(part);
        }
    }
    mapPart(0);
    for (std::thread& helper : helpers)
        helper.join();
}
