#include "AccountClock.h"

#include <QDateTime>

namespace {

qint64 s_fixedNow = -1;

} // namespace

qint64 AccountClock::nowMs()
{
    return s_fixedNow >= 0 ? s_fixedNow : QDateTime::currentMSecsSinceEpoch();
}

void AccountClock::setNowForTests(qint64 msSinceEpoch)
{
    s_fixedNow = msSinceEpoch;
}

void AccountClock::advanceForTests(qint64 ms)
{
    if (s_fixedNow >= 0)
        s_fixedNow += ms;
}
