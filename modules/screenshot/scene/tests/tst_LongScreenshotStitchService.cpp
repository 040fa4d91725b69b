/*
 * Checks that grabs of a scrolling window are joined into one long image in which the rows match
 * the page exactly. ScrollingPage draws an artificial page: frame(offset) is one grab, and
 * expectedLongImage(first, last) is the picture that should result. The service carries state from
 * grab to grab (parts, stitchedImage, two end references, lastSnapshot), so the order of calls
 * matters and each stitching test makes its own service. The tables write result codes as plain
 * numbers: 0 null grab, 1 first frame, 2 added below, 3 added above, 5 nothing further to add, 6
 * no believable overlap.
 */
#include "LongScreenshotStitchService.h"

#include <support/ScrollingPage.h>

#include <QPainter>
#include <QTest>

#include <algorithm>

namespace {

using Codes = QList<int>;
using Offsets = QList<int>;

// The sign is the scroll direction: with a negative delta new rows are appended at the bottom of
// the long image, with a positive one they are prepended at the top.
constexpr int kDown = -120;
constexpr int kUp = 120;

// Where two images of the same size first differ, for a readable failure; empty when equal.
QString firstDifference(const QImage& actual, const QImage& expected)
{
    // Sizes are compared first so that the pixel loops can use one set of bounds for both images.
    // Two null images have equal sizes and no rows to visit, so they count as equal.
    if (actual.size() != expected.size()) {
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    }
    // Both sides are brought to one format so that a different storage format or alpha channel is
    // not reported as a difference; only colour counts. The device pixel ratio is not compared
    // here either, so a test that cares about it must check it separately.
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != e.pixel(x, y)) {
                // The colours are printed in base 16, so opaque red reads ffff0000. Only the first
                // difference in row order is reported: its y tells at which seam the stitching
                // went wrong.
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(e.pixel(x, y), 8, 16);
            }
        }
    }
    return QString();
}

// The long image without the columns of a scroll bar, whose thumb is never the same twice.
QImage withoutScrollBar(const QImage& image, const ScrollingPage& page)
{
    // The option is in logical pixels while QImage::copy() counts device pixels, hence the
    // multiplication: a bar of 14 at ratio 2 takes 28 columns off the right edge. Without a bar
    // the image is returned whole.
    const int bar = qRound(page.options().scrollBarWidth * page.options().devicePixelRatio);
    return bar > 0 ? image.copy(0, 0, image.width() - bar, image.height()) : image;
}

// Sends one grab per offset, in order and all with the same delta, and returns one code per
// offset. The service is not reset, so a second call goes on from where the first stopped; several
// tests rely on this to change direction or to grab again.
Codes feed(LongScreenshotStitchService& service, const ScrollingPage& page, const Offsets& offsets, int delta)
{
    Codes codes;
    for (int offset : offsets)
        codes << service.appendAutoSnapshot(page.frame(offset), delta);
    return codes;
}

// Width, content and viewport are divided by the ratio, so a frame is 420 x 600 device pixels
// whatever dpr is: at 1.5 the logical size is 280 x 400. Header and footer are passed on
// undivided, which is why the rows with dpr 2 give 24 and 20 where those with dpr 1 give 48 and
// 40.
ScrollingPage::Options pageOptions(int header, int footer, qreal dpr = 1.0)
{
    ScrollingPage::Options options;
    options.width = qRound(420 / dpr);
    options.contentHeight = qRound(3000 / dpr);
    options.viewportHeight = qRound(600 / dpr);
    options.headerHeight = header;
    options.footerHeight = footer;
    options.devicePixelRatio = dpr;
    return options;
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot with the same name plus _data first
// to fill its table. The two names must be changed together, or the test loses its rows and QFETCH
// finds no data. The class has no members, so nothing passes from one test to the next.
class tst_LongScreenshotStitchService : public QObject
{
    Q_OBJECT

private slots:
    void scrollDown_data();
    void scrollDown();
    void scrollUp_data();
    void scrollUp();
    void downThenUpKeepsBothEnds();
    void unchangedFrameEndsScroll_data();
    void unchangedFrameEndsScroll();
    void jumpWithoutOverlapIsRefused();
    void tooSmallScrollIsRefused();
    void smallScrollAtRestAddsItsRows_data();
    void smallScrollAtRestAddsItsRows();
    void lastShortStepKeepsTheEndOfThePage_data();
    void lastShortStepKeepsTheEndOfThePage();
    void movingFrameIsNeverStitched_data();
    void movingFrameIsNeverStitched();
    void lookAlikeLinesStitchEveryRowOnce_data();
    void lookAlikeLinesStitchEveryRowOnce();
    void sparsePageStillStitches();
    void ambiguousContentIsRefused_data();
    void ambiguousContentIsRefused();
    void lowSelectionNeverStitches();
    void tallFramesOnlyMatchLargeSteps();
    void framesOfDifferentWidths();
    void sizeLimitStopsGrowth_data();
    void sizeLimitStopsGrowth();
    void nullFrameAndReset();
    void overlapOfScrolledFrames_data();
    void overlapOfScrolledFrames();
};

void tst_LongScreenshotStitchService::scrollDown_data()
{
    QTest::addColumn<int>("header");
    QTest::addColumn<int>("footer");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<int>("scrollBar");
    // Offsets and codes are both QList<int>, so swapping the two columns in a row would still
    // compile. The lists run in parallel: the code at index i is the answer to the grab at offset
    // i, and they must have the same length.
    QTest::addColumn<Offsets>("offsets");
    QTest::addColumn<Codes>("codes");

    QTest::newRow("small steps") << 0 << 0 << 1.0 << 0 << Offsets{0, 80, 160, 240, 320} << Codes{1, 2, 2, 2, 2};
    QTest::newRow("large steps") << 0 << 0 << 1.0 << 0 << Offsets{0, 400, 800, 1200} << Codes{1, 2, 2, 2};
    QTest::newRow("uneven steps") << 0 << 0 << 1.0 << 0 << Offsets{0, 150, 390, 450, 770, 1000}
                                  << Codes{1, 2, 2, 2, 2, 2};
    // Only the first grab is stitched; the repeats are recognised as the same picture, and the
    // long image stays one frame high.
    QTest::newRow("no scroll") << 0 << 0 << 1.0 << 0 << Offsets{0, 0, 0} << Codes{1, 5, 5};
    QTest::newRow("not starting at the top") << 0 << 0 << 1.0 << 0 << Offsets{1000, 1300} << Codes{1, 2};
    // The page has 3000 rows and the window 600, so scrolling ends at 2400. Offset 2600 therefore
    // shows the page at 2400, a step of 200 that is still appended, and 3500 shows the same
    // picture again, which gives 5.
    QTest::newRow("past the end") << 0 << 0 << 1.0 << 0 << Offsets{1900, 2200, 2600, 3500} << Codes{1, 2, 2, 5};
    // The bars stand still while the content moves, so they must not be taken for a scroll of zero
    // or repeated at each seam. The long image grows by the scrolled distance alone: 600 + 700 =
    // 1300 rows, header and footer included.
    QTest::newRow("fixed header and footer") << 48 << 40 << 1.0 << 0 << Offsets{0, 100, 250, 530, 700}
                                             << Codes{1, 2, 2, 2, 2};
    QTest::newRow("fixed header only") << 64 << 0 << 1.0 << 0 << Offsets{0, 200, 400} << Codes{1, 2, 2};
    QTest::newRow("fixed footer only") << 0 << 56 << 1.0 << 0 << Offsets{0, 200, 400} << Codes{1, 2, 2};
    QTest::newRow("fixed bars, past the end") << 48 << 40 << 1.0 << 0 << Offsets{2000, 2300, 2600, 3100}
                                              << Codes{1, 2, 2, 5};
    QTest::newRow("fixed bars and a scroll bar") << 48 << 40 << 1.0 << 14 << Offsets{0, 200, 450, 600}
                                                 << Codes{1, 2, 2, 2};
    QTest::newRow("dpr 2") << 0 << 0 << 2.0 << 0 << Offsets{0, 240, 600, 900} << Codes{1, 2, 2, 2};
    QTest::newRow("dpr 2, fixed bars") << 24 << 20 << 2.0 << 0 << Offsets{0, 200, 500} << Codes{1, 2, 2};
    // Offsets are device pixels. The step from 177 to 391 is 214 device rows, which is no whole
    // number of logical rows at 1.5, so a shift rounded to logical pixels would leave a visible
    // seam.
    QTest::newRow("dpr 1.5, odd steps") << 30 << 0 << 1.5 << 0 << Offsets{0, 177, 391, 655} << Codes{1, 2, 2, 2};
}

void tst_LongScreenshotStitchService::scrollDown()
{
    QFETCH(int, header);
    QFETCH(int, footer);
    QFETCH(qreal, dpr);
    QFETCH(int, scrollBar);
    QFETCH(Offsets, offsets);
    QFETCH(Codes, codes);
    ScrollingPage::Options options = pageOptions(header, footer, dpr);
    options.scrollBarWidth = scrollBar;
    const ScrollingPage page(options);

    LongScreenshotStitchService service;
    // This comparison also guards the loop below: feed() returns one code per offset and QCOMPARE
    // leaves the test on a mismatch, so codes.at(i) cannot run past the end of a row with too few
    // codes.
    QCOMPARE(feed(service, page, offsets, kDown), codes);

    // Finds the offset of the last grab that was really added, which is where the long image must
    // end. Grabs answered with 5 do not move it; in the "no scroll" row it stays at the first
    // offset.
    int last = offsets.first();
    for (int i = 0; i < offsets.size(); ++i) {
        if (codes.at(i) == LongScreenshotStitchService::Appended)
            last = offsets.at(i);
    }
    const QImage expected = page.expectedLongImage(offsets.first(), last);
    QCOMPARE(service.stitchedImage.devicePixelRatio(), dpr);
    // The bar is cut from both images because the pieces of the long image were grabbed with the
    // thumb at different heights, so those columns cannot match a single drawing of the page.
    const QString difference = firstDifference(withoutScrollBar(service.stitchedImage, page), withoutScrollBar(expected, page));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The bottom reference is the last appended grab, not simply the last one seen, while the top
    // reference is still the first frame. lastSnapshot does follow the final grab, because an
    // unchanged frame replaces it too.
    QCOMPARE(service.bottomReference, page.frame(last));
    QCOMPARE(service.topReference, page.frame(offsets.first()));
    QCOMPARE(service.lastSnapshot, page.frame(offsets.last()));
}

void tst_LongScreenshotStitchService::scrollUp_data()
{
    QTest::addColumn<int>("header");
    QTest::addColumn<int>("footer");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<Offsets>("offsets");
    QTest::addColumn<Codes>("codes");

    QTest::newRow("even steps") << 0 << 0 << 1.0 << Offsets{1200, 1000, 800, 600} << Codes{1, 3, 3, 3};
    QTest::newRow("uneven steps") << 0 << 0 << 1.0 << Offsets{1500, 1390, 1000, 950, 600} << Codes{1, 3, 3, 3, 3};
    // Scrolling stops at 0, so -300 shows the top of the page, 200 rows above the grab before it,
    // and is prepended. At -800 the picture is the same and the answer is 5.
    QTest::newRow("past the top") << 0 << 0 << 1.0 << Offsets{500, 200, -300, -800} << Codes{1, 3, 3, 5};
    QTest::newRow("fixed header and footer") << 48 << 40 << 1.0 << Offsets{1500, 1300, 1000, 880}
                                             << Codes{1, 3, 3, 3};
    QTest::newRow("dpr 2, fixed bars") << 24 << 20 << 2.0 << Offsets{1500, 1300, 1000} << Codes{1, 3, 3};
}

void tst_LongScreenshotStitchService::scrollUp()
{
    QFETCH(int, header);
    QFETCH(int, footer);
    QFETCH(qreal, dpr);
    QFETCH(Offsets, offsets);
    QFETCH(Codes, codes);
    const ScrollingPage page(pageOptions(header, footer, dpr));

    LongScreenshotStitchService service;
    QCOMPARE(feed(service, page, offsets, kUp), codes);

    // The mirror image of scrollDown(): the last prepended grab sets the top of the long image,
    // while its bottom stays at the offset the capture began with.
    int first = offsets.first();
    for (int i = 0; i < offsets.size(); ++i) {
        if (codes.at(i) == LongScreenshotStitchService::Prepended)
            first = offsets.at(i);
    }
    const QString difference = firstDifference(service.stitchedImage, page.expectedLongImage(first, offsets.first()));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(service.topReference, page.frame(first));
    QCOMPARE(service.bottomReference, page.frame(offsets.first()));
}

// The long image has two ends that grow independently. Grabs going up are matched with the top
// reference and not with the latest grab, otherwise going back over rows already captured would
// add them again.
void tst_LongScreenshotStitchService::downThenUpKeepsBothEnds()
{
    const ScrollingPage page(pageOptions(48, 40));
    LongScreenshotStitchService service;
    // The extra parentheses around Codes{...} are required: the preprocessor does not treat braces
    // as grouping, so QCOMPARE would otherwise see each comma as the start of another argument.
    QCOMPARE(feed(service, page, {1000, 1200, 1400}, kDown), (Codes{1, 2, 2}));
    // Back up: a frame below the top of the long image brings nothing above it, the frame the
    // capture began with is the top itself, and only then does new content appear on top.
    QCOMPARE(feed(service, page, {1200, 1000, 800}, kUp), (Codes{6, 5, 3}));
    // From 800 to 1400 the image has 600 + 600 = 1200 rows: 400 were added below the first frame
    // and 200 above it.
    const QString difference = firstDifference(service.stitchedImage, page.expectedLongImage(800, 1400));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(service.bottomReference, page.frame(1400));
    QCOMPARE(service.topReference, page.frame(800));
}

void tst_LongScreenshotStitchService::unchangedFrameEndsScroll_data()
{
    QTest::addColumn<QRect>("changed");
    QTest::newRow("identical frame") << QRect();
    QTest::newRow("blinking caret") << QRect(200, 300, 2, 16);
    // With a footer of 40 in a window of 600 rows, row 560 is where the footer begins, so this
    // change lies wholly inside the fixed bar. The caret above it lies in the scrolling content
    // instead.
    QTest::newRow("hover highlight on a button") << QRect(300, 560, 60, 20);
}

void tst_LongScreenshotStitchService::unchangedFrameEndsScroll()
{
    QFETCH(QRect, changed);
    const ScrollingPage page(pageOptions(0, 40));
    LongScreenshotStitchService service;
    QCOMPARE(feed(service, page, {0, 300}, kDown), (Codes{1, 2}));
    const QImage before = service.stitchedImage;

    QImage frame = page.frame(300);
    // A default QRect is null, which is how the "identical frame" row asks for no painting. The
    // painter lives only inside this block, so it has finished with the image before the frame is
    // handed to the service.
    if (!changed.isNull()) {
        QPainter painter(&frame);
        painter.fillRect(changed, Qt::magenta);
    }
    QCOMPARE(service.appendAutoSnapshot(frame, kDown), int(LongScreenshotStitchService::EndOfScroll));
    QCOMPARE(service.stitchedImage, before);
    QCOMPARE(service.parts.size(), 2);
    // The two stored frames part here: lastSnapshot takes the grab with the small change, whereas
    // bottomReference keeps the frame that was stitched, so that the caret or highlight does not
    // disturb later matching.
    QCOMPARE(service.lastSnapshot, frame);
    QCOMPARE(service.bottomReference, page.frame(300));
}

void tst_LongScreenshotStitchService::jumpWithoutOverlapIsRefused()
{
    const ScrollingPage page(pageOptions(48, 40));
    LongScreenshotStitchService service;
    QCOMPARE(feed(service, page, {0, 200}, kDown), (Codes{1, 2}));
    const QImage before = service.stitchedImage;

    // From 200 to 1500 the page moves 1300 rows, more than twice the height of the window, so the
    // frames have no content row in common. A refused grab leaves both the long image and
    // lastSnapshot as they were.
    QCOMPARE(service.appendAutoSnapshot(page.frame(1500), kDown), int(LongScreenshotStitchService::NoOverlap));
    QCOMPARE(service.stitchedImage, before);
    QCOMPARE(service.lastSnapshot, page.frame(200));

    // The window comes back within reach: stitching goes on from the last good frame.
    QCOMPARE(service.appendAutoSnapshot(page.frame(450), kDown), int(LongScreenshotStitchService::Appended));
    const QString difference = firstDifference(service.stitchedImage, page.expectedLongImage(0, 450));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_LongScreenshotStitchService::tooSmallScrollIsRefused()
{
    // 600 rows: at most 92 % may repeat, so a step below 48 rows is not believed.
    const ScrollingPage page(pageOptions(0, 0));
    LongScreenshotStitchService service;
    // The refused grab at 30 does not become the new base. The following grab at 60 is measured
    // from frame 0, a step of 60 that passes the limit of 48; measured from 30 it would be refused
    // as well.
    QCOMPARE(feed(service, page, {0, 30}, kDown), (Codes{1, 6}));
    QCOMPARE(service.parts.size(), 1);
    QCOMPARE(service.stitchedImage, page.frame(0));
    QCOMPARE(feed(service, page, {60}, kDown), (Codes{2}));
    const QString difference = firstDifference(service.stitchedImage, page.expectedLongImage(0, 60));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Each frame grabbed twice, as when the window has come to rest: the first grab of a shift too
// small for template matching brings nothing, the second adds exactly the rows that moved in.
void tst_LongScreenshotStitchService::smallScrollAtRestAddsItsRows_data()
{
    QTest::addColumn<int>("header");
    QTest::addColumn<int>("footer");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<Offsets>("offsets");
    QTest::addColumn<int>("delta");

    // 600 rows: template matching believes at most 92 % repeated rows, a step of 48 or more.
    QTest::newRow("1 row") << 0 << 0 << 1.0 << Offsets{700, 701} << kDown;
    QTest::newRow("8 rows") << 0 << 0 << 1.0 << Offsets{700, 708} << kDown;
    QTest::newRow("30 rows") << 0 << 0 << 1.0 << Offsets{0, 30} << kDown;
    // One row below the 48 that template matching needs, so this is the largest step here that
    // depends on the second grab.
    QTest::newRow("47 rows") << 0 << 0 << 1.0 << Offsets{0, 47} << kDown;
    QTest::newRow("fixed bars, 12 rows") << 48 << 40 << 1.0 << Offsets{900, 912} << kDown;
    QTest::newRow("dpr 2, fixed bars, 5 rows") << 24 << 20 << 2.0 << Offsets{400, 405} << kDown;
    // The steps are 20, 6, 34 and 3 rows, each too small for template matching. Every one is added
    // before the next begins, giving 600 + 63 = 663 rows with no accumulated error.
    QTest::newRow("several small steps") << 0 << 0 << 1.0 << Offsets{0, 20, 26, 60, 63} << kDown;
    QTest::newRow("up by 20 rows") << 0 << 0 << 1.0 << Offsets{1000, 980} << kUp;
    QTest::newRow("up by 3 rows, fixed bars") << 48 << 40 << 1.0 << Offsets{1000, 997} << kUp;
}

void tst_LongScreenshotStitchService::smallScrollAtRestAddsItsRows()
{
    QFETCH(int, header);
    QFETCH(int, footer);
    QFETCH(qreal, dpr);
    QFETCH(Offsets, offsets);
    QFETCH(int, delta);
    const ScrollingPage page(pageOptions(header, footer, dpr));
    // The direction decides which code means success, so the same loop serves the rows that scroll
    // up and those that scroll down.
    const int added = delta < 0 ? LongScreenshotStitchService::Appended : LongScreenshotStitchService::Prepended;
    LongScreenshotStitchService service;
    QCOMPARE(service.appendAutoSnapshot(page.frame(offsets.first()), delta), int(LongScreenshotStitchService::FirstFrame));
    for (int i = 1; i < offsets.size(); ++i) {
        const QImage frame = page.frame(offsets.at(i));
        const QImage before = service.stitchedImage;
        // Both 5 and 6 are accepted for the first grab. What matters is that nothing has been
        // added yet, because a single picture cannot show whether the window has come to rest.
        const int first = service.appendAutoSnapshot(frame, delta);
        QVERIFY2(first == LongScreenshotStitchService::NoOverlap || first == LongScreenshotStitchService::EndOfScroll,
                 qPrintable(QStringLiteral("first grab at %1 gave %2").arg(offsets.at(i)).arg(first)));
        QCOMPARE(service.stitchedImage, before);
        QCOMPARE(service.appendAutoSnapshot(frame, delta), added);
    }
    // The offsets fall in the rows that scroll up, so the ends are found by value and not by
    // position: {1000, 980} gives a long image from 980 to 1000.
    const auto [first, last] = std::minmax_element(offsets.begin(), offsets.end());
    const QString difference = firstDifference(service.stitchedImage, page.expectedLongImage(*first, *last));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // A third grab of the same picture adds nothing.
    QCOMPARE(service.appendAutoSnapshot(page.frame(offsets.last()), delta), int(LongScreenshotStitchService::EndOfScroll));
    QCOMPARE(service.stitchedImage.height(), page.expectedLongImage(*first, *last).height());
}

// The whole page scrolled by even steps, the last one bringing only the rows that were left and
// grabbed again once the window is at rest: the long image ends with the page's last row, and
// the window standing still after it adds nothing.
void tst_LongScreenshotStitchService::lastShortStepKeepsTheEndOfThePage_data()
{
    QTest::addColumn<int>("header");
    QTest::addColumn<int>("footer");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("lastStep");

    QTest::newRow("last step 3 rows") << 0 << 0 << 240 << 3;
    QTest::newRow("last step 14 rows") << 0 << 0 << 300 << 14;
    QTest::newRow("last step 30 rows, a line and a half") << 0 << 0 << 177 << 30;
    QTest::newRow("fixed bars, last step 9 rows") << 48 << 40 << 200 << 9;
    QTest::newRow("fixed bars, last step 44 rows") << 48 << 40 << 260 << 44;
}

void tst_LongScreenshotStitchService::lastShortStepKeepsTheEndOfThePage()
{
    QFETCH(int, header);
    QFETCH(int, footer);
    QFETCH(int, step);
    QFETCH(int, lastStep);
    ScrollingPage::Options options = pageOptions(header, footer);
    // A page of about 400 numbered lines and blocks, sized so that the last step brings lastStep rows.
    options.contentHeight = 8000;
    // The page is built twice. The first one only tells how many rows of content the window shows
    // between its bars; the real height follows from that. With step 240 and a last step of 3 it
    // is 600 + 7200 + 3 = 7803 rows, so scrolling ends at 7203.
    const int viewport = ScrollingPage(options).contentViewportHeight();
    options.contentHeight = viewport + 30 * step + lastStep;
    const ScrollingPage page(options);

    LongScreenshotStitchService service;
    Offsets offsets;
    for (int i = 0; i <= 30; ++i)
        offsets << i * step;
    // There are 31 offsets, 0 to 30, of which the first starts the image and the other 30 must
    // each be appended. The line after it confirms that exactly lastStep rows are left to scroll.
    QCOMPARE(feed(service, page, offsets, kDown).count(int(LongScreenshotStitchService::Appended)), 30);
    QCOMPARE(page.maxScroll() - offsets.last(), lastStep);
    // Template matching takes the last step when it is large enough for it; otherwise the grab
    // of the window at rest does.
    const QImage end = page.frame(page.maxScroll());
    int code = service.appendAutoSnapshot(end, kDown);
    // The second grab is made only when the first brought nothing. Made regardless, it would give
    // 5 after a successful first grab and hide that the step had been added.
    if (code != LongScreenshotStitchService::Appended)
        code = service.appendAutoSnapshot(end, kDown);
    QCOMPARE(code, int(LongScreenshotStitchService::Appended));
    const QString difference = firstDifference(service.stitchedImage, page.expectedLongImage(0, page.maxScroll()));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(service.stitchedImage.height(), page.frameHeight() + page.maxScroll());

    // Repeating a picture is also what lets a small step in, so this makes sure that a window
    // standing still is not mistaken for one: the shift is now zero and the height stays the same.
    QCOMPARE(feed(service, page, {page.maxScroll(), page.maxScroll()}, kDown), (Codes{5, 5}));
    QCOMPARE(service.stitchedImage.height(), page.frameHeight() + page.maxScroll());
}

// A frame grabbed while the window scrolls: a compositor's or a smooth scroll's blend of two
// positions, or a tear with the upper part at the old position. It never becomes part of the
// long image, even when the same picture comes twice; the window at rest afterwards does.
void tst_LongScreenshotStitchService::movingFrameIsNeverStitched_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("torn");

    QTest::newRow("blend, last 20 rows") << 1000 << 1020 << false;
    QTest::newRow("blend, 6 rows") << 300 << 306 << false;
    QTest::newRow("blend, a full step") << 0 << 240 << false;
    QTest::newRow("tear, last 20 rows") << 1000 << 1020 << true;
    QTest::newRow("tear, a full step") << 0 << 240 << true;
}

void tst_LongScreenshotStitchService::movingFrameIsNeverStitched()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, torn);
    const ScrollingPage page(pageOptions(0, 0));
    const QImage before = page.frame(from);
    const QImage after = page.frame(to);
    QImage moving = before.copy();
    {
        QPainter painter(&moving);
        if (torn) {
            const int tear = moving.height() * 2 / 3;
            painter.drawImage(QPoint(0, tear), after.copy(0, tear, after.width(), after.height() - tear));
        } else {
            painter.setOpacity(0.5);
            painter.drawImage(QPoint(0, 0), after);
        }
    }

    LongScreenshotStitchService service;
    QCOMPARE(service.appendAutoSnapshot(before, kDown), int(LongScreenshotStitchService::FirstFrame));
    // The second round is the harder one: two equal grabs normally mean that the window is at
    // rest, yet this picture is no plain shift of the frame before it and must still be refused.
    for (int i = 0; i < 2; ++i) {
        const int code = service.appendAutoSnapshot(moving, kDown);
        QVERIFY2(code == LongScreenshotStitchService::NoOverlap || code == LongScreenshotStitchService::EndOfScroll,
                 qPrintable(QStringLiteral("grab %1 of the moving frame gave %2").arg(i + 1).arg(code)));
        QCOMPARE(service.parts.size(), 1);
    }
    // The refused grabs must not spoil the matching that follows. A step of 240 can be taken at
    // once, while 6 or 20 rows may need the second grab.
    int code = service.appendAutoSnapshot(after, kDown);
    if (code != LongScreenshotStitchService::Appended)
        code = service.appendAutoSnapshot(after, kDown);
    QCOMPARE(code, int(LongScreenshotStitchService::Appended));
    const QString difference = firstDifference(service.stitchedImage, page.expectedLongImage(from, to));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A numbered listing or log: the lines say the same but for their number at the left edge,
// outside the centred columns that matching compares first. Whatever the step, and with a
// scroll bar whose thumb moves at the right edge, every line is in the long image once and the
// page's end is kept. Steps and sizes are device pixels.
void tst_LongScreenshotStitchService::lookAlikeLinesStitchEveryRowOnce_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("header");
    QTest::addColumn<int>("footer");
    QTest::addColumn<int>("scrollBar");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("lastStep");

    const int line = ScrollingPage::kNumberedLinePitch;
    QTest::newRow("711 wide, steps of whole lines, last step 3 rows") << 711 << 0 << 0 << 0 << 1.0 << 12 * line << 3;
    QTest::newRow("steps off the line pitch, last step a line and a half") << 420 << 0 << 0 << 0 << 1.0 << 130 << 30;
    QTest::newRow("moving scroll bar, steps of whole lines") << 420 << 0 << 0 << 14 << 1.0 << 10 * line << 14;
    QTest::newRow("711 wide, moving scroll bar, last step 9 rows") << 711 << 0 << 0 << 16 << 1.0 << 177 << 9;
    QTest::newRow("fixed bars, steps of whole lines, last step 44 rows") << 420 << 48 << 40 << 0 << 1.0 << 10 * line << 44;
    // Sizes here are device pixels, while the line pitch is logical. At dpr 2 a line is therefore
    // 2 * line rows high: the step of 12 * line moves six lines and the last step of 4 * line
    // moves two.
    QTest::newRow("dpr 2, steps of whole lines, last step 2 lines") << 420 << 0 << 0 << 14 << 2.0 << 12 * line << 4 * line;
}

void tst_LongScreenshotStitchService::lookAlikeLinesStitchEveryRowOnce()
{
    QFETCH(int, width);
    QFETCH(int, header);
    QFETCH(int, footer);
    QFETCH(int, scrollBar);
    QFETCH(qreal, dpr);
    QFETCH(int, step);
    QFETCH(int, lastStep);
    constexpr int kSteps = 24;
    ScrollingPage::Options options = pageOptions(header, footer, dpr);
    options.width = qRound(width / dpr);
    options.content = ScrollingPage::Content::Numbered;
    options.scrollBarWidth = scrollBar;
    const int viewport = ScrollingPage(options).contentViewportHeight();
    // The wanted height is worked out in device pixels and then divided, because the option is
    // logical. A sum that the ratio does not divide evenly would lose rows to rounding; the check
    // of maxScroll() below stops the test in that case, before any stitching is judged.
    options.contentHeight = qRound((viewport + kSteps * step + lastStep) / dpr);
    const ScrollingPage page(options);
    QCOMPARE(page.maxScroll(), kSteps * step + lastStep);

    LongScreenshotStitchService service;
    Offsets offsets;
    for (int i = 0; i <= kSteps; ++i)
        offsets << i * step;
    // The braces make a list with one element. With parentheses the number would be taken as the
    // length of the list.
    Codes expectedCodes{int(LongScreenshotStitchService::FirstFrame)};
    for (int i = 0; i < kSteps; ++i)
        expectedCodes << int(LongScreenshotStitchService::Appended);
    // The complete list is compared, not just the number of appended frames. With lines this
    // alike, a step of whole lines can look like no scroll or like a different number of lines,
    // and either would show up here or in the height below.
    QCOMPARE(feed(service, page, offsets, kDown), expectedCodes);
    // The last step, grabbed again once the window is at rest when it is too small for matching.
    const QImage end = page.frame(page.maxScroll());
    int code = service.appendAutoSnapshot(end, kDown);
    if (code != LongScreenshotStitchService::Appended)
        code = service.appendAutoSnapshot(end, kDown);
    QCOMPARE(code, int(LongScreenshotStitchService::Appended));

    const QImage expected = page.expectedLongImage(0, page.maxScroll());
    QCOMPARE(service.stitchedImage.height(), expected.height());
    const QString difference = firstDifference(withoutScrollBar(service.stitchedImage, page), withoutScrollBar(expected, page));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The window standing still at the end adds nothing.
    QCOMPARE(feed(service, page, {page.maxScroll(), page.maxScroll()}, kDown), (Codes{5, 5}));
    QCOMPARE(service.stitchedImage.height(), expected.height());
}

// On a page with little content, two frames a full step apart differ in very few places. The quick
// sampled comparison alone would call that the end of the scroll, so the service has to look
// closer before it answers 5.
void tst_LongScreenshotStitchService::sparsePageStillStitches()
{
    ScrollingPage::Options options = pageOptions(0, 0);
    options.content = ScrollingPage::Content::Sparse;
    options.seed = 7;
    const ScrollingPage page(options);
    // The fixture is only useful when a real scroll looks "nearly unchanged" to the sampled test.
    QVERIFY(LongScreenshotStitchService::isNearlyUnchangedFrame(page.frame(0), page.frame(150)));

    LongScreenshotStitchService service;
    QCOMPARE(feed(service, page, {0, 150, 300, 450}, kDown), (Codes{1, 2, 2, 2}));
    const QString difference = firstDifference(service.stitchedImage, page.expectedLongImage(0, 450));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_LongScreenshotStitchService::ambiguousContentIsRefused_data()
{
    QTest::addColumn<ScrollingPage::Content>("content");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("code");
    // Stripes fit at many shifts. Off the period the picture has clearly changed but no single
    // shift can be picked, hence 6; on the period, as with 240, the new frame equals the old one
    // and the answer is 5. A blank page looks the same at every offset.
    QTest::newRow("stripes, step off the period") << ScrollingPage::Content::Stripes << 100 << 6;
    QTest::newRow("stripes, step on the period") << ScrollingPage::Content::Stripes << 240 << 5;
    QTest::newRow("blank page") << ScrollingPage::Content::Blank << 200 << 5;
    QTest::newRow("stripes, small step off the period") << ScrollingPage::Content::Stripes << 7 << 6;
    QTest::newRow("blank page, small step") << ScrollingPage::Content::Blank << 9 << 5;
}

void tst_LongScreenshotStitchService::ambiguousContentIsRefused()
{
    QFETCH(ScrollingPage::Content, content);
    QFETCH(int, step);
    QFETCH(int, code);
    ScrollingPage::Options options = pageOptions(0, 0);
    options.content = content;
    const ScrollingPage page(options);
    LongScreenshotStitchService service;
    QCOMPARE(feed(service, page, {0, step}, kDown), (Codes{1, code}));
    QCOMPARE(service.parts.size(), 1);
    QCOMPARE(service.stitchedImage, page.frame(0));
    // Nor does the window at rest make the shift any clearer.
    QCOMPARE(feed(service, page, {step}, kDown), (Codes{code}));
    QCOMPARE(service.parts.size(), 1);
}

void tst_LongScreenshotStitchService::lowSelectionNeverStitches()
{
    // 200 rows: the largest believable overlap (160) is below the smallest (180).
    ScrollingPage::Options options = pageOptions(0, 0);
    options.viewportHeight = 200;
    const ScrollingPage page(options);
    LongScreenshotStitchService service;
    // Every refused grab leaves frame 0 as the base, so the steps tried are 10, 20 and 50 rows. No
    // picture is sent twice in a row, so the case of a window at rest is not covered here.
    QCOMPARE(feed(service, page, {0, 10, 20, 50}, kDown), (Codes{1, 6, 6, 6}));
    QCOMPARE(service.stitchedImage, page.frame(0));
}

void tst_LongScreenshotStitchService::tallFramesOnlyMatchLargeSteps()
{
    // 1800 rows: the shared band is searched within 1600 rows, so a step must be at least 200.
    ScrollingPage::Options options = pageOptions(0, 0);
    options.viewportHeight = 1800;
    options.contentHeight = 5000;
    options.width = 200;
    const ScrollingPage page(options);
    LongScreenshotStitchService service;
    // The step of 150 is under the limit and is refused. The next grab is measured from frame 0
    // again, a step of 400, and gives a long image of 1800 + 400 = 2200 rows.
    QCOMPARE(feed(service, page, {0, 150, 400}, kDown), (Codes{1, 6, 2}));
    const QString difference = firstDifference(service.stitchedImage, page.expectedLongImage(0, 400));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_LongScreenshotStitchService::framesOfDifferentWidths()
{
    const ScrollingPage page(pageOptions(0, 0));
    LongScreenshotStitchService service;
    QCOMPARE(service.appendAutoSnapshot(page.frame(0), kDown), 1);
    // The next grab is 10 pixels narrower, 5 off each side.
    const QImage narrower = page.frame(250).copy(5, 0, page.frameWidth() - 10, page.frameHeight());
    QCOMPARE(service.appendAutoSnapshot(narrower, kDown), 2);
    // The long image takes on the narrower width, with the frame already stored trimmed by the
    // same 5 columns on each side. The result is 410 x 850 pixels, and a crop that was not centred
    // would show as a sideways shift in the upper part.
    const QImage expected = page.expectedLongImage(0, 250);
    const QString difference = firstDifference(service.stitchedImage, expected.copy(5, 0, expected.width() - 10, expected.height()));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_LongScreenshotStitchService::sizeLimitStopsGrowth_data()
{
    QTest::addColumn<int>("maxHeight");
    QTest::addColumn<qint64>("maxPixels");
    // Each row puts one limit within reach and the other far beyond it, so that each is tested
    // alone. The cast comes before the shift because 1 << 40 does not fit an int. In the second
    // row 420 * 1400 = 588000 pixels is the same 1400 rows at this width.
    QTest::newRow("height") << 1400 << (qint64(1) << 40);
    QTest::newRow("pixels") << 30000 << qint64(420) * 1400;
}

void tst_LongScreenshotStitchService::sizeLimitStopsGrowth()
{
    QFETCH(int, maxHeight);
    QFETCH(qint64, maxPixels);
    const ScrollingPage page(pageOptions(48, 40));
    LongScreenshotStitchService service;
    service.setLimits({maxHeight, maxPixels});
    // 600 + 300 + 300 + 200 = 1400 rows fit; the next step would pass the limit.
    QCOMPARE(feed(service, page, {0, 300, 600, 800, 1100}, kDown), (Codes{1, 2, 2, 2, 5}));
    // The refusal at the limit has the same code as the end of the page, 5, so this flag is what
    // tells the two apart. The grab at 1100 would have made 1700 rows; it is left out whole, not
    // cut to fit, and reaching exactly 1400 is allowed.
    QVERIFY(service.sizeLimitReached());
    QCOMPARE(service.stitchedImage.height(), 1400);
    const QString difference = firstDifference(service.stitchedImage, page.expectedLongImage(0, 800));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    service.reset();
    QVERIFY(!service.sizeLimitReached());
}

void tst_LongScreenshotStitchService::nullFrameAndReset()
{
    const ScrollingPage page(pageOptions(0, 0));
    LongScreenshotStitchService service;
    // A null grab before any frame returns 0 and starts nothing, so the next real grab is still
    // counted as the first frame.
    QCOMPARE(service.appendAutoSnapshot(QImage(), kDown), 0);
    QVERIFY(service.parts.isEmpty());
    QVERIFY(service.stitchedImage.isNull());
    QVERIFY(!service.appendFirstFrame(QImage()));

    QCOMPARE(feed(service, page, {0, 200}, kDown), (Codes{1, 2}));
    // In the middle of a capture a null grab is ignored as well: the long image keeps its 600 +
    // 200 = 800 rows.
    QCOMPARE(service.appendAutoSnapshot(QImage(), kDown), 0);
    QCOMPARE(service.stitchedImage.height(), 800);
    service.reset();
    QVERIFY(service.parts.isEmpty());
    QVERIFY(service.stitchedImage.isNull());
    QVERIFY(service.lastSnapshot.isNull());
    QVERIFY(service.topReference.isNull());
    QVERIFY(service.bottomReference.isNull());
    // After reset() the grab at 500 starts a new image. Had an old reference survived, the grab
    // would have been matched with it and not answered with 1.
    QCOMPARE(service.appendAutoSnapshot(page.frame(500), kDown), 1);
    QCOMPARE(service.stitchedImage, page.frame(500));
}

void tst_LongScreenshotStitchService::overlapOfScrolledFrames_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("60") << 60;
    QTest::newRow("200") << 200;
    QTest::newRow("420") << 420;
}

void tst_LongScreenshotStitchService::overlapOfScrolledFrames()
{
    QFETCH(int, step);
    const ScrollingPage page(pageOptions(0, 0));
    // Calls the overlap search directly, with the earlier frame first and the later one second.
    // For frames of 600 rows the steps 60, 200 and 420 leave 540, 400 and 180 rows in common, and
    // the result must be exact to the row.
    const LongOverlapResult result =
        SelectAreaLongStitchConfig::detectVerticalOverlap(page.frame(700), page.frame(700 + step), LongStitchParams());
    QVERIFY(result.found);
    QCOMPARE(result.overlapHeight, page.frameHeight() - step);
    QVERIFY(result.score >= 0.85);
    // The list is kept in a variable so that begin() and end() belong to the same vector. Two
    // separate LongStitchParams() objects would give iterators into different vectors.
    const std::vector<int> heights = LongStitchParams().templateHeights;
    QVERIFY(std::find(heights.begin(), heights.end(), result.templateHeight) != heights.end());
}

// Supplies main() and the application object before the tests run. The moc file has to be included
// after it because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_LongScreenshotStitchService)
#include "tst_LongScreenshotStitchService.moc"
