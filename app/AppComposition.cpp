#include "AppComposition.h"

#include "AppUpdateChecker.h"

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

    // Held for the screenshot module, which hands it to the tray's Quit.
    m_quit = std::move(quit);
    m_started = true;
    return true;
}

void AppComposition::stop()
{
    m_updateChecker.reset();
    if (m_netModule) {
        m_netModule->stop();
        m_netModule.reset();
    }
    m_eventBus.reset();
    m_quit = nullptr;
    m_started = false;
}
