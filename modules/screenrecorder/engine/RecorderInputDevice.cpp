/*
 * Chooses the input device the hint engine polls. An installed factory wins, then an X11
 * connection if DISPLAY is set and it connects, then a stand-still device that reports nothing
 * held. The result is therefore null only if an installed factory returns null.
 */
#include "RecorderInputDevice.h"

#include "RecorderInputDevice_x11.h"

#include <QCursor>
#include <QDebug>

namespace {

// No X display (or no display at all): nothing is ever held, and the cursor is our own.
class UnavailableInputDevice : public RecorderInputDevice
{
public:
    QPoint cursorPos() override { return QCursor::pos(); }
    Qt::MouseButtons mouseButtons() override { return {}; }
    std::bitset<256> keysDown() override { return {}; }
    bool hasCursorPictures() const override { return false; }
    quint64 cursorSerial() override { return 0; }
    CursorPicture cursorPicture() override { return {}; }
};

std::function<std::unique_ptr<RecorderInputDevice>()>& factoryOverride()
{
    // A function-local static is built on first use, so it is ready even if another static
    // object's constructor asks for it.
    static std::function<std::unique_ptr<RecorderInputDevice>()> factory;
    return factory;
}

} // namespace

std::unique_ptr<RecorderInputDevice> createRecorderInputDevice()
{
    if (factoryOverride())
        return factoryOverride()();
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        auto x11 = std::make_unique<RecorderInputDeviceX11>();
        if (x11->isConnected())
            return x11;
        // Each new device retries the connection, but the failure is logged once per process.
        static bool logged = false;
        if (!logged) {
            logged = true;
            qWarning().noquote() << "[ScreenRecorder] input hint device unavailable:" << x11->unavailableReason();
        }
    }
    return std::make_unique<UnavailableInputDevice>();
}

void setRecorderInputDeviceFactory(std::function<std::unique_ptr<RecorderInputDevice>()> factory)
{
    factoryOverride() = std::move(factory);
}
