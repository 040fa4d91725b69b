#include "corelith/Event.h"

namespace {
// Registered once when the library loads, so queued connections carrying Event just work.
const int kEventMetaTypeId = qRegisterMetaType<Event>("Event");
}

Event::Event(const QString& topic, const QHash<QString, QVariant>& properties)
    : m_topic(topic), m_properties(properties)
{
    Q_UNUSED(kEventMetaTypeId);
}
