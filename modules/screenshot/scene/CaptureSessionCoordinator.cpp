/*
 * Connects a capture with screen detection, called directly, and with the recorder, reached over
 * the event bus. A published capture belongs to a session id until the session is ended, and the
 * detection result comes back as an event that handleEvent() turns into a signal. Recorder events
 * also leave as a signal; dispatchRecorderBridgeEvent() decides whether a state is passed on as
 * recorderStateChanged. The subscriptions have to be registered before events can arrive, and the
 * destructor ends both the session and the subscriptions.
 */
#include "CaptureSessionCoordinator.h"

#include <ScreenDetectJson.h>
#include <ScreenDetectServiceInterface.h>
#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>
#include <corelith/Event.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

CaptureSessionCoordinator::CaptureSessionCoordinator(AppEventBus* bus, ScreenDetectServiceInterface* detect,
                                                     QObject* parent)
    : QObject(parent)
    , eventBus(bus)
    , screenDetectService(detect)
{
}

CaptureSessionCoordinator::~CaptureSessionCoordinator()
{
    endScreenDetectCaptureSession();
    unregisterEventSubscriptions();
}

void CaptureSessionCoordinator::registerEventSubscriptions()
{
    if (!eventBus) {
        qWarning() << "[Screenshot] CaptureSessionCoordinator: AppEventBus unavailable";
        return;
    }
    // A second call does nothing; subscribing again could deliver the same event twice.
    if (!subscriptionIds.isEmpty())
        return;
    for (const char* topic : {RecorderTopic::StateChangedTopic, RecorderTopic::ErrorTopic,
                              ScreenDetectTopic::DetectionFinishedTopic})
        subscriptionIds.append(eventBus->subscribe(this, {QString::fromLatin1(topic)}));
}

void CaptureSessionCoordinator::unregisterEventSubscriptions()
{
    if (eventBus)
        eventBus->unsubscribeAll(this);
    // The empty list is what lets registerEventSubscriptions() subscribe again later.
    subscriptionIds.clear();
}

void CaptureSessionCoordinator::publishScreenDetectCaptureSession(const QImage& image, const QRect& desktopRect,
                                                                  const QList<ScreenDetectScreenInfo>& screens,
                                                                  const QList<quint64>& excludedWindows)
{
    if (image.isNull() || desktopRect.isEmpty()) {
        qWarning() << "[Screenshot] publishScreenDetectCaptureSession aborted: invalid session image or desktopRect";
        screenDetectSessionPublished = false;
        return;
    }
    // The id 0 means that there is no session, so the counter must not hand it out. Publishing
    // again before the session ends keeps the same id.
    if (screenDetectSessionId == 0)
        screenDetectSessionId = nextScreenDetectSessionId++;
    if (!screenDetectService) {
        qWarning() << "[Screenshot] publishScreenDetectCaptureSession aborted: screenDetectService is null";
        screenDetectSessionPublished = false;
        return;
    }
    excludedNativeWindows = excludedWindows;
    QElapsedTimer timer;
    timer.start();
    screenDetectService->beginCaptureSession(screenDetectSessionId, desktopRect, screens, image, excludedNativeWindows);
    // The cast comes before the multiplication, so the byte count of a very large desktop does not
    // overflow an int.
    qDebug() << "[Screenshot] publish ScreenDetect session" << "session=" << screenDetectSessionId
             << "imageSize=" << image.size() << "bytes=" << qint64(image.bytesPerLine()) * image.height()
             << "costMs=" << timer.elapsed();
    screenDetectSessionPublished = true;
}

void CaptureSessionCoordinator::endScreenDetectCaptureSession()
{
    // The service hears of the end only for a session it was really given. The fields are reset in
    // either case, so a second call, such as the one from the destructor, does nothing more.
    if (screenDetectService && screenDetectSessionId != 0 && screenDetectSessionPublished)
        screenDetectService->endCaptureSession(screenDetectSessionId);
    screenDetectSessionPublished = false;
    screenDetectSessionId = 0;
    excludedNativeWindows.clear();
}

void CaptureSessionCoordinator::requestRecorderStartFromSelection(const QRect& globalRect,
                                                                  std::function<void()> endCapture)
{
    if (globalRect.isEmpty()) {
        qWarning() << "[Screenshot] recorder start bridge ignored: empty globalRect";
        return;
    }
    qDebug() << "[Screenshot] recorder start bridge" << "coordinator=" << this << "globalRect=" << globalRect;
    // From here on dispatchRecorderBridgeEvent() holds recorder states back until the recorder
    // reports that it has closed or stopped.
    recorderBridged = true;
    // The guarded pointer turns null if the bus is destroyed before the timer fires or while the
    // capture ends.
    QPointer<AppEventBus> bus(eventBus);
    const bool hadBus = eventBus != nullptr;
    // Runs after the click that asked for it; ending the capture may delete this coordinator.
    QTimer::singleShot(0, this, [bus, hadBus, globalRect, endCapture]() {
        // What follows works on the captured copies and touches no member, because this object may
        // be gone once endCapture() returns. If it is destroyed before the timer fires, nothing
        // here runs, as it is the context of the timer.
        if (endCapture)
            endCapture();
        if (!hadBus || !bus) {
            qWarning() << "[Screenshot] recorder start aborted: eventBus is null";
            return;
        }
        QHash<QString, QVariant> props;
        props.insert(RecorderProps::RegionX, globalRect.left());
        props.insert(RecorderProps::RegionY, globalRect.top());
        props.insert(RecorderProps::RegionW, globalRect.width());
        props.insert(RecorderProps::RegionH, globalRect.height());
        props.insert(RecorderProps::OutputPath, QString());
        // The request carries the region but asks the recorder not to start by itself.
        props.insert(RecorderProps::AutoStart, false);
        qDebug() << "[Screenshot] recorder start request posted" << "eventBus=" << bus.data() << "globalRect="
                 << globalRect << "autoStart=false";
        bus->postEvent(Event(RecorderTopic::StartRequestTopic, props));
    });
}

void CaptureSessionCoordinator::requestRecorderStop()
{
    if (!eventBus) {
        qWarning() << "[Screenshot] recorder stop aborted: eventBus is null";
        return;
    }
    qDebug() << "[Screenshot] publish recorder stop";
    eventBus->postEvent(Event(RecorderTopic::StopRequestTopic));
}

void CaptureSessionCoordinator::dispatchRecorderBridgeEvent(int state, const QString& message)
{
    // The flag is cleared before it is tested, so the closing message itself already gets through.
    // State 0 with another message leaves the bridge in place and is held back.
    if (state == 0 && (message == QLatin1String("recording_closed") || message == QLatin1String("recording_stopped")))
        recorderBridged = false;
    if (!recorderBridged)
        emit recorderStateChanged(state, message);
}

void CaptureSessionCoordinator::handleEvent(const Event& event)
{
    const QString topic = event.getTopic();
    if (topic == QLatin1String(ScreenDetectTopic::DetectionFinishedTopic)) {
        emit hoverDetectionFinished(ScreenDetectJson::resultFromPayload(event.getProperty(ScreenDetectProps::Payload).toString()));
    } else if (topic == QLatin1String(RecorderTopic::StateChangedTopic) || topic == QLatin1String(RecorderTopic::ErrorTopic)) {
        // State changes and errors share one signal and go out unfiltered; recorderBridged is not
        // looked at here.
        emit recorderEventReceived(event.getProperty(RecorderProps::State).toInt(),
                                   event.getProperty(RecorderProps::Message).toString());
    }
}
