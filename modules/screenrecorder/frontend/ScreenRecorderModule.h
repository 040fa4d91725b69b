#pragma once

#include <memory>

class AppEventBus;
class RecorderWindowAdmin;

// The recorder bundle: registers its resource tree and owns the recorder's root object, which
// the composition root reads after start (none in a headless test session).
class ScreenRecorderModule
{
public:
    ScreenRecorderModule();
    ~ScreenRecorderModule();

    void start(AppEventBus* bus);
    void stop();
    RecorderWindowAdmin* windowAdmin() const { return m_windowAdmin.get(); }

private:
    std::unique_ptr<RecorderWindowAdmin> m_windowAdmin;
};
