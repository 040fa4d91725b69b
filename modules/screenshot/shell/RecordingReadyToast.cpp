#include "RecordingReadyToast.h"

#include "ScreenshotLanguage.h"
#include "ScreenshotTranslucency.h"

#include <platform/UserFileReader.h>

#include <QAudioOutput>
#include <QBuffer>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMargins>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

namespace {

constexpr int kCardWidth = 252;
constexpr int kCardHeight = 189;
constexpr int kCardMargin = 3;
// A screen-shaped picture across the card's inner width.
constexpr int kPreviewHeight = 128;
const QMargins kContentMargins(11, 8, 8, 10);
constexpr int kScreenMargin = 16;
constexpr int kMaxPreviewSide = 720;
constexpr int kVideoPreviewLoadLimitMs = 4000;

const char kCloseIconPath[] = ":/resource/icons/toolbar/tool-close.png";
const char kProgramIconPath[] = ":/resource/trayIcon.png";
const char kChromeActiveProperty[] = "chromeActive";

const QColor kCloseActiveTint(247, 228, 227);
// Behind the heading of a card with a picture: the veiled picture's own tone.
const QColor kHeadingBand(30, 41, 59);

const QString kCloseButtonStyle = QStringLiteral(
    "QPushButton#recordingReadyClose { border: 1px solid transparent; border-radius: 6px; "
    "background: transparent; padding: 0px; outline: none; }"
    "QPushButton#recordingReadyClose:hover, QPushButton#recordingReadyClose:focus, "
    "QPushButton#recordingReadyClose:pressed, QPushButton#recordingReadyClose[chromeActive=\"true\"] "
    "{ background: #c42b1c; border-color: transparent; outline: none; }");

// Over a picture the strip darkens what is already veiled; over the plain white card the same
// light tint would leave the white brand line nearly unreadable, so it is denser there.
QString titleBarStyle(bool hasPreview)
{
    return QStringLiteral("QWidget#recordingReadyTitleBar { background: rgba(15, 23, 42, %1); "
                          "border-top-left-radius: 4px; border-top-right-radius: 4px; }")
        .arg(hasPreview ? 70 : 200);
}

const QString kBrandStyle = QStringLiteral(
    "QLabel#recordingReadyBrand { color: #ffffff; font-size: 16px; font-weight: 700; letter-spacing: 0.5px; }");

QString titleStyle(bool hasPreview)
{
    return QStringLiteral("QLabel#recordingReadyTitle { color: %1; font-size: 13px; font-weight: 600; }")
        .arg(hasPreview ? QStringLiteral("#ffffff") : QStringLiteral("#1f2937"));
}

QString bodyStyle(bool hasPreview)
{
    return QStringLiteral("QLabel#recordingReadyFile { color: %1; font-size: 12px; }")
        .arg(hasPreview ? QStringLiteral("rgba(255, 255, 255, 220)") : QStringLiteral("#4b5563"));
}

QString progressStyle(bool light)
{
    return QStringLiteral(
               "QProgressBar#recordingReadyProgress { border: none; border-radius: 4px; background: %1; "
               "text-align: center; color: %2; font-size: 10px; }"
               "QProgressBar#recordingReadyProgress::chunk { border-radius: 4px; background: #2563eb; }")
        .arg(light ? QStringLiteral("#e5e7eb") : QStringLiteral("rgba(0, 0, 0, 40)"),
             light ? QStringLiteral("#1f2937") : QStringLiteral("#ffffff"));
}

// Two buttons share the card's width: little side padding leaves room for "Ouvrir le dossier".
QString openDirStyle(bool hasPreview)
{
    if (hasPreview) {
        return QStringLiteral(
            "QPushButton#recordingReadyOpenDir { background: rgba(255, 255, 255, 220); color: #111827; "
            "border: none; border-radius: 5px; padding: 4px 4px; font-size: 12px; }"
            "QPushButton#recordingReadyOpenDir:hover { background: #ffffff; }");
    }
    return QStringLiteral(
        "QPushButton#recordingReadyOpenDir { background: #f3f4f6; color: #111827; border: 1px solid #e5e7eb; "
        "border-radius: 5px; padding: 4px 4px; font-size: 12px; }"
        "QPushButton#recordingReadyOpenDir:hover { background: #e5e7eb; }");
}

const QString kSaveAsStyle = QStringLiteral(
    "QPushButton#recordingReadySaveAs { background: #2563eb; color: #ffffff; border: none; border-radius: 5px; "
    "padding: 4px 4px; font-size: 12px; }"
    "QPushButton#recordingReadySaveAs:hover { background: #1d4ed8; }");

// Box layouts keep the height they last worked out for a width, each nested one its own; a new
// text must be measured afresh.
void forgetLaidOutHeights(QLayout* layout)
{
    layout->invalidate();
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* inner = layout->itemAt(i)->layout())
            forgetLaidOutHeights(inner);
    }
}

bool modeHasActions(RecordingReadyToast::Mode mode)
{
    return mode == RecordingReadyToast::RecordingReady || mode == RecordingReadyToast::ScreenshotSaved
           || mode > RecordingReadyToast::HotkeyNotice;
}

} // namespace

RecordingReadyToast::RecordingReadyToast(QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    applyTranslucentBackgroundIfAvailable(this);
    // A notice going away must never end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("recordingReadyToast"));
    // The X11 window role lets desktop tools (and end-to-end tests) tell the card from our
    // other windows, which all share the program's class.
    setWindowRole(objectName());
    setFixedSize(kCardWidth, kCardHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kCardMargin, kCardMargin, kCardMargin, kCardMargin);
    outer->setSpacing(0);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("recordingReadyTitleBar"));
    m_titleBar->setAttribute(Qt::WA_StyledBackground);
    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setContentsMargins(10, 8, 6, 8);
    titleLayout->setSpacing(6);
    m_brandLabel = new QLabel(m_titleBar);
    m_brandLabel->setObjectName(QStringLiteral("recordingReadyBrand"));
    titleLayout->addWidget(m_brandLabel, 1, Qt::AlignVCenter);

    m_closeButton = new QPushButton(m_titleBar);
    m_closeButton->setObjectName(QStringLiteral("recordingReadyClose"));
    const QPixmap closeIcon(QString::fromLatin1(kCloseIconPath));
    m_closeIconNormal = QIcon(tintedPixmap(closeIcon, Qt::white));
    m_closeIconActive = QIcon(tintedPixmap(closeIcon, kCloseActiveTint));
    m_closeButton->setIcon(m_closeIconNormal);
    m_closeButton->setIconSize(QSize(16, 16));
    m_closeButton->setFixedSize(24, 24);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setFlat(false);
    m_closeButton->setAttribute(Qt::WA_StyledBackground);
    m_closeButton->setFocusPolicy(Qt::StrongFocus);
    m_closeButton->setProperty(kChromeActiveProperty, false);
    m_closeButton->installEventFilter(this);
    titleLayout->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    outer->addWidget(m_titleBar);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(kContentMargins);
    content->setSpacing(7);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("recordingReadyTitle"));
    content->addWidget(m_titleLabel);
    m_bodyLabel = new QLabel(this);
    m_bodyLabel->setObjectName(QStringLiteral("recordingReadyFile"));
    // Shows file names: a name that looks like markup stays the name it is.
    m_bodyLabel->setTextFormat(Qt::PlainText);
    m_bodyLabel->setWordWrap(true);
    content->addWidget(m_bodyLabel);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("recordingReadyProgress"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(true);
    m_progressBar->setFixedHeight(16);
    m_progressBar->hide();
    content->addWidget(m_progressBar);
    // A recording's picture has its own place: below every text of the card, above its
    // buttons. Nothing is drawn over it.
    m_previewBox = new QWidget(this);
    m_previewBox->setObjectName(QStringLiteral("recordingReadyPreview"));
    m_previewBox->setFixedHeight(kPreviewHeight);
    m_previewBox->hide();
    content->addWidget(m_previewBox);
    content->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 3, 0, 0);
    buttons->setSpacing(7);
    m_openDirButton = new QPushButton(this);
    m_openDirButton->setObjectName(QStringLiteral("recordingReadyOpenDir"));
    m_saveAsButton = new QPushButton(this);
    m_saveAsButton->setObjectName(QStringLiteral("recordingReadySaveAs"));
    m_discardButton = new QPushButton(this);
    m_discardButton->setObjectName(QStringLiteral("recordingKeptDiscard"));
    m_discardButton->hide();
    for (QPushButton* button : {m_openDirButton, m_discardButton, m_saveAsButton}) {
        button->setMinimumHeight(28);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button, 1);
    }
    content->addLayout(buttons);
    outer->addLayout(content, 1);

    m_autoHideTimer = new QTimer(this);
    m_autoHideTimer->setSingleShot(true);

    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_autoHideTimer, &QTimer::timeout, this, &QWidget::close);
    connect(m_openDirButton, &QPushButton::clicked, this, [this]() {
        emit openDirectoryRequested(m_filePath);
        close();
    });
    connect(m_saveAsButton, &QPushButton::clicked, this, [this]() {
        if (!m_keptPath.isEmpty() && m_failureHeading == FailureHeading::Missing)
            emit keptRecordingLookAgainRequested(m_keptPath);
        else if (!m_keptPath.isEmpty())
            emit keptRecordingSaveAsRequested(m_keptPath);
        else
            emit saveAsRequested(m_filePath);
        close();
    });
    connect(m_discardButton, &QPushButton::clicked, this, [this]() {
        emit keptRecordingDiscardRequested(m_keptPath);
        close();
    });

    syncChromeStyle();
    retranslateUi();
}

void RecordingReadyToast::showForRecording(const QString& path, const QPixmap& preview, int durationMs)
{
    stopVideoPreviewLoader();
    // Animated recordings (GIF, WebP) preview their first image; a video gives nothing here.
    const QPixmap picture = preview.isNull() ? tryLoadImagePreview(path) : preview;
    showWithMode(RecordingReady, path, picture, durationMs);
    if (m_backgroundPreview.isNull())
        startVideoPreviewLoader(path);
}

void RecordingReadyToast::showForRecording(const QString& path, int durationMs)
{
    showForRecording(path, QPixmap(), durationMs);
}

void RecordingReadyToast::showForRecordingProcessing(const QString& path, const QPixmap& preview, int progressPercent,
                                                     bool kept)
{
    stopVideoPreviewLoader();
    m_processingKept = kept;
    m_processingProgress = std::clamp(progressPercent, 0, 100);
    showWithMode(RecordingProcessing, path, preview, 0);
    setProcessingProgress(m_processingProgress);
}

void RecordingReadyToast::setProcessingProgress(int percent)
{
    m_processingProgress = std::clamp(percent, 0, 100);
    if (!m_progressBar) {
        qWarning() << "[Screenshot] RecordingReadyToast: progress bar null, skip setProcessingProgress";
        return;
    }
    if (m_progressBar->minimum() == 0 && m_progressBar->maximum() == 0)
        m_progressBar->setRange(0, 100);
    m_progressBar->setValue(m_processingProgress);
    updateProcessingLabel(m_processingProgress);
}

bool RecordingReadyToast::isProcessingMode() const
{
    return m_mode == RecordingProcessing;
}

void RecordingReadyToast::showForScreenshotCopied(const QPixmap& image, int durationMs)
{
    stopVideoPreviewLoader();
    showWithMode(ScreenshotCopied, QString(), image, durationMs);
}

void RecordingReadyToast::showForScreenshotSaved(const QString& path, const QPixmap& image, int durationMs,
                                                 const QString& note)
{
    stopVideoPreviewLoader();
    m_savedNote = note;
    QPixmap preview = image;
    if (preview.isNull() && !path.isEmpty()) {
        preview = tryLoadImagePreview(path);
        if (preview.isNull())
            qWarning() << "[Screenshot] toast preview load failed:" << path;
    }
    showWithMode(ScreenshotSaved, path, preview, durationMs);
}

void RecordingReadyToast::showForAppAlreadyRunning(int durationMs)
{
    stopVideoPreviewLoader();
    showWithMode(AppAlreadyRunning, QString(), QPixmap(QString::fromLatin1(kProgramIconPath)), durationMs);
}

void RecordingReadyToast::showForOcrTextCopied(int durationMs)
{
    stopVideoPreviewLoader();
    showWithMode(OcrTextCopied, QString(), QPixmap(), durationMs);
}

void RecordingReadyToast::showForRecordingFailed(const QString& path, const QString& message, int durationMs,
                                                 const QString& keptPath, FailureHeading heading)
{
    stopVideoPreviewLoader();
    m_noticeText = message;
    m_failureHeading = heading;
    m_keptPath = keptPath;
    showWithMode(RecordingFailed, path, QPixmap(), keptPath.isEmpty() ? durationMs : 0);
}

void RecordingReadyToast::showForHotkeyNotice(const QString& text, int durationMs)
{
    stopVideoPreviewLoader();
    m_noticeText = text;
    showWithMode(HotkeyNotice, QString(), QPixmap(QString::fromLatin1(kProgramIconPath)), durationMs);
}

void RecordingReadyToast::applyBackgroundPreview(const QPixmap& preview)
{
    m_backgroundPreview = normalizePreviewPixmap(preview);
    m_previewBox->setVisible(hasPreviewPlace());
    syncChromeStyle();
    fitCardToContent();
    update();
}

void RecordingReadyToast::fitCardToContent()
{
    // A longer notice (a folder that could not be used, a hotkey that could not be held) and a
    // picture make the card taller instead of running out of it.
    forgetLaidOutHeights(layout());
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kCardWidth)
                                                     : layout()->totalSizeHint().height();
    setFixedSize(kCardWidth, qMax(kCardHeight, needed));
    // The picture's place is laid out for this text before it is painted.
    layout()->activate();
    repositionToBottomRight();
}

QPixmap RecordingReadyToast::backgroundPixmap() const
{
    return m_backgroundPreview;
}

QPixmap RecordingReadyToast::normalizePreviewPixmap(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return pixmap;
    if (pixmap.width() > kMaxPreviewSide || pixmap.height() > kMaxPreviewSide)
        return pixmap.scaled(kMaxPreviewSide, kMaxPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}

QPixmap RecordingReadyToast::tintedPixmap(const QPixmap& pixmap, const QColor& color)
{
    if (pixmap.isNull())
        return pixmap;
    QPixmap tinted(pixmap.size());
    tinted.setDevicePixelRatio(pixmap.devicePixelRatio());
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    painter.drawPixmap(0, 0, pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color);
    painter.end();
    return tinted;
}

QPixmap RecordingReadyToast::tryLoadImagePreview(const QString& path)
{
    // Read without waiting: a pipe or device put at the name must not hang the program.
    constexpr qint64 kMaxPreviewFileBytes = 256 * 1024 * 1024;
    std::optional<QByteArray> bytes = UserFileReader::read(path, kMaxPreviewFileBytes);
    if (!bytes)
        return QPixmap();
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    return QPixmap::fromImage(image.convertToFormat(QImage::Format_RGB32));
}

bool RecordingReadyToast::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_closeButton && event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::FocusIn:
        case QEvent::Enter:
            syncCloseButtonChrome(true);
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::FocusOut:
        case QEvent::Leave:
            syncCloseButtonChrome(false);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RecordingReadyToast::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // Rounded corners only where the corners outside them show the desktop, not black.
    const double radius = testAttribute(Qt::WA_TranslucentBackground) ? 7 : 0;
    QPainterPath card;
    card.addRoundedRect(QRectF(1.5, 1.5, width() - 3, height() - 3), radius, radius);
    painter.setClipPath(card);
    if (m_backgroundPreview.isNull()) {
        painter.fillPath(card, QColor(255, 255, 255, 245));
    } else if (m_previewBox->isVisible()) {
        // The texts and buttons stand on a plain band; the whole picture shows in its own place
        // between them.
        painter.fillPath(card, kHeadingBand);
        const QRect area = previewArea();
        const QPixmap scaled = m_backgroundPreview.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap(area.left() + (area.width() - scaled.width()) / 2,
                           area.top() + (area.height() - scaled.height()) / 2, scaled);
    } else {
        // The heading (brand strip and title) stands on a plain band; the picture fills the
        // card below it, so no part of it lies under the heading's text.
        painter.fillPath(card, kHeadingBand);
        const QRect area = previewArea();
        const QPixmap scaled =
            m_backgroundPreview.scaled(area.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
        painter.drawPixmap(area.left() + (area.width() - scaled.width()) / 2,
                           area.top() + (area.height() - scaled.height()) / 2, scaled);
        // A dark veil keeps the white texts readable on any picture, a white one included
        // (white on the veiled white reaches a contrast of about 6:1).
        painter.fillRect(area, QColor(15, 23, 42, 170));
        painter.restore();
    }
    painter.setClipping(false);
    painter.strokePath(card, QPen(Qt::white, 3));
}

bool RecordingReadyToast::hasPreviewPlace() const
{
    // A finished recording and a saved screenshot are looked at before they are opened: the
    // picture gets a place of its own, and the file name its own band, readable over any
    // capture. The other notices show theirs behind the card's texts.
    return (m_mode == RecordingReady || m_mode == ScreenshotSaved) && !m_backgroundPreview.isNull();
}

QRect RecordingReadyToast::previewArea() const
{
    if (m_previewBox->isVisible())
        return m_previewBox->geometry();
    // Half the gap between the title and the text under it belongs to the heading.
    const int top = m_titleLabel->geometry().bottom() + 1 + 3;
    return QRect(0, top, width(), qMax(0, height() - top));
}

void RecordingReadyToast::closeEvent(QCloseEvent* event)
{
    if (m_mode == RecordingProcessing)
        emit processingDismissed();
    // Only hidden: the shell reuses this one card for every notice.
    QWidget::closeEvent(event);
}

void RecordingReadyToast::retranslateUi()
{
    const char* brandKey = "tray.brandRecorder";
    if (m_mode == ScreenshotCopied || m_mode == ScreenshotSaved || m_mode == OcrTextCopied)
        brandKey = "tray.brandScreenshot";
    else if (m_mode == AppAlreadyRunning || m_mode == HotkeyNotice)
        brandKey = "tray.tooltip";
    m_brandLabel->setText(ScreenshotLanguage::trSettings(brandKey));

    const char* titleKey = "tray.recordingReadyTitle";
    switch (m_mode) {
    case RecordingProcessing:
        titleKey = m_processingKept ? "tray.recordingKeptTitle" : "tray.recordingProcessingTitle";
        break;
    case ScreenshotCopied:
        titleKey = "tray.screenshotCopiedTitle";
        break;
    case ScreenshotSaved:
        titleKey = "tray.screenshotSavedTitle";
        break;
    case AppAlreadyRunning:
        titleKey = "tray.appAlreadyRunningTitle";
        break;
    case OcrTextCopied:
        titleKey = "tray.ocrCopiedTitle";
        break;
    case RecordingFailed:
        titleKey = m_failureHeading == FailureHeading::Kept || m_failureHeading == FailureHeading::Missing
                       ? "tray.recordingKeptTitle"
                   : m_failureHeading == FailureHeading::SaveFailed ? "tray.recordingSaveFailedTitle"
                                                                    : "tray.recordingFailedTitle";
        break;
    case HotkeyNotice:
        titleKey = "tray.hotkeyNoticeTitle";
        break;
    case RecordingReady:
        break;
    }
    m_titleLabel->setText(ScreenshotLanguage::trSettings(titleKey));
    m_openDirButton->setText(ScreenshotLanguage::trSettings("tray.recordingOpenDir"));
    const bool missing = m_mode == RecordingFailed && m_failureHeading == FailureHeading::Missing;
    m_saveAsButton->setText(ScreenshotLanguage::trSettings(missing ? "tray.recordingLookAgain" : "tray.recordingSaveAsTitle"));
    m_discardButton->setText(ScreenshotLanguage::trSettings(missing ? "tray.recordingForget" : "tray.recordingDiscard"));
    m_closeButton->setToolTip(ScreenshotLanguage::trSettings("window.close"));
}

void RecordingReadyToast::showWithMode(Mode mode, const QString& path, const QPixmap& preview, int durationMs)
{
    m_mode = mode;
    m_filePath = path;
    if (mode != RecordingFailed)
        m_keptPath.clear();
    // A recording that failed but was kept: Save As to another folder, or Discard.
    const bool kept = !m_keptPath.isEmpty();
    m_backgroundPreview = normalizePreviewPixmap(preview);
    m_previewBox->setVisible(hasPreviewPlace());
    retranslateUi();

    const bool actions = modeHasActions(mode);
    m_openDirButton->setVisible(actions);
    m_saveAsButton->setVisible(actions || kept);
    m_discardButton->setVisible(kept);
    m_progressBar->setVisible(mode == RecordingProcessing);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(m_processingProgress);
    syncChromeStyle();

    m_bodyLabel->setToolTip(QString());
    switch (mode) {
    case RecordingProcessing:
        updateProcessingLabel(m_processingProgress);
        break;
    case ScreenshotCopied:
        m_bodyLabel->setText(ScreenshotLanguage::trSettings("tray.screenshotCopiedBody"));
        break;
    case AppAlreadyRunning:
        m_bodyLabel->setText(ScreenshotLanguage::trSettings("tray.appAlreadyRunningBody"));
        break;
    case OcrTextCopied:
        m_bodyLabel->setText(ScreenshotLanguage::trSettings("tray.ocrCopiedBody"));
        break;
    case HotkeyNotice:
        m_bodyLabel->setText(m_noticeText);
        break;
    case RecordingReady:
        m_bodyLabel->setText(fittedFileName(path));
        break;
    case ScreenshotSaved:
        if (m_savedNote.isEmpty()) {
            m_bodyLabel->setText(fittedFileName(path));
        } else {
            // Folder paths have no blanks to wrap at: a zero-width space after each separator
            // lets a long one wrap inside the card.
            QString note = m_savedNote;
            note.replace(QDir::separator(), QString(QDir::separator()) + QChar(0x200B));
            m_bodyLabel->setText(fittedFileName(path) + QLatin1Char('\n') + note);
        }
        break;
    case RecordingFailed:
        m_bodyLabel->setText(m_noticeText);
        break;
    }

    fitCardToContent();
    show();
    raise();
    repaint();

    if (durationMs > 0)
        m_autoHideTimer->start(durationMs);
    else
        m_autoHideTimer->stop();
}

QString RecordingReadyToast::fittedFileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    m_bodyLabel->ensurePolished();
    const QFontMetrics metrics(m_bodyLabel->font());
    const int room = kCardWidth - 2 * kCardMargin - kContentMargins.left() - kContentMargins.right();
    if (metrics.horizontalAdvance(name) <= room)
        return name;
    // One line, cut in the middle: the start and the end of a name tell files apart, and the
    // extension says what the file is. The whole name is the tool tip.
    m_bodyLabel->setToolTip(name);
    const QString suffix = QFileInfo(name).suffix();
    const QString tail = suffix.isEmpty() || suffix.size() + 1 >= name.size() ? QString() : QLatin1Char('.') + suffix;
    const QString stem = name.left(name.size() - tail.size());
    return metrics.elidedText(stem, Qt::ElideMiddle, room - metrics.horizontalAdvance(tail)) + tail;
}

void RecordingReadyToast::updateProcessingLabel(int percent)
{
    if (m_mode != RecordingProcessing || !m_bodyLabel)
        return;
    const QString text = ScreenshotLanguage::trSettings("tray.recordingProcessingBody");
    if (percent <= 0)
        m_bodyLabel->setText(text);
    else
        m_bodyLabel->setText(QStringLiteral("%1 (%2%)").arg(text).arg(percent));
}

void RecordingReadyToast::repositionToBottomRight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        qWarning() << "[Screenshot] RecordingReadyToast: no primary screen";
        return;
    }
    const QRect area = screen->availableGeometry();
    move(area.right() - width() - kScreenMargin, area.bottom() - height() - kScreenMargin);
}

void RecordingReadyToast::syncChromeStyle()
{
    const bool hasPreview = !m_backgroundPreview.isNull();
    m_closeButton->setStyleSheet(kCloseButtonStyle);
    syncCloseButtonChrome(false);
    m_titleBar->setStyleSheet(titleBarStyle(hasPreview));
    m_brandLabel->setStyleSheet(kBrandStyle);
    m_titleLabel->setStyleSheet(titleStyle(hasPreview));
    m_bodyLabel->setStyleSheet(bodyStyle(hasPreview));
    m_progressBar->setStyleSheet(progressStyle(!hasPreview && m_mode == RecordingProcessing));
    m_openDirButton->setStyleSheet(openDirStyle(hasPreview));
    m_saveAsButton->setStyleSheet(kSaveAsStyle);
    // The secondary button's look, under its own name.
    m_discardButton->setStyleSheet(openDirStyle(hasPreview).replace(QStringLiteral("recordingReadyOpenDir"),
                                                                    QStringLiteral("recordingKeptDiscard")));
}

void RecordingReadyToast::syncCloseButtonChrome(bool hovered)
{
    if (!m_closeButton) {
        qWarning() << "[Screenshot] syncCloseButtonChrome aborted: close button is null";
        return;
    }
    const bool active =
        hovered || m_closeButton->underMouse() || m_closeButton->hasFocus() || m_closeButton->isDown();
    m_closeButton->setIcon(active ? m_closeIconActive : m_closeIconNormal);
    if (m_closeButton->property(kChromeActiveProperty).toBool() != active) {
        m_closeButton->setProperty(kChromeActiveProperty, active);
        // Property selectors are matched at polish time only.
        m_closeButton->style()->unpolish(m_closeButton);
        m_closeButton->style()->polish(m_closeButton);
        m_closeButton->update();
    }
}

void RecordingReadyToast::startVideoPreviewLoader(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // Qt 6.4's GStreamer backend crashes while building a player when the GStreamer base
    // plug-ins are missing; such a backend also reports no video decoder, so ask first.
    static const bool canDecodeVideo = !QMediaFormat().supportedVideoCodecs(QMediaFormat::Decode).isEmpty();
    if (!canDecodeVideo) {
        qWarning() << "[Screenshot] recording toast video preview failed:" << path << "no video decoder";
        return;
    }
    if (!m_previewPlayer) {
        m_previewPlayer = new QMediaPlayer(this);
        m_previewVideoSink = new QVideoSink(this);
        m_previewAudioOutput = new QAudioOutput(this);
        m_previewAudioOutput->setVolume(0);
        m_previewPlayer->setAudioOutput(m_previewAudioOutput);
        m_previewPlayer->setVideoSink(m_previewVideoSink);
        connect(m_previewVideoSink, &QVideoSink::videoFrameChanged, this, &RecordingReadyToast::onPreviewVideoFrame);
        connect(m_previewPlayer, &QMediaPlayer::errorOccurred, this, &RecordingReadyToast::onPreviewPlayerError);
    }
    if (!m_previewLoadLimit) {
        m_previewLoadLimit = new QTimer(this);
        m_previewLoadLimit->setSingleShot(true);
        m_previewLoadLimit->setInterval(kVideoPreviewLoadLimitMs);
        connect(m_previewLoadLimit, &QTimer::timeout, this, [this] {
            if (m_firstFrameLoaded || m_videoPreviewPath.isEmpty())
                return;
            qWarning() << "[Screenshot] recording toast video preview timed out:" << m_videoPreviewPath;
            stopVideoPreviewLoader();
        });
    }
    m_videoPreviewPath = path;
    m_firstFrameLoaded = false;
    m_previewLoadLimit->start();
    m_previewPlayer->setSource(QUrl::fromLocalFile(path));
    m_previewPlayer->setPosition(0);
    m_previewPlayer->play();
}

void RecordingReadyToast::stopVideoPreviewLoader()
{
    if (m_previewLoadLimit)
        m_previewLoadLimit->stop();
    m_videoPreviewPath.clear();
    m_firstFrameLoaded = true;
    if (m_previewPlayer) {
        m_previewPlayer->stop();
        m_previewPlayer->setSource(QUrl());
    }
}

void RecordingReadyToast::releasePreviewPlayerLater()
{
    // Called from the player's own signals: the FFmpeg backend crashes when its source is
    // changed inside setSource(), so the player is stopped from the event loop, unless a newer
    // load has started by then.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            if (m_firstFrameLoaded && m_previewPlayer) {
                m_previewPlayer->stop();
                m_previewPlayer->setSource(QUrl());
            }
        },
        Qt::QueuedConnection);
}

void RecordingReadyToast::onPreviewVideoFrame(const QVideoFrame& frame)
{
    // Frames keep coming after a stop or a newer notice; only the first one of a live load counts.
    if (m_firstFrameLoaded || m_mode != RecordingReady || !frame.isValid())
        return;
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    m_firstFrameLoaded = true;
    releasePreviewPlayerLater();
    applyBackgroundPreview(QPixmap::fromImage(image));
    qDebug() << "[Screenshot] recording toast video first frame ready:" << m_videoPreviewPath << "size="
             << image.size();
}

void RecordingReadyToast::onPreviewPlayerError()
{
    // An error of a load already stopped (a newer notice, or the frame is in) changes nothing.
    if (m_firstFrameLoaded)
        return;
    qWarning() << "[Screenshot] recording toast video preview failed:" << m_videoPreviewPath
               << m_previewPlayer->errorString();
    m_videoPreviewPath.clear();
    m_firstFrameLoaded = true;
    releasePreviewPlayerLater();
}
