/*
 * Draws the recorder's selection frame, shade, handles and countdown, and lets the user move or
 * resize the selection. The overlay itself takes no input: a separate hit window covers the
 * selection and a margin, and the hit...Global methods turn pointer positions into new rectangles.
 * Those pass through clampRectToDesktop and commitRectChange, which updates mask and picture,
 * tells the handler, then places the hit window and the HUD. Countdown, handle visibility and
 * input transparency are shared state that decides, through isSelectionInteractive, whether these
 * two windows may show. The selection is kept in global coordinates and translated for the mask
 * and painting.
 */
#include "RecorderOverlayWidget.h"

#include "RecorderOverlayGeometryConfig.h"
#include "RecorderSelectionHitWindow.h"
#include "RecorderSelectionHud.h"

#include <platform/DesktopCompositor.h>
#include <velkit/UiLanguage.h>
#include <velkit/VelkitStyle.h>

#include <QDebug>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace {
constexpr int kBorderWidth = 2;
constexpr int kHandleZone = 12; // a handle is hit within its centre +- 12 (25 x 25 pixels)
constexpr int kHandleRadius = 4;
// Wider than kHandleZone, so the part of a handle's zone that lies outside the selection is still
// inside the hit window.
constexpr int kHitMargin = 20;
constexpr int kMinSide = 20;
constexpr int kCountdownDiscMin = 36;
const QColor kShade(0, 0, 0, 90);
} // namespace

// Translucency is chosen once, at construction: only on xcb with a running compositor. Otherwise
// the mask alone keeps the screen visible, and the overlay is reduced to its frame, handles and
// disc.
RecorderOverlayWidget::RecorderOverlayWidget(QWidget* parent)
    : RecorderOverlayWidget(QGuiApplication::platformName() == QLatin1String("xcb") && DesktopCompositor::isCompositing(),
                            parent)
{
}

// The window is transparent for input, which is why the hit window exists. The HUD reports a
// chosen preset and changes of its own windows; the second makes the hit region be cut again so
// that it leaves those windows free.
RecorderOverlayWidget::RecorderOverlayWidget(bool compositing, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                          | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
    , m_compositing(compositing)
{
    setObjectName(QStringLiteral("recorderOverlay"));
    setWindowTitle(QStringLiteral("LMScreen recorder overlay"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    if (m_compositing)
        setAttribute(Qt::WA_TranslucentBackground);
    setToolTip(borderToolTip(Selection));
    m_hitWindow = new RecorderSelectionHitWindow(this);
    m_selectionHud = new RecorderSelectionHud(this);
    m_selectionHud->setAspectPresetSelectedHandler([this](int preset) { applySelectionAspectPreset(preset); });
    m_selectionHud->setWindowsChangedHandler([this] { updateHitWindowRegion(); });
}

RecorderOverlayWidget::~RecorderOverlayWidget()
{
    if (m_hitWindow) {
        m_hitWindow->clearOverlay();
        m_hitWindow->releasePointerGrab();
        if (QWidget::keyboardGrabber() == m_hitWindow)
            m_hitWindow->releaseKeyboard();
        m_hitWindow->unsetCursor();
        m_hitWindow->hide();
    }
    // Both callbacks are dropped before the children go: the HUD's handler captures this and could
    // otherwise reach updateHitWindowRegion while the overlay is being torn down.
    m_selectionRectChangedHandler = nullptr;
    if (m_selectionHud)
        m_selectionHud->setWindowsChangedHandler(nullptr);
    delete m_selectionHud;
    m_selectionHud = nullptr;
    delete m_hitWindow;
    m_hitWindow = nullptr;
}

void RecorderOverlayWidget::setSelectionRectChangedHandler(std::function<void(const QRect&)> handler)
{
    m_selectionRectChangedHandler = std::move(handler);
}

void RecorderOverlayWidget::setSelectionRectGlobal(const QRect& rect)
{
    commitRectChange(rect);
}

// Moves, resizes, presets and the public setter all end here. An unchanged rectangle returns at
// once, so a handler may set the same rectangle again without looping. The sync calls read the
// member, not the argument, so if the handler changes the selection they place the windows for the
// newest one.
void RecorderOverlayWidget::commitRectChange(QRect rect)
{
    const QRect normalized = rect.normalized();
    if (normalized == m_selectionRectGlobal)
        return;
    m_selectionRectGlobal = normalized;
    updateShape();
    update();
    if (m_selectionRectChangedHandler)
        m_selectionRectChangedHandler(m_selectionRectGlobal);
    syncHitWindow();
    syncSelectionHud();
}

// Zero means no countdown, and negative values become zero. While it runs, handles are neither
// drawn nor hit, and syncHitWindow ends a drag in progress.
void RecorderOverlayWidget::setCountdownValue(int value)
{
    m_countdownValue = std::max(0, value);
    updateShape();
    update();
    syncHitWindow();
    syncSelectionHud();
}

void RecorderOverlayWidget::setBorderVisualState(BorderVisualState state)
{
    m_borderVisualState = state;
    setToolTip(borderToolTip(state));
    update();
}

void RecorderOverlayWidget::setHandlesVisible(bool visible)
{
    if (visible == m_handlesVisible)
        return;
    m_handlesVisible = visible;
    if (!visible)
        m_activeHandle = None;
    updateShape();
    update();
    syncHitWindow();
    syncSelectionHud();
}

void RecorderOverlayWidget::setInputTransparent(bool transparent)
{
    m_inputTransparent = transparent;
    if (transparent && m_hitWindow)
        m_hitWindow->hide();
    else
        syncHitWindow();
    syncSelectionHud();
}

QColor RecorderOverlayWidget::borderColor(int state)
{
    if (state == Recording)
        return QColor(229, 62, 49);
    if (state == Paused)
        return QColor(251, 195, 31);
    return QColor(0x33, 0x88, 0xff);
}

QString RecorderOverlayWidget::borderToolTip(int state)
{
    if (state == Recording)
        return UiLanguage::tr("recorder.borderRecording");
    if (state == Paused)
        return UiLanguage::tr("recorder.borderPaused");
    return UiLanguage::tr("recorder.borderSelection");
}

QRect RecorderOverlayWidget::selectionRectLocal() const
{
    if (!m_selectionRectGlobal.isValid())
        return QRect();
    return m_selectionRectGlobal.translated(-geometry().topLeft());
}

QRect RecorderOverlayWidget::countdownDiscRect() const
{
    const QRect hole = selectionRectLocal();
    if (m_countdownValue <= 0 || hole.isEmpty())
        return QRect();
    // A sixth of the hole's shorter side, at least 36, even; centred on the hole.
    const int d = std::max(kCountdownDiscMin, std::min(hole.width(), hole.height()) / 6);
    // Clears the lowest bit to make the side even: a hole whose shorter side is 270 gives d = 45
    // and a side of 44. A 100 x 100 hole gives 16, raised to 36.
    const int side = d & ~1;
    const int cx = (hole.left() + hole.right()) / 2;
    const int cy = (hole.top() + hole.bottom()) / 2;
    return QRect(cx - d / 2, cy - d / 2, side, side);
}

// What stays of the window after masking. With a compositor that is everything but the hole,
// without one a 2 pixel frame around it. The hole is cut out so the screen beneath shows through,
// and the frame lies wholly outside the selected pixels. The final intersection drops parts beyond
// the widget, such as the frame of a selection that fills it.
QRegion RecorderOverlayWidget::visibleRegion() const
{
    const QRect hole = selectionRectLocal();
    QRegion region;
    if (hole.isEmpty())
        region = m_compositing ? QRegion(rect()) : QRegion();
    else if (m_compositing)
        region = QRegion(rect()).subtracted(QRegion(hole));
    else
        region = QRegion(hole.adjusted(-kBorderWidth, -kBorderWidth, kBorderWidth, kBorderWidth))
                     .subtracted(QRegion(hole));
    // Handles lie half inside the hole; they are shown only while nothing is recorded.
    if (m_handlesVisible && m_countdownValue <= 0 && !hole.isEmpty()) {
        for (int h = TopLeft; h <= Left; ++h) {
            const QPoint c = handleCenterWidget(Handle(h));
            // Two pixels more than the drawn radius leave room for the pen's width and smoothed
            // edge: 6 around the centre, 13 x 13 in all.
            const int r = kHandleRadius + 2;
            region += QRegion(QRect(c.x() - r, c.y() - r, 2 * r + 1, 2 * r + 1), QRegion::Ellipse);
        }
    }
    // The countdown ends before the first frame is taken, so its disc may lie over the hole.
    const QRect disc = countdownDiscRect();
    if (!disc.isEmpty())
        region += QRegion(disc, QRegion::Ellipse);
    return region.intersected(QRegion(rect()));
}

// Must run after each change of selection, geometry, handles or countdown, as painting does not
// renew the mask.
void RecorderOverlayWidget::updateShape()
{
    QRegion region = visibleRegion();
    // An empty mask would mean "no mask": keep one pixel instead.
    if (region.isEmpty())
        region = QRegion(0, 0, 1, 1);
    setMask(region);
}

void RecorderOverlayWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

void RecorderOverlayWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    updateShape();
}

void RecorderOverlayWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect hole = selectionRectLocal();
    if (m_compositing) {
        // Source mode writes colour and alpha as they are; with blending, the transparent fill
        // would leave the shade in the hole.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), kShade);
        if (!hole.isEmpty())
            painter.fillRect(hole, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (!hole.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(borderColor(m_borderVisualState));
        const QRegion frame =
            QRegion(hole.adjusted(-kBorderWidth, -kBorderWidth, kBorderWidth, kBorderWidth)).subtracted(QRegion(hole));
        for (const QRect& r : frame)
            painter.drawRect(r);
    }
    if (m_handlesVisible && m_countdownValue <= 0 && !hole.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(0x33, 0x88, 0xff), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::white);
        for (int h = TopLeft; h <= Left; ++h) {
            const QPoint c = handleCenterWidget(Handle(h));
            painter.drawEllipse(QRectF(c.x() - kHandleRadius, c.y() - kHandleRadius, 2 * kHandleRadius,
                                       2 * kHandleRadius));
        }
        painter.setPen(Qt::NoPen);
    }
    const QRect disc = countdownDiscRect();
    if (!disc.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Without a compositor the disc is drawn opaque: a translucent one would show black.
        painter.setBrush(QColor(15, 23, 42, m_compositing ? 180 : 255));
        painter.drawEllipse(disc);
        QFont font(defaultUiFontFamily());
        // Half the disc's size before it is made even: a hole whose shorter side is 720 has a 120
        // pixel disc and a 60 point number.
        font.setPointSize(std::max(1, std::max(kCountdownDiscMin, std::min(hole.width(), hole.height()) / 6) / 2));
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 240));
        painter.drawText(disc, Qt::AlignCenter, QString::number(m_countdownValue));
    }
}

// ---- selection editing

void RecorderOverlayWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // isSelectionInteractive needs a visible overlay, so setters called before the show left both
    // windows hidden; they are placed now.
    syncHitWindow();
    syncSelectionHud();
}

void RecorderOverlayWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_selectionHud)
        m_selectionHud->setVisible(false);
}

bool RecorderOverlayWidget::isSelectionInteractive() const
{
    return isVisible() && !m_inputTransparent && m_handlesVisible && m_countdownValue <= 0;
}

bool RecorderOverlayWidget::shouldDrawOuterBorder() const
{
    return m_countdownValue <= 0 && m_selectionRectGlobal.isValid();
}

QRect RecorderOverlayWidget::interactionBubbleGlobal() const
{
    if (!m_selectionRectGlobal.isValid())
        return QRect();
    return m_selectionRectGlobal.normalized().adjusted(-kHitMargin, -kHitMargin, kHitMargin, kHitMargin);
}

void RecorderOverlayWidget::setInputExclusionRectsGlobal(const QList<QRect>& rects)
{
    if (rects == m_inputExclusionRectsGlobal)
        return;
    m_inputExclusionRectsGlobal = rects;
    syncHitWindow();
}

// Excluded rectangles and the HUD's windows are cut out so that the hit window does not claim
// input over them. An invalid selection gives an empty region.
QRegion RecorderOverlayWidget::hitRegionGlobal() const
{
    QRegion region(interactionBubbleGlobal());
    for (const QRect& rect : m_inputExclusionRectsGlobal)
        region -= rect;
    if (m_selectionHud) {
        for (const QRect& rect : m_selectionHud->visibleWindowRectsGlobal())
            region -= rect;
    }
    return region;
}

// Cuts the region again without moving, raising or showing the window; a hidden one stays hidden
// until syncHitWindow shows it. The region is wanted in the window's own coordinates, hence the
// translation.
void RecorderOverlayWidget::updateHitWindowRegion()
{
    if (!m_hitWindow || m_hitWindow->isHidden())
        return;
    const QRegion region = hitRegionGlobal();
    if (region.isEmpty())
        m_hitWindow->hide();
    else
        m_hitWindow->setInputRegion(region.translated(-m_hitWindow->geometry().topLeft()));
}

// A bounding rectangle: screens of 1920 x 1080 and 1280 x 1024 side by side with level tops give
// 3200 x 1080, including the strip that neither shows.
QRect RecorderOverlayWidget::desktopUnionRect()
{
    QRect united;
    for (QScreen* screen : QGuiApplication::screens())
        united = united.united(screen->geometry());
    return united;
}

QRect RecorderOverlayWidget::desktopRect() const
{
    return m_desktopForTesting.isValid() ? m_desktopForTesting : desktopUnionRect();
}

// Size comes first, then position, so the moves keep the size and an oversized rectangle is cut
// before it is placed. On a desktop from 0 to 1919, a left of 1900 and a width of 300 end with
// right at 1919 and left at 1620. Should the desktop be narrower than kMinSide, the minimum wins.
void RecorderOverlayWidget::clampRectToDesktop(QRect& rect) const
{
    const QRect desktop = desktopRect();
    if (!desktop.isValid())
        return;
    rect = rect.normalized();
    rect.setWidth(std::max(kMinSide, std::min(std::max(kMinSide, desktop.width()), rect.width())));
    rect.setHeight(std::max(kMinSide, std::min(std::max(kMinSide, desktop.height()), rect.height())));
    if (rect.left() < desktop.left())
        rect.moveLeft(desktop.left());
    if (rect.top() < desktop.top())
        rect.moveTop(desktop.top());
    if (rect.right() > desktop.right())
        rect.moveRight(desktop.right());
    if (rect.bottom() > desktop.bottom())
        rect.moveBottom(desktop.bottom());
}

// Right and bottom are inclusive, so a selection from 100 to 199 has its middle at 149.5. A value
// outside TopLeft to Left, or an invalid selection, gives (0, 0).
QPointF RecorderOverlayWidget::handleCenterGlobal(Handle handle) const
{
    const QRect r = m_selectionRectGlobal.normalized();
    if (!m_selectionRectGlobal.isValid() || handle < TopLeft || handle > Left)
        return QPointF(0, 0);
    const double l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    switch (handle) {
    case TopLeft:
        return QPointF(l, t);
    case Top:
        return QPointF((l + rr) * 0.5, t);
    case TopRight:
        return QPointF(rr, t);
    case Right:
        return QPointF(rr, (t + b) * 0.5);
    case BottomRight:
        return QPointF(rr, b);
    case Bottom:
        return QPointF((l + rr) * 0.5, b);
    case BottomLeft:
        return QPointF(l, b);
    default:
        return QPointF(l, (t + b) * 0.5);
    }
}

QPoint RecorderOverlayWidget::handleCenterWidget(Handle handle) const
{
    const QPointF centre = handleCenterGlobal(handle);
    if (centre.isNull())
        return QPoint(0, 0);
    const QPoint global(int(std::lround(centre.x())), int(std::lround(centre.y())));
    return global - geometry().topLeft();
}

RecorderOverlayWidget::Handle RecorderOverlayWidget::hitTestGlobal(const QPoint& p) const
{
    if (!m_handlesVisible || m_countdownValue > 0 || !m_selectionRectGlobal.isValid())
        return None;
    auto inZone = [&p](const QPoint& c) {
        return std::abs(p.x() - c.x()) <= kHandleZone && std::abs(p.y() - c.y()) <= kHandleZone;
    };
    // Corners are tested first since zones overlap on small selections: with edges at 100 and 119,
    // x 105 on the top edge is within 12 of both the corner and the middle at 109, and the corner
    // wins.
    for (Handle h : {TopLeft, TopRight, BottomRight, BottomLeft}) {
        const QPointF c = handleCenterGlobal(h);
        if (inZone(QPoint(int(c.x()), int(c.y()))))
            return h;
    }
    for (Handle h : {Top, Right, Bottom, Left}) {
        const QPointF c = handleCenterGlobal(h);
        if (inZone(QPoint(int(c.x()), int(c.y())))) // truncated toward zero
            return h;
    }
    return m_selectionRectGlobal.normalized().contains(p) ? Move : None;
}

Qt::CursorShape RecorderOverlayWidget::cursorForHandle(Handle handle)
{
    switch (handle) {
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case Right:
    case Left:
        return Qt::SizeHorCursor;
    case Move:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void RecorderOverlayWidget::hitUpdateCursorGlobal(const QPoint& p)
{
    if (!m_hitWindow) {
        qWarning() << "[ScreenRecorder] hitUpdateCursorGlobal aborted: hitWindow is null";
        return;
    }
    // During a drag the cursor keeps the shape of the grabbed handle, even when the pointer passes
    // over another.
    if (!m_hitWindow->isVisible() || !m_handlesVisible || m_countdownValue > 0 || m_activeHandle != None)
        return;
    const Handle handle = hitTestGlobal(p);
    if (handle == None)
        m_hitWindow->unsetCursor();
    else
        m_hitWindow->setCursor(cursorForHandle(handle));
}

void RecorderOverlayWidget::hitPressGlobal(const QPoint& p)
{
    if (!m_handlesVisible || m_countdownValue > 0)
        return;
    m_activeHandle = hitTestGlobal(p);
    if (m_activeHandle != None) {
        m_lastDragGlobalPos = p;
        // The grab keeps moves and the release coming while the pointer is outside the hit window.
        if (m_hitWindow)
            m_hitWindow->takePointerGrab();
    }
}

void RecorderOverlayWidget::hitMoveGlobal(const QPoint& p, Qt::MouseButtons)
{
    if (m_activeHandle == None)
        return;
    // Positions are global because the hit window moves along with the selection. Each delta is
    // from the last event and applies to the current rectangle, and the stored position advances
    // even when the clamp holds the selection back, so it follows again as soon as the pointer
    // turns round.
    const QPoint delta = p - m_lastDragGlobalPos;
    m_lastDragGlobalPos = p;
    if (m_activeHandle == Move)
        applyMove(delta);
    else
        applyResize(m_activeHandle, delta);
}

void RecorderOverlayWidget::hitReleaseGlobal(const QPoint&)
{
    if (m_hitWindow && m_hitWindow->holdsPointerGrab())
        m_hitWindow->releasePointerGrab();
    if (m_activeHandle != None) {
        m_activeHandle = None;
        if (m_hitWindow)
            m_hitWindow->unsetCursor();
    }
}

void RecorderOverlayWidget::applyMove(const QPoint& delta)
{
    QRect r = m_selectionRectGlobal.normalized().translated(delta);
    clampRectToDesktop(r);
    commitRectChange(r);
}

void RecorderOverlayWidget::applyResize(Handle handle, const QPoint& delta)
{
    QRect r = m_selectionRectGlobal.normalized();
    const double ratio = m_selectionHud ? m_selectionHud->widthPerHeight() : 0.0;
    if (ratio > 0) {
        // The enum value is passed as the handle number, so its order has to match 0 top-left
        // clockwise to 7 left.
        r = RecorderOverlayGeometryConfig::aspectResizeByHandle(r, delta, handle, ratio, kMinSide);
    } else {
        switch (handle) {
        case TopLeft:
            r.setLeft(r.left() + delta.x());
            r.setTop(r.top() + delta.y());
            break;
        case Top:
            r.setTop(r.top() + delta.y());
            break;
        case TopRight:
            r.setTop(r.top() + delta.y());
            r.setRight(r.right() + delta.x());
            break;
        case Right:
            r.setRight(r.right() + delta.x());
            break;
        case BottomRight:
            r.setRight(r.right() + delta.x());
            r.setBottom(r.bottom() + delta.y());
            break;
        case Bottom:
            r.setBottom(r.bottom() + delta.y());
            break;
        case BottomLeft:
            r.setLeft(r.left() + delta.x());
            r.setBottom(r.bottom() + delta.y());
            break;
        case Left:
            r.setLeft(r.left() + delta.x());
            break;
        default:
            return;
        }
        // An edge dragged past its opposite leaves an inverted rectangle, which is turned round
        // before the size checks.
        r = r.normalized();
    }
    if (r.width() < kMinSide)
        r.setRight(r.left() + kMinSide - 1);
    if (r.height() < kMinSide)
        r.setBottom(r.top() + kMinSide - 1);
    clampRectToDesktop(r);
    commitRectChange(r);
}

void RecorderOverlayWidget::applySelectionAspectPreset(int preset)
{
    if (!m_selectionHud) {
        qWarning() << "[ScreenRecorder] applySelectionAspectPreset aborted: selectionHud is null";
        return;
    }
    if (preset == RecorderSelectionHud::Free) {
        syncSelectionHud();
        return;
    }
    const double ratio = m_selectionHud->widthPerHeight();
    if (ratio <= 0) {
        qWarning() << "[ScreenRecorder] applySelectionAspectPreset aborted: invalid ratio" << ratio;
        return;
    }
    if (!m_selectionRectGlobal.isValid()) {
        qWarning() << "[ScreenRecorder] applySelectionAspectPreset aborted: empty selection";
        return;
    }
    const QRect s = m_selectionRectGlobal.normalized();
    // Top-left corner and width are kept and the height follows: 400 x 400 at 16:9 becomes 400 x
    // 225. A height under 20 sets the size instead: width 30 at ratio 2 would be 15 high, so it
    // becomes 40 x 20.
    double w = std::max(kMinSide, s.width());
    double h = w / ratio;
    if (h < kMinSide) {
        h = kMinSide;
        w = kMinSide * ratio;
    }
    QRect r(s.topLeft(), QSize(int(std::lround(w)), int(std::lround(h))));
    clampRectToDesktop(r);
    commitRectChange(r);
}

void RecorderOverlayWidget::syncHitWindow()
{
    if (!m_hitWindow) {
        qWarning() << "[ScreenRecorder] syncHitWindow aborted: hitWindow is null";
        return;
    }
    // With nothing to edit, the grab and the drag end here, so a move arriving later finds no
    // active handle and changes nothing.
    if (!isSelectionInteractive() || !m_selectionRectGlobal.isValid()) {
        if (m_hitWindow->holdsPointerGrab())
            m_hitWindow->releasePointerGrab();
        m_activeHandle = None;
        m_hitWindow->hide();
        return;
    }
    const QRect bubble = interactionBubbleGlobal();
    const QRegion region = hitRegionGlobal();
    if (region.isEmpty()) {
        m_hitWindow->hide();
        return;
    }
    if (m_hitWindow->geometry() != bubble)
        m_hitWindow->setGeometry(bubble);
    // Set before show(), so the window does not appear with a stale region; the geometry comes
    // earlier still because the region is relative to the bubble's top-left.
    m_hitWindow->setInputRegion(region.translated(-bubble.topLeft()));
    if (m_hitWindow->isHidden())
        m_hitWindow->show();
    m_hitWindow->raise();
}

// Runs after syncHitWindow in the setters. If the HUD's windows change here, its handler calls
// updateHitWindowRegion, which cuts them out of the hit window already placed.
void RecorderOverlayWidget::syncSelectionHud()
{
    if (!m_selectionHud) {
        qWarning() << "[ScreenRecorder] syncSelectionHud aborted: selectionHud is null";
        return;
    }
    if (!isSelectionInteractive()) {
        m_selectionHud->setVisible(false);
        return;
    }
    m_selectionHud->setVisible(m_selectionRectGlobal.isValid());
    if (m_selectionRectGlobal.isValid())
        m_selectionHud->updateForSelection(m_selectionRectGlobal, desktopRect());
}
