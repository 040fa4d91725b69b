#include "RecorderToolBarWidget.h"

#include "RecorderCameraOverlayGeometry.h"

#include <RecorderFfmpegProbe.h>
#include <velkit/UiLanguage.h>

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QDebug>

namespace {

constexpr int kIconSize = 16;
constexpr int kMediaFormatMatroska = 2;
constexpr int kMediaFormatWebm = 6;
const QList<int> kVideoRates{15, 24, 30, 60};
const QList<int> kAnimatedRates{5, 8, 10, 12, 15};

QIcon recorderIcon(const char* name)
{
    return QIcon(QStringLiteral(":/ScreenRecorder/resource/icons/%1.png").arg(QLatin1String(name)));
}

const char* kStyle = "RecorderToolBarWidget QLabel#recorderDuration { color: #262626; font-size: 13px; "
                     "font-weight: 600; min-width: 44px; }"
                     "RecorderToolBarWidget QLabel#recorderRegionSize { color: #6b7280; font-size: 11px; }"
                     "RecorderToolBarWidget QToolButton, RecorderToolBarWidget QPushButton { border: none; "
                     "border-radius: 6px; padding: 4px; background: transparent; }"
                     "RecorderToolBarWidget QToolButton:hover, RecorderToolBarWidget QPushButton:hover { "
                     "background: #eef2f7; }"
                     "RecorderToolBarWidget QToolButton:disabled, RecorderToolBarWidget QPushButton:disabled { "
                     "background: transparent; }"
                     "RecorderToolBarWidget QToolButton::menu-indicator { image: none; width: 0; }"
                     "QMenu { background: #ffffff; color: #262626; border: 1px solid #e5e7eb; padding: 4px; }"
                     "QMenu::item { padding: 5px 18px 5px 22px; border-radius: 4px; }"
                     "QMenu::item:selected { background: #eef2f7; }"
                     "QMenu::item:disabled { color: #a3a3a3; }";

} // namespace

RecorderToolBarWidget::RecorderToolBarWidget(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("recorderToolBar"));
    setWindowTitle(QStringLiteral("LMScreen recorder tool bar"));
    // The application being recorded keeps the keyboard: showing the bar or clicking it never
    // takes the focus (Esc works through an application-wide shortcut).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setStyleSheet(QLatin1String(kStyle));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 8, 6);
    layout->setSpacing(4);

    m_dot = new QWidget(this);
    m_dot->setFixedSize(8, 8);
    m_dot->setObjectName(QStringLiteral("recorderStateDot"));
    m_dot->setStyleSheet(QStringLiteral("background: #9ca3af; border-radius: 4px;"));
    layout->addWidget(m_dot);
    m_durationLabel = new QLabel(QStringLiteral("00:00"), this);
    m_durationLabel->setObjectName(QStringLiteral("recorderDuration"));
    m_durationLabel->setToolTip(UiLanguage::tr("recorder.duration"));
    layout->addWidget(m_durationLabel);
    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setObjectName(QStringLiteral("recorderRegionSize"));
    layout->addWidget(m_sizeLabel);
    layout->addSpacing(4);

    m_videoFormatButton = makeMenuButton(QStringLiteral("video"), UiLanguage::tr("recorder.format"), &m_videoFormatMenu);
    m_videoFormatGroup = new QActionGroup(this);
    addChoice(m_videoFormatMenu, m_videoFormatGroup, QStringLiteral("WebM"), kMediaFormatWebm);
    addChoice(m_videoFormatMenu, m_videoFormatGroup, QStringLiteral("MKV"), kMediaFormatMatroska);
    m_videoFormatMenu->addSeparator();
    addChoice(m_videoFormatMenu, m_videoFormatGroup, UiLanguage::tr("recorder.gif"), kGifChoice)
        ->setObjectName(QStringLiteral("recorderGifFormatAction"));
    addChoice(m_videoFormatMenu, m_videoFormatGroup, UiLanguage::tr("recorder.webp"), kWebpChoice)
        ->setObjectName(QStringLiteral("recorderWebpFormatAction"));
    checkValue(m_videoFormatGroup, kMediaFormatMatroska);
    connect(m_videoFormatGroup, &QActionGroup::triggered, this, [this](QAction* action) {
        if (!action) {
            qWarning() << "[ScreenRecorder] format menu triggered with null action";
            return;
        }
        const int value = action->data().toInt();
        if (value >= 0)
            m_lastVideoFormat = value;
        applyFormatSelection(action);
        updateCaptureControls();
        if (value == kGifChoice) {
            emit webpModeChanged(false);
            emit gifModeChanged(true);
        } else if (value == kWebpChoice) {
            emit gifModeChanged(false);
            emit webpModeChanged(true);
        } else {
            emit gifModeChanged(false);
            emit webpModeChanged(false);
            emit videoFormatChanged(value);
        }
    });
    layout->addWidget(m_videoFormatButton);

    m_fpsButton = makeMenuButton(QStringLiteral("fps"), UiLanguage::tr("recorder.fps"), &m_fpsMenu);
    m_fpsGroup = new QActionGroup(this);
    rebuildFpsMenu();
    connect(m_fpsGroup, &QActionGroup::triggered, this, [this](QAction* action) {
        if (!action) {
            qWarning() << "[ScreenRecorder] fps group triggered with null action";
            return;
        }
        if (isAnimatedExport())
            m_animatedFrameRate = normalizedAnimatedFrameRate(action->data().toInt());
        else
            m_videoFrameRate = normalizedVideoFrameRate(action->data().toInt());
        updateFpsControls();
        emit fpsChanged(videoFrameRate());
    });
    layout->addWidget(m_fpsButton);

    m_qualityButton = makeMenuButton(QStringLiteral("quality"), UiLanguage::tr("recorder.quality"), &m_qualityMenu);
    m_qualityGroup = new QActionGroup(this);
    addChoice(m_qualityMenu, m_qualityGroup, UiLanguage::tr("recorder.qualityHigh"), 0);
    addChoice(m_qualityMenu, m_qualityGroup, UiLanguage::tr("recorder.qualityMid"), 1);
    addChoice(m_qualityMenu, m_qualityGroup, UiLanguage::tr("recorder.qualityLow"), 2);
    checkValue(m_qualityGroup, 0);
    connect(m_qualityGroup, &QActionGroup::triggered, this, [this](QAction* action) {
        if (!action) {
            qWarning() << "[ScreenRecorder] quality group triggered with null action";
            return;
        }
        updateQualityControls();
        emit qualityChanged(action->data().toInt());
    });
    layout->addWidget(m_qualityButton);

    m_audioButton = makeMenuButton(QStringLiteral("audio"), UiLanguage::tr("recorder.audio"), &m_audioMenu);
    m_audioModeGroup = new QActionGroup(this);
    addChoice(m_audioMenu, m_audioModeGroup, UiLanguage::tr("recorder.audioNone"), 0);
    addChoice(m_audioMenu, m_audioModeGroup, UiLanguage::tr("recorder.audioSystem"), 1);
    addChoice(m_audioMenu, m_audioModeGroup, UiLanguage::tr("recorder.audioMic"), 2);
    addChoice(m_audioMenu, m_audioModeGroup, UiLanguage::tr("recorder.audioBoth"), 3);
    connect(m_audioModeGroup, &QActionGroup::triggered, this, [this](QAction* action) {
        const int value = action->data().toInt();
        m_wantSystemAudio = value & 1;
        m_wantMicrophone = value & 2;
        emit audioSelectionChanged();
    });
    layout->addWidget(m_audioButton);

    m_inputHintsButton = makeMenuButton(QStringLiteral("input-hints"), UiLanguage::tr("recorder.hints"),
                                        &m_inputHintsMenu);
    m_inputHintsGroup = new QActionGroup(this);
    addChoice(m_inputHintsMenu, m_inputHintsGroup, UiLanguage::tr("recorder.hintsNone"), 0);
    addChoice(m_inputHintsMenu, m_inputHintsGroup, UiLanguage::tr("recorder.hintsMouse"), 1);
    addChoice(m_inputHintsMenu, m_inputHintsGroup, UiLanguage::tr("recorder.hintsKeys"), 2);
    addChoice(m_inputHintsMenu, m_inputHintsGroup, UiLanguage::tr("recorder.hintsBoth"), 3);
    checkValue(m_inputHintsGroup, 0);
    connect(m_inputHintsGroup, &QActionGroup::triggered, this,
            [this](QAction* action) { emit inputHintModeChanged(action->data().toInt()); });
    layout->addWidget(m_inputHintsButton);
    buildCameraMenu();
    layout->addWidget(m_cameraButton);
    layout->addSpacing(4);

    auto makeButton = [this, layout](const char* name, const char* icon, const QString& tip) {
        auto* button = new QPushButton(this);
        button->setObjectName(QLatin1String(name));
        button->setIcon(recorderIcon(icon));
        button->setIconSize(QSize(kIconSize + 4, kIconSize + 4));
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(28, 28);
        layout->addWidget(button);
        return button;
    };
    m_beginRecordButton = makeButton("recorderBeginRecord", "record", UiLanguage::tr("recorder.record"));
    m_pauseResumeButton = makeButton("recorderPauseResume", "pause", UiLanguage::tr("recorder.pause"));
    m_pauseResumeButton->setEnabled(false);
    m_closeButton = makeButton("recorderClose", "tool-close", UiLanguage::tr("recorder.close"));
    connect(m_beginRecordButton, &QPushButton::clicked, this, &RecorderToolBarWidget::beginRecordRequested);
    connect(m_pauseResumeButton, &QPushButton::clicked, this, &RecorderToolBarWidget::pauseResumeRequested);
    connect(m_closeButton, &QPushButton::clicked, this, &RecorderToolBarWidget::closeRequested);
    updateVideoFormatAvailability();
    ensureSelectableVideoFormat();
    applyFormatSelection(m_videoFormatGroup->checkedAction());
    updateCaptureControls();
}

int RecorderToolBarWidget::normalizedVideoFrameRate(int fps)
{
    return kVideoRates.contains(fps) ? fps : 60;
}

int RecorderToolBarWidget::normalizedAnimatedFrameRate(int fps)
{
    return kAnimatedRates.contains(fps) ? fps : 8;
}

void RecorderToolBarWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateVideoFormatAvailability();
    ensureSelectableVideoFormat();
}

void RecorderToolBarWidget::updateVideoFormatAvailability()
{
    const bool gif = RecorderFfmpegProbe::isAnimatedGifAvailable();
    const bool webp = RecorderFfmpegProbe::isAnimatedWebpAvailable();
    for (QAction* action : m_videoFormatGroup->actions()) {
        const int value = action->data().toInt();
        if (value == kGifChoice) {
            action->setEnabled(gif);
            action->setToolTip(gif ? UiLanguage::tr("recorder.gifLimit")
                                   : QStringLiteral("GIF") + UiLanguage::tr("recorder.noFfmpeg"));
        } else if (value == kWebpChoice) {
            action->setEnabled(webp);
            action->setToolTip(webp ? UiLanguage::tr("recorder.gifLimit")
                                    : QStringLiteral("WebP") + UiLanguage::tr("recorder.noFfmpeg"));
        } else {
            const bool encodable = RecorderFfmpegProbe::isVideoFileFormatRuntimeEncodable(value);
            action->setEnabled(encodable);
            action->setToolTip(encodable ? action->text() : UiLanguage::tr("recorder.unsupported"));
        }
    }
}

void RecorderToolBarWidget::ensureSelectableVideoFormat()
{
    const QAction* checked = m_videoFormatGroup->checkedAction();
    if (checked && checked->isEnabled())
        return;
    for (QAction* action : m_videoFormatGroup->actions()) {
        if (!action->isEnabled())
            continue;
        const QSignalBlocker blocker(m_videoFormatGroup);
        action->setChecked(true);
        if (action->data().toInt() >= 0)
            m_lastVideoFormat = action->data().toInt();
        applyFormatSelection(action);
        updateCaptureControls();
        return;
    }
}

void RecorderToolBarWidget::applyFormatSelection(const QAction* action)
{
    if (!action || !m_videoFormatButton) {
        qWarning() << "void RecorderToolBarWidget::applyFormatSelection(QAction *)"
                   << "action or videoFormatButton is null, skip applying format selection";
        return;
    }
    const int value = action->data().toInt();
    const QString name = value == kGifChoice           ? QStringLiteral("GIF")
                         : value == kWebpChoice        ? QStringLiteral("WebP")
                         : value == kMediaFormatMatroska ? QStringLiteral("MKV")
                         : value == kMediaFormatWebm   ? QStringLiteral("WebM")
                                                       : QString();
    m_videoFormatButton->setToolTip(name.isEmpty() ? UiLanguage::tr("recorder.format")
                                                   : UiLanguage::tr("recorder.formatNamed").arg(name));
}

void RecorderToolBarWidget::updateCaptureControls()
{
    updateAudioEntries();
    updateFpsControls();
    updateQualityControls();
}

void RecorderToolBarWidget::updateFpsControls()
{
    if (m_fpsMenuAnimated != isAnimatedExport() || m_fpsGroup->actions().isEmpty())
        rebuildFpsMenu();
    {
        const QSignalBlocker blocker(m_fpsGroup);
        checkValue(m_fpsGroup, videoFrameRate());
    }
    m_fpsButton->setEnabled(m_captureControlsEnabled);
    m_fpsButton->setToolTip(
        UiLanguage::tr("recorder.fpsValue").arg(QStringLiteral("%1 FPS").arg(videoFrameRate())));
    for (QAction* action : m_fpsGroup->actions()) {
        action->setEnabled(m_captureControlsEnabled);
        action->setToolTip(QStringLiteral("%1 FPS").arg(action->data().toInt()));
    }
}

void RecorderToolBarWidget::updateQualityControls()
{
    static const char* const kLevelKeys[] = {"recorder.qualityHigh", "recorder.qualityMid", "recorder.qualityLow"};
    const bool animated = isAnimatedExport();
    // GIF and WebP have no quality levels: the menu cannot be opened then.
    m_qualityButton->setEnabled(m_captureControlsEnabled && !animated);
    const int level = videoQuality();
    m_qualityButton->setToolTip(animated ? UiLanguage::tr("recorder.animatedDisabled")
                                         : UiLanguage::tr("recorder.qualityValue")
                                               .arg(UiLanguage::tr(kLevelKeys[level >= 0 && level <= 2 ? level : 0])));
    for (QAction* action : m_qualityGroup->actions()) {
        const int value = action->data().toInt();
        action->setEnabled(m_captureControlsEnabled && !animated);
        action->setToolTip(animated ? UiLanguage::tr("recorder.animatedDisabled")
                                    : UiLanguage::tr(kLevelKeys[value >= 0 && value <= 2 ? value : 0]));
    }
}

QToolButton* RecorderToolBarWidget::makeMenuButton(const QString& icon, const QString& tip, QMenu** menu)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("recorderOption_") + icon);
    button->setIcon(recorderIcon(icon.toLatin1().constData()));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setPopupMode(QToolButton::InstantPopup);
    *menu = new QMenu(this);
    button->setMenu(*menu);
    return button;
}

QAction* RecorderToolBarWidget::addChoice(QMenu* menu, QActionGroup* group, const QString& text, int value)
{
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setData(value);
    group->addAction(action);
    return action;
}

int RecorderToolBarWidget::checkedValue(const QActionGroup* group, int fallback)
{
    const QAction* action = group->checkedAction();
    return action ? action->data().toInt() : fallback;
}

void RecorderToolBarWidget::checkValue(QActionGroup* group, int value)
{
    for (QAction* action : group->actions()) {
        if (action->data().toInt() == value) {
            action->setChecked(true);
            return;
        }
    }
}

void RecorderToolBarWidget::rebuildFpsMenu()
{
    for (QAction* action : m_fpsGroup->actions()) {
        m_fpsGroup->removeAction(action);
        delete action;
    }
    const bool animated = isAnimatedExport();
    m_fpsMenuAnimated = animated;
    const QSignalBlocker blocker(m_fpsGroup);
    for (int rate : std::as_const(animated ? kAnimatedRates : kVideoRates))
        addChoice(m_fpsMenu, m_fpsGroup, QStringLiteral("%1 FPS").arg(rate), rate);
    checkValue(m_fpsGroup, animated ? m_animatedFrameRate : m_videoFrameRate);
}

void RecorderToolBarWidget::updateAudioEntries()
{
    const bool animated = isAnimatedExport();
    const QList<QAction*> actions = m_audioModeGroup->actions();
    for (QAction* action : actions) {
        const int value = action->data().toInt();
        const bool needsSystem = value & 1;
        const bool needsMic = value & 2;
        action->setEnabled(!animated && (!needsSystem || m_systemAudioAvailable) && (!needsMic || m_microphoneAvailable));
    }
    const int selection = (captureSystemAudio() ? 1 : 0) | (captureMicrophone() ? 2 : 0);
    checkValue(m_audioModeGroup, selection);
    m_audioButton->setToolTip(animated ? UiLanguage::tr("recorder.animatedNoAudio") : UiLanguage::tr("recorder.audio"));
}

bool RecorderToolBarWidget::captureMicrophone() const
{
    return m_wantMicrophone && m_microphoneAvailable && !isAnimatedExport();
}

bool RecorderToolBarWidget::captureSystemAudio() const
{
    return m_wantSystemAudio && m_systemAudioAvailable && !isAnimatedExport();
}

void RecorderToolBarWidget::setAudioSelection(bool systemAudio, bool microphone)
{
    m_wantSystemAudio = systemAudio;
    m_wantMicrophone = microphone;
    updateAudioEntries();
}

void RecorderToolBarWidget::setAudioAvailability(bool systemAvailable, bool microphoneAvailable)
{
    m_systemAudioAvailable = systemAvailable;
    m_microphoneAvailable = microphoneAvailable;
    updateAudioEntries();
}

int RecorderToolBarWidget::inputHintMode() const
{
    return checkedValue(m_inputHintsGroup, 0);
}

void RecorderToolBarWidget::setInputHintMode(int mode)
{
    checkValue(m_inputHintsGroup, mode >= 0 && mode <= 3 ? mode : 0);
}

bool RecorderToolBarWidget::gifMode() const
{
    return checkedValue(m_videoFormatGroup, m_lastVideoFormat) == kGifChoice;
}

bool RecorderToolBarWidget::webpMode() const
{
    return checkedValue(m_videoFormatGroup, m_lastVideoFormat) == kWebpChoice;
}

void RecorderToolBarWidget::setGifMode(bool on)
{
    {
        const QSignalBlocker blocker(m_videoFormatGroup);
        checkValue(m_videoFormatGroup, on ? kGifChoice : m_lastVideoFormat);
    }
    applyFormatSelection(m_videoFormatGroup->checkedAction());
    updateCaptureControls();
}

void RecorderToolBarWidget::setWebpMode(bool on)
{
    {
        const QSignalBlocker blocker(m_videoFormatGroup);
        checkValue(m_videoFormatGroup, on ? kWebpChoice : m_lastVideoFormat);
    }
    applyFormatSelection(m_videoFormatGroup->checkedAction());
    updateCaptureControls();
}

int RecorderToolBarWidget::videoFileFormat() const
{
    return m_lastVideoFormat;
}

void RecorderToolBarWidget::setVideoFileFormat(int format)
{
    m_lastVideoFormat = format == kMediaFormatMatroska ? kMediaFormatMatroska : kMediaFormatWebm;
    {
        const QSignalBlocker blocker(m_videoFormatGroup);
        checkValue(m_videoFormatGroup, m_lastVideoFormat);
    }
    applyFormatSelection(m_videoFormatGroup->checkedAction());
    updateCaptureControls();
    ensureSelectableVideoFormat();
}

int RecorderToolBarWidget::videoFrameRate() const
{
    return isAnimatedExport() ? m_animatedFrameRate : m_videoFrameRate;
}

void RecorderToolBarWidget::setVideoFrameRate(int fps)
{
    m_videoFrameRate = normalizedVideoFrameRate(fps);
    updateFpsControls();
}

void RecorderToolBarWidget::setAnimatedFrameRate(int fps)
{
    m_animatedFrameRate = normalizedAnimatedFrameRate(fps);
    updateFpsControls();
}

int RecorderToolBarWidget::videoQuality() const
{
    return checkedValue(m_qualityGroup, 0);
}

void RecorderToolBarWidget::setVideoQuality(int quality)
{
    {
        const QSignalBlocker blocker(m_qualityGroup);
        checkValue(m_qualityGroup, quality >= 0 && quality <= 2 ? quality : 1);
    }
    updateQualityControls();
}

void RecorderToolBarWidget::setCaptureControlsEnabled(bool enabled)
{
    m_captureControlsEnabled = enabled;
    for (QToolButton* button : {m_videoFormatButton, m_audioButton, m_inputHintsButton})
        button->setEnabled(enabled);
    updateFpsControls();
    updateQualityControls();
}

void RecorderToolBarWidget::setRecordingControls(bool recording, bool paused, bool awaitingStart, bool sessionActive,
                                                 bool countdownActive)
{
    m_recordingActive = recording;
    // The countdown can be stopped from the same button: it shows the stop icon then.
    const bool stoppable = countdownActive || sessionActive;
    const bool showStop = !awaitingStart;
    m_beginRecordButton->setIcon(recorderIcon(showStop ? "stop" : "record"));
    m_beginRecordButton->setToolTip(UiLanguage::tr(showStop ? "recorder.stop" : "recorder.record"));
    m_beginRecordButton->setEnabled(awaitingStart || stoppable);
    m_beginRecordButton->setVisible(awaitingStart || stoppable);
    m_pauseResumeButton->setEnabled(recording);
    m_pauseResumeButton->setIcon(recorderIcon(paused ? "resume" : "pause"));
    m_pauseResumeButton->setToolTip(UiLanguage::tr(paused ? "recorder.resume" : "recorder.pause"));
    const char* colour = paused ? "#f59e0b" : recording ? "#b00f38" : countdownActive ? "#2563eb" : "#9ca3af";
    m_dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(QLatin1String(colour)));
}

void RecorderToolBarWidget::setElapsedSeconds(int seconds)
{
    const int s = std::max(0, seconds);
    const QString text = s >= 3600 ? QStringLiteral("%1:%2:%3")
                                         .arg(s / 3600, 2, 10, QLatin1Char('0'))
                                         .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                                         .arg(s % 60, 2, 10, QLatin1Char('0'))
                                   : QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    m_durationLabel->setText(text);
}

void RecorderToolBarWidget::setRegionSize(int width, int height)
{
    m_sizeLabel->setText(QStringLiteral("%1 × %2").arg(width).arg(height));
    m_regionSize = QSize(width, height);
    updateCameraSizeActionTexts();
}

void RecorderToolBarWidget::buildCameraMenu()
{
    m_cameraButton = makeMenuButton(QStringLiteral("camera"), UiLanguage::tr("recorder.cameraNone"), &m_cameraMenu);
    auto add = [this](QActionGroup* group, const char* key, const char* name, const QVariant& data) {
        QAction* action = m_cameraMenu->addAction(UiLanguage::tr(key));
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        action->setData(data);
        action->setProperty("_lmTextKey", QLatin1String(key));
        group->addAction(action);
        return action;
    };
    m_cameraToggleGroup = new QActionGroup(this);
    add(m_cameraToggleGroup, "recorder.cameraDisable", "recorderCameraOffAction", QVariant())->setChecked(true);
    add(m_cameraToggleGroup, "recorder.cameraEnable", "recorderCameraOnAction", QVariant());
    m_cameraMenu->addSeparator();
    m_cameraShapeGroup = new QActionGroup(this);
    add(m_cameraShapeGroup, "recorder.shapeRect", "recorderCameraRectAction", QVariant());
    add(m_cameraShapeGroup, "recorder.shapeCircle", "recorderCameraCircleAction", QVariant())->setChecked(true);
    m_cameraMenu->addSeparator();
    m_cameraSizeGroup = new QActionGroup(this);
    add(m_cameraSizeGroup, "recorder.sizeSmall", "recorderCameraSmallAction", 0);
    add(m_cameraSizeGroup, "recorder.sizeMedium", "recorderCameraMediumAction", 1)->setChecked(true);
    add(m_cameraSizeGroup, "recorder.sizeLarge", "recorderCameraLargeAction", 2);
    m_cameraMenu->addSeparator();
    m_cameraCornerGroup = new QActionGroup(this);
    add(m_cameraCornerGroup, "recorder.posTopLeft", "recorderCameraTopLeftAction", 0);
    add(m_cameraCornerGroup, "recorder.posTopRight", "recorderCameraTopRightAction", 1);
    add(m_cameraCornerGroup, "recorder.posBottomLeft", "recorderCameraBottomLeftAction", 2);
    add(m_cameraCornerGroup, "recorder.posBottomRight", "recorderCameraBottomRightAction", 3)->setChecked(true);
    m_cameraDeviceGroup = new QActionGroup(this);

    connect(m_cameraToggleGroup, &QActionGroup::triggered, this,
            [this](QAction*) { applyCameraEnabled(cameraEnabled(), true); });
    connect(m_cameraShapeGroup, &QActionGroup::triggered, this,
            [this](QAction*) { applyCameraShape(cameraShape(), true); });
    connect(m_cameraSizeGroup, &QActionGroup::triggered, this,
            [this](QAction*) { applyCameraSizePreset(cameraSizePreset(), true); });
    connect(m_cameraCornerGroup, &QActionGroup::triggered, this,
            [this](QAction*) { applyCameraCorner(cameraCorner(), true); });
    connect(m_cameraDeviceGroup, &QActionGroup::triggered, this, [this](QAction* action) {
        if (!action) {
            qWarning() << "[ScreenRecorder] camera device group triggered with null action";
            return;
        }
        m_selectedCameraDeviceId = action->data().toByteArray();
        emit cameraDeviceChanged(m_selectedCameraDeviceId);
    });
    updateCameraMenuEnabled();
    updateCameraButtonLabel();
}

bool RecorderToolBarWidget::cameraEnabled() const
{
    const QAction* on = m_cameraToggleGroup->actions().value(1);
    return on && on->isChecked();
}

RecorderCameraShape RecorderToolBarWidget::cameraShape() const
{
    const QAction* circle = m_cameraShapeGroup->actions().value(1);
    return circle && circle->isChecked() ? RecorderCameraShape::Circle : RecorderCameraShape::Rectangle;
}

RecorderCameraSizePreset RecorderToolBarWidget::cameraSizePreset() const
{
    const int value = checkedValue(m_cameraSizeGroup, 1);
    return value == 0 ? RecorderCameraSizePreset::Small
                      : value == 2 ? RecorderCameraSizePreset::Large : RecorderCameraSizePreset::Medium;
}

int RecorderToolBarWidget::cameraCorner() const
{
    const int value = checkedValue(m_cameraCornerGroup, 3);
    return value >= 0 && value <= 2 ? value : 3;
}

void RecorderToolBarWidget::setCameraAvailable(bool available)
{
    m_cameraAvailable = available;
    updateCameraMenuEnabled();
    updateCameraButtonLabel();
}

void RecorderToolBarWidget::updateCameraMenuEnabled()
{
    const bool on = cameraEnabled();
    for (QActionGroup* group : {m_cameraShapeGroup, m_cameraSizeGroup, m_cameraCornerGroup})
        for (QAction* action : group->actions())
            action->setEnabled(on);
    for (QAction* action : m_cameraDeviceGroup->actions())
        action->setEnabled(on && m_cameraDeviceSwitchEnabled);
    for (QAction* action : m_cameraToggleGroup->actions())
        action->setEnabled(true);
    // Without a camera the menu cannot be opened, unless the camera is still switched on from an
    // earlier session: then it stays open for switching the picture off.
    m_cameraButton->setEnabled(m_cameraAvailable || on);
}

void RecorderToolBarWidget::updateCameraButtonLabel()
{
    if (!m_cameraButton) {
        qWarning() << "[ScreenRecorder] updateCameraButtonLabel aborted: button is null";
        return;
    }
    m_cameraButton->setToolTip(UiLanguage::tr(!m_cameraAvailable ? "recorder.cameraNone"
                                              : cameraEnabled()  ? "recorder.cameraOn"
                                                                 : "recorder.cameraOff"));
}

void RecorderToolBarWidget::applyCameraEnabled(bool on, bool notify)
{
    {
        const QSignalBlocker blocker(m_cameraToggleGroup);
        m_cameraToggleGroup->actions().value(1)->setChecked(on);
        m_cameraToggleGroup->actions().value(0)->setChecked(!on);
    }
    updateCameraMenuEnabled();
    updateCameraButtonLabel();
    if (notify)
        emit cameraEnabledChanged(on);
}

void RecorderToolBarWidget::applyCameraShape(RecorderCameraShape shape, bool notify)
{
    {
        const QSignalBlocker blocker(m_cameraShapeGroup);
        m_cameraShapeGroup->actions().value(shape == RecorderCameraShape::Circle ? 1 : 0)->setChecked(true);
    }
    updateCameraSizeActionTexts();
    if (notify) {
        emit cameraShapeChanged(cameraShape());
        applyCameraSizePreset(RecorderCameraSizePreset::Medium, true);
    }
}

void RecorderToolBarWidget::applyCameraSizePreset(RecorderCameraSizePreset preset, bool notify)
{
    const int value = int(preset) == 0 || int(preset) == 2 ? int(preset) : 1;
    {
        const QSignalBlocker blocker(m_cameraSizeGroup);
        checkValue(m_cameraSizeGroup, value);
    }
    if (notify)
        emit cameraSizePresetChanged(RecorderCameraSizePreset(value));
}

void RecorderToolBarWidget::applyCameraCorner(int corner, bool notify)
{
    const int value = RecorderCameraLayout::clampedCorner(corner);
    {
        const QSignalBlocker blocker(m_cameraCornerGroup);
        checkValue(m_cameraCornerGroup, value);
    }
    if (notify)
        emit cameraCornerChanged(value);
}

void RecorderToolBarWidget::setCameraEnabled(bool on)
{
    applyCameraEnabled(on, false);
}

void RecorderToolBarWidget::setCameraShape(RecorderCameraShape shape)
{
    applyCameraShape(shape, false);
}

void RecorderToolBarWidget::setCameraSizePreset(RecorderCameraSizePreset preset)
{
    applyCameraSizePreset(preset, false);
}

void RecorderToolBarWidget::setCameraCorner(int corner)
{
    applyCameraCorner(corner, false);
}

void RecorderToolBarWidget::setCameraDevices(const QList<RecorderCameraDeviceInfo>& devices,
                                             const QByteArray& selectedId)
{
    m_cameraDevices = devices;
    m_selectedCameraDeviceId = selectedId;
    rebuildCameraDeviceActions();
    updateCameraMenuEnabled();
}

void RecorderToolBarWidget::setCameraDeviceSwitchEnabled(bool enabled)
{
    m_cameraDeviceSwitchEnabled = enabled;
    updateCameraMenuEnabled();
}

void RecorderToolBarWidget::rebuildCameraDeviceActions()
{
    if (!m_cameraMenu || !m_cameraDeviceGroup) {
        qWarning() << "[ScreenRecorder] rebuildCameraDeviceActions aborted: menu or group is null";
        return;
    }
    for (QAction* action : m_cameraDeviceGroup->actions()) {
        m_cameraDeviceGroup->removeAction(action);
        m_cameraMenu->removeAction(action);
        action->deleteLater();
    }
    if (m_cameraDeviceSeparator) {
        m_cameraMenu->removeAction(m_cameraDeviceSeparator);
        m_cameraDeviceSeparator->deleteLater();
        m_cameraDeviceSeparator = nullptr;
    }
    if (m_cameraDevices.size() < 2)
        return;
    m_cameraDeviceSeparator = m_cameraMenu->addSeparator();
    const QSignalBlocker blocker(m_cameraDeviceGroup);
    for (const RecorderCameraDeviceInfo& device : std::as_const(m_cameraDevices)) {
        QAction* action = m_cameraMenu->addAction(device.description);
        action->setCheckable(true);
        action->setData(device.id);
        action->setChecked(device.id == m_selectedCameraDeviceId);
        m_cameraDeviceGroup->addAction(action);
    }
    if (!m_cameraDeviceGroup->checkedAction()) {
        QAction* first = m_cameraDeviceGroup->actions().constFirst();
        first->setChecked(true);
        m_selectedCameraDeviceId = first->data().toByteArray();
    }
}

void RecorderToolBarWidget::updateCameraSizeActionTexts()
{
    const QRect region(QPoint(0, 0), m_regionSize);
    for (QAction* action : m_cameraSizeGroup->actions()) {
        const int preset = action->data().toInt();
        action->setText(RecorderCameraOverlayGeometry::presetMenuText(
            UiLanguage::tr(action->property("_lmTextKey").toByteArray().constData()), region, cameraShape(),
            RecorderCameraSizePreset(preset)));
    }
}

QString RecorderToolBarWidget::durationText() const
{
    return m_durationLabel->text();
}

void RecorderToolBarWidget::paintEvent(QPaintEvent*)
{
    // Opaque: without a compositor a translucent corner would be black.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255));
    painter.setPen(QColor(0xd1, 0xd5, 0xdb));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
