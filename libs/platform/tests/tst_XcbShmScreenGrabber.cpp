// The X11 screen grab against private Xvfb servers of several depths: the root window shows a
// known picture and a window of another picture sits at a known place, both painted from
// pixmaps, so every grabbed pixel can be checked exactly.

#include "platform/ScreenGrabberFactory.h"
#include "platform/fake/FakeScreenGrabber.h"
#include "platform/unavailable/UnavailableScreenGrabber.h"
#include "platform/x11/XcbShmScreenGrabber.h"

#include <support/XvfbSession.h>

#include <QCoreApplication>
#include <QTest>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The size of the painted servers' roots. The rectangle tables below are written against it: (639,
// 479) is the last pixel and x = 640 is already outside, so a new size means new numbers there
// too.
const QSize kRoot(640, 480);

// libxcb allocates replies and errors with malloc and leaves them to the caller, so they must go
// through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// A null Reply stands for a failed request when it holds a reply, but for success when it holds
// the error of a checked request.
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;
// Covers x 100 to 299 and y 60 to 179 in root coordinates.
const QRect kWindow(100, 60, 200, 120);

// Full or empty channels: what every true-colour depth shows exactly.
QRgb stripes(int x, int y, int phase)
{
    // The three low bits of i switch red, green and blue. At (10, 6) with phase 0, i is 3 + 3 = 6,
    // so green and blue are on; with phase 3 it is 9 % 8 = 1, only red. The two phases differ at
    // every pixel, so root and window can't be mistaken for each other.
    const int i = (x / 3 + y / 2 + phase) % 8;
    return qRgb(i & 1 ? 255 : 0, i & 2 ? 255 : 0, i & 4 ? 255 : 0);
}

// 255 is odd, so no channel equals its own inverse and the window differs from the root's pattern
// in every channel of every pixel.
QRgb inverted(QRgb c)
{
    return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
}

// The root's picture or the window's at root (x, y). Depths of 8 bits per channel or more show
// every colour; 15 and 16 show stripes.
QRgb picturePixel(int depth, int x, int y, bool window)
{
    // Depth 30 uses the 8-bit pattern as well: place() widens each channel to the mask, and the
    // grab has to come back to the same 8 bits.
    if (depth >= 24)
        return window ? inverted(FakeScreenGrabber::patternPixel(x, y)) : FakeScreenGrabber::patternPixel(x, y);
    return stripes(x, y, window ? 3 : 0);
}

// What the screen shows: the window over the root's picture.
QRgb expectedPixel(int depth, int x, int y)
{
    return picturePixel(depth, x, y, kWindow.contains(x, y));
}

// An X server of one depth whose root and one override-redirect window show known pictures,
// painted through a connection that stays open while the test runs.
class PaintedScreen
{
public:
    // Only stores the parameters; the server runs from start() on, and the accessors for the
    // connection and the root are usable only after that has succeeded.
    explicit PaintedScreen(int depth) : m_depth(depth), m_session(kRoot.width(), kRoot.height(), depth) {}
    // The body runs before the members are destroyed, so the connection closes while m_session
    // still exists.
    ~PaintedScreen()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // On failure fills error and returns false. The order matters: the pixel format must be known
    // before a picture is made, and the final sync() makes the pictures visible to other
    // connections before a grabber looks.
    bool start(QString* error)
    {
        if (!m_session.start(false)) {
            *error = m_session.errorString();
            return false;
        }
        m_connection = xcb_connect(m_session.display().toLatin1().constData(), nullptr);
        // xcb_connect returns an object even when it fails, so the error state is what to test,
        // not null. The failed object stays in m_connection and the destructor releases it.
        if (xcb_connection_has_error(m_connection)) {
            *error = QStringLiteral("cannot connect to ") + m_session.display();
            return false;
        }
        // Points into the setup data owned by the connection, so m_screen is valid only until the
        // disconnect.
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        if (m_depth < 15)
            return true; // palette screens stay as they are
        readFormat();
        const xcb_pixmap_t rootPicture = picture(QRect(QPoint(0, 0), kRoot), false);
        // A new background alone doesn't repaint what is already shown; the clear does. Its zero
        // width and height mean "to the far edges", so the whole root is filled from the pixmap.
        xcb_change_window_attributes(m_connection, m_screen->root, XCB_CW_BACK_PIXMAP, &rootPicture);
        xcb_clear_area(m_connection, 0, m_screen->root, 0, 0, 0, 0);

        const xcb_pixmap_t windowPicture = picture(kWindow, true);
        const xcb_window_t window = xcb_generate_id(m_connection);
        // X reads the values in ascending order of their mask bits, so the background pixmap must
        // come before the override-redirect flag.
        const quint32 values[] = {windowPicture, 1};
        // The border is 0, so the window covers exactly kWindow. Depth and visual come from the
        // root, which the background pixmap has to match in depth.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, qint16(kWindow.x()),
                          qint16(kWindow.y()), quint16(kWindow.width()), quint16(kWindow.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, window);
        // Requests are buffered and the grabber has a connection of its own; without this round
        // trip it could read the screen before the pictures are painted.
        sync();
        return true;
    }

    QByteArray display() const { return m_session.display().toLatin1(); }
    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t root() const { return m_screen->root; }

    // Resizes the root through RandR as a display settings tool does: the monitor goes off while
    // the root is smaller than its mode, and on again once the root has its first size back.
    bool setRootSize(const QSize& size)
    {
        xcb_connection_t* c = m_connection;
        // A RandR client states the version it speaks before using the rest of the extension; CRTC
        // and screen size requests came with 1.2. A null reply means the extension can't be used.
        Reply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 2), nullptr));
        Reply<xcb_randr_get_screen_resources_reply_t> resources(
            xcb_randr_get_screen_resources_reply(c, xcb_randr_get_screen_resources(c, root()), nullptr));
        if (!version || !resources || resources->num_crtcs < 1)
            return false;
        const xcb_randr_crtc_t crtc = xcb_randr_get_screen_resources_crtcs(resources.get())[0];
        // Read once, while the monitor is still on. After it has been switched off the server no
        // longer reports its mode and outputs, and these are needed to switch it on again.
        if (!m_monitor) {
            m_monitor.reset(xcb_randr_get_crtc_info_reply(
                c, xcb_randr_get_crtc_info(c, crtc, resources->config_timestamp), nullptr));
            if (!m_monitor)
                return false;
        }
        const bool full = size == kRoot;
        // Off means no mode and no outputs; on restores the mode and outputs kept in m_monitor.
        // Captures by reference, so it depends on m_monitor having been filled above.
        const auto setCrtc = [&](bool on) {
            Reply<xcb_randr_set_crtc_config_reply_t> reply(xcb_randr_set_crtc_config_reply(
                c,
                xcb_randr_set_crtc_config(c, crtc, XCB_CURRENT_TIME, XCB_CURRENT_TIME, 0, 0,
                                          on ? m_monitor->mode : XCB_NONE, m_monitor->rotation,
                                          on ? m_monitor->num_outputs : 0,
                                          xcb_randr_get_crtc_info_outputs(m_monitor.get())),
                nullptr));
            return reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
        };
        // The server refuses a root too small for an active CRTC, so the monitor goes off before
        // the size changes, and comes on only after the root is large enough again.
        if (!full && !setCrtc(false))
            return false;
        // xcb_request_check waits for the server's answer, so the size has been accepted or
        // refused when it returns. The last two arguments are millimetres, which must not be zero:
        // 400 x 300 pixels give 100 x 75.
        Reply<xcb_generic_error_t> error(xcb_request_check(
            c, xcb_randr_set_screen_size_checked(c, root(), quint16(size.width()), quint16(size.height()),
                                                 quint32(size.width() / 4), quint32(size.height() / 4))));
        if (error)
            return false;
        return !full || setCrtc(true);
    }

    // A round trip: the server has done everything asked before.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

private:
    // Finds how the server stores pixels of the root's depth, and which bits the root visual gives
    // to each channel. picture() relies on both.
    void readFormat()
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
        for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i) {
            // Depth and storage size differ: pixels of depth 24 commonly occupy 32 bits, those of
            // depth 15 occupy 16.
            if (formats[i].depth == m_screen->root_depth) {
                m_bitsPerPixel = formats[i].bits_per_pixel;
                m_scanlinePad = formats[i].scanline_pad;
            }
        }
        for (auto d = xcb_screen_allowed_depths_iterator(m_screen); d.rem; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == m_screen->root_visual)
                    m_masks = {v.data->red_mask, v.data->green_mask, v.data->blue_mask};
            }
        }
    }

    // An 8-bit channel placed in a mask; wider channels repeat the value's top bits.
    static quint32 place(int value, quint32 mask)
    {
        // The mask must not be zero, as __builtin_ctz is undefined for it. For 0xF800 the shift is
        // 11 and the width 5, so 255 becomes 255 >> 3 = 31 and lands as 0xF800.
        const int shift = __builtin_ctz(mask), bits = __builtin_popcount(mask);
        // With 10 bits, 255 gives 1020 | 3 = 1023 and 128 gives 512 | 2 = 514, so full stays full;
        // with exactly 8 bits the second term is 0 and the value is unchanged. Holds for widths up
        // to 16.
        const quint32 v = bits >= 8 ? quint32(value) << (bits - 8) | quint32(value) >> (16 - bits)
                                    : quint32(value) >> (8 - bits);
        return (v << shift) & mask;
    }

    // A pixmap of the area's expected pixels (root coordinates), in the server's own format.
    xcb_pixmap_t picture(const QRect& area, bool window)
    {
        // The caller owns the returned pixmap. The graphics context serves only the uploads and is
        // freed here.
        const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
        xcb_create_pixmap(m_connection, m_screen->root_depth, pixmap, m_screen->root, quint16(area.width()),
                          quint16(area.height()));
        const xcb_gcontext_t gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, gc, pixmap, 0, nullptr);
        const int bytesPerPixel = m_bitsPerPixel / 8;
        // Rows are rounded up to a multiple of the scanline pad, in bits, then turned into bytes.
        // Five pixels of 16 bits with a pad of 32 take 80 bits, rounded to 96, so 12 bytes.
        const int stride = (area.width() * m_bitsPerPixel + m_scanlinePad - 1) / m_scanlinePad * m_scanlinePad / 8;
        // The length field of a core X request limits it to 262140 bytes, so the picture goes up
        // in bands. A root row of 2560 bytes gives 23 rows per request: 20 full bands and a last
        // one of 20 rows. qMax keeps the loop advancing even if one row exceeds the limit.
        const int rowsPerRequest = qMax(1, 60000 / stride);
        for (int top = 0; top < area.height(); top += rowsPerRequest) {
            const int rows = qMin(rowsPerRequest, area.height() - top);
            QByteArray data(stride * rows, '\0');
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < area.width(); ++c) {
                    // The picture is computed from root coordinates although the pixmap starts at
                    // 0, so the window's pixels match what expectedPixel() asks for at the same
                    // place.
                    const int x = area.x() + c, y = area.y() + top + r;
                    const QRgb rgb = picturePixel(m_depth, x, y, window);
                    const quint32 pixel = place(qRed(rgb), m_masks[0]) | place(qGreen(rgb), m_masks[1]) |
                                          place(qBlue(rgb), m_masks[2]);
                    // The lowest byte goes first, which is right for a server whose image byte
                    // order is least significant byte first.
                    for (int b = 0; b < bytesPerPixel; ++b)
                        data[r * stride + c * bytesPerPixel + b] = char(pixel >> (8 * b));
                }
            }
            // The server works out the row length itself from width, depth and pad, so data must
            // have exactly the stride computed above. The destination's y is the band's first row.
            xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, quint16(area.width()), quint16(rows),
                          0, qint16(top), 0, m_screen->root_depth, quint32(data.size()),
                          reinterpret_cast<const uint8_t*>(data.constData()));
        }
        xcb_free_gc(m_connection, gc);
        return pixmap;
    }

    int m_depth;
    XvfbSession m_session;
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    int m_bitsPerPixel = 32;
    int m_scanlinePad = 32;
    std::array<quint32, 3> m_masks = {};
    // The CRTC's state as first read by setRootSize(), with the monitor on; null until then.
    Reply<xcb_randr_get_crtc_info_reply_t> m_monitor;
};

// The first pixel of the grab that differs from the screen, described; empty when all match.
QString firstDifference(const QImage& image, const QPoint& origin, int depth)
{
    // An image without rows yields an empty string as well: this compares pixels, not sizes, so a
    // size check has to stand beside it.
    for (int y = 0; y < image.height(); ++y) {
        // The words as stored: RGB32 wants the top byte set, which pixel() would hide.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb want = expectedPixel(depth, origin.x() + x, origin.y() + y);
            const QRgb got = line[x];
            if (got != want)
                return QStringLiteral("root pixel %1,%2 is %3, expected %4")
                    .arg(origin.x() + x)
                    .arg(origin.y() + y)
                    .arg(got, 8, 16)
                    .arg(want, 8, 16);
        }
    }
    return {};
}

} // namespace

// Servers and table-driven grabbers are started on first use and shared by the test functions. A
// test that changes a shared server, such as its root size, has to put it back.
class tst_XcbShmScreenGrabber : public QObject
{
    Q_OBJECT

    std::map<int, std::unique_ptr<PaintedScreen>> m_screens;
    // Keyed by depth and by whether shared memory is used.
    std::map<std::pair<int, bool>, std::unique_ptr<XcbShmScreenGrabber>> m_grabbers;

    // Returns null when the server doesn't start. The slot is then empty again, so the next call
    // makes another attempt.
    PaintedScreen* screen(int depth)
    {
        auto& s = m_screens[depth];
        if (!s) {
            s = std::make_unique<PaintedScreen>(depth);
            QString error;
            if (!s->start(&error)) {
                qWarning() << "Xvfb of depth" << depth << "did not start:" << error;
                s.reset();
            }
        }
        return s.get();
    }

    // One grabber per depth and transport for the whole table, so its segment serves grabs of
    // every size in turn.
    XcbShmScreenGrabber* grabber(int depth, bool sharedMemory)
    {
        // The slot is made by the lookup and stays null when the depth's server is missing; the
        // caller has to check.
        auto& g = m_grabbers[{depth, sharedMemory}];
        if (!g && screen(depth))
            g = std::make_unique<XcbShmScreenGrabber>(screen(depth)->display(), sharedMemory);
        return g.get();
    }

private slots:
    void cleanupTestCase()
    {
        // Grabbers go first, so that their connections close while the servers still run.
        m_grabbers.clear();
        m_screens.clear();
    }

    void grabsExactPixels_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("sharedMemory");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("expected"); // null: no image

        // All of these lie inside the root, so the expected rectangle is the requested one. Their
        // order counts: small grabs follow the whole root on the same grabber, which shows that
        // left-over data of a larger grab doesn't leak in.
        const QList<std::pair<const char*, QRect>> rects = {
            {"whole root", QRect(QPoint(0, 0), kRoot)},
            {"inside the window", QRect(110, 70, 50, 40)},
            {"one pixel", QRect(5, 7, 1, 1)},
            {"odd width", QRect(3, 2, 37, 11)},
            {"across the window's edge", QRect(90, 50, 31, 33)},
            {"the window exactly", kWindow},
            {"bottom-right pixel", QRect(639, 479, 1, 1)},
            {"small again", QRect(200, 300, 10, 10)},
        };
        // Each pair is the request and its intersection with the root. The first spans x -10 to 39
        // and y -5 to 34, which leaves 40 x 35 at the origin.
        const QList<std::pair<const char*, std::pair<QRect, QRect>>> clipped = {
            {"partly off the top-left", {QRect(-10, -5, 50, 40), QRect(0, 0, 40, 35)}},
            {"partly off the bottom-right", {QRect(620, 470, 50, 50), QRect(620, 470, 20, 10)}},
            {"larger than the root", {QRect(-1, -1, 642, 482), QRect(QPoint(0, 0), kRoot)}},
            {"outside the root", {QRect(700, 500, 10, 10), QRect()}},
            {"touching the right edge from outside", {QRect(640, 0, 5, 5), QRect()}},
            {"empty", {QRect(10, 10, 0, 5), QRect()}},
        };
        // Four depths, two transports and 14 rectangles give 112 rows.
        for (const int depth : {24, 30, 16, 15}) {
            for (const bool shm : {true, false}) {
                const QString prefix = QStringLiteral("depth %1, %2, ").arg(depth).arg(shm ? "shm" : "GetImage");
                for (const auto& [name, rect] : rects)
                    QTest::newRow(qPrintable(prefix + name)) << depth << shm << rect << rect;
                for (const auto& [name, pair] : clipped)
                    QTest::newRow(qPrintable(prefix + name)) << depth << shm << pair.first << pair.second;
            }
        }
    }

    void grabsExactPixels()
    {
        QFETCH(int, depth);
        QFETCH(bool, sharedMemory);
        QFETCH(QRect, rect);
        QFETCH(QRect, expected);

        XcbShmScreenGrabber* g = grabber(depth, sharedMemory);
        QVERIFY(g);
        QCOMPARE(g->unavailableReason(), QString());
        QCOMPARE(g->rootSize(), kRoot);
        QCOMPARE(g->backendName(), sharedMemory ? QStringLiteral("xcb-shm") : QStringLiteral("xcb"));

        const QImage image = g->grab(rect);
        if (expected.isNull()) {
            QVERIFY(image.isNull());
            return;
        }
        QCOMPARE(image.size(), expected.size());
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // The image starts at the clipped corner, not the requested one, so the comparison uses
        // the expected rectangle's origin.
        const QString difference = firstDifference(image, expected.topLeft(), depth);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        if (!sharedMemory)
            QCOMPARE(g->sharedMemoryBytes(), 0);
    }

    // The segment never holds more than its bound (or one row, when a row is larger): a larger
    // rectangle is read through it in bands of whole rows, with the same pixels. The segment
    // stays between captures; the last frame's memory waits for the next grab only until the
    // capture ends.
    void largeGrabsGoThroughTheSegmentInBands_data()
    {
        QTest::addColumn<qsizetype>("segmentBytes");
        // 640 x 480 x 4 = 1228800 bytes.
        const qsizetype root = qsizetype(kRoot.width()) * kRoot.height() * 4;
        QTest::newRow("the whole root fits") << root;
        // 409600 bytes, which is 160 whole rows of the root, so the full grab needs three bands.
        QTest::newRow("a third of the root") << root / 3;
        // Even the narrowest rectangle of the test has rows of 40 bytes, so here the one-row
        // exception applies to every grab.
        QTest::newRow("less than a row") << qsizetype(16);
        QTest::newRow("default size") << ScreenGrabber::kGrabSegmentBytes;
    }

    void largeGrabsGoThroughTheSegmentInBands()
    {
        QFETCH(qsizetype, segmentBytes);
        PaintedScreen* s = screen(24);
        QVERIFY(s);
        XcbShmScreenGrabber g(s->display(), true, segmentBytes);
        // A small segment made at once finds out whether the server shares memory.
        const qsizetype first = g.sharedMemoryBytes();
        const qsizetype rootBytes = qsizetype(kRoot.width()) * kRoot.height() * 4;
        // Sizes go up and down, so the segment is used both by grabs it holds whole and by larger
        // ones.
        const QList<QRect> rects = {QRect(0, 0, 10, 10),   QRect(50, 40, 300, 200), QRect(90, 50, 50, 50),
                                    QRect(QPoint(0, 0), kRoot), QRect(600, 400, 20, 20), QRect(95, 55, 300, 200)};
        for (const QRect& rect : rects) {
            const QImage image = g.grab(rect);
            QCOMPARE(image.size(), rect.size());
            const QString difference = firstDifference(image, rect.topLeft(), 24);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
            const qsizetype row = qsizetype(rect.width()) * 4;
            // The row is that of the current rectangle, not the widest so far: with a bound of 16
            // bytes, the 20-pixel-wide grab after the full root allows 80 bytes, or the size of
            // the first segment if that is larger.
            QVERIFY2(g.sharedMemoryBytes() <= std::max({segmentBytes, row, first}),
                     qPrintable(QString::number(g.sharedMemoryBytes())));
        }
        const qsizetype segment = g.sharedMemoryBytes();
        QVERIFY(segment > 0);
        // The full frame's memory waits for the next grab while the capture runs.
        QCOMPARE(g.keptFrameBytes(), rootBytes);

        // At the end of a capture only the segment stays; the next grab reads the same pixels.
        g.releaseBuffers();
        QCOMPARE(g.keptFrameBytes(), qsizetype(0));
        QCOMPARE(g.sharedMemoryBytes(), segment);
        // Not const, because the image has to be dropped below.
        QImage again = g.grab(QRect(QPoint(0, 0), kRoot));
        QCOMPARE(again.size(), kRoot);
        const QString difference = firstDifference(again, QPoint(0, 0), 24);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(g.sharedMemoryBytes(), segment);
        // The frame's memory counts as kept only once no image uses it, so the image is let go
        // before the check.
        again = QImage();
        QCOMPARE(g.keptFrameBytes(), rootBytes);
    }

    void grabsFromSeveralThreadsAtOnce()
    {
        PaintedScreen* s = screen(24);
        QVERIFY(s);
        XcbShmScreenGrabber g(s->display());
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The loop variable is captured by value, since it changes while the threads run.
            // Mismatches are only counted, because a failing QCOMPARE would return from the lambda
            // and not from the test.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i) {
                    // Even the last rectangle, t = 3 and i = 24, spans x 231 to 522 and y 267 to
                    // 464. All stay inside the root, so nothing is clipped and the sizes must
                    // match exactly.
                    const QRect rect(t * 37 + i * 5, i * 11 + t, 40 + t * 60 + i * 3, 30 + i * 7);
                    const QImage image = g.grab(rect);
                    if (image.size() != rect.size() || !firstDifference(image, rect.topLeft(), 24).isEmpty())
                        ++wrong;
                }
            });
        }
        // All threads must be done before the count is read and before the grabber they share is
        // destroyed.
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(wrong.load(), 0);
    }

    void followsTheRootWhenItIsResized()
    {
        PaintedScreen* s = screen(24);
        QVERIFY(s);
        XcbShmScreenGrabber g(s->display());
        QCOMPARE(g.rootSize(), kRoot);

        const QSize smaller(400, 300);
        QVERIFY(s->setRootSize(smaller));
        // The resize arrives on a different connection from the grabber's, so the new size may
        // show up a little later; the macro retries until it does or the time runs out.
        QTRY_COMPARE(g.rootSize(), smaller);
        const QImage image = g.grab(QRect(QPoint(0, 0), kRoot));
        QCOMPARE(image.size(), smaller);
        // The smaller root still contains all of kWindow, and the image starts at the root's
        // origin, so kWindow's coordinates serve for both the copy and the comparison.
        QVERIFY(firstDifference(image.copy(kWindow), kWindow.topLeft(), 24).isEmpty());
        QVERIFY(g.grab(QRect(450, 10, 10, 10)).isNull());

        // The server of depth 24 is shared, so later tests need the first size back.
        QVERIFY(s->setRootSize(kRoot));
        QTRY_COMPARE(g.rootSize(), kRoot);
        QCOMPARE(g.grab(QRect(QPoint(0, 0), kRoot)).size(), kRoot);
    }

    void paletteScreenIsRefused()
    {
        PaintedScreen* s = screen(8);
        QVERIFY(s);
        XcbShmScreenGrabber g(s->display());
        QVERIFY2(g.unavailableReason().contains(QStringLiteral("palette")), qPrintable(g.unavailableReason()));
        QCOMPARE(g.rootSize(), QSize());
        QVERIFY(g.grab(QRect(0, 0, 10, 10)).isNull());
    }

    void unreachableDisplayIsUnavailable()
    {
        XcbShmScreenGrabber g(":4095");
        QCOMPARE(g.unavailableReason(), QStringLiteral("cannot connect to the X server"));
        QCOMPARE(g.rootSize(), QSize());
        QVERIFY(g.grab(QRect(0, 0, 10, 10)).isNull());
    }

    void serverGoneMakesItUnavailable()
    {
        // A server of its own, since the test ends it and the shared ones must live on.
        auto session = std::make_unique<XvfbSession>(320, 200);
        QVERIFY2(session->start(false), qPrintable(session->errorString()));
        XcbShmScreenGrabber g(session->display().toLatin1());
        // One grab has to succeed first, so that the later failure can only come from the server's
        // end.
        QCOMPARE(g.grab(QRect(0, 0, 320, 200)).size(), QSize(320, 200));
        session.reset();
        // The grab comes before the reason is read, so the loss may be noticed as late as in this
        // call.
        QVERIFY(g.grab(QRect(0, 0, 320, 200)).isNull());
        QCOMPARE(g.unavailableReason(), QStringLiteral("the connection to the X server was lost"));
        QCOMPARE(g.rootSize(), QSize());
    }

    void factoryChoosesTheDisplayOrTheInstalledGrabber()
    {
        PaintedScreen* s = screen(24);
        QVERIFY(s);
        const QByteArray previous = qgetenv("DISPLAY");
        qputenv("DISPLAY", s->display());
        // Clears any installed grabber, so that the next instance() chooses by the DISPLAY set
        // just above.
        ScreenGrabberFactory::install(nullptr);
        const auto chosen = ScreenGrabberFactory::instance();
        QCOMPARE(chosen->backendName(), QStringLiteral("xcb-shm"));
        // The choice is kept: asking again gives the same object, not a second connection.
        QCOMPARE(ScreenGrabberFactory::instance(), chosen);
        const QImage image = chosen->grab(kWindow);
        QVERIFY(firstDifference(image, kWindow.topLeft(), 24).isEmpty());

        auto fake = std::make_shared<FakeScreenGrabber>();
        ScreenGrabberFactory::install(fake);
        QCOMPARE(ScreenGrabberFactory::instance(), std::shared_ptr<ScreenGrabber>(fake));

        // The variable goes before the installed fake is cleared, so the new choice is made
        // without a display.
        qunsetenv("DISPLAY");
        ScreenGrabberFactory::install(nullptr);
        const auto none = ScreenGrabberFactory::instance();
        QCOMPARE(none->backendName(), QStringLiteral("unavailable"));
        QCOMPARE(none->unavailableReason(), QStringLiteral("DISPLAY is not set"));
        QVERIFY(none->grab(QRect(0, 0, 10, 10)).isNull());
        // Drops the choice made without a display, so it doesn't outlive this test.
        ScreenGrabberFactory::install(nullptr);
        qputenv("DISPLAY", previous);
    }
};

int main(int argc, char** argv)
{
    // QImage needs no GUI application, so the test starts without a display. The test object is
    // declared after the application and is therefore destroyed before it.
    QCoreApplication app(argc, argv);
    tst_XcbShmScreenGrabber test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_XcbShmScreenGrabber.moc"
