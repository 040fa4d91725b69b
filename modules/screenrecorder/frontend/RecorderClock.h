#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

// A recording's clock: milliseconds of recorded time, pauses left out. Frames are stamped by it,
// animated frames placed in its slots, and the mixer keeps the sound on it; the encode and sound
// threads read it too.
class RecorderClock
{
public:
    // Milliseconds since the epoch; tests move it by hand.
    using Source = std::function<qint64()>;

    void setSource(Source source) { m_source = std::move(source); }
    qint64 now() const;
    // The wall time the recording began at.
    qint64 startMs() const { return m_startMs; }

    void start();
    void pause();
    void resume();
    // While paused the clock stands at the pause.
    qint64 recordedMs(qint64 nowMs) const;
    qint64 recordedMs() const { return recordedMs(now()); }

private:
    Source m_source;
    std::atomic<qint64> m_startMs{0};
    std::atomic<qint64> m_pausedMs{0};
    std::atomic<qint64> m_pauseBeganMs{0};
};
