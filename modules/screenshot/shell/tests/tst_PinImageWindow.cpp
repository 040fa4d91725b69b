/*
 * Drives a pin window through its public calls, through synthetic keys and mouse events and
 * through its menu entries, and checks what it shows, copies, saves and signals. The test images
 * make position visible: one is a fine pattern for exact comparison, the other has one colour per
 * quadrant and stays recognisable after turns and lossy encoding. startWithCapture places the pin
 * with a 16-pixel margin around the image, and most expected numbers follow from that margin and
 * the device-pixel ratio. HOME and the settings are redirected once for all tests, so the save
 * tests clear the remembered folder first. main sets the screen layout before the application is
 * created.
 */
#include "CaptureExportPaths.h"
#include "PinImageWindow.h"
#include "PinWindowMenu.h"
#include "ScreenshotLanguage.h"
#include "ScreenshotToolSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Every pixel different, so a shifted or scaled image cannot pass for the original.
QImage patternImage(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    // Red follows x and green follows y, so a shift by fewer than 256 pixels along either axis
    // changes the image. Pixel (3, 2), for example, is (3, 2, 21 + 26 = 47).
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256));
    return image;
}

// qRgb sets alpha to 255, which is why quadrantColours forces the alpha of the pixels it reads to
// 255 before they are compared.
const QRgb kRed = qRgb(220, 30, 30);
const QRgb kGreen = qRgb(30, 200, 60);
const QRgb kBlue = qRgb(30, 60, 220);
const QRgb kYellow = qRgb(240, 220, 20);

// Four quadrants: red top-left, green top-right, blue bottom-left, yellow bottom-right.
QImage quadrantImage(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    // With an odd side the middle column or row goes to the right or bottom half: of 5 columns, 2
    // are left and 3 right.
    const int halfW = size.width() / 2;
    const int halfH = size.height() / 2;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, y < halfH ? (x < halfW ? kRed : kGreen) : (x < halfW ? kBlue : kYellow));
    return image;
}

// Colours at the centres of the quadrants of `area`: top-left, top-right, bottom-left, bottom-right.
QList<QRgb> quadrantColours(const QImage& image, const QRect& area)
{
    // Samples at one and three quarters of each side. For 200 × 100 at the origin that is x = 50
    // and 150, y = 25 and 75, far from the colour borders, where blurring or JPEG would mix the
    // quadrants.
    const int qx = area.width() / 4;
    const int qy = area.height() / 4;
    const QList<QPoint> centres = {area.topLeft() + QPoint(qx, qy), area.topLeft() + QPoint(3 * qx, qy),
                                   area.topLeft() + QPoint(qx, 3 * qy), area.topLeft() + QPoint(3 * qx, 3 * qy)};
    QList<QRgb> colours;
    for (const QPoint& p : centres)
        colours << (image.pixel(p) | 0xff000000u);
    return colours;
}

QPixmap pixmapWithRatio(const QImage& image, qreal ratio)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    // Marks the pixmap without resampling it: 400 × 300 pixels at ratio 2 cover 200 × 150 logical
    // ones.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// Shows the window and waits until it is both exposed and active. Painting needs the first; keys
// and the colour of the frame depend on the second.
bool showActive(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowExposed(window) && QTest::qWaitForWindowActive(window);
}

// The pixels alone, whatever the format and device-pixel ratio.
QImage rgb(const QImage& image)
{
    QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    pixels.setDevicePixelRatio(1);
    return pixels;
}

} // namespace

// The pin window as a user meets it: where it appears, what it paints, what its keys, mouse and
// menu do. Two screens, the second at device-pixel ratio 2 (see main below).
class tst_PinImageWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Root of the settings for this run. Unlike HOME's directory it is not expected to hold
    // pictures.
    QTemporaryDir m_appRoot;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid() && m_appRoot.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot.path().toUtf8());
        // Menu entries are looked up by their English text throughout, so the language is fixed
        // here.
        ScreenshotLanguage::applyPreference("en");
        // Stops at once if the layout from main was not taken up, since the positions below would
        // then mean nothing.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::screens().at(1)->devicePixelRatio(), 2.0);
    }

    void imageCoversTheCapturedRegion_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRect>("globalRect");
        QTest::addColumn<int>("screenIndex");
        QTest::addColumn<QSize>("windowSize");

        // The window is the logical image plus 16 pixels on each side: 120 + 32 = 152 and 80 + 32
        // = 112.
        QTest::newRow("primary screen, ratio 1") << QSize(120, 80) << 1.0 << QRect(200, 150, 120, 80) << 0
                                                 << QSize(152, 112);
        // 400 / 2 + 32 = 232 and 300 / 2 + 32 = 182: the pixels are divided by the ratio before
        // the margin is added.
        QTest::newRow("second screen, ratio 2") << QSize(400, 300) << 2.0 << QRect(1580, 200, 200, 150) << 1
                                                << QSize(232, 182);
        // 301 / 2 = 150.5 and 99 / 2 = 49.5 become 151 and 50, which gives 183 × 82 with the
        // margin.
        QTest::newRow("second screen, odd pixel size") << QSize(301, 99) << 2.0 << QRect(1300, 40, 151, 50) << 1
                                                       << QSize(183, 82);
        QTest::newRow("1 x 1 image") << QSize(1, 1) << 1.0 << QRect(60, 70, 1, 1) << 0 << QSize(33, 33);
    }

    void imageCoversTheCapturedRegion()
    {
        QFETCH(QSize, pixels);
        QFETCH(qreal, ratio);
        QFETCH(QRect, globalRect);
        QFETCH(int, screenIndex);
        QFETCH(QSize, windowSize);

        const QImage fixture = patternImage(pixels);
        PinImageWindow window;
        // The window lives on the stack, so closing it must not delete it. The other tests with a
        // pin on the stack that is shown do the same.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.startWithCapture(pixmapWithRatio(fixture, ratio), globalRect);
        // startWithCapture sizes and places the window but leaves showing it to the caller.
        QVERIFY(!window.isVisible());
        QVERIFY(showActive(&window));

        QCOMPARE(window.size(), windowSize);
        // The margin lies outside the captured region: a region at (200, 150) puts the window at
        // (184, 134) and the image exactly over the region.
        QCOMPARE(window.geometry().topLeft(), globalRect.topLeft() - QPoint(16, 16));
        QCOMPARE(window.mapToGlobal(window.imageRect().topLeft()), globalRect.topLeft());
        QCOMPARE(window.screen(), QGuiApplication::screens().at(screenIndex));

        // At the screen's own ratio every captured pixel lands on one device pixel, in place. A side
        // that is no whole number of logical pixels is stretched to the next one.
        const QImage shown = window.grab().toImage();
        QCOMPARE(shown.devicePixelRatio(), ratio);
        // Logical values times the ratio give device pixels. At ratio 2 the image starts at (32,
        // 32), and 200 × 150 becomes 400 × 300.
        const QRect device(QPoint(16, 16) * ratio, (windowSize - QSize(32, 32)) * ratio);
        // The odd-sized row gives 302 × 100 device pixels for 301 × 99 captured ones. A stretched
        // image cannot match pixel by pixel, so only two opposite corners are compared there.
        if (device.size() == pixels) {
            QCOMPARE(rgb(shown.copy(device)), fixture);
        } else {
            QCOMPARE(shown.pixel(device.topLeft()), fixture.pixel(0, 0));
            QCOMPARE(shown.pixel(device.bottomRight()), fixture.pixel(fixture.rect().bottomRight()));
        }
    }

    void unusualRatioOrRegion_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRect>("globalRect");
        QTest::addColumn<QSize>("windowSize");
        // The expected corner (-6, 4) is (10, 20) less the margin. A pin partly off the screen is
        // left there, or image and region would no longer coincide.
        QTest::addColumn<QPoint>("topLeft");

        // The primary screen is 1280 x 800, its centre pixel (639, 399).
        QTest::newRow("ratio 0 counts as 1") << QSize(100, 50) << 0.0 << QRect(10, 20, 100, 50) << QSize(132, 82)
                                            << QPoint(-6, 4);
        // A ratio below 1 would enlarge the image. It is treated as 1, so the size stays 100 + 32
        // by 50 + 32.
        QTest::newRow("ratio 0.5 counts as 1") << QSize(100, 50) << 0.5 << QRect(10, 20, 100, 50) << QSize(132, 82)
                                              << QPoint(-6, 4);
        // 101 / 1.5 = 67.3 and 50 / 1.5 = 33.3 are rounded to 67 and 33, and the margin makes that
        // 99 × 65.
        QTest::newRow("ratio 1.5 rounds the sides") << QSize(101, 50) << 1.5 << QRect(10, 20, 67, 33)
                                                   << QSize(99, 65) << QPoint(-6, 4);
        // The second point lies left of the first, which makes the rectangle invalid. The window
        // of 132 × 82 is then centred: its corner is the centre pixel less half the size, (639 -
        // 66, 399 - 41) = (573, 358).
        QTest::newRow("invalid region centres on the primary screen")
            << QSize(100, 50) << 1.0 << QRect(QPoint(500, 500), QPoint(400, 550)) << QSize(132, 82)
            << QPoint(639 - 66, 399 - 41);
    }

    void unusualRatioOrRegion()
    {
        QFETCH(QSize, pixels);
        QFETCH(qreal, ratio);
        QFETCH(QRect, globalRect);
        QFETCH(QSize, windowSize);
        QFETCH(QPoint, topLeft);

        PinImageWindow window;
        window.startWithCapture(pixmapWithRatio(patternImage(pixels), ratio), globalRect);
        QCOMPARE(window.size(), windowSize);
        QCOMPARE(window.pos(), topLeft);
        // The given ratio must not be kept as it is when it is 0, because no logical size can be
        // worked out by dividing by it.
        QVERIFY(window.pinnedPixmap().devicePixelRatio() > 0);
    }

    void frameFollowsActivation()
    {
        PinImageWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.startWithCapture(pixmapWithRatio(patternImage(QSize(100, 60)), 1), QRect(100, 100, 100, 60));
        QVERIFY(showActive(&window));
        const QRgb blue = qRgb(31, 98, 237);
        // The image is 100 wide and starts at column 16, so it ends at 115; columns 14, 15, 116
        // and 117 belong to the frame.
        QImage shown = window.grab().toImage();
        // Two blue pixels on each side, just outside the image.
        for (int x : {14, 15, 116, 117})
            QCOMPARE(shown.pixel(x, 50) | 0xff000000u, blue);
        // The frame is painted around the image and covers none of its pixels.
        QCOMPARE(rgb(shown.copy(16, 16, 100, 60)), patternImage(QSize(100, 60)));

        // A second window takes the activation away, as clicking elsewhere would.
        QWidget other;
        other.setGeometry(400, 400, 50, 50);
        QVERIFY(showActive(&other));
        QTRY_VERIFY(!window.isActiveWindow());
        shown = window.grab().toImage();
        // Inactive, the column next to the image turns nearly white.
        for (int x : {15, 116}) {
            const QColor c = shown.pixelColor(x, 50);
            QVERIFY2(c.red() > 200 && c.green() > 200 && c.blue() > 200, qPrintable(c.name(QColor::HexArgb)));
        }
        // One column further out on the left is already darker, so the light line there is a
        // single pixel wide.
        QVERIFY(shown.pixelColor(14, 50).red() < 200);
        QCOMPARE(rgb(shown.copy(16, 16, 100, 60)), patternImage(QSize(100, 60)));
    }

    void leftButtonDragsTheWindow_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("moved");
        // The cursor goes from (30, 30) to (90, 95), and the window has to move by that
        // difference, (60, 65).
        QTest::newRow("left button") << Qt::LeftButton << QPoint(60, 65);
        QTest::newRow("right button") << Qt::RightButton << QPoint(0, 0);
    }

    void leftButtonDragsTheWindow()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, moved);

        PinImageWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.startWithCapture(pixmapWithRatio(patternImage(QSize(200, 120)), 1), QRect(300, 200, 200, 120));
        QVERIFY(showActive(&window));
        const QPoint start = window.pos();

        // The cursor's path on the desktop; the window may move under it on the way.
        const auto at = [&window, start](const QPoint& offset) { return window.mapFromGlobal(start + offset); };
        QTest::mousePress(&window, button, {}, at(QPoint(30, 30)));
        QTest::mouseMove(&window, at(QPoint(70, 50)));
        QTest::mouseMove(&window, at(QPoint(90, 95)));
        QTest::mouseRelease(&window, button, {}, at(QPoint(90, 95)));
        QCOMPARE(window.pos(), start + moved);

        // Released: moving the mouse no longer moves the window.
        const QPoint after = window.pos();
        // Sent with no button held, so a drag state left over from before the release would show
        // here.
        QTest::mouseMove(&window, QPoint(10, 10));
        QCOMPARE(window.pos(), after);
    }

    void copyKeysPutTheExactImageOnTheClipboard_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("ratio 1") << 1.0;
        QTest::newRow("ratio 2") << 2.0;
    }

    void copyKeysPutTheExactImageOnTheClipboard()
    {
        QFETCH(qreal, ratio);
        const QImage fixture = patternImage(QSize(160, 90));
        PinImageWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.startWithCapture(pixmapWithRatio(fixture, ratio), QRect(100, 100, 160, 90));
        QVERIFY(showActive(&window));

        // Text is put there first, so the image found afterwards can only come from the key press.
        QGuiApplication::clipboard()->setText("before");
        QTest::keySequence(&window, QKeySequence(QKeySequence::Copy));
        const QImage copied = QGuiApplication::clipboard()->image();
        // The copy has the captured pixels and not the logical size: at ratio 2 it is still 160 ×
        // 90, not 80 × 45.
        QCOMPARE(copied.size(), fixture.size());
        QCOMPARE(rgb(copied), fixture);
    }

    void contextMenuEntries()
    {
        // The window has no image here; the menu is built in full all the same.
        PinImageWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Pin image"));
        // One warning for each of the two separators on the top level. Each ignoreMessage call
        // accounts for a single message, so the line is needed twice.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] pin context menu texts: skipped null action or separator");
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] pin context menu texts: skipped null action or separator");
        // Submenus are flattened in place: "Recognize" is followed by its four entries, and so is
        // "Image processing".
        const QStringList expected = {
            "Copy image",          "Save image as",         "Selectable text",      "Recognize",
            "Text recognition",    "Table recognition",     "Barcode recognition",  "Formula recognition",
            "Image processing",    "Rotate counterclockwise", "Rotate clockwise",  "Flip horizontal",
            "Flip vertical",       "Close",
        };
        QCOMPARE(window.contextMenuActionTexts(), expected);

        // Built without a parent, so nothing else would delete the menu and the test has to own
        // it.
        const std::unique_ptr<QMenu> menu(window.buildContextMenu(nullptr));
        QAction* selectable = findAction(menu.get(), "Selectable text");
        QVERIFY(selectable && selectable->isCheckable() && !selectable->isChecked());
    }

    void recognitionEntriesCarryTheCurrentImage_data()
    {
        QTest::addColumn<QString>("entry");
        // Position of the expected signal in the spies list below, so the rows and that list must
        // keep the same order.
        QTest::addColumn<int>("signalIndex");
        QTest::newRow("text") << "Text recognition" << 0;
        QTest::newRow("table") << "Table recognition" << 1;
        QTest::newRow("barcode") << "Barcode recognition" << 2;
        QTest::newRow("formula") << "Formula recognition" << 3;
    }

    void recognitionEntriesCarryTheCurrentImage()
    {
        QFETCH(QString, entry);
        QFETCH(int, signalIndex);

        PinImageWindow window;
        window.startWithCapture(pixmapWithRatio(quadrantImage(QSize(40, 20)), 2), QRect(0, 0, 20, 10));
        QList<std::shared_ptr<QSignalSpy>> spies = {
            std::make_shared<QSignalSpy>(&window, &PinImageWindow::ocrRequested),
            std::make_shared<QSignalSpy>(&window, &PinImageWindow::tableOcrRequested),
            std::make_shared<QSignalSpy>(&window, &PinImageWindow::barcodeOcrRequested),
            std::make_shared<QSignalSpy>(&window, &PinImageWindow::formulaOcrRequested),
        };
        // The flip comes first, so the signal has to carry the image as it is now; sending the
        // capture as first pinned would fail the comparison.
        QVERIFY(triggerMenuEntry(&window, "Flip vertical"));
        QVERIFY(triggerMenuEntry(&window, entry));
        // Each entry emits its own signal once and none of the other three.
        for (int i = 0; i < spies.size(); ++i)
            QCOMPARE(spies.at(i)->size(), i == signalIndex ? 1 : 0);
        const QPixmap sent = spies.at(signalIndex)->first().first().value<QPixmap>();
        // mirrored(false, true) swaps top and bottom, as the menu entry does.
        QCOMPARE(rgb(sent.toImage()), quadrantImage(QSize(40, 20)).mirrored(false, true));
        // The transformed pixmap keeps the ratio of the capture, so its logical size does not
        // jump.
        QCOMPARE(sent.devicePixelRatio(), 2.0);
    }

    void processEntriesTransformThePinnedPixels_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QList<QRgb>>("quadrants"); // top-left, top-right, bottom-left, bottom-right

        // The start is red, green over blue, yellow. Turned clockwise, the left column read from
        // the bottom becomes the top row: blue, red over yellow, green.
        QTest::newRow("rotate clockwise") << QStringList{"Rotate clockwise"} << QSize(100, 200)
                                          << QList<QRgb>{kBlue, kRed, kYellow, kGreen};
        // Turned the other way, the right column read from the top becomes the top row: green,
        // yellow over red, blue.
        QTest::newRow("rotate counterclockwise") << QStringList{"Rotate counterclockwise"} << QSize(100, 200)
                                                 << QList<QRgb>{kGreen, kYellow, kRed, kBlue};
        QTest::newRow("flip horizontal") << QStringList{"Flip horizontal"} << QSize(200, 100)
                                         << QList<QRgb>{kGreen, kRed, kYellow, kBlue};
        QTest::newRow("flip vertical") << QStringList{"Flip vertical"} << QSize(200, 100)
                                       << QList<QRgb>{kBlue, kYellow, kRed, kGreen};
        // The two turns cancel out, so colours and size have to be those of the capture.
        QTest::newRow("clockwise and back") << QStringList{"Rotate clockwise", "Rotate counterclockwise"}
                                            << QSize(200, 100) << QList<QRgb>{kRed, kGreen, kBlue, kYellow};
        QTest::newRow("four clockwise turns") << QStringList(4, "Rotate clockwise") << QSize(200, 100)
                                              << QList<QRgb>{kRed, kGreen, kBlue, kYellow};
    }

    void processEntriesTransformThePinnedPixels()
    {
        QFETCH(QStringList, entries);
        QFETCH(QSize, pixels);
        QFETCH(QList<QRgb>, quadrants);

        PinImageWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.startWithCapture(pixmapWithRatio(quadrantImage(QSize(200, 100)), 1), QRect(300, 300, 200, 100));
        QVERIFY(showActive(&window));
        const QRect before = window.geometry();
        QCOMPARE(before.size(), QSize(232, 132));

        for (const QString& entry : entries)
            QVERIFY(triggerMenuEntry(&window, entry));

        QCOMPARE(window.pinnedPixmap().size(), pixels);
        QCOMPARE(quadrantColours(window.pinnedPixmap().toImage(), QRect(QPoint(0, 0), pixels)), quadrants);
        // The window takes the new shape along with the image: 200 × 100 turned gives 132 × 232
        // instead of 232 × 132.
        QCOMPARE(window.size(), pixels + QSize(32, 32));
        // The window turns about its centre: at (284, 284) and 232 × 132 the centre is (400, 350),
        // so after a quarter turn the corner is (334, 234). QRectF is used because QRect::center
        // rounds to whole pixels.
        QCOMPARE(QRectF(window.geometry()).center(), QRectF(before).center());

        QTRY_COMPARE(window.grab().size(), window.size()); // painted at the new size
        const QImage shown = window.grab().toImage();
        // The same colours on the window itself show that it was repainted, not only that the
        // stored pixmap changed.
        QCOMPARE(quadrantColours(shown, window.imageRect()), quadrants);
    }

    void saveAsWritesTheImageAndRemembersTheFolder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written"); // empty: the write fails
        QTest::addColumn<QString>("rememberedSuffix");

        QTest::newRow("png") << "pin.png" << "pin.png" << "png";
        // The file keeps the name as typed, while the remembered suffix is brought to the form
        // "jpg".
        QTest::newRow("upper-case JPEG") << "pin.JPEG" << "pin.JPEG" << "jpg";
        QTest::newRow("bmp") << "pin.bmp" << "pin.bmp" << "bmp";
        // With no suffix typed, the one of the selected filter, png from the reset settings, is
        // appended.
        QTest::newRow("no suffix takes the filter's") << "pin" << "pin.png" << "png";
        // The failed write must leave no file and no remembered folder, hence the two empty
        // strings.
        QTest::newRow("format Qt cannot write") << "pin.xyz" << "" << "";
    }

    void saveAsWritesTheImageAndRemembersTheFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QString, rememberedSuffix);

        // These settings are shared by the whole process, and the row before has changed them.
        screenshotToolSettings().lastSaveDirectory.clear();
        screenshotToolSettings().lastSaveSuffix = "png";
        QTemporaryDir target;
        const QImage fixture = quadrantImage(QSize(64, 32));
        PinImageWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.startWithCapture(pixmapWithRatio(fixture, 2), QRect(100, 100, 32, 16));
        QVERIFY(showActive(&window));

        QVERIFY(triggerMenuEntry(&window, "Save image as"));
        // saveImageAs returns while the dialog is still open, so the test finds it among the
        // window's children. The QPointer turns null when the dialog is deleted.
        QPointer<QFileDialog> dialog = window.findChild<QFileDialog*>("screenshotNonModalFileDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Save screenshot"));
        // Nothing remembered yet: the default screenshot folder, created on the way.
        const QString defaultFolder = CaptureExportPaths::resolveScreenshotDirectory(false);
        // The default folder has to lie inside the temporary HOME, otherwise the test would write
        // among the user's pictures.
        QVERIFY(defaultFolder.startsWith(m_home.path()));
        // Canonical paths are compared, because the temporary directory may be reached through a
        // symbolic link.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(defaultFolder).canonicalPath());
        // The name of the edit field inside Qt's own file dialog, which the offscreen platform
        // uses.
        auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(nameEdit);
        // The suggested name has eight digits, then six, then the remembered suffix.
        QVERIFY2(QRegularExpression("^截图_\\d{8}_\\d{6}\\.png$").match(nameEdit->text()).hasMatch(),
                 qPrintable(nameEdit->text()));

        dialog->setDirectory(target.path());
        nameEdit->setText(typed);
        if (written.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[Screenshot\\] save failed \".*pin\\.xyz\""));
        // QFileDialog makes accept() protected, while it is public in QDialog. The cast gets past
        // that, and since the function is virtual the file dialog's own version still runs.
        static_cast<QDialog*>(dialog.data())->accept();

        // Read back from the file, which shows that the choice was saved and not just held in
        // memory.
        const ScreenshotToolSettings stored = ScreenshotToolSettings::load(screenshotSettingsPath());
        if (written.isEmpty()) {
            // Not even an empty or partial file may remain after a failed write.
            QVERIFY(QDir(target.path()).isEmpty());
            QCOMPARE(screenshotToolSettings().lastSaveDirectory, QString());
            // The user is told, not only the log.
            QMessageBox* box = nullptr;
            // The box may appear a little later, so the search is repeated and its last result
            // kept in box.
            QTRY_VERIFY((box = findWarningBox()) != nullptr);
            QVERIFY(box->text().contains("pin.xyz"));
            box->close();
            return;
        }
        const QString file = target.filePath(written);
        QVERIFY(QFileInfo::exists(file));
        const QImage saved(file);
        QCOMPARE(saved.size(), fixture.size());
        // JPEG changes the colours slightly, so this row allows less than 24 per channel at the
        // quadrant centres; the other formats must give back the exact pixels.
        if (rememberedSuffix == "jpg") {
            // Lossy: each quadrant keeps its colour, near enough.
            const QList<QRgb> expected = quadrantColours(fixture, fixture.rect());
            const QList<QRgb> actual = quadrantColours(saved, saved.rect());
            for (int i = 0; i < 4; ++i) {
                QVERIFY(qAbs(qRed(actual[i]) - qRed(expected[i])) < 24);
                QVERIFY(qAbs(qGreen(actual[i]) - qGreen(expected[i])) < 24);
                QVERIFY(qAbs(qBlue(actual[i]) - qBlue(expected[i])) < 24);
            }
        } else {
            QCOMPARE(rgb(saved), fixture);
        }
        QCOMPARE(QDir(stored.lastSaveDirectory).canonicalPath(), QDir(target.path()).canonicalPath());
        QCOMPARE(stored.lastSaveSuffix, rememberedSuffix);

        // The next dialog opens in the remembered folder with the remembered format.
        QTRY_VERIFY(dialog.isNull());
        // The wait above makes sure that the first dialog is gone; findChild could otherwise
        // return that one again.
        window.saveImageAs();
        dialog = window.findChild<QFileDialog*>("screenshotNonModalFileDialog");
        QVERIFY(dialog);
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(target.path()).canonicalPath());
        QVERIFY(dialog->findChild<QLineEdit*>("fileNameEdit")->text().endsWith("." + rememberedSuffix));
        dialog->reject();
    }

    // Finds a visible message box with the warning icon, or returns null. It stands among the
    // private slots, but Qt Test runs only slots that return void and take no arguments, so it is
    // not run as a test.
    static QMessageBox* findWarningBox()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->icon() == QMessageBox::Warning)
                return box;
        }
        return nullptr;
    }

    void cancelledSaveWritesNothing()
    {
        screenshotToolSettings().lastSaveDirectory.clear();
        PinImageWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.startWithCapture(pixmapWithRatio(patternImage(QSize(20, 20)), 1), QRect(0, 0, 20, 20));
        window.saveImageAs();
        QPointer<QFileDialog> dialog = window.findChild<QFileDialog*>("screenshotNonModalFileDialog");
        QVERIFY(dialog);
        // Read before reject(), since the dialog may be deleted afterwards.
        const QString folder = dialog->directory().absolutePath();
        dialog->reject();
        // This is the default folder under the temporary HOME. The check holds because no test
        // saves there: the save test changes to a folder of its own. A new test that writes to the
        // default folder would break it.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
        QCOMPARE(screenshotToolSettings().lastSaveDirectory, QString());
    }

    void closeEntryDeletesTheWindowAndEscDoesNot()
    {
        // Made with new and with deletion on close left on, as this test is about that deletion.
        // The QPointer shows when it has happened.
        QPointer<PinImageWindow> window = new PinImageWindow;
        window->startWithCapture(pixmapWithRatio(patternImage(QSize(50, 40)), 1), QRect(10, 10, 50, 40));
        QVERIFY(showActive(window));

        QTest::keyClick(window, Qt::Key_Escape);
        // Gives a close or deletion put off to the event loop the chance to happen before the
        // check.
        QCoreApplication::processEvents();
        QVERIFY(window && window->isVisible());

        QVERIFY(triggerMenuEntry(window, "Close"));
        QTRY_VERIFY(window.isNull());
    }

    void rightClickMenuCanCloseTheWindow()
    {
        QPointer<PinImageWindow> window = new PinImageWindow;
        window->startWithCapture(pixmapWithRatio(patternImage(QSize(50, 40)), 1), QRect(10, 10, 50, 40));
        QVERIFY(showActive(window));

        // The menu runs its own event loop; pick "Close" from it once it is up.
        QStringList shown;
        // Has to be scheduled before the event is sent, because sendEvent does not return while
        // the menu is open. The timer then fires inside the menu's own loop.
        QTimer::singleShot(0, [&shown] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup)
                return;
            for (QAction* action : popup->actions())
                shown << action->text();
            findAction(popup, "Close")->trigger();
            // Triggering an action from code does not close the menu, so the popup is closed by
            // hand to end its loop and let sendEvent return.
            popup->close();
        });
        const QPoint pos(20, 20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, window->mapToGlobal(pos));
        QApplication::sendEvent(window, &event);
        // Only the top level is listed here, with separators as empty strings. The extra
        // parentheses keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(shown, (QStringList{"Copy image", "Save image as", "", "Selectable text", "Recognize",
                                     "Image processing", "", "Close"}));
        QTRY_VERIFY(window.isNull());
    }

    void nullImageIsRefused()
    {
        PinImageWindow window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        // Each refusal below logs one warning and changes nothing, and each warning has to be
        // announced before its call.
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] pin start aborted: pixmap is null");
        window.startWithCapture(QPixmap(), QRect(10, 10, 50, 40));
        // The region is not applied either: 50 × 40 with the margin would have been 82 × 72.
        QCOMPARE(window.size(), QSize(40, 40));
        QVERIFY(window.pinnedPixmap().isNull());

        QGuiApplication::clipboard()->setText("kept");
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] pin copy aborted: pixmap is null");
        window.copyImage();
        // A refused copy must not empty the clipboard.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));

        QSignalSpy ocr(&window, &PinImageWindow::ocrRequested);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] pin recognition aborted: pixmap is null");
        // Takes the signal to emit as a member pointer, so one function with one null check can
        // serve the different recognition entries.
        window.requestRecognition(&PinImageWindow::ocrRequested);
        QCOMPARE(ocr.size(), 0);

        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] pin transform aborted: pixmap is null");
        window.rotateClockwise();
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] pin save aborted: pixmap is null");
        window.saveImageAs();
        // The refusal comes before a dialog is opened, so the user is not asked for the name of a
        // file that cannot be written.
        QVERIFY(!window.findChild<QFileDialog*>());
        QCOMPARE(window.size(), QSize(40, 40));
    }

    void lineBoxesMapOntoTheImage_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QRectF>("mapped");
        // Boxes come in image pixels: divided by the ratio and moved by the margin, 100 / 2 + 16 =
        // 66 and 40 / 2 + 16 = 36, while width and height are only divided, to 100 and 10.
        QTest::newRow("ratio 2") << 2.0 << QRectF(100, 40, 200, 20) << QRectF(66, 36, 100, 10);
        QTest::newRow("ratio 1") << 1.0 << QRectF(100, 40, 200, 20) << QRectF(116, 56, 200, 20);
    }

    void lineBoxesMapOntoTheImage()
    {
        QFETCH(qreal, ratio);
        QFETCH(QRectF, box);
        QFETCH(QRectF, mapped);
        PinImageWindow window;
        // The region is left null, since the mapping is relative to the window and does not depend
        // on where it stands.
        window.startWithCapture(pixmapWithRatio(patternImage(QSize(400, 200)), ratio), QRect());
        QCOMPARE(window.mappedLineBox(OcrLine{box, "x", 1.0f}), mapped);
    }
};

// Two screens side by side, the second at device-pixel ratio 2: its 2560 x 1600 device pixels are
// 1280 x 800 logical ones starting at x = 1280. No window frames, as with a frameless pin.
int main(int argc, char** argv)
{
    // Stays in scope until main returns, so the layout file is there when the platform plugin
    // reads it.
    QTemporaryDir configDir;
    const QJsonObject left{{"name", "left"}, {"x", 0}, {"y", 0}, {"width", 1280}, {"height", 800},
                           {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
    const QJsonObject right{{"name", "right"}, {"x", 1280}, {"y", 0}, {"width", 2560}, {"height", 1600},
                            {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 2}};
    const QJsonObject config{{"screens", QJsonArray{left, right}}, {"windowFrameMargins", false}};
    const QString configPath = configDir.filePath("screens.json");
    QFile file(configPath);
    // write() returns a negative number on failure. Without the file the screens would not be the
    // ones the tests count on, so main gives up.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0)
        return 1;
    file.close();
    // Read while QApplication is constructed, so it must be set, and the file closed, before the
    // next statement.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configPath.toUtf8());

    QApplication app(argc, argv);
    tst_PinImageWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PinImageWindow.moc"
