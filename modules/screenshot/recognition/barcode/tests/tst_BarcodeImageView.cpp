/*
 * Drives a BarcodeImageView through its public calls and through synthetic mouse, wheel and
 * context menu events, then reads its state back. A typical test sizes the widget, gives it a
 * plain pixmap, adds hits made by hitAt and checks the selection, scale, angle or mapped boxes.
 * The order matters, because setting a source pixmap drops the hits and resets zoom and rotation.
 * Callbacks record what the view reports, and two tests render the widget into an image to check
 * painted colours. No recognition runs here, so the hits are exactly what the test hands over.
 */
#include "BarcodeImageView.h"
#include "ScreenshotLanguage.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

// The default index 0 counts as unnumbered: overlayLabel then falls back to the position in the
// list plus one. The text is the same for each hit, so tests tell hits apart by position or
// number.
BarcodeHit hitAt(const QRectF& rect, int index = 0, bool isUrl = false)
{
    BarcodeHit hit;
    hit.rect = rect;
    hit.index = index;
    hit.text = QStringLiteral("text");
    hit.isUrl = isUrl;
    return hit;
}

// A uniform fill keeps the background distinct from the red and blue that the overlay tests look
// for.
QPixmap grey(const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::darkGray);
    return pixmap;
}

} // namespace

class tst_BarcodeImageView : public QObject
{
    Q_OBJECT

private slots:
    // Badge labels and menu entries are compared as English words, so the language is fixed before
    // the first test runs.
    void initTestCase() { ScreenshotLanguage::applyPreference(QStringLiteral("en")); }

    void newSourceResetsTheView()
    {
        BarcodeImageView view;
        view.resize(400, 300);
        int scaleCalls = 0;
        view.setOnScaleChanged([&] { ++scaleCalls; });
        view.setSourcePixmap(grey(QSize(100, 80)));
        view.setHits({hitAt(QRectF(0, 0, 10, 10))});
        view.zoomBy(2.0);
        view.rotateClockwise();
        // The setup calls above may have reported scale changes of their own. Counting starts
        // again here, so the final check sees just the single report caused by replacing the
        // pixmap.
        scaleCalls = 0;

        view.setSourcePixmap(grey(QSize(50, 50)));
        QCOMPARE(view.hits().size(), 0);
        QCOMPARE(view.selectedIndex(), -1);
        QCOMPARE(view.effectiveScale(), 1.0);
        QCOMPARE(view.rotationDegrees(), 0);
        QCOMPARE(scaleCalls, 1);
    }

    // The callback fires for selectHit but not for setHits, even when new hits force the selection
    // to move. Code that needs to know the selection after setHits has to ask selectedIndex.
    void setHitsKeepsOrResetsTheSelectionQuietly()
    {
        BarcodeImageView view;
        view.setSourcePixmap(grey(QSize(100, 100)));
        QList<int> reported;
        view.setOnHitSelected([&](int index) { reported << index; });
        const QList<BarcodeHit> six = {hitAt({0, 0, 5, 5}), hitAt({10, 0, 5, 5}), hitAt({20, 0, 5, 5}),
                                       hitAt({30, 0, 5, 5}), hitAt({40, 0, 5, 5}), hitAt({50, 0, 5, 5})};
        view.setHits(six);
        view.selectHit(5);
        QCOMPARE(reported, QList<int>{5});
        // Index 5 no longer exists among three hits, so the selection falls back to the first one.
        // An empty list leaves nothing to select and gives -1.
        view.setHits(six.mid(0, 3));
        QCOMPARE(view.selectedIndex(), 0);
        view.setHits({});
        QCOMPARE(view.selectedIndex(), -1);
        QCOMPARE(reported, QList<int>{5});

        view.setHits(six.mid(0, 3));
        view.selectHit(1);
        // Selecting the current hit again reports nothing, while index 7 is out of range, clears
        // the selection and is reported as -1. Three calls therefore add two entries, 1 and -1.
        view.selectHit(1);
        view.selectHit(7);
        QCOMPARE(reported, (QList<int>{5, 1, -1}));
    }

    void rotatedBoxes_data()
    {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QRectF>("expected");
        // The image is 200 by 100 and the box covers x 10 to 40 and y 20 to 60. At 90 degrees
        // clockwise the new left is 100 - 60 = 40, the new top is the old left 10, and width and
        // height swap. At 180 degrees the corner is 200 - 40 = 160 and 100 - 60 = 40. At 270
        // degrees the new left is the old top 20 and the new top is 200 - 40 = 160.
        QTest::newRow("0") << 0 << QRectF(10, 20, 30, 40);
        QTest::newRow("90") << 90 << QRectF(40, 10, 40, 30);
        QTest::newRow("180") << 180 << QRectF(160, 40, 30, 40);
        QTest::newRow("-90 is 270") << -90 << QRectF(20, 160, 40, 30);
    }

    void rotatedBoxes()
    {
        QFETCH(int, degrees);
        QFETCH(QRectF, expected);
        BarcodeImageView view;
        view.resize(200, 200);
        view.setSourcePixmap(grey(QSize(200, 100)));
        view.rotateBy(degrees);
        // The turned image is centred: subtract its top-left to compare in image pixels.
        const QSize turned = (view.rotationDegrees() % 180) ? QSize(100, 200) : QSize(200, 100);
        // For a quarter turn the image is 100 by 200 in a 200 by 200 view, so its corner lies at
        // (50, 0). Unturned it lies at (0, 50).
        const QPointF topLeft = QPointF(200 - turned.width(), 200 - turned.height()) / 2.0;
        QCOMPARE(view.mapHitBox(QRectF(10, 20, 30, 40)).translated(-topLeft), expected);
    }

    void fourClockwiseTurnsComeBack()
    {
        BarcodeImageView view;
        view.setSourcePixmap(grey(QSize(20, 20)));
        for (int i = 0; i < 4; ++i)
            view.rotateClockwise();
        // The angle wraps at a full turn, so the result is 0 and not 360.
        QCOMPARE(view.rotationDegrees(), 0);
    }

    void clickSelectsTheInnerBox()
    {
        BarcodeImageView view;
        view.resize(100, 100);
        view.setSourcePixmap(grey(QSize(100, 100)));
        // The second box lies wholly within the first, so the click at (50, 50) hits both. The
        // first hit is selected on setHits, which means the click has to change the selection for
        // the test to pass.
        view.setHits({hitAt({10, 10, 80, 80}), hitAt({40, 40, 20, 20})});
        QCOMPARE(view.selectedIndex(), 0);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QCOMPARE(view.selectedIndex(), 1);
        // The inner box spans 40 to 60 in both directions, so (60, 60) is its far corner. The
        // point (5, 5) is outside both boxes and gives -1.
        QCOMPARE(view.hitTest(QPointF(60, 60)), 1); // edge counts
        QCOMPARE(view.hitTest(QPointF(5, 5)), -1);
    }

    void wheelZoomStaysInRange()
    {
        BarcodeImageView view;
        view.resize(200, 200);
        view.setSourcePixmap(grey(QSize(100, 100)));
        // The event is built by hand to control the angle delta exactly. Its pixel delta is left
        // empty, so just the angle delta can drive the zoom.
        const auto wheel = [&](int delta) {
            QWheelEvent event(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&view, &event);
        };
        for (int i = 0; i < 10; ++i)
            wheel(120);
        // Starting from 1.0, ten notches up end on the upper limit itself, so the last step is cut
        // to 8.0 and does not overshoot.
        QCOMPARE(view.effectiveScale(), 8.0);
        // A delta of -1 is a tiny part of a notch of 120, yet thirty of them bring the scale from
        // 8.0 down to 0.1. The sign decides the step, not the size of the delta.
        for (int i = 0; i < 30; ++i)
            wheel(-1);
        QCOMPARE(view.effectiveScale(), 0.1);
    }

    void dragStopsWithFortyPixelsInside()
    {
        BarcodeImageView view;
        view.resize(300, 300);
        view.setSourcePixmap(grey(QSize(200, 200)));
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
        // A move event names no button of its own, so the held left button is passed in the
        // buttons argument. The target is 1050 pixels left of the press, which would put the
        // image's left edge at 50 - 1050 = -1000 without a limit.
        QMouseEvent move(QEvent::MouseMove, QPointF(-900, 150), view.mapToGlobal(QPointF(-900, 150)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(-900, 150));
        // Image left edge at 40 - 200: its right 40 pixels remain.
        QCOMPARE(view.mapHitBox(QRectF(0, 0, 200, 200)).left(), -160.0);
    }

    void badgesAndColours()
    {
        BarcodeImageView view;
        view.resize(100, 100);
        view.setSourcePixmap(grey(QSize(100, 100)));
        // The first hit carries number 3 and shows it. The second has index 0, so its label comes
        // from position 1 plus one. Position 2 is past the end and yields an empty label, just as
        // -1 yields an invalid colour.
        view.setHits({hitAt({0, 0, 30, 30}, 3), hitAt({50, 50, 30, 30})});
        QCOMPARE(view.overlayLabel(0), QStringLiteral("Barcode 3"));
        QCOMPARE(view.overlayLabel(1), QStringLiteral("Barcode 2"));
        QCOMPARE(view.overlayLabel(2), QString());
        QCOMPARE(view.overlayColor(0), QColor(220, 38, 38));
        QCOMPARE(view.overlayColor(1), QColor(1, 83, 229));
        QVERIFY(!view.overlayColor(-1).isValid());

        // The first box touches the top: its badge is drawn inside it, in the selection red.
        QImage shot(view.size(), QImage::Format_RGB32);
        view.render(&shot);
        QCOMPARE(shot.pixelColor(3, 12), QColor(220, 38, 38));
    }

    // The pane runs from 1 to 399 across and from 1 to 299 down, and a tab is 26 high. Above a box
    // at y 100 the tab starts at 100 - 26 = 74. A box at y 10 would need -16, so the tab goes
    // inside or below it instead. On the right edge the tab shifts back to 399 - 60 = 339, and at
    // the bottom to 299 - 26 = 273. A box wholly outside the pane keeps its tab beside it, so no
    // stray label appears at the border.
    void captionTabsStayInsideThePane_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<bool>("belowWhenClipped");
        QTest::addColumn<QRectF>("tab");
        QTest::newRow("room above: above the box") << QRectF(50, 100, 80, 40) << false << QRectF(50, 74, 60, 26);
        QTest::newRow("no room above: inside the box") << QRectF(50, 10, 80, 40) << false << QRectF(50, 10, 60, 26);
        QTest::newRow("no room above: below the box") << QRectF(50, 10, 80, 40) << true << QRectF(50, 50, 60, 26);
        QTest::newRow("box cut at the left edge") << QRectF(-30, 100, 80, 40) << false << QRectF(1, 74, 60, 26);
        QTest::newRow("box at the right edge") << QRectF(370, 100, 29, 40) << false << QRectF(339, 74, 60, 26);
        QTest::newRow("below past the bottom edge") << QRectF(50, 10, 80, 285) << true << QRectF(50, 273, 60, 26);
        QTest::newRow("box out of sight: not moved") << QRectF(500, 100, 40, 40) << false << QRectF(500, 74, 60, 26);
    }
    void captionTabsStayInsideThePane()
    {
        QFETCH(QRectF, box);
        QFETCH(bool, belowWhenClipped);
        QFETCH(QRectF, tab);
        QCOMPARE(RecognitionImageView::captionTabRect(box, 60, QRectF(1, 1, 398, 298), belowWhenClipped), tab);
    }

    // A capture wider and taller than the pane opens fitted: all of it shows, and the number of a
    // code at each of its corners is drawn whole inside the pane.
    void fittedCaptureShowsEveryCornerAndItsNumber()
    {
        BarcodeImageView view;
        view.resize(400, 300);
        view.setSourcePixmap(grey(QSize(1920, 1200)));
        view.fitToView();
        QVERIFY(view.isFitting());
        const QList<BarcodeHit> hits{hitAt({0, 0, 200, 200}, 1), hitAt({1720, 0, 200, 200}, 2),
                                     hitAt({0, 1000, 200, 200}, 3), hitAt({1720, 1000, 200, 200}, 4)};
        view.setHits(hits);
        QImage shot(view.size(), QImage::Format_RGB32);
        view.render(&shot);
        const QRectF inside(1, 1, 398, 298);
        // The tab width is worked out again here from the text width, so pixel size, weight, the
        // minimum of 40 and the added 16 have to match what the view paints with. Changing the
        // badge font in the view means changing these lines too.
        QFont font = view.font();
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        for (int i = 0; i < hits.size(); ++i) {
            const QRectF box = view.mapHitBox(hits.at(i).rect);
            QVERIFY(inside.contains(box));
            const double width = std::max(QFontMetricsF(font).horizontalAdvance(view.overlayLabel(i)), 40.0) + 16;
            const QRect tab = RecognitionImageView::captionTabRect(box, width, inside, false).toRect();
            QVERIFY2(inside.toRect().contains(tab), qPrintable(view.overlayLabel(i)));
            // The four samples sit 4 pixels in from the tab's corners. A tab that is cut off or
            // painted somewhere else leaves another colour at one of them.
            for (const QPoint corner : {tab.topLeft() + QPoint(4, 4), tab.topRight() + QPoint(-4, 4),
                                        tab.bottomLeft() + QPoint(4, -4), tab.bottomRight() + QPoint(-4, -4)})
                QCOMPARE(shot.pixelColor(corner), view.overlayColor(i));
        }
    }

    void contextMenuEntries_data()
    {
        QTest::addColumn<bool>("isUrl");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("target");
        QTest::newRow("text hit") << false << QPoint(65, 65) << QStringList{"Copy text"} << 1;
        QTest::newRow("url hit") << true << QPoint(65, 65) << QStringList{"Copy URL", "Open URL"} << 1;
        QTest::newRow("empty space, first hit selected") << false << QPoint(95, 5) << QStringList{"Copy text"} << 0;
    }

    void contextMenuEntries()
    {
        QFETCH(bool, isUrl);
        QFETCH(QPoint, at);
        QFETCH(QStringList, entries);
        QFETCH(int, target);
        BarcodeImageView view;
        view.resize(100, 100);
        view.setSourcePixmap(grey(QSize(100, 100)));
        // The hits are numbered 1 and 2, but the copy callback receives the list position. A click
        // at (65, 65) lands in the second box and must give 1, not 2. The point (95, 5) is in
        // neither box, so the menu acts on the selection that setHits made.
        view.setHits({hitAt({10, 10, 30, 30}, 1, isUrl), hitAt({50, 50, 30, 30}, 2, isUrl)});
        QList<int> copied;
        view.setOnCopyHitRequested([&](int index) { copied << index; });

        QStringList shown;
        // The timer is armed before the event is sent, because the menu holds sendEvent until it
        // closes. The lambda runs inside the menu's own event loop, notes the entries and triggers
        // the first one, which also lets sendEvent return. That first entry copies in each row, so
        // no link is opened.
        QTimer::singleShot(0, &view, [&] {
            auto* menu = view.findChild<QMenu*>();
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                shown << action->text();
            menu->setActiveAction(menu->actions().first());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
        QCoreApplication::sendEvent(&view, &event);
        QCOMPARE(shown, entries);
        QCOMPARE(copied, QList<int>{target});
        QCOMPARE(view.selectedIndex(), target);
    }

    void noSelectionNoMenu()
    {
        BarcodeImageView view;
        view.resize(100, 100);
        view.setSourcePixmap(grey(QSize(100, 100)));
        bool menuShown = false;
        // With no hits the menu should not open, but if it does, closing it here keeps the test
        // from hanging inside sendEvent.
        QTimer::singleShot(0, &view, [&] {
            if (auto* menu = view.findChild<QMenu*>()) {
                menuShown = true;
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), view.mapToGlobal(QPoint(50, 50)));
        QCoreApplication::sendEvent(&view, &event);
        // Gives the timer a turn of the event loop, as it has not fired yet when no menu opened.
        QTest::qWait(0);
        QVERIFY(!menuShown);
    }

    void withoutImageNothingMoves()
    {
        BarcodeImageView view;
        int scaleCalls = 0;
        view.setOnScaleChanged([&] { ++scaleCalls; });
        // An expected message has to be announced before the call that logs it. Qt Test fails the
        // test if the message never arrives, so each of these lines also proves that the warning
        // is given.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] barcode zoom aborted: pixmap is null");
        view.zoomBy(2.0);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] barcode rotate aborted: pixmap is null");
        view.rotateClockwise();
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] barcode original scale aborted: pixmap is null");
        view.resetToOriginalScale();
        QCOMPARE(scaleCalls, 0);
        QCOMPARE(view.effectiveScale(), 1.0);
    }
};

// Supplies a main with a QApplication, which widgets and pixmaps need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_BarcodeImageView)
#include "tst_BarcodeImageView.moc"
