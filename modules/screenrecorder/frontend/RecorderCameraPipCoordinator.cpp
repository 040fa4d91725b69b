/*
 * Runs the camera picture between the tool bar, the camera window, the frame source and the
 * recorder controller. A tool bar change arrives in one of the apply methods, which updates the
 * layout, passes it to the window if there is one, saves it and syncs. The sync reads the window's
 * real geometry and layout back and hands them to the controller. The window and the source are
 * created together in startCameraPip and deleted together in stopCameraPip. The tool bar has to be
 * set before settings are loaded into it or its signals are connected.
 */
#include "RecorderCameraPipCoordinator.h"

#include "RecorderCameraPipWidget.h"
#include "RecorderCapabilities.h"
#include "RecorderController.h"
#include "RecorderPreferencesStore.h"
#include "RecorderToolBarWidget.h"

#include <RecorderCameraCapture.h>

#include <QCameraDevice>
#include <QDebug>
#include <QMediaDevices>

// The preferences are kept by reference and must outlive this object. The region callback is
// called without a test, so it must not be empty.
RecorderCameraPipCoordinator::RecorderCameraPipCoordinator(RecorderController* controller,
                                                           const RecorderPreferencesStore& preferences,
                                                           std::function<QRect()> selectionRegion, QObject* parent)
    : QObject(parent), m_controller(controller), m_preferencesStore(preferences),
      m_selectionRegion(std::move(selectionRegion))
{
}

// The window and the source are created without a parent, so nothing else in the Qt object tree
// deletes them.
RecorderCameraPipCoordinator::~RecorderCameraPipCoordinator()
{
    delete m_cameraPip;
    m_cameraPip = nullptr;
    delete m_cameraCapture;
    m_cameraCapture = nullptr;
}

void RecorderCameraPipCoordinator::notifyWindowsChanged()
{
    if (m_windowsChanged)
        m_windowsChanged();
}

// The region is asked for afresh on each call. While it is empty the window stays where it was.
void RecorderCameraPipCoordinator::followSelection()
{
    const QRect selection = m_selectionRegion();
    if (!m_cameraPip || selection.isEmpty())
        return;
    m_cameraPip->setSelectionRectGlobal(selection);
    syncCameraPipToController();
}

void RecorderCameraPipCoordinator::showRecordingChrome()
{
    if (!m_cameraPip)
        return;
    m_cameraPip->setRecordingChrome(true);
    m_cameraPip->raise();
}

void RecorderCameraPipCoordinator::populateCameraDevices()
{
    if (!m_toolBar) {
        qWarning() << "[ScreenRecorder] populateCameraDevices aborted: recordToolbar is null";
        return;
    }
    QList<RecorderCameraDeviceInfo> devices;
    // Fake capture lists one made-up device and leaves the system's cameras unasked.
    if (RecorderCameraCapture::useFakeCaptureForTesting()) {
        devices.append({QByteArrayLiteral("fake"), QStringLiteral("测试摄像头")});
    } else {
        for (const QCameraDevice& device : QMediaDevices::videoInputs())
            devices.append({device.id(), device.description()});
    }
    // A stored device id is offered as it is, even if that camera is not in the list; the first
    // camera is taken only when none is stored.
    QByteArray selected = m_cameraLayout.deviceId;
    if (selected.isEmpty() && !devices.isEmpty())
        selected = devices.constFirst().id;
    m_toolBar->setCameraDevices(devices, selected);
    // The tool bar has the final say on the selected device, so its answer is read back into the
    // layout.
    m_cameraLayout.deviceId = m_toolBar->cameraDeviceId();
}

void RecorderCameraPipCoordinator::loadRecorderCameraSettings()
{
    m_preferencesStore.loadCameraSettings(m_toolBar, &m_cameraLayout);
    if (!m_toolBar)
        return;
    m_toolBar->setCameraAvailable(RecorderCapabilities::isCameraCaptureAvailable());
    // Needs the loaded layout, because the stored device id decides which entry is selected.
    populateCameraDevices();
    m_toolBar->setCameraEnabled(m_cameraLayout.enabled);
    m_toolBar->setCameraShape(m_cameraLayout.shape);
    m_toolBar->setCameraSizePreset(m_cameraLayout.sizePreset);
    m_toolBar->setCameraCorner(m_cameraLayout.cornerAnchor);
}

// Call it once per tool bar: these are plain connections, so a second call would run each apply
// method twice per change.
void RecorderCameraPipCoordinator::connectCameraUi()
{
    if (!m_toolBar) {
        qWarning() << "[ScreenRecorder] connectCameraUi aborted: recordToolbar is null";
        return;
    }
    connect(m_toolBar, &RecorderToolBarWidget::cameraEnabledChanged, this, &RecorderCameraPipCoordinator::applyCameraEnabled);
    connect(m_toolBar, &RecorderToolBarWidget::cameraShapeChanged, this, &RecorderCameraPipCoordinator::applyCameraShape);
    connect(m_toolBar, &RecorderToolBarWidget::cameraSizePresetChanged, this,
            &RecorderCameraPipCoordinator::applyCameraSizePreset);
    connect(m_toolBar, &RecorderToolBarWidget::cameraCornerChanged, this, &RecorderCameraPipCoordinator::applyCameraCorner);
    connect(m_toolBar, &RecorderToolBarWidget::cameraDeviceChanged, this, &RecorderCameraPipCoordinator::applyCameraDevice);
}

// Also serves a restart: an existing window and source are reused and the source is started with
// the tool bar's current device. Nothing happens while the tool bar is missing or its camera
// switch is off.
void RecorderCameraPipCoordinator::startCameraPip()
{
    if (!m_toolBar || !m_toolBar->cameraEnabled())
        return;
    const QRect selection = m_selectionRegion();
    if (selection.isEmpty()) {
        qWarning() << "[ScreenRecorder] startCameraPip skipped: empty region";
        return;
    }
    if (!m_cameraCapture)
        m_cameraCapture = new RecorderCameraCapture();
    if (!m_cameraPip) {
        m_cameraPip = new RecorderCameraPipWidget();
        // The window stores this handler, so it holds a guarded pointer that turns null when the
        // coordinator is destroyed.
        QPointer<RecorderCameraPipCoordinator> guard(this);
        m_cameraPip->setLayoutChangedHandler([guard] {
            if (guard)
                guard->syncCameraPipToController();
        });
        QPointer<RecorderCameraPipWidget> pip(m_cameraPip);
        QPointer<RecorderCameraCapture> source(m_cameraCapture);
        // Made only along with a new window, which gives one connection per window and source
        // pair. The guards cover a call that is delivered after either object was deleted.
        connect(m_cameraCapture, &RecorderCameraCapture::frameReady, this, [guard, pip, source] {
            if (!guard || !pip || !source)
                return;
            pip->setCameraFrame(source->latestFrame());
            pip->setUnavailable(source->unavailable.load());
        });
    }
    m_cameraPip->setSelectionRectGlobal(selection);
    m_cameraPip->setLayoutState(m_cameraLayout);
    const bool started = m_cameraCapture->start(m_toolBar->cameraDeviceId());
    // A failed start does not stop the method: the window still appears, in its unavailable state.
    m_cameraPip->setUnavailable(!started || m_cameraCapture->unavailable.load());
    if (!started)
        qWarning() << "[ScreenRecorder] camera unavailable, the picture-in-picture shows its unavailable state";
    m_cameraPip->show();
    m_cameraPip->raise();
    // A missing controller counts as Idle, so the branch below can use the pointer without testing
    // it. The source is handed over here only when the camera is switched on in the middle of a
    // recording or a pause.
    const RecorderController::State state = m_controller ? m_controller->state() : RecorderController::Idle;
    if (state == RecorderController::Recording || state == RecorderController::Paused) {
        m_cameraPip->setRecordingChrome(true);
        m_controller->setCameraCapture(m_cameraCapture);
    }
    syncCameraPipToController();
}

void RecorderCameraPipCoordinator::applyCameraEnabled(bool on)
{
    m_cameraLayout.enabled = on;
    saveRecorderCameraSettings();
    if (on)
        startCameraPip();
    else
        stopCameraPip();
}

void RecorderCameraPipCoordinator::stopCameraPip()
{
    if (m_cameraPip) {
        m_cameraPip->hide();
        delete m_cameraPip;
        m_cameraPip = nullptr;
        // The pointer is already null at this point, so a handler that asks for the camera window
        // finds none.
        notifyWindowsChanged();
    }
    if (m_cameraCapture) {
        m_cameraCapture->stop();
        delete m_cameraCapture;
        m_cameraCapture = nullptr;
    }
    if (m_controller) {
        m_controller->setCameraCapture(nullptr);
        m_controller->setCameraPipLayout(false, QRect(), m_cameraLayout.shape, m_cameraLayout.mirror);
    }
}

// A new shape resets the size to Medium in the layout, the tool bar and the window alike; the
// window's setShape makes the same reset.
void RecorderCameraPipCoordinator::applyCameraShape(RecorderCameraShape shape)
{
    m_cameraLayout.shape = shape;
    m_cameraLayout.sizePreset = RecorderCameraSizePreset::Medium;
    if (m_toolBar)
        m_toolBar->setCameraSizePreset(RecorderCameraSizePreset::Medium);
    if (m_cameraPip)
        m_cameraPip->setShape(shape);
    // Saving comes after the window update because the saved layout is read from the window while
    // one exists.
    saveRecorderCameraSettings();
    syncCameraPipToController();
}

void RecorderCameraPipCoordinator::applyCameraSizePreset(RecorderCameraSizePreset preset)
{
    m_cameraLayout.sizePreset = preset;
    // Preset 3 names no fixed size to apply, so the window keeps its present rectangle.
    if (m_cameraPip && int(preset) != 3)
        m_cameraPip->setSizePreset(preset);
    saveRecorderCameraSettings();
    syncCameraPipToController();
}

void RecorderCameraPipCoordinator::applyCameraCorner(int corner)
{
    const int clamped = RecorderCameraLayout::clampedCorner(corner);
    m_cameraLayout.cornerAnchor = clamped;
    if (m_cameraPip)
        m_cameraPip->setCornerAnchor(clamped);
    saveRecorderCameraSettings();
    syncCameraPipToController();
}

// If the camera is on, startCameraPip keeps the window and starts the source again with the device
// the tool bar reports.
void RecorderCameraPipCoordinator::applyCameraDevice(const QByteArray& deviceId)
{
    m_cameraLayout.deviceId = deviceId;
    saveRecorderCameraSettings();
    if (m_toolBar && m_toolBar->cameraEnabled())
        startCameraPip();
}

// An open window is preferred over the stored copy because its layoutState works out the size
// ratio from the actual geometry.
void RecorderCameraPipCoordinator::saveRecorderCameraSettings() const
{
    m_preferencesStore.saveCameraSettings(m_toolBar, m_cameraPip ? m_cameraPip->layoutState() : m_cameraLayout);
}

// The windows-changed handler runs first, even without a controller. The picture counts as enabled
// only with a tool bar, its camera switch on and a window. With a controller present, the window's
// layout replaces the stored copy, so the window is the source of truth while it is open.
void RecorderCameraPipCoordinator::syncCameraPipToController()
{
    notifyWindowsChanged();
    if (!m_controller)
        return;
    const bool enabled = m_toolBar && m_toolBar->cameraEnabled() && m_cameraPip;
    QRect rect;
    if (m_cameraPip) {
        rect = m_cameraPip->geometry();
        m_cameraLayout = m_cameraPip->layoutState();
    }
    m_controller->setCameraPipLayout(enabled, rect, m_cameraLayout.shape, m_cameraLayout.mirror);
}
