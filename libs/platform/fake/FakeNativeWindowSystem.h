#pragma once

#include "platform/NativeWindowSystem.h"

#include <QMutex>

// Windows a test sets up. Top-level windows are stacked in the order they are added (the
// first added is the topmost) unless raised; child windows name their parent.
class FakeNativeWindowSystem : public NativeWindowSystem
{
public:
    struct Window {
        quint64 id = 0;
        quint64 parent = 0; // 0: top-level
        QRect rect;         // windowRect; empty: the query fails
        std::optional<QRect> frameBounds;
        std::optional<QString> className;
        bool visible = true;
        bool minimized = false;
        std::optional<bool> cloaked = false;
        std::optional<bool> titleBar = true;
        std::optional<qint64> processId;
    };

    QString backendName() const override { return QStringLiteral("fake"); }
    QString unavailableReason() const override { return {}; }

    // Adds the window below those added before (or replaces the window with the same id, in place).
    void addWindow(const Window& window);
    void removeWindow(quint64 id);
    void raise(quint64 id);
    void setForegroundWindow(quint64 id);
    Window window(quint64 id) const;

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
    const Window* find(quint64 id) const;
    bool shown(const Window& w) const;

    mutable QMutex m_mutex;
    QList<Window> m_windows; // stacking order, topmost first
    quint64 m_foreground = 0;
};
