/*
 * Paints a capture with its marks and turns mouse, wheel and key input into selections, outline
 * changes, zoom and pan. Lines, outline and region hits are kept in source pixels and mapped to
 * the widget at each use, so a zoom or turn needs no change to them. A left press is offered to
 * the region hits, then the outline's handles, then the text lines, and at last starts a pan; the
 * mode it leaves behind decides what the moves up to the release do. The text selection lives in
 * m_text, and the methods that change it end in selectionChanged, which repaints and tells the
 * owner.
 */
#include "OcrImageView.h"

#include "ScreenshotLanguage.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Smallest width and height in source pixels that a resize gives the outline, as far as the
// image's border leaves room for it.
constexpr int kMinOverlaySide = 16;

const QColor kOcrOverlayStroke(1, 83, 229, 180);
// Alpha 48 of 255 lets the characters under a mark show through.
const QColor kOcrOverlayFill(1, 83, 229, 48);

// Also false when just one side is zero or negative, and for a default QRectF, which is how an
// outline that was never set is told from a real one.
bool positive(const QRectF& r)
{
    return r.width() > 0 && r.height() > 0;
}

QPen markPen(const QColor& color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

OcrImageView::OcrImageView(QWidget* parent)
    : RecognitionImageView(parent, "ocrImageView", "OCR")
{
}

void OcrImageView::setOnSelectionChanged(std::function<void()> callback) { m_onSelectionChanged = std::move(callback); }
void OcrImageView::setOnCopyRequested(std::function<void()> callback) { m_onCopyRequested = std::move(callback); }
void OcrImageView::setOnOverlayChanged(std::function<void(const QRectF&)> callback) { m_onOverlayChanged = std::move(callback); }
void OcrImageView::setOnRegionHitSelected(std::function<void(int)> callback) { m_onRegionHitSelected = std::move(callback); }

// Switching off in the middle of a handle drag ends it: further moves no longer resize, and the
// release does not report the outline.
void OcrImageView::setOverlayInteractive(bool interactive)
{
    m_overlayInteractive = interactive;
    if (!interactive)
        m_activeHandle = -1;
    update();
}

// The marks are in pixels of the old image, so all of them go with it. An owner therefore sets the
// pixmap first and lines, outline and hits after it.
void OcrImageView::setSourcePixmap(const QPixmap& pixmap)
{
    m_viewport.setSource(pixmap);
    stopPan();
    m_selecting = m_dragMoved = false;
    m_text.dropLines();
    m_overlayRect = QRectF();
    m_overlayCaption.clear();
    m_regionHits.clear();
    m_selectedRegionHit = -1;
    m_activeHandle = -1;
    update();
    notifySelectionChanged();
}

// Reports a selection change without asking whether there was a selection, since carets held by
// the owner may point into the old lines.
void OcrImageView::setLines(const QList<OcrLine>& lines)
{
    m_text.setLines(lines);
    m_dragMoved = false;
    selectionChanged();
}

void OcrImageView::setTableOverlay(const QRectF& rect, const QString& caption)
{
    m_overlayRect = rect;
    m_overlayCaption = caption;
    update();
}

// The selected index survives if it still fits the new list, though it may now stand for another
// region. The owner's callback does not run.
void OcrImageView::setRegionHits(const QList<RegionHit>& hits)
{
    m_regionHits = hits;
    // With index 4 selected and 3 new hits the first one becomes selected, with an empty list
    // none; -1 stays -1, as it is below any size.
    if (m_selectedRegionHit >= int(m_regionHits.size()))
        m_selectedRegionHit = m_regionHits.isEmpty() ? -1 : 0;
    update();
}

// An index of -1 takes the selection away. The region callback runs from mousePressEvent and not
// from here, so an owner may call this from that callback without a loop.
void OcrImageView::selectRegionHit(int index)
{
    if (index < -1 || index >= int(m_regionHits.size())) {
        qWarning() << "[Screenshot] formula region select ignored: index=" << index;
        return;
    }
    if (index != m_selectedRegionHit) {
        m_selectedRegionHit = index;
        update();
    }
}

QString OcrImageView::regionHitLabel(int index) const
{
    return index >= 0 && index < int(m_regionHits.size()) ? m_regionHits.at(index).label : QString();
}

QColor OcrImageView::regionHitColor(int index) const
{
    if (index < 0 || index >= int(m_regionHits.size()))
        return QColor();
    return hitColor(index == m_selectedRegionHit);
}

// Undoes the pan and the zoom first, which gives a point on the turned image, then the turn. The
// result is not held inside the image, and without an image it is (0, 0), the same as the top left
// corner.
QPointF OcrImageView::widgetToSource(const QPointF& p) const
{
    const QPixmap& source = m_viewport.source();
    const double scale = m_viewport.effectiveScale();
    if (source.isNull() || scale <= 0)
        return QPointF();
    const QSizeF scaled = QSizeF(m_viewport.displayPixmap().size()) * scale;
    const QPointF e = (p - m_viewport.imageTopLeft(scaled)) / scale;
    const double W = source.width(), H = source.height();
    switch (m_viewport.rotationDegrees()) {
    // A source 100 wide and 50 high shows as 50 by 100 here. Its top left corner lies at the top
    // right, e = (50, 0), which gives back (0, 50 - 50) = (0, 0).
    case 90: return QPointF(e.y(), H - e.x());
    case 180: return QPointF(W - e.x(), H - e.y());
    case 270: return QPointF(W - e.y(), e.x());
    default: return e;
    }
}

void OcrImageView::notifySelectionChanged()
{
    if (m_onSelectionChanged)
        m_onSelectionChanged();
}

void OcrImageView::selectionChanged()
{
    update();
    notifySelectionChanged();
}

int OcrImageView::regionHitTest(const QPointF& p) const
{
    return m_viewport.smallestBoxAt(int(m_regionHits.size()), [this](int i) { return m_regionHits.at(i).rect; }, p);
}

namespace {

// Clockwise from the top left: even numbers are corners, odd ones the middles of the sides. The
// position in this list is the handle number that overlayCursor, resizeOverlayTo and
// m_activeHandle use, so the order must not change alone.
QList<QPointF> handlePoints(const QRectF& b)
{
    return {b.topLeft(), QPointF(b.center().x(), b.top()), b.topRight(), QPointF(b.right(), b.center().y()),
            b.bottomRight(), QPointF(b.center().x(), b.bottom()), b.bottomLeft(), QPointF(b.left(), b.center().y())};
}

} // namespace

// Compares in widget pixels, so a handle is as easy to grab at 10 % zoom as at 800 %. On a small
// box the grab squares overlap and the lowest number wins.
int OcrImageView::overlayHandleAt(const QPointF& p) const
{
    // The outline is not painted while there are region hits, so its handles must not catch
    // presses either.
    if (!m_regionHits.isEmpty())
        return -1;
    const QRectF box = mapLineBox(m_overlayRect);
    if (!positive(box))
        return -1;
    const QList<QPointF> points = handlePoints(box);
    for (int i = 0; i < int(points.size()); ++i)
        if (QRectF(points.at(i) - QPointF(8, 8), QSizeF(16, 16)).contains(p))
            return i;
    return -1;
}

Qt::CursorShape OcrImageView::overlayCursor(int handle)
{
    switch (handle) {
    case 0: case 4: return Qt::SizeFDiagCursor;
    case 1: case 5: return Qt::SizeVerCursor;
    case 2: case 6: return Qt::SizeBDiagCursor;
    case 3: case 7: return Qt::SizeHorCursor;
    default: return Qt::SizeAllCursor;
    }
}

// Takes a point in source pixels and moves the one or two sides that the active handle stands for;
// the others keep their place until the limits below apply.
void OcrImageView::resizeOverlayTo(const QPointF& p)
{
    if (m_viewport.source().isNull() || m_activeHandle < 0)
        return;
    double left = m_overlayRect.left(), top = m_overlayRect.top();
    double right = m_overlayRect.right(), bottom = m_overlayRect.bottom();
    switch (m_activeHandle) {
    case 0: left = p.x(); top = p.y(); break;
    case 1: top = p.y(); break;
    case 2: top = p.y(); right = p.x(); break;
    case 3: right = p.x(); break;
    case 4: right = p.x(); bottom = p.y(); break;
    case 5: bottom = p.y(); break;
    case 6: left = p.x(); bottom = p.y(); break;
    case 7: left = p.x(); break;
    default: return;
    }
    const QRectF image(QPointF(0, 0), QSizeF(m_viewport.source().size()));
    // Normalizing swaps the sides when one is dragged past the other: with left at 10 and right
    // dragged to 5 the rectangle runs from 5 to 10, and the minimum then widens it to 5 to 21.
    QRectF r = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized().intersected(image);
    r.setWidth(std::max<double>(r.width(), kMinOverlaySide));
    r.setHeight(std::max<double>(r.height(), kMinOverlaySide));
    // The widening goes to the right and down and may cross the image's border, so the rectangle
    // is cut again. The border comes before the minimum side.
    r = r.intersected(image);
    // qFuzzyCompare works relative to the size of its values and fails near zero, so 1 is added to
    // each side for outlines that touch the image's left or top edge.
    const bool same = qFuzzyCompare(r.x() + 1, m_overlayRect.x() + 1) && qFuzzyCompare(r.y() + 1, m_overlayRect.y() + 1)
                      && qFuzzyCompare(r.width() + 1, m_overlayRect.width() + 1)
                      && qFuzzyCompare(r.height() + 1, m_overlayRect.height() + 1);
    if (!same) {
        m_overlayRect = r;
        update();
    }
}

// Asks in the order mousePressEvent does, handles before text, so the cursor shows what a press
// would start. Anywhere else a press pans.
void OcrImageView::updateHoverCursor(const QPointF& p)
{
    const int handle = m_overlayInteractive && positive(m_overlayRect) ? overlayHandleAt(p) : -1;
    if (handle >= 0)
        setCursor(overlayCursor(handle));
    else
        setCursor(hitTest(p) >= 0 ? Qt::IBeamCursor : Qt::SizeAllCursor);
}

// The first target that matches takes the press. Each branch ends the pan or the text selection of
// an earlier press, so that the next move does not carry on with it.
void OcrImageView::mousePressEvent(QMouseEvent* event)
{
    if (!event || m_viewport.source().isNull()) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Accepted without touching the selection, which contextMenuEvent needs to offer the copy.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    // The callback runs even when the region was selected already; selectRegionHit then just
    // leaves out the repaint.
    if (const int hit = regionHitTest(pos); hit >= 0) {
        selectRegionHit(hit);
        if (m_onRegionHitSelected)
            m_onRegionHitSelected(hit);
        stopPan();
        m_selecting = false;
        event->accept();
        return;
    }
    if (m_overlayInteractive && positive(m_overlayRect)) {
        if (const int handle = overlayHandleAt(pos); handle >= 0) {
            m_activeHandle = handle;
            stopPan();
            m_selecting = false;
            setCursor(overlayCursor(handle));
            event->accept();
            return;
        }
    }
    if (const int line = hitTest(pos); line >= 0) {
        // One press sets the caret, the second selects the word, the third the line. Qt sends the
        // second press of a double click to mouseDoubleClickEvent, which puts the streak at 2 so
        // that the third arrives here as 3.
        const int count = noteClickStreak(pos.toPoint(), line);
        stopPan();
        m_dragMoved = false;
        if (count == 1) {
            m_selecting = true;
            m_pressPosition = pos;
            m_text.setFocusedLine(line);
            const OcrCaret c = caretAt(pos);
            // With Shift the earlier anchor stays and the selection stretches from it to the new
            // caret. Without an anchor yet, the press sets both ends, as a plain press does.
            const bool extend = (event->modifiers() & Qt::ShiftModifier) && m_text.anchor().isValid();
            m_text.setCaret(c);
            if (!extend)
                m_text.setAnchor(c);
            selectionChanged();
        } else if (count == 2) {
            m_selecting = false;
            selectWordAt(pos);
        } else {
            m_selecting = false;
            selectLine(line);
        }
        setCursor(Qt::IBeamCursor);
        event->accept();
        return;
    }
    startPan(pos.toPoint());
    m_selecting = m_dragMoved = false;
    // Shift keeps the selection while the image is panned.
    if (!(event->modifiers() & Qt::ShiftModifier))
        clearSelection();
    setCursor(Qt::SizeAllCursor);
    event->accept();
}

// A resize comes before a text selection and that before a pan; the hover cursor is looked up when
// none of them is running.
void OcrImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!event) {
        qWarning() << "[Screenshot] OCR mouse move ignored: event is null";
        return;
    }
    const QPointF pos = event->position();
    if (m_activeHandle >= 0) {
        resizeOverlayTo(widgetToSource(pos));
        setCursor(overlayCursor(m_activeHandle));
        event->accept();
        return;
    }
    if (m_selecting) {
        // The sum of both distances counts, so 2 pixels right and 2 down are enough. Below that
        // the move is taken for the tremble of a click and is not reported. Once set, the flag
        // stays for the rest of the drag, even if the pointer returns to its start.
        if (std::abs(pos.x() - m_pressPosition.x()) + std::abs(pos.y() - m_pressPosition.y()) >= 4)
            m_dragMoved = true;
        const OcrCaret c = caretAt(pos);
        if (c.isValid())
            m_text.setCaret(c);
        if (m_dragMoved)
            selectionChanged();
        setCursor(Qt::IBeamCursor);
        event->accept();
        return;
    }
    if (isPanning()) {
        panTo(pos.toPoint());
        event->accept();
        return;
    }
    updateHoverCursor(pos);
    QWidget::mouseMoveEvent(event);
}

void OcrImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The owner hears of the outline once, at the end of the drag, and not at each move.
    if (m_activeHandle >= 0) {
        // Reset before the callback, so an owner that calls back into the view finds the resize
        // finished.
        m_activeHandle = -1;
        if (m_onOverlayChanged && positive(m_overlayRect))
            m_onOverlayChanged(m_overlayRect);
    }
    stopPan();
    m_selecting = false;
    updateHoverCursor(event->position());
    event->accept();
}

void OcrImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton) {
        qWarning() << "[Screenshot] OCR double click ignored: event is null or button is not left";
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPointF pos = event->position();
    const int line = hitTest(pos);
    // QWidget's handler passes a double click on as a press, so off the text it selects a region,
    // grabs a handle or starts a pan like a single one.
    if (line < 0) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The streak is written by hand because this event came in place of the second press. A
    // further press on the same line, soon and near enough, is then counted as the third and
    // selects the line.
    m_clickCount = 2;
    m_lastClickPosition = pos.toPoint();
    m_lastClickLine = line;
    m_clickTimer.restart();
    stopPan();
    m_selecting = m_dragMoved = false;
    selectWordAt(pos);
    setCursor(Qt::IBeamCursor);
    event->accept();
}

void OcrImageView::wheelEvent(QWheelEvent* event)
{
    // Without Ctrl the base class ignores the event, which lets a parent widget scroll with it.
    if (!event || m_viewport.source().isNull() || !(event->modifiers() & Qt::ControlModifier)) {
        qWarning() << "[Screenshot] OCR wheel ignored: event is null or source is null or Ctrl not held";
        QWidget::wheelEvent(event);
        return;
    }
    const int dy = event->angleDelta().y();
    // One step per event, however far the wheel turned. The two factors undo each other (1.25 *
    // 0.8 = 1). A purely sideways turn has dy 0 and is accepted without a zoom.
    if (dy != 0) {
        const QPointF p = event->position();
        zoomAt(dy > 0 ? 1.25 : 0.8, QPoint(int(std::round(p.x())), int(std::round(p.y()))));
    }
    event->accept();
}

void OcrImageView::keyPressEvent(QKeyEvent* event)
{
    if (!event) {
        qWarning() << "[Screenshot] OCR key press ignored: event is null";
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAllLines();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        if (hasSelection() && m_onCopyRequested)
            m_onCopyRequested();
        // Accepted even with nothing selected, so the shortcut does not go on to a parent widget.
        event->accept();
        return;
    }
    // Leaves other keys, such as Escape, to the parent widget.
    event->ignore();
}

void OcrImageView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // A drag goes on outside the widget, so its cursor must stay.
    if (!isPanning() && !m_selecting) {
        setCursor(Qt::SizeAllCursor);
        update();
    }
}

void OcrImageView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!event || !hasSelection())
        return;
    QMenu menu(this);
    QAction* copy = menu.addAction(ScreenshotLanguage::trSettings("ocr.copySelected"));
    if (!copy) {
        qWarning() << "[Screenshot] OCR image menu aborted: action is null";
        return;
    }
    // exec returns null when the menu is dismissed, so the copy runs just when the entry was
    // picked.
    if (menu.exec(event->globalPos()) == copy && m_onCopyRequested)
        m_onCopyRequested();
}

// Paints from the bottom up: card, image, outline or region hits, then the text marks. Where no
// image was painted there is nothing for the marks to lie on.
void OcrImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), QColor(205, 205, 205));
    painter.setPen(markPen(QColor::fromString("#d6d6d6"), 1.0));
    painter.setBrush(Qt::NoBrush);
    // One pixel less each way keeps the right and bottom border inside the widget.
    painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 4.0, 4.0);
    if (!m_viewport.paintImage(painter))
        return;
    paintTableOverlay(painter);
    paintRegionHits(painter);
    paintTextOverlays(painter);
}

// Region hits take the outline's place; overlayHandleAt keeps the same rule.
void OcrImageView::paintTableOverlay(QPainter& painter)
{
    if (!m_regionHits.isEmpty() || !positive(m_overlayRect))
        return;
    const QRectF box = mapLineBox(m_overlayRect);
    if (!positive(box))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue = hitColor(false);
    painter.setPen(markPen(blue, 1.0));
    painter.setBrush(QColor(1, 83, 229, 25));
    painter.drawRoundedRect(box, 4.0, 4.0);
    const QString caption = m_overlayCaption.isEmpty() ? ScreenshotLanguage::trSettings("tableOcr.badge") : m_overlayCaption;
    paintCaptionTab(painter, box, caption, blue, true);
    if (m_overlayInteractive) {
        painter.setPen(markPen(blue, 1.0));
        painter.setBrush(Qt::white);
        // The squares are 6 pixels wide, while overlayHandleAt accepts 16 around the same points.
        for (const QPointF& point : handlePoints(box))
            painter.drawRect(QRectF(point - QPointF(3, 3), QSizeF(6, 6)));
    }
    painter.restore();
}

void OcrImageView::paintRegionHits(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(m_regionHits.size()); ++i)
        if (i != m_selectedRegionHit)
            paintRegionHit(painter, i);
    // Painted last so that it lies over its neighbours. With nothing selected the index is -1,
    // which paintRegionHit turns away.
    paintRegionHit(painter, m_selectedRegionHit);
    painter.restore();
}

void OcrImageView::paintRegionHit(QPainter& painter, int i)
{
    if (i < 0 || i >= int(m_regionHits.size()))
        return;
    const QRectF box = mapLineBox(m_regionHits.at(i).rect);
    if (!positive(box))
        return;
    const bool selected = i == m_selectedRegionHit;
    paintHitBox(painter, box, selected);
    const QString label = m_regionHits.at(i).label;
    // The box is painted already, so a region without a label loses just its tab.
    if (label.isEmpty()) {
        qWarning() << "[Screenshot] formula overlay skipped empty label index=" << i;
        return;
    }
    paintCaptionTab(painter, box, label, hitColor(selected), false);
}

// ---- text selection ----

int OcrImageView::hitTest(const QPointF& p) const
{
    const QList<OcrLine>& lines = m_text.lines();
    return m_viewport.smallestBoxAt(int(lines.size()), [&lines](int i) { return lines.at(i).box; }, p);
}

// Looks first for lines level with the point and takes the one with the smallest sideways gap. If
// there is none, it takes the line whose middle is nearest in height: with lines at 0 to 20 and 40
// to 60, a point at 28 is 18 from the first middle and 22 from the second, so the first wins. On a
// tie the earlier line stays. The result is -1 when no line has a box to show.
int OcrImageView::nearestLineAt(const QPointF& p) const
{
    const QList<OcrLine>& lines = m_text.lines();
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < int(lines.size()); ++i) {
        const QRectF box = mapLineBox(lines.at(i).box);
        if (!positive(box) || p.y() < box.top() || p.y() > box.top() + box.height())
            continue;
        // Zero between the left and right edge, so a line under the point beats those beside it.
        const double d = p.x() < box.left() ? box.left() - p.x() : (p.x() > box.right() ? p.x() - box.right() : 0.0);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    if (best >= 0)
        return best;
    for (int i = 0; i < int(lines.size()); ++i) {
        const QRectF box = mapLineBox(lines.at(i).box);
        if (!positive(box))
            continue;
        const double d = std::abs(box.center().y() - p.y());
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Falls back on the nearest line, so a drag that leaves the text still moves the caret. The caret
// is invalid when there is no line to be found, and at offset 0 when the line has no text or
// hardly any width.
OcrImageView::OcrCaret OcrImageView::caretAt(const QPointF& p) const
{
    int line = hitTest(p);
    if (line < 0)
        line = nearestLineAt(p);
    if (line < 0)
        return OcrCaret();
    const QRectF box = mapLineBox(m_text.lines().at(line).box);
    const QString& text = m_text.lines().at(line).text;
    if (box.width() < 1 || box.height() <= 0 || text.isEmpty())
        return {line, 0};
    // For a box from 100 to 300 a point at 150 gives the share 0.25. Points beyond the ends are
    // held at 0 and 1, so the caret stops at the line's start or end.
    return {line, OcrTextSelection::offsetAtShare(text, std::clamp((p.x() - box.x()) / box.width(), 0.0, 1.0))};
}

// Places both ends by their share of the box's width: a box at 100, 200 wide, with shares 0.25 and
// 0.5 gives 150 to 200. At least one pixel is kept, or a narrow character would vanish at a small
// zoom.
QRectF OcrImageView::charRangeRect(int line, int from, int to) const
{
    if (line < 0 || line >= m_text.lineCount() || from >= to)
        return QRectF();
    const QRectF box = mapLineBox(m_text.lines().at(line).box);
    if (!positive(box))
        return QRectF();
    const QString& text = m_text.lines().at(line).text;
    const double x0 = box.left() + OcrTextSelection::sharePrefix(text, from) * box.width();
    const double x1 = box.left() + OcrTextSelection::sharePrefix(text, to) * box.width();
    return QRectF(x0, box.top(), std::max(x1 - x0, 1.0), box.height());
}

// Counts 1, 2, 3 and then starts again at 1. A press carries the streak on if it follows the last
// one on the same line, within the system's double click time and drag distance. The timer
// restarts at each press, so the time runs between neighbouring presses and not from the first.
int OcrImageView::noteClickStreak(const QPoint& position, int line)
{
    int count = 1;
    // isValid must come first, as elapsed has no meaning on a timer that was never started.
    if (m_clickTimer.isValid() && m_clickTimer.elapsed() <= QApplication::doubleClickInterval()
        && line == m_lastClickLine
        && (position - m_lastClickPosition).manhattanLength() <= QApplication::startDragDistance())
        count = m_clickCount >= 3 ? 1 : m_clickCount + 1;
    m_clickCount = count;
    m_lastClickPosition = position;
    m_lastClickLine = line;
    m_clickTimer.restart();
    return count;
}

void OcrImageView::selectWordAt(const QPointF& p)
{
    if (!m_text.selectWordAt(caretAt(p))) {
        qWarning() << "[Screenshot] OCR word select aborted: caret is invalid";
        return;
    }
    selectionChanged();
}

// A line that m_text refuses clears the old selection instead of leaving it in place.
// clearSelection does its own reporting, hence the return. The range, character and select-all
// methods below work alike.
void OcrImageView::selectLine(int line)
{
    if (!m_text.selectLine(line))
        return clearSelection();
    selectionChanged();
}

void OcrImageView::selectRange(int a, int b)
{
    if (!m_text.selectRange(a, b))
        return clearSelection();
    selectionChanged();
}

void OcrImageView::selectCharRange(int line, int from, int to)
{
    if (!m_text.selectCharRange(line, from, to))
        return clearSelection();
    selectionChanged();
}

void OcrImageView::setCaretRange(OcrCaret anchor, OcrCaret caret)
{
    m_text.setCaretRange(anchor, caret);
    selectionChanged();
}

void OcrImageView::selectAllLines()
{
    if (!m_text.selectAll())
        return clearSelection();
    selectionChanged();
}

// When there was nothing to clear the owner is not told, so repeated presses beside the text cause
// no callbacks.
void OcrImageView::clearSelection()
{
    if (!m_text.clear()) {
        qWarning() << "[Screenshot] OCR clear selection skipped: nothing selected, highlighted, or focused";
        return;
    }
    selectionChanged();
}

// Repaints without a selection report, so an owner may set highlights from its selection callback
// without calling itself again.
void OcrImageView::setOccurrenceHighlights(const QList<OcrRange>& ranges)
{
    m_text.setOccurrences(ranges);
    update();
}

void OcrImageView::setFocusedLine(int line)
{
    if (m_text.setFocusedLine(line))
        update();
}

void OcrImageView::paintCaretSpan(QPainter& painter, OcrCaret a, OcrCaret b)
{
    if (!a.isValid() || !b.isValid() || a == b)
        return;
    if (OcrTextSelection::caretLess(b, a))
        std::swap(a, b);
    // The second bound keeps at() inside the list if a range ends past the last line.
    for (int line = a.line; line <= b.line && line < m_text.lineCount(); ++line) {
        const int from = line == a.line ? a.offset : 0;
        const int to = line == b.line ? b.offset : int(m_text.lines().at(line).text.size());
        const QRectF mark = charRangeRect(line, from, to);
        // A span that ends at offset 0 of its last line has nothing to mark there.
        if (!mark.isEmpty())
            painter.drawRoundedRect(mark, 2.0, 2.0);
    }
}

// Shows one kind of mark at a time. A whole-line selection comes before the highlighted
// occurrences, these before a selection of characters, and the focused line's box appears when
// there is none of them.
void OcrImageView::paintTextOverlays(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(markPen(kOcrOverlayStroke, 1.0));
    painter.setBrush(kOcrOverlayFill);
    const int focused = m_text.focusedLine();
    if (m_text.isWholeLineSelection()) {
        paintCaretSpan(painter, m_text.anchor(), m_text.caret());
    } else if (!m_text.occurrences().isEmpty()) {
        for (const OcrRange& range : m_text.occurrences())
            paintCaretSpan(painter, range.start, range.end);
    } else if (hasSelection()) {
        paintCaretSpan(painter, m_text.anchor(), m_text.caret());
    } else if (focused >= 0 && focused < m_text.lineCount()) {
        const QRectF box = mapLineBox(m_text.lines().at(focused).box);
        if (positive(box))
            painter.drawRoundedRect(box, 2.0, 2.0);
    }
    painter.restore();
}
