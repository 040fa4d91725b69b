#pragma once

class QWindow;

// Keyboard input of a window that lets the pointer through to the windows below it. On X11,
// Qt's transparent-for-input flag also stops key events on the window, so a focused overlay
// that is click-through would hear no key at all.
class KeyboardInput
{
public:
    KeyboardInput() = delete;

    // Takes key presses and releases on the window again, after its flags were set; does
    // nothing off X11 or for a window without a native one.
    static void keepKeyEvents(QWindow* window);

    // Asks the window manager to give the shown window the keyboard focus now, as a pager does.
    // A window opened on a global hotkey has no fresh user time of ours to show, and a window
    // manager that prevents focus stealing would leave the keys with the window behind (Esc and
    // Enter meant for a message going elsewhere). Does nothing off X11.
    static void takeFocus(QWindow* window);
};
