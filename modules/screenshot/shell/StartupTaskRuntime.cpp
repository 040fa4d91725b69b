/*
 * Holds the process's one start-up task runtime behind a mutex, creating it on first use.
 */
#include "StartupTaskRuntime.h"

#include <QDebug>
#include <QMutex>

namespace {

QMutex g_runtimeMutex;
std::shared_ptr<StartupTaskRuntime> g_runtime;

} // namespace

std::shared_ptr<StartupTaskRuntime> StartupTaskRuntime::instance()
{
    const QMutexLocker lock(&g_runtimeMutex);
    if (!g_runtime) {
        g_runtime = createPlatformStartupTaskRuntime();
        qDebug() << "[Screenshot] startup task runtime" << g_runtime->name();
    }
    // Callers get shared ownership, so a runtime in use outlives its replacement by a test.
    return g_runtime;
}

void StartupTaskRuntime::setInstanceForTesting(std::shared_ptr<StartupTaskRuntime> runtime)
{
    const QMutexLocker lock(&g_runtimeMutex);
    g_runtime = std::move(runtime);
}
