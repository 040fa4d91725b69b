#pragma once

#include "ScreenDetectMailbox.h"
#include "ScreenDetectTypes.h"

#include <QObject>

#include <atomic>

// The fast worker: answers hover requests from a z-ordered cache of the session's top-level
// windows, built once per session, else from a live hit test. Lives on its own thread; only
// submitHoverDetection may be called from another thread.
class ScreenDetectFastWorker : public QObject
{
    Q_OBJECT
public:
    explicit ScreenDetectFastWorker(QObject* parent = nullptr);
    ~ScreenDetectFastWorker() override;

    // Any thread. The newest request replaces one not yet taken.
    void submitHoverDetection(const ScreenDetectRequest& request);

    void rebuildFastWindowCache(const QRect& desktopRect, const QList<ScreenDetectScreenInfo>& screens,
                                const QList<quint64>& excludedNativeWindows);
    void detectFast(const ScreenDetectRequest& request);
    void sortCandidates(QList<ScreenDetectCandidate>* candidates) const;

public slots:
    void beginCaptureSession(quint64 sessionId, const QRect& desktopRect,
                             const QList<ScreenDetectScreenInfo>& screens, const QList<quint64>& excludedNativeWindows);
    void endCaptureSession(quint64 sessionId);
    void processLatestRequest();

signals:
    void detectionFinished(const ScreenDetectResult& result);

private:
    bool isCurrent(quint64 generation) const { return m_latestGeneration.load() == generation; }

    quint64 m_sessionId = 0;
    QRect m_desktopRect;
    QList<ScreenDetectScreenInfo> m_screens;
    std::atomic<quint64> m_latestGeneration{0};

    ScreenDetectMailbox m_mailbox;

    QList<QRect> m_cachedNativeRects; // topmost first
    QList<ScreenDetectCandidate> m_cachedCandidates;
};
