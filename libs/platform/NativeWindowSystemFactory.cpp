/*
 * Keeps one shared window system backend for the process, chosen at the first request and handed
 * out as a shared_ptr, so a caller that got it earlier keeps its backend alive after install()
 * replaces it.
 */
#include "platform/NativeWindowSystemFactory.h"

#include "platform/NativeWindowSystem.h"
#include "platform/unavailable/UnavailableNativeWindowSystem.h"
#include "platform/x11/XcbNativeWindowSystem.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex s_mutex;
std::shared_ptr<NativeWindowSystem> s_system;
bool s_logged = false;

std::shared_ptr<NativeWindowSystem> choose()
{
    QString reason;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        reason = QStringLiteral("DISPLAY is not set");
    } else {
        auto xcb = std::make_shared<XcbNativeWindowSystem>();
        if (xcb->unavailableReason().isEmpty())
            return xcb;
        reason = xcb->unavailableReason();
    }
    return std::make_shared<UnavailableNativeWindowSystem>(reason);
}
} // namespace

std::shared_ptr<NativeWindowSystem> NativeWindowSystemFactory::instance()
{
    // Held through choose() too, so two threads asking at once cannot each build a backend.
    QMutexLocker lock(&s_mutex);
    if (!s_system) {
        s_system = choose();
        // After install(nullptr) the choice is made again, but s_logged keeps it from being logged
        // twice.
        if (!s_logged) {
            s_logged = true;
            if (s_system->unavailableReason().isEmpty())
                qInfo() << "[platform] native window system:" << s_system->backendName();
            else
                qInfo() << "[platform] native window system unavailable:" << s_system->unavailableReason();
        }
    }
    return s_system;
}

void NativeWindowSystemFactory::install(std::shared_ptr<NativeWindowSystem> system)
{
    QMutexLocker lock(&s_mutex);
    s_system = std::move(system);
}
