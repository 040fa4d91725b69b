/*
 * Runs the detection service with its real worker threads over a fake window system and collects
 * what it publishes on the event bus. Requests go from the test thread to a fast or a fine worker,
 * and results come back as JSON payloads, handled on the GUI thread. A gate in the fake holds a
 * worker in the middle of a hit test, so cases about overtaken, dropped or stuck requests do not
 * depend on timing. init() and cleanup() build the window system, bus and collector anew for each
 * case, and the service lives inside the case, so it is gone before the bus is.
 */
#include "AccessibilityTree.h"
#include "ComApartment.h"
#include "ScreenDetectJson.h"
#include "ScreenDetectModule.h"
#include "ScreenDetectService.h"

#include <contracts/EventTopics.h>
#include <corelith/AppEventBus.h>
#include <corelith/Event.h>
#include <corelith/EventHandler.h>
#include <platform/NativeWindowSystemFactory.h>
#include <platform/fake/FakeNativeWindowSystem.h>

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QThread>

namespace {

// Holds the worker inside its hit test until the test lets it go.
class GatedWindowSystem : public FakeNativeWindowSystem
{
public:
    // Arm before sending the request that is to be held, then call waitUntilEntered() and finally
    // release(). Calls from the GUI thread pass the gate even when it is armed.
    void arm() { m_armed.storeRelease(1); }
    void waitUntilEntered() { m_entered.acquire(); }
    void release()
    {
        // Disarm first: if the gate opened before that, the worker could run into its next hit
        // test while still armed and block with no permit left. One permit is given, so just one
        // worker may be held at a time.
        m_armed.storeRelease(0);
        m_gate.release();
    }
    quint64 windowAtPoint(const QPoint& p) const override
    {
        if (m_armed.loadAcquire() && QThread::currentThread() != qApp->thread()) {
            // The semaphore keeps the permit, so it does not matter whether the test or the worker
            // gets here first.
            m_entered.release();
            m_gate.acquire();
        }
        return FakeNativeWindowSystem::windowAtPoint(p);
    }

private:
    QAtomicInt m_armed;
    // Mutable because windowAtPoint() is const but has to change both semaphores.
    mutable QSemaphore m_entered;
    mutable QSemaphore m_gate;
};

// Keeps the decoded results in order of arrival. The list has no lock and relies on delivery on
// the GUI thread; allOnGuiThread turns false for good after one delivery elsewhere.
class ResultCollector : public EventHandler
{
public:
    QList<ScreenDetectResult> results;
    bool allOnGuiThread = true;
    void handleEvent(const Event& event) override
    {
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
        results.append(ScreenDetectJson::resultFromPayload(
            event.getProperty(QString::fromLatin1(ScreenDetectProps::Payload)).toString()));
    }
    QList<quint64> generations() const
    {
        QList<quint64> g;
        for (const ScreenDetectResult& r : results)
            g.append(r.generation);
        return g;
    }
};

// An application whose window holds one button at (150, 100, 80, 30).
class ButtonTree : public AccessibilityTree
{
public:
    // Element 1 is the window, element 2 its button and 0 means none. Window 10 is the browser
    // that init() adds.
    ElementId elementFromWindow(quint64 window) override { return window == 10 ? 1 : 0; }
    // Nothing is found by point, so the button can be reached only by walking down from the window
    // element. The accessible object calls below find nothing either.
    ElementId elementFromPoint(const QPoint&) override { return 0; }
    std::optional<QRect> elementBounds(ElementId e) override
    {
        return e == 1 ? QRect(100, 80, 600, 400) : QRect(150, 100, 80, 30);
    }
    std::optional<QList<ElementId>> elementChildren(ElementId e) override
    {
        return e == 1 ? QList<ElementId>{2} : QList<ElementId>{};
    }
    ElementId accessibleObjectFromWindow(quint64) override { return 0; }
    AccessibleRef accessibleObjectFromPoint(const QPoint&) override { return {}; }
    std::optional<QRect> accessibleLocation(ElementId, int) override { return std::nullopt; }
    std::optional<int> accessibleChildCount(ElementId) override { return std::nullopt; }
    std::optional<QList<AccessibleChild>> accessibleChildren(ElementId, int) override { return std::nullopt; }
};

// Returns once the thread has handled everything posted to it before this call.
void drainThread(QThread* thread)
{
    // Created without a parent, because an object with a parent cannot be moved to another thread.
    auto* probe = new QObject;
    probe->moveToThread(thread);
    // Events of equal priority are handled in the order posted, so this call runs after the
    // earlier ones. The thread needs a running event loop, and calling this from that same thread
    // would deadlock.
    QMetaObject::invokeMethod(probe, [probe] { probe->deleteLater(); }, Qt::BlockingQueuedConnection);
}

// Mode 1 goes to the fine worker, modes 0 and 2 to the fast one. The session id keeps its default,
// so a case that wants a certain session sets it afterwards.
ScreenDetectRequest requestAt(quint64 generation, int mode, const QPoint& point = QPoint(300, 300))
{
    ScreenDetectRequest r;
    r.generation = generation;
    r.mode = mode;
    r.globalPos = point;
    r.scenePos = point;
    r.sceneBounds = QRect(0, 0, 1920, 1080);
    return r;
}

} // namespace

class tst_ScreenDetectService : public QObject
{
    Q_OBJECT
private:
    std::shared_ptr<GatedWindowSystem> m_system;
    AppEventBus* m_bus = nullptr;
    ResultCollector* m_collector = nullptr;

private slots:
    void init()
    {
        m_system = std::make_shared<GatedWindowSystem>();
        FakeNativeWindowSystem::Window browser;
        browser.id = 10;
        browser.rect = QRect(100, 80, 600, 400);
        browser.className = QStringLiteral("Browser");
        m_system->addWindow(browser);
        // Installed before a case creates its service, so that the workers find this fake.
        NativeWindowSystemFactory::install(m_system);
        m_bus = new AppEventBus;
        m_collector = new ResultCollector;
        m_bus->subscribe(m_collector, {QString::fromLatin1(ScreenDetectTopic::DetectionFinishedTopic)});
    }
    void cleanup()
    {
        // Unsubscribe before deleting, or the bus would be left with a pointer to a dead
        // collector.
        m_bus->unsubscribeAll(m_collector);
        delete m_collector;
        delete m_bus;
        NativeWindowSystemFactory::install(nullptr);
        m_system.reset();
    }

    void newestRequestWinsWhileTheWorkerIsBusy_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("stage");
        QTest::newRow("fast worker") << 0 << int(ScreenDetectResultStage::Fast);
        // Mode 2 also ends up at the fast worker.
        QTest::newRow("fast worker, mode 2") << 2 << int(ScreenDetectResultStage::Fast);
        QTest::newRow("fine worker") << 1 << int(ScreenDetectResultStage::Fine);
    }
    void newestRequestWinsWhileTheWorkerIsBusy()
    {
        QFETCH(int, mode);
        ScreenDetectService service;
        QVERIFY(service.workersReady());
        service.setEventBus(m_bus);
        m_system->arm();
        service.requestHoverDetection(requestAt(1, mode));
        // From here on request 1 is known to be inside its hit test, so the next three arrive
        // while the worker is busy.
        m_system->waitUntilEntered();
        for (quint64 g : {2, 3, 4})
            service.requestHoverDetection(requestAt(g, mode));
        m_system->release();
        QTRY_VERIFY(!m_collector->results.isEmpty());
        // The first result to arrive is already that of request 4: request 1 finished its hit test
        // but was not published, and 2 and 3 were passed over.
        QCOMPARE(m_collector->generations(), QList<quint64>{4});
        QVERIFY(m_collector->allOnGuiThread);
        const ScreenDetectResult& r = m_collector->results.first();
        QFETCH(int, stage);
        QCOMPARE(int(r.stage), stage);
        QVERIFY(!r.candidates.isEmpty());
        QCOMPARE(r.candidates.first().source, QStringLiteral("TopLevel"));
        QCOMPARE(r.candidates.first().nativeWindow, quint64(10));
    }

    void smallerGenerationSubmittedLaterBecomesCurrent()
    {
        ScreenDetectService service;
        service.setEventBus(m_bus);
        m_system->arm();
        service.requestHoverDetection(requestAt(9, 0));
        m_system->waitUntilEntered();
        // 3 is smaller than 9 but was submitted later. The order of submission decides which
        // request is current, not the size of the number.
        service.requestHoverDetection(requestAt(3, 0));
        m_system->release();
        QTRY_VERIFY(!m_collector->results.isEmpty());
        QCOMPARE(m_collector->generations(), QList<quint64>{3});
    }

    void endingTheSessionDropsPendingRequests()
    {
        ScreenDetectService service;
        service.setEventBus(m_bus);
        service.beginCaptureSession(4, QRect(0, 0, 1920, 1080), {}, QImage(), {});
        m_system->arm();
        ScreenDetectRequest first = requestAt(1, 0);
        first.sessionId = 99; // not the session: the cache does not answer, the hit test runs
        service.requestHoverDetection(first);
        m_system->waitUntilEntered();
        service.requestHoverDetection(requestAt(2, 0));
        // Ends the session although 0 is not its id 4. Request 1, in its hit test, and request 2,
        // still waiting, must both be dropped.
        service.endCaptureSession(0);
        m_system->release();
        // Lets the worker get past both old requests before the next one is sent. Without this,
        // request 7 would overtake them by itself and the case would prove nothing about ending a
        // session.
        drainThread(service.findChild<QThread*>(QStringLiteral("ScreenDetectFast")));
        service.requestHoverDetection(requestAt(7, 0));
        QTRY_VERIFY(!m_collector->results.isEmpty());
        QCOMPARE(m_collector->generations(), QList<quint64>{7});
    }

    void sessionCacheAnswersTheFastWorker()
    {
        ScreenDetectService service;
        service.setEventBus(m_bus);
        const QList<ScreenDetectScreenInfo> screens{{QRect(0, 0, 1280, 720), 1.5}};
        service.beginCaptureSession(1, QRect(0, 0, 1280, 720), screens, QImage(), {});
        // Work that the session start left to the fast thread must be done before the window is
        // removed, or the cache might not contain it.
        drainThread(service.findChild<QThread*>(QStringLiteral("ScreenDetectFast")));
        // Windows change after the session began: the cached road does not notice.
        m_system->removeWindow(10);
        ScreenDetectRequest r = requestAt(1, 0);
        r.sessionId = 1;
        service.requestHoverDetection(r);
        QTRY_VERIFY(!m_collector->results.isEmpty());
        const ScreenDetectResult& result = m_collector->results.first();
        QCOMPARE(result.candidates.size(), 1);
        QCOMPARE(result.candidates.first().nativeWindow, quint64(10));
        // 600 units at the session's screen scale of 1.5 make 400.
        QVERIFY(qAbs(result.candidates.first().sceneRect.width() - 400) < 1e-6);
        // The synchronous road is live.
        QVERIFY(service.detectHoverFast(r).candidates.isEmpty());
    }

    void synchronousRoadUsesTheSession()
    {
        ScreenDetectService service;
        // No event bus is set in this case: the synchronous call hands its result straight back.
        ScreenDetectRequest r = requestAt(3, 0);
        r.sceneBounds = QRect();
        QVERIFY2(service.detectHoverFast(r).candidates.isEmpty(), "no session, null bounds: clipped away");
        service.beginCaptureSession(2, QRect(0, 0, 1920, 1080), {}, QImage(), {});
        // Now the request matches the session, whose bounds stand in for the null ones. The empty
        // screen list means no scaling, so the rect comes back unchanged.
        r.sessionId = 2;
        const ScreenDetectResult result = service.detectHoverFast(r);
        QCOMPARE(result.stage, ScreenDetectResultStage::Fast);
        QCOMPARE(result.candidates.size(), 1);
        QCOMPARE(result.candidates.first().sceneRect, QRectF(100, 80, 600, 400));
    }

    void fineRequestsLookAtTheSnapshot()
    {
        ScreenDetectService service;
        service.setEventBus(m_bus);
        QImage snapshot(800, 600, QImage::Format_ARGB32);
        snapshot.fill(QColor(240, 240, 240));
        {
            QPainter p(&snapshot);
            p.setPen(Qt::black);
            // The snapshot's corner lies at (900, 300) in the scene, so the image point (100, 200)
            // is the scene point (1000, 500). With a pen one pixel wide, drawRect covers one pixel
            // more than the size given, here 100 x 40. The block ends the painter before the image
            // is handed on.
            p.drawRect(1000 - 900, 500 - 300, 99, 39);
        }
        // With the browser gone the frame in the picture is what is left to find. The request
        // point (1050, 520) is its middle.
        m_system->removeWindow(10);
        service.beginCaptureSession(5, QRect(900, 300, 800, 600), {}, snapshot, {});
        ScreenDetectRequest r = requestAt(1, 1, QPoint(1050, 520));
        r.sessionId = 5;
        service.requestHoverDetection(r);
        QTRY_VERIFY(!m_collector->results.isEmpty());
        const ScreenDetectResult& result = m_collector->results.first();
        QCOMPARE(result.stage, ScreenDetectResultStage::Fine);
        QVERIFY(!result.candidates.isEmpty());
        QCOMPARE(result.candidates.first().source, QStringLiteral("OpenCV"));
        QVERIFY(qAbs(result.candidates.first().sceneRect.x() - 1000) <= 4);
    }

    void fineDetectionUsesAccessibilityInsideItsApartment_data()
    {
        QTest::addColumn<int>("apartment");
        QTest::addColumn<QStringList>("sources");
        QTest::newRow("apartment made") << int(ComApartment::Result::Initialized) << QStringList{"UIA", "TopLevel"};
        // An apartment that already exists in another mode is good enough for accessibility; a
        // failed one leaves the top-level window as the sole source.
        QTest::newRow("apartment of another mode")
            << int(ComApartment::Result::AlreadyInitializedInOtherMode) << QStringList{"UIA", "TopLevel"};
        QTest::newRow("apartment failed") << int(ComApartment::Result::Failed) << QStringList{"TopLevel"};
    }
    void fineDetectionUsesAccessibilityInsideItsApartment()
    {
        QFETCH(int, apartment);
        QFETCH(QStringList, sources);
        // Both overrides are set before the service exists, because its workers run on their own
        // threads. The inner block destroys the service before the overrides are taken back.
        ComApartment::setResultForTesting(ComApartment::Result(apartment));
        AccessibilityTree::setFactoryForTesting([]() -> std::unique_ptr<AccessibilityTree> {
            return std::make_unique<ButtonTree>();
        });
        {
            ScreenDetectService service;
            service.setEventBus(m_bus);
            service.requestHoverDetection(requestAt(1, 1, QPoint(160, 110)));
            QTRY_VERIFY(!m_collector->results.isEmpty());
        }
        AccessibilityTree::setFactoryForTesting(nullptr);
        ComApartment::setResultForTesting(ComApartment::Result::Initialized);
        QStringList actual;
        for (const ScreenDetectCandidate& c : m_collector->results.first().candidates)
            actual.append(c.source);
        // The order counts too: the button found through accessibility comes before the window
        // around it.
        QCOMPARE(actual, sources);
        if (sources.first() == QLatin1String("UIA"))
            QCOMPARE(m_collector->results.first().candidates.first().sceneRect, QRectF(150, 100, 80, 30));
    }

    void workerThatDoesNotStopIsLetGoNotDestroyed()
    {
        // Declared outside the block so that it outlives the service; it turns null when the
        // thread object is deleted.
        QPointer<QThread> fastThread;
        {
            ScreenDetectService service;
            fastThread = service.findChild<QThread*>(QStringLiteral("ScreenDetectFast"));
            QVERIFY(fastThread);
            m_system->arm();
            service.requestHoverDetection(requestAt(1, 0));
            m_system->waitUntilEntered();
            // Has to be set before the destructor runs. It also makes the case fail if the warning
            // does not come.
            QTest::ignoreMessage(QtWarningMsg, "[ScreenDetect] worker thread did not stop in time, detached: fast");
        } // waits 1500 ms for the fast thread, then lets it go
        QVERIFY(fastThread);
        // Destroying a QThread that still runs aborts the program, so the service must leave the
        // object alive although it was its child.
        QVERIFY(fastThread->isRunning());
        m_system->release();
        // Once the gate opens the thread ends and its object is deleted without the service. The
        // result of the held request must not reach the bus.
        QTRY_VERIFY(fastThread.isNull());
        QVERIFY(m_collector->results.isEmpty());
    }

    void moduleStartsAndStops()
    {
        ScreenDetectModule module;
        QVERIFY(!module.interface());
        QVERIFY(!module.workersReady());
        module.start(m_bus);
        QVERIFY(module.interface());
        QVERIFY(module.workersReady());
        QTest::ignoreMessage(QtWarningMsg, "[ScreenDetect] start skipped: already started");
        // A second start changes nothing and logs the warning announced above.
        module.start(m_bus);
        QVERIFY(QFile::exists(QStringLiteral(":/ScreenDetect/META-INF/MANIFEST.MF")));
        // The interface is no QObject by type, so the cast goes through the object behind it. That
        // object must also answer to the interface id as a string.
        auto* asObject = dynamic_cast<QObject*>(module.interface());
        QVERIFY(asObject && qobject_cast<ScreenDetectServiceInterface*>(asObject));
        QVERIFY(asObject->qt_metacast("screendetect.service"));
        // Stopping logs this warning even though the module was started with a real bus.
        QTest::ignoreMessage(QtWarningMsg, "[ScreenDetect] eventBus 为空");
        module.stop();
        QVERIFY(!module.interface());
        QVERIFY(!module.workersReady());
    }

    void manifestHasCrlfLines()
    {
        ScreenDetectModule module;
        // Expected once for the start with a null bus and again for the stop below; each
        // ignoreMessage() covers one message.
        QTest::ignoreMessage(QtWarningMsg, "[ScreenDetect] eventBus 为空");
        module.start(nullptr);
        QFile manifest(QStringLiteral(":/ScreenDetect/META-INF/MANIFEST.MF"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        const QByteArray text = manifest.readAll();
        QVERIFY(text.startsWith("Bundle-ManifestVersion: 2\r\nBundle-SymbolicName: ScreenDetect\r\n"));
        QVERIFY(text.contains("Export-Package: cn.opalyn.recorder.contracts.screendetect\r\n"));
        // Equal counts mean that no line ends in a bare line feed.
        QCOMPARE(text.count('\n'), text.count("\r\n"));
        QTest::ignoreMessage(QtWarningMsg, "[ScreenDetect] eventBus 为空");
        module.stop();
    }
};

// Unlike the appless variant this creates an application object, which qApp->thread() and the
// delivery of queued results during QTRY_VERIFY depend on.
QTEST_MAIN(tst_ScreenDetectService)
#include "tst_ScreenDetectService.moc"
