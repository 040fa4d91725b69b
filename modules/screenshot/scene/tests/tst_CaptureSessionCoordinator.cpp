/*
 * Checks how the coordinator ties a capture session to a detection service and, over the event
 * bus, to a recorder. Each test builds its own coordinator and passes null for the collaborators
 * it does not need. Work the coordinator defers runs only when the event loop turns, so those
 * tests wait with QTRY_COMPARE or qWait, while the id and filter tests read the outcome at once.
 * Where there is a bus, it is declared before the coordinator and so outlives it.
 */
#include "CaptureSceneFixture.h"
#include "CaptureSessionCoordinator.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>
#include <corelith/Event.h>
#include <corelith/EventHandler.h>

#include <QSignalSpy>
#include <QTest>

namespace {

// Keeps a copy of each event it is handed, so a test can read the properties after delivery.
class Recorder : public EventHandler
{
public:
    QList<Event> events;
    void handleEvent(const Event& event) override { events.append(event); }
};

} // namespace

// Detection session ids, the recorder bridge's requests and its record-button filter.
class tst_CaptureSessionCoordinator : public QObject
{
    Q_OBJECT
private slots:
    void sessionIdsCountPerCoordinator()
    {
        FakeDetectService detect;
        CaptureSessionCoordinator coordinator(nullptr, &detect, nullptr);
        QImage image(10, 10, QImage::Format_RGB32);
        coordinator.publishScreenDetectCaptureSession(image, QRect(0, 0, 10, 10), {}, {});
        // A second publish with no end in between keeps id 1, yet the service is told again.
        coordinator.publishScreenDetectCaptureSession(image, QRect(0, 0, 10, 10), {}, {});
        QCOMPARE(coordinator.sessionId(), quint64(1));
        coordinator.endScreenDetectCaptureSession();
        coordinator.endScreenDetectCaptureSession();
        coordinator.publishScreenDetectCaptureSession(image, QRect(0, 0, 10, 10), {}, {});
        // A new id is taken only by a publish that follows an end. Publish, publish, end, end,
        // publish gives the starts 1, 1, 2, and the repeated end is not passed on, so the service
        // sees the single end 1.
        QCOMPARE(detect.begun, (QList<quint64>{1, 1, 2}));
        QCOMPARE(detect.ended, QList<quint64>{1});

        // Qt Test fails a test whose announced message never comes, so this also checks that the
        // abort is logged. Session 2 is still open here, and the null image must leave nothing
        // published.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] publishScreenDetectCaptureSession aborted: invalid session image or desktopRect");
        coordinator.publishScreenDetectCaptureSession(QImage(), QRect(0, 0, 10, 10), {}, {});
        QVERIFY(!coordinator.isSessionPublished());
    }

    void subscribesOnce()
    {
        AppEventBus bus;
        CaptureSessionCoordinator coordinator(&bus, nullptr, nullptr);
        coordinator.registerEventSubscriptions();
        // Registering again must add nothing: the count stays 3 instead of going to 6.
        coordinator.registerEventSubscriptions();
        QCOMPARE(bus.subscriptionCount(), 3);
        coordinator.unregisterEventSubscriptions();
        QCOMPARE(bus.subscriptionCount(), 0);
    }

    void recordFilter_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QList<int>>("passed");
        // States 2 and 3 are held back while the bridge is on. State 0 with "recording_stopped"
        // passes and ends the bridge, so the 2 after it passes too.
        QTest::newRow("recording states held back, stop passes, then all pass")
            << QList<int>{2, 3, 0, 2} << QStringList{"recording", "paused", "recording_stopped", "again"}
            << QList<int>{0, 2};
        QTest::newRow("closing the tool bar ends the bridge") << QList<int>{1, 0} << QStringList{"", "recording_closed"}
                                                              << QList<int>{0};
        // State 0 alone does not end the bridge, the message counts as well: both zeros are held
        // back and nothing passes.
        QTest::newRow("state 0 with another message keeps it") << QList<int>{0, 0} << QStringList{"error", "x"}
                                                               << QList<int>{};
    }
    void recordFilter()
    {
        QFETCH(QList<int>, states);
        QFETCH(QStringList, messages);
        QFETCH(QList<int>, passed);
        AppEventBus bus;
        CaptureSessionCoordinator coordinator(&bus, nullptr, nullptr);
        QSignalSpy spy(&coordinator, &CaptureSessionCoordinator::recorderStateChanged);
        // The filter has to be on when this call returns, because the loop below runs without a
        // turn of the event loop. A null callback is accepted.
        coordinator.requestRecorderStartFromSelection(QRect(1, 2, 30, 40), nullptr);
        for (int i = 0; i < states.size(); ++i)
            coordinator.dispatchRecorderBridgeEvent(states[i], messages[i]);
        QList<int> got;
        for (const QList<QVariant>& args : spy)
            got.append(args.at(0).toInt());
        QCOMPARE(got, passed);
    }

    void startRequestIsPostedAfterTheCaptureEnds()
    {
        AppEventBus bus;
        Recorder recorder;
        bus.subscribe(&recorder, {QString::fromLatin1(RecorderTopic::StartRequestTopic)});
        CaptureSessionCoordinator coordinator(&bus, nullptr, nullptr);
        bool ended = false;
        coordinator.requestRecorderStartFromSelection(QRect(10, 20, 300, 200), [&]() {
            // Inside a lambda QVERIFY returns from the lambda only. If the event came too early,
            // ended would stay false and the later check would stop the test.
            QVERIFY(recorder.events.isEmpty());
            ended = true;
        });
        // The request must not run the callback itself; it runs once QTRY_COMPARE turns the event
        // loop, and the start event follows it.
        QVERIFY(!ended);
        QTRY_COMPARE(recorder.events.size(), 1);
        QVERIFY(ended);
        const Event& e = recorder.events.first();
        QCOMPARE(e.getProperty(RecorderProps::RegionX).toInt(), 10);
        QCOMPARE(e.getProperty(RecorderProps::RegionY).toInt(), 20);
        QCOMPARE(e.getProperty(RecorderProps::RegionW).toInt(), 300);
        QCOMPARE(e.getProperty(RecorderProps::RegionH).toInt(), 200);
        QCOMPARE(e.getProperty(RecorderProps::OutputPath).toString(), QString());
        QCOMPARE(e.getProperty(RecorderProps::AutoStart).toBool(), false);
        // The recorder is destroyed before the bus, so it leaves the bus first.
        bus.unsubscribeAll(&recorder);
    }

    void emptyRegionPostsNothing()
    {
        AppEventBus bus;
        CaptureSessionCoordinator coordinator(&bus, nullptr, nullptr);
        bool ended = false;
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] recorder start bridge ignored: empty globalRect");
        coordinator.requestRecorderStartFromSelection(QRect(), [&]() { ended = true; });
        // Turns the event loop, so a deferred callback would get its chance to run and set ended.
        QTest::qWait(10);
        QVERIFY(!ended);
        QVERIFY(!coordinator.isRecorderBridged());
    }

    void busEventsBecomeQueuedSignals()
    {
        AppEventBus bus;
        CaptureSessionCoordinator coordinator(&bus, nullptr, nullptr);
        coordinator.registerEventSubscriptions();
        QSignalSpy detection(&coordinator, &CaptureSessionCoordinator::hoverDetectionFinished);
        QSignalSpy recorder(&coordinator, &CaptureSessionCoordinator::recorderEventReceived);
        // A payload that cannot be parsed still gives one signal, carrying a result without
        // candidates.
        bus.postEvent(Event(ScreenDetectTopic::DetectionFinishedTopic, {{ScreenDetectProps::Payload, QStringLiteral("not json")}}));
        bus.postEvent(Event(RecorderTopic::ErrorTopic, {{RecorderProps::State, 4}, {RecorderProps::Message, QStringLiteral("m")}}));
        QTRY_COMPARE(detection.count(), 1);
        QVERIFY(detection.first().at(0).value<ScreenDetectResult>().candidates.isEmpty());
        QTRY_COMPARE(recorder.count(), 1);
        QCOMPARE(recorder.first().at(0).toInt(), 4);
    }
};

QTEST_MAIN(tst_CaptureSessionCoordinator)
#include "tst_CaptureSessionCoordinator.moc"
