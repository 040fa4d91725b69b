/*
 * Answers each query from a public field that the test writes directly; nothing changes by itself,
 * so a new picture goes unannounced until the test also changes the serial. Reads of the picture
 * are counted.
 */
#pragma once

#include "RecorderInputDevice.h"

// Input state a test sets up; the engine polls it like the real device.
class FakeRecorderInputDevice : public RecorderInputDevice
{
public:
    QPoint pos;
    Qt::MouseButtons buttons;
    std::bitset<256> keys;
    bool pictures = true;
    quint64 serial = 0;
    CursorPicture picture;
    int pictureReads = 0;

    // Codes run from 0 to 255; the bitset throws for others, negative ones included.
    void press(int vk) { keys.set(size_t(vk)); }
    void release(int vk) { keys.reset(size_t(vk)); }

    QPoint cursorPos() override { return pos; }
    Qt::MouseButtons mouseButtons() override { return buttons; }
    std::bitset<256> keysDown() override { return keys; }
    bool hasCursorPictures() const override { return pictures; }
    quint64 cursorSerial() override { return serial; }
    CursorPicture cursorPicture() override
    {
        ++pictureReads;
        return picture;
    }
};
