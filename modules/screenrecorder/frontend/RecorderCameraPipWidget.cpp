/*
 * Shows the camera picture in its own click-through window and keeps it placed within the
 * selection. The setters change the stored layout, the geometry helper turns that and the
 * selection into a rectangle, and applyRect moves the window and may report the change. Until a
 * selection is set, the setters only record their values. Painting is left to the shared painter,
 * while a window mask follows the shape and size.
 */
#include "RecorderCameraPipWidget.h"

#include "RecorderCameraOverlayGeometry.h"
#include "RecorderCameraPipPainter.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

using Geometry = RecorderCameraOverlayGeometry;

namespace {
// Preset 3 and stray values fail this test, and callers then look for the nearest named preset.
bool knownPreset(RecorderCameraSizePreset preset)
{
    return int(preset) >= 0 && int(preset) <= 2;
}
} // namespace

// The flags and attributes together let clicks pass to whatever lies below and keep the keyboard
// focus where it was when the window appears.
RecorderCameraPipWidget::RecorderCameraPipWidget(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                          | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt paints no background here, so paintEvent has to clear the window itself.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("recorderCameraPipWindow"));
    setWindowTitle(QStringLiteral("LMScreen camera"));
}

RecorderCameraPipWidget::~RecorderCameraPipWidget() = default;

// The one place that moves the window. The handler runs after setGeometry because it reads the new
// geometry back; an empty rectangle is refused and leaves the window as it is.
void RecorderCameraPipWidget::applyRect(const QRect& rect, bool notify)
{
    const QRect r = rect.normalized();
    if (r.isEmpty()) {
        qWarning() << "[ScreenRecorder] camera pip applyRect skipped: empty rect";
        return;
    }
    setGeometry(r);
    if (notify && m_layoutChangedHandler)
        m_layoutChangedHandler();
}

void RecorderCameraPipWidget::setSelectionRectGlobal(const QRect& rect)
{
    m_selectionRect = rect.normalized();
    relayoutKeepingAnchor();
}

void RecorderCameraPipWidget::relayoutKeepingAnchor()
{
    if (m_selectionRect.isEmpty()) {
        qWarning() << "[ScreenRecorder] camera pip relayout skipped: empty selection";
        return;
    }
    m_layout.cornerAnchor = RecorderCameraLayout::clampedCorner(m_layout.cornerAnchor);
    // The preset is replaced in a copy only, so the stored layout keeps its own value. The nearest
    // preset is judged by the window's current size against the new selection.
    RecorderCameraLayout copy = m_layout;
    if (!knownPreset(copy.sizePreset))
        copy.sizePreset = Geometry::nearestPreset(geometry(), m_selectionRect, copy.shape);
    applyRect(Geometry::restoreRect(m_selectionRect, copy), true);
}

// Moves the window without calling the handler, so the caller has to sync afterwards, as
// startCameraPip does at its end.
void RecorderCameraPipWidget::setLayoutState(const RecorderCameraLayout& layout)
{
    m_layout = layout;
    m_layout.cornerAnchor = RecorderCameraLayout::clampedCorner(layout.cornerAnchor);
    if (!m_selectionRect.isEmpty())
        applyRect(Geometry::restoreRect(m_selectionRect, m_layout), false);
    // A change of shape alone may leave the size equal and cause no resize event, so the mask is
    // renewed here as well.
    applyExcludeFromCapture();
    update();
}

// Describes the window as it stands: the ratio comes from the live geometry, so a 240-pixel side
// in a 1080-pixel selection gives about 0.22. An unnamed preset is reported as the nearest named
// one, while normX and normY pass through as stored.
RecorderCameraLayout RecorderCameraPipWidget::layoutState() const
{
    RecorderCameraLayout layout = m_layout;
    layout.cornerAnchor = RecorderCameraLayout::clampedCorner(layout.cornerAnchor);
    if (!knownPreset(layout.sizePreset))
        layout.sizePreset = Geometry::nearestPreset(geometry(), m_selectionRect, layout.shape);
    layout.sizeRatio = Geometry::sizeRatio(geometry(), m_selectionRect);
    return layout;
}

// The size goes back to Medium with each new shape. The current geometry is passed along because a
// layout without a corner keeps its centre.
void RecorderCameraPipWidget::setShape(RecorderCameraShape shape)
{
    m_layout.shape = shape;
    m_layout.sizePreset = RecorderCameraSizePreset::Medium;
    m_layout.cornerAnchor = RecorderCameraLayout::clampedCorner(m_layout.cornerAnchor);
    if (!m_selectionRect.isEmpty())
        applyRect(Geometry::rectForPreset(m_selectionRect, shape, RecorderCameraSizePreset::Medium, geometry(),
                                          m_layout.cornerAnchor),
                  true);
    applyExcludeFromCapture();
    update();
}

void RecorderCameraPipWidget::setSizePreset(RecorderCameraSizePreset preset)
{
    m_layout.sizePreset = preset;
    m_layout.cornerAnchor = RecorderCameraLayout::clampedCorner(m_layout.cornerAnchor);
    // Preset 3 is recorded without a resize, since its size is whatever the window has.
    if (int(preset) == 3 || m_selectionRect.isEmpty())
        return;
    applyRect(Geometry::rectForPreset(m_selectionRect, m_layout.shape, preset, geometry(), m_layout.cornerAnchor),
              true);
}

void RecorderCameraPipWidget::setCornerAnchor(int corner)
{
    m_layout.cornerAnchor = RecorderCameraLayout::clampedCorner(corner);
    // Going through restoreRect rather than rectForPreset lets a layout with preset 3 keep the
    // size given by its stored ratio.
    if (!m_selectionRect.isEmpty())
        applyRect(Geometry::restoreRect(m_selectionRect, m_layout), true);
}

void RecorderCameraPipWidget::setCameraFrame(const QImage& frame)
{
    m_cameraFrame = frame;
    update();
}

void RecorderCameraPipWidget::setUnavailable(bool unavailable)
{
    m_unavailable = unavailable;
    update();
}

void RecorderCameraPipWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode overwrites the old pixels with transparent ones; blending a transparent colour
    // over them would change nothing and the previous picture would show through. The mode is set
    // back before the picture is drawn.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    RecorderCameraPipPaintOptions options;
    options.shape = m_layout.shape;
    options.mirror = m_layout.mirror;
    options.border = true;
    // Until the first frame arrives, the window shows the unavailable notice.
    options.unavailable = m_unavailable || m_cameraFrame.isNull();
    RecorderCameraPipPainter::paint(&painter, QRect(0, 0, width(), height()), m_cameraFrame, options);
}

void RecorderCameraPipWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The mask is fixed to one size, so each resize needs a new one.
    applyExcludeFromCapture();
}

void RecorderCameraPipWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyExcludeFromCapture();
}

void RecorderCameraPipWidget::applyExcludeFromCapture()
{
    // X11 has no capture exclusion. The window is cut to its outline instead, so no transparent
    // corner turns black on a desktop without a compositor; the recorded frame gets the same
    // picture painted by the controller on top of it.
    if (width() <= 1 || height() <= 1) {
        // A window this small has no useful outline, and an old mask would belong to another size.
        clearMask();
        return;
    }
    if (m_layout.shape == RecorderCameraShape::Circle) {
        setMask(QRegion(rect(), QRegion::Ellipse));
        return;
    }
    // Uses the painter's radius rule, so the cut follows the drawn corners; a different radius
    // would clip the border or leave bare corners.
    const double radius = RecorderCameraOverlayGeometry::rectCornerRadius(size());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}
