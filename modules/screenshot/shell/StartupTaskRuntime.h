#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// The operating system's start-up task of a packaged installation, as the screenshot module uses
// it: find the declared task, read its state, ask to enable it, disable it. Calls answer with the
// runtime's 32-bit status codes (negative: failure), which outcomes and logs pass on unchanged.
// Linux has no packaged installations; its runtime says so (StartupTaskRuntime_linux.cpp).
class StartupTaskRuntime
{
public:
    enum class AsyncStatus { Started = 0, Completed = 1, Canceled = 2, Error = 3 };

    // An answer the runtime gives in its own time; the caller polls it.
    template <typename T>
    class AsyncOperation
    {
    public:
        virtual ~AsyncOperation() = default;
        virtual AsyncStatus status() const = 0;
        virtual qint32 errorCode() const = 0;
        virtual void cancel() = 0;
        virtual qint32 results(T* result) = 0;
    };

    class Task
    {
    public:
        virtual ~Task() = default;
        virtual qint32 state(int* state) = 0;
        // The answer is the state after the request: the user or a policy may refuse.
        virtual qint32 requestEnable(std::shared_ptr<AsyncOperation<int>>* operation) = 0;
        virtual qint32 disable() = 0;
    };
    using TaskLookup = AsyncOperation<std::shared_ptr<Task>>;

    static constexpr qint32 kOk = 0;
    static constexpr qint32 kFail = static_cast<qint32>(0x80004005u);
    static constexpr qint32 kTimeout = static_cast<qint32>(0x800705B4u);
    static constexpr qint32 kNoPackage = static_cast<qint32>(0x80073D54u);

    virtual ~StartupTaskRuntime() = default;
    virtual QString name() const = 0;
    virtual bool hasPackageIdentity() const = 0;
    virtual qint32 getTask(const QString& taskId, std::shared_ptr<TaskLookup>* operation) = 0;

    // The process-wide runtime: the platform's, unless a test installed another (null restores it).
    static std::shared_ptr<StartupTaskRuntime> instance();
    static void setInstanceForTesting(std::shared_ptr<StartupTaskRuntime> runtime);
};

std::shared_ptr<StartupTaskRuntime> createPlatformStartupTaskRuntime();
