/*
 * Lists and stops processes through /proc and signals. A snapshot keeps the live processes of our
 * effective user and, if a scope root is set, only those whose executable lies inside it. Stopping
 * asks with SIGTERM, waits, then forces with SIGKILL and waits again. Both paths judge life by the
 * same state letter from /proc, so a process that has ended but is not yet reaped counts as gone.
 */
#include "ProcProcessControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 25;

// The state letter of /proc/<pid>/stat; the command name before it may hold blanks and
// parentheses, so the field is found after the last ')'.
QChar processState(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QChar();
    const QByteArray stat = file.readAll();
    const int close = stat.lastIndexOf(')');
    // The state sits two past the last ')', after one blank: in "42 (a) b) S 1" it is the S.
    if (close < 0 || close + 2 >= stat.size())
        return QChar();
    return QChar::fromLatin1(stat.at(close + 2));
}

QString commandName(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll()).trimmed();
}

QString executablePath(qint64 pid)
{
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // A program whose file was replaced or removed while it runs (as an upgrade does) still
    // names its old path, marked like this.
    const QLatin1String deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

bool isInside(const QString& path, const QString& root)
{
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanPath = QDir::cleanPath(path);
    // The slash keeps "/opt/app2/x" out of "/opt/app"; a root of "/" already ends in one and must
    // not get a second.
    return cleanPath == cleanRoot || cleanPath.startsWith(cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot
                                                                                               : cleanRoot + QLatin1Char('/'));
}

} // namespace

ProcProcessControl::ProcProcessControl(const QString& scopeRoot)
    : m_scopeRoot(scopeRoot.isEmpty() ? QString() : QFileInfo(scopeRoot).canonicalFilePath())
{
    // canonicalFilePath is empty for a path that does not exist. Left empty, the scope would mean
    // no limit, and snapshot would list all of the user's processes.
    if (!scopeRoot.isEmpty() && m_scopeRoot.isEmpty())
        m_scopeRoot = QDir::cleanPath(QFileInfo(scopeRoot).absoluteFilePath());
}

std::optional<QList<ProcessEntry>> ProcProcessControl::snapshot() const
{
    QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return std::nullopt;
    const uid_t self = geteuid();
    QList<ProcessEntry> entries;
    const QStringList names = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // A mounted /proc shows at least our own process, so an empty list is a failed read, not a
    // system without processes.
    if (names.isEmpty())
        return std::nullopt;
    QList<qint64> pids;
    for (const QString& name : names) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (number && pid > 0)
            pids << pid;
    }
    // Sorts by number, as names sort as text and would put 10 before 9.
    std::sort(pids.begin(), pids.end());
    for (const qint64 pid : pids) {
        struct stat info {};
        // The directory's owner tells whose process it is. One that ended since the listing fails
        // the stat and is skipped.
        if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &info) != 0 || info.st_uid != self)
            continue;
        if (!isAlive(pid))
            continue;
        ProcessEntry entry;
        entry.pid = pid;
        entry.executablePath = executablePath(pid);
        entry.executableName =
            entry.executablePath.isEmpty() ? commandName(pid) : QFileInfo(entry.executablePath).fileName();
        // Within a scope, a process whose path can't be read is left out, since nothing shows that
        // it lies inside.
        if (!m_scopeRoot.isEmpty() && (entry.executablePath.isEmpty() || !isInside(entry.executablePath, m_scopeRoot)))
            continue;
        entries << entry;
    }
    return entries;
}

qint64 ProcProcessControl::currentProcessId() const
{
    return qint64(::getpid());
}

bool ProcProcessControl::isAlive(qint64 pid)
{
    const QChar state = processState(pid);
    // Z is a zombie, ended but not yet collected by its parent, and X is dead; a null state means
    // that stat could not be read.
    return !state.isNull() && state != QLatin1Char('Z') && state != QLatin1Char('X');
}

bool ProcProcessControl::waitUntilGone(qint64 pid, int timeoutMs)
{
    // Checks before it sleeps, so a time-out of 0 still gets one check. The wait is rounded up to
    // whole polls: 60 ms means checks at 0, 25, 50 and 75.
    for (int waited = 0; isAlive(pid); waited += kPollMs) {
        if (waited >= timeoutMs)
            return false;
        QThread::msleep(kPollMs);
    }
    return true;
}

bool ProcProcessControl::stop(qint64 pid, int graceMs, int forceWaitMs)
{
    // To kill, a pid of 0 or below names a process group or many processes, so it must not get
    // through.
    if (pid <= 0 || pid == qint64(::getpid()))
        return false;
    // ESRCH means the process is already gone, which is success; other errors, such as a missing
    // permission, are failures.
    if (::kill(pid_t(pid), SIGTERM) != 0)
        return errno == ESRCH;
    if (waitUntilGone(pid, graceMs))
        return true;
    // The process may end between the wait and this signal; ESRCH then goes on to the last check,
    // which finds it gone.
    if (::kill(pid_t(pid), SIGKILL) != 0 && errno != ESRCH)
        return false;
    return waitUntilGone(pid, forceWaitMs);
}

void ProcProcessControl::pause(int ms)
{
    // msleep takes an unsigned number, so a negative one would become a very long sleep.
    if (ms > 0)
        QThread::msleep(ulong(ms));
}
