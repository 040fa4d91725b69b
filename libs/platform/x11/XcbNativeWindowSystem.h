#pragma once

#include "platform/NativeWindowSystem.h"

#include <memory>

// The window system of an X server, read through its own xcb connection: ICCCM (WM_STATE,
// WM_CLASS) and EWMH (_NET_*) properties of the managed windows, the stacking order of the
// root window's children. Top-level windows are the clients; their window-manager frames give
// the rectangles and the stacking but never appear as windows of their own.
//
// Answers come from a picture of the stack that is taken again whenever the server reports a
// change (substructure of the root, properties of root and clients), so a hover step usually
// costs no round trip. Requests are serialised by one mutex; any thread may ask.
class XcbNativeWindowSystem : public NativeWindowSystem
{
public:
    // Connects to DISPLAY (or the given display name); a failure shows in unavailableReason().
    explicit XcbNativeWindowSystem(const QByteArray& displayName = {});
    ~XcbNativeWindowSystem() override;

    QString backendName() const override { return QStringLiteral("xcb"); }
    QString unavailableReason() const override;

    QList<quint64> topLevelWindows() const override;
    quint64 windowAtPoint(const QPoint& nativePos) const override;
    quint64 rootWindow(quint64 window) const override;
    quint64 findWindowByClass(const QString& className) const override;
    bool isVisible(quint64 window) const override;
    bool isMinimized(quint64 window) const override;
    std::optional<bool> isCloaked(quint64 window) const override;
    std::optional<QString> className(quint64 window) const override;
    std::optional<QRect> windowRect(quint64 window) const override;
    std::optional<QRect> frameBounds(quint64 window) const override;
    std::optional<bool> hasTitleBar(quint64 window) const override;
    std::optional<qint64> processId(quint64 window) const override;
    quint64 foregroundWindow() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
