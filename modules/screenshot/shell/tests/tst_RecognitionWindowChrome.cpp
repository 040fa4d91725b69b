/*
 * Checks the helpers that dress a recognition window: equal splitter halves, icon-only preview
 * buttons, the status line for an image, the info bar that sits under the preview, and the window
 * icon. Table-driven tests feed rows to the two calculating functions, while the others build real
 * widgets, call a helper and read back geometry, icons or pixels. A null argument is tested by
 * announcing the expected warning before the call, because QTest fails a test whose announced
 * message never comes. Where laid-out geometry is measured, the window is shown and exposed first.
 */
#include "RecognitionWindowChrome.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

namespace {

// QIcon does not enlarge a pixmap, so an image of up to 36 x 36 comes back at its own size and can
// be compared pixel for pixel. Both helpers convert to ARGB32 because QImage equality also depends
// on the format.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(36, 36)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage resourceImage(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// QTest runs each private slot as a test; a slot ending in _data fills the rows for the slot of
// the same name.
class tst_RecognitionWindowChrome : public QObject
{
    Q_OBJECT
private slots:
    // Resources linked in from a static library need this call, or the ":/resource/..." paths
    // below would load null images.
    void initTestCase() { Q_INIT_RESOURCE(screenshot_resources); }

    void equalPanes_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("handle");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        // (1281 - 5) / 2 = 638 for each pane: the handle is taken off before halving.
        QTest::newRow("window default 1281, handle 5") << 1281 << 5 << 638 << 638;
        QTest::newRow("odd pixel to the second pane") << 101 << 0 << 50 << 51;
        // 3 - 10 is negative, and a pane size must not be, so both panes come out as 0.
        QTest::newRow("handle wider than the total") << 3 << 10 << 0 << 0;
        QTest::newRow("negative handle counts as none") << 100 << -4 << 50 << 50;
        QTest::newRow("negative total") << -20 << 5 << 0 << 0;
    }

    void equalPanes()
    {
        QFETCH(int, total);
        QFETCH(int, handle);
        QFETCH(int, first);
        QFETCH(int, second);
        QCOMPARE(equalHorizontalSplitterSizes(total, handle), (QList<int>{first, second}));
    }

    void splitterIsSplitInHalves()
    {
        QSplitter splitter(Qt::Horizontal);
        splitter.addWidget(new QWidget);
        splitter.addWidget(new QWidget);
        splitter.resize(1001, 300);
        // Start far from equal, so that a call that did nothing would fail the checks below.
        splitter.setSizes({100, 900});
        splitter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splitter));

        applyEqualHorizontalSplitterSizes(&splitter);
        const int left = splitter.widget(0)->width();
        const int right = splitter.widget(1)->width();
        QVERIFY(qAbs(left - right) <= 1);
        // When the width left after the handle is odd, the spare pixel goes to the right pane, as
        // in the 50 and 51 row above.
        QVERIFY(right >= left);
        // The panes and the handle together fill the splitter, so halving loses no pixel.
        QCOMPARE(left + right + splitter.handleWidth(), splitter.width());
    }

    void splitterThatCannotBeSplitKeepsItsSizes()
    {
        // One pane has nothing to be equal to, so the call must leave it alone.
        QSplitter single(Qt::Horizontal);
        single.addWidget(new QWidget);
        single.resize(400, 100);
        single.show();
        QVERIFY(QTest::qWaitForWindowExposed(&single));
        const QList<int> before = single.sizes();
        applyEqualHorizontalSplitterSizes(&single);
        QCOMPARE(single.sizes(), before);

        QSplitter hidden(Qt::Horizontal); // never laid out: width 0
        hidden.addWidget(new QWidget);
        hidden.addWidget(new QWidget);
        hidden.resize(0, 0);
        hidden.setSizes({30, 70});
        // Compare with what the splitter itself reports, not with 30 and 70, so the test does not
        // depend on how QSplitter stores sizes at zero width.
        const QList<int> hiddenBefore = hidden.sizes();
        applyEqualHorizontalSplitterSizes(&hidden);
        QCOMPARE(hidden.sizes(), hiddenBefore);

        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] equal splitter aborted: widget is null");
        applyEqualHorizontalSplitterSizes(nullptr);
    }

    void previewButtonsShowTheirIcons()
    {
        // The buttons start with text so that the test can see it being cleared once the icons are
        // in place.
        QPushButton zoomOut("-"), zoomIn("+"), actual("100%"), left("L"), right("R");
        applyRecognitionPreviewToolIcons(&zoomOut, &zoomIn, &actual, &left, &right);

        const QList<QPair<QPushButton*, QString>> expected = {
            {&zoomOut, ":/resource/icons/toolbar/tool-ocr-zoom-out.png"},
            {&zoomIn, ":/resource/icons/toolbar/tool-ocr-zoom-in.png"},
            {&actual, ":/resource/icons/toolbar/tool-ocr-original.png"},
            {&left, ":/resource/icons/toolbar/tool-ocr-rotate-ccw.png"},
            {&right, ":/resource/icons/toolbar/tool-ocr-rotate-cw.png"},
        };
        for (const auto& [button, path] : expected) {
            // This check comes first: with a missing resource both sides of the next comparison
            // could be null images and count as equal.
            QVERIFY(!resourceImage(path).isNull());
            QCOMPARE(iconImage(button->icon()), resourceImage(path));
            QVERIFY(button->text().isEmpty());
            QCOMPARE(button->iconSize(), QSize(16, 16));
            QCOMPARE(button->minimumSize(), QSize(28, 28));
            QCOMPARE(button->maximumSize(), QSize(28, 28));
        }
    }

    // A null zoom-in button costs one warning, yet the buttons before and after it in the argument
    // list still get their icon and their fixed 28 x 28 size.
    void oneMissingButtonLeavesTheOthersDressed()
    {
        QPushButton zoomOut("-"), actual("100%"), left("L"), right("R");
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] applyRecognitionPreviewToolIcons aborted: button is null");
        applyOcrPreviewToolIcons(&zoomOut, nullptr, &actual, &left, &right);
        for (QPushButton* button : {&zoomOut, &actual, &left, &right}) {
            QVERIFY(!button->icon().isNull());
            QCOMPARE(button->size(), QSize(28, 28));
        }
        QCOMPARE(iconImage(right.icon()), resourceImage(":/resource/icons/toolbar/tool-ocr-rotate-cw.png"));
    }

    void statusText_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QString>("expected");

        // The size in memory counts 4 bytes a pixel whatever the zoom: 1920 * 1080 * 4 = 8294400
        // bytes, which is 7.9 when divided by 1048576.
        QTest::newRow("full HD at half zoom")
            << QSize(1920, 1080) << 0.5 << 0 << "尺寸 1920 × 1080 px    缩放 50%    旋转 0°    32 位 RGB    7.9 MB";
        QTest::newRow("turned 90 shows the turned size")
            << QSize(1920, 1080) << 1.0 << 90 << "尺寸 1080 × 1920 px    缩放 100%    旋转 90°    32 位 RGB    7.9 MB";
        QTest::newRow("turned 270") << QSize(3, 2) << 1.0 << 270
                                    << "尺寸 2 × 3 px    缩放 100%    旋转 270°    32 位 RGB    24 B";
        // Only the literal values 90 and 270 swap width and height in these rows; -90 and 450 are
        // printed as given beside the unturned size.
        QTest::newRow("-90 does not swap") << QSize(3, 2) << 1.0 << -90
                                           << "尺寸 3 × 2 px    缩放 100%    旋转 -90°    32 位 RGB    24 B";
        QTest::newRow("450 does not swap") << QSize(3, 2) << 1.0 << 450
                                           << "尺寸 3 × 2 px    缩放 100%    旋转 450°    32 位 RGB    24 B";
        QTest::newRow("10 x 10 in bytes") << QSize(10, 10) << 1.0 << 0
                                          << "尺寸 10 × 10 px    缩放 100%    旋转 0°    32 位 RGB    400 B";
        // 16 * 16 * 4 = 1024, the exact point where bytes give way to KB with one decimal; the
        // next row does the same for MB with 1048576.
        QTest::newRow("16 x 16 is one KB") << QSize(16, 16) << 1.0 << 0
                                           << "尺寸 16 × 16 px    缩放 100%    旋转 0°    32 位 RGB    1.0 KB";
        QTest::newRow("512 x 512 is one MB") << QSize(512, 512) << 1.0 << 0
                                             << "尺寸 512 × 512 px    缩放 100%    旋转 0°    32 位 RGB    1.0 MB";
        // 0.4 % would round to 0, so the shown zoom has a floor of 1 %. The row with NaN ends on
        // the same floor.
        QTest::newRow("zoom 0.004 shows 1") << QSize(1, 1) << 0.004 << 0
                                            << "尺寸 1 × 1 px    缩放 1%    旋转 0°    32 位 RGB    4 B";
        QTest::newRow("zoom 0.125 rounds half up") << QSize(1, 1) << 0.125 << 0
                                                   << "尺寸 1 × 1 px    缩放 13%    旋转 0°    32 位 RGB    4 B";
        QTest::newRow("zoom not a number shows 1") << QSize(1, 1) << double(NAN) << 0
                                                   << "尺寸 1 × 1 px    缩放 1%    旋转 0°    32 位 RGB    4 B";
        // Both sides must be raised to 0 before multiplying: -1 * -1 * 4 would otherwise show 4 B.
        QTest::newRow("invalid size") << QSize(-1, -1) << 1.0 << 0
                                      << "尺寸 0 × 0 px    缩放 100%    旋转 0°    32 位 RGB    0 B";
        // 50000 * 50000 is 2500000000, already more than a 32-bit int holds, so the byte count of
        // 10000000000 needs 64-bit or floating arithmetic.
        QTest::newRow("huge image does not overflow")
            << QSize(50000, 50000) << 1.0 << 0 << "尺寸 50000 × 50000 px    缩放 100%    旋转 0°    32 位 RGB    9536.7 MB";
    }

    void statusText()
    {
        QFETCH(QSize, size);
        QFETCH(double, zoom);
        QFETCH(int, rotation);
        QFETCH(QString, expected);
        QCOMPARE(formatRecognitionImageStatus(size, zoom, rotation), expected);
    }

    void infoBarSitsUnderThePreview()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Without margins and spacing the geometry checks below can use exact numbers.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* preview = new QWidget;
        layout->addWidget(preview, 1);

        QLabel* label = addRecognitionImageInfoBar(&window, layout, "table");
        QVERIFY(label);
        QWidget* bar = label->parentWidget();
        QCOMPARE(bar->parentWidget(), &window);
        QCOMPARE(bar->objectName(), QStringLiteral("tableImageInfoBar"));
        QCOMPARE(label->objectName(), QStringLiteral("tableImageInfoLabel"));
        QVERIFY(label->text().isEmpty());
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        // The bar is appended as the last item with stretch 0, so the preview, added with stretch
        // 1, takes all the remaining height.
        QCOMPARE(layout->indexOf(bar), layout->count() - 1);
        QCOMPARE(layout->stretch(layout->count() - 1), 0);

        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The bar is 28 pixels high: 400 - 28 = 372 is both its top edge and the height of the
        // preview.
        QCOMPARE(bar->geometry(), QRect(0, 372, 600, 28));
        QCOMPARE(preview->geometry(), QRect(0, 0, 600, 372));
        QCOMPARE(label->geometry(), QRect(0, 0, 600, 28));

        // The bar's own rule: white, with a light grey line along the top.
        label->setText("尺寸 1 × 1 px");
        // Both samples are taken at x = 590, near the right end, to stay clear of the short text.
        const QImage picture = bar->grab().toImage();
        QCOMPARE(picture.pixelColor(590, 0), QColor(229, 229, 229));
        QCOMPARE(picture.pixelColor(590, 14), QColor(Qt::white));
    }

    void infoBarNeedsAWindowAndALayout()
    {
        QWidget window;
        QVBoxLayout layout;
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] addRecognitionImageInfoBar aborted: window or layout is null");
        QCOMPARE(addRecognitionImageInfoBar(nullptr, &layout, "ocr"), nullptr);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] addRecognitionImageInfoBar aborted: window or layout is null");
        QCOMPARE(addRecognitionImageInfoBar(&window, nullptr, "ocr"), nullptr);
        // A refused call must not leave a half-built bar behind in the window.
        QVERIFY(window.findChildren<QWidget*>().isEmpty());
    }

    void windowIconComesFromTheResource()
    {
        QWidget window;
        applyFeatureWindowIcon(&window, ":/resource/icons/toolbar/tool-ocr.png");
        QCOMPARE(iconImage(window.windowIcon()), resourceImage(":/resource/icons/toolbar/tool-ocr.png"));

        // The cache key identifies the icon's contents, so an equal key afterwards shows that the
        // failed load did not replace the icon.
        const qint64 before = window.windowIcon().cacheKey();
        QTest::ignoreMessage(QtWarningMsg,
                             "[Screenshot] applyFeatureWindowIcon aborted: pixmap is null \":/resource/none.png\"");
        applyFeatureWindowIcon(&window, ":/resource/none.png");
        QCOMPARE(window.windowIcon().cacheKey(), before);

        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] applyFeatureWindowIcon aborted: window is null");
        applyFeatureWindowIcon(nullptr, ":/resource/icons/toolbar/tool-ocr.png");
    }
};

QTEST_MAIN(tst_RecognitionWindowChrome)
#include "tst_RecognitionWindowChrome.moc"
