/*
 * Builds a row of icon buttons and turns clicks into signals, leaving the work to whoever is
 * connected. The constructor creates the widgets through setupUi, then init gives them icons,
 * tips, sizes and connections. The drawing tools, long screenshot and panning share one exclusive
 * selection, kept by cancelSelect, while recognition and record have checked states of their own.
 * Calls that set a checked look from outside block signals, so showing a state does not request it
 * again. setChromeMode picks which buttons show and how the bar takes its width.
 */
#include "MainToolBar.h"

#include "OptionBubbleBar.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotStyle.h"
#include "ScreenshotToolBarMetrics.h"

#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

QString toolbarIcon(const QString& file)
{
    return QStringLiteral(":/resource/icons/toolbar/") + file;
}

// Keeps icons for the life of the process, so further tool bars reuse them. The reference points
// into the hash, where a later insert may move entries: use it before asking for another file, as
// init does by handing it straight to setIcon.
const QIcon& cachedSingleIcon(const QString& file)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.find(file);
    if (it == cache.end())
        it = cache.insert(file, QIcon(toolbarIcon(file)));
    return *it;
}

// One icon holds both looks of the undo button. Qt picks the Disabled picture by itself when the
// button is disabled, so setUndoEnabled has no icon to swap.
const QIcon& cachedUndoIcon()
{
    static const QIcon icon = [] {
        QIcon undo;
        undo.addFile(toolbarIcon(QStringLiteral("tool-undo-enabled.png")), QSize(), QIcon::Normal, QIcon::Off);
        undo.addFile(toolbarIcon(QStringLiteral("tool-undo-enabled.png")), QSize(), QIcon::Active, QIcon::Off);
        undo.addFile(toolbarIcon(QStringLiteral("tool-undo-disabled.png")), QSize(), QIcon::Disabled, QIcon::Off);
        return undo;
    }();
    return icon;
}

QString text(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// Object names of the buttons of which one at most should stay checked. cancelSelect compares them
// with the names given in setupUi, so a renamed or added tool has to be changed in both places.
// The recognition and record buttons are not listed, so choosing a tool leaves their checked state
// alone.
const QStringList& exclusiveNames()
{
    static const QStringList names = {
        QStringLiteral("rectButton"),   QStringLiteral("ellipseButton"),        QStringLiteral("arrowButton"),
        QStringLiteral("penButton"),    QStringLiteral("textButton"),           QStringLiteral("serialButton"),
        QStringLiteral("eraserButton"), QStringLiteral("mosaicButton"),         QStringLiteral("longScreenshotButton"),
        QStringLiteral("canvasPanButton"),
    };
    return names;
}

} // namespace

namespace Ui {

// Buttons start out checkable; init takes that back for those that act once per click.
QPushButton* MainToolBar::createButton(QWidget* parent, const QString& name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setText(QString());
    return button;
}

// The order of the calls is the order from left to right, since widgets are appended to the layout
// as they are made. The host becomes their parent and owner; it must not have a layout yet, as a
// widget takes a single one.
void MainToolBar::setupUi(QWidget* host)
{
    auto* layout = new QHBoxLayout(host);
    const auto add = [layout, host](const char* name) {
        QPushButton* button = createButton(host, QLatin1String(name));
        layout->addWidget(button);
        return button;
    };
    const auto separator = [layout, host] {
        auto* label = new QLabel(QStringLiteral("|"), host);
        label->setObjectName(QStringLiteral("toolGroupSeparator"));
        label->setAlignment(Qt::AlignCenter);
        label->setFixedWidth(8);
        label->hide();
        layout->addWidget(label);
        return label;
    };
    rectButton = add("rectButton");
    ellipseButton = add("ellipseButton");
    arrowButton = add("arrowButton");
    penButton = add("penButton");
    serialButton = add("serialButton");
    textButton = add("textButton");
    mosaicButton = add("mosaicButton");
    eraserButton = add("eraserButton");
    drawToolsSeparator = separator();
    canvasZoomOutButton = add("canvasZoomOutButton");
    canvasZoomInButton = add("canvasZoomInButton");
    canvasZoomSeparator = separator();
    canvasOriginalSizeButton = add("canvasOriginalSizeButton");
    canvasOriginalSizeSeparator = separator();
    canvasRotateCcwButton = add("canvasRotateCcwButton");
    canvasRotateCwButton = add("canvasRotateCwButton");
    canvasRotateSeparator = separator();
    canvasPanButton = add("canvasPanButton");
    canvasPanSeparator = separator();
    // Hidden here so that a new bar already looks as in Capture mode, even before setChromeMode is
    // called.
    for (QPushButton* button : {canvasZoomOutButton, canvasZoomInButton, canvasOriginalSizeButton,
                                canvasRotateCcwButton, canvasRotateCwButton, canvasPanButton})
        button->hide();
    pushButton_18 = add("pushButton_18");
    // An empty widget that takes the spare width. In ImageEdit mode it pushes copy and save, the
    // buttons still visible after it, to the right end; hidden, it takes no room.
    imageEditStretch = new QWidget(host);
    imageEditStretch->setObjectName(QStringLiteral("imageEditStretch"));
    imageEditStretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    imageEditStretch->hide();
    layout->addWidget(imageEditStretch, 1);
    longScreenshotButton = add("longScreenshotButton");
    ocrButton = add("ocrButton");
    tableOcrButton = add("tableOcrButton");
    barcodeOcrButton = add("barcodeOcrButton");
    formulaOcrButton = add("formulaOcrButton");
    pinButton = add("pinButton");
    imageEditButton = add("imageEditButton");
    recordButton = add("recordButton");
    pushButton_19 = add("pushButton_19");
    pushButton_21 = add("pushButton_21");
    pushButton_20 = add("pushButton_20");
}

} // namespace Ui

// setupUi has to come first: init takes the list of children and goes through the ui pointers, and
// neither is filled before it.
MainToolBar::MainToolBar(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::MainToolBar)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("screenshotMainToolBar"));
    // Lets a style sheet paint the background of a QWidget subclass, which Qt otherwise leaves
    // out.
    setAttribute(Qt::WA_StyledBackground);
    init();
    applyCaptureStyleSheet(this);
}

// Frees the struct of pointers. The widgets are children of the tool bar and go with QWidget's own
// destructor.
MainToolBar::~MainToolBar()
{
    delete ui;
}

// Meant to run once, from the constructor: a second run would double the connections and send
// signals twice.
void MainToolBar::init()
{
    // A snapshot of raw pointers. It also holds the layout, the separator labels and the stretch
    // widget, so loops over it cast to QPushButton first. A child added later would be missed by
    // cancelSelect.
    toolBarChildren = children();
    setFixedHeight(32);
    if (layout()) {
        layout()->setContentsMargins(ScreenshotToolBarMetrics::kMainToolBarMargins);
        layout()->setSpacing(4);
    }
    struct Pair
    {
        QPushButton* button;
        const char* unchecked;
        const char* checked;
    };
    const Pair pairs[] = {
        {ui->rectButton, "tool-rect-unchecked.png", "tool-rect-checked.png"},
        {ui->ellipseButton, "tool-ellipse-unchecked.png", "tool-ellipse-checked.png"},
        {ui->arrowButton, "tool-arrow-unchecked.png", "tool-arrow-checked.png"},
        {ui->penButton, "tool-pen-unchecked.png", "tool-pen-checked.png"},
        {ui->serialButton, "tool-serial-unchecked.png", "tool-serial-checked.png"},
        {ui->textButton, "tool-text-unchecked.png", "tool-text-checked.png"},
        {ui->mosaicButton, "tool-mosaic-unchecked.png", "tool-mosaic-checked.png"},
        {ui->eraserButton, "tool-eraser-unchecked.png", "tool-eraser-checked.png"},
        {ui->canvasPanButton, "tool-canvas-pan-unchecked.png", "tool-canvas-pan-checked.png"},
        {ui->longScreenshotButton, "tool-longshot.png", "tool-longshot-checked.png"},
        {ui->ocrButton, "tool-ocr.png", "tool-ocr-checked.png"},
        {ui->tableOcrButton, "tool-table-ocr.png", "tool-table-ocr-checked.png"},
        {ui->barcodeOcrButton, "tool-barcode-ocr.png", "tool-barcode-ocr-checked.png"},
        {ui->formulaOcrButton, "tool-formula-ocr.png", "tool-formula-ocr-checked.png"},
        {ui->pinButton, "tool-pin.png", "tool-pin-checked.png"},
        {ui->imageEditButton, "tool-image-edit.png", "tool-image-edit-checked.png"},
        {ui->recordButton, "tool-record.png", "tool-record-checked.png"},
    };
    for (const Pair& pair : pairs)
        pair.button->setIcon(OptionBubbleBar::cachedCheckableIcon(toolbarIcon(QLatin1String(pair.unchecked)),
                                                                  toolbarIcon(QLatin1String(pair.checked))));
    const std::pair<QPushButton*, const char*> singles[] = {
        {ui->canvasZoomOutButton, "tool-zoom-out.png"},
        {ui->canvasZoomInButton, "tool-zoom-in.png"},
        {ui->canvasOriginalSizeButton, "tool-original-size.png"},
        {ui->canvasRotateCcwButton, "tool-rotate-ccw.png"},
        {ui->canvasRotateCwButton, "tool-rotate-cw.png"},
        {ui->pushButton_19, "tool-copy.png"},
        {ui->pushButton_21, "tool-download.png"},
        {ui->pushButton_20, "tool-close.png"},
    };
    for (const auto& single : singles)
        single.first->setIcon(cachedSingleIcon(QLatin1String(single.second)));
    ui->pushButton_18->setIcon(cachedUndoIcon());

    // Qt flips a checkable button before it sends clicked, so these would stay looking pressed
    // after a click.
    for (QPushButton* button : {ui->pinButton, ui->imageEditButton, ui->canvasZoomOutButton, ui->canvasZoomInButton,
                                ui->canvasOriginalSizeButton, ui->canvasRotateCcwButton, ui->canvasRotateCwButton,
                                ui->pushButton_18, ui->pushButton_19, ui->pushButton_21})
        button->setCheckable(false);
    // Clicking one of these leaves the keyboard focus where it is.
    for (QPushButton* button : {ui->canvasZoomOutButton, ui->canvasZoomInButton, ui->canvasOriginalSizeButton,
                                ui->canvasRotateCcwButton, ui->canvasRotateCwButton, ui->pushButton_18})
        button->setFocusPolicy(Qt::NoFocus);
    ui->pushButton_18->setEnabled(false);
    for (QObject* child : std::as_const(toolBarChildren)) {
        if (auto* button = qobject_cast<QPushButton*>(child)) {
            button->setText(QString());
            button->setIconSize(QSize(16, 16));
            button->setFixedSize(24, 24);
            button->setCursor(Qt::PointingHandCursor);
        }
    }

    // Starting tips. Those of long screenshot, record and the four recognition buttons are set
    // again as their state changes, so a new key for them has to be entered there too.
    const std::pair<QPushButton*, const char*> tips[] = {
        {ui->rectButton, "wizard.page3.toolRect"},
        {ui->ellipseButton, "toolbar.ellipse"},
        {ui->arrowButton, "wizard.page3.toolArrow"},
        {ui->penButton, "wizard.page3.toolPen"},
        {ui->serialButton, "toolbar.serial"},
        {ui->textButton, "wizard.page3.toolText"},
        {ui->mosaicButton, "toolbar.mosaic"},
        {ui->eraserButton, "toolbar.eraser"},
        {ui->canvasZoomOutButton, "imageEdit.zoomOut"},
        {ui->canvasZoomInButton, "imageEdit.zoomIn"},
        {ui->canvasOriginalSizeButton, "imageEdit.originalSize"},
        {ui->canvasRotateCcwButton, "imageEdit.rotateCcw"},
        {ui->canvasRotateCwButton, "imageEdit.rotateCw"},
        {ui->canvasPanButton, "imageEdit.pan"},
        {ui->pushButton_18, "toolbar.undo"},
        {ui->longScreenshotButton, "toolbar.longScreenshot"},
        {ui->ocrButton, "ocr.title"},
        {ui->tableOcrButton, "tableOcr.title"},
        {ui->barcodeOcrButton, "barcodeOcr.title"},
        {ui->formulaOcrButton, "formulaOcr.title"},
        {ui->pinButton, "pin.title"},
        {ui->imageEditButton, "toolbar.imageEdit"},
        {ui->recordButton, "toolbar.record"},
        {ui->pushButton_19, "tableOcr.copy"},
        {ui->pushButton_21, "tableOcr.save"},
        {ui->pushButton_20, "window.close"},
    };
    for (const auto& tip : tips)
        tip.first->setToolTip(text(tip.second));

    // The number is sent as the second argument of drawModeRequested while its tool is checked,
    // and is what tells the tools apart there: the pen sends (101, 106).
    const std::pair<QPushButton*, int> tools[] = {
        {ui->rectButton, 103},  {ui->ellipseButton, 104}, {ui->arrowButton, 105},  {ui->penButton, 106},
        {ui->textButton, 107},  {ui->serialButton, 108},  {ui->eraserButton, 109}, {ui->mosaicButton, 110},
    };
    for (const auto& tool : tools) {
        QPushButton* button = tool.first;
        const int code = tool.second;
        // clicked comes after the checked state has flipped, and is not sent for setChecked, so a
        // change made by code cannot ask for a draw mode.
        connect(button, &QPushButton::clicked, this, [this, button, code] { onDrawToolClicked(button, code); });
    }
    connect(ui->ocrButton, &QPushButton::clicked, this,
            [this] { onRecognitionClicked(ui->ocrButton, &MainToolBar::ocrRequested); });
    connect(ui->tableOcrButton, &QPushButton::clicked, this,
            [this] { onRecognitionClicked(ui->tableOcrButton, &MainToolBar::tableOcrRequested); });
    connect(ui->formulaOcrButton, &QPushButton::clicked, this,
            [this] { onRecognitionClicked(ui->formulaOcrButton, &MainToolBar::formulaOcrRequested); });
    connect(ui->barcodeOcrButton, &QPushButton::clicked, this,
            [this] { onRecognitionClicked(ui->barcodeOcrButton, &MainToolBar::barcodeOcrRequested); });
    connect(ui->pinButton, &QPushButton::clicked, this, &MainToolBar::pinRequested);
    connect(ui->imageEditButton, &QPushButton::clicked, this, &MainToolBar::imageEditRequested);
    connect(ui->canvasZoomOutButton, &QPushButton::clicked, this, &MainToolBar::canvasZoomOutRequested);
    connect(ui->canvasZoomInButton, &QPushButton::clicked, this, &MainToolBar::canvasZoomInRequested);
    connect(ui->canvasOriginalSizeButton, &QPushButton::clicked, this, &MainToolBar::canvasOriginalSizeRequested);
    connect(ui->canvasRotateCcwButton, &QPushButton::clicked, this, &MainToolBar::canvasRotateCcwRequested);
    connect(ui->canvasRotateCwButton, &QPushButton::clicked, this, &MainToolBar::canvasRotateCwRequested);
    connect(ui->canvasPanButton, &QPushButton::clicked, this, &MainToolBar::onCanvasPanButtonClicked);
    connect(ui->pushButton_18, &QPushButton::clicked, this, &MainToolBar::undoRequested);
    connect(ui->pushButton_20, &QPushButton::clicked, this, &MainToolBar::closeRequested);
    connect(ui->pushButton_19, &QPushButton::clicked, this, &MainToolBar::copySelectionRequested);
    connect(ui->pushButton_21, &QPushButton::clicked, this, &MainToolBar::saveSelectionRequested);
    // toggled also reports changes made by code unless signals are blocked, which is why
    // setCheckedVisual and cancelSelect block them.
    connect(ui->longScreenshotButton, &QPushButton::toggled, this, &MainToolBar::onLongScreenshotToggled);
    // The tip is updated before the signal leaves, so a receiver that sets the look back during
    // the call has the last word.
    connect(ui->recordButton, &QPushButton::toggled, this, [this](bool checked) {
        setRecordButtonCheckedVisual(checked);
        emit recordToggled(checked);
    });
}

// Moves the selection to the clicked button, then reports what is left. With Pen checked, a click
// on Rect unchecks Pen silently and sends (101, 103). A second click on Rect has already unchecked
// it by now, so (100, 100) goes out.
void MainToolBar::onDrawToolClicked(QPushButton* button, int code)
{
    cancelSelect(button);
    if (button->isChecked())
        emit drawModeRequested(101, code);
    else
        emit drawModeRequested(100, 100);
}

// Drops the exclusive selection, then sends the given signal. The click has also flipped the
// button's own checked state, which cancelSelect does not touch; the owner can correct it with
// setOcrResultOpen and its siblings.
void MainToolBar::onRecognitionClicked(QPushButton* button, void (MainToolBar::*request)())
{
    cancelSelect(button);
    emit(this->*request)();
}

void MainToolBar::onLongScreenshotToggled(bool checked)
{
    if (checked)
        cancelSelect(ui->longScreenshotButton);
    ui->longScreenshotButton->setToolTip(text(checked ? "toolbar.longActive" : "toolbar.longScreenshot"));
    emit longScreenshotToggled(checked);
}

// Switching pan on reports the pan first and then (100, 100) to end drawing. Switching it off
// reports the pan alone, and no drawing tool comes back by itself.
void MainToolBar::onCanvasPanButtonClicked()
{
    // With pan as the button to keep, cancelSelect sends no canvasPanToggled(false), so one click
    // gives one pan signal.
    cancelSelect(ui->canvasPanButton);
    if (ui && ui->canvasPanButton) {
        const bool checked = ui->canvasPanButton->isChecked();
        emit canvasPanToggled(checked);
        if (checked)
            emit drawModeRequested(100, 100);
    } else {
        emit canvasPanToggled(false);
    }
}

// Unchecks the exclusive buttons other than keep; nullptr spares none. Signals are blocked
// meanwhile, so no toggled handler runs. The end of panning is reported by hand afterwards, as its
// listeners would not hear of it otherwise.
void MainToolBar::cancelSelect(QPushButton* keep)
{
    // Has to be read before the loop, which clears the state.
    const bool panWasChecked = ui && ui->canvasPanButton && ui->canvasPanButton->isChecked() && ui->canvasPanButton != keep;
    static bool nullLogged = false;
    for (QObject* child : std::as_const(toolBarChildren)) {
        if (!child) {
            if (!nullLogged) {
                nullLogged = true;
                qWarning() << "[Screenshot] MainToolBar: button is null";
            }
            continue;
        }
        auto* button = qobject_cast<QPushButton*>(child);
        if (!button || button == keep || !exclusiveNames().contains(button->objectName()))
            continue;
        // Putting back the former setting, rather than false, respects a block set further out.
        // The button still redraws, since painting does not depend on signals.
        const bool blocked = button->blockSignals(true);
        button->setChecked(false);
        button->blockSignals(blocked);
    }
    if (panWasChecked && !ui->canvasPanButton->isChecked())
        emit canvasPanToggled(false);
}

// Trades the capture actions for the canvas controls. Drawing tools, undo, copy and save are in
// neither list and stay as they are.
void MainToolBar::setChromeMode(ChromeMode mode)
{
    m_chromeMode = mode;
    if (!ui) {
        qWarning() << "[Screenshot] setChromeMode aborted: ui is null";
        return;
    }
    const bool capture = mode == ChromeMode::Capture;
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ui->longScreenshotButton, ui->ocrButton, ui->tableOcrButton, ui->barcodeOcrButton, ui->formulaOcrButton,
             ui->pinButton, ui->imageEditButton, ui->recordButton, ui->pushButton_20})
        widget->setVisible(capture);
    // The element type is spelled out because labels, buttons and a plain widget give no common
    // pointer type to deduce.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ui->drawToolsSeparator, ui->canvasZoomSeparator, ui->canvasOriginalSizeSeparator,
             ui->canvasRotateSeparator, ui->canvasPanSeparator, ui->canvasZoomOutButton, ui->canvasZoomInButton,
             ui->canvasOriginalSizeButton, ui->canvasRotateCcwButton, ui->canvasRotateCwButton, ui->canvasPanButton,
             ui->imageEditStretch})
        widget->setVisible(!capture);
    // The height is 32 in both modes; the width differs. Here the bar shrinks to its contents, and
    // the layout is activated before adjustSize so that the size hint reflects the buttons just
    // shown and hidden.
    if (capture) {
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        if (layout())
            layout()->activate();
        adjustSize();
    } else {
        // Lifts the width limits so that the surrounding layout can stretch the bar.
        setMinimumHeight(32);
        setMaximumHeight(32);
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (layout())
            layout()->activate();
    }
}

void MainToolBar::setUndoEnabled(bool enabled)
{
    if (!ui || !ui->pushButton_18) {
        qWarning() << "[Screenshot] setUndoEnabled aborted: ui is null";
        return;
    }
    // Qt hands the focus of a widget being disabled to the next one in the chain. Clearing it
    // first keeps a neighbour from receiving it.
    if (!enabled && ui->pushButton_18->hasFocus())
        ui->pushButton_18->clearFocus();
    ui->pushButton_18->setEnabled(enabled);
}

// Changes the look and nothing more: with signals blocked, the toggled handlers of record and long
// screenshot stay quiet. The operation name serves the warning for a null button.
void MainToolBar::setCheckedVisual(QPushButton* button, bool checked, const char* operation)
{
    if (!ui || !button) {
        qWarning().noquote() << QStringLiteral("[Screenshot] %1 aborted: ui is null").arg(QLatin1String(operation));
        return;
    }
    const bool blocked = button->blockSignals(true);
    button->setChecked(checked);
    button->blockSignals(blocked);
}

// These pass nullptr when there is no ui, leaving the check and the warning to setCheckedVisual.
// They do not uncheck the other tools; cancelSelect does that.
void MainToolBar::setRectButtonCheckedVisual(bool c) { setCheckedVisual(ui ? ui->rectButton : nullptr, c, "setRectButtonCheckedVisual"); }
void MainToolBar::setEllipseButtonCheckedVisual(bool c) { setCheckedVisual(ui ? ui->ellipseButton : nullptr, c, "setEllipseButtonCheckedVisual"); }
void MainToolBar::setArrowButtonCheckedVisual(bool c) { setCheckedVisual(ui ? ui->arrowButton : nullptr, c, "setArrowButtonCheckedVisual"); }
void MainToolBar::setPenButtonCheckedVisual(bool c) { setCheckedVisual(ui ? ui->penButton : nullptr, c, "setPenButtonCheckedVisual"); }
void MainToolBar::setTextButtonCheckedVisual(bool c) { setCheckedVisual(ui ? ui->textButton : nullptr, c, "setTextButtonCheckedVisual"); }
void MainToolBar::setSerialButtonCheckedVisual(bool c) { setCheckedVisual(ui ? ui->serialButton : nullptr, c, "setSerialButtonCheckedVisual"); }
void MainToolBar::setMosaicButtonCheckedVisual(bool c) { setCheckedVisual(ui ? ui->mosaicButton : nullptr, c, "setMosaicButtonCheckedVisual"); }
void MainToolBar::setEraserButtonCheckedVisual(bool c) { setCheckedVisual(ui ? ui->eraserButton : nullptr, c, "setEraserButtonCheckedVisual"); }
void MainToolBar::setCanvasPanCheckedVisual(bool c) { setCheckedVisual(ui ? ui->canvasPanButton : nullptr, c, "setCanvasPanCheckedVisual"); }
void MainToolBar::setOcrResultOpen(bool c) { setCheckedVisual(ui ? ui->ocrButton : nullptr, c, "setOcrResultOpen"); }
void MainToolBar::setTableOcrResultOpen(bool c) { setCheckedVisual(ui ? ui->tableOcrButton : nullptr, c, "setTableOcrResultOpen"); }
void MainToolBar::setFormulaOcrResultOpen(bool c) { setCheckedVisual(ui ? ui->formulaOcrButton : nullptr, c, "setFormulaOcrResultOpen"); }
void MainToolBar::setBarcodeOcrResultOpen(bool c) { setCheckedVisual(ui ? ui->barcodeOcrButton : nullptr, c, "setBarcodeOcrResultOpen"); }

// Sets look and tip together. A block outranks the checked state: blocked gives
// "toolbar.recordingRunning" either way, otherwise checked gives "toolbar.stop" and unchecked
// "toolbar.record".
void MainToolBar::setRecordButtonCheckedVisual(bool checked)
{
    if (!ui || !ui->recordButton) {
        qWarning() << "[Screenshot] setRecordButtonCheckedVisual aborted: ui is null";
        return;
    }
    setCheckedVisual(ui->recordButton, checked, "setRecordButtonCheckedVisual");
    ui->recordButton->setToolTip(text(m_recordBlocked ? "toolbar.recordingRunning"
                                      : checked       ? "toolbar.stop"
                                                      : "toolbar.record"));
}

void MainToolBar::setRecordBlocked(bool blocked)
{
    if (!ui || !ui->recordButton)
        return;
    // Stored before the call below, which reads it for the tip. setOcrBusy reads it too, so that
    // the end of recognition does not enable Record during a block.
    m_recordBlocked = blocked;
    ui->recordButton->setEnabled(!blocked);
    setRecordButtonCheckedVisual(false);
}

// The blocked signal keeps onLongScreenshotToggled from running, so the tip is set here as well.
void MainToolBar::setLongScreenshotButtonCheckedVisual(bool checked)
{
    if (!ui || !ui->longScreenshotButton) {
        qWarning() << "[Screenshot] setLongScreenshotButtonCheckedVisual aborted: ui is null";
        return;
    }
    setCheckedVisual(ui->longScreenshotButton, checked, "setLongScreenshotButtonCheckedVisual");
    ui->longScreenshotButton->setToolTip(text(checked ? "toolbar.longActive" : "toolbar.longScreenshot"));
}

// Sends no recordToggled. A block stays in force and keeps its tip.
void MainToolBar::resetRecordButtonState()
{
    setRecordButtonCheckedVisual(false);
}

// Drawing tools, undo and close are not in the list and keep their state. The four recognition
// tips change together, whichever one is running.
void MainToolBar::setOcrBusy(bool busy)
{
    if (!ui) {
        qWarning() << "[Screenshot] setOcrBusy aborted: ui is null";
        return;
    }
    // With busy false and m_recordBlocked true, Record stays disabled while the other nine come
    // back.
    for (QPushButton* button : {ui->recordButton, ui->longScreenshotButton, ui->pushButton_19, ui->pushButton_21,
                                ui->ocrButton, ui->tableOcrButton, ui->barcodeOcrButton, ui->formulaOcrButton,
                                ui->pinButton, ui->imageEditButton})
        button->setEnabled(!busy && !(button == ui->recordButton && m_recordBlocked));
    ui->ocrButton->setToolTip(text(busy ? "ocr.recognizing" : "ocr.title"));
    ui->tableOcrButton->setToolTip(text(busy ? "tableOcr.recognizing" : "tableOcr.title"));
    ui->barcodeOcrButton->setToolTip(text(busy ? "barcodeOcr.recognizing" : "barcodeOcr.title"));
    ui->formulaOcrButton->setToolTip(text(busy ? "formulaOcr.recognizing" : "formulaOcr.title"));
}

// An active pan is reported as ended first; then (100, 100) goes out even if nothing was checked.
void MainToolBar::clearDrawTools()
{
    cancelSelect(nullptr);
    emit drawModeRequested(100, 100);
}

// Reports the mode for the button's present state without changing the selection, for instance
// after a silent setRectButtonCheckedVisual. A null button counts as unchecked.
void MainToolBar::emitDrawModeForButton(QPushButton* button, int drawType)
{
    if (button && button->isChecked())
        emit drawModeRequested(101, drawType);
    else
        emit drawModeRequested(100, 100);
}

// QRect::right() is left + width - 1 and the division is in integers, so a button at 4 with width
// 24 gives (4 + 27) / 2 = 15. The position is relative to the tool bar and holds once the layout
// has placed the buttons.
qreal MainToolBar::centerXOf(const QPushButton* button)
{
    if (!button)
        return 0;
    const QRect g = button->geometry();
    return (g.left() + g.right()) / 2;
}

qreal MainToolBar::rectButtonCenterX() const { return ui ? centerXOf(ui->rectButton) : 0; }
qreal MainToolBar::ellipseButtonCenterX() const { return ui ? centerXOf(ui->ellipseButton) : 0; }
qreal MainToolBar::arrowButtonCenterX() const { return ui ? centerXOf(ui->arrowButton) : 0; }
qreal MainToolBar::penButtonCenterX() const { return ui ? centerXOf(ui->penButton) : 0; }
qreal MainToolBar::textButtonCenterX() const { return ui ? centerXOf(ui->textButton) : 0; }
qreal MainToolBar::mosaicButtonCenterX() const { return ui ? centerXOf(ui->mosaicButton) : 0; }
qreal MainToolBar::serialButtonCenterX() const { return ui ? centerXOf(ui->serialButton) : 0; }
qreal MainToolBar::eraserButtonCenterX() const { return ui ? centerXOf(ui->eraserButton) : 0; }

// Draws a white rounded panel in Capture mode. In ImageEdit the bar adds nothing of its own and
// leaves the styled background showing.
void MainToolBar::paintEvent(QPaintEvent* event)
{
    if (m_chromeMode == ChromeMode::ImageEdit) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xd6, 0xd6, 0xd6), 1));
    painter.setBrush(Qt::white);
    // A one pixel pen is centred on its path. Moving the path in by half a pixel puts it on pixel
    // centres, 0.5 to 31.5 for a height of 32, so the border is sharp and not cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}
