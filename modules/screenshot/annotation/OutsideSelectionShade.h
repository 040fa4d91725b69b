#pragma once

#include <QGraphicsEffect>

class QGraphicsItem;

// Draws the part of an annotation that lies outside the selection under the overlay's shade,
// as the desktop there is: only what shows bright is copied and saved. An item wholly inside,
// an export and a scene without a shade are drawn as they are.
class OutsideSelectionShade : public QGraphicsEffect
{
public:
    // Installs the effect on item, which owns it.
    static void install(QGraphicsItem* item);

protected:
    void draw(QPainter* painter) override;

private:
    explicit OutsideSelectionShade(QGraphicsItem* item);

    QGraphicsItem* m_item;
};
