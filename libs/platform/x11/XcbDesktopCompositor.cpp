/*
 * Tells whether a compositing manager runs on an X screen by asking, over a short-lived connection
 * of its own, who owns that screen's _NET_WM_CM_S selection.
 */
#include "DesktopCompositor.h"

#include <QByteArray>

#include <xcb/xcb.h>

bool DesktopCompositor::isCompositing(const char* displayName)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    // xcb_connect() returns an object even when it fails, and that object still has to be
    // released.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    bool owned = false;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr);
    // The atom is only looked up, not created; none means no owner.
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        free(owner);
    }
    free(atom);
    xcb_disconnect(connection);
    return owned;
}
