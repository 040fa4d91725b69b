/*
 * Declares the bar of annotation and capture buttons and the plain struct that holds its widgets.
 * Owners push state in through setters that send no signals and hear of clicks through the
 * signals; clearDrawTools, cancelSelect and emitDrawModeForButton can send some of them too. The
 * mode given to setChromeMode settles which buttons show and how the background is painted.
 */
#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace Ui {

// The tool bar's widgets, built by hand in layout order.
struct MainToolBar
{
    // Null until setupUi has run. The struct owns none of these widgets; their parent does.
    QPushButton* rectButton = nullptr;
    QPushButton* ellipseButton = nullptr;
    QPushButton* arrowButton = nullptr;
    QPushButton* penButton = nullptr;
    QPushButton* textButton = nullptr;
    QPushButton* mosaicButton = nullptr;
    QPushButton* serialButton = nullptr;
    QPushButton* eraserButton = nullptr;
    // The separators, like the canvas controls, are shown in ImageEdit mode and hidden in Capture.
    QLabel* drawToolsSeparator = nullptr;
    QPushButton* canvasZoomOutButton = nullptr;
    QPushButton* canvasZoomInButton = nullptr;
    QLabel* canvasZoomSeparator = nullptr;
    QPushButton* canvasOriginalSizeButton = nullptr;
    QLabel* canvasOriginalSizeSeparator = nullptr;
    QPushButton* canvasRotateCcwButton = nullptr;
    QPushButton* canvasRotateCwButton = nullptr;
    QLabel* canvasRotateSeparator = nullptr;
    QPushButton* canvasPanButton = nullptr;
    QLabel* canvasPanSeparator = nullptr;
    QPushButton* pushButton_18 = nullptr; // undo
    QPushButton* longScreenshotButton = nullptr;
    QPushButton* imageEditButton = nullptr;
    QPushButton* recordButton = nullptr;
    QPushButton* ocrButton = nullptr;
    QPushButton* tableOcrButton = nullptr;
    QPushButton* barcodeOcrButton = nullptr;
    QPushButton* formulaOcrButton = nullptr;
    QPushButton* pinButton = nullptr;
    QPushButton* pushButton_20 = nullptr; // close
    QPushButton* pushButton_19 = nullptr; // copy
    QPushButton* pushButton_21 = nullptr; // save
    QWidget* imageEditStretch = nullptr;

    // Call once, on a host that has no layout yet.
    void setupUi(QWidget* host);
    static QPushButton* createButton(QWidget* parent, const QString& name);
};

} // namespace Ui

// The strip of icon buttons next to a capture selection, and at the top of the image-editing
// window: the annotation tools, undo, the capture actions and, when editing an image, the
// canvas controls. It keeps no annotation state; it reports clicks as signals and lets its
// owners set the checked look of its buttons.
class MainToolBar : public QWidget
{
    Q_OBJECT

public:
    // Capture shows recognition, pin, record and close at the width of the contents; ImageEdit
    // shows the canvas controls instead and lets the bar stretch.
    enum class ChromeMode { Capture = 0, ImageEdit = 1 };

    explicit MainToolBar(QWidget* parent = nullptr);
    ~MainToolBar() override;

    void setChromeMode(ChromeMode mode);
    ChromeMode chromeMode() const { return m_chromeMode; }
    void setUndoEnabled(bool enabled);

    // From here to setLongScreenshotButtonCheckedVisual, a call changes one button's look, sends
    // nothing and leaves the other buttons alone.
    void setRectButtonCheckedVisual(bool checked);
    void setEllipseButtonCheckedVisual(bool checked);
    void setArrowButtonCheckedVisual(bool checked);
    void setPenButtonCheckedVisual(bool checked);
    void setTextButtonCheckedVisual(bool checked);
    void setSerialButtonCheckedVisual(bool checked);
    void setMosaicButtonCheckedVisual(bool checked);
    void setEraserButtonCheckedVisual(bool checked);
    void setCanvasPanCheckedVisual(bool checked);
    void setOcrResultOpen(bool open);
    void setTableOcrResultOpen(bool open);
    void setFormulaOcrResultOpen(bool open);
    void setBarcodeOcrResultOpen(bool open);
    void setRecordButtonCheckedVisual(bool checked);
    void setLongScreenshotButtonCheckedVisual(bool checked);
    void resetRecordButtonState();
    // A recording runs already (started from another capture): Record is off and says why.
    void setRecordBlocked(bool blocked);
    bool recordBlocked() const { return m_recordBlocked; }
    void setOcrBusy(bool busy);
    void clearDrawTools();
    void emitDrawModeForButton(QPushButton* button, int drawType);
    // Sends canvasPanToggled(false) if pan was on and is not the button kept; the other tools are
    // unchecked without a signal.
    void cancelSelect(QPushButton* keep);

    // Measured from the bar's left edge in whole pixels; 0 if there is no ui.
    qreal rectButtonCenterX() const;
    qreal ellipseButtonCenterX() const;
    qreal arrowButtonCenterX() const;
    qreal penButtonCenterX() const;
    qreal textButtonCenterX() const;
    qreal mosaicButtonCenterX() const;
    qreal serialButtonCenterX() const;
    qreal eraserButtonCenterX() const;

    // The struct is read-only through this pointer, but the widgets it points to are not. It is
    // deleted with the tool bar.
    const Ui::MainToolBar* form() const { return ui; }

signals:
    void closeRequested();
    void copySelectionRequested();
    void saveSelectionRequested();
    void undoRequested();
    void longScreenshotToggled(bool checked);
    void recordToggled(bool checked);
    void ocrRequested();
    void tableOcrRequested();
    void formulaOcrRequested();
    void barcodeOcrRequested();
    void pinRequested();
    void imageEditRequested();
    void canvasZoomOutRequested();
    void canvasZoomInRequested();
    void canvasOriginalSizeRequested();
    void canvasRotateCcwRequested();
    void canvasRotateCwRequested();
    void canvasPanToggled(bool enabled);
    // A click on a drawing tool sends 101 with a code from 103 to 110 if the tool is now checked,
    // and (100, 100) if not.
    void drawModeRequested(int isAllowDraw, int drawType);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void init();
    void onDrawToolClicked(QPushButton* button, int code);
    void onLongScreenshotToggled(bool checked);
    void onRecognitionClicked(QPushButton* button, void (MainToolBar::*request)());
    void onCanvasPanButtonClicked();
    void setCheckedVisual(QPushButton* button, bool checked, const char* operation);
    static qreal centerXOf(const QPushButton* button);

    // Owned, and deleted in the destructor.
    Ui::MainToolBar* ui = nullptr;
    // Filled once in init; holds the layout, labels and stretch widget besides the buttons.
    QList<QObject*> toolBarChildren;
    ChromeMode m_chromeMode = ChromeMode::Capture;
    // Kept apart from the button's enabled state, so that setOcrBusy(false) can tell whether
    // Record may come back.
    bool m_recordBlocked = false;
};
