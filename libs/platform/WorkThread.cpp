#include "platform/WorkThread.h"

#include "platform/DescriptorReserve.h"

#include <QCoreApplication>
#include <QDebug>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct Running {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;
};

Running& running()
{
    static Running state;
    return state;
}

// Work that outlived its window must not run on while the program tears its engines down.
void waitForRunningWork()
{
    Running& state = running();
    std::unique_lock lock(state.mutex);
    state.idle.wait(lock, [&state] { return state.count == 0; });
}

} // namespace

namespace {

// What a piece of work opens as it starts (a model, a package, the file it reads).
constexpr int kWorkDescriptors = 4;

} // namespace

bool WorkThread::start(std::function<void()> work)
{
    if (!work)
        return false;
    // Started short of descriptors, the work fails somewhere inside, for a reason nobody tells.
    if (!DescriptorReserve::enoughFor(kWorkDescriptors, 0)) {
        qWarning() << "[Platform] work thread not started: too many open files";
        return false;
    }
    static const bool waitsAtEnd = [] {
        if (QCoreApplication::instance())
            qAddPostRoutine(waitForRunningWork);
        return true;
    }();
    Q_UNUSED(waitsAtEnd);
    Running& state = running();
    {
        std::lock_guard lock(state.mutex);
        ++state.count;
    }
    try {
        std::thread([work = std::move(work)] {
            work();
            Running& done = running();
            std::lock_guard lock(done.mutex);
            if (--done.count == 0)
                done.idle.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        qWarning() << "[Platform] work thread not started:" << error.what();
        std::lock_guard lock(state.mutex);
        if (--state.count == 0)
            state.idle.notify_all();
        return false;
    }
    return true;
}
