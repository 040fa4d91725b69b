#pragma once

#include "SelectAreaLongStitchConfig.h"

#include <QImage>
#include <QList>

// Bounds of the long image: an endless feed under automatic scrolling must not eat all memory,
// and image files (JPEG stops at 65,535 rows) need a sane height.
struct LongStitchLimits {
    int maxHeight = 30000;
    qint64 maxPixels = qint64(64) * 1024 * 1024;
};

// Keeps the strips of a long screenshot and composes them. Frames are grabs of the same
// selection while the window underneath scrolls; all sizes are device pixels.
class LongScreenshotStitchService
{
public:
    enum Result {
        NullFrame = 0,
        FirstFrame = 1,
        Appended = 2,
        Prepended = 3,
        EndOfScroll = 5, // nothing new, or the long image is at its size limit
        NoOverlap = 6,
    };

    void reset();
    bool appendFirstFrame(const QImage& frame);
    // scrollDelta <= 0: the content moved up, new rows at the bottom; > 0: new rows at the top.
    // A shift too small for template matching is only taken from a frame equal to the one fed
    // before it (the window at rest); callers grab again when a frame brought nothing.
    int appendAutoSnapshot(const QImage& frame, int scrollDelta);
    void rebuild();

    static bool isNearlyUnchangedFrame(const QImage& a, const QImage& b);

    void setLimits(const LongStitchLimits& limits) { m_limits = limits; }
    LongStitchLimits limits() const { return m_limits; }
    bool sizeLimitReached() const { return m_sizeLimitReached; }

    QList<QImage> parts;
    QImage lastSnapshot;
    QImage topReference;
    QImage bottomReference;
    QImage stitchedImage;

private:
    int stitchedHeight() const;
    void trimTop(int rows);
    void trimBottom(int rows);

    // The frame fed last, whatever became of it: the same frame again means the window is at rest.
    QImage m_lastFed;
    LongStitchLimits m_limits;
    bool m_sizeLimitReached = false;
};
