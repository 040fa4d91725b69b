#pragma once

#include "platform/RegistryStore.h"

#include <QMap>

// Values a test sets up, in memory. `readOnly` makes every write fail, as an unwritable
// file would.
class FakeRegistryStore : public RegistryStore
{
public:
    QVariant value(Hive hive, const QString& key, const QString& name) const override;
    bool setValue(Hive hive, const QString& key, const QString& name, const QVariant& value) override;
    bool removeValue(Hive hive, const QString& key, const QString& name) override;
    bool removeKey(Hive hive, const QString& key) override;

    bool readOnly = false;

private:
    static QString path(Hive hive, const QString& key, const QString& name = QString());

    QMap<QString, QVariant> m_values;
};
