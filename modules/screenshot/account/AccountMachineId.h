#pragma once

#include <QByteArray>

class RegistryStore;

// What ties stored account values to this machine: Qt's machine id (on Linux
// /etc/machine-id), else the "MachineGuid" value of the machine's registry store, else a fixed
// id, so that the key can always be derived. Not a secret; only an input of the key.
class AccountMachineId
{
public:
    AccountMachineId() = delete;

    static QByteArray current();
    static QByteArray resolve(const QByteArray& qtMachineId, const RegistryStore& registry);
    static QByteArray fallbackId();

    // Tests play another machine through this; an empty id returns to the real one.
    static void setOverrideForTests(const QByteArray& machineId);
};
