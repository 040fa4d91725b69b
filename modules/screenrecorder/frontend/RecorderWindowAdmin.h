#pragma once

#include <corelith/Event.h>
#include <corelith/EventHandler.h>

#include <QList>
#include <QObject>
#include <QString>

class AppEventBus;

// The recorder's root object and its side of the bus contract: it takes the capture scene's
// start and stop requests out of the bus callback and answers them. This build has no
// recording windows yet, so a start request is refused on the bus (an error, then the
// tool-bar-closed state) and nothing pretends to record.
class RecorderWindowAdmin : public QObject, public EventHandler
{
    Q_OBJECT
public:
    explicit RecorderWindowAdmin(AppEventBus* bus);
    ~RecorderWindowAdmin() override;

    void handleEvent(const Event& event) override;

    Q_INVOKABLE void deliverRecorderEvent(Event event);
    void processRecorderEvent(const Event& event);

    void registerEventSubscriptions();
    void unregisterEventSubscriptions();
    // State 0 is the controller's Idle.
    void publishState(int state, const QString& message, const QString& outputPath);

    // The answer every start request gets in this build.
    static QString startUnavailableMessage();

private:
    void publishError(const QString& message);

    AppEventBus* m_eventBus = nullptr;
    QList<qint64> m_subscriptionIds;
};
