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
        QTest::newRow("dpr 2 screen: native pixels") << QList<double>{1.0, 2.0} << QRect(1010, 10, 100, 50) << QRect(1020, 20, 200, 100);
        QTest::newRow("dpr 1.25, odd width") << QList<double>{1.0, 1.25} << QRect(1001, 3, 33, 9) << QRect(1001, 4, 41, 11);
        QTest::newRow("selection crosses screen edge at desktop border") << QList<double>{1.0, 1.0} << QRect(1550, 350, 100, 40) << QRect(1550, 350, 50, 40);
    }
    void copyTakesGrabbedPixels()
    {
        QFETCH(QList<double>, ratios);
        QFETCH(QRect, logical);
        QFETCH(QRect, native);
        FakeScreenGrabber grabber(QSize(2400, 1000));
        QList<DesktopSnapshot::Screen> screens;
        const QList<QRect> geometries{QRect(0, 0, 1000, 800), QRect(1000, 0, 600, 400)};
        for (int i = 0; i < 2; ++i)
            screens.append({geometries[i], ratios[i], DesktopSnapshot::nativeRectOf(geometries[i], ratios[i])});
        const DesktopSnapshot snapshot = DesktopSnapshot::grab(&grabber, screens);
        QCOMPARE(snapshot.desktopRect(), QRect(0, 0, 1600, 800));
        QCOMPARE(snapshot.logicalImage().size(), QSize(1600, 800));
        const QImage copy = snapshot.copy(logical);
        QCOMPARE(copy.size(), native.size());
        if (ratios[1] == 1.0 || geometries[1].contains(logical))
            QVERIFY(samePixels(copy, native.topLeft()));
    }

    void logicalImageIsBlackWhereNoScreenIs()
    {
        FakeScreenGrabber grabber(QSize(2000, 1000));
        const QList<DesktopSnapshot::Screen> screens{{QRect(0, 0, 1000, 800), 1.0, QRect(0, 0, 1000, 800)},
                                                      {QRect(1000, 0, 600, 400), 1.0, QRect(1000, 0, 600, 400)}};
        const DesktopSnapshot snapshot = DesktopSnapshot::grab(&grabber, screens);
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
        QTest::newRow("screens leave a gap") << QList<QRect>{QRect(0, 0, 320, 480), QRect(320, 0, 320, 240)}
                                             << QSize(640, 480);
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
        const QRegion bare = QRegion(desktop) - covered;

        const QPixmap pixmap = snapshot.sharedPixmap();
        QCOMPARE(pixmap.size(), desktop.size());
        const QImage shown = pixmap.toImage();
        // The overlay's pixmap is the logical image itself, not a second full-screen copy.
        QCOMPARE(shown.constBits(), snapshot.logicalImage().constBits());
        for (const QImage& image : {snapshot.logicalImage(), shown}) {
            QCOMPARE(image.size(), desktop.size());
            QCOMPARE(image.format(), QImage::Format_RGB32);
            for (const QRect& g : geometries)
                QVERIFY(samePixels(image.copy(g), g.topLeft()));
            for (const QRect& r : bare)
                QCOMPARE(image.pixel(r.center()) & 0xffffff, 0u);
        }
        const QRect selection(geometries.first().topLeft() + QPoint(5, 7), QSize(40, 30));
        QVERIFY(samePixels(snapshot.copy(selection), selection.topLeft()));
    }

    void noGrabberGivesBlackDesktopOfTheRightSize()
    {
        const DesktopSnapshot snapshot = DesktopSnapshot::grab(nullptr, {{QRect(0, 0, 300, 200), 1.0, QRect(0, 0, 300, 200)}});
        QCOMPARE(snapshot.logicalImage().size(), QSize(300, 200));
        QCOMPARE(snapshot.copy(QRect(0, 0, 10, 10)).size(), QSize(10, 10));
    }
};

// Pixmaps need the GUI application.
QTEST_MAIN(tst_DesktopSnapshot)
#include "tst_DesktopSnapshot.moc"
