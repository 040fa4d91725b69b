#pragma once

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>

// Long work on a thread of its own, for work a window starts and reports on later (a
// recognition). Qt's thread pool (and QtConcurrent::run on it) cannot say that the system
// refused it a thread: the work then stays queued for ever and its window waits with it. Here a
// refused start is the caller's to report.
class WorkThread
{
public:
    WorkThread() = delete;

    // Runs `work` on a new thread and returns at once; false when no thread could be started or
    // too few descriptors are left for the work (`work` has not run). The program's end waits for
    // started work, as it does for the pool.
    static bool start(std::function<void()> work);

    // The result of `work` run on a thread of its own; a future that holds `refused` at once
    // when no thread could be started. A cancelled future drops the result when it comes.
    template <typename Result>
    static QFuture<Result> run(std::function<Result()> work, const Result& refused)
    {
        auto promise = std::make_shared<QPromise<Result>>();
        promise->start();
        QFuture<Result> future = promise->future();
        if (!start([promise, work = std::move(work)] {
                promise->addResult(work());
                promise->finish();
            })) {
            promise->addResult(refused);
            promise->finish();
        }
        return future;
    }
};
