#pragma once

#include "AnnotationToolStyle.h"
#include "AnnotationToolStyleState.h"
#include "DragEllipseItem.h"
#include "LongScreenshotSceneHooks.h"
#include "LongScreenshotStitchService.h"

#include <QGraphicsRectItem>
#include <QList>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QSharedPointer>

#include <memory>

class AnnotationToolBarHost;
class GraphicsScene;
class LongScreenshotSessionController;
class LongScreenshotSizeBadgeWidget;
class LongScreenshotToolBarWidget;
class MainToolBar;
class OcrSessionController;
class OptionBubbleBar;
class QGraphicsProxyWidget;
class QGraphicsSceneMouseEvent;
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

    // The actions of the main tool bar.
    void handleMainToolBarCopy();
    void handleMainToolBarSave();
    void copyAndSaveToScreenshotDirectory();
    void handleMainToolBarPin();
    void handleMainToolBarImageEdit();
    void handleMainToolBarRecord(bool checked);
    void publishRecorderRequest(bool startRecording);
    void handleMainToolBarLongScreenshot(bool checked);
    void handleMainToolBarOcr();
    void handleMainToolBarTableOcr();
    void handleMainToolBarFormulaOcr();
    void handleMainToolBarBarcodeOcr();
    void handleMainToolBarClose();
    void closeCaptureOverlay();

    // The tool bars: placed next to the selection, laid out at most once per 16 ms while
    // dragging.
    void updateToolBar();
    void scheduleToolBarLayout();
    void refreshOverlayLayout();
    void flushOverlayLayout();
    QList<QRectF> annotationChromeSceneRects() const;
    // The bar the user sees: the image-editing window's once it stands for ours.
    MainToolBar* mainToolBar() const;
    void setImageEditToolBar(MainToolBar* bar);
    MainToolBar* ownMainToolBar() const { return m_ownMainToolBar; }
    QGraphicsProxyWidget* mainToolBarProxy() const { return m_mainToolBarProxy; }
    void destroyToolBarsNow(GraphicsScene* scene);

    // Image-edit presentation: an image-editing window shows the scene; its tool bar stands
    // for ours and the option bars dock into its strip over the canvas.
    void setImageEditPresentation(QWidget* subBarHost, MainToolBar* bar);
    void leaveImageEditPresentation();
    bool isInImageEditPresentation() const { return m_imageEditPresentation; }

    void ensureRectToolBarCreated();
    void ensureEllipseToolBarCreated();
    void ensureArrowToolBarCreated();
    void ensurePenToolBarCreated();
    void ensureTextToolBarCreated();
    void ensureSerialToolBarCreated();
    void ensureMosaicToolBarCreated();
    void ensureEraserToolBarCreated();

    // For the tool-bar host, which fills these fields and is the only code that deletes them.
    QWidget* mainToolBarWidget() const;
    MainToolBar*& ownMainToolBarField() { return m_ownMainToolBar; }
    QGraphicsProxyWidget*& mainToolBarProxyField() { return m_mainToolBarProxy; }
    QSharedPointer<int>& lifetimeToken() { return m_lifetimeToken; }
    void stopToolBarLayoutTimer();
    void disconnectRecorderState();
    void markToolBarsDestroyed() { m_toolBarsDestroyed = true; }

    // The annotation tools of this selection.
    AnnotationToolStyle toolStyle;
    bool floatingToolbarModeActive = false;
    bool toolBarsDestroyed() const { return m_toolBarsDestroyed; }
    AnnotationToolStyleState* styleState() const { return m_styleState.get(); }

    void syncToolBarState() { m_styleState->syncToolBarState(); }
    void detachToolBarTargetsKeepingVisible() { m_styleState->detachToolBarTargetsKeepingVisible(); }
    void clearToolBarTargets() { m_styleState->clearToolBarTargets(); }
    int currentVisibleDrawToolType() const { return m_styleState->currentVisibleDrawToolType(); }
    void setRectToolBarVisibleForRectTool(bool v) { m_styleState->setRectToolBarVisibleForRectTool(v); }
    void setEllipseToolBarVisibleForEllipseTool(bool v) { m_styleState->setEllipseToolBarVisibleForEllipseTool(v); }
    void setArrowToolBarVisibleForArrowTool(bool v) { m_styleState->setArrowToolBarVisibleForArrowTool(v); }
    void setTextToolBarVisibleForTextTool(bool v) { m_styleState->setTextToolBarVisibleForTextTool(v); }
    void setSerialToolBarVisibleForSerialTool(bool v) { m_styleState->setSerialToolBarVisibleForSerialTool(v); }
    void setMosaicToolBarVisibleForMosaicTool(bool v) { m_styleState->setMosaicToolBarVisibleForMosaicTool(v); }
    void setEraserToolBarVisibleForEraserTool(bool v) { m_styleState->setEraserToolBarVisibleForEraserTool(v); }
    void setPenToolBarVisibleForPenTool(bool v) { m_styleState->setPenToolBarVisibleForPenTool(v); }
    void setRectToolBarTarget(RectItem* item) { m_styleState->setRectToolBarTarget(item); }
    void setEllipseToolBarTarget(EllipseItem* item) { m_styleState->setEllipseToolBarTarget(item); }
    void setArrowToolBarTarget(ArrowItem* item) { m_styleState->setArrowToolBarTarget(item); }
    void setTextToolBarTarget(TextItem* item) { m_styleState->setTextToolBarTarget(item); }
    void setSerialToolBarTarget(SerialNumberItem* item) { m_styleState->setSerialToolBarTarget(item); }
    void setMosaicToolBarTarget(MosaicRectItem* item) { m_styleState->setMosaicToolBarTarget(item); }
    void setPenToolBarTarget(PathItem* item) { m_styleState->setPenToolBarTarget(item); }
    void applyRectStrokeTo(RectItem* item) const { m_styleState->applyRectStrokeTo(item); }
    void applyEllipseStrokeTo(EllipseItem* item) const { m_styleState->applyEllipseStrokeTo(item); }
    void applyArrowStrokeTo(ArrowItem* item) const { m_styleState->applyArrowStrokeTo(item); }
    void applyPenStrokeTo(PathItem* item) const { m_styleState->applyPenStrokeTo(item); }
    void applyTextStyleTo(TextItem* item) const { m_styleState->applyTextStyleTo(item); }
    void applySerialStyleTo(SerialNumberItem* item) const { m_styleState->applySerialStyleTo(item); }
    void applyMosaicConfigTo(MosaicRectItem* item) const { m_styleState->applyMosaicConfigTo(item); }
    SerialNumberItem* resolveSerialStyleTarget() const { return m_styleState->resolveSerialStyleTarget(); }
    bool shouldSuppressSerialBlankClick() const { return m_styleState->shouldSuppressSerialBlankClick(); }
    int mosaicShapeMode() const { return m_styleState->mosaicShapeMode(); }
    int mosaicBrushSize() const { return m_styleState->mosaicBrushSize(); }
    int eraserShapeMode() const { return m_styleState->eraserShapeMode(); }
    int eraserBrushSize() const { return m_styleState->eraserBrushSize(); }

    // The region as it looks now: rendered from the frozen desktop, or, during a long
    // screenshot, grabbed live from the screen under the selection.
    QPixmap captureSelectedPixmap() const;

    // Long screenshot (the main tool bar's button is handleMainToolBarLongScreenshot): the
    // operations of LongScreenshotSessionController, which keeps its state in the fields below.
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
    // Deferred work holds a weak reference; it is released when the tool bars are torn down.
    QWeakPointer<int> layoutAliveToken() const { return m_layoutAliveToken.toWeakRef(); }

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
    // A burst of wheel turns by hand, from its first turn until a snapshot after it finds the
    // window at rest, and the frame on screen before it: only a burst after which the window
    // still shows that frame has reached the end of the page.
    bool longManualBurstOpen = false;
    QImage longManualBurstStartFrame;
    // The first frame has been grabbed again and found the same: the window under the selection
    // was fully drawn when it was taken.
    bool longBaselineSettled = false;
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
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    // A right or bottom edge the handle drags onto a screen's last column or row takes it in.
    QRectF reachScreenEndsByHandle(const QRectF& r, DragEllipseItem::Position position) const;
    GraphicsScene* graphicsScene() const;
    void placeHandles();
    void placeBubbles(bool above);
    // Scene area the tool bars stay inside: the screen that shows the selection.
    QRectF toolBarBounds() const;
    // The text being typed, in scene coordinates (null when none): the tool bar keeps clear of
    // it as of the selection, and lays out again as it grows.
    QRectF editedTextSceneRect();
    void placeImageEditSubToolBar(OptionBubbleBar* bar, QGraphicsProxyWidget* proxy, bool visible, qreal buttonCenter);
    void syncImageEditSubBarDockVisibility();
    void finishExport(const char* keptOpenLog);
    void ensureToolBarLayoutTimer();
    void hideToolBarsForReuse();

    QList<DragEllipseItem*> m_dragHandles;
    qreal m_handleDiameter = 8.0;
    int m_aspectMinSide = 20;
    bool m_aspectLocked = false;
    double m_aspectRatio = 1.0;
    bool m_toolBarsDestroyed = false;
    QRectF m_lastLaidOutRect;
    std::unique_ptr<LongScreenshotSessionController> m_longScreenshotController;
    std::unique_ptr<AnnotationToolStyleState> m_styleState;
    std::unique_ptr<AnnotationToolBarHost> m_toolBarHost;
    MainToolBar* m_ownMainToolBar = nullptr;
    QGraphicsProxyWidget* m_mainToolBarProxy = nullptr;
    QSharedPointer<int> m_lifetimeToken;
    QSharedPointer<int> m_layoutAliveToken;
    std::unique_ptr<QTimer> m_layoutTimer;
    bool m_layoutPending = false;
    QMetaObject::Connection m_recorderStateConnection;
    QPointer<QObject> m_followedTextEditor;
    // Holds the connections to the followed text's editor; replaced with the text.
    std::unique_ptr<QObject> m_followedTextContext;
    std::unique_ptr<OcrSessionController> m_ocrController;
    bool m_imageEditPresentation = false;
    QPointer<QWidget> m_imageEditSubBarHost;
    QPointer<MainToolBar> m_imageEditToolBar;
};
