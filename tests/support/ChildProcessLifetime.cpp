/*
 * Has the forked child ask the kernel for SIGKILL once the thread that started it ends, then run
 * the caller's own step before exec.
 */
#include "ChildProcessLifetime.h"

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>

void ChildProcessLifetime::endWithTest(QProcess& process, std::function<void()> more)
{
    process.setChildProcessModifier([more = std::move(more)] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (more)
            more();
    });
}
