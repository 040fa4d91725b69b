#pragma once

#include <QByteArray>
#include <QMutex>

// The captured PCM between the capture thread and its reader, oldest bytes first, bounded:
// an append past the capacity drops the oldest bytes, always in whole frames so that the
// samples that remain keep their channel order. Thread-safe.
class LoopbackPcmRing
{
public:
    LoopbackPcmRing(qint64 capacityBytes, int frameBytes);

    void append(const char* data, qint64 bytes);
    // Moves up to maxBytes of the oldest bytes into destination; 0 for a null destination or
    // a maximum below 1.
    qint64 take(char* destination, qint64 maxBytes);
    qint64 size() const;
    void clear();

private:
    mutable QMutex m_mutex;
    QByteArray m_bytes;
    qint64 m_capacity;
    int m_frameBytes;
};
