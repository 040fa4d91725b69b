/*
 * Drives an OcrImageView through zoom, rotation, caret, selection, region hits and the resizable
 * outline, and compares its state with worked expectations. Apart from the case without an image,
 * the tests start from a ViewFixture with a known layout, then feed it lines, hits or an outline
 * in source pixels. Synthetic mouse events are aimed through the view's own mapLineBox, so they
 * follow its current layout. Callbacks are installed before the action under test, because
 * counting them or reading what they captured is part of the result.
 */
#include "OcrImageView.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Builds an entry from a box in source pixels. The last field is the same 1.0f for all lines, so
// tests differ only in box and text.
OcrLine line(double x, double y, double w, double h, const QString& text)
{
    return OcrLine{QRectF(x, y, w, h), text, 1.0f};
}

// The fill is plain white; the tests depend on the pixmap's size, not on its content.
QPixmap grey(int w, int h)
{
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::white);
    return pixmap;
}

// A 400 x 300 view showing a 200 x 100 capture at 100 %, centred.
struct ViewFixture {
    OcrImageView view;
    int selectionCallbacks = 0;
    ViewFixture()
    {
        view.resize(400, 300);
        view.setSourcePixmap(grey(200, 100));
        // Installed last, so the count covers only what happens after setup. The lambda captures
        // this, so a fixture must stay where it was constructed and not be copied or moved.
        view.setOnSelectionChanged([this] { ++selectionCallbacks; });
    }
    // Turns fractions of a source box into a widget point. In the starting layout the capture's
    // corner is at (100, 100), so box (0, 0, 200, 40) with fx 0.30 gives x = 100 + 60 = 160 and y
    // = 100 + 20 = 120.
    QPoint at(const QRectF& sourceBox, double fx, double fy = 0.5) const
    {
        const QRectF box = view.mapLineBox(sourceBox);
        return QPointF(box.left() + fx * box.width(), box.top() + fy * box.height()).toPoint();
    }
};

} // namespace

// Qt Test calls a slot ending in _data first, then runs the slot of the same name once per row it
// added.
class tst_OcrImageView : public QObject
{
    Q_OBJECT

private slots:
    void zoomStaysWithinLimits_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("scale");
        // The scale is percent / 100 held within 0.1 to 8.0: 0 becomes 0.1 and 1000 (10.0) becomes
        // 8.0, while 150 passes unchanged as 1.5.
        QTest::newRow("0 %") << 0 << 0.1;
        QTest::newRow("1000 %") << 1000 << 8.0;
        QTest::newRow("150 %") << 150 << 1.5;
    }
    void zoomStaysWithinLimits()
    {
        QFETCH(int, percent);
        QFETCH(double, scale);
        ViewFixture f;
        int scaleCallbacks = 0;
        f.view.setOnScaleChanged([&] { ++scaleCallbacks; });
        f.view.setScalePercent(percent);
        QCOMPARE(f.view.effectiveScale(), scale);
        // A clamped request still reports, and it reports once.
        QCOMPARE(scaleCallbacks, 1);
    }

    void repeatedZoomStopsAtTheEnds()
    {
        ViewFixture f;
        int scaleCallbacks = 0;
        f.view.setOnScaleChanged([&] { ++scaleCallbacks; });
        // From 1.0, the tenth step of 1.25 would give about 9.3 and is held at 8.0, so the other
        // ten steps run at the limit. Going down from 8.0 by 0.8, the twentieth step reaches the
        // lower limit.
        for (int i = 0; i < 20; ++i)
            f.view.zoomBy(1.25);
        QCOMPARE(f.view.effectiveScale(), 8.0);
        for (int i = 0; i < 40; ++i)
            f.view.zoomBy(0.8);
        QCOMPARE(f.view.effectiveScale(), 0.1);
        // 20 + 40 calls: steps that leave the scale at a limit still fire the callback.
        QCOMPARE(scaleCallbacks, 60);
    }

    void quarterTurns()
    {
        ViewFixture f;
        f.view.setScalePercent(200);
        f.view.rotateBy(-90);
        // Angles are kept within one turn, so -90 reads as 270.
        QCOMPARE(f.view.rotationDegrees(), 270);
        f.view.rotateBy(90);
        // The turn before the loop brought the angle back to 0; four more add 360, which must read
        // as 0 again. The 200 % zoom has to survive all the turns.
        for (int i = 0; i < 4; ++i)
            f.view.rotateBy(90);
        QCOMPARE(f.view.rotationDegrees(), 0);
        QCOMPARE(f.view.effectiveScale(), 2.0);
    }

    void withoutImageOperationsOnlyWarn()
    {
        OcrImageView view;
        // The expected message must be registered before the call that logs it. Qt Test also fails
        // the test if the message never arrives.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] OCR zoom aborted: pixmap is null");
        view.zoomBy(2.0);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] OCR rotate aborted: pixmap is null");
        view.rotateBy(90);
        QCOMPARE(view.effectiveScale(), 1.0);
        QCOMPARE(view.rotationDegrees(), 0);
    }

    // Characters are placed by class weight: "ab" has two halves of the box.
    void clickPlacesTheCaretByCharacterWeight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("offset");
        // The caret goes to the character boundary nearest the click. For "ab" the middles lie at
        // 25 % and 75 %, so 30 % gives offset 1 and 80 % gives 2. A lone "a" fills 55 % of the box
        // with its middle at 27.5 %, so 20 % gives 0 and 40 % gives 1.
        QTest::newRow("ab at 30 %") << "ab" << 0.30 << 1;
        QTest::newRow("ab at 80 %") << "ab" << 0.80 << 2;
        QTest::newRow("a at 20 %") << "a" << 0.20 << 0;
        QTest::newRow("a at 40 %, past its 55 % share's middle") << "a" << 0.40 << 1;
        QTest::newRow("CJK 中文 at 70 %") << QStringLiteral("中文") << 0.70 << 1;
    }
    void clickPlacesTheCaretByCharacterWeight()
    {
        QFETCH(QString, text);
        QFETCH(double, fraction);
        QFETCH(int, offset);
        ViewFixture f;
        const QRectF box(0, 0, 200, 40);
        f.view.setLines({line(0, 0, 200, 40, text)});
        QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.at(box, fraction));
        QCOMPARE(f.view.caretPosition().line, 0);
        QCOMPARE(f.view.caretPosition().offset, offset);
        // A plain click leaves a caret and a focused line but no selected text.
        QVERIFY(!f.view.hasSelection());
        QCOMPARE(f.view.focusedLine(), 0);
    }

    void selectionAcrossLinesJoinsByReadingRow_data()
    {
        QTest::addColumn<QList<OcrLine>>("lines");
        QTest::addColumn<QString>("text");
        // Boxes at the same height are joined with a space, boxes on separate rows with a line
        // break.
        QTest::newRow("one row") << QList<OcrLine>{line(0, 0, 90, 20, "Hello"), line(100, 0, 90, 20, "World")}
                                 << "Hello World";
        QTest::newRow("two rows") << QList<OcrLine>{line(0, 0, 90, 20, "Hello"), line(0, 50, 90, 20, "World")}
                                  << "Hello\nWorld";
    }
    void selectionAcrossLinesJoinsByReadingRow()
    {
        QFETCH(QList<OcrLine>, lines);
        QFETCH(QString, text);
        ViewFixture f;
        f.view.setLines(lines);
        f.view.selectRange(0, 1);
        QCOMPARE(f.view.selectedText(), text);
        // Each pair is line and offset. Starting after the fifth character of "Hello" leaves only
        // the separator and "World", which is why the expectation is text.mid(5).
        f.view.setCaretRange({0, 5}, {1, 5});
        QCOMPARE(f.view.selectedText(), text.mid(5));
    }

    void dragSelectsCharactersAndClicksStreak()
    {
        ViewFixture f;
        const QRectF box(0, 0, 200, 40);
        f.view.setLines({line(0, 0, 200, 40, "one two")});
        const QPoint start = f.at(box, 0.0);
        QTest::mousePress(&f.view, Qt::LeftButton, {}, start);
        // 40 % of the width lies nearest the boundary after "one", so the drag from offset 0 takes
        // exactly that word.
        QTest::mouseMove(&f.view, f.at(box, 0.40));
        QTest::mouseRelease(&f.view, Qt::LeftButton, {}, f.at(box, 0.40));
        QVERIFY(f.view.hasSelection());
        QCOMPARE(f.view.selectedText(), QStringLiteral("one"));

        // Double then triple click on the same spot: the word, then the whole line.
        const QPoint onTwo = f.at(box, 0.80);
        QTest::mouseClick(&f.view, Qt::LeftButton, {}, onTwo);
        QTest::mouseDClick(&f.view, Qt::LeftButton, {}, onTwo);
        QCOMPARE(f.view.selectedText(), QStringLiteral("two"));
        // This ordinary click counts as the third of the streak, so it widens the selection from
        // word to line instead of placing a caret.
        QTest::mouseClick(&f.view, Qt::LeftButton, {}, onTwo);
        QCOMPARE(f.view.selectedText(), QStringLiteral("one two"));
    }

    void copyKeyAsksTheOwnerOnlyWithASelection()
    {
        ViewFixture f;
        int copies = 0;
        f.view.setOnCopyRequested([&] { ++copies; });
        f.view.setLines({line(0, 0, 200, 40, "text")});
        // The view only passes the request on through the callback. With nothing selected, the key
        // must not reach the owner.
        QTest::keySequence(&f.view, QKeySequence::Copy);
        QCOMPARE(copies, 0);
        QTest::keySequence(&f.view, QKeySequence::SelectAll);
        QVERIFY(f.view.hasSelection());
        QTest::keySequence(&f.view, QKeySequence::Copy);
        QCOMPARE(copies, 1);
    }

    void caretRangeBeyondTheLastLineSelectsNothing()
    {
        ViewFixture f;
        f.view.setLines({line(0, 0, 200, 40, "text")});
        f.view.setCaretRange({0, 0}, {5, 2});
        QVERIFY(!f.view.hasSelection());
    }

    void clearingNothingWarnsWithoutCallback()
    {
        ViewFixture f;
        // Compared with a snapshot, so the check does not depend on callbacks fired earlier.
        const int before = f.selectionCallbacks;
        QTest::ignoreMessage(QtWarningMsg,
                             "[Screenshot] OCR clear selection skipped: nothing selected, highlighted, or focused");
        f.view.clearSelection();
        QCOMPARE(f.selectionCallbacks, before);
    }

    void regionHitSelectionFollowsTheList_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("newCount");
        QTest::addColumn<int>("expected");
        // An index that no longer fits falls back to the first hit, or to -1 when the list is
        // empty. No selection (-1) stays so even if hits exist.
        QTest::newRow("5 of 3 becomes 0") << 5 << 3 << 0;
        QTest::newRow("empty list") << 1 << 0 << -1;
        QTest::newRow("none stays none") << -1 << 3 << -1;
        QTest::newRow("still valid") << 1 << 3 << 1;
    }
    void regionHitSelectionFollowsTheList()
    {
        QFETCH(int, selected);
        QFETCH(int, newCount);
        QFETCH(int, expected);
        ViewFixture f;
        // Six hits make index 5 valid at first; only the shorter list set afterwards puts it out
        // of range.
        QList<OcrImageView::RegionHit> six;
        for (int i = 0; i < 6; ++i)
            six.append({QRectF(i * 30, 0, 20, 20), QString::number(i + 1)});
        f.view.setRegionHits(six);
        f.view.selectRegionHit(selected);
        f.view.setRegionHits(six.mid(0, newCount));
        QCOMPARE(f.view.selectedRegionHit(), expected);
    }

    void clickOnARegionHitReportsIt()
    {
        ViewFixture f;
        int picked = -1;
        f.view.setOnRegionHitSelected([&](int index) { picked = index; });
        f.view.setRegionHits({{QRectF(0, 0, 50, 50), "1"}, {QRectF(100, 0, 50, 50), "2"}});
        QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.at(QRectF(100, 0, 50, 50), 0.5));
        QCOMPARE(picked, 1);
        // The picked hit changes to its own colour, while the other keeps the normal one.
        QCOMPARE(f.view.regionHitColor(1), QColor(220, 38, 38));
        QCOMPARE(f.view.regionHitColor(0), QColor(1, 83, 229));
    }

    // The outline's handles resize it in source pixels; dragging past the opposite corner flips
    // it, it never shrinks below 16 x 16 and never leaves the image.
    void handleDragResizesTheOutline()
    {
        ViewFixture f;
        QRectF reported;
        f.view.setOnOverlayChanged([&](const QRectF& rect) { reported = rect; });
        f.view.setTableOverlay(QRectF(50, 20, 100, 60), "t");
        f.view.setOverlayInteractive(true);
        // The handle sits on the outline's corner, source point (150, 80). Dragging it to (0, 0)
        // keeps the opposite corner (50, 20) in place, so the result is 50 x 20 at the origin.
        const QPoint bottomRight = f.view.mapLineBox(QRectF(50, 20, 100, 60)).bottomRight().toPoint();
        QTest::mousePress(&f.view, Qt::LeftButton, {}, bottomRight);
        QTest::mouseMove(&f.view, f.view.mapLineBox(QRectF(0, 0, 1, 1)).topLeft().toPoint());
        QTest::mouseRelease(&f.view, Qt::LeftButton, {}, f.view.mapLineBox(QRectF(0, 0, 1, 1)).topLeft().toPoint());
        QCOMPARE(reported, QRectF(0, 0, 50, 20));

        // The second drag starts from the outline the first one reported. Pulling its corner to
        // (1, 1) would leave 1 x 1, which the minimum raises to 16 x 16.
        const QPoint corner = f.view.mapLineBox(reported).bottomRight().toPoint();
        QTest::mousePress(&f.view, Qt::LeftButton, {}, corner);
        QTest::mouseMove(&f.view, f.view.mapLineBox(QRectF(1, 1, 1, 1)).topLeft().toPoint());
        QTest::mouseRelease(&f.view, Qt::LeftButton, {}, f.view.mapLineBox(QRectF(1, 1, 1, 1)).topLeft().toPoint());
        QCOMPARE(reported.size(), QSizeF(16, 16));
        QVERIFY(QRectF(0, 0, 200, 100).contains(reported));
    }

    void outlineIsSourcePixelsWhateverTheZoom()
    {
        ViewFixture f;
        f.view.setScalePercent(200);
        f.view.setTableOverlay(QRectF(10, 10, 40, 40), "t");
        const QRectF box = f.view.mapLineBox(QRectF(10, 10, 40, 40));
        // 40 source pixels at scale 2.0 cover 80 widget pixels, and widgetToSource must undo that
        // mapping exactly.
        QCOMPARE(box.size(), QSizeF(80, 80));
        QCOMPARE(f.view.widgetToSource(box.topLeft()), QPointF(10, 10));
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included below.
QTEST_MAIN(tst_OcrImageView)
#include "tst_OcrImageView.moc"
