/*
 * Plays a process table: snapshot copies out the entries, and stop logs the request, then removes
 * the process at once or refuses. The file-wide mutex is shared by all instances and covers only
 * these methods, not direct use of the public lists.
 */
#include "FakeProcessControl.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Installer windows ask from their work thread while the window polls: one fake, two threads.
QMutex g_mutex;

} // namespace

std::optional<QList<ProcessEntry>> FakeProcessControl::snapshot() const
{
    QMutexLocker lock(&g_mutex);
    if (snapshotFails)
        return std::nullopt;
    QList<ProcessEntry> entries;
    for (const Process& process : processes)
        entries << process.entry;
    return entries;
}

bool FakeProcessControl::stop(qint64 pid, int graceMs, int forceWaitMs)
{
    QMutexLocker lock(&g_mutex);
    // Logged before the outcome is decided, so refused and unknown pids appear too.
    stopRequests << pid;
    for (int i = 0; i < processes.size(); ++i) {
        if (processes.at(i).entry.pid != pid)
            continue;
        if (!processes.at(i).stoppable)
            return false;
        processes.removeAt(i);
        return true;
    }
    // A pid not in the list counts as already gone, which is success.
    return true;
}

void FakeProcessControl::add(qint64 pid, const QString& name, bool stoppable)
{
    // Takes no lock here, as addProgram locks the same non-recursive mutex.
    addProgram(pid, QStringLiteral("/fake/") + name, stoppable);
}

void FakeProcessControl::addProgram(qint64 pid, const QString& path, bool stoppable)
{
    QMutexLocker lock(&g_mutex);
    Process process;
    process.entry.pid = pid;
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text.
    process.entry.executableName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    process.entry.executablePath = path;
    process.stoppable = stoppable;
    processes << process;
}

void FakeProcessControl::remove(qint64 pid)
{
    QMutexLocker lock(&g_mutex);
    for (int i = 0; i < processes.size(); ++i) {
        if (processes.at(i).entry.pid == pid) {
            processes.removeAt(i);
            return;
        }
    }
}
