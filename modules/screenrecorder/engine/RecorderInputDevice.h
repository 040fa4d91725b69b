#pragma once

#include <QImage>
#include <QPoint>

#include <bitset>
#include <functional>
#include <memory>

// The global mouse, keyboard and cursor state that the input-hint engine polls: current
// state only, like a key-state query, never an event hook. Keys are reported as virtual-key
// codes (8..254), one code per meaning, so both Shift keys are VK_SHIFT (16).
class RecorderInputDevice
{
public:
    struct CursorPicture {
        quint64 serial = 0;
        QImage image;   // premultiplied ARGB in device pixels; null when unreadable
        QPoint hotspot;
    };

    virtual ~RecorderInputDevice() = default;

    // Global logical position, as QCursor::pos() reports it.
    virtual QPoint cursorPos() = 0;
    virtual Qt::MouseButtons mouseButtons() = 0;
    virtual std::bitset<256> keysDown() = 0;

    // False when the system cursor cannot be read at all; the engine then draws its own.
    virtual bool hasCursorPictures() const = 0;
    // Changes whenever the cursor shape changes; 0 when it cannot be read now.
    virtual quint64 cursorSerial() = 0;
    virtual CursorPicture cursorPicture() = 0;
};

// The X11 device when DISPLAY can be reached, else one that reports nothing held and no
// cursor picture. Tests may install their own factory (an empty function restores this one).
std::unique_ptr<RecorderInputDevice> createRecorderInputDevice();
void setRecorderInputDeviceFactory(std::function<std::unique_ptr<RecorderInputDevice>()> factory);
