#pragma once

// While an instance lives, every thread this process starts fails to start, as it does when
// the system has no thread left to give (pthread_create answers EAGAIN): std::thread throws,
// QThread::start warns and leaves the thread unstarted. Threads that run already go on.
//
// It works by standing in for pthread_create in the test program, so the test's own code, Qt
// and the C++ library all meet the failure; outside a scope, the real function runs.
class ThreadStartFailure
{
public:
    ThreadStartFailure();
    ~ThreadStartFailure();
    ThreadStartFailure(const ThreadStartFailure&) = delete;
    ThreadStartFailure& operator=(const ThreadStartFailure&) = delete;

    // Thread starts refused since this scope began.
    static int refusedStarts();
};
