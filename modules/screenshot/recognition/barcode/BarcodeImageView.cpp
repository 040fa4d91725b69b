/*
 * Paints a picture with a labelled box over each hit, and turns mouse input into selecting,
 * panning, zooming and menu requests. The inherited viewport holds the picture and maps boxes to
 * widget coordinates, for painting and hit testing alike. Clicks, the context menu and selectHit
 * all go through changeSelection, which repaints and reports, while the two setters change the
 * selection silently. The selected index stays either -1 or a valid position in m_hits. Set the
 * picture before its hits, because setSourcePixmap clears them.
 */
#include "BarcodeImageView.h"

#include "ScreenshotLanguage.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>

namespace {

const QColor kBackground(205, 205, 205);

// The two factors are reciprocal, 1.25 * 0.8 = 1, so a step in and a step out multiply back to the
// same scale.
constexpr double kWheelZoomIn = 1.25;
constexpr double kWheelZoomOut = 0.8;

} // namespace

BarcodeImageView::BarcodeImageView(QWidget* parent)
    : RecognitionImageView(parent, "barcodeImageView", "barcode")
{
}

// All three callbacks receive the position in m_hits, counted from 0, not the hit's 1-based index.
// An empty function is allowed, as each is checked before its call.
void BarcodeImageView::setOnHitSelected(std::function<void(int)> callback) { m_onHitSelected = std::move(callback); }
void BarcodeImageView::setOnCopyHitRequested(std::function<void(int)> callback)
{
    m_onCopyHitRequested = std::move(callback);
}
void BarcodeImageView::setOnOpenUrlRequested(std::function<void(int)> callback)
{
    m_onOpenUrlRequested = std::move(callback);
}

void BarcodeImageView::setSourcePixmap(const QPixmap& pixmap)
{
    m_viewport.setSource(pixmap);
    stopPan();
    // The old boxes are in pixels of the previous picture, so they must not outlive it. The
    // selection callback is not called for this reset.
    m_hits.clear();
    m_selectedIndex = -1;
    update();
    m_viewport.notifyScaleChanged();
}

void BarcodeImageView::setHits(const QList<BarcodeHit>& hits)
{
    m_hits = hits;
    // With selection 3 and two new hits the selection becomes 0; with no hits it becomes -1. A
    // caller that mirrors the selection has to read selectedIndex() afterwards.
    if (m_selectedIndex < 0 || m_selectedIndex >= m_hits.size())
        m_selectedIndex = m_hits.isEmpty() ? -1 : 0;
    update();
}

void BarcodeImageView::selectHit(int index)
{
    changeSelection(index);
}

void BarcodeImageView::changeSelection(int index)
{
    // An index out of range clears the selection instead of being ignored.
    if (index < 0 || index >= m_hits.size())
        index = -1;
    // Also ends the recursion when the callback answers by calling selectHit with the index it was
    // given; for that the new index is stored before notifying.
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    update();
    notifyHitSelected();
}

int BarcodeImageView::hitTest(const QPointF& point) const
{
    return m_viewport.smallestBoxAt(int(m_hits.size()), [this](int i) { return m_hits.at(i).rect; }, point);
}

QColor BarcodeImageView::overlayColor(int index) const
{
    if (index < 0 || index >= m_hits.size())
        return QColor();
    return hitColor(index == m_selectedIndex);
}

QString BarcodeImageView::overlayLabel(int index) const
{
    if (index < 0 || index >= m_hits.size())
        return QString();
    // Hits that have not been through sortBarcodeHits still have index 0 and are numbered by
    // position: the one at position 2 shows 3.
    const int number = m_hits.at(index).index > 0 ? m_hits.at(index).index : index + 1;
    return ScreenshotLanguage::trSettings("barcodeOcr.badgeNumbered").arg(number);
}

void BarcodeImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), kBackground);
    if (!m_viewport.paintImage(painter))
        return;
    for (int i = 0; i < m_hits.size(); ++i) {
        if (i != m_selectedIndex)
            paintHitOverlays(painter, i);
    }
    // Drawn last so that neighbouring boxes and captions cannot cover the selected one.
    if (m_selectedIndex >= 0 && m_selectedIndex < m_hits.size())
        paintHitOverlays(painter, m_selectedIndex);
}

void BarcodeImageView::paintHitOverlays(QPainter& painter, int index) const
{
    // Boxes at 90-degree steps only; any other angle draws them as at 0 degrees.
    const QRectF box = mapHitBox(m_hits.at(index).rect);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const bool selected = index == m_selectedIndex;
    painter.save();
    paintHitBox(painter, box, selected);
    const QString label = overlayLabel(index);
    if (label.isEmpty())
        qWarning() << "[Screenshot] barcode overlay skipped empty label index=" << index;
    else
        paintCaptionTab(painter, box, label, hitColor(selected), false);
    painter.restore();
}

void BarcodeImageView::updateHoverCursor(const QPointF& position)
{
    setCursor(hitTest(position) >= 0 ? Qt::PointingHandCursor : Qt::SizeAllCursor);
}

void BarcodeImageView::mousePressEvent(QMouseEvent* event)
{
    if (!event || m_viewport.source().isNull()) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press on a box selects it and starts no pan; dragging moves the picture only when it
    // begins beside the boxes.
    const int hit = hitTest(event->position());
    if (hit >= 0) {
        changeSelection(hit);
        setCursor(Qt::PointingHandCursor);
        event->accept();
        return;
    }
    startPan(event->position().toPoint());
    setCursor(Qt::SizeAllCursor);
    event->accept();
}

void BarcodeImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!event) {
        qWarning() << "[Screenshot] barcode mouse move aborted: event is null";
        return;
    }
    // During a pan the hover test is skipped, so the cursor does not change as boxes pass under
    // it.
    if (isPanning()) {
        panTo(event->position().toPoint());
        event->accept();
        return;
    }
    updateHoverCursor(event->position());
    QWidget::mouseMoveEvent(event);
}

void BarcodeImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    stopPan();
    updateHoverCursor(event->position());
    event->accept();
}

void BarcodeImageView::wheelEvent(QWheelEvent* event)
{
    // A purely horizontal scroll has a vertical delta of 0 and would otherwise count as zooming
    // out below.
    if (!event || m_viewport.source().isNull() || event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    zoomAt(event->angleDelta().y() > 0 ? kWheelZoomIn : kWheelZoomOut, event->position().toPoint());
    event->accept();
}

void BarcodeImageView::leaveEvent(QEvent* event)
{
    if (!isPanning()) {
        setCursor(Qt::SizeAllCursor);
        update();
    }
    QWidget::leaveEvent(event);
}

void BarcodeImageView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!event) {
        qWarning() << "[Screenshot] barcode context menu aborted: event is null";
        return;
    }
    int target = hitTest(QPointF(event->pos()));
    // A right-click beside all boxes acts on the selected hit; without a selection no menu opens.
    if (target < 0)
        target = m_selectedIndex;
    if (target < 0 || target >= m_hits.size())
        return;
    if (target != m_selectedIndex)
        changeSelection(target);

    const bool isUrl = m_hits.at(target).isUrl;
    // The menu runs its own event loop, in which the window (and this view with the menu) may be
    // closed and deleted: hence a heap menu and a guard.
    QPointer<BarcodeImageView> self(this);
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(ScreenshotLanguage::trSettings(isUrl ? "barcodeOcr.copyUrl" : "barcodeOcr.copyText"));
    if (!copy) {
        qWarning() << "[Screenshot] barcode image menu aborted: action is null";
        delete menu;
        return;
    }
    QAction* open = isUrl ? menu->addAction(ScreenshotLanguage::trSettings("barcodeOcr.openUrl")) : nullptr;
    QAction* chosen = menu->exec(event->globalPos());
    // The menu is a child of this view, so it was deleted together with it and must not be touched
    // here.
    if (!self)
        return;
    // Dismissing the menu yields null, and open is null too for a hit that is no URL, so the null
    // check keeps a dismissal from counting as open. Both answers are taken before the menu and
    // its actions are deleted.
    const bool copyChosen = chosen && chosen == copy;
    const bool openChosen = chosen && chosen == open;
    delete menu;
    if (copyChosen && m_onCopyHitRequested)
        m_onCopyHitRequested(target);
    else if (openChosen && m_onOpenUrlRequested)
        m_onOpenUrlRequested(target);
}

void BarcodeImageView::notifyHitSelected()
{
    if (m_onHitSelected)
        m_onHitSelected(m_selectedIndex);
}
