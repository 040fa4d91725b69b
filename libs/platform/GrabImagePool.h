#pragma once

#include <QImage>
#include <QSize>

#include <memory>

// Memory for grabbed frames that outlives them. A fresh full-screen image is new memory that
// the kernel hands out page by page on the first write, which costs more than the grab itself
// on some virtual machines; an image from take() writes into pages of an earlier frame instead.
// The pool keeps at most one idle buffer, and only one of up to keptBytes: a larger frame's
// memory goes back when its last image goes. Any thread may take and release images.
class GrabImagePool
{
public:
    explicit GrabImagePool(qsizetype keptBytes);
    ~GrabImagePool();

    // A Format_RGB32 image of size (contents undefined), null when there is no memory for it.
    // Its memory comes back to the pool when its last copy goes, also after the pool is gone.
    QImage take(const QSize& size);
    // Makes the idle buffer hold a frame of size now (within keptBytes), so that the take()
    // that follows finds its memory ready.
    void reserve(const QSize& size);
    // Frees the idle buffer.
    void release();
    // Bytes of the idle buffer; 0 without one.
    qsizetype idleBytes() const;
    qsizetype keptBytes() const;

private:
    struct State;
    struct Lease;
    // QImage's cleanup function: the buffer goes back to the pool, or is freed.
    static void giveBack(void* lease);

    std::shared_ptr<State> m_state;
};
