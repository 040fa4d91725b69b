/*
 * Turns one wheel notch into three XTest requests, a pointer move, a button press and its release,
 * and then waits for a reply from the server. The connection opens on the first notch that needs
 * it and is shared by later ones. release(), the destructor and a failed notch close it, and the
 * next notch connects again.
 */
#include "LongScreenshotWheelInjector_x11.h"

#include "DesktopSnapshot.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Qt's global coordinates are logical; the server wants the pixels of the root window.
QPoint nativePointOf(const QPoint& globalPos)
{
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        return globalPos;
    const QRect geometry = screen->geometry();
    const double dpr = std::max(1.0, screen->devicePixelRatio());
    // Only the offset inside the screen is scaled; the screen's own origin comes from
    // nativeRectOf. At a ratio of 1.5, a point 101 units right of the screen's left edge lands 152
    // pixels right of its native edge.
    const QRect native = DesktopSnapshot::nativeRectOf(geometry, dpr);
    return native.topLeft()
        + QPoint(int(std::lround((globalPos.x() - geometry.x()) * dpr)), int(std::lround((globalPos.y() - geometry.y()) * dpr)));
}

} // namespace

XTestLongScreenshotWheelInjector::~XTestLongScreenshotWheelInjector()
{
    release();
}

bool XTestLongScreenshotWheelInjector::ensureConnection()
{
    if (m_connection)
        return true;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        qWarning() << "[Screenshot][LongStitch] auto scroll injector unavailable: no X server";
        return false;
    }
    // This reply is cached by the connection and belongs to it, so it is not freed here.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_test_id);
    if (!ext || !ext->present) {
        xcb_disconnect(c);
        qWarning() << "[Screenshot][LongStitch] auto scroll injector unavailable: no XTest extension";
        return false;
    }
    // Stored only after both checks, so a non-null m_connection means that XTest is present.
    m_connection = c;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    return true;
}

bool XTestLongScreenshotWheelInjector::sendWheel(const QPoint& globalPos, int delta)
{
    if (delta == 0 || !ensureConnection())
        return false;
    const QPoint p = nativePointOf(globalPos);
    // Buttons 4 and 5 are the wheel's up and down notches.
    const quint8 button = delta > 0 ? 4 : 5;
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(p.x()), int16_t(p.y()), 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the notch is on the server before the settle wait starts, and a request the
    // server refused shows here rather than never.
    xcb_generic_error_t* error = nullptr;
    // xcb only queues the fake inputs; waiting for this reply flushes them first.
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), &error);
    const bool ok = reply && !error && !xcb_connection_has_error(m_connection);
    std::free(reply);
    std::free(error);
    if (!ok) {
        release();
        return false;
    }
    return true;
}

void XTestLongScreenshotWheelInjector::release()
{
    if (!m_connection)
        return;
    xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_root = 0;
}
