#pragma once

#include "ScreenDetectTypes.h"

#include <optional>

class NativeWindowSystem;

// The window system's side of detection: which native window the user sees under a point
// (skipping the capture overlay), and the fast whole-window answer built from it.
namespace ScreenDetectNativeWindows {

// A window may be a detection target: neither it nor its top-level window is excluded, it is
// shown, not minimised, not the desktop background, not on another desktop, and has a size.
bool isCandidateNativeWindow(const NativeWindowSystem& system, quint64 window, const QList<quint64>& excluded);

// The window under the point that the user sees, 0 when there is none.
quint64 nativeWindowAtPointExcludingOverlay(const NativeWindowSystem& system, const QPoint& nativePos,
                                            const QList<quint64>& excluded);

// The visible frame of a window: its frame bounds when known and not empty, else its window
// rectangle when not empty.
std::optional<QRect> windowFrameRect(const NativeWindowSystem& system, quint64 window);

// A top-level window the user sees on the desktop: its id, its visible frame in native pixels,
// and that frame in scene coordinates, clipped to the desktop.
struct TopLevelFrame {
    quint64 window = 0;
    QRect nativeRect;
    QRectF sceneRect;
};

// The candidate top-level windows from the topmost down, each at least 2 x 2 scene pixels on
// the desktop.
QList<TopLevelFrame> topLevelFrames(const NativeWindowSystem& system, const QRect& desktopRect,
                                    const QList<ScreenDetectScreenInfo>& screens, const QList<quint64>& excluded);

// The live hit test of the fast road: the window the user sees under the point first, then the
// other windows under it from the top, all whole-window "TopLevel" candidates. The session values replace the request's bounds and screens when the request belongs to it.
ScreenDetectResult detectFastHoverTargets(const ScreenDetectRequest& request, quint64 sessionId,
                                          const QRect& sessionDesktopRect,
                                          const QList<ScreenDetectScreenInfo>& sessionScreens);

// The request as the detecting party sees it: for its own session, with the session's
// desktop rectangle (when valid) and screens.
ScreenDetectRequest withSession(const ScreenDetectRequest& request, quint64 sessionId, const QRect& sessionDesktopRect,
                                const QList<ScreenDetectScreenInfo>& sessionScreens);

} // namespace ScreenDetectNativeWindows
