#pragma once

#include <ScreenDetectTypes.h>
#include <corelith/EventHandler.h>

#include <QImage>
#include <QObject>

#include <functional>

class AppEventBus;
class ScreenDetectServiceInterface;

// The capture scene's bridge to detection and to the recorder: it opens and closes the
// detection session over the frozen desktop, posts the recorder's start and stop requests, and
// brings recorder states and detection results back to the scene through queued signals.
class CaptureSessionCoordinator : public QObject, public EventHandler
{
    Q_OBJECT
public:
    CaptureSessionCoordinator(AppEventBus* bus, ScreenDetectServiceInterface* detect, QObject* parent);
    ~CaptureSessionCoordinator() override;

    void registerEventSubscriptions();
    void unregisterEventSubscriptions();
    void publishScreenDetectCaptureSession(const QImage& image, const QRect& desktopRect,
                                           const QList<ScreenDetectScreenInfo>& screens,
                                           const QList<quint64>& excludedWindows);
    void endScreenDetectCaptureSession();
    void requestRecorderStartFromSelection(const QRect& globalRect, std::function<void()> endCapture);
    void requestRecorderStop();
    void dispatchRecorderBridgeEvent(int state, const QString& message);
    void handleEvent(const Event& event) override;

    quint64 sessionId() const { return screenDetectSessionId; }
    bool isSessionPublished() const { return screenDetectSessionPublished; }
    const QList<quint64>& excludedWindows() const { return excludedNativeWindows; }
    bool isRecorderBridged() const { return recorderBridged; }

signals:
    void hoverDetectionFinished(const ScreenDetectResult& result);
    void recorderEventReceived(int state, const QString& message);
    void recorderStateChanged(int state, const QString& message);

private:
    AppEventBus* eventBus;
    ScreenDetectServiceInterface* screenDetectService;
    QList<qint64> subscriptionIds;
    quint64 screenDetectSessionId = 0;
    quint64 nextScreenDetectSessionId = 1;
    bool screenDetectSessionPublished = false;
    QList<quint64> excludedNativeWindows;
    bool recorderBridged = false;
};
