/*
 * Picks the bytes that stand for this machine, trying a test override, Qt's id, a registry text
 * value and a fixed id in that order. current() deals with the first two and leaves the rest to
 * resolve(), which works only from its arguments. The override is shared by all threads behind a
 * mutex.
 */
#include "AccountMachineId.h"

#include "platform/RegistryStore.h"

#include <QMutex>
#include <QString>
#include <QSysInfo>
#include <QVariant>

namespace {

constexpr char kFallbackId[] = "lmscreen-no-machine-id-0";
// sizeof counts the closing zero byte, hence 25 - 1 = 24. Only the length is checked here, not the
// characters.
static_assert(sizeof(kFallbackId) - 1 == 24, "the fallback id is part of every stored key");

QMutex g_overrideMutex;
QByteArray g_override;

} // namespace

QByteArray AccountMachineId::current()
{
    {
        const QMutexLocker lock(&g_overrideMutex);
        if (!g_override.isEmpty())
            return g_override;
    }
    // The registry is opened only when Qt knows no id.
    const QByteArray qtId = QSysInfo::machineUniqueId();
    // The round trip through QString turns invalid UTF-8 into replacement characters, just as
    // resolve() does.
    if (!qtId.isEmpty())
        return QString::fromUtf8(qtId).toUtf8();
    return resolve(qtId, RegistryStore::current());
}

QByteArray AccountMachineId::resolve(const QByteArray& qtMachineId, const RegistryStore& registry)
{
    if (!qtMachineId.isEmpty())
        return QString::fromUtf8(qtMachineId).toUtf8();

    const QVariant guid = registry.value(RegistryStore::Hive::LocalMachine,
                                         QStringLiteral("SOFTWARE\\Microsoft\\Cryptography"),
                                         QStringLiteral("MachineGuid"));
    // Only a text value counts, as only a string-typed registry value did.
    if (guid.typeId() == QMetaType::QString) {
        const QByteArray id = guid.toString().toUtf8();
        if (!id.isEmpty())
            return id;
    }
    return fallbackId();
}

QByteArray AccountMachineId::fallbackId()
{
    return QByteArray(kFallbackId);
}

void AccountMachineId::setOverrideForTests(const QByteArray& machineId)
{
    const QMutexLocker lock(&g_overrideMutex);
    g_override = machineId;
}
