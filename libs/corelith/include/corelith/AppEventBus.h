#pragma once

#include <corelith/Event.h>
#include <corelith/corelith_export.h>

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class EventHandler;

// Publish/subscribe hub between the modules. Delivery is synchronous on the bus's thread;
// a post from another thread is queued to it. Handlers may subscribe, unsubscribe (also
// themselves) and post again while an event is being delivered.
class CORELITH_EXPORT AppEventBus : public QObject
{
    Q_OBJECT
public:
    explicit AppEventBus(QObject* parent = nullptr);
    ~AppEventBus() override;

    qint64 subscribe(EventHandler* handler, const QList<QString>& topics);
    void unsubscribeAll(EventHandler* handler);
    void postEvent(const Event& event);

    int subscriptionCount() const;

private:
    struct Subscription {
        qint64 id = 0;
        EventHandler* handler = nullptr;
        QList<QString> topics;
    };

    void deliver(const Event& event);
    bool isSubscribed(qint64 id, EventHandler* handler) const;

    mutable QMutex m_mutex;
    QList<Subscription> m_subscriptions;
    qint64 m_nextId = 1;
};
