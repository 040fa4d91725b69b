/*
 * Recorded time is wall time since the start less the finished pauses; a pause still running caps
 * the reading at its beginning.
 */
#include "RecorderClock.h"

#include <QDateTime>

#include <algorithm>

qint64 RecorderClock::now() const
{
    return m_source ? m_source() : QDateTime::currentMSecsSinceEpoch();
}

void RecorderClock::start()
{
    m_pausedMs = 0;
    m_pauseBeganMs = 0;
    m_startMs = now();
}

void RecorderClock::pause()
{
    m_pauseBeganMs = now();
}

void RecorderClock::resume()
{
    if (m_pauseBeganMs > 0)
        m_pausedMs += now() - m_pauseBeganMs;
    m_pauseBeganMs = 0;
}

qint64 RecorderClock::recordedMs(qint64 nowMs) const
{
    const qint64 pauseBegan = m_pauseBeganMs;
    const qint64 until = pauseBegan > 0 ? std::min(nowMs, pauseBegan) : nowMs;
    // Started at 1000 and paused from 3000 to 5000, a reading at 6000 gives 6000 - 1000 - 2000 =
    // 3000.
    return std::max<qint64>(0, until - m_startMs - m_pausedMs);
}
