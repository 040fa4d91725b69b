/*
 * Picks a grabber on the first request and hands the same shared object to later callers until
 * install() replaces it; one mutex covers both, so simultaneous first callers share one choice.
 */
#include "platform/ScreenGrabberFactory.h"

#include "platform/ScreenGrabber.h"
#include "platform/unavailable/UnavailableScreenGrabber.h"
#include "platform/x11/XcbShmScreenGrabber.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex s_mutex;
std::shared_ptr<ScreenGrabber> s_grabber;
bool s_logged = false;

std::shared_ptr<ScreenGrabber> choose()
{
    QString reason;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        reason = QStringLiteral("DISPLAY is not set");
    } else {
        // Only a constructed grabber can tell whether it works; on failure its reason passes to
        // the unavailable backend.
        auto xcb = std::make_shared<XcbShmScreenGrabber>();
        if (xcb->unavailableReason().isEmpty())
            return xcb;
        reason = xcb->unavailableReason();
    }
    return std::make_shared<UnavailableScreenGrabber>(reason);
}
} // namespace

std::shared_ptr<ScreenGrabber> ScreenGrabberFactory::instance()
{
    QMutexLocker lock(&s_mutex);
    if (!s_grabber) {
        s_grabber = choose();
        // Stays set after install(nullptr), so choosing again logs nothing.
        if (!s_logged) {
            s_logged = true;
            if (s_grabber->unavailableReason().isEmpty())
                qInfo() << "[platform] screen grabber:" << s_grabber->backendName();
            else
                qInfo() << "[platform] screen grabber unavailable:" << s_grabber->unavailableReason();
        }
    }
    return s_grabber;
}

void ScreenGrabberFactory::install(std::shared_ptr<ScreenGrabber> grabber)
{
    QMutexLocker lock(&s_mutex);
    // Callers still holding the old grabber keep it alive through their own pointer.
    s_grabber = std::move(grabber);
}
