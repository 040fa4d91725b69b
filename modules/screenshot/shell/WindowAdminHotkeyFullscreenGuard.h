#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class NativeWindowSystem;

// Whether the window in front is a fullscreen application, typically a game, that should get
// the hotkeys' key presses itself. Stateless; cheap window queries only, and the process is
// looked at only for a captionless window that covers its screen.

// The window system, screens and process of this program.
bool isForegroundFullscreenApplication();

// The same decision with its inputs given: screens as native (physical) rectangles, this
// program's process id, and how to read a process's executable name.
bool isForegroundFullscreenApplication(const NativeWindowSystem& system, const QList<QRect>& nativeScreens,
                                       qint64 ownProcessId,
                                       const std::function<QString(qint64)>& executableName);

// Browsers and code editors: fullscreen hosts that are not games. Either name may be empty.
bool windowAdminHotkeyIsKnownNonGameFullscreenHost(const QString& className, const QString& executableName);

// The file name of a process's executable; empty for process 0, a process of another user, or
// one that cannot be read.
QString foregroundProcessExeName(qint64 processId);

// The Qt screens in native pixels, as the window system reports window rectangles.
QList<QRect> nativeScreenRects();
