#include "FakeProcessControl.h"

std::optional<QList<ProcessEntry>> FakeProcessControl::snapshot() const
{
    if (snapshotFails)
        return std::nullopt;
    QList<ProcessEntry> entries;
    for (const Process& process : processes)
        entries << process.entry;
    return entries;
}

bool FakeProcessControl::stop(qint64 pid, int graceMs, int forceWaitMs)
{
    stopRequests << pid;
    for (int i = 0; i < processes.size(); ++i) {
        if (processes.at(i).entry.pid != pid)
            continue;
        if (!processes.at(i).stoppable)
            return false;
        processes.removeAt(i);
        return true;
    }
    return true;
}

void FakeProcessControl::add(qint64 pid, const QString& name, bool stoppable)
{
    Process process;
    process.entry.pid = pid;
    process.entry.executableName = name;
    process.entry.executablePath = QStringLiteral("/fake/") + name;
    process.stoppable = stoppable;
    processes << process;
}
