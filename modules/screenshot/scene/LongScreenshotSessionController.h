#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

class SelectAreaRectItem;
class QWheelEvent;

// The long screenshot of a selection: the mode, manual and automatic scrolling, the snapshots
// fed to the stitcher and the three windows of the mode (tool bar, preview panel, end tip).
// All state lives in the owning selection item, so the item, the scene and the actions can read
// it; this class only holds the owner.
class LongScreenshotSessionController
{
public:
    explicit LongScreenshotSessionController(SelectAreaRectItem* owner);

    void setLongScreenshotMode(bool on);
    void setLongAutoScrollActive(bool active);
    void captureLongScreenshotBaselineOnce();
    // Grabs the selection and feeds the stitcher; the stitcher's result code, or 0.
    int appendLongScreenshotSnapshotAuto();
    bool handleWheelForLongScreenshot(QWheelEvent* event);
    void processLongScreenshotDelta(int delta);
    void scheduleLongScreenshotAutoCapture(int delayMs);
    void runLongAutoScrollStep();
    void finishLongAutoScrollCapture();
    void logOpenCvVersionOnce() const;

    // The windows of the mode.
    void ensureLongScreenshotToolBar();
    void ensureLongPreviewWidget();
    void ensureLongEndTip();
    void updateLongScreenshotToolBarPosition();
    void updateLongPreview();
    void updateLongPreviewPosition();
    void updateLongSizeBadge();
    void showLongEndTip(const QString& text);
    void destroyLongUiWidgets();

    // The tool bar's save: the long image as PNG into the screenshot folder.

    static QImage longStitchSnapshotFromPixmap(const QPixmap& pixmap);

    // Settle waits and steps of automatic scrolling, and the manual throttle.
    static constexpr int kManualThrottleMs = 220;
    static constexpr int kManualFinalDelayMs = 450;
    // After the final snapshot of a burst, the window is grabbed again this much later, at most
    // this many times, until two grabs in a row agree.
    static constexpr int kManualConfirmMs = 200;
    static constexpr int kManualConfirmTries = 4;
    // The first frame is grabbed again this much later, until two grabs agree: the window under
    // the selection only draws itself once the overlay has opened its hole over it.
    static constexpr int kBaselineConfirmMs = 150;
    static constexpr int kBaselineConfirmTries = 20;
    static constexpr int kAutoSettleMs = 480;
    static constexpr int kAutoNextStepMs = 160;
    static constexpr int kAutoNotchDelta = -120;

private:
    // The end of automatic scrolling because the long image is as large as it may grow.
    bool stopForSizeLimit();
    // The snapshot after a burst of wheel turns by hand; grabs again until the window is at rest.
    void takeManualFinalSnapshot(int generation, int confirmsLeft);
    void resetManualBurst();
    void confirmLongBaseline(int triesLeft);
    // Grabs the selection again while only the first frame is kept; false when the picture
    // changed (and replaced the first frame).
    bool refreshLongBaseline();
    void scheduleLongBaselineConfirm(int triesLeft);

    SelectAreaRectItem* m_owner = nullptr;
};
