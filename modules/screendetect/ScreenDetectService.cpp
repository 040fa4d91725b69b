/*
 * Hands hover requests to two workers, each living on its own thread, and posts their results on
 * the event bus as JSON. Session begin and end are queued to both workers, while a hover request
 * goes to one of them, chosen by its mode. Results come back through queued signals, so publishing
 * runs on this object's thread. The session values kept here are for the synchronous
 * detectHoverFast; the workers receive their own copies.
 */
#include "ScreenDetectService.h"

#include "ScreenDetectFastWorker.h"
#include "ScreenDetectJson.h"
#include "ScreenDetectNativeWindows.h"
#include "ScreenDetectWorker.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>
#include <corelith/Event.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

ScreenDetectService::ScreenDetectService(QObject* parent) : QObject(parent)
{
    // Queued delivery copies arguments through the meta-type system, so the types are registered
    // before the connections below are made.
    qRegisterMetaType<ScreenDetectScreenInfo>("ScreenDetectScreenInfo");
    qRegisterMetaType<ScreenDetectRequest>("ScreenDetectRequest");
    qRegisterMetaType<ScreenDetectCandidate>("ScreenDetectCandidate");
    qRegisterMetaType<ScreenDetectResult>("ScreenDetectResult");
    qRegisterMetaType<ScreenDetectResultStage>("ScreenDetectResultStage");
    qRegisterMetaType<QList<ScreenDetectCandidate>>("QVector<ScreenDetectCandidate>");
    qRegisterMetaType<QList<ScreenDetectScreenInfo>>("QVector<ScreenDetectScreenInfo>");
    qRegisterMetaType<QList<quint64>>("QVector<quintptr>");

    m_fineThread = new QThread(this);
    m_fineThread->setObjectName(QStringLiteral("ScreenDetectFine"));
    // Created without a parent, because moveToThread refuses an object that has one.
    auto* fine = new ScreenDetectWorker;
    fine->moveToThread(m_fineThread);
    // QThread still handles deferred deletions after emitting finished, so the worker is destroyed
    // although its event loop has ended. The QPointer to it then becomes null.
    connect(m_fineThread, &QThread::finished, fine, &QObject::deleteLater);
    connect(fine, &ScreenDetectWorker::detectionFinished, this, &ScreenDetectService::onDetectionFinished,
            Qt::QueuedConnection);
    m_fineWorker = fine;
    m_fineThread->start();

    m_fastThread = new QThread(this);
    m_fastThread->setObjectName(QStringLiteral("ScreenDetectFast"));
    auto* fast = new ScreenDetectFastWorker;
    fast->moveToThread(m_fastThread);
    connect(m_fastThread, &QThread::finished, fast, &QObject::deleteLater);
    connect(fast, &ScreenDetectFastWorker::detectionFinished, this, &ScreenDetectService::onDetectionFinished,
            Qt::QueuedConnection);
    m_fastWorker = fast;
    m_fastThread->start();
}

ScreenDetectService::~ScreenDetectService()
{
    // Cut before the waits below, so a detection that ends meanwhile no longer signals an object
    // under destruction.
    if (m_fineWorker)
        disconnect(m_fineWorker, nullptr, this, nullptr);
    if (m_fastWorker)
        disconnect(m_fastWorker, nullptr, this, nullptr);
    stopWorkerThread(m_fastThread, "fast");
    stopWorkerThread(m_fineThread, "fine");
}

void ScreenDetectService::stopWorkerThread(QThread* thread, const char* name)
{
    if (!thread)
        return;
    // quit() takes effect only once the running slot returns, so a detection in progress is waited
    // for. With 1500 ms for each thread, the destructor can block for about three seconds.
    thread->quit();
    if (thread->wait(kWorkerStopTimeoutMs))
        return;
    // A detection still runs. Destroying a running QThread aborts the process, so the thread
    // is let go instead: it ends after that detection, deletes its worker and then itself.
    qWarning() << "[ScreenDetect] worker thread did not stop in time, detached:" << name;
    // As a child, the running thread would be deleted by the QObject destructor right after this
    // one.
    thread->setParent(nullptr);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

bool ScreenDetectService::workersReady() const
{
    return m_fineWorker && m_fastWorker && m_fineThread && m_fastThread && m_fineThread->isRunning()
        && m_fastThread->isRunning();
}

void ScreenDetectService::setEventBus(AppEventBus* bus)
{
    // A plain pointer without ownership: it must be reset to null before the bus is destroyed.
    m_eventBus = bus;
    if (!bus)
        qWarning() << "[ScreenDetect] eventBus 为空";
}

void ScreenDetectService::beginCaptureSession(quint64 sessionId, const QRect& desktopRect,
                                              const QList<ScreenDetectScreenInfo>& screens, const QImage& snapshot,
                                              const QList<quint64>& excludedNativeWindows)
{
    QElapsedTimer timer;
    timer.start();
    // Stored before anything is queued, so a detectHoverFast call right after this one already
    // uses the new session, even if the workers have not begun it.
    m_sessionId = sessionId;
    m_sessionDesktopRect = desktopRect;
    m_sessionScreens = screens;
    if (!m_fineWorker || !m_fastWorker) {
        qWarning() << "[ScreenDetect] beginCaptureSession aborted: worker unavailable";
        return;
    }
    // The lambda captures this local pointer instead of the service. The worker is also the
    // context object, so Qt discards the queued call if the worker is destroyed first. Capturing
    // the snapshot shares its pixels rather than copying them.
    ScreenDetectWorker* fine = m_fineWorker;
    QMetaObject::invokeMethod(
        fine, [=] { fine->beginCaptureSession(sessionId, desktopRect, screens, snapshot); }, Qt::QueuedConnection);
    ScreenDetectFastWorker* fast = m_fastWorker;
    QMetaObject::invokeMethod(
        fast, [=] { fast->beginCaptureSession(sessionId, desktopRect, screens, excludedNativeWindows); },
        Qt::QueuedConnection);
    qDebug() << "[ScreenDetect] beginCaptureSession enqueued"
             << "session=" << sessionId << "imageSize=" << snapshot.size()
             << "bytes=" << qint64(snapshot.bytesPerLine()) * snapshot.height() << "enqueueMs=" << timer.elapsed();
}

void ScreenDetectService::endCaptureSession(quint64 sessionId)
{
    // A late end for an earlier session leaves the current values alone: with session 8 current,
    // ending 7 changes nothing here. The id is still passed to both workers.
    if (sessionId == 0 || sessionId == m_sessionId) {
        m_sessionId = 0;
        m_sessionDesktopRect = QRect();
        m_sessionScreens.clear();
    }
    if (!m_fineWorker || !m_fastWorker) {
        qWarning() << "[ScreenDetect] endCaptureSession aborted: worker unavailable";
        return;
    }
    ScreenDetectWorker* fine = m_fineWorker;
    QMetaObject::invokeMethod(fine, [=] { fine->endCaptureSession(sessionId); }, Qt::QueuedConnection);
    ScreenDetectFastWorker* fast = m_fastWorker;
    QMetaObject::invokeMethod(fast, [=] { fast->endCaptureSession(sessionId); }, Qt::QueuedConnection);
}

ScreenDetectResult ScreenDetectService::detectHoverFast(const ScreenDetectRequest& request)
{
    // Reads the session members without a lock, so it belongs on the thread that begins and ends
    // sessions.
    return ScreenDetectNativeWindows::detectFastHoverTargets(request, m_sessionId, m_sessionDesktopRect,
                                                             m_sessionScreens);
}

void ScreenDetectService::requestHoverDetection(const ScreenDetectRequest& request)
{
    if (request.mode == 1) {
        if (!m_fineWorker) {
            qWarning() << "[ScreenDetect] requestHoverDetection aborted: fine worker unavailable";
            return;
        }
        // A direct call on the caller's thread, unlike the session calls, which are queued.
        m_fineWorker->submitHoverDetection(request);
        return;
    }
    if (!m_fastWorker) {
        qWarning() << "[ScreenDetect] requestHoverDetection aborted: fast worker unavailable";
        return;
    }
    m_fastWorker->submitHoverDetection(request);
}

void ScreenDetectService::onDetectionFinished(const ScreenDetectResult& result)
{
    publishDetectionFinished(result);
}

void ScreenDetectService::publishDetectionFinished(const ScreenDetectResult& result)
{
    // Without a bus the result is dropped, not kept for a later one.
    if (!m_eventBus) {
        qWarning() << "[ScreenDetect] publishDetectionFinished aborted: eventBus is null";
        return;
    }
    QHash<QString, QVariant> properties;
    properties.insert(QString::fromLatin1(ScreenDetectProps::Payload), ScreenDetectJson::resultToPayload(result));
    m_eventBus->postEvent(Event(QString::fromLatin1(ScreenDetectTopic::DetectionFinishedTopic), properties));
}
