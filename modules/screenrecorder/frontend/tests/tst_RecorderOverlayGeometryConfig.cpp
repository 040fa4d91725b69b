/*
 * Checks how a selection rectangle with a fixed aspect ratio follows a dragged handle. The tests
 * are tables of plain rectangles: a drag by zero must change nothing, a real drag must give the
 * exact expected rectangle, and building one from an anchor and an opposite point must keep the
 * anchor and the minimum size. Corner results are reckoned on the distance between the corner
 * pixels, one less than the QRect size, while edge results use the size itself.
 */
#include "RecorderOverlayGeometryConfig.h"

#include <QTest>

namespace {
// Ratios are width divided by height.
constexpr double kWide = 16.0 / 9.0;
constexpr double kClassic = 4.0 / 3.0;
constexpr double kSquare = 1.0;
}

class tst_RecorderOverlayGeometryConfig : public QObject
{
    Q_OBJECT

private slots:
    void zeroDeltaKeepsRectangle_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("handle");
        QTest::addColumn<double>("ratio");

        const QRect square(100, 50, 100, 100);
        // Handles run clockwise from the top-left corner: even numbers are corners, odd ones
        // edges, with 1 at the top and 7 on the left.
        for (int handle = 0; handle < 8; ++handle)
            QTest::addRow("1:1, handle %d", handle) << square << handle << kSquare;
        // Corners work on the inclusive extents (160 x 90), edges on the sizes.
        for (int handle : {0, 2, 4, 6})
            QTest::addRow("16:9 corner %d", handle) << QRect(-1900, 40, 161, 91) << handle << kWide;
        for (int handle : {1, 3, 5, 7})
            QTest::addRow("16:9 edge %d", handle) << QRect(-1900, 40, 160, 90) << handle << kWide;
    }
    void zeroDeltaKeepsRectangle()
    {
        QFETCH(QRect, rect);
        QFETCH(int, handle);
        QFETCH(double, ratio);
        // The last argument, 20, is the minimum height; the minimum width follows from the ratio.
        QCOMPARE(RecorderOverlayGeometryConfig::aspectResizeByHandle(rect, QPoint(0, 0), handle, ratio, 20), rect);
    }

    void dragHandle_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<int>("handle");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRect>("expected");

        const QRect square(0, 0, 100, 100);
        const QRect wide(0, 0, 160, 90);
        // The anchor is the corner pixel (99, 99). The dragged corner goes to (-20, -20), a
        // distance of 119 and so a size of 120.
        QTest::newRow("top-left grows, bottom-right fixed")
            << square << QPoint(-20, -20) << 0 << kSquare << QRect(-20, -20, 120, 120);
        QTest::newRow("top-right follows diagonal")
            << square << QPoint(10, -10) << 2 << kSquare << QRect(0, -10, 110, 110);
        // The corner goes to (129, 99) and is projected onto the diagonal: (129 + 99) / 2 = 114,
        // which makes a size of 115.
        QTest::newRow("bottom-right projects horizontal drag")
            << square << QPoint(30, 0) << 4 << kSquare << QRect(0, 0, 115, 115);
        QTest::newRow("bottom-left follows diagonal")
            << square << QPoint(-10, 10) << 6 << kSquare << QRect(-10, 0, 110, 110);
        // With no distance left, the minimum applies: 20 high and 20 * 16 / 9 = 36 wide as
        // distances, so 37 x 21 as a size.
        QTest::newRow("corner onto anchor gives minimum 16:9")
            << square << QPoint(-99, -99) << 4 << kWide << QRect(0, 0, 37, 21);
        // The corner lands at (-100, -100), on the other side of the anchor, and the rectangle
        // spans -100 to 0, which is 101 pixels.
        QTest::newRow("corner past anchor flips")
            << square << QPoint(-199, -199) << 4 << kSquare << QRect(-100, -100, 101, 101);
        // Edges do not flip. The bottom stays at 90, the height stops at 20, and the width of 36
        // is centred on x = 80.
        QTest::newRow("top edge past bottom stays at minimum")
            << wide << QPoint(0, 200) << 1 << kWide << QRect(62, 70, 36, 20);
        // Height 99 gives width 176. Centred on 80 it would start at -8, and the sideways part of
        // the drag moves it by 4 to -4.
        QTest::newRow("bottom edge slides along its axis")
            << wide << QPoint(4, 9) << 5 << kWide << QRect(-4, 0, 176, 99);
        // Width 170 gives height 96. Centring puts the top at -3, and the vertical part of the
        // drag moves it by 5 to 2.
        QTest::newRow("right edge keeps left, recentres vertically")
            << wide << QPoint(10, 5) << 3 << kWide << QRect(0, 2, 170, 96);
        QTest::newRow("left edge keeps right")
            << wide << QPoint(-10, 0) << 7 << kWide << QRect(-10, -3, 170, 96);
        // The minimum height of 20 gives 20 * 4 / 3 = 27 in width, centred vertically on 45.
        QTest::newRow("right edge collapsed, 4:3 minimum height")
            << QRect(0, 0, 120, 90) << QPoint(-200, 0) << 3 << kClassic << QRect(0, 35, 27, 20);
        QTest::newRow("screen left of primary, negative coordinates")
            << QRect(-1920, -200, 100, 100) << QPoint(30, 0) << 4 << kSquare << QRect(-1920, -200, 115, 115);
        QTest::newRow("move handle leaves rectangle")
            << wide << QPoint(40, 40) << 8 << kWide << wide;
        // The corners are passed in reverse order. They come back sorted, and the delta is
        // ignored.
        QTest::newRow("no handle normalises only")
            << QRect(QPoint(159, 89), QPoint(0, 0)) << QPoint(5, 5) << -1 << kWide << QRect(0, 0, 160, 90);
    }
    void dragHandle()
    {
        QFETCH(QRect, rect);
        QFETCH(QPoint, delta);
        QFETCH(int, handle);
        QFETCH(double, ratio);
        QFETCH(QRect, expected);
        QCOMPARE(RecorderOverlayGeometryConfig::aspectResizeByHandle(rect, delta, handle, ratio, 20), expected);
    }

    void anchorStaysAndMinimumHolds_data()
    {
        QTest::addColumn<QPoint>("anchor");
        QTest::addColumn<QPoint>("opposite");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRect>("expected");

        // Two equal points give no direction, so the rectangle grows to the right and down from
        // the anchor.
        QTest::newRow("same point, 16:9") << QPoint(10, 10) << QPoint(10, 10) << kWide << QRect(10, 10, 37, 21);
        QTest::newRow("same point, 1:1") << QPoint(10, 10) << QPoint(10, 10) << kSquare << QRect(10, 10, 21, 21);
        QTest::newRow("same point, 4:3") << QPoint(10, 10) << QPoint(10, 10) << kClassic << QRect(10, 10, 28, 21);
        // The small offset still sets the direction: the anchor stays the bottom-right pixel, and
        // the minimum distance of 20 leads back to -10.
        QTest::newRow("up and left, tiny") << QPoint(10, 10) << QPoint(8, 9) << kSquare << QRect(-10, -10, 21, 21);
    }
    void anchorStaysAndMinimumHolds()
    {
        QFETCH(QPoint, anchor);
        QFETCH(QPoint, opposite);
        QFETCH(double, ratio);
        QFETCH(QRect, expected);
        QCOMPARE(RecorderOverlayGeometryConfig::rectFromAnchorAndOpposite(anchor, opposite, ratio, 20), expected);
    }
};

// The tests are pure integer and ratio arithmetic, so they run without an application object.
QTEST_APPLESS_MAIN(tst_RecorderOverlayGeometryConfig)
#include "tst_RecorderOverlayGeometryConfig.moc"
