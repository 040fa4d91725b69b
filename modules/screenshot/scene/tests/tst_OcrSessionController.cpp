/*
 * Drives OcrSessionController against scenes built on a fake 800 by 600 desktop and watches what
 * leaves the scene: a window request with the pixels, the end of the session, or a warning with a
 * message box. The usual path is capture, preset selection, controller on the selection item, then
 * one handler call. The window list, descriptor limit and descriptor reserve reach beyond a single
 * test, so a test that changes them puts them back before it ends. The geometry of covered and
 * scaled windows is checked apart from any scene, through the static windowsInCapture.
 */
#include "CaptureSceneFixture.h"
#include "GraphicsScene.h"
#include "OcrSessionController.h"
#include "ScreenshotLanguage.h"
#include "SelectAreaRectItem.h"

#include <platform/DescriptorReserve.h>
#include <platform/NativeWindowSystemFactory.h>
#include <platform/fake/FakeNativeWindowSystem.h>

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>

namespace {

// Returns the first visible message box among the top-level windows, or null if none shows, so
// callers can poll it while the event loop runs.
QMessageBox* shownMessage()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

// The four recognition actions of a selection hand its pixels to the matching window request
// and end the capture session; a selection outside a scene does neither.
class tst_OcrSessionController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_grabber = installFakeScreenGrabber(QSize(800, 600));
        // Fixed to English because startFailureIsShown compares the title and text of the message
        // literally.
        ScreenshotLanguage::applyPreference(QStringLiteral("en"));
    }

    void routesTheSelectionToItsWindow_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QByteArray>("signal");
        // The signals are kept as SIGNAL() strings since a data column needs one type for all
        // four, and QSignalSpy accepts such a string.
        QTest::newRow("text") << 0 << QByteArray(SIGNAL(ocrWindowRequested(QPixmap)));
        QTest::newRow("table") << 1 << QByteArray(SIGNAL(tableWindowRequested(QPixmap)));
        QTest::newRow("formula") << 2 << QByteArray(SIGNAL(formulaWindowRequested(QPixmap)));
        QTest::newRow("barcode") << 3 << QByteArray(SIGNAL(barcodeWindowRequested(QPixmap)));
    }
    void routesTheSelectionToItsWindow()
    {
        QFETCH(int, action);
        QFETCH(QByteArray, signal);
        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        scene.applyPresetSelectionRect(QRectF(10, 20, 120, 40), false);
        int ended = 0;
        scene.setSessionEndHandler([&ended] { ++ended; });
        QSignalSpy requested(&scene, signal.constData());
        // Watches one request that must stay silent: the table window for the text action, the
        // text window for the other three.
        QSignalSpy others(&scene, action == 0 ? SIGNAL(tableWindowRequested(QPixmap)) : SIGNAL(ocrWindowRequested(QPixmap)));

        OcrSessionController controller(scene.selectAreaRectItem);
        // The order must match the numbers in the action column, which index this array: 0 text, 1
        // table, 2 formula, 3 barcode.
        const std::function<void()> handlers[] = {
            [&] { controller.handleOcrRequested(); }, [&] { controller.handleTableOcrRequested(); },
            [&] { controller.handleFormulaOcrRequested(); }, [&] { controller.handleBarcodeOcrRequested(); }};
        handlers[action]();

        QCOMPARE(requested.count(), 1);
        QCOMPARE(others.count(), 0);
        const QPixmap handed = requested.first().first().value<QPixmap>();
        QCOMPARE(handed.size(), QSize(120, 40));
        QCOMPARE(handed.toImage(), scene.selectAreaRectItem->effectiveCapturePixmap().toImage());
        // Polled rather than compared at once, so the session may also end from the event loop
        // after the handler has returned.
        QTRY_COMPARE(ended, 1);
    }

    // Text recognition reads a capture window by window: it gets the visible parts of the
    // windows under the selection, in pixels of the capture, topmost first.
    void textActionHandsOverTheWindowsUnderTheSelection()
    {
        // Windows are added topmost first, and the expected list keeps that order: the dialog
        // comes before the terminal it overlaps.
        auto system = std::make_shared<FakeNativeWindowSystem>();
        FakeNativeWindowSystem::Window dialog;
        dialog.id = 3;
        dialog.rect = QRect(150, 100, 100, 80);
        system->addWindow(dialog);
        // The two terminals split the desktop at x = 400, id 1 on the left and id 2 on the right.
        for (const quint64 id : {1, 2}) {
            FakeNativeWindowSystem::Window terminal;
            terminal.id = id;
            terminal.rect = QRect(id == 1 ? 0 : 400, 0, 400, 600);
            system->addWindow(terminal);
        }
        FakeNativeWindowSystem::Window hidden;
        hidden.id = 4;
        hidden.rect = QRect(0, 0, 800, 600);
        // Although it spans the whole desktop, a minimized window adds no rectangle to the
        // expected list.
        hidden.minimized = true;
        system->addWindow(hidden);
        NativeWindowSystemFactory::install(system);

        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        scene.applyPresetSelectionRect(QRectF(100, 50, 500, 300), false);
        scene.setSessionEndHandler([] {});
        // Spying through the member pointer records the whole argument list, which is needed to
        // read the window rectangles at index 1.
        QSignalSpy requested(&scene, &GraphicsScene::ocrWindowRequested);
        OcrSessionController controller(scene.selectAreaRectItem);
        controller.handleOcrRequested();
        // Done before the comparisons, because a failing QCOMPARE returns from the test at once
        // and would leave the fake windows installed for later tests.
        NativeWindowSystemFactory::install(nullptr);

        QCOMPARE(requested.count(), 1);
        const QList<QRect> windows = requested.first().at(1).value<QList<QRect>>();
        // Each rectangle is clipped to the selection and moved by its origin (100, 50). The dialog
        // at (150, 100) lands at (50, 50); the left terminal shows from x = 100 to 400, so 300
        // wide; the right one from 400 to 600, so 200 wide starting at 300.
        QCOMPARE(windows, (QList<QRect>{QRect(50, 50, 100, 80), QRect(0, 0, 300, 300), QRect(300, 0, 200, 300)}));
    }

    void windowsInCapture_data()
    {
        QTest::addColumn<QList<QRectF>>("windows");
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<QList<QRect>>("expected");
        const QList<QRectF> tiled{QRectF(0, 0, 640, 800), QRectF(640, 0, 640, 800), QRectF(1280, 0, 640, 800)};
        QTest::newRow("three tiled, whole screen")
            << tiled << QRectF(0, 0, 1920, 800) << QSize(1920, 800)
            << QList<QRect>{QRect(0, 0, 640, 800), QRect(640, 0, 640, 800), QRect(1280, 0, 640, 800)};
        // The selection runs from x = 600 to 800: 40 columns fall on the first window and 160 on
        // the second. The third starts at 1280 and drops out.
        QTest::newRow("selection over two of them")
            << tiled << QRectF(600, 100, 200, 100) << QSize(200, 100)
            << QList<QRect>{QRect(0, 0, 40, 100), QRect(40, 0, 160, 100)};
        // The image is twice the selection's size, so the results of the row above double: 40 by
        // 100 becomes 80 by 200.
        QTest::newRow("device pixel ratio 2")
            << tiled << QRectF(600, 100, 200, 100) << QSize(400, 200)
            << QList<QRect>{QRect(0, 0, 80, 200), QRect(80, 0, 320, 200)};
        // The second window lies wholly beneath the first, so nothing of it shows.
        QTest::newRow("covered window left out")
            << QList<QRectF>{QRectF(0, 0, 800, 600), QRectF(100, 100, 200, 200)} << QRectF(0, 0, 800, 600)
            << QSize(800, 600) << QList<QRect>{QRect(0, 0, 800, 600)};
        // The lower window spans x = 200 to 800, but the upper one hides it up to 400, which
        // leaves 400 columns of its 300 rows.
        QTest::newRow("partly covered: what shows")
            << QList<QRectF>{QRectF(0, 0, 400, 600), QRectF(200, 0, 600, 300)} << QRectF(0, 0, 800, 600)
            << QSize(800, 600) << QList<QRect>{QRect(0, 0, 400, 600), QRect(400, 0, 400, 300)};
        QTest::newRow("no windows") << QList<QRectF>{} << QRectF(0, 0, 800, 600) << QSize(800, 600) << QList<QRect>{};
    }

    void windowsInCapture()
    {
        QFETCH(QList<QRectF>, windows);
        QFETCH(QRectF, selection);
        QFETCH(QSize, imageSize);
        QFETCH(QList<QRect>, expected);
        QCOMPARE(OcrSessionController::windowsInCapture(windows, selection, imageSize), expected);
    }

    // A recognition that cannot start opens no window; the capture ends and a message in the UI
    // language says why. Out of file descriptors (a window would hang the program on X11), the
    // reserve held for that message is given up while it shows and held again once it is read.
    void startFailureIsShown_data()
    {
        QTest::addColumn<QRectF>("selection");
        // A negative number leaves the process limit as it is.
        QTest::addColumn<int>("freeDescriptors");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("ends");
        const QString tooMany = QStringLiteral("Too many files are open to open the recognition window. Close some "
                                               "windows or programs and try again.");
        // A window would open, but the threads of its recognition and image work would end the
        // program: each thread's event loop takes a descriptor of its own.
        QTest::newRow("room for the window, not for its threads")
            << QRectF(10, 20, 120, 40) << 3 << "[Screenshot] recognition aborted: too many open files" << tooMany << 1;
        QTest::newRow("one descriptor left") << QRectF(10, 20, 120, 40) << 1
                                             << "[Screenshot] recognition aborted: too many open files" << tooMany << 1;
        QTest::newRow("none left") << QRectF(10, 20, 120, 40) << 0
                                   << "[Screenshot] recognition aborted: too many open files" << tooMany << 1;
        // The selection item goes with an empty selection: nothing is left to hand over.
        QTest::newRow("empty selection") << QRectF(10, 20, 0, 0) << -1 << "[Screenshot] OCR aborted: owner is null"
                                         << "The selected image is not valid" << 0;
    }
    void startFailureIsShown()
    {
        QFETCH(QRectF, selection);
        QFETCH(int, freeDescriptors);
        QFETCH(QString, warning);
        QFETCH(QString, message);
        QFETCH(int, ends);
        GraphicsScene scene(nullptr, nullptr);
        scene.captureDesktop();
        scene.applyPresetSelectionRect(selection, false);
        int ended = 0;
        scene.setSessionEndHandler([&ended] { ++ended; });
        QSignalSpy requested(&scene, SIGNAL(ocrWindowRequested(QPixmap)));
        OcrSessionController controller(scene.selectAreaRectItem);
        // The reserve has to be filled before the limit drops, while descriptors can still be
        // opened.
        DescriptorReserve::hold();

        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        if (freeDescriptors >= 0) {
            // The lowest limit that leaves that many: open descriptors need not be numbered
            // without gaps.
            rlimit lower = limit;
            // Climbs from 1 and stops at the first limit with enough room, so a wanted count of 0
            // is met by a limit below the descriptors already open. Lowering a limit closes none
            // of them, and since only the soft limit changes, it can be raised again afterwards.
            for (lower.rlim_cur = 1; lower.rlim_cur <= limit.rlim_cur; ++lower.rlim_cur) {
                QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lower), 0);
                if (DescriptorReserve::available() >= freeDescriptors)
                    break;
            }
        }
        // Also an assertion: Qt Test fails the test if the announced warning never comes.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        controller.handleOcrRequested();
        // Only stored here and compared further down, because a failing comparison would return
        // before the limit is restored and leave the process short of descriptors.
        const int heldWhileShown = DescriptorReserve::held();
        ::setrlimit(RLIMIT_NOFILE, &limit);

        QCOMPARE(requested.count(), 0);
        QTRY_VERIFY(shownMessage());
        QTRY_COMPARE(ended, ends);
        // Looked up again, as the event loop ran while the end of the session was awaited.
        QMessageBox* box = shownMessage();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Recognition could not start"));
        QCOMPARE(box->text(), message);
        // The reserve is given up only when descriptors are short; the empty selection leaves it
        // at full size.
        QCOMPARE(heldWhileShown, freeDescriptors >= 0 ? 0 : DescriptorReserve::size());
        box->button(QMessageBox::Ok)->click();
        // Compared without polling: the reserve must be full again by the time the click returns.
        QCOMPARE(DescriptorReserve::held(), DescriptorReserve::size());
        DescriptorReserve::release();
    }

    void tableActionOutsideASceneKeepsTheSessionOpen()
    {
        // An item never added to a scene has a null scene(), which is what the handler must
        // notice. The expected warning is the check here, since Qt Test fails if it is missing.
        SelectAreaRectItem item(QRectF(0, 0, 50, 50));
        OcrSessionController controller(&item);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] table OCR aborted: scene is null");
        controller.handleTableOcrRequested();
    }

    void missingOwnerIsReported()
    {
        // Leads to the same warning as the empty selection in startFailureIsShown.
        OcrSessionController controller(nullptr);
        QTest::ignoreMessage(QtWarningMsg, "[Screenshot] OCR aborted: owner is null");
        controller.handleOcrRequested();
    }

    void escapeIsNeverConsumed()
    {
        SelectAreaRectItem item(QRectF(0, 0, 50, 50));
        OcrSessionController controller(&item);
        // Asked of a controller that has started nothing; the false answer leaves the key to its
        // caller.
        QVERIFY(!controller.consumeEscape());
    }

private:
    // Shares ownership of the fake grabber for the life of the test object, so it outlasts the
    // scenes that capture through it.
    std::shared_ptr<FakeScreenGrabber> m_grabber;
};

// The message boxes and scenes are widget classes, so these tests need the full application object
// that this macro sets up.
QTEST_MAIN(tst_OcrSessionController)
#include "tst_OcrSessionController.moc"
