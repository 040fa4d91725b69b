/*
 * Creates the detection service on start, attaches the event bus only once both worker threads
 * run, and on stop detaches the bus before destroying the service.
 */
#include "ScreenDetectModule.h"

#include "ScreenDetectService.h"

#include <QDebug>

// The resource macros cannot be expanded inside a namespace, so they sit in free functions at
// global scope.
static void initScreenDetectResources()
{
    Q_INIT_RESOURCE(screendetect_resources);
}

static void cleanupScreenDetectResources()
{
    Q_CLEANUP_RESOURCE(screendetect_resources);
}

ScreenDetectModule::ScreenDetectModule() = default;

// Defined here, where ScreenDetectService is a complete type, because unique_ptr needs that to
// delete it.
ScreenDetectModule::~ScreenDetectModule() = default;

void ScreenDetectModule::start(AppEventBus* bus)
{
    initScreenDetectResources();
    if (m_service) {
        qWarning() << "[ScreenDetect] start skipped: already started";
        return;
    }
    m_service = std::make_unique<ScreenDetectService>();
    if (!m_service->workersReady()) {
        qWarning() << "[ScreenDetect] worker threads failed to start";
        m_service.reset();
        return;
    }
    m_service->setEventBus(bus);
    qDebug() << "[ScreenDetect] module started";
}

void ScreenDetectModule::stop()
{
    if (m_service) {
        m_service->setEventBus(nullptr);
        m_service.reset();
    }
    cleanupScreenDetectResources();
    qDebug() << "[ScreenDetect] module stopped";
}

ScreenDetectServiceInterface* ScreenDetectModule::interface() const
{
    return m_service.get();
}

bool ScreenDetectModule::workersReady() const
{
    return m_service && m_service->workersReady();
}
