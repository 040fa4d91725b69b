#include "platform/GrabImagePool.h"

#include "platform/ProcessHeap.h"

#include <QMutex>
#include <QMutexLocker>

#include <sys/mman.h>

#include <utility>

namespace {

// Whole pages of their own, so that a freed buffer goes back to the system at once. A new
// buffer has its pages mapped at once: the kernel does that several times faster than it takes
// the page faults of the first write.
struct Buffer {
    void* address = nullptr;
    qsizetype bytes = 0;

    static Buffer allocate(qsizetype bytes)
    {
        void* p = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return {};
        ProcessHeap::mapPagesForWriting(p, bytes);
        return {p, bytes};
    }
    void free()
    {
        if (address)
            munmap(address, size_t(bytes));
        *this = {};
    }
};

} // namespace

struct GrabImagePool::State {
    QMutex mutex;
    qsizetype keptBytes = 0;
    Buffer idle;
};

struct GrabImagePool::Lease {
    std::weak_ptr<State> pool;
    Buffer buffer;
};

GrabImagePool::GrabImagePool(qsizetype keptBytes)
    : m_state(std::make_shared<State>())
{
    m_state->keptBytes = keptBytes;
}

GrabImagePool::~GrabImagePool()
{
    release();
}

QImage GrabImagePool::take(const QSize& size)
{
    if (size.isEmpty())
        return {};
    const qsizetype stride = qsizetype(size.width()) * 4;
    const qsizetype bytes = stride * size.height();
    auto* lease = new Lease{m_state, {}};
    {
        QMutexLocker lock(&m_state->mutex);
        // A frame smaller than the idle buffer uses its start: the pages it touches are there.
        if (m_state->idle.address && m_state->idle.bytes >= bytes) {
            lease->buffer = m_state->idle;
            m_state->idle = {};
        }
    }
    if (!lease->buffer.address)
        lease->buffer = Buffer::allocate(bytes);
    if (!lease->buffer.address) {
        delete lease;
        return {};
    }
    QImage image(static_cast<uchar*>(lease->buffer.address), size.width(), size.height(), stride,
                 QImage::Format_RGB32, &GrabImagePool::giveBack, lease);
    if (image.isNull())
        giveBack(lease);
    return image;
}

void GrabImagePool::giveBack(void* info)
{
    auto* lease = static_cast<Lease*>(info);
    if (const std::shared_ptr<State> state = lease->pool.lock()) {
        QMutexLocker lock(&state->mutex);
        // The larger buffer stays: a small grab ending after a full-screen one must not push
        // the full-screen buffer out.
        if (lease->buffer.bytes <= state->keptBytes && lease->buffer.bytes > state->idle.bytes)
            std::swap(state->idle, lease->buffer);
    }
    lease->buffer.free();
    delete lease;
}

void GrabImagePool::reserve(const QSize& size)
{
    const qsizetype bytes = size.isEmpty() ? 0 : qsizetype(size.width()) * 4 * size.height();
    if (bytes == 0 || bytes > m_state->keptBytes)
        return;
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->idle.bytes >= bytes)
            return;
    }
    Buffer buffer = Buffer::allocate(bytes);
    {
        QMutexLocker lock(&m_state->mutex);
        if (buffer.bytes > m_state->idle.bytes)
            std::swap(m_state->idle, buffer);
    }
    buffer.free();
}

void GrabImagePool::release()
{
    Buffer idle;
    {
        QMutexLocker lock(&m_state->mutex);
        idle = m_state->idle;
        m_state->idle = {};
    }
    idle.free();
}

qsizetype GrabImagePool::idleBytes() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->idle.bytes;
}

qsizetype GrabImagePool::keptBytes() const
{
    return m_state->keptBytes;
}
