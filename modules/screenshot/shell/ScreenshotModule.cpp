/*
 * Starts and stops the screenshot module around one owned WindowAdmin. start() registers the
 * resources and the token provider first, then creates the WindowAdmin unless one exists or the
 * session is headless; stop() hands it over for deletion and unregisters the resources.
 */
#include "ScreenshotModule.h"

#include "LmktAccountSettings.h"
#include "WindowAdmin.h"

#include <ScreenNetApiInterface.h>
#include <corelith/PluginGui.h>

#include <QDebug>
#include <QtGlobal>

// Q_INIT_RESOURCE declares a function in the enclosing namespace, so this wrapper must stay at
// global scope.
static void initScreenshotResources()
{
    Q_INIT_RESOURCE(screenshot_resources);
}

static void cleanupScreenshotResources()
{
    Q_CLEANUP_RESOURCE(screenshot_resources);
}

ScreenshotModule::ScreenshotModule() = default;

// Defined here because unique_ptr needs the complete WindowAdmin type to delete it, and the header
// only forward-declares it.
ScreenshotModule::~ScreenshotModule() = default;

void ScreenshotModule::start(AppEventBus* bus, ScreenNetApiInterface* api, ScreenDetectServiceInterface* detect,
                             AppUpdateChecker* checker, std::function<void()> quit)
{
    initScreenshotResources();
    if (api) {
        // Read anew on every request, so signing in or out needs no restart.
        api->setBearerTokenProvider([] { return LmktAccountSettings::getSecret(LmktAccountSettings::kToken); });
    } else {
        qWarning() << "[Screenshot] start: api is null, Bearer token provider not injected";
    }
    if (m_windowAdmin) {
        qWarning() << "[Screenshot] start skipped: already started";
        return;
    }
    // Only the number 1 counts; "true" parses as 0. windowAdmin() then stays null.
    if (qEnvironmentVariableIntValue("OPALYN_RECORDER_HEADLESS_CI") == 1) {
        qInfo() << "[Screenshot] headless CI session: skip desktop UI bootstrap";
        return;
    }
    m_windowAdmin = std::make_unique<WindowAdmin>(bus, api, detect, checker, std::move(quit));
    qDebug() << "[Screenshot] module started";
}

void ScreenshotModule::stop()
{
    if (m_windowAdmin) {
        // release() empties the pointer first, so the object has one owner and start() can build a
        // new one.
        opalyn::core::PluginGui::deleteQObjectOnApplicationThread(m_windowAdmin.release());
        cleanupScreenshotResources();
        qDebug() << "[Screenshot] module stopped";
        return;
    }
    qWarning() << "[Screenshot] module stop called without windowAdmin";
    cleanupScreenshotResources();
}
