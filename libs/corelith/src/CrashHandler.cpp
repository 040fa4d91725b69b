/*
 * Writes a crash report from inside a signal handler, using buffers filled while the program was
 * still healthy. Installing fixes the report path and a provisional header before it registers the
 * handler; a later call replaces the header with the real name and version. On a fatal signal the
 * handler writes the report, optionally calls the handler that was there before, then restores the
 * default action and raises the signal again, so the process still ends by that signal.
 */
#include "corelith/CrashHandler.h"

#include <QByteArray>
#include <QDir>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace opalyn::core {
namespace {

// Everything the signal handler touches is prepared beforehand: it may only call
// async-signal-safe functions, so no allocation and no Qt inside it.
char g_reportPath[1024] = {};
char g_header[512] = {};
// Indexed by signal number, not by position in kSignals, so a signal added there must be below 32.
struct sigaction g_previous[32];
bool g_chain = false;
constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void writeText(int fd, const char* text)
{
    ssize_t ignored = ::write(fd, text, std::strlen(text));
    (void)ignored;
}

// Fills the buffer from its end, since the digits come out lowest first: 139 is stored as 9, 3, 1
// and reads correctly from pos. The do-while makes 0 print one digit.
void writeNumber(int fd, long value)
{
    char buf[24];
    int pos = int(sizeof(buf)) - 1;
    buf[pos] = '\0';
    const bool negative = value < 0;
    // Negating as unsigned keeps the smallest long defined, where -value would overflow.
    unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        buf[--pos] = char('0' + v % 10);
        v /= 10;
    } while (v && pos > 1);
    if (negative)
        buf[--pos] = '-';
    writeText(fd, buf + pos);
}

void onFatalSignal(int sig, siginfo_t* info, void* context)
{
    // Never through a link planted at the report's name.
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeText(fd, g_header);
        writeText(fd, "signal: ");
        writeNumber(fd, sig);
        writeText(fd, "\npid: ");
        writeNumber(fd, long(::getpid()));
        writeText(fd, "\nbacktrace:\n");
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    if (g_chain && sig < 32) {
        const struct sigaction& prev = g_previous[sig];
        // SA_SIGINFO tells which of the two handler fields is valid, as they may share storage.
        // SIG_DFL and SIG_IGN are markers, not functions to call.
        if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
            prev.sa_sigaction(sig, info, context);
        } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN && prev.sa_handler) {
            prev.sa_handler(sig);
        }
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// The cut is made on the UTF-8 bytes, so at most 511 are copied and the terminator still fits.
void setHeader(const QString& appName, const QString& appVersion)
{
    const QByteArray header = QStringLiteral("program: %1\nversion: %2\n")
                                  .arg(appName.isEmpty() ? QStringLiteral("LMScreen") : appName,
                                       appVersion.isEmpty() ? QStringLiteral("unknown") : appVersion)
                                  .toUtf8()
                                  .left(int(sizeof(g_header)) - 1);
    std::memcpy(g_header, header.constData(), size_t(header.size()));
    g_header[header.size()] = '\0';
}

} // namespace

void installCrashHandler(const CrashHandlerOptions& options)
{
    QString dir = options.reportDirectory;
    if (dir.isEmpty()) {
        const QByteArray xdg = qgetenv("XDG_CACHE_HOME");
        dir = (xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : QString::fromLocal8Bit(xdg))
              + QStringLiteral("/lmscreen/crashes");
    }
    if (!QDir().mkpath(dir)) {
        qWarning() << "[Corelith] crash handler disabled: cannot create" << dir;
        return;
    }
    const QByteArray path =
        QDir(dir).filePath(QStringLiteral("crash-%1.txt").arg(::getpid())).toLocal8Bit();
    // The longest accepted path is 1023 bytes, which leaves room for the terminator copied below.
    if (path.size() >= int(sizeof(g_reportPath))) {
        qWarning() << "[Corelith] crash handler disabled: report path too long";
        return;
    }
    std::memcpy(g_reportPath, path.constData(), size_t(path.size()) + 1);
    setHeader(QString(), QString());
    g_chain = options.chainPreviousHandlers;

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_RESETHAND puts the default action back on entry, so the same signal cannot enter the
    // handler a second time.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &action, &g_previous[sig]);
}

void notifyCrashHandlerReady(const QString& appName, const QString& appVersion)
{
    setHeader(appName, appVersion);
}

QString crashReportPath()
{
    return QString::fromLocal8Bit(g_reportPath);
}

void installEarlyWinIdeMessageHook() {}

} // namespace opalyn::core
