#pragma once

#include <QList>
#include <QString>

#include <optional>

// One running process as a snapshot reports it.
struct ProcessEntry
{
    qint64 pid = 0;
    // Absolute path of the executable; empty when the system does not tell us.
    QString executablePath;
    // File name of the executable, no folder.
    QString executableName;
};

// The current user's processes: list them, and end one politely before forcing it.
class ProcessControl
{
public:
    virtual ~ProcessControl() = default;

    // Living processes of the current user; nullopt when the list cannot be read.
    virtual std::optional<QList<ProcessEntry>> snapshot() const = 0;
    virtual qint64 currentProcessId() const = 0;
    // Asks the process to end (SIGTERM), gives it `graceMs` to do so, then forces it
    // (SIGKILL) and waits up to `forceWaitMs`. True when the process is gone.
    virtual bool stop(qint64 pid, int graceMs, int forceWaitMs) = 0;
    // Blocks the calling thread; fakes only advance their clock.
    virtual void pause(int ms) = 0;

    // The /proc backend unless a test installed another one.
    static ProcessControl& current();
    // Borrowed; nullptr returns to the default.
    static void setCurrent(ProcessControl* control);
};
