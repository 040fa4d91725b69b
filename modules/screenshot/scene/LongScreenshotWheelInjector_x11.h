#pragma once

#include "LongScreenshotWheelInjector.h"

struct xcb_connection_t;

// Wheel notches through XTest on a connection of its own, opened on the first notch and closed
// by release(), so a finished long screenshot keeps nothing open on the server.
class XTestLongScreenshotWheelInjector : public LongScreenshotWheelInjector
{
public:
    ~XTestLongScreenshotWheelInjector() override;
    bool sendWheel(const QPoint& globalPos, int delta) override;
    void release() override;
    bool isConnected() const { return m_connection != nullptr; }

private:
    bool ensureConnection();

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
};
