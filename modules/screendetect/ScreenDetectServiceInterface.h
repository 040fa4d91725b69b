#pragma once

#include "ScreenDetectTypes.h"

#include <QImage>
#include <QObject>

// What the capture scene asks of target detection for the life of a capture.
class ScreenDetectServiceInterface
{
public:
    virtual ~ScreenDetectServiceInterface() = default;
    virtual void beginCaptureSession(quint64 sessionId, const QRect& desktopRect,
                                     const QList<ScreenDetectScreenInfo>& screens, const QImage& snapshot,
                                     const QList<quint64>& excludedNativeWindows) = 0;
    // 0 ends whatever session is current.
    virtual void endCaptureSession(quint64 sessionId) = 0;
    // On the caller's thread, at once: the whole windows under the point, the visible one first.
    virtual ScreenDetectResult detectHoverFast(const ScreenDetectRequest& request) = 0;
    // On the worker threads; the result is posted on the event bus.
    virtual void requestHoverDetection(const ScreenDetectRequest& request) = 0;
};

#define ScreenDetectServiceInterface_iid "screendetect.service"
Q_DECLARE_INTERFACE(ScreenDetectServiceInterface, ScreenDetectServiceInterface_iid)
