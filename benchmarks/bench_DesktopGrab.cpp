// Milliseconds per grab of a 1920x1080 screen on a private Xvfb, median of many: the screen-grab
// layer through shared memory and through plain GetImage, the recorder's grab (built on the same
// layer) when nothing changed and when the whole screen changed before every grab, and Qt's own
// QScreen::grabWindow as the reference. Prints the figures and the core count; asserts nothing.

#include "BenchmarkRun.h"
#include "RecorderDesktopDuplication.h"
#include "platform/x11/XcbShmScreenGrabber.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Times grab alone, runs times; prepare (untimed) runs before each grab.
void report(const char* label, int runs, const std::function<bool()>& grab,
            const std::function<void()>& prepare = {})
{
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    int delivered = 0;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        ms.push_back(BenchmarkRun::milliseconds([&] { delivered += grab() ? 1 : 0; }));
    }
    const BenchmarkRun::Spread spread(std::move(ms));
    std::printf("%-50s median %7.3f ms  (min %7.3f, max %7.3f; %d of %d delivered)\n", label, spread.at(0.5),
                spread.min(), spread.max(), delivered, runs);
}

// Paints the whole root window from a connection of its own, so every grab finds it damaged.
class RootPainter
{
public:
    RootPainter()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_width = screen->width_in_pixels;
        m_height = screen->height_in_pixels;
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_root, 0, nullptr);
    }
    ~RootPainter() { xcb_disconnect(m_connection); }

    void paint(quint32 colour)
    {
        xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &colour);
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_BACK_PIXEL, &colour);
        const xcb_rectangle_t all = {0, 0, m_width, m_height};
        xcb_poly_fill_rectangle(m_connection, m_root, m_gc, 1, &all);
        // A round trip: the server has drawn, and sent the damage, before this returns.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_gcontext_t m_gc = 0;
    quint16 m_width = 0;
    quint16 m_height = 0;
};

} // namespace

int main(int argc, char** argv)
{
    BenchmarkRun run(argc, argv);
    if (!run.startDisplay(1920, 1080, false))
        return 1;
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false;*.info=false");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    std::printf("nproc %d, screen %dx%d\n", BenchmarkRun::cores(), screen->geometry().width(), screen->geometry().height());

    const QRect whole(QPoint(0, 0), screen->geometry().size());
    XcbShmScreenGrabber shm;
    XcbShmScreenGrabber plain({}, false);
    std::printf("backends: %s, %s\n", qPrintable(shm.backendName()), qPrintable(plain.backendName()));
    report("screen-grab layer, shared memory", 300, [&] { return shm.grab(whole).size() == whole.size(); });
    report("screen-grab layer, GetImage", 100, [&] { return plain.grab(whole).size() == whole.size(); });

    RecorderDesktopDuplication recorder;
    if (!recorder.start(screen)) {
        std::fprintf(stderr, "the recorder's grab did not start\n");
        return 1;
    }
    RootPainter painter;
    QImage frame;
    recorder.grabFrame(&frame);
    report("recorder grab, desktop unchanged", 1000, [&] { return recorder.grabFrame(&frame); });
    quint32 colour = 0;
    // Painting is not timed; "delivered" counts grabs that show the new colour.
    report(
        "recorder grab, whole desktop repainted", 300,
        [&] { return recorder.grabFrame(&frame) && (frame.pixel(0, 0) & 0xffffff) == colour; },
        [&] {
            colour = (colour + 0x010203) & 0xffffff;
            painter.paint(colour);
        });
    report("QScreen::grabWindow (reference)", 100, [&] {
        QImage image = screen->grabWindow(0).toImage();
        if (image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        return !image.isNull();
    });
    return 0;
}
