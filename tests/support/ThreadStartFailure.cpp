#include "ThreadStartFailure.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> g_scopes{0};
std::atomic<int> g_refused{0};

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFunction realCreate()
{
    static const auto real = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}

} // namespace

// The program's own definition comes before the C library's for every caller in the process.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument)
{
    if (g_scopes.load() > 0) {
        ++g_refused;
        return EAGAIN;
    }
    const CreateFunction real = realCreate();
    return real ? real(thread, attributes, start, argument) : ENOSYS;
}

ThreadStartFailure::ThreadStartFailure()
{
    realCreate(); // looked up before any start is refused
    if (g_scopes.fetch_add(1) == 0)
        g_refused = 0;
}

ThreadStartFailure::~ThreadStartFailure()
{
    --g_scopes;
}

int ThreadStartFailure::refusedStarts()
{
    return g_refused.load();
}
