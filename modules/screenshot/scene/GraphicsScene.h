#pragma once

#include "AnnotationMoveHistory.h"
#include "AnnotationSceneHost.h"
#include "DesktopSnapshot.h"
#include "DestroyGraphicsItem.h"
#include "StateMachine.h"

#include <ScreenDetectTypes.h>
#include <corelith/EventHandler.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class AppEventBus;
class ScreenDetectServiceInterface;
class CaptureSessionCoordinator;
class HoverWindowDetectionController;
class CaptureChromeOverlay;
class AnnotationDrawController;
class AnnotationSelectionController;
class DragEllipseItem;
class SerialNumberItem;
class TextItem;
class SelectAreaRectItem;
class CursorWidget;
class SelectAreaAspectRatioToolBar;
class QGraphicsPixmapItem;
class CaptureShadeItem;
class QGraphicsProxyWidget;
class QGraphicsRectItem;
class QLabel;
class QShortcut;
class QWheelEvent;

// The scene of one capture session: the frozen desktop under a shade, the hover frame, the
// selection and what is drawn on it. It reports to the shell only through its signals and the
// session-end handler, which it runs once from the event loop.
//
// Its helpers (hover detection, chrome, drawing, the coordinator) keep their state in the
// fields below, so that resetting a session is one place.
class GraphicsScene : public QGraphicsScene, public EventHandler, public AnnotationSceneHost
{
    Q_OBJECT
public:
    GraphicsScene(AppEventBus* bus, ScreenDetectServiceInterface* detect, QObject* parent = nullptr);
    ~GraphicsScene() override;

    void setSessionEndHandler(std::function<void()> handler);
    void setCurrentCaptureSource(const QString& source);
    QString currentCaptureSource() const;
    // A scene made ahead of its capture waits on standby: it hears no events, so it starts
    // as fresh as one made when the capture starts.
    void setStandby(bool standby);

    // Freezes every screen into the desktop image; returns the union of the screen geometries.
    QRect captureDesktop();
    void finishCaptureViewSetup();
    // Ends the session once, after the current call stack has unwound.
    void requestEndCaptureSession();
    void prepareForSessionDestroy();
    void detachFromCaptureOverlay();
    bool isViewPaintBlocked() const { return viewPaintBlocked; }
    // A long screenshot's live grab is on the stack (it runs the event loop while it waits).
    bool isLiveGrabRunning() const;

    // Session results.
    // `unusableFolder`: the chosen screenshot folder a quick save had to pass over (it wrote to
    // the factory folder instead); empty when the file went where it was meant to.
    void notifyScreenshotCompleted(const QString& exportAction, const QString& outputPath,
                                   const QString& unusableFolder = QString());
    void presentOcrResultWindow(const QPixmap& pixmap, const QList<QRect>& windows = {});
    // The windows the capture shows, in scene coordinates, topmost first (empty without a
    // window system).
    QList<QRectF> captureWindowFrames() const;
    void presentTableResultWindow(const QPixmap& pixmap);
    void presentFormulaResultWindow(const QPixmap& pixmap);
    void presentBarcodeResultWindow(const QPixmap& pixmap);
    void presentPinWindow(const QPixmap& pixmap, const QRect& globalRect);
    void presentImageEditWindow();

    // Image-edit presentation: an image-editing window shows this scene on its canvas.
    SelectAreaRectItem* selectionItem() const { return selectAreaRectItem; }
    void setImageEditPresentationActive(bool active);
    // Degrees, kept in 0..359; copies and saves carry it.
    void setImageEditCanvasRotation(int degrees);

    // Keyboard helpers of the overlay view.
    bool copySelectionToClipboardAndFinish();
    bool dismissOcrUiIfActive();
    void toggleCursorColorFormat();
    QString currentCursorColorText() const;
    void notifyCursorColorCopied();
    bool cycleHoverWindowCandidate();
    bool undoLastDrawItem();
    bool deleteSelectedItems();
    void showCaptureCursorWidget(const QPoint& globalPos);
    void hideCaptureCursorWidget() override;

    // The selection's pixels as grabbed, with the annotations drawn over them and no editing
    // chrome (handles, outlines, carets, the shade).
    QImage composeSelectionImage(const QRect& logicalRect);
    bool isRenderingExport() const override { return exportRendering; }

    // Draw items, undo and pen stamps.
    void pruneStaleItemPointers();
    bool isUndoableItem(const QGraphicsItem* item) const;
    bool hasUndoableItems() const;
    void notifyUndoAvailabilityChanged();
    bool clearDrawItems();
    QGraphicsItem* currentToolBarTargetItem() const;
    void applyExclusiveAnnotationSelection(QGraphicsItem* item);
    void updateToolBarsForTargetItem(QGraphicsItem* item, bool switchToolMode);
    QGraphicsItem* pickTopmostDeletableItemAt(const QPointF& scenePos) const;
    void addMosaicPenStampAt(const QPointF& point);
    void addEraserPenStampAt(const QPointF& point);
    void clearMosaicPenStampItems();
    void insertAnnotationText(const QString& text, const QPointF& scenePos);
    bool removeEmptyTextItem(TextItem* item) override;
    QRectF annotationBounds() const override;
    QRectF unshadedAnnotationArea() const override;
    QBrush annotationShade() const override;
    bool hasSerialNumberItems() const;

    // Input and modes.
    void createItem();
    void moveCreateItem();
    void completeCreateItem();
    void itemEdgeCheck(MouseEventType type, const QPointF& point);
    void dispatchEdgeCheckToItem(QGraphicsItem* item, MouseEventType type, const QPointF& point);
    bool shouldDispatchItemEdgeCheckForType(int kind) const;
    bool isSelectedRectEdge(QGraphicsItem* item) const;
    bool isSelectedEllipseEdge(QGraphicsItem* item) const;
    bool isSelectedArrowEdge(QGraphicsItem* item) const;
    bool isSelectedPath(QGraphicsItem* item) const;
    bool isSelectedText(QGraphicsItem* item) const;
    bool isSelectedSerialRegion(QGraphicsItem* item) const;
    bool isSelectedMosaicRegion(QGraphicsItem* item) const;
    void applyIdleSelectionCursorIfNeeded(const QPointF& point);
    void applySerialMoveCursorIfNeeded(const QPointF& point);
    void applyMosaicPenCursorIfNeeded(const QPointF& point);
    void refreshInteractionCursor(const QPointF& point);
    QCursor buildMosaicPenCursor(int diameter) const;
    void setMosaicPenCursorBrushSize(int size);
    void refreshMosaicPenCursorNow();
    int effectiveMosaicPenBrushSize() const;
    int effectiveEraserBrushSize() const;
    SerialNumberItem* topmostSerialAt(const QPointF& point) const;
    void requestDrawMode(int isAllow, int drawType);
    void setIsAllowDraw(StateMachine::SceneStatus value) override;
    void setDrawType(StateMachine::SceneStatus value);
    bool isCreatingDrawItem() const override { return isCreate; }
    void moveSelectionHandle(QGraphicsItem* selection, const QPointF& delta, int position) override;
    bool isSelectArea() const;
    // The selection's own handle that a press at point lands on, whatever annotation lies near
    // or above it; null when none.
    DragEllipseItem* selectionHandleAt(const QPointF& point) const;
    QRectF selectNewRect(const QRectF& rect) const;
    // Starts the selection on rect (scene coordinates): a hover click or the custom region.
    void applyPresetSelectionRect(const QRectF& rect, bool lockAspectRatio);
    void selectAreaChangeEvent();
    bool isAnnotationTextEditing() const;
    // Closes a numbered marker's label editor that holds no text; true when one was open. Undo
    // then reaches the marker itself instead of the empty label.
    bool closeEmptyMarkerLabelEditor();
    void hideHoverWindowFrame();

    void clearCaptureSessionItems(bool fullReset, SelectAreaRectItem* keepSelection);
    void releaseCaptureInteractionState();
    void endScreenDetectCaptureSession();

    // The detection session's inputs.
    void publishScreenDetectCaptureSession();
    QList<ScreenDetectScreenInfo> currentScreenDetectScreens() const;
    QList<quint64> currentScreenDetectExcludedNativeWindows() const;

    // Recording of the selection through the recorder module.
    void requestRecorderStartFromSelection(const QRect& globalRect);
    void requestRecorderStop();
    // Whether a recording runs (or is being finished) while this capture is open: its tool bar
    // then offers no second one.
    void setRecorderRunning(bool running);
    bool recorderRunning() const { return m_recorderRunning; }

    // Long screenshot: the overlay turns see-through over the selection and click-through.
    void setLongScreenshotActive(bool active, SelectAreaRectItem* item);
    void syncLongScreenshotEscapeShortcut();
    bool handleLongScreenshotWheel(QWheelEvent* event);

    void handleEvent(const Event& event) override;

    CaptureSessionCoordinator* coordinator() const { return captureCoordinator; }
    HoverWindowDetectionController* hoverDetection() const { return hoverController.get(); }
    CaptureChromeOverlay* chrome() const { return captureChrome.get(); }
    const DesktopSnapshot& desktopSnapshot() const { return desktop; }

    // Fields shared with the scene's helpers.
    AppEventBus* eventBus = nullptr;
    ScreenDetectServiceInterface* screenDetectService = nullptr;
    CaptureSessionCoordinator* captureCoordinator = nullptr;
    QRect desktopRect;
    QGraphicsPixmapItem* desktopPixmapItem = nullptr;
    QImage desktopImage;
    DesktopSnapshot desktop;
    SelectAreaRectItem* selectAreaRectItem = nullptr;
    CaptureShadeItem* shadeItem = nullptr;
    bool endCaptureRequested = false;
    bool imageEditPresentationActive = false;
    int imageEditCanvasRotation = 0;
    bool viewPaintBlocked = false;
    bool sceneDestroying = false;
    bool longScreenshotActive = false;
    SelectAreaRectItem* longScreenshotItem = nullptr;
    QPointer<QShortcut> longScreenshotEscShortcut;

    // Mode and input.
    StateMachine::SceneStatus isAllowDraw = StateMachine::Idle;
    StateMachine::SceneStatus drawType = StateMachine::Idle;
    QPointF pressPoint;
    QPointF movePoint;
    QPointF releasePoint;
    bool isCreate = false;
    QGraphicsItem* currentCreateItem = nullptr;
    int minimumItemSide = 4;
    bool hoverClickPending = false;
    QRectF hoverClickRect;
    QPointF hoverClickPressPoint;
    double pathHitTolerance = 5.0;
    bool mosaicPenCursorShown = false;
    bool serialMoveCursorShown = false;
    bool exportRendering = false;
    // The running drag holds one of the selection's handles: it moves that handle and nothing else.
    bool selectionHandleDragActive = false;

    // Draw items: creation order is the undo history.
    QList<QGraphicsItem*> m_itemList;
    // The moves of listed items, as steps of the same history.
    AnnotationMoveHistory moveHistory;
    int nextSerialNumber = 1;
    bool undoAvailable = false;
    int mosaicPenBrushSize = 10;
    int eraserPenBrushSize = 10;
    bool mosaicPenStrokeActive = false;
    QPointF lastMosaicPenStampPoint;
    QList<QGraphicsItem*> mosaicPenStampItems;
    bool eraserPenStrokeActive = false;
    QPointF lastEraserPenStampPoint;
    QList<QGraphicsItem*> eraserPenStampItems;

    // Hover detection.
    QGraphicsRectItem* hoverWindowFrameItem = nullptr;
    QRectF hoverWindowRect;
    QList<ScreenDetectCandidate> hoverCandidates;
    QPointF hoverLastAppliedPoint;
    QPointF hoverLatestPoint;
    QPointF hoverLastRequestPoint;
    QPointF hoverPendingPoint;
    int hoverCandidateIndex = 0;
    quint64 hoverGeneration = 0;
    quint64 hoverAcceptedGeneration = 0;
    quint64 hoverLatencyGeneration = 0;
    QElapsedTimer hoverLatencyTimer;
    bool hoverDetectInFlight = false;
    bool hoverDetectQueuedAfterInFlight = false;
    bool hoverWindowFrameShown = false;

    // Chrome.
    CursorWidget* cursorWidget = nullptr;
    QGraphicsProxyWidget* cursorProxyWidget = nullptr;
    QWidget* selectionSizeBadgeWidget = nullptr;
    QLabel* selectionSizeBadgeLabel = nullptr;
    QGraphicsProxyWidget* selectionSizeBadgeProxy = nullptr;
    SelectAreaAspectRatioToolBar* aspectRatioToolBar = nullptr;
    QGraphicsProxyWidget* aspectRatioToolBarProxy = nullptr;
    bool aspectRatioToolBarOpen = false;
    int currentAspectPreset = 0; // 0 free, 1 16:9, 2 4:3, 3 1:1
    int cursorProxyOffset = 20;
    int cursorNudgeX = 0;
    int cursorNudgeY = 0;

signals:
    void undoAvailabilityChanged(bool enabled);
    void recorderStateChanged(int state, const QString& message);
    void screenshotCompleted(const QString& source, const QString& exportAction, const QString& outputPath,
                             const QString& unusableFolder = QString());
    // windows: the visible parts of the windows in the capture, in its pixels, topmost first.
    void ocrWindowRequested(const QPixmap& pixmap, const QList<QRect>& windows = {});
    void tableWindowRequested(const QPixmap& pixmap);
    void formulaWindowRequested(const QPixmap& pixmap);
    void barcodeWindowRequested(const QPixmap& pixmap);
    void pinWindowRequested(const QPixmap& pixmap, const QRect& globalRect);
    void imageEditWindowRequested();

public slots:
    void onDrawEvent(StateMachine::SceneStatus isAllow, StateMachine::SceneStatus drawType);
    void deliverHoverDetectionResult(ScreenDetectResult result);
    void deliverRecorderBridgeEvent(int state, QString message);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void init();
    void detectHoverAtCursor();
    void cancelHoverClick();
    void applyLongScreenshotViewState(bool active);
    bool inEraserPenMode() const;
    bool inMosaicPenMode() const;
    void addPenStampAt(const QPointF& point, bool eraser);
    bool pressHitsToolWidget(const QPointF& point) const;

    std::function<void()> m_sessionEndHandler;
    QString m_captureSource;
    // The capture's window detection (the detection session, the first hover frame) is
    // nothing the first paint shows: it starts once the frozen desktop is on the screen.
    bool m_detectionAfterFirstPaint = false;
    bool m_recorderRunning = false;
    bool m_detectionQueued = false;
    std::unique_ptr<HoverWindowDetectionController> hoverController;
    std::unique_ptr<CaptureChromeOverlay> captureChrome;
    std::unique_ptr<AnnotationDrawController> drawController;
    std::unique_ptr<AnnotationSelectionController> selectionController;
};

