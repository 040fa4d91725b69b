/*
 * Builds the camera menu from groups of checkable actions and uses their check marks as the stored
 * choice for on/off, shape, size and corner; the device id has its own member. A user's click
 * arrives through a group's triggered signal, whose handler reads the new choice back from the
 * marks and hands it to the matching apply method with notify on, which emits the change. The
 * public setters go through the same apply methods with notify off. Device entries are rebuilt
 * whenever the device list is set.
 */
#include "RecorderCameraMenu.h"

#include "RecorderCameraOverlayGeometry.h"
#include "RecorderIconFormatButton.h"
#include "RecorderMenuChoices.h"

#include <velkit/UiLanguage.h>

#include <QAction>
#include <QActionGroup>
#include <QDebug>
#include <QMenu>
#include <QSignalBlocker>

using RecorderMenuChoices::checkedValue;
using RecorderMenuChoices::checkValue;

RecorderCameraMenu::RecorderCameraMenu(QMenu* menu, RecorderIconFormatButton* button, QObject* parent)
    : QObject(parent), m_menu(menu), m_button(button)
{
    auto add = [this](QActionGroup* group, const char* key, const char* name, const QVariant& data) {
        QAction* action = m_menu->addAction(UiLanguage::tr(key));
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        action->setData(data);
        // The key is kept on the action because updateSizeActionTexts translates it again each
        // time it composes a size entry's text.
        action->setProperty("_lmTextKey", QLatin1String(key));
        group->addAction(action);
        return action;
    };
    // Off must be added before On: these two carry no data, and cameraEnabled and
    // applyCameraEnabled find them by their position, 0 and 1.
    m_toggleGroup = new QActionGroup(this);
    add(m_toggleGroup, "recorder.cameraDisable", "recorderCameraOffAction", QVariant())->setChecked(true);
    add(m_toggleGroup, "recorder.cameraEnable", "recorderCameraOnAction", QVariant());
    m_menu->addSeparator();
    // Position counts here too: shape and applyShape take 0 as the rectangle and 1 as the circle.
    m_shapeGroup = new QActionGroup(this);
    add(m_shapeGroup, "recorder.shapeRect", "recorderCameraRectAction", QVariant());
    add(m_shapeGroup, "recorder.shapeCircle", "recorderCameraCircleAction", QVariant())->setChecked(true);
    m_menu->addSeparator();
    // The data are the values of RecorderCameraSizePreset, which updateSizeActionTexts casts back
    // to the enum.
    m_sizeGroup = new QActionGroup(this);
    add(m_sizeGroup, "recorder.sizeSmall", "recorderCameraSmallAction", 0);
    add(m_sizeGroup, "recorder.sizeMedium", "recorderCameraMediumAction", 1)->setChecked(true);
    add(m_sizeGroup, "recorder.sizeLarge", "recorderCameraLargeAction", 2);
    m_menu->addSeparator();
    m_cornerGroup = new QActionGroup(this);
    add(m_cornerGroup, "recorder.posTopLeft", "recorderCameraTopLeftAction", 0);
    add(m_cornerGroup, "recorder.posTopRight", "recorderCameraTopRightAction", 1);
    add(m_cornerGroup, "recorder.posBottomLeft", "recorderCameraBottomLeftAction", 2);
    add(m_cornerGroup, "recorder.posBottomRight", "recorderCameraBottomRightAction", 3)->setChecked(true);
    // Stays empty until setDevices; its entries go to the end of the menu, after a separator of
    // their own.
    m_deviceGroup = new QActionGroup(this);

    // Qt moves the check mark before it emits triggered, so cameraEnabled() already gives the new
    // choice here, as do the getters in the next three handlers. Setting a mark from code does not
    // emit triggered, so the apply methods cannot call themselves through these connections.
    connect(m_toggleGroup, &QActionGroup::triggered, this,
            [this](QAction*) { applyCameraEnabled(cameraEnabled(), true); });
    connect(m_shapeGroup, &QActionGroup::triggered, this, [this](QAction*) { applyShape(shape(), true); });
    connect(m_sizeGroup, &QActionGroup::triggered, this, [this](QAction*) { applySizePreset(sizePreset(), true); });
    connect(m_cornerGroup, &QActionGroup::triggered, this, [this](QAction*) { applyCorner(corner(), true); });
    connect(m_deviceGroup, &QActionGroup::triggered, this, [this](QAction* action) {
        if (!action) {
            qWarning() << "[ScreenRecorder] camera device group triggered with null action";
            return;
        }
        m_selectedDeviceId = action->data().toByteArray();
        emit deviceChanged(m_selectedDeviceId);
    });
    updateMenuEnabled();
    updateButtonLabel();
}

bool RecorderCameraMenu::cameraEnabled() const
{
    const QAction* on = m_toggleGroup->actions().value(1);
    return on && on->isChecked();
}

RecorderCameraShape RecorderCameraMenu::shape() const
{
    const QAction* circle = m_shapeGroup->actions().value(1);
    return circle && circle->isChecked() ? RecorderCameraShape::Circle : RecorderCameraShape::Rectangle;
}

RecorderCameraSizePreset RecorderCameraMenu::sizePreset() const
{
    const int value = checkedValue(m_sizeGroup, 1);
    return value == 0 ? RecorderCameraSizePreset::Small
                      : value == 2 ? RecorderCameraSizePreset::Large : RecorderCameraSizePreset::Medium;
}

int RecorderCameraMenu::corner() const
{
    const int value = checkedValue(m_cornerGroup, 3);
    return value >= 0 && value <= 2 ? value : 3;
}

void RecorderCameraMenu::setAvailable(bool available)
{
    m_available = available;
    updateMenuEnabled();
    updateButtonLabel();
}

void RecorderCameraMenu::updateMenuEnabled()
{
    const bool on = cameraEnabled();
    for (QActionGroup* group : {m_shapeGroup, m_sizeGroup, m_cornerGroup})
        for (QAction* action : group->actions())
            action->setEnabled(on);
    // Device entries need two conditions, so locking the device switch leaves shape, size and
    // corner usable.
    for (QAction* action : m_deviceGroup->actions())
        action->setEnabled(on && m_deviceSwitchEnabled);
    // Both stay enabled while the camera is off, since On is the way back to the other entries.
    for (QAction* action : m_toggleGroup->actions())
        action->setEnabled(true);
    // Without a camera the menu cannot be opened, unless the camera is still switched on from an
    // earlier session: then it stays open for switching the picture off.
    m_button->setInteractionEnabled(m_available || on);
}

void RecorderCameraMenu::updateButtonLabel()
{
    if (!m_button) {
        qWarning() << "[ScreenRecorder] updateCameraButtonLabel aborted: button is null";
        return;
    }
    // A missing camera takes precedence over the on/off state, so the tip says there is none even
    // while the picture is still switched on.
    m_button->setToolTip(UiLanguage::tr(!m_available      ? "recorder.cameraNone"
                                        : cameraEnabled() ? "recorder.cameraOn"
                                                          : "recorder.cameraOff"));
}

void RecorderCameraMenu::applyCameraEnabled(bool on, bool notify)
{
    {
        const QSignalBlocker blocker(m_toggleGroup);
        // Both marks are set because unchecking On alone would leave neither entry checked. With
        // `on` false, this call clears On and the next one checks Off.
        m_toggleGroup->actions().value(1)->setChecked(on);
        m_toggleGroup->actions().value(0)->setChecked(!on);
    }
    // Has to follow the marks, as it reads cameraEnabled() to enable or disable the other groups.
    updateMenuEnabled();
    updateButtonLabel();
    if (notify)
        emit cameraEnabledChanged(on);
}

void RecorderCameraMenu::applyShape(RecorderCameraShape shape, bool notify)
{
    {
        const QSignalBlocker blocker(m_shapeGroup);
        m_shapeGroup->actions().value(shape == RecorderCameraShape::Circle ? 1 : 0)->setChecked(true);
    }
    // The size texts depend on the shape, so they are composed after the mark has moved.
    updateSizeActionTexts();
    if (notify) {
        emit shapeChanged(this->shape());
        // A shape picked by the user resets the size to medium, and listeners get shapeChanged
        // first, then sizePresetChanged. setShape skips this, so restoring a stored shape keeps
        // the size that was set.
        applySizePreset(RecorderCameraSizePreset::Medium, true);
    }
}

void RecorderCameraMenu::applySizePreset(RecorderCameraSizePreset preset, bool notify)
{
    // Values other than 0 and 2 become medium: a preset of 3 checks entry 1, and the signal
    // carries 1 too.
    const int value = int(preset) == 0 || int(preset) == 2 ? int(preset) : 1;
    {
        const QSignalBlocker blocker(m_sizeGroup);
        checkValue(m_sizeGroup, value);
    }
    if (notify)
        emit sizePresetChanged(RecorderCameraSizePreset(value));
}

void RecorderCameraMenu::applyCorner(int corner, bool notify)
{
    // A free position has no entry of its own: an anchor of -1 becomes 3 and checks bottom right.
    const int value = RecorderCameraLayout::clampedCorner(corner);
    {
        const QSignalBlocker blocker(m_cornerGroup);
        checkValue(m_cornerGroup, value);
    }
    if (notify)
        emit cornerChanged(value);
}

void RecorderCameraMenu::setCameraEnabled(bool on)
{
    applyCameraEnabled(on, false);
}

void RecorderCameraMenu::setShape(RecorderCameraShape shape)
{
    applyShape(shape, false);
}

void RecorderCameraMenu::setSizePreset(RecorderCameraSizePreset preset)
{
    applySizePreset(preset, false);
}

void RecorderCameraMenu::setCorner(int corner)
{
    applyCorner(corner, false);
}

void RecorderCameraMenu::setDevices(const QList<RecorderCameraDeviceInfo>& devices, const QByteArray& selectedId)
{
    m_devices = devices;
    m_selectedDeviceId = selectedId;
    rebuildDeviceActions();
    // New actions start out enabled, so the on/off state and the switch lock must be applied after
    // each rebuild.
    updateMenuEnabled();
}

void RecorderCameraMenu::setDeviceSwitchEnabled(bool enabled)
{
    m_deviceSwitchEnabled = enabled;
    updateMenuEnabled();
}

void RecorderCameraMenu::setRegionSize(const QSize& size)
{
    m_regionSize = size;
    updateSizeActionTexts();
}

void RecorderCameraMenu::rebuildDeviceActions()
{
    if (!m_menu || !m_deviceGroup) {
        qWarning() << "[ScreenRecorder] rebuildCameraDeviceActions aborted: menu or group is null";
        return;
    }
    // actions() returns a copy of the list, so removing from the group inside the loop is fine.
    // deleteLater keeps an action alive until control is back in the event loop, in case its own
    // signal led here.
    for (QAction* action : m_deviceGroup->actions()) {
        m_deviceGroup->removeAction(action);
        m_menu->removeAction(action);
        action->deleteLater();
    }
    if (m_deviceSeparator) {
        m_menu->removeAction(m_deviceSeparator);
        m_deviceSeparator->deleteLater();
        m_deviceSeparator = nullptr;
    }
    // With fewer than two devices there is nothing to choose: no entries appear and the id given
    // to setDevices stays selected as it is.
    if (m_devices.size() < 2)
        return;
    m_deviceSeparator = m_menu->addSeparator();
    const QSignalBlocker blocker(m_deviceGroup);
    for (const RecorderCameraDeviceInfo& device : std::as_const(m_devices)) {
        QAction* action = m_menu->addAction(device.description);
        action->setCheckable(true);
        action->setData(device.id);
        action->setChecked(device.id == m_selectedDeviceId);
        m_deviceGroup->addAction(action);
    }
    // When no listed device has the selected id, the first one takes its place. For devices A and
    // B with C selected, A is checked and deviceId() returns A, but deviceChanged is not emitted,
    // so a caller has to read the id back after setDevices.
    if (!m_deviceGroup->checkedAction()) {
        QAction* first = m_deviceGroup->actions().constFirst();
        first->setChecked(true);
        m_selectedDeviceId = first->data().toByteArray();
    }
}

void RecorderCameraMenu::updateSizeActionTexts()
{
    // Just the size of the region is known here, so the rectangle is placed at the origin.
    const QRect region(QPoint(0, 0), m_regionSize);
    for (QAction* action : m_sizeGroup->actions()) {
        const int preset = action->data().toInt();
        // The base text comes from the stored key, not from the action's present text, which may
        // already be the result of an earlier call.
        action->setText(RecorderCameraOverlayGeometry::presetMenuText(
            UiLanguage::tr(action->property("_lmTextKey").toByteArray().constData()), region, shape(),
            RecorderCameraSizePreset(preset)));
    }
}
