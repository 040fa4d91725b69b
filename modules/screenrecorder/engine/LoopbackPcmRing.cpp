/*
 * A byte queue of fixed capacity behind one mutex: append drops the oldest bytes to make room, and
 * take removes from the front.
 */
#include "LoopbackPcmRing.h"

#include <QMutexLocker>

#include <algorithm>

LoopbackPcmRing::LoopbackPcmRing(qint64 capacityBytes, int frameBytes)
    : m_frameBytes(std::max(1, frameBytes))
{
    // The capacity itself holds whole frames, or trimming could never stay aligned.
    m_capacity = std::max<qint64>(m_frameBytes, capacityBytes - capacityBytes % m_frameBytes);
}

void LoopbackPcmRing::append(const char* data, qint64 bytes)
{
    if (!data || bytes <= 0)
        return;
    if (bytes > m_capacity) {
        // A block larger than the ring keeps only its newest bytes.
        data += bytes - m_capacity;
        bytes = m_capacity;
    }
    QMutexLocker lock(&m_mutex);
    qint64 excess = m_bytes.size() + bytes - m_capacity;
    if (excess > 0) {
        // Rounded up to whole frames, so 6 excess bytes remove 8. The minimum below keeps that
        // within what is held.
        excess += (m_frameBytes - excess % m_frameBytes) % m_frameBytes;
        m_bytes.remove(0, std::min<qint64>(excess, m_bytes.size()));
    }
    m_bytes.append(data, bytes);
}

qint64 LoopbackPcmRing::take(char* destination, qint64 maxBytes)
{
    if (!destination || maxBytes < 1)
        return 0;
    QMutexLocker lock(&m_mutex);
    const qint64 n = std::min<qint64>(m_bytes.size(), maxBytes);
    std::copy_n(m_bytes.constData(), n, destination);
    m_bytes.remove(0, n);
    return n;
}

qint64 LoopbackPcmRing::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes.size();
}

void LoopbackPcmRing::clear()
{
    QMutexLocker lock(&m_mutex);
    m_bytes.clear();
}
