/*
 * Checks the geometry of an image shown inside a widget: zooming about a point, dragging, quarter
 * turns, fitting to the pane and finding the box under a point. The tests change the view through
 * the viewport's calls and read the outcome mostly through mapBox, which turns a rectangle in
 * source pixels into widget coordinates. They share a fixture whose capture starts centred at 100
 * %, with its top left corner at (100, 100). A counter in the fixture tells which actions report a
 * change of scale.
 */
#include "ImageViewport.h"

#include <QWidget>
#include <QTest>

namespace {

// A new QImage has undefined pixels, hence the fill. Only the size matters to these tests.
QPixmap white(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return QPixmap::fromImage(image);
}

// A 400 x 300 widget showing a 200 x 100 capture.
struct ViewportFixture {
    // Declared before the viewport, which is given its address: members are built in this order
    // and destroyed in reverse, so the widget outlives it.
    QWidget widget;
    ImageViewport viewport{&widget, "OCR"};
    int scaleCallbacks = 0;
    ViewportFixture()
    {
        widget.resize(400, 300);
        // The source is set before the callback is installed, so a test starts counting from zero
        // whatever setSource reports.
        viewport.setSource(white(200, 100));
        viewport.setOnScaleChanged([this] { ++scaleCallbacks; });
    }
};

} // namespace

// The zoom, pan and quarter turns the text and barcode image panes share.
class tst_ImageViewport : public QObject
{
    Q_OBJECT

private slots:
    void withoutImageEachActionWarnsInItsOwnerWords_data()
    {
        QTest::addColumn<QByteArray>("owner");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("warning");
        for (const QByteArray owner : {QByteArray("OCR"), QByteArray("barcode")}) {
            const QString prefix = QStringLiteral("[Screenshot] %1 ").arg(QString::fromLatin1(owner));
            QTest::addRow("%s zoom", owner.constData()) << owner << 0 << prefix + "zoom aborted: pixmap is null";
            QTest::addRow("%s reset", owner.constData()) << owner << 1 << prefix + "original scale aborted: pixmap is null";
            QTest::addRow("%s percent", owner.constData()) << owner << 2 << prefix + "scale percent aborted: pixmap is null";
            QTest::addRow("%s rotate", owner.constData()) << owner << 3 << prefix + "rotate aborted: pixmap is null";
        }
    }
    // Without a picture each action must log its warning and change nothing: scale, rotation and
    // pan keep their defaults, the callback stays silent and mapBox gives an empty rectangle.
    void withoutImageEachActionWarnsInItsOwnerWords()
    {
        QFETCH(QByteArray, owner);
        QFETCH(int, action);
        QFETCH(QString, warning);
        QWidget widget;
        widget.resize(400, 300);
        ImageViewport viewport(&widget, owner.constData());
        int scaleCallbacks = 0;
        viewport.setOnScaleChanged([&] { ++scaleCallbacks; });
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        // The numbers match the action column of the rows above; anything but 0, 1 and 2 is the
        // turn.
        switch (action) {
        case 0: viewport.zoomAt(2.0, QPoint(10, 10)); break;
        case 1: viewport.resetToOriginalScale(); break;
        case 2: viewport.setScalePercent(200); break;
        default: viewport.rotateBy(90); break;
        }
        QCOMPARE(viewport.effectiveScale(), 1.0);
        QCOMPARE(viewport.rotationDegrees(), 0);
        QCOMPARE(viewport.pan(), QPointF());
        QCOMPARE(scaleCallbacks, 0);
        QCOMPARE(viewport.mapBox(QRectF(0, 0, 10, 10)), QRectF());
    }

    void zoomKeepsThePointUnderTheAnchor_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<QPoint>("anchor");
        QTest::addColumn<double>("scale");
        QTest::newRow("in at the centre") << 1.25 << QPoint(200, 150) << 1.25;
        // Worked through: the anchor (150, 130) lies over source pixel (50, 30). At 200 % that
        // pixel is 100 and 60 from the image's corner, so the corner has to move to (50, 70).
        QTest::newRow("in off centre") << 2.0 << QPoint(150, 130) << 2.0;
        QTest::newRow("out off centre") << 0.8 << QPoint(250, 160) << 0.8;
        // The scale stops at 8.0 going in and at 0.1 going out, and the anchor must hold for the
        // clamped scale, not for the factor asked for.
        QTest::newRow("far in, clamped") << 100.0 << QPoint(200, 150) << 8.0;
        QTest::newRow("far out, clamped") << 0.001 << QPoint(200, 150) << 0.1;
    }
    void zoomKeepsThePointUnderTheAnchor()
    {
        QFETCH(double, factor);
        QFETCH(QPoint, anchor);
        QFETCH(double, scale);
        ViewportFixture f;
        // The source pixel under the anchor before the zoom.
        const QRectF before = f.viewport.mapBox(QRectF(0, 0, 200, 100));
        // Subtracting the corner gives source pixels only because the fixture starts unturned at
        // 100 %.
        const QPointF pixel = QPointF(anchor) - before.topLeft();
        f.viewport.zoomAt(factor, anchor);
        QCOMPARE(f.viewport.effectiveScale(), scale);
        // One zoom reports once, also when the scale was clamped.
        QCOMPARE(f.scaleCallbacks, 1);
        // A rectangle of no size serves to map a single point.
        const QRectF after = f.viewport.mapBox(QRectF(pixel, QSizeF(0, 0)));
        QVERIFY2(QLineF(after.topLeft(), QPointF(anchor)).length() < 1e-6,
                 qPrintable(QStringLiteral("%1,%2").arg(after.left()).arg(after.top())));
    }

    void dragStopsWithFortyPixelsInside_data()
    {
        QTest::addColumn<QPointF>("drag");
        QTest::addColumn<QRectF>("image");
        QTest::newRow("small step") << QPointF(10, -5) << QRectF(110, 95, 200, 100);
        // The stops follow from the sizes: to the right the left edge ends at 400 - 40 = 360, to
        // the left at 40 - 200 = -160. Down the top edge ends at 300 - 40 = 260, up at 40 - 100 =
        // -60.
        QTest::newRow("far right") << QPointF(1000, 0) << QRectF(360, 100, 200, 100);
        QTest::newRow("far left") << QPointF(-1000, 0) << QRectF(-160, 100, 200, 100);
        QTest::newRow("far down") << QPointF(0, 1000) << QRectF(100, 260, 200, 100);
        QTest::newRow("far up") << QPointF(0, -1000) << QRectF(100, -60, 200, 100);
    }
    void dragStopsWithFortyPixelsInside()
    {
        QFETCH(QPointF, drag);
        QFETCH(QRectF, image);
        ViewportFixture f;
        f.viewport.panBy(drag);
        QCOMPARE(f.viewport.mapBox(QRectF(0, 0, 200, 100)), image);
        // Dragging moves the image without touching the scale, so it must not report one.
        QCOMPARE(f.scaleCallbacks, 0);
    }

    void quarterTurnsMapBoxes_data()
    {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QRectF>("box");
        // Source box (10, 20, 30, 40) of the 200 x 100 capture at 200 %, centred in the 400 x 300 widget.
        QTest::newRow("0") << 0 << QRectF(20, 90, 60, 80);
        // Turned clockwise, the box sits at (100 - 20 - 40, 10) = (40, 10) with size 40 x 30 in a
        // 100 x 200 image. At 200 % that image starts at (100, -50), which gives (80 + 100, 20 -
        // 50) = (180, -30).
        QTest::newRow("90") << 90 << QRectF(180, -30, 80, 60);
        QTest::newRow("180") << 180 << QRectF(320, 130, 60, 80);
        QTest::newRow("-90") << -90 << QRectF(140, 270, 80, 60);
    }
    void quarterTurnsMapBoxes()
    {
        QFETCH(int, degrees);
        QFETCH(QRectF, box);
        ViewportFixture f;
        // Zooming about the widget's corner pushes the image off centre, to (200, 200) instead of
        // (0, 50). The pan is therefore not zero before the turn, and the check below shows that
        // the turn clears it.
        f.viewport.zoomAt(2.0, QPoint(0, 0));
        f.viewport.rotateBy(degrees);
        // The rotation is kept within 0 to 359, so -90 reads back as 270.
        QCOMPARE(f.viewport.rotationDegrees(), (degrees + 360) % 360);
        QCOMPARE(f.viewport.effectiveScale(), 2.0); // a turn keeps the scale and centres the image
        QCOMPARE(f.viewport.pan(), QPointF());
        QCOMPARE(f.viewport.mapBox(QRectF(10, 20, 30, 40)), box);
        // One report for the zoom and one for the turn, even for the turn of 0 degrees.
        QCOMPARE(f.scaleCallbacks, 2);
    }

    void smallestBoxHoldsThePoint_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("box");
        // At 100 % the capture's corner is at (100, 100): the outer box covers (100, 100)-(200, 180),
        // the two equal inner boxes (110, 110)-(130, 130).
        QTest::newRow("inner boxes: the lower index") << QPointF(120, 120) << 1;
        QTest::newRow("outer box only") << QPointF(150, 160) << 0;
        QTest::newRow("outer corner counts") << QPointF(200, 180) << 0;
        QTest::newRow("inner edge counts") << QPointF(130, 110) << 1;
        QTest::newRow("outside every box") << QPointF(50, 50) << -1;
    }
    // The point is in widget coordinates while the boxes are in source pixels, so the lookup has
    // to map between them. The smallest area wins, 400 against 8000 here, a tie goes to the lower
    // index, and -1 means no box holds the point.
    void smallestBoxHoldsThePoint()
    {
        QFETCH(QPointF, point);
        QFETCH(int, box);
        ViewportFixture f;
        const QList<QRectF> boxes{QRectF(0, 0, 100, 80), QRectF(10, 10, 20, 20), QRectF(10, 10, 20, 20)};
        const auto sourceBox = [&boxes](int i) { return boxes.at(i); };
        QCOMPARE(f.viewport.smallestBoxAt(int(boxes.size()), sourceBox, point), box);
        // Without an image no box is anywhere.
        QWidget bare;
        const ImageViewport empty(&bare, "OCR");
        QCOMPARE(empty.smallestBoxAt(int(boxes.size()), sourceBox, point), -1);
    }

    // A capture larger than the pane opens whole: shrunk to the pane inside its 1-pixel border,
    // centred; one that fits stays at 100 %.
    void fitShowsTheWholeImage_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<double>("scale");
        QTest::newRow("smaller than the pane") << QSize(200, 100) << 0 << 1.0;
        // The border leaves 398 x 298 of the pane, and the tighter side sets the scale: 398 / 1592
        // = 0.25 here, 298 / 1192 = 0.25 in the next row.
        QTest::newRow("wider") << QSize(1592, 100) << 0 << 0.25;
        QTest::newRow("taller") << QSize(100, 1192) << 0 << 0.25;
        // The width asks for 398 / 7960 = 0.05 and the height for 298 / 1490 = 0.2, so the smaller
        // one holds. It lies below the 0.1 where zooming out normally stops, a limit that fitting
        // does not keep.
        QTest::newRow("wider and taller, width decides") << QSize(7960, 1490) << 0 << 0.05;
        QTest::newRow("wider and taller, height decides") << QSize(3980, 5960) << 0 << 0.05;
        QTest::newRow("turned a quarter: height decides") << QSize(1592, 100) << 90 << 298.0 / 1592.0;
    }
    void fitShowsTheWholeImage()
    {
        QFETCH(QSize, source);
        QFETCH(int, rotation);
        QFETCH(double, scale);
        ViewportFixture f;
        ImageViewport& viewport = f.viewport;
        viewport.setSource(white(source.width(), source.height()));
        viewport.fitToWidget();
        // The turn comes after the fit, so it has to fit again with the sides swapped: 1592 is
        // then the height and 298 / 1592 the scale.
        viewport.rotateBy(rotation);
        QVERIFY(viewport.isFitting());
        // At least one and not an exact count, because the new source, the fit and the turn may
        // each report.
        QVERIFY(f.scaleCallbacks >= 1);
        QVERIFY(qAbs(viewport.effectiveScale() - scale) < 1e-9);
        const QRectF shown = viewport.mapBox(QRectF(QPointF(0, 0), QSizeF(source)));
        const QRectF inside(1, 1, 398, 298);
        // The small margin allows for rounding in the scaled edges.
        QVERIFY2(inside.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(shown),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
        // Centred.
        QVERIFY(qAbs(shown.center().x() - 200) < 1e-6 && qAbs(shown.center().y() - 150) < 1e-6);
    }

    // Fitting follows the pane's size until the user picks a scale.
    void fitFollowsResizesUntilAScaleIsChosen()
    {
        ViewportFixture f;
        ImageViewport& viewport = f.viewport;
        viewport.setSource(white(1596, 100));
        viewport.fitToWidget();
        f.widget.resize(800, 300);
        // The viewport is told of the new size by this call. The width of 800 less the border
        // gives 798 / 1596 = 0.5.
        viewport.widgetResized();
        QCOMPARE(viewport.effectiveScale(), 0.5);

        // A zoom ends the fitting, so 0.5 * 1.25 = 0.625 must survive the next resize, where a fit
        // would give 398 / 1596.
        viewport.zoomBy(1.25);
        QVERIFY(!viewport.isFitting());
        f.widget.resize(400, 300);
        viewport.widgetResized();
        QCOMPARE(viewport.effectiveScale(), 0.625);

        // Zooming out stops at the fit even where that is below 10 %.
        viewport.setSource(white(7960, 100));
        viewport.fitToWidget();
        QCOMPARE(viewport.effectiveScale(), 0.05);
        // 0.05 * 0.8 would be 0.04, below the fit, so the scale stays at 0.05. Zooming in goes on
        // from there to 0.0625 and does not jump to 0.1.
        viewport.zoomBy(0.8);
        QCOMPARE(viewport.effectiveScale(), 0.05);
        viewport.zoomBy(1.25);
        QCOMPARE(viewport.effectiveScale(), 0.0625);
    }

    // At 100 % a capture larger than the pane scrolls by dragging: each of its edges can be
    // brought inside the pane.
    void everyEdgeCanBeDraggedIntoView()
    {
        ViewportFixture f;
        ImageViewport& viewport = f.viewport;
        viewport.setSource(white(1920, 1080));
        viewport.resetToOriginalScale();
        const QRectF whole(0, 0, 1920, 1080);
        // Both drags overshoot on purpose. Centred, the capture runs from -760 to 1160 across and
        // from -390 to 690 down, so 760 and 390 pixels are enough to bring an edge into view.
        viewport.panBy(QPointF(5000, 5000));
        QVERIFY(viewport.mapBox(whole).left() >= 0 && viewport.mapBox(whole).top() >= 0);
        viewport.panBy(QPointF(-10000, -10000));
        QVERIFY(viewport.mapBox(whole).right() <= 400 && viewport.mapBox(whole).bottom() <= 300);
    }

    void newSourceStartsAfresh()
    {
        ViewportFixture f;
        f.viewport.setScalePercent(300);
        f.viewport.rotateBy(90);
        // The pan comes last because a turn centres the image and would wipe it, leaving nothing
        // for the new source to reset.
        f.viewport.panBy(QPointF(30, 30));
        f.viewport.setSource(white(50, 40));
        QCOMPARE(f.viewport.effectiveScale(), 1.0);
        QCOMPARE(f.viewport.rotationDegrees(), 0);
        QCOMPARE(f.viewport.pan(), QPointF());
        QCOMPARE(f.viewport.displayPixmap().size(), QSize(50, 40));
    }
};

QTEST_MAIN(tst_ImageViewport)
#include "tst_ImageViewport.moc"
