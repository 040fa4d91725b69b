// The synchronous hover detection per mouse move, under Xvfb with openbox and 40 top-level
// windows below a desktop-wide overlay. Prints the distribution; asserts nothing.

#include "BenchmarkRun.h"
#include "ScreenDetectService.h"

#include <platform/NativeWindowSystem.h>
#include <platform/NativeWindowSystemFactory.h>

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <vector>

// Starts the virtual display, lays a grid of windows under a desktop-wide overlay, and times one
// hover detection for each of 5000 points. The display has to run before QApplication is
// constructed, since the platform plugin connects to it there. The program ends with 1 if the
// display does not start or the windows do not settle.
int main(int argc, char** argv)
{
    const QRect desktop(0, 0, 1920, 1080);
    BenchmarkRun run(argc, argv);
    if (!run.startDisplay(desktop.width(), desktop.height()))
        return 1;
    QApplication app(argc, argv);
    const std::vector<std::unique_ptr<QWidget>> windows = BenchmarkRun::showWindowGrid(40);
    QWidget overlay(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    overlay.setGeometry(desktop);
    overlay.show();
    const std::shared_ptr<NativeWindowSystem> system = NativeWindowSystemFactory::instance();
    // The overlay must be what the window system finds at a point before timing starts, or the run
    // would measure a different stacking.
    if (!BenchmarkRun::settled(windows, [&] { return system->windowAtPoint(QPoint(5, 5)) == quint64(overlay.winId()); }))
        return 1;

    ScreenDetectService service;
    service.beginCaptureSession(1, desktop, {{desktop, 1.0}}, QImage(), {quint64(overlay.winId())});

    // A mouse path across the desktop: over windows, overlaps and bare desktop.
    constexpr int kMoves = 5000;
    std::vector<double> micros;
    micros.reserve(kMoves);
    int hits = 0;
    for (int i = 0; i < kMoves; ++i) {
        // The steps share no factor with 1920 and 1080, so no point repeats within 5000 moves.
        // Move 52 gives x = 1924 % 1920 = 4 and y = 1196 % 1080 = 116.
        const QPoint p((i * 37) % desktop.width(), (i * 23) % desktop.height());
        ScreenDetectRequest r;
        r.sessionId = 1;
        r.generation = quint64(i + 1);
        r.mode = 0;
        r.globalPos = p;
        r.scenePos = p;
        r.sceneBounds = desktop;
        // The overlay covers the whole desktop, so it lies over every point asked for.
        r.excludedNativeWindows = {quint64(overlay.winId())};
        ScreenDetectResult result;
        // The request is built outside the lambda, so its cost stays out of the sample.
        micros.push_back(BenchmarkRun::microseconds([&] { result = service.detectHoverFast(r); }));
        hits += result.candidates.isEmpty() ? 0 : 1;
    }
    const BenchmarkRun::Spread spread(std::move(micros));
    std::printf("detectHoverFast, 40 top-level windows + overlay, %d moves (%d with a window)\n", kMoves, hits);
    std::printf("median %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us\n", spread.at(0.5), spread.at(0.9),
                spread.at(0.99), spread.max());
    service.endCaptureSession(1);
    return 0;
}
