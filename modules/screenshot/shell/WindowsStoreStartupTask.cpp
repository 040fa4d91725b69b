/*
 * Reads and switches the start-up task of a packaged installation and reduces the runtime's
 * answers to a small result code. The public functions check for package identity, then hand an
 * action number to applyStartupTask(), which runs the worker on a thread of its own and joins it.
 * The worker looks the task up, reads its state and, if the wanted state differs, disables the
 * task or requests enabling, polling the asynchronous operations. Results travel in one
 * ApplyOutcome, which the caller reads after the join. The calls block their caller meanwhile.
 */
#include "WindowsStoreStartupTask.h"

#include "CaptureExportPaths.h"
#include "StartupTaskRuntime.h"

#include <platform/SettingsFile.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <exception>
#include <thread>

namespace {

using Runtime = StartupTaskRuntime;

const QString kStartupTaskId = QStringLiteral("LMScreenStartup");
// Limits one wait, not a whole action. An enable waits twice, for the lookup and for the request,
// so it can hold the caller for about eight seconds.
constexpr qint64 kAsyncTimeoutMs = 4001;
constexpr unsigned long kAsyncPollMs = 15;

// Plain ints from the runtime are compared with these names, so the numbers must stay as the
// runtime reports them.
enum TaskState { Disabled = 0, DisabledByUser = 1, Enabled = 2, DisabledByPolicy = 3, EnabledByPolicy = 4 };

// Starts as a failure with an unknown state, so work that never ran is not taken for success. A
// nonzero resultCode can stand beside hresult kOk: a refusal is an answer, not a failed call.
struct ApplyOutcome
{
    int resultCode = 1; // 0 success, 1 failure, 2 refused (user), 3 refused (policy)
    qint32 hresult = Runtime::kFail;
    int taskState = -1;
    const char* stepName = "startup-task";
    bool changed = false;
};

bool isEnabledState(int state)
{
    return state == Enabled || state == EnabledByPolicy;
}

const char* stateLogName(int state)
{
    switch (state) {
    case Disabled: return "Disabled";
    case DisabledByUser: return "DisabledByUser";
    case Enabled: return "Enabled";
    case DisabledByPolicy: return "DisabledByPolicy";
    case EnabledByPolicy: return "EnabledByPolicy";
    default: return "Unknown";
    }
}

// Makes the code unsigned, so that hexadecimal output shows its bit pattern instead of a minus
// sign: -1 prints as ffffffff.
quint32 hex(qint32 code)
{
    return static_cast<quint32>(code);
}

// Waits for an operation of the runtime, at most a little over four seconds.
template <typename T>
bool getAsyncResults(const std::shared_ptr<Runtime::AsyncOperation<T>>& operation, T* result, qint32* hr)
{
    // hr is left untouched here. The worker presets it to kOk and turns a nonnegative hr after a
    // false return into kFail.
    if (!operation || !result || !hr) {
        qWarning() << "[Screenshot] store startup task GetResults aborted: operation is null";
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    Runtime::AsyncStatus status = operation->status();
    while (status == Runtime::AsyncStatus::Started) {
        // The limit is tested before each sleep, so a wait can overrun by a pause: a check at 4000
        // ms still sleeps 15 ms and gives up at about 4015 ms.
        if (clock.elapsed() >= kAsyncTimeoutMs) {
            operation->cancel();
            *hr = Runtime::kTimeout;
            qWarning() << "[Screenshot] store startup task async timed out";
            return false;
        }
        QThread::msleep(kAsyncPollMs);
        status = operation->status();
    }
    if (status == Runtime::AsyncStatus::Completed) {
        *hr = Runtime::kOk;
        const qint32 got = operation->results(result);
        if (got < 0) {
            *hr = got;
            qWarning() << "[Screenshot] store startup task GetResults failed hr=0x" << Qt::hex << hex(got);
            return false;
        }
        return true;
    }
    // A cancelled or failed operation may carry a nonnegative code; it becomes kFail so that hr is
    // negative here.
    qint32 code = operation->errorCode();
    if (code >= 0)
        code = Runtime::kFail;
    *hr = code;
    qWarning() << "[Screenshot] store startup task async status" << int(status) << "hr=0x" << Qt::hex << hex(code);
    return false;
}

// The runtime is touched on a short-lived thread of its own; the caller waits for it.
template <typename Callable>
void runOnWinrtWorker(Callable&& work)
{
    // The work may refer to the caller's locals because join() returns only once it has ended. It
    // must catch its own exceptions: one leaving the thread function would end the process through
    // std::terminate, out of reach of the catch below.
    try {
        std::thread worker(std::forward<Callable>(work));
        worker.join();
    } catch (const std::exception& error) {
        // No thread could be made: the caller keeps its preset failure.
        qWarning() << "[Screenshot] store startup task worker thread failed" << error.what();
    }
}

// Assigns outcome once on each path, just before returning, so an exception on the way leaves the
// presets in place.
void runStartupTaskWorker(Runtime& runtime, int action, ApplyOutcome& outcome)
{
    const auto fail = [&outcome](qint32 hr, int state, const char* step) {
        outcome = {1, hr, state, step, false};
    };

    std::shared_ptr<Runtime::TaskLookup> lookup;
    qint32 hr = runtime.getTask(kStartupTaskId, &lookup);
    if (hr < 0 || !lookup) {
        const qint32 code = hr < 0 ? hr : Runtime::kFail;
        qWarning() << "[Screenshot] store startup task GetAsync failed hr=0x" << Qt::hex << hex(code);
        return fail(code, -1, "GetAsync");
    }

    std::shared_ptr<Runtime::Task> task;
    hr = Runtime::kOk;
    // A completed lookup may still deliver no task. hr is then kOk and is replaced by kFail, so
    // the failure does not carry a success code.
    if (!getAsyncResults(lookup, &task, &hr) || !task)
        return fail(hr < 0 ? hr : Runtime::kFail, -1, "GetAsync.GetResults");

    int state = -1;
    hr = task->state(&state);
    if (hr < 0) {
        qWarning() << "[Screenshot] store startup task get_State failed hr=0x" << Qt::hex << hex(hr);
        return fail(hr, -1, "get_State");
    }

    if (action < 0) {
        outcome = {0, Runtime::kOk, state, "query", false};
        return;
    }
    const bool enable = action == 1;
    // Covers both directions. Disabling a task in state DisabledByUser compares false with false
    // and succeeds without a call, so the user's choice stays recorded.
    if (enable == isEnabledState(state)) {
        outcome = {0, Runtime::kOk, state, "unchanged", false};
        return;
    }

    if (enable) {
        // The user or a policy turned the task off; the program may not overrule them.
        if (state == DisabledByUser || state == DisabledByPolicy) {
            outcome = {state == DisabledByUser ? 2 : 3, Runtime::kOk, state, "state", false};
            return;
        }
        std::shared_ptr<Runtime::AsyncOperation<int>> request;
        hr = task->requestEnable(&request);
        if (hr < 0 || !request) {
            const qint32 code = hr < 0 ? hr : Runtime::kFail;
            qWarning() << "[Screenshot] store startup task RequestEnableAsync failed hr=0x" << Qt::hex << hex(code);
            return fail(code, state, "RequestEnableAsync");
        }
        int newState = -1;
        hr = Runtime::kOk;
        if (!getAsyncResults(request, &newState, &hr))
            return fail(hr < 0 ? hr : Runtime::kFail, state, "RequestEnableAsync.GetResults");

        // The answer decides, not the success of the call: Enabled or EnabledByPolicy gives 0, a
        // refusal 2 or 3, and a task still plainly Disabled gives 1.
        int code = 1;
        if (newState == DisabledByUser)
            code = 2;
        else if (newState == DisabledByPolicy)
            code = 3;
        else if (isEnabledState(newState))
            code = 0;
        outcome = {code, Runtime::kOk, newState, "state", isEnabledState(newState)};
        return;
    }

    hr = task->disable();
    if (hr < 0) {
        qWarning() << "[Screenshot] store startup task Disable failed hr=0x" << Qt::hex << hex(hr);
        return fail(hr, state, "Disable");
    }
    outcome = {0, Runtime::kOk, Disabled, "startup-task", true};
}

// action: -1 query, 0 disable, 1 enable.
ApplyOutcome applyStartupTask(int action)
{
    ApplyOutcome outcome;
    const std::shared_ptr<Runtime> runtime = Runtime::instance();
    runOnWinrtWorker([&outcome, &runtime, action] {
        try {
            runStartupTaskWorker(*runtime, action, outcome);
        } catch (const std::exception& error) {
            // hresult and taskState keep their presets, kFail and -1, which the log shows as
            // "Unknown".
            outcome.resultCode = 1;
            outcome.stepName = "worker";
            qWarning() << "[Screenshot] store startup task worker exception" << error.what();
        } catch (...) {
            outcome.resultCode = 1;
            outcome.stepName = "worker";
            qWarning() << "[Screenshot] store startup task worker exception";
        }
    });
    return outcome;
}

void logApplyOutcome(bool enable, const ApplyOutcome& outcome)
{
    if (outcome.resultCode != 0) {
        qWarning() << "[Screenshot] store startup task" << (enable ? "enable" : "disable") << "rejected step"
                   << outcome.stepName << "state" << stateLogName(outcome.taskState) << "hr=0x" << Qt::hex
                   << hex(outcome.hresult);
        return;
    }
    qInfo() << "[Screenshot] store startup task" << (enable ? "enabled" : "disabled") << "state"
            << stateLogName(outcome.taskState);
}

} // namespace

bool isWindowsPackagedApp()
{
    return StartupTaskRuntime::instance()->hasPackageIdentity();
}

bool windowsStoreStartupTaskEnabled()
{
    if (!isWindowsPackagedApp())
        return false;
    const ApplyOutcome outcome = applyStartupTask(-1);
    if (outcome.resultCode == 0)
        return isEnabledState(outcome.taskState);
    qWarning() << "[Screenshot] store startup task query failed step" << outcome.stepName << "hr=0x" << Qt::hex
               << hex(outcome.hresult);
    return false;
}

int applyWindowsStoreStartupTask(bool enable)
{
    if (!isWindowsPackagedApp()) {
        qWarning() << "[Screenshot] store startup task skipped: process is not packaged";
        return 1;
    }
    // A success that changed nothing is not logged, so repeating the call at each start adds no
    // line.
    const ApplyOutcome outcome = applyStartupTask(enable ? 1 : 0);
    if (outcome.resultCode != 0 || outcome.changed)
        logApplyOutcome(enable, outcome);
    return outcome.resultCode;
}

void syncWindowsStoreAutoStartFromSettings()
{
    if (!isWindowsPackagedApp())
        return;
    // A missing key counts as on, so a packaged installation without a stored choice requests the
    // task.
    SettingsFile settings(screenshotSettingsPath());
    // A stored "off" never disables a task that is on: the user may have turned it on in the system.
    if (!settings.value(QStringLiteral("settings/autoStart"), true).toBool())
        return;
    // Any nonzero code clears the wish, a timeout as well as a refusal. The next start then
    // returns at the check above and does not ask again.
    if (applyWindowsStoreStartupTask(true) != 0) {
        settings.setValue(QStringLiteral("settings/autoStart"), false);
        qWarning() << "[Screenshot] store startup task saved preference cleared after enable failed";
    }
}
