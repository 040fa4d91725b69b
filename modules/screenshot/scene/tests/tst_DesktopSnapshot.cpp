/*
 * Checks the path from a list of screens through one grab to the logical image, the shared pixmap,
 * drag selections and copies. A fake grabber supplies a pattern whose value at each native
 * position can be computed, so a copy can be compared with the exact pixels it should hold.
 * Screens are given as logical rectangle, scale factor and native rectangle; selections are
 * logical, while the sizes and pixels of copies are native.
 */
#include "DesktopSnapshot.h"

#include <platform/fake/FakeScreenGrabber.h>

#include <QPixmap>
#include <QRegion>
#include <QTest>

// The frozen desktop across screens of different scale factors: what the overlay shows is
// logical, what leaves with a copy is the grabbed pixels, never scaled twice.
class tst_DesktopSnapshot : public QObject
{
    Q_OBJECT

    static bool samePixels(const QImage& image, QPoint nativeOrigin)
    {
        // The mask drops the alpha byte, so only the colour has to match. nativeOrigin is where
        // the image's top-left pixel lies in the grabbed root.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xffffff) != (FakeScreenGrabber::patternPixel(nativeOrigin.x() + x, nativeOrigin.y() + y) & 0xffffff))
                    return false;
        return true;
    }

private slots:
    void copyTakesGrabbedPixels_data()
    {
        QTest::addColumn<QList<double>>("ratios");
        QTest::addColumn<QRect>("logical");
        QTest::addColumn<QRect>("native");

        // Screen A: 1000 x 800 at (0, 0); screen B: logical 600 x 400 at (1000, 0).
        QTest::newRow("dpr 1, inside screen A") << QList<double>{1.0, 1.0} << QRect(10, 20, 100, 100) << QRect(10, 20, 100, 100);
        QTest::newRow("dpr 1, across both screens") << QList<double>{1.0, 1.0} << QRect(950, 10, 100, 50) << QRect(950, 10, 100, 50);
        // Offsets are scaled from the screen's own origin, not from the desktop's: x is 1000 + 10
        // * 2 = 1020, y is 10 * 2 = 20, and 100 x 50 becomes 200 x 100.
        QTest::newRow("dpr 2 screen: native pixels") << QList<double>{1.0, 2.0} << QRect(1010, 10, 100, 50) << QRect(1020, 20, 200, 100);
        // The offset (1, 3) scales to (1.25, 3.75) and rounds to (1, 4); the size 33 x 9 scales to
        // 41.25 x 11.25 and rounds to 41 x 11. Rounding the right edge instead, 34 * 1.25 = 42.5
        // up to 43, would make the copy 42 wide.
        QTest::newRow("dpr 1.25, odd width") << QList<double>{1.0, 1.25} << QRect(1001, 3, 33, 9) << QRect(1001, 4, 41, 11);
        // The desktop ends at x = 1600, so of the 100 columns asked for from 1550 only 50 are
        // left; the copy shrinks and is not padded.
        QTest::newRow("selection crosses screen edge at desktop border") << QList<double>{1.0, 1.0} << QRect(1550, 350, 100, 40) << QRect(1550, 350, 50, 40);
    }
    void copyTakesGrabbedPixels()
    {
        QFETCH(QList<double>, ratios);
        QFETCH(QRect, logical);
        QFETCH(QRect, native);
        // Large enough for B at ratio 2, which then takes 1200 x 800 native pixels from x = 1000
        // and ends at 2200.
        FakeScreenGrabber grabber(QSize(2400, 1000));
        QList<DesktopSnapshot::Screen> screens;
        const QList<QRect> geometries{QRect(0, 0, 1000, 800), QRect(1000, 0, 600, 400)};
        for (int i = 0; i < 2; ++i)
            screens.append({geometries[i], ratios[i], DesktopSnapshot::nativeRectOf(geometries[i], ratios[i])});
        const DesktopSnapshot snapshot = DesktopSnapshot::grab(&grabber, screens);
        QCOMPARE(snapshot.desktopRect(), QRect(0, 0, 1600, 800));
        // The logical size does not depend on the ratios; only copies grow with them.
        QCOMPARE(snapshot.logicalImage().size(), QSize(1600, 800));
        const QImage copy = snapshot.copy(logical);
        QCOMPARE(copy.size(), native.size());
        // The pixels can be compared against a single native origin when B is unscaled or holds
        // the whole selection. A selection across screens of different ratios would have no such
        // origin.
        if (ratios[1] == 1.0 || geometries[1].contains(logical))
            QVERIFY(samePixels(copy, native.topLeft()));
    }

    void logicalImageIsBlackWhereNoScreenIs()
    {
        FakeScreenGrabber grabber(QSize(2000, 1000));
        const QList<DesktopSnapshot::Screen> screens{{QRect(0, 0, 1000, 800), 1.0, QRect(0, 0, 1000, 800)},
                                                      {QRect(1000, 0, 600, 400), 1.0, QRect(1000, 0, 600, 400)}};
        const DesktopSnapshot snapshot = DesktopSnapshot::grab(&grabber, screens);
        // Inside the 1600 x 800 desktop, but below B, which ends at y = 400.
        QCOMPARE(snapshot.logicalImage().pixel(1200, 600) & 0xffffff, 0u);
        QCOMPARE(snapshot.logicalImage().pixel(5, 7) & 0xffffff, FakeScreenGrabber::patternPixel(5, 7) & 0xffffff);
        QCOMPARE(snapshot.logicalImage().format(), QImage::Format_RGB32);
    }

    // Screens that tile the root at their native size show it as grabbed; the overlay's pixmap
    // and the images the snapshot hands out keep the grabbed pixels.
    void unscaledScreensShowTheRootAsGrabbed_data()
    {
        QTest::addColumn<QList<QRect>>("geometries");
        QTest::addColumn<QSize>("root");
        QTest::newRow("one screen") << QList<QRect>{QRect(0, 0, 640, 480)} << QSize(640, 480);
        QTest::newRow("two screens side by side") << QList<QRect>{QRect(0, 0, 320, 480), QRect(320, 0, 320, 480)}
                                                  << QSize(640, 480);
        // The second screen is only 240 high, which leaves a bare 320 x 240 area under it that
        // must be black.
        QTest::newRow("screens leave a gap") << QList<QRect>{QRect(0, 0, 320, 480), QRect(320, 0, 320, 240)}
                                             << QSize(640, 480);
        // The desktop is the union of the screens, 640 x 480, so the rest of the 800 x 600 root
        // must not show up in it.
        QTest::newRow("root larger than the screens") << QList<QRect>{QRect(0, 0, 640, 480)} << QSize(800, 600)
                                                     ;
    }
    void unscaledScreensShowTheRootAsGrabbed()
    {
        QFETCH(QList<QRect>, geometries);
        QFETCH(QSize, root);
        FakeScreenGrabber grabber(root);
        QList<DesktopSnapshot::Screen> screens;
        for (const QRect& g : geometries)
            screens.append({g, 1.0, g});
        DesktopSnapshot snapshot = DesktopSnapshot::grab(&grabber, screens);
        const QRect desktop = snapshot.desktopRect();
        QRegion covered;
        for (const QRect& g : geometries)
            covered += g;
        // Empty unless the screens leave a gap, so the loop for black pixels further down has work
        // in that row only.
        const QRegion bare = QRegion(desktop) - covered;

        const QPixmap pixmap = snapshot.sharedPixmap();
        QCOMPARE(pixmap.size(), desktop.size());
        // constBits() reads without detaching, so equal pointers below mean that both images share
        // one buffer.
        const QImage shown = pixmap.toImage();
        // The overlay's pixmap is the logical image itself, not a second full-screen copy.
        QCOMPARE(shown.constBits(), snapshot.logicalImage().constBits());
        for (const QImage& image : {snapshot.logicalImage(), shown}) {
            QCOMPARE(image.size(), desktop.size());
            QCOMPARE(image.format(), QImage::Format_RGB32);
            // The desktop starts at (0, 0) and nothing is scaled, so a screen's rectangle
            // addresses the image and the grabbed root alike.
            for (const QRect& g : geometries)
                QVERIFY(samePixels(image.copy(g), g.topLeft()));
            for (const QRect& r : bare)
                QCOMPARE(image.pixel(r.center()) & 0xffffff, 0u);
        }
        const QRect selection(geometries.first().topLeft() + QPoint(5, 7), QSize(40, 30));
        QVERIFY(samePixels(snapshot.copy(selection), selection.topLeft()));
    }

    // A drag to a screen's last column or row selects it: the pointer cannot go past it.
    // Screen A: 1920 x 1080 at (0, 0); screen B: 1280 x 1024 native pixels at (1920, 0).
    void dragToAScreenEdgeTakesItsLastPixels_data()
    {
        QTest::addColumn<double>("ratioB");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<QSize>("copied");

        // The end pixel is counted in because it is the screen's last: 1919 becomes 1920 and 1079
        // becomes 1080.
        QTest::newRow("top-left to bottom-right pixel of A") << 1.0 << QPointF(0, 0) << QPointF(1919, 1079)
                                                            << QRectF(0, 0, 1920, 1080) << QSize(1920, 1080);
        // Away from the edges the end point is not included: 600 - 400 = 200, not 201.
        QTest::newRow("inner drag") << 1.0 << QPointF(400, 300) << QPointF(600, 450) << QRectF(400, 300, 200, 150)
                                    << QSize(200, 150);
        QTest::newRow("one pixel short of the edges") << 1.0 << QPointF(400, 300) << QPointF(1918, 1078)
                                                      << QRectF(400, 300, 1518, 778) << QSize(1518, 778);
        // The edge rule holds for the starting point too: 1919 is taken as 1920, so the width is
        // 1920 - 1500 = 420 and the height 1080 - 900 = 180.
        QTest::newRow("backwards from A's last pixel") << 1.0 << QPointF(1919, 1079) << QPointF(1500, 900)
                                                       << QRectF(1500, 900, 420, 180) << QSize(420, 180);
        QTest::newRow("A's last column, beside B") << 1.0 << QPointF(1000, 100) << QPointF(1919, 500)
                                                   << QRectF(1000, 100, 920, 400) << QSize(920, 400);
        // Gives the same area as the row before: 1919 is widened to A's edge at 1920, and 1920 as
        // an inner end point already stops there.
        QTest::newRow("first column of B") << 1.0 << QPointF(1000, 100) << QPointF(1920, 500)
                                           << QRectF(1000, 100, 920, 400) << QSize(920, 400);
        // The edge is that of the screen under the pointer. Row 1023 is an inner row on A but the
        // last on B, so the height is 1024 - 500 = 524.
        QTest::newRow("B's last row, lower than A's") << 1.0 << QPointF(2000, 500) << QPointF(2500, 1023)
                                                      << QRectF(2000, 500, 500, 524) << QSize(500, 524);
        QTest::newRow("B's last column and row") << 1.0 << QPointF(3000, 10) << QPointF(3199, 1023)
                                                 << QRectF(3000, 10, 200, 1014) << QSize(200, 1014);
        // B is 640 x 512 logical here and ends at (2560, 512). Its last native pixel starts half a
        // logical unit before that, and the area still reaches the edge: 560 x 412, copied as 1120
        // x 824.
        QTest::newRow("dpr 2 on B, its last native pixel") << 2.0 << QPointF(2000, 100) << QPointF(2559.5, 511.5)
                                                           << QRectF(2000, 100, 560, 412) << QSize(1120, 824);
        QTest::newRow("dpr 2 on B, inner drag") << 2.0 << QPointF(2000, 100) << QPointF(2100, 150)
                                                << QRectF(2000, 100, 100, 50) << QSize(200, 100);
        // The last native pixel lies at 1920 + 1279 / 1.25 = 2943.2 and 1023 / 1.25 = 818.4. The
        // area reaches B's logical end at (2944, 819), and 944 x 719 scales to 1180 x 898.75,
        // copied as 1180 x 899.
        QTest::newRow("dpr 1.25 on B, its last native pixel") << 1.25 << QPointF(2000, 100) << QPointF(2943.2, 818.4)
                                                              << QRectF(2000, 100, 944, 719) << QSize(1180, 899);
    }
    void dragToAScreenEdgeTakesItsLastPixels()
    {
        QFETCH(double, ratioB);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QRectF, selection);
        QFETCH(QSize, copied);
        const QRect nativeB(1920, 0, 1280, 1024);
        // At 1.25 the height 1024 / 1.25 = 819.2 is rounded to 819, so the logical rectangle is
        // slightly smaller than the exact quotient.
        const QRect logicalB(nativeB.topLeft(), QSize(qRound(nativeB.width() / ratioB), qRound(nativeB.height() / ratioB)));
        FakeScreenGrabber grabber(QSize(3200, 1080));
        const DesktopSnapshot snapshot = DesktopSnapshot::grab(
            &grabber, {{QRect(0, 0, 1920, 1080), 1.0, QRect(0, 0, 1920, 1080)}, {logicalB, ratioB, nativeB}});

        const QRectF area = snapshot.dragSelection(from, to);
        QCOMPARE(area, selection);
        // As the selection hands its rectangle to the copy.
        const QRect logical(QPoint(qRound(area.x()), qRound(area.y())), QSize(qRound(area.width()), qRound(area.height())));
        QCOMPARE(snapshot.copy(logical).size(), copied);
    }

    void noGrabberGivesBlackDesktopOfTheRightSize()
    {
        // A null grabber is accepted: the sizes come from the screen list, and a crop of 10 x 10
        // keeps its size.
        const DesktopSnapshot snapshot = DesktopSnapshot::grab(nullptr, {{QRect(0, 0, 300, 200), 1.0, QRect(0, 0, 300, 200)}});
        QCOMPARE(snapshot.logicalImage().size(), QSize(300, 200));
        QCOMPARE(snapshot.copy(QRect(0, 0, 10, 10)).size(), QSize(10, 10));
    }
};

// Pixmaps need the GUI application.
QTEST_MAIN(tst_DesktopSnapshot)
#include "tst_DesktopSnapshot.moc"
