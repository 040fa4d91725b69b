/*
 * Fetches root-window pixels and turns the server's rows into opaque 32-bit RGB. Construction
 * settles once, in readLayout, how the pixels are laid out and whether they can be read; a
 * non-empty reason then makes reserve and the reads fail with that text. A read is checked in
 * Private::readInto, goes through readShared when ensureSegment provides a segment and through
 * readPlain otherwise, and both end in fill, which checks the byte count before convertRows writes
 * the target. lastSharedSize is set only after a shared read has succeeded, which is what lets
 * copyLastRead convert the segment again.
 */
#include "platform/x11/XcbShmImageReader.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>
#include <cerrno>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cstring>

namespace {

// xcb hands out replies and errors as malloc'ed blocks that the caller frees, so they need
// std::free and not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// One colour channel of a true-colour pixel: where it sits, and its values widened to 8 bits.
struct Channel {
    quint32 mask = 0;
    int shift = 0;
    int bits = 0;
    // Indexed by the channel's value after widen has cut it to at most 8 bits; for narrower
    // channels the entries from 1 << bits upwards stay 0 and are not reached.
    std::array<quint8, 256> to8 = {};

    bool setMask(quint32 m)
    {
        mask = m;
        // __builtin_ctz has no defined result for 0, so an empty mask has to leave here.
        if (!m)
            return false;
        shift = __builtin_ctz(m);
        // The test below looks at bits >= 32 first, as shifting a 32-bit one by 32 is undefined.
        // 0xf800 gives shift 11 and bits 5, and 0xf800 >> 11 is 31, equal to (1 << 5) - 1; a mask
        // with a gap such as 0x5 gives 5 against 3 and is refused.
        bits = __builtin_popcount(m);
        // A channel is one run of bits.
        if (bits >= 32 || (m >> shift) != (quint32(1) << bits) - 1)
            return false;
        // Narrow channels (depth 15 and 16) repeat their bits downwards, so that their darkest
        // and brightest values become 0 and 255; wide ones (depth 30) keep their top 8 bits.
        const int used = qMin(bits, 8);
        const int levels = 1 << used;
        for (int v = 0; v < levels; ++v) {
            // With 5 bits the first copy is shifted left by 3 and the second right by 2: 31 gives
            // 248 | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0.
            int out = 0;
            for (int filled = 0; filled < 8; filled += used)
                out |= (filled <= 8 - used) ? v << (8 - used - filled) : v >> (filled - (8 - used));
            to8[size_t(v)] = quint8(out);
        }
        return true;
    }
    quint8 widen(quint32 pixel) const
    {
        quint32 v = (pixel & mask) >> shift;
        // The table has 256 entries, so wider values lose their low bits first: a 10-bit 1023
        // becomes 255 and 512 becomes 128.
        if (bits > 8)
            v >>= bits - 8;
        return to8[v];
    }
};

// How the server lays out Z-pixmap images of the root window.
struct Layout {
    int depth = 0;
    int bitsPerPixel = 0;
    int scanlinePad = 0;
    Channel red, green, blue;
    bool plainRgb32 = false;

    // Rounds a row up to the scanline pad, which is counted in bits. Three pixels of 24 bits take
    // 72 bits, a 32-bit pad makes that 96, and the stride is 12 bytes. The pad must not be 0,
    // which readLayout checks.
    qsizetype stride(int width) const
    {
        const qsizetype bits = qsizetype(width) * bitsPerPixel;
        return (bits + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
    }
    qsizetype bytes(const QSize& size) const { return stride(size.width()) * size.height(); }
};

// Fills image (Format_RGB32, the rectangle's size) from server rows stride bytes apart.
void convertRows(const Layout& layout, const uchar* src, qsizetype stride, QImage* image)
{
    // The caller has to make sure that src holds height rows of stride bytes. The image has a row
    // length of its own, so both row pointers are worked out anew for each y.
    const int width = image->width(), height = image->height();
    if (layout.plainRgb32) {
        // The server leaves the top byte of depth-24 pixels undefined; RGB32 wants it opaque.
        for (int y = 0; y < height; ++y) {
            const quint32* row = reinterpret_cast<const quint32*>(src + y * stride);
            quint32* dst = reinterpret_cast<quint32*>(image->scanLine(y));
            int x = 0;
#if defined(__SSE2__)
            // A full-screen frame is 8 MB per read: four pixels per step keep it at memory speed.
            const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
            // The loads and stores are the unaligned kind, since a row need not start on a 16-byte
            // boundary. With width 10 this loop covers x 0 to 7 and the one below the last 2;
            // without SSE2 that one does the whole row.
            for (; x + 4 <= width; x += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(v, opaque));
            }
#endif
            for (; x < width; ++x)
                dst[x] = row[x] | 0xff000000u;
        }
        return;
    }
    const int bytesPerPixel = layout.bitsPerPixel / 8;
    for (int y = 0; y < height; ++y) {
        const uchar* row = src + y * stride;
        QRgb* dst = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Least significant byte first, as the reader only accepts that order.
            const uchar* p = row + x * bytesPerPixel;
            // Joining starts at the last byte: 0x00 0xf8 in memory becomes 0xf800. Going byte by
            // byte also handles 3-byte pixels, which do not line up with 32-bit words.
            quint32 pixel = 0;
            for (int b = bytesPerPixel - 1; b >= 0; --b)
                pixel = pixel << 8 | p[b];
            dst[x] = qRgb(layout.red.widen(pixel), layout.green.widen(pixel), layout.blue.widen(pixel));
        }
    }
}

} // namespace

struct XcbShmImageReader::Private {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    Layout layout;
    // Empty while reads are possible; set during construction and not changed afterwards.
    QString reason;
    QString lastError;
    bool sharedMemory = false;
    // The segment the server writes into; kept across reads.
    xcb_shm_seg_t segment = 0;
    // Our own mapping of segment. Both are set only after the server has answered the attach, and
    // release clears them together with capacity.
    void* address = nullptr;
    qsizetype capacity = 0;
    // The size of the last read that went through the segment and is still in it; empty when
    // there is none.
    QSize lastSharedSize;

    QString readLayout();
    bool ensureSegment(qsizetype bytes);
    void release();
    bool readShared(const QRect& rect, QImage* target);
    bool readPlain(const QRect& rect, QImage* target);
    // Fills target (of the read's size) from the server's rows at data, of which available
    // bytes arrived.
    bool fill(const uchar* data, qsizetype available, QImage* target);
    bool readInto(const QRect& rect, QImage* target);
};

// Fills layout from the setup data that xcb received on connecting, so it costs no round trip.
// Returns an empty string when convertRows can handle the root's pixels, else the reason that
// blocks the reads.
QString XcbShmImageReader::Private::readLayout()
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = nullptr;
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == root)
            screen = it.data;
    }
    if (!screen)
        return QStringLiteral("the window is not a root window of the X server");
    layout.depth = screen->root_depth;
    // If no format has the root's depth, bitsPerPixel stays 0 and the check for 16, 24 or 32 below
    // refuses the screen.
    const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
    for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i) {
        if (formats[i].depth == screen->root_depth) {
            layout.bitsPerPixel = formats[i].bits_per_pixel;
            layout.scanlinePad = formats[i].scanline_pad;
        }
    }
    const xcb_visualtype_t* visual = nullptr;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem && !visual; xcb_depth_next(&depth)) {
        for (auto v = xcb_depth_visuals_iterator(depth.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual) {
                visual = v.data;
                break;
            }
        }
    }
    const QString what =
        QStringLiteral("screens of depth %1 (%2 bits per pixel)").arg(layout.depth).arg(layout.bitsPerPixel);
    if (!visual || (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
        return QStringLiteral("%1 with a colour palette cannot be read as RGB").arg(what);
    if (layout.bitsPerPixel != 16 && layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32)
        return QStringLiteral("%1 are not supported").arg(what);
    // stride divides by the pad and then turns bits into bytes, so the pad must be neither 0 nor a
    // fraction of a byte.
    if (layout.scanlinePad < 8 || layout.scanlinePad % 8 != 0)
        return QStringLiteral("%1 with a scanline pad of %2 bits are not supported").arg(what).arg(layout.scanlinePad);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return QStringLiteral("%1 sent most significant byte first are not supported").arg(what);
    // The test also fills the channels' widening tables. A refused mask ends it early, and the
    // reason returned then keeps reads away from the half-filled layout.
    if (!layout.red.setMask(visual->red_mask) || !layout.green.setMask(visual->green_mask) ||
        !layout.blue.setMask(visual->blue_mask))
        return QStringLiteral("%1 with colour masks %3 %4 %5 are not supported")
            .arg(what)
            .arg(visual->red_mask, 0, 16)
            .arg(visual->green_mask, 0, 16)
            .arg(visual->blue_mask, 0, 16);
    layout.plainRgb32 = layout.bitsPerPixel == 32 && visual->red_mask == 0xff0000 &&
                        visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
    return {};
}

// A segment that is large enough is kept; a smaller one is released before its successor is made,
// so after a failure there is none. A failed shmget or shmat leaves sharedMemory on and the next
// read tries again, while a refused attach turns it off.
bool XcbShmImageReader::Private::ensureSegment(qsizetype bytes)
{
    if (segment && capacity >= bytes)
        return true;
    release();
    const int id = shmget(IPC_PRIVATE, size_t(bytes), IPC_CREAT | 0600);
    if (id < 0) {
        lastError = QStringLiteral("shmget failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    void* mapped = shmat(id, nullptr, 0);
    if (mapped == reinterpret_cast<void*>(-1)) {
        // The message is built before shmctl runs, as that call may change errno. Nothing is
        // attached yet, so marking the id frees the segment at once.
        lastError = QStringLiteral("shmat failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    // The checked attach waits for the server's answer, so the id is marked for removal only after
    // the server has dealt with it; some systems refuse new attaches to a marked segment. The last
    // argument, 0, asks for write access, which the server needs to store pixels.
    const xcb_shm_seg_t seg = xcb_generate_id(connection);
    // A server on another machine, or one that may not open our memory, refuses here.
    Reply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_shm_attach_checked(connection, seg, quint32(id), 0)));
    // Marked for removal now, so the memory goes away with the last detach even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        lastError = QStringLiteral("MIT-SHM attach error %1").arg(int(error->error_code));
        // The id is already marked, so undoing our mapping is enough to free the memory.
        shmdt(mapped);
        sharedMemory = false;
        return false;
    }
    segment = seg;
    address = mapped;
    capacity = bytes;
    lastSharedSize = QSize();
    return true;
}

void XcbShmImageReader::Private::release()
{
    if (segment) {
        // The flush sends the detach now. Left in xcb's output buffer, it would keep the server
        // attached, and the memory in use, until some later request went out.
        xcb_shm_detach(connection, segment);
        xcb_flush(connection);
        segment = 0;
    }
    if (address) {
        shmdt(address);
        address = nullptr;
    }
    capacity = 0;
    lastSharedSize = QSize();
}

bool XcbShmImageReader::Private::readShared(const QRect& rect, QImage* target)
{
    // The server is about to overwrite the segment, so the earlier read stops counting before the
    // request goes out; if this one fails, copyLastRead refuses.
    lastSharedSize = QSize();
    xcb_generic_error_t* rawError = nullptr;
    // The pixels land at offset 0 of the segment and the reply carries only their byte count, so
    // the segment may be read once the reply is here. With neither reply nor error the code
    // reported is -1.
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        connection,
        xcb_shm_get_image(connection, root, qint16(rect.x()), qint16(rect.y()), quint16(rect.width()),
                          quint16(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
        &rawError));
    Reply<xcb_generic_error_t> error(rawError);
    if (!reply) {
        lastError = QStringLiteral("MIT-SHM GetImage error %1").arg(error ? int(error->error_code) : -1);
        return false;
    }
    if (!fill(static_cast<const uchar*>(address), reply->size, target))
        return false;
    lastSharedSize = rect.size();
    return true;
}

bool XcbShmImageReader::Private::readPlain(const QRect& rect, QImage* target)
{
    // These pixels arrive inside the reply and leave the segment alone. Its size is forgotten all
    // the same, because its picture is no longer that of the last read.
    lastSharedSize = QSize();
    xcb_generic_error_t* rawError = nullptr;
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, qint16(rect.x()), qint16(rect.y()),
                      quint16(rect.width()), quint16(rect.height()), ~0u),
        &rawError));
    Reply<xcb_generic_error_t> error(rawError);
    if (!reply) {
        lastError = QStringLiteral("GetImage error %1").arg(error ? int(error->error_code) : -1);
        return false;
    }
    return fill(xcb_get_image_data(reply.get()), xcb_get_image_data_length(reply.get()), target);
}

bool XcbShmImageReader::Private::fill(const uchar* data, qsizetype available, QImage* target)
{
    // A 1920 by 1080 target at 32 bits per pixel needs 7680 * 1080 = 8294400 bytes. With fewer,
    // convertRows would read past what arrived, so the target is left untouched.
    const qsizetype stride = layout.stride(target->width());
    if (available < stride * target->height()) {
        lastError =
            QStringLiteral("the server sent %1 bytes, %2 expected").arg(available).arg(stride * target->height());
        return false;
    }
    convertRows(layout, data, stride, target);
    return true;
}

bool XcbShmImageReader::Private::readInto(const QRect& rect, QImage* target)
{
    if (!reason.isEmpty()) {
        lastError = reason;
        return false;
    }
    if (rect.isEmpty()) {
        lastError = QStringLiteral("an empty rectangle");
        return false;
    }
    // The requests cast positions to qint16 and sizes to quint16. Within these bounds the largest
    // position is 32767 and the largest size 32768, and both fit.
    if (rect.left() < 0 || rect.top() < 0 || rect.right() > 32767 || rect.bottom() > 32767) {
        lastError = QStringLiteral("the rectangle lies outside the X coordinate range");
        return false;
    }
    if (!target || target->size() != rect.size() || target->format() != QImage::Format_RGB32) {
        lastError = QStringLiteral("the target is not a Format_RGB32 image of the rectangle's size");
        return false;
    }
    // GetImage steps in only when no segment can be had; a failure of readShared itself goes back
    // to the caller.
    if (sharedMemory && ensureSegment(layout.bytes(rect.size())))
        return readShared(rect, target);
    // No shared memory (any more), or none to be had this time: the server sends the pixels.
    return readPlain(rect, target);
}

XcbShmImageReader::XcbShmImageReader(xcb_connection_t* connection, quint32 root, bool allowSharedMemory)
    : d(std::make_unique<Private>())
{
    d->connection = connection;
    d->root = root;
    if (!connection || xcb_connection_has_error(connection)) {
        d->reason = QStringLiteral("no connection to the X server");
        return;
    }
    // Sharing is looked into even when this gives a reason, since usesSharedMemory answers
    // separately; reserve and the reads test the reason first.
    d->reason = d->readLayout();
    if (!allowSharedMemory)
        return;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (shm && shm->present) {
        Reply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
        d->sharedMemory = version != nullptr;
    }
}

XcbShmImageReader::~XcbShmImageReader()
{
    // Detaching needs a working connection; on a broken one only our own mapping is undone.
    if (d->connection && !xcb_connection_has_error(d->connection))
        d->release();
    else if (d->address)
        shmdt(d->address);
}

QString XcbShmImageReader::unavailableReason() const
{
    return d->reason;
}

bool XcbShmImageReader::usesSharedMemory() const
{
    return d->sharedMemory;
}

bool XcbShmImageReader::copiesWithoutConversion() const
{
    return d->reason.isEmpty() && d->layout.plainRgb32;
}

bool XcbShmImageReader::reserve(const QSize& size)
{
    if (!d->reason.isEmpty()) {
        d->lastError = d->reason;
        return false;
    }
    if (!d->sharedMemory) {
        d->lastError = QStringLiteral("the X server does not share memory with this process");
        return false;
    }
    // Growing the segment drops the pixels it held, so copyLastRead then fails until the next
    // shared read.
    return d->ensureSegment(d->layout.bytes(size));
}

QImage XcbShmImageReader::read(const QRect& rect)
{
    if (!d->reason.isEmpty()) {
        d->lastError = d->reason;
        return {};
    }
    // Checked before the image is allocated, so a bad rectangle costs no memory; Private::readInto
    // repeats the checks because it is also called directly.
    if (rect.isEmpty()) {
        d->lastError = QStringLiteral("an empty rectangle");
        return {};
    }
    if (rect.left() < 0 || rect.top() < 0 || rect.right() > 32767 || rect.bottom() > 32767) {
        d->lastError = QStringLiteral("the rectangle lies outside the X coordinate range");
        return {};
    }
    QImage image(rect.size(), QImage::Format_RGB32);
    if (image.isNull()) {
        d->lastError = QStringLiteral("no memory for a %1x%2 image").arg(rect.width()).arg(rect.height());
        return {};
    }
    if (!d->readInto(rect, &image))
        return {};
    return image;
}

bool XcbShmImageReader::readInto(const QRect& rect, QImage* target)
{
    return d->readInto(rect, target);
}

bool XcbShmImageReader::copyLastRead(QImage* target)
{
    if (!d->segment || !d->address || d->lastSharedSize.isEmpty() || !target
        || target->size() != d->lastSharedSize || target->format() != QImage::Format_RGB32) {
        d->lastError = QStringLiteral("no earlier read of this size is kept");
        return false;
    }
    // The segment holds rows in the server's layout, not finished RGB32, so the copy runs the
    // whole conversion again.
    convertRows(d->layout, static_cast<const uchar*>(d->address), d->layout.stride(target->width()), target);
    return true;
}

QString XcbShmImageReader::lastError() const
{
    return d->lastError;
}

qsizetype XcbShmImageReader::segmentBytes() const
{
    return d->capacity;
}

void XcbShmImageReader::releaseSegment()
{
    d->release();
}
