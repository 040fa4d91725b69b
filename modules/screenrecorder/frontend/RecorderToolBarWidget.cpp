/*
 * Builds the recorder's tool bar and keeps its menus, tool tips and enabled states consistent with
 * one another. The checked actions of the menu groups hold most of the choices; frame rates,
 * wanted audio and the last video file format are members, so they survive a spell in GIF or WebP
 * mode. A user's pick runs a group's triggered handler, which updates the state, refreshes the
 * dependent controls and then emits the bar's signal. The owner pushes availability and recording
 * state in through setters. Since an animated export changes audio, rates and quality, each format
 * change has to end in updateCaptureControls().
 */
#include "RecorderToolBarWidget.h"

#include "RecorderCameraMenu.h"
#include "RecorderDurationDisplay.h"
#include "RecorderIconFormatButton.h"
#include "RecorderMenuChoices.h"
#include "RecorderToolbarCursorFilter.h"

#include <RecorderFfmpegProbe.h>
#include <platform/DesktopCompositor.h>
#include <velkit/UiLanguage.h>
#include <velkit/VelkitStyle.h>

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

using RecorderMenuChoices::addChoice;
using RecorderMenuChoices::checkedValue;
using RecorderMenuChoices::checkValue;
using RecorderMenuChoices::checkedToolTip;

namespace {

constexpr int kIconSize = 16;
constexpr int kControlSide = 24;
constexpr int kToolBarHeight = 32;
// How long after closing a menu a click on its button is still taken as the click that closed it.
constexpr qint64 kMenuRetractMs = 300;
// These two values are the data of the format actions and what videoFormatChanged() passes on.
// Handlers treat values from 0 up as file formats, so the GIF and WebP choices must stay below 0.
constexpr int kMediaFormatMatroska = 2;
constexpr int kMediaFormatWebm = 6;
const char* const kMenuClosedAtProperty = "recorderMenuClosedAtMs";
// The rates offered in the menu. The fallbacks of the normalizing functions, 60 here and 8 for
// animated exports, have to stay in their lists, or no entry would match them.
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

// The time is stored on the menu itself, so closing one menu does not hold back another that is
// opened right afterwards.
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

// Only on X11 can a compositor be absent, so there it is asked for; other platforms count as
// composited.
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
    // The height is fixed, so adjustSize() changes the width alone.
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

    m_duration = new RecorderDurationDisplay(this);
    layout->addWidget(m_duration, 0, Qt::AlignVCenter);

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
    // Only a starting value: ensureSelectableVideoFormat() at the end of the constructor replaces
    // it if this format cannot be encoded here.
    checkValue(m_videoFormatGroup, kMediaFormatMatroska);
    connect(m_videoFormatGroup, &QActionGroup::triggered, this, [this](QAction* action) {
        if (!action) {
            qWarning() << "[ScreenRecorder] format menu triggered with null action";
            return;
        }
        const int value = action->data().toInt();
        // Only real file formats are remembered, so leaving GIF or WebP leads back to the last
        // one.
        if (value >= 0)
            m_lastVideoFormat = value;
        applyFormatSelection(action);
        updateCaptureControls();
        // The state is complete before the first signal, so a slot that reads gifMode() or
        // videoFrameRate() gets the new values. The mode that ends is reported before the one that
        // begins, so a listener following the signals never has both on.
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
    // Needs the format group from above, because the rates on offer depend on whether the checked
    // format is an animated one.
    rebuildFpsMenu();
    connect(m_fpsGroup, &QActionGroup::triggered, this, [this](QAction* action) {
        if (!action) {
            qWarning() << "[ScreenRecorder] fps group triggered with null action";
            return;
        }
        // A pick changes only the rate of the current kind of export; the other rate is kept for
        // the switch back.
        if (isAnimatedExport())
            m_animatedFrameRate = normalizedAnimatedFrameRate(action->data().toInt());
        else
            m_videoFrameRate = normalizedVideoFrameRate(action->data().toInt());
        // A rate pick does not change the kind of export, so the menu is not rebuilt here, which
        // would delete the very action whose handler is running.
        updateFpsControls();
        emit fpsChanged(videoFrameRate());
    });
    layout->addWidget(m_fpsButton, 0, Qt::AlignVCenter);

    m_qualityButton = makeMenuButton("recorderQualityButton", "quality", "recorder.quality", "recorderQualityMenu",
                                     &m_qualityMenu);
    m_qualityGroup = new QActionGroup(this);
    // The values 0 to 2 run from high to low and index kLevelKeys in updateQualityControls(), so
    // both orders have to match.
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
    // The values are bit sets: 1 is system audio, 2 the microphone, 3 both and 0 none. The handler
    // below and updateAudioEntries() take them apart with & 1 and & 2.
    addChoice(m_audioMenu, m_audioModeGroup, UiLanguage::tr("recorder.audioNone"), 0);
    addChoice(m_audioMenu, m_audioModeGroup, UiLanguage::tr("recorder.audioSystem"), 1);
    addChoice(m_audioMenu, m_audioModeGroup, UiLanguage::tr("recorder.audioMic"), 2);
    addChoice(m_audioMenu, m_audioModeGroup, UiLanguage::tr("recorder.audioBoth"), 3);
    connect(m_audioModeGroup, &QActionGroup::triggered, this, [this](QAction* action) {
        const int value = action->data().toInt();
        m_wantSystemAudio = value & 1;
        m_wantMicrophone = value & 2;
        updateAudioButtonToolTip();
        emit audioSelectionChanged();
    });
    layout->addWidget(m_audioButton, 0, Qt::AlignVCenter);

    m_inputHintsButton = makeMenuButton("recorderInputHintsButton", "input-hints", "recorder.hints", "recorderInputHintsMenu",
                                        &m_inputHintsMenu);
    m_inputHintsGroup = new QActionGroup(this);
    // The row number is the mode stored in the action and sent with inputHintModeChanged(), so
    // moving a row changes what a mode means.
    const char* const hintKeys[][2] = {{"recorder.hintsNone", "recorder.hintsNoneTip"},
                                       {"recorder.hintsMouse", "recorder.hintsMouseTip"},
                                       {"recorder.hintsKeys", "recorder.hintsKeysTip"},
                                       {"recorder.hintsBoth", "recorder.hintsBothTip"}};
    for (int mode = 0; mode < 4; ++mode)
        addChoice(m_inputHintsMenu, m_inputHintsGroup, UiLanguage::tr(hintKeys[mode][0]), mode)
            ->setToolTip(UiLanguage::tr(hintKeys[mode][1]));
    checkValue(m_inputHintsGroup, 0);
    updateInputHintsButtonToolTip();
    connect(m_inputHintsGroup, &QActionGroup::triggered, this, [this](QAction* action) {
        updateInputHintsButtonToolTip();
        emit inputHintModeChanged(action->data().toInt());
    });
    layout->addWidget(m_inputHintsButton, 0, Qt::AlignVCenter);
    m_cameraButton = makeMenuButton("recorderCameraButton", "camera", "recorder.cameraOff", "recorderCameraMenu",
                                    &m_cameraMenu);
    // The camera menu keeps the camera's state and fills m_cameraMenu; the bar passes its signals
    // on, so the owner deals with the bar alone.
    m_camera = new RecorderCameraMenu(m_cameraMenu, m_cameraButton, this);
    connect(m_camera, &RecorderCameraMenu::cameraEnabledChanged, this, &RecorderToolBarWidget::cameraEnabledChanged);
    connect(m_camera, &RecorderCameraMenu::shapeChanged, this, &RecorderToolBarWidget::cameraShapeChanged);
    connect(m_camera, &RecorderCameraMenu::sizePresetChanged, this, &RecorderToolBarWidget::cameraSizePresetChanged);
    connect(m_camera, &RecorderCameraMenu::cornerChanged, this, &RecorderToolBarWidget::cameraCornerChanged);
    connect(m_camera, &RecorderCameraMenu::deviceChanged, this, &RecorderToolBarWidget::cameraDeviceChanged);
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
    // Nothing can be paused yet; setRecordingControls() enables it once a recording runs.
    m_pauseResumeButton->setEnabled(false);
    m_closeButton = makeButton("recorderCloseButton", "tool-close", "recorder.close");
    // Runs after the last button is made, because it sizes them all and uses m_duration without a
    // check.
    applyMetrics();
    connect(m_beginRecordButton, &QPushButton::clicked, this, &RecorderToolBarWidget::beginRecordRequested);
    connect(m_pauseResumeButton, &QPushButton::clicked, this, &RecorderToolBarWidget::pauseResumeRequested);
    connect(m_closeButton, &QPushButton::clicked, this, &RecorderToolBarWidget::closeRequested);
    // The order matters: first the entries learn what can be encoded, then a disabled choice is
    // replaced, and only then do tool tip, audio, rates and quality follow the final format.
    updateVideoFormatAvailability();
    ensureSelectableVideoFormat();
    applyFormatSelection(m_videoFormatGroup->checkedAction());
    updateCaptureControls();
    updateDurationToolTip(false);
    // Tool tips show although the bar is never the active window.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Reaches only the children that exist now, so it comes after all controls have been made.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_AlwaysShowToolTips);
    installRecorderToolbarCursorSupport(this);
}

// The camera button is sized apart because syncFormatButtonHeights() does not include it.
void RecorderToolBarWidget::applyMetrics()
{
    m_duration->applyMetrics(kControlSide);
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
    // The layout does not resize the bar by itself, so its width is refitted after each change of
    // a button.
    adjustSize();
}

void RecorderToolBarWidget::updateDurationToolTip(bool recording)
{
    m_duration->updateToolTip(recording);
}

// Opens the menu below its button or closes it if it is open. A click on the button while its menu
// is open may already have closed the menu by the time it arrives here, which the stored closing
// time reveals.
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
    // A menu closed at 1000 ms stays closed for a click handled at 1080, since 80 is below 300; a
    // click at 1400 opens it again. A menu that was never open has no such property and passes.
    if (closedAt.isValid() && QDateTime::currentMSecsSinceEpoch() - closedAt.toLongLong() < kMenuRetractMs)
        return;
    hideOtherPopupMenus(menu);
    // The point is the button's lower left corner, so the menu hangs from the button.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// Runs before a menu opens, so at most one of the bar's menus is up. Null entries are skipped.
void RecorderToolBarWidget::hideOtherPopupMenus(QMenu* keep)
{
    for (QMenu* menu : {m_videoFormatMenu, m_fpsMenu, m_qualityMenu, m_audioMenu, m_inputHintsMenu, m_cameraMenu}) {
        if (menu && menu != keep && menu->isVisible())
            menu->hide();
    }
}

// A rate that is not on offer becomes 60, so 25 gives 60 while 24 stays.
int RecorderToolBarWidget::normalizedVideoFrameRate(int fps)
{
    return kVideoRates.contains(fps) ? fps : 60;
}

// Here the fallback is 8, so a video rate such as 30 gives 8.
int RecorderToolBarWidget::normalizedAnimatedFrameRate(int fps)
{
    return kAnimatedRates.contains(fps) ? fps : 8;
}

// What can be encoded is asked again at each show, and the selection is corrected before the user
// sees the bar.
void RecorderToolBarWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateVideoFormatAvailability();
    ensureSelectableVideoFormat();
    syncFormatButtonHeights();
}

// Enables each format by what the FFmpeg probe reports and puts the reason for a disabled one into
// its tool tip. The checked entry may end up disabled, so ensureSelectableVideoFormat() has to
// follow.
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

// Keeps a checked format that is enabled, otherwise takes the first enabled entry in menu order:
// WebM, MKV, GIF, WebP. If MKV was checked and cannot be encoded but WebM can, WebM is checked and
// m_lastVideoFormat becomes 6. With nothing enabled the selection stays as it is.
void RecorderToolBarWidget::ensureSelectableVideoFormat()
{
    const QAction* checked = m_videoFormatGroup->checkedAction();
    if (checked && checked->isEnabled())
        return;
    for (QAction* action : m_videoFormatGroup->actions()) {
        if (!action->isEnabled())
            continue;
        // This is a correction and not a user's pick, so the group's signals are held back.
        const QSignalBlocker blocker(m_videoFormatGroup);
        action->setChecked(true);
        // A fallback to GIF or WebP leaves the last file format untouched.
        if (action->data().toInt() >= 0)
            m_lastVideoFormat = action->data().toInt();
        applyFormatSelection(action);
        updateCaptureControls();
        return;
    }
}

// Touches nothing but the button's tool tip. A value with no known name gets the general text.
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

// Needed after each change of format, because all three groups depend on whether the export is
// animated.
void RecorderToolBarWidget::updateCaptureControls()
{
    updateAudioEntries();
    updateFpsControls();
    updateQualityControls();
}

// The menu is rebuilt only when the export changed between video and animated or the group is
// empty; otherwise the check, tool tips and enabled states are refreshed on the existing actions.
void RecorderToolBarWidget::updateFpsControls()
{
    if (m_fpsMenuAnimated != isAnimatedExport() || m_fpsGroup->actions().isEmpty())
        rebuildFpsMenu();
    {
        // The check is set from the stored rate, so the group must not report it as a pick.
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
    // A level outside 0 to 2 reads as high, which keeps the table access in range.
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

// Makes a button and its menu, both children of the bar, which deletes them. The menu is handed
// back through the last parameter, so the caller's member is set before entries are added to it.
RecorderIconFormatButton* RecorderToolBarWidget::makeMenuButton(const char* name, const char* icon,
                                                                const char* tipKey, const char* menuName,
                                                                QMenu** menu)
{
    auto* button = new RecorderIconFormatButton(QLatin1String(name), recorderIconPath(icon), this);
    button->setToolTip(UiLanguage::tr(tipKey));
    *menu = new QMenu(this);
    (*menu)->setObjectName(QLatin1String(menuName));
    wireMenuRetractGuard(*menu);
    // The click handler captures the menu itself, not the address of the caller's pointer.
    QMenu* opened = *menu;
    button->onClicked = [this, opened, button] { togglePopupMenu(opened, button); };
    return button;
}

// Replaces all rate actions by those of the current kind of export and checks the rate remembered
// for it.
void RecorderToolBarWidget::rebuildFpsMenu()
{
    // actions() returns a list by value, so taking actions out of the group does not disturb the
    // loop. Deleting an action also removes it from the menu.
    for (QAction* action : m_fpsGroup->actions()) {
        m_fpsGroup->removeAction(action);
        delete action;
    }
    const bool animated = isAnimatedExport();
    // Remembered so that updateFpsControls() can tell when the entries no longer fit the export.
    m_fpsMenuAnimated = animated;
    const QSignalBlocker blocker(m_fpsGroup);
    for (int rate : std::as_const(animated ? kAnimatedRates : kVideoRates))
        addChoice(m_fpsMenu, m_fpsGroup, QStringLiteral("%1 FPS").arg(rate), rate);
    checkValue(m_fpsGroup, animated ? m_animatedFrameRate : m_videoFrameRate);
}

// Enables each entry only if every source it needs is there. With a microphone but no system
// audio, 0 and 2 can be picked while 1 and 3 cannot. An animated export has no sound, so all
// entries are disabled.
void RecorderToolBarWidget::updateAudioEntries()
{
    const bool animated = isAnimatedExport();
    const QList<QAction*> actions = m_audioModeGroup->actions();
    for (QAction* action : actions) {
        const int value = action->data().toInt();
        const bool needsSystem = value & 1;
        const bool needsMic = value & 2;
        const bool systemMissing = needsSystem && !m_systemAudioAvailable;
        const bool micMissing = needsMic && !m_microphoneAvailable;
        action->setEnabled(!animated && !systemMissing && !micMissing);
        // An entry says why it cannot be picked.
        const char* tipKey = animated                     ? "recorder.animatedNoAudio"
            : value == 0                                  ? "recorder.audioNoneTip"
            : value == 3 && (systemMissing || micMissing) ? "recorder.unavailable"
            : value == 3                                  ? "recorder.audioBoth"
            : value == 1                                  ? (systemMissing ? "recorder.noSystemAudio" : "recorder.audioSystem")
                                                          : (micMissing ? "recorder.noMic" : "recorder.audioMicTip");
        action->setToolTip(UiLanguage::tr(tipKey));
    }
    // The check shows what will be captured, not what was wanted. If both are wanted and system
    // audio is missing, 2 is checked while m_wantSystemAudio stays true, so the check returns to 3
    // once system audio is available.
    const int selection = (captureSystemAudio() ? 1 : 0) | (captureMicrophone() ? 2 : 0);
    checkValue(m_audioModeGroup, selection);
    updateAudioButtonToolTip();
    m_audioButton->setInteractionEnabled(m_captureControlsEnabled && !animated);
}

void RecorderToolBarWidget::updateAudioButtonToolTip()
{
    m_audioButton->setToolTip(isAnimatedExport() ? UiLanguage::tr("recorder.animatedNoAudio")
                                                 : checkedToolTip(m_audioModeGroup, UiLanguage::tr("recorder.audio")));
}

void RecorderToolBarWidget::updateInputHintsButtonToolTip()
{
    m_inputHintsButton->setToolTip(checkedToolTip(m_inputHintsGroup, UiLanguage::tr("recorder.hints")));
}

// True only for a wanted and available source in a video export. The wish itself is left alone, so
// the sound returns after a GIF or WebP export.
bool RecorderToolBarWidget::captureMicrophone() const
{
    return m_wantMicrophone && m_microphoneAvailable && !isAnimatedExport();
}

bool RecorderToolBarWidget::captureSystemAudio() const
{
    return m_wantSystemAudio && m_systemAudioAvailable && !isAnimatedExport();
}

// The wish is stored even if a source is missing; it takes effect when setAudioAvailability()
// reports that source.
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
    // A mode outside 0 to 3 selects no hints.
    checkValue(m_inputHintsGroup, mode >= 0 && mode <= 3 ? mode : 0);
    updateInputHintsButtonToolTip();
}

// The checked action decides, so there is no separate flag to keep in step. With nothing checked
// the last file format stands in.
bool RecorderToolBarWidget::gifMode() const
{
    return checkedValue(m_videoFormatGroup, m_lastVideoFormat) == kGifChoice;
}

bool RecorderToolBarWidget::webpMode() const
{
    return checkedValue(m_videoFormatGroup, m_lastVideoFormat) == kWebpChoice;
}

// Turning the mode off returns to the last file format whichever entry was checked, WebP included.
// When changing from one animated mode to the other, turn the old one off before turning the new
// one on.
void RecorderToolBarWidget::setGifMode(bool on)
{
    {
        const QSignalBlocker blocker(m_videoFormatGroup);
        checkValue(m_videoFormatGroup, on ? kGifChoice : m_lastVideoFormat);
    }
    applyFormatSelection(m_videoFormatGroup->checkedAction());
    updateCaptureControls();
}

// Works like setGifMode(), with the same order for a change between the two modes.
void RecorderToolBarWidget::setWebpMode(bool on)
{
    {
        const QSignalBlocker blocker(m_videoFormatGroup);
        checkValue(m_videoFormatGroup, on ? kWebpChoice : m_lastVideoFormat);
    }
    applyFormatSelection(m_videoFormatGroup->checkedAction());
    updateCaptureControls();
}

// Stays a video file format even while GIF or WebP is checked, so ask gifMode() and webpMode() as
// well.
int RecorderToolBarWidget::videoFileFormat() const
{
    return m_lastVideoFormat;
}

// Any value other than Matroska becomes WebM, so 2 stays 2 and 4 becomes 6. It also leaves GIF or
// WebP mode.
void RecorderToolBarWidget::setVideoFileFormat(int format)
{
    m_lastVideoFormat = format == kMediaFormatMatroska ? kMediaFormatMatroska : kMediaFormatWebm;
    {
        const QSignalBlocker blocker(m_videoFormatGroup);
        checkValue(m_videoFormatGroup, m_lastVideoFormat);
    }
    applyFormatSelection(m_videoFormatGroup->checkedAction());
    updateCaptureControls();
    // Comes last because it may replace the format just set with one that can be encoded here;
    // videoFileFormat() then returns that one.
    ensureSelectableVideoFormat();
}

int RecorderToolBarWidget::videoFrameRate() const
{
    return isAnimatedExport() ? m_animatedFrameRate : m_videoFrameRate;
}

// Stores the rate for video exports even during an animated one, where the menu goes on showing
// the animated rate.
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

// A level outside 0 to 2 becomes 1, the middle one, whereas videoQuality() falls back to 0 when
// nothing is checked.
void RecorderToolBarWidget::setVideoQuality(int quality)
{
    {
        const QSignalBlocker blocker(m_qualityGroup);
        checkValue(m_qualityGroup, quality >= 0 && quality <= 2 ? quality : 1);
    }
    updateQualityControls();
}

// Format and input hints depend on this flag alone and are switched directly. Audio, rates and
// quality go through their update methods, two of which also weigh whether the export is animated,
// so enabling does not open the audio or quality menu for a GIF.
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

// Derives the buttons from the recorder's state. Waiting for the start shows the record icon, a
// countdown or a session the stop icon, and with none of the three the button is disabled and
// hidden. The pause button depends on recording alone. In a pause, recording and paused are both
// true, so the duration display is told that the recording has started but is not active.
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
    m_duration->showState(active, started);
    // The record button may just have appeared or gone, so the bar's width is fitted again.
    adjustSize();
}

void RecorderToolBarWidget::setElapsedSeconds(int seconds)
{
    m_duration->setElapsedSeconds(seconds);
}

// From here on the region and camera calls go straight to m_camera, which holds that state, so no
// copy in the bar can fall out of step.
void RecorderToolBarWidget::setRegionSize(const QSize& size)
{
    m_camera->setRegionSize(size);
}

bool RecorderToolBarWidget::isCameraAvailable() const
{
    return m_camera->isAvailable();
}

QByteArray RecorderToolBarWidget::cameraDeviceId() const
{
    return m_camera->deviceId();
}

bool RecorderToolBarWidget::cameraEnabled() const
{
    return m_camera->cameraEnabled();
}

RecorderCameraShape RecorderToolBarWidget::cameraShape() const
{
    return m_camera->shape();
}

RecorderCameraSizePreset RecorderToolBarWidget::cameraSizePreset() const
{
    return m_camera->sizePreset();
}

int RecorderToolBarWidget::cameraCorner() const
{
    return m_camera->corner();
}

void RecorderToolBarWidget::setCameraAvailable(bool available)
{
    m_camera->setAvailable(available);
}

void RecorderToolBarWidget::setCameraEnabled(bool on)
{
    m_camera->setCameraEnabled(on);
}

void RecorderToolBarWidget::setCameraShape(RecorderCameraShape shape)
{
    m_camera->setShape(shape);
}

void RecorderToolBarWidget::setCameraSizePreset(RecorderCameraSizePreset preset)
{
    m_camera->setSizePreset(preset);
}

void RecorderToolBarWidget::setCameraCorner(int corner)
{
    m_camera->setCorner(corner);
}

void RecorderToolBarWidget::setCameraDevices(const QList<RecorderCameraDeviceInfo>& devices,
                                             const QByteArray& selectedId)
{
    m_camera->setDevices(devices, selectedId);
}

void RecorderToolBarWidget::setCameraDeviceSwitchEnabled(bool enabled)
{
    m_camera->setDeviceSwitchEnabled(enabled);
}

QLabel* RecorderToolBarWidget::durationLabel() const
{
    return m_duration->label();
}

RecorderBreathingDot* RecorderToolBarWidget::breathingDot() const
{
    return m_duration->dot();
}

QString RecorderToolBarWidget::durationText() const
{
    return m_duration->text();
}

void RecorderToolBarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_translucent) {
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(0xd6, 0xd6, 0xd6));
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so it is
        // shrunk by one to keep the right and bottom edges visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode replaces the pixels and really clears them. In the normal mode, painting a
    // transparent colour changes nothing, and old content would stay in the corners. The mode is
    // set back before the body is drawn so that its smoothed edge blends.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(QColor(0xd6, 0xd6, 0xd6), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 5, 5, Qt::AbsoluteSize);
}
