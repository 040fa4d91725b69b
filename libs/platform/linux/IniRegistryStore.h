#pragma once

#include "platform/RegistryStore.h"

// The registry as INI files: the current user's hive in the user's config folder, the
// machine hive in the system's XDG config folder, read-only for us.
class IniRegistryStore : public RegistryStore
{
public:
    IniRegistryStore(const QString& userFile, const QString& machineFile);

    QVariant value(Hive hive, const QString& key, const QString& name) const override;
    bool setValue(Hive hive, const QString& key, const QString& name, const QVariant& value) override;
    bool removeValue(Hive hive, const QString& key, const QString& name) override;
    bool removeKey(Hive hive, const QString& key) override;

    QString userFile() const { return m_userFile; }

    // "~/.config/opalyn/registry.ini" (XDG_CONFIG_HOME respected).
    static QString defaultUserFile();
    // "opalyn/registry.ini" in the first system config folder (/etc/xdg).
    static QString defaultMachineFile();

private:
    QString fileFor(Hive hive) const;
    bool writable(Hive hive) const;

    QString m_userFile;
    QString m_machineFile;
};
