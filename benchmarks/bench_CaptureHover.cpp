// Hover over the capture overlay: one mouse move over 40 top-level windows, through the real
// fast detection, the hover frame and the repaint of the overlay, under Xvfb with openbox.
// Prints the distribution; asserts nothing.

#include "BenchmarkRun.h"
#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "ScreenDetectService.h"

#include <platform/ProcessHeap.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    // As the program starts.
    ProcessHeap::keepFreedMemory();
    const QRect desktop(0, 0, 1920, 1080);
    BenchmarkRun run(argc, argv);
    if (!run.startDisplay(desktop.width(), desktop.height()))
        return 1;
    QApplication app(argc, argv);
    const std::vector<std::unique_ptr<QWidget>> windows = BenchmarkRun::showWindowGrid(40);
    if (!BenchmarkRun::settled(windows))
        return 1;

    ScreenDetectService service;
    GraphicsScene scene(nullptr, &service);
    scene.captureDesktop();
    GraphicsView view(&scene);
    view.setViewRect(scene.desktopRect);
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the overlay was not exposed\n");
        return 1;
    }
    QTest::qWait(200);

    constexpr int kMoves = 2000;
    std::vector<double> handling;
    std::vector<double> micros;
    micros.reserve(kMoves);
    int framed = 0;
    QElapsedTimer timer;
    for (int i = 0; i < kMoves; ++i) {
        const QPointF p((i * 37) % desktop.width(), (i * 23) % desktop.height());
        QMouseEvent move(QEvent::MouseMove, p, view.viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        timer.start();
        QApplication::sendEvent(view.viewport(), &move);
        handling.push_back(timer.nsecsElapsed() / 1000.0);
        // The scene's dirty regions, then the viewport's update request: the repaint a user sees.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        framed += scene.hoverWindowFrameShown ? 1 : 0;
    }
    const BenchmarkRun::Spread spread(std::move(micros));
    const BenchmarkRun::Spread handlingSpread(std::move(handling));
    std::printf("overlay mouse move incl. hover frame and repaint, 40 windows, 1920x1080, %d moves (%d framed), %d cores\n",
                kMoves, framed, BenchmarkRun::cores());
    std::printf("median %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us\n", spread.at(0.5), spread.at(0.9),
                spread.at(0.99), spread.max());
    std::printf("of which the event handling alone: median %.1f us\n", handlingSpread.at(0.5));
    return 0;
}
