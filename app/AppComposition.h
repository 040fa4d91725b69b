#pragma once

#include <functional>
#include <memory>

class AppEventBus;
class AppUpdateChecker;
class ScreenNetModule;
class ScreenDetectModule;
class ScreenDetectServiceInterface;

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

private:
    std::unique_ptr<AppEventBus> m_eventBus;
    std::unique_ptr<AppUpdateChecker> m_updateChecker;
    std::unique_ptr<ScreenNetModule> m_netModule;
    std::unique_ptr<ScreenDetectModule> m_detectModule;
    std::function<void()> m_quit;
    bool m_started = false;
};
