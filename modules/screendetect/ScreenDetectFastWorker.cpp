/*
 * Answers hover requests from a list of the session's top-level windows, or by live detection when
 * no cached window holds the cursor. A submitted request waits in the mailbox until
 * processLatestRequest drains it on the worker's thread, and detectFast emits the answer.
 * beginCaptureSession must fill the cache before it can serve, and endCaptureSession empties it.
 * The atomic latest generation ties both sides together: a result whose generation no longer
 * matches is dropped.
 */
#include "ScreenDetectFastWorker.h"

#include "ScreenDetectHoverLogic.h"
#include "ScreenDetectNativeWindows.h"

#include <platform/NativeWindowSystem.h>
#include <platform/NativeWindowSystemFactory.h>

#include <QDebug>
#include <QElapsedTimer>

// A queued call runs on the thread this object lives in, whichever thread the mailbox calls back
// from, so detection stays off the submitter's thread.
ScreenDetectFastWorker::ScreenDetectFastWorker(QObject* parent)
    : QObject(parent),
      m_mailbox([this] { QMetaObject::invokeMethod(this, "processLatestRequest", Qt::QueuedConnection); })
{
}

ScreenDetectFastWorker::~ScreenDetectFastWorker() = default;

void ScreenDetectFastWorker::submitHoverDetection(const ScreenDetectRequest& request)
{
    // Published first, so a detection under way sees at its next check that it is stale.
    m_latestGeneration.store(request.generation);
    m_mailbox.post(request);
}

void ScreenDetectFastWorker::processLatestRequest()
{
    m_mailbox.drain([this](const ScreenDetectRequest& request) { detectFast(request); });
}

void ScreenDetectFastWorker::beginCaptureSession(quint64 sessionId, const QRect& desktopRect,
                                                 const QList<ScreenDetectScreenInfo>& screens,
                                                 const QList<quint64>& excludedNativeWindows)
{
    QElapsedTimer timer;
    timer.start();
    m_sessionId = sessionId;
    m_desktopRect = desktopRect;
    m_screens = screens;
    rebuildFastWindowCache(desktopRect, screens, excludedNativeWindows);
    qDebug() << "[ScreenDetect] fast cache rebuilt"
             << "session=" << sessionId << "windowCount=" << m_cachedCandidates.size() << "costMs=" << timer.elapsed();
}

void ScreenDetectFastWorker::endCaptureSession(quint64 sessionId)
{
    // Id 0 ends whatever session is current. Any other id must match, so a late end for an old
    // session cannot wipe the cache of a newer one.
    if (sessionId != 0 && sessionId != m_sessionId)
        return;
    m_mailbox.clear();
    // With 0 stored, a request with a non-zero generation counts as stale until the next submit.
    m_latestGeneration.store(0);
    m_sessionId = 0;
    m_desktopRect = QRect();
    m_screens.clear();
    m_cachedNativeRects.clear();
    m_cachedCandidates.clear();
}

void ScreenDetectFastWorker::rebuildFastWindowCache(const QRect& desktopRect,
                                                    const QList<ScreenDetectScreenInfo>& screens,
                                                    const QList<quint64>& excludedNativeWindows)
{
    m_cachedNativeRects.clear();
    m_cachedCandidates.clear();
    const std::shared_ptr<NativeWindowSystem> system = NativeWindowSystemFactory::instance();
    for (const ScreenDetectNativeWindows::TopLevelFrame& frame :
         ScreenDetectNativeWindows::topLevelFrames(*system, desktopRect, screens, excludedNativeWindows)) {
        ScreenDetectCandidate candidate;
        candidate.sceneRect = frame.sceneRect;
        candidate.source = ScreenDetectHoverLogic::sourceName(ScreenDetectHoverLogic::TopLevel);
        // The score is 80 for the source plus 10, less the area penalty and 20 for being a
        // fallback. A window over a quarter of the desktop gets 80 + 10 - 20 - 20 = 50.
        candidate.score = ScreenDetectHoverLogic::candidateScore(frame.sceneRect, desktopRect,
                                                                 ScreenDetectHoverLogic::TopLevel, 10, true);
        candidate.depth = 0;
        candidate.topLevelFallback = true;
        candidate.nativeWindow = frame.window;
        // Both lists grow together, so one index means the same window in each; detectFast relies
        // on that.
        m_cachedNativeRects.append(frame.nativeRect);
        m_cachedCandidates.append(candidate);
    }
}

void ScreenDetectFastWorker::detectFast(const ScreenDetectRequest& request)
{
    if (!isCurrent(request.generation))
        return;
    const ScreenDetectRequest copy =
        ScreenDetectNativeWindows::withSession(request, m_sessionId, m_desktopRect, m_screens);
    ScreenDetectResult result;
    result.sessionId = request.sessionId;
    result.generation = request.generation;
    result.scenePos = request.scenePos;
    result.stage = ScreenDetectResultStage::Fast;

    bool answered = false;
    // The cache describes one session only, so a request from another session goes to live
    // detection.
    if (request.sessionId == m_sessionId && !m_cachedCandidates.isEmpty()) {
        const qsizetype count = std::min(m_cachedNativeRects.size(), m_cachedCandidates.size());
        for (qsizetype i = 0; i < count; ++i) {
            // The first hit wins because the lists run topmost first. Going on would offer windows
            // covered by this one.
            if (m_cachedNativeRects.at(i).contains(copy.globalPos)) {
                result.candidates.append(m_cachedCandidates.at(i));
                answered = true;
                break;
            }
        }
    }
    if (!answered) {
        // This replaces the whole result, including the ids and stage set above. Only this list
        // needs sorting, since a cached answer holds a single candidate.
        result = ScreenDetectNativeWindows::detectFastHoverTargets(request, m_sessionId, m_desktopRect, m_screens);
        sortCandidates(&result.candidates);
    }
    // Checked again because a newer request may have been submitted while this one was being
    // worked out.
    if (isCurrent(request.generation))
        emit detectionFinished(result);
}

void ScreenDetectFastWorker::sortCandidates(QList<ScreenDetectCandidate>* candidates) const
{
    if (!candidates) {
        qWarning() << "[ScreenDetect] sortCandidates aborted: candidates is null";
        return;
    }
    ScreenDetectHoverLogic::sortHoverCandidates(candidates);
}
