#pragma once

#include "RecorderInputDevice.h"

#include <QString>

#include <array>

// Global input state from the X server, polled on a connection of its own: QueryPointer for
// the pointer and buttons, QueryKeymap for the keys, and the XFixes cursor image. Polling
// keeps what a key-state query gives: a press and release that both fall between two polls is
// not seen, and nothing is grabbed or hooked. Use from one thread.
class RecorderInputDeviceX11 : public RecorderInputDevice
{
public:
    // Connects to DISPLAY; isConnected() tells whether that worked.
    RecorderInputDeviceX11();
    ~RecorderInputDeviceX11() override;

    bool isConnected() const;
    QString unavailableReason() const { return m_unavailableReason; }

    QPoint cursorPos() override;
    Qt::MouseButtons mouseButtons() override;
    std::bitset<256> keysDown() override;
    bool hasCursorPictures() const override;
    quint64 cursorSerial() override;
    CursorPicture cursorPicture() override;

    // The virtual-key code of a key whose first two keysyms (unshifted, shifted) are given; 0 for none.
    static int virtualKeyFromKeysyms(quint32 unshifted, quint32 shifted);

private:
    struct Native;

    void rebuildKeycodeMap();
    void drainEvents();
    bool queryPointer(QPoint* root, Qt::MouseButtons* buttons);

    std::unique_ptr<Native> m_native;
    std::array<quint8, 256> m_vkOfKeycode{};
    QString m_unavailableReason;
    bool m_hasXfixes = false;
    quint64 m_serial = 0;
    CursorPicture m_picture;
};
