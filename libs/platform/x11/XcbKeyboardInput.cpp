/*
 * Lets a Qt window on X11 go on hearing key events, and asks the window manager to activate it.
 * Both operations work through Qt's own connection and do nothing unless Qt runs on X11 and the
 * window already has a native handle. Activation first opens a short-lived second connection to
 * learn the server's time, stamps the window with that time, then sends the request carrying the
 * same time.
 */
#include "KeyboardInput.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

void KeyboardInput::keepKeyEvents(QWindow* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The handle is checked before winId() is called, because winId() would create a native window
    // where none exists yet.
    if (!window || !x11 || !x11->connection() || !window->handle())
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t id = xcb_window_t(window->winId());
    // The server replaces a client's event mask as a whole, so the mask already selected on this
    // connection is read back and only extended. Writing the two key bits alone would silence Qt's
    // other events. For example, 0x8000 becomes 0x8003.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    if (!attributes)
        return;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    free(attributes);
    xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    // The request may create the atom, so XCB_ATOM_NONE comes back only when the request itself
    // fails.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// The server's time now: a property change on a window of a connection of our own reports it.
// Qt's connection only knows the time of the last event it read.
xcb_timestamp_t serverTimeNow()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return XCB_CURRENT_TIME;
    }
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (screens.rem > 0) {
        const xcb_window_t probe = xcb_generate_id(connection);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, 0, probe, screens.data->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        // Appending zero bytes leaves the property's content alone but still produces a
        // PropertyNotify with the server's time. WM_NAME is a predefined atom, so nothing has to
        // be interned first.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(connection);
        // A broken connection ends the wait with null, and the time then stays XCB_CURRENT_TIME.
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
            const bool property = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (property)
                time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            free(event);
            if (property)
                break;
        }
        xcb_destroy_window(connection, probe);
    }
    xcb_disconnect(connection);
    return time;
}

} // namespace

void KeyboardInput::takeFocus(QWindow* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection() || !window->handle() || !window->isVisible())
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_timestamp_t now = serverTimeNow();
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (screens.rem <= 0)
        return;
    // The window's own user time first: a window manager compares it with the focused one's.
    if (const xcb_atom_t userTime = internAtom(connection, "_NET_WM_USER_TIME"); userTime != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, userTime, XCB_ATOM_CARDINAL, 32, 1, &now);
    const xcb_atom_t active = internAtom(connection, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = active;
    message.data.data32[0] = 2; // source: a pager, which the window manager obeys
    message.data.data32[1] = now;
    // EWMH requests go to the root window with the substructure masks, which is how the window
    // manager gets to see them.
    xcb_send_event(connection, 0, screens.data->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}
