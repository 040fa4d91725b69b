#pragma once

// Top-level windows of this program that were hidden a moment ago but may still be on the
// screen: a menu that closes as its entry is chosen, a notice taken down for a capture. The
// X server unmaps them only once the program's requests reach it, a window manager takes its
// frame away later still, and the windows beneath redraw what they uncover after that; a grab
// of the screen made in between keeps them in the picture.
#include <QRect>

class QWindow;

class ClosingWindows
{
public:
    ClosingWindows() = delete;

    struct Wait {
        int windows = 0;       // recently hidden windows that were checked
        bool complete = true;  // none of them was still on the screen when the wait ended
    };

    // Starts noting when top-level windows are hidden; once per application, on its thread.
    static void watch();
    // A window that stays on the screen but took a part of itself away (the recorder's countdown
    // disc): the next wait lets the program's own windows beneath `area` (global) redraw what it
    // uncovered. Nothing is waited for when none of them lies there.
    static void noteUncovered(QWindow* window, const QRect& area);
    // Returns at once when no top-level window was hidden a moment ago. Otherwise waits, at
    // most timeoutMs, until the display shows none of them (nor a window manager's frame
    // around one) and the windows beneath had a moment to redraw.
    static Wait waitUntilGone(int timeoutMs);
};
