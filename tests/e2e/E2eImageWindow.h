#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>

#include <xcb/xcb.h>

// A managed window on the test desktop that shows a picture made by the test (a terminal's text,
// say), with a title for the window manager's title bar. The picture is the window's background
// pixmap, so the X server paints it without a client that answers expose events.
class E2eImageWindow
{
public:
    E2eImageWindow(const QString& display, const QRect& geometry, const QImage& picture, const QString& title)
    {
        c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const int w = geometry.width(), h = geometry.height();
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 0; y < std::min(h, picture.height()); ++y)
            for (int x = 0; x < std::min(w, picture.width()); ++x)
                image.setPixel(x, y, picture.pixel(x, y));
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, uint16_t(w), uint16_t(h));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, 0, nullptr);
        for (int y = 0; y < h; y += 64) {
            const int rows = std::min(64, h - y);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(w), uint16_t(rows), 0, int16_t(y), 0,
                          screen->root_depth, uint32_t(w * rows * 4), image.constScanLine(y));
        }
        window = xcb_generate_id(c);
        const uint32_t values[] = {pixmap};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(geometry.x()), int16_t(geometry.y()),
                          uint16_t(w), uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP, values);
        // Placed where asked: the window manager honours a user-specified position.
        uint32_t hints[18] = {1 | 2 | 4 | 8, uint32_t(geometry.x()), uint32_t(geometry.y()), uint32_t(w), uint32_t(h)};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        const QByteArray name = title.toUtf8();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(name.size()),
                            name.constData());
        xcb_map_window(c, window);
        xcb_flush(c);
    }
    ~E2eImageWindow()
    {
        if (c)
            xcb_disconnect(c);
    }
    E2eImageWindow(const E2eImageWindow&) = delete;
    E2eImageWindow& operator=(const E2eImageWindow&) = delete;

    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
};
