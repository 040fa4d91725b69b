// The recorder module's start and stop, and how its root object answers the capture scene's
// requests on the bus.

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
    // The log subscribes on construction and unsubscribes on destruction, so the bus has to
    // outlive it. The tests ensure this by declaring the bus first, as locals are destroyed in
    // reverse order.
    EventLog(AppEventBus* bus, const QList<QString>& topics) : m_bus(bus) { bus->subscribe(this, topics); }
    ~EventLog() override { m_bus->unsubscribeAll(this); }
    void handleEvent(const Event& event) override { events.append(event); }

    QList<Event> events;

private:
    AppEventBus* m_bus;
};

// Errors are logged along with states, so an empty log shows that neither was posted.
const QList<QString> kAnswerTopics{QString::fromLatin1(RecorderTopic::StateChangedTopic),
                                   QString::fromLatin1(RecorderTopic::ErrorTopic)};

// The same properties serve start and stop requests. With autoStart false a start only opens the
// tool bar, so no test begins a real recording.
Event request(const char* topic)
{
    return Event(QString::fromLatin1(topic), {{"regionX", 10}, {"regionY", 20}, {"regionW", 300}, {"regionH", 200},
                                              {"outputPath", QString()}, {"autoStart", false}});
}

// Runs what the event loop has queued, including calls queued by those calls.
void drainEventLoop()
{
    // One pass may leave calls that were queued while it ran; the fixed number of passes also
    // guarantees an end.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Each test makes its own bus and then a module or a bare root object on it, so subscription
// counts start from zero. Requests are posted on the bus and judged by the root object's session
// state and the logged answers.
class tst_ScreenRecorderModule : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each row, even a failed one, so the headless switch cannot leak
    // into the next.
    void cleanup() { qunsetenv("OPALYN_RECORDER_HEADLESS_CI"); }

    void headlessSwitch_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("rootObject");
        // Only the exact value 1 turns the windows off; other values count as a normal run.
        QTest::newRow("1 is headless") << QByteArray("1") << false;
        QTest::newRow("2 is a normal run") << QByteArray("2") << true;
        QTest::newRow("yes is a normal run") << QByteArray("yes") << true;
        QTest::newRow("unset is a normal run") << QByteArray() << true;
    }

    void headlessSwitch()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, rootObject);
        // A null array stands for the variable not being set at all.
        if (!value.isNull())
            qputenv("OPALYN_RECORDER_HEADLESS_CI", value);
        AppEventBus bus;
        ScreenRecorderModule module;
        module.start(&bus);
        QCOMPARE(module.windowAdmin() != nullptr, rootObject);
        // Headless: nobody listens for start requests. Otherwise the recorder hears start, stop,
        // and a kept recording's save, discard and search again.
        QCOMPARE(bus.subscriptionCount(), rootObject ? 5 : 0);
        // Without a root object, stop() warns. The message has to be announced before the call,
        // and the test fails if it does not come.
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
        // QPointer turns null when its object is deleted. The last check can thus see that stop()
        // deletes directly, as no event loop runs in between.
        QPointer<RecorderWindowAdmin> first = module.windowAdmin();
        QVERIFY(first);
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] start skipped: already started");
        module.start(&bus);
        QCOMPARE(module.windowAdmin(), first.data());
        // Still 5 and not 10: the second start must not subscribe again, or each request would be
        // handled twice.
        QCOMPARE(bus.subscriptionCount(), 5);
        module.stop();
        QVERIFY(!first); // deleted on the GUI thread, at once
    }

    void startUpPostsOneReadyState()
    {
        AppEventBus bus;
        // Subscribed before start(), because the ready state is posted during that call and would
        // otherwise be missed.
        EventLog log(&bus, kAnswerTopics);
        ScreenRecorderModule module;
        module.start(&bus);
        QCOMPARE(log.events.size(), 1);
        QCOMPARE(log.events.at(0).getTopic(), QString::fromLatin1(RecorderTopic::StateChangedTopic));
        QCOMPARE(log.events.at(0).getProperty("state").toInt(), 0);
        QCOMPARE(log.events.at(0).getProperty("message").toString(), QStringLiteral("ready"));
        QCOMPARE(log.events.at(0).getProperty("outputPath").toString(), QString());
        module.stop();
    }

    // The capture scene's requests are handled after the bus callback; a start that waits for
    // the record button and a stop with nothing running post nothing.
    void requestsWaitForTheEventLoop_data()
    {
        QTest::addColumn<QByteArray>("topic");
        QTest::addColumn<bool>("opensToolBar");
        QTest::newRow("start waits for the record button") << QByteArray(RecorderTopic::StartRequestTopic) << true;
        QTest::newRow("stop with nothing running") << QByteArray(RecorderTopic::StopRequestTopic) << false;
    }

    void requestsWaitForTheEventLoop()
    {
        QFETCH(QByteArray, topic);
        QFETCH(bool, opensToolBar);

        AppEventBus bus;
        ScreenRecorderModule module;
        module.start(&bus);
        // Subscribed after start(), so the ready state is not in the log and any entry would be an
        // answer to the request.
        EventLog log(&bus, kAnswerTopics);
        bus.postEvent(request(topic.constData()));
        // Directly after posting nothing may have opened yet; the session appears only once the
        // queued call has run.
        QVERIFY(!module.windowAdmin()->hasRecordingUiSession());
        drainEventLoop();
        QCOMPARE(module.windowAdmin()->hasRecordingUiSession(), opensToolBar);
        QVERIFY(log.events.isEmpty());
        module.stop();
    }

    void withoutBusItWarnsAndPostsNothing()
    {
        // Each ignoreMessage() covers one message, so the three warnings of the constructor are
        // announced singly, and the publishState one again before the explicit call.
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] AppEventBus unavailable during RecorderWindowAdmin init");
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] registerEventSubscriptions aborted: eventBus is null");
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] publishState aborted: eventBus is null");
        RecorderWindowAdmin admin(nullptr);
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] publishState aborted: eventBus is null");
        admin.publishState(RecorderController::Idle, "recording_stopped", QString());
        // Announced last because the destructor gives this warning when admin goes out of scope at
        // the end of the test.
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] unregisterEventSubscriptions without event bus");
    }

    void aPendingRequestDiesWithTheRootObject()
    {
        AppEventBus bus;
        EventLog log(&bus, kAnswerTopics);
        {
            // The block destroys the root object while the request is still queued. Draining the
            // loop afterwards must not run the call on the deleted object.
            RecorderWindowAdmin admin(&bus);
            bus.postEvent(request(RecorderTopic::StartRequestTopic));
        }
        drainEventLoop();
        QCOMPARE(log.events.size(), 1); // the start-up state only
        QCOMPARE(log.events.at(0).getProperty("message").toString(), QStringLiteral("ready"));
    }
};

QTEST_MAIN(tst_ScreenRecorderModule)
#include "tst_ScreenRecorderModule.moc"
