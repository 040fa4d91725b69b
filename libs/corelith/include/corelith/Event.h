#pragma once

#include <corelith/corelith_export.h>

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariant>

// One message on the event bus: a topic and named properties. A plain value, so it can
// be copied into queued calls.
class CORELITH_EXPORT Event
{
public:
    Event() = default;
    Event(const QString& topic, const QHash<QString, QVariant>& properties = {});

    QString getTopic() const { return m_topic; }
    // Invalid QVariant when the event has no such property.
    QVariant getProperty(const QString& name) const { return m_properties.value(name); }
    QList<QString> getPropertyNames() const { return m_properties.keys(); }

private:
    QString m_topic;
    QHash<QString, QVariant> m_properties;
};

Q_DECLARE_METATYPE(Event)
