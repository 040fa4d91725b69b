#include "RecorderWindowAdmin.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>

#include <QDebug>
#include <QMetaObject>

namespace {
constexpr int kIdleState = 0;
}

RecorderWindowAdmin::RecorderWindowAdmin(AppEventBus* bus) : QObject(nullptr), m_eventBus(bus)
{
    qRegisterMetaType<Event>("Event");
    if (!m_eventBus)
        qWarning() << "[ScreenRecorder] AppEventBus unavailable during RecorderWindowAdmin init";
    registerEventSubscriptions();
    qDebug() << "[ScreenRecorder] initialized and subscribed topics";
}

RecorderWindowAdmin::~RecorderWindowAdmin()
{
    unregisterEventSubscriptions();
    m_eventBus = nullptr;
}

QString RecorderWindowAdmin::startUnavailableMessage()
{
    return QStringLiteral("screen recording is not available in this build");
}

void RecorderWindowAdmin::handleEvent(const Event& event)
{
    // Never act inside the bus callback.
    QMetaObject::invokeMethod(this, "deliverRecorderEvent", Qt::QueuedConnection, Q_ARG(Event, event));
}

void RecorderWindowAdmin::deliverRecorderEvent(Event event)
{
    processRecorderEvent(event);
}

void RecorderWindowAdmin::processRecorderEvent(const Event& event)
{
    const QString topic = event.getTopic();
    qDebug() << "[ScreenRecorder] event received:" << topic;
    if (topic == QLatin1String(RecorderTopic::StartRequestTopic)) {
        qWarning() << "[ScreenRecorder] start request refused:" << startUnavailableMessage();
        publishError(startUnavailableMessage());
        // No recording UI session was opened: the tool-bar-closed state ends the capture
        // scene's hold on the recording it asked for.
        publishState(kIdleState, QStringLiteral("recording_closed"), QString());
    } else if (topic == QLatin1String(RecorderTopic::StopRequestTopic)) {
        // Nothing records, so the stop has already happened.
        publishState(kIdleState, QStringLiteral("recording_stopped"), QString());
    }
}

void RecorderWindowAdmin::registerEventSubscriptions()
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] registerEventSubscriptions aborted: eventBus is null";
        return;
    }
    for (const char* topic : {RecorderTopic::StartRequestTopic, RecorderTopic::StopRequestTopic})
        m_subscriptionIds.append(m_eventBus->subscribe(this, {QString::fromLatin1(topic)}));
}

void RecorderWindowAdmin::unregisterEventSubscriptions()
{
    if (m_eventBus)
        m_eventBus->unsubscribeAll(this);
    else
        qWarning() << "[ScreenRecorder] unregisterEventSubscriptions without event bus";
    m_subscriptionIds.clear();
}

void RecorderWindowAdmin::publishState(int state, const QString& message, const QString& outputPath)
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] publishState aborted: eventBus is null";
        return;
    }
    m_eventBus->postEvent(Event(QString::fromLatin1(RecorderTopic::StateChangedTopic),
                                {{QString::fromLatin1(RecorderProps::State), state},
                                 {QString::fromLatin1(RecorderProps::Message), message},
                                 {QString::fromLatin1(RecorderProps::OutputPath), outputPath}}));
}

void RecorderWindowAdmin::publishError(const QString& message)
{
    if (!m_eventBus) {
        qWarning() << "[ScreenRecorder] publishError aborted: eventBus is null";
        return;
    }
    m_eventBus->postEvent(Event(QString::fromLatin1(RecorderTopic::ErrorTopic),
                                {{QString::fromLatin1(RecorderProps::State), kIdleState},
                                 {QString::fromLatin1(RecorderProps::Message), message},
                                 {QString::fromLatin1(RecorderProps::OutputPath), QString()}}));
}
