#pragma once

#include <QString>
#include <QVariant>

// Named values under hierarchical keys, shared between the program, its settings dialog and
// the installer: the auto-start value and the uninstall entry. Keys are written as the
// Windows programs name them ("Software\\...\\Uninstall\\lmScreen"); '/' and '\\' both
// separate key levels.
class RegistryStore
{
public:
    enum class Hive { CurrentUser, LocalMachine };

    virtual ~RegistryStore() = default;

    // An invalid QVariant when the value does not exist.
    virtual QVariant value(Hive hive, const QString& key, const QString& name) const = 0;
    // False when the value could not be stored (read-only hive, unwritable file).
    virtual bool setValue(Hive hive, const QString& key, const QString& name, const QVariant& value) = 0;
    virtual bool removeValue(Hive hive, const QString& key, const QString& name) = 0;
    // Removes the key with all its values and sub-keys.
    virtual bool removeKey(Hive hive, const QString& key) = 0;

    // The store everybody uses: the INI-file store unless a test installed another one.
    static RegistryStore& current();
    // Borrowed; nullptr returns to the default store.
    static void setCurrent(RegistryStore* store);
};
