/*
 * Shows the barcodes read from a captured picture: the picture with its hits on the left, the
 * selected hit's text and details on the right. startWithCapture displays the picture and runs the
 * engine on a worker thread; the answer comes back through m_watcher into applyResult, which
 * stores the sorted hits and hands the same list to the image view. The view owns the selection,
 * and the panel asks it for the index whenever it fills in details, copies, exports or opens a
 * link. An index therefore has meaning only while m_result.hits and the view hold the same list in
 * the same order.
 */
#include "BarcodeResultPanel.h"

#include "BarcodeDetails.h"
#include "BarcodeEan13Info.h"
#include "BarcodeImageView.h"
#include "CopiedButtonFeedback.h"
#include "ExportFileWriter.h"
#include "RecognitionResultFrame.h"
#include "RecognitionWindowChrome.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotNonModal.h"
#include "ScreenshotStyle.h"

#include <velkit/VelkitStyle.h>

#include <QBoxLayout>
#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <platform/WorkThread.h>

#include <cmath>

namespace {

// Filled during static initialisation, before any panel exists, so BarcodeDetails::dash() must not
// depend on globals of another source file or on a running application.
const QString kDash = BarcodeDetails::dash();
constexpr int kCopiedFeedbackMs = 1500;

// The text is looked up afresh on each call and nothing is cached here, so after a language change
// it is enough to call retranslate().
QString uiText(const char* key)
{
    return ScreenshotLanguage::trSettings(key);
}

// Sizes are in pixels, not points, so that text stays in step with the fixed pixel heights of the
// bars and buttons. The weight arrives as an int and is cast unchecked: pass QFont::Weight values.
QFont uiFont(int pixelSize, int weight)
{
    QFont font(defaultUiFontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

const char* kToolButtonStyle =
    "QPushButton {  color:#475569;  background:#F8FAFC;  border:none;  border-radius:6px;  padding:0px;}"
    "QPushButton:hover:enabled { background:#E2E8F0; }QPushButton:pressed:enabled { background:#CBD5E1; }"
    "QPushButton:disabled { color:#94A3B8; background:#F8FAFC; }";
// The min-height of 32px here and in the export style matches the floor of 32 in
// syncFooterButtonSizes; change them together.
const char* kFooterButtonStyle =
    "QPushButton {  color:#475569;  background:#ffffff;  border:1px solid #E2E8F0;  border-radius:6px;  "
    "padding:0px 12px;  min-height:32px;  font-size:12px;  font-weight:500;}"
    "QPushButton:hover:enabled { background:#F8FAFC; }QPushButton:pressed:enabled { background:#F1F5F9; }"
    "QPushButton:disabled { color:#94A3B8; }";
// These rules select by object name, so they take effect only on a button named
// barcodeExportButton, the name buildRightCard gives it.
const char* kExportButtonStyle =
    "QPushButton#barcodeExportButton {  color:#FFFFFF;  background:#0153E5;  border:none;  border-radius:6px;  "
    "padding:0px 12px;  min-height:32px;  font-size:12px;  font-weight:500;}"
    "QPushButton#barcodeExportButton:hover:enabled { background:#0146C4; }"
    "QPushButton#barcodeExportButton:pressed:enabled { background:#013CAD; }"
    "QPushButton#barcodeExportButton:disabled { background:#94A3B8; }";

// The name is more than a label: style sheets and findChild go by object names in this panel. The
// style itself is set later, in applyStyleSheets.
QPushButton* makeToolButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(28, 28);
    return button;
}

// No size is fixed here, because the width depends on translated text; syncFooterButtonSizes sets
// it once the texts are known.
QPushButton* makeFooterButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(uiFont(12, QFont::Medium));
    return button;
}

// One of the two panes: a white card with a vertical layout.
QWidget* makeCard(const char* objectName)
{
    // The card starts without a parent and gets one only when it is put into the splitter.
    auto* card = new QWidget;
    card->setObjectName(QLatin1String(objectName));
    card->setMinimumWidth(240);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    card->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    return card;
}

} // namespace

// The order matters: both cards are built before the connections, since they create the buttons,
// and the info bar label exists before updateZoomLabel writes to it. Styles and texts come last,
// when every widget they touch is in place.
BarcodeResultPanel::BarcodeResultPanel(QWidget* parent)
    : QWidget(parent)
{
    RecognitionResultFrame::setUpResultWindow(this, QStringLiteral("barcodeResultPanel"), QSize(820, 540));

    auto* rootLayout = new QVBoxLayout(this);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    m_splitter = RecognitionResultFrame::makePaneSplitter(this, QStringLiteral("barcodePaneSplitter"));
    QWidget* imagePane = buildLeftCard();
    // The right card is built while the arguments are evaluated, after the left one. width() is
    // read after setUpResultWindow has been given the window's size.
    RecognitionResultFrame::addPanes(m_splitter, imagePane, buildRightCard(), width());
    rootLayout->addWidget(m_splitter, 1);
    m_imageInfoLabel = addRecognitionImageInfoBar(this, rootLayout, QStringLiteral("barcode"));

    m_copiedFeedback = new CopiedButtonFeedback(kCopiedFeedbackMs, this);
    QPointer<BarcodeResultPanel> self(this);

    // The signal is connected once, before any future is set, so a job that ends at once is still
    // noticed. Starting another capture puts a new future into the same watcher, which then no
    // longer reports on the earlier one.
    m_watcher = new QFutureWatcher<BarcodeResult>(this);
    connect(m_watcher, &QFutureWatcher<BarcodeResult>::finished, this, [self] {
        // A cancelled future may hold no result, and result() must not be read then.
        if (!self || !self->m_watcher || self->m_watcher->isCanceled())
            return;
        self->applyResult(self->m_watcher->result());
    });

    connect(m_zoomOutButton, &QPushButton::clicked, this, &BarcodeResultPanel::zoomOutPreview);
    connect(m_zoomInButton, &QPushButton::clicked, this, &BarcodeResultPanel::zoomInPreview);
    connect(m_originalScaleButton, &QPushButton::clicked, this, &BarcodeResultPanel::resetOriginalScale);
    connect(m_rotateCcwButton, &QPushButton::clicked, this, &BarcodeResultPanel::rotatePreviewCounterClockwise);
    connect(m_rotateCwButton, &QPushButton::clicked, this, &BarcodeResultPanel::rotatePreviewClockwise);
    connect(m_copyButton, &QPushButton::clicked, this, &BarcodeResultPanel::copySelected);
    connect(m_exportButton, &QPushButton::clicked, this, &BarcodeResultPanel::exportText);
    // The index is read at the click, not when connecting. Without a view it is -1, which
    // openHitUrl turns down.
    connect(m_openUrlButton, &QPushButton::clicked, this,
            [this] { openHitUrl(m_imageView ? m_imageView->selectedIndex() : -1); });

    // Styles go before retranslate(), because that measures the footer buttons and their padding,
    // font size and minimum height come from the style sheets.
    applyStyleSheets();
    retranslate();
    updateActionButtons();
    updateZoomLabel();
    updateDetailFromSelection();
}

BarcodeResultPanel::~BarcodeResultPanel()
{
    // A running engine call cannot be interrupted: it finishes on its own with its copy of the
    // image, and what it returns goes nowhere. Closing never waits for it.
    if (m_watcher) {
        // Disconnecting comes first, so that nothing set off by cancel() can reach applyResult
        // while the panel is being taken down.
        m_watcher->disconnect();
        m_watcher->cancel();
        delete m_watcher;
        m_watcher = nullptr;
    }
}

// Creates the tool bar and the image view and installs the view's callbacks. The caller places the
// returned card in the splitter; the buttons are connected in the constructor.
QWidget* BarcodeResultPanel::buildLeftCard()
{
    auto* card = makeCard("barcodeLeftCard");
    // The cast relies on makeCard giving each card a QVBoxLayout; another layout type there would
    // break both build methods.
    auto* layout = static_cast<QVBoxLayout*>(card->layout());

    auto* tools = new QWidget(card);
    tools->setObjectName(QStringLiteral("barcodeImageTools"));
    tools->setAttribute(Qt::WA_StyledBackground);
    tools->setFixedHeight(36);
    auto* toolsLayout = new QHBoxLayout(tools);
    toolsLayout->setContentsMargins(8, 4, 8, 4);
    toolsLayout->setSpacing(4);
    m_zoomOutButton = makeToolButton(tools, "barcodeZoomOutButton");
    m_zoomPercentLabel = new QLabel(tools);
    m_zoomPercentLabel->setObjectName(QStringLiteral("barcodeZoomPercentLabel"));
    m_zoomPercentLabel->setAlignment(Qt::AlignCenter);
    m_zoomPercentLabel->setFixedSize(48, 24);
    m_zoomInButton = makeToolButton(tools, "barcodeZoomInButton");
    m_originalScaleButton = makeToolButton(tools, "barcodeOriginalScaleButton");
    // Checkable so that it can show whether the picture stands at 100%. updateZoomLabel decides
    // the state, not the click.
    m_originalScaleButton->setCheckable(true);
    m_rotateCcwButton = makeToolButton(tools, "barcodeRotateCcwButton");
    m_rotateCwButton = makeToolButton(tools, "barcodeRotateCwButton");
    toolsLayout->addWidget(m_zoomOutButton);
    toolsLayout->addWidget(m_zoomPercentLabel);
    toolsLayout->addWidget(m_zoomInButton);
    toolsLayout->addWidget(m_originalScaleButton);
    toolsLayout->addWidget(m_rotateCcwButton);
    toolsLayout->addWidget(m_rotateCwButton);
    toolsLayout->addStretch();
    applyRecognitionPreviewToolIcons(m_zoomOutButton, m_zoomInButton, m_originalScaleButton, m_rotateCcwButton,
                                     m_rotateCwButton);
    layout->addWidget(tools);

    auto* frame = new QFrame(card);
    frame->setObjectName(QStringLiteral("barcodeImageFrame"));
    frame->setAttribute(Qt::WA_StyledBackground);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_imageView = new BarcodeImageView(frame);
    frameLayout->addWidget(m_imageView, 1);
    layout->addWidget(frame, 1);

    QPointer<BarcodeResultPanel> self(this);
    // Covers scale changes that start inside the view; the panel's own zoom methods refresh the
    // label themselves.
    m_imageView->setOnScaleChanged([this] { updateZoomLabel(); });
    // The index passed in is ignored: updateDetailFromSelection asks the view for its selection,
    // so the view must have stored the new one before it calls back.
    m_imageView->setOnHitSelected([self](int) {
        if (self)
            self->updateDetailFromSelection();
    });
    // Here the index does count: the hit to copy is the one the view names, which need not be the
    // selected one. The same holds for opening a link.
    m_imageView->setOnCopyHitRequested([self](int index) {
        if (self)
            self->copyHit(index);
    });
    m_imageView->setOnOpenUrlRequested([self](int index) {
        if (self)
            self->openHitUrl(index);
    });
    return card;
}

// Builds the status line, payload card, detail table and footer from top to bottom. Labels are
// left without text here; retranslate() and updateDetailFromSelection() fill them.
QWidget* BarcodeResultPanel::buildRightCard()
{
    auto* card = makeCard("barcodeRightCard");
    auto* layout = static_cast<QVBoxLayout*>(card->layout());

    auto* statusBar = new QWidget(card);
    statusBar->setObjectName(QStringLiteral("barcodeStatusBar"));
    statusBar->setFixedHeight(32);
    auto* statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    statusLayout->setSpacing(6);
    m_statusDot = new QWidget(statusBar);
    m_statusDot->setObjectName(QStringLiteral("barcodeStatusDot"));
    m_statusDot->setFixedSize(6, 6);
    m_statusDot->setAttribute(Qt::WA_StyledBackground);
    m_statusDot->setAutoFillBackground(true);
    m_statusLabel = new QLabel(statusBar);
    m_statusLabel->setObjectName(QStringLiteral("barcodeStatusLabel"));
    // Engine errors are shown here as well, so the text is taken literally and not searched for
    // markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setFont(uiFont(12, QFont::Normal));
    m_statusLabel->setStyleSheet(QStringLiteral("color:#64748B;"));
    statusLayout->addWidget(m_statusDot, 0, Qt::AlignVCenter);
    statusLayout->addWidget(m_statusLabel);
    statusLayout->addStretch();
    RecognitionResultFrame::letStatusTextWrap(statusBar, m_statusLabel);
    layout->addWidget(statusBar);

    const QFont titleFont = uiFont(12, QFont::DemiBold);
    const QString titleStyle = QStringLiteral("color:#475569;");
    auto* titleRow = new QWidget(card);
    titleRow->setFixedHeight(20);
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);
    m_payloadTitle = new QLabel(titleRow);
    m_payloadTitle->setObjectName(QStringLiteral("barcodePayloadTitle"));
    m_payloadTitle->setFont(titleFont);
    m_payloadTitle->setStyleSheet(titleStyle);
    titleLayout->addWidget(m_payloadTitle);
    titleLayout->addStretch();
    layout->addWidget(titleRow);

    auto* payloadCard = new QFrame(card);
    payloadCard->setObjectName(QStringLiteral("barcodePayloadCard"));
    payloadCard->setAttribute(Qt::WA_StyledBackground);
    auto* payloadLayout = new QVBoxLayout(payloadCard);
    payloadLayout->setContentsMargins(14, 12, 14, 12);
    m_payloadLabel = new QLabel(payloadCard);
    m_payloadLabel->setObjectName(QStringLiteral("barcodePayloadLabel"));
    QFont payloadFont(QStringLiteral("Consolas"));
    if (payloadFont.family().isEmpty())
        payloadFont = QFont(QStringLiteral("monospace"));
    payloadFont.setPixelSize(14);
    payloadFont.setWeight(QFont::DemiBold);
    // Where Consolas is not installed, the hint steers Qt's font matching to another fixed-width
    // font, so digits keep lining up.
    payloadFont.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    m_payloadLabel->setFont(payloadFont);
    m_payloadLabel->setStyleSheet(QStringLiteral("color:#1A2233; background:transparent;"));
    // The payload comes from the image: a code holding markup must show as the text it is.
    m_payloadLabel->setTextFormat(Qt::PlainText);
    m_payloadLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_payloadLabel->setWordWrap(true);
    payloadLayout->addWidget(m_payloadLabel);
    layout->addWidget(payloadCard);

    m_infoTitle = new QLabel(card);
    m_infoTitle->setObjectName(QStringLiteral("barcodeInfoTitle"));
    m_infoTitle->setFixedHeight(20);
    m_infoTitle->setFont(titleFont);
    m_infoTitle->setStyleSheet(titleStyle);
    m_infoTitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_infoTitle);

    auto* infoCard = new QFrame(card);
    infoCard->setObjectName(QStringLiteral("barcodeInfoCard"));
    infoCard->setAttribute(Qt::WA_StyledBackground);
    infoCard->setFrameShape(QFrame::NoFrame);
    auto* grid = new QGridLayout(infoCard);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    // Each row ties two object names to the two members that will receive the labels. The array
    // order is the order on screen, and a further row needs only another entry plus its texts in
    // retranslate() and updateDetailFromSelection().
    const struct {
        const char* labelName;
        const char* valueName;
        QLabel** label;
        QLabel** value;
    } rows[] = {
        {"barcodeInfoTypeLabel", "barcodeInfoTypeValue", &m_typeLabel, &m_typeValue},
        {"barcodeInfoCheckLabel", "barcodeInfoCheckValue", &m_checkLabel, &m_checkValue},
        {"barcodeInfoPrefixLabel", "barcodeInfoPrefixValue", &m_prefixLabel, &m_prefixValue},
        {"barcodeInfoManufacturerLabel", "barcodeInfoManufacturerValue", &m_manufacturerLabel, &m_manufacturerValue},
        {"barcodeInfoDataBitsLabel", "barcodeInfoDataBitsValue", &m_dataBitsLabel, &m_dataBitsValue},
    };
    const int rowCount = int(std::size(rows));
    for (int r = 0; r < rowCount; ++r) {
        QString labelStyle = QStringLiteral("color:#475569;background: rgb(232, 232, 255);padding: 8px 12px;"
                                            "border: none;border-right: 1px solid #C5C5E8;");
        QString valueStyle =
            QStringLiteral("color:#0F172A;background: rgb(232, 232, 255);padding: 8px 12px;border: none;");
        // Every row but the last draws a line beneath it. With five rows, r = 0 to 3 get one and r
        // = 4 does not, since the card's own border closes the table there.
        if (r != rowCount - 1) {
            labelStyle += QStringLiteral("border-bottom: 1px solid #C5C5E8;");
            valueStyle += QStringLiteral("border-bottom: 1px solid #C5C5E8;");
        }
        auto* label = new QLabel(infoCard);
        label->setObjectName(QLatin1String(rows[r].labelName));
        label->setFont(uiFont(12, QFont::Normal));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setMinimumWidth(132);
        label->setStyleSheet(labelStyle);
        auto* value = new QLabel(infoCard);
        value->setObjectName(QLatin1String(rows[r].valueName));
        value->setFont(uiFont(12, QFont::Medium));
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Plain text is the starting state for all values; only the check digit's label is
        // switched to rich text later, and back again.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        value->setStyleSheet(valueStyle);
        grid->addWidget(label, r, 0);
        grid->addWidget(value, r, 1);
        *rows[r].label = label;
        *rows[r].value = value;
    }
    layout->addWidget(infoCard);
    layout->addStretch();

    auto* rule = new QFrame(card);
    rule->setObjectName(QStringLiteral("barcodeActionRule"));
    rule->setFrameShape(QFrame::NoFrame);
    rule->setFixedHeight(1);
    rule->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setBrush(QPalette::Window, QColor(QStringLiteral("#e2e8f0")));
    rulePalette.setBrush(QPalette::Base, QColor(QStringLiteral("#e2e8f0")));
    rule->setPalette(rulePalette);
    rule->setStyleSheet(QStringLiteral("background:#E2E8F0; border:none;"));
    layout->addWidget(rule);

    auto* copyBar = new QWidget(card);
    copyBar->setObjectName(QStringLiteral("barcodeCopyBar"));
    copyBar->setFixedHeight(44);
    auto* copyLayout = new QHBoxLayout(copyBar);
    copyLayout->setContentsMargins(0, 8, 0, 4);
    copyLayout->setSpacing(8);
    // This label has two uses: the selected hit's confidence, and the outcome of an export. The
    // next detail refresh overwrites an export message.
    m_confidenceLabel = new QLabel(copyBar);
    // It shows exported paths, which may hold markup characters.
    m_confidenceLabel->setTextFormat(Qt::PlainText);
    m_confidenceLabel->setObjectName(QStringLiteral("barcodeConfidenceLabel"));
    m_confidenceLabel->setFont(uiFont(12, QFont::Normal));
    m_confidenceLabel->setStyleSheet(QStringLiteral("color:#94A3B8;"));
    m_openUrlButton = makeFooterButton(copyBar, "barcodeOpenUrlButton");
    // Hidden until a hit with a link is selected; updateDetailFromSelection shows it.
    m_openUrlButton->hide();
    m_copyButton = makeFooterButton(copyBar, "barcodeCopyContentButton");
    m_exportButton = makeFooterButton(copyBar, "barcodeExportButton");
    copyLayout->addWidget(m_confidenceLabel);
    copyLayout->addStretch();
    copyLayout->addWidget(m_openUrlButton);
    copyLayout->addWidget(m_copyButton);
    copyLayout->addWidget(m_exportButton);
    layout->addWidget(copyBar);
    return card;
}

// Must run after both cards are in the panel, because it finds some widgets by searching the
// panel's children by name.
void BarcodeResultPanel::applyStyleSheets()
{
    applyScreenshotStyleSheet(this);
    // Adds to the sheet the widget has after the call above. Setting the new rules alone would
    // discard the shared ones, and swapping the two steps could lose these.
    setStyleSheet(styleSheet()
                  + QStringLiteral("\n#barcodeResultPanel { background:#ffffff; }\n#barcodeActionRule {  "
                                   "background-color:#E2E8F0;  border:none;  min-height:1px;  max-height:1px;}\n"
                                   "#barcodeStatusDot {  background-color:#10B981;  border:none;  border-radius:3px;}"));
    // No member holds this widget, so it is found by name, and the result is used directly. The
    // names here must stay equal to those set in buildLeftCard and buildRightCard, as must the
    // selectors inside the sheets.
    findChild<QWidget*>(QStringLiteral("barcodeImageTools"))
        ->setStyleSheet(QStringLiteral("QWidget#barcodeImageTools {  background:#F8FAFC;  border:1px solid #E2E8F0;  "
                                       "border-radius:8px;}"));
    m_zoomPercentLabel->setStyleSheet(
        QStringLiteral("QLabel#barcodeZoomPercentLabel {  color:#0F172A;  background:#ffffff;  border:1px solid "
                       "#E2E8F0;  border-radius:12px;  font-size:11px;  font-weight:500;}"));
    findChild<QFrame*>(QStringLiteral("barcodeImageFrame"))
        ->setStyleSheet(QStringLiteral("QFrame#barcodeImageFrame {  border:1px solid #E2E8F0;  border-radius:8px;  "
                                       "background: rgb(205, 205, 205);}"));
    findChild<QFrame*>(QStringLiteral("barcodePayloadCard"))
        ->setStyleSheet(QStringLiteral("QFrame#barcodePayloadCard {  background:#FAFBFC;  border:1px solid #E2E8F0;  "
                                       "border-radius:8px;}"));
    findChild<QFrame*>(QStringLiteral("barcodeInfoCard"))
        ->setStyleSheet(QStringLiteral("QFrame#barcodeInfoCard {  background: rgb(232, 232, 255);  border: 1px solid "
                                       "#C5C5E8;  border-radius: 6px;}"));
    m_openUrlButton->setStyleSheet(QLatin1String(kFooterButtonStyle));
    m_copyButton->setStyleSheet(QLatin1String(kFooterButtonStyle));
    m_exportButton->setStyleSheet(QLatin1String(kExportButtonStyle));
    m_statusDot->setStyleSheet(QStringLiteral("background:#10B981; border:none; border-radius:3px;"));
    for (QPushButton* button :
         {m_zoomOutButton, m_zoomInButton, m_originalScaleButton, m_rotateCcwButton, m_rotateCwButton})
        button->setStyleSheet(QLatin1String(kToolButtonStyle));
    m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle:horizontal {  background:#E2E8F0;  margin:0px 2px;}"
                                             "QSplitter::handle:horizontal:hover { background:#0153E5; }"));

    // The button takes ownership of the effect and deletes the one it had, so running this again
    // leaves no second shadow. The colour is the button's own blue, #0153E5 = (1, 83, 229), at
    // 89/255, about 35% opacity.
    auto* shadow = new QGraphicsDropShadowEffect(m_exportButton);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(1, 83, 229, 89));
    m_exportButton->setGraphicsEffect(shadow);
}

// Sets every fixed text again and then rebuilds the ones that depend on the result. It can be
// called at any time after construction and does not alter the hits or the selection.
void BarcodeResultPanel::retranslate()
{
    setWindowTitle(uiText("barcodeOcr.title"));
    applyRecognitionPreviewToolIcons(m_zoomOutButton, m_zoomInButton, m_originalScaleButton, m_rotateCcwButton,
                                     m_rotateCwButton);
    m_zoomOutButton->setToolTip(uiText("ocr.zoomOut"));
    m_zoomInButton->setToolTip(uiText("ocr.zoomIn"));
    m_originalScaleButton->setToolTip(uiText("ocr.originalSize"));
    m_rotateCcwButton->setToolTip(uiText("ocr.rotateCcw"));
    m_rotateCwButton->setToolTip(uiText("ocr.rotateCw"));
    m_payloadTitle->setText(uiText("barcodeOcr.payloadTitle"));
    m_openUrlButton->setText(uiText("barcodeOcr.openUrl"));
    m_infoTitle->setText(uiText("barcodeOcr.infoTitle"));
    m_typeLabel->setText(uiText("barcodeOcr.type"));
    m_checkLabel->setText(uiText("barcodeOcr.checkDigit"));
    m_prefixLabel->setText(uiText("barcodeOcr.prefix"));
    m_manufacturerLabel->setText(uiText("barcodeOcr.manufacturer"));
    m_dataBitsLabel->setText(uiText("barcodeOcr.dataBits"));
    m_copyButton->setText(uiText("barcodeOcr.copyContent"));
    m_exportButton->setText(uiText("barcodeOcr.exportText"));
    // Has to follow the button texts above, as the common size is measured from them.
    syncFooterButtonSizes();
    updateStatusText();
    updateDetailFromSelection();
}

// Gives the footer buttons one common size, taken from the larger of copy and export. If their
// hints are 96 and 110 wide and 30 high, all get 110 by 32.
void BarcodeResultPanel::syncFooterButtonSizes()
{
    if (!m_copyButton || !m_exportButton) {
        qWarning() << "[Screenshot] barcode footer button size sync aborted: button is null";
        return;
    }
    // Lifts the fixed width left by an earlier call before the buttons are measured for their
    // present texts.
    for (QPushButton* button : {m_copyButton, m_exportButton, m_openUrlButton}) {
        if (!button)
            continue;
        button->setMinimumWidth(0);
        button->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    const int width = std::max(m_copyButton->sizeHint().width(), m_exportButton->sizeHint().width());
    const int height = std::max({m_copyButton->sizeHint().height(), m_exportButton->sizeHint().height(), 32});
    // The link button is given the same size even while hidden, so it fits the row when it
    // appears.
    for (QPushButton* button : {m_copyButton, m_exportButton, m_openUrlButton}) {
        if (button)
            button->setFixedSize(width, height);
    }
}

// Entry point for a new capture; returns at once, and the result arrives later through m_watcher.
// The picture is set first because setRecognizing ends in updateActionButtons, which enables the
// picture tools by looking at m_sourcePixmap.
void BarcodeResultPanel::startWithCapture(const QPixmap& capture)
{
    setPreviewPixmap(capture);
    // With no picture there is nothing to run: a result holding only an error text takes the
    // normal path, so status, details and buttons end up consistent.
    if (capture.isNull()) {
        BarcodeResult empty;
        empty.error = uiText("barcodeOcr.empty");
        applyResult(empty);
        return;
    }
    setRecognizing();
    // A QPixmap belongs to the GUI thread, so it becomes a QImage before the job starts. The job
    // captures that image by value and not the panel, which may be closed before the engine is
    // done.
    const QImage image = capture.toImage();
    // A ready answer given to WorkThread::run along with the job. It has an error and no hits, so
    // applyResult would show it in the status line like any other failure. Its text is looked up
    // here, on the GUI thread.
    BarcodeResult refused;
    refused.error = uiText("recognition.noThread");
    m_watcher->setFuture(WorkThread::run<BarcodeResult>(
        [image] { return BarcodeEngine::instance()->recognize(image); }, refused));
}

// Replaces the picture only; m_result is left as it is, so the caller has to follow with a result
// or with setRecognizing.
void BarcodeResultPanel::setPreviewPixmap(const QPixmap& pixmap)
{
    m_sourcePixmap = pixmap;
    if (m_imageView) {
        m_imageView->setSourcePixmap(pixmap);
        // A capture wider or taller than the pane opens whole, its boxes and numbers in sight.
        if (!pixmap.isNull())
            m_imageView->fitToView();
    }
    updateZoomLabel();
}

// Shows a result obtained elsewhere by the same path as the engine's own. The picture is not
// touched.
void BarcodeResultPanel::setResult(const BarcodeResult& result)
{
    applyResult(result);
}

// The one place where hits enter the panel. The first hit is selected when there is no error;
// otherwise the selection is cleared and the status line shows the error or the text for an empty
// result.
void BarcodeResultPanel::applyResult(const BarcodeResult& result)
{
    m_result.error = result.error;
    // Sorting happens before the list goes to the view, and both sides keep the sorted order.
    // Giving the view result.hits instead would make its indices point at the wrong texts.
    m_result.hits = sortBarcodeHits(result.hits);
    if (m_imageView)
        m_imageView->setHits(m_result.hits);
    // Hits that come together with an error are still given to the view, but none is selected, so
    // the error is what the status line shows.
    if (result.error.isEmpty() && !m_result.hits.isEmpty()) {
        selectHit(0);
    } else {
        if (m_imageView)
            m_imageView->selectHit(-1);
        updateStatusText();
        updateDetailFromSelection();
    }
    updateActionButtons();
}

// Clears the earlier hits, so that no old text can be copied or exported while the engine works.
void BarcodeResultPanel::setRecognizing()
{
    m_result = BarcodeResult();
    if (m_imageView)
        m_imageView->setHits({});
    if (m_statusLabel) {
        // Written directly and not through updateStatusText, which would take the empty m_result
        // for a finished run that found nothing. updateStatusText later restores the grey colour.
        m_statusLabel->setText(uiText("barcodeOcr.recognizing"));
        m_statusLabel->setStyleSheet(QStringLiteral("color:#10B981;"));
    }
    if (m_statusDot)
        m_statusDot->hide();
    // m_result is empty by now, so selectedHit() gives null whatever index the view reports, and
    // the detail fields are blanked.
    updateDetailFromSelection();
    updateActionButtons();
}

// Passes the selection to the view and refreshes the texts here as well, without counting on the
// view to call back. An index of -1 means no selection.
void BarcodeResultPanel::selectHit(int index)
{
    if (!m_imageView) {
        qWarning() << "[Screenshot] barcode select aborted: image view is null";
        return;
    }
    m_imageView->selectHit(index);
    updateStatusText();
    updateDetailFromSelection();
}

int BarcodeResultPanel::selectedIndex() const
{
    return m_imageView ? m_imageView->selectedIndex() : -1;
}

// The pointer leads into m_result.hits and is good only until m_result changes, so use it at once
// and do not store it. Null means nothing is selected, or the view's index lies outside the
// current list.
const BarcodeHit* BarcodeResultPanel::selectedHit() const
{
    const int index = selectedIndex();
    if (index < 0 || index >= m_result.hits.size())
        return nullptr;
    return &m_result.hits.at(index);
}

QString BarcodeResultPanel::selectedText() const
{
    const BarcodeHit* hit = selectedHit();
    return hit ? hit->text : QString();
}

QString BarcodeResultPanel::allText() const
{
    return joinBarcodeTexts(m_result.hits);
}

// An error takes precedence over hits, and hits over the empty text. The dot appears only with
// hits and no error: three hits give the count text with 3 and the dot.
void BarcodeResultPanel::updateStatusText()
{
    if (!m_statusLabel) {
        qWarning() << "[Screenshot] updateStatusText aborted: status label is null";
        return;
    }
    m_statusLabel->setStyleSheet(QStringLiteral("color:#64748B;"));
    bool dot = false;
    if (!m_result.error.isEmpty()) {
        m_statusLabel->setText(m_result.error);
    } else if (!m_result.hits.isEmpty()) {
        m_statusLabel->setText(uiText("barcodeOcr.hitCountRecognized").arg(m_result.hits.size()));
        dot = true;
    } else {
        m_statusLabel->setText(uiText("barcodeOcr.empty"));
    }
    if (m_statusDot)
        m_statusDot->setVisible(dot);
}

// The picture tools depend on having a picture, while copy and export depend on a selected hit
// with text. A picture without barcodes can thus still be zoomed and turned.
void BarcodeResultPanel::updateActionButtons()
{
    const bool hasImage = !m_sourcePixmap.isNull();
    for (QPushButton* button :
         {m_zoomOutButton, m_zoomInButton, m_originalScaleButton, m_rotateCcwButton, m_rotateCwButton}) {
        if (button)
            button->setEnabled(hasImage);
    }
    const BarcodeHit* hit = selectedHit();
    const bool hasText = hit && !hit->text.isEmpty();
    if (m_copyButton)
        m_copyButton->setEnabled(hasText);
    if (m_exportButton)
        m_exportButton->setEnabled(hasText);
}

// Also refreshes the info bar, so each change of scale, rotation or picture needs just this one
// call afterwards.
void BarcodeResultPanel::updateZoomLabel()
{
    if (!m_zoomPercentLabel) {
        qWarning() << "[Screenshot] updateZoomLabel aborted: zoom percent label is null";
        return;
    }
    const double scale = m_imageView ? m_imageView->effectiveScale() : 1.0;
    // Rounded to whole percent: a scale of 0.333 reads 33%, and 0.996 reads 100%.
    m_zoomPercentLabel->setText(QStringLiteral("%1%").arg(qint64(std::round(scale * 100.0))));
    // The tolerance goes with that rounding: 0.996 is 0.004 off and counts as original size, 0.99
    // does not. Setting the state here also corrects the click itself: Qt unchecks the button when
    // it is pressed at 100%, and this checks it again.
    if (m_originalScaleButton)
        m_originalScaleButton->setChecked(std::abs(scale - 1.0) < 0.005);
    refreshImageInfoBar();
}

void BarcodeResultPanel::refreshImageInfoBar()
{
    if (!m_imageInfoLabel) {
        qWarning() << "[Screenshot] barcode image info bar refresh aborted: label is null";
        return;
    }
    const double scale = m_imageView ? m_imageView->effectiveScale() : 1.0;
    const int rotation = m_imageView ? m_imageView->rotationDegrees() : 0;
    // The size is that of the source picture, independent of zoom and rotation, which are passed
    // separately.
    m_imageInfoLabel->setText(formatRecognitionImageStatus(m_sourcePixmap.size(), scale, rotation));
}

// Fills the right side from the view's current selection. It is also right with nothing selected:
// the payload is emptied, the link button hidden and BarcodeDetails::of is called with null, which
// it must accept.
void BarcodeResultPanel::updateDetailFromSelection()
{
    const BarcodeHit* hit = selectedHit();
    if (m_payloadLabel)
        m_payloadLabel->setText(hit ? hit->text : QString());
    if (m_openUrlButton) {
        // Either the hit's own flag or a test of its text is enough to show the button; openHitUrl
        // tests the text again before opening it.
        const bool url = hit && (hit->isUrl || barcodeTextIsUrl(hit->text));
        m_openUrlButton->setVisible(url);
        m_openUrlButton->setEnabled(url);
    }
    const BarcodeDetails values = BarcodeDetails::of(hit);
    if (m_typeValue)
        m_typeValue->setText(values.type);
    if (m_checkValue) {
        if (values.checkApplies) {
            // Rich text is needed to colour the verdict beside the digit. Only a number, a colour
            // and a translated text go in; the payload, which could hold markup, must stay out of
            // this label.
            m_checkValue->setTextFormat(Qt::RichText);
            // The three values are filled in by a single arg() call, so a percent sign within one
            // of them is not taken for a further placeholder.
            m_checkValue->setText(QStringLiteral("%1 <span style=\"color:%2\">\uFF08%3\uFF09</span>")
                                      .arg(QString::number(values.checkDigit),
                                           values.checkOk ? QStringLiteral("#10B981") : QStringLiteral("#64748B"),
                                           uiText(values.checkOk ? "barcodeOcr.checkPassed" : "barcodeOcr.checkFailed")));
        } else {
            // A label keeps its format between calls, so it is set back for hits without a check
            // digit.
            m_checkValue->setTextFormat(Qt::PlainText);
            m_checkValue->setText(kDash);
        }
    }
    if (m_prefixValue)
        m_prefixValue->setText(values.prefix);
    if (m_manufacturerValue)
        m_manufacturerValue->setText(values.manufacturer);
    if (m_dataBitsValue)
        m_dataBitsValue->setText(values.dataLength);
    if (m_confidenceLabel) {
        // A negative confidence means there is none to show. Otherwise it is a fraction printed
        // with one decimal: 0.987 becomes 98.7.
        if (hit && hit->confidence >= 0)
            m_confidenceLabel->setText(uiText("barcodeOcr.confidence").arg(QString::number(hit->confidence * 100.0, 'f', 1)));
        else
            m_confidenceLabel->clear();
    }
    updateActionButtons();
}

QString BarcodeResultPanel::selectedExportPlainText() const
{
    const BarcodeHit* hit = selectedHit();
    return hit ? BarcodeDetails::exportText(*hit) : QString();
}

// Checks that there is something to export before asking for a file. The dialog does not block, so
// this method returns while it is open and the saving goes on in the callback.
void BarcodeResultPanel::exportText()
{
    if (selectedExportPlainText().isEmpty()) {
        qWarning() << "[Screenshot] barcode export aborted: no content";
        return;
    }
    // The panel may be closed while the dialog is open; the guarded pointer then turns null and
    // the chosen path is dropped.
    QPointer<BarcodeResultPanel> self(this);
    ScreenshotNonModal::pickSaveFile(this, uiText("barcodeOcr.exportTitle"), QStringLiteral("barcode.txt"),
                                     QStringLiteral("Text (*.txt)"), QString(),
                                     [self](const QString& path, const QString&) {
                                         if (self)
                                             self->saveExportAs(path);
                                     });
}

// Gives ExportFileWriter two callbacks, one that produces the bytes and one that receives the
// outcome. Both hold a guarded pointer, as the panel may be gone when they run.
void BarcodeResultPanel::saveExportAs(const QString& chosenPath)
{
    const QPointer<BarcodeResultPanel> self(this);
    ExportFileWriter::saveChosen(
        this, chosenPath, QStringLiteral("txt"),
        [self](const QString&) -> std::optional<QByteArray> {
            // The hit selected now, which may differ from the one when the dialog opened.
            const QString text = self ? self->selectedExportPlainText() : QString();
            // Nothing to write if the selection was lost or the panel closed in the meantime;
            // nullopt tells this apart from a file with content.
            if (text.isEmpty())
                return std::nullopt;
            // The report keeps CR LF line ends on every platform, as text-mode files have on Windows.
            return QString(text + QLatin1Char('\n')).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8();
        },
        [self](const QString& target, const QString& error) {
            if (!self || !self->m_confidenceLabel)
                return;
            // An empty error string means the file was written. The target reported here is what
            // gets shown, not the path first chosen.
            if (!error.isEmpty()) {
                self->m_confidenceLabel->setText(uiText("barcodeOcr.saveFailed"));
                return;
            }
            self->m_confidenceLabel->setText(uiText("barcodeOcr.exported").arg(target));
            self->m_confidenceLabel->setToolTip(target);
        });
}

void BarcodeResultPanel::copySelected()
{
    copyHit(selectedIndex());
}

// Shared by the copy button and the image view. The index may come from outside the panel, so it
// is checked against the present list.
void BarcodeResultPanel::copyHit(int index)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (index < 0 || index >= m_result.hits.size() || !clipboard) {
        qWarning() << "[Screenshot] barcode copy aborted: clipboard or index invalid";
        return;
    }
    const QString text = m_result.hits.at(index).text;
    if (text.isEmpty()) {
        qWarning() << "[Screenshot] barcode copy aborted: payload empty";
        return;
    }
    clipboard->setText(text, QClipboard::Clipboard);
    // The confirmation appears on the copy button even if the request came from the picture. It
    // comes after the clipboard is set, so a refused copy shows no confirmation and sends no
    // signal.
    showCopiedOn(m_copyButton, "barcodeOcr.copyContent");
    emit textCopied();
}

// Copies the joined texts of all hits, whatever is selected, and uses the copy button for its
// confirmation too.
void BarcodeResultPanel::copyAll()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = allText();
    if (!clipboard || text.isEmpty()) {
        qWarning() << "[Screenshot] barcode copyAll aborted: clipboard or text empty";
        return;
    }
    clipboard->setText(text, QClipboard::Clipboard);
    showCopiedOn(m_copyButton, "barcodeOcr.copyContent");
    emit textCopied();
}

// The key must be the button's normal text, since it is passed along with the short-lived one.
void BarcodeResultPanel::showCopiedOn(QPushButton* button, const char* key)
{
    if (!button) {
        qWarning() << "[Screenshot] barcode copied status aborted: button is null";
        return;
    }
    m_copiedFeedback->show(button, uiText(key), uiText("ocr.copied"));
}

// The text comes out of the picture and goes to the system's link opener, so it has to pass the
// range, link and validity checks first; each refusal is logged and nothing opens.
void BarcodeResultPanel::openHitUrl(int index)
{
    if (index < 0 || index >= m_result.hits.size()) {
        qWarning() << "[Screenshot] barcode openUrl aborted: index out of range";
        return;
    }
    const QString text = m_result.hits.at(index).text.trimmed();
    if (!barcodeTextIsUrl(text)) {
        qWarning() << "[Screenshot] barcode openUrl aborted: not an http(s) url";
        return;
    }
    // Tolerant parsing mends small slips such as a space in the path, which becomes %20. The
    // validity check must come after it, on the address that will be opened.
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        qWarning() << "[Screenshot] barcode openUrl aborted: invalid url";
        return;
    }
    if (!QDesktopServices::openUrl(url))
        qWarning() << "[Screenshot] barcode openUrl failed" << url;
}

void BarcodeResultPanel::zoomOutPreview()
{
    if (!m_imageView)
        return;
    m_imageView->zoomOut();
    updateZoomLabel();
}

void BarcodeResultPanel::zoomInPreview()
{
    if (!m_imageView)
        return;
    m_imageView->zoomIn();
    updateZoomLabel();
}

void BarcodeResultPanel::resetOriginalScale()
{
    if (!m_imageView)
        return;
    m_imageView->resetToOriginalScale();
    updateZoomLabel();
}

void BarcodeResultPanel::rotatePreviewCounterClockwise()
{
    rotatePreviewBy(-90);
}

void BarcodeResultPanel::rotatePreviewClockwise()
{
    rotatePreviewBy(90);
}

// Positive degrees turn clockwise, as the two callers show. updateZoomLabel follows because it
// also rewrites the info bar, where the rotation is shown.
void BarcodeResultPanel::rotatePreviewBy(int degrees)
{
    if (!m_imageView) {
        qWarning() << "[Screenshot] barcode rotate aborted: image view is null";
        return;
    }
    m_imageView->rotateBy(degrees);
    updateZoomLabel();
}

// The view is offered the key first and reports whether it used it. Other keys go to QWidget,
// which keeps its default handling for them.
void BarcodeResultPanel::keyPressEvent(QKeyEvent* event)
{
    if (m_imageView && m_imageView->zoomByKey(event)) {
        updateZoomLabel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The scale may change with the size of the view, so the percentage is read again, after the
// splitter has settled the pane widths.
void BarcodeResultPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyEqualHorizontalSplitterSizes(m_splitter);
    updateZoomLabel();
}

// Centres the window on its first showing only, so one that is hidden and shown again stays where
// the user put it.
void BarcodeResultPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_centered)
        return;
    // Set before the timer fires, so a second show event in between does not queue another move.
    m_centered = true;
    QPointer<BarcodeResultPanel> self(this);
    // A zero timer waits until the event loop is reached again, so the window is moved after the
    // show event has been handled and not in the middle of it.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->centerOnCurrentScreen();
    });
}

void BarcodeResultPanel::centerOnCurrentScreen()
{
    RecognitionResultFrame::centerOnScreenUnderPointer(this);
}
