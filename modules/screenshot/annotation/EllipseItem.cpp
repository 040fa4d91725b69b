#include "EllipseItem.h"

#include "AnnotationHandleGeometry.h"
#include "GraphicsScene.h"
#include "ScreenshotStyle.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QStyleOptionGraphicsItem>
#include <QUuid>

EllipseItem::EllipseItem(const QRectF& rect, QGraphicsItem* parent)
    : QGraphicsEllipseItem(rect, parent)
{
    QGraphicsEllipseItem::setPen(QPen(QBrush(Qt::red), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);
    const QString uuid = QUuid::createUuid().toString();
    setData(kItemKindKey, int(AnnotationKind::Ellipse));
    setData(kItemUuidKey, uuid);
    const double d = handleDiameter;
    for (int i = 0; i < handleCount; ++i) {
        auto* handle = new DragEllipseItem(i, -d / 2, -d / 2, d, d, this);
        handle->setData(kItemUuidKey, uuid);
        handle->hide();
        dragItems.append(handle);
    }
}

EllipseItem::~EllipseItem() = default;

QRectF EllipseItem::boundingRect() const
{
    const QPen p = pen();
    double m = (p.style() != Qt::NoPen && p.widthF() > 0) ? p.widthF() / 2 : 0;
    if (showSelectionOuterBorder())
        m += 1;
    const QRectF r = rect().normalized();
    return m > 0 ? r.adjusted(-m, -m, m, m) : r;
}

bool EllipseItem::showSelectionOuterBorder() const
{
    return isSelected() || handlesShown();
}

QVariant EllipseItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == QGraphicsItem::ItemSelectedHasChanged) {
        prepareGeometryChange();
        update();
    }
    return QGraphicsEllipseItem::itemChange(change, value);
}

QPainterPath EllipseItem::shape() const
{
    QPainterPath outline;
    outline.addEllipse(rect().normalized());
    QPainterPathStroker stroker;
    stroker.setWidth(2 * hitTolerance);
    stroker.setCapStyle(Qt::SquareCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(outline);
}

bool EllipseItem::contains(const QPointF& point) const
{
    return shape().contains(point);
}

void EllipseItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~QStyle::State_Selected;
    QGraphicsEllipseItem::paint(painter, &plain, widget);
    if (!(rect() == lastHandleRect)) {
        updateDragItem();
        lastHandleRect = rect();
    }
    if (!painter || GraphicsScene::isExportRendering(scene()))
        return;
    const QPen itemPen = pen();
    if (showSelectionOuterBorder() && itemPen.style() != Qt::NoPen && itemPen.color().isValid()) {
        const QRectF n = rect().normalized();
        const double l = n.left(), t = n.top(), r = n.right(), b = n.bottom();
        const double cx = n.center().x(), cy = n.center().y();
        const double g = handleDiameter * 0.5 + 1;
        painter->save();
        QPen border(itemPen.color(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        border.setCosmetic(true);
        painter->setPen(border);
        painter->setBrush(Qt::NoBrush);
        const QLineF lines[8] = {{l, t, cx - g, t}, {cx + g, t, r, t}, {l, b, cx - g, b}, {cx + g, b, r, b},
                                 {l, t, l, cy - g}, {l, cy + g, l, b}, {r, t, r, cy - g}, {r, cy + g, r, b}};
        painter->drawLines(lines, 8);
        painter->restore();
    } else if (data(kItemHoverKey).toInt() == 1) {
        painter->save();
        painter->setPen(QPen(QColor(QStringLiteral("#EDF2F4")), 2, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(rect());
        painter->restore();
    }
}

void EllipseItem::setPen(const QPen& pen)
{
    if (pen == this->pen())
        return;
    prepareGeometryChange();
    QGraphicsEllipseItem::setPen(pen);
    update();
}

void EllipseItem::updateDragItem()
{
    AnnotationHandleGeometry::placeHandles(dragItems, rect(), pen().color(), "EllipseItem");
}

void EllipseItem::moveDragEvent(const QPointF& delta, DragEllipseItem::Position position)
{
    QRectF r = rect();
    switch (position) {
    case DragEllipseItem::TopLeft: r.setTopLeft(r.topLeft() + delta); break;
    case DragEllipseItem::Top: r.setTop(r.top() + delta.y()); break;
    case DragEllipseItem::TopRight: r.setTopRight(r.topRight() + delta); break;
    case DragEllipseItem::Right: r.setRight(r.right() + delta.x()); break;
    case DragEllipseItem::BottomRight: r.setBottomRight(r.bottomRight() + delta); break;
    case DragEllipseItem::Bottom: r.setBottom(r.bottom() + delta.y()); break;
    case DragEllipseItem::BottomLeft: r.setBottomLeft(r.bottomLeft() + delta); break;
    case DragEllipseItem::Left: r.setLeft(r.left() + delta.x()); break;
    default: break;
    }
    qDebug() << "----------------------------" << r;
    setRect(r);
}

void EllipseItem::completeCreateEvent()
{
    for (int i = 0; i < dragItems.size(); ++i) {
        if (!dragItems[i]) {
            qWarning() << "[Screenshot][EllipseItem] null drag handle at index" << i;
            continue;
        }
        dragItems[i]->setIsAllowDrag(StateMachine::DragAllowed);
    }
}

bool EllipseItem::handlesShown() const
{
    return !dragItems.isEmpty() && dragItems.first() && dragItems.first()->isVisible();
}

bool EllipseItem::onBand(const QPointF& p) const
{
    const QRectF n = rect().normalized();
    const double a = n.width() / 2, b = n.height() / 2;
    if (a <= 0 || b <= 0)
        return false;
    const double u = (p.x() - (n.x() + a)) / a, v = (p.y() - (n.y() + b)) / b;
    return std::abs(u * u + v * v - 1) <= hitTolerance / std::max(a, b);
}

bool EllipseItem::hitTestEditRegion(const QPointF& scenePos)
{
    if (dragItems.isEmpty())
        return false;
    updateDragItem();
    const QPointF p = mapFromScene(scenePos);
    const QRectF n = rect().normalized();
    if (n.width() <= 0 || n.height() <= 0)
        return false;
    if (!handlesShown() || onBand(p))
        return onBand(p);
    const double pickRadius = handleDiameter * 0.5 + hitTolerance + 2;
    double nearest = std::numeric_limits<double>::max();
    for (DragEllipseItem* handle : dragItems) {
        if (!handle)
            continue;
        if (AnnotationHandleGeometry::inRotateRing(handle->position(), handle->pos(), p))
            return true;
        nearest = std::min(nearest, QLineF(handle->pos(), p).length());
    }
    return nearest <= pickRadius;
}

void EllipseItem::edgeCheckEvent(MouseEventType type, const QPointF& scenePos)
{
    const QPointF p = mapFromScene(scenePos);
    updateDragItem();
    const bool shown = handlesShown();
    const bool band = onBand(p);
    if (type == MouseEventType::Press) {
        const bool region = hitTestEditRegion(scenePos);
        setData(kItemHoverKey, region ? 1 : 2);
        DragEllipseItem* ringHandle = nullptr;
        if (shown) {
            for (DragEllipseItem* handle : dragItems) {
                if (handle && AnnotationHandleGeometry::inRotateRing(handle->position(), handle->pos(), p)) {
                    ringHandle = handle;
                    break;
                }
            }
        }
        setFlag(QGraphicsItem::ItemIsMovable, region);
        setSelected(region);
        for (DragEllipseItem* handle : dragItems) {
            if (handle)
                handle->setVisible(region);
        }
        prepareGeometryChange();
        if (ringHandle) {
            rotating = true;
            rotateHandle = ringHandle->position();
            const QPointF c = boundingRect().center();
            rotationCenter = mapToScene(c);
            rotationStartAngle = AnnotationHandleGeometry::angleDegrees(rotationCenter, scenePos);
            rotationStartValue = currentRotation = rotation();
            setTransformOriginPoint(c);
            const QCursor cursor = screenshotRotateCursor(rotateHandle, rotation());
            ringHandle->setCursor(cursor);
            AnnotationHandleGeometry::applySceneCursor(scene(), cursor, "EllipseItem");
        }
    } else if (type == MouseEventType::Move && rotating) {
        const double angle = AnnotationHandleGeometry::normalizeDeltaDegree(
            AnnotationHandleGeometry::angleDegrees(rotationCenter, scenePos) - rotationStartAngle);
        setRotation(rotationStartValue + angle);
        currentRotation = rotation();
        AnnotationHandleGeometry::applySceneCursor(scene(), screenshotRotateCursor(rotateHandle, rotation()), "EllipseItem");
    } else if (type == MouseEventType::Move) {
        setData(kItemHoverKey, band ? 1 : 2);
        if (!shown) {
            if (band)
                AnnotationHandleGeometry::applySceneCursor(scene(), Qt::SizeAllCursor, "EllipseItem");
        } else {
            DragEllipseItem* nearest = nullptr;
            double nearestDistance = std::numeric_limits<double>::max();
            bool ring = false;
            for (DragEllipseItem* handle : dragItems) {
                if (!handle)
                    continue;
                if (AnnotationHandleGeometry::inRotateRing(handle->position(), handle->pos(), p)) {
                    const QCursor cursor = screenshotRotateCursor(handle->position(), rotation());
                    handle->setCursor(cursor);
                    AnnotationHandleGeometry::applySceneCursor(scene(), cursor, "EllipseItem");
                    ring = true;
                    break;
                }
                const double d = QLineF(handle->pos(), p).length();
                if (d < nearestDistance) {
                    nearestDistance = d;
                    nearest = handle;
                }
            }
            if (!ring) {
                if (nearest && nearestDistance <= handleDiameter * 0.5 + hitTolerance + 2)
                    AnnotationHandleGeometry::applySceneCursor(scene(), QCursor(nearest->cursor().shape()), "EllipseItem");
                else if (band)
                    AnnotationHandleGeometry::applySceneCursor(scene(), Qt::SizeAllCursor, "EllipseItem");
            }
        }
        if ((QGuiApplication::mouseButtons() & Qt::LeftButton) && (flags() & QGraphicsItem::ItemIsMovable)) {
            if (!scene())
                qWarning() << "[Screenshot] EllipseItem: applySceneCursor aborted (scene null)";
            else
                AnnotationHandleGeometry::applySceneCursor(scene(), Qt::SizeAllCursor, "EllipseItem");
        }
    } else if (type == MouseEventType::Release && rotating) {
        const int code = rotateHandle;
        rotating = false;
        rotateHandle = -1;
        AnnotationHandleGeometry::applySceneCursor(scene(), screenshotRotateCursor(code, rotation()), "EllipseItem");
    }
    update();
}
