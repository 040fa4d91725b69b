/*
 * Answers every window query with a fixed empty result, so code written against NativeWindowSystem
 * runs unchanged where there is nothing to ask.
 */
#pragma once

#include "platform/NativeWindowSystem.h"

// Used without a display: no windows anywhere, and the reason, quietly.
class UnavailableNativeWindowSystem : public NativeWindowSystem
{
public:
    // The text is moved in and later handed out unchanged by unavailableReason().
    explicit UnavailableNativeWindowSystem(QString reason) : m_reason(std::move(reason)) {}

    QString backendName() const override { return QStringLiteral("unavailable"); }
    QString unavailableReason() const override { return m_reason; }
    QList<quint64> topLevelWindows() const override { return {}; }
    // Zero means no window, here as in the other lookups that return a handle.
    quint64 windowAtPoint(const QPoint&) const override { return 0; }
    quint64 rootWindow(quint64) const override { return 0; }
    quint64 findWindowByClass(const QString&) const override { return 0; }
    bool isVisible(quint64) const override { return false; }
    bool isMinimized(quint64) const override { return false; }
    // Empty rather than false: the state is unknown, which a caller can tell apart from a definite
    // no.
    std::optional<bool> isCloaked(quint64) const override { return std::nullopt; }
    std::optional<QString> className(quint64) const override { return std::nullopt; }
    std::optional<QRect> windowRect(quint64) const override { return std::nullopt; }
    std::optional<QRect> frameBounds(quint64) const override { return std::nullopt; }
    std::optional<bool> hasTitleBar(quint64) const override { return std::nullopt; }
    std::optional<qint64> processId(quint64) const override { return std::nullopt; }
    quint64 foregroundWindow() const override { return 0; }

private:
    QString m_reason;
};
