#pragma once

#include <QtGlobal>
#include <functional>

// How this process's heap keeps memory it has freed.
//
// A capture frees and allocates buffers of a few hundred kilobytes on every mouse move (the
// magnifier, item caches, text layouts). By default the C library hands such memory back to the
// kernel at each free and faults it in again at the next allocation, which costs more than the
// drawing itself on a virtual machine. The process keeps freed memory instead and gives it back
// when a capture or a recording ends.
class ProcessHeap
{
public:
    ProcessHeap() = delete;

    // Freed memory stays with the process for reuse; blocks of 16 MB and more still go back to
    // the kernel as soon as they are freed, and threads share two heaps, so that a trim reaches
    // what they freed. Call once at start, before any thread is started.
    static void keepFreedMemory();
    // Hands every wholly free page back to the kernel, wherever it lies in the heap.
    static void returnFreedMemory();
    // Maps every page of a range of this process's memory now, ready for writing: the kernel
    // does that in one go several times faster than it takes the page faults of the first
    // writes. Does nothing where it cannot (Linux before 5.14). Any thread may call it.
    static void mapPagesForWriting(const void* address, qsizetype bytes);
    // Runs `frees`, then returnFreedMemory(). Memory freed at the end of a worker thread's heap
    // goes back only as it is freed (returnFreedMemory reaches the main heap's end alone): while
    // `frees` runs, it goes back however little it is.
    static void returnFreedMemory(const std::function<void()>& frees);
};
