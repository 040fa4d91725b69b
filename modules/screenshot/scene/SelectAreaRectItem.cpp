#include "SelectAreaRectItem.h"

#include "AnnotationToolBarHost.h"
#include "GraphicsScene.h"
#include "MainToolBar.h"
#include "OcrSessionController.h"
#include "SelectAreaLongStitchConfig.h"
#include "ScreenshotToolSettings.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QGraphicsProxyWidget>
#include <QPen>
#include <QTimer>
#include <QUuid>

SelectAreaRectItem::SelectAreaRectItem(const QRectF& rect, QGraphicsItem* parent)
    : QGraphicsRectItem(rect, parent)
    , m_styleState(std::make_unique<AnnotationToolStyleState>(this))
    , m_toolBarHost(std::make_unique<AnnotationToolBarHost>(this))
    , m_lifetimeToken(QSharedPointer<int>::create(0))
    , m_layoutAliveToken(QSharedPointer<int>::create(0))
    , m_ocrController(std::make_unique<OcrSessionController>(this))
{
    const ScreenshotToolSettings& stored = screenshotToolSettings();
    toolStyle.rectStrokeWidth = stored.rectStrokeWidth;
    toolStyle.rectStrokeColor = stored.rectStrokeColor;
    toolStyle.ellipseStrokeWidth = stored.ellipseStrokeWidth;
    toolStyle.ellipseStrokeColor = stored.ellipseStrokeColor;
    toolStyle.arrowStrokeWidth = stored.arrowStrokeWidth;
    toolStyle.arrowStrokeColor = stored.arrowStrokeColor;
    toolStyle.penStrokeWidth = stored.penStrokeWidth;
    toolStyle.penStrokeColor = stored.penStrokeColor;
    toolStyle.textBold = stored.textBold;
    toolStyle.textHighlight = stored.textHighlight;
    toolStyle.textFontFamily = stored.textFontFamily;
    toolStyle.textFontSize = stored.textFontSize;
    toolStyle.textColor = stored.textColor;
    toolStyle.serialFontSize = stored.serialFontSize;
    toolStyle.serialFillColor = stored.serialFillColor;
    toolStyle.mosaicShapeMode = stored.mosaicShapeMode;
    toolStyle.mosaicBrushSize = stored.mosaicBrushSize;
    toolStyle.mosaicEffectMode = stored.mosaicEffectMode;
    toolStyle.mosaicBlurStrength = stored.mosaicBlurStrength;
    toolStyle.eraserShapeMode = stored.eraserShapeMode;
    toolStyle.eraserBrushSize = stored.eraserBrushSize;
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    setPen(QPen(QColor(0x33, 0x88, 0xff), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    setBrush(Qt::transparent);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithBraces);
    setData(kItemKindKey, static_cast<int>(AnnotationKind::SelectArea));
    setData(kItemUuidKey, uuid);
    const qreal d = m_handleDiameter;
    for (int i = 0; i < 8; ++i) {
        auto* handle = new DragEllipseItem(i, -d / 2, -d / 2, d, d, this);
        handle->setData(kItemUuidKey, uuid);
        m_dragHandles.append(handle);
    }
    updateDragItem();
}

SelectAreaRectItem::~SelectAreaRectItem()
{
    m_toolBarHost->destroyToolBarsNow(nullptr);
    m_layoutAliveToken.reset();
}

GraphicsScene* SelectAreaRectItem::graphicsScene() const
{
    return dynamic_cast<GraphicsScene*>(scene());
}

QRectF SelectAreaRectItem::boundingRect() const
{
    return rect().normalized();
}

void SelectAreaRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    if (m_toolBarsDestroyed)
        return;
    if (rect() != m_lastLaidOutRect) {
        updateDragItem();
        m_lastLaidOutRect = rect();
    }
    QGraphicsRectItem::paint(painter, option, widget);
}

bool SelectAreaRectItem::hasSelection() const
{
    const QRectF r = rect().normalized();
    return isVisible() && r.width() >= 1 && r.height() >= 1;
}

QRectF SelectAreaRectItem::sceneSelectionRect() const
{
    return mapRectToScene(rect()).normalized();
}

QRect SelectAreaRectItem::selectedGlobalRect() const
{
    // Rounding the corners separately would make the rectangle one pixel too large whenever
    // both edges round outwards.
    const QRectF r = sceneSelectionRect();
    return QRect(QPoint(qRound(r.x()), qRound(r.y())), QSize(qRound(r.width()), qRound(r.height())));
}

QPixmap SelectAreaRectItem::effectiveCapturePixmap() const
{
    GraphicsScene* s = graphicsScene();
    if (!s)
        return {};
    const QRect area = selectedGlobalRect();
    return QPixmap::fromImage(s->composeSelectionImage(area));
}

void SelectAreaRectItem::prepareForReuse(const QRectF& r)
{
    SerialNumberItem* candidate = toolStyle.serialStyleCandidate;
    m_styleState->clearToolBarTargets();
    toolStyle.serialStyleCandidate = candidate;
    for (bool* active : {&toolStyle.rectToolActive, &toolStyle.ellipseToolActive, &toolStyle.arrowToolActive,
                         &toolStyle.textToolActive, &toolStyle.serialToolActive, &toolStyle.mosaicToolActive,
                         &toolStyle.eraserToolActive, &toolStyle.penToolActive})
        *active = false;
    setAspectRatioLocked(false, 0);
    hideToolBarsForReuse();
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setSelected(false);
    setVisible(true);
    setRect(r);
    updateDragItem();
    m_lastLaidOutRect = rect();
    syncSelectionHandlesVisibility();
    for (DragEllipseItem* handle : m_dragHandles)
        handle->setIsAllowDrag(StateMachine::DragInhibited);
}

void SelectAreaRectItem::teardownBeforeSceneRemoval(GraphicsScene* scene)
{
    m_ocrController->teardown();
    m_toolBarHost->destroyToolBarsNow(scene);
}

void SelectAreaRectItem::destroyToolBarsNow(GraphicsScene* scene)
{
    m_toolBarHost->destroyToolBarsNow(scene);
}

void SelectAreaRectItem::placeHandles()
{
    const QRectF r = rect();
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const qreal cx = x + w / 2, cy = y + h / 2;
    const QPointF points[8] = {{x, y}, {cx, y}, {x + w, y}, {x + w, cy}, {x + w, y + h}, {cx, y + h}, {x, y + h}, {x, cy}};
    // Inverted rectangles flip the diagonal cursors.
    const bool flipped = (w < 0) != (h < 0);
    const Qt::CursorShape mainDiagonal = flipped ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor;
    const Qt::CursorShape otherDiagonal = flipped ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    const Qt::CursorShape cursors[8] = {mainDiagonal, Qt::SizeVerCursor, otherDiagonal, Qt::SizeHorCursor,
                                        mainDiagonal, Qt::SizeVerCursor, otherDiagonal, Qt::SizeHorCursor};
    for (int i = 0; i < m_dragHandles.size() && i < 8; ++i) {
        m_dragHandles[i]->setPos(points[i]);
        m_dragHandles[i]->setCursor(cursors[i]);
    }
}

void SelectAreaRectItem::updateDragItem()
{
    if (m_dragHandles.size() < 8)
        return;
    placeHandles();
}

void SelectAreaRectItem::syncSelectionHandlesVisibility()
{
    for (DragEllipseItem* handle : m_dragHandles) {
        handle->setVisible(true);
        handle->setAcceptedMouseButtons(Qt::LeftButton);
        handle->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    }
}

void SelectAreaRectItem::moveDragEvent(const QPointF& delta, DragEllipseItem::Position position)
{
    QRectF r = rect().normalized();
    const qreal dx = delta.x(), dy = delta.y();
    if (!m_aspectLocked) {
        switch (position) {
        case DragEllipseItem::TopLeft: r.setLeft(r.left() + dx); r.setTop(r.top() + dy); break;
        case DragEllipseItem::Top: r.setTop(r.top() + dy); break;
        case DragEllipseItem::TopRight: r.setTop(r.top() + dy); r.setRight(r.right() + dx); break;
        case DragEllipseItem::Right: r.setRight(r.right() + dx); break;
        case DragEllipseItem::BottomRight: r.setRight(r.right() + dx); r.setBottom(r.bottom() + dy); break;
        case DragEllipseItem::Bottom: r.setBottom(r.bottom() + dy); break;
        case DragEllipseItem::BottomLeft: r.setLeft(r.left() + dx); r.setBottom(r.bottom() + dy); break;
        case DragEllipseItem::Left: r.setLeft(r.left() + dx); break;
        default: break;
        }
    } else {
        const double a = m_aspectRatio;
        const double m = m_aspectMinSide;
        const qreal left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
        const qreal cx = r.center().x(), cy = r.center().y();
        using SelectAreaLongStitchConfig::rectFromAnchorAndOpposite;
        switch (position) {
        case DragEllipseItem::TopLeft:
            r = rectFromAnchorAndOpposite(r.bottomRight(), r.topLeft() + delta, a, m);
            break;
        case DragEllipseItem::TopRight:
            r = rectFromAnchorAndOpposite(r.bottomLeft(), r.topRight() + delta, a, m);
            break;
        case DragEllipseItem::BottomRight:
            r = rectFromAnchorAndOpposite(r.topLeft(), r.bottomRight() + delta, a, m);
            break;
        case DragEllipseItem::BottomLeft:
            r = rectFromAnchorAndOpposite(r.topRight(), r.bottomLeft() + delta, a, m);
            break;
        case DragEllipseItem::Top:
        case DragEllipseItem::Bottom: {
            const double h0 = position == DragEllipseItem::Top ? bottom - (top + dy) : bottom + dy - top;
            const double w = std::max(m, std::max(m, h0) * a);
            const double h = w / a;
            r = position == DragEllipseItem::Top ? QRectF(cx + dx - w / 2, bottom - h, w, h)
                                                 : QRectF(cx + dx - w / 2, top, w, h);
            r = r.normalized();
            break;
        }
        case DragEllipseItem::Right:
        case DragEllipseItem::Left: {
            const double w0 = position == DragEllipseItem::Right ? right + dx - left : right - (left + dx);
            const double h = std::max(m, std::max(m, w0) / a);
            const double w = a * h;
            r = position == DragEllipseItem::Right ? QRectF(left, cy + dy - h / 2, w, h)
                                                   : QRectF(right - w, cy + dy - h / 2, w, h);
            r = r.normalized();
            break;
        }
        default:
            break;
        }
    }
    setRect(r);
    updateDragItem();
    m_lastLaidOutRect = rect();
    if (GraphicsScene* s = graphicsScene())
        s->selectAreaChangeEvent();
}

void SelectAreaRectItem::setAspectRatioLocked(bool locked, double ratio)
{
    m_aspectLocked = locked;
    if (!locked)
        return;
    if (ratio <= 0 && rect().height() > 1e-9)
        ratio = rect().width() / rect().height();
    m_aspectRatio = ratio > 0 ? ratio : 1.0;
}

void SelectAreaRectItem::applySelectionAspectRatio(bool lock, double ratio)
{
    if (lock) {
        const QRectF r = rect().normalized();
        if (!isVisible() || r.width() < 1 || r.height() < 1)
            return;
        if (ratio <= 0) {
            qWarning() << "[Screenshot] applySelectionAspectRatio aborted: invalid ratio" << ratio;
            return;
        }
        const double m = m_aspectMinSide;
        const double w0 = std::max(m, r.width());
        const double h0 = w0 / ratio;
        const double w = h0 < m ? m * ratio : w0;
        const double h = h0 < m ? m : h0;
        QRectF next(r.left(), r.top(), w, h);
        if (scene()) {
            const QRectF s = scene()->sceneRect();
            if (next.right() > s.right())
                next.moveLeft(s.right() - w);
            if (next.bottom() > s.bottom())
                next.moveTop(s.bottom() - h);
            if (next.left() < s.left())
                next.moveLeft(s.left());
            if (next.top() < s.top())
                next.moveTop(s.top());
        }
        prepareGeometryChange();
        setRect(next.normalized());
        m_aspectLocked = true;
        m_aspectRatio = ratio;
    } else {
        m_aspectLocked = false;
    }
    updateDragItem();
    m_lastLaidOutRect = rect();
    if (GraphicsScene* s = graphicsScene())
        s->selectAreaChangeEvent();
}

QVariant SelectAreaRectItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionChange && scene()) {
        if (GraphicsScene* s = graphicsScene())
            s->selectAreaChangeEvent();
        QPointF p = value.toPointF();
        const QRectF moved = mapRectToScene(rect().normalized()).translated(p - pos());
        const QRectF bounds = scene()->sceneRect();
        if (!bounds.contains(moved)) {
            if (moved.right() > bounds.right())
                p.rx() += bounds.right() - moved.right();
            else if (moved.left() < bounds.left())
                p.rx() += bounds.left() - moved.left();
            if (moved.bottom() > bounds.bottom())
                p.ry() += bounds.bottom() - moved.bottom();
            else if (moved.top() < bounds.top())
                p.ry() += bounds.top() - moved.top();
        }
        return p;
    }
    if ((change == ItemPositionHasChanged || change == ItemScenePositionHasChanged || change == ItemTransformHasChanged)
        && scene()) {
        if (GraphicsScene* s = graphicsScene())
            s->selectAreaChangeEvent();
    }
    return QGraphicsRectItem::itemChange(change, value);
}
