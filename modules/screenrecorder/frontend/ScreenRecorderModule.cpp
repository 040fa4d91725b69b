/*
 * Brings the recorder's resources and root object up and takes them down again. A start registers
 * the resources first, then may end without a root object; a stop therefore releases the resources
 * on both of its paths.
 */
#include "ScreenRecorderModule.h"

#include "RecorderWindowAdmin.h"

#include <RecorderFfmpegApi.h>
#include <corelith/PluginGui.h>

#include <QDebug>
#include <QtGlobal>

static void initScreenRecorderResources()
{
    Q_INIT_RESOURCE(screenrecorder_resources);
}

static void cleanupScreenRecorderResources()
{
    Q_CLEANUP_RESOURCE(screenrecorder_resources);
}

ScreenRecorderModule::ScreenRecorderModule() = default;

// Defined here, where RecorderWindowAdmin is complete, because the unique_ptr in the header sees
// only a forward declaration.
ScreenRecorderModule::~ScreenRecorderModule() = default;

void ScreenRecorderModule::start(AppEventBus* bus)
{
    initScreenRecorderResources();
    if (m_windowAdmin) {
        qWarning() << "[ScreenRecorder] start skipped: already started";
        return;
    }
    if (qEnvironmentVariableIntValue("OPALYN_RECORDER_HEADLESS_CI") == 1) {
        qInfo() << "[ScreenRecorder] headless CI session: skip desktop UI bootstrap";
        return;
    }
    // Binds FFmpeg once, early; a missing FFmpeg shows up later as a failed recording start.
    RecorderFfmpegApi::instance()->ensureReady();
    m_windowAdmin = std::make_unique<RecorderWindowAdmin>(bus);
    qDebug() << "[ScreenRecorder] module started";
}

void ScreenRecorderModule::stop()
{
    if (m_windowAdmin) {
        // `release()` empties the pointer at once, so windowAdmin() returns null from here on and
        // a later start() can build a new root object.
        opalyn::core::PluginGui::deleteQObjectOnApplicationThread(m_windowAdmin.release());
        cleanupScreenRecorderResources();
        qDebug() << "[ScreenRecorder] module stopped";
        return;
    }
    qWarning() << "[ScreenRecorder] module stop called without windowAdmin";
    cleanupScreenRecorderResources();
}
