/*
 * Reads pixels of the root window of the first screen into a QImage that owns its data; a failure
 * or an unexpected pixel layout gives a null image.
 */
#include "support/X11ScreenGrab.h"

#include <cstdlib>

QSize X11ScreenGrab::screenSize(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return QSize(screen->width_in_pixels, screen->height_in_pixels);
}

QImage X11ScreenGrab::grab(xcb_connection_t* c, const QRect& rect)
{
    const QSize size = screenSize(c);
    // The server refuses an area that reaches past the root window, so it is clipped: 200x200 at
    // (1200, 700) on a 1280x800 screen becomes 80x100.
    const QRect area = (rect.isNull() ? QRect(QPoint(0, 0), size) : rect) & QRect(QPoint(0, 0), size);
    if (area.isEmpty())
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
                      uint16_t(area.height()), ~0u),
        nullptr);
    if (!reply)
        return {};
    QImage image;
    // Xvfb's 24-bit screens use 32 bits a pixel, blue in the lowest byte: Qt's RGB32.
    const int length = xcb_get_image_data_length(reply);
    if (reply->depth == 24 && length == area.width() * area.height() * 4) {
        // This QImage only wraps the reply's memory, so it is copied before the reply is freed.
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    return image;
}
