// A capture on a real X server handed to the recognition windows the way the selection's tool-bar
// buttons hand it: the real screen grab, the real engines, the real clipboard (read back with
// xclip, from outside the process).

#include "BarcodeResultPanel.h"
#include "FakeHotkeyPart.h"
#include "GraphicsScene.h"
#include "OcrResultPanel.h"
#include "OcrTestRoot.h"
#include "OcrSessionController.h"
#include "PinImageWindow.h"
#include "SelectAreaRectItem.h"
#include "WindowAdmin.h"

#include <corelith/AppEventBus.h>
#include <platform/NativeWindowSystem.h>
#include <platform/NativeWindowSystemFactory.h>
#include <support/X11TestMain.h>

#include <qrcodegen.hpp>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Size of the X screen that main() asks for; the pin test covers exactly this area.
const QSize kDesktop(1280, 800);
// The two picture windows lie apart, with rows 80 to 259 for the text and 380 to 639 for the code,
// so neither covers the other and a selection of one holds nothing of the other.
const QRect kTextWindow(100, 80, 640, 180);
const QRect kCodeWindow(100, 380, 260, 260);
const QString kPayload = QStringLiteral("https://example.com/e2e?id=7");

// A plain window with a known picture, placed where asked.
class PictureWindow : public QWidget
{
public:
    explicit PictureWindow(const QImage& picture)
        : m_picture(picture)
    {
        // Without a frame the picture starts exactly at the position given to move(), so grabbing
        // the window's rectangle yields the picture and no title bar.
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setFixedSize(picture.size());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_picture); }

private:
    QImage m_picture;
};

QImage textPicture()
{
    QImage image(kTextWindow.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A pixel size keeps the text equally large whatever DPI the X server reports.
    font.setPixelSize(44);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Hello OCR 2026"));
    return image;
}

QImage codePicture()
{
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(kPayload.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    QImage image(kCodeWindow.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // The payload's 28 characters take a code of 29 modules a side, so (260 - 40) / 29 = 7 whole
    // pixels per module. Whole pixels keep the edges sharp, and the 20 pixel offset leaves the
    // white margin a reader needs.
    const int module = (kCodeWindow.width() - 40) / code.getSize();
    QPainter painter(&image);
    for (int y = 0; y < code.getSize(); ++y)
        for (int x = 0; x < code.getSize(); ++x)
            if (code.getModule(x, y))
                painter.fillRect(20 + x * module, 20 + y * module, module, module, Qt::black);
    return image;
}

// Read by another process; this one owns the selection, so its event loop must keep running
// to answer xclip.
QString clipboardText()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    // qWaitFor keeps handling events while it polls, which waitForFinished() alone would not do.
    // If xclip cannot start, it also counts as not running and the result is an empty string.
    if (!QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; }, 5000)) {
        xclip.kill();
        xclip.waitForFinished(1000);
        return QString();
    }
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// Compares the grabbed area pixel for pixel; converting both sides to RGB32 keeps a difference in
// format from counting as a difference in picture.
bool onScreen(const QRect& where, const QImage& picture)
{
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0, where.x(), where.y(), where.width(), where.height()).toImage();
    return shown.convertToFormat(QImage::Format_RGB32) == picture.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class tst_RecognitionWindowsX11 : public QObject
{
    Q_OBJECT

private:
    // Starts a capture, selects `region` and presses the recognition button `press`.
    static void captureAndRecognise(WindowAdmin& admin, const QRect& region,
                                    void (OcrSessionController::*press)())
    {
        // The order matters: the scene exists only once the capture has started, and the region
        // must be selected before the button's method asks for it.
        admin.startCapture(QStringLiteral("tray"));
        GraphicsScene* scene = admin.captureScene();
        QVERIFY(scene);
        scene->applyPresetSelectionRect(QRectF(region), false);
        OcrSessionController controller(scene->selectAreaRectItem);
        (controller.*press)();
        // Waits for the capture to end, so callers look for the result window only after the
        // hand-over.
        QTRY_VERIFY(!admin.hasCaptureSession());
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenshot_resources);
        QVERIFY(m_root.isValid());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_root.path().toUtf8());
        m_hotkeys.install();
        m_text = std::make_unique<PictureWindow>(textPicture());
        m_text->move(kTextWindow.topLeft());
        m_text->show();
        m_code = std::make_unique<PictureWindow>(codePicture());
        m_code->move(kCodeWindow.topLeft());
        m_code->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_text.get()));
        QVERIFY(QTest::qWaitForWindowExposed(m_code.get()));
        // Exposed is not yet painted: on a busy machine the first grabs still show the bare root.
        QTRY_VERIFY_WITH_TIMEOUT(onScreen(kTextWindow, m_text->grab().toImage()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(onScreen(kCodeWindow, m_code->grab().toImage()), 10000);
    }

    void selectedTextIsRecognisedAndCopied()
    {
        const QString root = installedOcrRoot();
        LM_REQUIRE_OCR_ROOT(root);
        // Set before the WindowAdmin is built, so the recognition it starts can find the engine.
        qputenv("OPALYN_OCR_ROOT", root.toUtf8());
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        captureAndRecognise(admin, kTextWindow, &OcrSessionController::handleOcrRequested);
        // A failed check inside captureAndRecognise() returns only from that helper. Counting here
        // stops the test before first() is called on an empty list.
        QCOMPARE(admin.ocrWindows().size(), 1);
        OcrResultPanel* window = admin.ocrWindows().first();
        QVERIFY(window->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!window->isRecognizing(), 120000);
        const QString text = window->editedText();
        // Only the two outer words are required, so a slip in the middle word or in the spacing
        // does not fail the test.
        QVERIFY2(text.contains(QStringLiteral("Hello")) && text.contains(QStringLiteral("2026")), qPrintable(text));

        window->copyAll();
        // The clipboard must match what the panel shows, including any misread character, not the
        // text that was painted.
        QTRY_COMPARE(clipboardText(), text);
        // Kept for a look by eye; the result of save() is not checked.
        window->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("tst_RecognitionWindowsX11-ocr.png"));
    }

    void codeOnScreenIsDecoded()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        captureAndRecognise(admin, kCodeWindow, &OcrSessionController::handleBarcodeOcrRequested);
        QCOMPARE(admin.barcodeWindows().size(), 1);
        BarcodeResultPanel* window = admin.barcodeWindows().first();
        // Unlike recognised text, a decoded code must match the payload exactly. Decoding gets up
        // to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(window->selectedText(), kPayload, 30000);
        window->copySelected();
        QTRY_COMPARE(clipboardText(), kPayload);
    }

    // A pin over the whole screen stays on top of ordinary windows; the recognition windows it
    // opens come above it, where the user sees them.
    void windowsOpenedFromAPinComeAboveIt()
    {
        WindowAdmin admin(&m_bus, nullptr, nullptr, nullptr, [] {});
        QPixmap screen(kDesktop);
        screen.fill(QColor(40, 90, 160));
        admin.showPinImageWindow(screen, QRect(QPoint(0, 0), kDesktop));
        QCOMPARE(admin.pinWindows().size(), 1);
        PinImageWindow* pin = admin.pinWindows().first();
        QVERIFY(QTest::qWaitForWindowExposed(pin));
        const auto system = NativeWindowSystemFactory::instance();
        QVERIFY2(system->unavailableReason().isEmpty(), qPrintable(system->unavailableReason()));

        pin->requestRecognition(&PinImageWindow::barcodeOcrRequested);
        // Counted without waiting, so the window has to be created during the request itself.
        QCOMPARE(admin.barcodeWindows().size(), 1);
        QWidget* window = admin.barcodeWindows().first();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // What the user sees in the middle of the new window is that window, not the pin.
        QTRY_VERIFY_WITH_TIMEOUT(system->rootWindow(system->windowAtPoint(window->geometry().center()))
                                     == quint64(window->winId()),
                                 5000);
        const QList<quint64> stack = system->topLevelWindows();
        // indexOf() gives -1 for a window that is not listed, and -1 would pass the comparison on
        // the next line. A smaller index means nearer to the top.
        QVERIFY(stack.indexOf(quint64(window->winId())) >= 0);
        QVERIFY(stack.indexOf(quint64(window->winId())) < stack.indexOf(quint64(pin->winId())));

        // Above the pin only: once the pin is closed, another program's window that the user
        // brings forward comes above the result window.
        pin->close();
        // Closing takes effect through the event loop; the pin pointer is not used after this
        // point.
        QTRY_VERIFY(admin.pinWindows().isEmpty());
        const QRect shown = window->frameGeometry();
        const QString title = QStringLiteral("lmscreen-other-program");
        QProcess other;
        // Placed 20 pixels inside the result window's corner, so the two overlap and their order
        // matters.
        other.start(QStringLiteral("xterm"), {QStringLiteral("-T"), title, QStringLiteral("-geometry"),
                                              QStringLiteral("40x10+%1+%2").arg(shown.x() + 20).arg(shown.y() + 20)});
        QVERIFY(other.waitForStarted());
        // Ends xterm on every way out, including a failed check that returns early.
        const auto stopOther = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished(5000);
        });
        QProcess search;
        // With --sync xdotool waits until a visible window with this title exists; the title is
        // unusual so that no other window matches.
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                 QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
        QVERIFY(search.waitForFinished(20000));
        // Takes the first window number printed; empty or non-numeric output turns into 0 and is
        // caught by the next check.
        const quint64 otherWindow = QString::fromLatin1(search.readAllStandardOutput()).split('\n').first().toULongLong();
        QVERIFY(otherWindow != 0);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(otherWindow)}),
                 0);
        // Reads the stacking order anew at each poll, and requires both windows to be listed so
        // that a -1 cannot pass as "above".
        const auto otherIsAbove = [&] {
            const QList<quint64> now = system->topLevelWindows();
            const qsizetype resultAt = now.indexOf(quint64(window->winId()));
            const qsizetype otherAt = now.indexOf(otherWindow);
            return resultAt >= 0 && otherAt >= 0 && otherAt < resultAt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(otherIsAbove(), 5000);
        QVERIFY(window->isVisible());
        window->close();
    }

private:
    // Holds the application root exported in initTestCase(); the directory is removed with the
    // test object, after the windows declared below it are gone.
    QTemporaryDir m_root;
    FakeHotkeys m_hotkeys;
    AppEventBus m_bus;
    std::unique_ptr<PictureWindow> m_text;
    std::unique_ptr<PictureWindow> m_code;
};

int main(int argc, char** argv)
{
    // Redirects the standard paths to test locations, so a run does not touch the user's own
    // settings. It comes before anything can ask for a path.
    QStandardPaths::setTestModeEnabled(true);
    return X11TestMain::run<tst_RecognitionWindowsX11>(argc, argv, kDesktop.width(), kDesktop.height());
}

#include "tst_RecognitionWindowsX11.moc"
