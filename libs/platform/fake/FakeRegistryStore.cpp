/*
 * Holds registry values in one flat map, keyed by hive, key and value name joined with slashes;
 * reads and writes build that string through the same path method, so spellings of a key agree.
 */
#include "FakeRegistryStore.h"

#include <QStringList>

QString FakeRegistryStore::path(Hive hive, const QString& key, const QString& name)
{
    QString normalised = key;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Dropping empty parts makes "A\\B\" for the current user come out as "HKCU/A/B".
    QStringList parts = normalised.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.prepend(hive == Hive::CurrentUser ? QStringLiteral("HKCU") : QStringLiteral("HKLM"));
    if (!name.isEmpty())
        parts << name;
    return parts.join(QLatin1Char('/'));
}

QVariant FakeRegistryStore::value(Hive hive, const QString& key, const QString& name) const
{
    return m_values.value(path(hive, key, name));
}

bool FakeRegistryStore::setValue(Hive hive, const QString& key, const QString& name, const QVariant& value)
{
    // An invalid variant is what value returns for a missing entry, so it can't be stored.
    if (readOnly || !value.isValid())
        return false;
    m_values.insert(path(hive, key, name), value);
    return true;
}

bool FakeRegistryStore::removeValue(Hive hive, const QString& key, const QString& name)
{
    if (readOnly)
        return false;
    m_values.remove(path(hive, key, name));
    return true;
}

bool FakeRegistryStore::removeKey(Hive hive, const QString& key)
{
    if (readOnly)
        return false;
    // The closing slash keeps the removal of "HKCU/A" from taking "HKCU/AB/x" along.
    const QString prefix = path(hive, key) + QLatin1Char('/');
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (it.key().startsWith(prefix))
            it = m_values.erase(it);
        else
            ++it;
    }
    return true;
}
