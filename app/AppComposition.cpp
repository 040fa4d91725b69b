#include "AppComposition.h"

#include "AppUpdateChecker.h"

#include <ScreenDetectModule.h>
#include <ScreenNetModule.h>
#include <corelith/AppEventBus.h>

AppComposition::AppComposition() = default;

AppComposition::~AppComposition()
{
    stop();
}

bool AppComposition::start(std::function<void()> quit)
{
    if (m_started)
        return true;

    m_eventBus = std::make_unique<AppEventBus>();

    m_netModule = std::make_unique<ScreenNetModule>();
    m_netModule->start();
    if (!m_netModule->api()) {
        stop();
        return false;
    }

    m_updateChecker = std::make_unique<AppUpdateChecker>(m_netModule->api(), nullptr);
    m_updateChecker->startDailyChecker();

    m_detectModule = std::make_unique<ScreenDetectModule>();
    m_detectModule->start(m_eventBus.get());
    if (!m_detectModule->interface() || !m_detectModule->workersReady()) {
        stop();
        return false;
    }

    // Held for the screenshot module, which hands it to the tray's Quit.
    m_quit = std::move(quit);
    m_started = true;
    return true;
}

void AppComposition::stop()
{
    if (m_detectModule) {
        m_detectModule->stop(); // joins both worker threads
        m_detectModule.reset();
    }
    m_updateChecker.reset();
    if (m_netModule) {
        m_netModule->stop();
        m_netModule.reset();
    }
    m_eventBus.reset();
    m_quit = nullptr;
    m_started = false;
}

ScreenDetectServiceInterface* AppComposition::screenDetect() const
{
    return m_detectModule ? m_detectModule->interface() : nullptr;
}
