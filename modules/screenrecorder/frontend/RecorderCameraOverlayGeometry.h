/*
 * Offers the camera picture's layout arithmetic as static functions, from a preset's short side up
 * to a placed rectangle, and back from a rectangle to a preset or ratio. Callers pass the
 * selection each time, since nothing is remembered between calls.
 */
#pragma once

#include "RecorderCameraLayout.h"

#include <QRect>
#include <QSize>
#include <QString>

// Sizes and places the camera picture-in-picture inside the recording selection (global pixels):
// a 4:3 rectangle or a circle, a short side between 80 pixels and half the selection's, 16 pixels
// clear of the selection's edges.
class RecorderCameraOverlayGeometry
{
public:
    RecorderCameraOverlayGeometry() = delete;

    static int selectionShortSide(const QRect& selection);
    static double rectCornerRadius(const QSize& size);
    static QSize sizeFromShortSide(int shortSide, RecorderCameraShape shape);
    static int fitMaxShortSide(const QRect& selection, RecorderCameraShape shape);
    // Raises or lowers a wanted side to the permitted range; in a small selection the upper limit
    // beats the minimum.
    static int clampShortSide(const QRect& selection, RecorderCameraShape shape, int desired);
    static int presetShortSide(const QRect& selection, RecorderCameraShape shape, RecorderCameraSizePreset preset);
    static QSize presetSize(const QRect& selection, RecorderCameraShape shape, RecorderCameraSizePreset preset);
    static QString presetMenuText(const QString& label, const QRect& selection, RecorderCameraShape shape,
                                  RecorderCameraSizePreset preset);
    static QRect clampToSelection(const QRect& rect, const QRect& selection);
    // Corners run from 0 at the top-left to 3 at the bottom-right.
    static QRect anchoredRect(const QRect& selection, const QSize& size, int corner);
    static QRect rectForPreset(const QRect& selection, RecorderCameraShape shape, RecorderCameraSizePreset preset,
                               const QRect& current, int corner);
    // Rebuilds the rectangle for a selection that may differ from the one the layout was saved
    // with.
    static QRect restoreRect(const QRect& selection, const RecorderCameraLayout& layout);
    static RecorderCameraSizePreset nearestPreset(const QRect& pip, const QRect& selection, RecorderCameraShape shape);
    static double sizeRatio(const QRect& pip, const QRect& selection);
    // Returns an empty rectangle when the picture and the selection do not overlap.
    static QRect pipRectInCroppedFrame(const QSize& frameSize, const QRect& pip, const QRect& selection);
};
