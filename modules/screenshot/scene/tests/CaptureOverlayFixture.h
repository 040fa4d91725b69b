#pragma once

#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "SelectAreaRectItem.h"

#include <QRectF>

// A capture session as the shell runs it: the frozen desktop in the overlay view over the whole
// desktop, a selection on it, and the count of session ends the scene asked for.
struct CaptureOverlayFixture {
    explicit CaptureOverlayFixture(const QRectF& selection)
    {
        scene.setSessionEndHandler([this] { ++ended; });
        scene.captureDesktop();
        view = new GraphicsView(&scene);
        view->setViewRect(scene.desktopRect);
        scene.applyPresetSelectionRect(selection, false);
        item = scene.selectAreaRectItem;
    }
    ~CaptureOverlayFixture()
    {
        scene.prepareForSessionDestroy();
        delete view;
    }
    CaptureOverlayFixture(const CaptureOverlayFixture&) = delete;
    CaptureOverlayFixture& operator=(const CaptureOverlayFixture&) = delete;

    GraphicsScene scene{nullptr, nullptr};
    GraphicsView* view = nullptr;
    SelectAreaRectItem* item = nullptr;
    int ended = 0;
};
