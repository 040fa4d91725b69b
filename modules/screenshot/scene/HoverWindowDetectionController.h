#pragma once

#include <ScreenDetectTypes.h>

class GraphicsScene;

// Frames the window under the cursor before a region is chosen: asks the detection service at
// most once per 6 scene units of movement, one request at a time, drops stale answers and cuts
// the shade away inside the frame. Its state lives in the scene's hover fields.
class HoverWindowDetectionController
{
public:
    explicit HoverWindowDetectionController(GraphicsScene* scene);

    bool isWindowHoverDetectionEnabled() const;
    void updateHoverWindowFrame(const QPointF& point);
    void requestHoverWindowDetection(const QPointF& point);
    void sendPendingHoverDetection();
    ScreenDetectRequest buildHoverDetectRequest(const QPointF& point) const;
    void deliverHoverDetectionResult(const ScreenDetectResult& result);
    void onHoverDetectionFinished(const ScreenDetectResult& result);
    void applyHoverDetectionCandidates(const QPointF& point, const QList<ScreenDetectCandidate>& candidates);
    bool cycleHoverWindowCandidate();

    void ensureHoverWindowFrameItem();
    void hideHoverWindowFrame();
    void hideHoverWindowFrameVisualOnly();
    // Hides a shown frame; cheap when nothing is shown, so mouse moves may call it freely.
    void hideHoverWindowFrameIfShown();
    void clearHoverWindowCandidates();
    void invalidateHoverDetectionState();
    void resetInFlightOnSessionEnd();
    void destroyHoverFrameArtifacts();
    void updateOverlayShadeForHoverWindow();
    void resetOverlayShadeToFullDesktop();

    static int indexOfPreferredTopLevelCandidate(const QList<ScreenDetectCandidate>& candidates);

private:
    GraphicsScene* m_scene;
};
