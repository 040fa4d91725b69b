/*
 * Holds the subscriptions in a mutex-guarded list and calls, in subscription order, the handlers
 * whose topics contain an event's topic. The lock covers only the list, not the handler calls, so
 * a handler can call back into the bus without deadlocking on the non-recursive mutex.
 */
#include "corelith/AppEventBus.h"

#include "corelith/EventHandler.h"

#include <QMutexLocker>
#include <QThread>

AppEventBus::AppEventBus(QObject* parent) : QObject(parent) {}

AppEventBus::~AppEventBus() = default;

qint64 AppEventBus::subscribe(EventHandler* handler, const QList<QString>& topics)
{
    if (!handler || topics.isEmpty()) {
        qWarning() << "[AppEventBus] subscribe ignored: handler or topics missing";
        return 0;
    }
    QMutexLocker lock(&m_mutex);
    // Ids count up from 1 and are not reused, so 0 can mean "not subscribed", and a handler that
    // resubscribes during a delivery does not pass for its old entry.
    const qint64 id = m_nextId++;
    m_subscriptions.append({id, handler, topics});
    return id;
}

void AppEventBus::unsubscribeAll(EventHandler* handler)
{
    QMutexLocker lock(&m_mutex);
    m_subscriptions.removeIf([handler](const Subscription& s) { return s.handler == handler; });
}

int AppEventBus::subscriptionCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_subscriptions.size());
}

void AppEventBus::postEvent(const Event& event)
{
    if (QThread::currentThread() != thread()) {
        // The lambda holds its own copy of the event, because the caller's reference may be gone
        // when the queued call runs.
        QMetaObject::invokeMethod(this, [this, event] { deliver(event); }, Qt::QueuedConnection);
        return;
    }
    deliver(event);
}

bool AppEventBus::isSubscribed(qint64 id, EventHandler* handler) const
{
    QMutexLocker lock(&m_mutex);
    for (const Subscription& s : m_subscriptions) {
        if (s.id == id)
            return s.handler == handler;
    }
    return false;
}

void AppEventBus::deliver(const Event& event)
{
    // Work on a snapshot and re-check each subscription right before its call: a handler
    // delivered earlier may have unsubscribed a later one (or itself) and destroyed it.
    QList<Subscription> targets;
    {
        QMutexLocker lock(&m_mutex);
        for (const Subscription& s : m_subscriptions) {
            if (s.topics.contains(event.getTopic()))
                targets.append(s);
        }
    }
    // Subscriptions added by these handlers are not in the snapshot and first see the next event.
    for (const Subscription& s : targets) {
        if (isSubscribed(s.id, s.handler))
            s.handler->handleEvent(event);
    }
}
