#include "RecorderToolBarWidget.h"

#include "RecorderBreathingDot.h"
#include "RecorderCameraOverlayGeometry.h"
#include "RecorderIconFormatButton.h"
#include "RecorderToolbarCursorFilter.h"

#include <RecorderFfmpegProbe.h>
#include <platform/DesktopCompositor.h>
#include <velkit/UiLanguage.h>
#include <velkit/VelkitStyle.h>

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QDebug>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr int kIconSize = 16;
constexpr int kControlSide = 24;
constexpr int kToolBarHeight = 32;
constexpr int kDotWidth = 10;
constexpr int kDurationSpacing = 4;
constexpr qint64 kMenuRetractMs = 300;
constexpr int kMediaFormatMatroska = 2;
constexpr int kMediaFormatWebm = 6;
const char* const kMenuClosedAtProperty = "recorderMenuClosedAtMs";
const QList<int> kVideoRates{15, 24, 30, 60};
const QList<int> kAnimatedRates{5, 8, 10, 12, 15};

QString recorderIconPath(const char* name)
{
    return QStringLiteral(":/ScreenRecorder/resource/icons/%1.png").arg(QLatin1String(name));
}

QIcon recorderIcon(const char* name)
{
    return QIcon(recorderIconPath(name));
}

void applyDurationLabelColor(QLabel* label, const QColor& colour)
{
    if (!label) {
        qWarning() << "[ScreenRecorder] applyDurationLabelColor with null label";
        return;
    }
    QPalette palette = label->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::WindowText, QBrush(colour));
        palette.setBrush(group, QPalette::Text, QBrush(colour));
    }
    label->setPalette(palette);
}

// Wide enough for "00:00:00", so the label and the bar keep their width when hours appear.
int durationLabelFixedWidth()
{
    QFont font(defaultUiFontFamily());
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return QFontMetrics(font).horizontalAdvance(QStringLiteral("00:00:00"));
}

void setFixedToolWidth(QWidget* widget, int width)
{
    if (!widget) {
        qWarning() << "[ScreenRecorder] setFixedToolWidth aborted: widget is null";
        return;
    }
    widget->setMinimumWidth(width);
    widget->setMaximumWidth(width);
    widget->setSizePolicy(QSizePolicy::Fixed, widget->sizePolicy().verticalPolicy());
}

void setFixedToolButtonSize(QAbstractButton* button, int size)
{
    if (!button) {
        qWarning() << "[ScreenRecorder] setFixedToolButtonSize aborted: button is null";
        return;
    }
    button->setMinimumSize(size, size);
    button->setMaximumSize(size, size);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void markMenuJustClosed(QMenu* menu)
{
    if (!menu) {
        qWarning() << "[ScreenRecorder] markMenuJustClosed aborted: menu is null";
        return;
    }
    menu->setProperty(kMenuClosedAtProperty, QDateTime::currentMSecsSinceEpoch());
}

// The click on an option button that closes its open menu reaches the button as well; the
// close time lets that click leave the menu closed.
void wireMenuRetractGuard(QMenu* menu)
{
    if (!menu) {
        qWarning() << "[ScreenRecorder] wireMenuRetractGuard aborted: menu is null";
        return;
    }
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] { markMenuJustClosed(menu); });
}

bool translucentByDefault()
{
    return QGuiApplication::platformName() != QLatin1String("xcb") || DesktopCompositor::isCompositing();
}

} // namespace

RecorderToolBarWidget::RecorderToolBarWidget(QWidget* parent) : RecorderToolBarWidget(translucentByDefault(), parent)
{
}

RecorderToolBarWidget::RecorderToolBarWidget(bool translucent, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_translucent(translucent)
{
    setWindowTitle(QStringLiteral("LMScreen recorder tool bar"));
    // The application being recorded keeps the keyboard: showing the bar or clicking it never
    // takes the focus (Esc works through an application-wide shortcut).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    // Without a compositor a translucent corner would show black: the bar is then square.
    setAttribute(Qt::WA_TranslucentBackground, m_translucent);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(false);
    setFixedHeight(kToolBarHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("recorderToolbarWindow"));
    applyVelkitStyleSheet(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(4);
    layout->setAlignment(Qt::AlignVCenter);
    // The bar is 32 high with its 24-pixel controls centred. A fixed-size layout would shrink
    // it to its own 28-pixel hint, so the width follows the layout through adjustSize() at each
    // change instead (a hidden record button, a new size of an option button).

    m_durationContainer = new QWidget(this);
    m_durationContainer->setObjectName(QStringLiteral("recorderDurationContainer"));
    m_durationContainer->setAttribute(Qt::WA_Hover);
    auto* durationLayout = new QHBoxLayout(m_durationContainer);
    durationLayout->setContentsMargins(0, 0, 0, 0);
    durationLayout->setSpacing(kDurationSpacing);
    durationLayout->setAlignment(Qt::AlignVCenter);
    m_breathingDot = new RecorderBreathingDot(m_durationContainer);
    durationLayout->addWidget(m_breathingDot, 0, Qt::AlignVCenter);
    m_durationLabel = new QLabel(QStringLiteral("00:00"), m_durationContainer);
    m_durationLabel->setObjectName(QStringLiteral("recorderDurationLabel"));
    m_durationLabel->setAttribute(Qt::WA_Hover);
    applyDurationLabelColor(m_durationLabel, QColor::fromRgb(kRecorderIdleCounterColor));
    durationLayout->addWidget(m_durationLabel, 0, Qt::AlignVCenter);
    layout->addWidget(m_durationContainer, 0, Qt::AlignVCenter);

    m_videoFormatButton = makeMenuButton("recorderVideoFormatButton", "video", "recorder.format", "recorderVideoFormatMenu",
                                         &m_videoFormatMenu);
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
    layout->addWidget(m_videoFormatButton, 0, Qt::AlignVCenter);

    m_fpsButton = makeMenuButton("recorderFpsButton", "fps", "recorder.fps", "recorderFpsMenu", &m_fpsMenu);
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
    layout->addWidget(m_fpsButton, 0, Qt::AlignVCenter);

    m_qualityButton = makeMenuButton("recorderQualityButton", "quality", "recorder.quality", "recorderQualityMenu",
                                     &m_qualityMenu);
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
    layout->addWidget(m_qualityButton, 0, Qt::AlignVCenter);

    m_audioButton = makeMenuButton("recorderAudioButton", "audio", "recorder.audio", "recorderAudioMenu", &m_audioMenu);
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
    layout->addWidget(m_audioButton, 0, Qt::AlignVCenter);

    m_inputHintsButton = makeMenuButton("recorderInputHintsButton", "input-hints", "recorder.hints", "recorderInputHintsMenu",
                                        &m_inputHintsMenu);
    m_inputHintsGroup = new QActionGroup(this);
    addChoice(m_inputHintsMenu, m_inputHintsGroup, UiLanguage::tr("recorder.hintsNone"), 0);
    addChoice(m_inputHintsMenu, m_inputHintsGroup, UiLanguage::tr("recorder.hintsMouse"), 1);
    addChoice(m_inputHintsMenu, m_inputHintsGroup, UiLanguage::tr("recorder.hintsKeys"), 2);
    addChoice(m_inputHintsMenu, m_inputHintsGroup, UiLanguage::tr("recorder.hintsBoth"), 3);
    checkValue(m_inputHintsGroup, 0);
    connect(m_inputHintsGroup, &QActionGroup::triggered, this,
            [this](QAction* action) { emit inputHintModeChanged(action->data().toInt()); });
    layout->addWidget(m_inputHintsButton, 0, Qt::AlignVCenter);
    buildCameraMenu();
    layout->addWidget(m_cameraButton, 0, Qt::AlignVCenter);

    auto makeButton = [this, layout](const char* name, const char* icon, const char* tipKey) {
        auto* button = new QPushButton(this);
        button->setObjectName(QLatin1String(name));
        button->setIcon(recorderIcon(icon));
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setToolTip(UiLanguage::tr(tipKey));
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    m_beginRecordButton = makeButton("recorderBeginRecordButton", "record", "recorder.record");
    m_pauseResumeButton = makeButton("recorderPauseResumeButton", "pause", "recorder.pause");
    m_pauseResumeButton->setEnabled(false);
    m_closeButton = makeButton("recorderCloseButton", "tool-close", "recorder.close");
    applyMetrics();
    connect(m_beginRecordButton, &QPushButton::clicked, this, &RecorderToolBarWidget::beginRecordRequested);
    connect(m_pauseResumeButton, &QPushButton::clicked, this, &RecorderToolBarWidget::pauseResumeRequested);
    connect(m_closeButton, &QPushButton::clicked, this, &RecorderToolBarWidget::closeRequested);
    updateVideoFormatAvailability();
    ensureSelectableVideoFormat();
    applyFormatSelection(m_videoFormatGroup->checkedAction());
    updateCaptureControls();
    updateDurationToolTip(false);
    // Tool tips show although the bar is never the active window.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_AlwaysShowToolTips);
    installRecorderToolbarCursorSupport(this);
}

void RecorderToolBarWidget::applyMetrics()
{
    const int labelWidth = durationLabelFixedWidth();
    // The sheet's own minimum width comes with the polish; polish first so ours holds.
    m_durationLabel->ensurePolished();
    setFixedToolWidth(m_durationLabel, labelWidth);
    m_breathingDot->setFixedSize(kDotWidth, kControlSide);
    m_durationContainer->setFixedSize(labelWidth + kDotWidth + kDurationSpacing, kControlSide);
    m_durationLabel->setFixedHeight(kControlSide);
    for (QPushButton* button : {m_closeButton, m_beginRecordButton})
        setFixedToolButtonSize(button, kControlSide);
    syncFormatButtonHeights();
    updateOptionButtonSize(m_cameraButton);
    setFixedToolButtonSize(m_pauseResumeButton, kControlSide);
}

void RecorderToolBarWidget::syncFormatButtonHeights()
{
    for (RecorderIconFormatButton* button :
         {m_videoFormatButton, m_fpsButton, m_qualityButton, m_audioButton, m_inputHintsButton})
        updateOptionButtonSize(button);
}

void RecorderToolBarWidget::updateOptionButtonSize(RecorderIconFormatButton* button)
{
    if (!button) {
        qWarning() << "[ScreenRecorder] updateOptionButtonSize skipped: button is null";
        return;
    }
    button->setFixedSize(kControlSide, kControlSide);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    adjustSize();
}

void RecorderToolBarWidget::updateDurationToolTip(bool recording)
{
    const QString tip = UiLanguage::tr(recording ? "recorder.recording" : "recorder.duration");
    for (QWidget* widget : {m_durationContainer, static_cast<QWidget*>(m_durationLabel),
                            static_cast<QWidget*>(m_breathingDot)})
        widget->setToolTip(tip);
}

void RecorderToolBarWidget::togglePopupMenu(QMenu* menu, QWidget* button)
{
    if (!menu || !button) {
        qWarning() << "[ScreenRecorder] togglePopupMenu aborted: menu or button is null";
        return;
    }
    if (menu->isVisible()) {
        menu->hide();
        return;
    }
    const QVariant closedAt = menu->property(kMenuClosedAtProperty);
    if (closedAt.isValid() && QDateTime::currentMSecsSinceEpoch() - closedAt.toLongLong() < kMenuRetractMs)
        return;
    hideOtherPopupMenus(menu);
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void RecorderToolBarWidget::hideOtherPopupMenus(QMenu* keep)
{
    for (QMenu* menu : {m_videoFormatMenu, m_fpsMenu, m_qualityMenu, m_audioMenu, m_inputHintsMenu, m_cameraMenu}) {
        if (menu && menu != keep && menu->isVisible())
            menu->hide();
    }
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
    syncFormatButtonHeights();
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
    m_fpsButton->setInteractionEnabled(m_captureControlsEnabled);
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
    m_qualityButton->setInteractionEnabled(m_captureControlsEnabled && !animated);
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

RecorderIconFormatButton* RecorderToolBarWidget::makeMenuButton(const char* name, const char* icon,
                                                                const char* tipKey, const char* menuName,
                                                                QMenu** menu)
{
    auto* button = new RecorderIconFormatButton(QLatin1String(name), recorderIconPath(icon), this);
    button->setToolTip(UiLanguage::tr(tipKey));
    *menu = new QMenu(this);
    (*menu)->setObjectName(QLatin1String(menuName));
    wireMenuRetractGuard(*menu);
    QMenu* opened = *menu;
    button->onClicked = [this, opened, button] { togglePopupMenu(opened, button); };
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
    m_audioButton->setInteractionEnabled(m_captureControlsEnabled && !animated);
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
    for (RecorderIconFormatButton* button : {m_videoFormatButton, m_inputHintsButton})
        button->setInteractionEnabled(enabled);
    m_inputHintsMenu->setEnabled(enabled);
    updateAudioEntries();
    updateFpsControls();
    updateQualityControls();
}

void RecorderToolBarWidget::setRecordingControls(bool recording, bool paused, bool awaitingStart, bool sessionActive,
                                                 bool countdownActive)
{
    m_pauseResumeButton->setEnabled(recording);
    m_pauseResumeButton->setIcon(recorderIcon(paused ? "resume" : "pause"));
    m_pauseResumeButton->setToolTip(UiLanguage::tr(paused ? "recorder.resume" : "recorder.pause"));
    m_pauseResumeButton->setCursor(recording ? Qt::PointingHandCursor : Qt::ArrowCursor);

    // The countdown can be stopped from the same button: it shows the stop icon then.
    const bool stoppable = countdownActive || sessionActive;
    const bool usable = awaitingStart || stoppable;
    m_beginRecordButton->setIcon(recorderIcon(awaitingStart ? "record" : "stop"));
    m_beginRecordButton->setToolTip(UiLanguage::tr(awaitingStart ? "recorder.record" : "recorder.stop"));
    m_beginRecordButton->setEnabled(usable);
    m_beginRecordButton->setVisible(usable);
    m_beginRecordButton->setCursor(usable ? Qt::PointingHandCursor : Qt::ArrowCursor);

    const bool active = recording && !paused;
    const bool started = sessionActive || recording;
    m_breathingDot->setBreathing(active);
    m_breathingDot->setSessionStarted(started);
    updateDurationToolTip(active);
    applyDurationLabelColor(m_durationLabel, QColor::fromRgb(active    ? kRecorderIndicatorColor
                                                             : started ? kRecorderPausedCounterColor
                                                                       : kRecorderIdleCounterColor));
    m_durationLabel->setProperty("recordingActive", active);
    m_durationLabel->setProperty("sessionStarted", started);
    adjustSize();
}

void RecorderToolBarWidget::setElapsedSeconds(int seconds)
{
    const int s = std::max(0, seconds);
    const QString text = s >= 3600 ? QStringLiteral("%1:%2:%3")
                                         .arg(s / 3600, 2, 10, QLatin1Char('0'))
                                         .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                                         .arg(s % 60, 2, 10, QLatin1Char('0'))
                                   : QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    if (!m_durationLabel) {
        qWarning() << "[ScreenRecorder] setElapsedSeconds aborted: durationLabel is null";
        return;
    }
    m_durationLabel->setText(text);
}

void RecorderToolBarWidget::setRegionSize(const QSize& size)
{
    m_regionSize = size;
    updateCameraSizeActionTexts();
}

void RecorderToolBarWidget::buildCameraMenu()
{
    m_cameraButton = makeMenuButton("recorderCameraButton", "camera", "recorder.cameraOff", "recorderCameraMenu", &m_cameraMenu);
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
    m_cameraButton->setInteractionEnabled(m_cameraAvailable || on);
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
    QPainter painter(this);
    if (!m_translucent) {
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(0xd6, 0xd6, 0xd6));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(QColor(0xd6, 0xd6, 0xd6), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 5, 5, Qt::AbsoluteSize);
}
