/*
 * Paints input hints onto transparent images and reads the pixels back to check place, size,
 * colour and fading. The helpers at the top build a snapshot holding one ripple or one key text of
 * a chosen age, and the tests hand it to the painter with a fixed time. Because the canvas starts
 * fully transparent, a pixel with non-zero alpha counts as painted, and an image equal to a blank
 * one proves that nothing was drawn. Expected colours are compared with a tolerance, since the
 * images store premultiplied colour.
 */
#include "RecorderInputHintPainter.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// The painter takes the current time as an argument, so a constant makes each age exact to the
// millisecond, however slowly the test runs.
constexpr qint64 kNow = 1'700'000'000'000;

// The first flag governs the cursor: cursorIsDrawnAtItsHotspot() clears it alone and expects an
// empty image.
const RecorderInputHintPaintOptions kAll{true, true, true};

// Width and height are device pixels, so at ratio 2 a 200-pixel image is 100 logical pixels wide.
// The fill is needed because QImage leaves new pixel memory uninitialised, which paintedArea()
// would report as painted.
QImage blank(int width, int height, qreal dpr = 1.0)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    return image;
}

// The age is turned into a start time before kNow: 200 gives kNow - 200. A negative age puts the
// click in the future.
RecorderInputHintSnapshot rippleAt(const QPoint& pos, Qt::MouseButton button, qint64 ageMs)
{
    RecorderInputHintSnapshot snapshot;
    snapshot.ripples.append({pos, button, kNow - ageMs});
    return snapshot;
}

// For a key that is not held, the time serves as the moment of release from which the label fades.
RecorderInputHintSnapshot keys(const QString& text, qint64 ageMs, bool held)
{
    RecorderInputHintSnapshot snapshot;
    snapshot.keyText = text;
    snapshot.keyTextMs = kNow - ageMs;
    snapshot.keyTextHeld = held;
    return snapshot;
}

// The bounding box of everything painted.
QRect paintedArea(const QImage& image)
{
    // A null rectangle is neutral in a union, so the first painted pixel sets the area and an
    // image without paint returns a null rectangle. Faint antialiased edge pixels count too.
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Faint premultiplied pixels lose colour precision, so the colour tolerance grows as alpha falls.
void compareColor(const QColor& actual, const QColor& expected, int tolerance = 3)
{
    // With the default tolerance, alpha 230 allows 3 + 600 / 230 = 5 steps per channel and alpha
    // 23 allows 3 + 26 = 29. qMax keeps an expected alpha of 0 from dividing by zero.
    const int colorTolerance = tolerance + 600 / qMax(1, expected.alpha());
    const auto close = [colorTolerance](int a, int b) { return qAbs(a - b) <= colorTolerance; };
    // Alpha is held to the plain tolerance, as it loses nothing to premultiplying. A failure here
    // returns from this helper alone: the test is marked as failed, but its caller runs on.
    QVERIFY2(close(actual.red(), expected.red()) && close(actual.green(), expected.green())
                 && close(actual.blue(), expected.blue()) && qAbs(actual.alpha() - expected.alpha()) <= tolerance,
             qPrintable(QStringLiteral("%1 vs %2").arg(actual.name(QColor::HexArgb), expected.name(QColor::HexArgb))));
}

// Height of the key label painted on a target of the given height.
int labelHeight(int targetHeight)
{
    // The width stays at 200 and the key is held at full strength, so results differ through the
    // target height alone.
    QImage image = blank(200, targetHeight);
    RecorderInputHintPainter::paint(&image, image.rect(), keys("Ctrl+C", 0, true), kNow, kAll);
    return paintedArea(image).height();
}

} // namespace

class tst_RecorderInputHintPainter : public QObject
{
    Q_OBJECT

private slots:
    void emptySnapshotPaintsNothing()
    {
        QImage image = blank(64, 64);
        RecorderInputHintPainter::paint(&image, QRect(0, 0, 64, 64), RecorderInputHintSnapshot(), kNow, kAll);
        QCOMPARE(image, blank(64, 64));
    }

    void optionsOffPaintNothing()
    {
        // The snapshot carries a fresh ripple and a held key, both of which kAll would draw, so
        // the blank result comes from the default-constructed options.
        RecorderInputHintSnapshot snapshot = rippleAt(QPoint(32, 32), Qt::LeftButton, 0);
        snapshot.keyText = "A";
        snapshot.keyTextHeld = true;
        QImage image = blank(64, 64);
        RecorderInputHintPainter::paint(&image, image.rect(), snapshot, kNow, RecorderInputHintPaintOptions());
        QCOMPARE(image, blank(64, 64));
    }

    // The ripple sits at global (1100, 1100) of a recording region starting at (1000, 1000): the
    // frame's (100, 100). The ring pixel lies just inside its radius, the gap pixel between dot and ring.
    void ripple_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<double>("radius");
        QTest::addColumn<QColor>("ring");
        QTest::addColumn<QColor>("dot");

        // The expected values fit a linear course over 400 ms. The radius grows from 10 to 36, so
        // 200 ms gives 10 + 26 * 200 / 400 = 23. The ring's alpha falls from 230 and the dot's
        // from 90, giving 115 and 45 at half time.
        QTest::newRow("right, 200 ms") << Qt::RightButton << qint64(200) << 23.0 << QColor(249, 115, 22, 115)
                                       << QColor(249, 115, 22, 45);
        // A click stamped later than the paint time counts as age 0; otherwise the radius would
        // drop below 10 and the alpha rise above 230.
        QTest::newRow("middle, from the future") << Qt::MiddleButton << qint64(-50) << 10.0
                                                 << QColor(168, 85, 247, 230) << QColor(168, 85, 247, 90);
        QTest::newRow("left, fresh") << Qt::LeftButton << qint64(0) << 10.0 << QColor(59, 130, 246, 230)
                                     << QColor(59, 130, 246, 90);
        // Buttons other than right and middle share the left button's blue. At 300 ms a quarter of
        // the alpha is left: 57.5 and 22.5, rounded to 58 and 23.
        QTest::newRow("back button, 300 ms") << Qt::BackButton << qint64(300) << 29.5 << QColor(59, 130, 246, 58)
                                             << QColor(59, 130, 246, 23);
    }
    void ripple()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(qint64, ageMs);
        QFETCH(double, radius);
        QFETCH(QColor, ring);
        QFETCH(QColor, dot);

        QImage image = blank(200, 200);
        // Region and image have the same size, so the scale is 1 and the radii can be read
        // directly in pixels.
        RecorderInputHintPainter::paint(&image, QRect(1000, 1000, 200, 200), rippleAt(QPoint(1100, 1100), button, ageMs),
                                        kNow, kAll);
        compareColor(image.pixelColor(100, 100), dot);
        // Pixels whose span from the centre lies wholly inside the ring's width.
        const int ringOffset = qRound(radius - 0.5);
        // For radius 23 the offset is qRound(22.5) = 23, and the pixel at 123 covers the span from
        // 23 to 24 right of the centre.
        compareColor(image.pixelColor(100 + ringOffset, 100), ring);
        // Pixel 100 begins at the centre and extends to the right and down, so the mirrored pixel
        // above needs one step more: 100 - 23 - 1 = 76 covers 23 to 24 upwards.
        compareColor(image.pixelColor(100, 100 - ringOffset - 1), ring);
        // For radius 23 this is int(13.5) = 13 pixels out, between dot and ring, where the canvas
        // must stay fully transparent.
        QCOMPARE(qAlpha(image.pixel(100 + int((radius + 4) / 2), 100)), 0);
        // Nothing beyond the ring.
        const int outer = qCeil(radius) + 2;
        // For radius 29.5, outer is 32 and the allowed square runs from 68 to 131, which leaves
        // room for half the ring's width and its antialiased edge.
        QVERIFY(QRect(100 - outer, 100 - outer, 2 * outer, 2 * outer).contains(paintedArea(image)));
    }

    void expiredRippleIsNotDrawn_data()
    {
        QTest::addColumn<qint64>("ageMs");
        // The limit is exclusive: at exactly 400 ms the ripple is already gone.
        QTest::newRow("400 ms") << qint64(400);
        QTest::newRow("5 s") << qint64(5000);
    }
    void expiredRippleIsNotDrawn()
    {
        QFETCH(qint64, ageMs);
        QImage image = blank(64, 64);
        RecorderInputHintPainter::paint(&image, image.rect(), rippleAt(QPoint(32, 32), Qt::LeftButton, ageMs), kNow, kAll);
        QCOMPARE(image, blank(64, 64));
    }

    void positionsScaleButSizesDoNot_data()
    {
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QPoint>("global");
        QTest::addColumn<QPoint>("expected");
        // Both axes halve: 1000 * 960 / 1920 = 500 and 500 * 540 / 1080 = 250.
        QTest::newRow("full HD onto half size") << QRect(0, 0, 1920, 1080) << QSize(960, 540) << QPoint(1000, 500)
                                                << QPoint(500, 250);
        // The region's origin is subtracted first, also when it is negative: -1800 + 1920 = 120
        // and 150 - 100 = 50.
        QTest::newRow("offset region, same size") << QRect(-1920, 100, 300, 200) << QSize(300, 200)
                                                  << QPoint(-1800, 150) << QPoint(120, 50);
        // A zero width gives no scale to divide by, so the hint falls back to the frame's centre
        // on both axes, although the height alone would be usable.
        QTest::newRow("source without width: centre") << QRect(0, 0, 0, 100) << QSize(201, 201) << QPoint(7, 7)
                                                      << QPoint(100, 100);
    }
    void positionsScaleButSizesDoNot()
    {
        QFETCH(QRect, source);
        QFETCH(QSize, frame);
        QFETCH(QPoint, global);
        QFETCH(QPoint, expected);

        QImage image = blank(frame.width(), frame.height());
        RecorderInputHintPainter::paint(&image, source, rippleAt(global, Qt::LeftButton, 0), kNow, kAll);
        // A fresh ring is 10 pixels in radius whatever the scale.
        const QRect area = paintedArea(image);
        // One pixel of slack is needed because QRect::center() rounds to whole pixels.
        QVERIFY2(qAbs(area.center().x() - expected.x()) <= 1 && qAbs(area.center().y() - expected.y()) <= 1,
                 qPrintable(QStringLiteral("painted around %1,%2").arg(area.center().x()).arg(area.center().y())));
        // Twice the radius is 20, and the ring's width and soft edges add the rest. A ring scaled
        // along with the half-size frame would come out far below 22.
        QVERIFY2(area.width() >= 22 && area.width() <= 25, qPrintable(QString::number(area.width())));
    }

    void highDpiFrameUsesLogicalCoordinates()
    {
        // 100 x 100 logical pixels at ratio 2: positions and ring sizes both double in device pixels.
        QImage image = blank(200, 200, 2.0);
        RecorderInputHintPainter::paint(&image, QRect(0, 0, 100, 100), rippleAt(QPoint(50, 50), Qt::LeftButton, 0),
                                        kNow, kAll);
        compareColor(image.pixelColor(100, 100), QColor(59, 130, 246, 90));
        // Device pixel 119 covers 9.5 to 10 logical pixels from the centre, inside the ring; pixel
        // 112 below covers 6 to 6.5, in the gap.
        compareColor(image.pixelColor(119, 100), QColor(59, 130, 246, 230));
        QCOMPARE(qAlpha(image.pixel(112, 100)), 0);
        QCOMPARE(image.devicePixelRatio(), 2.0);
    }

    void cursorIsDrawnAtItsHotspot()
    {
        RecorderInputHintSnapshot snapshot;
        snapshot.cursorImage = QImage(4, 4, QImage::Format_ARGB32);
        snapshot.cursorImage.fill(Qt::red);
        snapshot.cursorHotspot = QPoint(1, 1);
        snapshot.cursorPos = QPoint(550, 550);
        snapshot.cursorValid = true;

        QImage image = blank(100, 100);
        RecorderInputHintPainter::paint(&image, QRect(500, 500, 100, 100), snapshot, kNow, kAll);
        // The cursor's position in the frame is 550 - 500 = 50, and taking off the hotspot of 1
        // puts the image's corner at 49.
        QCOMPARE(paintedArea(image), QRect(49, 49, 4, 4));
        QCOMPARE(image.pixelColor(50, 50), QColor(Qt::red));

        QImage hidden = blank(100, 100);
        RecorderInputHintPainter::paint(&hidden, QRect(500, 500, 100, 100), snapshot, kNow, {false, true, true});
        QCOMPARE(hidden, blank(100, 100));

        // The same image is used again, which works because the call before left it blank. This
        // time the options allow a cursor and the snapshot itself says there is none to draw.
        snapshot.cursorValid = false;
        RecorderInputHintPainter::paint(&hidden, QRect(500, 500, 100, 100), snapshot, kNow, kAll);
        QCOMPARE(hidden, blank(100, 100));
    }

    void keyLabel_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("background"); // alpha of the label's padding, 0 for no label
        // A held key ignores its age. After release, alpha falls from 200 to 0 over 1200 ms, so
        // 600 ms leaves 100.
        QTest::newRow("held, long ago") << qint64(60'000) << true << 200;
        QTest::newRow("just released") << qint64(0) << false << 200;
        QTest::newRow("600 ms after release") << qint64(600) << false << 100;
        // 200 * 25 / 1200 rounds to 4. This row is compared with an alpha tolerance of 1, as the
        // usual 3 would accept nearly anything this faint.
        QTest::newRow("1175 ms after release") << qint64(1175) << false << 4;
        // 24 of 1200 ms are left, exactly 2 %, and from there on no label is drawn. One
        // millisecond earlier it was still just above that limit.
        QTest::newRow("1176 ms after release, 2 %") << qint64(1176) << false << 0;
        QTest::newRow("long after release") << qint64(5000) << false << 0;
    }
    void keyLabel()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, held);
        QFETCH(int, background);

        QImage image = blank(300, 300);
        RecorderInputHintPainter::paint(&image, image.rect(), keys("Ctrl+Shift+S", ageMs, held), kNow, kAll);
        const QRect area = paintedArea(image);
        // Without a label there is no area to measure, so the row ends here.
        if (background == 0) {
            QVERIFY(area.isNull());
            return;
        }
        // The label sits at the frame's bottom-left: 14 pixels in, 15 up.
        QCOMPARE(area.left(), 14);
        // QRect::bottom() is the last row inside the rectangle, so 284 leaves rows 285 to 299, the
        // 15 free pixels, below the label.
        QCOMPARE(area.bottom(), 284);
        QVERIFY(area.width() > area.height());
        // Its left padding is plain background; the text in the middle is brighter.
        compareColor(image.pixelColor(area.left() + 6, area.center().y()),
                     QColor(15, 23, 42, background), background > 10 ? 3 : 1);
        // Fainter labels are left out because their stored colours are too coarse to judge
        // brightness.
        if (background >= 100) {
            const QColor middle = image.pixelColor(area.center());
            bool text = false;
            // The centre pixel may fall between two letter strokes, so the middle row is searched
            // until one bright pixel turns up.
            for (int x = area.left() + 12; x < area.right() - 12 && !text; ++x)
                text = image.pixelColor(x, area.center().y()).lightness() > 150;
            QVERIFY2(text, qPrintable(middle.name()));
        }
    }

    void keyLabelFontFollowsTargetHeight()
    {
        // The font size has an upper and a lower bound, reached by heights 396 and 251, and grows
        // in between. Heights are compared with each other rather than with numbers, as the pixels
        // depend on the installed font.
        QCOMPARE(labelHeight(396), labelHeight(800));
        QCOMPARE(labelHeight(100), labelHeight(251));
        QVERIFY(labelHeight(100) < labelHeight(300));
        QVERIFY(labelHeight(300) < labelHeight(396));
    }

    void painterIsClippedAndRestored()
    {
        QImage image = blank(200, 200);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::green, 5));
        const QRect target(50, 50, 100, 100);
        // The source's origin maps to the target's corner at (50, 50), so most of the ring would
        // fall outside the target and must be clipped away.
        RecorderInputHintPainter::paint(&painter, target, QRect(0, 0, 100, 100),
                                        rippleAt(QPoint(0, 0), Qt::LeftButton, 0), kNow, kAll);
        // The caller's painter has to come back as it was, with its own pen and without the clip
        // set for the hint.
        QCOMPARE(painter.pen(), QPen(Qt::green, 5));
        QVERIFY(!painter.hasClipping());
        painter.end();
        const QRect area = paintedArea(image);
        QVERIFY(!area.isNull());
        QVERIFY(target.contains(area));
    }

    void nullTargetsWarn()
    {
        // The expected message has to be announced before the call that logs it. If it never
        // arrives, the test fails, so the warning itself is checked.
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] input hint paint aborted: image is null");
        RecorderInputHintPainter::paint(static_cast<QImage*>(nullptr), QRect(0, 0, 10, 10),
                                        RecorderInputHintSnapshot(), kNow, kAll);
        // A valid pointer to an image without pixels must give the same warning as a null pointer.
        QImage null;
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] input hint paint aborted: image is null");
        RecorderInputHintPainter::paint(&null, QRect(0, 0, 10, 10), RecorderInputHintSnapshot(), kNow, kAll);
        QTest::ignoreMessage(QtWarningMsg, "[ScreenRecorder] input hint paint aborted: painter is null");
        RecorderInputHintPainter::paint(static_cast<QPainter*>(nullptr), QRect(0, 0, 10, 10), QRect(0, 0, 10, 10),
                                        RecorderInputHintSnapshot(), kNow, kAll);
    }
};

// Drawing text needs a GUI application object, which this macro creates before it runs the tests.
QTEST_MAIN(tst_RecorderInputHintPainter)
#include "tst_RecorderInputHintPainter.moc"
