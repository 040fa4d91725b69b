#pragma once

#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

// Another client of the test's X server: it holds keys before the program under test, or tries
// to take the program's keys, on its own connection.
class X11OtherClient
{
public:
    X11OtherClient();
    ~X11OtherClient();
    X11OtherClient(const X11OtherClient&) = delete;
    X11OtherClient& operator=(const X11OtherClient&) = delete;

    // The X error of a passive grab on the root window (10: BadAccess), 0 when granted.
    int grab(quint32 modifiers, quint32 keysym);
    void ungrab(quint32 modifiers, quint32 keysym);
    // Holds the key with every combination of CapsLock and NumLock, as a hotkey service does.
    bool holdWithEveryLock(quint32 modifiers, quint32 keysym);
    // Whether the key is free: a trial grab that is given back at once.
    bool isFree(quint32 modifiers, quint32 keysym);
    // Whether the key code with these modifiers is free, whatever symbol it carries.
    bool isCodeFree(quint32 modifiers, xcb_keycode_t code);
    // Whether a lock (CapsLock, NumLock on Mod2) is on, as the pointer's modifier state shows.
    bool lockOn(quint32 mask);
    // Exchanges the symbols of two keys in the server's keyboard map.
    void swapKeys(xcb_keycode_t a, xcb_keycode_t b);
    xcb_keycode_t keycode(quint32 keysym);
    void enableAutoRepeat();
    // Holds the whole server for ms, as a client that grabs it does: every other client's
    // requests wait until it lets go. Returns once it has.
    void holdServer(int ms);

private:
    // A round trip: every request sent before has been handled by the server.
    void sync();

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_key_symbols_t* m_symbols = nullptr;
};
