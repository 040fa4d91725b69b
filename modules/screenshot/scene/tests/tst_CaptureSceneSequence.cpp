// A capture session worked at random, as a user might: every kind of annotation placed, labelled,
// picked, moved, resized, taken back, deleted, cleared and rubbed out, the selection dragged and
// resized, copies made, with the overlay view painting after every step. A removed item that a
// paint can still reach ends the run.

#include "CaptureOverlayFixture.h"
#include "CaptureSceneFixture.h"

#include "DragEllipseItem.h"
#include "SerialNumberItem.h"
#include "TextItem.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Step {
    Place,        // a new annotation with one of the eight tools, box or brush
    Label,        // text typed into the newest text or marker
    Pick,         // a click with no tool chosen
    Move,         // a drag that starts on an annotation
    Resize,       // a drag that starts on a handle of the picked annotation
    Undo,         // Ctrl+Z
    UndoButton,   // the main tool bar's undo
    Delete,       // the Delete key
    Clear,        // the eraser bar's clear, answered yes
    SelectionDrag,
    HandleDrag,   // one of the selection's eight handles
    Copy,         // Ctrl+C: the composed picture on the clipboard
};

struct Weighted {
    Step step;
    int weight;
};

// Placing and taking back come most often: they are what leaves and removes items.
constexpr Weighted kSteps[] = {
    {Step::Place, 30}, {Step::Label, 6}, {Step::Pick, 6},       {Step::Move, 6},          {Step::Resize, 6},
    {Step::Undo, 14},  {Step::UndoButton, 5}, {Step::Delete, 8}, {Step::Clear, 2},        {Step::SelectionDrag, 4},
    {Step::HandleDrag, 4}, {Step::Copy, 2},
};

constexpr int kTools[] = {StateMachine::RectTool,   StateMachine::EllipseTool, StateMachine::ArrowTool,
                          StateMachine::PenTool,    StateMachine::TextTool,    StateMachine::SerialTool,
                          StateMachine::EraserTool, StateMachine::MosaicTool};

} // namespace

class tst_CaptureSceneSequence : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeScreenGrabber> m_grabber;
    // Tool choices are written to the settings file; the run keeps its own.
    QTemporaryDir m_appRoot;

    QRandomGenerator m_random;
    CaptureOverlayFixture* m_capture = nullptr;
    QStringList m_trail;

    QWidget* viewport() const { return m_capture->view->viewport(); }
    GraphicsScene& scene() const { return m_capture->scene; }
    QRectF selection() const { return scene().selectAreaRectItem->sceneSelectionRect(); }

    int below(int bound) { return int(m_random.bounded(quint32(bound))); }
    // Mostly inside the selection, now and then beside it: annotations may be dragged past it.
    QPoint somewhere()
    {
        const QRect inner = selection().toAlignedRect().adjusted(2, 2, -2, -2);
        const QRect around = inner.adjusted(-60, -60, 60, 60) & scene().desktopRect;
        const QRect area = below(5) == 0 ? around : inner;
        return {area.left() + below(std::max(1, area.width())), area.top() + below(std::max(1, area.height()))};
    }

    void drag(const QPoint& from, const QPoint& to)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
        const int moves = 1 + below(4);
        for (int i = 1; i <= moves; ++i)
            QTest::mouseMove(viewport(), from + (to - from) * i / moves);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
    }

    void click(const QPoint& at) { drag(at, at); }

    QGraphicsItem* randomEntry()
    {
        scene().pruneStaleItemPointers();
        const QList<QGraphicsItem*>& entries = scene().m_itemList;
        return entries.isEmpty() ? nullptr : entries.at(below(int(entries.size())));
    }

    QPoint centreOf(const QGraphicsItem* item) const
    {
        return item->sceneBoundingRect().center().toPoint();
    }

    void place()
    {
        const int tool = kTools[below(int(std::size(kTools)))];
        // Box or brush; a brush stroke lays a stamp every few pixels, so it stays short.
        const bool brush = below(2) == 1;
        if (tool == StateMachine::EraserTool)
            scene().selectAreaRectItem->toolStyle.eraserShapeMode = brush;
        if (tool == StateMachine::MosaicTool)
            scene().selectAreaRectItem->toolStyle.mosaicShapeMode = brush;
        scene().requestDrawMode(StateMachine::AllowDraw, tool);
        const QPoint from = somewhere();
        if (tool == StateMachine::TextTool || tool == StateMachine::SerialTool) {
            click(from);
            m_trail << QStringLiteral("place %1 at %2,%3").arg(tool).arg(from.x()).arg(from.y());
            return;
        }
        const bool stamps = brush && (tool == StateMachine::EraserTool || tool == StateMachine::MosaicTool);
        const QPoint to = stamps           ? from + QPoint(below(30), below(30) - 15)
                          : below(3) == 0 ? somewhere()
                                          : from + QPoint(below(120) - 40, below(90) - 30);
        drag(from, to);
        m_trail << QStringLiteral("place %1 %2,%3 to %4,%5").arg(tool).arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y());
    }

    void label()
    {
        // The newest text or marker, its editor opened again (a double click on a text, a click on a
        // marker's label) when it was closed.
        for (int i = int(scene().m_itemList.size()) - 1; i >= 0; --i) {
            QGraphicsItem* entry = scene().m_itemList.at(i);
            if (entry->type() == TextItem::Type && !static_cast<TextItem*>(entry)->isEditing())
                static_cast<TextItem*>(entry)->beginTextEdit();
            else if (entry->type() == SerialNumberItem::Type && !static_cast<SerialNumberItem*>(entry)->isTextEditorVisible())
                static_cast<SerialNumberItem*>(entry)->beginTextEdit();
            else if (entry->type() != TextItem::Type && entry->type() != SerialNumberItem::Type)
                continue;
            const QString typed = QStringLiteral("Step %1").arg(below(1000)).left(1 + below(8));
            QTest::keyClicks(m_capture->view, typed);
            if (below(3) == 0)
                QTest::keyClick(m_capture->view, Qt::Key_Backspace);
            m_trail << QStringLiteral("label %1 with %2").arg(i).arg(typed);
            return;
        }
        m_trail << QStringLiteral("label: none");
    }

    void pick()
    {
        scene().requestDrawMode(StateMachine::Idle, StateMachine::Idle);
        QGraphicsItem* entry = randomEntry();
        const QPoint at = entry && below(4) ? centreOf(entry) : somewhere();
        click(at);
        m_trail << QStringLiteral("pick at %1,%2").arg(at.x()).arg(at.y());
    }

    void move()
    {
        scene().requestDrawMode(StateMachine::Idle, StateMachine::Idle);
        QGraphicsItem* entry = randomEntry();
        const QPoint from = entry ? centreOf(entry) : somewhere();
        const QPoint to = from + QPoint(below(100) - 50, below(100) - 50);
        drag(from, to);
        m_trail << QStringLiteral("move %1,%2 to %3,%4").arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y());
    }

    void resize()
    {
        scene().requestDrawMode(StateMachine::Idle, StateMachine::Idle);
        QGraphicsItem* entry = randomEntry();
        QList<QGraphicsItem*> handles;
        if (entry) {
            click(centreOf(entry));
            for (QGraphicsItem* child : entry->childItems()) {
                if (child->type() == DragEllipseItem::Type && child->isVisible())
                    handles << child;
            }
        }
        if (handles.isEmpty()) {
            m_trail << QStringLiteral("resize: no handle");
            return;
        }
        const QPoint from = handles.at(below(int(handles.size())))->scenePos().toPoint();
        const QPoint to = from + QPoint(below(80) - 40, below(80) - 40);
        drag(from, to);
        m_trail << QStringLiteral("resize %1,%2 to %3,%4").arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y());
    }

    void selectionDrag()
    {
        scene().requestDrawMode(StateMachine::Idle, StateMachine::Idle);
        const QPoint from = selection().center().toPoint() + QPoint(below(40) - 20, below(40) - 20);
        const QPoint to = from + QPoint(below(160) - 80, below(120) - 60);
        drag(from, to);
        m_trail << QStringLiteral("selection drag %1,%2 to %3,%4").arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y());
    }

    void handleDrag()
    {
        const QList<DragEllipseItem*>& handles = scene().selectAreaRectItem->dragHandles();
        const QPoint from = handles.at(below(int(handles.size())))->scenePos().toPoint();
        // Never so small that the selection vanishes under its own handles.
        QPoint to = from + QPoint(below(120) - 60, below(120) - 60);
        drag(from, to);
        const QRectF now = selection();
        if (now.width() < 120 || now.height() < 90)
            scene().applyPresetSelectionRect(QRectF(now.topLeft(), QSizeF(400, 300)) & scene().sceneRect(), false);
        m_trail << QStringLiteral("handle drag %1,%2 to %3,%4").arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y());
    }

    void run(Step step)
    {
        switch (step) {
        case Step::Place: place(); break;
        case Step::Label: label(); break;
        case Step::Pick: pick(); break;
        case Step::Move: move(); break;
        case Step::Resize: resize(); break;
        case Step::Undo:
            QTest::keyClick(m_capture->view, Qt::Key_Z, Qt::ControlModifier);
            m_trail << QStringLiteral("ctrl+z");
            break;
        case Step::UndoButton:
            scene().undoLastDrawItem();
            m_trail << QStringLiteral("undo button");
            break;
        case Step::Delete:
            QTest::keyClick(m_capture->view, Qt::Key_Delete);
            m_trail << QStringLiteral("delete");
            break;
        case Step::Clear:
            scene().clearDrawItems();
            m_trail << QStringLiteral("clear");
            break;
        case Step::SelectionDrag: selectionDrag(); break;
        case Step::HandleDrag: handleDrag(); break;
        case Step::Copy:
            QTest::keyClick(m_capture->view, Qt::Key_C, Qt::ControlModifier);
            m_trail << QStringLiteral("ctrl+c");
            break;
        }
    }

    Step randomStep()
    {
        int total = 0;
        for (const Weighted& w : kSteps)
            total += w.weight;
        int pick = below(total);
        for (const Weighted& w : kSteps) {
            if (pick < w.weight)
                return w.step;
            pick -= w.weight;
        }
        return Step::Place;
    }

    // The overlay repaints what the step changed, as it does between a user's steps.
    void paintView()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(screenshot_resources);
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_appRoot.isValid());
        qputenv("OPALYN_CI_TEST_APP_ROOT", m_appRoot.path().toUtf8());
        m_grabber = installFakeScreenGrabber();
    }

    void randomSteps_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("steps");
        for (const quint32 seed : {1u, 7u, 66u, 2024u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << 250;
    }

    void randomSteps()
    {
        QFETCH(quint32, seed);
        QFETCH(int, steps);
        m_random.seed(seed);
        m_trail.clear();
        auto capture = std::make_unique<CaptureOverlayFixture>(QRectF(200, 150, 400, 300));
        m_capture = capture.get();
        QVERIFY(QTest::qWaitForWindowExposed(m_capture->view));
        QSignalSpy undo(&scene(), &GraphicsScene::undoAvailabilityChanged);
        for (int i = 0; i < steps; ++i) {
            run(randomStep());
            paintView();
            // The undo button hears of every change: enabled exactly while something can be taken back.
            const bool enabled = !undo.isEmpty() && undo.last().first().toBool();
            if (enabled != scene().hasUndoableItems())
                QFAIL(qPrintable(QStringLiteral("undo button wrong after:\n") + m_trail.join(QLatin1Char('\n'))));
        }
        // Closing the capture takes every item that is left.
        m_capture = nullptr;
        capture.reset();
    }
};

QTEST_MAIN(tst_CaptureSceneSequence)
#include "tst_CaptureSceneSequence.moc"
