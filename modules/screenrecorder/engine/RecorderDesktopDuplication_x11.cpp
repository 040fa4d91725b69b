#include "RecorderDesktopDuplication.h"

#include <QDebug>
#include <QImage>
#include <QScreen>

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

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
            const auto blend = [a](int sc, int dc) { return qMin(255, sc + dc * (255 - a) / 255); };
            dst[tx] = qRgb(blend(qRed(s), qRed(d)), blend(qGreen(s), qGreen(d)), blend(qBlue(s), qBlue(d)));
        }
    }
}

quint8 extensionEventBase(xcb_connection_t* c, xcb_extension_t* extension, bool* present)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    *present = data && data->present;
    return *present ? data->first_event : 0;
}

} // namespace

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
    // Shared-memory segment the server writes the monitor's pixels into; sized to the monitor.
    xcb_shm_seg_t segment = 0;
    int segmentId = -1;
    void* segmentAddress = nullptr;
    quint32 segmentWidth = 0;
    quint32 segmentHeight = 0;
    // Damage on the root window tells whether anything was drawn since the last copy.
    xcb_damage_damage_t damage = 0;
    bool hasDamage = false;
    bool hasXfixes = false;
    bool hasRandr = false;
    quint8 damageEventBase = 0;
    quint8 xfixesEventBase = 0;
    quint8 randrEventBase = 0;
    bool desktopDirty = true;
    bool pointerShapeDirty = true;
    bool outputChanged = false;
    QImage lastDesktopImage;
    QImage pointerShape;
    int pointerHotX = 0;
    int pointerHotY = 0;
    bool hasPointerShape = false;
    bool pointerVisible = false;
    qint32 pointerX = 0;
    qint32 pointerY = 0;
    bool active = false;

    ~Private() { releaseDevice(); }

    void releaseDevice();
    void releaseDuplication();
    bool reopenDuplication();
    bool copyDesktop();
    bool findOutput(const QString& screenName);
    bool pixelFormatSupported() const;
    void readEvents();
    void readPointerShape();
    void readPointerPosition();
};

void RecorderDesktopDuplication::Private::releaseDuplication()
{
    if (connection && damage) {
        xcb_damage_destroy(connection, damage);
        damage = 0;
    }
    if (connection && segment) {
        xcb_shm_detach(connection, segment);
        xcb_flush(connection);
        segment = 0;
    }
    if (segmentAddress) {
        shmdt(segmentAddress);
        segmentAddress = nullptr;
    }
    segmentId = -1;
    segmentWidth = 0;
    segmentHeight = 0;
}

void RecorderDesktopDuplication::Private::releaseDevice()
{
    releaseDuplication();
    if (connection) {
        xcb_disconnect(connection);
        connection = nullptr;
    }
    root = XCB_NONE;
    lastDesktopImage = QImage();
    pointerShape = QImage();
    hasPointerShape = false;
    pointerVisible = false;
    hasDamage = hasXfixes = hasRandr = false;
    desktopDirty = pointerShapeDirty = true;
    outputChanged = false;
}

bool RecorderDesktopDuplication::Private::pixelFormatSupported() const
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    const xcb_screen_t* screen = nullptr;
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == root)
            screen = it.data;
    }
    if (!screen)
        return false;
    bool thirtyTwoBits = false;
    const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
    for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i) {
        if (formats[i].depth == screen->root_depth)
            thirtyTwoBits = formats[i].bits_per_pixel == 32;
    }
    // Pixels must be 0x??RRGGBB words, which is Format_RGB32 once the top byte is set.
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id == screen->root_visual)
                return thirtyTwoBits && visual.data->red_mask == 0xff0000 && visual.data->green_mask == 0xff00 &&
                       visual.data->blue_mask == 0xff;
        }
    }
    return false;
}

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
    originX = qMax(0, originX);
    originY = qMax(0, originY);
    outputWidth = quint32(qMax(0, right - originX));
    outputHeight = quint32(qMax(0, bottom - originY));
    return true;
}

bool RecorderDesktopDuplication::Private::reopenDuplication()
{
    releaseDuplication();
    if (!connection || root == XCB_NONE) {
        qWarning() << "[ScreenRecorder] reopen desktop duplication aborted: output or device is null";
        return false;
    }
    if (outputWidth < 2 || outputHeight < 2) {
        qWarning() << "[ScreenRecorder] desktop duplication output too small:" << outputWidth << outputHeight;
        return false;
    }
    const size_t bytes = size_t(outputWidth) * outputHeight * 4;
    segmentId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segmentId < 0) {
        qWarning() << "[ScreenRecorder] desktop duplication shmget failed:" << std::strerror(errno);
        return false;
    }
    segmentAddress = shmat(segmentId, nullptr, 0);
    if (segmentAddress == reinterpret_cast<void*>(-1)) {
        qWarning() << "[ScreenRecorder] desktop duplication shmat failed:" << std::strerror(errno);
        segmentAddress = nullptr;
        shmctl(segmentId, IPC_RMID, nullptr);
        segmentId = -1;
        return false;
    }
    segment = xcb_generate_id(connection);
    // A server on another machine cannot attach our memory: that fails here, not on every grab.
    const auto attachError =
        adopt(xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, quint32(segmentId), 0)));
    // Marked for removal now, so the segment goes away with the last detach even after a crash.
    shmctl(segmentId, IPC_RMID, nullptr);
    if (attachError) {
        qWarning() << "[ScreenRecorder] DuplicateOutput failed: MIT-SHM attach error"
                   << int(attachError->error_code);
        segment = 0;
        releaseDuplication();
        return false;
    }
    segmentWidth = outputWidth;
    segmentHeight = outputHeight;
    if (hasDamage) {
        damage = xcb_generate_id(connection);
        xcb_damage_create(connection, damage, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    }
    desktopDirty = true;
    xcb_flush(connection);
    return true;
}

bool RecorderDesktopDuplication::Private::copyDesktop()
{
    if (!connection || !segment || !segmentAddress) {
        qWarning() << "[ScreenRecorder] desktop duplication copy aborted: texture or context is null";
        return false;
    }
    const quint32 width = segmentWidth, height = segmentHeight;
    xcb_generic_error_t* rawError = nullptr;
    const auto reply = adopt(xcb_shm_get_image_reply(
        connection,
        xcb_shm_get_image(connection, root, qint16(originX), qint16(originY), quint16(width), quint16(height),
                          ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
        &rawError));
    const auto error = adopt(rawError);
    if (!reply) {
        qWarning() << "[ScreenRecorder] desktop duplication map failed:" << (error ? int(error->error_code) : -1);
        return false;
    }
    const quint64 rowBytes = quint64(width) * 4;
    if (quint64(reply->size) < rowBytes * height) {
        qWarning() << "[ScreenRecorder] desktop duplication row pitch too small" << reply->size / qMax(1u, height);
        return false;
    }
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull()) {
        qWarning() << "[ScreenRecorder] desktop duplication image allocation failed" << width << height;
        return false;
    }
    // The server leaves the top byte of depth-24 pixels undefined; RGB32 wants it opaque.
    const quint32* src = static_cast<const quint32*>(segmentAddress);
    for (quint32 y = 0; y < height; ++y) {
        quint32* dst = reinterpret_cast<quint32*>(image.scanLine(int(y)));
        const quint32* row = src + quint64(y) * width;
        for (quint32 x = 0; x < width; ++x)
            dst[x] = row[x] | 0xff000000u;
    }
    lastDesktopImage = image;
    return true;
}

void RecorderDesktopDuplication::Private::readEvents()
{
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
        const quint8 type = raw->response_type & 0x7f;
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
    if (!reply) {
        qWarning() << "[ScreenRecorder] GetFramePointerShape failed:" << (error ? int(error->error_code) : -1);
        return;
    }
    pointerShapeDirty = false;
    const int width = reply->width, height = reply->height;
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
    pointerVisible = reply->same_screen;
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
    d->active = false;
    d->releaseDevice();
    if (!screen) {
        qWarning() << "[ScreenRecorder] desktop duplication start aborted: screen is null";
        return false;
    }

    int screenNumber = 0;
    d->connection = xcb_connect(nullptr, &screenNumber);
    if (const int error = xcb_connection_has_error(d->connection)) {
        qWarning() << "[ScreenRecorder] desktop duplication X connection failed:" << error;
        d->releaseDevice();
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(d->connection);
    auto roots = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && roots.rem; ++i)
        xcb_screen_next(&roots);
    if (!roots.rem) {
        qWarning() << "[ScreenRecorder] desktop duplication found no X screen" << screenNumber;
        d->releaseDevice();
        return false;
    }
    d->root = roots.data->root;

    bool shm = false;
    extensionEventBase(d->connection, &xcb_shm_id, &shm);
    const auto shmVersion =
        shm ? adopt(xcb_shm_query_version_reply(d->connection, xcb_shm_query_version(d->connection), nullptr))
            : adopt<xcb_shm_query_version_reply_t>(nullptr);
    if (!shmVersion) {
        qWarning() << "[ScreenRecorder] desktop duplication unavailable: the X server has no MIT-SHM";
        d->releaseDevice();
        return false;
    }
    if (!d->pixelFormatSupported()) {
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
    if (d->outputName.compare(screen->name(), Qt::CaseInsensitive) != 0) {
        qWarning() << "[ScreenRecorder] desktop duplication output name fallback" << screen->name() << "->"
                   << d->outputName;
    }
    if (!d->reopenDuplication()) {
        d->releaseDevice();
        return false;
    }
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

bool RecorderDesktopDuplication::grabFrame(QImage* out)
{
    if (!out) {
        qWarning() << "[ScreenRecorder] desktop duplication grab aborted: out frame is null";
        return false;
    }
    if (!d || !d->active)
        return false;
    if (!d->connection || !d->segment) {
        qWarning() << "[ScreenRecorder] desktop duplication grab aborted: duplication is null";
        d->active = false;
        return false;
    }
    if (const int error = xcb_connection_has_error(d->connection)) {
        qWarning() << "[ScreenRecorder] desktop duplication connection lost:" << error;
        d->active = false;
        d->releaseDevice();
        return false;
    }

    d->readEvents();
    if (d->outputChanged) {
        // The screen was resized or rearranged: measure the monitor again and start over.
        qWarning() << "[ScreenRecorder] desktop duplication access lost, reopening";
        d->outputChanged = false;
        const QString name = d->outputName;
        d->lastDesktopImage = QImage();
        if (!d->findOutput(name) || !d->reopenDuplication()) {
            d->active = false;
            d->releaseDevice();
        }
        return false;
    }

    if (d->desktopDirty || d->lastDesktopImage.isNull()) {
        // Cleared before the copy, so drawing during the copy damages the region again.
        if (d->hasDamage) {
            xcb_damage_subtract(d->connection, d->damage, XCB_NONE, XCB_NONE);
            d->desktopDirty = false;
        }
        if (!d->copyDesktop() && d->lastDesktopImage.isNull()) {
            // Never a first image: recording nothing would look like success to the caller.
            d->active = false;
            d->releaseDevice();
            return false;
        }
    }
    if (d->hasXfixes && (d->pointerShapeDirty || !d->hasPointerShape))
        d->readPointerShape();
    d->readPointerPosition();

    if (d->lastDesktopImage.isNull())
        return false;
    QImage composed = d->lastDesktopImage.copy();
    if (d->pointerVisible && d->hasPointerShape)
        drawPointerShape(&composed, d->pointerShape, d->pointerX, d->pointerY);
    *out = composed;
    return true;
}
