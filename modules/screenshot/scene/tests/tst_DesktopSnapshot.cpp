#include "DesktopSnapshot.h"

#include <platform/fake/FakeScreenGrabber.h>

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

    void noGrabberGivesBlackDesktopOfTheRightSize()
    {
        const DesktopSnapshot snapshot = DesktopSnapshot::grab(nullptr, {{QRect(0, 0, 300, 200), 1.0, QRect(0, 0, 300, 200)}});
        QCOMPARE(snapshot.logicalImage().size(), QSize(300, 200));
        QCOMPARE(snapshot.copy(QRect(0, 0, 10, 10)).size(), QSize(10, 10));
    }
};

QTEST_GUILESS_MAIN(tst_DesktopSnapshot)
#include "tst_DesktopSnapshot.moc"
