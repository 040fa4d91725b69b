/*
 * Creates the API client on start and, on stop, clears the published pointer before destroying the
 * client, so api() never hands out a dangling one.
 */
#include "ScreenNetModule.h"

#include "ApiClient.h"

#include <QDebug>
#include <QtGlobal>

// Kept at global scope, because Q_INIT_RESOURCE cannot be used inside a namespace.
static void initScreenNetResources()
{
    Q_INIT_RESOURCE(screennet_resources);
}

static void cleanupScreenNetResources()
{
    Q_CLEANUP_RESOURCE(screennet_resources);
}

ScreenNetModule::ScreenNetModule() = default;

ScreenNetModule::~ScreenNetModule() = default;

void ScreenNetModule::start()
{
    initScreenNetResources();
    if (m_client || m_api) {
        qWarning() << "[ScreenNet] start skipped: already started";
        return;
    }
    auto client = std::make_unique<ApiClient>();
    client->warmupHost();
    // Taken before the move below, which leaves the local pointer empty.
    m_api = client.get();
    m_client = std::move(client);
    qDebug() << "[ScreenNet] module started";
}

void ScreenNetModule::stop()
{
    m_api = nullptr;
    m_client.reset();
    cleanupScreenNetResources();
    qDebug() << "[ScreenNet] module stopped";
}
