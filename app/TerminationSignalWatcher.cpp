#include "TerminationSignalWatcher.h"

#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only write to a descriptor; the notifier reads it on the GUI thread.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_requested = 0;

// A GUI thread stuck where no event loop runs (a window system reply that never comes) would
// never read the request: without an answer in this time the process ends anyway.
constexpr unsigned kAnswerSeconds = 5;
// Once the GUI thread has the request, the modules stop in order; this is their time for it.
constexpr unsigned kStopSeconds = 30;

void onTerminationSignal(int sig)
{
    // A second signal means now.
    if (g_requested)
        ::_exit(128 + sig);
    g_requested = sig;
    const unsigned char byte = static_cast<unsigned char>(sig);
    ssize_t ignored = ::write(g_pipe[0], &byte, 1);
    (void)ignored;
    ::alarm(kAnswerSeconds);
}

void onDeadline(int)
{
    ::_exit(128 + int(g_requested));
}

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(QObject* parent) : QObject(parent)
{
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        qWarning() << "[APP] termination signals not watched: socketpair failed";
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(g_pipe[1], &byte, 1) == 1) {
            ::alarm(kStopSeconds);
            emit terminationRequested(int(byte));
        }
    });
    struct sigaction deadline {};
    deadline.sa_handler = onDeadline;
    sigemptyset(&deadline.sa_mask);
    ::sigaction(SIGALRM, &deadline, nullptr);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}
