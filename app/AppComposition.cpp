/*
 * Brings the application's modules up one after another and takes them down again. A module that
 * lacks what later steps need makes start() undo the steps already taken through stop() and return
 * false, so a later start() begins from nothing. The modules share the event bus and the network
 * API as raw pointers, which is why both outlive their users in stop(). The accessors answer null
 * while their module does not exist.
 */
#include "AppComposition.h"

#include "AppUpdateChecker.h"

#include <ScreenDetectModule.h>
#include <ScreenNetModule.h>
#include <ScreenRecorderModule.h>
#include <ScreenshotModule.h>
#include <corelith/AppEventBus.h>
#include <platform/PrivateFiles.h>
#include <platform/WorkThread.h>

#include <QtGlobal>

AppComposition::AppComposition() = default;

AppComposition::~AppComposition()
{
    // Member destruction alone would not do: by declaration order the net module would go before
    // the update checker, which still holds its API pointer.
    stop();
}

bool AppComposition::start(std::function<void()> quit)
{
    // A repeated call succeeds without doing anything, and its quit callback is dropped.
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
    // May send a check at once, so the API must be ready. If today has no check yet and the drawn
    // time is 09:30, a start at 15:00 checks immediately; a drawn 18:00 arms a three-hour timer.
    m_updateChecker->startDailyChecker();
    removeLeftoversOfKilledRuns();

    m_detectModule = std::make_unique<ScreenDetectModule>();
    m_detectModule->start(m_eventBus.get());
    if (!m_detectModule->interface() || !m_detectModule->workersReady()) {
        stop();
        return false;
    }

    // 1 means a test run without any desktop UI; any other value, or none, a normal run.
    const bool headless = qEnvironmentVariableIntValue("OPALYN_RECORDER_HEADLESS_CI") == 1;

    m_recorderModule = std::make_unique<ScreenRecorderModule>();
    m_recorderModule->start(m_eventBus.get());
    // A headless run has no window admin, so null counts as failure only in a normal run.
    if (!headless && !m_recorderModule->windowAdmin()) {
        stop();
        return false;
    }

    m_screenshotModule = std::make_unique<ScreenshotModule>();
    m_screenshotModule->start(m_eventBus.get(), m_netModule->api(), m_detectModule->interface(),
                              m_updateChecker.get(), std::move(quit));
    if (!headless && !m_screenshotModule->windowAdmin()) {
        stop();
        return false;
    }

    m_started = true;
    return true;
}

void AppComposition::removeLeftoversOfKilledRuns()
{
    // An installer's unpacked package is hundreds of MB: removed off the GUI thread. What a
    // running installer or download holds stays. When no thread is to be had, the next start
    // tries again.
    WorkThread::start([] {
        PrivateFiles::removeLeftovers(PrivateFiles::Place::Unpack);
        PrivateFiles::removeLeftovers(PrivateFiles::Place::Downloads);
        PrivateFiles::removeLeftovers(PrivateFiles::Place::Scratch);
    });
}

void AppComposition::stop()
{
    // The null checks let this run after a partial start and a second time from the destructor.
    if (m_screenshotModule) {
        m_screenshotModule->stop();
        m_screenshotModule.reset();
    }
    if (m_recorderModule) {
        m_recorderModule->stop();
        m_recorderModule.reset();
    }
    if (m_detectModule) {
        m_detectModule->stop(); // joins both worker threads
        m_detectModule.reset();
    }
    // Goes before the net module, because its destructor aborts a check still running on that
    // module's API.
    m_updateChecker.reset();
    if (m_netModule) {
        m_netModule->stop();
        m_netModule.reset();
    }
    m_eventBus.reset();
    m_started = false;
}

ScreenDetectServiceInterface* AppComposition::screenDetect() const
{
    return m_detectModule ? m_detectModule->interface() : nullptr;
}

WindowAdmin* AppComposition::screenshotWindowAdmin() const
{
    return m_screenshotModule ? m_screenshotModule->windowAdmin() : nullptr;
}

RecorderWindowAdmin* AppComposition::recorderWindowAdmin() const
{
    return m_recorderModule ? m_recorderModule->windowAdmin() : nullptr;
}
