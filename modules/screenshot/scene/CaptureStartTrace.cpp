/*
 * Logs steps against one shared clock; marks count only between begin() and finish(), and begin()
 * starts a run only while debug logging is enabled.
 */
#include "CaptureStartTrace.h"

#include <QElapsedTimer>

Q_LOGGING_CATEGORY(lcCaptureStart, "lmscreen.capture.start", QtInfoMsg)

namespace {

QElapsedTimer& traceClock()
{
    static QElapsedTimer timer;
    return timer;
}

bool g_running = false;

} // namespace

void CaptureStartTrace::begin(const char* what)
{
    if (!lcCaptureStart().isDebugEnabled())
        return;
    traceClock().start();
    g_running = true;
    qCDebug(lcCaptureStart, "%8.2f ms  %s", 0.0, what);
}

void CaptureStartTrace::mark(const char* what)
{
    if (!g_running)
        return;
    // Nanoseconds keep the fraction: 2500000 ns prints as 2.50 ms.
    qCDebug(lcCaptureStart, "%8.2f ms  %s", traceClock().nsecsElapsed() / 1e6, what);
}

void CaptureStartTrace::finish(const char* what)
{
    if (!g_running)
        return;
    mark(what);
    g_running = false;
}
