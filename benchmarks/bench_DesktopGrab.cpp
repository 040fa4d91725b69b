// Grabs per second of a 1920x1080 screen on a private Xvfb: the shared-memory grab when nothing
// changed, when the whole screen changed before every grab, and the QScreen::grabWindow fallback.
// Prints the rates; asserts nothing.

#include "RecorderDesktopDuplication.h"

#include <support/XvfbSession.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdio>
#include <functional>

namespace {

void report(const char* label, int runs, const std::function<bool()>& grab)
{
    QElapsedTimer timer;
    timer.start();
    int grabbed = 0;
    for (int i = 0; i < runs; ++i)
        grabbed += grab() ? 1 : 0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%-46s %8.1f grabs/s  %6.2f ms/grab  (%d of %d delivered)\n", label, runs / seconds,
                seconds * 1000.0 / runs, grabbed, runs);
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
    XvfbSession x(1920, 1080);
    if (!x.start(false)) {
        std::fprintf(stderr, "%s\n", qPrintable(x.errorString()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();

    RecorderDesktopDuplication grabber;
    if (!grabber.start(screen)) {
        std::fprintf(stderr, "the shared-memory grab did not start\n");
        return 1;
    }
    RootPainter painter;
    QImage frame;
    grabber.grabFrame(&frame);
    std::printf("screen %dx%d\n", frame.width(), frame.height());

    report("shared-memory grab, desktop unchanged", 2000, [&] { return grabber.grabFrame(&frame); });
    quint32 colour = 0;
    // Painting is timed too; "delivered" counts grabs that show the new colour.
    report("shared-memory grab, whole desktop repainted", 300, [&] {
        colour = (colour + 0x010203) & 0xffffff;
        painter.paint(colour);
        return grabber.grabFrame(&frame) && (frame.pixel(0, 0) & 0xffffff) == colour;
    });
    report("QScreen::grabWindow fallback", 100, [&] {
        QImage image = screen->grabWindow(0).toImage();
        if (image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        return !image.isNull();
    });
    return 0;
}
