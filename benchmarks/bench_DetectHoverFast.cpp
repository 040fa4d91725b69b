// The synchronous hover detection per mouse move, under Xvfb with openbox and 40 top-level
// windows below a desktop-wide overlay. Prints the distribution; asserts nothing.

#include "ScreenDetectService.h"

#include <platform/NativeWindowSystem.h>
#include <platform/NativeWindowSystemFactory.h>
#include <support/XvfbSession.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    const QRect desktop(0, 0, 1920, 1080);
    XvfbSession x(desktop.width(), desktop.height());
    if (!x.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(x.errorString()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const std::shared_ptr<NativeWindowSystem> system = NativeWindowSystemFactory::instance();

    std::vector<std::unique_ptr<QWidget>> windows;
    for (int i = 0; i < 40; ++i) {
        auto w = std::make_unique<QWidget>();
        w->setGeometry(40 + (i % 8) * 200, 60 + (i / 8) * 180, 320, 260);
        w->show();
        windows.push_back(std::move(w));
    }
    QWidget overlay(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    overlay.setGeometry(desktop);
    overlay.show();
    const bool settled = QTest::qWaitFor([&] {
        int managed = 0;
        for (const auto& w : windows)
            managed += system->isVisible(quint64(w->winId())) ? 1 : 0;
        return managed == 40 && system->windowAtPoint(QPoint(5, 5)) == quint64(overlay.winId());
    }, 20000);
    if (!settled) {
        std::fprintf(stderr, "windows did not settle under the window manager\n");
        return 1;
    }

    ScreenDetectService service;
    service.beginCaptureSession(1, desktop, {{desktop, 1.0}}, QImage(), {quint64(overlay.winId())});

    // A mouse path across the desktop: over windows, overlaps and bare desktop.
    constexpr int kMoves = 5000;
    std::vector<double> micros;
    micros.reserve(kMoves);
    int hits = 0;
    QElapsedTimer timer;
    for (int i = 0; i < kMoves; ++i) {
        const QPoint p((i * 37) % desktop.width(), (i * 23) % desktop.height());
        ScreenDetectRequest r;
        r.sessionId = 1;
        r.generation = quint64(i + 1);
        r.mode = 0;
        r.globalPos = p;
        r.scenePos = p;
        r.sceneBounds = desktop;
        r.excludedNativeWindows = {quint64(overlay.winId())};
        timer.start();
        const ScreenDetectResult result = service.detectHoverFast(r);
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        hits += result.candidates.isEmpty() ? 0 : 1;
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[std::min(micros.size() - 1, size_t(q * micros.size()))]; };
    std::printf("detectHoverFast, 40 top-level windows + overlay, %d moves (%d with a window)\n", kMoves, hits);
    std::printf("median %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us\n", at(0.5), at(0.9), at(0.99), micros.back());
    service.endCaptureSession(1);
    return 0;
}
