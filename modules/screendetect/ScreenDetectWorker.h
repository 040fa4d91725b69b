#pragma once

#include "ComApartment.h"
#include "ScreenDetectMailbox.h"
#include "ScreenDetectTypes.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>

#include <atomic>
#include <memory>

class AccessibilityTree;

// The fine worker: refined detection from the window system, the accessibility trees and the
// edges of the frozen desktop. Lives on its own thread; only submitHoverDetection may be
// called from another thread. Requests pass two one-slot mailboxes: the first is drained by
// queued calls, the second (in front of the slow pipeline) by zero-delay timers, so a burst
// of hover requests costs at most one extra detection.
class ScreenDetectWorker : public QObject
{
    Q_OBJECT
public:
    explicit ScreenDetectWorker(QObject* parent = nullptr);
    ~ScreenDetectWorker() override;

    // Any thread. The newest request replaces one not yet taken.
    void submitHoverDetection(const ScreenDetectRequest& request);

    void scheduleFineDetection(const ScreenDetectRequest& request);
    void detectFine(const ScreenDetectRequest& request);
    void sortCandidates(QList<ScreenDetectCandidate>* candidates) const;
    void updateFineCache(const QList<ScreenDetectCandidate>& candidates);
    // The accessibility provider, created on first use inside the worker's apartment; null
    // when it cannot be had now.
    AccessibilityTree* automation();

    // Worker thread only; for tests.
    QImage snapshot() const { return m_snapshot; }
    quint64 sessionId() const { return m_sessionId; }

public slots:
    void beginCaptureSession(quint64 sessionId, const QRect& desktopRect,
                             const QList<ScreenDetectScreenInfo>& screens, const QImage& snapshot);
    void endCaptureSession(quint64 sessionId);
    void processLatestRequest();
    void processLatestFineRequest();

signals:
    void detectionFinished(const ScreenDetectResult& result);

private:
    bool isCurrent(quint64 generation) const { return m_latestGeneration.load() == generation; }
    bool ensureComApartment();

    quint64 m_sessionId = 0;
    QRect m_desktopRect;
    QList<ScreenDetectScreenInfo> m_screens;
    QImage m_snapshot;
    std::atomic<quint64> m_latestGeneration{0};

    ScreenDetectMailbox m_mailbox;
    ScreenDetectMailbox m_fineMailbox; // in front of the slow pipeline, drained by zero-delay timers

    QList<ScreenDetectCandidate> m_cachedCandidates;
    QRectF m_cachedFirstRect;
    QElapsedTimer m_cacheTimer;

    bool m_comInitAttempted = false;
    bool m_comInitialized = false;
    ComApartment::Result m_comResult = ComApartment::Result::Failed;
    std::unique_ptr<AccessibilityTree> m_automation;
};
