/*
 * Runs DesktopCompositor against a private X server, where the test itself plays the compositing
 * manager. It starts with no owner of the compositing selection, takes the selection over a
 * connection of its own, then disconnects, and expects the answer to change each time.
 */
#include "DesktopCompositor.h"

#include <support/XvfbSession.h>

#include <QTest>

#include <xcb/xcb.h>

// The compositor question on a real X server: nobody owns the compositing selection, then a
// client takes it the way a compositing manager does, then lets it go by disconnecting.
class tst_DesktopCompositor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(m_session.start(false), qPrintable(m_session.errorString()));
    }

    void noDisplayMeansNoCompositor()
    {
        // A display that cannot be reached has to give a plain no.
        QVERIFY(!DesktopCompositor::isCompositing(":98765"));
    }

    void followsTheSelectionOwner()
    {
        QVERIFY(!DesktopCompositor::isCompositing());

        int screenNumber = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
        QVERIFY(connection && !xcb_connection_has_error(connection));
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t owner = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Each screen has its own selection, so the number from xcb_connect goes into the name:
        // "_NET_WM_CM_S0" for screen 0.
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
        QVERIFY(atom);
        xcb_set_selection_owner(connection, owner, atom->atom, XCB_CURRENT_TIME);
        free(atom);
        // Setting the owner has no reply and may still sit in the buffer. The reply to a later
        // request proves that the server has handled it.
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); // round trip

        QVERIFY(DesktopCompositor::isCompositing());
        xcb_disconnect(connection);
        // The server notices the disconnect in its own time, so this is retried.
        QTRY_VERIFY(!DesktopCompositor::isCompositing());
    }

private:
    XvfbSession m_session{320, 200};
};

QTEST_GUILESS_MAIN(tst_DesktopCompositor)
#include "tst_DesktopCompositor.moc"
