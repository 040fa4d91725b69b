#pragma once

#include "platform/ProcessControl.h"

// Processes a test sets up. Time passes only in `elapsedMs`, so time-outs cost nothing.
class FakeProcessControl : public ProcessControl
{
public:
    struct Process
    {
        ProcessEntry entry;
        // False: every stop request is refused, as for a process of another user.
        bool stoppable = true;
    };

    std::optional<QList<ProcessEntry>> snapshot() const override;
    qint64 currentProcessId() const override { return ownPid; }
    bool stop(qint64 pid, int graceMs, int forceWaitMs) override;
    void pause(int ms) override { elapsedMs += ms; }

    // add(), remove(), snapshot() and stop() may be called from two threads at once.
    void add(qint64 pid, const QString& name, bool stoppable = true);
    // A process running the executable at `path`.
    void addProgram(qint64 pid, const QString& path, bool stoppable = true);
    void remove(qint64 pid);

    QList<Process> processes;
    QList<qint64> stopRequests;
    bool snapshotFails = false;
    qint64 ownPid = 1;
    qint64 elapsedMs = 0;
};
