#pragma once

#include <QBrush>
#include <QGraphicsItem>

// The dark shade over the frozen desktop, with one hole: the framed window or the selection.
// Moving the hole repaints only where the hole was and where it is now; a path item would
// repaint the whole desktop on every change, and a hover frame changes on many mouse moves.
class CaptureShadeItem : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 20 };

    explicit CaptureShadeItem(const QRectF& desktop, QGraphicsItem* parent = nullptr);

    int type() const override { return Type; }
    void setDesktopRect(const QRectF& desktop);
    // An empty rectangle shades the whole desktop.
    void setHole(const QRectF& hole);
    QRectF hole() const { return m_hole; }
    QBrush brush() const { return m_brush; }

    QRectF boundingRect() const override { return m_desktop; }
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF m_desktop;
    QRectF m_hole;
    QBrush m_brush;
};
