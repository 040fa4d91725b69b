#include "OutsideSelectionShade.h"

#include "AnnotationSceneHost.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

OutsideSelectionShade::OutsideSelectionShade(QGraphicsItem* item)
    : m_item(item)
{
}

void OutsideSelectionShade::install(QGraphicsItem* item)
{
    item->setGraphicsEffect(new OutsideSelectionShade(item));
}

void OutsideSelectionShade::draw(QPainter* painter)
{
    AnnotationSceneHost* host = AnnotationSceneHost::of(m_item->scene());
    const QRectF bright = host ? host->unshadedAnnotationArea() : QRectF();
    if (bright.isEmpty() || bright.contains(m_item->mapRectToScene(sourceBoundingRect(Qt::LogicalCoordinates)))) {
        drawSource(painter);
        return;
    }
    // The item as it would be drawn, in device pixels, then twice: as it is inside the bright
    // area, and with the shade laid over its own pixels outside it.
    const QTransform itemToDevice = painter->worldTransform();
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    // A copy of its own: an image taken from a pixmap may share the pixmap's pixels.
    QImage shaded(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
    shaded.setDevicePixelRatio(pixmap.devicePixelRatio());
    shaded.fill(Qt::transparent);
    {
        QPainter veil(&shaded);
        veil.drawPixmap(0, 0, pixmap);
        veil.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        veil.fillRect(QRectF(QPointF(0, 0), QSizeF(pixmap.size()) / pixmap.devicePixelRatio()), host->annotationShade());
    }
    QPainterPath inside;
    inside.addRect(bright);
    inside = (m_item->sceneTransform().inverted() * itemToDevice).map(inside);
    QPainterPath whole;
    whole.addRect(QRectF(offset, QSizeF(pixmap.size()) / pixmap.devicePixelRatio()));

    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setClipPath(whole.subtracted(inside), Qt::IntersectClip);
    painter->drawImage(offset, shaded);
    painter->restore();
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setClipPath(inside, Qt::IntersectClip);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
