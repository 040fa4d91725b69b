#include "OcrSelectionGround.h"

#include <QTest>

namespace {

constexpr int kGutter = 16;

cv::Vec3b colour(int b, int g, int r)
{
    return cv::Vec3b(uchar(b), uchar(g), uchar(r));
}

// A selection of rows x cols of white ground whose top row begins with a gutter of its own
// colour, with a dark mark where ink touches each edge or comes a pixel off it.
cv::Mat selection(int rows, int cols)
{
    cv::Mat bgr(rows, cols, CV_8UC3, cv::Scalar(255, 255, 255));
    bgr(cv::Rect(0, 0, kGutter, 1)).setTo(cv::Scalar(200, 0, 0));
    bgr.at<cv::Vec3b>(0, cols * 3 / 4) = colour(0, 0, 0);
    bgr.at<cv::Vec3b>(rows / 2, 0) = colour(0, 0, 0);
    bgr.at<cv::Vec3b>(rows - 1, cols / 3) = colour(0, 0, 0);
    bgr.at<cv::Vec3b>(rows / 2, cols - 2) = colour(0, 0, 0);
    return bgr;
}

// Where the selection's top-left pixel lies in the picture: a rectangle inside the selection
// moves by just that.
QPoint offsetOf(const OcrSelectionGround& ground)
{
    return ground.toPicture({QRect(5, 5, 1, 1)}).first().topLeft() - QPoint(5, 5);
}

} // namespace

// A selection is read within ground of its own above, below and on its left, each side's the colour
// most of its outermost pixels show, and what is read there comes back in pixels of the selection.
// Its right edge keeps none: lines end raggedly there, and one cut through its letters there reads
// its halves of letters as marks once given room.
class tst_OcrSelectionGround : public QObject
{
    Q_OBJECT

private slots:
    void selectionLiesInItsGround_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::newRow("a few lines") << 75 << 400;
        QTest::newRow("one short word") << 14 << 48;
        QTest::newRow("sides on multiples of 32") << 96 << 640;
        QTest::newRow("just fits the detector") << 940 << 940;
    }
    void selectionLiesInItsGround()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        const cv::Mat bgr = selection(rows, cols);
        const OcrSelectionGround ground(bgr);
        const cv::Mat& picture = ground.picture();
        const QPoint at = offsetOf(ground);
        QVERIFY(at.x() >= OcrSelectionGround::kMargin && at.y() >= OcrSelectionGround::kMargin);
        QCOMPARE(picture.cols - cols - at.x(), 0);
        QVERIFY(picture.rows - rows - at.y() >= OcrSelectionGround::kMargin);
        cv::Mat inside;
        cv::compare(picture(cv::Rect(at.x(), at.y(), cols, rows)), bgr, inside, cv::CMP_NE);
        QCOMPARE(cv::countNonZero(inside.reshape(1)), 0);
        // Above: the gutter's colour over the gutter, the white ground over the mark; below and
        // left the white ground over the marks.
        QCOMPARE(picture.at<cv::Vec3b>(0, at.x() + kGutter / 2), colour(200, 0, 0));
        QCOMPARE(picture.at<cv::Vec3b>(0, at.x() + cols * 3 / 4), colour(255, 255, 255));
        QCOMPARE(picture.at<cv::Vec3b>(picture.rows - 1, at.x() + cols / 3), colour(255, 255, 255));
        QCOMPARE(picture.at<cv::Vec3b>(at.y() + rows / 2, 0), colour(255, 255, 255));
    }

    void windowsRunOnPastTheSelection_data()
    {
        QTest::addColumn<QRect>("window"); // in pixels of the 75 x 400 selection
        QTest::addColumn<QRect>("expected"); // in pixels of the picture, picture's edges as -1 and -2
        QTest::newRow("the whole selection") << QRect(0, 0, 400, 75) << QRect(QPoint(-1, -1), QPoint(-2, -2));
        QTest::newRow("its left half") << QRect(0, 0, 200, 75) << QRect(QPoint(-1, -1), QPoint(199, -2));
        QTest::newRow("inside it") << QRect(10, 20, 100, 30) << QRect(10, 20, 100, 30);
    }
    // A window the selection cut goes on beyond its edge, into the ground: a line at that edge is
    // not cut there again.
    void windowsRunOnPastTheSelection()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, expected);
        const OcrSelectionGround ground(selection(75, 400));
        const QPoint at = offsetOf(ground);
        const int right = ground.picture().cols - 1;
        const int bottom = ground.picture().rows - 1;
        auto place = [&](int value, int last, int shift) { return value == -1 ? 0 : value == -2 ? last : value + shift; };
        const QRect wanted(QPoint(place(expected.left(), right, at.x()), place(expected.top(), bottom, at.y())),
                           QPoint(place(expected.right(), right, at.x()), place(expected.bottom(), bottom, at.y())));
        QCOMPARE(ground.toPicture({window}), QList<QRect>{wanted});
    }

    void linesComeBackInPixelsOfTheSelection()
    {
        const OcrSelectionGround ground(selection(75, 400));
        const QPoint at = offsetOf(ground);
        const QList<OcrLine> read{{QRectF(at.x() + 2.5, at.y(), 120, 14), QStringLiteral("first"), 1.0f}};
        const QList<OcrLine> back = ground.toSelection(read);
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first().box, QRectF(2.5, 0, 120, 14));
        QCOMPARE(back.first().text, QStringLiteral("first"));
    }

    void groundAllRoundReadsAsItIs_data()
    {
        QTest::addColumn<QString>("drawn");
        QTest::newRow("ink 2 px in from every edge") << QStringLiteral("ink");
        QTest::newRow("a separator running into the sides") << QStringLiteral("separator");
        QTest::newRow("a frame's lines along every edge") << QStringLiteral("frame");
        QTest::newRow("text against a frame's lines") << QStringLiteral("text in frame");
        QTest::newRow("a window's frame, title bar and grips") << QStringLiteral("window");
    }
    // A selection with ground between its ink and its edges, or a whole window with its frame,
    // needs none of its own.
    void groundAllRoundReadsAsItIs()
    {
        QFETCH(QString, drawn);
        cv::Mat bgr(75, 400, CV_8UC3, cv::Scalar(255, 255, 255));
        const cv::Scalar dark(40, 40, 40);
        if (drawn == QLatin1String("ink")) {
            bgr.at<cv::Vec3b>(2, 200) = colour(0, 0, 0);
            bgr.at<cv::Vec3b>(72, 100) = colour(0, 0, 0);
            bgr.at<cv::Vec3b>(30, 2) = colour(0, 0, 0);
            bgr.at<cv::Vec3b>(30, 397) = colour(0, 0, 0);
        } else if (drawn == QLatin1String("separator")) {
            bgr.row(60).setTo(dark);
        } else if (drawn == QLatin1String("window")) {
            // As openbox draws it: a border, a title bar shaded from top to bottom with a lighter
            // edge, and a handle bar below with grips, none of it the ground of the text.
            for (int y = 1; y < 20; ++y) {
                bgr.row(y).setTo(cv::Scalar(225 - 2 * y, 185 - 2 * y, 150 - 2 * y));
                bgr.at<cv::Vec3b>(y, 1) = colour(255 - 2 * y, 211 - 2 * y, 173 - 2 * y);
            }
            bgr(cv::Rect(6, 4, 12, 12)).setTo(dark);
            bgr.rowRange(71, 74).setTo(cv::Scalar(208, 208, 208));
            bgr(cv::Rect(26, 71, 1, 3)).setTo(dark);
            bgr(cv::Rect(372, 71, 1, 3)).setTo(dark);
            bgr.row(0).setTo(dark);
            bgr.row(74).setTo(dark);
            bgr.col(0).setTo(dark);
            bgr.col(399).setTo(dark);
        } else {
            bgr.row(0).setTo(dark);
            bgr.row(74).setTo(dark);
            bgr.col(0).setTo(dark);
            bgr.col(399).setTo(dark);
            if (drawn == QLatin1String("text in frame")) {
                bgr.at<cv::Vec3b>(1, 200) = colour(0, 0, 0);
                bgr.at<cv::Vec3b>(73, 100) = colour(0, 0, 0);
                bgr.at<cv::Vec3b>(30, 1) = colour(0, 0, 0);
                bgr.at<cv::Vec3b>(30, 398) = colour(0, 0, 0);
            }
        }
        bgr.at<cv::Vec3b>(30, 200) = colour(0, 0, 0);
        const OcrSelectionGround ground(bgr);
        QCOMPARE(ground.picture().size(), bgr.size());
        QCOMPARE(ground.toPicture({QRect(0, 0, 400, 75)}), QList<QRect>{QRect(0, 0, 400, 75)});
    }

    // A whole screen is detected in tiles: its edges are the screen's, and it reads as it is.
    void screenStaysAsItIs()
    {
        const cv::Mat screen = selection(1080, 1920);
        const OcrSelectionGround ground(screen);
        QCOMPARE(ground.picture().size(), screen.size());
        QCOMPARE(ground.toPicture({QRect(0, 0, 1920, 1080)}), QList<QRect>{QRect(0, 0, 1920, 1080)});
    }
};

QTEST_MAIN(tst_OcrSelectionGround)
#include "tst_OcrSelectionGround.moc"
