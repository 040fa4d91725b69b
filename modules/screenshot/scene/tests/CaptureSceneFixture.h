/*
 * Lets capture tests run without real windows or a real screen. A test fills the window list, a
 * fast hover request is answered from it on the spot, and session starts, ends and fast requests
 * are kept in call order for later checks. A separate helper puts a fake grabber into the factory
 * and hands it back to the test.
 */
#pragma once

#include <ScreenDetectServiceInterface.h>
#include <platform/ScreenGrabberFactory.h>
#include <platform/fake/FakeScreenGrabber.h>

#include <QList>

// A detection service that answers from a list of windows a test sets up, and records what the
// scene asked.
class FakeDetectService : public ScreenDetectServiceInterface
{
public:
    QList<QRectF> windows; // topmost first
    QList<ScreenDetectRequest> fastRequests;
    QList<quint64> begun;
    QList<quint64> ended;

    void beginCaptureSession(quint64 sessionId, const QRect&, const QList<ScreenDetectScreenInfo>&, const QImage&,
                             const QList<quint64>&) override
    {
        begun.append(sessionId);
    }
    void endCaptureSession(quint64 sessionId) override { ended.append(sessionId); }
    ScreenDetectResult detectHoverFast(const ScreenDetectRequest& request) override
    {
        fastRequests.append(request);
        ScreenDetectResult result;
        // Id, generation and position are echoed so the answer can be matched to its request.
        result.sessionId = request.sessionId;
        result.generation = request.generation;
        result.scenePos = request.scenePos;
        result.stage = ScreenDetectResultStage::Fast;
        bool first = true;
        for (const QRectF& window : windows) {
            if (!window.contains(request.scenePos))
                continue;
            ScreenDetectCandidate candidate;
            candidate.sceneRect = window;
            candidate.source = QStringLiteral("TopLevel");
            // Only the first hit, the topmost window under the point, gets true; windows below it
            // get false. No hit leaves the candidates empty.
            candidate.topLevelFallback = first;
            first = false;
            result.candidates.append(candidate);
        }
        return result;
    }
    // Gets no answer and is not recorded; this fake replies at the Fast stage only.
    void requestHoverDetection(const ScreenDetectRequest&) override {}
};

// Every test grabs the fake's known pattern instead of a real screen.
inline std::shared_ptr<FakeScreenGrabber> installFakeScreenGrabber(QSize root = QSize(1920, 1080))
{
    auto grabber = std::make_shared<FakeScreenGrabber>(root);
    ScreenGrabberFactory::install(grabber);
    return grabber;
}
