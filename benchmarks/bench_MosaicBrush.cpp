// One mosaic brush stroke over a 1920x1080 selection, under Xvfb with openbox: from the press
// through the moves and the release to the repainted overlay, with the stamps made as the scene
// makes them now, beside the stamps made as they were made before (every setter processed the
// whole desktop at once, four times a stamp, since four settings take turns in a cache of
// three). Prints the distribution; asserts nothing.
//
//   bench_MosaicBrush [--runs N] [--length PX] [--effect blur|pixelate]
//   taskset -c 0,1 bench_MosaicBrush    (two cores)

#include "BenchmarkRun.h"
#include "GraphicsScene.h"
#include "GraphicsView.h"
#include "MosaicRectItem.h"
#include "SelectAreaRectItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

#include <cstdio>
#include <vector>

namespace {

constexpr double kMoveStep = 4; // pixels between two move events, as a quick hand sends them

void report(const char* label, std::vector<double> ms)
{
    const BenchmarkRun::Spread spread(std::move(ms));
    std::printf("%-46s min %8.2f ms  median %8.2f ms  p90 %8.2f ms  (n=%zu)\n", label, spread.min(), spread.at(0.5),
                spread.at(0.9), spread.count());
}

void repaint()
{
    // The scene's dirty regions, then the viewport's update request: the repaint a user sees.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void sendMouse(GraphicsView& view, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

// The stamp as the scene made it before: the same steps, each setter processing at once.
void addStampAsBefore(GraphicsScene& scene, const QPointF& point)
{
    SelectAreaRectItem* selection = scene.selectAreaRectItem;
    const int diameter = selection->mosaicBrushSize();
    auto* stamp = new MosaicRectItem(5);
    stamp->setImage(scene.desktopImage);
    stamp->calculateMosaic();
    const auto eager = [stamp](auto&& set) {
        set();
        stamp->calculateMosaic();
    };
    const AnnotationToolStyle& style = selection->toolStyle;
    eager([&] { stamp->setTileSize(std::clamp(style.mosaicBrushSize, 1, 80)); });
    eager([&] { stamp->setEffectMode(style.mosaicEffectMode == 1 ? MosaicRectItem::Blur : MosaicRectItem::Pixelate); });
    eager([&] { stamp->setBlurStrength(std::clamp(style.mosaicBlurStrength, 2, 64)); });
    eager([&] { stamp->setTileSize(diameter); });
    stamp->setRect(QRectF(point.x() - diameter / 2.0, point.y() - diameter / 2.0, diameter, diameter));
    stamp->completeCreateEvent();
    stamp->setAcceptHoverEvents(false);
    stamp->setAcceptedMouseButtons(Qt::NoButton);
    stamp->setFlag(QGraphicsItem::ItemIsSelectable, false);
    scene.addItem(stamp);
    scene.mosaicPenStampItems.append(stamp);
}

} // namespace

int main(int argc, char** argv)
{
    const QRect desktop(0, 0, 1920, 1080);
    BenchmarkRun run(argc, argv);
    if (!run.startDisplay(desktop.width(), desktop.height()))
        return 1;
    QApplication app(argc, argv);
    const int runs = run.runs(3);
    const double length = double(run.number(QStringLiteral("--length"), 120));
    const bool blur = run.value(QStringLiteral("--effect"), QStringLiteral("blur")) != QLatin1String("pixelate");

    GraphicsScene scene(nullptr, nullptr);
    scene.captureDesktop();
    GraphicsView view(&scene);
    view.setViewRect(scene.desktopRect);
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the overlay was not exposed\n");
        return 1;
    }
    scene.applyPresetSelectionRect(QRectF(desktop), false);
    SelectAreaRectItem* selection = scene.selectAreaRectItem;
    selection->toolStyle.mosaicShapeMode = 1;
    selection->toolStyle.mosaicBrushSize = 10;
    selection->toolStyle.mosaicEffectMode = blur ? 1 : 0;
    scene.requestDrawMode(StateMachine::AllowDraw, StateMachine::MosaicTool);
    QTest::qWait(200);

    const QPointF from(700, 500);
    const QPointF to = from + QPointF(length, length / 3);
    const int moves = std::max(1, int(QLineF(from, to).length() / kMoveStep));
    const auto pointAt = [&](int i) { return from + (to - from) * (double(i) / moves); };

    // Before: the stamps the scene lays on this path, made the old way, then the repaint.
    std::vector<double> before;
    int stampsBefore = 0;
    for (int r = 0; r < runs; ++r) {
        MosaicRectItem::releaseProcessedCache();
        before.push_back(BenchmarkRun::milliseconds([&] {
            const double spacing = std::max(1.0, 0.35 * selection->mosaicBrushSize());
            addStampAsBefore(scene, from);
            QPointF last = from;
            for (int i = 1; i <= moves; ++i) {
                const QPointF p = pointAt(i);
                const QLineF segment(last, p);
                const int count = int(segment.length() / spacing);
                for (int k = 1; k <= count; ++k)
                    addStampAsBefore(scene, last + (p - last) * (k * spacing / segment.length()));
                if (count > 0)
                    last = last + (p - last) * (count * spacing / segment.length());
            }
            repaint();
        }));
        stampsBefore = scene.mosaicPenStampItems.size();
        scene.clearDrawItems();
        repaint();
    }

    // Now: the real stroke through the view, timed whole and from the release to the repaint.
    std::vector<double> now;
    std::vector<double> release;
    std::vector<double> worstMove;
    int stamps = 0;
    for (int r = 0; r < runs; ++r) {
        MosaicRectItem::releaseProcessedCache();
        double slowest = 0;
        QElapsedTimer whole;
        whole.start();
        sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
        repaint();
        for (int i = 1; i <= moves; ++i) {
            slowest = std::max(slowest, BenchmarkRun::milliseconds([&] {
                sendMouse(view, QEvent::MouseMove, pointAt(i), Qt::LeftButton);
                repaint();
            }));
        }
        stamps = scene.mosaicPenStampItems.size(); // the release gathers them into one stroke
        release.push_back(BenchmarkRun::milliseconds([&] {
            sendMouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
            repaint();
        }));
        now.push_back(whole.nsecsElapsed() / 1e6);
        worstMove.push_back(slowest);
        scene.clearDrawItems();
        repaint();
        scene.requestDrawMode(StateMachine::AllowDraw, StateMachine::MosaicTool);
    }

    std::printf("mosaic brush (%s, 10 px) stroke of %.0f px, %d moves, %d stamps (%d before), 1920x1080 selection, "
                "%d cores\n",
                blur ? "blur" : "pixelate", QLineF(from, to).length(), moves, stamps, stampsBefore, BenchmarkRun::cores());
    report("before: stroke, stamps made eagerly", std::move(before));
    report("now: stroke through the view", std::move(now));
    report("now: slowest move incl. repaint", std::move(worstMove));
    report("now: release to repainted", std::move(release));
    return 0;
}
