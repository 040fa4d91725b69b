/*
 * Exercises the event bus with handlers that record the topics they receive. On the bus's own
 * thread postEvent() is expected to deliver before it returns, so those tests compare right after
 * posting. A handler can also run a callback that changes subscriptions or posts again in
 * mid-delivery. The queued-signal and worker tests need a running event loop, which their waiting
 * calls provide.
 */
#include <corelith/AppEventBus.h>
#include <corelith/EventHandler.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>

namespace {

struct Recorder : EventHandler {
    QStringList seen;
    std::function<void(const Event&)> onEvent;
    void handleEvent(const Event& event) override
    {
        // The topic is recorded before the callback runs, so an outer topic stands ahead of those
        // posted from inside it.
        seen << event.getTopic();
        if (onEvent)
            onEvent(event);
    }
};

class Relay : public QObject
{
    Q_OBJECT
signals:
    void relayed(const Event& event);
};

} // namespace

class tst_AppEventBus : public QObject
{
    Q_OBJECT
private slots:
    void deliversOnlySubscribedTopics()
    {
        AppEventBus bus;
        Recorder a, b;
        QVERIFY(bus.subscribe(&a, {"x/one"}) > 0);
        const qint64 second = bus.subscribe(&a, {"x/two"});
        const qint64 third = bus.subscribe(&b, {"x/two"});
        QVERIFY(second != third);

        bus.postEvent(Event("x/one", {{"k", 1}}));
        bus.postEvent(Event("x/two"));
        bus.postEvent(Event("x/none"));
        // Handler a has two subscriptions and gets one topic through each; "x/none" matches
        // nobody, so the totals are 2 and 1.
        QCOMPARE(a.seen, QStringList({"x/one", "x/two"}));
        QCOMPARE(b.seen, QStringList({"x/two"}));

        bus.unsubscribeAll(&a);
        bus.postEvent(Event("x/two"));
        QCOMPARE(a.seen.size(), 2);
        QCOMPARE(b.seen.size(), 2);
    }

    void propertiesTravelWithTheEvent()
    {
        const Event e("t", {{"regionX", 12}, {"outputPath", QStringLiteral("/tmp/a.webm")}});
        QCOMPARE(e.getProperty("regionX").toInt(), 12);
        QCOMPARE(e.getProperty("outputPath").toString(), QStringLiteral("/tmp/a.webm"));
        QVERIFY(!e.getProperty("missing").isValid());
    }

    void handlerMayUnsubscribeAndDestroyOthersDuringDelivery()
    {
        AppEventBus bus;
        Recorder first;
        auto* second = new Recorder;
        first.onEvent = [&](const Event&) {
            // Unsubscribing comes first, while the pointer is still valid; the one subscription
            // left afterwards belongs to first.
            bus.unsubscribeAll(second);
            delete second;
        };
        bus.subscribe(&first, {"t"});
        bus.subscribe(second, {"t"});
        bus.postEvent(Event("t")); // must not reach the deleted handler
        QCOMPARE(first.seen.size(), 1);
        QCOMPARE(bus.subscriptionCount(), 1);
    }

    void handlerMayUnsubscribeItselfAndPostDuringDelivery()
    {
        AppEventBus bus;
        Recorder once, other;
        once.onEvent = [&](const Event& e) {
            // This drops the subscription to "b" too, so the nested post reaches only other, and
            // once.seen stays at "a".
            bus.unsubscribeAll(&once);
            if (e.getTopic() == "a")
                bus.postEvent(Event("b"));
        };
        bus.subscribe(&once, {"a"});
        bus.subscribe(&once, {"b"});
        bus.subscribe(&other, {"b"});
        bus.postEvent(Event("a"));
        QCOMPARE(once.seen, QStringList({"a"}));
        QCOMPARE(other.seen, QStringList({"b"}));
    }

    void eventCrossesQueuedConnections()
    {
        Relay relay;
        QSignalSpy spy(&relay, &Relay::relayed);
        // Queued, so that the signal is emitted while spy.wait() runs the event loop; wait() looks
        // for a new emission and would time out on one made before it.
        QMetaObject::invokeMethod(
            &relay, [&] { emit relay.relayed(Event("q", {{"n", 3}})); }, Qt::QueuedConnection);
        QVERIFY(spy.wait(2000));
        const Event got = spy.at(0).at(0).value<Event>();
        QCOMPARE(got.getTopic(), QStringLiteral("q"));
        QCOMPARE(got.getProperty("n").toInt(), 3);
    }

    void postFromWorkerThreadIsDeliveredOnBusThread()
    {
        AppEventBus bus;
        Recorder r;
        QThread* deliveredOn = nullptr;
        r.onEvent = [&](const Event&) { deliveredOn = QThread::currentThread(); };
        bus.subscribe(&r, {"w"});
        QThread* worker = QThread::create([&] { bus.postEvent(Event("w")); });
        worker->start();
        // Blocks this thread without running its event loop, so the post must return without
        // waiting for delivery; the handler runs later, inside QTRY_COMPARE.
        QVERIFY(worker->wait(2000));
        delete worker;
        QTRY_COMPARE(r.seen.size(), 1);
        QCOMPARE(deliveredOn, QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(tst_AppEventBus)
#include "tst_AppEventBus.moc"
