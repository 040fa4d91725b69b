/*
 * Turns a rectangle of the root window into a pooled image, band by band. The constructor
 * connects, finds the root, selects its resize events and builds the reader; where it stops early,
 * reason is set and grab and rootSize return empty results. A grab takes in pending events first,
 * clips to the root size they leave, takes an image from the pool and lets the reader write into
 * its rows. After construction the mutex guards reason, root size and reader; the pool is also
 * reached without it.
 */
#include "platform/x11/XcbShmScreenGrabber.h"

#include "platform/GrabImagePool.h"
#include "platform/x11/XcbShmImageReader.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

struct XcbShmScreenGrabber::Private {
    mutable QMutex mutex;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    QSize rootSize;
    // Once set it is not cleared, so a lost connection ends grabbing for this object.
    QString reason;
    std::unique_ptr<XcbShmImageReader> reader;
    qsizetype segmentBytes = 0;
    std::unique_ptr<GrabImagePool> frames;

    // Takes in what the server reported since the last call: the root's new size after a
    // RandR change. Every event on this connection is one we asked for.
    void readEvents()
    {
        // Polling does not wait for the server. Errors of unchecked requests also arrive here,
        // with response_type 0, and are just freed. The caller holds the mutex.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit only marks events that a client sent with SendEvent.
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                if (configure->window == root)
                    rootSize = QSize(configure->width, configure->height);
            }
            std::free(event);
        }
        if (reason.isEmpty() && xcb_connection_has_error(connection))
            reason = QStringLiteral("the connection to the X server was lost");
    }
};

XcbShmScreenGrabber::XcbShmScreenGrabber(const QByteArray& displayName, bool useSharedMemory,
                                         qsizetype segmentBytes)
    : d(std::make_unique<Private>())
{
    d->segmentBytes = segmentBytes;
    // Made before connecting, so the pool's methods work even when that fails.
    d->frames = std::make_unique<GrabImagePool>(kKeptBufferBytes);
    int screenNumber = 0;
    d->connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (!d->connection || xcb_connection_has_error(d->connection)) {
        d->reason = QStringLiteral("cannot connect to the X server");
        return;
    }
    // xcb_connect has filled in the display name's screen number: ":0.1" gives 1, one step along
    // this list.
    auto it = xcb_setup_roots_iterator(xcb_get_setup(d->connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        d->reason = QStringLiteral("the X server has no screen %1").arg(screenNumber);
        return;
    }
    d->root = it.data->root;
    d->rootSize = QSize(it.data->width_in_pixels, it.data->height_in_pixels);
    // Resizes of the root arrive as ConfigureNotify; selecting them on the root is shared with
    // every other client and grabs nothing.
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(d->connection, d->root, XCB_CW_EVENT_MASK, &mask);
    d->reader = std::make_unique<XcbShmImageReader>(d->connection, d->root, useSharedMemory);
    d->reason = d->reader->unavailableReason();
    // A first small segment finds out now whether the server can share memory with us, so the
    // backend's name says how it grabs; the first grab grows it to what it needs.
    if (d->reason.isEmpty() && d->reader->usesSharedMemory() && !d->reader->reserve(QSize(64, 64)))
        qInfo() << "[platform] screen grab without shared memory:" << d->reader->lastError();
    // Polling for events sends nothing, so without this the event selection could wait in xcb's
    // buffer.
    xcb_flush(d->connection);
}

XcbShmScreenGrabber::~XcbShmScreenGrabber()
{
    // The reader detaches its segment over the connection, so it must go first.
    d->reader.reset();
    if (d->connection)
        xcb_disconnect(d->connection);
}

QString XcbShmScreenGrabber::backendName() const
{
    QMutexLocker lock(&d->mutex);
    return d->reader && d->reader->usesSharedMemory() ? QStringLiteral("xcb-shm") : QStringLiteral("xcb");
}

QString XcbShmScreenGrabber::unavailableReason() const
{
    QMutexLocker lock(&d->mutex);
    if (d->reason.isEmpty())
        d->readEvents();
    return d->reason;
}

QSize XcbShmScreenGrabber::rootSize() const
{
    QMutexLocker lock(&d->mutex);
    if (!d->reason.isEmpty())
        return {};
    d->readEvents();
    return d->reason.isEmpty() ? d->rootSize : QSize();
}

QImage XcbShmScreenGrabber::grab(const QRect& nativeRect)
{
    QMutexLocker lock(&d->mutex);
    if (!d->reason.isEmpty())
        return {};
    d->readEvents();
    if (!d->reason.isEmpty())
        return {};
    // The result can be smaller than asked: x -10 with width 100 becomes x 0 with width 90.
    const QRect rect = nativeRect.intersected(QRect(QPoint(0, 0), d->rootSize));
    if (rect.isEmpty())
        return {};
    QImage image = d->frames->take(rect.size());
    if (image.isNull()) {
        qWarning() << "[platform] screen grab of" << rect << "failed: no memory for the image";
        return {};
    }
    // Bands of whole rows, each within the segment: the image's own rows are written in place.
    const int rowsPerBand = int(std::clamp<qsizetype>(d->segmentBytes / (qsizetype(rect.width()) * 4), 1, rect.height()));
    for (int top = 0; top < rect.height(); top += rowsPerBand) {
        const int rows = std::min(rowsPerBand, rect.height() - top);
        // Wraps the image's rows without copying; bytesPerLine keeps the image's own row spacing.
        QImage band(image.scanLine(top), rect.width(), rows, image.bytesPerLine(), QImage::Format_RGB32);
        if (!d->reader->readInto(QRect(rect.x(), rect.y() + top, rect.width(), rows), &band)) {
            // The failure may come from a resize or a lost connection; taking that in now lets the
            // next call see it.
            d->readEvents();
            qWarning() << "[platform] screen grab of" << rect << "failed:" << d->reader->lastError();
            return {};
        }
    }
    return image;
}

void XcbShmScreenGrabber::prepareFrame(const QSize& size)
{
    d->frames->reserve(size);
}

void XcbShmScreenGrabber::releaseBuffers()
{
    d->frames->release();
}

qsizetype XcbShmScreenGrabber::sharedMemoryBytes() const
{
    QMutexLocker lock(&d->mutex);
    return d->reader ? d->reader->segmentBytes() : 0;
}

qsizetype XcbShmScreenGrabber::keptFrameBytes() const
{
    return d->frames->idleBytes();
}
