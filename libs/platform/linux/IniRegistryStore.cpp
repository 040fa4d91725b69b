/*
 * Maps registry hives to two INI files and registry keys to slash-separated settings paths. Each
 * call opens its file anew through SettingsFile, so the store itself caches nothing. Writes pass
 * the writable check, change the user's file, sync, and report the resulting status.
 */
#include "IniRegistryStore.h"

#include "platform/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kRelativeFile = QStringLiteral("opalyn/registry.ini");

// QSettings groups by '/'; registry keys use '\\'. Empty levels are dropped so that
// "A\\\\B" and "A/B/" name the same key.
QString settingsKey(const QString& key, const QString& name = QString())
{
    QString normalised = key;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = normalised.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!name.isEmpty())
        parts << name;
    return parts.join(QLatin1Char('/'));
}

} // namespace

IniRegistryStore::IniRegistryStore(const QString& userFile, const QString& machineFile)
    : m_userFile(userFile), m_machineFile(machineFile)
{
}

QString IniRegistryStore::defaultUserFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(kRelativeFile);
}

QString IniRegistryStore::defaultMachineFile()
{
    // The standard locations include the user's own folder, which must not serve as the machine's.
    // Cleaned paths make a trailing slash harmless in the comparison: of "~/.config" and
    // "/etc/xdg", the second is taken.
    const QString user = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        if (QDir::cleanPath(dir) != user)
            return QDir(dir).filePath(kRelativeFile);
    }
    return QStringLiteral("/etc/xdg/") + kRelativeFile;
}

QString IniRegistryStore::fileFor(Hive hive) const
{
    // Either path may be empty: reads from that hive then give an invalid value.
    return hive == Hive::CurrentUser ? m_userFile : m_machineFile;
}

bool IniRegistryStore::writable(Hive hive) const
{
    // The machine hive is refused even where the file's permissions would allow a write.
    return hive == Hive::CurrentUser && !m_userFile.isEmpty();
}

QVariant IniRegistryStore::value(Hive hive, const QString& key, const QString& name) const
{
    const QString file = fileFor(hive);
    const QString path = settingsKey(key, name);
    // A missing file simply means no value, so no settings object is opened for it.
    if (file.isEmpty() || path.isEmpty() || !QFileInfo::exists(file))
        return QVariant();
    const SettingsFile settings(file);
    return settings.value(path);
}

bool IniRegistryStore::setValue(Hive hive, const QString& key, const QString& name, const QVariant& value)
{
    const QString path = settingsKey(key, name);
    // The refusals come before mkpath, so a refused call creates no folder.
    if (!writable(hive) || path.isEmpty() || !value.isValid())
        return false;
    if (!QDir().mkpath(QFileInfo(m_userFile).absolutePath()))
        return false;
    SettingsFile settings(m_userFile);
    settings.setValue(path, value);
    // Synced before the status is read, so that the answer covers the write to disk and not only
    // the change in memory.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool IniRegistryStore::removeValue(Hive hive, const QString& key, const QString& name)
{
    const QString path = settingsKey(key, name);
    if (!writable(hive) || path.isEmpty())
        return false;
    // Without a file there is nothing to remove, which is success.
    if (!QFileInfo::exists(m_userFile))
        return true;
    SettingsFile settings(m_userFile);
    settings.remove(path);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// With no name the settings path is the key itself, and the removal relies on QSettings' rule that
// removing a group takes everything below it. An empty key gives an empty path, which removeValue
// refuses with false.
bool IniRegistryStore::removeKey(Hive hive, const QString& key)
{
    // An empty key would be the whole hive; nobody means that.
    return removeValue(hive, key, QString());
}
