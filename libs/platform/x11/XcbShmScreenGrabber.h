#pragma once

#include "platform/ScreenGrabber.h"

#include <QByteArray>

#include <memory>

// Grabs the root window of an X server over a connection of its own, through an MIT-SHM
// segment kept between grabs (XcbShmImageReader), or through plain GetImage when the server
// cannot share memory with this process. Follows resizes of the root (RandR) as the server
// reports them. Grabs are serialised by one mutex; any thread may grab.
//
// The segment holds at most segmentBytes (kGrabSegmentBytes unless a test says otherwise): a
// larger rectangle is read through it in bands of whole rows, and it stays between captures. The
// memory of a finished frame (up to kKeptBufferBytes) waits for the next grab until
// releaseBuffers().
class XcbShmScreenGrabber : public ScreenGrabber
{
public:
    // Connects to DISPLAY (or the given display name); a failure shows in unavailableReason().
    // With useSharedMemory false it always reads through GetImage.
    explicit XcbShmScreenGrabber(const QByteArray& displayName = {}, bool useSharedMemory = true,
                                 qsizetype segmentBytes = kGrabSegmentBytes);
    ~XcbShmScreenGrabber() override;

    // "xcb-shm" while grabs go through shared memory, "xcb" once they go through GetImage.
    QString backendName() const override;
    QString unavailableReason() const override;
    QSize rootSize() const override;
    QImage grab(const QRect& nativeRect) override;
    void prepareFrame(const QSize& size) override;
    void releaseBuffers() override;

    // Bytes of the shared-memory segment kept between grabs; 0 without one.
    qsizetype sharedMemoryBytes() const;
    // Bytes of a finished frame's memory kept for the next grab; 0 without one.
    qsizetype keptFrameBytes() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
