/*
 * Lets a test work a whole capture scene without a view: it takes the desktop, sets a selection
 * and feeds mouse events straight to the scene. press, move, release and drag all go through send,
 * which remembers the last and the pressed position between calls. A press therefore has to come
 * before the moves and release that belong to it.
 */
#pragma once

#include "CaptureSceneFixture.h"
#include "GraphicsScene.h"
#include "SelectAreaRectItem.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>

// A capture scene over a desktop of one colour (or the fake's pattern) with a selection, driven
// by scene mouse events the way a view delivers them.
struct AnnotationScene
{
    FakeDetectService detect;
    // Takes the address of detect, so it stays declared after it: members are destroyed in reverse
    // order.
    GraphicsScene scene{nullptr, &detect};

    // An empty selection leaves the scene choosing, as a capture starts.
    explicit AnnotationScene(const QRectF& selection = QRectF(100, 100, 400, 300))
    {
        scene.captureDesktop();
        if (!selection.isEmpty())
            scene.applyPresetSelectionRect(selection, false);
    }

    void send(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(at);
        if (type == QEvent::GraphicsSceneMousePress)
            m_down = at;
        // m_down is already updated here, so a press carries its own position.
        event.setButtonDownScenePos(Qt::LeftButton, m_down);
        event.setButtonDownScreenPos(Qt::LeftButton, m_down.toPoint());
        event.setLastScenePos(m_last);
        event.setScreenPos(at.toPoint());
        event.setButton(button);
        event.setButtons(buttons);
        QApplication::sendEvent(&scene, &event);
        m_last = at;
    }
    void press(const QPointF& at) { send(QEvent::GraphicsSceneMousePress, at, Qt::LeftButton, Qt::LeftButton); }
    void move(const QPointF& at, bool held = true)
    {
        send(QEvent::GraphicsSceneMouseMove, at, Qt::NoButton, held ? Qt::LeftButton : Qt::NoButton);
    }
    void release(const QPointF& at) { send(QEvent::GraphicsSceneMouseRelease, at, Qt::LeftButton, Qt::NoButton); }
    void drag(const QPointF& from, const QPointF& to, int steps = 4)
    {
        press(from);
        // With 4 steps the moves land at a quarter, half, three quarters and the end.
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * (double(i) / steps));
        release(to);
    }
    void chooseTool(int tool) { scene.requestDrawMode(StateMachine::AllowDraw, tool); }
    QImage exported() { return scene.composeSelectionImage(scene.selectAreaRectItem->selectedGlobalRect()); }

private:
    QPointF m_last;
    QPointF m_down;
};
