#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <xcb/xcb.h>

// The pixels of an X screen as the server holds them, through a test's own connection.
class X11ScreenGrab
{
public:
    static QSize screenSize(xcb_connection_t* connection);
    // The whole screen, or the part of it inside rect; null when the server gives nothing.
    static QImage grab(xcb_connection_t* connection, const QRect& rect = QRect());
};
