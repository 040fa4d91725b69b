/*
 * Stands in for the system's start-up task in tests and answers from public fields that a test
 * sets beforehand. getTask() hands out an operation holding a FakeTask, and that task reads and
 * writes the fake's own taskState, so a change stays visible to later lookups. Counters and
 * recorded values show afterwards what the code under test did.
 */
#pragma once

#include "StartupTaskRuntime.h"

#include <QThread>

#include <atomic>
#include <stdexcept>

// A packaged installation's start-up task with knobs: the task's state in the system, how the
// system answers a request to enable, and failures at each call.
class FakeStartupTaskRuntime : public StartupTaskRuntime
{
public:
    template <typename T>
    class Operation : public AsyncOperation<T>
    {
    public:
        Operation(AsyncStatus status, T value, qint32 error = kOk)
            : m_status(status), m_value(value), m_error(error)
        {
        }
        AsyncStatus status() const override { return m_status; }
        qint32 errorCode() const override { return m_error; }
        // Changes the status too, so a later poll sees Canceled instead of Started.
        void cancel() override
        {
            cancelled = true;
            m_status = AsyncStatus::Canceled;
        }
        qint32 results(T* result) override
        {
            *result = m_value;
            return kOk;
        }
        // Atomic because the polling thread sets it while the test may read it from another.
        std::atomic<bool> cancelled{false};

    private:
        std::atomic<AsyncStatus> m_status;
        T m_value;
        qint32 m_error;
    };

    class FakeTask : public Task
    {
    public:
        explicit FakeTask(FakeStartupTaskRuntime& runtime) : m_runtime(runtime) {}
        qint32 state(int* state) override
        {
            *state = m_runtime.taskState;
            return m_runtime.stateResult;
        }
        // The answer is applied first and the operation is already Completed, so it carries the
        // new state and a waiting caller need not sleep.
        qint32 requestEnable(std::shared_ptr<AsyncOperation<int>>* operation) override
        {
            ++m_runtime.enableRequests;
            if (m_runtime.answerToEnable >= 0)
                m_runtime.taskState = m_runtime.answerToEnable;
            *operation = std::make_shared<Operation<int>>(AsyncStatus::Completed, m_runtime.taskState);
            return kOk;
        }
        qint32 disable() override
        {
            if (m_runtime.disableResult < 0)
                return m_runtime.disableResult;
            m_runtime.taskState = 0;
            return kOk;
        }

    private:
        // A reference, so the fake must outlive the tasks it hands out.
        FakeStartupTaskRuntime& m_runtime;
    };

    QString name() const override { return QStringLiteral("fake"); }
    bool hasPackageIdentity() const override { return packaged; }
    qint32 getTask(const QString& taskId, std::shared_ptr<TaskLookup>* operation) override
    {
        // Recorded before the failure knobs act, so failing lookups leave it too. Only compare
        // this pointer: the calling thread may have ended by the time a test reads it.
        callThread = QThread::currentThread();
        lastTaskId = taskId;
        if (throwOnLookup)
            throw std::runtime_error("lookup exploded");
        if (getTaskResult < 0)
            return getTaskResult;
        lookup = std::make_shared<Operation<std::shared_ptr<Task>>>(lookupStatus, std::make_shared<FakeTask>(*this),
                                                                     lookupError);
        *operation = lookup;
        return kOk;
    }

    bool packaged = true;
    int taskState = 0;
    int answerToEnable = 2; // the state after a request to enable; -1 keeps the state
    qint32 getTaskResult = kOk;
    AsyncStatus lookupStatus = AsyncStatus::Completed;
    qint32 lookupError = kOk;
    qint32 stateResult = kOk;
    qint32 disableResult = kOk;
    bool throwOnLookup = false;

    int enableRequests = 0;
    QThread* callThread = nullptr;
    QString lastTaskId;
    // Keeps the last operation reachable, so a test can check cancelled after a timeout with
    // lookupStatus set to Started.
    std::shared_ptr<Operation<std::shared_ptr<Task>>> lookup;
};
