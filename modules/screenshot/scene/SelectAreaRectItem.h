#pragma once

#include "DragEllipseItem.h"
#include "LongScreenshotSceneHooks.h"
#include "LongScreenshotStitchService.h"

#include <QGraphicsRectItem>
#include <QList>
#include <QPixmap>

#include <memory>

class GraphicsScene;
class LongScreenshotSessionController;
class LongScreenshotSizeBadgeWidget;
class LongScreenshotToolBarWidget;
class QLabel;
class QPushButton;
class QTimer;
class QWheelEvent;
class QWidget;

// The capture selection: the region the user picked, with eight round resize handles; it can
// be moved inside the scene and locked to an aspect ratio. The copy leaves with the grabbed
// pixels of the region.
class SelectAreaRectItem : public QGraphicsRectItem
{
public:
    enum { Type = QGraphicsItem::UserType + 1 };

    explicit SelectAreaRectItem(const QRectF& rect, QGraphicsItem* parent = nullptr);
    ~SelectAreaRectItem() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    bool hasSelection() const;
    // The selection in scene coordinates, normalised.
    QRectF sceneSelectionRect() const;
    // The selection on the desktop: the mapped top-left plus the rounded mapped size.
    QRect selectedGlobalRect() const;
    // The selected region's grabbed pixels, with no device pixel ratio set.
    QPixmap effectiveCapturePixmap() const;

    void prepareForReuse(const QRectF& rect);
    // The selection is final: its handles can be dragged from now on.
    void completeCreateEvent();
    void teardownBeforeSceneRemoval(GraphicsScene* scene);

    void updateDragItem();
    void syncSelectionHandlesVisibility();
    void moveDragEvent(const QPointF& delta, DragEllipseItem::Position position);
    void setAspectRatioLocked(bool locked, double ratio);
    void applySelectionAspectRatio(bool lock, double ratio);
    bool isAspectRatioLocked() const { return m_aspectLocked; }
    double aspectRatio() const { return m_aspectRatio; }
    const QList<DragEllipseItem*>& dragHandles() const { return m_dragHandles; }

    // Copies the region to the clipboard, reports it and ends the capture.
    void handleMainToolBarCopy();
    // The region as it looks now: rendered from the frozen desktop, or, during a long
    // screenshot, grabbed live from the screen under the selection.
    QPixmap captureSelectedPixmap() const;
    void closeCaptureOverlay();

    // Long screenshot: the operations of LongScreenshotSessionController, which keeps its state
    // in the fields below.
    void handleMainToolBarLongScreenshot(bool checked);
    void setLongScreenshotMode(bool on);
    void setLongAutoScrollActive(bool active);
    void processLongScreenshotDelta(int delta);
    bool handleWheelForLongScreenshot(QWheelEvent* event);
    int appendLongScreenshotSnapshotAuto();
    void updateLongScreenshotToolBarPosition();
    void updateLongPreviewPosition();
    void destroyLongUiWidgets();
    void setLongScreenshotSceneHooks(LongScreenshotSceneHooks hooks);
    LongScreenshotSessionController* longScreenshotController() const { return m_longScreenshotController.get(); }
    bool toolBarsDestroyed() const { return m_toolBarsDestroyed; }
    // Deferred work holds a weak reference; it is released when the tool bars are torn down.
    std::weak_ptr<int> layoutAliveToken() const { return m_layoutAliveToken; }

    bool longScreenshotActive = false;
    bool longAutoScrollActive = false;
    bool longAutoScrollSettling = false;
    int longSettleRetryCount = 0;
    int longNoProgressCount = 0;
    int longCaptureGeneration = 0;
    int longLastScrollDelta = 0;
    qint64 longLastManualSnapshotMs = 0;
    mutable int liveGrabDepth = 0;
    // The last frame grabbed, and the one before the current automatic step's wheel notches: a
    // step that changes nothing on screen has reached the end, whatever the stitcher matched.
    QImage longLastCapturedFrame;
    QImage longAutoStepStartFrame;
    LongScreenshotStitchService stitchService;
    LongScreenshotSceneHooks sceneHooks;
    int toolBarGap = 5;

    QWidget* m_longPreviewPanel = nullptr;
    QLabel* longPreviewLabel = nullptr;
    LongScreenshotSizeBadgeWidget* longSizeBadgeHost = nullptr;
    QLabel* longSizeBadgeLabel = nullptr;
    QWidget* longEndTip = nullptr;
    QLabel* longEndTipLabel = nullptr;
    LongScreenshotToolBarWidget* longScreenshotToolBar = nullptr;
    QPushButton* longAutoScrollButton = nullptr;
    QTimer* longAutoScrollTimer = nullptr;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    GraphicsScene* graphicsScene() const;
    void placeHandles();

    QList<DragEllipseItem*> m_dragHandles;
    qreal m_handleDiameter = 8.0;
    int m_aspectMinSide = 20;
    bool m_aspectLocked = false;
    double m_aspectRatio = 1.0;
    bool m_toolBarsDestroyed = false;
    QRectF m_lastLaidOutRect;
    std::unique_ptr<LongScreenshotSessionController> m_longScreenshotController;
    std::shared_ptr<int> m_layoutAliveToken = std::make_shared<int>(0);
};
