#pragma once

// Whether the desktop composites windows, so translucent windows really are translucent. On
// X11 this is the owner of the "_NET_WM_CM_S<screen>" selection; without a display, or on
// another window system, the answer is false and windows fall back to opaque drawing.
class DesktopCompositor
{
public:
    DesktopCompositor() = delete;

    // Asks the display named by $DISPLAY (or `displayName` when given) over a connection of its own.
    static bool isCompositing(const char* displayName = nullptr);
};
