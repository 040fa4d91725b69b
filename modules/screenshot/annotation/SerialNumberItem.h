/*
 * Declares a scene item that does its own painting, hit testing and mouse handling, and keeps its
 * number, radius, font size and fill as plain fields. The label lives apart from these, in a box
 * item and a text item reached through pointers that start out null. Style, layout and preedit
 * text each have their own entry point.
 */
#pragma once

#include "StateMachine.h"

#include <QColor>
#include <QGraphicsItem>

class QGraphicsRectItem;
class QGraphicsTextItem;

// The numbered marker: a filled circle with its number, optionally followed by a short label in
// a dark bubble whose pointer touches the circle.
class SerialNumberItem : public QGraphicsItem
{
public:
    // UserType is 65536, so this is 65543. qgraphicsitem_cast compares this value, so another item
    // class with the same number would be mistaken for this one.
    enum { Type = QGraphicsItem::UserType + 7 };

    SerialNumberItem(int number, const QPointF& pos, QGraphicsItem* parent = nullptr);
    ~SerialNumberItem() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    int numberValue() const { return number; }
    double radiusValue() const { return radius; }
    void applyStyle(int fontSize, const QColor& fillColor);
    int fontSize() const { return m_fontSize; }
    QColor fillColor() const { return m_fillColor; }
    void updateLayout();
    void refreshTextLayout();
    void applySuffixTextStyle();
    void applySuffixTextColor() { applySuffixTextStyle(); }

    void scheduleBeginTextEdit();
    void beginTextEdit();
    void hideTextEditor();
    bool handleEditDeleteKey(int key);
    bool focusIsMovingToSerialToolBar() const;
    // Stores the string and nothing more: no layout or repaint follows from this call.
    void setImePreedit(const QString& text) { imePreedit = text; }
    bool isTextEditorVisible() const;
    bool suffixTextIsEmpty() const;
    QString suffixText() const;
    QRectF textEditorClipRect() const;
    bool isInteractionSafe() const;
    QGraphicsTextItem* suffixItem() const;

    // The parameter names tell the coordinate space: localPoint is in item coordinates, scenePoint
    // in scene coordinates. Both are QPointF, so the compiler will not notice a mix-up.
    bool hitTestCircle(const QPointF& localPoint) const;
    bool hitTestRegion(const QPointF& scenePoint) const;
    bool hitTestDragRegion(const QPointF& scenePoint) const;
    bool hitTestDragLocal(const QPointF& localPoint) const;
    void updateHoverCursor(const QPointF& localPoint);
    void clearMoveCursorFeedback();
    void resetMoveCursorFeedback() { clearMoveCursorFeedback(); }
    void edgeCheckEvent(MouseEventType type, const QPointF& scenePoint);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    // Gives the label's editor class access to the private fields below, so changing them can
    // affect that class too.
    friend class SerialEditableTextItem;
    QRectF mappedBox() const;

    int number;
    double radius = 14;
    int m_fontSize = 16;
    QColor m_fillColor = QColor(QStringLiteral("#FF4D4F"));
    QColor numberColor = QColor(QStringLiteral("#F1FAEE"));
    // Null until assigned; code that can run earlier has to test for it.
    QGraphicsRectItem* suffixBox = nullptr;
    QGraphicsTextItem* suffixTextItem = nullptr;
    QRectF textHitRect;
    QRectF regionRect;
    QRectF dragRect;
    bool moveCursorFeedback = false;
    bool clickPending = false;
    QString imePreedit;
    QPointF pressPos;
};
