#pragma once

#include "ScreenDetectServiceInterface.h"

#include <QObject>
#include <QPointer>

class AppEventBus;
class QThread;
class ScreenDetectFastWorker;
class ScreenDetectWorker;

// The detection module's root object: answers fast detections on the GUI thread and runs the
// fast and the fine worker on threads of their own, whose results it posts on the bus as
// "screendetect/client/detectionFinished" with the JSON payload.
class ScreenDetectService : public QObject, public ScreenDetectServiceInterface
{
    Q_OBJECT
    Q_INTERFACES(ScreenDetectServiceInterface)
public:
    explicit ScreenDetectService(QObject* parent = nullptr);
    ~ScreenDetectService() override;

    bool workersReady() const;
    void setEventBus(AppEventBus* bus);
    void publishDetectionFinished(const ScreenDetectResult& result);

    Q_INVOKABLE void beginCaptureSession(quint64 sessionId, const QRect& desktopRect,
                                         const QList<ScreenDetectScreenInfo>& screens, const QImage& snapshot,
                                         const QList<quint64>& excludedNativeWindows) override;
    Q_INVOKABLE void endCaptureSession(quint64 sessionId) override;
    Q_INVOKABLE ScreenDetectResult detectHoverFast(const ScreenDetectRequest& request) override;
    Q_INVOKABLE void requestHoverDetection(const ScreenDetectRequest& request) override;

    // How long stopping waits for each worker thread.
    static constexpr int kWorkerStopTimeoutMs = 1500;

private slots:
    void onDetectionFinished(const ScreenDetectResult& result);

private:
    void stopWorkerThread(QThread* thread, const char* name);

    AppEventBus* m_eventBus = nullptr;
    QThread* m_fineThread = nullptr;
    QPointer<ScreenDetectWorker> m_fineWorker;
    QThread* m_fastThread = nullptr;
    QPointer<ScreenDetectFastWorker> m_fastWorker;

    quint64 m_sessionId = 0;
    QRect m_sessionDesktopRect;
    QList<ScreenDetectScreenInfo> m_sessionScreens;
};
