/*
 * Copies one monitor's pixels from an X server into a 32-bit image and paints the pointer on top.
 * start() connects, checks the extensions, finds the monitor by name and reserves the segment.
 * After that a grab first drains the pending events, which only set flags, and the flags decide
 * what is fetched again: the desktop when damaged, the pointer shape when changed. The reader and
 * the damage object depend on the connection in Private, so they are released before it. A lost
 * connection or a failed reopening releases everything, and a new start() is needed.
 */
#include "RecorderDesktopDuplication.h"

#include "platform/x11/XcbShmImageReader.h"

#include <QDebug>
#include <QImage>
#include <QScreen>

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// XCB replies and errors are malloc'ed and belong to the caller, hence free() as the deleter. A
// null reply is fine, as unique_ptr does not call its deleter for null.
template<typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template<typename T>
XcbReply<T> adopt(T* reply)
{
    return XcbReply<T>(reply, &std::free);
}

// Paints an XFixes cursor image (premultiplied ARGB) with its top-left corner at (x, y); pixels
// outside the image are skipped.
void drawPointerShape(QImage* image, const QImage& shape, int x, int y)
{
    // x and y may be negative or past the far edge, as the position is not limited to the monitor.
    // The checks per row and column clip a pointer that is partly or wholly elsewhere.
    if (!image || image->isNull() || shape.isNull())
        return;
    for (int row = 0; row < shape.height(); ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= image->height())
            continue;
        const QRgb* src = reinterpret_cast<const QRgb*>(shape.constScanLine(row));
        QRgb* dst = reinterpret_cast<QRgb*>(image->scanLine(ty));
        for (int col = 0; col < shape.width(); ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= image->width())
                continue;
            const QRgb s = src[col];
            const int a = qAlpha(s);
            if (a == 0)
                continue;
            if (a == 255) {
                dst[tx] = s | 0xff000000u;
                continue;
            }
            const QRgb d = dst[tx];
            // The source is premultiplied already, so only the background is scaled: 64 at alpha
            // 128 over 200 gives 64 + 200 · 127 / 255 = 163. The cap guards against a cursor whose
            // colour exceeds its alpha.
            const auto blend = [a](int sc, int dc) { return qMin(255, sc + dc * (255 - a) / 255); };
            dst[tx] = qRgb(blend(qRed(s), qRed(d)), blend(qGreen(s), qGreen(d)), blend(qBlue(s), qBlue(d)));
        }
    }
}

quint8 extensionEventBase(xcb_connection_t* c, xcb_extension_t* extension, bool* present)
{
    // The library caches this data and owns it, so it must not be freed.
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    *present = data && data->present;
    // Event numbers of an extension are assigned by the server at run time, so they can only be
    // recognised relative to this base. The 0 for an absent extension means nothing without its
    // present flag.
    return *present ? data->first_event : 0;
}

} // namespace

// State of one grab. releaseDuplication() drops what depends on the monitor's size and keeps the
// connection, so reopenDuplication() can follow it; releaseDevice() drops the connection too,
// after which only start() can rebuild. Neither touches active, which the callers have to clear
// themselves.
struct RecorderDesktopDuplication::Private
{
    // Our own connection: the grab's round trips and events never mix with Qt's.
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    QString outputName;
    // The monitor in root-window pixels.
    qint32 originX = 0;
    qint32 originY = 0;
    quint32 outputWidth = 0;
    quint32 outputHeight = 0;
    // Reads the monitor's pixels through the shared-memory segment it keeps for them.
    std::unique_ptr<XcbShmImageReader> reader;
    // The size the segment was made for at the last reopen; 0 when there is none.
    quint32 segmentWidth = 0;
    quint32 segmentHeight = 0;
    // Damage on the root window tells whether anything was drawn since the last copy.
    xcb_damage_damage_t damage = 0;
    // True only when the extension is present and its version handshake succeeded. The event base
    // beside it is to be used only then.
    bool hasDamage = false;
    bool hasXfixes = false;
    bool hasRandr = false;
    quint8 damageEventBase = 0;
    quint8 xfixesEventBase = 0;
    quint8 randrEventBase = 0;
    // Starts true so that the first grab reads the desktop. Without DAMAGE it is not cleared, so
    // each grab reads the screen anew.
    bool desktopDirty = true;
    bool pointerShapeDirty = true;
    // Set by a RandR screen change and handled at the next grab, before any pixels are read with
    // the old geometry.
    bool outputChanged = false;
    // The segment holds a desktop image that a grab of an unchanged desktop copies again.
    bool hasDesktop = false;
    QImage pointerShape;
    int pointerHotX = 0;
    int pointerHotY = 0;
    bool hasPointerShape = false;
    bool pointerVisible = false;
    // Top-left corner of the pointer image relative to the monitor, hotspot already subtracted.
    qint32 pointerX = 0;
    qint32 pointerY = 0;
    bool active = false;

    ~Private() { releaseDevice(); }

    void releaseDevice();
    void releaseDuplication();
    bool reopenDuplication();
    bool copyDesktop(QImage* target);
    bool findOutput(const QString& screenName);
    void readEvents();
    void readPointerShape();
    void readPointerPosition();
};

void RecorderDesktopDuplication::Private::releaseDuplication()
{
    // The damage object lives on the server and can only be destroyed while the connection is
    // still there.
    if (connection && damage) {
        xcb_damage_destroy(connection, damage);
        damage = 0;
    }
    if (reader)
        reader->releaseSegment();
    segmentWidth = 0;
    segmentHeight = 0;
}

void RecorderDesktopDuplication::Private::releaseDevice()
{
    // The order matters: the damage and the segment need the connection, and the reader was built
    // on it, so disconnecting comes last.
    releaseDuplication();
    reader.reset();
    if (connection) {
        xcb_disconnect(connection);
        connection = nullptr;
    }
    root = XCB_NONE;
    hasDesktop = false;
    pointerShape = QImage();
    hasPointerShape = false;
    pointerVisible = false;
    hasDamage = hasXfixes = hasRandr = false;
    // Back to the initial values, so a later start() fetches the desktop and the pointer shape
    // instead of relying on what an earlier connection saw.
    desktopDirty = pointerShapeDirty = true;
    outputChanged = false;
}

// Sets the origin, size and name of the monitor called screenName. Without a match the first
// monitor reported is taken, and without any monitor the whole root window; false comes back only
// when the root belongs to none of the server's screens.
bool RecorderDesktopDuplication::Private::findOutput(const QString& screenName)
{
    outputName.clear();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = nullptr;
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == root)
            screen = it.data;
    }
    if (!screen)
        return false;

    bool found = false;
    QString firstName;
    xcb_randr_monitor_info_t first = {};
    if (hasRandr) {
        const auto monitors =
            adopt(xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
        for (auto it = monitors ? xcb_randr_get_monitors_monitors_iterator(monitors.get())
                                : xcb_randr_monitor_info_iterator_t{};
             monitors && it.rem; xcb_randr_monitor_info_next(&it)) {
            const auto atomName =
                adopt(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, it.data->name), nullptr));
            const QString name = atomName ? QString::fromLatin1(xcb_get_atom_name_name(atomName.get()),
                                                                xcb_get_atom_name_name_length(atomName.get()))
                                          : QString();
            // The first monitor is kept as the fallback, and a later match by name overwrites it
            // and ends the search.
            if (!found) {
                first = *it.data;
                firstName = name;
                found = true;
            }
            if (!screenName.isEmpty() && name.compare(screenName, Qt::CaseInsensitive) == 0) {
                first = *it.data;
                firstName = name;
                break;
            }
        }
    }
    if (found) {
        originX = first.x;
        originY = first.y;
        outputWidth = first.width;
        outputHeight = first.height;
        outputName = firstName;
    } else {
        // A server without monitors to report is one screen: the root window.
        originX = 0;
        originY = 0;
        outputWidth = screen->width_in_pixels;
        outputHeight = screen->height_in_pixels;
        outputName = QStringLiteral("root");
    }
    // Never read outside the root window, whatever a monitor claims.
    const qint32 right = qMin<qint32>(originX + qint32(outputWidth), screen->width_in_pixels);
    const qint32 bottom = qMin<qint32>(originY + qint32(outputHeight), screen->height_in_pixels);
    // Both far edges were taken from the unclamped origin, so a part cut off on the left or top
    // shortens the size too: x = -100 with width 1920 gives right = 1820, then origin 0 and width
    // 1820. A monitor wholly outside the root ends up with size 0.
    originX = qMax(0, originX);
    originY = qMax(0, originY);
    outputWidth = quint32(qMax(0, right - originX));
    outputHeight = quint32(qMax(0, bottom - originY));
    return true;
}

// Needs the geometry findOutput() has set and a live connection and reader. It first lets go of
// the old segment and damage object, so it serves both the first opening and a change of monitor
// size.
bool RecorderDesktopDuplication::Private::reopenDuplication()
{
    releaseDuplication();
    if (!connection || root == XCB_NONE || !reader) {
        qWarning() << "[ScreenRecorder] reopen desktop duplication aborted: output or device is null";
        return false;
    }
    // Also catches the zero size that findOutput() gives for a monitor outside the root window.
    if (outputWidth < 2 || outputHeight < 2) {
        qWarning() << "[ScreenRecorder] desktop duplication output too small:" << outputWidth << outputHeight;
        return false;
    }
    // A server on another machine cannot attach our memory: that fails here, not on every grab.
    if (!reader->reserve(QSize(int(outputWidth), int(outputHeight)))) {
        qWarning() << "[ScreenRecorder] DuplicateOutput failed:" << reader->lastError();
        releaseDuplication();
        return false;
    }
    segmentWidth = outputWidth;
    segmentHeight = outputHeight;
    // NON_EMPTY reports once when the damaged region stops being empty, not for each drawing. It
    // stays silent afterwards until the region is emptied, which grabFrameInto() does with
    // xcb_damage_subtract().
    if (hasDamage) {
        damage = xcb_generate_id(connection);
        xcb_damage_create(connection, damage, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    }
    // The new segment holds no picture yet, so the next grab has to read one.
    desktopDirty = true;
    // Creating the damage object has no reply to wait for; the flush sends it off now rather than
    // with some later request.
    xcb_flush(connection);
    return true;
}

bool RecorderDesktopDuplication::Private::copyDesktop(QImage* target)
{
    if (!connection || !reader || !segmentWidth) {
        qWarning() << "[ScreenRecorder] desktop duplication copy aborted: texture or context is null";
        return false;
    }
    // Uses the segment's size rather than the output's, as the targets are checked against the
    // same numbers. A failed read leaves hasDesktop alone, so an earlier image still counts as
    // present.
    if (!reader->readInto(QRect(originX, originY, int(segmentWidth), int(segmentHeight)), target)) {
        qWarning() << "[ScreenRecorder] desktop duplication map failed:" << reader->lastError();
        return false;
    }
    hasDesktop = true;
    return true;
}

void RecorderDesktopDuplication::Private::readEvents()
{
    // Polling does not block, and draining the queue folds any number of events into a single flag
    // each.
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        const quint8 type = raw->response_type & 0x7f;
        // The hasDamage test is needed: errors arrive here as type 0, which would match the base 0
        // of an absent extension.
        if (hasDamage && type == damageEventBase + XCB_DAMAGE_NOTIFY)
            desktopDirty = true;
        else if (hasXfixes && type == xfixesEventBase + XCB_XFIXES_CURSOR_NOTIFY)
            pointerShapeDirty = true;
        else if (hasRandr && type == randrEventBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY)
            outputChanged = true;
        std::free(raw);
    }
}

void RecorderDesktopDuplication::Private::readPointerShape()
{
    xcb_generic_error_t* rawError = nullptr;
    const auto reply = adopt(xcb_xfixes_get_cursor_image_reply(
        connection, xcb_xfixes_get_cursor_image(connection), &rawError));
    const auto error = adopt(rawError);
    // The dirty flag stays set here, so the next grab asks again, and a shape read earlier goes on
    // being painted meanwhile.
    if (!reply) {
        qWarning() << "[ScreenRecorder] GetFramePointerShape failed:" << (error ? int(error->error_code) : -1);
        return;
    }
    pointerShapeDirty = false;
    const int width = reply->width, height = reply->height;
    // The reply's real length is compared with width × height, so the copy below cannot run past
    // the end of the reply.
    const int available = xcb_xfixes_get_cursor_image_cursor_image_length(reply.get());
    if (width <= 0 || height <= 0 || available < width * height) {
        pointerShape = QImage();
        hasPointerShape = false;
        return;
    }
    QImage shape(width, height, QImage::Format_ARGB32_Premultiplied);
    const quint32* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    for (int y = 0; y < height; ++y)
        std::memcpy(shape.scanLine(y), pixels + y * width, size_t(width) * 4);
    pointerShape = shape;
    pointerHotX = reply->xhot;
    pointerHotY = reply->yhot;
    hasPointerShape = true;
}

void RecorderDesktopDuplication::Private::readPointerPosition()
{
    const auto reply =
        adopt(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    if (!reply)
        return;
    // False when the pointer is on another X screen, where its root coordinates would mean nothing
    // for this root.
    pointerVisible = reply->same_screen;
    // Turns root coordinates into monitor coordinates: the pointer at 1930 with hotspot 4 on a
    // monitor starting at 1920 gives 1930 - 4 - 1920 = 6.
    pointerX = reply->root_x - pointerHotX - originX;
    pointerY = reply->root_y - pointerHotY - originY;
}

RecorderDesktopDuplication::RecorderDesktopDuplication() : d(new Private) {}

RecorderDesktopDuplication::~RecorderDesktopDuplication()
{
    delete d;
}

bool RecorderDesktopDuplication::isActive() const
{
    return d && d->active;
}

bool RecorderDesktopDuplication::start(QScreen* screen)
{
    if (!d) {
        qWarning() << "[ScreenRecorder] desktop duplication start aborted: state is null";
        return false;
    }
    // Whatever ran before is closed first, so a start that fails, even for a null screen, leaves
    // the grab inactive rather than on the old monitor.
    d->active = false;
    d->releaseDevice();
    if (!screen) {
        qWarning() << "[ScreenRecorder] desktop duplication start aborted: screen is null";
        return false;
    }

    int screenNumber = 0;
    d->connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() does not return null on failure but a connection in an error state, which
    // still has to be disconnected; releaseDevice() does that.
    if (const int error = xcb_connection_has_error(d->connection)) {
        qWarning() << "[ScreenRecorder] desktop duplication X connection failed:" << error;
        d->releaseDevice();
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(d->connection);
    auto roots = xcb_setup_roots_iterator(setup);
    // The display string may name a screen other than the first, so the iterator is moved on to
    // that number.
    for (int i = 0; i < screenNumber && roots.rem; ++i)
        xcb_screen_next(&roots);
    if (!roots.rem) {
        qWarning() << "[ScreenRecorder] desktop duplication found no X screen" << screenNumber;
        d->releaseDevice();
        return false;
    }
    d->root = roots.data->root;

    d->reader = std::make_unique<XcbShmImageReader>(d->connection, d->root);
    if (!d->reader->usesSharedMemory()) {
        qWarning() << "[ScreenRecorder] desktop duplication unavailable: the X server has no MIT-SHM";
        d->releaseDevice();
        return false;
    }
    // Only 0x??RRGGBB screens are recorded from here; others take the pipeline's Qt grab.
    if (!d->reader->copiesWithoutConversion()) {
        const xcb_screen_t* s = roots.data;
        qWarning() << "[ScreenRecorder] desktop duplication texture format unsupported" << int(s->root_depth)
                   << s->width_in_pixels << s->height_in_pixels;
        d->releaseDevice();
        return false;
    }

    // Each extension answers only after its version handshake.
    d->damageEventBase = extensionEventBase(d->connection, &xcb_damage_id, &d->hasDamage);
    if (d->hasDamage) {
        d->hasDamage = adopt(xcb_damage_query_version_reply(
                                 d->connection,
                                 xcb_damage_query_version(d->connection, XCB_DAMAGE_MAJOR_VERSION,
                                                          XCB_DAMAGE_MINOR_VERSION),
                                 nullptr)) != nullptr;
    }
    d->xfixesEventBase = extensionEventBase(d->connection, &xcb_xfixes_id, &d->hasXfixes);
    if (d->hasXfixes) {
        d->hasXfixes = adopt(xcb_xfixes_query_version_reply(
                                 d->connection, xcb_xfixes_query_version(d->connection, 4, 0), nullptr)) != nullptr;
    }
    // Asks for an event whenever the displayed cursor changes, so its image is fetched on a change
    // and not on each grab.
    if (d->hasXfixes)
        xcb_xfixes_select_cursor_input(d->connection, d->root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    d->randrEventBase = extensionEventBase(d->connection, &xcb_randr_id, &d->hasRandr);
    if (d->hasRandr) {
        const auto version = adopt(
            xcb_randr_query_version_reply(d->connection, xcb_randr_query_version(d->connection, 1, 5), nullptr));
        // Monitors came with RandR 1.5; older servers are treated as one screen.
        d->hasRandr = version && (version->major_version > 1 || version->minor_version >= 5);
    }
    if (d->hasRandr)
        xcb_randr_select_input(d->connection, d->root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);

    qDebug() << "[ScreenRecorder] desktop duplication extensions damage" << d->hasDamage << "xfixes" << d->hasXfixes
             << "randr" << d->hasRandr;
    d->findOutput(screen->name());
    // A different name is not an error: the grab goes on with the monitor findOutput() fell back
    // to, and the log tells which one.
    if (d->outputName.compare(screen->name(), Qt::CaseInsensitive) != 0) {
        qWarning() << "[ScreenRecorder] desktop duplication output name fallback" << screen->name() << "->"
                   << d->outputName;
    }
    if (!d->reopenDuplication()) {
        d->releaseDevice();
        return false;
    }
    // Set last, once the segment is reserved, because frameSize() and the grabs rely on it.
    d->active = true;
    qWarning() << "[ScreenRecorder] desktop duplication output" << d->outputName << "origin" << d->originX
               << d->originY;
    return true;
}

void RecorderDesktopDuplication::stop()
{
    if (!d)
        return;
    d->active = false;
    d->releaseDevice();
}

QSize RecorderDesktopDuplication::frameSize() const
{
    if (!d || !d->active)
        return QSize();
    // The segment's size, which can change when a grab reopens after a screen change. Callers have
    // to ask again before preparing the next target.
    return QSize(int(d->segmentWidth), int(d->segmentHeight));
}

bool RecorderDesktopDuplication::grabFrame(QImage* out)
{
    if (!out) {
        qWarning() << "[ScreenRecorder] desktop duplication grab aborted: out frame is null";
        return false;
    }
    const QSize size = frameSize();
    if (size.isEmpty())
        return false;
    // The caller's image is reused when it is its own and of the right size.
    if (out->size() != size || out->format() != QImage::Format_RGB32 || !out->isDetached())
        *out = QImage(size, QImage::Format_RGB32);
    if (out->isNull())
        return false;
    // A failed grab may have left the pixels half written, so out is made null instead of keeping
    // them.
    if (grabFrameInto(out))
        return true;
    *out = QImage();
    return false;
}

bool RecorderDesktopDuplication::grabFrameInto(QImage* target)
{
    if (!target) {
        qWarning() << "[ScreenRecorder] desktop duplication grab aborted: out frame is null";
        return false;
    }
    if (!d || !d->active)
        return false;
    if (!d->connection || !d->reader || !d->segmentWidth) {
        qWarning() << "[ScreenRecorder] desktop duplication grab aborted: duplication is null";
        d->active = false;
        return false;
    }
    // An XCB connection does not recover from an error, so there is nothing to retry and
    // everything is released.
    if (const int error = xcb_connection_has_error(d->connection)) {
        qWarning() << "[ScreenRecorder] desktop duplication connection lost:" << error;
        d->active = false;
        d->releaseDevice();
        return false;
    }

    // Events come first, since the flags they set decide on reopening and on what is read below.
    d->readEvents();
    if (d->outputChanged) {
        // The screen was resized or rearranged: measure the monitor again and start over.
        qWarning() << "[ScreenRecorder] desktop duplication access lost, reopening";
        d->outputChanged = false;
        // A copy is needed: findOutput() takes the name by reference and clears outputName at
        // once, so passing the member itself would leave nothing to search for.
        const QString name = d->outputName;
        d->hasDesktop = false;
        if (!d->findOutput(name) || !d->reopenDuplication()) {
            d->active = false;
            d->releaseDevice();
        }
        // No frame even after a successful reopening, because target was made for the old size.
        // isActive() stays true then, which tells the caller to try again.
        return false;
    }
    if (target->size() != QSize(int(d->segmentWidth), int(d->segmentHeight))
        || target->format() != QImage::Format_RGB32) {
        qWarning() << "[ScreenRecorder] desktop duplication grab aborted: frame size" << target->size()
                   << "format" << target->format();
        return false;
    }

    bool copied = false;
    // hasDesktop is tested as well, since without a first image there is nothing in the segment to
    // repeat.
    if (d->desktopDirty || !d->hasDesktop) {
        // Cleared before the copy, so drawing during the copy damages the region again.
        if (d->hasDamage) {
            // Emptying the region also arms the next notification. Without DAMAGE this is skipped
            // and desktopDirty stays true.
            xcb_damage_subtract(d->connection, d->damage, XCB_NONE, XCB_NONE);
            d->desktopDirty = false;
        }
        copied = d->copyDesktop(target);
        if (!copied && !d->hasDesktop) {
            // Never a first image: recording nothing would look like success to the caller.
            d->active = false;
            d->releaseDevice();
            return false;
        }
    }
    // Nothing new (or the read failed): the segment still holds the last desktop image.
    if (!copied && !d->reader->copyLastRead(target) && !d->copyDesktop(target))
        return false;
    // A missing shape is asked for again on each grab, even with no change reported, so a failed
    // first read or an empty cursor does not last.
    if (d->hasXfixes && (d->pointerShapeDirty || !d->hasPointerShape))
        d->readPointerShape();
    // Has to follow the shape, because the position is computed with the hotspot
    // readPointerShape() stores.
    d->readPointerPosition();

    // The pointer goes into target and not into the segment, so the next copy of an unchanged
    // desktop starts without the old pointer and leaves no trail.
    if (d->pointerVisible && d->hasPointerShape)
        drawPointerShape(target, d->pointerShape, d->pointerX, d->pointerY);
    return true;
}
