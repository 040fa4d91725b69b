#pragma once

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>

class QGraphicsItem;

// The moves, resizes and turns of finished annotations as steps of the undo history. A drag is
// one step, however many items it changed; undo takes back the newest step or the newest item,
// whichever came later. Items learn their place in that order (data key kItemHistoryKey) the
// first time the history sees them, which is always before any later step.
class AnnotationMoveHistory
{
public:
    // Before a press: where every listed item is.
    void beginGesture(const QList<QGraphicsItem*>& items);
    // After the release: one step for the items that changed place. True when one was recorded.
    bool endGesture(const QList<QGraphicsItem*>& items);
    // When the newest step came after `newestItem` (or there is no item), puts the items of that
    // step back where they were and returns true.
    bool undoStepNewerThan(const QList<QGraphicsItem*>& items, QGraphicsItem* newestItem);
    void clear();

private:
    struct Placement
    {
        QGraphicsItem* item = nullptr;
        quint64 stamp = 0;
        QPointF pos;
        QPointF origin;
        qreal rotation = 0;
        QRectF rect;
        QLineF line;
        bool sameAs(const Placement& other) const;
    };
    struct Step
    {
        quint64 sequence = 0;
        QList<Placement> placements;
    };

    void stampUnseen(const QList<QGraphicsItem*>& items);
    static Placement placementOf(QGraphicsItem* item);
    static void restore(const Placement& placement);
    static bool isLive(const Placement& placement, const QList<QGraphicsItem*>& items);

    quint64 m_sequence = 0;
    QList<Placement> m_before;
    QList<Step> m_steps;
};
