// What the idle program keeps after recognition on a large desktop: the screenshot module on a
// private X server (7680 x 4320 by default, openbox) with a desktop of text and QR codes. Prints
// the resident set at start, after a plain capture of the whole desktop, and after text and
// barcode recognition of the whole desktop with their windows closed again, twice; and how long
// each recognition took, so that the memory given back is seen not to slow the next one.
// Asserts nothing.
//
//   bench_RecognitionMemory [--width W] [--height H] [--before BINARY]
//
// With --before, BINARY (this benchmark built from the code to compare with) runs first with the
// same size, in its own process, and both sets of figures print. (--desktop runs the child that
// shows the desktop's picture.)

#include "BarcodeResultPanel.h"
#include "BenchmarkRun.h"
#include "GraphicsScene.h"
#include "OcrResultPanel.h"
#include "OcrSessionController.h"
#include "ScreenshotLanguage.h"
#include "SelectAreaRectItem.h"
#include "WindowAdmin.h"

#include <corelith/AppEventBus.h>
#include <platform/ProcessHeap.h>

#include <qrcodegen.hpp>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <malloc.h>

namespace {

qint64 residentKb()
{
    return BenchmarkRun::statusKb("VmRSS:");
}

// The idle program: the event loop runs a while with nothing to do (deferred deletions, the
// memory given back when windows close).
qint64 idleResidentMb()
{
    QTest::qWait(3000);
    return residentKb() / 1024;
}

// A desktop of paragraphs in several sizes with a QR code in each corner, as one window over
// the whole screen.
class Desktop : public QWidget
{
public:
    explicit Desktop(const QSize& size)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
        setGeometry(QRect(QPoint(0, 0), size));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog 2026; invoice 4711 due soon. ");
        int y = 260;
        int size = 14;
        while (y < height() - 300) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(size);
            painter.setFont(font);
            painter.drawText(QRect(300, y, width() - 600, size * 2), Qt::AlignLeft | Qt::AlignVCenter,
                             sentence.repeated(8));
            y += size * 6;
            size = size >= 28 ? 14 : size + 2;
        }
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText("https://example.com/memory?id=8k",
                                                                     qrcodegen::QrCode::Ecc::MEDIUM);
        const int module = 6;
        const int side = code.getSize() * module + 40;
        for (const QPoint corner : {QPoint(20, 20), QPoint(width() - side - 20, 20), QPoint(20, height() - side - 20),
                                    QPoint(width() - side - 20, height() - side - 20)}) {
            painter.fillRect(QRect(corner, QSize(side, side)), Qt::white);
            for (int y2 = 0; y2 < code.getSize(); ++y2)
                for (int x = 0; x < code.getSize(); ++x)
                    if (code.getModule(x, y2))
                        painter.fillRect(corner.x() + 20 + x * module, corner.y() + 20 + y2 * module, module, module,
                                         Qt::black);
        }
    }
};

bool captureAndPress(WindowAdmin& admin, const QSize& desktop, void (OcrSessionController::*press)())
{
    admin.startCapture(QStringLiteral("tray"));
    GraphicsScene* scene = admin.captureScene();
    if (!scene)
        return false;
    scene->applyPresetSelectionRect(QRectF(QPointF(0, 0), QSizeF(desktop)), false);
    if (!press) {
        scene->requestEndCaptureSession();
    } else {
        OcrSessionController controller(scene->selectAreaRectItem);
        (controller.*press)();
    }
    return QTest::qWaitFor([&admin] { return !admin.hasCaptureSession(); }, 30000);
}

// Text, then barcodes, of the whole desktop; each window closed once its result is in. The
// milliseconds from the button to the result, text and barcodes.
bool recogniseBoth(WindowAdmin& admin, const QSize& desktop, double* textMs, double* codeMs)
{
    QElapsedTimer timer;
    timer.start();
    if (!captureAndPress(admin, desktop, &OcrSessionController::handleOcrRequested) || admin.ocrWindows().isEmpty())
        return false;
    OcrResultPanel* text = admin.ocrWindows().last();
    if (!QTest::qWaitFor([text] { return !text->isRecognizing(); }, 600000))
        return false;
    *textMs = timer.elapsed();
    const QString lines = text->findChild<QLabel*>(QStringLiteral("ocrLineCountLabel"))->text();

    timer.restart();
    if (!captureAndPress(admin, desktop, &OcrSessionController::handleBarcodeOcrRequested)
        || admin.barcodeWindows().isEmpty())
        return false;
    BarcodeResultPanel* codes = admin.barcodeWindows().last();
    auto* status = codes->findChild<QLabel*>(QStringLiteral("barcodeStatusLabel"));
    const QString recognising = ScreenshotLanguage::trSettings("barcodeOcr.recognizing");
    if (!QTest::qWaitFor([status, recognising] { return status->text() != recognising; }, 600000))
        return false;
    *codeMs = timer.elapsed();
    std::printf("    %s; %s\n", qPrintable(lines), qPrintable(status->text()));

    text->close();
    codes->close();
    return QTest::qWaitFor([&admin] { return admin.ocrWindows().isEmpty() && admin.barcodeWindows().isEmpty(); },
                           10000);
}

int measure(const QSize& desktop)
{
    QTemporaryDir root;
    qputenv("OPALYN_CI_TEST_APP_ROOT", root.path().toUtf8());
    BenchmarkRun::useOcrModelCache();

    // The picture comes from a child process, so that its window's memory is not counted here.
    QProcess picture;
    picture.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    picture.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--desktop"), QStringLiteral("--width"), QString::number(desktop.width()),
                   QStringLiteral("--height"), QString::number(desktop.height())});
    if (!picture.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the desktop picture did not show\n");
        return 1;
    }
    AppEventBus bus;
    WindowAdmin admin(&bus, nullptr, nullptr, nullptr, [] {});
    const qint64 start = idleResidentMb();
    const qint64 startAnonMb = BenchmarkRun::statusKb("RssAnon:") / 1024;
    const qint64 startFileMb = BenchmarkRun::statusKb("RssFile:") / 1024;

    if (!captureAndPress(admin, desktop, nullptr))
        return 1;
    const qint64 afterCapture = idleResidentMb();

    double textMs[2] = {}, codeMs[2] = {};
    qint64 afterRecognition[2] = {};
    for (int round = 0; round < 2; ++round) {
        if (!recogniseBoth(admin, desktop, &textMs[round], &codeMs[round])) {
            std::fprintf(stderr, "recognition round %d did not finish\n", round + 1);
            return 1;
        }
        afterRecognition[round] = idleResidentMb();
    }
    std::printf("  idle resident set: at start %lld MiB, after a plain capture %lld MiB, after text and barcode "
                "recognition %lld MiB, after a second round %lld MiB\n",
                start, afterCapture, afterRecognition[0], afterRecognition[1]);
    std::printf("  button to result: text %.0f ms then %.0f ms, barcodes %.0f ms then %.0f ms\n", textMs[0],
                textMs[1], codeMs[0], codeMs[1]);
    ProcessHeap::returnFreedMemory();
    std::printf("  after one more heap trim: %lld MiB\n", idleResidentMb());
    std::printf("  resident at the end: %lld MiB anonymous (%lld at start), %lld MiB of files (libraries; %lld at "
                "start), %lld MiB shared\n",
                BenchmarkRun::statusKb("RssAnon:") / 1024, startAnonMb, BenchmarkRun::statusKb("RssFile:") / 1024,
                startFileMb, BenchmarkRun::statusKb("RssShmem:") / 1024);
    const struct mallinfo2 heap = mallinfo2();
    std::printf("  C heap at the end: %zu MiB in use, %zu MiB free inside it\n", (heap.uordblks + heap.hblkhd) >> 20,
                heap.fordblks >> 20);
    std::fflush(stdout);
    picture.kill();
    picture.waitForFinished(5000);
    return 0;
}

int showDesktop(const QSize& size)
{
    Desktop picture(size);
    picture.show();
    if (!QTest::qWaitForWindowExposed(&picture))
        return 1;
    QTest::qWait(500);
    std::printf("shown\n");
    std::fflush(stdout);
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    BenchmarkRun run(argc, argv);
    const QSize desktop(int(run.number(QStringLiteral("--width"), 7680)), int(run.number(QStringLiteral("--height"), 4320)));
    if (run.flag(QStringLiteral("--desktop"))) {
        QApplication app(argc, argv);
        return showDesktop(desktop);
    }
    const QString before = run.value(QStringLiteral("--before"));
    if (!before.isEmpty()) {
        std::printf("before (%s):\n", qPrintable(before));
        std::fflush(stdout);
        QProcess::execute(before, {QStringLiteral("--width"), QString::number(desktop.width()), QStringLiteral("--height"),
                                   QString::number(desktop.height())});
    }
    if (!run.startDisplay(desktop.width(), desktop.height()))
        return 1;
    QStandardPaths::setTestModeEnabled(true);
    // As the program sets it at start: freed memory stays until a capture or its windows end.
    ProcessHeap::keepFreedMemory();
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(screenshot_resources);
    std::printf("%s%dx%d desktop, %d cores:\n", before.isEmpty() ? "" : "after: ", desktop.width(), desktop.height(),
                BenchmarkRun::cores());
    return measure(desktop);
}
