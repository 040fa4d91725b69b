#pragma once

#include "RecorderCameraLayout.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSize>

class QAction;
class QActionGroup;
class QMenu;
class RecorderIconFormatButton;

// The tool bar's camera menu: the picture on or off, its shape, size and corner and, with more
// than one camera, the device. It keeps these choices and reports the user's changes through
// its signals; setters change the menu without a signal. The button that opens the menu names
// the camera state in its tool tip and cannot be used without a camera.
class RecorderCameraMenu : public QObject
{
    Q_OBJECT
public:
    RecorderCameraMenu(QMenu* menu, RecorderIconFormatButton* button, QObject* parent);

    void setAvailable(bool available);
    bool isAvailable() const { return m_available; }
    void setCameraEnabled(bool on);
    void setShape(RecorderCameraShape shape);
    void setSizePreset(RecorderCameraSizePreset preset);
    void setCorner(int corner);
    void setDevices(const QList<RecorderCameraDeviceInfo>& devices, const QByteArray& selectedId);
    void setDeviceSwitchEnabled(bool enabled);
    // The size entries name the picture's size in this region.
    void setRegionSize(const QSize& size);

    bool cameraEnabled() const;
    RecorderCameraShape shape() const;
    RecorderCameraSizePreset sizePreset() const;
    int corner() const;
    QByteArray deviceId() const { return m_selectedDeviceId; }

signals:
    void cameraEnabledChanged(bool on);
    void shapeChanged(RecorderCameraShape shape);
    void sizePresetChanged(RecorderCameraSizePreset preset);
    void cornerChanged(int corner);
    void deviceChanged(const QByteArray& deviceId);

private:
    void updateMenuEnabled();
    void updateButtonLabel();
    void updateSizeActionTexts();
    void rebuildDeviceActions();
    void applyCameraEnabled(bool on, bool notify);
    void applyShape(RecorderCameraShape shape, bool notify);
    void applySizePreset(RecorderCameraSizePreset preset, bool notify);
    void applyCorner(int corner, bool notify);

    QMenu* m_menu = nullptr;
    RecorderIconFormatButton* m_button = nullptr;
    QActionGroup* m_toggleGroup = nullptr;
    QActionGroup* m_shapeGroup = nullptr;
    QActionGroup* m_sizeGroup = nullptr;
    QActionGroup* m_cornerGroup = nullptr;
    QActionGroup* m_deviceGroup = nullptr;
    QAction* m_deviceSeparator = nullptr;
    QList<RecorderCameraDeviceInfo> m_devices;
    QByteArray m_selectedDeviceId;
    bool m_available = false;
    bool m_deviceSwitchEnabled = true;
    QSize m_regionSize;
};
