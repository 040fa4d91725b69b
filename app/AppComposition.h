#pragma once

#include <functional>
#include <memory>

class AppEventBus;
class AppUpdateChecker;
class ScreenNetModule;
class ScreenDetectModule;
class ScreenDetectServiceInterface;
class ScreenRecorderModule;
class ScreenshotModule;
class WindowAdmin;
class RecorderWindowAdmin;

// The composition root: creates the event bus, starts the modules in their fixed order,
// handing each the interfaces of those before it, and stops everything in reverse.
class AppComposition
{
public:
    AppComposition();
    ~AppComposition();

    bool start(std::function<void()> quit);
    void stop();

    AppEventBus* eventBus() const { return m_eventBus.get(); }
    AppUpdateChecker* appUpdateChecker() const { return m_updateChecker.get(); }
    bool isStarted() const { return m_started; }
    ScreenDetectServiceInterface* screenDetect() const;
    // The two desktop modules' root objects; null before start, after stop and in a headless run.
    WindowAdmin* screenshotWindowAdmin() const;
    RecorderWindowAdmin* recorderWindowAdmin() const;

private:
    // What killed installers and downloads of earlier runs left in the program's folders.
    static void removeLeftoversOfKilledRuns();

    std::unique_ptr<AppEventBus> m_eventBus;
    std::unique_ptr<AppUpdateChecker> m_updateChecker;
    std::unique_ptr<ScreenNetModule> m_netModule;
    std::unique_ptr<ScreenDetectModule> m_detectModule;
    std::unique_ptr<ScreenRecorderModule> m_recorderModule;
    std::unique_ptr<ScreenshotModule> m_screenshotModule;
    bool m_started = false;
};
