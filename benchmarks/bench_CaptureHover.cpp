// Hover over the capture overlay: one mouse move over 40 top-level windows, through the real
// fast detection, the hover frame and the repaint of the overlay, under Xvfb with openbox.
// Prints the distribution; asserts nothing.

#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "ScreenDetectService.h"

#include <platform/NativeWindowSystem.h>
#include <platform/NativeWindowSystemFactory.h>
#include <support/XvfbSession.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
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
    const bool settled = QTest::qWaitFor([&] {
        int managed = 0;
        for (const auto& w : windows)
            managed += system->isVisible(quint64(w->winId())) ? 1 : 0;
        return managed == 40;
    }, 20000);
    if (!settled) {
        std::fprintf(stderr, "windows did not settle under the window manager\n");
        return 1;
    }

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
    std::sort(handling.begin(), handling.end());
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[std::min(micros.size() - 1, size_t(q * micros.size()))]; };
    std::printf("overlay mouse move incl. hover frame and repaint, 40 windows, 1920x1080, %d moves (%d framed), %d cores\n",
                kMoves, framed, QThread::idealThreadCount());
    std::printf("median %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us\n", at(0.5), at(0.9), at(0.99), micros.back());
    std::printf("of which the event handling alone: median %.1f us\n", handling[handling.size() / 2]);
    return 0;
}
