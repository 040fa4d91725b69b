/*
 * Checks which window is framed while the mouse hovers before a selection is made. Session joins a
 * fake detection service holding a list of windows to a captured scene, and the tests feed
 * positions straight to the controller, with no view or mouse events. The answer is then read from
 * the scene's shared hover state: the frame flag, the rectangle, the shade's hole and the
 * generation. Requests recorded by the fake show when the controller asked again and when it did
 * not.
 */
#include "CaptureSceneFixture.h"
#include "GraphicsScene.h"
#include "HoverWindowDetectionController.h"

#include "CaptureShadeItem.h"
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QPainter>
#include <QTest>

// Hover frames from a fake detection service: throttling, stale answers, Tab.
class tst_HoverWindowDetectionController : public QObject
{
    Q_OBJECT

    struct Session {
        // The order of these members matters: the service is built before the scene that receives
        // its address, and destroyed after it.
        FakeDetectService detect;
        GraphicsScene scene{nullptr, &detect};
        // Borrowed from the scene; Session does not delete it.
        HoverWindowDetectionController* hover = nullptr;
        Session(const QList<QRectF>& windows)
        {
            detect.windows = windows;
            scene.captureDesktop();
            // No view drives this scene, so the state of a capture waiting for its selection is
            // set by hand.
            scene.setIsAllowDraw(StateMachine::AllowDraw);
            scene.setDrawType(StateMachine::SelectArea);
            hover = scene.hoverDetection();
        }
    };

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        installFakeScreenGrabber();
    }

    void framesTheTopLevelWindowAndCutsTheShade()
    {
        // Both windows contain (120, 120). The first in the list wins, so the small one is framed,
        // not the larger one behind it.
        Session s({QRectF(100, 100, 50, 50), QRectF(50, 50, 400, 300)});
        s.hover->updateHoverWindowFrame(QPointF(120, 120));
        QVERIFY(s.scene.hoverWindowFrameShown);
        QCOMPARE(s.scene.hoverWindowRect, QRectF(100, 100, 50, 50));
        QVERIFY(s.scene.hoverWindowFrameItem->isVisible());
        QVERIFY(!s.scene.shadeItem->contains(QPointF(120, 120)));
        QVERIFY(s.scene.shadeItem->contains(QPointF(700, 500)));
    }

    // The magnifier that follows the cursor lies over the window's frame: no frame line runs
    // across the panel.
    void magnifierIsDrawnOverTheHoverFrame()
    {
        // The window's right and bottom edges pass where the magnifier sits, right of and below
        // the cursor.
        Session s({QRectF(100, 100, 200, 200)});
        s.hover->updateHoverWindowFrame(QPointF(150, 150));
        QVERIFY(s.scene.hoverWindowFrameItem->isVisible());
        s.scene.showCaptureCursorWidget(QPoint(150, 150));
        QGraphicsProxyWidget* magnifier = s.scene.cursorProxyWidget;
        QVERIFY(magnifier && magnifier->isVisible());
        const QRectF panel = magnifier->sceneBoundingRect();
        // Guards the test itself: the window's edges at x = 300 and y = 300 must cross the panel,
        // or finding no frame pixels would mean nothing.
        QVERIFY(panel.contains(QPointF(300, panel.center().y())) && panel.contains(QPointF(panel.center().x(), 300)));

        QImage shot(panel.size().toSize(), QImage::Format_RGB32);
        shot.fill(Qt::black);
        QPainter painter(&shot);
        // Draws only the part of the scene under the panel, with its corner moved to (0, 0), so
        // items appear in their real stacking order.
        s.scene.render(&painter, QRectF(QPointF(0, 0), panel.size()), panel);
        painter.end();
        const QColor frame(0x33, 0x88, 0xff);
        int framePixels = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                framePixels += shot.pixelColor(x, y) == frame;
        QCOMPARE(framePixels, 0);
    }

    void requestsFollowSixUnitsOfMovement_data()
    {
        QTest::addColumn<QPointF>("second");
        QTest::addColumn<int>("requests");
        // The count includes the first request, made at (300, 200), so 1 means that the second
        // position asked for nothing. The frame spans 200 to 500 by 150 to 350; x = 305 is 5 units
        // away and x = 306 reaches the limit of 6.
        QTest::newRow("5 units inside the frame: none") << QPointF(305, 200) << 1;
        QTest::newRow("6 units inside the frame: one") << QPointF(306, 200) << 2;
        QTest::newRow("outside the frame, far away: one") << QPointF(700, 500) << 2;
    }
    void requestsFollowSixUnitsOfMovement()
    {
        QFETCH(QPointF, second);
        QFETCH(int, requests);
        Session s({QRectF(200, 150, 300, 200)});
        s.hover->updateHoverWindowFrame(QPointF(300, 200));
        s.hover->updateHoverWindowFrame(second);
        QCOMPARE(s.detect.fastRequests.size(), requests);
    }

    void leavingTheFrameHidesIt()
    {
        Session s({QRectF(200, 150, 300, 200)});
        s.hover->updateHoverWindowFrame(QPointF(300, 200));
        QVERIFY(s.scene.hoverWindowFrameShown);
        s.hover->updateHoverWindowFrame(QPointF(700, 500));
        QVERIFY(!s.scene.hoverWindowFrameShown);
        // Hiding the frame must also close the hole in the shade, or the old window would stay
        // bright.
        QVERIFY(s.scene.shadeItem->contains(QPointF(300, 200)));
    }

    void staleAnswersChangeNothing()
    {
        Session s({QRectF(200, 150, 300, 200)});
        s.hover->updateHoverWindowFrame(QPointF(300, 200));
        ScreenDetectResult stale;
        stale.sessionId = s.detect.fastRequests.last().sessionId;
        // The session id is right and only the generation is old. The candidate differs from the
        // framed window, so accepting the answer would change the rectangle.
        stale.generation = 0;
        stale.scenePos = QPointF(300, 200);
        stale.candidates.append({QRectF(0, 0, 10, 10), QStringLiteral("TopLevel"), 1, 0, true, 0});
        s.hover->deliverHoverDetectionResult(stale);
        QCOMPARE(s.scene.hoverWindowRect, QRectF(200, 150, 300, 200));
        ScreenDetectResult otherSession = stale;
        otherSession.sessionId += 7;
        // Now the generation is current and only the session id is wrong. An answer has to match
        // in both.
        otherSession.generation = s.scene.hoverGeneration;
        s.hover->deliverHoverDetectionResult(otherSession);
        QCOMPARE(s.scene.hoverWindowRect, QRectF(200, 150, 300, 200));
    }

    void tinyCandidatesAreNeverFramed()
    {
        // The window covers x from 299 to 300, so the point 299.5 is inside it, and only its width
        // of 1 can keep it from being framed.
        Session s({QRectF(299, 199, 1, 50)});
        s.hover->updateHoverWindowFrame(QPointF(299.5, 200));
        QVERIFY(!s.scene.hoverWindowFrameShown);
    }

    void tabReachesEveryCandidate()
    {
        Session s({QRectF(250, 180, 100, 60), QRectF(200, 150, 300, 200), QRectF(0, 0, 800, 600)});
        // Puts the real cursor where the hover call says it is, so the two positions agree while
        // cycling.
        QCursor::setPos(300, 200);
        s.hover->updateHoverWindowFrame(QPointF(300, 200));
        QList<QRectF> seen{s.scene.hoverWindowRect};
        // All three windows contain the point. Two steps reach the other candidates, and the third
        // must wrap round to the first.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(s.hover->cycleHoverWindowCandidate());
            seen.append(s.scene.hoverWindowRect);
        }
        QCOMPARE(seen, (QList<QRectF>{QRectF(250, 180, 100, 60), QRectF(200, 150, 300, 200), QRectF(0, 0, 800, 600),
                                      QRectF(250, 180, 100, 60)}));
    }

    void noDetectionOnceASelectionExists()
    {
        Session s({QRectF(200, 150, 300, 200)});
        s.scene.applyPresetSelectionRect(QRectF(10, 10, 50, 50), false);
        // The state is set back to that of a capture waiting for its selection, so that only the
        // existing selection can be what stops detection.
        s.scene.setIsAllowDraw(StateMachine::AllowDraw);
        s.scene.setDrawType(StateMachine::SelectArea);
        s.hover->updateHoverWindowFrame(QPointF(300, 200));
        QVERIFY(!s.scene.hoverWindowFrameShown);
        // Not only is no frame shown: the service is not even asked.
        QVERIFY(s.detect.fastRequests.isEmpty());
    }
};

QTEST_MAIN(tst_HoverWindowDetectionController)
#include "tst_HoverWindowDetectionController.moc"
