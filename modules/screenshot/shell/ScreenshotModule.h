#pragma once

#include <functional>
#include <memory>

class AppEventBus;
class AppUpdateChecker;
class ScreenDetectServiceInterface;
class ScreenNetApiInterface;
class WindowAdmin;

// The screenshot bundle: registers its resource tree, gives the API client the signed-in
// user's token, and owns the module's root object (none in a headless test session).
class ScreenshotModule
{
public:
    ScreenshotModule();
    ~ScreenshotModule();

    void start(AppEventBus* bus, ScreenNetApiInterface* api, ScreenDetectServiceInterface* detect,
               AppUpdateChecker* checker, std::function<void()> quit);
    void stop();
    WindowAdmin* windowAdmin() const { return m_windowAdmin.get(); }

private:
    std::unique_ptr<WindowAdmin> m_windowAdmin;
};
