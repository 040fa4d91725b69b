/*
 * Builds a window that shows a captured picture with zoom and rotate tools beside an empty card,
 * which a derived window fills with its own result rows. The constructor creates the widgets and
 * connects the buttons; setPreviewPixmap then supplies the picture and enables the tools. Zooming,
 * rotating, showing, resizing and loading a picture all lead to updateZoomLabel, which rewrites
 * the badge and the information bar from the view's current state. The static helpers take their
 * widgets as arguments, so a window of another class can be set up the same way.
 */
#include "RecognitionResultFrame.h"

#include "OcrImageView.h"
#include "RecognitionWindowChrome.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "ScreenshotStyle.h"
#include "WindowOpeningSize.h"

#include <velkit/UiLanguage.h>
#include <velkit/VelkitStyle.h>

#include <QBoxLayout>
#include <QDebug>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The 3 px radius is half of the 6 px dot that makeStatusDot creates, which makes the square a
// circle; change the two together.
QString dotStyle(const char* colour)
{
    return QStringLiteral("background:%1; border:none; border-radius:3px;").arg(QLatin1String(colour));
}

// Both the real handle width and the pane size calculation use this value, so the panes and the
// handle add up to the window's width.
constexpr int kSplitterHandle = 5;

const char* kToolButtonStyle =
    "QPushButton {  color:#475569;  background:#F8FAFC;  border:none;  border-radius:6px;  padding:0px;}"
    "QPushButton:hover:enabled { background:#E2E8F0; }QPushButton:pressed:enabled { background:#CBD5E1; }"
    "QPushButton:disabled { color:#94A3B8; background:#F8FAFC; }";
// The 2 px margins at both sides leave 5 - 2 - 2 = 1 px of the handle coloured, while the mouse
// can still grab all 5 px.
const char* kSplitterStyle = "QSplitter::handle:horizontal {  background:#E2E8F0;  margin:0px 2px;}"
                             "QSplitter::handle:horizontal:hover {  background:#0153E5;}";

// The card has no parent yet: it belongs to the splitter once addPanes inserts it. Its layout must
// stay a QVBoxLayout, because the constructor casts layout() to that type without a check.
QWidget* makeCard(const QString& objectName)
{
    auto* card = new QWidget;
    card->setObjectName(objectName);
    // Together with the non-collapsible splitter this stops the handle from squeezing either pane
    // below 240 px.
    card->setMinimumWidth(240);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    card->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    return card;
}

// The button starts without icon or tooltip; both come from retranslateTools, which the
// constructor does not call.
QPushButton* makeToolButton(QWidget* parent, const QString& name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setFixedSize(28, 28);
    button->setStyleSheet(QLatin1String(kToolButtonStyle));
    return button;
}

} // namespace

RecognitionResultFrame::RecognitionResultFrame(const Options& options, QWidget* parent)
    : QWidget(parent)
    , m_options(options)
{
    const QString& p = options.prefix;
    // Has to come before the panes are added, because it gives the window the size that width()
    // returns for addPanes further down.
    setUpResultWindow(this, p + QStringLiteral("ResultPanel"), options.minimumSize);
    applyFeatureWindowIcon(this, options.iconPath);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    m_splitter = makePaneSplitter(this, p + QStringLiteral("PaneSplitter"));
    m_splitter->setStyleSheet(QLatin1String(kSplitterStyle));

    QWidget* leftCard = makeCard(p + QStringLiteral("LeftCard"));
    auto* leftLayout = static_cast<QVBoxLayout*>(leftCard->layout());

    auto* tools = new QWidget(leftCard);
    tools->setObjectName(p + QStringLiteral("ImageTools"));
    tools->setAttribute(Qt::WA_StyledBackground);
    // The 28 px tool buttons fit exactly: 36 px less the 4 px margins above and below.
    tools->setFixedHeight(36);
    // The rule names the widget by its id, so the border is not inherited by the buttons inside.
    // With the prefix "ocr" the selector reads QWidget#ocrImageTools.
    tools->setStyleSheet(QStringLiteral("QWidget#%1ImageTools {  background:#F8FAFC;  border:1px solid #E2E8F0;  "
                                        "border-radius:8px;}").arg(p));
    auto* toolLayout = new QHBoxLayout(tools);
    toolLayout->setContentsMargins(8, 4, 8, 4);
    toolLayout->setSpacing(4);
    m_zoomOutButton = makeToolButton(tools, p + QStringLiteral("ZoomOutButton"));
    // The badge is either a button or a label and is kept as a plain QWidget, so code that reads
    // or writes its text must cast first. No click is connected here; a derived window gets the
    // button from zoomBadgeButton and connects it itself.
    if (options.zoomBadgeIsButton) {
        auto* badge = new QPushButton(tools);
        badge->setObjectName(p + QStringLiteral("ZoomPercentButton"));
        badge->setFlat(true);
        badge->setCursor(Qt::PointingHandCursor);
        badge->setStyleSheet(QStringLiteral("QPushButton#%1ZoomPercentButton {  color:#0F172A;  background:#ffffff;  "
                                            "border:1px solid #E2E8F0;  border-radius:12px;  font-size:11px;  "
                                            "font-weight:500;}QPushButton#%1ZoomPercentButton:hover { "
                                            "background:#F8FAFC; }").arg(p));
        m_zoomBadge = badge;
    } else {
        auto* badge = new QLabel(tools);
        badge->setObjectName(p + QStringLiteral("ZoomPercentLabel"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("QLabel#%1ZoomPercentLabel {  color:#0F172A;  background:#ffffff;  "
                                            "border:1px solid #E2E8F0;  border-radius:12px;  font-size:11px;  "
                                            "font-weight:500;}").arg(p));
        m_zoomBadge = badge;
    }
    // The 12 px radius in both sheets is half of this height, which gives the badge round ends.
    m_zoomBadge->setFixedSize(48, 24);
    m_zoomInButton = makeToolButton(tools, p + QStringLiteral("ZoomInButton"));
    m_originalScaleButton = makeToolButton(tools, p + QStringLiteral("OriginalScaleButton"));
    m_rotateCcwButton = makeToolButton(tools, p + QStringLiteral("RotateCcwButton"));
    m_rotateCwButton = makeToolButton(tools, p + QStringLiteral("RotateCwButton"));
    toolLayout->addWidget(m_zoomOutButton);
    toolLayout->addWidget(m_zoomBadge);
    toolLayout->addWidget(m_zoomInButton);
    toolLayout->addWidget(m_originalScaleButton);
    toolLayout->addWidget(m_rotateCcwButton);
    toolLayout->addWidget(m_rotateCwButton);
    toolLayout->addStretch(1);
    leftLayout->addWidget(tools);

    auto* imageFrame = new QFrame(leftCard);
    imageFrame->setObjectName(p + QStringLiteral("ImageFrame"));
    imageFrame->setAttribute(Qt::WA_StyledBackground);
    imageFrame->setStyleSheet(QStringLiteral("QFrame#%1ImageFrame {  border:1px solid #E2E8F0;  border-radius:8px;  "
                                             "background: rgb(205, 205, 205);}").arg(p));
    auto* frameLayout = new QVBoxLayout(imageFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_imageView = new OcrImageView(imageFrame);
    frameLayout->addWidget(m_imageView, 1);
    leftLayout->addWidget(imageFrame, 1);
    // Scale changes reported by the view itself also reach the badge this way. The call is
    // virtual, so a derived window's override runs too.
    m_imageView->setOnScaleChanged([this] { updateZoomLabel(); });

    m_rightCard = makeCard(p + QStringLiteral("RightCard"));
    m_rightLayout = static_cast<QVBoxLayout*>(m_rightCard->layout());

    // width() is the size chosen by setUpResultWindow, as no layout has run yet; resizeEvent
    // divides the panes again when the real size arrives.
    addPanes(m_splitter, leftCard, m_rightCard, width());
    mainLayout->addWidget(m_splitter, 1);
    m_imageInfoLabel = addRecognitionImageInfoBar(this, mainLayout, p);

    connect(m_zoomOutButton, &QPushButton::clicked, this, &RecognitionResultFrame::zoomOutPreview);
    connect(m_zoomInButton, &QPushButton::clicked, this, &RecognitionResultFrame::zoomInPreview);
    connect(m_originalScaleButton, &QPushButton::clicked, this, &RecognitionResultFrame::resetOriginalScale);
    connect(m_rotateCcwButton, &QPushButton::clicked, this, &RecognitionResultFrame::rotatePreviewCounterClockwise);
    connect(m_rotateCwButton, &QPushButton::clicked, this, &RecognitionResultFrame::rotatePreviewClockwise);

    applyScreenshotStyleSheet(this);
    // These rules are added to the sheet the window already has, so they come after the shared one
    // is applied. A later plain setStyleSheet on the window would drop them.
    appendFrameStyleRules(QStringLiteral("\n#%1ResultPanel { background:#ffffff; }\n#%1StatusDot {  "
                                         "background-color:#10B981;  border:none;  border-radius:3px;}").arg(p));
}

// The size is in pixels, like the font sizes in the style sheets, and must be greater than zero
// for QFont to take it.
QFont RecognitionResultFrame::uiFont(int pixelSize, QFont::Weight weight)
{
    QFont font(defaultUiFontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QString RecognitionResultFrame::barButtonStyle()
{
    return QStringLiteral(
        "QPushButton {  color:#475569;  background:#ffffff;  border:1px solid #E2E8F0;  border-radius:6px;  "
        "padding:0px 12px;  min-height:32px;  font-size:12px;  font-weight:500;}"
        "QPushButton:hover:enabled { background:#F8FAFC; }QPushButton:pressed:enabled { background:#F1F5F9; }"
        "QPushButton:disabled { color:#94A3B8; }");
}

// The first arg() fills every %1 with the prefix and the second fills %2: "table" and 12 give
// QPushButton#tableExportButton with "padding:0px 12px". The button must carry exactly that object
// name, or none of the rules match.
QString RecognitionResultFrame::exportButtonStyle(int horizontalPadding) const
{
    return QStringLiteral("QPushButton#%1ExportButton {  color:#FFFFFF;  background:#0153E5;  border:none;  "
                          "border-radius:6px;  padding:0px %2px;  min-height:32px;  font-size:12px;  font-weight:500;}"
                          "QPushButton#%1ExportButton:hover:enabled { background:#0146C4; }"
                          "QPushButton#%1ExportButton:pressed:enabled { background:#013CAD; }"
                          "QPushButton#%1ExportButton:disabled { background:#94A3B8; }")
        .arg(m_options.prefix)
        .arg(horizontalPadding);
}

// Draws a shaft, two head strokes that meet at its tip and a base line, mirrored around x = 7, the
// middle of the 14 px pixmap. The strokes are white on transparent, so the icon shows only on a
// coloured button.
QPixmap RecognitionResultFrame::exportArrowIcon(bool pointingUp)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QBrush(Qt::white), 1.2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    if (pointingUp) {
        p.drawLine(QPointF(7, 11), QPointF(7, 3));
        p.drawLine(QPointF(4, 6), QPointF(7, 3));
        p.drawLine(QPointF(10, 6), QPointF(7, 3));
        p.drawLine(QPointF(2.5, 12), QPointF(11.5, 12));
    } else {
        p.drawLine(QPointF(7, 2), QPointF(7, 9));
        p.drawLine(QPointF(4, 6.5), QPointF(7, 9.5));
        p.drawLine(QPointF(10, 6.5), QPointF(7, 9.5));
        p.drawLine(QPointF(2.5, 11.5), QPointF(11.5, 11.5));
    }
    return pixmap;
}

// The colour is the export button's own #0153E5 (1, 83, 229) at 89 / 255, about 35 % opacity. The
// button takes ownership of the effect and holds one at a time, so another call replaces the
// shadow.
void RecognitionResultFrame::addExportShadow(QWidget* button)
{
    auto* shadow = new QGraphicsDropShadowEffect(button);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(1, 83, 229, 89));
    button->setGraphicsEffect(shadow);
}

QWidget* RecognitionResultFrame::makeStatusDot(QWidget* parent, const QString& objectName)
{
    auto* dot = new QWidget(parent);
    dot->setObjectName(objectName);
    dot->setFixedSize(6, 6);
    dot->setAttribute(Qt::WA_StyledBackground);
    dot->setAutoFillBackground(true);
    dot->setStyleSheet(dotStyle("#10B981"));
    return dot;
}

// Changes colours and shows the dot, but leaves the label's text and visibility to the caller,
// unlike showFailureStatus, which sets both. Call it after a failure to take the red away again.
void RecognitionResultFrame::showResultStatus(QWidget* dot, QLabel* label)
{
    dot->setStyleSheet(dotStyle("#10B981"));
    dot->show();
    label->setStyleSheet(QStringLiteral("color:#64748B;"));
}

void RecognitionResultFrame::showFailureStatus(QWidget* dot, QLabel* label, const QString& text)
{
    dot->setStyleSheet(dotStyle("#DC2626"));
    dot->show();
    label->setStyleSheet(QStringLiteral("color:#DC2626;"));
    label->setText(UiLanguage::trChinese(text)); // the engines report in Chinese
    label->show();
}

// Both out-pointers are written without a check and must not be null. The widgets they receive
// belong to the row, so the caller must not delete them. Rows appear in the right card in the
// order they are added, so call this before adding the result widget.
QWidget* RecognitionResultFrame::addStatusBar(QLabel** label, QWidget** dot)
{
    const QString& p = m_options.prefix;
    auto* statusBar = new QWidget(m_rightCard);
    statusBar->setObjectName(p + QStringLiteral("StatusBar"));
    statusBar->setFixedHeight(32);
    auto* layout = new QHBoxLayout(statusBar);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(8);
    *dot = makeStatusDot(statusBar, p + QStringLiteral("StatusDot"));
    *label = new QLabel(statusBar);
    (*label)->setObjectName(p + QStringLiteral("StatusLabel"));
    // Engine and error texts come from outside: never read as markup.
    (*label)->setTextFormat(Qt::PlainText);
    (*label)->setFont(uiFont(12));
    (*label)->setStyleSheet(QStringLiteral("color:#64748B;"));
    layout->addWidget(*dot);
    layout->addWidget(*label);
    layout->addStretch(1);
    // Needs the label already in the layout, since its stretch factor is set by looking it up
    // there. It also lifts the fixed height set above, keeping 32 px as the minimum.
    letStatusTextWrap(statusBar, *label);
    m_rightLayout->addWidget(statusBar);
    return statusBar;
}

// Moves the spare width from the spacers to the label: a row of dot, label and stretch with
// factors 0, 0, 1 ends with 0, 1, 0. If the row has no box layout, only the height limits and the
// label's own settings change.
void RecognitionResultFrame::letStatusTextWrap(QWidget* statusBar, QLabel* label)
{
    statusBar->setMinimumHeight(32);
    statusBar->setMaximumHeight(QWIDGETSIZE_MAX);
    label->setWordWrap(true);
    // A wrapped label asks for no more than its longest word; the rest of the row is its room,
    // not the stretch's.
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
    if (auto* row = qobject_cast<QBoxLayout*>(statusBar->layout())) {
        for (int i = 0; i < row->count(); ++i) {
            if (row->itemAt(i)->spacerItem())
                row->setStretch(i, 0);
        }
        row->setStretchFactor(label, 1);
    }
}

// The margins leave 44 - 8 - 4 = 32 px, the min-height in barButtonStyle and exportButtonStyle.
// Unlike the bar's own name, noteName is used as given, without the prefix. The note pointer must
// not be null.
QHBoxLayout* RecognitionResultFrame::addCopyBar(QLabel** note, const QString& noteName)
{
    auto* copyBar = new QWidget(m_rightCard);
    copyBar->setObjectName(m_options.prefix + QStringLiteral("CopyBar"));
    copyBar->setFixedHeight(44);
    auto* layout = new QHBoxLayout(copyBar);
    layout->setContentsMargins(0, 8, 0, 4);
    layout->setSpacing(8);
    *note = new QLabel(copyBar);
    (*note)->setObjectName(noteName);
    (*note)->setTextFormat(Qt::PlainText);
    (*note)->setFont(uiFont(12));
    (*note)->setStyleSheet(QStringLiteral("color:#94A3B8;"));
    layout->addWidget(*note);
    layout->addStretch(1);
    m_rightLayout->addWidget(copyBar);
    return layout;
}

QString RecognitionResultFrame::noThreadText()
{
    return ScreenshotLanguage::trSettings("recognition.noThread");
}

void RecognitionResultFrame::leaveRunning(QFutureWatcherBase* watcher)
{
    if (!watcher)
        return;
    // Disconnecting comes before cancel(), so that no signal caused by the cancelling reaches the
    // window. The watcher needs new connections if it is used again.
    watcher->disconnect();
    watcher->cancel();
}

// Rules added later win over earlier ones of equal specificity, so a derived window can override
// the frame's look from here.
void RecognitionResultFrame::appendFrameStyleRules(const QString& rules)
{
    setStyleSheet(styleSheet() + rules);
}

// Call it once after construction and again after a language change. The exact prefix "ocr"
// selects one icon set and any other prefix the second.
void RecognitionResultFrame::retranslateTools()
{
    const bool ocrIcons = m_options.prefix == QLatin1String("ocr");
    if (ocrIcons)
        applyOcrPreviewToolIcons(m_zoomOutButton, m_zoomInButton, m_originalScaleButton, m_rotateCcwButton,
                                 m_rotateCwButton);
    else
        applyRecognitionPreviewToolIcons(m_zoomOutButton, m_zoomInButton, m_originalScaleButton, m_rotateCcwButton,
                                         m_rotateCwButton);
    m_zoomOutButton->setToolTip(ScreenshotLanguage::trSettings("ocr.zoomOut"));
    m_zoomInButton->setToolTip(ScreenshotLanguage::trSettings("ocr.zoomIn"));
    m_originalScaleButton->setToolTip(ScreenshotLanguage::trSettings("ocr.originalSize"));
    m_rotateCcwButton->setToolTip(ScreenshotLanguage::trSettings("ocr.rotateCcw"));
    m_rotateCwButton->setToolTip(ScreenshotLanguage::trSettings("ocr.rotateCw"));
}

// The list follows the order on screen and leaves out the zoom badge, which may be a label.
QList<QPushButton*> RecognitionResultFrame::toolButtons() const
{
    return {m_zoomOutButton, m_zoomInButton, m_originalScaleButton, m_rotateCcwButton, m_rotateCwButton};
}

void RecognitionResultFrame::setToolsEnabled(bool enabled)
{
    for (QPushButton* button : toolButtons())
        button->setEnabled(enabled);
    // A label badge stays enabled and so keeps its normal colour when there is no picture.
    if (m_options.zoomBadgeIsButton)
        m_zoomBadge->setEnabled(enabled);
}

// The cast relies on the constructor having made a QPushButton under the same option. With a label
// badge the result is null, so callers have to check it.
QAbstractButton* RecognitionResultFrame::zoomBadgeButton() const
{
    return m_options.zoomBadgeIsButton ? static_cast<QAbstractButton*>(m_zoomBadge) : nullptr;
}

void RecognitionResultFrame::zoomOutPreview()
{
    m_imageView->zoomOut();
    updateZoomLabel();
}

void RecognitionResultFrame::zoomInPreview()
{
    m_imageView->zoomIn();
    updateZoomLabel();
}

void RecognitionResultFrame::resetOriginalScale()
{
    m_imageView->resetToOriginalScale();
    updateZoomLabel();
}

void RecognitionResultFrame::rotatePreviewCounterClockwise()
{
    rotatePreviewBy(-90);
}

void RecognitionResultFrame::rotatePreviewClockwise()
{
    rotatePreviewBy(90);
}

// Positive degrees turn clockwise, as the two callers show with 90 and -90. The label update is
// needed although the scale may be unchanged, because the information bar reports the rotation as
// well.
void RecognitionResultFrame::rotatePreviewBy(int degrees)
{
    m_imageView->rotateBy(degrees);
    updateZoomLabel();
    if (m_options.prefix == QLatin1String("ocr"))
        qDebug() << "[Screenshot] OCR preview rotated" << m_imageView->rotationDegrees();
}

// Rounds to a whole percent, halves upwards: a scale of 0.125 gives 12.5 and shows "13%". An
// override should call this version, or the badge and the information bar both go stale.
void RecognitionResultFrame::updateZoomLabel()
{
    const long percent = std::lround(previewScale() * 100.0);
    const QString text = QStringLiteral("%1%").arg(percent);
    if (auto* label = qobject_cast<QLabel*>(m_zoomBadge))
        label->setText(text);
    else if (auto* button = qobject_cast<QPushButton*>(m_zoomBadge))
        button->setText(text);
    refreshImageInfoBar();
}

QString RecognitionResultFrame::zoomBadgeText() const
{
    if (auto* label = qobject_cast<QLabel*>(m_zoomBadge))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(m_zoomBadge))
        return button->text();
    return QString();
}

void RecognitionResultFrame::refreshImageInfoBar()
{
    if (!m_imageInfoLabel) {
        qWarning().noquote() << QStringLiteral("[Screenshot] %1 image info bar refresh aborted: label is null")
                                    .arg(m_options.logName);
        return;
    }
    // The size is that of the picture as it was set, before any rotation, which is passed
    // separately. Without a picture it is 0 x 0.
    m_imageInfoLabel->setText(formatRecognitionImageStatus(m_sourcePixmap.size(), previewScale(),
                                                           previewRotationDegrees()));
}

QString RecognitionResultFrame::imageInfoText() const
{
    return m_imageInfoLabel ? m_imageInfoLabel->text() : QString();
}

// Falls back to 1.0 while there is no view, so an early call reads as 100 %.
double RecognitionResultFrame::previewScale() const
{
    return m_imageView ? m_imageView->effectiveScale() : 1.0;
}

int RecognitionResultFrame::previewRotationDegrees() const
{
    return m_imageView ? m_imageView->rotationDegrees() : 0;
}

// A null pixmap is allowed: it replaces the old picture and disables the tools. The label update
// stays last because fitting changes the scale it shows.
void RecognitionResultFrame::setPreviewPixmap(const QPixmap& pixmap)
{
    m_sourcePixmap = pixmap;
    m_imageView->setSourcePixmap(pixmap);
    // A capture wider or taller than the pane opens whole, not cut at both sides.
    if (!pixmap.isNull())
        m_imageView->fitToView();
    setToolsEnabled(!pixmap.isNull());
    updateZoomLabel();
}

void RecognitionResultFrame::centerOnCurrentScreen()
{
    // centerOnScreenUnderPointer makes the same check but returns silently; testing here first
    // puts the reason in the log.
    if (WindowOpeningSize::availableAreaUnderPointer().isEmpty()) {
        qWarning().noquote() << QStringLiteral("[Screenshot] %1 window center aborted: no screen").arg(m_options.logName);
        return;
    }
    centerOnScreenUnderPointer(this);
}

void RecognitionResultFrame::setUpResultWindow(QWidget* window, const QString& objectName, const QSize& minimum)
{
    // Meant for a window not yet shown, since Qt hides a visible widget when its flags are set.
    // Qt::Window keeps it a top-level window even when it has a parent.
    window->setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                           | Qt::WindowCloseButtonHint);
    window->setWindowModality(Qt::NonModal);
    ScreenshotNonModal::ignoreEscapeToClose(window);
    window->setAttribute(Qt::WA_StyledBackground);
    window->setObjectName(objectName);
    window->setMinimumSize(minimum);
    window->resize(WindowOpeningSize::underPointer(kPreferredSize, minimum));
    // Fixed colours keep dark text on white even when the system palette is dark.
    QPalette pal = window->palette();
    pal.setBrush(QPalette::All, QPalette::Window, QColor(QStringLiteral("#ffffff")));
    pal.setBrush(QPalette::All, QPalette::WindowText, QColor(QStringLiteral("#0F172A")));
    window->setPalette(pal);
}

QSplitter* RecognitionResultFrame::makePaneSplitter(QWidget* window, const QString& objectName)
{
    auto* splitter = new QSplitter(Qt::Horizontal, window);
    splitter->setObjectName(objectName);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(kSplitterHandle);
    splitter->setOpaqueResize(true);
    return splitter;
}

// The image pane must go in first, as index 0. Sizes are set after both panes are in, because the
// list is matched to them by index. In a 1281 px window the 5 px handle leaves 1276 px, or 638 px
// for each equal pane.
void RecognitionResultFrame::addPanes(QSplitter* splitter, QWidget* imagePane, QWidget* resultPane, int windowWidth)
{
    splitter->addWidget(imagePane);
    splitter->addWidget(resultPane);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes(equalHorizontalSplitterSizes(windowWidth, kSplitterHandle));
}

void RecognitionResultFrame::centerOnScreenUnderPointer(QWidget* window)
{
    const QRect area = WindowOpeningSize::availableAreaUnderPointer();
    if (area.isEmpty())
        return;
    // move() places the outer frame, so the size with the title bar is used, and the plain
    // geometry only if that is empty.
    QSize size = window->frameGeometry().size();
    if (size.width() < 1 || size.height() < 1)
        size = window->geometry().size();
    // On a 1920 x 1080 area at 0,0 the centre is 959,539, so a 1281 x 875 frame goes to 319,102.
    // On 1280 x 800 the sums give -1 and -38, and both are raised to 0.
    const QPoint centre = area.center();
    // Never past the top-left corner: the title bar stays reachable on a small screen.
    window->move(std::max(area.left(), centre.x() - size.width() / 2),
                 std::max(area.top(), centre.y() - size.height() / 2));
}

// The view sees the key only when the option is on. A key it does not use goes on to QWidget, so
// normal handling continues.
void RecognitionResultFrame::keyPressEvent(QKeyEvent* event)
{
    if (m_options.zoomKeys && m_imageView->zoomByKey(event)) {
        updateZoomLabel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RecognitionResultFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateZoomLabel();
    // Later shows refresh the label but skip the centering, so a window the user has moved stays
    // where it is.
    if (m_firstShown)
        return;
    m_firstShown = true;
    qWarning().noquote() << QStringLiteral("[Screenshot] %1 window first show: one-time screen centering scheduled")
                                .arg(m_options.logName);
    // Inside show(): the window manager's cascade, queued after show(), moves the window after this.
    const QPointer<RecognitionResultFrame> guard(this);
    // The delay of 0 runs the centering from the event loop, after the current event handling has
    // returned. If the frame is destroyed before that, the context object and the guard both
    // prevent the call.
    QTimer::singleShot(0, this, [guard] {
        if (guard)
            guard->centerOnCurrentScreen();
    });
}

void RecognitionResultFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Runs on each resize, so a split the user dragged lasts until the window changes size. The
    // scale is read afterwards because new pane sizes can change it.
    applyEqualHorizontalSplitterSizes(m_splitter);
    updateZoomLabel();
}
