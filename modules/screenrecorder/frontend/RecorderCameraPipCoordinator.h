#pragma once

#include "RecorderCameraLayout.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class RecorderCameraCapture;
class RecorderCameraPipWidget;
class RecorderController;
class RecorderPreferencesStore;
class RecorderToolBarWidget;

// The camera picture-in-picture of a recording UI session: the camera list and choices of the
// tool bar's camera menu, the camera window over the selection with its source, the stored
// layout, and the picture's place handed to the controller for the recorded frames.
class RecorderCameraPipCoordinator : public QObject
{
    Q_OBJECT
public:
    RecorderCameraPipCoordinator(RecorderController* controller, const RecorderPreferencesStore& preferences,
                                 std::function<QRect()> selectionRegion, QObject* parent);
    ~RecorderCameraPipCoordinator() override;

    // The session's tool bar, or none once the session ends.
    void setToolBar(RecorderToolBarWidget* toolBar) { m_toolBar = toolBar; }
    // Runs whenever the camera window appears, moves or goes (the overlay's input exclusions).
    void setWindowsChangedHandler(std::function<void()> handler) { m_windowsChanged = std::move(handler); }

    void populateCameraDevices();
    void loadRecorderCameraSettings();
    void connectCameraUi();
    void startCameraPip();
    void applyCameraEnabled(bool on);
    void applyCameraShape(RecorderCameraShape shape);
    void applyCameraSizePreset(RecorderCameraSizePreset preset);
    void applyCameraCorner(int corner);
    void applyCameraDevice(const QByteArray& deviceId);
    void syncCameraPipToController();
    void saveRecorderCameraSettings() const;
    // Hides and deletes the camera window and source; the controller stops painting the picture.
    void stopCameraPip();
    // The selection moved or changed size: the camera window follows it.
    void followSelection();
    // Recording started: the camera window shows its recording look, on top.
    void showRecordingChrome();

    RecorderCameraPipWidget* cameraPip() const { return m_cameraPip; }
    RecorderCameraCapture* cameraCapture() const { return m_cameraCapture; }
    RecorderCameraLayout cameraLayout() const { return m_cameraLayout; }

private:
    void notifyWindowsChanged();

    RecorderController* m_controller = nullptr;
    const RecorderPreferencesStore& m_preferencesStore;
    std::function<QRect()> m_selectionRegion;
    std::function<void()> m_windowsChanged;
    QPointer<RecorderToolBarWidget> m_toolBar;
    RecorderCameraCapture* m_cameraCapture = nullptr;
    RecorderCameraPipWidget* m_cameraPip = nullptr;
    RecorderCameraLayout m_cameraLayout;
};
