#include "AccountClock.h"

#include <QElapsedTimer>

namespace {

qint64 s_fixedNow = -1;

} // namespace

qint64 AccountClock::nowMs()
{
    if (s_fixedNow >= 0)
        return s_fixedNow;
    // On Linux the reference of a monotonic QElapsedTimer is the machine's start
    // (CLOCK_MONOTONIC), shared by every process.
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

void AccountClock::setNowForTests(qint64 ms)
{
    s_fixedNow = ms;
}

void AccountClock::advanceForTests(qint64 ms)
{
    if (s_fixedNow >= 0)
        s_fixedNow += ms;
}
