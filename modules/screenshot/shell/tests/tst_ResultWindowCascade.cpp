#include "ResultWindowCascade.h"
#include "WindowOpeningSize.h"

#include <QTest>

#include <algorithm>

namespace {

// Title bar and border of a typical window manager (openbox's default theme).
const QMargins kFrameMargins(1, 24, 1, 1);
const QSize kPreferred(1281, 875);
const QSize kMinimum(800, 500);

// The frame of a result window as it places itself: opening size, then centred on the area,
// never past its top-left corner.
QRect centredFrame(const QRect& available)
{
    const QSize client = WindowOpeningSize::fitting(kPreferred, kMinimum, available);
    const QSize frame = client.grownBy(kFrameMargins);
    const QPoint centre = available.center();
    return QRect(QPoint(std::max(available.left(), centre.x() - frame.width() / 2),
                        std::max(available.top(), centre.y() - frame.height() / 2)),
                 frame);
}

} // namespace

// Result windows of one kind cascade 32 pixels apart, but none leaves the screen's available
// area, whatever the screen and however many are open.
class tst_ResultWindowCascade : public QObject
{
    Q_OBJECT
private slots:
    void windowsStayInsideTheAvailableArea_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<int>("count");
        const QRect areas[] = {QRect(0, 0, 1280, 800), QRect(0, 0, 1366, 768), QRect(0, 0, 1920, 1080),
                               QRect(0, 24, 1920, 1056), QRect(0, 0, 1024, 768), QRect(1920, 0, 1280, 1024),
                               QRect(0, 0, 3840, 2160), QRect(0, 0, 640, 480)};
        for (const QRect& area : areas) {
            for (int count : {3, 12}) {
                QTest::addRow("%dx%d at %d,%d, %d windows", area.width(), area.height(), area.x(), area.y(), count)
                    << area << count;
            }
        }
    }
    void windowsStayInsideTheAvailableArea()
    {
        QFETCH(QRect, available);
        QFETCH(int, count);
        const QRect first = centredFrame(available);
        for (int index = 0; index < count; ++index) {
            const QRect placed(ResultWindowCascade::place(first, index, available), first.size());
            if (first.width() <= available.width() && first.height() <= available.height()) {
                QVERIFY2(available.contains(placed), qPrintable(QStringLiteral("window %1 at %2,%3").arg(index + 1)
                                                                    .arg(placed.x()).arg(placed.y())));
            } else {
                // Larger than the screen: its title bar and left edge stay on it.
                QCOMPARE(placed.topLeft(), available.topLeft());
            }
            // Never up or left of the first window: the cascade runs one way.
            QVERIFY(placed.x() >= first.x() || placed.x() == available.x());
            QVERIFY(placed.y() >= first.y() || placed.y() == available.y());
        }
    }

    void offsetsWhereThereIsRoom_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("place");
        const QRect hd(0, 0, 1920, 1080);
        QTest::newRow("first stays") << QRect(320, 90, 1283, 900) << 0 << hd << QPoint(320, 90);
        QTest::newRow("second 32 on") << QRect(320, 90, 1283, 900) << 1 << hd << QPoint(352, 122);
        QTest::newRow("third 64 on") << QRect(320, 90, 1283, 900) << 2 << hd << QPoint(384, 154);
        QTest::newRow("bottom edge holds y") << QRect(320, 90, 1283, 900) << 6 << hd << QPoint(512, 180);
        QTest::newRow("right edge holds x") << QRect(500, 10, 1283, 600) << 5 << hd << QPoint(637, 170);
        QTest::newRow("third on 1280x800") << QRect(63, 27, 1154, 745) << 2 << QRect(0, 0, 1280, 800)
                                           << QPoint(126, 55);
        QTest::newRow("no area: plain offset") << QRect(10, 10, 100, 100) << 3 << QRect() << QPoint(106, 106);
    }
    void offsetsWhereThereIsRoom()
    {
        QFETCH(QRect, frame);
        QFETCH(int, index);
        QFETCH(QRect, available);
        QFETCH(QPoint, place);
        QCOMPARE(ResultWindowCascade::place(frame, index, available), place);
    }
};

QTEST_GUILESS_MAIN(tst_ResultWindowCascade)
#include "tst_ResultWindowCascade.moc"
