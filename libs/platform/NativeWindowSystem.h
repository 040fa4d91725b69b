#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <optional>

// Which top-level windows are stacked where, and what they look like: the questions window
// detection and the fullscreen guard ask of the desktop's window system.
//
// Window ids are opaque 64-bit values, 0 meaning "no window". A top-level window is named by
// the id its application knows (on X11 the client window, never the window manager's frame),
// so a window and its frame are one window here. Rectangles are in native (physical) desktop
// pixels, right and bottom inclusive as QRect has them. A question that cannot be answered is
// a std::nullopt, never a guess.
//
// Implementations serve several threads at once.
class NativeWindowSystem
{
public:
    virtual ~NativeWindowSystem() = default;

    // "xcb", "fake", "unavailable"; and why the backend cannot answer, empty when it can.
    virtual QString backendName() const = 0;
    virtual QString unavailableReason() const = 0;

    // Top-level windows from the topmost down, hidden ones included.
    virtual QList<quint64> topLevelWindows() const = 0;
    // The topmost shown window whose rectangle contains the point, deepest child first; the
    // overlay itself when it lies on top. 0 when there is none.
    virtual quint64 windowAtPoint(const QPoint& nativePos) const = 0;
    // The top-level window that contains the window (itself when it is top-level); 0 when the
    // window is unknown.
    virtual quint64 rootWindow(quint64 window) const = 0;
    // The first top-level window of this class, from the top; 0 when there is none.
    virtual quint64 findWindowByClass(const QString& className) const = 0;

    // The application has shown it (a minimised window is still "visible").
    virtual bool isVisible(quint64 window) const = 0;
    virtual bool isMinimized(quint64 window) const = 0;
    // On another virtual desktop. nullopt when the desktop cannot tell.
    virtual std::optional<bool> isCloaked(quint64 window) const = 0;
    // The window's class. Special windows carry fixed names: the desktop background is
    // "Progman", the primary panel "Shell_TrayWnd", further panels "Shell_SecondaryTrayWnd".
    virtual std::optional<QString> className(quint64 window) const = 0;
    // The whole window, decorations included.
    virtual std::optional<QRect> windowRect(quint64 window) const = 0;
    // What the user sees of the window: the window rectangle without invisible margins
    // (client-side shadows). nullopt when it is not known apart from windowRect.
    virtual std::optional<QRect> frameBounds(quint64 window) const = 0;
    // Whether the window shows a title bar; fullscreen and undecorated windows do not.
    virtual std::optional<bool> hasTitleBar(quint64 window) const = 0;
    virtual std::optional<qint64> processId(quint64 window) const = 0;

    // The window that has the keyboard focus; 0 when none.
    virtual quint64 foregroundWindow() const = 0;
};
