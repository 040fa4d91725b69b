// The recorder module's start and stop, and how its root object answers the capture scene's
// requests on the bus while this build has no recording windows.

#include "RecorderWindowAdmin.h"
#include "ScreenRecorderModule.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>

#include <QGuiApplication>
#include <QPointer>
#include <QTest>

namespace {

// Keeps every event of the topics it was subscribed to.
class EventLog : public EventHandler
{
public:
    EventLog(AppEventBus* bus, const QList<QString>& topics) : m_bus(bus) { bus->subscribe(this, topics); }
    ~EventLog() override { m_bus->unsubscribeAll(this); }
    void handleEvent(const Event& event) override { events.append(event); }

    QList<Event> events;

private:
    AppEventBus* m_bus;
};

const QList<QString> kAnswerTopics{QString::fromLatin1(RecorderTopic::StateChangedTopic),
                                   QString::fromLatin1(RecorderTopic::ErrorTopic)};

Event request(const char* topic)
{
    return Event(QString::fromLatin1(topic), {{"regionX", 10}, {"regionY", 20}, {"regionW", 300}, {"regionH", 200},
                                              {"outputPath", QString()}, {"autoStart", false}});
}

// Runs what the event loop has queued, including calls queued by those calls.
void drainEventLoop()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class tst_ScreenRecorderModule : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("OPALYN_RECORDER_HEADLESS_CI"); }

    void headlessSwitch_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("rootObject");
        QTest::newRow("1 is headless") << QByteArray("1") << false;
        QTest::newRow("2 is a normal run") << QByteArray("2") << true;
        QTest::newRow("yes is a normal run") << QByteArray("yes") << true;
        QTest::newRow("unset is a normal run") << QByteArray() << true;
    }

    void headlessSwitch()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, rootObject);
        if (!value.isNull())
            qputenv("OPALYN_RECORDER_HEADLESS_CI", value);
        AppEventBus bus;
        ScreenRecorderModule module;
        module.start(&bus);
        QCOMPARE(module.windowAdmin() != nullptr, rootObject);
        // Headless: nobody listens for start requests.
        QCOMPARE(bus.subscriptionCount(), rootObject ? 2 : 0);
        if (!rootObject)
            QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] module stop called without windowAdmin");
        module.stop();
        QVERIFY(!module.windowAdmin());
        QCOMPARE(bus.subscriptionCount(), 0);
    }

    void secondStartKeepsTheRootObject()
    {
        AppEventBus bus;
        ScreenRecorderModule module;
        module.start(&bus);
        QPointer<RecorderWindowAdmin> first = module.windowAdmin();
        QVERIFY(first);
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] start skipped: already started");
        module.start(&bus);
        QCOMPARE(module.windowAdmin(), first.data());
        QCOMPARE(bus.subscriptionCount(), 2);
        module.stop();
        QVERIFY(!first); // deleted on the GUI thread, at once
    }

    void requestsAreAnsweredHonestly_data()
    {
        QTest::addColumn<QByteArray>("topic");
        QTest::addColumn<QStringList>("answerTopics");
        QTest::addColumn<QStringList>("answerMessages");
        QTest::newRow("start is refused, then the hold ends")
            << QByteArray(RecorderTopic::StartRequestTopic)
            << QStringList{RecorderTopic::ErrorTopic, RecorderTopic::StateChangedTopic}
            << QStringList{RecorderWindowAdmin::startUnavailableMessage(), "recording_closed"};
        QTest::newRow("stop reports the recording stopped")
            << QByteArray(RecorderTopic::StopRequestTopic) << QStringList{RecorderTopic::StateChangedTopic}
            << QStringList{"recording_stopped"};
    }

    void requestsAreAnsweredHonestly()
    {
        QFETCH(QByteArray, topic);
        QFETCH(QStringList, answerTopics);
        QFETCH(QStringList, answerMessages);

        AppEventBus bus;
        ScreenRecorderModule module;
        module.start(&bus);
        EventLog log(&bus, kAnswerTopics);
        bus.postEvent(request(topic.constData()));
        QVERIFY2(log.events.isEmpty(), "answered inside the bus callback");
        QTRY_COMPARE(log.events.size(), answerTopics.size());
        for (int i = 0; i < answerTopics.size(); ++i) {
            const Event& answer = log.events.at(i);
            QCOMPARE(answer.getTopic(), answerTopics.at(i));
            QCOMPARE(answer.getProperty("state").toInt(), 0);
            QCOMPARE(answer.getProperty("message").toString(), answerMessages.at(i));
            QCOMPARE(answer.getProperty("outputPath").toString(), QString());
        }
        // Nothing else follows: no recording was started behind the caller's back.
        drainEventLoop();
        QCOMPARE(log.events.size(), answerTopics.size());
        module.stop();
    }

    void withoutBusItWarnsAndPostsNothing()
    {
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] AppEventBus unavailable during RecorderWindowAdmin init");
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] registerEventSubscriptions aborted: eventBus is null");
        RecorderWindowAdmin admin(nullptr);
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] publishState aborted: eventBus is null");
        admin.publishState(0, "recording_stopped", QString());
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] unregisterEventSubscriptions without event bus");
    }

    void aPendingRequestDiesWithTheRootObject()
    {
        AppEventBus bus;
        EventLog log(&bus, kAnswerTopics);
        {
            RecorderWindowAdmin admin(&bus);
            bus.postEvent(request(RecorderTopic::StartRequestTopic));
        }
        drainEventLoop();
        QVERIFY(log.events.isEmpty());
    }
};

QTEST_MAIN(tst_ScreenRecorderModule)
#include "tst_ScreenRecorderModule.moc"
