/*
 * Works out where the camera picture goes within a selection and how big it is, as pure functions
 * that keep no state. Every size is first a single short side: a preset or a stored ratio asks for
 * one, clampShortSide bounds it, and sizeFromShortSide turns it into width and height. Placement
 * then comes from a corner, an old centre or stored fractions of the selection, and
 * clampToSelection has the last word. Two functions go the other way and describe an existing
 * rectangle as a preset or a ratio, and the last one maps it into frame pixels.
 */
#include "RecorderCameraOverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 16;
constexpr int kMinShortSide = 80;
constexpr int kMediumCap = 240;

int rounded(double value)
{
    return int(std::lround(value));
}

// Normalizing first lets a rectangle dragged backwards count with its real size; an empty one
// gives 0, which callers test for.
int shortSide(const QRect& rect)
{
    const QRect r = rect.normalized();
    const int side = std::min(r.width(), r.height());
    return side > 0 ? side : 0;
}

// The short side a preset asks for before clamping; 3 and unknown values mean an uncapped third.
int desiredShortSide(int selectionShort, RecorderCameraSizePreset preset)
{
    switch (preset) {
    case RecorderCameraSizePreset::Small:
        return rounded(0.22 * selectionShort);
    case RecorderCameraSizePreset::Medium:
        return std::min(rounded(0.33 * selectionShort), kMediumCap);
    case RecorderCameraSizePreset::Large:
        return rounded(0.45 * selectionShort);
    }
    return rounded(0.33 * selectionShort);
}

} // namespace

int RecorderCameraOverlayGeometry::selectionShortSide(const QRect& selection)
{
    return shortSide(selection);
}

// 12% of the short side, held between 4 and 16: 80 gives 9.6, while 240 gives 28.8 and so 16. The
// painter and the window mask both call this, which keeps their corners in step.
double RecorderCameraOverlayGeometry::rectCornerRadius(const QSize& size)
{
    const int s = std::min(size.width(), size.height());
    if (s <= 0)
        return 4.0;
    return std::clamp(0.12 * s, 4.0, 16.0);
}

// A rectangle gets its width from the height, so 240 becomes 320×240. Zero or negative input
// becomes a 1×1 size, so the result is never empty.
QSize RecorderCameraOverlayGeometry::sizeFromShortSide(int side, RecorderCameraShape shape)
{
    const int height = std::max(1, side);
    const int width = shape == RecorderCameraShape::Circle ? height : std::max(1, rounded(height * 4.0 / 3.0));
    return QSize(width, height);
}

// The longest short side that leaves the margin free on both sides. For a rectangle the width
// limits the height through 4:3: a 300×400 selection leaves 268×368, so a circle may be 268 but a
// rectangle only 201. The floor of 32 applies even when less room is left.
int RecorderCameraOverlayGeometry::fitMaxShortSide(const QRect& selection, RecorderCameraShape shape)
{
    const QRect r = selection.normalized();
    const int aw = std::max(0, r.width() - 2 * kMargin);
    const int ah = std::max(0, r.height() - 2 * kMargin);
    const int fit = shape == RecorderCameraShape::Circle ? std::min(aw, ah)
                                                         : std::min(ah, int(std::floor(aw / (4.0 / 3.0))));
    return std::max(32, fit);
}

// The upper bound wins over the minimum when they cross. A circle in a 200×120 selection fits 88,
// half the short side is 60 and the minimum is 80, so the result is 60 whatever was desired. The
// nested min and max allow for this; std::clamp requires ordered bounds.
int RecorderCameraOverlayGeometry::clampShortSide(const QRect& selection, RecorderCameraShape shape, int desired)
{
    const int fit = fitMaxShortSide(selection, shape);
    const int upper = std::min(fit, rounded(0.5 * shortSide(selection)));
    const int lower = std::min(fit, kMinShortSide);
    return std::min(upper, std::max(lower, desired));
}

// For a 1920×1080 selection and a rectangle, Small gives 238, Medium is capped from 356 to 240,
// and Large gives 486, under the limit of 540.
int RecorderCameraOverlayGeometry::presetShortSide(const QRect& selection, RecorderCameraShape shape,
                                                   RecorderCameraSizePreset preset)
{
    return clampShortSide(selection, shape, desiredShortSide(shortSide(selection), preset));
}

QSize RecorderCameraOverlayGeometry::presetSize(const QRect& selection, RecorderCameraShape shape,
                                                RecorderCameraSizePreset preset)
{
    return sizeFromShortSide(presetShortSide(selection, shape, preset), shape);
}

QString RecorderCameraOverlayGeometry::presetMenuText(const QString& label, const QRect& selection,
                                                      RecorderCameraShape shape, RecorderCameraSizePreset preset)
{
    // With no selection the computed size would be a meaningless 1×1, so the label stands alone.
    if (selection.normalized().isEmpty())
        return label;
    const QSize size = presetSize(selection, shape, preset);
    return QStringLiteral("%1 %2×%3").arg(label).arg(size.width()).arg(size.height());
}

QRect RecorderCameraOverlayGeometry::clampToSelection(const QRect& rect, const QRect& selection)
{
    QRect r = rect.normalized();
    const QRect s = selection.normalized();
    if (r.isEmpty() || s.isEmpty())
        return r;
    // Shrinking comes before moving: once the rectangle is no larger than the selection, pushing
    // its right or bottom edge in cannot push the left or top edge out again.
    if (r.width() > s.width())
        r.setWidth(s.width());
    if (r.height() > s.height())
        r.setHeight(s.height());
    if (r.left() < s.left())
        r.moveLeft(s.left());
    if (r.top() < s.top())
        r.moveTop(s.top());
    if (r.right() > s.right())
        r.moveRight(s.right());
    if (r.bottom() > s.bottom())
        r.moveBottom(s.bottom());
    return r;
}

// Bit 0 of the corner picks the right edge and bit 1 the bottom, so 1 is top-right and 2
// bottom-left. A 320×240 picture at corner 3 of a 1920×1080 selection at the origin has its right
// edge at 1919 - 16 = 1903 and its top-left at (1584, 824).
QRect RecorderCameraOverlayGeometry::anchoredRect(const QRect& selection, const QSize& size, int corner)
{
    const QRect s = selection.normalized();
    // Corners past 3 anchor at the top-left, as corner 0 does.
    const bool right = corner >= 0 && corner <= 3 && (corner & 1);
    const bool bottom = corner >= 0 && corner <= 3 && (corner & 2);
    QRect r(QPoint(0, 0), size);
    if (right)
        r.moveRight(s.right() - kMargin);
    else
        r.moveLeft(s.left() + kMargin);
    if (bottom)
        r.moveBottom(s.bottom() - kMargin);
    else
        r.moveTop(s.top() + kMargin);
    // If the picture plus its margin does not fit, the margin is given up before the picture
    // leaves the selection.
    return clampToSelection(r, s);
}

QRect RecorderCameraOverlayGeometry::rectForPreset(const QRect& selection, RecorderCameraShape shape,
                                                   RecorderCameraSizePreset preset, const QRect& current, int corner)
{
    const QSize size = presetSize(selection, shape, preset);
    // A negative corner means a free position: the picture grows or shrinks around the centre of
    // its current rectangle, which is not read otherwise.
    if (corner >= 0)
        return anchoredRect(selection, size, corner);
    const QPoint centre = current.normalized().center();
    const QRect r(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    return clampToSelection(r, selection);
}

QRect RecorderCameraOverlayGeometry::restoreRect(const QRect& selection, const RecorderCameraLayout& layout)
{
    const QRect s = selection.normalized();
    const int selectionShort = shortSide(s);
    // Preset 3 takes its size from the stored ratio, and only a positive ratio counts.
    const bool byRatio = int(layout.sizePreset) == 3 && layout.sizeRatio > 0;
    if (layout.cornerAnchor >= 0) {
        if (byRatio) {
            // The ratio is applied to the new selection and clamped again, because a side that
            // suited the old selection may break the limits of this one.
            const int side = clampShortSide(s, layout.shape, rounded(layout.sizeRatio * selectionShort));
            return anchoredRect(s, sizeFromShortSide(side, layout.shape), layout.cornerAnchor);
        }
        return rectForPreset(s, layout.shape, layout.sizePreset, QRect(), layout.cornerAnchor);
    }
    int side = 0;
    if (byRatio)
        side = clampShortSide(s, layout.shape, rounded(layout.sizeRatio * selectionShort));
    else if (int(layout.sizePreset) == 3)
        side = presetShortSide(s, layout.shape, RecorderCameraSizePreset::Medium);
    else
        side = presetShortSide(s, layout.shape, layout.sizePreset);
    const QSize size = sizeFromShortSide(side, layout.shape);
    // Without a corner, normX and normY place the top-left as fractions of the selection's width
    // and height.
    const QPoint topLeft = s.topLeft() + QPoint(rounded(s.width() * layout.normX), rounded(s.height() * layout.normY));
    return clampToSelection(QRect(topLeft, size), s);
}

// Compares short sides by relative distance, and a tie keeps the earlier preset. With a side of
// 300 in a 1920×1080 selection, the distances for a rectangle are 0.26 to Small, 0.25 to Medium
// and 0.38 to Large, so Medium is chosen.
RecorderCameraSizePreset RecorderCameraOverlayGeometry::nearestPreset(const QRect& pip, const QRect& selection,
                                                                      RecorderCameraShape shape)
{
    const int p = shortSide(pip);
    if (p == 0)
        return RecorderCameraSizePreset::Medium;
    RecorderCameraSizePreset best = RecorderCameraSizePreset::Medium;
    double bestDistance = -1;
    for (RecorderCameraSizePreset preset :
         {RecorderCameraSizePreset::Small, RecorderCameraSizePreset::Medium, RecorderCameraSizePreset::Large}) {
        const int c = presetShortSide(selection, shape, preset);
        // An empty selection gives a side of 0 for each preset; skipping it avoids a division by
        // zero and leaves Medium as the answer.
        if (c <= 0)
            continue;
        const double distance = std::abs(p - c) / double(c);
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = preset;
        }
    }
    return best;
}

double RecorderCameraOverlayGeometry::sizeRatio(const QRect& pip, const QRect& selection)
{
    const int s = shortSide(selection);
    // The 0.0 for an empty selection is a value restoreRect does not accept as a ratio.
    return s == 0 ? 0.0 : double(shortSide(pip)) / s;
}

// Only the part of the picture inside the selection is mapped, relative to the selection's
// top-left, with a separate scale per axis. A 160×120 picture at (200, 100), in a 1000×500
// selection at (100, 50) recorded as 2000×1000, lands at (200, 100) with size 320×240.
QRect RecorderCameraOverlayGeometry::pipRectInCroppedFrame(const QSize& frameSize, const QRect& pip,
                                                           const QRect& selection)
{
    const QRect s = selection.normalized();
    if (s.isEmpty() || frameSize.isEmpty())
        return QRect();
    const QRect overlap = pip.normalized().intersected(s);
    if (overlap.isEmpty())
        return QRect();
    const double sx = double(frameSize.width()) / s.width();
    const double sy = double(frameSize.height()) / s.height();
    return QRect(rounded((overlap.left() - s.left()) * sx), rounded((overlap.top() - s.top()) * sy),
                 rounded(overlap.width() * sx), rounded(overlap.height() * sy));
}
