/*
 * Provides an invisible X11 window that receives the mouse over an area while whatever lies
 * beneath stays visible. create() places it on Qt's own connection, and the object registers
 * itself as a native event filter for as long as it lives. Pointer events for the window are
 * picked out there, converted from device to logical pixels and passed to the Handlers. Geometry
 * and input region go the other way, from logical to device pixels with the same ratio. Requests
 * are flushed right away, so they do not wait until Qt next writes to the connection.
 */
#include "InputOnlyWindow.h"

#include <QAbstractNativeEventFilter>
#include <QDebug>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <vector>

#include <cmath>
#include <cstdlib>

namespace {

// Glyphs of the X cursor font.
uint16_t cursorGlyph(Qt::CursorShape shape)
{
    // The numbers are all even because the cursor font keeps each shape's mask in the glyph after
    // it; setCursorShape() relies on that with glyph + 1.
    switch (shape) {
    case Qt::SizeFDiagCursor:
        return 134; // top_left_corner
    case Qt::SizeBDiagCursor:
        return 136; // top_right_corner
    case Qt::SizeVerCursor:
        return 116; // sb_v_double_arrow
    case Qt::SizeHorCursor:
        return 108; // sb_h_double_arrow
    case Qt::SizeAllCursor:
        return 52; // fleur
    case Qt::PointingHandCursor:
        return 60; // hand2
    default:
        return 68; // left_ptr
    }
}

// X counts the middle button as 2 and the right one as 3. Higher numbers, the wheel steps from 4
// on among them, become NoButton.
Qt::MouseButton qtButton(uint8_t detail)
{
    switch (detail) {
    case 1:
        return Qt::LeftButton;
    case 2:
        return Qt::MiddleButton;
    case 3:
        return Qt::RightButton;
    }
    return Qt::NoButton;
}

// The same word carries the keyboard modifiers, so bits are tested one by one: 0x0101, Shift with
// button 1, gives just LeftButton.
Qt::MouseButtons qtButtons(uint16_t state)
{
    Qt::MouseButtons buttons;
    if (state & XCB_BUTTON_MASK_1)
        buttons |= Qt::LeftButton;
    if (state & XCB_BUTTON_MASK_2)
        buttons |= Qt::MiddleButton;
    if (state & XCB_BUTTON_MASK_3)
        buttons |= Qt::RightButton;
    return buttons;
}

// The window lives on Qt's own connection, so its events arrive through Qt's event loop and are
// taken out there by a native event filter before Qt looks for a window of its own.
class XcbInputOnlyWindow : public InputOnlyWindow, public QAbstractNativeEventFilter
{
public:
    // Needs a running QGuiApplication, which create() checks. The window starts unmapped at 1 by 1
    // pixel, so it takes no input before show(), and setGeometry() gives it its real place.
    XcbInputOnlyWindow(xcb_connection_t* connection, xcb_window_t root, Handlers handlers)
        : m_connection(connection), m_handlers(std::move(handlers))
    {
        m_window = xcb_generate_id(m_connection);
        const uint32_t mask = XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
        // Values must follow the order of their mask bits, override-redirect before the event
        // mask. The 1 turns on override-redirect, which keeps window managers from framing or
        // moving the window.
        const uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
                                          | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW
                                          | XCB_EVENT_MASK_LEAVE_WINDOW};
        // The server accepts an input-only window only with depth 0 and border 0, and refuses a
        // width or height of zero.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, mask, values);
        m_font = xcb_generate_id(m_connection);
        xcb_open_font(m_connection, m_font, 6, "cursor");
        xcb_flush(m_connection);
        qGuiApp->installNativeEventFilter(this);
    }

    ~XcbInputOnlyWindow() override
    {
        // Unregistered first, so no further event is delivered while the window's resources are
        // released.
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
        for (xcb_cursor_t cursor : std::as_const(m_cursors))
            xcb_free_cursor(m_connection, cursor);
        xcb_close_font(m_connection, m_font);
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }

    void setGeometry(const QRect& global) override
    {
        m_geometry = global;
        const double dpr = ratio();
        // At a ratio of 1.5, x 10 and width 101 become 15 and 152. A negative x survives the
        // unsigned cast, as the server reads the low bits as a signed number. Sizes are kept at 1
        // or more because X rejects zero.
        const uint32_t values[] = {uint32_t(std::lround(global.x() * dpr)), uint32_t(std::lround(global.y() * dpr)),
                                   uint32_t(std::max(1L, std::lround(global.width() * dpr))),
                                   uint32_t(std::max(1L, std::lround(global.height() * dpr)))};
        xcb_configure_window(m_connection, m_window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(m_connection);
    }
    QRect geometry() const override { return m_geometry; }
    void show() override
    {
        m_visible = true;
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    void hide() override
    {
        m_visible = false;
        releasePointer();
        xcb_unmap_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    // Reflects the last show() or hide() call, not an answer from the server.
    bool isVisible() const override { return m_visible; }
    void raise() override
    {
        // With no sibling named, this puts the window on top of the whole stack once; a window
        // raised later can cover it again.
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, above);
        xcb_flush(m_connection);
    }
    // Takes logical coordinates relative to the window. Outside the region the pointer reaches the
    // windows beneath.
    void setInputRegion(const QRegion& local) override
    {
        if (!hasXfixes()) {
            qWarning() << "[Platform] input region of the input-only window skipped: no XFixes";
            return;
        }
        // The input shape of the Shape extension; XFixes sets it from a region.
        constexpr uint8_t kShapeInput = 2;
        // Passing no region removes the shape, so an empty region makes the whole window take
        // input again rather than none of it.
        if (local.isEmpty()) {
            xcb_xfixes_set_window_shape_region(m_connection, m_window, kShapeInput, 0, 0, XCB_NONE);
            xcb_flush(m_connection);
            return;
        }
        const double dpr = ratio();
        std::vector<xcb_rectangle_t> rects;
        for (const QRect& r : local) {
            // Edges are rounded, not widths, so rectangles that touch still touch afterwards. At
            // 1.25, the spans 0 to 2 and 2 to 4 become 0 to 3 and 3 to 5; rounding the widths
            // would give 3 twice and overshoot to 6.
            const long x = std::lround(r.x() * dpr);
            const long y = std::lround(r.y() * dpr);
            const long right = std::lround((r.x() + r.width()) * dpr);
            const long bottom = std::lround((r.y() + r.height()) * dpr);
            rects.push_back({int16_t(x), int16_t(y), uint16_t(std::max(1L, right - x)), uint16_t(std::max(1L, bottom - y))});
        }
        const xcb_xfixes_region_t region = xcb_generate_id(m_connection);
        xcb_xfixes_create_region(m_connection, region, uint32_t(rects.size()), rects.data());
        xcb_xfixes_set_window_shape_region(m_connection, m_window, kShapeInput, 0, 0, region);
        // The server has copied the region into the window's shape by then, so the region itself
        // can go.
        xcb_xfixes_destroy_region(m_connection, region);
        xcb_flush(m_connection);
    }
    void setCursorShape(Qt::CursorShape shape) override
    {
        const uint16_t glyph = cursorGlyph(shape);
        // Gives 0 for a glyph not used before. Each cursor is made once and kept until the
        // destructor frees it.
        xcb_cursor_t cursor = m_cursors.value(glyph);
        if (!cursor) {
            cursor = xcb_generate_id(m_connection);
            // Black foreground on white background, with the next glyph as the mask.
            xcb_create_glyph_cursor(m_connection, cursor, m_font, m_font, glyph, glyph + 1, 0, 0, 0, 0xffff, 0xffff,
                                    0xffff);
            m_cursors.insert(glyph, cursor);
        }
        xcb_change_window_attributes(m_connection, m_window, XCB_CW_CURSOR, &cursor);
        xcb_flush(m_connection);
    }
    void unsetCursor() override
    {
        // Without a cursor of its own the window shows its parent's, here the root window's.
        // Cached cursors stay for later use.
        const uint32_t none = XCB_CURSOR_NONE;
        xcb_change_window_attributes(m_connection, m_window, XCB_CW_CURSOR, &none);
        xcb_flush(m_connection);
    }
    // A button press grabs the pointer for the window until release; this ends the grab early so
    // that other windows get the pointer. It acts on the whole connection, so it also ends a grab
    // that Qt holds.
    void releasePointer() override
    {
        xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

    // Sees every event on Qt's connection. True keeps an event from Qt, so it is returned only for
    // this window's own pointer events.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client; masking it lets them match the same
        // cases.
        switch (event->response_type & 0x7f) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            // Press and release share one layout in xcb, so one cast serves both; enter and leave
            // do the same below.
            auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
            if (e->event != m_window)
                return false;
            // Wheel "buttons" are not presses of ours.
            const Qt::MouseButton button = qtButton(e->detail);
            const QPoint global = logical(e->root_x, e->root_y);
            const bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
            if (button != Qt::NoButton) {
                if (press && m_handlers.press)
                    m_handlers.press(global, button);
                else if (!press && m_handlers.release)
                    m_handlers.release(global, button);
            }
            // Wheel steps end here too, without a handler being called.
            return true;
        }
        case XCB_MOTION_NOTIFY: {
            auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            if (e->event != m_window)
                return false;
            if (m_handlers.move)
                m_handlers.move(logical(e->root_x, e->root_y), qtButtons(e->state));
            return true;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_enter_notify_event_t*>(event);
            if (e->event != m_window)
                return false;
            if ((event->response_type & 0x7f) == XCB_ENTER_NOTIFY) {
                if (m_handlers.enter)
                    m_handlers.enter(logical(e->root_x, e->root_y));
            } else if (m_handlers.leave) {
                m_handlers.leave();
            }
            return true;
        }
        }
        return false;
    }

private:
    // Asks the server once and remembers the answer, a negative one included.
    bool hasXfixes()
    {
        if (m_xfixesChecked)
            return m_hasXfixes;
        m_xfixesChecked = true;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
        if (!ext || !ext->present)
            return false;
        // Region requests need version 2; the version must be asked before any request.
        xcb_xfixes_query_version_reply_t* version
            = xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 5, 0), nullptr);
        m_hasXfixes = version && version->major_version >= 2;
        free(version);
        return m_hasXfixes;
    }

    static double ratio()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->devicePixelRatio() : 1.0;
    }
    static QPoint logical(int x, int y)
    {
        const double dpr = ratio();
        // At a ratio of 1.5, device x 151 becomes 101, since 100.67 is rounded to the nearest
        // pixel.
        return QPoint(int(std::lround(x / dpr)), int(std::lround(y / dpr)));
    }

    // Borrowed from Qt and never closed here.
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_font_t m_font = 0;
    QHash<uint16_t, xcb_cursor_t> m_cursors;
    Handlers m_handlers;
    // Kept in logical pixels as given, so geometry() returns it without rounding loss.
    QRect m_geometry;
    bool m_visible = false;
    bool m_xfixesChecked = false;
    bool m_hasXfixes = false;
};

} // namespace

// Returns null without an application, on a platform other than X11 or without a screen, so
// callers must check the result. The window is made on the first screen in the connection's setup
// data.
std::unique_ptr<InputOnlyWindow> InputOnlyWindow::create(Handlers handlers)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return nullptr;
    return std::make_unique<XcbInputOnlyWindow>(connection, screen->root, std::move(handlers));
}
